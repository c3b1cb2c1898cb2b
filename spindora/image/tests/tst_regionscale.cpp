// Scaling a region of a picture through levels (scaledFromRegion) gives exactly the pixels of
// the crop-and-levels copy followed by scaled: crops inside and over the edges of the picture,
// levels and white balance on and off, upscale and downscale, every depth, alpha, tiled sources
// and a picture decoded at reduced size; on the pool and on one thread.
#include "TwImageCompareSupport.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/TwLevels.h"
#include "spindora/image/TwTiledImage.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using namespace TwImageCompare;

namespace {

// Gradients, a hard edge and noise; alpha varies when withAlpha, else every pixel is opaque.
std::unique_ptr<TwImage> makePicture(int width, int height, int depth, bool withAlpha)
{
    auto image = std::make_unique<TwImage>(width, height, depth, 0, 0, 0, 0);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float edge = (x * 5 / std::max(1, width)) % 2 ? 0.85f : 0.1f;
            const float r = std::clamp(float(x) / width + noise(random), 0.0f, 0.99f);
            const float g = std::clamp(float(y) / height + noise(random), 0.0f, 0.99f);
            const float b = std::clamp(edge + noise(random), 0.0f, 0.99f);
            const float a = withAlpha ? std::clamp(0.5f + 0.5f * std::sin(x * 0.1f + y * 0.07f), 0.0f, 1.0f) : 1.0f;
            image->setPixelLinear(x, y, r * r, g * g, b * b, a);
        }
    }
    return image;
}

// The first byte offset at which the two images differ, -1 when they are the same.
qint64 firstDifference(TwImage& a, TwImage& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.bytesPerChannel() != b.bytesPerChannel())
        return 0;
    const qint64 rowBytes = qint64(a.width()) * a.bytesPerPixel();
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); x += 256) {
            const int n = std::min(256, a.width() - x);
            const uchar* p = a.pixelPointer(x, y, false);
            const uchar* q = b.pixelPointer(x, y, false);
            for (int i = 0; i < n * a.bytesPerPixel(); ++i) {
                if (p[i] != q[i])
                    return y * rowBytes + qint64(x) * a.bytesPerPixel() + i;
            }
        }
    }
    return -1;
}

}  // namespace

class TestRegionScale : public QObject {
    Q_OBJECT

private slots:
    void sameAsCropThenScale_data();
    void sameAsCropThenScale();
    void emptyRegionIsRefused();
};

void TestRegionScale::sameAsCropThenScale_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("withAlpha");
    // "plain", "tiled" or "reduced" (a JPEG decoded at 1/2): 600 x 420; "wide": 16000 x 300.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<int>("levels");  // 0 none, 1 levels and white balance, 2 white balance only
    QTest::addColumn<QColor>("background");

    const QColor blue(0x33, 0x66, 0x99);
    const QColor halfRed(255, 0, 0, 128);
    // The reduced picture is 300 x 210.
    QTest::newRow("inside, levels, downscale") << 1 << false << "plain" << QRect(37, 21, 500, 350) << QSize(163, 117) << 1 << blue;
    QTest::newRow("inside, no levels, downscale") << 1 << false << "plain" << QRect(37, 21, 500, 350) << QSize(250, 175) << 0 << blue;
    QTest::newRow("over every edge, levels, downscale")
        << 1 << false << "plain" << QRect(-40, -25, 700, 480) << QSize(210, 144) << 1 << blue;
    QTest::newRow("over the edges, no levels, upscale")
        << 1 << false << "plain" << QRect(520, -12, 120, 80) << QSize(331, 229) << 0 << blue;
    QTest::newRow("over the edges, levels, upscale") << 1 << false << "plain" << QRect(-9, 380, 90, 60) << QSize(250, 170) << 1 << blue;
    QTest::newRow("white balance only, translucent background")
        << 1 << false << "plain" << QRect(-30, 10, 560, 430) << QSize(140, 107) << 2 << halfRed;
    QTest::newRow("wholly outside the picture") << 1 << false << "plain" << QRect(700, 500, 90, 60) << QSize(30, 20) << 1 << blue;
    QTest::newRow("whole picture, no levels") << 1 << false << "plain" << QRect(0, 0, 600, 420) << QSize(300, 210) << 0 << blue;
    QTest::newRow("alpha, over the edges, levels") << 1 << true << "plain" << QRect(-20, -20, 400, 300) << QSize(130, 97) << 1 << halfRed;
    QTest::newRow("one pixel high output") << 1 << false << "plain" << QRect(5, 5, 590, 410) << QSize(97, 1) << 1 << blue;
    QTest::newRow("16-bit, over the edges, levels") << 2 << false << "plain" << QRect(-15, 7, 610, 300) << QSize(151, 76) << 1 << blue;
    QTest::newRow("16-bit alpha, upscale") << 2 << true << "plain" << QRect(300, 200, 70, 50) << QSize(150, 111) << 1 << halfRed;
    QTest::newRow("float, over the edges, levels") << 4 << true << "plain" << QRect(-10, -10, 330, 200) << QSize(120, 80) << 1 << blue;
    QTest::newRow("float, no levels, upscale") << 4 << false << "plain" << QRect(100, 50, 60, 40) << QSize(130, 90) << 0 << blue;
    QTest::newRow("tiled, runs across tiles, levels")
        << 1 << false << "tiled" << QRect(131, -5, 480, 400) << QSize(157, 131) << 1 << blue;
    QTest::newRow("tiled 16-bit alpha, upscale") << 2 << true << "tiled" << QRect(200, 240, 100, 60) << QSize(230, 140) << 1 << blue;
    QTest::newRow("reduced decode, levels, downscale")
        << 1 << false << "reduced" << QRect(10, 5, 280, 190) << QSize(140, 95) << 1 << blue;
    // A filter window taller than the rows the scaling keeps in memory: rows are read again.
    QTest::newRow("very wide, shrunk to 2 rows") << 1 << true << "wide" << QRect(-100, 0, 16100, 300) << QSize(50, 2) << 1 << blue;
}

void TestRegionScale::sameAsCropThenScale()
{
    QFETCH(int, depth);
    QFETCH(bool, withAlpha);
    QFETCH(QString, source);
    QFETCH(QRect, region);
    QFETCH(QSize, output);
    QFETCH(int, levels);
    QFETCH(QColor, background);

    const bool wide = source == QLatin1String("wide");
    std::unique_ptr<TwImage> picture = makePicture(wide ? 16000 : 600, wide ? 300 : 420, depth, withAlpha);
    if (source == QLatin1String("tiled")) {
        auto tiled = std::make_unique<TwTiledImage>();
        QVERIFY(tiled->create(picture->width(), picture->height(), depth, 0, 0, 0, 0));
        copyPixels(picture.get(), tiled.get());
        picture = std::move(tiled);
    } else if (source == QLatin1String("reduced")) {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("picture.jpg"));
        QVERIFY2(picture->save(path, nullptr, 92, false), qPrintable(picture->errorString()));
        picture = std::make_unique<TwImage>();
        QVERIFY(picture->loadReduced(path, 2, nullptr));
        QCOMPARE(QSize(picture->width(), picture->height()), QSize(300, 210));
    }

    TwLevelsSettings settings;
    if (levels == 1) {
        settings.black = 9;
        settings.gamma = 1.25f;
        settings.white = 241;
    }
    if (levels >= 1) {
        settings.red = 1.06f;
        settings.blue = 0.93f;
    }
    const TwRgbaF fill = TwRgbaF::fromColor(background);

    // The old way: the crop as a picture of its own, then the filtered scaling.
    std::unique_ptr<TwImage> crop(levels > 0 ? picture->copyWithLevels(region.x(), region.y(), region.width(),
                                                                        region.height(), fill, settings)
                                             : picture->copy(region.x(), region.y(), region.width(), region.height(),
                                                             fill.r, fill.g, fill.b, fill.a));
    QVERIFY(crop && !crop->isEmpty());
    // Destinations of the picture's depth (scaling keeps the destination's own depth).
    TwImage expected(1, 1, depth, 0, 0, 0, 0);
    QVERIFY(expected.scaled(crop.get(), nullptr, output.width(), output.height()));

    // On the pool, and with the workers run one after another on this thread.
    for (const bool serial : {false, true}) {
        std::unique_ptr<TwSerialImageWork> scope(serial ? new TwSerialImageWork : nullptr);
        TwImage scaled(1, 1, depth, 0, 0, 0, 0);
        QVERIFY(scaled.scaledFromRegion(picture.get(), region, fill, levels > 0 ? &settings : nullptr, nullptr,
                                        output.width(), output.height()));
        QCOMPARE(QSize(scaled.width(), scaled.height()), output);
        QCOMPARE(scaled.bytesPerChannel(), depth);
        const qint64 at = firstDifference(scaled, expected);
        QVERIFY2(at < 0, qPrintable(QStringLiteral("%1: first difference at byte %2")
                                        .arg(serial ? "serial" : "pool")
                                        .arg(at)));
    }
}

void TestRegionScale::emptyRegionIsRefused()
{
    std::unique_ptr<TwImage> picture = makePicture(40, 30, 1, false);
    TwImage scaled;
    QVERIFY(!scaled.scaledFromRegion(picture.get(), QRect(5, 5, 0, 10), TwRgbaF(), nullptr, nullptr, 10, 10));
    QVERIFY(!scaled.scaledFromRegion(picture.get(), QRect(5, 5, 10, 10), TwRgbaF(), nullptr, nullptr, -3, 8));
}

QTEST_GUILESS_MAIN(TestRegionScale)
#include "tst_regionscale.moc"
