// The mask distance map: distances against their definition, the mask formats, painting with
// feather, masks that do not fit the image, and plain against tiled images.
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageRegion.h"
#include "spindora/image/TwMaskDistanceMap.h"
#include "spindora/image/TwTileCache.h"
#include "spindora/image/TwTiledImage.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <random>

// Checks MaskDistanceMap against values worked out apart from it. The order is the same
// throughout: setMask takes a QImage, computeDistanceMap fills the arrays, and then the distances
// are read or applyMask paints into an image. maskWith turns a list of points into a mask and
// bruteDistance gives the reference distance for the same list, so one list drives both sides of a
// comparison. The painting tests compare single float pixels with computed blends, or whole
// pictures before and after.
Q_DECLARE_METATYPE(QVector<QPoint>)

// Qt is not built with the thread sanitiser: the hand-overs inside QtTest's own watchdog thread
// (its QWaitCondition, its deletion after the thread ended) are invisible to it and reported now
// and then. Nothing of ours is suppressed.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    // The sanitiser's runtime calls this hook by its fixed name; each line of the string is one
    // suppression.
    return "race:libQt5Test.so\nrace:QWaitCondition::~QWaitCondition\n";
}
#endif

namespace {

QImage maskWith(int width, int height, const QVector<QPoint>& masked,
                QImage::Format format = QImage::Format_Mono)
{
    QImage mask(width, height, format);
    if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB
        || format == QImage::Format_Indexed8) {
        // An Indexed8 image starts without a colour table and setPixel refuses an index outside
        // the table, so both entries must exist before the points are set.
        mask.setColorCount(2);
        mask.setColor(0, qRgb(0, 0, 0));
        mask.setColor(1, qRgb(255, 255, 255));
    }
    // A new QImage holds uninitialised memory. The 0 is a raw pixel value: index 0 in the indexed
    // formats, black in RGB32.
    mask.fill(0);
    for (const QPoint& p : masked) {
        if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB
            || format == QImage::Format_Indexed8)
            mask.setPixel(p, 1);
        else
            mask.setPixel(p, qRgb(255, 255, 255));
    }
    return mask;
}

// The distance to the nearest masked pixel by trying them all.
double bruteDistance(const QVector<QPoint>& masked, int x, int y)
{
    // An empty list gives back this start value, so the comparison only means something with at
    // least one masked pixel.
    double best = 1e30;
    for (const QPoint& p : masked)
        best = std::min(best, std::hypot(double(x - p.x()), double(y - p.y())));
    return best;
}

}  // namespace

class TestMaskDistanceMap : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void distances_data();
    void distances();
    void probeValues_data();
    void probeValues();
    void noMaskedPixel();
    void maskFormats_data();
    void maskFormats();
    void painting_data();
    void painting();
    void refusesMisfitImage_data();
    void refusesMisfitImage();
    void refusesHugeMask();
    void tiledImage();

private:
    // The swap folder of the tile cache, removed together with the test object.
    QTemporaryDir m_dir;
};

void TestMaskDistanceMap::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName("tst_maskdistancemap");
    QVERIFY(m_dir.isValid());
    // initTestCase runs before the tests, so the folder is set by the time tiledImage creates its
    // picture.
    TwTileCache::instance().setSwapFolderOverride(m_dir.path());
}

void TestMaskDistanceMap::distances_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QVector<QPoint>>("masked");

    QTest::newRow("one pixel") << 30 << 25 << QVector<QPoint> {{10, 10}};
    // Columns 3, 20 and 37 hold masked pixels and the others none, so for most pixels the nearest
    // one must be found across columns.
    QTest::newRow("pixels in a few columns only")
        << 40 << 30 << QVector<QPoint> {{3, 5}, {3, 6}, {20, 25}, {37, 0}};
    QTest::newRow("corners") << 17 << 23 << QVector<QPoint> {{0, 0}, {16, 22}};
    QTest::newRow("a border line") << 20 << 12 << [] {
        QVector<QPoint> line;
        for (int x = 0; x < 20; ++x)
            line.append({x, 11});
        return line;
    }();
    // With a single row the distance is purely horizontal; the one-column picture below is the
    // opposite case, where it equals the column distance, 44 at (0, 0).
    QTest::newRow("one row picture") << 50 << 1 << QVector<QPoint> {{7, 0}, {30, 0}};
    QTest::newRow("one column picture") << 1 << 50 << QVector<QPoint> {{0, 44}};
    QTest::newRow("random scatter") << 64 << 48 << [] {
        QVector<QPoint> points;
        // The fixed seed gives the same points on each run, so a failure can be repeated. A point
        // drawn twice does no harm.
        std::mt19937 random(5);
        for (int i = 0; i < 40; ++i)
            points.append({int(random() % 64), int(random() % 48)});
        return points;
    }();
}

void TestMaskDistanceMap::distances()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QVector<QPoint>, masked);
    MaskDistanceMap map;
    QVERIFY(map.setMask(maskWith(width, height, masked)));
    map.computeDistanceMap();
    QCOMPARE(map.mapWidth(), width);
    QCOMPARE(map.mapHeight(), height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double expected = bruteDistance(masked, x, y);
            // The tolerance leaves room for float rounding; the distances here stay below 80.
            QVERIFY2(std::fabs(map.distanceAt(x, y) - expected) < 1e-4,
                     qPrintable(QString("(%1, %2): %3 against %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(double(map.distanceAt(x, y)))
                                    .arg(expected)));
            // The column distance is the vertical one within the column.
            int column = MaskDistanceMap::noMaskedPixel;
            for (const QPoint& p : masked)
                if (p.x() == x)
                    column = std::min(column, std::abs(p.y() - y));
            // The arrays run row by row, hence y * width + x. With the one pixel at (10, 10), the
            // entry for (10, 4) is 6, while (11, 4) has nothing in its column and need only reach
            // noMaskedPixel, not equal it.
            if (column < MaskDistanceMap::noMaskedPixel)
                QCOMPARE(map.columnDistance()[y * width + x], column);
            else
                QVERIFY(map.columnDistance()[y * width + x] >= MaskDistanceMap::noMaskedPixel);
        }
    }
}

void TestMaskDistanceMap::probeValues_data()
{
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<double>("distance");
    QTest::newRow("(13, 14) from (10, 10): 5") << QPoint(13, 14) << 5.0;
    QTest::newRow("(10, 10) itself: 0") << QPoint(10, 10) << 0.0;
    QTest::newRow("(10, 0): 10") << QPoint(10, 0) << 10.0;
    QTest::newRow("(0, 0): sqrt 200") << QPoint(0, 0) << std::sqrt(200.0);
}

void TestMaskDistanceMap::probeValues()
{
    QFETCH(QPoint, probe);
    QFETCH(double, distance);
    MaskDistanceMap map;
    QVERIFY(map.setMask(maskWith(30, 30, {{10, 10}})));
    map.computeDistanceMap();
    // The square root of 200 has no exact float, and QCOMPARE on doubles is finer than float
    // precision, so the expected value is rounded to float as well.
    QCOMPARE(double(map.distanceAt(probe.x(), probe.y())), double(float(distance)));
}

void TestMaskDistanceMap::noMaskedPixel()
{
    MaskDistanceMap map;
    QVERIFY(map.setMask(maskWith(12, 9, {})));
    map.computeDistanceMap();
    for (int i = 0; i < 12 * 9; ++i)
        QVERIFY(map.distance()[i] >= float(MaskDistanceMap::noMaskedPixel));
    TwImage image(12, 9, 1, 0.2f, 0.4f, 0.6f, 1.0f);
    const QImage before = image.toQImage();
    // Even a feather far wider than the picture must paint nothing when no pixel is masked, and
    // that counts as success, not as a refusal.
    QVERIFY(map.applyMask(&image, 99999.0f, 1, 0, 0, 1));
    QCOMPARE(image.toQImage(), before);
}

void TestMaskDistanceMap::maskFormats_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("monochrome, most significant bit first") << int(QImage::Format_Mono);
    QTest::newRow("monochrome, least significant bit first") << int(QImage::Format_MonoLSB);
    QTest::newRow("indexed") << int(QImage::Format_Indexed8);
    QTest::newRow("colour: not black is masked") << int(QImage::Format_RGB32);
}

void TestMaskDistanceMap::maskFormats()
{
    QFETCH(int, format);
    // Each x is the second pixel of its byte in the monochrome formats. Read in the wrong bit
    // order they would land at 6, 14 and 22, so a mix-up shows in the distances.
    const QVector<QPoint> masked {{1, 1}, {9, 2}, {17, 3}};
    MaskDistanceMap map;
    QVERIFY(map.setMask(maskWith(19, 5, masked, QImage::Format(format))));
    map.computeDistanceMap();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 19; ++x)
            QVERIFY(std::fabs(map.distanceAt(x, y) - bruteDistance(masked, x, y)) < 1e-4);
}

void TestMaskDistanceMap::painting_data()
{
    QTest::addColumn<float>("feather");
    QTest::addColumn<float>("maskAlpha");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QVector<double>>("expected");  // r, g, b, a as floats

    // Mask pixel at (5, 5); the picture is opaque (0.2, 0.4, 0.6); the mask colour (1, 0, 0).
    QTest::newRow("feather 0: the masked pixel takes the mask colour")
        << 0.0f << 1.0f << QPoint(5, 5) << QVector<double> {1, 0, 0, 1};
    QTest::newRow("feather 0: its neighbour stays")
        << 0.0f << 1.0f << QPoint(6, 5) << QVector<double> {0.2, 0.4, 0.6, 1};
    // At distance 0 the pixel is replaced, alpha included, not blended: the opaque picture becomes
    // half transparent there.
    QTest::newRow("half transparent mask colour: exactly that colour")
        << 2.0f << 0.5f << QPoint(5, 5) << QVector<double> {1, 0, 0, 0.5};
    // The weight is mask alpha times (1 - distance / feather): 0.5 * (1 - 1 / 2) = 0.25. Red
    // becomes 0.25 + 0.15 = 0.4, and the picture's alpha stays 1.
    QTest::newRow("its neighbour at distance 1, feather 2: weight 0.25")
        << 2.0f << 0.5f << QPoint(6, 5)
        << QVector<double> {0.25 + 0.75 * 0.2, 0.75 * 0.4, 0.75 * 0.6, 1};
    // The weight is 1 * (1 - 5 / 10) = 0.5, so red is halfway between 1 and 0.2.
    QTest::newRow("distance 5, feather 10, opaque mask: the average")
        << 10.0f << 1.0f << QPoint(5, 10) << QVector<double> {0.6, 0.2, 0.3, 1};
    // The probe lies 4 pixels from the mask pixel, past the feather of 3.
    QTest::newRow("beyond the feather: stays")
        << 3.0f << 1.0f << QPoint(5, 9) << QVector<double> {0.2, 0.4, 0.6, 1};
}

void TestMaskDistanceMap::painting()
{
    QFETCH(float, feather);
    QFETCH(float, maskAlpha);
    QFETCH(QPoint, probe);
    QFETCH(QVector<double>, expected);
    // Float picture: the plain float access stores values as they are.
    TwImage image(12, 12, 4, 0, 0, 0, 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            image.setPixelF(x, y, 0.2f, 0.4f, 0.6f, 1.0f);
    MaskDistanceMap map;
    QVERIFY(map.setMask(maskWith(12, 12, {{5, 5}})));
    map.computeDistanceMap();
    QVERIFY(map.applyMask(&image, feather, 1.0f, 0.0f, 0.0f, maskAlpha));
    const TwRgbaF v = image.pixelF(probe.x(), probe.y());
    const float got[4] = {v.r, v.g, v.b, v.a};
    for (int c = 0; c < 4; ++c)
        QVERIFY2(
            std::fabs(got[c] - expected[c]) < 1e-5,
            qPrintable(
                QString("channel %1: %2 against %3").arg(c).arg(double(got[c])).arg(expected[c])));
}

void TestMaskDistanceMap::refusesMisfitImage_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The mask is 20 x 10. One pixel too many in either direction is enough for a refusal, and an
    // image that would fit inside the mask is refused too.
    QTest::newRow("wider image") << 21 << 10;
    QTest::newRow("taller image") << 20 << 11;
    QTest::newRow("smaller image") << 10 << 5;
}

void TestMaskDistanceMap::refusesMisfitImage()
{
    QFETCH(int, width);
    QFETCH(int, height);
    MaskDistanceMap map;
    QVERIFY(map.setMask(maskWith(20, 10, {{3, 3}})));
    map.computeDistanceMap();
    TwImage image(width, height, 1, 0.5f, 0.5f, 0.5f, 1.0f);
    // Kept to show that a refusal comes before the first pixel is changed.
    const QImage before = image.toQImage();
    QVERIFY(!map.applyMask(&image, 5.0f, 1, 0, 0, 1));
    QCOMPARE(image.toQImage(), before);
    // A map without a mask refuses too.
    MaskDistanceMap empty;
    QVERIFY(!empty.applyMask(&image, 5.0f, 1, 0, 0, 1));
    QVERIFY(!map.applyMask(nullptr, 5.0f, 1, 0, 0, 1));
}

void TestMaskDistanceMap::refusesHugeMask()
{
    // 2^30 pixels (a 128 MB monochrome picture): the arrays would take 8 GB.
    QImage huge(1 << 15, 1 << 15, QImage::Format_Mono);
    if (huge.isNull())
        QSKIP("no memory for the monochrome picture itself");
    MaskDistanceMap map;
    // The picture is never filled, as the refusal must rest on its size and not on its pixels.
    QVERIFY(!map.setMask(huge));
    // After the refusal the map is as if it had no mask: no array, width 0, and applyMask refuses
    // as well.
    QVERIFY(map.distance() == nullptr);
    QCOMPARE(map.mapWidth(), 0);
    TwImage image(4, 4, 1, 0, 0, 0, 1);
    QVERIFY(!map.applyMask(&image, 1.0f, 1, 1, 1, 1));
}

void TestMaskDistanceMap::tiledImage()
{
    // A mask across tile edges painted into plain and tiled copies of one picture.
    const int width = 600;
    const int height = 300;
    QVector<QPoint> masked;
    // Seventeen points spread over the whole width, the row wrapping at the height: x = 37 gives
    // row 259, x = 74 gives 518 % 300 = 218.
    for (int x = 0; x < width; x += 37)
        masked.append({x, (x * 7) % height});
    MaskDistanceMap map;
    QVERIFY(map.setMask(maskWith(width, height, masked)));
    map.computeDistanceMap();

    TwImage plain(width, height, 1, 0, 0, 0, 0);
    // The remainders keep each channel below 1, and the alpha of 0.9 has the mask blended into a
    // picture that is not opaque.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plain.setPixelF(x, y, (x % 256) / 256.0f, (y % 200) / 256.0f, 0.5f, 0.9f);
    TwTiledImage tiled;
    QVERIFY(tiled.create(width, height, 1, 0, 0, 0, 0));
    // Copies the raw bytes, four one-byte channels a pixel, so both pictures are identical before
    // painting and a later difference can only come from applyMask.
    QVERIFY(forEachPixelRun(&plain, &tiled, [](const uchar* in, uchar* out, int n, int, int) {
        std::memcpy(out, in, size_t(n) * 4);
    }));
    QVERIFY(map.applyMask(&plain, 30.0f, 0.1f, 0.9f, 0.2f, 0.7f));
    QVERIFY(map.applyMask(&tiled, 30.0f, 0.1f, 0.9f, 0.2f, 0.7f));
    QVERIFY(!tiled.hasFailed());
    // Compared without a tolerance: painting by tiles must round just as painting the plain
    // picture does.
    QCOMPARE(tiled.toQImage(), plain.toQImage());
}

// A QCoreApplication is enough, since QImage needs no GUI application, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestMaskDistanceMap)
#include "tst_maskdistancemap.moc"
