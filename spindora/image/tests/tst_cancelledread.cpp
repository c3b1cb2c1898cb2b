// A read cancelled before its first band of rows leaves a large picture's memory untouched, in
// every format with a reader of ours: the picture the header announces is allocated and cleared
// before the first row, which for a 768 MB picture on a loaded machine takes seconds that a cancel
// must not wait for. The files are small (compressed zeros, or sparse); what the read wrote shows
// in the process's peak resident size.
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <tiffio.h>
#include <zlib.h>

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define TW_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TW_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TW_TEST_TSAN 1
#endif
#endif

namespace {

// 8-bit RGBA: 768 MB of pixels, within the default pixel limit.
constexpr int kWidth = 16000;
constexpr int kHeight = 12000;
constexpr qint64 kPictureBytes = qint64(kWidth) * kHeight * 4;

// What a cancelled read may add to the peak resident size: its buffers and the first chunks of
// the clearing, far below the picture. ASan writes one shadow byte for every 8 bytes it frees;
// TSan resets its bookkeeping of the block, half its size, when the block is allocated and freed
// (seen: 366 MB for the 732 MB picture, of which the clearing touched nothing).
#ifdef TW_TEST_ASAN
constexpr qint64 kAllowance = (qint64(64) << 20) + kPictureBytes / 8;
#elif defined(TW_TEST_TSAN)
constexpr qint64 kAllowance = (qint64(64) << 20) + kPictureBytes * 5 / 8;
#else
constexpr qint64 kAllowance = qint64(64) << 20;
#endif

// A progress that answers cancelled from its nth question on (1: from the start).
class CancelOnQuestion : public TwProgress {
public:
    explicit CancelOnQuestion(int n)
        : m_cancelFrom(n)
    {
    }
    bool isCancelled() const override { return ++m_questions >= m_cancelFrom; }

private:
    const int m_cancelFrom;
    mutable std::atomic<int> m_questions {0};
};

// A line of /proc/self/status given in kB, in bytes; -1 without it.
qint64 statusBytes(const QByteArray& key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = key + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).simplified().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The peak resident size starts again from what the process holds now; false where the kernel
// does not offer that.
bool resetPeakResidentSize()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write("5", 1) != 1)
        return false;
    const qint64 peak = statusBytes("VmHWM");
    const qint64 now = statusBytes("VmRSS");
    return peak >= 0 && now >= 0 && peak - now < (qint64(16) << 20);
}

// zlib data of that many bytes of zeros.
QByteArray deflatedZeros(qint64 bytes)
{
    return qCompress(QByteArray(int(bytes), '\0'), 9).mid(4);  // without Qt's length prefix
}

// Strips of 256 rows, each the same deflated zeros.
bool writeTiff(const QString& path)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    const quint16 extra = EXTRASAMPLE_UNASSALPHA;
    const int rowsPerStrip = 256;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, quint32(kWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, quint32(kHeight));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, quint32(rowsPerStrip));
    const int strips = (kHeight + rowsPerStrip - 1) / rowsPerStrip;
    const QByteArray full = deflatedZeros(qint64(rowsPerStrip) * kWidth * 4);
    const QByteArray last = deflatedZeros(qint64(kHeight - (strips - 1) * rowsPerStrip) * kWidth * 4);
    bool ok = true;
    for (int i = 0; i < strips && ok; ++i) {
        QByteArray strip = i + 1 < strips ? full : last;
        ok = TIFFWriteRawStrip(tif, quint32(i), strip.data(), tmsize_t(strip.size())) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    char length[4];
    char crc[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()),
                                        uInt(body.size()))),
                          crc);
    return QByteArray(length, 4) + body + QByteArray(crc, 4);
}

// The header and the first rows: a cancelled read gets no further.
bool writePng(const QString& path)
{
    char header[13] = {};
    qToBigEndian<quint32>(quint32(kWidth), header);
    qToBigEndian<quint32>(quint32(kHeight), header + 4);
    header[8] = 8;  // bits
    header[9] = 6;  // RGBA
    const QByteArray rows = deflatedZeros(4 * (1 + qint64(kWidth) * 4));
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", QByteArray(header, 13))
                           + pngChunk("IDAT", rows) + pngChunk("IEND", QByteArray());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
}

// Header bytes, then a sparse file up to size: the pixels are a hole.
bool writeSparse(const QString& path, const QByteArray& header, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header) == header.size() && file.resize(size);
}

// RGB and alpha, 8-bit, uncompressed planes.
bool writePsd(const QString& path)
{
    QByteArray header("8BPS", 4);
    auto u16 = [&](quint16 v) {
        char b[2];
        qToBigEndian(v, b);
        header.append(b, 2);
    };
    auto u32 = [&](quint32 v) {
        char b[4];
        qToBigEndian(v, b);
        header.append(b, 4);
    };
    u16(1);                            // PSD
    header.append(6, '\0');            // reserved
    u16(4);                            // channels
    u32(kHeight);
    u32(kWidth);
    u16(8);                            // bits
    u16(3);                            // RGB
    u32(0);                            // colour mode data
    u32(0);                            // image resources
    u32(0);                            // layers and masks
    u16(0);                            // raw planes
    return writeSparse(path, header, header.size() + kPictureBytes);
}

} // namespace

class TestCancelledRead : public QObject {
    Q_OBJECT

private slots:
    void largePictureIsNotTouched_data();
    void largePictureIsNotTouched();
};

void TestCancelledRead::largePictureIsNotTouched_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("cancelFrom");
    for (const char* suffix : {"tif", "png", "psd", "bin"}) {
        QTest::addRow("%s, cancelled before the read", suffix) << QString::fromLatin1(suffix) << 1;
        // The readers ask nothing before the picture is created: the third question comes
        // while it is cleared.
        QTest::addRow("%s, cancelled while the picture is cleared", suffix)
            << QString::fromLatin1(suffix) << 3;
    }
}

void TestCancelledRead::largePictureIsNotTouched()
{
    QFETCH(QString, suffix);
    QFETCH(int, cancelFrom);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.") + suffix);
    TwImage picture;
    bool written = false;
    if (suffix == QLatin1String("tif")) {
        written = writeTiff(path);
    } else if (suffix == QLatin1String("png")) {
        written = writePng(path);
    } else if (suffix == QLatin1String("psd")) {
        written = writePsd(path);
    } else {
        written = writeSparse(path, QByteArray(), kPictureBytes);
        picture.setOption("width", kWidth);
        picture.setOption("height", kHeight);
    }
    QVERIFY(written);

    CancelOnQuestion progress(cancelFrom);
    if (!resetPeakResidentSize())
        QSKIP("the kernel does not let the peak resident size be reset");
    const qint64 before = statusBytes("VmRSS");
    const bool loaded = picture.load(path, &progress);
    const qint64 peak = statusBytes("VmHWM");

    QVERIFY(!loaded);
    QVERIFY2(picture.errorString().contains(QStringLiteral("cancelled")),
             qPrintable(picture.errorString()));
    QVERIFY2(peak - before < kAllowance,
             qPrintable(QStringLiteral("the cancelled read touched %1 MB of a %2 MB picture")
                            .arg((peak - before) >> 20)
                            .arg(kPictureBytes >> 20)));
    QVERIFY(picture.isEmpty());
}

QTEST_GUILESS_MAIN(TestCancelledRead)
#include "tst_cancelledread.moc"
