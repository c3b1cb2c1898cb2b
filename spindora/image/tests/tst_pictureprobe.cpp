// The picture probe: every format the loader opens counts from its header, and so do raw pixel
// files and camera raw files; empty files, other files, headers cut short and what the readers
// refuse (greyscale JPEG and PNG) do not. The loader itself is asked about each file as well, so
// that the probe and the loader agree, also on the size the header gives. The whole read counts only what the loader reads whole:
// a stream cut after its header, damaged data, a bad checksum, a layout or size the readers
// refuse are none, also where the header reads; the same from the file and from its bytes, and a
// file written while it is read is none either. FIFOs, sockets, devices and folders (also
// through links) are never opened, so the probe cannot wait for a writer that never comes.
#include "DamagedPictureSupport.h"
#include "TwImageFileTestSupport.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwPictureProbe.h"

#include <QImage>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using Result = TwPictureProbe::Result;
Q_DECLARE_METATYPE(TwPictureProbe::Result)

namespace {

// A little-endian classic TIFF of width x height CMYK pixels at 16 bits a sample, uncompressed,
// one strip: a layout libtiff's RGBA conversion does not take.
QByteArray cmykTiff16(int width, int height)
{
    struct Entry {
        quint16 tag;
        quint16 type;  // 3 SHORT, 4 LONG
        quint32 count;
        quint32 value;
    };
    const quint32 entries = 10;
    const quint32 ifd = 8;
    const quint32 bitsAt = ifd + 2 + entries * 12 + 4;
    const quint32 dataAt = bitsAt + 8;
    const quint32 dataSize = quint32(width * height * 4 * 2);
    const Entry table[entries] = {
        {256, 4, 1, quint32(width)}, {257, 4, 1, quint32(height)}, {258, 3, 4, bitsAt}, {259, 3, 1, 1},
        {262, 3, 1, 5}, {273, 4, 1, dataAt}, {277, 3, 1, 4}, {278, 4, 1, quint32(height)},
        {279, 4, 1, dataSize}, {284, 3, 1, 1}};
    QByteArray tiff("II*\0", 4);
    const auto put16 = [&tiff](quint16 v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&](quint32 v) { put16(quint16(v & 0xFFFF)); put16(quint16(v >> 16)); };
    put32(ifd);
    put16(quint16(entries));
    for (const Entry& e : table) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        if (e.type == 3 && e.count == 1) {
            put16(quint16(e.value));
            put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0);
    for (int i = 0; i < 4; ++i)
        put16(16);
    tiff.append(QByteArray(int(dataSize), '\x40'));
    return tiff;
}

// A progress that appends to a file the first time the reader asks whether to stop: a writer at
// work while the picture is read.
class WritingProgress : public TwProgress {
public:
    explicit WritingProgress(const QString& path)
        : m_path(path)
    {
    }
    bool isCancelled() const override
    {
        if (!m_written) {
            m_written = true;
            QFile file(m_path);
            if (file.open(QIODevice::Append))
                file.write("more");
        }
        return false;
    }
    bool written() const { return m_written; }

private:
    QString m_path;
    mutable bool m_written = false;
};

} // namespace

class TestPictureProbe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void files_data();
    void files();
    void unreadableFile();
    void wholeFiles_data();
    void wholeFiles();
    void wholeReadKeepsTheBytesItJudged();
    void fileWrittenWhileReadIsNotWhole();
    void notAFile_data();
    void notAFile();

private:
    // The bytes of a picture of ours saved as suffix (40 x 30 unless given), or of the toolkit's
    // in format.
    QByteArray saved(const QString& suffix, int width = 40, int height = 30);
    QByteArray savedByToolkit(const QImage& image, const char* format);

    QTemporaryDir m_dir;
};

void TestPictureProbe::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QByteArray TestPictureProbe::saved(const QString& suffix, int width, int height)
{
    TwImage image;
    TwImageTest::fillPattern(image, width, height, 1, false);
    const QString path = m_dir.filePath(QStringLiteral("saved.") + suffix);
    if (!image.save(path, nullptr))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray TestPictureProbe::savedByToolkit(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format) ? bytes : QByteArray();
}

void TestPictureProbe::files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Result>("expected");
    QTest::addColumn<bool>("loadable");   // what TwImage::load says of it; for raw files not asked

    QImage colour(24, 16, QImage::Format_RGB32);
    colour.fill(QColor(200, 40, 90));
    QImage grey(24, 16, QImage::Format_Grayscale8);
    grey.fill(128);

    const QByteArray jpeg = saved(QStringLiteral("jpg"));
    const QByteArray png = saved(QStringLiteral("png"));
    const QByteArray tiff = saved(QStringLiteral("tif"));
    const QByteArray psd = saved(QStringLiteral("psd"));
    QVERIFY(!jpeg.isEmpty() && !png.isEmpty() && !tiff.isEmpty() && !psd.isEmpty());

    QTest::newRow("JPEG") << "a.jpg" << jpeg << Result::Picture << true;
    QTest::newRow("JPEG under a PNG name") << "a.png" << jpeg << Result::Picture << true;
    QTest::newRow("PNG") << "a.png" << png << Result::Picture << true;
    QTest::newRow("PNG with a palette") << "a.png" << savedByToolkit(colour.convertToFormat(QImage::Format_Indexed8), "PNG")
                                        << Result::Picture << true;
    QTest::newRow("TIFF") << "a.tif" << tiff << Result::Picture << true;
    QTest::newRow("Photoshop") << "a.psd" << psd << Result::Picture << true;
    QTest::newRow("BMP, the toolkit's") << "a.bmp" << savedByToolkit(colour, "BMP") << Result::Picture << true;
    QTest::newRow("BMP under a JPEG name") << "a.jpg" << savedByToolkit(colour, "BMP") << Result::Picture << true;
    QTest::newRow("raw pixels") << "a.bin" << QByteArray(24 * 16 * 3, '\x7f') << Result::Picture << false;
    QTest::newRow("camera raw") << "DSC_0001.NEF" << QByteArray("II*\0 not decoded here", 21) << Result::Picture << false;

    QTest::newRow("empty JPEG") << "a.jpg" << QByteArray() << Result::Empty << false;
    QTest::newRow("empty raw pixels") << "a.bin" << QByteArray() << Result::Empty << false;
    QTest::newRow("text under a JPEG name") << "a.jpg" << QByteArray("no picture\n") << Result::NoPicture << false;
    QTest::newRow("text") << "notes.txt" << QByteArray("no picture\n") << Result::NoPicture << false;
    QTest::newRow("JPEG header cut short") << "a.jpg" << jpeg.left(12) << Result::NoPicture << false;
    QTest::newRow("PNG header cut short") << "a.png" << png.left(20) << Result::NoPicture << false;
    QTest::newRow("TIFF cut short") << "a.tif" << tiff.left(tiff.size() / 2) << Result::NoPicture << false;
    QTest::newRow("Photoshop cut short") << "a.psd" << psd.left(psd.size() / 2) << Result::NoPicture << false;
    QTest::newRow("greyscale JPEG") << "a.jpg" << savedByToolkit(grey, "JPEG") << Result::NoPicture << false;
    QTest::newRow("greyscale PNG") << "a.png" << savedByToolkit(grey, "PNG") << Result::NoPicture << false;
}

void TestPictureProbe::files()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(Result, expected);
    QFETCH(bool, loadable);
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                                        + QLatin1Char('_') + name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    QString reason = QStringLiteral("left over");
    QCOMPARE(TwPictureProbe::check(path, &reason), expected);
    // Why, when it is no picture; nothing otherwise.
    QCOMPARE(reason.isEmpty(), expected != Result::NoPicture);
    QCOMPARE(TwPictureProbe::check(path), expected);

    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("bin") && !TwPictureProbe::cameraRawSuffixes().contains(suffix)) {
        TwImage image;
        QVERIFY2(image.load(path, nullptr) == loadable, qPrintable(image.errorString()));
        // The header's size is the size the loader gives the picture.
        QCOMPARE(TwPictureProbe::pictureSize(path), loadable ? QSize(image.width(), image.height()) : QSize());
    } else {
        // Raw files have no header that tells it.
        QCOMPARE(TwPictureProbe::pictureSize(path), QSize());
    }
}

void TestPictureProbe::unreadableFile()
{
    if (::geteuid() == 0)
        QSKIP("the superuser reads every file");
    const QString path = m_dir.filePath(QStringLiteral("locked.jpg"));
    QFile file(path);
    const QByteArray jpeg = saved(QStringLiteral("jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
    file.close();
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    QString reason;
    QCOMPARE(TwPictureProbe::check(path, &reason), Result::Unreadable);
    QCOMPARE(reason, QStringLiteral("Permission denied"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

void TestPictureProbe::wholeFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Result>("header");     // what check says
    QTest::addColumn<Result>("whole");      // what readWhole says
    QTest::addColumn<QString>("reason");    // a part of readWhole's reason

    const QByteArray jpeg = saved(QStringLiteral("jpg"));
    const QByteArray png = saved(QStringLiteral("png"));
    const QByteArray tiff = saved(QStringLiteral("tif"));
    const QByteArray psd = saved(QStringLiteral("psd"));
    QVERIFY(!jpeg.isEmpty() && !png.isEmpty() && !tiff.isEmpty() && !psd.isEmpty());
    QImage colour(24, 16, QImage::Format_RGB32);
    colour.fill(QColor(200, 40, 90));
    const QByteArray bmp = savedByToolkit(colour, "BMP");

    QTest::newRow("JPEG") << "a.jpg" << jpeg << Result::Picture << Result::Picture << "";
    QTest::newRow("PNG") << "a.png" << png << Result::Picture << Result::Picture << "";
    QTest::newRow("TIFF") << "a.tif" << tiff << Result::Picture << Result::Picture << "";
    QTest::newRow("Photoshop") << "a.psd" << psd << Result::Picture << Result::Picture << "";
    QTest::newRow("BMP under a JPEG name") << "a.jpg" << bmp << Result::Picture << Result::Picture << "";
    QTest::newRow("raw pixels") << "a.bin" << QByteArray(24 * 16 * 3, '\x7f') << Result::Picture << Result::Picture << "";
    QTest::newRow("camera raw") << "DSC_0001.NEF" << QByteArray("II*\0 not decoded here", 21) << Result::Picture
                                << Result::Picture << "";
    QTest::newRow("empty") << "a.jpg" << QByteArray() << Result::Empty << Result::Empty << "";
    QTest::newRow("text") << "a.jpg" << QByteArray("no picture\n") << Result::NoPicture << Result::NoPicture
                          << "No picture of a format the program opens";

    // The header reads, the data does not.
    const QByteArray largeJpeg = saved(QStringLiteral("jpg"), 400, 300);
    QTest::newRow("JPEG, its first third") << "a.jpg" << largeJpeg.left(largeJpeg.size() / 3) << Result::Picture
                                           << Result::NoPicture << "Premature end of JPEG file";
    QTest::newRow("JPEG without its end-of-image marker") << "a.jpg" << jpeg.left(jpeg.size() - 2) << Result::Picture
                                                          << Result::NoPicture << "Premature end of JPEG file";
    QTest::newRow("JPEG of sides the engine refuses") << "a.jpg" << DamagedPicture::jpegWithSides(jpeg, 30000, 30000)
                                                      << Result::Picture << Result::NoPicture << "30000";
    QTest::newRow("PNG, its first half") << "a.png" << png.left(png.size() / 2) << Result::Picture << Result::NoPicture
                                         << "Read Error";
    QTest::newRow("PNG with a damaged data chunk") << "a.png" << DamagedPicture::pngWithDamagedData(png) << Result::Picture
                                                   << Result::NoPicture << "IDAT: invalid block type";
    QTest::newRow("PNG with a bad CRC") << "a.png" << DamagedPicture::pngWithBadCrc(png) << Result::Picture
                                        << Result::NoPicture << "IDAT: CRC error";
    QTest::newRow("PNG of bit depth 3")
        << "a.png" << DamagedPicture::changedPng(png, "IHDR", [](QByteArray& data) { data[8] = 3; }) << Result::Picture
        << Result::NoPicture << "IHDR";
    QTest::newRow("PNG of sides the engine refuses")
        << "a.png"
        << DamagedPicture::changedPng(png, "IHDR", [](QByteArray& data) {
               qToBigEndian(quint32(20000), data.data());
               qToBigEndian(quint32(20000), data.data() + 4);
           })
        << Result::Picture << Result::NoPicture << "20000";
    QTest::newRow("TIFF of 16-bit CMYK") << "a.tif" << cmykTiff16(8, 6) << Result::Picture << Result::NoPicture
                                         << "Cannot convert the TIFF file";
}

// readWhole answers for the file what the loader does: a picture only where TwImage::load reads
// it, the same from the file and from its bytes.
void TestPictureProbe::wholeFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(Result, header);
    QFETCH(Result, whole);
    QFETCH(QString, reason);
    QVERIFY(!bytes.isEmpty() || whole == Result::Empty);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString path = m_dir.filePath(QStringLiteral("whole_") + tag + QLatin1Char('_') + name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    QCOMPARE(TwPictureProbe::check(path), header);
    const TwPictureProbe::WholeRead read = TwPictureProbe::readWhole(path, TwPictureProbe::WholeReadOptions());
    QVERIFY2(read.result == whole, qPrintable(read.reason));
    QVERIFY2(read.reason.contains(reason), qPrintable(read.reason));
    QCOMPARE(read.reason.isEmpty(), whole == Result::Picture || whole == Result::Empty);
    QCOMPARE(read.size, qint64(bytes.size()));
    QCOMPARE(read.modified, QFileInfo(path).lastModified());
    QVERIFY(read.data.isEmpty());
    QString fromBytes;
    QCOMPARE(TwPictureProbe::readWholeData(bytes, path, TwPictureProbe::WholeReadOptions(), &fromBytes), whole);
    QCOMPARE(fromBytes, read.reason);

    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("bin") && !TwPictureProbe::cameraRawSuffixes().contains(suffix)) {
        TwImage image;
        QVERIFY2(image.load(path, nullptr) == (whole == Result::Picture), qPrintable(image.errorString()));
    }
}

void TestPictureProbe::wholeReadKeepsTheBytesItJudged()
{
    const QByteArray jpeg = saved(QStringLiteral("jpg"));
    const QString path = m_dir.filePath(QStringLiteral("kept.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
    file.close();
    TwPictureProbe::WholeReadOptions options;
    options.keepDataUpTo = jpeg.size();
    TwPictureProbe::WholeRead read = TwPictureProbe::readWhole(path, options);
    QCOMPARE(read.result, Result::Picture);
    QCOMPARE(read.data, jpeg);
    QVERIFY(read.dataError.isEmpty());
    // Too large to keep: judged all the same, and said why the bytes are missing.
    options.keepDataUpTo = jpeg.size() - 1;
    read = TwPictureProbe::readWhole(path, options);
    QCOMPARE(read.result, Result::Picture);
    QVERIFY(read.data.isEmpty());
    QVERIFY2(read.dataError.contains(QString::number(jpeg.size())), qPrintable(read.dataError));
    // No bytes of what is no whole picture.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(jpeg.left(jpeg.size() / 2)) == jpeg.size() / 2);
    file.close();
    options.keepDataUpTo = jpeg.size();
    read = TwPictureProbe::readWhole(path, options);
    QCOMPARE(read.result, Result::NoPicture);
    QVERIFY(read.data.isEmpty());
}

void TestPictureProbe::fileWrittenWhileReadIsNotWhole()
{
    for (const bool keep : {false, true}) {
        const QByteArray png = saved(QStringLiteral("png"));
        const QString path = m_dir.filePath(QStringLiteral("growing.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
        file.close();
        WritingProgress writer(path);
        TwPictureProbe::WholeReadOptions options;
        options.progress = &writer;
        options.keepDataUpTo = keep ? png.size() : -1;
        const TwPictureProbe::WholeRead read = TwPictureProbe::readWhole(path, options);
        QVERIFY(writer.written());
        QCOMPARE(read.result, Result::NoPicture);
        QCOMPARE(read.reason, QStringLiteral("The file changed while it was read"));
        // The size after the change, so that the caller sees it is not the file it looked at.
        QCOMPARE(read.size, qint64(png.size() + 4));
        QVERIFY(read.data.isEmpty());
    }
}

void TestPictureProbe::notAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("link to a device") << "link to device";
    QTest::newRow("socket") << "socket";
    QTest::newRow("folder") << "folder";
}

// Neither probe opens what is no regular file: a FIFO without a writer would keep it waiting for
// ever, a device may act on an open. Each is asked on a thread of its own, so that a probe that
// waits fails the test instead of hanging it.
void TestPictureProbe::notAFile()
{
    QFETCH(QString, kind);
    const QString base = m_dir.filePath(QStringLiteral("special_") + QString(kind).replace(QLatin1Char(' '), QLatin1Char('_')));
    const QString fifo = base + QStringLiteral(".fifo");
    QString path = base + QStringLiteral(".jpg");
    int socketFd = -1;
    if (kind.contains(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (kind == QLatin1String("fifo"))
            path = fifo;
        else
            QVERIFY(QFile::link(fifo, path));
    } else if (kind == QLatin1String("link to device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("socket")) {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(socketFd >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    } else {
        QVERIFY(QDir().mkpath(path));
    }

    const auto unblock = [&] {
        // A reader waiting in its open gets a writer, and at once the end of the data.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    };
    QString reason;
    std::future<Result> checked = std::async(std::launch::async, [&] { return TwPictureProbe::check(path, &reason); });
    if (checked.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        unblock();
        QFAIL("check waits in the open");
    }
    QCOMPARE(checked.get(), Result::NotAFile);
    QCOMPARE(reason, QStringLiteral("No regular file"));
    std::future<TwPictureProbe::WholeRead> read = std::async(std::launch::async, [&] {
        TwPictureProbe::WholeReadOptions options;
        options.keepDataUpTo = 1 << 20;
        return TwPictureProbe::readWhole(path, options);
    });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        unblock();
        QFAIL("readWhole waits in the open");
    }
    const TwPictureProbe::WholeRead whole = read.get();
    QCOMPARE(whole.result, Result::NotAFile);
    QCOMPARE(whole.size, qint64(-1));
    QFile file;
    bool notAFile = false;
    QVERIFY(!TwPictureProbe::openRegularFile(&file, path, &reason, &notAFile));
    QVERIFY(notAFile);
    QVERIFY(!file.isOpen());
    if (socketFd >= 0)
        ::close(socketFd);
}

QTEST_GUILESS_MAIN(TestPictureProbe)
#include "tst_pictureprobe.moc"
