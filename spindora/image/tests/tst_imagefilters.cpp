// Tonal and sharpening filters: levels tables (including the values that used to divide by
// zero), histogram bins, kernel sizes, sharpening and unsharp masks that must leave pixels as
// they are, the threaded unsharp mask against its per-pixel definition, and plain against tiled
// images for each filter.
#include "TwImageCompareSupport.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageFilters.h"
#include "spindora/image/TwImageRegion.h"
#include "spindora/image/TwLevels.h"
#include "spindora/image/TwResample.h"
#include "spindora/image/TwTileCache.h"
#include "spindora/image/TwTiledImage.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using namespace TwImageCompare;

namespace {

// Writes the four channels as raw stored numbers, with no scaling: 0..255 at one byte per channel,
// 0..65535 at two, and the float itself at four. The casts neither clamp nor round, so callers
// pass values that already fit the depth.
void setStored(TwImage& image, int x, int y, double r, double g, double b, double a)
{
    uchar* p = image.pixelPointer(x, y, true);
    const double v[4] = {r, g, b, a};
    for (int c = 0; c < 4; ++c) {
        switch (image.bytesPerChannel()) {
        case 1: p[c] = uchar(v[c]); break;
        case 2: reinterpret_cast<quint16*>(p)[c] = quint16(v[c]); break;
        default: reinterpret_cast<float*>(p)[c] = float(v[c]); break;
        }
    }
}

// Builds a checkerboard of 7 x 5 pixel cells with random red, blue and alpha on top, so filters
// meet both hard edges and fine grain. The seed makes the picture repeatable within one build.
// Tests work out what they expect from the picture itself, not from fixed numbers.
std::unique_ptr<TwImage> makeNoise(int width, int height, int depth, unsigned seed = 1)
{
    auto image = std::make_unique<TwImage>(width, height, depth, 0, 0, 0, 0);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float base = ((x / 7 + y / 5) % 2) ? 0.7f : 0.2f;
            // Green is the bare cell level, 0.7 or 0.2, while red and blue vary from pixel to
            // pixel. Alpha runs from 0.3 to 0.99, so it is neither fully transparent nor fully
            // opaque.
            image->setPixelLinear(x, y, base * value(random), base, value(random) * value(random),
                                  0.3f + 0.69f * value(random));
        }
    }
    return image;
}

// Returns a plain or a tiled picture behind the same base pointer, so one test body can run on
// both kinds. The caller owns it.
std::unique_ptr<TwImage> makeImage(bool tiled, int width, int height, int depth)
{
    std::unique_ptr<TwImage> image;
    if (tiled)
        image = std::make_unique<TwTiledImage>();
    else
        image = std::make_unique<TwImage>();
    // The function has a return value, so the QFAIL macro with its bare return cannot be used.
    // qFail records the failure and the picture is still handed back.
    if (!image->create(width, height, depth, 0, 0, 0, 0))
        QTest::qFail("the test picture could not be created", __FILE__, __LINE__);
    return image;
}

// Brings a picture of either kind into a plain one of the same size and depth, ready to be
// compared with a plain expectation. The argument stays with the caller.
std::unique_ptr<TwImage> plainCopy(TwImage* image)
{
    auto plain = makeImage(false, image->width(), image->height(), image->bytesPerChannel());
    copyPixels(image, plain.get());
    return plain;
}

// The threaded unsharp mask by its definition: per row a vertical convolve into a one-row float
// picture, a horizontal convolve of that row, and the mask.
std::unique_ptr<TwImage> unsharpByDefinition(TwImage& source, float amount, float radius,
                                             float threshold)
{
    // The kernel size is odd, so starting n / 2 before the pixel centres the window. With radius
    // 1.2 there are 7 weights and the window begins 3 pixels earlier.
    const std::vector<float> kernel = unsharpMaskKernel(radius);
    const int n = int(kernel.size());
    const int w = source.width();
    auto result =
        std::make_unique<TwImage>(w, source.height(), source.bytesPerChannel(), 0, 0, 0, 0);
    // Float storage keeps the vertical result from being rounded to the source's depth before the
    // second pass. One row is enough, because output row y needs only the vertical result for y.
    TwImage row(w, 1, 4, 0, 0, 0, 0);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < w; ++x) {
            const TwRgbaF v = source.convolve(x, y - n / 2, 1, n, kernel.data());
            row.setPixelLinearNoLock(x, 0, v.r, v.g, v.b, v.a);
        }
        // This has to be a second loop over the row: the horizontal pass reads up to n / 2 columns
        // to the right of x, which must already hold the vertical result of this y.
        for (int x = 0; x < w; ++x) {
            const TwRgbaF blurred = row.convolve(x - n / 2, 0, n, 1, kernel.data());
            const TwRgbaF u = source.pixelLinear(x, y);
            const float d = (std::fabs(blurred.g - u.g) + std::fabs(blurred.r - u.r)
                             + std::fabs(blurred.b - u.b))
                            / 3.0f;
            // The mask acts only where the mean colour difference times amount exceeds the
            // threshold. With amount 0.8 and threshold 0.02, d must be above 0.025. A channel at
            // 0.5 whose blur is 0.4 then becomes 0.5 + 0.8 x 0.1 = 0.58. Alpha comes from the
            // source in both branches.
            if (threshold < d * amount)
                result->setPixelLinear(x, y, u.r + amount * (u.r - blurred.r),
                                       u.g + amount * (u.g - blurred.g),
                                       u.b + amount * (u.b - blurred.b), u.a);
            else
                result->setPixelLinear(x, y, u.r, u.g, u.b, u.a);
        }
    }
    return result;
}

}  // namespace

// Qt Test calls initTestCase once before the tests, then runs each other slot once per row of the
// _data slot that shares its name, or just once if there is none. The thread count and the cache's
// memory hint outlive a single test, so tests that change them put them back.
class TestImageFilters : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void levelsTable_data();
    void levelsTable();
    void levelsOnFloat();
    void filtersRefuseMisfitDestination_data();
    void filtersRefuseMisfitDestination();
    void histogramBins_data();
    void histogramBins();
    void histogramMatchesAPlainCount_data();
    void histogramMatchesAPlainCount();
    void gaussianKernelSize_data();
    void gaussianKernelSize();
    void unsharpKernelSize_data();
    void unsharpKernelSize();
    void unchangedPixels_data();
    void unchangedPixels();
    void blurKeepsUniformColour();
    void unsharpThreadedMatchesDefinition_data();
    void unsharpThreadedMatchesDefinition();
    void plainAgainstTiled_data();
    void plainAgainstTiled();
    void copyWithLevelsIsCopyThenLevels_data();
    void copyWithLevelsIsCopyThenLevels();

private:
    // Holds the tile cache's swap folder. It is a member so that the folder exists for the whole
    // run; QTemporaryDir removes it, with its contents, when the test object goes.
    QTemporaryDir m_dir;
};

void TestImageFilters::initTestCase()
{
    // Test mode points QStandardPaths at separate locations, so the run does not touch the user's
    // own settings and cache folders.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName("tst_imagefilters");
    QVERIFY(m_dir.isValid());
    // Set before any test creates a tiled picture, so that tiles swapped out under a small memory
    // budget land in the temporary folder.
    TwTileCache::instance().setSwapFolderOverride(m_dir.path());
}

// The expected 8-bit numbers follow x = (i - black) / (256 - black) x 256 / white, then floor(256
// x^(1 / gamma) + 0.5), kept within 0..255. White therefore scales what is left after black is
// taken off; it is not the input that maps to 255. In 16 bits, black and white are multiplied by
// 256 and 65536 takes the place of 256.
void TestImageFilters::levelsTable_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("black");
    QTest::addColumn<float>("gamma");
    QTest::addColumn<int>("white");
    QTest::addColumn<float>("neutralRed");
    QTest::addColumn<QVector<int>>("inputs");
    QTest::addColumn<QVector<int>>("red");
    QTest::addColumn<QVector<int>>("green");

    // 128 shows the rounding: 128 x 256 / 255 = 128.502, plus 0.5, gives 129. 255 would come to
    // 256 and shows the upper clamp.
    const QVector<int> probes {0, 1, 128, 254, 255};
    QTest::newRow("neutral settings: i -> floor(256 i / 255 + 0.5), 128 -> 129")
        << 1 << 0 << 1.0f << 255 << 1.0f << probes << QVector<int> {0, 1, 129, 255, 255}
        << QVector<int> {0, 1, 129, 255, 255};
    // Input 21 gives 1 / 236 x 256 / 255 x 256 = 1.09, hence 1, and 128 gives 117.6, hence 118.
    QTest::newRow("black 20: everything up to 20 becomes 0")
        << 1 << 20 << 1.0f << 255 << 1.0f << QVector<int> {10, 20, 21, 128, 255}
        << QVector<int> {0, 0, 1, 118, 255} << QVector<int> {0, 0, 1, 118, 255};
    // The mean of the neutral colour is 2.5 / 3: red is multiplied by 5/3, green and blue by 5/6.
    QTest::newRow("neutral colour (0.5, 1, 1): red times 5/3, the others 5/6")
        << 1 << 0 << 1.0f << 255 << 0.5f << QVector<int> {0, 64, 128, 200}
        << QVector<int> {0, 107, 214, 255} << QVector<int> {0, 54, 107, 167};
    // Gamma enters as the exponent 1 / gamma, here a square root: 64 / 255 becomes 0.501, and 256
    // times that is 128.25, stored as 128.
    QTest::newRow("gamma 2 lifts the middle")
        << 1 << 0 << 2.0f << 255 << 1.0f << QVector<int> {0, 64, 128, 255}
        << QVector<int> {0, 128, 181, 255} << QVector<int> {0, 128, 181, 255};
    // Values that divided by zero are clamped: white at least black + 1, gamma at least 0.01.
    QTest::newRow("white 0 becomes 1")
        << 1 << 0 << 1.0f << 0 << 1.0f << QVector<int> {0, 1, 128, 255}
        << QVector<int> {0, 255, 255, 255} << QVector<int> {0, 255, 255, 255};
    // Input 201 gives 1 / 56 x 256 / 201 x 256 = 5.8, stored as 6, and 230 gives 174.7, stored as
    // 175. The adjusted white point itself is far from full brightness here, because white divides
    // only after the black step.
    QTest::newRow("black 200 above white 100: white becomes 201")
        << 1 << 200 << 1.0f << 100 << 1.0f << QVector<int> {150, 200, 201, 230, 255}
        << QVector<int> {0, 0, 6, 175, 255} << QVector<int> {0, 0, 6, 175, 255};
    // An exponent of 100 pushes nearly everything to 0: (250 / 255)^100 is 0.138, or 35.3 of 256,
    // while 128 vanishes. Only inputs close to 255 survive.
    QTest::newRow("gamma 0 becomes 0.01")
        << 1 << 0 << 0.0f << 255 << 1.0f << QVector<int> {0, 128, 250, 255}
        << QVector<int> {0, 0, 35, 255} << QVector<int> {0, 0, 35, 255};
    QTest::newRow("negative gamma as 0.01")
        << 1 << 0 << -3.0f << 255 << 1.0f << QVector<int> {128, 250} << QVector<int> {0, 35}
        << QVector<int> {0, 35};
    // Black has to stay below 255 to leave a range for the curve. With 254, the input 255 gives 1
    // / 2 x 256 / 255 x 256 = 128.5, plus 0.5, so the brightest input ends at 129 and not at 255.
    QTest::newRow("black 255 becomes 254")
        << 1 << 255 << 1.0f << 255 << 1.0f << QVector<int> {254, 255} << QVector<int> {0, 129}
        << QVector<int> {0, 129};
    // The same curve in finer steps: 32768 x 65536 / 65280 = 32896.5, plus 0.5, gives 32897.
    QTest::newRow("16-bit neutral settings")
        << 2 << 0 << 1.0f << 255 << 1.0f << QVector<int> {0, 256, 32768, 65535}
        << QVector<int> {0, 257, 32897, 65535} << QVector<int> {0, 257, 32897, 65535};
    // Black 20 stands for 20 x 256 = 5120 stored steps, so 5120 still maps to 0. 5376 lies 256
    // steps above it: 256 / 60416 x 65536 / 65280 x 65536 = 278.8, stored as 279.
    QTest::newRow("16-bit black on the 0..255 scale")
        << 2 << 20 << 1.0f << 255 << 1.0f << QVector<int> {5120, 5376, 65535}
        << QVector<int> {0, 279, 65535} << QVector<int> {0, 279, 65535};
}

// Puts each input into its own pixel, the same number in red, green and blue, so one call probes
// the whole curve. Only the red neutral varies between rows; green and blue both use 1.0, which is
// why blue is checked against the green column.
void TestImageFilters::levelsTable()
{
    QFETCH(int, depth);
    QFETCH(int, black);
    QFETCH(float, gamma);
    QFETCH(int, white);
    QFETCH(float, neutralRed);
    QFETCH(QVector<int>, inputs);
    QFETCH(QVector<int>, red);
    QFETCH(QVector<int>, green);

    TwImage source(inputs.size(), 1, depth, 0, 0, 0, 0);
    // Each pixel gets a different alpha, 77 + i, so an alpha that was run through the curve or
    // taken from a neighbour would show.
    for (int i = 0; i < inputs.size(); ++i)
        setStored(source, i, 0, inputs[i], inputs[i], inputs[i], 77 + i);
    TwImage destination(inputs.size(), 1, depth, 0, 0, 0, 0);
    QVERIFY(source.applyLevels(&destination, black, gamma, white, neutralRed, 1.0f, 1.0f, 0.0f));
    for (int i = 0; i < inputs.size(); ++i) {
        const uchar* p = destination.pixelPointer(i, 0, false);
        QCOMPARE(int(storedValue(p, depth, 0)), red[i]);
        QCOMPARE(int(storedValue(p, depth, 1)), green[i]);
        QCOMPARE(int(storedValue(p, depth, 2)), green[i]);
        QCOMPARE(int(storedValue(p, depth, 3)), 77 + i);  // alpha is copied
    }
}

// Compares neutral settings with the source and then raises the black point. The 256 / 255 factor
// seen in the integer tables must not appear here: it would move 0.5 by far more than the
// tolerance.
void TestImageFilters::levelsOnFloat()
{
    // Float pictures get the same curve on their display encoding: the neutral settings leave
    // them as they are, and a black point darkens the shadows to 0.
    TwImage source(3, 1, 4, 0, 0, 0, 0);
    setStored(source, 0, 0, 0.001, 0.2, 0.9, 0.5);
    setStored(source, 1, 0, 0.05, 0.5, 1.0, 1.0);
    setStored(source, 2, 0, 0.0, 0.01, 0.3, 0.0);
    TwImage same(3, 1, 4, 0, 0, 0, 0);
    QVERIFY(source.applyLevels(&same, 0, 1.0f, 255, 1, 1, 1, 0));
    for (int x = 0; x < 3; ++x) {
        const TwRgbaF a = source.pixelF(x, 0);
        const TwRgbaF b = same.pixelF(x, 0);
        // The curve works on an encoded value that is decoded again, so tiny rounding differences
        // in colour are allowed.
        QVERIFY(std::fabs(a.r - b.r) < 1e-5f && std::fabs(a.g - b.g) < 1e-5f
                && std::fabs(a.b - b.b) < 1e-5f);
        QCOMPARE(b.a, a.a);
    }
    TwImage darker(3, 1, 4, 0, 0, 0, 0);
    QVERIFY(source.applyLevels(&darker, 40, 1.0f, 255, 1, 1, 1, 0));
    // QCOMPARE on floats is relative, so against 0 even a minute remainder fails: the shadow must
    // be clamped to exactly 0.
    QCOMPARE(darker.pixelF(0, 0).r, 0.0f);  // 0.001 encodes to about 11 of 255: below 40
    QVERIFY(darker.pixelF(1, 0).g < 0.5f);
}

// The last row has the right width and depth, so being source and destination at once is the only
// ground for refusal.
void TestImageFilters::filtersRefuseMisfitDestination_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("itself");
    QTest::newRow("narrower destination") << 9 << 1 << false;
    QTest::newRow("wider destination") << 11 << 1 << false;
    QTest::newRow("the image itself") << 10 << 1 << true;
}

// Each filter must return false and must do so before writing. The other picture starts with a
// visible colour, and pixel (3, 3) is sampled before and after the five calls to notice a write.
void TestImageFilters::filtersRefuseMisfitDestination()
{
    QFETCH(int, width);
    QFETCH(int, depth);
    QFETCH(bool, itself);
    std::unique_ptr<TwImage> source = makeNoise(10, 6, 1);
    TwImage other(width, 6, depth, 0.1f, 0.2f, 0.3f, 1.0f);
    TwImage* destination = itself ? source.get() : &other;
    const quint32 before = destination->pixel(3, 3);
    QVERIFY(!source->applyLevels(destination, 0, 1, 255, 1, 1, 1, 0));
    QVERIFY(!source->sharpen(destination, 1));
    QVERIFY(!source->gaussianBlur(destination, 1));
    QVERIFY(!source->unsharpMask(destination, 1, 1, 0));
    QVERIFY(!source->unsharpMaskThreaded(destination, 1, 1, 0));
    QCOMPARE(destination->pixel(3, 3), before);
    // Levels write stored values: a destination of another depth does not fit either.
    TwImage sixteen(10, 6, 2, 0, 0, 0, 0);
    QVERIFY(!source->applyLevels(&sixteen, 0, 1, 255, 1, 1, 1, 0));
    QVERIFY(!source->applyLevels(nullptr, 0, 1, 255, 1, 1, 1, 0));
}

// Each row gives the stored channels of one pixel and the bin that each channel must fall into.
void TestImageFilters::histogramBins_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QVector<double>>("pixel");
    QTest::addColumn<QVector<int>>("bins");

    QTest::newRow("8-bit: the values")
        << 1 << QVector<double> {10, 20, 30, 40} << QVector<int> {10, 20, 30, 40};
    // The bin is the value divided by 256, rounded down: 65535 gives 255, 256 gives 1, and 255
    // still belongs to bin 0.
    QTest::newRow("16-bit (65535, 256, 255, 0): high bytes")
        << 2 << QVector<double> {65535, 256, 255, 0} << QVector<int> {255, 1, 0, 0};
    // 0.5^(1 / 2.2) is 0.7297, times 255 is 186.1, so bin 186. Values below 0 go to the first bin
    // and values above 1 to the last.
    QTest::newRow("float: display encoding, alpha too, clamped")
        << 4 << QVector<double> {1.0, 0.5, -0.2, 2.0} << QVector<int> {255, 186, 0, 255};
    // The encoding stretches the shadows: 0.0001 becomes 0.0152, or 3.9 of 255, and rounds to bin
    // 4, while 1e-9 stays at 0.02 and falls into bin 0.
    QTest::newRow("float: 0 and tiny")
        << 4 << QVector<double> {0.0, 1e-9, 0.0001, 0.999} << QVector<int> {0, 0, 4, 255};
}

// All six pixels are alike, so each channel has one bin holding 6 and 255 bins holding 0.
void TestImageFilters::histogramBins()
{
    QFETCH(int, depth);
    QFETCH(QVector<double>, pixel);
    QFETCH(QVector<int>, bins);
    TwImage image(3, 2, depth, 0, 0, 0, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            setStored(image, x, y, pixel[0], pixel[1], pixel[2], pixel[3]);
    int counts[1024];
    // Filled with -1 so that a bin the histogram leaves unwritten does not pass for a count of 0.
    std::fill(counts, counts + 1024, -1);
    QVERIFY(image.histogram(counts));
    for (int c = 0; c < 4; ++c) {
        for (int bin = 0; bin < 256; ++bin)
            QCOMPARE(counts[c * 256 + bin], bin == bins[c] ? 6 : 0);
    }
}

void TestImageFilters::histogramMatchesAPlainCount_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("threads");
    // Odd widths leave a lone pixel at the end of each run; the large pictures are counted by
    // the workers, with a row count that does not divide among them.
    for (const int depth : {1, 2, 4}) {
        const QString bits = depth == 4 ? QStringLiteral("float") : QStringLiteral("%1-bit").arg(depth * 8);
        QTest::newRow(qPrintable(bits + QStringLiteral(", small, odd width"))) << depth << 37 << 11 << 3;
        QTest::newRow(qPrintable(bits + QStringLiteral(", large, three workers"))) << depth << 1031 << 263 << 3;
        QTest::newRow(qPrintable(bits + QStringLiteral(", large, one worker"))) << depth << 1031 << 263 << 1;
    }
    // With one column, each row consists of nothing but the lone last pixel.
    QTest::newRow("8-bit, one column, many rows") << 1 << 1 << 300000 << 4;
}

// Counts the bins one pixel at a time and demands the same 1024 numbers from the histogram,
// whatever the number of workers.
void TestImageFilters::histogramMatchesAPlainCount()
{
    QFETCH(int, depth);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, threads);
    std::unique_ptr<TwImage> image = makeNoise(width, height, depth, 17);
    // Flat stretches as well, where neighbours share their level.
    for (int x = 0; x < width / 3; ++x)
        setStored(*image, x, height / 2, 0, 0, 0, 0);
    // Four blocks of 256 bins, one per channel in stored order; channel c at a given level sits at
    // c x 256 + level.
    std::vector<int> expected(1024, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uchar* p = image->pixelPointer(x, y, false);
            for (int c = 0; c < 4; ++c) {
                int level = 0;
                if (depth == 1) {
                    level = p[c];
                } else if (depth == 2) {
                    level = reinterpret_cast<const quint16*>(p)[c] / 256;
                } else {
                    const float t = std::pow(reinterpret_cast<const float*>(p)[c], 1.0f / 2.2f) * 255.0f;
                    // The upper test comes first so that rounding cannot produce bin 256. Writing
                    // !(t > 0) instead of t <= 0 also sends a NaN to bin 0 and keeps it away from
                    // the integer cast.
                    level = t >= 255.0f ? 255 : !(t > 0.0f) ? 0 : int(std::floor(t + 0.5f));
                }
                ++expected[size_t(c * 256 + level)];
            }
        }
    }
    // The thread count applies beyond this picture. It is set back to 0 before the result is
    // checked, because a failing QVERIFY leaves the function at once and later tests would inherit
    // the count.
    setImageThreadCount(threads);
    int counts[1024];
    std::fill(counts, counts + 1024, -1);
    const bool ok = image->histogram(counts);
    setImageThreadCount(0);
    QVERIFY(ok);
    for (int bin = 0; bin < 1024; ++bin)
        QCOMPARE(counts[bin], expected[size_t(bin)]);
}

// The size is ceil(2 x radius) + 1, raised by one if even, so that there is a centre weight. For
// 2.6 that is ceil(5.2) + 1 = 7. A negative radius would give a size below 1 and is treated like
// 0.
void TestImageFilters::gaussianKernelSize_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<int>("size");
    QTest::newRow("1.2: ceil(2.4) + 1 = 4, made odd") << 1.2f << 5;
    QTest::newRow("1: 3") << 1.0f << 3;
    QTest::newRow("0.5: 2, made odd") << 0.5f << 3;
    QTest::newRow("2.6: 7") << 2.6f << 7;
    QTest::newRow("0: the single weight") << 0.0f << 1;
    QTest::newRow("negative: the single weight") << -2.0f << 1;
}

// The kernel is a full n x n square stored row by row, and its size also comes back through the
// pointer. The weights must add up to 1, or the blur would change the overall brightness.
void TestImageFilters::gaussianKernelSize()
{
    QFETCH(float, radius);
    QFETCH(int, size);
    int n = 0;
    const std::vector<float> kernel = gaussianKernel(radius, &n);
    QCOMPARE(n, size);
    QCOMPARE(int(kernel.size()), size * size);
    double sum = 0.0;
    for (float w : kernel)
        sum += w;
    QVERIFY(std::fabs(sum - 1.0) < 1e-5);
    // Symmetric, largest in the centre.
    const int half = n / 2;
    // Comparing (i, j) with (j, i) checks that the blur treats rows and columns alike.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            QCOMPARE(kernel[size_t(i * n + j)], kernel[size_t(j * n + i)]);
            QVERIFY(kernel[size_t(i * n + j)] <= kernel[size_t(half * n + half)]);
        }
    }
}

// Here b is radius + 1 and the size is ceil(2b) + 1, made odd. Radius 0 therefore still gives
// three weights, unlike the Gaussian blur's kernel, which shrinks to one.
void TestImageFilters::unsharpKernelSize_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<int>("size");
    QTest::newRow("1: b = 2, size 5") << 1.0f << 5;
    QTest::newRow("1.2: b = 2.2, ceil(4.4) + 1 = 6, made odd") << 1.2f << 7;
    QTest::newRow("0: b = 1, size 3") << 0.0f << 3;
    QTest::newRow("4: b = 5, size 11") << 4.0f << 11;
}

// This kernel is a single line of weights, used once down and once across, so its length is the
// size itself and not the square of it.
void TestImageFilters::unsharpKernelSize()
{
    QFETCH(float, radius);
    QFETCH(int, size);
    const std::vector<float> kernel = unsharpMaskKernel(radius);
    QCOMPARE(int(kernel.size()), size);
    double sum = 0.0;
    for (float w : kernel)
        sum += w;
    QVERIFY(std::fabs(sum - 1.0) < 1e-5);
    const int half = size / 2;
    // exp(-(3i / b)^2 / 2) relative to the centre.
    const float b = radius + 1.0f;
    // Dividing by the centre weight cancels the normalisation and leaves the bare curve. For
    // radius 1, b is 2: one step from the centre t is 1.5 and the ratio 0.325, two steps away t is
    // 3 and the ratio 0.011.
    for (int i = 0; i < size; ++i) {
        QCOMPARE(kernel[size_t(i)], kernel[size_t(size - 1 - i)]);
        const float t = 3.0f * float(i - half) / b;
        QVERIFY(std::fabs(kernel[size_t(i)] / kernel[size_t(half)] - std::exp(-t * t / 2.0f))
                < 1e-5f);
    }
}

// The filter number selects the case in the test's switch: 0 sharpen, 1 unsharp mask, 2 its
// threaded form.
void TestImageFilters::unchangedPixels_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("depth");
    QTest::newRow("sharpen with amount 0, 8-bit") << 0 << 1;
    QTest::newRow("sharpen with amount 0, 16-bit") << 0 << 2;
    // With amount 0.5 and colours within 0..1, the mean difference times amount is at most 0.5. A
    // threshold of 0.6 is out of its reach, so no pixel may be sharpened.
    QTest::newRow("unsharp mask, threshold above amount") << 1 << 1;
    QTest::newRow("threaded unsharp mask, threshold above amount") << 2 << 1;
    QTest::newRow("threaded unsharp mask, threshold above amount, 16-bit") << 2 << 2;
}

void TestImageFilters::unchangedPixels()
{
    QFETCH(int, filter);
    QFETCH(int, depth);
    // The colour goes through linear light and back unchanged; alpha goes in at 1/256 or
    // 1/65536 and out at 255 or 65535 steps: a becomes floor(a x 256 / 255 + 0.5) in 8 bits,
    // 128 becomes 129 (16-bit likewise).
    std::unique_ptr<TwImage> source = makeNoise(40, 30, depth);
    // Plants one pixel with a known middle alpha in the noise, for the literal check at the end.
    setStored(*source, 5, 5, 10, 20, 30, depth == 1 ? 128 : 32768);
    TwImage destination(40, 30, depth, 0, 0, 0, 0);
    switch (filter) {
    case 0: QVERIFY(source->sharpen(&destination, 0.0f)); break;
    case 1: QVERIFY(source->unsharpMask(&destination, 0.5f, 1.5f, 0.6f)); break;
    default: QVERIFY(source->unsharpMaskThreaded(&destination, 0.5f, 1.5f, 0.6f)); break;
    }
    const float max = depth == 1 ? 255.0f : 65535.0f;
    const float scale = depth == 1 ? 256.0f : 65536.0f;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const uchar* s = source->pixelPointer(x, y, false);
            const uchar* d = destination.pixelPointer(x, y, false);
            for (int c = 0; c < 3; ++c)
                QCOMPARE(storedValue(d, depth, c), storedValue(s, depth, c));
            // In single precision, as the filter computes it.
            const float alpha = float(storedValue(s, depth, 3)) / max;
            // Only sharpen shifts alpha by this rounding; both unsharp masks must keep the stored
            // number. In 16 bits, 32768 becomes 32768.5 + 0.5 = 32769. The minimum holds full
            // alpha at the largest stored value, since 255 would otherwise come out as 256.
            const double expectedAlpha = (filter == 0)
                                             ? std::min(max, std::floor(alpha * scale + 0.5f))
                                             : storedValue(s, depth, 3);
            QCOMPARE(storedValue(d, depth, 3), expectedAlpha);
        }
    }
    // A fixed number beside the formula above, so that an error in the formula itself would not go
    // unnoticed.
    if (filter == 0 && depth == 1)
        QCOMPARE(destination.pixelPointer(5, 5, false)[3], uchar(129));
}

void TestImageFilters::blurKeepsUniformColour()
{
    // The kernel is cut at the border and divided by what remains: a uniform picture stays.
    TwImage source(20, 15, 1, 0.3f, 0.6f, 0.9f, 1.0f);
    TwImage destination(20, 15, 1, 0, 0, 0, 0);
    // Radius 2 gives a 5 x 5 kernel, so the two outermost rows and columns are computed with part
    // of the kernel missing.
    QVERIFY(source.gaussianBlur(&destination, 2.0f));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            QCOMPARE(destination.pixel(x, y), source.pixel(x, y) | 0xff000000u);
    // A single bright pixel spreads evenly around.
    TwImage dot(9, 9, 4, 0, 0, 0, 1);
    dot.setPixelF(4, 4, 1, 1, 1, 1);
    TwImage blurred(9, 9, 4, 0, 0, 0, 0);
    // Radius 1.2 gives five weights across, reaching two pixels from the centre. Pixels (3, 4),
    // (5, 4) and (4, 3) are all one step from the dot and must be equal, while (1, 4) is three
    // steps away and must get nothing.
    QVERIFY(dot.gaussianBlur(&blurred, 1.2f));
    QVERIFY(blurred.pixelF(4, 4).r < 1.0f);
    QCOMPARE(blurred.pixelF(3, 4).r, blurred.pixelF(5, 4).r);
    QCOMPARE(blurred.pixelF(4, 3).r, blurred.pixelF(3, 4).r);
    QCOMPARE(blurred.pixelF(1, 4).r, 0.0f);  // outside the 5 x 5 kernel
}

// The tolerances allow for rounding in two separate calculations: 1 and 2 for the integer depths,
// 1e-4 for float. Rows with a threshold exercise both branches of the mask.
void TestImageFilters::unsharpThreadedMatchesDefinition_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<float>("radius");
    QTest::addColumn<float>("threshold");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("8-bit, radius 1.2, no threshold") << 1 << 1.2f << 0.0f << 1.0;
    QTest::newRow("8-bit, radius 3, threshold 0.02") << 1 << 3.0f << 0.02f << 1.0;
    QTest::newRow("16-bit, radius 1") << 2 << 1.0f << 0.0f << 2.0;
    QTest::newRow("float, radius 2") << 4 << 2.0f << 0.01f << 1e-4;
}

void TestImageFilters::unsharpThreadedMatchesDefinition()
{
    QFETCH(int, depth);
    QFETCH(float, radius);
    QFETCH(float, threshold);
    QFETCH(double, tolerance);
    // The longest kernel here, for radius 3, has 9 weights, so on 57 x 43 pixels there are both
    // border pixels with a cut window and plenty with a full one.
    std::unique_ptr<TwImage> source = makeNoise(57, 43, depth, 9);
    std::unique_ptr<TwImage> expected = unsharpByDefinition(*source, 0.8f, radius, threshold);
    TwImage destination(57, 43, depth, 0, 0, 0, 0);
    QVERIFY(source->unsharpMaskThreaded(&destination, 0.8f, radius, threshold));
    COMPARE_IMAGES(destination, *expected, tolerance);
}

void TestImageFilters::plainAgainstTiled_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("depth");
    // The position in this list is the filter number, so the order must match the cases in
    // plainAgainstTiled; otherwise rows would carry the wrong name.
    const char* names[] = {
        "levels", "histogram", "sharpen", "unsharp mask", "threaded unsharp mask", "gaussian blur"};
    for (int f = 0; f < 6; ++f) {
        QTest::newRow(qPrintable(QString("%1, 8-bit").arg(names[f]))) << f << 1;
        QTest::newRow(qPrintable(QString("%1, 16-bit").arg(names[f]))) << f << 2;
    }
    QTest::newRow("levels, float") << 0 << 4;
    QTest::newRow("histogram, float") << 1 << 4;
}

// Runs a filter on a plain picture for the reference, then on a tiled copy of the same pixels,
// writing to a tiled and to a plain destination. The results must agree exactly, since the way
// pixels are stored must not affect the arithmetic.
void TestImageFilters::plainAgainstTiled()
{
    QFETCH(int, filter);
    QFETCH(int, depth);
    // Across tile edges both ways, partial tiles at the ends, a budget of a few tiles so that
    // tiles are evicted and reloaded while the filter runs.
    const int width = 530;
    const int height = filter == 5 || filter == 3 ? 270 : 600;
    std::unique_ptr<TwImage> plain = makeNoise(width, height, depth, 4);
    // Gives the six filters one signature so the same call serves reference and tiled runs. The
    // histogram ignores the destination and the others ignore the counts.
    auto run = [&](TwImage* source, TwImage* destination, int* counts) {
        switch (filter) {
        case 0: return source->applyLevels(destination, 12, 1.3f, 240, 0.9f, 1.0f, 1.1f, 0);
        case 1: return source->histogram(counts);
        case 2: return source->sharpen(destination, 0.7f);
        case 3: return source->unsharpMask(destination, 0.6f, 1.0f, 0.01f);
        case 4: return source->unsharpMaskThreaded(destination, 0.6f, 1.2f, 0.01f);
        default: return source->gaussianBlur(destination, 1.5f);
        }
    };
    TwImage expected(width, height, depth, 0, 0, 0, 0);
    int expectedCounts[1024];
    QVERIFY(run(plain.get(), &expected, expectedCounts));

    TwTileCache& cache = TwTileCache::instance();
    const int hint = cache.memoryHint();
    // The hint grows with the bytes per channel, so the budget holds about as many tiles at each
    // depth. The former hint is put back at the end, as the cache is shared by all tests.
    cache.setMemoryHint(3 * depth);
    std::unique_ptr<TwImage> tiledSource = makeImage(true, width, height, depth);
    copyPixels(plain.get(), tiledSource.get());
    for (bool tiledDestination : {true, false}) {
        std::unique_ptr<TwImage> destination = makeImage(tiledDestination, width, height, depth);
        int counts[1024];
        QVERIFY(run(tiledSource.get(), destination.get(), counts));
        // Asked separately from the filter's return value, so that a tile that failed during the
        // run is reported as such and not as a puzzling pixel difference.
        QVERIFY(!hasTileFailure(tiledSource.get()));
        QVERIFY(!hasTileFailure(destination.get()));
        // A histogram writes no picture, so a second round with another kind of destination would
        // only repeat the first.
        if (filter == 1) {
            QVERIFY(std::equal(counts, counts + 1024, expectedCounts));
            break;
        }
        std::unique_ptr<TwImage> result = plainCopy(destination.get());
        COMPARE_IMAGES(*result, expected, 0.0);
    }
    cache.setMemoryHint(hint);
}

// The source is 700 x 500. The second region overhangs it on all four sides, by 35, 20, 55 and 40
// pixels; the third has 300 columns and 7 rows of background; the last starts at x = 800, so it
// contains background alone.
void TestImageFilters::copyWithLevelsIsCopyThenLevels_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("tiledSource");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<QVector<double>>("background");

    const QVector<double> colour = {0.2, 0.6, 1.0, 1.0};
    const QVector<double> transparent = {0, 0, 0, 0};
    for (int depth : {1, 2, 4}) {
        for (bool tiled : {false, true}) {
            const QString kind =
                QString("%1-bit%2").arg(depth * 8).arg(tiled ? ", tiled source" : "");
            QTest::newRow(qPrintable("inside, " + kind))
                << depth << tiled << QRect(40, 30, 600, 420) << colour;
            QTest::newRow(qPrintable("over every edge, " + kind))
                << depth << tiled << QRect(-35, -20, 790, 560) << colour;
            QTest::newRow(qPrintable("left and above, transparent, " + kind))
                << depth << tiled << QRect(-300, -7, 600, 500) << transparent;
            QTest::newRow(qPrintable("wholly outside, " + kind))
                << depth << tiled << QRect(800, 10, 300, 200) << colour;
        }
    }
}

// Does the work in two steps, copy and then levels, and requires copyWithLevels to give the same
// pixels in one. As the levels run over the whole copy, the background colour goes through the
// curve as well, and the combined call must do the same.
void TestImageFilters::copyWithLevelsIsCopyThenLevels()
{
    QFETCH(int, depth);
    QFETCH(bool, tiledSource);
    QFETCH(QRect, region);
    QFETCH(QVector<double>, background);
    // Large enough for the copy to run on the pool's workers.
    std::unique_ptr<TwImage> plain = makeNoise(700, 500, depth, 9);
    std::unique_ptr<TwImage> source = makeImage(tiledSource, 700, 500, depth);
    copyPixels(plain.get(), source.get());
    const TwRgbaF fill {float(background[0]), float(background[1]), float(background[2]),
                        float(background[3])};
    TwLevelsSettings levels;
    levels.black = 12;
    levels.gamma = 1.3f;
    levels.white = 240;
    levels.red = 0.9f;
    levels.green = 1.0f;
    levels.blue = 1.1f;

    // The copy comes back as a raw pointer that the caller has to delete, so it is wrapped at
    // once.
    std::unique_ptr<TwImage> copied(source->copy(region.x(), region.y(), region.width(),
                                                 region.height(), fill.r, fill.g, fill.b, fill.a));
    QVERIFY(copied && !copied->isEmpty());
    // Has the region's size and the source's depth, because applyLevels refuses a destination that
    // differs in either.
    TwImage expected(region.width(), region.height(), depth, 0, 0, 0, -1);
    QVERIFY(copied->applyLevels(&expected, levels.black, levels.gamma, levels.white, levels.red,
                                levels.green, levels.blue, 0));
    std::unique_ptr<TwImage> result(source->copyWithLevels(region.x(), region.y(), region.width(),
                                                           region.height(), fill, levels));
    // The result must be a plain picture even when the source is tiled.
    QVERIFY(result && !result->isTiled());
    QCOMPARE(result->width(), region.width());
    QCOMPARE(result->height(), region.height());
    COMPARE_IMAGES(*result, expected, 0.0);
    QVERIFY(!hasTileFailure(source.get()));
}

QTEST_GUILESS_MAIN(TestImageFilters)
#include "tst_imagefilters.moc"
