// The processing chain on small synthetic projects: output pixels after crop with offsets,
// background, levels and white balance, resampling, sharpening and feathered masks; the cache of
// encoded output pictures; previews; failures and cancellation; the stages' contract; the crop
// rectangle of a cell; white balance as temperature and tint.
#include "DamagedPictureSupport.h"
#include "TwChainTestSupport.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/TwPixelBufferPool.h"
#include "spindora/image/TwTileCache.h"
#include "spindora/project/TwOutputEncoding.h"
#include "spindora/project/TwWhiteBalance.h"

#include <QBuffer>
#include <QImageReader>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>

using namespace ChainTest;

namespace {

// Arguments of one prepareOutputImages run.
struct Run {
    // These defaults describe a small PNG run: 32 x 24 pixels, no preview, pipelined, reduced
    // decoding allowed. A test changes just the fields its case is about, so a changed default
    // moves the meaning of several rows at once, above all in outputCache_data.
    int quality = 80;
    int previewQuality = 50;
    bool jpeg = false;
    int width = 32;
    int height = 24;
    // The size -1 x -1 goes with previewMode 0, where no preview is made. The tests that set a
    // preview mode other than 0 also set both sides.
    int previewWidth = -1;
    int previewHeight = -1;
    // Kept as a number so that data rows can carry it: 0 is no preview, 1 grey, 2 colour and 3
    // sepia, as previewToning checks.
    int previewMode = 0;
    TwOutputImageOptions::Execution execution = TwOutputImageOptions::Execution::Pipelined;
    TwOutputImageOptions::Decoding decoding = TwOutputImageOptions::Decoding::Reduced;

    // Builds the options anew for each call, so a Run can be used again on other projects or after
    // one field was changed. Returns false both for a failed and for a cancelled run; a caller
    // tells them apart by the errors its progress recorded.
    bool on(TwObjectProject* project, TwProgress* progress = nullptr) const
    {
        TwOutputImageOptions options;
        options.format = jpeg ? TwOutputImageOptions::Format::Jpeg : TwOutputImageOptions::Format::Png;
        options.quality = quality;
        options.size = QSize(width, height);
        // The cast takes the number as it is, without a range check, so previewMode has to stay
        // within 0 to 3.
        options.preview = TwOutputImageOptions::Preview(previewMode);
        options.previewQuality = previewQuality;
        options.previewSize = QSize(previewWidth, previewHeight);
        options.execution = execution;
        options.decoding = decoding;
        return project->prepareOutputImages(options, progress);
    }
};

// Brings every encoded picture to one pixel format, so that pixels can be compared with qRgba
// values and whole pictures with ==. Data that cannot be decoded gives a null picture, which the
// callers notice by its size. The conversion leaves 8 bits a channel; sixteenBitPicture therefore
// reads its PNG without this function.
QImage decode(const QByteArray& data)
{
    return QImage::fromData(data).convertToFormat(QImage::Format_ARGB32);
}

// Called with the format of a run it gives the picture that run made; called with the opposite
// format it lets outputCache check that the other cache was emptied.
QByteArray mainCache(const TwObjectImagePtr& cell, bool jpeg)
{
    return jpeg ? cell->cachedJpeg() : cell->cachedPng();
}

// Not empty, so a cell holding it counts as filled, and not a picture either, so it cannot be
// mistaken for something a run encoded. A cell still holding these bytes after a run was kept from
// the cache.
const QByteArray sentinel("not rendered");

// Replaces every filled cache of every cell by the sentinel, so that a later run shows which
// cells it rendered.
void markCaches(TwObjectProject* project)
{
    for (const TwObjectImagePtr& cell : project->images()) {
        // An empty cache stays empty. Were it filled here, a run that wants a preview after a run
        // without one would find something in the preview cache that no run had put there, and the
        // test would set up a state of its own making.
        if (!cell->cachedJpeg().isEmpty())
            cell->setCachedJpeg(sentinel);
        if (!cell->cachedPng().isEmpty())
            cell->setCachedPng(sentinel);
        if (!cell->cachedPreview().isEmpty())
            cell->setCachedPreview(sentinel);
    }
}

// The gradient picture's pixel at (x, y).
QRgb gradientAt(int x, int y)
{
    // Each pixel of the 64 x 48 picture has its own colour, so a probe tells exactly which source
    // pixel arrived in the output. The largest values are 4 x 63 = 252 and 5 x 47 = 235; beyond
    // column 63 or row 51 a channel would pass 255 and wrap.
    return qRgb(4 * x, 5 * y, 100);
}

// Covers columns 0 to 15 over the full height of 48 rows, for the cell in column 0, row 0, with a
// feather of 8 pixels. The polygon is given in pixels of the picture, not of the output.
const QString leftBandMask = QStringLiteral("<masks><enable>1</enable><feather>8</feather><color>#ffffff</color>"
                                            "<maskpoly><id>a</id><column>0</column><row>0</row><state>0</state>"
                                            "<polygon>(0,0)(15,0)(15,47)(0,47)</polygon></maskpoly></masks>");

// Counts the distance maps computed (their timing line on the debug channel) while it lives.
class DistanceMapCounter {
public:
    // The distance map's time is a debug line of the image engine, off unless turned on.
    DistanceMapCounter()
    {
        // A Qt message handler is a plain function without an object, so the count and the earlier
        // handler are static and start anew with each counter. Two counters must not live at once:
        // the second would store this class's own handler as the previous one, which would then
        // call itself without end.
        s_count = 0;
        // setFilterRules replaces the rules of an earlier call instead of adding to them. A
        // DistanceMapCounter and a CellWorkerCounter alive together would switch off each other's
        // category, so the tests use them one after the other.
        QLoggingCategory::setFilterRules(QStringLiteral("spindora.image.debug=true"));
        s_previous = qInstallMessageHandler(handler);
    }
    ~DistanceMapCounter()
    {
        // The earlier handler goes back in before the rules are cleared, so that nothing reaches
        // the static handler of a counter that is gone. Tests read the count while the counter
        // lives, since the next one sets it to 0.
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    int count() const { return s_count; }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // The count hangs on the beginning of the engine's timing line. If that wording changes,
        // the count stays 0 and pipelinedMatchesOneAtATime fails at its expected 7 and 2.
        if (message.startsWith(QLatin1String("dist map time")))
            ++s_count;
        // Passed on so that the test framework still sees warnings and other output while the
        // counter is in place.
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// Counts the runs that gave whole cells to workers (their line on the debug channel) while it
// lives.
class CellWorkerCounter {
public:
    // Works like DistanceMapCounter but on the project's debug category. The tests put it in a
    // block of its own around a single run, so its handler is gone before the results are checked,
    // and the count is copied out before the block ends.
    CellWorkerCounter()
    {
        s_count = 0;
        QLoggingCategory::setFilterRules(QStringLiteral("spindora.project.debug=true"));
        s_previous = qInstallMessageHandler(handler);
    }
    ~CellWorkerCounter()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // A copy would put the earlier handler back when it is destroyed, while the first counter is
    // still counting, and would clear the filter rules as well.
    CellWorkerCounter(const CellWorkerCounter&) = delete;
    CellWorkerCounter& operator=(const CellWorkerCounter&) = delete;
    int count() const { return s_count; }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // The line is expected once per run, however many workers take part, so the tests compare
        // the count with 1 or 0.
        if (message.startsWith(QLatin1String("Whole pictures per worker")))
            ++s_count;
        // Debug lines end here, whatever their category: turning the project category on lets
        // through more than the one line that is counted. Warnings and errors still reach the test
        // framework.
        if (s_previous && type != QtDebugMsg)
            s_previous(type, context, message);
    }
    // Atomic because Qt calls a message handler on the thread that writes the message, and the
    // runs counted here work on several threads.
    static inline std::atomic<int> s_count {0};
    static inline QtMessageHandler s_previous = nullptr;
};

// The processing of the pipelining tests: a crop that leaves the picture on two sides, levels
// with white balance, sharpening, a mask polygon reused over every column of row 0 and a border
// mask, feathered.
const QString everyStep = QStringLiteral(
    "<crop><enable>1</enable><xpos>-20</xpos><ypos>30</ypos><width>620</width><height>470</height>"
    "<bgcolor>#336699</bgcolor></crop>"
    "<levels><enable>1</enable><blackpoint>8</blackpoint><gamma>1.2</gamma><whitepoint>245</whitepoint>"
    "<neutralcolorred>1.05</neutralcolorred><neutralcolorblue>0.92</neutralcolorblue></levels>"
    "<sharpen><enable>1</enable><amount>60</amount><radius>1.2</radius><threshold>0</threshold></sharpen>"
    "<masks><enable>1</enable><feather>24</feather><color>#ffffff</color><maskbottom>1</maskbottom>"
    "<maskpoly><id>table</id><column>0</column><row>0</row><state>0</state><reusecolumn>1</reusecolumn>"
    "<polygon>(0,380)(200,330)(450,330)(640,380)(640,480)(0,480)</polygon></maskpoly></masks>");

// A photograph-like picture for the reduced decoding: a diagonal gradient, rings, a checker pattern
// and noise, so that neither the JPEG coder nor the filters meet flat areas.
QImage busyPicture(int width, int height, int seed)
{
    // RGB32 has no transparency, so the picture can be saved as JPEG without losing anything but
    // detail.
    QImage image(width, height, QImage::Format_RGB32);
    // The generator treats the seed 0 as 1, so without the + 1 the pictures 0 and 1 would get the
    // same noise. Its sequence is laid down by the C++ standard, so a seed gives the same picture
    // on each platform and the bounds of the tests keep their meaning.
    std::minstd_rand random(unsigned(seed + 1));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Each seed moves the centre of the rings 20 pixels to the right, so that pictures of
            // different seeds differ in their structure and not just in their noise. A cell that
            // got its neighbour's picture is then noticed.
            const qint64 dx = x - width / 2 - seed * 20;
            const qint64 dy = y - height / 2;
            // The squared distance divided by 1024, modulo 64: a brightness that climbs from 0 to
            // 63 and drops back. For seed 0 the first drop is at radius 256 (65536 / 1024 = 64),
            // the next at about 362, so the rings get narrower outwards and give edges of many
            // spacings.
            const int ring = int(((dx * dx + dy * dy) >> 10) + seed * 3) & 63;
            // Fields of 37 x 23 pixels, alternately 0 and 30 brighter. Both sides are odd, so the
            // edges do not line up with the 8 x 8 blocks of JPEG or with a reduction by 2, 4 or 8.
            const int checker = ((x / 37 + y / 23) & 1) * 30;
            // A value from -8 to 8, drawn once per pixel in row order. Another draw added before
            // it, or loops in another order, would change every picture made from this function.
            const int noise = int(random() % 17) - 8;
            const int r = x * 200 / width + ring;
            const int g = y * 200 / height + (63 - ring) / 2 + checker / 2;
            const int b = 180 - r / 2 + checker;
            // Red gets the noise, green its opposite and blue half of it, so the noise is in the
            // colour as well as in the brightness. The clamp is needed because qRgb keeps just the
            // low 8 bits: at the right edge red can reach 199 + 63 + 8 = 270, which would turn up
            // as 14.
            line[x] = qRgb(std::clamp(r + noise, 0, 255), std::clamp(g - noise, 0, 255),
                           std::clamp(b + noise / 2, 0, 255));
        }
    }
    return image;
}

// Mean and largest difference of the colour channels of two pictures of the same size, and
// their peak signal-to-noise ratio in dB (infinite for equal pictures).
struct Difference {
    double mean = 0.0;
    int largest = 0;
    // Higher is closer: pictures that differ by 1 in each sample have about 48 dB.
    double psnr = 0.0;
};

// Walks over the size of the first picture, so the caller compares the sizes before. Alpha is left
// out. Both pictures must have pixels, since the sums are divided by the number of samples.
Difference difference(const QImage& a, const QImage& b)
{
    qint64 sum = 0;
    double squares = 0.0;
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The squares feed the PSNR and weigh a few large errors more than many small ones;
            // the plain sum feeds the mean. Two results can therefore share a mean and still
            // differ in PSNR, which is why a row sets bounds for both.
            for (int e : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(e);
                squares += double(e) * e;
                d.largest = std::max(d.largest, std::abs(e));
            }
        }
    }
    const double samples = 3.0 * a.width() * a.height();
    d.mean = double(sum) / samples;
    // 255 squared over the mean squared error, as ten times its decimal logarithm. A bound of 34
    // dB thus allows a mean squared error of about 26, or roughly 5 steps of 255 as root mean
    // square. Equal pictures would divide by zero and are given infinity instead.
    d.psnr = squares > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / (squares / samples)) : INFINITY;
    return d;
}

// Pictures of 640 x 480: decoded and cropped pictures are large enough for the buffer pool.
const QSize largePicture(640, 480);

} // namespace

// Lets a Run be a column of a data table: addColumn<Run> and QFETCH(Run, ...) in outputCache need
// it as a metatype. It has to stand outside any namespace and before the first of these uses.
Q_DECLARE_METATYPE(Run)

class TestProcessingChain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // QtTest runs the slot ending in _data first and then calls the slot of the same name once for
    // each row it made. The pairs belong together: a column fetched in one must be added, with the
    // same name and type, in the other.
    void outputPixels_data();
    void outputPixels();
    void sixteenBitPicture();
    void sharpening_data();
    void sharpening();
    void outputCache_data();
    void outputCache();
    void cancelledRun();
    void missingPicture();
    void failures_data();
    void failures();
    void previewToning_data();
    void previewToning();
    void toning_data();
    void toning();
    void stagesLeaveTheirInput();
    void loadProcessedImage();
    void processedHotspotImage();
    void imageCropRect_data();
    void imageCropRect();
    void whiteBalance_data();
    void whiteBalance();
    void pipelinedMatchesOneAtATime();
    void reusedBuffersStayWithinASmallBudget();
    void reducedDecodingStaysWithinItsBound_data();
    void reducedDecodingStaysWithinItsBound();
    void wholePicturesPerWorker_data();
    void wholePicturesPerWorker();
    void smallBudgetWorksInRowBands_data();
    void smallBudgetWorksInRowBands();
    void unreadablePictureFailsTheRun_data();
    void unreadablePictureFailsTheRun();
};

void TestProcessingChain::initTestCase()
{
    initTestSettings(QStringLiteral("tst_processingchain"));
}

// The rows hold the name of a source picture, the processing as project XML, the output size and
// the pixels to look at. Most sizes equal the crop, so that no resampling blurs the probes and a
// wrong offset of one pixel already shows.
void TestProcessingChain::outputPixels_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("processing");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<QVector<Probe>>("probes");

    // Cuts 32 x 24 pixels with the corner at (10, 5), the same size as the outputs it is used
    // with; output pixel (x, y) then shows picture pixel (10 + x, 5 + y) unless an offset moves
    // it.
    const QString crop = QStringLiteral("<crop><enable>1</enable><xpos>10</xpos><ypos>5</ypos><width>32</width>"
                                        "<height>24</height></crop>");
    // Moves the crop of the cell in row 0, column 0 by (3, -2). It is a piece of a transform node;
    // the rows wrap it once in an enabled and once in a disabled one.
    const QString individual = QStringLiteral("<individualtransform><row>0</row><column>0</column><state>0</state>"
                                              "<offx>3</offx><offy>-2</offy></individualtransform>");

    // 64 x 48 is the size of the picture itself, so with no processing each probe has to give the
    // exact source pixel, including the last corner.
    QTest::newRow("no processing copies the picture")
        << "gradient" << QString() << QSize(64, 48)
        << QVector<Probe>{probe(0, 0, gradientAt(0, 0)), probe(63, 47, gradientAt(63, 47)),
                          probe(10, 20, gradientAt(10, 20))};
    // The corner becomes (10 + 3, 5 - 2) = (13, 3). The last output pixel (31, 23) then shows (44,
    // 26), and (7, 9) shows (20, 12).
    QTest::newRow("crop moved by the individual offset")
        << "gradient" << crop + "<transform><enable>1</enable>" + individual + "</transform>" << QSize(32, 24)
        << QVector<Probe>{probe(0, 0, gradientAt(13, 3)), probe(31, 23, gradientAt(44, 26)),
                          probe(7, 9, gradientAt(20, 12))};
    // The row offset (2, 1) moves the corner to (12, 6), so output pixel (31, 23) shows (43, 29).
    QTest::newRow("crop moved by the row offset of the dewobble node")
        << "gradient"
        << crop + "<transform><enable>1</enable><dewobbletransform><row>0</row><state>0</state>"
                  "<rowoffx>2</rowoffx><rowoffy>1</rowoffy></dewobbletransform></transform>"
        << QSize(32, 24) << QVector<Probe>{probe(0, 0, gradientAt(12, 6)), probe(31, 23, gradientAt(43, 29))};
    QTest::newRow("offsets of a disabled transform are ignored")
        << "gradient" << crop + "<transform><enable>0</enable>" + individual + "</transform>" << QSize(32, 24)
        << QVector<Probe>{probe(0, 0, gradientAt(10, 5))};
    // The crop covers columns 48 to 79 and rows 40 to 55 of a 64 x 48 picture. Output pixel (15,
    // 7) is the picture's last pixel (63, 47); column 16 and row 8 are the first ones outside, and
    // the probes sit right on that border. #204060 is (32, 64, 96).
    QTest::newRow("background where the crop leaves the picture")
        << "gradient"
        << "<crop><enable>1</enable><xpos>48</xpos><ypos>40</ypos><width>32</width><height>16</height>"
           "<bgcolor>#204060</bgcolor></crop>"
        << QSize(32, 16)
        << QVector<Probe>{probe(0, 0, gradientAt(48, 40)), probe(15, 7, gradientAt(63, 47)),
                          probe(16, 0, qRgb(32, 64, 96), 1), probe(5, 8, qRgb(32, 64, 96), 1),
                          probe(31, 15, qRgb(32, 64, 96), 1)};
    // With the corner at (-4, -2) the picture begins at output pixel (4, 2). The probes (3, 5) and
    // (10, 1) are in the last column and the last row before it, and (31, 15) shows (27, 13).
    QTest::newRow("background left of and above the picture")
        << "gradient"
        << "<crop><enable>1</enable><xpos>-4</xpos><ypos>-2</ypos><width>32</width><height>16</height>"
           "<bgcolor>#204060</bgcolor></crop>"
        << QSize(32, 16)
        << QVector<Probe>{probe(3, 5, qRgb(32, 64, 96), 1), probe(10, 1, qRgb(32, 64, 96), 1),
                          probe(4, 2, gradientAt(0, 0)), probe(31, 15, gradientAt(27, 13))};
    // The same crop as two rows above, but now the pixels outside must be fully transparent black:
    // the given background colour may not shine through in the colour channels either.
    QTest::newRow("transparent background")
        << "gradient"
        << "<crop><enable>1</enable><xpos>48</xpos><ypos>40</ypos><width>32</width><height>16</height>"
           "<bgcolor>#204060</bgcolor><bgtransparent>1</bgtransparent></crop>"
        << QSize(32, 16) << QVector<Probe>{probe(20, 10, qRgba(0, 0, 0, 0)), probe(0, 0, gradientAt(48, 40))};
    // The expected values fit a ramp of grey 4x in column x, scaled by 256/255: column 32 holds
    // 128, which becomes 128.5 and is rounded to 129, and column 63 holds 252, which becomes 253.
    // Enabled levels with neutral settings are therefore not the same as no levels.
    QTest::newRow("neutral levels stretch 255ths to 256ths")
        << "ramp" << "<levels><enable>1</enable></levels>" << QSize(64, 48)
        << QVector<Probe>{probe(0, 0, qRgb(0, 0, 0)), probe(32, 10, qRgb(129, 129, 129)),
                          probe(63, 10, qRgb(253, 253, 253))};
    // With grey 4x in column x, column 5 holds 20, just the black point, and column 4 holds 16,
    // below it; both must be 0 and not wrap to a bright value. Column 63 stays at 253: (252 - 20)
    // x 256 / 235 is 252.7.
    QTest::newRow("black point")
        << "ramp" << "<levels><enable>1</enable><blackpoint>20</blackpoint></levels>" << QSize(64, 48)
        << QVector<Probe>{probe(5, 0, qRgb(0, 0, 0)), probe(4, 0, qRgb(0, 0, 0)),
                          probe(63, 0, qRgb(253, 253, 253))};
    // Column 16 holds grey 64, a quarter of 256. A gamma of 2 takes the square root, one half,
    // which is 128.
    QTest::newRow("gamma")
        << "ramp" << "<levels><enable>1</enable><gamma>2</gamma></levels>" << QSize(64, 48)
        << QVector<Probe>{probe(16, 0, qRgb(128, 128, 128))};
    // The expected values fit a division of each channel by its neutral value with the mean of the
    // three kept: the mean of 0.5, 1 and 1 is 0.833, so grey 128.5 gives 107 for green and blue
    // and, divided by 0.5, 214 for red.
    QTest::newRow("white balance turns the neutral colour grey")
        << "ramp"
        << "<levels><enable>1</enable><neutralcolorred>0.5</neutralcolorred></levels>" << QSize(64, 48)
        << QVector<Probe>{probe(32, 0, qRgb(214, 107, 107))};
    // Halving the width makes the four 16 pixel stripes 8 pixels wide. The probes lie inside the
    // stripes, away from the borders where the resampling mixes two colours, and the tolerance of
    // 2 covers its rounding.
    QTest::newRow("resize to half")
        << "stripes" << QString() << QSize(32, 24)
        << QVector<Probe>{probe(3, 12, qRgb(255, 0, 0), 2), probe(11, 12, qRgb(0, 255, 0), 2),
                          probe(19, 12, qRgb(0, 0, 255), 2), probe(28, 12, qRgb(255, 255, 255), 2)};
    // The crop keeps columns 16 to 47, the green and the blue stripe, and the output halves it to
    // 8 pixels each. Resizing first and cropping afterwards would show other stripes at these
    // probes.
    QTest::newRow("crop then resize")
        << "stripes"
        << "<crop><enable>1</enable><xpos>16</xpos><ypos>8</ypos><width>32</width><height>24</height></crop>"
        << QSize(16, 12) << QVector<Probe>{probe(1, 6, qRgb(0, 255, 0), 2), probe(14, 6, qRgb(0, 0, 255), 2)};
    // Column 15 is the last of the polygon and must be fully masked. The feather of 8 ends at 15 +
    // 8 = 23, so column 24 has to be pure black again. Column 20 lies in between; its wide
    // tolerance checks that there is a slope, not its exact shape.
    QTest::newRow("feathered mask")
        << "black" << leftBandMask << QSize(64, 48)
        << QVector<Probe>{probe(5, 20, qRgb(255, 255, 255)), probe(15, 20, qRgb(255, 255, 255)),
                          probe(20, 20, qRgb(112, 112, 112), 24), probe(24, 20, qRgb(0, 0, 0)),
                          probe(40, 20, qRgb(0, 0, 0))};
    // At half size the polygon ends at x = 7.5 and the feather is 4: a feather of 8 would still
    // reach x = 14.
    QTest::newRow("mask and feather follow the output scale")
        << "black" << leftBandMask << QSize(32, 24)
        << QVector<Probe>{probe(3, 12, qRgb(255, 255, 255)), probe(10, 12, qRgb(112, 112, 112), 48),
                          probe(14, 12, qRgb(0, 0, 0)), probe(25, 12, qRgb(0, 0, 0))};
    // The polygon keeps to picture pixels 16 to 31, and the crop starts at 16, so it has to appear
    // at output columns 0 to 15. Column 20 is outside it and shows picture column 36.
    QTest::newRow("mask follows the crop")
        << "gradient"
        << "<crop><enable>1</enable><xpos>16</xpos><ypos>0</ypos><width>48</width><height>48</height></crop>"
           "<masks><enable>1</enable><color>#ff0000</color><maskpoly><column>0</column><row>0</row><state>0</state>"
           "<polygon>(16,0)(31,0)(31,47)(16,47)</polygon></maskpoly></masks>"
        << QSize(48, 48)
        << QVector<Probe>{probe(0, 20, qRgb(255, 0, 0)), probe(14, 20, qRgb(255, 0, 0)),
                          probe(20, 20, gradientAt(36, 20))};
    // Crop and scale together: the masked green stripe of picture columns 16 to 31 lands on output
    // columns 0 to 7, the blue one on 8 to 15 and the white one on 16 to 23. A polygon that was
    // moved but not scaled would reach over the blue probe at 12.
    QTest::newRow("mask follows the crop and the output scale")
        << "stripes"
        << "<crop><enable>1</enable><xpos>16</xpos><ypos>0</ypos><width>48</width><height>48</height></crop>"
           "<masks><enable>1</enable><color>#000000</color><maskpoly><column>0</column><row>0</row><state>0</state>"
           "<polygon>(16,0)(31,0)(31,47)(16,47)</polygon></maskpoly></masks>"
        << QSize(24, 24)
        << QVector<Probe>{probe(1, 12, qRgb(0, 0, 0)), probe(6, 12, qRgb(0, 0, 0)),
                          probe(12, 12, qRgb(0, 0, 255), 2), probe(20, 12, qRgb(255, 255, 255), 2)};
    // A value of 1 masks a single row: row 0 is green over the full width and row 1 already shows
    // the picture.
    QTest::newRow("border mask")
        << "gradient" << "<masks><enable>1</enable><masktop>1</masktop><color>#00ff00</color></masks>"
        << QSize(64, 48)
        << QVector<Probe>{probe(10, 0, qRgb(0, 255, 0)), probe(63, 0, qRgb(0, 255, 0)),
                          probe(10, 1, gradientAt(10, 1))};
    QTest::newRow("mask of another cell does not apply")
        << "black"
        << "<masks><enable>1</enable><color>#ffffff</color><maskpoly><column>1</column><row>0</row>"
           "<state>0</state><polygon>(0,0)(15,0)(15,47)(0,47)</polygon></maskpoly></masks>"
        << QSize(64, 48) << QVector<Probe>{probe(5, 20, qRgb(0, 0, 0))};
    // The copy is needed because replace changes the string it is called on, and leftBandMask is
    // shared by the rows before. The mask text has a single enable element, so nothing else is
    // switched.
    QTest::newRow("disabled masks do nothing")
        << "black" << QString(leftBandMask).replace("<enable>1</enable>", "<enable>0</enable>") << QSize(64, 48)
        << QVector<Probe>{probe(5, 20, qRgb(0, 0, 0))};
}

// Renders a project of two cells and looks at the first one alone. The size is compared before the
// probes, so that these cannot fall outside the picture; if a probe fails, the output is handed to
// the folder to be kept before the check ends the test.
void TestProcessingChain::outputPixels()
{
    QFETCH(QString, kind);
    QFETCH(QString, processing);
    QFETCH(QSize, output);
    QFETCH(QVector<Probe>, probes);

    ProjectFolder folder;
    // A second column, so that a polygon of another cell has somewhere to be.
    QVERIFY(folder.writeCells(2, kind));
    const std::unique_ptr<TwObjectProject> project = folder.project(2, 1, processing);
    QVERIFY(project);

    // Everything but the size stays at the defaults, so the output is a PNG and its pixels arrive
    // here without loss from the encoding.
    Run run;
    run.width = output.width();
    run.height = output.height();
    QVERIFY2(run.on(project.get()), qPrintable(project->errorString()));
    const QImage result = decode(project->imageAt(0)->cachedPng());
    QCOMPARE(result.size(), output);
    // An empty text means that all probes matched; otherwise it describes the mismatch and becomes
    // the message of the failure.
    const QString failure = checkProbes(result, probes);
    if (!failure.isEmpty())
        folder.keep(QStringLiteral("output.png"), result);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestProcessingChain::sixteenBitPicture()
{
    // 16-bit pictures keep their depth through crop and background, and reach the PNG output.
    ProjectFolder folder;
    QImage deep(64, 48, QImage::Format_RGBA64);
    // The values cannot be made from 8 bits: widening the upper byte 0x12 again would give 0x1212,
    // not 0x1234. A step that goes through 8 bits anywhere in the chain therefore changes the
    // pixel checked below.
    deep.fill(QColor::fromRgba64(0x1234, 0x8000, 0xfedc, 0xffff));
    QVERIFY(folder.write(QStringLiteral("cell0.png"), deep));
    // Half of the crop lies outside: output columns 0 to 15 show the picture and 16 to 31 the
    // background. The background has the alpha 0 after the comma. The output has the size of the
    // crop, so no resampling touches the values.
    const std::unique_ptr<TwObjectProject> project =
        folder.project(1, 1,
                       "<crop><enable>1</enable><xpos>48</xpos><ypos>0</ypos><width>32</width><height>48</height>"
                       "<bgcolor>#000000,0</bgcolor></crop>");
    QVERIFY(project);
    Run run;
    run.width = 32;
    run.height = 48;
    QVERIFY2(run.on(project.get()), qPrintable(project->errorString()));
    // Read straight from the encoded bytes, without decode(), whose conversion to 8 bits a channel
    // would hide a lost depth. The reader opens the buffer itself.
    QImageReader reader;
    QBuffer buffer;
    buffer.setData(project->imageAt(0)->cachedPng());
    reader.setDevice(&buffer);
    const QImage result = reader.read();
    QVERIFY(!result.isNull());
    QCOMPARE(result.depth(), 64);
    // Column 3 lies in the picture and column 20 in the background. Compared as one 64-bit number,
    // the four channels have to match exactly.
    QCOMPARE(quint64(result.pixelColor(3, 10).rgba64()), quint64(QRgba64::fromRgba64(0x1234, 0x8000, 0xfedc, 0xffff)));
    QCOMPARE(result.pixelColor(20, 10).alpha(), 0);
}

void TestProcessingChain::sharpening_data()
{
    QTest::addColumn<QString>("sharpen");
    QTest::addColumn<bool>("changes");

    // Threshold is left out here, so the rows differ in amount, radius and enable alone. The three
    // rows that expect no change each switch the sharpening off by a different one of these.
    QTest::newRow("amount 60 radius 1.2") << "<enable>1</enable><amount>60</amount><radius>1.2</radius>" << true;
    QTest::newRow("amount 0 changes nothing") << "<enable>1</enable><amount>0</amount><radius>1.2</radius>" << false;
    QTest::newRow("radius 0 changes nothing") << "<enable>1</enable><amount>60</amount><radius>0</radius>" << false;
    QTest::newRow("disabled") << "<enable>0</enable><amount>60</amount><radius>1.2</radius>" << false;
}

void TestProcessingChain::sharpening()
{
    QFETCH(QString, sharpen);
    QFETCH(bool, changes);

    ProjectFolder folder;
    // The checks below fit a picture of grey 64 up to column 31 and grey 192 from column 32 on,
    // with no change from row to row.
    QVERIFY(folder.write(QStringLiteral("cell0.png"), picture(QStringLiteral("edge"))));
    const std::unique_ptr<TwObjectProject> project = folder.project(1, 1, "<sharpen>" + sharpen + "</sharpen>");
    QVERIFY(project);
    Run run;
    // The output has the picture's size, so that an overshoot at the edge can come from the
    // sharpening alone and not from a resampling kernel.
    run.width = 64;
    run.height = 48;
    QVERIFY2(run.on(project.get()), qPrintable(project->errorString()));
    const QImage result = decode(project->imageAt(0)->cachedPng());
    QCOMPARE(result.size(), QSize(64, 48));

    // Far from the edge the flat grey stays what it was.
    QVERIFY2(near(result.pixel(5, 24), qRgb(64, 64, 64), 1), qPrintable(describe(result.pixel(5, 24))));
    // The other half of the flat area, at the same distance from the edge as the pixel checked
    // before is on its side: a filter that raised one side would pass a check of the other alone.
    QVERIFY2(near(result.pixel(58, 24), qRgb(192, 192, 192), 1), qPrintable(describe(result.pixel(58, 24))));
    // Columns 31 and 32 are the two sides of the edge, where the unsharp mask works strongest: the
    // dark side gets darker and the bright side brighter.
    const int darkSide = qRed(result.pixel(31, 24));
    const int brightSide = qRed(result.pixel(32, 24));
    if (changes) {
        // The unsharp mask overshoots on both sides of the edge.
        QVERIFY2(darkSide < 60, qPrintable(describe(result.pixel(31, 24))));
        // The limits 60 and 196 ask for more than 4 steps beyond 64 and 192, so that rounding
        // cannot pass for sharpening.
        QVERIFY2(brightSide > 196, qPrintable(describe(result.pixel(32, 24))));
        // Every row alike: the picture has no vertical structure.
        QCOMPARE(result.pixel(31, 0), result.pixel(31, 24));
    } else {
        // Exact, without tolerance: an amount or radius of 0 has to leave the pixels alone and not
        // run a filter that nearly does nothing.
        QCOMPARE(darkSide, 64);
        QCOMPARE(brightSide, 192);
    }
}

// A row is a first run, something done to the project or its files, a second run, and a letter for
// each of the three cells. The runs differ from one another in as few fields as possible, so that
// a row shows which field decides whether a cell is rendered again.
void TestProcessingChain::outputCache_data()
{
    QTest::addColumn<Run>("first");
    QTest::addColumn<QString>("action");
    QTest::addColumn<Run>("second");
    QTest::addColumn<QString>("rendered");  // per cell: y rendered again, n kept

    const Run png;
    Run jpeg;
    jpeg.jpeg = true;
    Run jpegOtherQuality = jpeg;
    jpegOtherQuality.quality = 60;
    Run otherSize = png;
    otherSize.width = 16;
    otherSize.height = 12;
    Run withPreview = png;
    // Mode 2 is the colour preview, so that outputCache can compare the preview with the colour of
    // the cell; a grey or sepia one would need other expected values.
    withPreview.previewMode = 2;
    withPreview.previewWidth = 16;
    withPreview.previewHeight = 12;
    Run withPreviewOtherQuality = withPreview;
    withPreviewOtherQuality.previewQuality = 90;
    // Differs from the plain PNG run just by a preview quality, while neither makes a preview. The
    // value then has no effect on any picture and must not cost a new rendering.
    Run noPreviewOtherQuality = png;
    noPreviewOtherQuality.previewQuality = 90;

    QTest::newRow("same parameters render nothing") << png << "" << png << "nnn";
    QTest::newRow("same parameters with preview render nothing") << withPreview << "" << withPreview << "nnn";
    QTest::newRow("other quality renders every cell") << jpeg << "" << jpegOtherQuality << "yyy";
    QTest::newRow("other size renders every cell") << png << "" << otherSize << "yyy";
    // The main pictures would come out the same, but a cell is rendered as a whole: a changed
    // preview renders its main picture too, which the letters show, since they are read from the
    // main picture.
    QTest::newRow("other preview quality renders every cell") << withPreview << "" << withPreviewOtherQuality
                                                              << "yyy";
    QTest::newRow("preview quality without preview renders nothing") << png << "" << noPreviewOtherQuality
                                                                     << "nnn";
    QTest::newRow("a preview asked for later renders every cell") << png << "" << withPreview << "yyy";
    // Besides the new JPEG the old PNG must be gone: outputCache checks that a rendered cell has
    // just the format asked for.
    QTest::newRow("JPEG after PNG renders every cell") << png << "" << jpeg << "yyy";
    QTest::newRow("PNG after JPEG renders every cell") << jpeg << "" << png << "yyy";
    QTest::newRow("cleared image cache renders every cell") << png << "clear" << png << "yyy";
    // The outer cells keep their pictures: a change in one cell may not throw away the work of its
    // neighbours.
    QTest::newRow("reshot picture renders its cell (PNG)") << png << "reshoot" << png << "nyn";
    QTest::newRow("reshot picture renders its cell (JPEG)") << jpeg << "reshoot" << jpeg << "nyn";
    QTest::newRow("reshot picture renders its cell and preview") << withPreview << "reshoot" << withPreview
                                                                 << "nyn";
    QTest::newRow("other picture file renders its cell") << png << "rename" << png << "nyn";
    QTest::newRow("same picture file name keeps the cache") << png << "same name" << png << "nnn";
    // Changed on disk behind the project's back: the caches are as old as the files they came from.
    QTest::newRow("picture overwritten in place renders its cell") << png << "overwrite" << png << "nyn";
    // Both files exist before and after with unchanged contents, and merely trade names. Cells 1
    // and 2 each find another picture under their name and are both rendered, cell 0 is kept.
    QTest::newRow("pictures swapped by renames render their cells") << jpeg << "swap" << jpeg << "nyy";
    QTest::newRow("a picture only touched renders its cell") << png << "touch" << png << "nyn";
}

// Runs once, replaces the results by the sentinel, does the action of the row, and runs again.
// Afterwards a cell holds either the sentinel, if it was kept, or a new picture, which must show
// the colour expected for it after the action.
void TestProcessingChain::outputCache()
{
    QFETCH(Run, first);
    QFETCH(QString, action);
    QFETCH(Run, second);
    QFETCH(QString, rendered);

    ProjectFolder folder;
    const QStringList colours = {QStringLiteral("#c03020"), QStringLiteral("#20c030"), QStringLiteral("#3020c0")};
    QVERIFY(folder.writeCells(colours));
    const std::unique_ptr<TwObjectProject> project = folder.project(3, 1, QString());
    QVERIFY(project);

    QVERIFY2(first.on(project.get()), qPrintable(project->errorString()));
    markCaches(project.get());

    // The colour each cell should show if the second run renders it. An action that changes a
    // picture changes its entry too; otherwise a cell rendered from its old picture would pass.
    QColor expected[3] = {QColor(colours[0]), QColor(colours[1]), QColor(colours[2])};
    const TwObjectImagePtr middle = project->imageAt(1);
    if (action == QLatin1String("clear")) {
        project->clearImageCache();
    } else if (action == QLatin1String("reshoot")) {
        // The capture overwrites the file and refreshes the cell's thumbnail.
        QVERIFY(folder.write(QStringLiteral("cell1.png"), picture(QStringLiteral("#f0f000"))));
        expected[1] = QColor(QStringLiteral("#f0f000"));
        middle->updateThumbnail(nullptr);
    } else if (action == QLatin1String("rename")) {
        QVERIFY(folder.write(QStringLiteral("other.png"), picture(QStringLiteral("#00f0f0"))));
        expected[1] = QColor(QStringLiteral("#00f0f0"));
        middle->setFileName(QStringLiteral("other.png"));
    } else if (action == QLatin1String("same name")) {
        // Sets the name the cell already has. The setter may not take this for a change, or each
        // harmless assignment would cost a rendering.
        middle->setFileName(middle->fileName());
    } else if (action == QLatin1String("overwrite")) {
        // In contrast to the reshoot the cell is told nothing, so the run has to find out from the
        // file itself that the cached picture is out of date.
        QVERIFY(folder.write(QStringLiteral("cell1.png"), picture(QStringLiteral("#f0f000"))));
        expected[1] = QColor(QStringLiteral("#f0f000"));
    } else if (action == QLatin1String("swap")) {
        // Goes through a third name because QFile::rename does not replace an existing file. A
        // rename keeps the time a file was last modified, so no time has to be new for the swap to
        // matter.
        QVERIFY(QFile::rename(folder.path(QStringLiteral("cell1.png")), folder.path(QStringLiteral("swap.png"))));
        QVERIFY(QFile::rename(folder.path(QStringLiteral("cell2.png")), folder.path(QStringLiteral("cell1.png"))));
        QVERIFY(QFile::rename(folder.path(QStringLiteral("swap.png")), folder.path(QStringLiteral("cell2.png"))));
        std::swap(expected[1], expected[2]);
    } else if (action == QLatin1String("touch")) {
        // The same pixels with a new time: read again rather than trusted.
        QFile file(folder.path(QStringLiteral("cell1.png")));
        // ReadWrite opens the file without emptying it, which WriteOnly would do. A file has to be
        // open for its time to be set. The 60 seconds ahead make the new time differ clearly from
        // that of a file written a moment ago, even where file times are coarse.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }

    QVERIFY2(second.on(project.get()), qPrintable(project->errorString()));
    for (int i = 0; i < 3; ++i) {
        const TwObjectImagePtr cell = project->imageAt(i);
        const QByteArray main = mainCache(cell, second.jpeg);
        const bool wasRendered = main != sentinel;
        // The letters are checked cell by cell in both directions: a cell rendered without need
        // fails as much as one that was kept though it was out of date.
        QVERIFY2(wasRendered == (rendered.at(i) == QLatin1Char('y')), qPrintable(QStringLiteral("cell %1").arg(i)));
        QVERIFY(!main.isEmpty());
        if (!wasRendered)
            continue;
        // A rendered cell shows its current picture at the asked size, in the asked format only.
        QVERIFY(mainCache(cell, !second.jpeg).isEmpty());
        const QImage result = decode(main);
        QCOMPARE(result.size(), QSize(second.width, second.height));
        // The source is a single colour, so one pixel stands for the picture. A PNG must give the
        // colour exactly; JPEG may be off by 6 and the preview below by 8.
        QVERIFY2(near(result.pixel(5, 5), expected[i].rgb(), second.jpeg ? 6 : 0),
                 qPrintable(QStringLiteral("cell %1: %2").arg(i).arg(describe(result.pixel(5, 5)))));
        if (second.previewMode != 0) {
            const QImage preview = decode(cell->cachedPreview());
            QCOMPARE(preview.size(), QSize(second.previewWidth, second.previewHeight));
            // The preview has to come from the new picture as well, not just have the right size.
            QVERIFY(near(preview.pixel(3, 3), expected[i].rgb(), 8));
        } else {
            QVERIFY(cell->cachedPreview().isEmpty());
        }
    }
}

void TestProcessingChain::cancelledRun()
{
    ProjectFolder folder;
    // Four cells, so that there are cells before, at and after the one where the cancel is heard.
    QVERIFY(folder.writeCells(4, QStringLiteral("gradient")));
    const std::unique_ptr<TwObjectProject> project = folder.project(4, 1, QString());
    QVERIFY(project);

    const Run run;
    RecordingProgress progress;
    progress.cancelAt = 3;  // the third cell asks and hears "cancelled"
    QVERIFY(!run.on(project.get(), &progress));
    // A cancel is the user's wish and not a failure: the run returns false but reports no error.
    QVERIFY(progress.errors.isEmpty());
    // The cells finished before the cancel keep their pictures, the third and fourth have none:
    // the cancel takes effect between cells and leaves no half-made picture behind.
    QVERIFY(!project->imageAt(0)->cachedPng().isEmpty());
    QVERIFY(!project->imageAt(1)->cachedPng().isEmpty());
    QVERIFY(project->imageAt(2)->cachedPng().isEmpty());
    QVERIFY(project->imageAt(3)->cachedPng().isEmpty());
    // A width of 0 says that no parameters are stored. Were they stored after a run that did not
    // end, the next run with the same options could take what the cells hold for complete.
    QCOMPARE(project->outputCacheParameters().width, 0);

    // The parameters were not stored: the next run renders every cell, also those done before.
    markCaches(project.get());
    QVERIFY(run.on(project.get()));
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!project->imageAt(i)->cachedPng().isEmpty());
        QVERIFY(project->imageAt(i)->cachedPng() != sentinel);
    }
    // Now that the run got through, its parameters are kept, and a further run with the same
    // options could use the caches.
    QCOMPARE(project->outputCacheParameters().width, run.width);
}

// No picture is written into the folder, so the cell's file does not exist. Without the Fail
// setting that unreadablePictureFailsTheRun uses, this is no error: the run succeeds and puts a
// fully transparent picture of the asked size in the place, with a preview of its own size.
void TestProcessingChain::missingPicture()
{
    ProjectFolder folder;
    const std::unique_ptr<TwObjectProject> project = folder.project(1, 1, QString());
    QVERIFY(project);
    Run run;
    run.width = 40;
    run.height = 30;
    run.previewMode = 2;
    run.previewWidth = 16;
    run.previewHeight = 12;
    QVERIFY(run.on(project.get()));
    const QImage output = decode(project->imageAt(0)->cachedPng());
    QCOMPARE(output.size(), QSize(40, 30));
    // Two opposite corners, so that a placeholder filled just in part would be noticed.
    QCOMPARE(output.pixel(0, 0), qRgba(0, 0, 0, 0));
    QCOMPARE(output.pixel(39, 29), qRgba(0, 0, 0, 0));
    QCOMPARE(decode(project->imageAt(0)->cachedPreview()).size(), QSize(16, 12));
}

void TestProcessingChain::failures_data()
{
    QTest::addColumn<QString>("processing");
    QTest::addColumn<QSize>("output");

    QTest::newRow("output width 0") << QString() << QSize(0, 24);
    QTest::newRow("negative output height") << QString() << QSize(32, -1);
    // 70000 x 70000 is 4.9 billion pixels, more than 32 bits can count. A product computed in int
    // would overflow and could come out as a small, allowed number.
    QTest::newRow("output beyond the pixel limit") << QString() << QSize(70000, 70000);
    // The output is an ordinary 32 x 24, so the run can fail here because of the crop alone, with
    // its 10 billion pixels.
    QTest::newRow("crop beyond the pixel limit")
        << "<crop><enable>1</enable><width>100000</width><height>100000</height></crop>" << QSize(32, 24);
}

void TestProcessingChain::failures()
{
    QFETCH(QString, processing);
    QFETCH(QSize, output);

    ProjectFolder folder;
    QVERIFY(folder.write(QStringLiteral("cell0.png"), picture(QStringLiteral("gradient"))));
    const std::unique_ptr<TwObjectProject> project = folder.project(1, 1, processing);
    QVERIFY(project);
    // Stands for the result of an earlier run. After the failure it has to be gone, or an export
    // could take it for the output of the run that failed.
    project->imageAt(0)->setCachedPng("stale");

    Run run;
    run.width = output.width();
    run.height = output.height();
    RecordingProgress progress;
    QVERIFY(!run.on(project.get(), &progress));
    // Reported, not taken for success, and nothing stale left behind.
    QCOMPARE(progress.errors.size(), 1);
    QVERIFY(!project->errorString().isEmpty());
    // The progress and the project must tell the same message, since a caller may look at either
    // of them.
    QCOMPARE(progress.errors.first(), project->errorString());
    QVERIFY(project->imageAt(0)->cachedPng().isEmpty());
    QCOMPARE(project->outputCacheParameters().width, 0);
}

// The source colour #c86432 is (200, 100, 50). The sepia values fit the grey 127 taken as red,
// with 0.7 of it for green (88.9, cut to 88) and a quarter for blue (31.75, cut to 31).
void TestProcessingChain::previewToning_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRgb>("expected");

    // (80 x 200 + 160 x 100 + 15 x 50) >> 8 = 127.
    QTest::newRow("grey") << 1 << qRgb(127, 127, 127);
    QTest::newRow("colour") << 2 << qRgb(200, 100, 50);
    QTest::newRow("sepia") << 3 << qRgb(127, 88, 31);
}

void TestProcessingChain::previewToning()
{
    QFETCH(int, mode);
    QFETCH(QRgb, expected);

    ProjectFolder folder;
    QVERIFY(folder.write(QStringLiteral("cell0.png"), picture(QStringLiteral("#c86432"))));
    const std::unique_ptr<TwObjectProject> project = folder.project(1, 1, QString());
    QVERIFY(project);
    Run run;
    run.previewMode = mode;
    run.previewWidth = 16;
    run.previewHeight = 12;
    // A high quality keeps the JPEG error of the preview small, so that the tolerance of 4 below
    // is enough and still tells the three modes apart.
    run.previewQuality = 95;
    QVERIFY(run.on(project.get()));
    const QImage preview = decode(project->imageAt(0)->cachedPreview());
    QCOMPARE(preview.size(), QSize(16, 12));
    QVERIFY2(near(preview.pixel(8, 6), expected, 4), qPrintable(describe(preview.pixel(8, 6))));
}

void TestProcessingChain::toning_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QRgb>("grey");
    QTest::addColumn<QRgb>("sepia");

    // The weights 80, 160 and 15 add up to 255, not 256, so white gives 255 x 255 >> 8 = 254.
    // Sepia then takes 0.7 and a quarter of it: 177 and 63.
    QTest::newRow("white is 254") << qRgb(255, 255, 255) << qRgb(254, 254, 254) << qRgb(254, 177, 63);
    QTest::newRow("black") << qRgb(0, 0, 0) << qRgb(0, 0, 0) << qRgb(0, 0, 0);
    // Green alone gives 160 x 255 >> 8 = 159, about twice the 79 that red alone gives with its
    // weight of 80 in the next row.
    QTest::newRow("green weighs most") << qRgb(0, 255, 0) << qRgb(159, 159, 159) << qRgb(159, 111, 39);
    QTest::newRow("transparent becomes opaque") << qRgba(255, 0, 0, 0) << qRgb(79, 79, 79) << qRgb(79, 55, 19);
}

void TestProcessingChain::toning()
{
    QFETCH(QRgb, colour);
    QFETCH(QRgb, grey);
    QFETCH(QRgb, sepia);

    QImage a(3, 2, QImage::Format_ARGB32);
    a.fill(colour);
    // The two pictures share their pixels until one is written to. Toning the first must therefore
    // detach it, or the second would be toned from grey instead of from the colour.
    QImage b = a;
    makeGrayscale(a);
    makeSepia(b);
    // Compared as texts, so that a failure shows readable channel values instead of one large
    // number.
    QCOMPARE(describe(a.pixel(2, 1)), describe(grey));
    QCOMPARE(describe(b.pixel(2, 1)), describe(sepia));

    // Another format is converted rather than misread.
    QImage c = QImage(3, 2, QImage::Format_RGB888);
    // RGB888 has three bytes a pixel and no alpha, so code that walked it in steps of four bytes
    // would mix up the channels. fromRgb drops the alpha of the colour, which changes nothing
    // here, since toning ignores the alpha of the source as well.
    c.fill(QColor::fromRgb(colour));
    makeGrayscale(c);
    QCOMPARE(describe(c.pixel(0, 0)), describe(grey));
}

// Calls the stages one by one, as the chain does inside a run. Each hands back a new picture that
// the caller owns, hence the unique_ptr around the results, and must leave the pixels, the size
// and the colour profile of its input alone.
void TestProcessingChain::stagesLeaveTheirInput()
{
    ProjectFolder folder;
    // The crop node has a background colour but is not enabled. The colour is still used further
    // below, where a rectangle reaching outside the picture is passed in directly.
    const std::unique_ptr<TwObjectProject> project = folder.project(
        2, 1, "<crop><bgcolor>#ff0000</bgcolor></crop>" + leftBandMask);
    QVERIFY(project);
    TwImage input(picture(QStringLiteral("black")));
    // The content does not matter; the bytes just have to come out of each stage unchanged, or
    // output pictures would lose their colour profile.
    input.setIccProfile("profile bytes");

    // Masks only: the result is masked, the input keeps its pixels.
    std::unique_ptr<TwImage> masked(
        project->applySharpenAndMasks(&input, QRect(), 1.0f, 0, 0, 0, QPointF(0, 0)));
    QVERIFY(masked);
    // Pixel (5, 5) lies inside the polygon of columns 0 to 15, so it turns white in the result
    // while the input stays black.
    QCOMPARE(masked->pixel(5, 5), qRgba(255, 255, 255, 255));
    QCOMPARE(input.pixel(5, 5), qRgba(0, 0, 0, 255));
    QCOMPARE(masked->iccProfile(), QByteArray("profile bytes"));

    // Column -1 skips the masks.
    std::unique_ptr<TwImage> unmasked(
        project->applySharpenAndMasks(&input, QRect(), 1.0f, -1, 0, 0, QPointF(0, 0)));
    QVERIFY(unmasked);
    QCOMPARE(unmasked->pixel(5, 5), qRgba(0, 0, 0, 255));

    // The crop leaves its input too, and fills outside with the background.
    std::unique_ptr<TwImage> cropped(project->applyCropAndLevels(&input, QRect(-2, 0, 8, 4), 0, 0, 0));
    // The rectangle starts 2 columns left of the picture: output columns 0 and 1 are background
    // red and column 2 shows the picture's first, black column.
    QVERIFY(cropped);
    QCOMPARE(cropped->width(), 8);
    QCOMPARE(cropped->pixel(0, 0), qRgba(255, 0, 0, 255));
    QCOMPARE(cropped->pixel(2, 0), qRgba(0, 0, 0, 255));
    QCOMPARE(cropped->iccProfile(), QByteArray("profile bytes"));
    QCOMPARE(input.width(), 64);

    std::unique_ptr<TwImage> both(project->processImage(&input, QRect(), 1.0f, 0, 0, 0, QPointF(0, 0)));
    QVERIFY(both);
    // Both stages in one call, with an empty rectangle as before: the mask is applied and the
    // input is again left as it was.
    QCOMPARE(both->pixel(5, 5), qRgba(255, 255, 255, 255));
    QCOMPARE(input.pixel(5, 5), qRgba(0, 0, 0, 255));

    // Without a picture each stage returns null instead of reading from it, so a failed load can
    // be passed on without a check before every stage.
    QVERIFY(!project->applyCropAndLevels(nullptr, QRect(), 0, 0, 0));
    QVERIFY(!project->applySharpenAndMasks(nullptr, QRect(), 1.0f, 0, 0, 0, QPointF()));
    QVERIFY(!project->processImage(nullptr, QRect(), 1.0f, 0, 0, 0, QPointF()));
}

void TestProcessingChain::loadProcessedImage()
{
    ProjectFolder folder;
    QVERIFY(folder.write(QStringLiteral("cell0.png"), picture(QStringLiteral("gradient"))));
    // Two cells but a single picture file, so that the second cell shows what loading gives when
    // there is nothing to load. Crop and border mask together show that both stages are applied.
    const std::unique_ptr<TwObjectProject> project = folder.project(
        2, 1,
        "<crop><enable>1</enable><xpos>10</xpos><ypos>5</ypos><width>20</width><height>10</height></crop>"
        "<masks><enable>1</enable><masktop>1</masktop><color>#00ff00</color></masks>");
    QVERIFY(project);
    std::unique_ptr<TwImage> processed(project->imageAt(0)->loadProcessedImage(nullptr));
    QVERIFY(processed);
    // The result has the size of the crop, not of an output: this way of loading does not scale.
    QCOMPARE(processed->width(), 20);
    QCOMPARE(processed->height(), 10);
    QCOMPARE(processed->pixel(3, 0), qRgba(0, 255, 0, 255));
    // The crop's corner (10, 5) plus (3, 4) is picture pixel (13, 9). Row 0 above it is taken by
    // the green border mask of one row.
    QCOMPARE(processed->pixel(3, 4), gradientAt(13, 9));
    // Cell 1 has no picture.
    QVERIFY(!project->imageAt(1)->loadProcessedImage(nullptr));
}

void TestProcessingChain::processedHotspotImage()
{
    ProjectFolder folder;
    QVERIFY(folder.write(QStringLiteral("cell0.png"), picture(QStringLiteral("gradient"))));
    // The mask picture lies beside the cell's picture under the same name with _hs added, and is
    // found by that name.
    QVERIFY(folder.write(QStringLiteral("cell0_hs.png"), picture(QStringLiteral("gradient"))));
    std::unique_ptr<TwObjectProject> project = folder.project(1, 1, QString());
    QVERIFY(project);
    std::unique_ptr<TwImage> whole(project->imageAt(0)->processedHotspotImage(nullptr));
    QVERIFY(whole);
    QCOMPARE(whole->width(), 64);

    // The crop covers columns 50 to 69 and rows 40 to 49 of the 64 x 48 mask picture, so 14
    // columns and 8 rows are inside. The red background and the black point of 100 are there to be
    // ignored: levels would turn the blue value 100 of the pixel checked below into 0.
    project = folder.project(1, 1,
                             "<crop><enable>1</enable><xpos>50</xpos><ypos>40</ypos><width>20</width>"
                             "<height>10</height><bgcolor>#ff0000</bgcolor></crop>"
                             "<levels><enable>1</enable><blackpoint>100</blackpoint></levels>");
    QVERIFY(project);
    std::unique_ptr<TwImage> cut(project->imageAt(0)->processedHotspotImage(nullptr));
    QVERIFY(cut);
    QCOMPARE(cut->width(), 20);
    // No levels, and transparent black (not the background) outside the mask picture.
    QCOMPARE(cut->pixel(0, 0), gradientAt(50, 40));
    QCOMPARE(cut->pixel(19, 9), qRgba(0, 0, 0, 0));
}

void TestProcessingChain::imageCropRect_data()
{
    QTest::addColumn<QString>("processing");
    QTest::addColumn<int>("column");
    QTest::addColumn<QRect>("expected");

    // A QRect made from two points includes both, so a picture of 1000 x 800 ends at (999, 799).
    QTest::newRow("crop disabled: the picture") << QString() << 0 << QRect(QPoint(0, 0), QPoint(999, 799));
    // The corner moves from (100, 50) by (10, -5) to (110, 45); with 400 x 300 pixels the last one
    // is (509, 344). The size never changes through an offset.
    QTest::newRow("crop with an individual offset")
        << "<crop><enable>1</enable><xpos>100</xpos><ypos>50</ypos><width>400</width><height>300</height></crop>"
           "<transform><enable>1</enable><individualtransform><row>0</row><column>1</column><state>0</state>"
           "<offx>10</offx><offy>-5</offy></individualtransform></transform>"
        << 1 << QRect(QPoint(110, 45), QPoint(509, 344));
    QTest::newRow("the offset belongs to its cell only")
        << "<crop><enable>1</enable><xpos>100</xpos><ypos>50</ypos><width>400</width><height>300</height></crop>"
           "<transform><enable>1</enable><individualtransform><row>0</row><column>1</column><state>0</state>"
           "<offx>10</offx><offy>-5</offy></individualtransform></transform>"
        << 0 << QRect(QPoint(100, 50), QPoint(499, 349));
    // Without a crop the offset moves the rectangle of the whole picture, which then reaches 3
    // columns and 4 rows beyond it. Column 2 is asked for because a row offset holds for the
    // columns of its row and not for a certain cell.
    QTest::newRow("row offset of the dewobble node")
        << "<transform><enable>1</enable><dewobbletransform><row>0</row><state>0</state><rowoffx>3</rowoffx>"
           "<rowoffy>4</rowoffy></dewobbletransform></transform>"
        << 2 << QRect(QPoint(3, 4), QPoint(1002, 803));
}

void TestProcessingChain::imageCropRect()
{
    QFETCH(QString, processing);
    QFETCH(int, column);
    QFETCH(QRect, expected);

    ProjectFolder folder;
    const std::unique_ptr<TwObjectProject> project = folder.project(4, 1, processing);
    QVERIFY(project);
    // Just the size of this picture matters, so it gets no content.
    TwImage image(1000, 800, 1, 0, 0, 0, 0);
    QCOMPARE(project->imageCropRect(&image, column, 0, 0), expected);
}

void TestProcessingChain::whiteBalance_data()
{
    QTest::addColumn<float>("t");
    QTest::addColumn<float>("u");

    QTest::newRow("neutral") << 0.0f << 0.0f;
    QTest::newRow("warm, less green") << 0.5f << -0.25f;
    QTest::newRow("cold, more green") << -1.5f << 0.75f;
    QTest::newRow("strong") << 3.0f << 2.0f;
}

// Converts temperature and tint to a neutral colour and back again. The neutral colour is kept at
// a mean of 1, so that a white balance shifts the channels against each other without storing a
// change of brightness.
void TestProcessingChain::whiteBalance()
{
    QFETCH(float, t);
    QFETCH(float, u);

    WhiteBalance balance;
    balance.setTemperatureTint(t, u);
    QVERIFY(qAbs((balance.red + balance.green + balance.blue) / 3.0f - 1.0f) < 1e-5f);
    // A warmer temperature stores less red in the neutral colour, which levels then raise.
    QVERIFY(t <= 0.0f || balance.red < balance.blue);
    // The results are written through these references. They start at 99, far from any row's
    // values, so a conversion that left them alone could not pass.
    float backT = 99.0f;
    float backU = 99.0f;
    balance.temperatureTint(backT, backU);
    QVERIFY2(qAbs(backT - t) < 1e-4f && qAbs(backU - u) < 1e-4f,
             qPrintable(QStringLiteral("%1 %2").arg(double(backT)).arg(double(backU))));

    // Without a usable red or blue the temperature stays as it was.
    WhiteBalance noRed;
    // A red of 0 gives no usable ratio of red to blue. The temperature handed in has to survive,
    // here 0.25, and the tint must not become infinite or NaN, which would spread into everything
    // computed from it.
    noRed.red = 0.0f;
    float keptT = 0.25f;
    float tint = 0.0f;
    noRed.temperatureTint(keptT, tint);
    QCOMPARE(keptT, 0.25f);
    QVERIFY(std::isfinite(tint));
}

void TestProcessingChain::pipelinedMatchesOneAtATime()
{
    // Different pictures in every cell of two rows, one cell without a picture: the pipelined run
    // (buffers reused, the next picture decoded ahead, one distance map for the cells of the
    // shared mask) gives exactly the pictures of cells processed one at a time.
    ProjectFolder folder;
    const QStringList kinds = {"gradient", "stripes", "ramp", "edge", "gradient", "stripes", "black", "ramp"};
    // Pictures of 640 x 480 instead of the usual 64 x 48, because small ones would not go through
    // the buffer pool and reuse is what could mix up the cells.
    QVERIFY(folder.writeCells(kinds, largePicture));
    // Removed after writing, so that the cell keeps its place in the second row and the run meets
    // the gap in the middle, with pictures decoded ahead on both sides of it.
    QVERIFY(QFile::remove(folder.path(QStringLiteral("cell5.png"))));
    // Two projects on the same folder: each has its own caches, so neither run can find the
    // other's pictures and skip its work.
    const std::unique_ptr<TwObjectProject> pipelined = folder.project(4, 2, everyStep);
    const std::unique_ptr<TwObjectProject> oneAtATime = folder.project(4, 2, everyStep);
    QVERIFY(pipelined && oneAtATime);

    // The projects are used again for JPEG. The change of format makes the second run render each
    // cell anew, so the numbers of distance maps are the same in both rounds.
    for (bool jpeg : {false, true}) {
        Run run;
        run.jpeg = jpeg;
        // Exactly half of the crop of 620 x 470, so resampling takes part as well.
        run.width = 310;
        run.height = 235;
        run.previewMode = 3;
        run.previewWidth = 80;
        run.previewHeight = 60;
        int pipelinedMaps = 0;
        {
            const DistanceMapCounter maps;
            QVERIFY2(run.on(pipelined.get()), qPrintable(pipelined->errorString()));
            pipelinedMaps = maps.count();
        }
        // The Run was made new in this round with the pipelined default, and is switched over
        // after the pipelined half is done. The rest of the options stay the same for both
        // projects.
        run.execution = TwOutputImageOptions::Execution::OneAtATime;
        int separateMaps = 0;
        {
            const DistanceMapCounter maps;
            QVERIFY2(run.on(oneAtATime.get()), qPrintable(oneAtATime->errorString()));
            separateMaps = maps.count();
        }
        for (int i = 0; i < kinds.size(); ++i) {
            const QByteArray a = mainCache(pipelined->imageAt(i), jpeg);
            const QByteArray b = mainCache(oneAtATime->imageAt(i), jpeg);
            QVERIFY(!a.isEmpty());
            const QImage pa = decode(a);
            const QImage pb = decode(b);
            // Both pictures are kept before the check below ends the test, so that they can be
            // laid side by side.
            if (pa != pb) {
                folder.keep(QStringLiteral("pipelined%1.png").arg(i), pa);
                folder.keep(QStringLiteral("oneatatime%1.png").arg(i), pb);
            }
            QVERIFY2(pa == pb, qPrintable(QStringLiteral("cell %1").arg(i)));
            // The previews are compared as encoded bytes, which is stricter than comparing decoded
            // pixels.
            QCOMPARE(pipelined->imageAt(i)->cachedPreview(), oneAtATime->imageAt(i)->cachedPreview());
        }
        // Row 0 shares its mask over four cells; row 1 has only the border mask. The missing
        // picture gets no mask.
        QCOMPARE(separateMaps, 7);
        // One at a time, 4 cells of row 0 and 3 of row 1 compute a map each, 7 in all. The
        // pipelined run computes one map per row and shares it, 2 in all. A higher number means
        // the sharing was lost, even if the pictures are right.
        QCOMPARE(pipelinedMaps, 2);
    }
    // Reuse is switched on for the time of a run. Afterwards the pool must be back to normal and
    // hold nothing, or the memory of the last pictures would stay taken.
    QVERIFY(!TwPixelBufferPool::instance().isReusing());
    QCOMPARE(TwPixelBufferPool::instance().statistics().idleBytes, qint64(0));
}

void TestProcessingChain::reusedBuffersStayWithinASmallBudget()
{
    // A tile budget of 5 MB. A cell needs its decoded picture (1.2 to 1.6 MB) and the next
    // picture, decoding meanwhile (the crop is read inside the resample, never made as a picture);
    // the pictures come in four sizes, so buffers of sizes no longer asked for pile up unless the
    // budget sends them back. The buffers the run holds, in use and kept for reuse, stay within
    // the budget, whether the run has 8 pictures or 20, and each picture takes one buffer; with a
    // large budget the same run holds more and reuses every size.
    TwTileCache& cache = TwTileCache::instance();
    // The tile cache is shared by the whole process, so its setting is remembered here and put
    // back after each run; otherwise the tests that follow would work with a tiny budget.
    const int hint = cache.memoryHint();
    TwPixelBufferPool& pool = TwPixelBufferPool::instance();
    ProjectFolder folder;
    const QList<QSize> sizes = {QSize(640, 480), QSize(680, 500), QSize(700, 530), QSize(720, 560)};
    const QStringList kinds = {"gradient", "stripes", "ramp", "edge"};
    for (int k = 0; k < 4; ++k) {
        const QImage image = picture(kinds[k], sizes[k].width(), sizes[k].height());
        QVERIFY(folder.write(QStringLiteral("size%1.png").arg(k), image));
    }

    // Makes a new project for every run, so that nothing is cached and each picture is really
    // decoded. The cells take the four files in turn, so neighbouring pictures differ in size and
    // a buffer given back seldom fits the next picture.
    const auto runWith = [&](int units, int count, TwPixelBufferPool::Statistics* statistics) {
        const std::unique_ptr<TwObjectProject> project = folder.project(count, 1, everyStep);
        if (!project)
            return false;
        for (int i = 0; i < count; ++i)
            project->imageAt(i)->setFileName(QStringLiteral("size%1.png").arg(i % 4));
        Run run;
        run.width = 320;
        run.height = 240;
        cache.setMemoryHint(units);
        // The peak is a highest value since the last reset. Without this it could still be that of
        // an earlier run or test.
        pool.resetStatistics();
        const bool done = run.on(project.get());
        *statistics = pool.statistics();
        // Put back before the result is returned, so a failed run leaves the small budget behind
        // no more than a good one does.
        cache.setMemoryHint(hint);
        return done;
    };

    const int units = 20;
    // The hint counts units of 256 KB, hence the shift by 18 bits: 20 units are 5,242,880 bytes.
    const qint64 budget = qint64(units) << 18;
    // With 20 pictures instead of 8 more sizes have come and gone, so memory that grows with the
    // number of pictures would pass the budget in the second round.
    for (int count : {8, 20}) {
        TwPixelBufferPool::Statistics statistics;
        QVERIFY(runWith(units, count, &statistics));
        QVERIFY2(statistics.peakBytes <= budget,
                 qPrintable(QStringLiteral("peak %1 bytes, budget %2").arg(statistics.peakBytes).arg(budget)));
        // One buffer per picture: no crop buffers.
        QVERIFY2(statistics.reused + statistics.allocated <= count,
                 qPrintable(QStringLiteral("%1 reused, %2 new").arg(statistics.reused).arg(statistics.allocated)));
        // Nothing kept for reuse and nothing in use: each buffer was given back by the time the
        // run returned.
        QCOMPARE(statistics.idleBytes, qint64(0));
        QCOMPARE(statistics.inUseBytes, qint64(0));
    }

    TwPixelBufferPool::Statistics unbounded;
    // 4000 units are about 1 GB, far more than this run can use.
    QVERIFY(runWith(4000, 20, &unbounded));
    // Shows that the budget was what held the peak down before: if this run stayed below 5 MB too,
    // the checks above would prove nothing.
    QVERIFY2(unbounded.peakBytes > budget, qPrintable(QString::number(unbounded.peakBytes)));
    // Every picture after the first of its size (of four) reuses a buffer.
    QVERIFY2(unbounded.reused >= 20 - 4, qPrintable(QString::number(unbounded.reused)));
}

// The rows span the reductions 1, 2, 4 and 8. In the reduced ones the decoded picture still has
// about twice the size of the output, so the resample always has detail left to work with. The
// bounds belong to the pictures of busyPicture; a change there needs new ones.
void TestProcessingChain::reducedDecodingStaysWithinItsBound_data()
{
    QTest::addColumn<QString>("processing");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<int>("reduction");  // the decode reduction the chain is expected to choose
    // The bound against the whole picture's output: mean and largest channel difference (of
    // 255), PSNR in dB. Finer detail than the output can show (the noise, the checker and ring
    // edges of these pictures) is filtered by the reduced decoding's box and then by the
    // resample, where the whole picture goes through the resample's kernel alone.
    QTest::addColumn<double>("meanBound");
    QTest::addColumn<int>("largestBound");
    QTest::addColumn<double>("psnrBound");

    // Levels and sharpening both enlarge small differences, so the rows using them test the bound
    // under harder conditions than plain scaling would.
    const QString levelsAndSharpen = QStringLiteral(
        "<levels><enable>1</enable><blackpoint>10</blackpoint><gamma>1.2</gamma><whitepoint>245</whitepoint>"
        "<neutralcolorred>1.04</neutralcolorred><neutralcolorblue>0.94</neutralcolorblue></levels>"
        "<sharpen><enable>1</enable><amount>60</amount><radius>1.2</radius><threshold>0</threshold></sharpen>");
    // The polygon and its feather of 40 are in pixels of the whole picture. After a reduced
    // decoding they have to be scaled by the remaining factor, or the mask would be off by the
    // reduction.
    const QString mask = QStringLiteral(
        "<masks><enable>1</enable><feather>40</feather><color>#ffffff</color><maskpoly><id>t</id><column>0</column>"
        "<row>0</row><state>0</state><polygon>(100,1000)(500,900)(1300,900)(1500,1000)(1500,1100)(100,1100)"
        "</polygon></maskpoly></masks>");
    // 1400 / 350 and 1100 / 275 are both 4. Decoded at 1/2 the crop has 700 x 550 pixels, and the
    // resample halves it once more.
    QTest::newRow("a quarter of the crop, levels, sharpened, masked: 1/2")
        << "<crop><enable>1</enable><xpos>100</xpos><ypos>50</ypos><width>1400</width><height>1100</height></crop>"
               + levelsAndSharpen + mask
        << QSize(350, 275) << 2 << 3.0 << 56 << 34.0;
    // 1603 / 200 is just over 8. The corner (-40, 52) divided by 4 is (-10, 13), whole numbers, so
    // the reduced picture can be cropped without moving the output. This row has the widest bounds
    // of all.
    QTest::newRow("an eighth of a crop partly outside the picture, odd size: 1/4")
        << "<crop><enable>1</enable><xpos>-40</xpos><ypos>52</ypos><width>1603</width><height>1203</height>"
           "<bgcolor>#336699</bgcolor></crop>"
               + levelsAndSharpen
        << QSize(200, 150) << 4 << 8.0 << 128 << 27.0;
    // 1600 / 100 is 16, and decoding at 1/8 gives 200 x 150, twice the output. There is no crop,
    // levels or sharpening here, so the bound is that of the scaling alone.
    QTest::newRow("a thumbnail of the whole picture: 1/8") << QString() << QSize(100, 75) << 8 << 7.0 << 40 << 29.0;
    // A corner between reduced pixels would move the output: the whole picture is decoded.
    QTest::newRow("a crop at an odd corner: full size, unchanged")
        << "<crop><enable>1</enable><xpos>-37</xpos><ypos>51</ypos><width>1603</width><height>1203</height>"
           "<bgcolor>#336699</bgcolor></crop>"
        << QSize(200, 150) << 1 << 0.0 << 0 << 0.0;
    // 1600 / 533 is about 3, less than the factor of 4 from which a reduction is used, so even 1/2
    // is not allowed and the output has to be identical.
    QTest::newRow("a third of the crop: full size, unchanged") << levelsAndSharpen << QSize(533, 400) << 1 << 0.0 << 0
                                                               << 0.0;
}

void TestProcessingChain::reducedDecodingStaysWithinItsBound()
{
    // JPEG pictures whose output is small against the crop are decoded at a reduced size; their
    // output pictures stay within the row's bound of those of the whole picture. Outputs larger
    // than a quarter of the crop, and crops whose corner falls between reduced pixels, decode the
    // whole picture and do not change at all; one cell at a time gives the pipelined pictures.
    QFETCH(QString, processing);
    QFETCH(QSize, output);
    QFETCH(int, reduction);
    QFETCH(double, meanBound);
    QFETCH(int, largestBound);
    QFETCH(double, psnrBound);

    ProjectFolder folder;
    // As a camera writes them: quality 92, no chroma subsampling.
    for (int i = 0; i < 2; ++i) {
        TwImage picture(busyPicture(1600, 1200, i));
        QVERIFY(picture.save(folder.path(QStringLiteral("cell%1.jpg").arg(i)), nullptr, 92));
    }
    const std::unique_ptr<TwObjectProject> reduced = folder.project(2, 1, processing);
    const std::unique_ptr<TwObjectProject> full = folder.project(2, 1, processing);
    QVERIFY(reduced && full);
    // The cells of a new project look for PNG files, as the other tests use them, so the names of
    // the JPEG files have to be set for both projects.
    for (const auto& project : {&reduced, &full}) {
        for (int i = 0; i < 2; ++i)
            (*project)->imageAt(i)->setFileName(QStringLiteral("cell%1.jpg").arg(i));
    }
    // Asks the chain for its choice before rendering. Without this a row could pass with a milder
    // reduction than the one it is meant to test.
    QCOMPARE(reduced->outputPictureSource(0, output.width(), output.height(), true).reduction, reduction);

    // PNG output keeps the comparison clean of a second loss: what differs between the two
    // pictures comes from the decoding and is not added by the encoder.
    const auto render = [&output](TwObjectProject* project, TwOutputImageOptions::Decoding decoding,
                                  TwOutputImageOptions::Execution execution) {
        TwOutputImageOptions options;
        options.format = TwOutputImageOptions::Format::Png;
        options.size = output;
        options.decoding = decoding;
        options.execution = execution;
        return project->prepareOutputImages(options, nullptr);
    };
    QVERIFY2(render(full.get(), TwOutputImageOptions::Decoding::Full, TwOutputImageOptions::Execution::Pipelined),
             qPrintable(full->errorString()));
    QVERIFY2(render(reduced.get(), TwOutputImageOptions::Decoding::Reduced, TwOutputImageOptions::Execution::Pipelined),
             qPrintable(reduced->errorString()));
    // Holds the decoded results of the pipelined run, because the caches they come from are
    // emptied before the cells are rendered once more one at a time.
    QVector<QImage> pipelined;
    for (int i = 0; i < 2; ++i) {
        const QImage a = decode(reduced->imageAt(i)->cachedPng());
        const QImage b = decode(full->imageAt(i)->cachedPng());
        QCOMPARE(a.size(), output);
        QCOMPARE(b.size(), output);
        pipelined << a;
        const Difference d = difference(a, b);
        // Printed for passing rows too, so that one can see how near a result is to its bound
        // before it fails.
        qInfo("cell %d, decoded at 1/%d: mean difference %.3f, largest %d, PSNR %.1f dB", i, reduction, d.mean,
              d.largest, d.psnr);
        if (reduction == 1) {
            // At reduction 1 the two settings have to take the same path, so equality is asked for
            // and the bounds of the row are not used.
            QVERIFY2(a == b, "a picture decoded at full size must not change");
            continue;
        }
        if (d.mean > meanBound || d.largest > largestBound || d.psnr < psnrBound) {
            folder.keep(QStringLiteral("reduced%1.png").arg(i), a);
            folder.keep(QStringLiteral("full%1.png").arg(i), b);
        }
        // A lossy decoding at a smaller size cannot match the full one on these noisy pictures, so
        // a difference of exactly 0 means that both runs decoded the whole picture and nothing was
        // tested.
        QVERIFY2(d.mean > 0.0, "the reduced decoding was not used");
        QVERIFY2(d.mean <= meanBound, qPrintable(QString::number(d.mean)));
        QVERIFY2(d.largest <= largestBound, qPrintable(QString::number(d.largest)));
        QVERIFY2(d.psnr >= psnrBound, qPrintable(QString::number(d.psnr)));
    }
    // One cell at a time decodes the same way: the same pictures.
    for (int i = 0; i < 2; ++i)
        reduced->imageAt(i)->clearCachedEncodings();
    // The encodings were cleared just before, so what is compared afterwards was made by this run
    // and is not left over from the pipelined one.
    QVERIFY(render(reduced.get(), TwOutputImageOptions::Decoding::Reduced, TwOutputImageOptions::Execution::OneAtATime));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(decode(reduced->imageAt(i)->cachedPng()), pipelined.at(i));
}

// A unit is 256 KB, so 20 units are 5 MB and 7 units are 1.75 MB. The last column checks the way
// the run took, since the pictures must be the same on each way and could not show it.
void TestProcessingChain::wholePicturesPerWorker_data()
{
    QTest::addColumn<bool>("jpeg");
    QTest::addColumn<int>("previewMode");
    QTest::addColumn<int>("memoryUnits");  // the tile budget in 256 KB units; 0 leaves it
    QTest::addColumn<bool>("workers");     // whether the run gives whole cells to workers

    QTest::newRow("JPEG with a sepia preview: workers") << true << 3 << 0 << true;
    // The same work without a preview and without the loss of JPEG; here the placeholder of the
    // missing picture can be checked for its transparency.
    QTest::newRow("PNG without preview: workers") << false << 0 << 0 << true;
    // A reduced picture is 1.9 MB: a 5 MB budget holds no two workers' pictures, but two workers
    // that resample straight from the decoder's rows (0.75 MB a cell beside a 0.77 MB distance
    // map); 1.75 MB holds only one of them.
    QTest::newRow("a 5 MB budget: workers resampling the decoder's rows") << true << 3 << 20 << true;
    QTest::newRow("a budget too small for two workers: the pool") << true << 3 << 7 << false;
}

void TestProcessingChain::wholePicturesPerWorker()
{
    // Small outputs of JPEG pictures: a pipelined run hands whole cells to workers (decoded
    // reduced, processed and encoded on one thread each), beside a PNG cell that cannot be
    // decoded reduced and a missing picture, both rendered by the project's thread. Every cell
    // gets exactly the pictures of cells rendered one at a time, in its own place; the loaded
    // cells note their picture's time.
    QFETCH(bool, jpeg);
    QFETCH(int, previewMode);
    QFETCH(int, memoryUnits);
    QFETCH(bool, workers);

    ProjectFolder folder;
    const int count = 8;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        // Cell 5 is the missing picture and cell 6 the PNG, both in the second row and between
        // JPEG cells, so that workers and the project's thread have cells to do side by side.
        if (i == 5) {
            files << QStringLiteral("missing.jpg");
        } else if (i == 6) {
            files << QStringLiteral("cell6.png");
            QVERIFY(folder.write(files.last(), busyPicture(1600, 1200, i)));
        } else {
            files << QStringLiteral("cell%1.jpg").arg(i);
            // Neighbouring cells get different pictures, seeds 0, 1 and 2 in turn. A result stored
            // in the place of the cell beside it is then noticed.
            TwImage picture(busyPicture(1600, 1200, i % 3));
            QVERIFY(picture.save(folder.path(files.last()), nullptr, 92));
        }
    }
    // The polygon is reused over the columns of row 0, so cells rendered on different workers
    // share one mask there. The border mask at the bottom also gives the second row something to
    // mask.
    const QString processing = QStringLiteral(
        "<crop><enable>1</enable><xpos>100</xpos><ypos>50</ypos><width>1400</width><height>1100</height></crop>"
        "<levels><enable>1</enable><blackpoint>10</blackpoint><gamma>1.2</gamma><whitepoint>245</whitepoint>"
        "<neutralcolorred>1.04</neutralcolorred><neutralcolorblue>0.94</neutralcolorblue></levels>"
        "<sharpen><enable>1</enable><amount>60</amount><radius>1.2</radius><threshold>0</threshold></sharpen>"
        "<masks><enable>1</enable><feather>40</feather><color>#ffffff</color><maskbottom>1</maskbottom>"
        "<maskpoly><id>t</id><column>0</column><row>0</row><state>0</state><reusecolumn>1</reusecolumn>"
        "<polygon>(100,1000)(500,900)(1300,900)(1500,1000)(1500,1100)(100,1100)</polygon></maskpoly></masks>");
    const std::unique_ptr<TwObjectProject> pipelined = folder.project(4, 2, processing);
    const std::unique_ptr<TwObjectProject> oneAtATime = folder.project(4, 2, processing);
    QVERIFY(pipelined && oneAtATime);
    for (const auto* project : {&pipelined, &oneAtATime}) {
        for (int i = 0; i < count; ++i)
            (*project)->imageAt(i)->setFileName(files.at(i));
    }

    Run run;
    run.jpeg = jpeg;
    run.width = 350;
    run.height = 275;
    run.previewMode = previewMode;
    run.previewWidth = 90;
    run.previewHeight = 70;
    // At least two workers on any machine.
    setImageThreadCount(std::max(3, imageThreadCount()));
    TwTileCache& cache = TwTileCache::instance();
    const int hint = cache.memoryHint();
    if (memoryUnits > 0)
        cache.setMemoryHint(memoryUnits);
    int workerRuns = 0;
    bool done = false;
    {
        // The block ends the counting before the second run, which gives no cells to workers and
        // is not to be counted.
        const CellWorkerCounter counter;
        done = run.on(pipelined.get());
        workerRuns = counter.count();
    }
    run.execution = TwOutputImageOptions::Execution::OneAtATime;
    // Still under the budget and the thread count of the row, so the two runs differ in their
    // execution alone.
    const bool separateDone = run.on(oneAtATime.get());
    // Budget and thread count are put back before the first check on the results: a failing
    // QVERIFY leaves the function at once and would carry these settings into the next test. The
    // results of both runs are kept in variables for that reason.
    cache.setMemoryHint(hint);
    setImageThreadCount(0);
    QVERIFY2(done, qPrintable(pipelined->errorString()));
    QVERIFY2(separateDone, qPrintable(oneAtATime->errorString()));
    QCOMPARE(workerRuns, workers ? 1 : 0);

    for (int i = 0; i < count; ++i) {
        const QByteArray a = mainCache(pipelined->imageAt(i), jpeg);
        QVERIFY2(!a.isEmpty(), qPrintable(QStringLiteral("cell %1").arg(i)));
        // Encoded bytes are compared and not pixels. The pictures are decoded just to be kept when
        // they differ.
        if (a != mainCache(oneAtATime->imageAt(i), jpeg)) {
            folder.keep(QStringLiteral("pipelined%1.png").arg(i), decode(a));
            folder.keep(QStringLiteral("oneatatime%1.png").arg(i), decode(mainCache(oneAtATime->imageAt(i), jpeg)));
        }
        QVERIFY2(a == mainCache(oneAtATime->imageAt(i), jpeg), qPrintable(QStringLiteral("cell %1").arg(i)));
        QCOMPARE(decode(a).size(), QSize(350, 275));
        // The preview has to match as well, and to be there exactly when the row asked for one;
        // without the second check two empty previews would pass for equal.
        QCOMPARE(pipelined->imageAt(i)->cachedPreview(), oneAtATime->imageAt(i)->cachedPreview());
        QCOMPARE(pipelined->imageAt(i)->cachedPreview().isEmpty(), previewMode == 0);
        // The time tells later runs how old the picture was that a cell was made from. The worker
        // has to hand it back with the pictures; the missing cell 5 has none to note.
        QCOMPARE(pipelined->imageAt(i)->timestamp().isValid(), i != 5);
    }
    // The missing picture got the transparent placeholder.
    if (!jpeg)
        QCOMPARE(qAlpha(decode(mainCache(pipelined->imageAt(5), jpeg)).pixel(10, 10)), 0);
    QVERIFY(!TwPixelBufferPool::instance().isReusing());
}

// The units of 256 KB make budgets of 16 MB (64) and 6 MB (24). Two rows decode the whole picture
// and one decodes it reduced, so the bands are tested both on the project's thread and on workers.
void TestProcessingChain::smallBudgetWorksInRowBands_data()
{
    QTest::addColumn<QString>("crop");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<bool>("reduced");     // reduced decoding (else the whole picture)
    QTest::addColumn<int>("memoryUnits");  // the tile budget in 256 KB units
    QTest::addColumn<bool>("workers");     // whether the run gives whole cells to workers

    // The pictures are 1600 x 1200 (7.3 MB decoded). Whole pictures would hold the decoded
    // picture, the one decoding ahead and the crop at once: more than these budgets.
    QTest::newRow("whole decoding, half of a crop past every edge, 16 MB")
        << "<crop><enable>1</enable><xpos>-40</xpos><ypos>-30</ypos><width>1700</width><height>1300</height>"
           "<bgcolor>#336699</bgcolor></crop>"
        << QSize(850, 650) << false << 64 << false;
    // No scaling: the output alone takes 1400 x 1100 x 4 bytes, about 5.9 MB, and the decoded
    // picture would add 7.3 MB, with a second one decoding ahead.
    QTest::newRow("output of the crop's size, 16 MB")
        << "<crop><enable>1</enable><xpos>100</xpos><ypos>50</ypos><width>1400</width><height>1100</height></crop>"
        << QSize(1400, 1100) << false << 64 << false;
    // The output is a quarter of the crop, so the pictures can be decoded at 1/2. The budget of 6
    // MB still has to serve at least two workers at once.
    QTest::newRow("reduced decoding, two workers by bands, 6 MB")
        << "<crop><enable>1</enable><xpos>100</xpos><ypos>50</ypos><width>1400</width><height>1100</height></crop>"
        << QSize(350, 275) << true << 24 << true;
}

void TestProcessingChain::smallBudgetWorksInRowBands()
{
    // With a tile budget too small for whole pictures, a pipelined run reads its JPEG pictures
    // by row bands straight into their crops and sharpens in bands: the pixel memory the buffer
    // pool counts stays within the budget, and every output picture is byte for byte that of a
    // run with the default budget, the placeholder of a missing picture (the last cell) included.
    QFETCH(QString, crop);
    QFETCH(QSize, output);
    QFETCH(bool, reduced);
    QFETCH(int, memoryUnits);
    QFETCH(bool, workers);

    ProjectFolder folder;
    // Four pictures are written for five cells. The last cell keeps a name without a file, so that
    // the placeholder is made under the small budget too.
    const int count = 5;
    for (int i = 0; i < count - 1; ++i) {
        TwImage picture(busyPicture(1600, 1200, i % 3));
        QVERIFY(picture.save(folder.path(QStringLiteral("cell%1.jpg").arg(i)), nullptr, 92));
    }
    const QString processing = crop + QStringLiteral(
        "<levels><enable>1</enable><blackpoint>10</blackpoint><gamma>1.2</gamma><whitepoint>245</whitepoint>"
        "<neutralcolorred>1.04</neutralcolorred><neutralcolorblue>0.94</neutralcolorblue></levels>"
        "<sharpen><enable>1</enable><amount>60</amount><radius>1.2</radius><threshold>0</threshold></sharpen>"
        "<masks><enable>1</enable><feather>40</feather><color>#ffffff</color>"
        "<maskpoly><id>t</id><column>0</column><row>0</row><state>0</state><reusecolumn>1</reusecolumn>"
        "<polygon>(100,1000)(500,900)(1300,900)(1500,1000)(1500,1100)(100,1100)</polygon></maskpoly></masks>");
    const std::unique_ptr<TwObjectProject> small = folder.project(count, 1, processing);
    const std::unique_ptr<TwObjectProject> usual = folder.project(count, 1, processing);
    QVERIFY(small && usual);
    for (const auto* project : {&small, &usual}) {
        for (int i = 0; i < count; ++i)
            (*project)->imageAt(i)->setFileName(QStringLiteral("cell%1.jpg").arg(i));
    }
    Run run;
    run.jpeg = true;
    run.width = output.width();
    run.height = output.height();
    run.decoding = reduced ? TwOutputImageOptions::Decoding::Reduced : TwOutputImageOptions::Decoding::Full;
    setImageThreadCount(std::max(3, imageThreadCount()));
    // The run with the usual budget comes first, before the hint is lowered. Its pictures are the
    // measure for the others.
    QVERIFY2(run.on(usual.get()), qPrintable(usual->errorString()));

    TwTileCache& cache = TwTileCache::instance();
    const int hint = cache.memoryHint();
    cache.setMemoryHint(memoryUnits);
    TwPixelBufferPool& pool = TwPixelBufferPool::instance();
    // Clears the peak of the run before, which held whole pictures and would exceed the small
    // budget.
    pool.resetStatistics();
    int workerRuns = 0;
    bool done = false;
    {
        const CellWorkerCounter counter;
        done = run.on(small.get());
        workerRuns = counter.count();
    }
    // Read before anything else can use the pool, and kept in a variable so that the settings can
    // be put back before the checks.
    const qint64 peak = pool.statistics().peakBytes;
    cache.setMemoryHint(hint);
    setImageThreadCount(0);
    QVERIFY2(done, qPrintable(small->errorString()));
    QCOMPARE(workerRuns, workers ? 1 : 0);
    // Four units of 256 KB make 1 MB, hence the division by 4.
    qInfo("pixel memory peak %.1f MB within a budget of %.1f MB", peak / 1048576.0, memoryUnits / 4.0);
    // The bound covers what the pool counts, the pixel buffers, and not all the memory of the
    // process.
    QVERIFY2(peak <= qint64(memoryUnits) << 18, qPrintable(QString::number(peak)));
    for (int i = 0; i < count; ++i) {
        const QByteArray a = small->imageAt(i)->cachedJpeg();
        QVERIFY2(!a.isEmpty(), qPrintable(QStringLiteral("cell %1").arg(i)));
        // The bands must leave no trace: a seam, from a sharpening that lacks the rows above and
        // below its band, would already change the encoded bytes.
        if (a != usual->imageAt(i)->cachedJpeg()) {
            folder.keep(QStringLiteral("small%1.png").arg(i), decode(a));
            folder.keep(QStringLiteral("usual%1.png").arg(i), decode(usual->imageAt(i)->cachedJpeg()));
        }
        QVERIFY2(a == usual->imageAt(i)->cachedJpeg(), qPrintable(QStringLiteral("cell %1").arg(i)));
        QCOMPARE(decode(a).size(), output);
        // Reading by bands has to note the picture's time just as a whole decoding does, for all
        // cells but the last, which has no file.
        QCOMPARE(small->imageAt(i)->timestamp().isValid(), i != count - 1);
    }
    QVERIFY(!pool.isReusing());
}

void TestProcessingChain::unreadablePictureFailsTheRun_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("oneAtATime");
    QTest::addColumn<bool>("reduced");    // reduced decoding (else the whole picture)
    QTest::addColumn<QSize>("output");
    QTest::addColumn<int>("memoryUnits"); // the tile budget in 256 KB units; 0 the default
    QTest::addColumn<bool>("workers");    // whether the run gives whole cells to workers

    // Every way a cell goes through the chain (see wholePicturesPerWorker and
    // smallBudgetWorksInRowBands for the budgets).
    for (const char* damage : {"removed", "cut short", "emptied"}) {
        // Builds the row name from the damage and the way. The result is a byte array that lives
        // to the end of the statement it is used in, and newRow copies the name, so passing
        // constData() is enough.
        const auto row = [damage](const char* way) {
            return QStringLiteral("%1, %2").arg(QLatin1String(damage), QLatin1String(way)).toUtf8();
        };
        // Five ways for each of the three kinds of damage make 15 rows. The last column differs
        // from way to way and makes sure that the row really took the one it is named after.
        QTest::newRow(row("one at a time").constData()) << damage << true << false << QSize(350, 275) << 0 << false;
        QTest::newRow(row("pipelined, decoded ahead").constData())
            << damage << false << false << QSize(350, 275) << 0 << false;
        QTest::newRow(row("whole pictures per worker").constData())
            << damage << false << true << QSize(350, 275) << 0 << true;
        QTest::newRow(row("workers by row bands").constData())
            << damage << false << true << QSize(350, 275) << 24 << true;
        // The output is as large as the crop, which rules out a reduced decoding, and the 16 MB
        // cannot hold whole pictures.
        QTest::newRow(row("row bands on the project's thread").constData())
            << damage << false << false << QSize(1400, 1100) << 64 << false;
    }
}

// Where an export asks it (UnreadablePictures::Fail) a picture that cannot be read whole fails the
// run on every way a cell goes through the chain, naming the picture, instead of going out as the
// transparent placeholder: the cell keeps no output picture and the run's options are not kept.
void TestProcessingChain::unreadablePictureFailsTheRun()
{
    QFETCH(QString, damage);
    QFETCH(bool, oneAtATime);
    QFETCH(bool, reduced);
    QFETCH(QSize, output);
    QFETCH(int, memoryUnits);
    QFETCH(bool, workers);

    ProjectFolder folder;
    const int count = 5;
    // Encoded once for every row: the pictures are the same.
    static QVector<QByteArray> encoded;
    for (int i = 0; i < count; ++i) {
        // Grows the list one by one, so a row that ended early leaves it at a usable length and
        // the next row continues there.
        if (encoded.size() <= i) {
            TwImage picture(busyPicture(1600, 1200, i % 3));
            const QString made = folder.path(QStringLiteral("made.jpg"));
            QVERIFY(picture.save(made, nullptr, 92));
            QFile file(made);
            QVERIFY(file.open(QIODevice::ReadOnly));
            encoded.append(file.readAll());
        }
        QFile file(folder.path(QStringLiteral("cell%1.jpg").arg(i)));
        // The file object ends with each turn of the loop, which closes and writes out the file
        // before it is damaged or read below.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(encoded.at(i)) == encoded.at(i).size());
    }
    const QString damaged = folder.path(QStringLiteral("cell3.jpg"));
    QFile file(damaged);
    // Opened without emptying it, so that file.size() is still that of the whole picture when it
    // is cut. Cell 3 has good pictures on both sides, so some cells may be done before the failure
    // and others still be waiting.
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (damage == QLatin1String("removed"))
        QVERIFY(file.remove());
    else
        QVERIFY(file.resize(damage == QLatin1String("emptied") ? 0 : file.size() / 2));
    // The new length has to be on disk before the run opens the file. After a removal the file is
    // closed already and this does nothing.
    file.close();
    const std::unique_ptr<TwObjectProject> project =
        folder.project(count, 1,
                       QStringLiteral("<crop><enable>1</enable><xpos>100</xpos><ypos>50</ypos><width>1400</width>"
                                      "<height>1100</height></crop>"));
    QVERIFY(project);
    for (int i = 0; i < count; ++i)
        project->imageAt(i)->setFileName(QStringLiteral("cell%1.jpg").arg(i));

    Run run;
    run.jpeg = true;
    run.width = output.width();
    run.height = output.height();
    run.execution =
        oneAtATime ? TwOutputImageOptions::Execution::OneAtATime : TwOutputImageOptions::Execution::Pipelined;
    run.decoding = reduced ? TwOutputImageOptions::Decoding::Reduced : TwOutputImageOptions::Decoding::Full;
    // Must be set before the run. Without it the same damage gives a transparent placeholder and a
    // successful run, as missingPicture shows for a file that does not exist.
    project->setUnreadablePictures(TwObjectProject::UnreadablePictures::Fail);
    setImageThreadCount(std::max(3, imageThreadCount()));
    TwTileCache& cache = TwTileCache::instance();
    const int hint = cache.memoryHint();
    if (memoryUnits > 0)
        cache.setMemoryHint(memoryUnits);
    RecordingProgress progress;
    int workerRuns = 0;
    bool done = false;
    {
        const CellWorkerCounter counter;
        done = run.on(project.get(), &progress);
        // Counted for a failing run too: the cells were given to workers before one of them met
        // the damaged picture.
        workerRuns = counter.count();
    }
    // Put back before the checks for the same reason as in wholePicturesPerWorker; here 15 rows
    // follow one another and each has to start from the default budget.
    cache.setMemoryHint(hint);
    setImageThreadCount(0);

    QVERIFY(!done);
    QCOMPARE(workerRuns, workers ? 1 : 0);
    // A file that is not there and one that cannot be read get different messages, both with the
    // full path, so that the user knows which picture to replace.
    const QString message = damage == QLatin1String("removed")
                                ? QStringLiteral("The picture '%1' is missing.").arg(damaged)
                                : QStringLiteral("The picture '%1' cannot be read.").arg(damaged);
    // Exactly one message, even when several workers were busy at the time of the failure.
    QCOMPARE(progress.errors, QStringList{message});
    QCOMPARE(project->errorString(), message);
    QVERIFY(project->imageAt(3)->cachedJpeg().isEmpty());
    // With no parameters stored a later run renders each cell again, so the cells finished before
    // the failure are not taken for a complete output.
    QCOMPARE(project->outputCacheParameters().width, 0);
}

// Makes the program's main function, which runs the private slots of the class. The moc file is
// included below it because the class with its Q_OBJECT is declared in this source file and not in
// a header.
QTEST_MAIN(TestProcessingChain)
#include "tst_processingchain.moc"
