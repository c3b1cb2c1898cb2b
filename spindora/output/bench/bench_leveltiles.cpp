// Speed and memory of the level tiles of an object movie against libvips' dzsave.
//
// The input: N frames (default 36) of W x H pixels (default 6000 x 4000, 24 megapixels):
// gradients, rings that turn from frame to frame, a checker pattern and noise, written once as
// JPEG (quality 92) into a cache folder and reused by later runs.
//
// The work, for every frame: decode the JPEG, build three levels (W, W/2, W/4 wide), cut every
// level into 256-pixel tiles with a one-pixel overlap and write them as JPEG files of quality 85.
//
// The sides, each run as one child process whose wall time and peak resident memory (ru_maxrss
// of wait4) are measured:
// - "ours": this program again in child mode. It builds an object project of N columns in
//   memory with an HTML5 output whose level tiles are switched on, and runs
//   TwXmlVrObject::tileImages over it with --threads threads.
// - "ours_a_third": the same for a third of the frames; its peak memory should equal the full
//   run's (flat in the number of frames).
// - "vips_<N>_in_flight": vips_dzsave.py beside this file, dzsave for every frame in ONE process
//   (no process start per frame), N frames at once with threads / N libvips threads each: the
//   same total threads as ours. N (--in-flight) defaults to the frames ours holds in flight: the
//   frame being tiled and the next one being decoded, 2.
// - "vips_one_at_a_time": the same process with one frame after another, all threads on each.
// - "vips_<T>_in_flight": with --wide, as many frames at once as threads, one thread each.
// - "vips_first_frame": the first frame alone in a process of its own, all threads on it: the
//   memory one frame's dzsave needs, without what a long run in one process gathers (most of the
//   growth over many frames is the C library's per-thread heaps: with MALLOC_ARENA_MAX=1 one
//   process over 9 frames stays at the first frame's peak).
// Every dzsave uses --tile-size 256 --overlap 1 --depth onetile and JPEG tiles of quality 85.
// dzsave makes every level down to one tile (W/8, W/16, ... as well, about 1.5 % more pixels than
// our three levels) and shrinks each level from the one above by a 2 x 2 mean, where ours
// resamples with the engine's filter.
// (One `vips dzsave` process per frame, as this benchmark once ran libvips, is left out: each
// start costs about 150 ms and the sides no longer hold the same frames in one process.)
//
// The table gives the wall time of each side and the frames' part of it (without the start of the
// process: Python and libvips take most of a second to start), vips / ours (the frames' parts;
// above 1: ours is faster), the peak memory and ours / vips (peak memory; 2 or less is the aim
// against the N-in-flight line).
//
// Usage: bench_leveltiles [--frames N] [--width W] [--height H] [--threads N] [--in-flight N]
//                         [--budget MB] [--cache DIR] [--work DIR] [--no-vips] [--no-flat] [--wide] [--keep]
//   --frames     number of frames (default 36)
//   --width, --height  frame size (default 6000 x 4000)
//   --threads    our pool's size and libvips' total threads (default: the processors this
//                process may use, e.g. under taskset)
//   --in-flight  frames libvips works on at once in its N-in-flight line (default 2)
//   --budget     our tile budget in MB (default: the program's, half the memory up to 1000 MB)
//   --cache      folder of the input frames (default /tmp/bench_leveltiles_frames)
//   --work       folder for the tiles written (default /tmp/bench_leveltiles_work); emptied
//   --no-vips    our side only
//   --no-flat    leaves out the run over a third of the frames
//   --wide       adds the libvips line with one frame per thread
//   --keep       keeps the tiles of every side
// Child modes: bench_leveltiles --ours <cache> <outdir> <count> <width> <height> <threads> <budget MB>
//              bench_leveltiles --prepare <cache> <count> <width> <height> <threads> <vips 0|1>
#include "spindora/image/bench/TwBenchSupport.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/TwPixelBufferPool.h"
#include "spindora/image/TwTileCache.h"
#include "spindora/outputbase/player/TwXmlVrObject.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int frameQuality = 92;
constexpr int tileSize = 256;
constexpr int tileQuality = 85;

QString framePath(const QString& cache, int index)
{
    return QDir(cache).filePath(QStringLiteral("frame_%1.jpg").arg(index, 3, 10, QLatin1Char('0')));
}

bool prepareFrames(const QString& cache, int count, int width, int height)
{
    const QByteArray version = QStringLiteral("bench_leveltiles frames 1: %1x%2 q%3")
                                   .arg(width)
                                   .arg(height)
                                   .arg(frameQuality)
                                   .toLatin1();
    return TwBench::prepareTurntablePictures(cache, count, width, height, frameQuality, version,
                                             [&cache](int i) { return framePath(cache, i); });
}

// --- Our side, child mode ------------------------------------------------------------------
int oursChild(const QString& cache, const QString& outDir, int count, int width, int height, int threads,
              int budgetMb)
{
    setImageThreadCount(threads);
    if (budgetMb > 0)
        TwTileCache::instance().setMemoryHint(budgetMb * 4);  // 256 KB units
    QElapsedTimer timer;
    timer.start();
    const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns>"
                                       "<rows>1</rows></input><output><htmlcss/></output></object></rotavueconfig>")
                            .arg(count);
    TwObjectProject project;
    if (project.setXml(xml) != 0 || project.imageCount() != count) {
        std::fprintf(stderr, "the project of the bench does not load\n");
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        if (!QFileInfo(framePath(cache, i)).isFile()) {
            std::fprintf(stderr, "frame %d is missing\n", i);
            return 1;
        }
        project.imageAt(i)->setFileName(framePath(cache, i));
    }
    auto* output = qobject_cast<RtvConfigObjectOutputPlayer*>(project.configuration()->output->items.value(0));
    if (!output) {
        std::fprintf(stderr, "the project of the bench has no HTML5 output\n");
        return 1;
    }
    output->setFilename(QDir(outDir).filePath(QStringLiteral("movie.html")));
    output->setLevelTileEnabled(1);
    output->setLevelTileSize(tileSize);
    output->setQuality(tileQuality);
    output->setLevelTileOverlap(true);
    output->setLevelTileFilename(QStringLiteral("tiles/c%c_l%r_%y_%x.jpg"));
    for (int divisor : {1, 2, 4})
        output->addLevelTile()->setWidth(width / divisor);
    QVariantMap values;
    TwXmlVrObject writer(&project, output, &values);
    const double setup = timer.nsecsElapsed() / 1e6;
    timer.restart();
    writer.tileImages(nullptr, true);
    const double tiling = timer.nsecsElapsed() / 1e6;
    if (!writer.errorString().isEmpty() || !writer.messages.isEmpty()) {
        std::fprintf(stderr, "the tile run failed: %s %s\n", qPrintable(writer.errorString()),
                     qPrintable(writer.messages.join(QLatin1Char(' '))));
        return 1;
    }
    Q_UNUSED(height);
    std::printf("vmhwm_kb %ld\n", TwBench::peakResidentKb());
    std::printf("pool_peak_kb %lld\n", static_cast<long long>(TwPixelBufferPool::instance().statistics().peakBytes / 1024));
    std::printf("budget_kb %lld\n", static_cast<long long>(TwPixelBufferPool::instance().budgetBytes() / 1024));
    std::printf("setup_ms %.1f\ntiling_ms %.1f\ntiles %lld\nthreads %d\n", setup, tiling,
                static_cast<long long>(writer.writtenFiles.size()), imageThreadCount());
    return 0;
}

// --- Child processes -----------------------------------------------------------------------
struct Child {
    pid_t pid = -1;
    std::chrono::steady_clock::time_point start;
};

// Starts command with extra environment entries, standard output into outputFile (/dev/null when
// empty, this program's own for "-").
Child startChild(const QStringList& command, const QStringList& extraEnvironment, const QString& outputFile)
{
    std::vector<QByteArray> storage;
    for (const QString& argument : command)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage;
    for (const QString& entry : extraEnvironment)
        envStorage.push_back(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& entry : envStorage)
        envp.push_back(entry.data());
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const QByteArray& entry : envStorage)
            replaced = replaced || qstrncmp(*e, entry.constData(), uint(entry.indexOf('=') + 1)) == 0;
        if (!replaced)
            envp.push_back(*e);
    }
    envp.push_back(nullptr);
    const QByteArray outputPath = outputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFile != QLatin1String("-"))
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Child child;
    child.start = std::chrono::steady_clock::now();
    if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        child.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

struct Finished {
    bool ok = false;
    long peakKb = 0;
};

// Waits for any of the children; 0 when none is left.
pid_t waitAny(Finished* finished)
{
    int status = 0;
    rusage usage {};
    const pid_t pid = wait4(-1, &status, 0, &usage);
    if (pid > 0) {
        finished->ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        finished->peakKb = usage.ru_maxrss;
    }
    return pid;
}

struct SideResult {
    bool ok = true;
    double milliseconds = 0.0;
    long largestKb = 0;
    int atOnce = 1;
    QByteArray output;
};

// Runs the commands, at most atOnce of them at the same time.
SideResult runCommands(const QVector<QStringList>& commands, const QStringList& environment, int atOnce,
                       const QString& outputFile = QString())
{
    SideResult result;
    result.atOnce = atOnce;
    const auto start = std::chrono::steady_clock::now();
    int next = 0;
    int running = 0;
    while (next < commands.size() || running > 0) {
        while (running < atOnce && next < commands.size()) {
            const Child child = startChild(commands.at(next++), environment, outputFile);
            if (child.pid < 0) {
                result.ok = false;
                continue;
            }
            ++running;
        }
        if (running == 0)
            break;
        Finished finished;
        if (waitAny(&finished) <= 0) {
            result.ok = false;
            break;
        }
        --running;
        result.ok = result.ok && finished.ok;
        result.largestKb = std::max(result.largestKb, finished.peakKb);
    }
    result.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!outputFile.isEmpty() && outputFile != QLatin1String("-")) {
        QFile file(outputFile);
        if (file.open(QIODevice::ReadOnly))
            result.output = file.readAll();
    }
    return result;
}

qint64 countFiles(const QString& folder, const QString& suffix)
{
    qint64 n = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (it.next().endsWith(suffix))
            ++n;
    }
    return n;
}

using TwBench::valueOf;

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(TwBench::quietMessages);
    const QStringList args = app.arguments();
    if (args.size() == 8 && args.at(1) == QLatin1String("--prepare")) {
        // In a child of its own: the memory probe and the frames would raise this process's peak
        // memory, which the children it starts inherit as their ru_maxrss (the spawn shares the
        // parent's memory until the exec).
        const int threadCount = args.at(6).toInt();
        TwBench::printMachine(threadCount, args.at(7) == QLatin1String("1") ? "vips" : nullptr, threadCount);
        return prepareFrames(args.at(2), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt()) ? 0 : 1;
    }
    if (args.size() == 9 && args.at(1) == QLatin1String("--ours")) {
        return oursChild(args.at(2), args.at(3), args.at(4).toInt(), args.at(5).toInt(), args.at(6).toInt(),
                         args.at(7).toInt(), args.at(8).toInt());
    }

    int frames = 36;
    int width = 6000;
    int height = 4000;
    int threads = imageThreadCount();
    int inFlight = 2;
    int budgetMb = 0;
    QString cache = QStringLiteral("/tmp/bench_leveltiles_frames");
    QString work = QStringLiteral("/tmp/bench_leveltiles_work");
    bool withVips = true;
    bool flat = true;
    bool wide = false;
    bool keep = false;
    const char* usage =
        "usage: bench_leveltiles [--frames N] [--width W] [--height H] [--threads N] [--in-flight N]\n"
        "                        [--budget MB] [--cache DIR] [--work DIR] [--no-vips] [--no-flat] [--wide] [--keep]\n"
        "(the head of bench_leveltiles.cpp says what each does)\n";
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        const QString value = hasValue ? args.at(i + 1) : QString();
        bool number = true;
        if (a == QLatin1String("--help")) {
            std::printf("%s", usage);
            return 0;
        } else if (a == QLatin1String("--version")) {
            std::printf("bench_leveltiles 2\n");
            return 0;
        } else if (a == QLatin1String("--frames") && hasValue) {
            frames = value.toInt(&number);
            ++i;
        } else if (a == QLatin1String("--width") && hasValue) {
            width = value.toInt(&number);
            ++i;
        } else if (a == QLatin1String("--height") && hasValue) {
            height = value.toInt(&number);
            ++i;
        } else if (a == QLatin1String("--threads") && hasValue) {
            threads = value.toInt(&number);
            ++i;
        } else if (a == QLatin1String("--in-flight") && hasValue) {
            inFlight = value.toInt(&number);
            ++i;
        } else if (a == QLatin1String("--budget") && hasValue) {
            budgetMb = value.toInt(&number);
            ++i;
        } else if (a == QLatin1String("--cache") && hasValue) {
            cache = QFileInfo(value).absoluteFilePath();
            ++i;
        } else if (a == QLatin1String("--work") && hasValue) {
            work = QFileInfo(value).absoluteFilePath();
            ++i;
        } else if (a == QLatin1String("--no-vips")) {
            withVips = false;
        } else if (a == QLatin1String("--no-flat")) {
            flat = false;
        } else if (a == QLatin1String("--wide")) {
            wide = true;
        } else if (a == QLatin1String("--keep")) {
            keep = true;
        } else {
            std::fprintf(stderr, "unknown argument %s\n%s", qPrintable(a), usage);
            return 2;
        }
        if (!number) {
            std::fprintf(stderr, "%s takes a number\n%s", qPrintable(a), usage);
            return 2;
        }
    }
    if (frames < 1 || width < 16 || height < 16 || threads < 1 || inFlight < 1 || budgetMb < 0) {
        std::fprintf(stderr, "frames, size, threads and frames in flight must be positive\n%s", usage);
        return 2;
    }
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString script = QStringLiteral(BENCH_LEVELTILES_VIPS_SCRIPT);
    if (withVips && (python.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("vips")).isEmpty())) {
        std::fprintf(stderr, "python3 and libvips (libvips-tools) are needed for the libvips side; --no-vips runs "
                             "our side only\n");
        return 2;
    }
    if (withVips && !QFileInfo(script).isFile()) {
        std::fprintf(stderr, "the libvips side's script %s is missing\n", qPrintable(script));
        return 2;
    }

    const QString self = QCoreApplication::applicationFilePath();
    std::printf("work: %d frames of %d x %d, levels %d, %d, %d wide, %d-pixel tiles, overlap 1, JPEG quality %d\n",
                frames, width, height, width, width / 2, width / 4, tileSize, tileQuality);
    std::fflush(stdout);
    const SideResult prepared = runCommands({{self, QStringLiteral("--prepare"), cache, QString::number(frames),
                                              QString::number(width), QString::number(height),
                                              QString::number(threads), QString::number(withVips ? 1 : 0)}},
                                            {}, 1, QStringLiteral("-"));
    if (!prepared.ok)
        return 1;

    const auto fresh = [&](const QString& name) {
        const QString folder = QDir(work).filePath(name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    };
    const QString report = QDir(work).filePath(QStringLiteral("ours.txt"));

    struct Line {
        QString name;
        SideResult result;
        qint64 tiles = 0;
        int count = 0;
        int inFlight = 1;
        bool vips = false;
    };
    QVector<Line> lines;

    const auto runOurs = [&](const QString& name, int count) {
        const QString out = fresh(name);
        SideResult result = runCommands({{self, QStringLiteral("--ours"), cache, out, QString::number(count),
                                          QString::number(width), QString::number(height), QString::number(threads),
                                          QString::number(budgetMb)}},
                                        {}, 1, report);
        lines.append({name, result, countFiles(out, QStringLiteral(".jpg")), count, 2, false});
        if (!keep)
            QDir(out).removeRecursively();
        return result;
    };
    const SideResult ours = runOurs(QStringLiteral("ours"), frames);

    bool vipsOk = true;
    if (withVips) {
        QVector<int> widths {std::min(inFlight, frames)};
        if (widths.constFirst() != 1)
            widths.append(1);
        if (wide && threads > inFlight && std::min(threads, frames) != widths.constFirst())
            widths.prepend(std::min(threads, frames));
        // Last, the first frame alone: the peak memory of one frame's dzsave in a process of its own.
        widths.append(0);
        for (int n : qAsConst(widths)) {
            const bool oneFrame = n == 0;
            n = std::max(n, 1);
            const int count = oneFrame ? 1 : frames;
            const QString name = oneFrame ? QStringLiteral("vips_first_frame")
                                 : n == 1 ? QStringLiteral("vips_one_at_a_time")
                                          : QStringLiteral("vips_%1_in_flight").arg(n);
            const QString out = fresh(name);
            QStringList command {python,
                                 script,
                                 QStringLiteral("--in-flight"),
                                 QString::number(n),
                                 out,
                                 QString::number(tileSize),
                                 QStringLiteral("1"),
                                 QString::number(tileQuality)};
            for (int i = 0; i < count; ++i)
                command.append(framePath(cache, i));
            SideResult result = runCommands({command}, {QStringLiteral("VIPS_CONCURRENCY=%1").arg(threads)}, 1,
                                            QDir(work).filePath(name + QStringLiteral(".txt")));
            QFile::remove(QDir(work).filePath(name + QStringLiteral(".txt")));
            vipsOk = vipsOk && result.ok;
            lines.append({name, result, countFiles(out, QStringLiteral(".jpg")), count, n, true});
            if (!keep)
                QDir(out).removeRecursively();
        }
    }
    if (flat && frames >= 3)
        runOurs(QStringLiteral("ours_a_third"), frames / 3);

    std::printf("\n%-20s %7s %9s %8s %9s %9s %8s %10s %8s %10s\n", "side", "frames", "in_flight", "threads", "wall_s",
                "frames_s", "tiles", "vips/ours", "peak_MB", "ours/vips");
    for (const Line& line : qAsConst(lines)) {
        const bool compare = line.vips && ours.ok && line.result.ok;
        // The frames' parts when both sides give them: Python and libvips take most of a second to start.
        const double oursMs = valueOf(ours.output, "tiling_ms").toDouble();
        const double theirsMs = valueOf(line.result.output, "work_ms").toDouble();
        const double ratio =
            oursMs > 0 && theirsMs > 0 ? theirsMs / oursMs : line.result.milliseconds / ours.milliseconds;
        const QString timeRatio =
            compare && line.count == frames ? QString::number(ratio, 'f', 2) : QStringLiteral("-");
        const QString memoryRatio = compare && line.result.largestKb > 0
                                        ? QString::number(double(ours.largestKb) / line.result.largestKb, 'f', 2)
                                        : QStringLiteral("-");
        const int each = line.vips ? std::max(1, threads / line.inFlight) : threads;
        const QByteArray framesMs = valueOf(line.result.output, line.vips ? "work_ms" : "tiling_ms");
        const QString framesSeconds =
            framesMs.isEmpty() ? QStringLiteral("-") : QString::number(framesMs.toDouble() / 1000.0, 'f', 2);
        std::printf("%-20s %7d %9d %8d %9.2f %9s %8lld %10s %8.0f %10s%s\n", qPrintable(line.name), line.count,
                    line.inFlight, each, line.result.milliseconds / 1000.0, qPrintable(framesSeconds),
                    static_cast<long long>(line.tiles),
                    qPrintable(timeRatio), line.result.largestKb / 1024.0, qPrintable(memoryRatio),
                    line.result.ok ? "" : "  FAILED");
    }
    std::printf("(wall_s: the child process's whole life; frames_s: the frames' part, without the start of the "
                "process; threads: each frame's;\n vips/ours (frames_s) above 1: ours is faster; ours/vips: our peak "
                "memory against that side's; the vips pyramid goes down to one tile, a few more small levels than "
                "ours)\n");
    if (!ours.output.isEmpty())
        std::printf("ours: tiling %s ms of the run, VmHWM %s MB, pixel buffers at most %s MB (budget %s MB)\n",
                    valueOf(ours.output, "tiling_ms").constData(),
                    QByteArray::number(qlonglong(valueOf(ours.output, "vmhwm_kb").toLongLong() / 1024)).constData(),
                    QByteArray::number(qlonglong(valueOf(ours.output, "pool_peak_kb").toLongLong() / 1024)).constData(),
                    QByteArray::number(qlonglong(valueOf(ours.output, "budget_kb").toLongLong() / 1024)).constData());
    std::printf("load average at the end %s\n", TwBench::loadAverage().constData());
    if (!keep)
        QFile::remove(report);
    return ours.ok && vipsOk ? 0 : 1;
}
