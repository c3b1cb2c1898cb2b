// Raw pixel files: the layout inferred from the file size, round trips at every depth with and
// without alpha and byte swapping, the bytes the writer puts down, refused sizes and options, a
// device that delivers less than it announced, cancel and write failures, and the format
// dispatch by the suffix "bin".
#include "TwImageFileTestSupport.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterRaw.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>

using namespace TwImageTest;

namespace {

// Runs the raw reader over bytes held in memory. The image must already carry the options "width"
// and "height", since a raw file has no header to take them from.
bool decode(const QByteArray& data, TwImage& image, QString* error = nullptr,
            TwProgress* progress = nullptr)
{
    return decodeWith<TwImageReaderWriterRaw>(data, image, error, progress);
}

// The options set on the image decide the layout: "alpha" adds a fourth sample and "swap" reverses
// the bytes of each sample. An empty result means failure, with the reason in error.
QByteArray encode(TwImage& image, QString* error = nullptr)
{
    return encodeWith<TwImageReaderWriterRaw>(image, error);
}

// An image with the options the reader needs.
void sized(TwImage& image, int width, int height)
{
    image.setOption("width", width);
    image.setOption("height", height);
}

// A buffer that announces more bytes than it holds, as a file cut short while it is read.
class ShortDevice : public QBuffer {
public:
    // setData has to come before open, because QBuffer ignores new data while it is open.
    ShortDevice(const QByteArray& data, qint64 announced)
        : m_announced(announced)
    {
        setData(data);
        open(QIODevice::ReadOnly);
    }
    // Only the announced size changes. Reads still draw on the real buffer and run dry early,
    // after the reader has already inferred its layout from this number.
    qint64 size() const override { return m_announced; }

private:
    qint64 m_announced;
};

} // namespace

// Qt Test calls each slot that has a _data partner once per row of that partner's table.
class TestRaw : public QObject {
    Q_OBJECT

private slots:
    // Test mode redirects the QStandardPaths locations, so a run does not touch the user's own
    // settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after every row, also one that failed halfway. The pixel limit is static, so the limit
    // of 19 set in refused() would otherwise carry over into later tests.
    void cleanup() { TwImage::setMaxPixelCount(0); }

    void layout_data();
    void layout();
    void roundTrip_data();
    void roundTrip();
    void writtenBytes_data();
    void writtenBytes();
    void fourthSampleIsInvertedAlpha();
    void refused_data();
    void refused();
    void shortDevice();
    void cancelAndWriteFailure_data();
    void cancelAndWriteFailure();
    void saveAndLoadByName();
};

void TestRaw::layout_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("pixels");
    QTest::addColumn<int>("channels");  // 0: no layout fits
    QTest::addColumn<int>("bytesPerChannel");
    const qint64 n = 400 * 500;
    QTest::newRow("3 bytes a pixel: 8-bit RGB") << 3 * n << n << 3 << 1;
    QTest::newRow("4 bytes a pixel: 8-bit RGBA") << 4 * n << n << 4 << 1;
    QTest::newRow("6 bytes a pixel: 16-bit RGB") << 6 * n << n << 3 << 2;
    QTest::newRow("8 bytes a pixel: 16-bit RGBA") << 8 * n << n << 4 << 2;
    QTest::newRow("12 bytes a pixel: float RGB") << 12 * n << n << 3 << 4;
    QTest::newRow("16 bytes a pixel: float RGBA") << 16 * n << n << 4 << 4;
    QTest::newRow("5 bytes a pixel") << 5 * n << n << 0 << 0;
    // 800001 bytes for 200000 pixels: an integer division would still give 4, so the size has to
    // match exactly.
    QTest::newRow("a byte more than 4 a pixel") << 4 * n + 1 << n << 0 << 0;
    QTest::newRow("a byte less than 3 a pixel") << 3 * n - 1 << n << 0 << 0;
    // The cast matters: a plain 0 is an int, and Qt Test rejects a value whose type differs from
    // the column's.
    QTest::newRow("empty file") << qint64(0) << n << 0 << 0;
    QTest::newRow("32 bytes a pixel") << 32 * n << n << 0 << 0;
    // 2^40 pixels and 2^44 bytes, so the layout has to be worked out in 64 bits throughout.
    QTest::newRow("beyond 32 bits") << 16 * (qint64(1) << 40) << (qint64(1) << 40) << 4 << 4;
}

void TestRaw::layout()
{
    QFETCH(qint64, fileSize);
    QFETCH(qint64, pixels);
    QFETCH(int, channels);
    QFETCH(int, bytesPerChannel);
    // -1 is no valid result, so a call that returns true without filling in both values fails the
    // comparisons below.
    int c = -1;
    int b = -1;
    QCOMPARE(TwImageReaderWriterRaw::layoutForSize(fileSize, pixels, &c, &b), channels > 0);
    if (channels > 0) {
        QCOMPARE(c, channels);
        QCOMPARE(b, bytesPerChannel);
    }
}

void TestRaw::roundTrip_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<bool>("swap");
    QTest::newRow("8-bit RGB") << 1 << false << false;
    QTest::newRow("8-bit RGBA") << 1 << true << false;
    QTest::newRow("16-bit RGB swapped") << 2 << false << true;
    QTest::newRow("16-bit RGBA") << 2 << true << false;
    QTest::newRow("16-bit RGBA swapped") << 2 << true << true;
    QTest::newRow("float RGB") << 4 << false << false;
    QTest::newRow("float RGBA swapped") << 4 << true << true;
}

void TestRaw::roundTrip()
{
    QFETCH(int, depth);
    QFETCH(bool, alpha);
    QFETCH(bool, swap);
    // Across runs of 256 pixels and bands of 256 rows.
    const int width = 260;
    // 260 columns leave a second run of 4 pixels, and 300 rows a second band of 44, so offsets at
    // both seams are exercised.
    const int height = 300;
    TwImage original;
    fillPattern(original, width, height, depth, true);
    original.setOption("alpha", alpha);
    original.setOption("swap", swap);
    QString error;
    const QByteArray raw = encode(original, &error);
    QVERIFY2(!raw.isEmpty(), qPrintable(error));
    // 78000 pixels: 234000 bytes as 8-bit RGB, 624000 as 16-bit RGBA. No header or row padding is
    // allowed for.
    QCOMPARE(raw.size(), width * height * (alpha ? 4 : 3) * depth);

    TwImage decoded;
    sized(decoded, width, height);
    // The file does not record its byte order, so "swap" must be given again. "alpha" need not be,
    // because the reader finds the fourth channel from the file size.
    decoded.setOption("swap", swap);
    QVERIFY2(decode(raw, decoded, &error), qPrintable(error));
    QCOMPARE(decoded.bytesPerChannel(), depth);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                // Without alpha the file has no fourth sample, and the reader must fill in full
                // opacity, which is 65535 at 16 bits.
                const double expected = (c == 3 && !alpha) ? maxSample(depth) : storedSample(original, x, y, c);
                // A float alpha goes through 1 - a twice, which may round in the last place.
                const double tolerance = (c == 3 && depth == 4) ? 1e-7 : 0;
                if (std::fabs(storedSample(decoded, x, y, c) - expected) > tolerance)
                    QFAIL(qPrintable(QString("pixel (%1, %2) channel %3: %4, expected %5")
                                         .arg(x).arg(y).arg(c).arg(storedSample(decoded, x, y, c)).arg(expected)));
            }
}

void TestRaw::writtenBytes_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<QByteArray>("firstPixel");
    // The pixel is (0.25, 0.5, 0.75, alpha 0.25) through setPixelF.
    QTest::newRow("8-bit RGB") << 1 << false << false << QByteArray("\x40\x80\xC0", 3);
    // Alpha 0.25 is held as 64, and 255 - 64 = 191 = BF. Blue 0.75 becomes 192 = C0, so the two
    // bytes differ by one although 1 - 0.25 is also 0.75.
    QTest::newRow("8-bit, fourth byte 255 - alpha") << 1 << true << false << QByteArray("\x40\x80\xC0\xBF", 4);
    QTest::newRow("8-bit swap changes nothing") << 1 << true << true << QByteArray("\x40\x80\xC0\xBF", 4);
    // The explicit length is needed because the data holds zero bytes; without it the array would
    // end at the first one.
    QTest::newRow("16-bit little-endian") << 2 << false << false << QByteArray("\x00\x40\x00\x80\x00\xC0", 6);
    // The last sample is 65535 - 16384 = 49151 = BFFF.
    QTest::newRow("16-bit swapped: high byte first") << 2 << true << true
                                                     << QByteArray("\x40\x00\x80\x00\xC0\x00\xBF\xFF", 8);
    QByteArray floats;
    for (float v : {0.25f, 0.5f, 0.75f, 0.75f}) {  // 1 - alpha last
        char b[4];
        quint32 bits;
        // Copies the bit pattern, not the value: 0.25f is 3E800000 and must appear as the bytes 3E
        // 80 00 00 whatever the host's byte order.
        std::memcpy(&bits, &v, 4);
        qToBigEndian(bits, b);
        floats.append(b, 4);
    }
    QTest::newRow("float with alpha, swapped: 1 - alpha, big-endian") << 4 << true << true << floats;
}

void TestRaw::writtenBytes()
{
    QFETCH(int, depth);
    QFETCH(bool, alpha);
    QFETCH(bool, swap);
    QFETCH(QByteArray, firstPixel);
    TwImage image(3, 2, depth, 0, 0, 0, 1);
    image.setPixelF(0, 0, 0.25f, 0.5f, 0.75f, 0.25f);
    // The options are set only when true, so the other rows test the writer's behaviour with the
    // option absent, whereas roundTrip() sets false explicitly.
    if (alpha)
        image.setOption("alpha", true);
    if (swap)
        image.setOption("swap", true);
    const QByteArray raw = encode(image);
    QCOMPARE(raw.size(), 3 * 2 * (alpha ? 4 : 3) * depth);
    QCOMPARE(raw.left(firstPixel.size()).toHex(), firstPixel.toHex());
}

void TestRaw::fourthSampleIsInvertedAlpha()
{
    // 8 bytes of two 8-bit RGBA pixels: stored fourth byte 0 is opaque, 255 transparent.
    TwImage image;
    sized(image, 2, 1);
    QVERIFY(decode(QByteArray("\x01\x02\x03\x00\x04\x05\x06\xFF", 8), image));
    QCOMPARE(image.bytesPerChannel(), 1);
    // The value reads as alpha, red, green, blue: stored 0 gives alpha 255 - 0 = FF. The second
    // pixel keeps its colour 040506 although it is fully transparent.
    QCOMPARE(image.pixel(0, 0), 0xFF010203u);
    QCOMPARE(image.pixel(1, 0), 0x00040506u);
}

void TestRaw::refused_data()
{
    // QVariant columns let a row leave an option out, through an invalid value, or give it the
    // wrong type.
    QTest::addColumn<QVariant>("width");
    QTest::addColumn<QVariant>("height");
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<qint64>("pixelLimit");
    QTest::addColumn<QString>("message");
    // 60 bytes are exactly 4 x 5 pixels of 8-bit RGB, so the missing option is the sole reason to
    // refuse.
    QTest::newRow("no width") << QVariant() << QVariant(5) << 60 << qint64(0) << "\"width\"";
    QTest::newRow("no height") << QVariant(4) << QVariant() << 60 << qint64(0) << "\"height\"";
    QTest::newRow("negative width") << QVariant(-4) << QVariant(5) << 60 << qint64(0) << "\"width\"";
    QTest::newRow("width not a number") << QVariant("wide") << QVariant(5) << 60 << qint64(0) << "\"width\"";
    // Cut down to 32 bits, 2^33 would become 0, so the range has to be checked before narrowing.
    QTest::newRow("width beyond int") << QVariant(qint64(1) << 33) << QVariant(1) << 60 << qint64(0) << "\"width\"";
    QTest::newRow("5 bytes a pixel") << QVariant(4) << QVariant(5) << 100 << qint64(0) << "fits no pixel layout";
    QTest::newRow("shorter than 3 bytes a pixel") << QVariant(4) << QVariant(5) << 59 << qint64(0)
                                                  << "fits no pixel layout";
    // 10^10 pixels overflow a 32-bit product. The claim must be refused against the 60 bytes
    // present, leaving the image empty.
    QTest::newRow("huge claimed size") << QVariant(100000) << QVariant(100000) << 60 << qint64(0)
                                       << "fits no pixel layout";
    // 20 pixels against a limit of 19, with a file size that fits, so the limit alone decides.
    QTest::newRow("above the pixel limit") << QVariant(4) << QVariant(5) << 60 << qint64(19) << "limit";
}

void TestRaw::refused()
{
    QFETCH(QVariant, width);
    QFETCH(QVariant, height);
    QFETCH(int, fileSize);
    QFETCH(qint64, pixelLimit);
    QFETCH(QString, message);
    TwImage::setMaxPixelCount(pixelLimit);
    TwImage image;
    if (width.isValid())
        image.setOption("width", width);
    if (height.isValid())
        image.setOption("height", height);
    QString error;
    QVERIFY(!decode(QByteArray(fileSize, '\x11'), image, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(image.isEmpty());
}

void TestRaw::shortDevice()
{
    // 16-bit RGB, 3 x 300: the device holds the first row and half a pixel of the second, but
    // announces all 300 rows.
    const int width = 3;
    const int height = 300;
    QByteArray data;
    // 11 samples, 1000 to 1010: nine fill row 0 and two begin the first pixel of row 1.
    for (int i = 0; i < width * 3 + 2; ++i) {
        char b[2];
        qToLittleEndian(quint16(1000 + i), b);
        data.append(b, 2);
    }
    // 5400 announced bytes over 900 pixels give 6 a pixel, hence 16-bit RGB, while the device
    // really holds 22 bytes.
    ShortDevice device(data, qint64(width) * height * 6);
    TwImage image;
    sized(image, width, height);
    TwImageReaderWriterRaw reader(&image);
    QVERIFY(!reader.read(&device, nullptr));
    // Rows count from 0, so row 1 is the second. Unlike a refused size, a short read keeps the
    // image with the rows that arrived.
    QVERIFY2(reader.errorString().contains("ends in row 1"), qPrintable(reader.errorString()));
    QCOMPARE(image.bytesPerChannel(), 2);
    // Blue of the third pixel is sample 2 * 3 + 2 = 8, hence 1000 + 8.
    QCOMPARE(storedSample(image, 2, 0, 2), 1008.0);
    QCOMPARE(storedSample(image, 2, 0, 3), 65535.0);
    // What was not read is transparent black, also the pixel that was read only in part.
    for (int y = 1; y < height; y += 37)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                QCOMPARE(storedSample(image, x, y, c), 0.0);
}

void TestRaw::cancelAndWriteFailure_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("limit");
    QTest::newRow("read cancelled") << "read" << 1;
    QTest::newRow("write cancelled") << "write" << 10;
    QTest::newRow("write to a full disk") << "full" << 1000;
}

void TestRaw::cancelAndWriteFailure()
{
    QFETCH(QString, operation);
    QFETCH(int, limit);
    TwImage image;
    fillPattern(image, 64, 600, 1, true);
    if (operation == "read") {
        TwImage decoded;
        sized(decoded, 64, 600);
        // Encoded without options, the picture is 8-bit RGB, so the decoding image needs only its
        // size.
        verifyReadCancelled<TwImageReaderWriterRaw>(encode(image), decoded, limit);
        return;
    }
    TwImageReaderWriterRaw writer(&image);
    if (operation == "write")
        verifyWriteCancelled(writer, limit);
    else
        verifyWriteToFullDevice(writer, limit, "Cannot write");
}

void TestRaw::saveAndLoadByName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pixels.bin");
    TwImage original;
    fillPattern(original, 30, 20, 2, true);
    original.setOption("alpha", true);
    QVERIFY2(original.save(path, nullptr), qPrintable(original.errorString()));
    // 8 bytes a pixel: four samples of 2 bytes, 4800 bytes in all.
    QCOMPARE(QFileInfo(path).size(), qint64(30 * 20 * 8));

    TwImage loaded;
    // Loading by name ends in the same raw reader, so the size must be set before load here too.
    sized(loaded, 30, 20);
    QVERIFY2(loaded.load(path, nullptr), qPrintable(loaded.errorString()));
    QCOMPARE(loaded.format(), QString("bin"));
    // Exact for alpha as well, since inverting an integer sample twice gives it back: 65535 -
    // (65535 - a) = a.
    QCOMPARE(maxDifference(loaded, original), 0.0);

    // A cancelled save leaves the earlier file as it was.
    CancellingProgress progress(5);
    QVERIFY(!original.save(path, &progress));
    // A save that emptied or shortened the target before it was cancelled would show here as a
    // different size.
    QCOMPARE(QFileInfo(path).size(), qint64(30 * 20 * 8));
}

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestRaw)
#include "tst_raw.moc"
