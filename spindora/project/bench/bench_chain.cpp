// Speed and memory of the processing chain of an object project against libvips.
//
// The input: 36 pictures of 6000 x 4000 pixels (gradients, rings that turn from picture to
// picture, a checker pattern and noise), written once as JPEG by our writer into a cache folder
// and reused by later runs.
//
// The work, the same on every side, for every picture: load the JPEG; crop 5600 x 3800 at
// (200, 100); levels (black 10, gamma 1.2, white 245, white balance 1.04 / 1 / 0.94); resize to
// 25 % (1400 x 950); unsharp mask (amount 60 %, radius 1.2); one mask polygon, the same for every
// picture, feathered by 40 source pixels (10 output pixels), painted white; write a JPEG of
// quality 90.
//
// The sides, each run as a child process whose wall time and peak resident memory (ru_maxrss of
// wait4) are measured:
// - "ours": this program again in child mode. It builds an object project in memory (a grid of
//   36 columns, one cell per picture, the settings above in its configuration) and calls
//   TwObjectProject::prepareOutputImages, pipelined (buffers reused from cell to cell; the output
//   being small, whole cells per worker, as many workers as threads, each decoding, processing
//   and encoding its own pictures), then writes every
//   cell's cached JPEG to a file. Every picture must have loaded: a cell that got the placeholder
//   of a missing picture fails the run.
// - "ours, whole pictures": the same with TwOutputImageOptions::Decoding::Full (no reduced JPEG
//   decoding): its time, and the difference of its output pictures from ours (mean and largest
//   channel difference, PSNR), the measure of what the reduced decoding changes.
// - "ours, one at a time": the same with TwOutputImageOptions::Execution::OneAtATime, each cell
//   loaded and processed on its own in fresh memory: what the pipelining saves.
// - "ours, engine steps": the same steps called one by one on the image engine, on one thread
//   besides the workers (TwImage load, scaledFromRegion: crop, levels and resize in one pass,
//   unsharpMaskThreaded, MaskDistanceMap::applyMask, the JPEG writer), buffers reused as in the
//   chain, timed step by step: the profile of where the time goes.
// - "vips, N in flight": vips_chain.py beside this file, one libvips pipeline per picture in one
//   process (python3 and ctypes; no Python binding needed), the feathered mask made once, N
//   pictures at a time, each pipeline with threads / N threads: the same total threads as ours,
//   and as many pictures in flight (--in-flight; by default one per thread, whole pictures per
//   worker). libvips decodes a JPEG serially, so one picture at a time keeps about one core busy.
// - "vips, one at a time": the same script, one picture after another, all threads on each.
// - "floor": libjpeg-turbo alone, whole pictures per thread (one worker per thread, buffers
//   reused): decode every picture at full size and encode the output-sized picture (every fourth
//   pixel of the crop) as JPEG q90 4:4:4. No chain can be faster than decoding and encoding the
//   same pictures at full size; ours / floor says how much the processing adds.
// - "vips, command line": the vips command, one process per operation (extract_area, maplut,
//   resize, sharpen, gaussblur, ifthenelse --blend, jpegsave) with .v files on a RAM disk in
//   between; its peak memory is the largest of its processes. Its time holds 7 process starts and
//   the intermediate files per picture, which the one-process line does not.
// The levels table of vips is our levels curve applied to a ramp, the mask of vips our mask
// picture of the output size, blurred with sigma = feather / 3. libvips gets as many threads
// (VIPS_CONCURRENCY) as our thread pool has.
//
// Then "ours" again for a third of the pictures: its peak memory should equal that for all of
// them (flat in the number of pictures; the cells keep only their encoded JPEGs).
//
// The table gives each side's time as a multiple of the vips time with as many pictures in flight,
// the ratios vips / ours for both vips sides (1 or more: ours is as fast or faster) and ours /
// floor. The header gives the processors and threads
// of each side and the measured cost of first touching fresh memory on this machine.
//
// Tile budget: "ours, 128 MB budget" and "ours whole, 128 MB budget" run the same two chains in
// a child whose tile budget (TwTileCache::setMemoryHint, as the program's memory setting does)
// is --budget MB; their slowdown against the default budget is printed beside them, and so is
// the peak of the pixel memory that the buffer pool accounted (pool peak) against the budget.
//
// Usage: bench_chain [--cache DIR] [--pictures N] [--runs R] [--cpus N] [--threads N]
//                    [--in-flight N] [--budget MB] [--scale S] [--ours-only] [--no-vips]
//                    [--no-command-line] [--no-plain] [--keep]
//   --cache    folder of the input pictures (default /tmp/bench_chain_pictures); a relative
//              folder is taken from the current folder
//   --pictures number of pictures of the main comparison (default 36); the flatness run uses a
//              third of it
//   --runs     repeats of each side, alternating; the best time and the highest memory count
//   --cpus     pins the run to the first N processors it may use (a smaller machine); our pool
//              follows the pinning (its affinity mask)
//   --threads  sets our pool's size (default: the processors the run may use); VIPS_CONCURRENCY
//              is set to the same number
//   --in-flight pictures libvips works on at once (default: the threads)
//   --budget   the small tile budget in MB of the budget lines (default 128; 0 leaves them out)
//   --scale    the output as a part of the crop: 0.25 (default), 0.5 or 1 (about the crop's
//              size: the full-size pictures are in use, where the budget bites)
//   --ours-only our chain's lines only (no vips, floor, engine steps, one at a time, flatness)
//   --no-vips  our side only
//   --no-command-line leaves out "vips, command line" (seven process starts per picture)
//   --no-plain leaves out "ours, one at a time"
//   --keep     keeps the output pictures of every side (their folder is printed)
// Child modes: bench_chain --ours-chain|--ours-plain|--ours-full|--ours-steps|--floor <cache>
//              <outdir> <count> <threads> <budget MB, 0: default> <output divisor>
#include "spindora/core/CheckedSaveFile.h"
#include "spindora/image/bench/TwBenchSupport.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/TwLevels.h"
#include "spindora/image/TwMaskDistanceMap.h"
#include "spindora/image/TwPixelBufferPool.h"
#include "spindora/image/TwTileCache.h"
#include "spindora/project/TwMaskPoly.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <atomic>
#include <cstdio>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

extern char** environ;

namespace {

// --- The work ------------------------------------------------------------------------------
constexpr int pictureWidth = 6000;
constexpr int pictureHeight = 4000;
constexpr int pictureQuality = 92;
constexpr int defaultPictureCount = 36;
// Written into the cache folder with the pictures; a different text makes them anew.
const char* const cacheVersion = "bench_chain pictures 1: 6000x4000 q92";

constexpr int cropLeft = 200;
constexpr int cropTop = 100;
constexpr int cropWidth = 5600;
constexpr int cropHeight = 3800;
// The output is the crop divided by this (4 by default; --scale 1 or 0.5 give 1 or 2).
int outputDivisor = 4;
int outputWidth = cropWidth / 4;
int outputHeight = cropHeight / 4;

void setOutputDivisor(int divisor)
{
    outputDivisor = divisor;
    outputWidth = cropWidth / divisor;
    outputHeight = cropHeight / divisor;
}
constexpr int outputQuality = 90;

constexpr int levelsBlack = 10;
constexpr float levelsGamma = 1.2f;
constexpr int levelsWhite = 245;
constexpr float neutralRed = 1.04f;
constexpr float neutralGreen = 1.0f;
constexpr float neutralBlue = 0.94f;

// Sharpening as the configuration stores it: amount in percent, radius in pixels.
constexpr float sharpenAmountPercent = 60.0f;
constexpr float sharpenRadius = 1.2f;
// The Gaussian of about the width of our kernel (sigma (radius + 1) / 3) for vips.
const char* const vipsSharpenSigma = "0.75";

// The mask: a turntable-like band across the bottom of the crop, in source pixels, feathered by
// 40 source pixels (10 output pixels).
constexpr int maskFeather = 40;
const char* const maskPolygon = "(200,3300)(1400,3000)(4800,3000)(5800,3300)(5800,3900)(200,3900)";

// --- Small helpers -------------------------------------------------------------------------
double millisecondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QString picturePath(const QString& cache, int index)
{
    return QDir(cache).filePath(QStringLiteral("picture_%1.jpg").arg(index, 2, 10, QLatin1Char('0')));
}


// The offset that maps a source point p of the mask polygon to (p - crop origin) x scale.
QPointF maskOffset(double scale)
{
    return QPointF((cropLeft * scale - cropLeft) / scale, (cropTop * scale - cropTop) / scale);
}

// The hard mask of one output picture, as the chain draws it (set pixels are masked).
QImage outputMask()
{
    TwMaskPoly record;
    record.polygon = stringToPolygon(QString::fromLatin1(maskPolygon));
    const double scale = double(outputWidth) / cropWidth;
    return renderMaskImage({&record}, nullptr, QSize(outputWidth, outputHeight),
                           QRect(cropLeft, cropTop, cropWidth, cropHeight), float(scale),
                           maskOffset(scale));
}

// --- Input pictures ------------------------------------------------------------------------
// Makes the input pictures that the cache folder lacks; false when one cannot be written.
bool prepareInputPictures(const QString& cache, int count)
{
    return TwBench::prepareTurntablePictures(cache, count, pictureWidth, pictureHeight, pictureQuality,
                                             cacheVersion, [&cache](int i) { return picturePath(cache, i); });
}

// --- Our side, child modes -----------------------------------------------------------------
// Sums of the chain's own timing lines ("Processing Time: <ms> ms"), gathered by the message
// handler of a child.
double g_chainCellMilliseconds = 0.0;
int g_chainCells = 0;

void childMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    static const QString timeLine = QStringLiteral("Processing Time:");
    if (message.startsWith(timeLine)) {
        g_chainCellMilliseconds += message.mid(timeLine.size()).simplified().section(QLatin1Char(' '), 0, 0).toDouble();
        ++g_chainCells;
    }
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The project of the run: one row of `count` columns, the settings of the work above.
QString projectXml(int count)
{
    return QStringLiteral(
               "<rotavueconfig><object><input><type>images</type><columns>%1</columns><rows>1</rows>"
               "</input><imageprocessing>"
               "<crop><enable>1</enable><xpos>%2</xpos><ypos>%3</ypos><width>%4</width>"
               "<height>%5</height><bgcolor>#ffffff</bgcolor></crop>"
               "<levels><enable>1</enable><blackpoint>%6</blackpoint><gamma>%7</gamma>"
               "<whitepoint>%8</whitepoint><neutralcolorred>%9</neutralcolorred>"
               "<neutralcolorgreen>%10</neutralcolorgreen><neutralcolorblue>%11</neutralcolorblue>"
               "</levels>"
               "<sharpen><enable>1</enable><amount>%12</amount><radius>%13</radius>"
               "<threshold>0</threshold></sharpen>"
               "<masks><enable>1</enable><feather>%14</feather><color>#ffffff</color>"
               "<maskpoly><id>turntable</id><column>0</column><row>0</row><state>0</state>"
               "<reusecolumn>1</reusecolumn><polygon>%15</polygon></maskpoly></masks>"
               "</imageprocessing></object></rotavueconfig>")
        .arg(count)
        .arg(cropLeft)
        .arg(cropTop)
        .arg(cropWidth)
        .arg(cropHeight)
        .arg(levelsBlack)
        .arg(double(levelsGamma))
        .arg(levelsWhite)
        .arg(double(neutralRed))
        .arg(double(neutralGreen))
        .arg(double(neutralBlue))
        .arg(double(sharpenAmountPercent))
        .arg(double(sharpenRadius))
        .arg(maskFeather)
        .arg(QString::fromLatin1(maskPolygon));
}

bool prepareOutputs(TwObjectProject& project, TwOutputImageOptions::Execution execution,
                    TwOutputImageOptions::Decoding decoding)
{
    // JPEG outputs of the work's size, no preview.
    TwOutputImageOptions options;
    options.format = TwOutputImageOptions::Format::Jpeg;
    options.quality = outputQuality;
    options.size = QSize(outputWidth, outputHeight);
    options.execution = execution;
    options.decoding = decoding;
    return project.prepareOutputImages(options, nullptr);
}

// False, saying which, when a picture of the run is missing: the chain would give its cell the
// placeholder of a missing picture and the run would measure nothing.
bool allPicturesPresent(const QString& cache, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString path = picturePath(cache, i);
        if (!QFileInfo(path).isFile()) {
            std::fprintf(stderr, "picture %d is missing: %s\n", i, qPrintable(path));
            return false;
        }
    }
    return true;
}

int oursChain(const QString& cache, const QString& outDir, int count, TwOutputImageOptions::Execution execution,
              TwOutputImageOptions::Decoding decoding)
{
    if (!allPicturesPresent(cache, count))
        return 1;
    QElapsedTimer timer;
    timer.start();
    TwObjectProject project;
    if (project.setXml(projectXml(count)) != 0 || project.imageCount() != count) {
        std::fprintf(stderr, "the project of the bench does not load\n");
        return 1;
    }
    for (int i = 0; i < count; ++i)
        project.imageAt(i)->setFileName(picturePath(cache, i));
    const double setup = millisecondsSince(timer);

    timer.restart();
    TwPixelBufferPool::instance().resetStatistics();
    if (!prepareOutputs(project, execution, decoding)) {
        std::fprintf(stderr, "prepareOutputImages failed: %s\n", qPrintable(project.errorString()));
        return 1;
    }
    const double chain = millisecondsSince(timer);
    // A cell whose picture was loaded has the picture's time stamp; one without got the
    // placeholder.
    int missing = 0;
    for (int i = 0; i < count; ++i) {
        if (!project.imageAt(i)->timestamp().isValid()) {
            std::fprintf(stderr, "picture %d did not load: %s\n", i, qPrintable(picturePath(cache, i)));
            ++missing;
        }
    }
    if (missing > 0)
        return 1;

    timer.restart();
    qint64 cachedBytes = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray jpeg = project.imageAt(i)->cachedJpeg();
        cachedBytes += jpeg.size();
        const QString path = QDir(outDir).filePath(QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        if (jpeg.isEmpty() || !CheckedSaveFile::writeFile(path, jpeg)) {
            std::fprintf(stderr, "cell %d has no output picture\n", i);
            return 1;
        }
    }
    std::printf("step project 1 %.1f\n", setup);
    std::printf("step prepareOutputImages %d %.1f\n", count, chain);
    if (g_chainCells > 0)
        std::printf("step (cells_as_timed_by_the_chain) %d %.1f\n", g_chainCells, g_chainCellMilliseconds);
    std::printf("step write_files %d %.1f\n", count, millisecondsSince(timer));
    std::printf("cached_kb %lld\n", cachedBytes / 1024);
    const TwPixelBufferPool::Statistics pool = TwPixelBufferPool::instance().statistics();
    std::printf("pool_peak_kb %lld\n", pool.peakBytes / 1024);
    // Buffers served again against fresh ones (whose first touch costs, see the header's line).
    std::printf("pool_reused %lld\npool_allocated %lld\n", pool.reused, pool.allocated);
    std::printf("budget_kb %lld\n", TwPixelBufferPool::instance().budgetBytes() / 1024);
    std::printf("threads %d\n", imageThreadCount());
    std::printf("ok 1\n");
    return 0;
}

// The chain's steps called one by one on the engine, each timed.
int oursSteps(const QString& cache, const QString& outDir, int count)
{
    if (!allPicturesPresent(cache, count))
        return 1;
    struct Step {
        const char* name;
        double ms = 0.0;
    };
    Step steps[] = {{"load"},        {"crop_levels_resize"}, {"unsharp_mask"}, {"mask_render"},
                    {"mask_distance"}, {"mask_apply"},         {"jpeg_encode"},  {"write_file"}};
    const double scale = double(outputWidth) / cropWidth;
    const auto fail = [](const char* what, int i) {
        std::fprintf(stderr, "%s failed on picture %d\n", what, i);
        return 1;
    };
    TwLevelsSettings levels;
    levels.black = levelsBlack;
    levels.gamma = levelsGamma;
    levels.white = levelsWhite;
    levels.red = neutralRed;
    levels.green = neutralGreen;
    levels.blue = neutralBlue;
    // As in the chain: buffers reused from picture to picture, one distance map for the mask that
    // every picture shares (made with the first picture's).
    const TwPixelBufferReuse reuse;
    MaskDistanceMap map;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        int s = 0;
        const auto lap = [&] { steps[s++].ms += millisecondsSince(timer); timer.restart(); };
        timer.start();
        auto picture = std::make_unique<TwImage>();
        if (!picture->load(picturePath(cache, i), nullptr))
            return fail("load", i);
        lap();
        // As the chain does it: the resample reads the crop's rows and levels them as it reads.
        TwImage resized;
        if (!resized.scaledFromRegion(picture.get(), QRect(cropLeft, cropTop, cropWidth, cropHeight),
                                      TwRgbaF {1, 1, 1, 1}, &levels, nullptr, outputWidth, outputHeight))
            return fail("crop, levels and resize", i);
        picture.reset();
        lap();
        TwImage processed(outputWidth, outputHeight, 1, 0, 0, 0, -1);
        if (!resized.unsharpMaskThreaded(&processed, sharpenAmountPercent / 100.0f, sharpenRadius, 0.0f))
            return fail("unsharp mask", i);
        lap();
        const QImage mask = outputMask();
        lap();
        if (i == 0) {
            if (!map.setMask(mask))
                return fail("mask", i);
            map.computeDistanceMap();
        }
        lap();
        if (!map.applyMask(&processed, float(maskFeather * scale), 1, 1, 1, 1))
            return fail("applyMask", i);
        lap();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TwImageReaderWriterJpeg writer(&processed, outputQuality, true);
        if (!writer.write(&buffer, nullptr))
            return fail("jpeg", i);
        lap();
        const QString path = QDir(outDir).filePath(QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        if (!CheckedSaveFile::writeFile(path, buffer.data()))
            return fail("write", i);
        lap();
    }
    for (const Step& step : steps)
        std::printf("step %s %d %.1f\n", step.name, count, step.ms);
    std::printf("ok 1\n");
    return 0;
}

// --- The floor: libjpeg-turbo alone -------------------------------------------------------
// Decodes every picture at full size and encodes the output-sized picture (every fourth pixel of
// the crop), whole pictures per thread, each thread reusing its buffers. The library's own error
// handling ends the process with its message (a failed child).
struct FloorWorker {
    std::vector<unsigned char> pixels;  // the decoded picture, RGB
    std::vector<unsigned char> output;  // the output picture, RGB
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;

    ~FloorWorker() { std::free(encoded); }

    bool run(const QString& input, const QString& output)
    {
        FILE* file = std::fopen(QFile::encodeName(input).constData(), "rb");
        if (!file)
            return false;
        jpeg_decompress_struct d;
        jpeg_error_mgr errors;
        d.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, file);
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        const size_t stride = size_t(d.output_width) * 3;
        pixels.resize(stride * d.output_height);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = pixels.data() + stride * d.output_scanline;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        const int width = int(d.output_width);
        const int height = int(d.output_height);
        jpeg_destroy_decompress(&d);
        std::fclose(file);
        if (width < cropLeft + cropWidth || height < cropTop + cropHeight)
            return false;

        this->output.resize(size_t(outputWidth) * outputHeight * 3);
        for (int y = 0; y < outputHeight; ++y) {
            const unsigned char* s = pixels.data() + stride * size_t(cropTop + outputDivisor * y) + size_t(cropLeft) * 3;
            unsigned char* o = this->output.data() + size_t(y) * outputWidth * 3;
            for (int x = 0; x < outputWidth; ++x, s += 3 * outputDivisor, o += 3) {
                o[0] = s[0];
                o[1] = s[1];
                o[2] = s[2];
            }
        }
        jpeg_compress_struct c;
        c.err = jpeg_std_error(&errors);
        jpeg_create_compress(&c);
        jpeg_mem_dest(&c, &encoded, &encodedSize);
        c.image_width = JDIMENSION(outputWidth);
        c.image_height = JDIMENSION(outputHeight);
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, outputQuality, TRUE);
        for (int i = 0; i < c.num_components; ++i)
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;  // 4:4:4, as q90 is on every side
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = this->output.data() + size_t(c.next_scanline) * outputWidth * 3;
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        return CheckedSaveFile::writeFile(
            output, QByteArray::fromRawData(reinterpret_cast<const char*>(encoded), int(encodedSize)));
    }
};

int floorRun(const QString& cache, const QString& outDir, int count, int threads)
{
    if (!allPicturesPresent(cache, count))
        return 1;
    std::atomic<int> next {0};
    std::atomic<bool> failed {false};
    std::vector<std::thread> workers;
    for (int t = 0; t < std::max(1, threads); ++t) {
        workers.emplace_back([&] {
            FloorWorker worker;
            for (int i = next++; i < count && !failed; i = next++) {
                const QString out = QDir(outDir).filePath(QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
                if (!worker.run(picturePath(cache, i), out)) {
                    std::fprintf(stderr, "floor: picture %d failed\n", i);
                    failed = true;
                }
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    if (failed)
        return 1;
    std::printf("ok 1\n");
    return 0;
}

// --- Measuring child processes -------------------------------------------------------------
struct ChildResult {
    bool ok = false;
    double milliseconds = 0.0;
    long peakKb = 0;  // ru_maxrss of the child (and its own children)
    QByteArray output;
};

// Runs program with arguments, standard output into outputFile (or /dev/null), and waits at most
// timeoutSeconds; a child past its time is killed.
ChildResult runChild(const QStringList& command, const QString& outputFile, int timeoutSeconds)
{
    ChildResult result;
    std::vector<QByteArray> storage;
    for (const QString& argument : command)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray outputPath = outputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputFile);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return result;
    }
    const auto deadline = start + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    rusage usage {};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0) {
            std::fprintf(stderr, "waiting for %s failed\n", argv[0]);
            return result;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "%s did not finish within %d s: stopped\n", argv[0], timeoutSeconds);
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result.peakKb = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!outputFile.isEmpty()) {
        QFile file(outputFile);
        if (file.open(QIODevice::ReadOnly))
            result.output = file.readAll();
    }
    if (!result.ok)
        std::fprintf(stderr, "%s failed (status %d)\n", qPrintable(command.join(QLatin1Char(' '))), status);
    return result;
}

struct SideResult {
    bool ok = false;
    double milliseconds = 1e300;
    long peakKb = 0;
    QByteArray output;
    int runs = 0;

    // Best time, highest memory.
    void add(const ChildResult& child)
    {
        if (!child.ok) {
            ok = false;
            return;
        }
        if (runs == 0 || ok) {
            ok = true;
            if (child.milliseconds < milliseconds) {
                milliseconds = child.milliseconds;
                output = child.output;
            }
            peakKb = std::max(peakKb, child.peakKb);
        }
        ++runs;
    }
};

// Everything vips needs beside the pictures, made once by us: the levels table of our
// applyLevels, the hard mask and the white picture of the mask colour.
struct VipsInputs {
    QString lut;
    QString mask;
    QString colour;
};

bool writePnm(const QImage& image, const QString& path)
{
    CheckedSaveFile file(path);
    if (!file.open())
        return false;
    const bool grey = image.format() == QImage::Format_Grayscale8;
    file.write(QByteArray(grey ? "P5\n" : "P6\n") + QByteArray::number(image.width()) + ' '
               + QByteArray::number(image.height()) + "\n255\n");
    QByteArray row(image.width() * (grey ? 1 : 3), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y) {
        if (grey) {
            std::copy_n(image.constScanLine(y), image.width(), row.data());
        } else {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                row[3 * x] = char(qRed(c));
                row[3 * x + 1] = char(qGreen(c));
                row[3 * x + 2] = char(qBlue(c));
            }
        }
        file.write(row);
    }
    return file.commit();
}

bool prepareVipsInputs(const QString& folder, VipsInputs* inputs)
{
    TwImage ramp(256, 1, 1, 0, 0, 0, 1);
    for (int i = 0; i < 256; ++i) {
        uchar* p = ramp.pixelPointer(i, 0, true);
        p[0] = p[1] = p[2] = uchar(i);
    }
    TwImage table(256, 1, 1, 0, 0, 0, 0);
    if (!ramp.applyLevels(&table, levelsBlack, levelsGamma, levelsWhite, neutralRed, neutralGreen, neutralBlue, 0))
        return false;
    QImage mask = outputMask().convertToFormat(QImage::Format_Grayscale8);
    QImage colour(outputWidth, outputHeight, QImage::Format_RGB32);
    colour.fill(Qt::white);
    inputs->lut = QDir(folder).filePath(QStringLiteral("lut.ppm"));
    inputs->mask = QDir(folder).filePath(QStringLiteral("mask.pgm"));
    inputs->colour = QDir(folder).filePath(QStringLiteral("colour.ppm"));
    return writePnm(table.toQImage(), inputs->lut) && writePnm(mask, inputs->mask) && writePnm(colour, inputs->colour);
}

QString vipsFeatherSigma()
{
    return QString::number(maskFeather * double(outputWidth) / cropWidth / 3.0, 'f', 3);
}

// One vips process per operation, intermediate .v files in scratch.
ChildResult runVipsCommandLine(const QStringList& pictures, const VipsInputs& inputs, const QString& scratch,
                               const QString& outDir)
{
    ChildResult total;
    total.ok = true;
    const auto at = [&](const char* name) { return QDir(scratch).filePath(QLatin1String(name)); };
    const QString vips = QStringLiteral("vips");
    for (int i = 0; i < pictures.size() && total.ok; ++i) {
        const QString out = QDir(outDir).filePath(QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        const QList<QStringList> commands = {
            {vips, QStringLiteral("extract_area"), pictures[i], at("a.v"), QString::number(cropLeft),
             QString::number(cropTop), QString::number(cropWidth), QString::number(cropHeight)},
            {vips, QStringLiteral("maplut"), at("a.v"), at("b.v"), inputs.lut},
            {vips, QStringLiteral("resize"), at("b.v"), at("c.v"), QString::number(1.0 / outputDivisor)},
            {vips, QStringLiteral("sharpen"), at("c.v"), at("d.v"), QStringLiteral("--sigma"),
             QLatin1String(vipsSharpenSigma)},
            {vips, QStringLiteral("gaussblur"), inputs.mask, at("m.v"), vipsFeatherSigma()},
            {vips, QStringLiteral("ifthenelse"), at("m.v"), inputs.colour, at("d.v"), at("e.v"),
             QStringLiteral("--blend")},
            {vips, QStringLiteral("jpegsave"), at("e.v"), out, QStringLiteral("--Q"), QString::number(outputQuality)},
        };
        for (const QStringList& command : commands) {
            const ChildResult step = runChild(command, QString(), 600);
            total.ok = total.ok && step.ok;
            total.milliseconds += step.milliseconds;
            total.peakKb = std::max(total.peakKb, step.peakKb);
            if (!total.ok)
                break;
        }
    }
    for (const char* name : {"a.v", "b.v", "c.v", "d.v", "m.v", "e.v"})
        QFile::remove(at(name));
    return total;
}

// Mean and largest difference of the colour channels of two output pictures (0..255), or a
// negative mean when one does not load or the sizes differ. The sides do the same work with
// different kernels, so the pictures are close, not equal: a sanity check of the equivalence.
QPair<double, int> pictureDifference(const QString& a, const QString& b, double* psnr = nullptr)
{
    TwImage first, second;
    if (!first.load(a, nullptr) || !second.load(b, nullptr) || first.width() != second.width()
        || first.height() != second.height() || first.bytesPerChannel() != 1 || second.bytesPerChannel() != 1)
        return qMakePair(-1.0, 0);
    qint64 sum = 0;
    double squares = 0.0;
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        const uchar* p = first.scanLine(y);
        const uchar* q = second.scanLine(y);
        for (int x = 0; x < first.width(); ++x, p += 4, q += 4) {
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(p[c]) - int(q[c]));
                sum += d;
                squares += double(d) * d;
                largest = std::max(largest, d);
            }
        }
    }
    const double samples = 3.0 * first.width() * first.height();
    if (psnr)
        *psnr = squares > 0.0 ? 10.0 * std::log10(255.0 * 255.0 * samples / squares) : 999.0;
    return qMakePair(double(sum) / samples, largest);
}

// --- Report --------------------------------------------------------------------------------
QMap<QString, QPair<int, double>> parseSteps(const QByteArray& output)
{
    QMap<QString, QPair<int, double>> steps;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 4 && parts[0] == "step")
            steps.insert(QString::fromLatin1(parts[1]), qMakePair(parts[2].toInt(), parts[3].toDouble()));
    }
    return steps;
}

// The number after "key " in a child's output, or 0.
double outputValue(const QByteArray& output, const char* key)
{
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[0] == key)
            return parts[1].toDouble();
    }
    return 0.0;
}

void printSide(const char* name, const SideResult& side, int pictures, double reference)
{
    if (!side.ok) {
        std::printf("%-30s %9s\n", name, "FAILED");
        return;
    }
    std::printf("%-30s %9.1f %10.0f %12.0f", name, side.milliseconds / 1000.0, side.milliseconds / pictures,
                side.peakKb / 1024.0);
    if (reference > 0.0)
        std::printf(" %14.2f", side.milliseconds / reference);
    std::printf("\n");
}

void printSteps(const char* title, const SideResult& side)
{
    const QMap<QString, QPair<int, double>> steps = parseSteps(side.output);
    if (steps.isEmpty())
        return;
    double sum = 0.0;
    for (auto it = steps.cbegin(); it != steps.cend(); ++it) {
        if (!it.key().startsWith(QLatin1Char('(')))
            sum += it.value().second;
    }
    std::printf("\n%s (ms per picture, share of the timed steps):\n", title);
    // In the order of the child's lines.
    for (const QByteArray& line : side.output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 4 || parts[0] != "step")
            continue;
        const int count = std::max(1, parts[2].toInt());
        const double ms = parts[3].toDouble();
        std::printf("  %-36s %8.1f %6.1f %%\n", parts[1].constData(), ms / count,
                    parts[1].startsWith('(') ? 0.0 : 100.0 * ms / sum);
    }
}

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Pins this process (and so its children) to the first n processors it may use.
bool pinToProcessors(int n)
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < n; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    return taken == n && sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Settings and folders of a test run, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("bench_chain"));
    const QStringList arguments = app.arguments();

    if (arguments.size() == 8 && (arguments[1] == QLatin1String("--ours-chain")
                                  || arguments[1] == QLatin1String("--ours-plain")
                                  || arguments[1] == QLatin1String("--ours-full")
                                  || arguments[1] == QLatin1String("--ours-steps")
                                  || arguments[1] == QLatin1String("--floor"))) {
        qInstallMessageHandler(childMessages);
        const int count = arguments[4].toInt();
        if (count < 1)
            return 2;
        if (arguments[5].toInt() > 0)
            setImageThreadCount(arguments[5].toInt());
        // The tile budget, as the program sets it from its memory setting (256 KB units).
        if (arguments[6].toInt() > 0)
            TwTileCache::instance().setMemoryHint(arguments[6].toInt() * 4);
        const int divisor = arguments[7].toInt();
        if (divisor != 1 && divisor != 2 && divisor != 4)
            return 2;
        setOutputDivisor(divisor);
        if (arguments[1] == QLatin1String("--ours-steps"))
            return oursSteps(arguments[2], arguments[3], count);
        if (arguments[1] == QLatin1String("--floor"))
            return floorRun(arguments[2], arguments[3], count, imageThreadCount());
        return oursChain(arguments[2], arguments[3], count,
                         arguments[1] == QLatin1String("--ours-plain") ? TwOutputImageOptions::Execution::OneAtATime
                                                                       : TwOutputImageOptions::Execution::Pipelined,
                         arguments[1] == QLatin1String("--ours-full") ? TwOutputImageOptions::Decoding::Full
                                                                      : TwOutputImageOptions::Decoding::Reduced);
    }
    qInstallMessageHandler(quietMessages);

    QString cache = QDir::temp().filePath(QStringLiteral("bench_chain_pictures"));
    int pictureCount = defaultPictureCount;
    int runs = 1;
    int cpus = 0;
    int threads = 0;
    int inFlight = 0;
    int budgetMb = 128;
    bool oursOnly = false;
    bool withVips = true;
    bool withCommandLine = true;
    bool withPlain = true;
    bool keep = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == QLatin1String("--cache") && hasValue) {
            cache = arguments[++i];
        } else if (a == QLatin1String("--pictures") && hasValue) {
            pictureCount = std::max(1, arguments[++i].toInt());
        } else if (a == QLatin1String("--runs") && hasValue) {
            runs = std::max(1, arguments[++i].toInt());
        } else if (a == QLatin1String("--cpus") && hasValue) {
            cpus = std::max(1, arguments[++i].toInt());
        } else if (a == QLatin1String("--threads") && hasValue) {
            threads = std::max(1, arguments[++i].toInt());
        } else if (a == QLatin1String("--in-flight") && hasValue) {
            inFlight = std::max(1, arguments[++i].toInt());
        } else if (a == QLatin1String("--budget") && hasValue) {
            bool ok = false;
            budgetMb = arguments[++i].toInt(&ok);
            if (!ok || budgetMb < 0) {
                std::fprintf(stderr, "--budget wants a number of MB (0 leaves the budget lines out)\n");
                return 2;
            }
        } else if (a == QLatin1String("--scale") && hasValue) {
            const QString scale = arguments[++i];
            const int divisor = scale == QLatin1String("1") ? 1
                                : scale == QLatin1String("0.5") ? 2
                                : scale == QLatin1String("0.25") ? 4 : 0;
            if (divisor == 0) {
                std::fprintf(stderr, "--scale wants 1, 0.5 or 0.25\n");
                return 2;
            }
            setOutputDivisor(divisor);
        } else if (a == QLatin1String("--ours-only")) {
            oursOnly = true;
        } else if (a == QLatin1String("--no-command-line")) {
            withCommandLine = false;
        } else if (a == QLatin1String("--no-vips")) {
            withVips = false;
        } else if (a == QLatin1String("--no-plain")) {
            withPlain = false;
        } else if (a == QLatin1String("--keep")) {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: bench_chain [--cache DIR] [--pictures N] [--runs R] [--cpus N]"
                                 " [--threads N] [--in-flight N] [--budget MB] [--scale S] [--ours-only]"
                                 " [--no-vips] [--no-command-line] [--no-plain] [--keep]\n");
            return 2;
        }
    }
    // Children run elsewhere: the folder must not depend on where they start.
    cache = QFileInfo(cache).absoluteFilePath();
    if (cpus > 0 && !pinToProcessors(cpus)) {
        std::fprintf(stderr, "cannot pin the run to %d processors\n", cpus);
        return 2;
    }
    if (oursOnly) {
        withVips = false;
        withPlain = false;
    }
    // Children inherit the pinning, which our pool follows; the thread count of vips follows ours.
    if (threads > 0)
        setImageThreadCount(threads);
    const int threadCount = imageThreadCount();
    qputenv("VIPS_CONCURRENCY", QByteArray::number(threadCount));
    if (inFlight <= 0)
        inFlight = threadCount;

    const bool haveChain = true;
    const bool haveVips = withVips && !QStandardPaths::findExecutable(QStringLiteral("vips")).isEmpty();
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString script = QStringLiteral(BENCH_CHAIN_VIPS_SCRIPT);
    const bool haveVipsLibrary = haveVips && !python.isEmpty() && QFileInfo::exists(script);

    TwBench::printMachine(threadCount, haveVips ? "libvips (VIPS_CONCURRENCY)" : nullptr, threadCount);
    std::printf("pictures: %d of %d x %d, JPEG q%d, in %s\n", pictureCount, pictureWidth, pictureHeight,
                pictureQuality, qPrintable(cache));
    std::printf("work: crop %dx%d+%d+%d, levels, resize to %dx%d, unsharp mask, feathered mask, JPEG q%d\n",
                cropWidth, cropHeight, cropLeft, cropTop, outputWidth, outputHeight, outputQuality);
    if (!haveChain)
        std::printf("the project has no prepareOutputImages: \"ours\" is the engine steps called directly\n");
    if (withVips && !haveVips)
        std::printf("vips not found (Debian package libvips-tools): our side only\n");
    std::fflush(stdout);

    if (!prepareInputPictures(cache, pictureCount))
        return 1;
    QStringList pictures;
    for (int i = 0; i < pictureCount; ++i)
        pictures << picturePath(cache, i);

    // Scratch and output folders on a RAM disk when there is one, so that disk speed stays out.
    const QString ramDisk = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir scratch(ramDisk + QStringLiteral("/bench_chain-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder in %s\n", qPrintable(ramDisk));
        return 1;
    }
    if (keep) {
        scratch.setAutoRemove(false);
        std::printf("output pictures kept in %s\n", qPrintable(scratch.path()));
    }
    const QString self = QCoreApplication::applicationFilePath();
    const auto outFolder = [&](const char* name) {
        const QString path = scratch.filePath(QLatin1String(name));
        QDir().mkpath(path);
        return path;
    };
    const QString oursMode = haveChain ? QStringLiteral("--ours-chain") : QStringLiteral("--ours-steps");
    const QString childOutput = scratch.filePath(QStringLiteral("child.txt"));
    const auto runOurs = [&](const QString& mode, const char* folder, int count, int budget = 0) {
        return runChild({self, mode, cache, outFolder(folder), QString::number(count), QString::number(threads),
                         QString::number(budget), QString::number(outputDivisor)},
                        childOutput, 3600);
    };

    VipsInputs vipsInputs;
    if (haveVips && !prepareVipsInputs(scratch.path(), &vipsInputs)) {
        std::fprintf(stderr, "cannot write the levels table and mask for vips\n");
        return 1;
    }

    SideResult ours, whole, plain, steps, vipsInFlight, vipsLibrary, vipsCommandLine, floor;
    SideResult oursBudget, wholeBudget;
    const bool withSteps = haveChain && !oursOnly;
    for (int run = 0; run < runs; ++run) {
        ours.add(runOurs(oursMode, "ours", pictureCount));
        if (budgetMb > 0)
            oursBudget.add(runOurs(oursMode, "ours_budget", pictureCount, budgetMb));
        if (withPlain)
            plain.add(runOurs(QStringLiteral("--ours-plain"), "plain", pictureCount));
        if (withSteps)
            steps.add(runOurs(QStringLiteral("--ours-steps"), "steps", pictureCount));
        if (!oursOnly)
            floor.add(runOurs(QStringLiteral("--floor"), "floor", pictureCount));
        whole.add(runOurs(QStringLiteral("--ours-full"), "whole", pictureCount));
        if (budgetMb > 0)
            wholeBudget.add(runOurs(QStringLiteral("--ours-full"), "whole_budget", pictureCount, budgetMb));
        if (haveVipsLibrary) {
            QStringList command = {vipsInputs.lut,
                                   vipsInputs.mask,
                                   vipsInputs.colour,
                                   outFolder("vips_library"),
                                   QString::number(cropLeft),
                                   QString::number(cropTop),
                                   QString::number(cropWidth),
                                   QString::number(cropHeight),
                                   QString::number(1.0 / outputDivisor),
                                   QLatin1String(vipsSharpenSigma),
                                   vipsFeatherSigma(),
                                   QString::number(outputQuality)};
            command += pictures;
            vipsInFlight.add(runChild(QStringList {python, script, QStringLiteral("--in-flight"),
                                                   QString::number(inFlight)}
                                          + command,
                                      childOutput, 3600));
            vipsLibrary.add(runChild(QStringList {python, script} + command, childOutput, 3600));
        }
        if (haveVips && withCommandLine)
            vipsCommandLine.add(runVipsCommandLine(pictures, vipsInputs, outFolder("vips_scratch"),
                                                   outFolder("vips_command_line")));
    }
    SideResult flat;
    const int fewer = std::max(1, pictureCount / 3);
    for (int run = 0; run < runs && !oursOnly; ++run)
        flat.add(runOurs(oursMode, "ours_fewer", fewer));

    // Above 1: ours is slower.
    const double reference = vipsInFlight.ok ? vipsInFlight.milliseconds
                                             : (vipsCommandLine.ok ? vipsCommandLine.milliseconds : 0.0);
    std::printf("vips: %d picture(s) in flight, %d thread(s) each\n", inFlight, std::max(1, threadCount / inFlight));
    std::printf("\n%-30s %9s %10s %12s %14s\n", "", "time (s)", "ms/picture", "peak RSS MB",
                reference > 0.0 ? (vipsInFlight.ok ? "/ vips in flight" : "/ vips cmd") : "");
    const std::string oursName = std::string(haveChain ? "ours (prepareOutputImages)" : "ours (engine steps)");
    printSide(oursName.c_str(), ours, pictureCount, reference);
    printSide("ours, whole pictures", whole, pictureCount, reference);
    const std::string budgetName = "ours, " + std::to_string(budgetMb) + " MB budget";
    const std::string wholeBudgetName = "ours whole, " + std::to_string(budgetMb) + " MB budget";
    if (budgetMb > 0) {
        printSide(budgetName.c_str(), oursBudget, pictureCount, reference);
        printSide(wholeBudgetName.c_str(), wholeBudget, pictureCount, reference);
    }
    if (withPlain)
        printSide("ours, one at a time", plain, pictureCount, reference);
    if (withSteps)
        printSide("ours (engine steps)", steps, pictureCount, reference);
    if (haveVipsLibrary) {
        printSide("vips, N in flight", vipsInFlight, pictureCount, reference);
        printSide("vips, one at a time", vipsLibrary, pictureCount, reference);
    }
    if (!oursOnly)
        printSide("floor (libjpeg-turbo alone)", floor, pictureCount, reference);
    if (haveVips && withCommandLine)
        printSide("vips, command line", vipsCommandLine, pictureCount, reference);
    if (haveVips && vipsInFlight.ok && ours.ok)
        std::printf("ratio vips (%d in flight) / ours: %.2f (1 or more: ours is as fast or faster)\n", inFlight,
                    vipsInFlight.milliseconds / ours.milliseconds);
    if (haveVips && vipsLibrary.ok && ours.ok)
        std::printf("ratio vips (one at a time) / ours: %.2f\n", vipsLibrary.milliseconds / ours.milliseconds);
    if (floor.ok && ours.ok)
        std::printf("ratio ours / floor: %.2f (aim: 1.5 or less)\n", ours.milliseconds / floor.milliseconds);
    if (haveVips && vipsCommandLine.ok && ours.ok)
        std::printf("ratio vips (command line) / ours: %.2f\n", vipsCommandLine.milliseconds / ours.milliseconds);
    if (withPlain && plain.ok && ours.ok)
        std::printf("ratio one at a time / pipelined: %.2f\n", plain.milliseconds / ours.milliseconds);
    // The budget lines against the default budget, measured in the same run.
    const auto printBudget = [&](const std::string& name, const SideResult& side, const SideResult& atDefault) {
        if (!side.ok || !atDefault.ok)
            return;
        std::printf("%s: slowdown %.2f against the default budget (aim: 1.25 or less); peak RSS %.0f MB "
                    "(default %.0f MB); pool peak %.0f MB (default %.0f MB)\n",
                    name.c_str(), side.milliseconds / atDefault.milliseconds, side.peakKb / 1024.0,
                    atDefault.peakKb / 1024.0, outputValue(side.output, "pool_peak_kb") / 1024.0,
                    outputValue(atDefault.output, "pool_peak_kb") / 1024.0);
    };
    if (budgetMb > 0) {
        printBudget(budgetName, oursBudget, ours);
        printBudget(wholeBudgetName, wholeBudget, whole);
        const double cached = outputValue(oursBudget.output, "cached_kb");
        if (cached > 0.0)
            std::printf("  the encoded output pictures the cells keep: %.1f MB\n", cached / 1024.0);
    }
    if (flat.ok && ours.ok) {
        std::printf("peak RSS of ours: %d pictures %.0f MB, %d pictures %.0f MB (ratio %.2f)\n", fewer,
                    flat.peakKb / 1024.0, pictureCount, ours.peakKb / 1024.0, double(ours.peakKb) / flat.peakKb);
        const double flatCache = outputValue(flat.output, "cached_kb");
        const double oursCache = outputValue(ours.output, "cached_kb");
        if (flatCache > 0.0 && oursCache > 0.0) {
            std::printf("  of which the encoded output pictures the cells keep: %.1f MB and %.1f MB\n",
                        flatCache / 1024.0, oursCache / 1024.0);
        }
    }
    if (ours.ok && (vipsLibrary.ok || vipsCommandLine.ok)) {
        const QString first = QStringLiteral("00.jpg");
        const QString vipsFolder =
            vipsInFlight.ok ? QStringLiteral("vips_library") : QStringLiteral("vips_command_line");
        const QPair<double, int> d = pictureDifference(QDir(scratch.filePath(QStringLiteral("ours"))).filePath(first),
                                                       QDir(scratch.filePath(vipsFolder)).filePath(first));
        if (d.first >= 0.0)
            std::printf("first output picture, ours against vips: mean difference %.1f, largest %d (of 255)\n", d.first,
                        d.second);
        else
            std::printf("first output picture, ours against vips: sizes differ or a picture does not load\n");
    }
    if (ours.ok && whole.ok) {
        // What the reduced decoding changes, over every output picture.
        double meanSum = 0.0;
        double worstPsnr = 999.0;
        int largest = 0;
        int compared = 0;
        for (int i = 0; i < pictureCount; ++i) {
            const QString name = QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            double psnr = 0.0;
            const QPair<double, int> d =
                pictureDifference(QDir(scratch.filePath(QStringLiteral("ours"))).filePath(name),
                                  QDir(scratch.filePath(QStringLiteral("whole"))).filePath(name), &psnr);
            if (d.first < 0.0)
                continue;
            meanSum += d.first;
            largest = std::max(largest, d.second);
            worstPsnr = std::min(worstPsnr, psnr);
            ++compared;
        }
        if (compared > 0)
            std::printf("ours against whole pictures (%d outputs): mean difference %.2f, largest %d (of 255), "
                        "lowest PSNR %.1f dB; ratio whole / ours %.2f\n",
                        compared, meanSum / compared, largest, worstPsnr, whole.milliseconds / ours.milliseconds);
    }
    std::printf("load average at the end: %s\n", TwBench::loadAverage().constData());
    printSteps(withSteps ? "ours, engine steps" : "ours", withSteps ? steps : ours);
    if (haveChain)
        printSteps("ours, prepareOutputImages", ours);
    const bool allOk = ours.ok && whole.ok && (oursOnly || flat.ok) && (!withPlain || plain.ok)
                       && (!withSteps || steps.ok) && (oursOnly || floor.ok)
                       && (budgetMb == 0 || (oursBudget.ok && wholeBudget.ok))
                       && (!haveVipsLibrary || (vipsLibrary.ok && vipsInFlight.ok))
                       && (!haveVips || !withCommandLine || vipsCommandLine.ok);
    if (!allOk)
        std::fprintf(stderr, "bench_chain: a side FAILED; its figures mean nothing\n");
    return allOk ? 0 : 1;
}
