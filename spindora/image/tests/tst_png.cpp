// PNG files: lossless round trips at 8 and 16 bits, float samples, what pngcheck and exiftool
// find in our files, iCCP names and profiles, palette and interlaced files made by other
// writers, damaged and hostile streams, cancel and write failures.
#include "TwImageFileTestSupport.h"

#include "spindora/image/TwColorManagement.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterPng.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <limits>

using namespace TwImageTest;

namespace {

// The tests take an empty array as a failed write, so they check for it before they use the bytes.
QByteArray encode(TwImage& image, QString* error = nullptr)
{
    return encodeWith<TwImageReaderWriterPng>(image, error);
}

bool decode(const QByteArray& data, TwImage& image, QString* error = nullptr, TwProgress* progress = nullptr)
{
    return decodeWith<TwImageReaderWriterPng>(data, image, error, progress);
}

// The data of the first chunk of that type, or a null array.
QByteArray chunkData(const QByteArray& png, const char* type)
{
    // Chunks start after the 8-byte signature. Each has a 4-byte big-endian length, a 4-byte type,
    // the data and a 4-byte checksum, so one with 13 bytes of data, like IHDR, moves pos from 8 to
    // 33.
    int pos = 8;
    while (pos + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        if (png.mid(pos + 4, 4) == type)
            return png.mid(pos + 8, int(length));
        pos += 12 + int(length);
    }
    // Null and not just empty: callers use isNull() to tell a missing chunk from one without data.
    return QByteArray();
}

// A PNG with new IHDR width and height and a correct checksum.
QByteArray withHeaderSize(QByteArray png, quint32 width, quint32 height)
{
    // The IHDR data begins at byte 16, after the signature (8), the length (4) and the type (4).
    // The array was passed by value, so the caller's stream stays as it was.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // The checksum covers the type and the 13 data bytes, 17 in all from byte 12, and is stored
    // right after them at byte 29. With a stale one the stream would be refused for its checksum
    // and the size would never be tested.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
    qToBigEndian(crc, png.data() + 29);
    return png;
}

// A PNG written by libpng's simplified interface from 8-bit samples in the given format
// (grey, grey + alpha, or a palette with or without alpha).
QByteArray libpngImage(png_uint_32 format, int width, int height, const QByteArray& pixels,
                       const QByteArray& colormap = QByteArray(), int colormapEntries = 0)
{
    png_image image;
    // libpng requires the structure to be zeroed, apart from the version, before its first use.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = format;
    image.colormap_entries = png_uint_32(colormapEntries);
    png_alloc_size_t size = 0;
    // With no memory given, this call only works out the size needed. The row stride of 0 means
    // rows without padding.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.constData(), 0,
                                   colormap.isEmpty() ? nullptr : colormap.constData()))
        return QByteArray();
    QByteArray out(int(size), 0);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.constData(), 0,
                                   colormap.isEmpty() ? nullptr : colormap.constData()))
        return QByteArray();
    // The second call sets size to the number of bytes written; anything beyond would be trailing
    // rubbish in the stream.
    out.resize(int(size));
    return out;
}

QByteArray testPng(int width = 64, int height = 48)
{
    TwImage image;
    fillPattern(image, width, height, 1, true);
    return encode(image);
}

} // namespace

class TestPng : public QObject {
    Q_OBJECT

private slots:
    // Test mode points the standard paths at separate test locations, so the user's own settings
    // and caches are not touched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // The limit is static and outlives a test. A failed QVERIFY leaves pixelLimit() early, so the
    // reset belongs here and not at that test's end.
    void cleanup() { TwImage::setMaxPixelCount(0); }

    void roundTrip_data();
    void roundTrip();
    void floatSamples_data();
    void floatSamples();
    void independentCheck_data();
    void independentCheck();
    void iccProfileName_data();
    void iccProfileName();
    void iccProfileSurvives();
    void unusableProfileIsLeftOut();
    void palette_data();
    void palette();
    void interlacedFromImageMagick_data();
    void interlacedFromImageMagick();
    void refusedStreams_data();
    void refusedStreams();
    void pixelLimit();
    void cancel_data();
    void cancel();
    void writeFailure_data();
    void writeFailure();
    void suffixThatLies_data();
    void suffixThatLies();
};

void TestPng::roundTrip_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("depth");
    QTest::newRow("8-bit 1 x 1") << 1 << 1 << 1;
    // 300 = 256 + 44 and 513 = 2 x 256 + 1, so a partly filled run and a single leftover row are
    // both covered.
    QTest::newRow("8-bit rows across 256-pixel runs and bands") << 300 << 513 << 1;
    QTest::newRow("16-bit") << 257 << 260 << 2;
}

void TestPng::roundTrip()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, depth);
    TwImage original;
    fillPattern(original, width, height, depth, true);
    const QByteArray png = encode(original);
    QVERIFY(!png.isEmpty());

    TwImage decoded;
    QString error;
    QVERIFY2(decode(png, decoded, &error), qPrintable(error));
    // Comes before the comparison of the rows, whose length is computed from the original's depth:
    // with a shallower decoded image memcmp would read past the row.
    QCOMPARE(decoded.bytesPerChannel(), depth);
    // Lossless, every sample bit for bit.
    for (int y = 0; y < height; ++y)
        QVERIFY(std::memcmp(decoded.pixelPointer(0, y, false), original.pixelPointer(0, y, false),
                            size_t(width) * 4 * depth) == 0);
}

void TestPng::floatSamples_data()
{
    QTest::addColumn<QVector<float>>("pixel");
    QTest::addColumn<QVector<int>>("samples");
    // 1.0 gives 65536, clamped; 0.5^(1/2.2) x 65536 = 47824.24; alpha is linear: 0.5 x 65536.
    QTest::newRow("(1, 0.5, 0, 0.5)") << QVector<float>{1.0f, 0.5f, 0.0f, 0.5f} << QVector<int>{65535, 47824, 0, 32768};
    // Alpha is clamped like the colours: 1.5 gives 65535.
    QTest::newRow("out of range") << QVector<float>{2.0f, -1.0f, 0.0f, 1.5f} << QVector<int>{65535, 0, 0, 65535};
    QTest::newRow("not a number") << QVector<float>{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f,
                                                    std::numeric_limits<float>::quiet_NaN()}
                                  << QVector<int>{0, 0, 0, 0};
}

void TestPng::floatSamples()
{
    QFETCH(QVector<float>, pixel);
    QFETCH(QVector<int>, samples);
    TwImage image;
    QVERIFY(image.create(3, 2, 4, 0, 0, 0, 0));
    // Each pixel gets the same four floats, 16 bytes.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            std::memcpy(image.pixelPointer(x, y, true), pixel.constData(), 16);
    TwImage decoded;
    QVERIFY(decode(encode(image), decoded));
    // Float images are stored as 16-bit samples, so they come back with two bytes per channel and
    // not four.
    QCOMPARE(decoded.bytesPerChannel(), 2);
    // The last pixel of the last row is looked at, which is right only if the conversion covered
    // the full width and height.
    const auto* p = reinterpret_cast<const quint16*>(decoded.pixelPointer(2, 1, false));
    QCOMPARE((QVector<int>{p[0], p[1], p[2], p[3]}), samples);
}

void TestPng::independentCheck_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("withProfile");
    QTest::addColumn<QString>("expectedLayout");
    // pngcheck states bits per pixel: four channels of 8 bits make 32, four of 16 bits make 64.
    // The float image is reported as 64 for the same reason as the 16-bit one.
    QTest::newRow("8-bit") << 1 << false << "32-bit RGB+alpha, non-interlaced";
    QTest::newRow("16-bit with a profile") << 2 << true << "64-bit RGB+alpha, non-interlaced";
    QTest::newRow("float with a profile") << 4 << true << "64-bit RGB+alpha, non-interlaced";
}

void TestPng::independentCheck()
{
    QFETCH(int, depth);
    QFETCH(bool, withProfile);
    QFETCH(QString, expectedLayout);
    const QString pngcheck = tool(QStringLiteral("pngcheck"));
    if (pngcheck.isEmpty())
        SKIP_WITHOUT_TOOL("pngcheck is not installed");

    TwImage image;
    fillPattern(image, 90, 70, depth, true);
    if (withProfile)
        image.setIccProfile(sRgbColorProfile());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("check.png"));
    // Saves by path because pngcheck needs a file on disk.
    QVERIFY2(image.save(path, nullptr), qPrintable(image.errorString()));

    QByteArray out;
    QCOMPARE(runTool(pngcheck, {QStringLiteral("-v"), path}, &out), 0);
    const QString report = QString::fromLatin1(out);
    QVERIFY2(report.contains(expectedLayout), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("No errors detected")), qPrintable(report));
    // Compared in both directions: the chunk has to be there with a profile and must be absent
    // without one.
    QCOMPARE(report.contains(QStringLiteral("chunk iCCP")), withProfile);
    if (withProfile)
        QVERIFY2(report.contains(QStringLiteral("profile name = ") + colorProfileDescription(sRgbColorProfile())),
                 qPrintable(report));
}

void TestPng::iccProfileName_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << "Adobe RGB (1998)" << QByteArray("Adobe RGB (1998)");
    // A PNG profile name must have at least one character, so a description that leaves nothing
    // behind gets this fixed name.
    QTest::newRow("empty") << "" << QByteArray("ICC Profile");
    QTest::newRow("spaces only") << "   " << QByteArray("ICC Profile");
    QTest::newRow("leading, trailing and double spaces") << "  my   profile  " << QByteArray("my profile");
    // Control characters count as spaces: the one at the end turns into a trailing space and is
    // trimmed away.
    QTest::newRow("control characters") << "a\tb\nc\x01" << QByteArray("a b c");
    // The expected names are Latin-1, where the letter that takes two bytes in UTF-8 is the single
    // byte 0xE9.
    QTest::newRow("Latin-1 letters kept") << QString::fromUtf8("Caf\xc3\xa9 \xc3\xa9t\xc3\xa9") << QByteArray("Caf\xe9 \xe9t\xe9");
    // The literal is split before the b because b is a hex digit and would otherwise be read as
    // part of the escape.
    QTest::newRow("no-break space and soft characters outside the printable range")
        << QString::fromUtf8("a\xc2\xa0" "b") << QByteArray("a b");
    // Nothing is left once the characters without a Latin-1 code are gone, so the result is the
    // fixed name and not a row of substitutes.
    QTest::newRow("characters outside Latin-1 only") << QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac") << QByteArray("ICC Profile");
    QTest::newRow("80 characters cut to 79") << QString(80, QLatin1Char('x')) << QByteArray(79, 'x');
    // The text has 81 characters. A cut at 79 leaves 78 letters and the space, which may not end a
    // name, so 78 remain: trimming has to follow the cut.
    QTest::newRow("cut that would end in a space") << (QString(78, QLatin1Char('x')) + QStringLiteral(" yy"))
                                                   << QByteArray(78, 'x');
}

void TestPng::iccProfileName()
{
    QFETCH(QString, description);
    QFETCH(QByteArray, name);
    QCOMPARE(TwImageReaderWriterPng::iccProfileName(description), name);
}

void TestPng::iccProfileSurvives()
{
    const QByteArray profile = adobeRgbColorProfile();
    QVERIFY(!profile.isEmpty());
    TwImage image;
    fillPattern(image, 50, 40, 1, true);
    image.setIccProfile(profile);
    const QByteArray png = encode(image);
    QVERIFY(!png.isEmpty());

    // The chunk is named after the profile's description.
    const QByteArray iccp = chunkData(png, "iCCP");
    // The chunk data starts with the name, ended by a zero byte; the compressed profile comes
    // later.
    QCOMPARE(iccp.left(iccp.indexOf('\0')), TwImageReaderWriterPng::iccProfileName(colorProfileDescription(profile)));

    TwImage decoded;
    QVERIFY(decode(png, decoded));
    QCOMPARE(decoded.iccProfile(), profile);

    const QString exiftool = tool(QStringLiteral("exiftool"));
    // The checks with our own reader have already run by now; without the tool only the outside
    // opinion is skipped.
    if (exiftool.isEmpty())
        SKIP_WITHOUT_TOOL("exiftool is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icc.png"));
    QVERIFY(writeFile(path, png));
    QByteArray extracted;
    // The -b option prints the raw profile bytes, which can then be compared directly with the
    // original.
    QCOMPARE(runTool(exiftool, {QStringLiteral("-b"), QStringLiteral("-ICC_Profile"), path}, &extracted), 0);
    QCOMPARE(extracted, profile);
}

void TestPng::unusableProfileIsLeftOut()
{
    // libpng checks a profile before it embeds it; one it refuses is left out, the picture is
    // still written.
    TwImage image;
    fillPattern(image, 20, 10, 1, true);
    // Long enough to hold a profile header, but the first four bytes of a profile give its size,
    // and "xxxx" reads as 0x78787878, far from 300.
    image.setIccProfile(QByteArray(300, 'x'));
    QString error;
    const QByteArray png = encode(image, &error);
    QVERIFY2(!png.isEmpty(), qPrintable(error));
    QVERIFY(chunkData(png, "iCCP").isNull());
    TwImage decoded;
    QVERIFY(decode(png, decoded));
    // The reader finds no profile either, and the missing one is no error.
    QVERIFY(decoded.iccProfile().isEmpty());
}

void TestPng::palette_data()
{
    QTest::addColumn<bool>("withAlpha");
    QTest::newRow("palette with transparency") << true;
    QTest::newRow("palette without transparency") << false;
}

void TestPng::palette()
{
    QFETCH(bool, withAlpha);
    const int entries = 4;
    // The lengths are given because the tables contain zero bytes, at which a plain C string would
    // end. The alpha values cover partly transparent (0x80, 0x40), opaque and fully transparent
    // entries.
    const QByteArray colormap = withAlpha ? QByteArray("\xff\x00\x00\x80" "\x00\xff\x00\xff" "\x00\x00\xff\x00" "\x10\x20\x30\x40", 16)
                                          : QByteArray("\xff\x00\x00" "\x00\xff\x00" "\x00\x00\xff" "\x10\x20\x30", 12);
    // The row width of 6 is no multiple of the 4 entries, so the second row starts with entry 2
    // and a repeated or shifted row shows.
    QByteArray indices;
    for (int i = 0; i < 6 * 3; ++i)
        indices += char(i % entries);
    const QByteArray png = libpngImage(withAlpha ? PNG_FORMAT_RGBA_COLORMAP : PNG_FORMAT_RGB_COLORMAP, 6, 3,
                                       indices, colormap, entries);
    QVERIFY(!png.isEmpty());
    // Makes sure libpng wrote the kind of file the row is about: palette transparency sits in a
    // tRNS chunk.
    QCOMPARE(chunkData(png, "tRNS").isNull(), !withAlpha);

    TwImage decoded;
    QVERIFY(decode(png, decoded));
    QCOMPARE(decoded.bytesPerChannel(), 1);
    for (int i = 0; i < 18; ++i) {
        const int e = i % entries;
        const int stride = withAlpha ? 4 : 3;
        // Packed as alpha, red, green, blue from the top byte down: entry 0 gives 0x80FF0000, or
        // 0xFFFF0000 without alpha. Entry 2 is fully transparent yet keeps its blue, 0x000000FF.
        // The uchar casts matter where char is signed, as 0xFF would become -1 and fill the higher
        // bytes.
        const quint32 expected = (withAlpha ? uchar(colormap[e * 4 + 3]) : 255u) << 24
                                 | uchar(colormap[e * stride]) << 16 | uchar(colormap[e * stride + 1]) << 8
                                 | uchar(colormap[e * stride + 2]);
        QCOMPARE(decoded.pixel(i % 6, i / 6), expected);
    }
}

void TestPng::interlacedFromImageMagick_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("withAlpha");
    // The format names are ImageMagick prefixes that fix the depth and alpha of the output;
    // without one it may pick a smaller layout that suits the picture.
    QTest::newRow("8-bit RGBA") << 301 << 263 << 1 << "PNG32" << true;
    QTest::newRow("16-bit RGBA") << 70 << 50 << 2 << "PNG64" << true;
    QTest::newRow("8-bit RGB") << 33 << 17 << 1 << "PNG24" << false;
    // Of the seven interlace passes, 2, 3 and 5 start beyond a 3 x 2 picture and are empty. The
    // others hold 1, 1, 1 and 3 pixels, six in all.
    QTest::newRow("3 x 2, passes without pixels") << 3 << 2 << 1 << "PNG32" << true;
}

void TestPng::interlacedFromImageMagick()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, depth);
    QFETCH(QString, format);
    QFETCH(bool, withAlpha);
    const QString convert = tool(QStringLiteral("convert"));
    const QString pngcheck = tool(QStringLiteral("pngcheck"));
    if (convert.isEmpty() || pngcheck.isEmpty())
        SKIP_WITHOUT_TOOL("convert (ImageMagick) or pngcheck is not installed");

    TwImage original;
    fillPattern(original, width, height, depth, withAlpha);
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.png"));
    const QString interlaced = dir.filePath(QStringLiteral("interlaced.png"));
    QVERIFY(original.save(plain, nullptr));
    QByteArray messages;
    QCOMPARE(runTool(convert, {plain, QStringLiteral("-interlace"), QStringLiteral("PNG"),
                               format + QLatin1Char(':') + interlaced}, nullptr, &messages), 0);
    QByteArray out;
    QCOMPARE(runTool(pngcheck, {interlaced}, &out), 0);
    // "non-interlaced" contains "interlaced", so both conditions are needed. Without this check a
    // file that was not interlaced would pass the test and prove nothing.
    QVERIFY2(out.contains("interlaced") && !out.contains("non-interlaced"), out.constData());

    TwImage decoded;
    QString error;
    QVERIFY2(decode(fileBytes(interlaced), decoded, &error), qPrintable(error));
    QCOMPARE(decoded.bytesPerChannel(), depth);
    // No tolerance is given: interlacing only reorders the pixels.
    QVERIFY(imagesMatch(decoded, original, 0.0, withAlpha));
}

void TestPng::refusedStreams_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");

    const QByteArray good = testPng(200, 160);
    const int idat = good.indexOf("IDAT");
    QByteArray badCrc = good;
    // Byte 20 is the top byte of the height, so 160 becomes 16777376.
    badCrc[20] = char(badCrc[20] ^ 1);  // height changed, checksum not
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("not a PNG") << QByteArray("\xFF\xD8\xFF\xE0 not a PNG", 14) << QString();
    QTest::newRow("signature only") << good.left(8) << "Read Error";
    // Ends after the width, within the 13 bytes of the IHDR data.
    QTest::newRow("cut in the header") << good.left(20) << "Read Error";
    QTest::newRow("cut in the image data") << good.left(idat + good.size() / 3) << QString();
    // The end chunk has no data and is 12 bytes long. The image data is complete here, and the
    // stream is refused all the same.
    QTest::newRow("cut before the end chunk") << good.left(good.size() - 12) << "Read Error";
    QTest::newRow("header checksum wrong") << badCrc << QString();
    // 10^10 pixels, more than a 32-bit count can hold. The checksum is correct, so the size itself
    // has to be the reason for the refusal.
    QTest::newRow("100000 x 100000 in the header") << withHeaderSize(good, 100000, 100000) << QString();
    // One row of four 8-bit channels would take 8589934588 bytes, which overflows a 32-bit integer
    // even though the picture is a single row high.
    QTest::newRow("2^31 - 1 x 1 in the header") << withHeaderSize(good, 0x7fffffff, 1) << QString();
    QTest::newRow("greyscale") << libpngImage(PNG_FORMAT_GRAY, 4, 4, QByteArray(16, 'a')) << "Greyscale";
    QTest::newRow("greyscale with alpha") << libpngImage(PNG_FORMAT_GA, 4, 4, QByteArray(32, 'a')) << "Greyscale";
}

void TestPng::refusedStreams()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    TwImage image;
    verifyRefused<TwImageReaderWriterPng>(data, image, reason);
}

void TestPng::pixelLimit()
{
    const QByteArray png = testPng(100, 100);
    TwImage image;
    // One pixel below the 10000 in the file. The stream was made before the limit was set, so only
    // the decoding meets it.
    TwImage::setMaxPixelCount(100 * 100 - 1);
    QString error;
    QVERIFY(!decode(png, image, &error));
    QVERIFY(!error.isEmpty());
    // A limit equal to the pixel count lets the picture through. The same image object is used
    // again, so a refused read must leave it usable.
    TwImage::setMaxPixelCount(100 * 100);
    QVERIFY(decode(png, image, &error));
    QCOMPARE(image.width(), 100);
}

void TestPng::cancel_data()
{
    QTest::addColumn<bool>("reading");
    QTest::addColumn<int>("after");
    QTest::newRow("read, at once") << true << 1;
    QTest::newRow("read, in the second band") << true << 300;
    // 300 is past the first 256 rows and well short of the 600 in the picture, so the work is
    // stopped midway.
    QTest::newRow("write, at once") << false << 1;
    QTest::newRow("write, in the second band") << false << 300;
}

void TestPng::cancel()
{
    QFETCH(bool, reading);
    QFETCH(int, after);
    TwImage image;
    fillPattern(image, 40, 600, 1, true);
    CancellingProgress progress(after);
    if (reading) {
        TwImage decoded;
        QString error;
        // The stream is encoded without the progress object, so only the reading can be cancelled.
        // A cancel has to leave an error text, just as a failure does.
        QVERIFY(!decode(encode(image), decoded, &error, &progress));
        QVERIFY(!error.isEmpty());
    } else {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The writer is used directly because encode() takes no progress object.
        TwImageReaderWriterPng writer(&image);
        QVERIFY(!writer.write(&buffer, &progress));
        QVERIFY(!writer.errorString().isEmpty());
    }
}

void TestPng::writeFailure_data()
{
    QTest::addColumn<double>("share");
    QTest::newRow("device refuses everything") << 0.0;
    QTest::newRow("device full in the header") << 0.001;
    QTest::newRow("device full in the image data") << 0.5;
    QTest::newRow("device full at the end chunk") << 0.999;
}

void TestPng::writeFailure()
{
    QFETCH(double, share);
    TwImage image;
    fillPattern(image, 200, 200, 1, true);
    // The same message is expected at every share, so a device that fills up in the last bytes
    // must be reported too, not taken for a finished file.
    verifyWriteFailsPartWay<TwImageReaderWriterPng>(image, share, QStringLiteral("Write Error"));
}

void TestPng::suffixThatLies_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("pngContent");
    QTest::newRow("PNG named .jpg") << "picture.jpg" << true;
    QTest::newRow("JPEG named .png") << "picture.png" << false;
}

void TestPng::suffixThatLies()
{
    QFETCH(QString, fileName);
    QFETCH(bool, pngContent);
    TwImage original;
    // No alpha, since JPEG cannot store it and both rows share this picture.
    fillPattern(original, 30, 20, 1, false);
    QTemporaryDir dir;
    const QString truth = dir.filePath(pngContent ? QStringLiteral("truth.png") : QStringLiteral("truth.jpg"));
    QVERIFY(original.save(truth, nullptr, 100, false));
    const QString path = dir.filePath(fileName);
    // Renamed only after saving, so that the file has the content of its first suffix under the
    // name of the other format.
    QVERIFY(QFile::rename(truth, path));

    TwImage loaded;
    // Loading has to go by the content here, because the suffix names the wrong reader.
    QVERIFY2(loaded.load(path, nullptr), qPrintable(loaded.errorString()));
    QCOMPARE(loaded.width(), 30);
    // PNG must match exactly; JPEG is lossy and is allowed a difference of up to 8.
    QVERIFY(imagesMatch(loaded, original, pngContent ? 0.0 : 8.0));
}

QTEST_GUILESS_MAIN(TestPng)
#include "tst_png.moc"
