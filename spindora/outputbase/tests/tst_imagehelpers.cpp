// The pixel helpers of the editors and previews (clipping views, alpha fading, rectangle filling),
// the Macintosh palette, the PNG encoder that keeps the picture's format, and the region copy of
// the image engine by inclusive corners.
#include "spindora/image/TwImage.h"
#include "spindora/outputbase/TwImageEncoding.h"

#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// Channels as decimal text, so that a failed comparison prints readable values.
QString describe(QRgb pixel)
{
    return QStringLiteral("%1,%2,%3,%4").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel)).arg(qAlpha(pixel));
}

// The RGB of a view's pixel (RGB32 ignores alpha).
QString rgb(const QImage& image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    return QStringLiteral("%1,%2,%3").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

} // namespace

class TestImageHelpers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void clippingViews_data();
    void clippingViews();
    void clippingViewsOfOtherFormats();
    void multiplyImageAlpha();
    void fillImageRect();
    void macPalette();
    void pngKeepsFormat();
    void nullPicturesGiveNothing();
    void regionCopyByCorners();
    void colourAsFloats();
};

void TestImageHelpers::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

// Each row is one colour with the pixel expected in the highlight and in the shadow view. A pixel
// that is not clipped turns black in the first and white in the second.
void TestImageHelpers::clippingViews_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QString>("highlight");
    QTest::addColumn<QString>("shadow");
    // All channels are at least 240, so the pixel counts as clipped and its channels are
    // stretched: 240 gives 0, 245 gives 42, 255 gives 255. The stretch is not a straight line,
    // which would give 85 for 245.
    QTest::newRow("clipped highlight") << qRgb(255, 245, 240) << "255,42,0"
                                       << "255,255,255";
    QTest::newRow("white stays white") << qRgb(255, 255, 255) << "255,255,255"
                                       << "255,255,255";
    // A single channel at 239 is enough to make the whole pixel black, although the other two are
    // at 255.
    QTest::newRow("one channel below") << qRgb(239, 255, 255) << "0,0,0"
                                       << "255,255,255";
    // The shadow band is 0 to 15: here 0 gives 0, 1 gives 8 and 15 gives 255.
    QTest::newRow("clipped shadow") << qRgb(15, 1, 0) << "0,0,0"
                                    << "255,8,0";
    QTest::newRow("black stays black") << qRgb(0, 0, 0) << "0,0,0"
                                       << "0,0,0";
    // 16 is just outside the shadow band, so the whole pixel takes the white of unclipped pixels.
    QTest::newRow("one channel above") << qRgb(16, 0, 0) << "0,0,0"
                                       << "255,255,255";
    // The alpha of the source does not count.
    QTest::newRow("transparent white") << qRgba(255, 255, 255, 0) << "255,255,255"
                                       << "255,255,255";
}

void TestImageHelpers::clippingViews()
{
    QFETCH(QRgb, colour);
    QFETCH(QString, highlight);
    QFETCH(QString, shadow);
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    // The tested pixel is the last one of the last row, so a loop that ends a row or column early
    // is noticed.
    image.setPixel(4, 2, colour);
    const QImage high = highlightClippingView(image);
    const QImage low = shadowClippingView(image);
    QCOMPARE(high.format(), QImage::Format_RGB32);
    QCOMPARE(high.size(), image.size());
    QCOMPARE(rgb(high, 4, 2), highlight);
    QCOMPARE(rgb(low, 4, 2), shadow);
    // Mid grey is neither.
    QCOMPARE(rgb(high, 0, 0), QStringLiteral("0,0,0"));
    QCOMPARE(rgb(low, 0, 0), QStringLiteral("255,255,255"));
}

void TestImageHelpers::clippingViewsOfOtherFormats()
{
    // A row of two 3-byte pixels is 6 bytes padded to 8. Reading it as 4-byte pixels, or without
    // the padding, would give a wrong pixel (1, 1).
    QImage image(2, 2, QImage::Format_RGB888);
    image.fill(QColor(255, 245, 240));
    QCOMPARE(rgb(highlightClippingView(image), 1, 1), QStringLiteral("255,42,0"));
    // Leaves its input alone.
    QCOMPARE(image.format(), QImage::Format_RGB888);
}

// The test has the name of the function it tests and hides it inside the class, hence the leading
// :: in the calls. The same goes for fillImageRect.
void TestImageHelpers::multiplyImageAlpha()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    // Alpha 3 tells cutting from rounding: 3 * 0.5 = 1.5 must become 1, as 127.5 becomes 127. The
    // colour channels stay as they are.
    image.setPixel(1, 1, qRgba(10, 20, 30, 3));
    ::multiplyImageAlpha(image, 0.5f);
    QCOMPARE(describe(image.pixel(0, 0)), QStringLiteral("10,20,30,127"));
    QCOMPARE(describe(image.pixel(1, 1)), QStringLiteral("10,20,30,1"));
    ::multiplyImageAlpha(image, 7.0f); // clamped to 1
    QCOMPARE(qAlpha(image.pixel(0, 0)), 127);
    ::multiplyImageAlpha(image, -1.0f);
    // A negative factor counts as 0 and makes the picture fully transparent.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

void TestImageHelpers::fillImageRect()
{
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(0);
    ::fillImageRect(image, 1, 2, 3, 2, 0x80FF0000u);
    int filled = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // The arguments are x, y, width and height: 3 x 2 from (1, 2) covers columns 1 to 3
            // and rows 2 to 3. Row 3 is the last, so y needs no upper bound.
            const bool inside = x >= 1 && x <= 3 && y >= 2;
            QCOMPARE(image.pixel(x, y), inside ? 0x80FF0000u : 0u);
            filled += inside;
        }
    QCOMPARE(filled, 6);
    // A rectangle reaching outside is cut to the picture instead of writing past it.
    ::fillImageRect(image, 4, -3, 10, 10, 0xFF00FF00u);
    // Columns 4 to 13 and rows -3 to 6 are cut to columns 4 to 5 and rows 0 to 3, so the red at
    // (3, 3) stays.
    QCOMPARE(image.pixel(5, 3), 0xFF00FF00u);
    QCOMPARE(image.pixel(3, 3), 0x80FF0000u);
}

void TestImageHelpers::macPalette()
{
    const QVector<QRgb> palette = macSystemPalette();
    QCOMPARE(palette.size(), 256);
    QCOMPARE(palette.at(0), qRgb(255, 255, 255));
    // The colour cube comes first, in steps of 51 downwards from white, with blue changing
    // fastest. Red without green and blue is 0 * 36 + 5 * 6 + 5 = 35.
    QCOMPARE(palette.at(35), qRgb(255, 0, 0));
    QCOMPARE(palette.at(214), qRgb(0, 0, 51));
    // The cube's black would fall on 215. It is left out there, the ramps of single colours and
    // greys begin instead, and black takes the last index, 255.
    QCOMPARE(palette.at(215), qRgb(238, 0, 0));
    QCOMPARE(palette.at(234), qRgb(0, 17, 0));
    QCOMPARE(palette.at(245), qRgb(238, 238, 238));
    QCOMPARE(palette.at(254), qRgb(17, 17, 17));
    QCOMPARE(palette.at(255), qRgb(0, 0, 0));
    for (QRgb colour : palette)
        QCOMPARE(qAlpha(colour), 255);

    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 0));
    const QImage indexed = imageToMacPalette(image);
    QCOMPARE(indexed.format(), QImage::Format_Indexed8);
    QCOMPARE(indexed.colorTable(), palette);
    // Colours that are in the palette must map to their own index, without dithering or a near
    // match.
    QCOMPARE(indexed.pixelIndex(0, 0), 35);
    QCOMPARE(indexed.pixelIndex(1, 0), 255);
}

void TestImageHelpers::pngKeepsFormat()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(qRgb(255, 0, 0));
    image.setPixel(2, 1, qRgb(0, 0, 51));
    // Converted first, so that the encoder has a palette to keep.
    const QImage indexed = imageToMacPalette(image);
    const QByteArray png = imageToPngDataKeepFormat(indexed);
    // Colour type 3 (palette) in the header chunk.
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    // Byte 25 follows the signature (8), chunk length (4), chunk type (4), width (4), height (4)
    // and bit depth (1).
    QCOMPARE(int(png.at(25)), 3);
    const QImage back = imageFromData(png);
    QCOMPARE(back.pixel(2, 1), qRgb(0, 0, 51));
    QCOMPARE(back.pixel(0, 0), qRgb(255, 0, 0));
    // The RGBA encoder writes colour type 6 for the same picture.
    QCOMPARE(int(imageToPngData(indexed).at(25)), 6);
    QCOMPARE(imageFromBase64(imageToBase64Png(indexed)).pixel(2, 1), qRgb(0, 0, 51));
}

void TestImageHelpers::nullPicturesGiveNothing()
{
    QVERIFY(imageToPngDataKeepFormat(QImage()).isEmpty());
    QVERIFY(imageToPngData(QImage()).isEmpty());
    QVERIFY(imageToBase64Png(QImage()).isEmpty());
    QVERIFY(imageToJpegData(QImage(), 90).isEmpty());
    QVERIFY(imageToMacPalette(QImage()).isNull());
    QVERIFY(highlightClippingView(QImage()).isNull());
    QVERIFY(shadowClippingView(QImage()).isNull());
    // A TwImage without pixels, and below also a null pointer, must give empty data just as a null
    // QImage does.
    TwImage empty;
    QVERIFY(twImageToJpegData(&empty, 90).isEmpty());
    QVERIFY(twImageToPngData(&empty).isEmpty());
    QVERIFY(twImageToPngData(nullptr).isEmpty());
    QVERIFY(imageFromBase64("not a picture").isNull());
    QImage null;
    ::multiplyImageAlpha(null, 0.5f);
    ::fillImageRect(null, 0, 0, 3, 3, 0);
    // The two helpers that work in place return nothing, so the check is that they come back and
    // leave the picture null.
    QVERIFY(null.isNull());
}

void TestImageHelpers::regionCopyByCorners()
{
    QImage source(4, 3, QImage::Format_ARGB32);
    // Red tells the column and green the row. Blue 7 marks a pixel as copied, even at (0, 0).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            source.setPixel(x, y, qRgb(x * 60, y * 100, 7));
    TwImage image(source);
    image.setIccProfile("profile");
    // Corners (2, 1) and (4, 2) inclusive: 3 x 2 pixels, the last column outside the picture.
    const std::unique_ptr<TwImage> part(image.copy(QRect(QPoint(2, 1), QPoint(4, 2))));
    QVERIFY(part);
    // QRect built from two corners includes both: 4 - 2 + 1 = 3 columns.
    QCOMPARE(part->width(), 3);
    QCOMPARE(part->height(), 2);
    const QImage result = part->toQImage();
    // Pixel (0, 0) of the part is source pixel (2, 1): 2 * 60 = 120 and 1 * 100 = 100.
    QCOMPARE(describe(result.pixel(0, 0)), describe(qRgb(120, 100, 7)));
    QCOMPARE(describe(result.pixel(1, 1)), describe(qRgb(180, 200, 7)));
    // Column 2 of the part would be source column 4, which does not exist, so it is transparent
    // black.
    QCOMPARE(describe(result.pixel(2, 0)), QStringLiteral("0,0,0,0"));
    QCOMPARE(part->iccProfile(), QByteArray("profile"));
    // An empty rectangle gives a null pointer, not an image without pixels, so callers have to
    // check the result.
    QVERIFY(!image.copy(QRect()));
}

void TestImageHelpers::colourAsFloats()
{
    const TwRgbaF red = TwRgbaF::fromColor(QColor(255, 0, 51, 102));
    QCOMPARE(red.r, 1.0f);
    QCOMPARE(red.g, 0.0f);
    // Channels are divided by 255: 51 / 255 = 0.2 and 102 / 255 = 0.4. QCOMPARE allows floats a
    // small rounding difference.
    QCOMPARE(red.b, 0.2f);
    QCOMPARE(red.a, 0.4f);
    // An invalid QColor still reports alpha 255, so it needs a case of its own to come out
    // transparent.
    const TwRgbaF none = TwRgbaF::fromColor(QColor());
    QCOMPARE(none.a, 0.0f);
}

// Runs without a GUI application, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TestImageHelpers)
#include "tst_imagehelpers.moc"
