// The capture's looks at a watched folder on a share that answers slowly, against the same folder
// on this machine's own disk.
//
// The share: tools/skewfs mirrors a folder of its own through FUSE with nothing cached, each
// getattr (so each lookup of a name), opendir and readdir waiting the given milliseconds first, as
// a share over a VPN or a busy NAS without an attribute cache answers. The folder holds --files
// earlier files of 10 KiB (2,000 by default), which the share's server wrote before the capture.
//
// Each row is one capture run of two cells in mode Copy, pictures from the watched folder, as the
// capture window runs it, on this process's main thread (the window's): what the earlier files
// hold is read with the share answering at once; once the run waits for its first picture the
// delay is set, and after a few looks the server writes a new shot under a new name (written
// beside, renamed in), then, once it is taken, a new shot into an earlier file (written in place).
// A timer of 5 ms on the main thread measures the longest time the thread did not get to its
// events while the run waits (5 s of looks before the shots), and while the shots are taken. The
// figures: those longest gaps, the time from the new name's rename to its cell and from the write
// into the earlier file to its cell.
//
// The rows: the folder on this machine's disk (the floor: its events say when to look), the share
// at 0 ms, and the share at each delay of --delays (0, 2 and 20 by default), all in this one run.
// The ratios are each row's figures against the share at 0 ms. Where a cell gets no picture within
// --limit seconds the row says so. Needs FUSE (root or fusermount3).
#include "EventGapMeter.h"
#include "SequenceTestSupport.h"
#include "SkewedClockShare.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

const QByteArray kScript = "function exConnect() { return true; }\n"
                           "function exIsConnected() { return true; }\n"
                           "function exStart(c, r) { return true; }\n"
                           "function exStep() { return true; }\n"
                           "function exMoveTo(c, r) { return true; }\n";

// Sleeps in the event loop until condition holds or ms passed; whether it holds.
bool waitFor(const std::function<bool()>& condition, qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct Row {
    Row(const QString& rowName, int delay) : name(rowName), delayMs(delay) {}
    QString name;
    int delayMs = -1;  // -1: this machine's disk
    qint64 waitingGapMs = -1;  // while the run waits, before the shots
    qint64 gapMs = -1;         // from then until the last shot was taken
    qint64 newNameMs = -1;
    qint64 intoEarlierMs = -1;
    QString failure;
};

bool writeServerFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

void runRow(Row* row, int files, int limitS)
{
    QTemporaryDir work;
    std::unique_ptr<SkewedClockShare> share;
    QString server;
    QString watched;
    if (row->delayMs < 0) {
        server = watched = work.filePath(QStringLiteral("drop"));
    } else {
        share = std::make_unique<SkewedClockShare>(0);
        if (!share->isMounted()) {
            row->failure = QStringLiteral("no share: ") + share->whyNot();
            return;
        }
        server = share->folder() + QStringLiteral("/drop");
        watched = share->path() + QStringLiteral("/drop");
    }
    QDir().mkpath(server);
    QByteArray bytes(10 * 1024, Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / int(sizeof(quint32)));
        if (!writeServerFile(server + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), bytes)) {
            row->failure = QStringLiteral("cannot write the earlier files");
            return;
        }
    }

    auto project = SequenceTest::makeProject(2, 1, 1);
    SequenceTest::Camera camera;
    SequenceTest::Table table;
    if (!project || !table.loadText(work, kScript)) {
        row->failure = QStringLiteral("no project or table");
        return;
    }
    TwTurntableSequence sequence(project.get(), &camera.control, &table.host);
    sequence.preTriggerPause = 0;
    sequence.postTriggerPause = 0;
    sequence.triggerMode = TwTurntableSequence::TriggerMode::Manual;
    sequence.imageSource = TwTurntableSequence::ImageSource::WatchedFolder;
    sequence.folderMode = TwTurntableSequence::FolderMode::Copy;
    sequence.downloadFolder = work.filePath(QStringLiteral("shots"));
    sequence.setCounts(2, 1, 1);
    sequence.setWatchedFolder(watched);
    sequence.start();
    if (!waitFor([&] { return sequence.state() == TwTurntableSequence::DownloadImage; }, qint64(limitS) * 1000)) {
        row->failure = QStringLiteral("the run did not begin");
        return;
    }
    if (share && !share->setDelay(row->delayMs)) {
        row->failure = QStringLiteral("the delay was not taken");
        return;
    }
    {
        // A few looks at the share as it answers now.
        EventGapMeter waiting;
        waitFor([] { return false; }, 5000);
        row->waitingGapMs = waiting.longestMs();
    }
    EventGapMeter gaps;

    const QByteArray first = camera.device.makePicture(40, 640, 480);
    const QString beside = server + QStringLiteral("/.S0.JPG.part");
    if (!writeServerFile(beside, first) || !QFile::rename(beside, server + QStringLiteral("/S0.JPG"))) {
        row->failure = QStringLiteral("cannot write the shot");
        return;
    }
    QElapsedTimer written;
    written.start();
    if (!waitFor([&] { return !project->imageAt(0)->isEmpty(); }, qint64(limitS) * 1000)) {
        row->failure = QStringLiteral("the new name was not taken within %1 s").arg(limitS);
        row->gapMs = gaps.longestMs();
        return;
    }
    row->newNameMs = written.elapsed();
    waitFor([] { return false; }, 1000);
    if (!writeServerFile(server + QStringLiteral("/IMG_%1.JPG").arg(files / 2, 4, 10, QLatin1Char('0')),
                         camera.device.makePicture(120, 640, 480))) {
        row->failure = QStringLiteral("cannot write into the earlier file");
        return;
    }
    written.restart();
    if (waitFor([&] { return !project->imageAt(1)->isEmpty(); }, qint64(limitS) * 1000))
        row->intoEarlierMs = written.elapsed();
    else
        row->failure = QStringLiteral("the shot written into an earlier file was not taken within %1 s").arg(limitS);
    row->gapMs = gaps.longestMs();
    sequence.abort();
}

QString seconds(qint64 ms)
{
    return ms < 0 ? QStringLiteral("-") : QString::number(double(ms) / 1000.0, 'f', 2) + QStringLiteral(" s");
}

QString ratio(qint64 value, qint64 base)
{
    return value < 0 || base <= 0 ? QStringLiteral("-") : QString::number(double(value) / double(base), 'f', 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The capture's looks at a watched folder on a slow share (see the source)."));
    parser.addHelpOption();
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Earlier files in the folder (default 2000)."),
                                         QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption delaysOption(QStringLiteral("delays"), QStringLiteral("The share's delays in ms (default 0,2,20)."),
                                          QStringLiteral("list"), QStringLiteral("0,2,20"));
    const QCommandLineOption limitOption(QStringLiteral("limit"), QStringLiteral("How long a cell may wait, in s (default 600)."),
                                         QStringLiteral("s"), QStringLiteral("600"));
    parser.addOptions({filesOption, delaysOption, limitOption});
    parser.process(app);
    bool ok = false;
    const int files = parser.value(filesOption).toInt(&ok);
    if (!ok || files < 1 || files > 100000) {
        std::fprintf(stderr, "bench_watchedshare: --files needs 1 to 100000\n");
        return 2;
    }
    const int limitS = parser.value(limitOption).toInt(&ok);
    if (!ok || limitS < 1) {
        std::fprintf(stderr, "bench_watchedshare: --limit needs seconds\n");
        return 2;
    }
    QVector<Row> rows {Row(QStringLiteral("this machine's disk"), -1)};
    for (const QString& delay : parser.value(delaysOption).split(QLatin1Char(','))) {
        const int ms = delay.trimmed().toInt(&ok);
        if (!ok || ms < 0 || ms > 10000) {
            std::fprintf(stderr, "bench_watchedshare: \"%s\" is no delay in ms\n", qPrintable(delay));
            return 2;
        }
        rows.append(Row(QStringLiteral("share, %1 ms a stat").arg(ms), ms));
    }
    if (std::none_of(rows.cbegin(), rows.cend(), [](const Row& row) { return row.delayMs == 0; }))
        rows.insert(1, Row(QStringLiteral("share, 0 ms a stat"), 0));

    std::printf("%d earlier files of 10 KiB in the watched folder; a look each second while the run waits\n\n", files);
    int failed = 0;
    for (Row& row : rows) {
        runRow(&row, files, limitS);
        if (!row.failure.isEmpty())
            ++failed;
        std::printf("%-24s longest gap %6lld ms waiting, %6lld ms taking   new name %9s   into an earlier file %9s%s\n",
                    qPrintable(row.name), row.waitingGapMs, row.gapMs, qPrintable(seconds(row.newNameMs)),
                    qPrintable(seconds(row.intoEarlierMs)),
                    row.failure.isEmpty() ? "" : qPrintable(QStringLiteral("   (") + row.failure + QLatin1Char(')')));
        std::fflush(stdout);
    }
    const Row& base = *std::find_if(rows.cbegin(), rows.cend(), [](const Row& row) { return row.delayMs == 0; });
    std::printf("\nagainst the share at 0 ms:\n");
    for (const Row& row : rows)
        std::printf("%-24s longest gap waiting x%-6s new name x%-6s into an earlier file x%s\n", qPrintable(row.name),
                    qPrintable(ratio(row.waitingGapMs, base.waitingGapMs)), qPrintable(ratio(row.newNameMs, base.newNameMs)),
                    qPrintable(ratio(row.intoEarlierMs, base.intoEarlierMs)));
    return failed == 0 ? 0 : 1;
}
