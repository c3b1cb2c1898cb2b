// Weighted sampling and resampling: the sampling rules (window at the border, alpha weighting,
// convolution at a corner), the factor and border rules of the two-pass scaling, the filtered
// scaling against its per-pixel definition, point scaling and transformation, cancel in the
// middle of scaling, and plain against tiled images, also with tiles evicted while the workers
// read them.
#include "spindora/core/TwSettingsStore.h"
#include "TwImageCompareSupport.h"

#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageRegion.h"
#include "spindora/image/TwResample.h"
#include "spindora/image/TwResampleFilter.h"
#include "spindora/image/TwTileCache.h"
#include "spindora/image/TwTiledImage.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using namespace TwImageCompare;

namespace {

// A picture with smooth gradients, a hard edge and noise, in any depth; alpha varies when
// withAlpha.
std::unique_ptr<TwImage> makePicture(int width, int height, int depth, bool withAlpha,
                                     unsigned seed = 7)
{
    // The depth is given in bytes per channel: 1 for 8-bit, 2 for 16-bit, 4 for float. The same
    // holds for every depth value in these tests.
    auto image = std::make_unique<TwImage>(width, height, depth, 0, 0, 0, 0);
    // A fixed seed makes the noise repeatable, so two calls with equal arguments give the same
    // picture. The draws are taken in the order r, g, b for each pixel; changing that order
    // changes every picture made here.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Splits the width into thirds: dark, bright, dark. With a width of 300, x = 100 to
            // 199 gives 1 % 2 and so 0.8, the rest 0.1. The max keeps the division valid for a
            // zero width.
            const float edge = (x * 3 / std::max(1, width)) % 2 ? 0.8f : 0.1f;
            const float r = std::clamp(float(x) / width + noise(random), 0.0f, 0.99f);
            const float g = std::clamp(float(y) / height + noise(random), 0.0f, 0.99f);
            const float b = std::clamp(edge + noise(random), 0.0f, 0.99f);
            const float a =
                withAlpha ? std::clamp(0.5f + 0.5f * std::sin(x * 0.1f + y * 0.07f), 0.0f, 0.99f)
                          : 0.999f;
            // Squaring darkens the linear values, so the bright third sits near 0.64 instead of
            // 0.8. Alpha is stored as computed; the clamp keeps every channel just below 1.
            image->setPixelLinear(x, y, r * r, g * g, b * b, a);
        }
    }
    return image;
}

std::unique_ptr<TwTiledImage> tiledCopy(TwImage* plain)
{
    auto tiled = std::make_unique<TwTiledImage>();
    // A tiled image is filled through create, which can fail. QTest::qFail records the failure
    // directly because QVERIFY contains a plain return and would not compile in a function that
    // returns a value.
    if (!tiled->create(plain->width(), plain->height(), plain->bytesPerChannel(), 0, 0, 0, 0))
        QTest::qFail("the test picture could not be created", __FILE__, __LINE__);
    copyPixels(plain, tiled.get());
    return tiled;
}

// Brings a tiled or plain result into plain memory at the same size and depth, so a comparison
// reads it without going through the tiles again.
std::unique_ptr<TwImage> plainCopy(TwImage* image)
{
    auto plain = std::make_unique<TwImage>(image->width(), image->height(),
                                           image->bytesPerChannel(), 0, 0, 0, 0);
    copyPixels(image, plain.get());
    return plain;
}

// Keeps every error message in order of arrival, so a test can check both the text and that it was
// reported exactly once.
class RecordingProgress : public TwProgress {
public:
    QStringList errors;
    void error(const QString& message) override { errors.append(message); }
};

// Cancels from inside the progress report itself, so the cancel comes at a known point of the work
// and needs no timer or second thread.
class CancellingProgress : public TwProgress {
public:
    // The comparison is strict: with 0, a report of 0 lets the work go on and the first positive
    // value cancels it.
    int cancelAbove = 0;
    void setValue(int value) override
    {
        TwProgress::setValue(value);
        if (value > cancelAbove)
            setCancelled(true);
    }
};

// A plain image that takes a millisecond for every region it locks.
class SlowImage : public TwImage {
public:
    using TwImage::TwImage;
    // The region is ignored, so the cost depends on the number of lock calls alone and not on how
    // many pixels each one covers.
    void lockRegion(int, int, int, int) override { QThread::usleep(1000); }
};

// The definition of scaled, pixel by pixel through sampleSeparable.
std::unique_ptr<TwImage> scaledByDefinition(TwImage& source, int dw, int dh)
{
    // The result takes the depth of the source, so both sides of a comparison are rounded to the
    // same stored steps.
    auto result = std::make_unique<TwImage>(dw, dh, source.bytesPerChannel(), 0, 0, 0, 0);
    const float support = source.support();
    const ResampleKernel kernel = source.kernel();
    const int sw = source.width();
    const int sh = source.height();
    // When the picture shrinks, the kernel reaches further into the source by the factor sw / dw.
    // Going from 80 to 20 pixels multiplies the support by 4; when enlarging, it stays as it is.
    const int rx = int(std::floor(dw < sw ? support * sw / dw : support));
    const int ry = int(std::floor(dh < sh ? support * sh / dh : support));
    // Two taps more than twice the radius, because the window starts at a rounded-up position and
    // must still cover the far side for any fractional centre.
    const int tapsX = 2 * rx + 2;
    const int tapsY = 2 * ry + 2;
    // The counterpart of the wider radius: distances are shrunk before they reach the kernel. From
    // 80 to 20 the scale is 0.25, so a pixel 4 away counts as 1 away. The limit of 1 keeps the
    // kernel at its own width when enlarging.
    const float scaleX = std::min(float(dw) / sw, 1.0f);
    const float scaleY = std::min(float(dh) / sh, 1.0f);
    std::vector<float> wx(static_cast<size_t>(tapsX));
    std::vector<float> wy(static_cast<size_t>(tapsY));
    for (int y = 0; y < dh; ++y) {
        // Position of the destination row in the source, computed in double and only then narrowed
        // to float. For 60 rows to 15, row 1 lies at 4.0.
        const float cy = float(double(y) * sh / dh);
        // Tap k belongs to source row ceil(cy - ry) + k, the same start that is passed to
        // sampleSeparable below; the two must agree or every weight lands on the wrong row. With
        // cy = 2.5 and ry = 3 the first tap is row 0 at a distance of 0 - 2.5 - 0.5 = -3. These
        // weights serve the whole destination row.
        for (int k = 0; k < tapsY; ++k)
            wy[size_t(k)] = kernel((std::ceil(k + cy - ry) - cy - 0.5f) * scaleY, support);
        for (int i = 0; i < dw; ++i) {
            const float c = float(double(i) * sw / dw);
            for (int k = 0; k < tapsX; ++k)
                wx[size_t(k)] = kernel((std::ceil(k + c - rx) - c - 0.5f) * scaleX, support);
            // Passing false divides by the weight of the taps inside the picture, so pixels at the
            // border do not fade out.
            const TwRgbaF v =
                source.sampleSeparable(int(std::ceil(c - rx)), int(std::ceil(cy - ry)), tapsX,
                                       tapsY, wx.data(), wy.data(), false, nullptr);
            result->setPixelLinear(i, y, v.r, v.g, v.b, v.a);
        }
    }
    return result;
}

// The horizontal pass of the two-pass scaling of a one-row float picture, in doubles, with a
// given factor: what scaleImage must give for that row.
std::vector<double> twoPassRow(const std::vector<double>& row, int dw, double factor,
                               ResampleKernel kernel, float support)
{
    const int sw = int(row.size());
    // The radius follows the factor handed in, not sw / dw. That lets the caller compute the row
    // for a right and a wrong factor from the same code.
    const int rx = int(std::floor(factor * support));
    std::vector<double> out(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) {
        // Centre of the destination pixel in source coordinates. From 1000 to 400 pixels, x = 0
        // gives 0.5 * 1000 / 400 = 1.25.
        const double cx = (x + 0.5) * sw / dw;
        // The window is cut at both ends of the row instead of repeating border pixels. With cx =
        // 1.25 and rx = 6 it would begin at -5, so it begins at 0.
        const int first = std::max(0, int(std::floor(cx - rx)));
        const int last = std::min(sw - 1, int(std::ceil(cx + rx)));
        double sum = 0.0;
        double value = 0.0;
        for (int m = first; m <= last; ++m) {
            // Distance between the centres of the source and destination pixel, in units of the
            // factor. For cx = 1.25, m = 0 and factor 2 this is (0 - 0.75) / 2 = -0.375.
            const double w = kernel(float((m - (cx - 0.5)) / factor), support);
            sum += w;
            value += w * row[size_t(m)];
        }
        // Dividing by the weights actually used makes up for the part cut off at the border. A sum
        // that is not positive is left undivided.
        out[size_t(x)] = sum > 0.0 ? value / sum : value;
    }
    return out;
}

}  // namespace

// Each slot with a matching _data slot runs once per row of its table. The slots share one process
// and the single TwTileCache instance, so a test that changes the cache must leave it usable for
// the next one.
class TestResample : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void linearEncoderMatchesPower_data();
    void linearEncoderMatchesPower();
    void sampleSeparableWindow_data();
    void sampleSeparableWindow();
    void convolveAtCorner();
    void sampleFilteredAtPixelCentre();
    void scaledMatchesDefinition_data();
    void scaledMatchesDefinition();
    void scaledKeepsUniformColour_data();
    void scaledKeepsUniformColour();
    void twoPassFactorRule_data();
    void twoPassFactorRule();
    void twoPassThreadedAndNot();
    void fastScaleDuplicates_data();
    void fastScaleDuplicates();
    void refusesEmptySource_data();
    void refusesEmptySource();
    void transformShiftsAndCopies_data();
    void transformShiftsAndCopies();
    void transformEmptyDestination();
    void cancelInTheMiddleOfScaled();
    void plainAgainstTiled_data();
    void plainAgainstTiled();
    void tiledUnderSmallBudget();
    void tileFailureFailsTheOperation_data();
    void tileFailureFailsTheOperation();

private:
    // Holds the settings and the swap files of the run; the folder and its contents are removed
    // when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestResample::initTestCase()
{
    // Redirects the standard locations to test folders, so the run does not touch the files of a
    // real user.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("SpindoraTests");
    QCoreApplication::setApplicationName("tst_resample");
    QVERIFY(m_dir.isValid());
    useSettingsFormat();
    // QSettings takes up a new path only for objects created afterwards, so this has to come
    // before the tests use any settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath("settings"));
    TwTileCache::instance().setSwapFolderOverride(m_dir.filePath("swap"));
}

void TestResample::cleanup()
{
    // Runs after every test, also after one that returned early from a failed check. Two tests
    // lower the memory hint to 4 on the shared cache, and without this the later ones would
    // inherit it.
    TwTileCache::instance().setMemoryHint(TwTileCache::defaultMemoryHint());
}

void TestResample::linearEncoderMatchesPower_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("8-bit") << 1;
    QTest::newRow("16-bit") << 2;
}

void TestResample::linearEncoderMatchesPower()
{
    QFETCH(int, depth);
    // Every table value goes back to itself, and arbitrary values encode as the power law
    // through setPixelLinearNoLock does.
    TwImage image(1, 1, depth, 0, 0, 0, 0);
    const TwLinearEncoder& encoder = TwLinearEncoder::forDepth(depth);
    // One entry for each value a channel can store, so the loop below covers the full range and
    // demands an exact round trip.
    const int entries = depth == 1 ? 256 : 65536;
    for (int i = 0; i < entries; ++i)
        QCOMPARE(encoder.encode(image.linearTable()[i]), quint32(i));
    std::mt19937 random(3);
    // Reaches past both ends of 0 to 1, so the two encoders must also agree on input that is out
    // of range.
    std::uniform_real_distribution<float> values(-0.1f, 1.1f);
    // Very dark values need their own source: among 150000 draws spread over a range of 1.2, only
    // about a dozen would fall between 0 and 1e-4. Every fourth value comes from here.
    std::uniform_real_distribution<float> small(0.0f, 1e-4f);
    uchar fast[16];
    for (int i = 0; i < 200000; ++i) {
        const float c = i % 4 == 0 ? small(random) : values(random);
        image.setPixelLinearNoLock(0, 0, c, c, c, c);
        writeLinearPixel(fast, depth, c, c, c, c);
        // The fast encoder must give the same bytes as the slow path, not merely close ones. Four
        // channels of the given depth are compared: 4 bytes or 8.
        QVERIFY2(std::memcmp(fast, image.pixelPointer(0, 0, false), size_t(4 * depth)) == 0,
                 qPrintable(QString::number(double(c), 'g', 10)));
    }
}

void TestResample::sampleSeparableWindow_data()
{
    QTest::addColumn<int>("x0");
    QTest::addColumn<bool>("normalizeToKernel");
    QTest::addColumn<bool>("transparentLeft");
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("alpha");

    // A 4 x 4 picture: left half red, right half green, opaque; the window is 4 x 4 with even
    // weights. Linear values: red and green 1.0 in their halves.
    QTest::newRow("inside: the mean of all") << 0 << false << false << 0.5 << 0.5 << 1.0;
    // The window covers columns 2 to 5, of which 2 and 3 exist and are green. Their weight of 0.5
    // is also the divisor, so green and alpha both come back to 1.
    QTest::newRow("half outside: the mean of the inside, full alpha")
        << 2 << false << false << 0.0 << 1.0 << 1.0;
    // Same window, but the divisor is the full kernel weight of 1, so alpha is 0.5. The colour is
    // divided by the alpha gathered and stays pure green.
    QTest::newRow("half outside, normalised to the kernel: half alpha")
        << 2 << true << false << 0.0 << 1.0 << 0.5;
    QTest::newRow("half outside on the left") << -2 << false << false << 1.0 << 0.0 << 1.0;
    // The left half still counts in the mean of alpha, which is 0.5, but its red has weight zero.
    // Without alpha weighting the result would be a mix of red and green.
    QTest::newRow("transparent red half lends no tint") << 0 << false << true << 0.0 << 1.0 << 0.5;
    QTest::newRow("wholly outside: nothing") << 4 << false << false << 0.0 << 0.0 << 0.0;
}

void TestResample::sampleSeparableWindow()
{
    QFETCH(int, x0);
    QFETCH(bool, normalizeToKernel);
    QFETCH(bool, transparentLeft);
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, alpha);

    TwImage image(4, 4, 1, 0, 0, 0, 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // The pixels are written as raw bytes in the order red, green, blue, alpha. Only 0 and
            // 255 are used, so the expected values are exact whatever the encoding between them.
            uchar* p = image.pixelPointer(x, y, true);
            p[0] = x < 2 ? 255 : 0;
            p[1] = x < 2 ? 0 : 255;
            p[2] = 0;
            p[3] = (x < 2 && transparentLeft) ? 0 : 255;
        }
    }
    // One array serves both axes. The weights add up to 1 in each direction, so every pixel of the
    // window weighs 1/16.
    const float weights[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    const TwRgbaF v =
        image.sampleSeparable(x0, 0, 4, 4, weights, weights, normalizeToKernel, nullptr);
    QVERIFY2(std::fabs(v.r - red) < 1e-5, qPrintable(QString::number(double(v.r))));
    QVERIFY2(std::fabs(v.g - green) < 1e-5, qPrintable(QString::number(double(v.g))));
    QVERIFY(std::fabs(v.b) < 1e-6);
    QVERIFY2(std::fabs(v.a - alpha) < 1e-5, qPrintable(QString::number(double(v.a))));
}

void TestResample::convolveAtCorner()
{
    // Float picture: values are taken as they are. The 3 x 3 window at (-1, -1) keeps the four
    // weights of its lower right part and divides by their sum.
    TwImage image(3, 3, 4, 0, 0, 0, 1);
    const float values[3][3] = {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixelF(x, y, values[y][x], 0, 0, 1);
    // The 9s fall on positions outside the picture and would pull the result far off if used.
    // Weights 1, 2, 3 and 4 fall on pixels (0,0), (1,0), (0,1) and (1,1).
    const float weights[9] = {9, 9, 9, 9, 1, 2, 9, 3, 4};
    const TwRgbaF v = image.convolve(-1, -1, 3, 3, weights);
    // (0.1 + 0.4 + 1.2 + 2.0) / 10 = 0.37.
    const float expected = (1 * 0.1f + 2 * 0.2f + 3 * 0.4f + 4 * 0.5f) / 10.0f;
    QVERIFY(std::fabs(v.r - expected) < 1e-6);
    QVERIFY(std::fabs(v.a - 1.0f) < 1e-6);
    // Nothing of the window inside: transparent black.
    const TwRgbaF none = image.convolve(5, 5, 3, 3, weights);
    QCOMPARE(none.a, 0.0f);
}

void TestResample::sampleFilteredAtPixelCentre()
{
    TwImage image(8, 8, 1, 0.5f, 0.25f, 0.75f, 1.0f);
    const TwRgbaF centre = image.sampleFiltered(3.0f, 4.0f, false);
    // The sample is compared with the stored pixel and not with 0.5 and 0.75, because the 8-bit
    // picture has already rounded those values.
    const TwRgbaF stored = image.pixelLinear(3, 4);
    QVERIFY(std::fabs(centre.r - stored.r) < 1e-5);
    QVERIFY(std::fabs(centre.b - stored.b) < 1e-5);
    QVERIFY(std::fabs(centre.a - 1.0f) < 1e-5);
    // At the corner with the kernel normalisation part of the kernel falls outside.
    const TwRgbaF corner = image.sampleFiltered(0.0f, 0.0f, true);
    QVERIFY(corner.a < 0.99f);
}

void TestResample::scaledMatchesDefinition_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("sw");
    QTest::addColumn<int>("sh");
    QTest::addColumn<int>("dw");
    QTest::addColumn<int>("dh");
    QTest::addColumn<bool>("withAlpha");
    QTest::addColumn<double>("tolerance");

    QTest::newRow("8-bit down to a quarter") << 1 << 80 << 60 << 20 << 15 << false << 1.0;
    QTest::newRow("8-bit up by 2.5") << 1 << 30 << 20 << 75 << 50 << false << 1.0;
    // Shrinks from 53 to 29 across and grows from 41 to 67 down, so both branches of the radius
    // and scale rules are used in one run.
    QTest::newRow("8-bit odd factors with alpha") << 1 << 53 << 41 << 29 << 67 << true << 1.0;
    QTest::newRow("16-bit down with alpha") << 2 << 70 << 50 << 33 << 21 << true << 2.0;
    QTest::newRow("float up") << 4 << 20 << 30 << 41 << 45 << true << 1e-4;
    // Factors of 40 and 30 give the widest kernels of the table, with a window that reaches beyond
    // the picture.
    QTest::newRow("to one pixel") << 1 << 40 << 30 << 1 << 1 << false << 1.0;
}

void TestResample::scaledMatchesDefinition()
{
    QFETCH(int, depth);
    QFETCH(int, sw);
    QFETCH(int, sh);
    QFETCH(int, dw);
    QFETCH(int, dh);
    QFETCH(bool, withAlpha);
    QFETCH(double, tolerance);

    std::unique_ptr<TwImage> source = makePicture(sw, sh, depth, withAlpha);
    std::unique_ptr<TwImage> expected = scaledByDefinition(*source, dw, dh);
    // The single pixel only carries the depth: scaled recreates the image at the new size and
    // keeps the depth it finds.
    TwImage result(1, 1, depth, 0, 0, 0, 0);
    QVERIFY(result.scaled(source.get(), nullptr, dw, dh));
    COMPARE_IMAGES(result, *expected, tolerance);
}

void TestResample::scaledKeepsUniformColour_data()
{
    QTest::addColumn<int>("sw");
    QTest::addColumn<int>("dw");
    QTest::newRow("down to a quarter") << 100 << 25;
    QTest::newRow("up to twice") << 100 << 200;
    QTest::newRow("up by an odd factor") << 37 << 100;
    QTest::newRow("down by an odd factor") << 301 << 97;
}

void TestResample::scaledKeepsUniformColour()
{
    QFETCH(int, sw);
    QFETCH(int, dw);
    // The divisor is the weight of the taps inside the picture, so the border keeps the colour
    // and full opacity, in every scaler.
    TwImage source(sw, sw / 2 + 1, 1, 0.6f, 0.3f, 0.9f, 1.0f);
    // The added 1 makes the vertical factor differ from the horizontal one. From 100 to 25 across,
    // the height goes from 51 to 13, a factor of about 3.92 instead of 4.
    const int dh = dw / 2 + 1;
    // Filled from the same colour by the same constructor as the source, so the stored rounding is
    // the same on both sides.
    TwImage reference(dw, dh, 1, 0.6f, 0.3f, 0.9f, 1.0f);
    TwImage scaled;
    QVERIFY(scaled.scaled(&source, nullptr, dw, dh));
    COMPARE_IMAGES(scaled, reference, 1.0);
    TwImage twoPass;
    QVERIFY(twoPass.scaleImage(&source, nullptr, dw, dh));
    COMPARE_IMAGES(twoPass, reference, 1.0);
}

void TestResample::twoPassFactorRule_data()
{
    QTest::addColumn<int>("sw");
    QTest::addColumn<int>("dw");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("wrongFactor");

    // Integer division gives 1000 / 400 = 2. The last column is a factor that must be recognisably
    // wrong for this row.
    QTest::newRow("1000 to 400: integer quotient 2, not 2.5") << 1000 << 400 << 2.0 << 2.5;
    // 3.003 is too near to 3 to tell apart in the result, so the counter-check uses 1.5.
    QTest::newRow("1000 to 333: 3, not 3.003") << 1000 << 333 << 3.0 << 1.5;
    // 100 / 250 is 0 in integers and is raised to 1, so enlarging uses the kernel at its own
    // width.
    QTest::newRow("upscaling: at least 1") << 100 << 250 << 1.0 << 0.4;
    QTest::newRow("same size: 1") << 300 << 300 << 1.0 << 2.0;
}

void TestResample::twoPassFactorRule()
{
    QFETCH(int, sw);
    QFETCH(int, dw);
    QFETCH(double, factor);
    QFETCH(double, wrongFactor);

    // A one-row float picture with an irregular profile: the vertical pass passes it through
    // with weight 1, the horizontal one is the reference in doubles.
    TwImage source(sw, 1, 4, 0, 0, 0, 1);
    std::vector<double> row(static_cast<size_t>(sw));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int x = 0; x < sw; ++x) {
        // Five full pixels in every 37 stand out against values of at most 0.3. Such an uneven row
        // makes kernels of different widths give clearly different results.
        const float v = (x % 37 < 5) ? 1.0f : value(random) * 0.3f;
        row[size_t(x)] = v;
        source.setPixelF(x, 0, v, v, v, 1.0f);
    }
    TwImage result(1, 1, 4, 0, 0, 0, 0);
    QVERIFY(result.scaleImage(&source, nullptr, dw, 1));
    const std::vector<double> expected =
        twoPassRow(row, dw, factor, source.kernel(), source.support());
    const std::vector<double> wrong =
        twoPassRow(row, dw, wrongFactor, source.kernel(), source.support());
    double worst = 0.0;
    double wrongWorst = 0.0;
    for (int x = 0; x < dw; ++x) {
        const TwRgbaF v = result.pixelF(x, 0);
        worst = std::max(worst, std::fabs(v.r - expected[size_t(x)]));
        wrongWorst = std::max(wrongWorst, std::fabs(v.r - wrong[size_t(x)]));
        QVERIFY(std::fabs(v.a - 1.0) < 1e-5);  // weights at the border are normalised too
    }
    QVERIFY2(worst < 1e-4, qPrintable(QString::number(worst)));
    // Proves that the test can tell the factors apart: a row computed with the wrong factor must
    // miss somewhere by more than ten times the tolerance allowed above.
    QVERIFY2(wrongWorst > 1e-3, qPrintable(QString::number(wrongWorst)));
}

void TestResample::twoPassThreadedAndNot()
{
    // With the target of 61 x 130, the picture shrinks across and grows down, so the two passes
    // work with different factors.
    std::unique_ptr<TwImage> source = makePicture(157, 93, 1, true);
    TwImage threaded;
    TwImage single;
    QVERIFY(threaded.scaleImage(source.get(), nullptr, 61, 130));
    QVERIFY(single.scaledNoThread(source.get(), nullptr, 61, 130));
    // No tolerance: sharing the work among threads must not change a single value.
    COMPARE_IMAGES(threaded, single, 0.0);
    QCOMPARE(threaded.iccProfile(), source->iccProfile());
}

void TestResample::fastScaleDuplicates_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("8-bit") << 1;
    QTest::newRow("16-bit") << 2;
}

void TestResample::fastScaleDuplicates()
{
    QFETCH(int, depth);
    std::unique_ptr<TwImage> source = makePicture(45, 31, depth, true);
    TwImage result(1, 1, depth, 0, 0, 0, 0);  // keeps its depth when recreated
    QVERIFY(result.fastScale(source.get(), nullptr, 90, 62));
    const int bpp = source->bytesPerPixel();
    // At exactly twice the size each source pixel becomes a 2 x 2 block: destination (7, 5) must
    // hold the bytes of source (3, 2).
    for (int y = 0; y < 62; ++y)
        for (int x = 0; x < 90; ++x)
            QVERIFY(std::memcmp(result.pixelPointer(x, y, false),
                                source->pixelPointer(x / 2, y / 2, false), size_t(bpp))
                    == 0);
}

void TestResample::refusesEmptySource_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("fastScale") << 0;
    QTest::newRow("scaleImage") << 1;
    QTest::newRow("scaledNoThread") << 2;
}

void TestResample::refusesEmptySource()
{
    QFETCH(int, operation);
    TwImage empty;
    TwImage destination(5, 4, 1, 0.2f, 0.4f, 0.6f, 1.0f);
    const quint32 before = destination.pixel(2, 2);
    bool result = true;
    switch (operation) {
    case 0: result = destination.fastScale(&empty, nullptr); break;
    case 1: result = destination.scaleImage(&empty, nullptr); break;
    default: result = destination.scaledNoThread(&empty, nullptr); break;
    }
    QVERIFY(!result);
    // A refusal must come before the destination is recreated, so both its size and its pixels are
    // still the old ones.
    QCOMPARE(destination.width(), 5);
    QCOMPARE(destination.pixel(2, 2), before);
    // Scaling an image into itself is refused as well.
    QVERIFY(!destination.scaled(&destination, nullptr, 3, 3));
    QCOMPARE(destination.width(), 5);
}

void TestResample::transformShiftsAndCopies_data()
{
    QTest::addColumn<float>("dx");
    QTest::addColumn<bool>("filtered");
    QTest::newRow("identity, nearest: a copy") << 0.0f << false;
    QTest::newRow("dx -10, nearest: shifted right, transparent first columns") << -10.0f << false;
}

void TestResample::transformShiftsAndCopies()
{
    QFETCH(float, dx);
    QFETCH(bool, filtered);
    std::unique_ptr<TwImage> source = makePicture(300, 40, 1, false);
    // Filled with opaque grey, so a pixel that transform fails to write shows up in the
    // comparison.
    TwImage destination(300, 40, 1, 0.5f, 0.5f, 0.5f, 1.0f);
    // The matrix leads from destination to source. With dx = -10, destination column 10 reads
    // source column 0, and column 9 would read -1, which is outside; the picture therefore moves
    // to the right.
    QVERIFY(destination.transform(source.get(), 1, 0, 0, 0, 1, 0, dx, 0, 1, nullptr, filtered));
    const int shift = int(-dx);
    const double tolerance = filtered ? 1.0 : 0.0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 300; ++x) {
            const uchar* d = destination.pixelPointer(x, y, false);
            if (x < shift) {
                // Zero in all four channels, alpha included: pixels without a source are cleared
                // and do not keep the grey fill.
                QCOMPARE(destination.pixel(x, y), 0u);
                continue;
            }
            const uchar* s = source->pixelPointer(x - shift, y, false);
            for (int c = 0; c < 4; ++c)
                QVERIFY2(std::abs(int(d[c]) - int(s[c])) <= tolerance,
                         qPrintable(QString("(%1, %2) %3: %4 against %5")
                                        .arg(x)
                                        .arg(y)
                                        .arg(c)
                                        .arg(d[c])
                                        .arg(s[c])));
        }
    }
}

void TestResample::transformEmptyDestination()
{
    std::unique_ptr<TwImage> source = makePicture(20, 20, 1, false);
    TwImage destination;
    // Unlike the scaling calls, transform keeps the size the destination already has. With no
    // pixels there is nothing to do, and that counts as success.
    QVERIFY(destination.transform(source.get(), 1, 0, 0, 0, 1, 0, 0, 0, 1, nullptr, true));
    QCOMPARE(destination.height(), 0);
}

void TestResample::cancelInTheMiddleOfScaled()
{
    // A source whose every tile column takes a millisecond to lock: each destination row takes
    // 10 ms, the whole run half a second, and the cancel at the first poll that sees a finished
    // row comes in the middle on any machine.
    SlowImage source(2560, 400, 1, 0.3f, 0.6f, 0.9f, 1.0f);
    TwImage destination;
    CancellingProgress progress;
    progress.cancelAbove = 0;
    QVERIFY(!destination.scaled(&source, &progress, 2500, 400));
    // No worker may outlive the call, since source and destination are local to this test and the
    // workers use both.
    QCOMPARE(TwImageThread::runningWorkers(), 0);
    QVERIFY(progress.isCancelled());
    // Every row is either finished or transparent black: the rows finished before the cancel
    // are written, the others cleared. Fewer than half written shows the cancel stopped the run
    // early, however slow the machine.
    QCOMPARE(destination.width(), 2500);
    int written = 0;
    for (int y = 0; y < destination.height(); ++y) {
        const quint32* row = reinterpret_cast<const quint32*>(destination.scanLine(y));
        for (int x = 1; x < destination.width(); ++x) {
            // The source has one colour, so a finished row has one value throughout, and so has a
            // cleared row. Two values in one row mean that the cancel cut through it.
            if (row[x] != row[0])
                QFAIL(qPrintable(QString("row %1 is half written").arg(y)));
        }
        // The source is opaque, so a written pixel has a non-zero alpha and cannot be mistaken for
        // a cleared one.
        written += row[0] != 0 ? 1 : 0;
    }
    QVERIFY(written > 0);
    QVERIFY2(written < destination.height() / 2, qPrintable(QString::number(written)));
}

void TestResample::plainAgainstTiled_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("tiledSource");
    QTest::addColumn<bool>("tiledDestination");

    // The position in this list is the operation number that the switch in plainAgainstTiled uses,
    // so the two must be changed together. Entries 3 and 4 share the default branch there.
    const char* names[] = {
        "scaled",        "scaleImage", "fastScale", "transform filtered", "transform nearest",
        "scaledNoThread"};
    // Three of the four combinations are listed; plain to plain is left out because it is the
    // reference for the others.
    for (int op = 0; op < 6; ++op) {
        QTest::newRow(qPrintable(QString("%1, tiled to tiled").arg(names[op])))
            << op << 1 << true << true;
        QTest::newRow(qPrintable(QString("%1, tiled to plain").arg(names[op])))
            << op << 1 << true << false;
        QTest::newRow(qPrintable(QString("%1, plain to tiled").arg(names[op])))
            << op << 1 << false << true;
    }
    QTest::newRow("scaled, 16-bit tiled") << 0 << 2 << true << true;
    QTest::newRow("scaleImage, float tiled") << 1 << 4 << true << true;
}

void TestResample::plainAgainstTiled()
{
    QFETCH(int, operation);
    QFETCH(int, depth);
    QFETCH(bool, tiledSource);
    QFETCH(bool, tiledDestination);

    // Sizes that cross tile edges in both directions and end in partial tiles.
    std::unique_ptr<TwImage> plainSource = makePicture(600, 530, depth, true);
    std::unique_ptr<TwImage> tiledSourceImage = tiledCopy(plainSource.get());
    TwImage* source = tiledSource ? tiledSourceImage.get() : plainSource.get();
    // The width shrinks from 600 to 290 while the height grows from 530 to 700, so each operation
    // meets both directions.
    const int dw = 290;
    const int dh = 700;

    auto run = [&](TwImage* destination, TwImage* from) {
        switch (operation) {
        case 0: return destination->scaled(from, nullptr, dw, dh);
        case 1: return destination->scaleImage(from, nullptr, dw, dh);
        case 2: return destination->fastScale(from, nullptr, dw, dh);
        case 5: return destination->scaledNoThread(from, nullptr, dw, dh);
        default:
            // Transform does not set the size itself, so the destination is created here first, in
            // the depth of the source.
            if (!destination->create(dw, dh, from->bytesPerChannel(), 0, 0, 0, 0))
                return false;
            // A rotation by 30 degrees about the centre with a slight reduction.
            return destination->transform(from, 1.5f * 0.866f, 1.5f * 0.5f, 0, -1.5f * 0.5f,
                                          1.5f * 0.866f, 0, 100, -150, 1, nullptr, operation == 3);
        }
    };
    TwImage expected(1, 1, depth, 0, 0, 0, 0);
    QVERIFY(run(&expected, plainSource.get()));

    std::unique_ptr<TwImage> destination;
    if (tiledDestination)
        destination = std::make_unique<TwTiledImage>();
    else
        destination = std::make_unique<TwImage>();
    // Gives the destination its depth before the operation recreates it; otherwise the 16-bit and
    // float rows would not be stored in the depth under test.
    QVERIFY(destination->create(1, 1, depth, 0, 0, 0, 0));
    QVERIFY(run(destination.get(), source));
    // Checked before the pixels, so that a tile problem is reported as such and not as a
    // difference between the images.
    QVERIFY(!hasTileFailure(source));
    QVERIFY(!hasTileFailure(destination.get()));
    std::unique_ptr<TwImage> result = plainCopy(destination.get());
    COMPARE_IMAGES(*result, expected, 0.0);
}

void TestResample::tiledUnderSmallBudget()
{
    // A tiled picture of 20 tiles written in bands under a budget of 4 tiles, scaled by every
    // worker at once into a tiled destination: tiles are evicted to the swap file and read back
    // while the workers read them. Run it under the thread sanitiser.
    TwTileCache& cache = TwTileCache::instance();
    std::unique_ptr<TwImage> plainSource = makePicture(1250, 1000, 1, true, 5);
    // The budget is lowered before the source is written, so most of its 20 tiles already have to
    // leave memory during the copy.
    cache.setMemoryHint(4);
    auto source = std::make_unique<TwTiledImage>();
    QVERIFY(source->create(1250, 1000, 1, 0, 0, 0, 0));
    copyPixels(plainSource.get(), source.get());
    const qint64 swapBefore = cache.swapFileSize();

    TwImage expected;
    QVERIFY(expected.scaled(plainSource.get(), nullptr, 700, 900));
    TwTiledImage destination;
    QVERIFY(destination.scaled(source.get(), nullptr, 700, 900));
    QVERIFY(!source->hasFailed());
    QVERIFY(!destination.hasFailed());
    // Copying the source may have filled the swap file before the first measurement, and the
    // scaling may then reuse its slots. Growth or a file that already had content therefore both
    // count.
    QVERIFY2(cache.swapFileSize() > swapBefore || swapBefore > 0, "nothing was evicted");
    // Counts tiles that were read back at least once, not the number of reads.
    int reloaded = 0;
    for (int row = 0; row < source->tileRows(); ++row)
        for (int column = 0; column < source->tileColumns(); ++column)
            reloaded += source->tileLoadCount(column, row) > 0 ? 1 : 0;
    QVERIFY2(reloaded > 0, "no tile was read back from the swap file");
    std::unique_ptr<TwImage> result = plainCopy(&destination);
    COMPARE_IMAGES(*result, expected, 0.0);

    // Two-pass scaling and the nearest pixel under the same budget.
    TwTiledImage twoPass;
    // Reads the same source a second time, so its tiles must still be intact after being evicted
    // and loaded during the first scaling.
    QVERIFY(twoPass.scaleImage(source.get(), nullptr, 400, 300));
    TwImage twoPassExpected;
    QVERIFY(twoPassExpected.scaleImage(plainSource.get(), nullptr, 400, 300));
    std::unique_ptr<TwImage> twoPassResult = plainCopy(&twoPass);
    COMPARE_IMAGES(*twoPassResult, twoPassExpected, 0.0);
}

void TestResample::tileFailureFailsTheOperation_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<int>("operation");
    QTest::newRow("swap file full while scaling") << true << 0;
    QTest::newRow("no tile memory while scaling") << false << 0;
    QTest::newRow("swap file full in the two-pass scaling") << true << 1;
    QTest::newRow("no tile memory in the threaded unsharp mask") << false << 2;
}

void TestResample::tileFailureFailsTheOperation()
{
    QFETCH(bool, diskFull);
    QFETCH(int, operation);
    // The source is written and swapped out while all is well; then the disk is full (no slot
    // beyond the present file) or no tile can get memory, and the operation must stop, report it
    // and answer false instead of passing on made-up pixels.
    TwTileCache& cache = TwTileCache::instance();
    cache.setMemoryHint(4);
    // Without delays between attempts a lasting failure shows at once and the test does not sit
    // waiting.
    cache.setRetryDelaysForTesting(0, 0);
    std::unique_ptr<TwImage> plainSource = makePicture(1250, 1000, 1, false, 8);
    auto source = std::make_unique<TwTiledImage>();
    QVERIFY(source->create(1250, 1000, 1, 0, 0, 0, 0));
    copyPixels(plainSource.get(), source.get());
    QVERIFY(!source->hasFailed());
    // Set only after the source has been written. With the capacity at the present file size,
    // tiles already swapped out keep their slots, but no further slot can be added.
    if (diskFull)
        cache.setSwapCapacityForTesting(cache.swapFileSize());
    else
        cache.setFailAllocationsForTesting(true);

    RecordingProgress progress;
    TwTiledImage destination;
    // Creating the image has to succeed even now, since the failure is meant to appear during the
    // operation. The unsharp mask needs this destination, as it writes into an existing one.
    QVERIFY(destination.create(1250, 1000, 1, 0, 0, 0, 0));
    bool done = true;
    switch (operation) {
    case 0: done = destination.scaled(source.get(), &progress, 1200, 1100); break;
    case 1: done = destination.scaleImage(source.get(), &progress, 1200, 1100); break;
    default: done = source->unsharpMaskThreaded(&destination, 0.5f, 1.0f, 0.0f); break;
    }
    // The faults are lifted before the checks, because a failed QVERIFY leaves the function at
    // once and cleanup resets only the memory hint. Otherwise every later user of the cache would
    // fail too.
    cache.setSwapCapacityForTesting(-1);
    cache.setFailAllocationsForTesting(false);
    cache.setRetryDelaysForTesting(100, 1000);

    QVERIFY(!done);
    QCOMPARE(TwImageThread::runningWorkers(), 0);
    // Either side may hold the failure: the source when a tile cannot be read in, the destination
    // when one cannot be kept.
    QVERIFY(destination.hasFailed() || source->hasFailed());
    // Exactly one message is expected, however many workers run into the failure. The unsharp mask
    // is given no progress object, so there is nothing to check for it.
    if (operation != 2)
        QCOMPARE(progress.errors, QStringList {TwTileCache::failureMessage()});
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestResample)
#include "tst_resample.moc"
