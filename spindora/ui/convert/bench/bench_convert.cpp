// Speed and memory of Convert (TwProjectConverter) against libvips.
//
// The input: 36 pictures of 6000 x 4000 pixels (24 megapixels; the turntable pictures of
// TwBench), written once as JPEG into a cache folder and reused by later runs.
//
// The work, the same on both sides, for every picture: load the JPEG; crop 5600 x 3800 at
// (200, 100); levels (black 10, gamma 1.2, white 245); write the picture at that full size, as
// an uncompressed TIFF or as a JPEG of quality 90 with chroma subsampling.
//
// The sides, each a child process whose wall time and peak resident memory (ru_maxrss of wait4)
// are measured:
// - "ours": this program in child mode: an object project in memory over the pictures with the
//   settings above, converted by TwProjectConverter (names checked, every cell through the
//   processing chain at full size, written by the image engine's writers).
// - "vips": vips_convert.py beside this file, one libvips pipeline per picture in one process
//   (python3 and ctypes): the pipeline of bench_chain's vips side up to the levels, then the
//   same save.
// Then "ours" again for a third of the pictures: its peak memory should equal that for all of
// them (at most two full-size pictures alive, whatever the number of cells).
//
// Usage: bench_convert [--cache DIR] [--pictures N] [--format tif|jpg|both] [--no-vips] [--keep]
// Child mode: bench_convert --ours <cache> <outdir> <count> <suffix>
#include "spindora/image/bench/TwBenchSupport.h"

#include "spindora/image/TwImageThread.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/convert/TwProjectConverter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int pictureWidth = 6000;
constexpr int pictureHeight = 4000;
constexpr int cropLeft = 200;
constexpr int cropTop = 100;
constexpr int cropWidth = 5600;
constexpr int cropHeight = 3800;
constexpr int levelsBlack = 10;
constexpr double levelsGamma = 1.2;
constexpr int levelsWhite = 245;
constexpr int quality = 90;

QString picturePath(const QString& cache, int index)
{
    return QDir(cache).filePath(QStringLiteral("picture_%1.jpg").arg(index, 2, 10, QLatin1Char('0')));
}

void childMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type >= QtWarningMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int oursConvert(const QString& cache, const QString& outDir, int count, const QString& suffix)
{
    TwObjectProject project;
    const QString xml = QStringLiteral(
                            "<rotavueconfig><object><input><type>images</type><columns>%1</columns><rows>1</rows>"
                            "</input><imageprocessing><crop><enable>1</enable><xpos>%2</xpos><ypos>%3</ypos>"
                            "<width>%4</width><height>%5</height></crop><levels><enable>1</enable>"
                            "<blackpoint>%6</blackpoint><gamma>%7</gamma><whitepoint>%8</whitepoint></levels>"
                            "</imageprocessing></object></rotavueconfig>")
                            .arg(count)
                            .arg(cropLeft)
                            .arg(cropTop)
                            .arg(cropWidth)
                            .arg(cropHeight)
                            .arg(levelsBlack)
                            .arg(levelsGamma)
                            .arg(levelsWhite);
    if (project.setXml(xml) != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(project.errorString()));
        return 1;
    }
    for (int i = 0; i < count; ++i)
        project.imageAt(i)->setFileName(picturePath(cache, i));
    TwProjectConverter converter(&project);
    converter.pattern = QStringLiteral("'out_' + (column) + '.%1'").arg(suffix);
    converter.suffix = suffix;
    converter.quality = quality;
    converter.targetFolder = outDir;
    const QString problem = converter.check();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    const TwProjectConverter::Result result = converter.run(nullptr);
    for (const QString& line : result.failedCells)
        std::fprintf(stderr, "%s\n", qPrintable(line));
    std::printf("written %d\n", result.written);
    return result.written == count && result.failedCells.isEmpty() ? 0 : 1;
}

struct ChildResult {
    bool ok = false;
    double seconds = 0;
    long peakKb = 0;
};

ChildResult runChild(const QStringList& command)
{
    ChildResult result;
    std::vector<QByteArray> storage;
    for (const QString& argument : command)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return result;
    }
    // An hour is far beyond any machine's run; a child that takes longer is stopped.
    const auto deadline = start + std::chrono::hours(1);
    int status = 0;
    rusage usage {};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "%s did not finish: stopped\n", argv[0]);
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakKb = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.ok)
        std::fprintf(stderr, "%s failed (status %d)\n", qPrintable(command.join(QLatin1Char(' '))), status);
    return result;
}

void printLine(const char* side, const QString& suffix, int pictures, const ChildResult& run, double reference)
{
    if (!run.ok) {
        std::printf("%-22s %-4s %4d  failed\n", side, qPrintable(suffix), pictures);
        return;
    }
    std::printf("%-22s %-4s %4d  %8.2f s  %8.0f MB", side, qPrintable(suffix), pictures, run.seconds,
                run.peakKb / 1024.0);
    if (reference > 0)
        std::printf("  vips/ours %.2f", reference / run.seconds);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("bench_convert"));
    const QStringList arguments = app.arguments();
    if (arguments.size() == 6 && arguments[1] == QLatin1String("--ours")) {
        qInstallMessageHandler(childMessages);
        return oursConvert(arguments[2], arguments[3], std::max(1, arguments[4].toInt()), arguments[5]);
    }
    qInstallMessageHandler(TwBench::quietMessages);

    QString cache = QDir::temp().filePath(QStringLiteral("bench_convert_pictures"));
    int pictures = 36;
    QStringList formats = {QStringLiteral("tif"), QStringLiteral("jpg")};
    bool withVips = true;
    bool keep = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == QLatin1String("--cache") && hasValue) {
            cache = arguments[++i];
        } else if (a == QLatin1String("--pictures") && hasValue) {
            pictures = std::max(3, arguments[++i].toInt());
        } else if (a == QLatin1String("--format") && hasValue) {
            const QString format = arguments[++i];
            if (format != QLatin1String("both"))
                formats = QStringList(format);
        } else if (a == QLatin1String("--no-vips")) {
            withVips = false;
        } else if (a == QLatin1String("--keep")) {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: bench_convert [--cache DIR] [--pictures N] [--format tif|jpg|both]"
                                 " [--no-vips] [--keep]\n");
            return 2;
        }
    }
    for (const QString& format : qAsConst(formats)) {
        if (format != QLatin1String("tif") && format != QLatin1String("jpg")) {
            std::fprintf(stderr, "unknown format %s: tif or jpg\n", qPrintable(format));
            return 2;
        }
    }
    cache = QFileInfo(cache).absoluteFilePath();
    const int threads = imageThreadCount();
    qputenv("VIPS_CONCURRENCY", QByteArray::number(threads));
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString script = QStringLiteral(BENCH_CONVERT_VIPS_SCRIPT);
    TwBench::Vips probe;
    const bool haveVips = withVips && !python.isEmpty() && probe.ok();
    TwBench::printMachine(threads, haveVips ? "libvips (VIPS_CONCURRENCY)" : nullptr, threads);
    std::printf("pictures: %d of %d x %d JPEG; crop %d x %d, levels, written at full size\n", pictures, pictureWidth,
                pictureHeight, cropWidth, cropHeight);
    if (!TwBench::prepareTurntablePictures(cache, pictures, pictureWidth, pictureHeight, 92, "bench_convert 1",
                                           [&](int i) { return picturePath(cache, i); }))
        return 1;

    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    scratch.setAutoRemove(!keep);
    const QString self = QCoreApplication::applicationFilePath();
    int failures = 0;
    std::printf("%-22s %-4s %4s  %10s  %11s\n", "side", "fmt", "pics", "time", "peak memory");
    for (const QString& suffix : qAsConst(formats)) {
        const QString oursDir = scratch.filePath(QStringLiteral("ours_") + suffix);
        const QString thirdDir = scratch.filePath(QStringLiteral("third_") + suffix);
        const QString vipsDir = scratch.filePath(QStringLiteral("vips_") + suffix);
        QDir().mkpath(vipsDir);
        ChildResult vips;
        if (haveVips) {
            QStringList command = {python, script, vipsDir, suffix, QString::number(quality),
                                   QString::number(cropLeft), QString::number(cropTop), QString::number(cropWidth),
                                   QString::number(cropHeight), QString::number(levelsBlack),
                                   QString::number(levelsGamma), QString::number(levelsWhite)};
            for (int i = 0; i < pictures; ++i)
                command << picturePath(cache, i);
            vips = runChild(command);
        }
        const ChildResult ours =
            runChild({self, QStringLiteral("--ours"), cache, oursDir, QString::number(pictures), suffix});
        const ChildResult third =
            runChild({self, QStringLiteral("--ours"), cache, thirdDir, QString::number(pictures / 3), suffix});
        if (haveVips)
            printLine("vips, one process", suffix, pictures, vips, 0);
        printLine("ours", suffix, pictures, ours, haveVips && vips.ok ? vips.seconds : 0);
        printLine("ours, a third", suffix, pictures / 3, third, 0);
        if (ours.ok && third.ok)
            std::printf("  peak memory, all against a third: %.2f (flat: about 1)\n",
                        double(ours.peakKb) / double(std::max(1L, third.peakKb)));
        failures += !ours.ok + !third.ok + (haveVips && !vips.ok);
    }
    if (keep)
        std::printf("outputs kept in %s\n", qPrintable(scratch.path()));
    return failures == 0 ? 0 : 1;
}
