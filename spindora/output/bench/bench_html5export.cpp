// The whole HTML5 road timed: a project of N frames (default 36) of W x H pixels (default 6000 x
// 4000, 24 megapixels) exported to HTML5 through the export dispatch, with the shipped page.
//
// The frames are those of the level tiles benchmark (bench_leveltiles --prepare makes them once
// into its cache folder). Two exports of the same project, timed by the stages the export reports:
// - frames: level tiles off, frames of 1500 x 1000 (the processing chain: decode, scale, encode,
//   per frame), then the page;
// - level tiles: three levels (W, W/2, W/4) in tiles of 256 (decode, levels, tiles), then the page.
// For comparison it then runs the processing-chain benchmark (bench_chain, its own pictures of
// 6000 x 4000) and the level tiles benchmark (bench_leveltiles) with their libvips sides over the
// same number of frames, and prints their tables as they are.
//
// In headless Chromium (bench_html5_browser.js beside this file, node and playwright-core of
// tools/browsertest), the frames page served over a local web server: the time from the start of
// the page load to the first frame shown (with the share of frames loaded then: under 1, the
// start frame showed before the rest), to every frame loaded, and the frame rate while dragging
// over the movie against the display's rate.
//
// Usage: bench_html5export [--frames N] [--width W] [--height H] [--cache DIR] [--work DIR]
//                          [--no-vips] [--no-browser]
//   --cache   folder of the input frames (default /tmp/bench_leveltiles_frames, shared with
//             bench_leveltiles)
//   --work    folder of the exports (default /tmp/bench_html5export_work); emptied
//   --no-vips leaves out the processing-chain and level tiles benchmarks
//   --no-browser leaves out the browser timings
#include "spindora/core/TwSettingsStore.h"
#include "spindora/image/bench/TwBenchSupport.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectOutputItem.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The times at which the export named its stages.
class StageTimer : public TwProgress {
public:
    struct Stage {
        QString text;
        qint64 started;
    };
    std::vector<Stage> stages;
    QStringList errors;
    QElapsedTimer clock;
    qint64 finished = -1;

    StageTimer() { clock.start(); }
    void setText(const QString& text) override
    {
        TwProgress::setText(text);
        if (stages.empty() || stages.back().text != text)
            stages.push_back({text, clock.elapsed()});
    }
    void finish() override
    {
        TwProgress::finish();
        finished = clock.elapsed();
    }
    void error(const QString& message) override { errors.append(message); }
    // The milliseconds from the stage's start to the next stage (or the end).
    qint64 duration(const QString& text) const
    {
        for (size_t i = 0; i < stages.size(); ++i)
            if (stages[i].text == text)
                return (i + 1 < stages.size() ? stages[i + 1].started : finished) - stages[i].started;
        return -1;
    }
};

QString framePath(const QString& cache, int index)
{
    return QDir(cache).filePath(QStringLiteral("frame_%1.jpg").arg(index, 3, 10, QLatin1Char('0')));
}

// Runs a program with its output passed through; its exit code, -1 when it did not end normally.
int runShown(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A project of count columns over the cached frames, with an HTML5 output and its page.
std::unique_ptr<TwObjectProject> makeProject(const QString& folder, const QString& cache, int count, int width,
                                             bool levelTiles)
{
    const QString output = levelTiles ? QStringLiteral("<leveltileenabled>1</leveltileenabled><leveltilesize>256</leveltilesize>")
                                      : QString();
    const QString xml =
        QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns><rows>1</rows>"
                       "<states>1</states></input><output><htmlcss><filename>movie/movie.xml</filename>"
                       "<windowwidth>750</windowwidth><windowheight>500</windowheight><allowzoom>1</allowzoom>"
                       "<zoommax>2</zoommax>%2</htmlcss></output></object></rotavueconfig>")
            .arg(count)
            .arg(output);
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("bench.rtvr"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(xml.toUtf8()) < 0)
        return nullptr;
    out.close();
    auto project = std::make_unique<TwObjectProject>();
    if (project->load(file, nullptr) != 0)
        return nullptr;
    for (int c = 0; c < count; ++c)
        project->image(c, 0, 0)->setFileName(framePath(cache, c));
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    if (levelTiles)
        for (int divisor : {1, 2, 4})
            item->addLevelTile()->setWidth(width / divisor);
    item->html->setFilename(QStringLiteral("movie.html"));
    return project;
}

// Exports the project and prints the time of each stage; false when the export failed.
bool exportTimed(TwObjectProject* project, const char* name, int count)
{
    StageTimer timer;
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    const int result = TwOutputExport(project).createOutput(item, &timer);
    if (result != 0 || !timer.errors.isEmpty()) {
        std::fprintf(stderr, "the %s export failed (%d): %s\n", name, result, qPrintable(timer.errors.join(QLatin1String("; "))));
        return false;
    }
    std::printf("%s export (%d frames):\n", name, count);
    for (const StageTimer::Stage& stage : timer.stages) {
        const qint64 ms = timer.duration(stage.text);
        std::printf("  %-24s %9.2f s  %8.1f ms per frame\n", qPrintable(stage.text), ms / 1000.0, double(ms) / count);
    }
    std::printf("  %-24s %9.2f s\n", "whole export", timer.finished / 1000.0);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(TwBench::quietMessages);
    int frames = 36;
    int width = 6000;
    int height = 4000;
    QString cache = QStringLiteral("/tmp/bench_leveltiles_frames");
    QString work = QStringLiteral("/tmp/bench_html5export_work");
    bool vips = true;
    bool browser = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--frames") && hasValue)
            frames = args.at(++i).toInt();
        else if (a == QLatin1String("--width") && hasValue)
            width = args.at(++i).toInt();
        else if (a == QLatin1String("--height") && hasValue)
            height = args.at(++i).toInt();
        else if (a == QLatin1String("--cache") && hasValue)
            cache = QDir(args.at(++i)).absolutePath();
        else if (a == QLatin1String("--work") && hasValue)
            work = QDir(args.at(++i)).absolutePath();
        else if (a == QLatin1String("--no-vips"))
            vips = false;
        else if (a == QLatin1String("--no-browser"))
            browser = false;
        else {
            std::fprintf(stderr, "usage: bench_html5export [--frames N] [--width W] [--height H] [--cache DIR]"
                                 " [--work DIR] [--no-vips] [--no-browser]\n");
            return 2;
        }
    }
    if (frames < 1 || width < 16 || height < 16) {
        std::fprintf(stderr, "frames, width and height must be positive (width and height at least 16)\n");
        return 2;
    }
    const int threads = imageThreadCount();

    // The frames of the level tiles benchmark, made once.
    if (runShown(QStringLiteral(BENCH_LEVELTILES),
                 {QStringLiteral("--prepare"), cache, QString::number(frames), QString::number(width),
                  QString::number(height), QString::number(threads), QStringLiteral("0")})
        != 0) {
        std::fprintf(stderr, "the frames could not be made in %s\n", qPrintable(cache));
        return 1;
    }

    // Settings of this run only: the shipped templates in a folder of their own, the real player.
    QTemporaryDir settings;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("bench_html5export"));
    useSettingsFormat();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QDir().mkpath(settings.filePath(QStringLiteral("templates/html5")));
    QSettings().setValue(QStringLiteral("general/html/dir"), settings.filePath(QStringLiteral("templates")));
    initProjectEnumTables();

    QDir(work).removeRecursively();
    const QString framesFolder = QDir(work).filePath(QStringLiteral("frames"));
    const QString tilesFolder = QDir(work).filePath(QStringLiteral("tiles"));
    std::printf("\nHTML5 export of %d frames of %d x %d, %d threads\n", frames, width, height, threads);
    {
        auto project = makeProject(framesFolder, cache, frames, width, false);
        if (!project || !exportTimed(project.get(), "frames (1500 x 1000)", frames))
            return 1;
    }
    {
        auto project = makeProject(tilesFolder, cache, frames, width, true);
        if (!project || !exportTimed(project.get(), "level tiles (3 levels, tiles of 256)", frames))
            return 1;
    }

    if (browser) {
        std::printf("\nIn headless Chromium, the frames page over a local web server:\n");
        std::fflush(stdout);
        const int result = runShown(QStringLiteral("node"), {QStringLiteral(BENCH_BROWSER_SCRIPT),
                                                             QDir(framesFolder).filePath(QStringLiteral("movie.html"))});
        if (result == 77)
            std::printf("  (left out: Chromium or playwright-core is missing)\n");
        else if (result != 0)
            std::printf("  the browser timings failed (%d)\n", result);
    }

    if (vips) {
        std::printf("\nThe processing-chain benchmark over %d pictures (its own, 6000 x 4000):\n", frames);
        std::fflush(stdout);
        runShown(QStringLiteral(BENCH_CHAIN),
                 {QStringLiteral("--pictures"), QString::number(frames), QStringLiteral("--runs"), QStringLiteral("1"),
                  QStringLiteral("--no-plain")});
        std::printf("\nThe level tiles benchmark over the same frames:\n");
        std::fflush(stdout);
        runShown(QStringLiteral(BENCH_LEVELTILES),
                 {QStringLiteral("--frames"), QString::number(frames), QStringLiteral("--width"), QString::number(width),
                  QStringLiteral("--height"), QString::number(height), QStringLiteral("--cache"), cache,
                  QStringLiteral("--no-flat")});
    }
    return 0;
}
