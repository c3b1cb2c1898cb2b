// Speed and memory of the threaded image operations, against libvips in the same process.
//
// Speed: one 24-megapixel picture (6000 x 4000 RGBA, gradients, a pattern and noise) in memory is
// scaled down to 25 %, scaled up 2 x, unsharp-masked and levelled by TwImage, and the same memory
// (wrapped as a 4-band libvips image, no copy) by libvips called in this process through its
// library, with as many threads as our pool has (vips_concurrency_set). Both sides start from the
// picture in memory and end with the whole result in memory: libvips's pipelines are evaluated
// into a memory image, ours write their destination. Unsharp masking is compared twice: against
// the same RGB unsharp mask built from libvips operations (the stored values to linear light
// through a table, the separable kernel of unsharpMaskThreaded, unblurred + amount x (unblurred -
// blurred), the power 1/2.2 back), and against libvips's own sharpen (a different filter on the
// L channel of LAB, cheaper). Levels map through the table of our run on both sides. The histogram
// (counts of every level of the four channels) is compared with libvips's hist_find.
// Pictures without alpha: libvips works on 3 bands where we always carry 4, so upscale and levels
// are also compared against libvips on a 3-band copy of the picture (made once, outside the
// timing) with our side unchanged: the rows "..., vips on 3 bands" say what the alpha costs us.
//
// Two tables: with a fresh result buffer in every run (what a program pays that makes a new
// picture per operation; the first touch of fresh memory is measured and printed beside) and with
// the result written into memory in use (ours through the buffer pool, libvips into a memory image
// made once). The sides alternate; each prints its best of several runs. Ratio = libvips time /
// our time (1 or more: we are as fast or faster).
//
// Memory: in a child process each, the peak resident memory (VmHWM) of
// - 36 such pictures as tiled images, each written in bands and scaled to 25 %, all kept, under a
//   tile budget of 512 MB;
// - one 20000 x 20000 tiled picture written in bands and scaled to 25 % under 256 MB.
// Both must stay near their budget. The swap file goes to a temporary folder on disk.
//
// Usage: bench_imageops [--runs R] [--threads N] [--no-memory]
//        bench_imageops --memory-36 | --memory-20000 <swap folder>   (the child processes)
//   --threads  sets the pool's size (default: the processors this process may use); libvips gets
//              the same number. Under taskset -c 0,1 both sides have 2 threads.
#include "TwBenchSupport.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageFilters.h"
#include "spindora/image/TwLevels.h"
#include "spindora/image/TwPixelBufferPool.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/TwTileCache.h"
#include "spindora/image/TwTiledImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int benchWidth = 6000;
constexpr int benchHeight = 4000;

// Levels used on both sides: black 10, gamma 1.2, white 245.
constexpr int levelsBlack = 10;
constexpr float levelsGamma = 1.2f;
constexpr int levelsWhite = 245;

// Sharpening as the processing chain calls it (amount 60 %, radius 1.2), and the Gaussian of
// about the same width for vips (our kernel's sigma is (radius + 1) / 3).
constexpr float sharpenAmount = 0.6f;
constexpr float sharpenRadius = 1.2f;
constexpr double vipsSharpenSigma = 0.75;

// The colour of pixel (x, y) of the test picture.
inline void testColour(int x, int y, int width, int height, std::minstd_rand& random, uchar* rgb)
{
    const int pattern = ((x / 97 + y / 61) % 2) * 40;
    const int noise = int(random() % 25) - 12;
    const int r = x * 255 / width;
    const int g = y * 255 / height;
    const int b = (255 - r + pattern) / 2;
    rgb[0] = uchar(std::clamp(r + noise, 0, 255));
    rgb[1] = uchar(std::clamp(g - noise, 0, 255));
    rgb[2] = uchar(std::clamp(b + noise / 2, 0, 255));
}

// Writes the test picture into image (plain or tiled) band by band, as a reader would.
void writeInBands(TwImage* image, unsigned seed)
{
    std::minstd_rand random(seed);
    const int width = image->width();
    const int height = image->height();
    for (int y = 0; y < height; ++y) {
        if (y % 256 == 0)
            image->lockRow(y);
        uchar* p = nullptr;
        for (int x = 0; x < width; ++x) {
            if (x % 256 == 0)
                p = image->pixelPointer(x, y, true);
            testColour(x, y, width, height, random, p);
            p[3] = 255;
            p += 4;
        }
        if (y % 256 == 255 || y == height - 1) {
            image->unlockRow(y);
            image->releaseMemory();
        }
    }
}

double milliseconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

int memoryChild(const QString& mode, const QString& swapFolder)
{
    TwTileCache& cache = TwTileCache::instance();
    cache.setSwapFolderOverride(swapFolder);
    const long before = TwBench::peakResidentKb();
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    double swapMb = 0.0;
    if (mode == "--memory-36") {
        cache.setMemoryHint(2048);  // 512 MB in 256 KB units
        std::vector<std::unique_ptr<TwTiledImage>> pictures;
        for (int i = 0; i < 36 && ok; ++i) {
            auto source = std::make_unique<TwTiledImage>();
            ok = source->create(benchWidth, benchHeight, 1, 0, 0, 0, 0);
            writeInBands(source.get(), unsigned(i + 1));
            auto scaled = std::make_unique<TwTiledImage>();
            ok = ok && scaled->create(1, 1, 1, 0, 0, 0, 0);
            ok = ok && scaled->scaled(source.get(), nullptr, benchWidth / 4, benchHeight / 4);
            pictures.push_back(std::move(source));
            pictures.push_back(std::move(scaled));
        }
        swapMb = cache.swapFileSize() / 1048576.0;
    } else {
        cache.setMemoryHint(1024);  // 256 MB
        TwTiledImage source;
        ok = source.create(20000, 20000, 1, 0, 0, 0, 0);
        writeInBands(&source, 1);
        TwTiledImage scaled;
        ok = ok && scaled.create(1, 1, 1, 0, 0, 0, 0);
        ok = ok && scaled.scaled(&source, nullptr, 5000, 5000);
        swapMb = cache.swapFileSize() / 1048576.0;
    }
    std::printf("ok %d\nseconds %.1f\nstart_kb %ld\npeak_kb %ld\nswap_mb %.0f\n", ok ? 1 : 0,
                timer.elapsed() / 1000.0, before, TwBench::peakResidentKb(), swapMb);
    return ok ? 0 : 1;
}

// Runs this program as a memory child and prints its line of the table.
void memoryRow(const QString& mode, const QString& label, int budgetMb)
{
    QTemporaryDir swap(QDir::tempPath() + "/bench_imageops_swap-XXXXXX");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode, swap.path()});
    if (!child.waitForFinished(3600000)) {
        std::printf("%-44s  did not finish\n", qPrintable(label));
        return;
    }
    QMap<QString, QString> values;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            values.insert(QString::fromLatin1(parts[0]), QString::fromLatin1(parts[1]));
    }
    std::printf(
        "%-44s  budget %4d MB  peak RSS %6.0f MB  (at start %3.0f MB)  swap %6s MB  %6s s%s\n",
        qPrintable(label), budgetMb, values.value("peak_kb").toDouble() / 1024.0,
        values.value("start_kb").toDouble() / 1024.0, qPrintable(values.value("swap_mb")),
        qPrintable(values.value("seconds")), values.value("ok") == "1" ? "" : "  FAILED");
}

// The two sides of one row of the table, each answering false on a failure.
struct Row {
    const char* name;
    std::function<bool()> ours;
    std::function<bool()> theirs;
};

// The best times of the rows' sides over runs, alternating.
void runRows(const std::vector<Row>& rows, int runs)
{
    std::printf("%-30s %10s %10s %8s\n", "operation", "ours ms", "vips ms", "ratio");
    for (const Row& row : rows) {
        double ours = 1e300;
        double theirs = 1e300;
        bool ok = true;
        for (int i = 0; i < runs && ok; ++i) {
            ours = std::min(ours, milliseconds([&] { ok = row.ours() && ok; }));
            if (row.theirs)
                theirs = std::min(theirs, milliseconds([&] { ok = row.theirs() && ok; }));
        }
        if (!ok)
            std::printf("%-30s FAILED\n", row.name);
        else if (row.theirs)
            std::printf("%-30s %10.0f %10.0f %8.2f\n", row.name, ours, theirs, theirs / ours);
        else
            std::printf("%-30s %10.0f\n", row.name, ours);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(TwBench::quietMessages);
    QCoreApplication app(argc, argv);
    // Settings and folders of a test run, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName("bench_imageops");
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 3 && arguments[1].startsWith("--memory-"))
        return memoryChild(arguments[1], arguments[2]);
    int runs = 3;
    bool memory = true;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--runs" && i + 1 < arguments.size()) {
            runs = std::max(1, arguments[++i].toInt());
        } else if (arguments[i] == "--threads" && i + 1 < arguments.size()) {
            setImageThreadCount(std::max(1, arguments[++i].toInt()));
        } else if (arguments[i] == "--no-memory") {
            memory = false;
        } else {
            std::fprintf(stderr, "usage: bench_imageops [--runs R] [--threads N] [--no-memory]\n");
            return 2;
        }
    }

    const int threads = imageThreadCount();
    TwBench::Vips vips;
    if (vips.ok())
        vips.concurrencySet(threads);
    TwBench::printMachine(threads, vips.ok() ? "libvips" : nullptr,
                          vips.ok() ? vips.concurrencyGet() : 0);
    if (vips.ok())
        std::printf("libvips %s, in this process\n", vips.versionString());
    else
        std::printf("libvips (libvips.so.42) not found: only our times\n");

    TwImage picture(benchWidth, benchHeight, 1, 0, 0, 0, 1);
    writeInBands(&picture, 42);
    const size_t pictureBytes = size_t(picture.pixelBuffer()->size);

    // The levels table of our run, for both sides; the linear-light table and the kernel of the
    // unsharp mask for libvips.
    TwLevelsSettings levels;
    levels.black = levelsBlack;
    levels.gamma = levelsGamma;
    levels.white = levelsWhite;
    const TwLevelsCurve curve(levels, 1);
    uchar levelsTable[256 * 4];
    for (int i = 0; i < 256; ++i) {
        uchar* p = levelsTable + 4 * i;
        p[0] = p[1] = p[2] = p[3] = uchar(i);
        curve.mapRun(p, p, 1);
        p[3] = uchar(i);  // alpha maps to itself
    }
    uchar levelsTable3[256 * 3];
    for (int i = 0; i < 256; ++i)
        std::copy(levelsTable + 4 * i, levelsTable + 4 * i + 3, levelsTable3 + 3 * i);
    // The picture without its alpha, for libvips's 3-band rows.
    std::vector<uchar> rgb(size_t(benchWidth) * size_t(benchHeight) * 3);
    {
        const uchar* from = picture.pixelBuffer()->data;
        for (size_t p = 0, n = size_t(benchWidth) * size_t(benchHeight); p < n; ++p)
            std::copy(from + 4 * p, from + 4 * p + 3, rgb.data() + 3 * p);
    }
    std::vector<float> linearTable(256);
    for (int i = 0; i < 256; ++i)
        linearTable[size_t(i)] = picture.linearTable()[i];
    const std::vector<float> kernel = unsharpMaskKernel(sharpenRadius);
    const std::vector<double> kernelValues(kernel.begin(), kernel.end());

    TwBench::Vips::Image in = nullptr;
    TwBench::Vips::Image in3 = nullptr;
    TwBench::Vips::Image levelsLut = nullptr;
    TwBench::Vips::Image levelsLut3 = nullptr;
    TwBench::Vips::Image linearLut = nullptr;
    TwBench::Vips::Image mask = nullptr;
    if (vips.ok()) {
        in = vips.wrapRgba(picture.pixelBuffer()->data, benchWidth, benchHeight);
        levelsLut = vips.newFromMemory(levelsTable, sizeof levelsTable, 256, 1, 4,
                                       TwBench::Vips::Uchar);
        in3 = vips.newFromMemory(rgb.data(), rgb.size(), benchWidth, benchHeight, 3, TwBench::Vips::Uchar);
        levelsLut3 = vips.newFromMemory(levelsTable3, sizeof levelsTable3, 256, 1, 3, TwBench::Vips::Uchar);
        linearLut = vips.newFromMemory(linearTable.data(), linearTable.size() * sizeof(float), 256,
                                       1, 1, TwBench::Vips::Float);
        mask = vips.newMatrixFromArray(int(kernelValues.size()), 1, kernelValues.data(),
                                       int(kernelValues.size()));
    }

    // A libvips pipeline from the picture, evaluated into memory: a fresh buffer (written and
    // freed) or the given memory image.
    enum class VipsOperation { Downscale, Upscale, UnsharpBuilt, Sharpen, Levels, Upscale3, Levels3 };
    const auto vipsRun = [&](VipsOperation operation, TwBench::Vips::Image target) {
        TwBench::VipsImages held(vips);
        TwBench::Vips::Image* out = held.slot();
        bool ok = false;
        switch (operation) {
        case VipsOperation::Downscale: ok = vips.resize(in, out, 0.25, nullptr) == 0; break;
        case VipsOperation::Upscale: ok = vips.resize(in, out, 2.0, nullptr) == 0; break;
        case VipsOperation::Sharpen:
            ok = vips.sharpen(in, out, "sigma", vipsSharpenSigma, nullptr) == 0;
            break;
        case VipsOperation::Levels: ok = vips.maplut(in, out, levelsLut, nullptr) == 0; break;
        case VipsOperation::Upscale3: ok = vips.resize(in3, out, 2.0, nullptr) == 0; break;
        case VipsOperation::Levels3: ok = vips.maplut(in3, out, levelsLut3, nullptr) == 0; break;
        case VipsOperation::UnsharpBuilt: {
            TwBench::Vips::Image* linear = held.slot();
            TwBench::Vips::Image* blurred = held.slot();
            TwBench::Vips::Image* a = held.slot();
            TwBench::Vips::Image* b = held.slot();
            TwBench::Vips::Image* sum = held.slot();
            TwBench::Vips::Image* encoded = held.slot();
            TwBench::Vips::Image* scaled = held.slot();
            const double amount = sharpenAmount;
            ok = vips.maplut(in, linear, linearLut, nullptr) == 0
                 && vips.convsep(*linear, blurred, mask, "precision",
                                 int(TwBench::Vips::FloatPrecision), nullptr)
                        == 0
                 && vips.linear1(*linear, a, 1.0 + amount, 0.0, nullptr) == 0
                 && vips.linear1(*blurred, b, -amount, 0.0, nullptr) == 0
                 && vips.add(*a, *b, sum, nullptr) == 0
                 && vips.powConst1(*sum, encoded, 1.0 / 2.2, nullptr) == 0
                 && vips.linear1(*encoded, scaled, 255.0, 0.5, nullptr) == 0
                 && vips.cast(*scaled, out, int(TwBench::Vips::Uchar), nullptr) == 0;
            break;
        }
        }
        if (!ok) {
            std::fprintf(stderr, "libvips: %s\n", vips.errorBuffer());
            return false;
        }
        if (target)
            return vips.write(*out, target) == 0;
        size_t size = 0;
        void* written = vips.writeToMemory(*out, &size);
        if (!written)
            return false;
        vips.gfree(written);
        return true;
    };

    // Our side: the result made in a new image every run (through the pool when a reuse scope
    // is open).
    const auto downscale = [&] {
        TwImage result;
        return result.scaled(&picture, nullptr, benchWidth / 4, benchHeight / 4);
    };
    const auto upscale = [&] {
        TwImage result;
        return result.scaled(&picture, nullptr, benchWidth * 2, benchHeight * 2);
    };
    const auto unsharp = [&] {
        TwImage result(benchWidth, benchHeight, 1, 0, 0, 0, -1);  // written whole: no fill
        return picture.unsharpMaskThreaded(&result, sharpenAmount, sharpenRadius, 0.0f);
    };
    const auto levelled = [&] {
        TwImage result(benchWidth, benchHeight, 1, 0, 0, 0, -1);
        return picture.applyLevels(&result, levelsBlack, levelsGamma, levelsWhite, 1, 1, 1, 0);
    };

    const auto table = [&](bool reused) {
        // Memory images of the results' sizes for libvips, made once.
        std::vector<uchar> small(size_t(benchWidth / 4) * (benchHeight / 4) * 4);
        std::vector<uchar> large(size_t(benchWidth * 2) * (benchHeight * 2) * 4);
        std::vector<uchar> same(pictureBytes);
        std::vector<uchar> large3(size_t(benchWidth * 2) * (benchHeight * 2) * 3);
        std::vector<uchar> same3(rgb.size());
        TwBench::Vips::Image smallTarget = nullptr;
        TwBench::Vips::Image largeTarget = nullptr;
        TwBench::Vips::Image sameTarget = nullptr;
        TwBench::Vips::Image large3Target = nullptr;
        TwBench::Vips::Image same3Target = nullptr;
        if (reused && vips.ok()) {
            large3Target = vips.newFromMemory(large3.data(), large3.size(), benchWidth * 2, benchHeight * 2, 3,
                                              TwBench::Vips::Uchar);
            same3Target = vips.newFromMemory(same3.data(), same3.size(), benchWidth, benchHeight, 3,
                                             TwBench::Vips::Uchar);
            smallTarget = vips.newFromMemory(small.data(), small.size(), benchWidth / 4,
                                             benchHeight / 4, 4, TwBench::Vips::Uchar);
            largeTarget = vips.newFromMemory(large.data(), large.size(), benchWidth * 2,
                                             benchHeight * 2, 4, TwBench::Vips::Uchar);
            sameTarget = vips.newFromMemory(same.data(), same.size(), benchWidth, benchHeight, 4,
                                            TwBench::Vips::Uchar);
        }
        const auto theirs = [&](VipsOperation operation, TwBench::Vips::Image target) {
            return vips.ok() ? std::function<bool()>([&vipsRun, operation, target] {
                return vipsRun(operation, target);
            })
                             : std::function<bool()>();
        };
        const std::vector<Row> rows = {
            {"downscale to 25 %", downscale, theirs(VipsOperation::Downscale, smallTarget)},
            {"upscale 2 x", upscale, theirs(VipsOperation::Upscale, largeTarget)},
            {"unsharp mask (RGB, built)", unsharp, theirs(VipsOperation::UnsharpBuilt, sameTarget)},
            {"unsharp mask (vips sharpen)", unsharp, theirs(VipsOperation::Sharpen, sameTarget)},
            {"levels", levelled, theirs(VipsOperation::Levels, sameTarget)},
            {"upscale 2 x, vips on 3 bands", upscale, theirs(VipsOperation::Upscale3, large3Target)},
            {"levels, vips on 3 bands", levelled, theirs(VipsOperation::Levels3, same3Target)},
        };
        runRows(rows, runs);
        for (TwBench::Vips::Image target : {smallTarget, largeTarget, sameTarget, large3Target, same3Target}) {
            if (target)
                vips.unref(target);
        }
    };

    std::printf("\nresult in a fresh buffer every run:\n");
    table(false);
    {
        // The images of our side take their buffers from the pool from the second run on.
        const TwPixelBufferReuse reuse;
        std::printf("\nresult written into memory in use:\n");
        table(true);
    }

    {
        // The counts of every level of the four channels, on both sides from the picture in
        // memory: TwImage::histogram against libvips's hist_find, which counts every band too.
        using HistFind = int (*)(TwBench::Vips::Image, TwBench::Vips::Image*, ...);
        const auto histFind =
            vips.ok() ? reinterpret_cast<HistFind>(dlsym(RTLD_DEFAULT, "vips_hist_find")) : nullptr;
        int counts[1024];
        const auto ours = [&] { return picture.histogram(counts); };
        const auto theirs = [&] {
            TwBench::Vips::Image found = nullptr;
            if (histFind(in, &found, nullptr) != 0) {
                std::fprintf(stderr, "libvips: %s\n", vips.errorBuffer());
                return false;
            }
            vips.unref(found);
            return true;
        };
        std::printf("\ncounts of the picture's levels:\n");
        runRows({{"histogram", ours, histFind ? std::function<bool()>(theirs) : std::function<bool()>()}}, runs);
    }

    for (TwBench::Vips::Image image : {in, in3, levelsLut, levelsLut3, linearLut, mask}) {
        if (image)
            vips.unref(image);
    }

    if (memory) {
        std::printf("\n");
        memoryRow("--memory-36", "36 pictures of 24 MP, tiled, scaled to 25 %", 512);
        memoryRow("--memory-20000", "20000 x 20000 in bands, scaled to 25 %", 256);
    }
    return 0;
}
