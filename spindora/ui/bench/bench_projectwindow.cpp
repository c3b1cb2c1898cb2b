// Time and memory of opening a project of large pictures in the project window, until the start
// view's thumbnail shows, against vipsthumbnail making 256-pixel thumbnails of the same files.
//
// The input: 36 JPEG pictures of 6000 x 4000 pixels (24 megapixels: gradients, rings that turn
// from picture to picture, noise), written once by Qt's JPEG writer into a cache folder and
// reused by later runs.
//
// The sides, each a child process whose wall time and peak resident memory (ru_maxrss of wait4)
// are measured:
// - "ours": this program again in child mode. It starts offscreen with isolated settings, builds
//   a project window, writes a project of one row of 36 cells (one per picture) and loads it with
//   ObjectMainWindow::loadFile, which computes every cell's thumbnail (256 pixels) and shows the
//   start view; the run fails when the start view shows no picture.
// - "vips": vipsthumbnail --size 256 over the same files in one process, with as many threads
//   (VIPS_CONCURRENCY) as our thread pool has.
// The table gives the best time of the runs, the highest peak memory, and the ratio vips / ours
// (1 or more: ours is as fast or faster).
//
// Usage: bench_projectwindow [--cache DIR] [--pictures N] [--runs R]
// Child mode: bench_projectwindow --window <cache> <count>
#include "TwBenchSupport.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/ObjectMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int pictureWidth = 6000;
constexpr int pictureHeight = 4000;

QString pictureName(const QString& cache, int index)
{
    return QDir(cache).filePath(QStringLiteral("picture%1.jpg").arg(index, 2, 10, QLatin1Char('0')));
}

bool writePictures(const QString& cache, int count)
{
    QDir().mkpath(cache);
    for (int i = 0; i < count; ++i) {
        const QString file = pictureName(cache, i);
        if (QFileInfo(file).size() > 0)
            continue;
        QImage picture(pictureWidth, pictureHeight, QImage::Format_RGB32);
        QLinearGradient gradient(0, 0, pictureWidth, pictureHeight);
        gradient.setColorAt(0, QColor(30, 60, 140));
        gradient.setColorAt(1, QColor(230, 200, 90));
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), gradient);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(pictureWidth / 2, pictureHeight / 2);
        painter.rotate(i * 10.0);
        for (int ring = 0; ring < 12; ++ring) {
            painter.setPen(QPen(QColor::fromHsv((ring * 30 + i * 10) % 360, 200, 220), 40));
            painter.drawEllipse(QPoint(ring * 40, 0), 300 + ring * 130, 200 + ring * 110);
        }
        painter.end();
        QRandomGenerator random {quint32(i)};
        for (int n = 0; n < 200000; ++n)
            picture.setPixel(int(random.bounded(pictureWidth)), int(random.bounded(pictureHeight)),
                             random.generate() | 0xff000000u);
        if (!picture.save(file, "JPEG", 90)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    return true;
}

struct ChildResult {
    bool ok = false;
    double milliseconds = 0.0;
    long peakKb = 0;
};

// Runs the command with standard output to /dev/null and waits at most timeoutSeconds.
ChildResult runChild(const QStringList& command, const QByteArray& extraEnvironment, int timeoutSeconds)
{
    ChildResult result;
    std::vector<QByteArray> storage;
    for (const QString& argument : command)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentStorage;
    for (char** entry = environ; *entry; ++entry)
        environmentStorage.emplace_back(*entry);
    if (!extraEnvironment.isEmpty())
        environmentStorage.push_back(extraEnvironment);
    std::vector<char*> environment;
    for (QByteArray& entry : environmentStorage)
        environment.push_back(entry.data());
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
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
        if (done < 0)
            return result;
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
    if (!result.ok)
        std::fprintf(stderr, "%s failed (status %d)\n", qPrintable(command.join(QLatin1Char(' '))), status);
    return result;
}

// The child: the window opens the project and shows the start view.
int windowChild(int argc, char** argv, const QString& cache, int count)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(TwBench::quietMessages);
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    initProjectEnumTables();
    ObjectMainWindow::setAutomaticUpdateChecks(false);
    TwPrompt::setHandler([](const TwPrompt::Request& request) {
        std::fprintf(stderr, "asked: %s\n", qPrintable(request.text));
        return TwPrompt::Answer::cancelled();
    });
    QTemporaryDir folder;
    QString images;
    for (int i = 0; i < count; ++i)
        images += QStringLiteral("<image><orderid>%1,0,0,0</orderid><filename>%2</filename></image>")
                      .arg(i)
                      .arg(pictureName(cache, i).toHtmlEscaped());
    TwObjectProject writer;
    const QString file = folder.filePath(QStringLiteral("bench.rtvr"));
    if (writer.setXml(QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns>"
                                     "<images>%2</images></input><output/></object></rotavueconfig>")
                          .arg(count)
                          .arg(images))
            != 0
        || writer.save(file, nullptr) != 0)
        return 1;
    ObjectMainWindow window;
    window.show();
    if (window.loadFile(file, false) != 0)
        return 1;
    return window.previewLabel->pixmap(Qt::ReturnByValue).isNull() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--window") == 0)
        return windowChild(argc, argv, QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());

    QString cache = QStringLiteral("/tmp/bench_projectwindow_pictures");
    int count = 36;
    int runs = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--cache") == 0)
            cache = QDir().absoluteFilePath(QString::fromLocal8Bit(argv[i + 1]));
        else if (qstrcmp(argv[i], "--pictures") == 0)
            count = qMax(1, QByteArray(argv[i + 1]).toInt());
        else if (qstrcmp(argv[i], "--runs") == 0)
            runs = qMax(1, QByteArray(argv[i + 1]).toInt());
        else {
            std::fprintf(stderr, "usage: bench_projectwindow [--cache DIR] [--pictures N] [--runs R]\n");
            return 2;
        }
    }
    {
        QCoreApplication app(argc, argv);
        if (!writePictures(cache, count))
            return 1;
    }
    const int threads = cachedIdealThreadCount();
    TwBench::printMachine(threads, "vipsthumbnail", threads);

    QTemporaryDir out;
    QStringList vips{QStringLiteral("vipsthumbnail"), QStringLiteral("--size"), QStringLiteral("256"),
                     QStringLiteral("-o"), out.filePath(QStringLiteral("%s_thumb.jpg"))};
    for (int i = 0; i < count; ++i)
        vips << pictureName(cache, i);
    const QStringList ours{QString::fromLocal8Bit(argv[0]), QStringLiteral("--window"), cache, QString::number(count)};

    ChildResult best[2];
    for (ChildResult& side : best)
        side.milliseconds = 1e300;
    for (int run = 0; run < runs; ++run) {
        const ChildResult results[2] = {runChild(ours, QByteArray(), 1200),
                                        runChild(vips, "VIPS_CONCURRENCY=" + QByteArray::number(threads), 1200)};
        for (int side = 0; side < 2; ++side) {
            if (!results[side].ok)
                return 1;
            best[side].ok = true;
            best[side].milliseconds = qMin(best[side].milliseconds, results[side].milliseconds);
            best[side].peakKb = qMax(best[side].peakKb, results[side].peakKb);
        }
    }
    std::printf("%d pictures of %d x %d, best of %d runs\n", count, pictureWidth, pictureHeight, runs);
    std::printf("%-14s %10s %12s\n", "side", "time ms", "peak MB");
    std::printf("%-14s %10.0f %12.1f\n", "ours", best[0].milliseconds, best[0].peakKb / 1024.0);
    std::printf("%-14s %10.0f %12.1f\n", "vipsthumbnail", best[1].milliseconds, best[1].peakKb / 1024.0);
    std::printf("ratio vips / ours: %.2f (1 or more: ours is as fast or faster)\n",
                best[1].milliseconds / best[0].milliseconds);
    return 0;
}
