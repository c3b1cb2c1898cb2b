// Speed and memory of the QuickTime VR export against ffmpeg muxing the same JPEG frames into a
// .mov without re-encoding ("-c copy").
//
// The input: N frames (default 36) of W x H pixels (default 6000 x 4000, 24 megapixels), written
// once as JPEG into a cache folder and reused by later runs.
//
// The sides, each a child process whose wall time and peak resident memory (ru_maxrss of wait4,
// so that neither inherits the parent's) are measured:
// - "ours": this program again in child mode. It builds a project of N columns with a QuickTime
//   VR output whose frames are the pictures' own size, runs the processing chain once
//   (TwObjectProject::prepareOutputImages, which caches the encoded frames in the cells), then
//   times exportQuickTimeVr alone: the chain's own time is not part of the comparison. Its peak
//   memory is given for the whole child and for the export alone (VmHWM reset through
//   /proc/self/clear_refs after the chain). The child then leaves the cached frames in the work
//   folder, so that ffmpeg muxes the very same JPEG bytes.
// - "ffmpeg": `ffmpeg -f image2 -framerate 60 -i frame_%03d.jpg -c copy movie.mov`.
//
// The table gives the wall time of each side, the ratio ours / ffmpeg (below 1: ours is faster)
// and the peak memory.
//
// Usage: bench_qtvrexport [--frames N] [--width W] [--height H] [--cache DIR] [--work DIR]
//   --cache  folder of the input frames (default /tmp/bench_qtvrexport_frames)
//   --work   folder of the movies and frames written (default /tmp/bench_qtvrexport_work); emptied
// Child mode: bench_qtvrexport --ours <cache> <work> <count>
#include "spindora/image/bench/TwBenchSupport.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectOutputQtvr.h"
#include "spindora/output/quicktime/QuickTimeVrExport.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>
#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString framePath(const QString& folder, int index)
{
    return QDir(folder).filePath(QStringLiteral("frame_%1.jpg").arg(index, 3, 10, QLatin1Char('0')));
}

// The turntable pictures of the benchmarks' shared support, saved as JPEG.
bool prepareFrames(const QString& cache, int count, int width, int height)
{
    const QByteArray version = QStringLiteral("bench_qtvrexport frames 2: %1x%2").arg(width).arg(height).toLatin1();
    return TwBench::prepareTurntablePictures(cache, count, width, height, 92, version,
                                             [&cache](int i) { return framePath(cache, i); });
}

// Resets VmHWM to the memory in use now; false where the kernel does not offer it.
bool resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

int oursChild(const QString& cache, const QString& work, int count)
{
    initProjectEnumTables();
    const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns>"
                                       "<rows>1</rows></input><output><qtvr/></output></object></rotavueconfig>")
                            .arg(count);
    TwObjectProject project;
    if (project.setXml(xml) != 0 || project.imageCount() != count) {
        std::fprintf(stderr, "the project of the bench does not load\n");
        return 1;
    }
    for (int i = 0; i < count; ++i)
        project.imageAt(i)->setFileName(framePath(cache, i));
    auto* output = qobject_cast<RtvConfigObjectOutputQtvr*>(project.configuration()->output->items.value(0));
    if (!output) {
        std::fprintf(stderr, "the project of the bench has no QuickTime VR output\n");
        return 1;
    }
    const QSize size = project.outputSize(true);
    output->setFilename(QDir(work).filePath(QStringLiteral("ours.mov")));
    output->setTileWidthAuto(false);
    output->setTileWidth(size.width());
    output->setQuality(90);

    QElapsedTimer timer;
    timer.start();
    TwOutputImageOptions options;
    options.quality = output->quality();
    options.size = size;
    if (!project.prepareOutputImages(options, nullptr)) {
        std::fprintf(stderr, "the frames could not be made: %s\n", qPrintable(project.errorString()));
        return 1;
    }
    const double chain = timer.nsecsElapsed() / 1e6;
    const long chainPeak = TwBench::peakResidentKb();
    const bool reset = resetPeak();
    timer.restart();
    const int result = exportQuickTimeVr(&project, output, nullptr);
    const double exportTime = timer.nsecsElapsed() / 1e6;
    const long exportPeak = TwBench::peakResidentKb();
    if (result != 0) {
        std::fprintf(stderr, "the export failed: %d\n", result);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        QFile file(framePath(work, i));
        const QByteArray bytes = project.imageAt(i)->cachedJpeg();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
    }
    std::printf("chain_ms %.1f\nchain_peak_kb %ld\nexport_ms %.1f\nexport_peak_kb %ld\npeak_reset %d\n", chain,
                chainPeak, exportTime, exportPeak, reset ? 1 : 0);
    return 0;
}

struct Run {
    bool ok = false;
    double milliseconds = 0;
    long peakKb = 0;
    QByteArray output;
};

// Runs the command as a child with its standard output in outputFile; wall time and ru_maxrss.
Run runChild(const QStringList& command, const QString& outputFile)
{
    std::vector<QByteArray> storage;
    for (const QString& argument : command)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray outputPath = QFile::encodeName(outputFile);
    Run run;
    // Written before the fork, or the child would write the buffered output again.
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(outputPath.constData(), "w", stdout))
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return run;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakKb = usage.ru_maxrss;
    QFile file(outputFile);
    if (file.open(QIODevice::ReadOnly))
        run.output = file.readAll();
    return run;
}

using TwBench::valueOf;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.value(1) == QLatin1String("--ours") && args.size() == 5)
        return oursChild(args.at(2), args.at(3), args.at(4).toInt());

    int frames = 36;
    int width = 6000;
    int height = 4000;
    QString cache = QStringLiteral("/tmp/bench_qtvrexport_frames");
    QString work = QStringLiteral("/tmp/bench_qtvrexport_work");
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString option = args.at(i);
        const QString value = args.at(i + 1);
        if (option == QLatin1String("--frames"))
            frames = value.toInt();
        else if (option == QLatin1String("--width"))
            width = value.toInt();
        else if (option == QLatin1String("--height"))
            height = value.toInt();
        else if (option == QLatin1String("--cache"))
            cache = value;
        else if (option == QLatin1String("--work"))
            work = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(option));
            return 2;
        }
    }
    if (frames < 1 || width < 16 || height < 16 || !prepareFrames(cache, frames, width, height))
        return 1;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::fprintf(stderr, "ffmpeg (Debian ffmpeg) is not installed\n");
        return 1;
    }
    QDir(work).removeRecursively();
    QDir().mkpath(work);

    const Run ours = runChild({application.applicationFilePath(), QStringLiteral("--ours"), cache, work,
                               QString::number(frames)},
                              QDir(work).filePath(QStringLiteral("ours.txt")));
    if (!ours.ok) {
        std::fprintf(stderr, "our side failed\n");
        return 1;
    }
    const Run theirs = runChild({ffmpeg, QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("image2"),
                                 QStringLiteral("-framerate"), QStringLiteral("60"), QStringLiteral("-i"),
                                 QDir(work).filePath(QStringLiteral("frame_%03d.jpg")), QStringLiteral("-c"),
                                 QStringLiteral("copy"), QDir(work).filePath(QStringLiteral("ffmpeg.mov"))},
                                QDir(work).filePath(QStringLiteral("ffmpeg.txt")));
    if (!theirs.ok) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    const double oursMs = valueOf(ours.output, "export_ms").toDouble();
    const qint64 oursBytes = QFileInfo(QDir(work).filePath(QStringLiteral("ours.mov"))).size();
    const qint64 theirBytes = QFileInfo(QDir(work).filePath(QStringLiteral("ffmpeg.mov"))).size();
    std::printf("%d frames of %d x %d, load %s\n", frames, width, height, TwBench::loadAverage().constData());
    std::printf("processing chain (not compared): %.0f ms, peak %ld MB\n", valueOf(ours.output, "chain_ms").toDouble(),
                valueOf(ours.output, "chain_peak_kb").toLong() / 1024);
    std::printf("%-28s %10s %14s %12s\n", "side", "time ms", "peak MB", "file MB");
    std::printf("%-28s %10.0f %14ld %12.1f\n", "ours: exportQuickTimeVr", oursMs,
                valueOf(ours.output, "export_peak_kb").toLong() / 1024, oursBytes / 1048576.0);
    std::printf("%-28s %10s %14ld\n", "ours: whole child", "", ours.peakKb / 1024);
    std::printf("%-28s %10.0f %14ld %12.1f\n", "ffmpeg -c copy (process)", theirs.milliseconds, theirs.peakKb / 1024,
                theirBytes / 1048576.0);
    std::printf("ratio ours / ffmpeg: %.2f (below 1: ours is faster)%s\n", oursMs / theirs.milliseconds,
                valueOf(ours.output, "peak_reset") == "1" ? "" : "; the export's peak includes the chain's");
    return 0;
}
