// The picture encoders and decoders the skin files and the outputs share: PNG bytes and Base64
// text, and the pixel limit of decoding.
#include "spindora/image/TwImage.h"
#include "spindora/outputbase/TwImageEncoding.h"

#include <QBuffer>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Red rises by 16 per column, green by 32 per row, and alpha alternates between 255 and 64, so
// swapped axes, swapped channels or lost transparency all change the picture.
QImage sample(int width, int height)
{
    // Not premultiplied: the colours under alpha 64 keep their exact bytes, which the exact
    // comparisons need.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 16 % 256, y * 32 % 256, 200, (x + y) % 2 ? 255 : 64));
    return image;
}

} // namespace

class TestImageEncoding : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void pngRoundTrip();
    void base64RoundTrip();
    void emptyAndInvalid();
    void decodingHonoursThePixelLimit();
};

void TestImageEncoding::initTestCase()
{
    // Sends QStandardPaths to test locations, away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
}

void TestImageEncoding::cleanup()
{
    // The limit is static and would outlive the test that set it. Qt Test runs this after each
    // test function, also after a failed check has returned early.
    TwImage::setMaxPixelCount(0);
}

void TestImageEncoding::pngRoundTrip()
{
    const QImage image = sample(13, 7);
    const QByteArray png = imageToPngData(image);
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage back = imageFromData(png);
    QCOMPARE(back.size(), image.size());
    // QImage's comparison also looks at the format, hence the conversion before comparing.
    QCOMPARE(back.convertToFormat(QImage::Format_ARGB32), image);
    // Encoding what was decoded gives the same bytes again.
    QCOMPARE(imageToPngData(back), png);
    // Other formats of the toolkit are encoded as 8-bit RGBA too.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QCOMPARE(imageFromData(imageToPngData(rgb)).convertToFormat(QImage::Format_RGB888), rgb);
}

void TestImageEncoding::base64RoundTrip()
{
    const QImage image = sample(5, 9);
    const QByteArray text = imageToBase64Png(image);
    QVERIFY(!text.isEmpty());
    QVERIFY(QByteArray::fromBase64(text).startsWith("\x89PNG"));
    QCOMPARE(imageFromBase64(text).convertToFormat(QImage::Format_ARGB32), image);
}

void TestImageEncoding::emptyAndInvalid()
{
    QVERIFY(imageToPngData(QImage()).isEmpty());
    QVERIFY(imageToBase64Png(QImage()).isEmpty());
    QVERIFY(imageToJpegData(QImage(), 90).isEmpty());
    QVERIFY(imageFromData(QByteArray()).isNull());
    QVERIFY(imageFromData("not a picture at all").isNull());
    QVERIFY(imageFromBase64("!!!").isNull());
    QByteArray cut = imageToPngData(sample(40, 40));
    // The front half still holds the PNG signature and size, so decoding starts and then runs out
    // of data. The result must be null, not a half-filled picture.
    cut.chop(cut.size() / 2);
    QVERIFY(imageFromData(cut).isNull());
    // A JPEG of a picture decodes as a picture of the same size.
    QCOMPARE(imageFromData(imageToJpegData(sample(16, 8), 80)).size(), QSize(16, 8));
}

void TestImageEncoding::decodingHonoursThePixelLimit()
{
    QImage small(1024, 1024, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QImage large(1025, 1024, QImage::Format_ARGB32);
    large.fill(Qt::red);
    // Encoded and decoded once before the limit is set, so the null result further down can only
    // come from the limit.
    const QByteArray png = imageToPngData(large);
    QVERIFY(!png.isEmpty());
    QCOMPARE(imageFromData(png).size(), large.size());

    // 1 << 20 is 1048576, exactly 1024 x 1024: a picture at the limit still decodes, while 1025 x
    // 1024 is 1024 pixels over.
    TwImage::setMaxPixelCount(qint64(1) << 20);
    QCOMPARE(imageFromData(imageToPngData(small)).size(), small.size());
    QVERIFY(imageFromData(png).isNull());
    QVERIFY(imageFromBase64(png.toBase64()).isNull());
}

QTEST_GUILESS_MAIN(TestImageEncoding)
#include "tst_imageencoding.moc"
