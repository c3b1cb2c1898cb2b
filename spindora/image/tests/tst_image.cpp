/*
 * Checks an image class against tables of expected numbers and against pictures that are converted
 * there and back. Pixel values run through one table-driven test: each row names an operation,
 * puts channels into a small image, runs the operation and compares four channels in red, green,
 * blue, alpha order. Further tests cover size limits, metadata after a new create, large fills,
 * pixel buffers shared by reference count, QImage conversion, the gamma table, orientation and
 * byte swapping. Helpers at the top read and write raw channels by depth, so that stored values
 * can be checked without going through the conversions under test. The pixel limit is process-wide
 * state, so the test that changes it resets it on leaving.
 */
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwTiffIFD.h"

#include <QtTest>

#include <climits>
#include <cmath>
#include <cstring>

// The tables carry channel lists as QVector<double> columns; QTest::addColumn and QFETCH identify
// a column's type through Qt's meta-type system.
Q_DECLARE_METATYPE(QVector<double>)

namespace {

// The four stored channels of pixel (x, y) as numbers.
QVector<double> storedChannels(TwImage& image, int x, int y)
{
    const uchar* p = image.pixelPointer(x, y, false);
    QVector<double> values;
    for (int c = 0; c < 4; ++c) {
        // The pointer is to the first of four interleaved channels, so the index counts in units
        // of the channel type. Depth 4 falls to the default branch and is read as float.
        // Everything widens to double, which holds 8-bit, 16-bit and float values exactly, so one
        // comparison serves the three depths.
        switch (image.bytesPerChannel()) {
        case 1: values.append(p[c]); break;
        case 2: values.append(reinterpret_cast<const quint16*>(p)[c]); break;
        default: values.append(reinterpret_cast<const float*>(p)[c]); break;
        }
    }
    return values;
}

// Counterpart of storedChannels: puts raw channel values into a pixel with no scaling or gamma.
// For 8 and 16 bits the values should be whole numbers within the range of the type, since the
// casts neither round nor clamp. The pointer is asked for with true here because the pixel is
// written; the reading helper passes false.
void storeChannels(TwImage& image, int x, int y, const QVector<double>& values)
{
    uchar* p = image.pixelPointer(x, y, true);
    for (int c = 0; c < 4; ++c) {
        switch (image.bytesPerChannel()) {
        case 1: p[c] = quint8(values[c]); break;
        case 2: reinterpret_cast<quint16*>(p)[c] = quint16(values[c]); break;
        default: reinterpret_cast<float*>(p)[c] = float(values[c]); break;
        }
    }
}

QVector<double> toVector(const TwRgbaF& v)
{
    return {v.r, v.g, v.b, v.a};
}

// Unpacks 0xAARRGGBB into the red, green, blue, alpha order that the stored channels have. For
// example 0xFF804000 becomes {128, 64, 0, 255}.
QVector<double> argbChannels(quint32 argb)
{
    return {double((argb >> 16) & 0xFF), double((argb >> 8) & 0xFF), double(argb & 0xFF),
            double(argb >> 24)};
}

// Compares two pictures pixel by pixel with a tolerance per channel; on a difference both are
// saved beside the test's working folder so that they can be looked at.
bool compareImages(const QImage& actual, const QImage& expected, int fuzz, QString* message)
{
    // Sizes have to agree before the loop, which runs over the actual picture and reads the
    // expected one at the same coordinates.
    if (actual.size() != expected.size()) {
        *message = QStringLiteral("size %1x%2, expected %3x%4")
                       .arg(actual.width())
                       .arg(actual.height())
                       .arg(expected.width())
                       .arg(expected.height());
        return false;
    }
    // Both sides are brought to straight 8-bit ARGB, so the stored format does not count as a
    // difference.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pe = e.pixel(x, y);
            // The difference has to exceed fuzz, so 0 demands equal bytes and 1 lets each channel
            // be one step off. Alpha is compared like the colours, also where a pixel is fully
            // transparent.
            if (qAbs(qRed(pa) - qRed(pe)) > fuzz || qAbs(qGreen(pa) - qGreen(pe)) > fuzz
                || qAbs(qBlue(pa) - qBlue(pe)) > fuzz || qAbs(qAlpha(pa) - qAlpha(pe)) > fuzz) {
                *message = QStringLiteral("pixel (%1, %2) is %3, expected %4")
                               .arg(x)
                               .arg(y)
                               .arg(pa, 8, 16, QLatin1Char('0'))
                               .arg(pe, 8, 16, QLatin1Char('0'));
                // The loop ends at the first differing pixel, so the message gives its position in
                // row order while the two files show the rest.
                a.save(QStringLiteral("tst_image_actual.png"));
                e.save(QStringLiteral("tst_image_expected.png"));
                return false;
            }
        }
    }
    return true;
}

// A picture that differs in every pixel and crosses the 256-pixel runs in both directions.
QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 7 + y) & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF,
                                       (x + y * 5) & 0xFF));
    return image;
}

// Restores the process-wide pixel limit when a test ends, also when it fails.
struct PixelLimitGuard {
    // A limit of 0 selects the default again. QCOMPARE and QVERIFY leave the test function by
    // return when they fail, so a destructor is reached where a reset at the end of the function
    // would be skipped.
    ~PixelLimitGuard() { TwImage::setMaxPixelCount(0); }
};

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot named before the suffix, which then runs once for each row. The
// two have to agree on column names and types, because QFETCH looks a column up by the name of its
// variable.
class TestImage : public QObject {
    Q_OBJECT

private slots:
    void pixelValues_data();
    void pixelValues();
    void createSizes_data();
    void createSizes();
    void checkedByteSize();
    void createResetsMetadataButNotTexts();
    void largeFillReachesEveryPixel_data();
    void largeFillReachesEveryPixel();
    void sharing();
    void releaseKeepsAnEmptyValidImage();
    void qimageRoundTrip_data();
    void qimageRoundTrip();
    void fromQImageConvertsFormats_data();
    void fromQImageConvertsFormats();
    void conversionsCrossRuns();
    void linearTable();
    void exifOrientation();
    void swapBytes();
};

// The values of pixel reads, writes, fills and conversions, all depths in one table.
// stored: channels put into pixel (0, 0) before the operation (empty: left as created);
// input: the operation's float arguments; expected: the stored channels after a write, the
// floats of a read, or (pixel, toQImage) the channels of the packed 32-bit value.
void TestImage::pixelValues_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("bytesPerChannel");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QVector<double>>("stored");
    QTest::addColumn<QVector<double>>("input");
    QTest::addColumn<QVector<double>>("expected");

    const QPoint origin(0, 0);
    const QVector<double> none;
    // Two scales meet in this table. pixelF divides a stored value by 256 or 65536, so the largest
    // integer reads just below 1.0. pixelLinear takes colours through the gamma curve, where the
    // largest value is exactly 1.0, but leaves alpha on the first scale.
    const double c255 = 255.0 / 256.0;
    const double c65535 = 65535.0 / 65536.0;

    QTest::newRow("8-bit 255 reads 255/256 through pixelF") << QString("pixelF") << 1 << origin
        << QVector<double> {255, 255, 255, 255} << none << QVector<double> {c255, c255, c255, c255};
    QTest::newRow("8-bit 255 reads 1.0 through pixelLinear, alpha 255/256") << QString("pixelLinear") << 1
        << origin << QVector<double> {255, 255, 255, 255} << none
        << QVector<double> {1.0, 1.0, 1.0, c255};
    QTest::newRow("16-bit 65535 reads 65535/65536 through pixelF") << QString("pixelF") << 2 << origin
        << QVector<double> {65535, 0, 65535, 65535} << none
        << QVector<double> {c65535, 0, c65535, c65535};
    // Colour is (32768 / 65535) ^ 2.2, about 0.217645, while alpha is 32768 / 65536 = 0.5 with no
    // gamma.
    QTest::newRow("16-bit 32768 through pixelLinear") << QString("pixelLinear") << 2 << origin
        << QVector<double> {32768, 0, 65535, 32768} << none
        << QVector<double> {0.21764494, 0, 1.0, 0.5};
    QTest::newRow("float reads as stored") << QString("pixelLinear") << 4 << origin
        << QVector<double> {0.25, 2.0, -1.0, 0.5} << none << QVector<double> {0.25, 2.0, -1.0, 0.5};
    // The image is 2 x 2, so x = -1 lies outside it. Reads there have to give zeros in the four
    // channels instead of touching memory before the buffer.
    QTest::newRow("pixelF left of the image is transparent black") << QString("pixelF") << 1
        << QPoint(-1, 0) << none << none << QVector<double> {0, 0, 0, 0};
    QTest::newRow("pixelLinear below the image is transparent black") << QString("pixelLinear") << 2
        << QPoint(0, 2) << none << none << QVector<double> {0, 0, 0, 0};

    QTest::newRow("setPixelF 1.0 stores 255") << QString("setPixelF") << 1 << origin << none
        << QVector<double> {1, 1, 1, 1} << QVector<double> {255, 255, 255, 255};
    QTest::newRow("setPixelF 1.0 stores 65535 in 16-bit") << QString("setPixelF") << 2 << origin << none
        << QVector<double> {1, 1, 1, 1} << QVector<double> {65535, 65535, 65535, 65535};
    QTest::newRow("setPixelF negative stores 0") << QString("setPixelF") << 1 << origin << none
        << QVector<double> {-1, -0.5, 0, -2} << QVector<double> {0, 0, 0, 0};
    QTest::newRow("setPixelF 2.0 saturates (8-bit)") << QString("setPixelF") << 1 << origin << none
        << QVector<double> {2, 2, 2, 2} << QVector<double> {255, 255, 255, 255};
    QTest::newRow("setPixelF 2.0 saturates (16-bit)") << QString("setPixelF") << 2 << origin << none
        << QVector<double> {2, 2, 2, 2} << QVector<double> {65535, 65535, 65535, 65535};
    // The product is rounded and then limited to 255: 0.1 x 256 = 25.6 gives 26, and 0.998 x 256 =
    // 255.49 gives 255. A scale of 255 would give 254 for the last one, so this row pins the
    // factor.
    QTest::newRow("setPixelF rounds (x 256)") << QString("setPixelF") << 1 << origin << none
        << QVector<double> {0.5, 0.25, 0.1, 0.998} << QVector<double> {128, 64, 26, 255};
    // A float image has no upper limit, so 1.5 stays, but setPixelF raises -0.5 to 0. The fill row
    // for float below differs: fill stores -1 as given.
    QTest::newRow("setPixelF float keeps values, raises negatives") << QString("setPixelF") << 4 << origin
        << none << QVector<double> {1.5, -0.5, 0.25, 1} << QVector<double> {1.5, 0, 0.25, 1};
    // Colours are encoded with the power 1 / 2.2: 0.5 becomes about 0.7297, which is 186 on the
    // 8-bit scale. Alpha 0.5 skips the curve and becomes 128.
    QTest::newRow("setPixelLinear 8-bit encodes colour, not alpha") << QString("setPixelLinear") << 1
        << origin << none << QVector<double> {0.5, 1.0, 0, 0.5}
        << QVector<double> {186, 255, 0, 128};
    QTest::newRow("setPixelLinear 16-bit") << QString("setPixelLinear") << 2 << origin << none
        << QVector<double> {0.5, 1.0, 0.25, 1.0} << QVector<double> {47824, 65535, 34899, 65535};

    QTest::newRow("fill 1.0 stores 255 (8-bit)") << QString("fill") << 1 << origin << none
        << QVector<double> {1, 1, 1, 1} << QVector<double> {255, 255, 255, 255};
    // Sound value; a 1.0 filled into 16 bits used to be 65280 (the 8-bit value shifted by 8),
    // unlike every other conversion and the tiles of a tiled image.
    QTest::newRow("fill 1.0 stores 65535 (16-bit)") << QString("fill") << 2 << origin << none
        << QVector<double> {1, 1, 1, 1} << QVector<double> {65535, 65535, 65535, 65535};
    // fill follows another rule than setPixelF: 0.5 x 255 = 127.5 is cut to 127, where setPixelF
    // stores 128. Values outside 0 to 1 are still limited, so 2 gives 255 and -1 gives 0.
    QTest::newRow("fill truncates (x 255, no rounding)") << QString("fill") << 1 << origin << none
        << QVector<double> {0.5, 0.999, 2, -1} << QVector<double> {127, 254, 255, 0};
    // The 16-bit fill value is the 8-bit one repeated in both bytes: 0.5 is first cut to 127
    // (0x7F), and 127 x 257 = 32639 is 0x7F7F. That is also why 1.0 reaches 65535 exactly, as 255
    // x 257.
    QTest::newRow("fill 0.5 in 16-bit is 127 x 257") << QString("fill") << 2 << origin << none
        << QVector<double> {0.5, 0, 0, 0} << QVector<double> {32639, 0, 0, 0};
    QTest::newRow("fill float as given") << QString("fill") << 4 << origin << none
        << QVector<double> {0.5, 1.5, -1, 0.25} << QVector<double> {0.5, 1.5, -1, 0.25};
    QTest::newRow("create with alpha 0 fills transparent black") << QString("create") << 1 << origin
        << none << QVector<double> {0, 0, 0, 0} << QVector<double> {0, 0, 0, 0};
    // create uses the same conversion as fill: 0.2 x 255 = 51 and 51 x 257 = 13107.
    QTest::newRow("create fills the colour given") << QString("create") << 2 << origin << none
        << QVector<double> {1, 0.2, 0, 1} << QVector<double> {65535, 51 * 257, 0, 65535};

    QTest::newRow("pixel of float (1, 1, 1, 1) is 0xFFFFFFFF") << QString("pixel") << 4 << origin
        << QVector<double> {1, 1, 1, 1} << none << QVector<double> {255, 255, 255, 255};
    // pixel scales float channels without gamma, so 0.5 gives 128. toQImage, further down, encodes
    // the same 0.5 as 186.
    QTest::newRow("pixel of float (0.5, 0.25, 0, 1) is 0xFF804000") << QString("pixel") << 4 << origin
        << QVector<double> {0.5, 0.25, 0, 1} << none << QVector<double> {128, 64, 0, 255};
    // The low byte is dropped without rounding: 0x00FF gives 0x00, although it is nearly one 8-bit
    // step.
    QTest::newRow("pixel of 16-bit takes the high bytes") << QString("pixel") << 2 << origin
        << QVector<double> {0x1234, 0xFFFF, 0x00FF, 0x8000} << none
        << QVector<double> {0x12, 0xFF, 0x00, 0x80};
    QTest::newRow("pixel of float clamps") << QString("pixel") << 4 << origin
        << QVector<double> {-1, 5, 0.999, 0} << none << QVector<double> {0, 255, 255, 0};

    // Sound value: alpha is linear in every format, so 0.5 alpha is 128; it used to be
    // gamma-encoded like the colours (186).
    QTest::newRow("toQImage of float 0.5: colour 186, alpha 128") << QString("toQImage") << 4 << origin
        << QVector<double> {0.5, 0.5, 0.5, 0.5} << none << QVector<double> {186, 186, 186, 128};
    QTest::newRow("toQImage of 16-bit 65535 is 255") << QString("toQImage") << 2 << origin
        << QVector<double> {65535, 0x80FF, 0, 65535} << none << QVector<double> {255, 128, 0, 255};
    QTest::newRow("toQImage of 8-bit keeps the bytes") << QString("toQImage") << 1 << origin
        << QVector<double> {1, 2, 3, 4} << none << QVector<double> {1, 2, 3, 4};

    // The fourth argument is the weight of the new colour, not an alpha to store. With 0.25, full
    // red over 0 gives 64, 128 x 0.75 gives 96, and 255 x 0.75 = 191.25 gives 191. The stored
    // alpha of 64 stays.
    QTest::newRow("blendPixel mixes colour by weight, keeps alpha") << QString("blendPixel") << 1 << origin
        << QVector<double> {0, 128, 255, 64} << QVector<double> {1.0, 0.0, 0.0, 0.25}
        << QVector<double> {64, 96, 191, 64};
}

void TestImage::pixelValues()
{
    QFETCH(QString, operation);
    QFETCH(int, bytesPerChannel);
    QFETCH(QPoint, position);
    QFETCH(QVector<double>, stored);
    QFETCH(QVector<double>, input);
    QFETCH(QVector<double>, expected);

    // The image starts as transparent black, so rows with no stored channels begin from known
    // zeros.
    TwImage image(2, 2, bytesPerChannel, 0, 0, 0, 0);
    QCOMPARE(image.width(), 2);
    if (!stored.isEmpty())
        storeChannels(image, 0, 0, stored);
    const int x = position.x();
    const int y = position.y();

    QVector<double> actual;
    // Stored and packed values are compared exactly. The two float reads get a small tolerance,
    // since their expected numbers are doubles or rounded decimals.
    double tolerance = 0;
    if (operation == "pixelF") {
        actual = toVector(image.pixelF(x, y));
        tolerance = 1e-6;
    } else if (operation == "pixelLinear") {
        actual = toVector(image.pixelLinear(x, y));
        tolerance = 1e-6;
    } else if (operation == "setPixelF") {
        image.setPixelF(x, y, input[0], input[1], input[2], input[3]);
        actual = storedChannels(image, x, y);
    } else if (operation == "setPixelLinear") {
        image.setPixelLinear(x, y, input[0], input[1], input[2], input[3]);
        actual = storedChannels(image, x, y);
    } else if (operation == "fill") {
        image.fill(input[0], input[1], input[2], input[3]);
        actual = storedChannels(image, 1, 1);  // the last pixel: every pixel is set
        // The first pixel is compared with the last, so a fill that stops early or starts late
        // fails here before the values are looked at.
        QCOMPARE(storedChannels(image, 0, 0), actual);
    } else if (operation == "create") {
        // The 3 x 3 size differs from the 2 x 2 image made above, so create has to replace the
        // buffer, and pixel (2, 2) exists just in the new one.
        QVERIFY(image.create(3, 3, bytesPerChannel, input[0], input[1], input[2], input[3]));
        actual = storedChannels(image, 2, 2);
    } else if (operation == "pixel") {
        actual = argbChannels(image.pixel(x, y));
    } else if (operation == "toQImage") {
        const QImage q = image.toQImage();
        QCOMPARE(q.format(), QImage::Format_ARGB32);
        actual = argbChannels(q.pixel(x, y));
    } else if (operation == "blendPixel") {
        image.blendPixel(x, y, input[0], input[1], input[2], input[3]);
        actual = storedChannels(image, x, y);
    } else {
        // A misspelt operation in a row fails the test instead of passing with nothing checked.
        QFAIL("unknown operation in the table");
    }

    // The sizes are checked first because the loop indexes both lists by the expected size.
    QCOMPARE(actual.size(), expected.size());
    for (int c = 0; c < expected.size(); ++c) {
        if (qAbs(actual[c] - expected[c]) > tolerance)
            QFAIL(qPrintable(QStringLiteral("channel %1 is %2, expected %3")
                                 .arg(c)
                                 .arg(actual[c], 0, 'g', 10)
                                 .arg(expected[c], 0, 'g', 10)));
    }
}

void TestImage::createSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bytesPerChannel");
    QTest::addColumn<qint64>("pixelLimit");  // 0: the default limit
    QTest::addColumn<bool>("hasPixels");
    // Emptiness and success are separate columns: a width or height of 0 is a valid request that
    // yields no pixels, while a refused request also yields no pixels but answers false.
    QTest::addColumn<bool>("succeeds");  // what create answers: the size asked for was made

    QTest::newRow("1 x 1 float") << 1 << 1 << 4 << qint64(0) << true << true;
    QTest::newRow("300 x 200 16-bit") << 300 << 200 << 2 << qint64(0) << true << true;
    QTest::newRow("0 x 10 is empty") << 0 << 10 << 1 << qint64(0) << false << true;
    QTest::newRow("10 x 0 is empty") << 10 << 0 << 1 << qint64(0) << false << true;
    QTest::newRow("negative width is refused") << -5 << 10 << 1 << qint64(0) << false << false;
    QTest::newRow("depth of 3 bytes is refused") << 4 << 4 << 3 << qint64(0) << false << false;
    // That would be 10^10 pixels, or 4 x 10^10 bytes at 8 bits per channel.
    QTest::newRow("100000 x 100000 is refused before allocation") << 100000 << 100000 << 1
                                                                   << qint64(0) << false << false;
    QTest::newRow("65536 x 65536 float (2^36 bytes) is refused") << 65536 << 65536 << 4
                                                                 << qint64(0) << false << false;
    // The byte count is near 2^66, beyond 64 bits, so a size computed without an overflow check
    // could wrap to a small number and seem acceptable.
    QTest::newRow("INT_MAX x INT_MAX is refused") << INT_MAX << INT_MAX << 4 << qint64(0) << false
                                                  << false;
    // The limit counts pixels, not bytes, and is inclusive: 10 x 10 = 100 passes and 10 x 11 = 110
    // does not.
    QTest::newRow("exactly at a configured limit") << 10 << 10 << 1 << qint64(100) << true << true;
    QTest::newRow("one row above a configured limit") << 10 << 11 << 1 << qint64(100) << false
                                                      << false;
}

void TestImage::createSizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bytesPerChannel);
    QFETCH(qint64, pixelLimit);
    QFETCH(bool, hasPixels);
    QFETCH(bool, succeeds);

    // The guard is set up before the limit changes, so each way out of the function restores the
    // default.
    PixelLimitGuard guard;
    TwImage::setMaxPixelCount(pixelLimit);
    // The image starts with pixels and a profile. The checks below thus show that create drops the
    // old content even when it refuses the new size, so a caller cannot count on the previous
    // picture after a failure.
    TwImage image(4, 4, 1, 1, 1, 1, 1);
    image.setIccProfile("profile");
    QCOMPARE(image.create(width, height, bytesPerChannel, 0, 0, 0, -1), succeeds);
    if (!succeeds)
        QVERIFY(!image.errorString().isEmpty());
    QCOMPARE(image.isEmpty(), !hasPixels);
    QVERIFY(image.iccProfile().isEmpty());
    if (hasPixels) {
        QCOMPARE(image.width(), width);
        QCOMPARE(image.height(), height);
        QCOMPARE(image.bytesPerChannel(), bytesPerChannel);
        // The width is widened before the multiplication, so the product is computed in 64 bits.
        // The 300 x 200 row at 16 bits gives 300 x 200 x 4 x 2 = 480000 bytes.
        QCOMPARE(image.pixelBuffer()->size, qint64(width) * height * 4 * bytesPerChannel);
        QCOMPARE(image.dataRect(), QRect(0, 0, width, height));
    } else {
        QCOMPARE(image.width(), 0);
        QCOMPARE(image.height(), 0);
        // An empty image still reports a usable depth; the refused depth of 3 must not be left in
        // it.
        QVERIFY(image.bytesPerChannel() == 1 || image.bytesPerChannel() == 2
                || image.bytesPerChannel() == 4);
        QVERIFY(image.scanLine(0) == nullptr);
        // Reads of an empty image are safe.
        QCOMPARE(image.pixelF(0, 0).a, 0.0f);
        QCOMPARE(image.toQImage().isNull(), true);
    }
}

void TestImage::checkedByteSize()
{
    // The arguments are width, height and bytes per channel, with four channels implied: 3 x 2 x 4
    // x 2 = 48. The answer -1 stands for a negative dimension or a result that does not fit.
    QCOMPARE(TwImage::checkedByteSize(3, 2, 2), qint64(48));
    QCOMPARE(TwImage::checkedByteSize(-1, 2, 1), qint64(-1));
    QCOMPARE(TwImage::checkedByteSize(qint64(1) << 40, qint64(1) << 40, 1), qint64(-1));
    // The pixel count 2^60 still fits in 64 bits, but 16 bytes per pixel make it 2^64. The
    // overflow check therefore has to cover the last multiplication too, not just width times
    // height.
    QCOMPARE(TwImage::checkedByteSize(qint64(1) << 30, qint64(1) << 30, 4), qint64(-1));
    QString reason;
    QVERIFY(!TwImage::isSizeAllowed(100000, 100000, 1, &reason));
    // The reason has to name the size that was asked for.
    QVERIFY2(reason.contains("100000"), qPrintable(reason));
}

void TestImage::createResetsMetadataButNotTexts()
{
    TwImage image(2, 2, 1, 0, 0, 0, 1);
    image.setIfd0(new TwTiffIFD);
    image.setExifIfd(new TwTiffIFD);
    image.setGpsIfd(new TwTiffIFD);
    image.setPath("/somewhere/a.jpg");
    image.setFormat("jpg");
    image.setIccProfile("icc");
    image.setTitle("title");
    image.setArtist("artist");
    image.setOption("quality", 80);

    // What belongs to the previous picture or its file goes: the three directories, path, format
    // and profile. Title, artist and options stay, so a caller who reuses an image for something
    // else has to reset those itself.
    QVERIFY(image.create(3, 3, 2, 0, 0, 0, 0));
    QVERIFY(!image.ifd0());
    QVERIFY(!image.exifIfd());
    QVERIFY(!image.gpsIfd());
    QVERIFY(image.path().isEmpty());
    QVERIFY(image.format().isEmpty());
    QVERIFY(image.iccProfile().isEmpty());
    QCOMPARE(image.title(), QString("title"));
    QCOMPARE(image.artist(), QString("artist"));
    QCOMPARE(image.option("quality").toInt(), 80);
    // The second argument of option is the answer for a key that was not set.
    QCOMPARE(image.option("missing", 7).toInt(), 7);
}

// A picture of several chunks of the fill and a part of one: every pixel gets the colour, with or
// without a progress to ask.
void TestImage::largeFillReachesEveryPixel_data()
{
    QTest::addColumn<int>("bytesPerChannel");
    QTest::addColumn<bool>("withProgress");
    for (int depth : {1, 2, 4}) {
        QTest::addRow("%d-bit, created", 8 * depth) << depth << false;
        QTest::addRow("%d-bit, created for a read", 8 * depth) << depth << true;
    }
}

void TestImage::largeFillReachesEveryPixel()
{
    QFETCH(int, bytesPerChannel);
    QFETCH(bool, withProgress);
    const float r = 0.25f, g = 0.5f, b = 0.75f, a = 1.0f;
    // A 1 x 1 image made with the same colour serves as reference, so the large fill is compared
    // byte for byte with a small one at each depth. Whether the colour itself is converted
    // correctly is left to pixelValues.
    TwImage pixel(1, 1, bytesPerChannel, r, g, b, a);
    TwProgress progress;
    TwImage image;
    // That makes 1,111,000 pixels. With the fresh progress object create still has to answer true
    // and fill to the end; without one it gets a null pointer.
    QVERIFY(image.create(1000, 1111, bytesPerChannel, r, g, b, a, withProgress ? &progress : nullptr));
    const int bpp = image.bytesPerPixel();
    const uchar* expected = pixel.pixelPointer(0, 0, false);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (std::memcmp(row + x * bpp, expected, size_t(bpp)) != 0)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) was not filled").arg(x).arg(y)));
        }
    }
}

void TestImage::sharing()
{
    // The first image is on the heap so that it can be deleted halfway, while others still use its
    // buffer.
    auto* first = new TwImage(3, 2, 2, 0.2f, 0.4f, 0.6f, 1.0f);
    first->setIccProfile("first profile");
    TwImage second(1, 1, 4, 0, 0, 0, 0);
    // The second image gives up its own 1 x 1 float buffer and takes over size, depth, profile and
    // gamma table. The table matters because a float image has none, while the shared 16-bit
    // pixels need one.
    second.shareData(first);

    QCOMPARE(second.width(), 3);
    QCOMPARE(second.height(), 2);
    QCOMPARE(second.bytesPerChannel(), 2);
    QCOMPARE(second.iccProfile(), QByteArray("first profile"));
    QVERIFY(second.linearTable() != nullptr);
    QCOMPARE(first->pixelBuffer(), second.pixelBuffer());
    // The count belongs to the buffer and equals the number of images that hold it.
    QCOMPARE(first->pixelBuffer()->refCount.loadRelaxed(), 2);

    // No copy on write: a write through either is visible in both.
    second.setPixelF(2, 1, 1, 0, 0, 1);
    QCOMPARE(first->pixel(2, 1), 0xFFFF0000u);
    first->setPixelF(0, 0, 0, 0, 1, 1);
    QCOMPARE(second.pixel(0, 0), 0xFF0000FFu);

    // A third sharer, then sharing with oneself or with an image one already shares.
    TwImage third;
    // Sharing from a sharer joins the same buffer, so the count seen through the first image rises
    // to 3.
    third.shareData(&second);
    QCOMPARE(first->pixelBuffer()->refCount.loadRelaxed(), 3);
    // Neither call may change the count. An extra reference would keep the buffer alive for good,
    // and a lost one would free it while an image still uses it.
    third.shareData(&third);
    third.shareData(first);
    QCOMPARE(third.pixelBuffer()->refCount.loadRelaxed(), 3);

    // Releasing one keeps the others' pixels.
    delete first;
    QCOMPARE(second.pixelBuffer()->refCount.loadRelaxed(), 2);
    QCOMPARE(second.pixel(2, 1), 0xFFFF0000u);
    third.releasePixels();
    QCOMPARE(second.pixelBuffer()->refCount.loadRelaxed(), 1);
    QCOMPARE(second.pixel(0, 0), 0xFF0000FFu);

    // A new create detaches: the old buffer is left alone.
    TwImage fourth;
    fourth.shareData(&second);
    // create is the way out of sharing: it drops one reference and gives this image its own
    // buffer, whereas fill or setPixelF would write into the shared one.
    QVERIFY(fourth.create(2, 2, 1, 1, 1, 1, 1));
    QCOMPARE(second.pixelBuffer()->refCount.loadRelaxed(), 1);
    QCOMPARE(second.pixel(0, 0), 0xFF0000FFu);
    QCOMPARE(fourth.pixel(0, 0), 0xFFFFFFFFu);
}

void TestImage::releaseKeepsAnEmptyValidImage()
{
    TwImage image(4, 4, 1, 1, 1, 1, 1);
    image.releasePixels();
    QVERIFY(image.isEmpty());
    QCOMPARE(image.width(), 0);
    // After a release pixelBuffer is still a valid pointer, to an empty buffer that this image
    // alone holds. Code that asks for the buffer therefore needs no null check here.
    QCOMPARE(image.pixelBuffer()->refCount.loadRelaxed(), 1);
    QVERIFY(image.toQImage().isNull());
    image.fill(1, 1, 1, 1);  // nothing to fill, nothing to crash
    // A released image can be used again through create.
    QVERIFY(image.create(1, 1, 1, 0, 0, 0, 1));
}

void TestImage::qimageRoundTrip_data()
{
    QTest::addColumn<int>("bytesPerChannel");
    QTest::addColumn<int>("fuzz");

    QTest::newRow("8-bit") << 1 << 0;
    QTest::newRow("16-bit") << 2 << 0;
    QTest::newRow("float") << 4 << 1;
}

// QImage -> TwImage -> the depth under test -> QImage gives the picture back: 8-bit exactly,
// 16-bit exactly (v x 257 keeps the high byte), float within one step of the encoding.
void TestImage::qimageRoundTrip()
{
    QFETCH(int, bytesPerChannel);
    QFETCH(int, fuzz);

    const QImage original = patternImage(70, 40);
    // The source goes through the QImage constructor, which makes an 8-bit image; the loop below
    // then builds the tested depth by hand, so that toQImage is the conversion being judged at 16
    // bits and float.
    TwImage eight(original);
    QCOMPARE(eight.bytesPerChannel(), 1);
    QCOMPARE(eight.width(), 70);

    TwImage converted(70, 40, bytesPerChannel, 0, 0, 0, 0);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 70; ++x) {
            const uchar* s = eight.pixelPointer(x, y, false);
            uchar* d = converted.pixelPointer(x, y, true);
            for (int c = 0; c < 4; ++c) {
                if (bytesPerChannel == 1)
                    d[c] = s[c];
                else if (bytesPerChannel == 2)
                    reinterpret_cast<quint16*>(d)[c] = quint16(s[c] * 257);
                else if (c == 3)
                    reinterpret_cast<float*>(d)[c] = s[c] / 255.0f;  // alpha: linear
                else
                    reinterpret_cast<float*>(d)[c] = std::pow(s[c] / 255.0f, 2.2f);
            }
        }
    }
    QString message;
    QVERIFY2(compareImages(converted.toQImage(), original, fuzz, &message), qPrintable(message));
}

void TestImage::fromQImageConvertsFormats_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<quint32>("expected");

    QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Premultiplied red 128 at alpha 128 means full red at half cover: 128 x 255 / 128 = 255.
    premultiplied.setPixel(0, 0, qRgba(128, 0, 0, 128));  // straight (255, 0, 0, 128)
    QTest::newRow("premultiplied ARGB is made straight") << premultiplied << 0x80FF0000u;

    QImage rgb(1, 1, QImage::Format_RGB32);
    rgb.setPixel(0, 0, qRgb(10, 20, 30));
    QTest::newRow("RGB32 becomes opaque") << rgb << 0xFF0A141Eu;

    QImage indexed(1, 1, QImage::Format_Indexed8);
    // The colour table has to be there before setPixel, which for indexed images takes an index
    // and refuses one outside the table.
    indexed.setColorTable({qRgba(1, 2, 3, 4)});
    indexed.setPixel(0, 0, 0);
    QTest::newRow("indexed colours are expanded") << indexed << 0x04010203u;

    QImage grey(1, 1, QImage::Format_Grayscale8);
    grey.fill(77);
    // 77 is 0x4D, repeated in the three colours, with an opaque alpha added.
    QTest::newRow("grey becomes RGB") << grey << 0xFF4D4D4Du;
}

void TestImage::fromQImageConvertsFormats()
{
    QFETCH(QImage, source);
    QFETCH(quint32, expected);
    TwImage image(source);
    QCOMPARE(image.bytesPerChannel(), 1);
    // Compared as hexadecimal text so that a failure shows the channels instead of one large
    // decimal number.
    QCOMPARE(QString::number(image.pixel(0, 0), 16), QString::number(expected, 16));
}

// A picture larger than one 256-pixel run in both directions comes through whole: the row
// and run bookkeeping of the conversions is right at and after every boundary.
void TestImage::conversionsCrossRuns()
{
    // The width splits into 256 + 256 + 88 and the height into 256 + 44, so there are full and
    // partial runs both ways.
    const QImage original = patternImage(600, 300);
    TwImage image;
    image.fromQImage(original);
    QCOMPARE(image.width(), 600);
    QCOMPARE(image.height(), 300);
    // These points lie at the corners and on both sides of column 256 and row 256. They test the
    // import by itself; the full comparison below adds the way back through toQImage.
    for (const QPoint& p : {QPoint(0, 0), QPoint(255, 0), QPoint(256, 0), QPoint(599, 255),
                            QPoint(300, 256), QPoint(599, 299)})
        QCOMPARE(image.pixel(p.x(), p.y()), quint32(original.pixel(p)));
    QString message;
    QVERIFY2(compareImages(image.toQImage(), original, 0, &message), qPrintable(message));

    QImage empty;
    // A null QImage empties an image that had pixels, instead of leaving the old picture in place.
    image.fromQImage(empty);
    QVERIFY(image.isEmpty());
}

void TestImage::linearTable()
{
    TwImage eight(1, 1, 1, 0, 0, 0, 0);
    QVERIFY(eight.linearTable());
    // The table is indexed by the stored value and gives linear light, with the ends exactly 0 and
    // 1. Entry 128 is (128 / 255) ^ 2.2, about 0.2195.
    QCOMPARE(eight.linearTable()[0], 0.0f);
    QCOMPARE(eight.linearTable()[255], 1.0f);
    QVERIFY(qAbs(eight.linearTable()[128] - std::pow(128 / 255.0, 2.2)) < 1e-5);
    TwImage sixteen(1, 1, 2, 0, 0, 0, 0);
    QCOMPARE(sixteen.linearTable()[65535], 1.0f);
    TwImage real(1, 1, 4, 0, 0, 0, 0);
    // Float values are already linear, so there is no table, and callers have to expect null for
    // this depth. After sharing, the image has the 16-bit depth and therefore a table.
    QVERIFY(!real.linearTable());
    real.shareData(&sixteen);
    QVERIFY(real.linearTable());
}

void TestImage::exifOrientation()
{
    TwImage image(1, 1, 1, 0, 0, 0, 0);
    // Without a directory to look in, the answer is 0, which is not a valid Exif orientation
    // (those run from 1 to 8).
    QCOMPARE(image.exifOrientation(), 0);
    auto* exif = new TwTiffIFD;
    exif->setShort(TwTiffIFD::TagOrientation, 3);
    image.setExifIfd(exif);
    // With no IFD0 set, the value in the Exif directory serves as fallback.
    QCOMPARE(image.exifOrientation(), 3);
    // Orientation belongs to IFD0 in Exif files; that value wins.
    auto* ifd0 = new TwTiffIFD;
    ifd0->setShort(TwTiffIFD::TagOrientation, 6);
    image.setIfd0(ifd0);
    QCOMPARE(image.exifOrientation(), 6);
    // Taking the Exif directory away leaves the answer at 6, so it does come from IFD0.
    image.setExifIfd(nullptr);
    QCOMPARE(image.exifOrientation(), 6);
}

void TestImage::swapBytes()
{
    TwImage sixteen(1, 1, 2, 0, 0, 0, 0);
    quint16 samples[4] = {0x1234, 0xABCD, 0x00FF, 0xFF00};
    // The image supplies just the depth here; the data swapped is the caller's array. The count is
    // in pixels, so 1 covers four samples, and the array has to hold that many.
    sixteen.swapBytes(samples, 1);
    QCOMPARE(samples[0], quint16(0x3412));
    QCOMPARE(samples[1], quint16(0xCDAB));
    QCOMPARE(samples[3], quint16(0x00FF));

    TwImage real(1, 1, 4, 0, 0, 0, 0);
    float values[4] = {1.0f, 0.5f, 0.25f, 2.0f};
    real.swapBytes(values, 1);
    // Swapping twice has to restore the value, but that would also hold if nothing were swapped.
    // The single swap below settles it.
    real.swapBytes(values, 1);
    QCOMPARE(values[1], 0.5f);
    quint32 word = 0x11223344;
    float once;
    // memcpy carries the bit pattern into a float and back without converting the number, so the
    // byte order can be compared as an integer.
    std::memcpy(&once, &word, 4);
    float block[4] = {once, once, once, once};
    real.swapBytes(block, 1);
    std::memcpy(&word, &block[0], 4);
    QCOMPARE(word, 0x44332211u);

    TwImage eight(1, 1, 1, 0, 0, 0, 0);
    quint8 bytes[4] = {1, 2, 3, 4};
    // Single bytes have no order to change, so the samples stay as they are.
    eight.swapBytes(bytes, 1);
    QCOMPARE(bytes[0], quint8(1));
}

// Supplies main with a QCoreApplication, so the test runs without a display. The moc output is
// included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestImage)
#include "tst_image.moc"
