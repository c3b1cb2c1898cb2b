// Speed and memory of the threaded image operations.
//
// Speed: one 24-megapixel picture (6000 x 4000, gradients, a pattern and noise) is scaled down to
// 25 %, scaled up 2 x, unsharp-masked and levelled by TwImage, and the same picture (stored in
// libvips' own .v format on a RAM disk, so that loading is a memory map) by the vips command:
// "resize 0.25", "resize 2", "sharpen" and "maplut" with the levels table of our run. The two
// sides alternate; each prints its best of several runs. vips runs as a process: its time holds
// the start of the process and the writing of the result, which the line "vips copy" (the same
// picture only loaded and saved) shows on its own. Our side starts from the picture in memory and
// allocates its result in every run. Ratio = vips time / our time (above 1: we are faster).
//
// Memory: in a child process each, the peak resident memory (VmHWM) of
// - 36 such pictures as tiled images, each written in bands and scaled to 25 %, all kept, under a
//   tile budget of 512 MB;
// - one 20000 x 20000 tiled picture written in bands and scaled to 25 % under 256 MB.
// Both must stay near their budget. The swap file goes to a temporary folder on disk.
//
// Usage: bench_imageops [runs]          (3 runs by default)
//        bench_imageops --memory-36 | --memory-20000 <swap folder>   (the child processes)
#include "spindora/image/TwImage.h"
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
const char* const vipsSharpenSigma = "0.75";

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

bool writePpm(TwImage& image, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray("P6\n") + QByteArray::number(image.width()) + ' '
               + QByteArray::number(image.height()) + "\n255\n");
    QByteArray row(image.width() * 3, Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* p = image.pixelPointer(0, y, false);
        for (int x = 0; x < image.width(); ++x) {
            row[3 * x] = char(p[4 * x]);
            row[3 * x + 1] = char(p[4 * x + 1]);
            row[3 * x + 2] = char(p[4 * x + 2]);
        }
        file.write(row);
    }
    return file.error() == QFile::NoError;
}

bool runVips(const QStringList& arguments)
{
    QProcess vips;
    vips.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    vips.start("vips", arguments);
    if (!vips.waitForFinished(600000) || vips.exitStatus() != QProcess::NormalExit
        || vips.exitCode() != 0) {
        std::fprintf(stderr, "vips %s failed\n", qPrintable(arguments.join(' ')));
        return false;
    }
    return true;
}

double milliseconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Peak resident memory of this process in kB (VmHWM), or -1.
long peakResidentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

int memoryChild(const QString& mode, const QString& swapFolder)
{
    TwTileCache& cache = TwTileCache::instance();
    cache.setSwapFolderOverride(swapFolder);
    const long before = peakResidentKb();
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
                timer.elapsed() / 1000.0, before, peakResidentKb(), swapMb);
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

}  // namespace

// The operations log their steps and times on the debug channel; the table is enough here.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietMessages);
    QCoreApplication app(argc, argv);
    // Settings and folders of a test run, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName("bench_imageops");
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 3 && arguments[1].startsWith("--memory-"))
        return memoryChild(arguments[1], arguments[2]);
    const int runs = arguments.size() >= 2 ? std::max(1, arguments[1].toInt()) : 3;

    std::printf("threads: %d\n", imageThreadCount());
    TwImage picture(benchWidth, benchHeight, 1, 0, 0, 0, 1);
    writeInBands(&picture, 42);

    const bool haveVips = !QStandardPaths::findExecutable("vips").isEmpty();
    const QString ramDisk = QDir("/dev/shm").exists() ? QString("/dev/shm") : QDir::tempPath();
    QTemporaryDir folder(ramDisk + "/bench_imageops-XXXXXX");
    const QString in = folder.filePath("in.v");
    const QString out = folder.filePath("out.v");
    const QString lut = folder.filePath("lut.v");
    if (haveVips) {
        // The picture and the levels table of our run, in vips' format.
        TwImage table(256, 1, 1, 0, 0, 0, 1);
        for (int i = 0; i < 256; ++i) {
            uchar* p = table.pixelPointer(i, 0, true);
            p[0] = p[1] = p[2] = uchar(i);
        }
        TwImage levelled(256, 1, 1, 0, 0, 0, 0);
        if (!table.applyLevels(&levelled, levelsBlack, levelsGamma, levelsWhite, 1, 1, 1, 0)
            || !writePpm(picture, folder.filePath("in.ppm"))
            || !writePpm(levelled, folder.filePath("lut.ppm"))
            || !runVips({"copy", folder.filePath("in.ppm"), in})
            || !runVips({"copy", folder.filePath("lut.ppm"), lut}))
            return 1;
        QFile::remove(folder.filePath("in.ppm"));
    } else {
        std::printf("vips not found: only our times\n");
    }

    struct Row {
        const char* name;
        std::function<void()> ours;
        QStringList vips;
    };
    const std::vector<Row> rows = {
        {"downscale to 25 %",
         [&] {
             TwImage result;
             if (!result.scaled(&picture, nullptr, benchWidth / 4, benchHeight / 4))
                 std::abort();
         },
         {"resize", in, out, "0.25"}},
        {"upscale 2 x",
         [&] {
             TwImage result;
             if (!result.scaled(&picture, nullptr, benchWidth * 2, benchHeight * 2))
                 std::abort();
         },
         {"resize", in, out, "2"}},
        {"unsharp mask",
         [&] {
             TwImage result(benchWidth, benchHeight, 1, 0, 0, 0, -1);  // written whole: no fill
             if (!picture.unsharpMaskThreaded(&result, sharpenAmount, sharpenRadius, 0.0f))
                 std::abort();
         },
         {"sharpen", in, out, "--sigma", vipsSharpenSigma}},
        {"levels",
         [&] {
             TwImage result(benchWidth, benchHeight, 1, 0, 0, 0, -1);
             if (!picture.applyLevels(&result, levelsBlack, levelsGamma, levelsWhite, 1, 1, 1, 0))
                 std::abort();
         },
         {"maplut", in, out, lut}},
    };

    std::printf("%-20s %10s %10s %8s\n", "operation", "ours ms", "vips ms", "ratio");
    if (haveVips) {
        double copy = 1e300;
        for (int i = 0; i < runs; ++i)
            copy = std::min(copy, milliseconds([&] { runVips({"copy", in, out}); }));
        std::printf("%-20s %10s %10.0f %8s\n", "(vips copy)", "", copy, "");
    }
    for (const Row& row : rows) {
        double ours = 1e300;
        double theirs = 1e300;
        for (int i = 0; i < runs; ++i) {
            ours = std::min(ours, milliseconds(row.ours));
            if (haveVips)
                theirs = std::min(theirs, milliseconds([&] { runVips(row.vips); }));
        }
        if (haveVips)
            std::printf("%-20s %10.0f %10.0f %8.2f\n", row.name, ours, theirs, theirs / ours);
        else
            std::printf("%-20s %10.0f\n", row.name, ours);
        std::fflush(stdout);
    }

    std::printf("\n");
    memoryRow("--memory-36", "36 pictures of 24 MP, tiled, scaled to 25 %", 512);
    memoryRow("--memory-20000", "20000 x 20000 in bands, scaled to 25 %", 256);
    return 0;
}
