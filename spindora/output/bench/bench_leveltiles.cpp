// Speed and memory of the level tiles of an object movie against libvips' dzsave.
//
// The input: N frames (default 36) of W x H pixels (default 6000 x 4000, 24 megapixels):
// gradients, rings that turn from frame to frame, a checker pattern and noise, written once as
// JPEG (quality 92) into a cache folder and reused by later runs.
//
// The work, for every frame: decode the JPEG, build three levels (W, W/2, W/4 wide), cut every
// level into 256-pixel tiles with a one-pixel overlap and write them as JPEG files of quality 85.
//
// The sides, each run as child processes whose wall time and peak resident memory (ru_maxrss of
// wait4) are measured:
// - "ours": this program again in child mode. It builds an object project of N columns in
//   memory with an HTML5 output whose level tiles are switched on, and runs
//   TwXmlVrObject::tileImages over it: frame after frame, levels scaled on the engine's pool, the
//   tiles encoded on the pool.
// - "ours, a third": the same for a third of the frames; its peak memory should equal the full
//   run's (flat in the number of frames).
// - "vips, serial": one `vips dzsave` process per frame, one after another, each with
//   VIPS_CONCURRENCY set to our thread count (--tile-size 256 --overlap 1 --depth onetile
//   --suffix .jpg[Q=85]). dzsave makes every level down to one tile (W/8, W/16, ... as well, about
//   1.5 % more pixels than our three levels) and shrinks each level from the one above by a 2 x 2
//   mean, where ours resamples with the engine's filter.
// - "vips, parallel": the same processes, as many at once as we have threads, each with
//   VIPS_CONCURRENCY=1: the same parallelism as ours, spent across frames. Its peak memory is
//   given for the largest process and for all processes running at once (largest x processes at once).
//
// The table gives the wall time of each side, the ratio vips / ours (above 1: ours is faster) and
// the peak memory.
//
// Usage: bench_leveltiles [--frames N] [--width W] [--height H] [--threads N] [--cache DIR]
//                         [--work DIR] [--no-vips] [--no-flat] [--keep]
//   --frames   number of frames (default 36)
//   --width, --height  frame size (default 6000 x 4000)
//   --threads  our pool's size and the vips parallelism (default: the processors this process
//              may use, e.g. under taskset)
//   --cache    folder of the input frames (default /tmp/bench_leveltiles_frames)
//   --work     folder for the tiles written (default /tmp/bench_leveltiles_work); emptied
//   --no-vips  our side only
//   --no-flat  leaves out the run over a third of the frames
//   --keep     keeps the tiles of every side
// Child modes: bench_leveltiles --ours <cache> <outdir> <count> <width> <height> <threads>
//              bench_leveltiles --prepare <cache> <count> <width> <height> <threads> <vips 0|1>
#include "spindora/image/bench/TwBenchSupport.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageThread.h"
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
int oursChild(const QString& cache, const QString& outDir, int count, int width, int height, int threads)
{
    setImageThreadCount(threads);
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
    if (args.size() == 8 && args.at(1) == QLatin1String("--ours")) {
        return oursChild(args.at(2), args.at(3), args.at(4).toInt(), args.at(5).toInt(), args.at(6).toInt(),
                         args.at(7).toInt());
    }

    int frames = 36;
    int width = 6000;
    int height = 4000;
    int threads = imageThreadCount();
    QString cache = QStringLiteral("/tmp/bench_leveltiles_frames");
    QString work = QStringLiteral("/tmp/bench_leveltiles_work");
    bool withVips = true;
    bool flat = true;
    bool keep = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (a == QLatin1String("--frames")) {
            frames = value.toInt();
            ++i;
        } else if (a == QLatin1String("--width")) {
            width = value.toInt();
            ++i;
        } else if (a == QLatin1String("--height")) {
            height = value.toInt();
            ++i;
        } else if (a == QLatin1String("--threads")) {
            threads = value.toInt();
            ++i;
        } else if (a == QLatin1String("--cache")) {
            cache = QFileInfo(value).absoluteFilePath();
            ++i;
        } else if (a == QLatin1String("--work")) {
            work = QFileInfo(value).absoluteFilePath();
            ++i;
        } else if (a == QLatin1String("--no-vips")) {
            withVips = false;
        } else if (a == QLatin1String("--no-flat")) {
            flat = false;
        } else if (a == QLatin1String("--keep")) {
            keep = true;
        } else {
            std::fprintf(stderr, "unknown argument %s (see the head of bench_leveltiles.cpp)\n", qPrintable(a));
            return 2;
        }
    }
    if (frames < 1 || width < 16 || height < 16 || threads < 1) {
        std::fprintf(stderr, "frames, size and threads must be positive\n");
        return 2;
    }
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    if (withVips && vips.isEmpty()) {
        std::fprintf(stderr, "vips (libvips-tools) is not installed; --no-vips runs our side only\n");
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
    };
    QVector<Line> lines;

    const auto runOurs = [&](const QString& name, int count) {
        const QString out = fresh(name);
        SideResult result = runCommands({{self, QStringLiteral("--ours"), cache, out, QString::number(count),
                                          QString::number(width), QString::number(height), QString::number(threads)}},
                                        {}, 1, report);
        lines.append({name, result, countFiles(out, QStringLiteral(".jpg"))});
        if (!keep)
            QDir(out).removeRecursively();
        return result;
    };
    const SideResult ours = runOurs(QStringLiteral("ours"), frames);

    SideResult vipsSerial;
    SideResult vipsParallel;
    if (withVips) {
        for (int parallel = 0; parallel < 2; ++parallel) {
            const QString name = parallel ? QStringLiteral("vips_parallel") : QStringLiteral("vips_serial");
            const QString out = fresh(name);
            QVector<QStringList> commands;
            for (int i = 0; i < frames; ++i) {
                commands.append({vips, QStringLiteral("dzsave"), framePath(cache, i),
                                 QDir(out).filePath(QStringLiteral("frame_%1").arg(i)), QStringLiteral("--tile-size"),
                                 QString::number(tileSize), QStringLiteral("--overlap"), QStringLiteral("1"),
                                 QStringLiteral("--depth"), QStringLiteral("onetile"), QStringLiteral("--suffix"),
                                 QStringLiteral(".jpg[Q=%1]").arg(tileQuality)});
            }
            const QStringList environment {
                QStringLiteral("VIPS_CONCURRENCY=%1").arg(parallel ? 1 : threads)};
            SideResult result = runCommands(commands, environment, parallel ? threads : 1);
            (parallel ? vipsParallel : vipsSerial) = result;
            lines.append({name, result, countFiles(out, QStringLiteral(".jpg"))});
            if (!keep)
                QDir(out).removeRecursively();
        }
    }
    if (flat && frames >= 3)
        runOurs(QStringLiteral("ours_a_third"), frames / 3);

    std::printf("\n%-16s %8s %10s %10s %14s %16s\n", "side", "frames", "wall_s", "tiles", "vips/ours", "peak_MB");
    for (const Line& line : lines) {
        const int count = line.name == QLatin1String("ours_a_third") ? frames / 3 : frames;
        const double ratio = line.name.startsWith(QLatin1String("vips")) && ours.ok
                                 ? line.result.milliseconds / ours.milliseconds
                                 : 1.0;
        QString peak = QString::number(line.result.largestKb / 1024.0, 'f', 0);
        if (line.result.atOnce > 1)
            peak += QStringLiteral(" (x%1: %2)")
                        .arg(line.result.atOnce)
                        .arg(line.result.largestKb * line.result.atOnce / 1024.0, 0, 'f', 0);
        std::printf("%-16s %8d %10.2f %10lld %14.2f %16s%s\n", qPrintable(line.name), count,
                    line.result.milliseconds / 1000.0, static_cast<long long>(line.tiles), ratio, qPrintable(peak),
                    line.result.ok ? "" : "  FAILED");
    }
    std::printf("(vips/ours above 1: ours is faster; the vips pyramid goes down to one tile, a few more small "
                "levels than ours)\n");
    if (!ours.output.isEmpty())
        std::printf("ours: tiling %s ms of the run, VmHWM %s MB\n", valueOf(ours.output, "tiling_ms").constData(),
                    QByteArray::number(qlonglong(valueOf(ours.output, "vmhwm_kb").toLongLong() / 1024)).constData());
    if (!keep)
        QFile::remove(report);
    const bool ok = ours.ok && (!withVips || (vipsSerial.ok && vipsParallel.ok));
    return ok ? 0 : 1;
}
