// The stages that work in row bands give byte for byte what the whole-picture stages give.
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/TwLevels.h"
#include "spindora/project/TwBandedRender.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>
#include <random>

namespace {

// Noise over gradients, with a transparent corner: every row and column differs.
QImage noisyPicture(int width, int height, unsigned seed)
{
    // This format is not premultiplied, so a pixel keeps its colour numbers even where alpha is 0;
    // a premultiplied one would lose them in the transparent corner.
    QImage image(width, height, QImage::Format_ARGB32);
    // The standard fixes the sequence of this generator, so one seed and size give the same
    // picture on each run and platform. A distribution object in place of the % 64 below would
    // give that up.
    std::minstd_rand random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(random() % 64);
            const int alpha = x < 20 && y < 20 ? 0 : 255;
            // The mask wraps the gradient instead of clamping it: at x = 100 with n = 0, red is
            // 300 & 255 = 44. Neighbouring rows therefore differ by more than noise, and a band
            // placed one row off shows.
            line[x] = qRgba((x * 3 + n) & 255, (y * 5 + n) & 255, (x + y + n) & 255, alpha);
        }
    }
    return image;
}

// Empty when both images hold the same bytes, else where they first differ.
QString firstDifference(TwImage& a, TwImage& b)
{
    // Sizes come first because the loop takes its bounds from a alone; a smaller b would be read
    // past its end.
    if (a.width() != b.width() || a.height() != b.height())
        return QStringLiteral("sizes %1 x %2 and %3 x %4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.pixelPointer(0, y, false), b.pixelPointer(0, y, false), size_t(a.width()) * 4) != 0)
            return QStringLiteral("row %1").arg(y);
    }
    return QString();
}

} // namespace

// QtTest runs each slot whose name ends in _data first, to fill the table over which its namesake
// then runs once per row. Each test makes its reference with the whole-picture calls and compares
// the banded result with it byte for byte, so a rounding difference of one level already fails.
class TestBandedRender : public QObject {
    Q_OBJECT

private slots:
    void unsharpMaskByBandsEqualsWhole_data();
    void unsharpMaskByBandsEqualsWhole();
    void cropJpegByBandsEqualsWholeCrop_data();
    void cropJpegByBandsEqualsWholeCrop();
};

void TestBandedRender::unsharpMaskByBandsEqualsWhole_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("radius");
    QTest::addColumn<float>("threshold");

    // The names of the rows take a band to be 128 rows high: 127 stays inside one band, and 333 is
    // two full bands and a last one of 77. If the band height changes, these heights have to be
    // chosen again to keep meeting the same borders.
    QTest::newRow("one row") << 1 << 1.2f << 0.0f;
    QTest::newRow("one band less a row") << 127 << 1.2f << 0.0f;
    QTest::newRow("several bands and a short last one") << 333 << 1.2f << 0.0f;
    QTest::newRow("with a threshold") << 300 << 2.0f << 0.05f;
    // The kernel reaches past a whole band of rows.
    QTest::newRow("a kernel larger than a band") << 400 << 90.0f << 0.0f;
}

void TestBandedRender::unsharpMaskByBandsEqualsWhole()
{
    QFETCH(int, height);
    QFETCH(float, radius);
    QFETCH(float, threshold);
    TwImage picture(noisyPicture(157, height, 7));
    picture.setIccProfile("profile");
    // The reference has to be computed before the banded call, which sharpens the picture in
    // place; in the other order the whole-picture stage would start from pixels already sharpened.
    TwImage whole(picture.width(), picture.height(), 1, 0, 0, 0, -1);
    QVERIFY(picture.unsharpMaskThreaded(&whole, 0.8f, radius, threshold));
    QVERIFY(TwBandedRender::unsharpMaskByBands(&picture, 0.8f, radius, threshold));
    const QString difference = firstDifference(picture, whole);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The profile was set before sharpening, so this checks that working in place leaves it on the
    // picture.
    QCOMPARE(picture.iccProfile(), QByteArray("profile"));
}

void TestBandedRender::cropJpegByBandsEqualsWholeCrop_data()
{
    QTest::addColumn<QRect>("rect");  // on the decoded picture
    QTest::addColumn<int>("reduction");
    QTest::addColumn<bool>("levels");

    // The picture is 401 x 299 before reduction. This crop takes rows 70 to 219, so it starts and
    // ends in the middle of the picture. The next two reach from -9 to 410 across and from -21 to
    // 328 down, so all four sides need background. The one after starts at row 320, below the last
    // row, and is nothing but background.
    QTest::newRow("inside, levels") << QRect(13, 70, 200, 150) << 1 << true;
    QTest::newRow("past every edge, levels") << QRect(-9, -21, 420, 350) << 1 << true;
    QTest::newRow("past every edge, no levels") << QRect(-9, -21, 420, 350) << 1 << false;
    QTest::newRow("below the picture only") << QRect(0, 320, 50, 40) << 1 << true;
    QTest::newRow("reduced 1/2, past the bottom") << QRect(5, 30, 180, 140) << 2 << true;
}

void TestBandedRender::cropJpegByBandsEqualsWholeCrop()
{
    QFETCH(QRect, rect);
    QFETCH(int, reduction);
    QFETCH(bool, levels);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    {
        // JPEG loses detail, so the noise drawn here cannot serve as the reference. Both sides of
        // the comparison decode the saved file instead.
        TwImage source(noisyPicture(401, 299, 3));
        QVERIFY(source.save(path, nullptr, 92));
    }
    TwImage whole;
    QVERIFY(whole.loadReduced(path, reduction, nullptr));
    const TwRgbaF background {0.2f, 0.4f, 0.6f, 1.0f};
    TwLevelsSettings settings;
    settings.black = 10;
    settings.gamma = 1.2f;
    settings.white = 245;
    settings.red = 1.04f;
    settings.blue = 0.94f;
    // The rectangle counts in pixels of the reduced picture, as it does for the banded call,
    // because the crop is taken after loadReduced.
    std::unique_ptr<TwImage> expected(
        levels ? whole.copyWithLevels(rect.left(), rect.top(), rect.width(), rect.height(), background, settings)
               : whole.copy(rect.left(), rect.top(), rect.width(), rect.height(), background.r, background.g,
                            background.b, background.a));
    QVERIFY(expected);
    QSize decoded;
    std::unique_ptr<TwImage> banded(
        TwBandedRender::cropJpegByBands(path, reduction, rect, background, levels ? &settings : nullptr, &decoded));
    QVERIFY(banded);
    // The size reported is that of the whole decoded picture, not of the crop.
    QCOMPARE(decoded, QSize(whole.width(), whole.height()));
    const QString difference = firstDifference(*banded, *expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(banded->iccProfile(), whole.iccProfile());

    // The crop resampled straight from the decoder's rows, on a cell worker and with the pool's
    // workers, is the crop resampled.
    const QSize output(rect.width() / 3 + 1, rect.height() / 3 + 1);
    // The reference is scaled from the whole-picture crop, so a fault in the banded crop cannot
    // hide in both results. For a crop of 200 x 150 the output is 67 x 51.
    TwImage scaledCrop;
    QVERIFY(scaledCrop.scaled(expected.get(), nullptr, output.width(), output.height()));
    for (const bool serial : {true, false}) {
        // This object has to live through the scaling call below: while it exists, the work is
        // done as on a cell worker. The second pass holds a null pointer and so uses the pool.
        std::unique_ptr<TwSerialImageWork> work(serial ? new TwSerialImageWork : nullptr);
        TwImage fromRows;
        // Cleared so that the size left by the call before cannot satisfy the check that follows.
        decoded = QSize();
        QVERIFY(TwBandedRender::scaleJpegByBands(path, reduction, rect, background, levels ? &settings : nullptr,
                                                 output.width(), output.height(), &fromRows, &decoded));
        QCOMPARE(decoded, QSize(whole.width(), whole.height()));
        const QString scaledDifference = firstDifference(fromRows, scaledCrop);
        QVERIFY2(scaledDifference.isEmpty(), qPrintable(scaledDifference));
        QCOMPARE(fromRows.iccProfile(), whole.iccProfile());
    }

    // What is no JPEG file is left to the usual loading.
    const QString png = dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(whole.save(png, nullptr));
    // Refusal shows as a null picture here and as false from the scaling call below; a caller has
    // to test for it and load the file the usual way.
    QVERIFY(!TwBandedRender::cropJpegByBands(png, 1, rect, background, nullptr, &decoded));
    TwImage notScaled;
    QVERIFY(!TwBandedRender::scaleJpegByBands(png, 1, rect, background, nullptr, 10, 10, &notScaled, &decoded));
}

// The test class is declared in this source file, so the moc output has to be included after it;
// without that its meta-object is missing when linking.
QTEST_MAIN(TestBandedRender)
#include "tst_bandedrender.moc"
