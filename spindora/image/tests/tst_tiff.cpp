// TIFF files: round trips at 8, 16 and 32 bits, what tiffinfo and tiffdump find in our files
// (compression, associated alpha, position and full size of a cropped picture), BigTIFF and tiled
// files made by tiffcp and vips, layouts that are read directly, through libtiff's conversion or
// refused, lazy loading into tiled images beyond the pixel limit, profile, Exif, GPS and texts,
// hostile files, cancel and write failures.
#include "spindora/core/TwSettingsStore.h"
#include "TwImageFileTestSupport.h"

#include "spindora/image/TwColorManagement.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterTiff.h"
#include "spindora/image/TwTiffIFD.h"
#include "spindora/image/TwTiledImage.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <tiffio.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace TwImageTest;

namespace {

// Callers take an empty array as failure and look into error for the reason.
QByteArray encode(TwImage& image, QString* error = nullptr)
{
    return encodeWith<TwImageReaderWriterTiff>(image, error);
}

// Names the TIFF handler by type and works from memory. A progress object is passed when the test
// wants to stop the reading part way.
bool decode(const QByteArray& data, TwImage& image, QString* error = nullptr, TwProgress* progress = nullptr)
{
    return decodeWith<TwImageReaderWriterTiff>(data, image, error, progress);
}

// A plain copy of a picture; a tiled one is read through its locks.
std::unique_ptr<TwImage> plainCopy(TwImage& image)
{
    // Asks for the whole area, so on a lazily loaded picture this brings in the bands that are
    // still in the file. A read error shows in hasFailed() of the source afterwards.
    return std::unique_ptr<TwImage>(image.copy(0, 0, image.width(), image.height(), 0, 0, 0, 0));
}

// Saves a pattern picture with alpha as the TIFF file path and opens that lazily into tiled;
// reference gets the file read whole.
void openLazily(const QString& path, int width, int height, int depth, TwImage& reference, TwTiledImage& tiled)
{
    TwImage original;
    fillPattern(original, width, height, depth, true);
    // QVERIFY leaves only the function it stands in. Callers therefore have to ask
    // QTest::currentTestFailed() before they go on with tiled.
    QVERIFY(original.save(path, nullptr));
    // The reference comes from the file and not from original, since translucent colours change
    // slightly on their way through premultiplied alpha. Whole and lazy reading can then be
    // compared exactly.
    QVERIFY(reference.load(path, nullptr));
    // Has to be set before load(), where the choice between reading whole and keeping the reader
    // is made.
    tiled.setOption("lazyload", true);
    QVERIFY(tiled.load(path, nullptr));
    QVERIFY(tiled.lazyReader());
}

// Whether decoded holds original after a trip through premultiplied alpha: alpha exactly, the
// colours of opaque pixels exactly, those of translucent pixels within what the premultiplied
// integer loses (max / alpha). where names the first pixel that does not.
bool matchesThroughPremultiplied(TwImage& decoded, TwImage& original, QString* where)
{
    if (decoded.width() != original.width() || decoded.height() != original.height()
        || decoded.bytesPerChannel() != original.bytesPerChannel()) {
        *where = QStringLiteral("size or depth differs");
        return false;
    }
    const int depth = original.bytesPerChannel();
    // Full scale in stored units. Floating-point samples count from 0 to 1 but may go beyond.
    const double max = depth == 1 ? 255.0 : depth == 2 ? 65535.0 : 1.0;
    for (int y = 0; y < original.height(); ++y) {
        for (int x = 0; x < original.width(); ++x) {
            // Read before the channels, because the tolerance of the colours depends on it.
            const double alpha = storedSample(original, x, y, 3);
            for (int c = 0; c < 4; ++c) {
                const double want = storedSample(original, x, y, c);
                const double got = storedSample(decoded, x, y, c);
                double tolerance = 0.0;
                // Alpha and opaque pixels keep a tolerance of zero. At 8 bits with alpha 51, one
                // premultiplied step stands for 255 / 51 = 5 colour steps, and with one more for
                // rounding the tolerance is 6. With alpha 0 the quotient is infinite, so any
                // colour passes: nothing of it survives in the file. Floats lose only precision,
                // hence a relative bound.
                if (c < 3 && alpha < max)
                    tolerance = depth == 4 ? 1e-6 * std::max(1.0, want) : max / alpha + 1.0;
                if (std::fabs(got - want) > tolerance) {
                    *where = QStringLiteral("pixel (%1, %2) channel %3: %4 instead of %5")
                                 .arg(x).arg(y).arg(c).arg(got).arg(want);
                    return false;
                }
            }
        }
    }
    return true;
}

// --- Files written by libtiff itself, in layouts our writer never makes ------------------------

struct Layout {
    // The defaults describe an 8-bit RGB file in uncompressed strips; a test sets just the fields
    // in which its file differs.
    quint16 photometric = PHOTOMETRIC_RGB;
    quint16 samples = 3;
    quint16 bits = 8;
    quint16 format = SAMPLEFORMAT_UINT;
    // One EXTRASAMPLES value for each sample beyond the colours, which samples counts as well:
    // RGBA has 4 samples and one entry here. When empty, the tag is not written.
    QVector<quint16> extra;
    quint16 planar = PLANARCONFIG_CONTIG;
    quint16 compression = COMPRESSION_NONE;
    quint32 rowsPerStrip = 0;  // 0: libtiff's choice
    quint32 tileWidth = 0;     // with tileLength: a tiled file (contiguous, whole bytes per sample)
    // libtiffFile() steps down the picture by this number, so it must be above 0 whenever
    // tileWidth is.
    quint32 tileLength = 0;
};

using SampleOf = std::function<double(int x, int y, int sample)>;

// Writes the sample with that index (pixel x samples + sample) into a zeroed row or tile in the
// file's encoding.
void putSample(uchar* row, qint64 index, const Layout& layout, double value)
{
    // Samples of 8, 16 and 32 bits are stored in the byte order of the host, which is how libtiff
    // expects them in its buffers.
    switch (layout.bits) {
    case 8: row[index] = uchar(value); return;
    case 16: reinterpret_cast<quint16*>(row)[index] = quint16(value); return;
    // Here alone the format decides. Floating-point samples of 16 bits go through the case above
    // as a bare bit pattern, so the caller has to pass the pattern and not the number.
    case 32:
        if (layout.format == SAMPLEFORMAT_IEEEFP)
            reinterpret_cast<float*>(row)[index] = float(value);
        else
            reinterpret_cast<quint32*>(row)[index] = quint32(value);
        return;
    default: {
        // Other depths are packed from the most significant bit.
        const quint32 v = quint32(value);
        // Sample 1 at 12 bits starts at bit 12, which is byte 1 with mask 0x08. Bits are switched
        // on and never off, which is why the buffer must be zeroed first.
        qint64 bit = index * layout.bits;
        for (int i = layout.bits - 1; i >= 0; --i, ++bit)
            if ((v >> i) & 1)
                row[bit >> 3] |= uchar(0x80 >> (bit & 7));
    }
    }
}

// Asks sampleOf for every sample, in the units of the file, and returns the bytes of the finished
// file, or an empty array when libtiff could not open or write it. colormap holds all reds, then
// all greens, then all blues.
QByteArray libtiffFile(const Layout& layout, int width, int height, const SampleOf& sampleOf,
                       const QVector<quint16>& colormap = {})
{
    // The folder and the file go away on return, so the bytes are read into memory before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("libtiff.tif"));
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return QByteArray();
    // The tags come before any pixels: the tile and scanline sizes asked for below are computed
    // from them, and libtiff refuses to change the layout once writing has begun. TIFFSetField()
    // takes variable arguments, so nothing converts a value to the width it expects; hence the
    // casts.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, quint32(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, quint32(height));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, layout.format);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    // This tag takes two arguments, the count and then a pointer to the values.
    if (!layout.extra.isEmpty())
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, layout.extra.size(), layout.extra.constData());
    if (!colormap.isEmpty()) {
        // Entries for one colour: 768 values make three tables of 256. libtiff wants a pointer to
        // each table.
        const int n = colormap.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, colormap.constData(), colormap.constData() + n,
                     colormap.constData() + 2 * n);
    }
    bool ok = true;
    if (layout.tileWidth > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, layout.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, layout.tileLength);
        // One buffer serves all tiles. Its size covers a full tile, also for the tiles that stick
        // out over the right or bottom edge.
        QByteArray tile(int(TIFFTileSize(tif)), '\0');
        for (quint32 ty = 0; ty < quint32(height); ty += layout.tileLength)
            for (quint32 tx = 0; tx < quint32(width); tx += layout.tileWidth) {
                // Clears the previous tile. putSample() needs zeroed bits, and the part of an edge
                // tile outside the picture must not repeat old pixels.
                tile.fill('\0');
                auto* p = reinterpret_cast<uchar*>(tile.data());
                // Stops at the picture's edge: with a width of 300 and tiles of 64, the last tile
                // starts at column 256 and gets 44 columns, while its rows in the buffer stay 64
                // pixels apart.
                for (quint32 y = ty; y < std::min(ty + layout.tileLength, quint32(height)); ++y)
                    for (quint32 x = tx; x < std::min(tx + layout.tileWidth, quint32(width)); ++x)
                        for (int s = 0; s < layout.samples; ++s)
                            putSample(p, (qint64(y - ty) * layout.tileWidth + (x - tx)) * layout.samples + s,
                                      layout, sampleOf(int(x), int(y), s));
                // Once a write has failed, the && skips the remaining ones and ok stays false.
                ok = ok && TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
            }
    } else {
        if (layout.rowsPerStrip > 0)
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
        QByteArray row(int(TIFFScanlineSize(tif)), '\0');
        // With separate planes the file holds one complete picture for each sample, written one
        // after the other, and a scanline holds a single sample for each pixel.
        const bool separate = layout.planar == PLANARCONFIG_SEPARATE;
        for (int plane = 0; plane < (separate ? layout.samples : 1); ++plane)
            for (int y = 0; y < height; ++y) {
                row.fill('\0');
                auto* p = reinterpret_cast<uchar*>(row.data());
                for (int x = 0; x < width; ++x) {
                    // Within a plane the index is the column alone; interleaved rows count samples
                    // as well.
                    if (separate)
                        putSample(p, x, layout, sampleOf(x, y, plane));
                    else
                        for (int s = 0; s < layout.samples; ++s)
                            putSample(p, qint64(x) * layout.samples + s, layout, sampleOf(x, y, s));
                }
                ok = ok && TIFFWriteScanline(tif, row.data(), quint32(y), quint16(plane)) >= 0;
            }
    }
    // Closing writes the directory. The file is complete only after this, so reading its bytes has
    // to wait.
    TIFFClose(tif);
    return ok ? fileBytes(path) : QByteArray();
}

// --- Editing the first directory of a classic little-endian file ---------------------------------

quint32 u32(const QByteArray& b, qint64 at)
{
    // Goes through qFromLittleEndian because a position in the file need not be aligned. The
    // caller keeps the four bytes inside the array.
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 u16(const QByteArray& b, qint64 at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// The position of the 12-byte entry of tag in IFD0; -1 when absent.
qint64 entryOf(const QByteArray& tiff, quint16 tag)
{
    // A classic header has the offset of the first directory at byte 4. There a 16-bit count is
    // followed by entries of 12 bytes: tag, type, count and value. With a directory at 8, entry 2
    // begins at 8 + 2 + 24 = 34. BigTIFF is laid out differently and cannot be edited with these
    // helpers.
    const qint64 ifd = u32(tiff, 4);
    const int count = u16(tiff, ifd);
    for (int i = 0; i < count; ++i) {
        const qint64 entry = ifd + 2 + 12 * i;
        if (u16(tiff, entry) == tag)
            return entry;
    }
    return -1;
}

// Value i of a SHORT or LONG entry, in place or at its offset.
quint32 entryValue(const QByteArray& tiff, quint16 tag, int i = 0)
{
    const qint64 entry = entryOf(tiff, tag);
    // Type 3 is SHORT; anything else is taken as a LONG, so only tags of these two types may be
    // asked for, and the tag has to be present.
    const bool isShort = u16(tiff, entry + 2) == 3;
    const quint32 count = u32(tiff, entry + 4);
    // Values that fit into four bytes stand in the entry itself, longer lists at the offset it
    // holds. Two SHORTs are in place; the four BitsPerSample values of an RGBA file take 8 bytes
    // and are elsewhere.
    const qint64 at = (count * (isShort ? 2 : 4) <= 4 ? entry + 8 : u32(tiff, entry + 8)) + i * (isShort ? 2 : 4);
    return isShort ? u16(tiff, at) : u32(tiff, at);
}

// Sets value i of an entry; a single value becomes a LONG so that any number fits.
QByteArray withEntryValue(QByteArray tiff, quint16 tag, quint32 value, int i = 0)
{
    const qint64 entry = entryOf(tiff, tag);
    // A missing tag gives an empty array, so an edit that did nothing cannot pass for a changed
    // file.
    if (entry < 0)
        return QByteArray();
    const bool isShort = u16(tiff, entry + 2) == 3;
    const quint32 count = u32(tiff, entry + 4);
    // A width of 200 may be stored as a SHORT, where 100000 would be cut to 34464. Type 4 is LONG,
    // which has room in the same four bytes. The index i plays no part here.
    if (count == 1) {
        qToLittleEndian<quint16>(4, tiff.data() + entry + 2);
        qToLittleEndian<quint32>(value, tiff.data() + entry + 8);
        return tiff;
    }
    // Lists keep their type, because wider values would not fit where they are. The file keeps its
    // length and all other offsets stay right; in a list of SHORTs the new value is cut to 16
    // bits.
    const qint64 at = (count * (isShort ? 2 : 4) <= 4 ? entry + 8 : u32(tiff, entry + 8)) + i * (isShort ? 2 : 4);
    if (isShort)
        qToLittleEndian<quint16>(quint16(value), tiff.data() + at);
    else
        qToLittleEndian<quint32>(value, tiff.data() + at);
    return tiff;
}

// The offset field after IFD0's entries, which points at the next directory.
qint64 nextDirectoryField(const QByteArray& tiff)
{
    // Directly behind the last entry. A 0 there ends the chain of directories; directoryLoops()
    // puts the offset of the first one in its place.
    const qint64 ifd = u32(tiff, 4);
    return ifd + 2 + 12 * u16(tiff, ifd);
}

QStringList optionsLog(const QVariantMap& options)
{
    // The map iterates in the order of its keys, so the text in a failure message is the same on
    // every run.
    QStringList out;
    for (auto it = options.begin(); it != options.end(); ++it)
        out << it.key() + QLatin1Char('=') + it.value().toString();
    return out;
}

// A tiled picture of that size whose pixels outside data were never written.
std::unique_ptr<TwTiledImage> tiledWithData(int width, int height, int depth, const QRect& data)
{
    auto image = std::make_unique<TwTiledImage>();
    if (!image->create(width, height, depth, 0, 0, 0, 0))
        QTest::qFail("the test picture could not be created", __FILE__, __LINE__);
    // Touches the pixels of data and nothing else. Tiles that data does not reach stay unwritten,
    // and this is what dataRect() and the crop option are tested with.
    for (int y = data.top(); y <= data.bottom(); ++y)
        for (int x = data.left(); x <= data.right(); ++x)
            image->setPixelF(x, y, float(x % 200) / 256.0f, float(y % 200) / 256.0f,
                             ((x / 16 + y / 16) % 2) ? 0.75f : 0.25f, 0.999f);
    return image;
}

// A tiffdump line of a tag: name, number, any type, then the values.
QString dumpLine(const char* name, int tag, const char* values)
{
    // The type is left open since libtiff may store the same number as SHORT or LONG. The values
    // follow tiffdump's form of count and list, such as 4<8 8 8 8>, and are escaped so that their
    // dots match literally.
    return QStringLiteral("%1 \\(%2\\) \\w+ \\(\\d+\\) %3").arg(QLatin1String(name)).arg(tag).arg(
        QRegularExpression::escape(QLatin1String(values)));
}

} // namespace

// Lets a Layout travel in a test column. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Layout)

class TestTiff : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // Rows come from the slot of the same name ending in _data, and the test runs once for each of
    // them, with cleanup() after every run.
    void roundTrip_data();
    void roundTrip();
    void writtenTags_data();
    void writtenTags();
    void tileAlignedCropPlacesTheData();
    void bigTiffThreshold_data();
    void bigTiffThreshold();
    void filesOfOtherTools_data();
    void filesOfOtherTools();
    void layouts_data();
    void layouts();
    void lazyLoading_data();
    void lazyLoading();
    void tiledImagesExceedThePixelLimit_data();
    void tiledImagesExceedThePixelLimit();
    void lazyReadFailureIsReported();
    void lazyBandsForSeveralThreads();
    void iccProfile();
    void exifGpsAndTexts_data();
    void exifGpsAndTexts();
    void hostileFiles_data();
    void hostileFiles();
    void directoryLoops();
    void cancel_data();
    void cancel();
    void cancelledSaveKeepsTheEarlierFile();
    void writeFailure_data();
    void writeFailure();

private:
    // Holds the settings file for the whole run and is deleted together with the test object.
    QTemporaryDir m_settingsDir;
};

void TestTiff::initTestCase()
{
    // Moves the standard locations to test folders, away from the real files of whoever runs this.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("DrHaldor"));
    QCoreApplication::setApplicationName(QStringLiteral("SpindoraTiffTest"));
    useSettingsFormat();
    // Comes before the first QSettings object, since existing ones keep their old path.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
    qRegisterMetaType<Layout>();
}

void TestTiff::cleanup()
{
    // A failing check leaves its test at once, so the limit and the settings are put back here and
    // not at the end of each test. The limit is shared by all pictures, and what is left over
    // would reach the next row.
    TwImage::setMaxPixelCount(0);
    QSettings().clear();
}

// ---------------------------------------------------------------------------------------------

void TestTiff::roundTrip_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("compress");
    QTest::addColumn<bool>("tiledSource");
    QTest::newRow("8-bit 1 x 1") << 1 << 1 << 1 << "none" << false;
    // 513 rows make two strips of 256 and a last one with a single row, and 300 columns cross the
    // 256-pixel mark once.
    QTest::newRow("8-bit across 256-pixel runs and bands") << 300 << 513 << 1 << "none" << false;
    QTest::newRow("8-bit LZW") << 300 << 270 << 1 << "lzw" << false;
    // One column more than 256, so a run boundary leaves a single pixel over.
    QTest::newRow("8-bit PackBits") << 257 << 100 << 1 << "packbits" << false;
    QTest::newRow("8-bit from a tiled image") << 520 << 300 << 1 << "deflate" << true;
    QTest::newRow("16-bit") << 259 << 260 << 2 << "none" << false;
    QTest::newRow("16-bit Deflate") << 100 << 300 << 2 << "deflate" << false;
    QTest::newRow("16-bit from a tiled image, LZW") << 300 << 300 << 2 << "lzw" << true;
    QTest::newRow("float") << 270 << 90 << 4 << "none" << false;
    QTest::newRow("float LZW") << 90 << 270 << 4 << "lzw" << false;
}

void TestTiff::roundTrip()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, depth);
    QFETCH(QString, compress);
    QFETCH(bool, tiledSource);
    std::unique_ptr<TwImage> original(tiledSource ? new TwTiledImage : new TwImage);
    fillPattern(*original, width, height, depth, true);
    original->setOption("compress", compress);
    QString error;
    const QByteArray tiff = encode(*original, &error);
    QVERIFY2(!tiff.isEmpty(), qPrintable(error));
    // The length is given because of the zero byte in the signature. BigTIFF has 43 where classic
    // TIFF has 42, the asterisk, so this also shows that small pictures stay classic.
    QCOMPARE(tiff.left(4), QByteArray("II*\0", 4));  // classic TIFF, little-endian on this host

    TwImage decoded;
    QVERIFY2(decode(tiff, decoded, &error), qPrintable(error));
    QCOMPARE(decoded.bytesPerChannel(), depth);
    // Turns a tiled source into a plain picture for the comparison. The colours of translucent
    // pixels cannot match exactly, because the file stores them multiplied by alpha.
    const auto expected = plainCopy(*original);
    QString where;
    QVERIFY2(matchesThroughPremultiplied(decoded, *expected, &where), qPrintable(where));
}

void TestTiff::writtenTags_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QRect>("tiledData");  // null: a plain picture of 64 x 48
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<bool>("compressSetting");
    QTest::addColumn<QStringList>("dump");    // patterns tiffdump must show
    QTest::addColumn<QStringList>("absent");  // texts tiffdump must not show
    QTest::addColumn<QStringList>("info");    // texts tiffinfo must show

    // Expected of the plain files at every depth: RGB with four interleaved samples, the fourth
    // being associated alpha, in strips of 256 rows at 150 pixels an inch. Each value is written
    // as tiffdump prints it, the count before the brackets.
    const QStringList always {
        dumpLine("Photometric", 262, "1<2>"), dumpLine("SamplesPerPixel", 277, "1<4>"),
        dumpLine("PlanarConfig", 284, "1<1>"), dumpLine("ExtraSamples", 338, "1<1>"),
        dumpLine("Orientation", 274, "1<1>"), dumpLine("RowsPerStrip", 278, "1<256>"),
        dumpLine("ResolutionUnit", 296, "1<2>"), dumpLine("XResolution", 282, "1<150>"),
        dumpLine("YResolution", 283, "1<150>"), QStringLiteral("Version: 0x2a <ClassicTIFF>")};
    // tiffdump has no names for the two full-size tags and prints their numbers; tiffinfo calls
    // them ImageFullWidth and ImageFullLength.
    const QStringList noPosition {QStringLiteral("XPosition"), QStringLiteral("YPosition"),
                                  QStringLiteral("33300"), QStringLiteral("33301")};
    const QString assoc = QStringLiteral("Extra Samples: 1<assoc-alpha>");

    QTest::newRow("8-bit, no options")
        << 1 << QRect() << QVariantMap() << false
        << always + QStringList {dumpLine("ImageWidth", 256, "1<64>"), dumpLine("ImageLength", 257, "1<48>"),
                                 dumpLine("BitsPerSample", 258, "4<8 8 8 8>"), dumpLine("Compression", 259, "1<1>")}
        << noPosition + QStringList {QStringLiteral("SampleFormat"), QStringLiteral("34675")}
        << QStringList {assoc, QStringLiteral("Compression Scheme: None")};
    QTest::newRow("16-bit LZW")
        << 2 << QRect() << QVariantMap {{"compress", "lzw"}} << false
        << always + QStringList {dumpLine("BitsPerSample", 258, "4<16 16 16 16>"), dumpLine("Compression", 259, "1<5>")}
        << noPosition << QStringList {assoc, QStringLiteral("Compression Scheme: LZW")};
    QTest::newRow("float, \"Deflate\" in mixed case")
        << 4 << QRect() << QVariantMap {{"compress", "Deflate"}} << false
        << always + QStringList {dumpLine("BitsPerSample", 258, "4<32 32 32 32>"),
                                 dumpLine("SampleFormat", 339, "4<3 3 3 3>"), dumpLine("Compression", 259, "1<8>")}
        << noPosition << QStringList {assoc, QStringLiteral("Sample Format: IEEE floating point")};
    QTest::newRow("PackBits")
        << 1 << QRect() << QVariantMap {{"compress", "PACKBITS"}} << false
        << QStringList {dumpLine("Compression", 259, "1<32773>")} << noPosition << QStringList {assoc};
    // A name the writer does not know must still give a readable file, not an error.
    QTest::newRow("unknown compression name writes none")
        << 1 << QRect() << QVariantMap {{"compress", "jpeg"}} << false
        << QStringList {dumpLine("Compression", 259, "1<1>")} << noPosition << QStringList();
    // The setting wins over the option: the picture asks for PackBits and the file has compression
    // 5, LZW.
    QTest::newRow("general/compresstiff makes every file LZW")
        << 1 << QRect() << QVariantMap {{"compress", "packbits"}} << true
        << QStringList {dumpLine("Compression", 259, "1<5>")} << noPosition << QStringList();
    // Positions are stored in inches at 150 pixels an inch: 300 / 150 = 2 and 200 / 150 = 1.33333.
    QTest::newRow("position and full size given as options")
        << 1 << QRect() << QVariantMap {{"crop_x", 300.0}, {"crop_y", 200.0}, {"fullwidth", 4000}, {"fullheight", 3000}}
        << false
        << QStringList {dumpLine("XPosition", 286, "1<2>"), dumpLine("YPosition", 287, "1<1.33333>"),
                        QStringLiteral("33300 \\(0x8214\\) \\w+ \\(\\d+\\) 1<4000>"),
                        QStringLiteral("33301 \\(0x8215\\) \\w+ \\(\\d+\\) 1<3000>")}
        << QStringList() << QStringList {QStringLiteral("Position: 2, 1.33333"), QStringLiteral("ImageFullWidth: 4000"),
                                         QStringLiteral("ImageFullLength: 3000")};
    // Half a pair means nothing to a reader, so neither the lone x nor the lone width may leave a
    // tag.
    QTest::newRow("a position needs both coordinates, a full size both sides")
        << 1 << QRect() << QVariantMap {{"crop_x", 300.0}, {"fullwidth", 4000}} << false << QStringList()
        << noPosition << QStringList();
    // A plain picture has no unwritten tiles to cut away, so the full size equals the size of the
    // file, 64 x 48, yet the position tags are still written.
    QTest::newRow("crop of a plain picture: all of it at (0, 0)")
        << 1 << QRect() << QVariantMap {{"crop", true}} << false
        << QStringList {dumpLine("ImageWidth", 256, "1<64>"), dumpLine("XPosition", 286, "1<0>"),
                        dumpLine("YPosition", 287, "1<0>"), QStringLiteral("33300 \\(0x8214\\) \\w+ \\(\\d+\\) 1<64>"),
                        QStringLiteral("33301 \\(0x8215\\) \\w+ \\(\\d+\\) 1<48>")}
        << QStringList() << QStringList {QStringLiteral("ImageFullWidth: 64"), QStringLiteral("ImageFullLength: 48")};
    // The data rectangle of a tiled picture is made of whole tiles, so the written part always
    // begins at a multiple of 256.
    QTest::newRow("crop of a tiled picture, data inside")
        << 1 << QRect(QPoint(512, 256), QPoint(1023, 767)) << QVariantMap {{"crop", true}} << false
        << QStringList {dumpLine("ImageWidth", 256, "1<512>"), dumpLine("ImageLength", 257, "1<512>"),
                        dumpLine("XPosition", 286, "1<3.41333>"), dumpLine("YPosition", 287, "1<1.70667>"),
                        QStringLiteral("33300 \\(0x8214\\) \\w+ \\(\\d+\\) 1<1300>"),
                        QStringLiteral("33301 \\(0x8215\\) \\w+ \\(\\d+\\) 1<1000>")}
        << QStringList()
        << QStringList {assoc, QStringLiteral("Position: 3.41333, 1.70667"), QStringLiteral("ImageFullWidth: 1300"),
                        QStringLiteral("ImageFullLength: 1000")};
    // The tile corner left of and above (1030, 800) is (1024, 768). The picture ends at 1300 x
    // 1000, which leaves 276 x 232 pixels; 1024 / 150 = 6.82667 and 768 / 150 = 5.12.
    QTest::newRow("crop of a tiled 16-bit picture, data at the right and bottom edges")
        << 2 << QRect(QPoint(1030, 800), QPoint(1299, 999)) << QVariantMap {{"crop", true}} << false
        << QStringList {dumpLine("ImageWidth", 256, "1<276>"), dumpLine("ImageLength", 257, "1<232>"),
                        dumpLine("XPosition", 286, "1<6.82667>"), dumpLine("YPosition", 287, "1<5.12>")}
        << QStringList() << QStringList {QStringLiteral("Position: 6.82667, 5.12")};
}

void TestTiff::writtenTags()
{
    QFETCH(int, depth);
    QFETCH(QRect, tiledData);
    QFETCH(QVariantMap, options);
    QFETCH(bool, compressSetting);
    QFETCH(QStringList, dump);
    QFETCH(QStringList, absent);
    QFETCH(QStringList, info);
    const QString tiffdump = tool(QStringLiteral("tiffdump"));
    const QString tiffinfo = tool(QStringLiteral("tiffinfo"));
    if (tiffdump.isEmpty() || tiffinfo.isEmpty())
        SKIP_WITHOUT_TOOL("tiffdump or tiffinfo (libtiff-tools) is not installed");

    std::unique_ptr<TwImage> image;
    if (tiledData.isNull()) {
        image.reset(new TwImage);
        fillPattern(*image, 64, 48, depth, true);
    } else {
        // The crop rows expect 1300 and 1000 as the full size, so these numbers and the table
        // belong together.
        image = tiledWithData(1300, 1000, depth, tiledData);
    }
    for (auto it = options.begin(); it != options.end(); ++it)
        image->setOption(it.key().toLatin1(), it.value());
    // Needs no undoing here, since cleanup() clears the settings after each row.
    if (compressSetting)
        QSettings().setValue(QStringLiteral("general/compresstiff"), true);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tags.tif"));
    QVERIFY2(image->save(path, nullptr), qPrintable(image->errorString()));
    QByteArray dumped;
    QByteArray described;
    QCOMPARE(runTool(tiffdump, {path}, &dumped), 0);
    QCOMPARE(runTool(tiffinfo, {path}, &described), 0);
    const QString dumpText = QString::fromLatin1(dumped);
    const QString infoText = QString::fromLatin1(described);
    const QString context = optionsLog(options).join(QLatin1Char(' ')) + QLatin1Char('\n') + dumpText;
    // The three lists are matched in different ways: dump holds regular expressions, absent and
    // info hold plain text.
    for (const QString& pattern : dump)
        QVERIFY2(dumpText.contains(QRegularExpression(pattern)), qPrintable(pattern + QStringLiteral(" in ") + context));
    for (const QString& text : absent)
        QVERIFY2(!dumpText.contains(text), qPrintable(text + QStringLiteral(" in ") + context));
    for (const QString& text : info)
        QVERIFY2(infoText.contains(text), qPrintable(text + QStringLiteral(" in ") + infoText));
}

void TestTiff::tileAlignedCropPlacesTheData()
{
    // Data in tiles (1..2, 1..3) of a 1300 x 1000 picture: the file holds exactly that rectangle
    // and its position tags lead back to where it was.
    const QRect data(QPoint(300, 260), QPoint(700, 900));
    // Whole tiles around data: 300 and 260 go down to 256, 700 goes up to 767. The last tile row
    // would end at 1023 but is cut at the picture's last row, 999.
    const QRect tiles(QPoint(256, 256), QPoint(767, 999));
    auto image = tiledWithData(1300, 1000, 1, data);
    // Checked first, since the rest of the test builds on this rectangle.
    QCOMPARE(image->dataRect(), tiles);
    image->setOption("crop", true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crop.tif"));
    QVERIFY2(image->save(path, nullptr), qPrintable(image->errorString()));

    TwImage cropped;
    QVERIFY2(cropped.load(path, nullptr), qPrintable(cropped.errorString()));
    QCOMPARE(QSize(cropped.width(), cropped.height()), tiles.size());
    // Taken from the open picture, not from the file, so a crop that was shifted or cut wrongly
    // cannot agree with it.
    std::unique_ptr<TwImage> expected(image->copy(tiles.x(), tiles.y(), tiles.width(), tiles.height(), 0, 0, 0, 0));
    QVERIFY(imagesMatch(cropped, *expected, 0.0));

    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    QVERIFY(tif);
    // libtiff hands these two tags back as float through variable arguments, so the variables must
    // be of exactly that type.
    float x = -1, y = -1;
    quint32 fullWidth = 0, fullLength = 0;
    QVERIFY(TIFFGetField(tif, TIFFTAG_XPOSITION, &x) && TIFFGetField(tif, TIFFTAG_YPOSITION, &y));
    QVERIFY(TIFFGetField(tif, TIFFTAG_PIXAR_IMAGEFULLWIDTH, &fullWidth));
    QVERIFY(TIFFGetField(tif, TIFFTAG_PIXAR_IMAGEFULLLENGTH, &fullLength));
    TIFFClose(tif);
    // Pixels become inches in the file and 256 / 150 has no exact float, so the product is rounded
    // before it is compared.
    QCOMPARE(qRound(x * TwImageReaderWriterTiff::positionResolution), tiles.left());
    QCOMPARE(qRound(y * TwImageReaderWriterTiff::positionResolution), tiles.top());
    QCOMPARE(QSize(int(fullWidth), int(fullLength)), QSize(1300, 1000));
}

void TestTiff::bigTiffThreshold_data()
{
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("bigTiff");
    // Four channels of four bytes: 16000 x 12000 x 16 is 3,072,000,000 bytes, above the threshold
    // of 0x7F000000 = 2,130,706,432. The next row comes to 8 bytes a pixel and stays far below it.
    QTest::newRow("16000 x 12000 float (3.07 GB)") << qint64(16000) << qint64(12000) << 4 << true;
    QTest::newRow("10000 x 10000 16-bit (800 MB)") << qint64(10000) << qint64(10000) << 2 << false;
    // Four channels of one byte, so a quarter of the threshold in pixels hits it exactly. The
    // threshold itself still counts as classic; the row below is 4 bytes larger and does not.
    QTest::newRow("exactly 0x7F000000 bytes") << qint64(0x7F000000 / 4) << qint64(1) << 1 << false;
    QTest::newRow("one pixel more") << qint64(0x7F000000 / 4 + 1) << qint64(1) << 1 << true;
    QTest::newRow("one pixel") << qint64(1) << qint64(1) << 4 << false;
    // 2^40 x 2^40 pixels do not fit into 64 bits. A product that wrapped round to a small number
    // would choose the classic format.
    QTest::newRow("overflowing size") << (qint64(1) << 40) << (qint64(1) << 40) << 4 << true;
}

void TestTiff::bigTiffThreshold()
{
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(int, depth);
    QFETCH(bool, bigTiff);
    QCOMPARE(TwImageReaderWriterTiff::needsBigTiff(width, height, depth), bigTiff);
}

void TestTiff::filesOfOtherTools_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");  // "in" and "out" stand for the files
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("withAlpha");
    QTest::addColumn<QString>("dumpShows");      // what tiffdump must find in the tool's file
    QTest::addColumn<int>("readDepth");
    // A 16-bit step is 1/257 of an 8-bit one, so 1.5 / 257 lets a difference of one such step pass
    // and not two.
    QTest::addColumn<double>("tolerance");  // 8-bit units

    const QStringList inOut {QStringLiteral("in"), QStringLiteral("out")};
    QTest::newRow("BigTIFF by tiffcp") << "tiffcp" << QStringList {QStringLiteral("-8")} + inOut << 1 << true
                                       << "<BigTIFF>" << 1 << 0.0;
    QTest::newRow("tiles of 64 x 48 by tiffcp, LZW, 16-bit")
        << "tiffcp" << QStringList {"-t", "-w", "64", "-l", "48", "-c", "lzw"} + inOut << 2 << true
        << "TileWidth (322)" << 2 << 0.0;
    QTest::newRow("tiled BigTIFF by tiffcp, float")
        << "tiffcp" << QStringList {"-8", "-t", "-w", "256", "-l", "256"} + inOut << 4 << true << "<BigTIFF>" << 4 << 0.0;
    QTest::newRow("stripped LZW with 100 rows a strip by tiffcp")
        << "tiffcp" << QStringList {"-c", "lzw", "-r", "100"} + inOut << 1 << true << "RowsPerStrip (278) SHORT (3) 1<100>"
        << 1 << 0.0;
    // Separate planes are not read directly but through libtiff's conversion, which delivers 8
    // bits; the file has 8 bits too, so nothing may be lost.
    QTest::newRow("planes by tiffcp: the conversion, 8-bit")
        << "tiffcp" << QStringList {"-p", "separate"} + inOut << 1 << true << "PlanarConfig (284) SHORT (3) 1<2>" << 1 << 0.0;
    QTest::newRow("tiles of 128 by vips, Deflate")
        << "vips" << QStringList {"tiffsave", "in", "out", "--tile", "--tile-width", "128", "--tile-height", "128",
                                  "--compression", "deflate"}
        << 1 << false << "TileWidth (322)" << 1 << 0.0;
    // vips un-premultiplies and premultiplies again: 16-bit alpha just below 65535 costs a unit.
    QTest::newRow("BigTIFF by vips, 16-bit")
        << "vips" << QStringList {"tiffsave", "in", "out", "--bigtiff"} << 2 << false << "<BigTIFF>" << 2 << 1.5 / 257;
}

void TestTiff::filesOfOtherTools()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, depth);
    QFETCH(bool, withAlpha);
    QFETCH(QString, dumpShows);
    QFETCH(int, readDepth);
    QFETCH(double, tolerance);
    const QString executable = tool(program);
    const QString tiffdump = tool(QStringLiteral("tiffdump"));
    if (executable.isEmpty() || tiffdump.isEmpty())
        SKIP_WITHOUT_TOOL(qPrintable(program + QStringLiteral(" or tiffdump is not installed")));

    TwImage original;
    fillPattern(original, 300, 260, depth, withAlpha);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("ours.tif"));
    const QString out = dir.filePath(QStringLiteral("theirs.tif"));
    QVERIFY(original.save(in, nullptr));
    // Works on the fetched copy of the arguments. Everything but the two placeholders goes to the
    // tool unchanged.
    for (QString& argument : arguments)
        argument = argument == QLatin1String("in") ? in : argument == QLatin1String("out") ? out : argument;
    QByteArray messages;
    QCOMPARE(runTool(executable, arguments, nullptr, &messages), 0);
    QByteArray dumped;
    QCOMPARE(runTool(tiffdump, {out}, &dumped), 0);
    // Makes sure the tool really produced the kind of file the row is about. Otherwise a tool that
    // ignored an option would leave that way of reading untested without anyone noticing.
    QVERIFY2(dumped.contains(dumpShows.toLatin1()), dumped.left(2000).constData());

    // What we read from our own file is the reference: the tools copy the samples as they are.
    TwImage reference;
    QVERIFY(reference.load(in, nullptr));
    TwImage theirs;
    QVERIFY2(theirs.load(out, nullptr), qPrintable(theirs.errorString()));
    QCOMPARE(theirs.bytesPerChannel(), readDepth);
    QVERIFY(imagesMatch(theirs, reference, tolerance));
    // Also from memory, which goes by the first bytes (BigTIFF has its own).
    TwImage fromData;
    QVERIFY2(fromData.loadFromData(fileBytes(out), nullptr), qPrintable(fromData.errorString()));
    QVERIFY(imagesMatch(fromData, theirs, 0.0));
}

void TestTiff::layouts_data()
{
    QTest::addColumn<Layout>("layout");
    // Given in the units of the file and used for every pixel alike.
    QTest::addColumn<QVector<double>>("samples");   // of every pixel
    QTest::addColumn<QVector<quint16>>("colormap");
    QTest::addColumn<int>("depth");                  // 0: refused
    QTest::addColumn<QVector<double>>("expected");   // RGBA as stored, or a part of the message

    // The order follows how often a row needs the argument; planar and format can be left out for
    // interleaved unsigned samples.
    auto layout = [](quint16 photometric, quint16 samples, quint16 bits, QVector<quint16> extra = {},
                     quint16 planar = PLANARCONFIG_CONTIG, quint16 format = SAMPLEFORMAT_UINT) {
        Layout l;
        l.photometric = photometric;
        l.samples = samples;
        l.bits = bits;
        l.extra = extra;
        l.planar = planar;
        l.format = format;
        return l;
    };
    using V = QVector<double>;
    const QVector<quint16> none;
    const quint16 assoc = EXTRASAMPLE_ASSOCALPHA;
    const quint16 unassoc = EXTRASAMPLE_UNASSALPHA;
    const quint16 rgb = PHOTOMETRIC_RGB;
    const quint16 grey = PHOTOMETRIC_MINISBLACK;

    // Read directly at the file's depth. Associated alpha 51 (0.2): 40 stands for 200.
    QTest::newRow("RGB 8-bit, 3 samples: opaque") << layout(rgb, 3, 8) << V {200, 100, 50} << none << 1
                                                 << V {200, 100, 50, 255};
    QTest::newRow("RGBA 8-bit, associated alpha") << layout(rgb, 4, 8, {assoc}) << V {40, 20, 10, 51} << none << 1
                                                 << V {200, 100, 50, 51};
    QTest::newRow("RGBA 8-bit, unassociated alpha") << layout(rgb, 4, 8, {unassoc}) << V {200, 100, 50, 51} << none
                                                   << 1 << V {200, 100, 50, 51};
    // The 8-bit numbers times 257: 40 becomes 10280 and alpha 51 becomes 13107. Dividing by alpha
    // 0.2 gives 51400, which is 200 x 257.
    QTest::newRow("RGBA 16-bit, associated alpha") << layout(rgb, 4, 16, {assoc}) << V {10280, 5140, 2570, 13107}
                                                  << none << 2 << V {51400, 25700, 12850, 13107};
    QTest::newRow("RGB 16-bit") << layout(rgb, 3, 16) << V {51400, 25700, 12850} << none << 2
                                << V {51400, 25700, 12850, 65535};
    // 2.0 has to come back as it is: floating-point samples above 1 are not clipped. The missing
    // alpha becomes 1.0.
    QTest::newRow("RGB float") << layout(rgb, 3, 32, {}, PLANARCONFIG_CONTIG, SAMPLEFORMAT_IEEEFP)
                               << V {0.5, 0.25, 2.0} << none << 4 << V {0.5, 0.25, 2.0, 1.0};
    // 0.1 / 0.5 = 0.2, and likewise for the other two colours.
    QTest::newRow("RGBA float, associated alpha")
        << layout(rgb, 4, 32, {assoc}, PLANARCONFIG_CONTIG, SAMPLEFORMAT_IEEEFP) << V {0.1, 0.05, 0.025, 0.5} << none
        << 4 << V {0.2, 0.1, 0.05, 0.5};

    // Through libtiff's conversion, always 8-bit, alpha straight.
    QTest::newRow("grey 8-bit") << layout(grey, 1, 8) << V {77} << none << 1 << V {77, 77, 77, 255};
    // 32896 is 128 x 257, so the step down to 8 bits has an exact result.
    QTest::newRow("grey 16-bit") << layout(grey, 1, 16) << V {32896} << none << 1 << V {128, 128, 128, 255};
    // White is 0 in this layout, so the value is turned round: 255 - 55 = 200.
    QTest::newRow("min-is-white 8-bit") << layout(PHOTOMETRIC_MINISWHITE, 1, 8) << V {55} << none << 1
                                        << V {200, 200, 200, 255};
    QTest::newRow("bilevel") << layout(grey, 1, 1) << V {1} << none << 1 << V {255, 255, 255, 255};
    // The 16 levels are spread over 0 to 255 in steps of 17: 8 x 17 = 136.
    QTest::newRow("grey 4-bit") << layout(grey, 1, 4) << V {8} << none << 1 << V {136, 136, 136, 255};
    QTest::newRow("grey and associated alpha") << layout(grey, 2, 8, {assoc}) << V {40, 51} << none << 1
                                               << V {200, 200, 200, 51};
    QTest::newRow("grey and unassociated alpha") << layout(grey, 2, 8, {unassoc}) << V {200, 51} << none << 1
                                                 << V {200, 200, 200, 51};
    QTest::newRow("RGB planes, associated alpha") << layout(rgb, 4, 8, {assoc}, PLANARCONFIG_SEPARATE)
                                                  << V {40, 20, 10, 51} << none << 1 << V {200, 100, 50, 51};
    QTest::newRow("RGB planes, unassociated alpha") << layout(rgb, 4, 8, {unassoc}, PLANARCONFIG_SEPARATE)
                                                    << V {200, 100, 50, 51} << none << 1 << V {200, 100, 50, 51};
    // Loses depth, unlike the interleaved 16-bit rows above: the conversion returns 51400 / 257 =
    // 200 at one byte a channel.
    QTest::newRow("RGB planes, 16-bit") << layout(rgb, 3, 16, {}, PLANARCONFIG_SEPARATE)
                                        << V {51400, 25700, 12850} << none << 1 << V {200, 100, 50, 255};
    // Three tables of 256 in one vector. Entry 1 of each is set, and the pixels of the palette row
    // all have index 1; the 16-bit colours come out as 200, 100 and 50.
    QVector<quint16> colormap(3 * 256, 0);
    colormap[1] = 51400, colormap[256 + 1] = 25700, colormap[512 + 1] = 12850;
    QTest::newRow("palette") << layout(PHOTOMETRIC_PALETTE, 1, 8) << V {1} << colormap << 1 << V {200, 100, 50, 255};
    // With no black, every ink is subtracted from 255: 55 leaves 200, 155 leaves 100 and 205
    // leaves 50.
    QTest::newRow("CMYK") << layout(PHOTOMETRIC_SEPARATED, 4, 8) << V {55, 155, 205, 0} << none << 1
                          << V {200, 100, 50, 255};
    // RGBA at 16 bits is read directly, but a fifth sample sends the file through the conversion.
    // It comes back at 8 bits and the extra value 9 leaves no trace.
    QTest::newRow("RGB 16-bit with alpha and another extra sample")
        << layout(rgb, 5, 16, {unassoc, EXTRASAMPLE_UNSPECIFIED}) << V {51400, 25700, 12850, 13107, 9} << none << 1
        << V {200, 100, 50, 51};

    // Refused with a message, never read as if they were 8-bit or float samples.
    QTest::newRow("RGB 4-bit") << layout(rgb, 3, 4) << V {8, 4, 2} << none << 0 << V();
    QTest::newRow("RGB 12-bit") << layout(rgb, 3, 12) << V {800, 400, 200} << none << 0 << V();
    QTest::newRow("RGB 32-bit integers") << layout(rgb, 3, 32) << V {7, 8, 9} << none << 0 << V();
    // 15360 is 0x3C00, the bit pattern of 1.0 as a 16-bit float. Read as integers, the samples
    // would give a plausible but wrong grey, so a refusal is the right answer.
    QTest::newRow("RGB 16-bit floating point") << layout(rgb, 3, 16, {}, PLANARCONFIG_CONTIG, SAMPLEFORMAT_IEEEFP)
                                               << V {15360, 15360, 15360} << none << 0 << V();
    QTest::newRow("RGB signed 8-bit") << layout(rgb, 3, 8, {}, PLANARCONFIG_CONTIG, SAMPLEFORMAT_INT)
                                      << V {10, 20, 30} << none << 0 << V();
    QTest::newRow("grey 32-bit floating point") << layout(grey, 1, 32, {}, PLANARCONFIG_CONTIG, SAMPLEFORMAT_IEEEFP)
                                                << V {0.5} << none << 0 << V();
    // RGB needs three colour samples for each pixel; reading on with fewer would take values from
    // the neighbouring pixels.
    QTest::newRow("RGB with 1 sample") << layout(rgb, 1, 8) << V {200} << none << 0 << V();
    QTest::newRow("RGB with 2 samples") << layout(rgb, 2, 8) << V {200, 100} << none << 0 << V();
}

void TestTiff::layouts()
{
    QFETCH(Layout, layout);
    QFETCH(QVector<double>, samples);
    QFETCH(QVector<quint16>, colormap);
    QFETCH(int, depth);
    QFETCH(QVector<double>, expected);
    // The width of 3 makes rows of 1 and 4 bits end inside a byte. value() gives 0 for a sample
    // the table does not list.
    const QByteArray file = libtiffFile(layout, 3, 2, [&](int, int, int s) { return samples.value(s); }, colormap);
    QVERIFY(!file.isEmpty());

    TwImage image;
    QString error;
    const bool ok = decode(file, image, &error);
    // A refusal has to come with a message, not just with a false result.
    if (depth == 0) {
        QVERIFY2(!ok, "a layout that must be refused was read");
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(image.bytesPerChannel(), depth);
    QCOMPARE(QSize(image.width(), image.height()), QSize(3, 2));
    // The first and the last pixel are enough: all pixels are alike, and a wrong stride or row
    // size shows at the far corner. Integer samples must match exactly.
    for (const QPoint p : {QPoint(0, 0), QPoint(2, 1)})
        for (int c = 0; c < 4; ++c) {
            const double got = storedSample(image, p.x(), p.y(), c);
            QVERIFY2(std::fabs(got - expected[c]) <= (depth == 4 ? 1e-6 : 0.0),
                     qPrintable(QStringLiteral("channel %1: %2 instead of %3").arg(c).arg(got).arg(expected[c])));
        }
}

void TestTiff::lazyLoading_data()
{
    QTest::addColumn<QStringList>("tiffcpArguments");  // empty: our own file
    QTest::addColumn<QString>("compress");
    QTest::addColumn<bool>("lazy");
    QTest::newRow("ours, uncompressed") << QStringList() << "none" << true;
    QTest::newRow("ours, LZW with 256 rows a strip") << QStringList() << "lzw" << true;
    // Without compression the place of any row can be computed, so the height of the strips does
    // not matter.
    QTest::newRow("uncompressed, 100 rows a strip") << QStringList {"-c", "none", "-r", "100"} << "none" << true;
    // Four strips of 64 rows fill a band of 256 exactly, so a band can be decompressed without its
    // neighbours.
    QTest::newRow("LZW, 64 rows a strip") << QStringList {"-c", "lzw", "-r", "64"} << "none" << true;
    // Rows 200 to 299 form one strip that crosses the band border at row 256. Compressed data
    // cannot be entered in the middle, so such a file is not loaded lazily.
    QTest::newRow("LZW, 100 rows a strip: read whole") << QStringList {"-c", "lzw", "-r", "100"} << "none" << false;
    QTest::newRow("tiled: read whole") << QStringList {"-t", "-w", "128", "-l", "128"} << "none" << false;
}

void TestTiff::lazyLoading()
{
    QFETCH(QStringList, tiffcpArguments);
    QFETCH(QString, compress);
    QFETCH(bool, lazy);
    TwImage original;
    // 300 x 700 pixels give two columns and three rows of tiles, the last row with 188 lines, so
    // partly filled tiles are covered in both directions.
    fillPattern(original, 300, 700, 1, true);
    original.setOption("compress", compress);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("ours.tif"));
    QVERIFY(original.save(path, nullptr));
    if (!tiffcpArguments.isEmpty()) {
        const QString tiffcp = tool(QStringLiteral("tiffcp"));
        if (tiffcp.isEmpty())
            SKIP_WITHOUT_TOOL("tiffcp is not installed");
        const QString copy = dir.filePath(QStringLiteral("copy.tif"));
        QCOMPARE(runTool(tiffcp, tiffcpArguments + QStringList {path, copy}), 0);
        path = copy;
    }
    TwImage reference;
    QVERIFY(reference.load(path, nullptr));

    TwTiledImage tiled;
    tiled.setOption("lazyload", true);
    QVERIFY2(tiled.load(path, nullptr), qPrintable(tiled.errorString()));
    QCOMPARE(tiled.lazyReader() != nullptr, lazy);
    QCOMPARE(tiled.lazyReader() && tiled.lazyReader()->isLazyLoading(), lazy);
    // Opening must read no pixels yet. This has to be asked before the first pixel() call, which
    // brings a band in.
    if (lazy)
        QVERIFY(!tiled.tileInMemory(0, 0) && !tiled.tileInMemory(1, 2));
    QCOMPARE(tiled.tileState(0, 2) == TileFromSource, lazy);
    QCOMPARE(tiled.path(), QFileInfo(path).absoluteFilePath());
    // The last band first, then everything.
    QCOMPARE(tiled.pixel(299, 699), reference.pixel(299, 699));
    const auto loaded = plainCopy(tiled);
    // Asked after the copy, since a lazy picture meets its read errors when tiles are fetched and
    // not in load().
    QVERIFY(!tiled.hasFailed());
    QVERIFY(imagesMatch(*loaded, reference, 0.0));
}

void TestTiff::tiledImagesExceedThePixelLimit_data()
{
    QTest::addColumn<bool>("lazyload");
    QTest::addColumn<bool>("tiledFile");
    QTest::newRow("stripped, read whole") << false << false;
    QTest::newRow("stripped, lazily") << true << false;
    QTest::newRow("tiled file") << false << true;
}

void TestTiff::tiledImagesExceedThePixelLimit()
{
    QFETCH(bool, lazyload);
    QFETCH(bool, tiledFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.tif"));
    if (tiledFile) {
        Layout layout;
        layout.tileWidth = layout.tileLength = 64;
        QVERIFY(writeFile(path, libtiffFile(layout, 300, 260, [](int x, int y, int s) {
                              return double((x * 3 + y * 5 + s * 70) % 256);
                          })));
    } else {
        TwImage original;
        fillPattern(original, 300, 260, 1, false);
        QVERIFY(original.save(path, nullptr));
    }
    TwImage reference;
    // Read while the normal limit holds; after the next step a plain picture of this size is
    // refused.
    QVERIFY(reference.load(path, nullptr));

    // One pixel less than the picture's 78000, so the limit is missed by the smallest possible
    // amount.
    TwImage::setMaxPixelCount(300 * 260 - 1);
    TwImage plain;
    QVERIFY(!plain.load(path, nullptr));
    QVERIFY2(plain.errorString().contains(QStringLiteral("limit")), qPrintable(plain.errorString()));

    TwTiledImage tiled;
    tiled.setOption("lazyload", lazyload);
    QVERIFY2(tiled.load(path, nullptr), qPrintable(tiled.errorString()));
    QCOMPARE(tiled.lazyReader() != nullptr, lazyload);
    // Lifted before the comparison, because plainCopy() makes a plain picture of the full size, to
    // which the limit would apply.
    TwImage::setMaxPixelCount(0);
    const auto loaded = plainCopy(tiled);
    QVERIFY(imagesMatch(*loaded, reference, 0.0));
}

void TestTiff::lazyReadFailureIsReported()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lazy.tif"));
    TwImage reference;
    TwTiledImage tiled;
    openLazily(path, 200, 900, 1, reference, tiled);
    // Comes back here even when a check inside openLazily() failed; tiled may then hold no
    // picture.
    if (QTest::currentTestFailed())
        return;
    // The file loses its end (and its directory) while the picture is open.
    QVERIFY(QFile::resize(path, QFileInfo(path).size() / 3));
    // The pixels take 800 bytes a row and 720000 in all, so a third of the file still holds the
    // first band of 256 rows, 204800 bytes. It must load without a failure although the directory
    // is gone.
    QCOMPARE(tiled.pixel(5, 5), reference.pixel(5, 5));
    QVERIFY(!tiled.hasFailed());
    // Row 800 is in the part that was cut off. Its pixels read as 0, and hasFailed() is the way to
    // tell this from a picture that is really empty there.
    QCOMPARE(tiled.pixel(5, 800), 0u);
    QVERIFY(tiled.hasFailed());
}

void TestTiff::lazyBandsForSeveralThreads()
{
    // Workers of one operation meet the same lazily loaded picture: each band is read once, by
    // whichever thread needs it first, and every thread sees the file's pixels.
    QTemporaryDir dir;
    TwImage reference;
    TwTiledImage tiled;
    // 1100 rows make five bands, the last one with 76 rows.
    openLazily(dir.filePath(QStringLiteral("shared.tif")), 600, 1100, 2, reference, tiled);
    if (QTest::currentTestFailed())
        return;

    const int threads = 4;
    // The workers only count. Qt Test's checks are meant for the test's own thread, so the
    // comparison waits until all have been joined.
    std::atomic<int> mismatches {0};
    std::vector<std::thread> workers;
    for (int k = 0; k < threads; ++k)
        workers.emplace_back([&, k] {
            // Worker k takes the rows k, k + 4, k + 8 and so on, so all four run through the same
            // band at about the same time and compete for loading it. Every 37th pixel is
            // compared, from a start that shifts with the row, which reaches all tile columns at
            // little cost.
            for (int y = k; y < tiled.height(); y += threads)
                for (int x = (y * 7) % 37; x < tiled.width(); x += 37)
                    if (tiled.pixel(x, y) != reference.pixel(x, y))
                        ++mismatches;
        });
    // Joining first makes mismatches final and keeps tiled and reference alive for as long as a
    // worker uses them.
    for (std::thread& worker : workers)
        worker.join();
    QCOMPARE(mismatches.load(), 0);
    QVERIFY(!tiled.hasFailed());
    // A count above 1 would mean that two threads had both read the same band.
    for (int row = 0; row < tiled.tileRows(); ++row)
        QCOMPARE(tiled.tileLoadCount(0, row), 1);
}

void TestTiff::iccProfile()
{
    const QByteArray profile = adobeRgbColorProfile();
    QVERIFY(!profile.isEmpty());
    TwImage image;
    fillPattern(image, 40, 30, 2, true);
    image.setIccProfile(profile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icc.tif"));
    QVERIFY(image.save(path, nullptr));

    TwImage decoded;
    QVERIFY(decoded.load(path, nullptr));
    // The profile must come back byte for byte, not merely as an equivalent one.
    QCOMPARE(decoded.iccProfile(), profile);

    // A file without a profile has to leave the field empty; no default may be filled in.
    TwImage plain;
    fillPattern(plain, 4, 3, 1, true);
    TwImage withoutProfile;
    QVERIFY(decode(encode(plain), withoutProfile));
    QVERIFY(withoutProfile.iccProfile().isEmpty());

    // Reads the profile with a program that shares none of our code. It stands last, so the checks
    // above also run where exiftool is not installed.
    const QString exiftool = tool(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        SKIP_WITHOUT_TOOL("exiftool is not installed");
    QByteArray extracted;
    QCOMPARE(runTool(exiftool, {QStringLiteral("-b"), QStringLiteral("-ICC_Profile"), path}, &extracted), 0);
    QCOMPARE(extracted, profile);
}

void TestTiff::exifGpsAndTexts_data()
{
    QTest::addColumn<QString>("disabledSetting");
    QTest::newRow("every text") << QString();
    QTest::newRow("without the artist") << "twimage/exif/readartist";
    QTest::newRow("without the date") << "twimage/exif/readdatetime";
    QTest::newRow("without the title") << "twimage/exif/readtitle";
}

void TestTiff::exifGpsAndTexts()
{
    QFETCH(QString, disabledSetting);
    const QString exiftool = tool(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        SKIP_WITHOUT_TOOL("exiftool is not installed");
    TwImage image;
    fillPattern(image, 30, 20, 1, true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exif.tif"));
    QVERIFY(image.save(path, nullptr));
    QByteArray messages;
    // exiftool adds the texts and the Exif and GPS directories to a file of our own. Without
    // -overwrite_original it would leave a backup copy beside it.
    QCOMPARE(runTool(exiftool, {"-overwrite_original", "-DocumentName=Teapot", "-ImageDescription=Turntable shot",
                                "-Artist=A. Artist", "-Copyright=(c) Studio", "-ModifyDate=2024:05:06 07:08:09",
                                "-ExposureTime=1/125", "-GPSLatitude=48.5", "-GPSLatitudeRef=N",
                                "-GPSLongitude=11.25", "-GPSLongitudeRef=W", path},
                     nullptr, &messages),
             0);
    if (!disabledSetting.isEmpty())
        QSettings().setValue(disabledSetting, false);

    TwImage decoded;
    // Set beforehand to tell two outcomes apart: a text whose setting is off must keep its old
    // value, and neither take the one in the file nor be emptied.
    const QString before = QStringLiteral("kept");
    decoded.setTitle(before);
    decoded.setArtist(before);
    decoded.setDateTime(before);
    QVERIFY2(decoded.load(path, nullptr), qPrintable(decoded.errorString()));
    // Returns the earlier text for the one setting that this row switches off and the text of the
    // file for the others.
    auto expect = [&](const QString& setting, const QString& value) {
        return setting == disabledSetting ? before : value;
    };
    QCOMPARE(decoded.title(), expect("twimage/exif/readtitle", "Teapot"));
    QCOMPARE(decoded.description(), QStringLiteral("Turntable shot"));
    QCOMPARE(decoded.artist(), expect("twimage/exif/readartist", "A. Artist"));
    QCOMPARE(decoded.copyright(), QStringLiteral("(c) Studio"));
    QCOMPARE(decoded.dateTime(), expect("twimage/exif/readdatetime", "2024:05:06 07:08:09"));
    QVERIFY(decoded.exifIfd());
    // The tag of the exposure time written above. It is compared as a fraction, so 1/125 may not
    // pass through a rounded decimal number.
    const TwTiffEntry* exposure = decoded.exifIfd()->entry(33434);
    QVERIFY(exposure);
    QCOMPARE(exposure->rational(), TwRational(1, 125));
    QVERIFY(decoded.gpsIfd());
    QCOMPARE(decoded.gpsIfd()->latitude(), 48.5);
    // West is negative. The file stores 11.25 with a separate letter W, and the reader has to join
    // the two.
    QCOMPARE(decoded.gpsIfd()->longitude(), -11.25);
    // The pixels are untouched by the added directories.
    TwImage reference;
    // Encoded again from memory, so this is the same picture without anything exiftool added.
    QVERIFY(decode(encode(image), reference));
    QVERIFY(imagesMatch(decoded, reference, 0.0));
}

void TestTiff::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");  // a part of the message, when it is ours

    TwImage pattern;
    fillPattern(pattern, 200, 300, 1, true);
    // The base for most rows below. 300 rows make two strips, 256 and 44, so the strip lists have
    // two values and withEntryValue() can change one of them alone.
    const QByteArray good = encode(pattern);
    pattern.setOption("compress", "lzw");
    const QByteArray lzw = encode(pattern);
    // One colour all over, so the LZW data shrinks to very few bytes; the row with 16000 x 16000
    // pixels needs that.
    TwImage flat(64, 64, 1, 0.5f, 0.5f, 0.5f, 1.0f);
    flat.setOption("compress", "lzw");
    const QByteArray flatLzw = encode(flat);
    // A single sample sends the file through libtiff's conversion, so damaged data is met there as
    // well and not just in the direct reader.
    Layout greyLzw;
    greyLzw.photometric = PHOTOMETRIC_MINISBLACK;
    greyLzw.samples = 1;
    greyLzw.compression = COMPRESSION_LZW;
    greyLzw.rowsPerStrip = 300;
    const QByteArray grey = libtiffFile(greyLzw, 200, 300, [](int x, int y, int) { return double((x * y) % 256); });
    Layout tiles;
    tiles.tileWidth = tiles.tileLength = 64;
    const QByteArray tiled = libtiffFile(tiles, 100, 100, [](int x, int, int) { return double(x); });

    const qint64 size = good.size();
    const qint64 dataStart = entryValue(good, TIFFTAG_STRIPOFFSETS, 0);
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("not a TIFF") << QByteArray("\x89PNG\r\n\x1a\n not a TIFF", 20) << QString();
    QTest::newRow("header only") << QByteArray("II*\0\x08\0\0\0", 8) << QString();
    // Bytes 4 to 7 of the header hold the offset of the first directory; the rest of the file
    // stays intact.
    QByteArray farDirectory = good;
    qToLittleEndian<quint32>(quint32(size + 1000), farDirectory.data() + 4);
    QTest::newRow("directory offset beyond the end") << farDirectory << QString();
    // Keeps the count, two entries of 12 bytes and 4 bytes of the third.
    QTest::newRow("cut inside the directory") << good.left(int(u32(good, 4) + 30)) << QString();
    QTest::newRow("strip beyond the end")
        << withEntryValue(good, TIFFTAG_STRIPOFFSETS, quint32(size + 4096), 1) << "beyond the end";
    // The strip claims the length of the whole file but starts behind the header, so its end must
    // lie outside.
    QTest::newRow("strip running past the end")
        << withEntryValue(good, TIFFTAG_STRIPBYTECOUNTS, quint32(size), 0) << "beyond the end";
    // 256 rows of 200 RGBA pixels need 204800 bytes, and the entry admits to 100.
    QTest::newRow("strip shorter than its rows, uncompressed")
        << withEntryValue(good, TIFFTAG_STRIPBYTECOUNTS, 100, 0) << "claims";
    QTest::newRow("100000 x 100000 pixels")
        << withEntryValue(withEntryValue(good, TIFFTAG_IMAGEWIDTH, 100000), TIFFTAG_IMAGELENGTH, 100000) << "limit";
    // Gets past the pixel limit but would need about 1 GB of memory for a tiny file. The huge
    // RowsPerStrip makes the picture one strip, and so few bytes cannot expand to that size, which
    // is what the refusal has to notice before allocating.
    QTest::newRow("16000 x 16000 pixels from a few bytes of LZW")
        << withEntryValue(withEntryValue(withEntryValue(flatLzw, TIFFTAG_IMAGEWIDTH, 16000), TIFFTAG_IMAGELENGTH, 16000),
                          TIFFTAG_ROWSPERSTRIP, 0xFFFFFFFFu)
        << "claims";
    QByteArray garbage = lzw;
    // The garbage follows from the position, so a failure repeats with the same bytes.
    for (qint64 i = dataStart + 40; i < dataStart + 400; ++i)
        garbage[int(i)] = char(i * 37);
    QTest::newRow("damaged LZW data") << garbage << QString();
    QByteArray greyGarbage = grey;
    const qint64 greyData = entryValue(grey, TIFFTAG_STRIPOFFSETS, 0);
    for (qint64 i = greyData + 20; i < greyData + 300; ++i)
        greyGarbage[int(i)] = char(i * 53);
    QTest::newRow("damaged LZW data in a file for the conversion") << greyGarbage << QString();
    QTest::newRow("unknown compression") << withEntryValue(good, TIFFTAG_COMPRESSION, 12345) << QString();
    // A single such tile would take 3 x 2^40 bytes although the picture has 100 x 100 pixels, so
    // checking the size of the picture is not enough.
    QTest::newRow("tiles of 2^20 x 2^20 pixels")
        << withEntryValue(withEntryValue(tiled, TIFFTAG_TILEWIDTH, 1u << 20), TIFFTAG_TILELENGTH, 1u << 20) << QString();
    QTest::newRow("no samples") << withEntryValue(good, TIFFTAG_SAMPLESPERPIXEL, 0) << QString();
    QTest::newRow("65535 samples") << withEntryValue(good, TIFFTAG_SAMPLESPERPIXEL, 65535) << QString();
    // Changes the first of the four values and leaves the others at 8, so the samples also
    // disagree with each other.
    QTest::newRow("no bits per sample") << withEntryValue(good, TIFFTAG_BITSPERSAMPLE, 0, 0) << QString();
}

void TestTiff::hostileFiles()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    TwImage image;
    verifyRefused<TwImageReaderWriterTiff>(data, image, reason);
}

void TestTiff::directoryLoops()
{
    // A chain of directories that comes back to the first one, and an Exif pointer to the first
    // directory: the first picture is intact and reads, nothing walks in circles.
    TwImage original;
    fillPattern(original, 50, 40, 1, true);
    QByteArray tiff = encode(original);
    TwImage reference;
    QVERIFY(decode(tiff, reference));
    // The field after the last entry now points back at the directory it belongs to.
    qToLittleEndian<quint32>(u32(tiff, 4), tiff.data() + nextDirectoryField(tiff));

    TwImage image;
    QString error;
    QElapsedTimer timer;
    // Covers both halves of the test, the run of exiftool included; the bound at the end is
    // therefore generous.
    timer.start();
    QVERIFY2(decode(tiff, image, &error), qPrintable(error));
    QVERIFY(imagesMatch(image, reference, 0.0));

    const QString exiftool = tool(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        SKIP_WITHOUT_TOOL("exiftool is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("loop.tif"));
    QVERIFY(original.save(path, nullptr));
    // Makes the file contain an Exif pointer in the first place; the next steps only redirect it.
    QCOMPARE(runTool(exiftool, {QStringLiteral("-overwrite_original"), QStringLiteral("-ExposureTime=1/60"), path}), 0);
    QByteArray withExif = fileBytes(path);
    QVERIFY(entryOf(withExif, TIFFTAG_EXIFIFD) > 0);
    // The pointer now leads to the first directory, whose entries are those of the picture and not
    // of Exif.
    withExif = withEntryValue(withExif, TIFFTAG_EXIFIFD, u32(withExif, 4));
    TwImage looped;
    QVERIFY2(decode(withExif, looped, &error), qPrintable(error));
    // The bad pointer costs the Exif data and nothing else: decoding succeeds and the pixels
    // match.
    QVERIFY(!looped.exifIfd());
    QVERIFY(imagesMatch(looped, reference, 0.0));
    QVERIFY(timer.elapsed() < 10000);
}

void TestTiff::cancel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("after");
    QTest::newRow("read stripped, at once") << "stripped" << 1;
    QTest::newRow("read stripped, in the second band") << "stripped" << 2;
    QTest::newRow("read tiled, in the second tile row") << "tiled" << 2;
    QTest::newRow("read through the conversion, at once") << "grey" << 1;
    QTest::newRow("write, at once") << "write" << 1;
    // The first 256 of the 600 rows make up the first band, so row 300 lies in the second, when
    // part of the file has already been written.
    QTest::newRow("write, in the second band") << "write" << 300;
}

void TestTiff::cancel()
{
    QFETCH(QString, kind);
    QFETCH(int, after);
    TwImage image;
    // 600 rows need three bands, so there is work left after the second one for every kind in the
    // table.
    fillPattern(image, 40, 600, 1, true);
    CancellingProgress progress(after);
    QString error;
    if (kind == QLatin1String("write")) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // Built by hand instead of through encode(), because the progress object has to reach
        // write().
        TwImageReaderWriterTiff writer(&image);
        QVERIFY(!writer.write(&buffer, &progress));
        error = writer.errorString();
    } else {
        QByteArray file = encode(image);
        // The stripped kind keeps our own file. The others get one from libtiff: tiles of 256 for
        // the direct reader, or a single grey sample that leads to the conversion.
        if (kind != QLatin1String("stripped")) {
            Layout layout;
            if (kind == QLatin1String("tiled")) {
                layout.tileWidth = layout.tileLength = 256;
            } else {
                layout.photometric = PHOTOMETRIC_MINISBLACK;
                layout.samples = 1;
            }
            file = libtiffFile(layout, 40, 600, [](int x, int y, int) { return double((x + y) % 256); });
        }
        TwImage decoded;
        QVERIFY(!decode(file, decoded, &error, &progress));
    }
    // Any damage would make reading fail too; the word shows that it stopped for the intended
    // reason.
    QVERIFY2(error.contains(QStringLiteral("cancelled")), qPrintable(error));
}

void TestTiff::cancelledSaveKeepsTheEarlierFile()
{
    TwImage image;
    fillPattern(image, 40, 600, 2, true);
    // The earlier content is no picture at all, so even a partly replaced file could not be taken
    // for it.
    verifyCancelledSaveKeepsEarlierFile(image, QStringLiteral("keep.tif"), QByteArray("the earlier file"), 300);
}

void TestTiff::writeFailure_data()
{
    // The part of the finished file that the device accepts before it refuses. The pixels alone
    // are 240000 bytes, so 0.001 ends shortly behind the 8-byte header and 0.999 ends near the
    // directory, which is written last.
    QTest::addColumn<double>("share");
    QTest::newRow("device refuses everything") << 0.0;
    QTest::newRow("device full after the header") << 0.001;
    QTest::newRow("device full in the pixels") << 0.5;
    QTest::newRow("device full at the directory") << 0.999;
}

void TestTiff::writeFailure()
{
    QFETCH(double, share);
    TwImage image;
    fillPattern(image, 200, 300, 1, true);
    // Gives the writer something to store besides the pixels, so more than one kind of write can
    // run into the full device.
    image.setIccProfile(sRgbColorProfile());
    verifyWriteFailsPartWay<TwImageReaderWriterTiff>(image, share, QString());
}

QTEST_GUILESS_MAIN(TestTiff)
#include "tst_tiff.moc"
