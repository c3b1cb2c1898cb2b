// skewfs, the share whose server's clock is behind ours: its command line, and a mount's times,
// inode numbers and contents against those of the folder it mirrors, with nothing cached; a
// mount goes when the standard input of its daemon closes. The slow server (a delay before each
// getattr, opendir and readdir), the server that does not answer reads or opens of chosen files
// while the others answer, and the server that went (ENOTCONN), as set while mounted.
#include "SkewedClockShare.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

struct stat statusOf(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        status.st_ino = 0;
    return status;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool mountedAt(const QString& mountPoint)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray point = ' ' + QFile::encodeName(mountPoint) + ' ';
    return table.readAll().contains(point);
}

// Detaches a mount lazily at the end of a test that made it without SkewedClockShare, where the
// test failed before its daemon unmounted it (a daemon killed leaves its mount behind).
class DetachAtEnd {
public:
    explicit DetachAtEnd(const QString& mountPoint)
        : m_mountPoint(mountPoint)
    {
    }
    ~DetachAtEnd()
    {
        if (!mountedAt(m_mountPoint))
            return;
        if (::geteuid() == 0)
            ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
        else
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-q"),
                                                              QStringLiteral("-z"), m_mountPoint});
    }
    DetachAtEnd(const DetachAtEnd&) = delete;
    DetachAtEnd& operator=(const DetachAtEnd&) = delete;

private:
    const QString m_mountPoint;
};

// The errno of a stat that failed, 0 where it answered.
int statError(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? 0 : errno;
}

// The names a listing of the folder shows (opendir, readdir), or the errno where it failed.
QStringList listing(const QString& folder, int& error)
{
    error = 0;
    QStringList names;
    DIR* directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory) {
        error = errno;
        return names;
    }
    errno = 0;
    while (const struct dirent* entry = ::readdir(directory)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    }
    error = errno;
    ::closedir(directory);
    names.sort();
    return names;
}

// A whole file's reading (open, read to the end, close) on a thread of its own, as a program's
// reader makes it. The thread is let go, not joined: a reading that never returns fails the test
// at its wait instead of hanging it.
class ReadOnThread {
public:
    explicit ReadOnThread(const QString& path)
        : m_state(std::make_shared<State>())
    {
        std::thread([state = m_state, name = QFile::encodeName(path)] {
            QByteArray bytes;
            int error = 0;
            const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (descriptor < 0) {
                error = errno;
            } else {
                char buffer[4096];
                while (true) {
                    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
                    if (count < 0 && errno == EINTR)
                        continue;
                    if (count < 0)
                        error = errno;
                    if (count <= 0)
                        break;
                    bytes.append(buffer, int(count));
                }
                ::close(descriptor);
            }
            std::lock_guard<std::mutex> lock(state->mutex);
            state->bytes = bytes;
            state->error = error;
            state->finished = true;
            state->done.notify_all();
        }).detach();
    }

    bool isFinished() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->finished;
    }
    bool waitFinished(int ms) const
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        return m_state->done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_state->finished; });
    }
    QByteArray bytes() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->bytes;
    }
    // The errno of the open or read that failed, 0 where all went well.
    int error() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->error;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        QByteArray bytes;
        int error = 0;
    };
    std::shared_ptr<State> m_state;
};

// Releases every block of a share after limitMs, unless it ends first, as its server would once
// told: where the daemon answers nothing else while a read is held, the test fails, not hangs.
class ReleaseAfter {
public:
    ReleaseAfter(const QString& controlFile, int limitMs)
        : m_thread([this, name = QFile::encodeName(controlFile), limitMs] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_ended.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_ending; }))
                return;
            m_released = true;
            const QByteArray written = name + ".released";
            QFile file(QFile::decodeName(written));
            if (file.open(QIODevice::WriteOnly) && file.write("serial 1000000\n") > 0 && file.flush()) {
                file.close();
                ::rename(written.constData(), name.constData());
            }
        })
    {
    }
    ~ReleaseAfter()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    bool released() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_released;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_ending = false;
    bool m_released = false;
    std::thread m_thread; // last: it starts on what is above
};

bool block(SkewedClockShare& share, const QString& operation, const QString& pattern)
{
    return operation == QLatin1String("read") ? share.blockReads(pattern) : share.blockOpens(pattern);
}

QString answerOf(const SkewedClockShare& share)
{
    QFile answer(share.controlFile() + QStringLiteral(".answer"));
    return answer.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(answer.readAll()) : QString();
}

// Generous: the daemon answers within milliseconds, but a loaded machine may be slow.
constexpr int answerLimitMs = 20000;

} // namespace

class TestSkewFs : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void timesAreTheServers_data();
    void timesAreTheServers();
    void nothingIsCached();
    void endsWithItsStandardInput_data();
    void endsWithItsStandardInput();
    void slowServer_data();
    void slowServer();
    void heldWhileOthersAnswer_data();
    void heldWhileOthersAnswer();
    void heldUntilTheShareEnds_data();
    void heldUntilTheShareEnds();
    void killedAskerIsAnswered_data();
    void killedAskerIsAnswered();
    void stoppedServer();
    void refusedControlChangesNothing_data();
    void refusedControlChangesNothing();

private:
    QTemporaryDir m_dir;
};

void TestSkewFs::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // "FOLDER" stands for an existing folder, "FILE" for a file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");          // in standard output and error together

    QTest::newRow("help") << QStringList{"--help"} << 0 << "usage: skewfs [--behind SECONDS]";
    QTest::newRow("help on the control file") << QStringList{"--help"} << 0 << "block-open PATTERN";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "skewfs " SKEWFS_VERSION " (libfuse 3.";
    QTest::newRow("nothing") << QStringList() << 2 << "no folder and no mount point given";
    QTest::newRow("no mount point") << QStringList{"FOLDER"} << 2 << "no mount point given";
    QTest::newRow("one too many") << QStringList{"FOLDER", "FOLDER", "FOLDER"} << 2 << "one argument too many";
    QTest::newRow("unknown option") << QStringList{"--ahead", "2", "FOLDER", "FOLDER"} << 2 << "unknown option \"--ahead\"";
    QTest::newRow("no seconds") << QStringList{"--behind"} << 2 << "--behind needs a number of seconds";
    QTest::newRow("seconds not a number") << QStringList{"--behind", "2s", "FOLDER", "FOLDER"} << 2
                                          << "not a number of seconds from 0 to 86400: \"2s\"";
    QTest::newRow("seconds ahead") << QStringList{"--behind", "-1", "FOLDER", "FOLDER"} << 2
                                   << "not a number of seconds from 0 to 86400: \"-1\"";
    QTest::newRow("more than a day") << QStringList{"--behind", "86401", "FOLDER", "FOLDER"} << 2
                                     << "not a number of seconds from 0 to 86400: \"86401\"";
    QTest::newRow("folder missing") << QStringList{"/nonexistent/folder", "FOLDER"} << 2
                                    << "cannot open the folder (No such file or directory): \"/nonexistent/folder\"";
    QTest::newRow("mount point a file") << QStringList{"FOLDER", "FILE"} << 2 << "the mount point is no folder: \"FILE\"";
    QTest::newRow("no milliseconds") << QStringList{"--delay"} << 2 << "--delay needs a number of milliseconds";
    QTest::newRow("milliseconds not a number") << QStringList{"--delay", "20ms", "FOLDER", "MOUNT"} << 2
                                               << "not a number of milliseconds from 0 to 60000: \"20ms\"";
    QTest::newRow("milliseconds negative") << QStringList{"--delay", "-1", "FOLDER", "MOUNT"} << 2
                                           << "not a number of milliseconds from 0 to 60000: \"-1\"";
    QTest::newRow("more than a minute") << QStringList{"--delay", "60001", "FOLDER", "MOUNT"} << 2
                                        << "not a number of milliseconds from 0 to 60000: \"60001\"";
    QTest::newRow("no control file") << QStringList{"--control"} << 2 << "--control needs a file";
    QTest::newRow("control file's folder missing")
        << QStringList{"--control", "/nonexistent/control", "FOLDER", "MOUNT"} << 2
        << "the control file's folder cannot be found (No such file or directory): \"/nonexistent/control\"";
    QTest::newRow("control file in the folder") << QStringList{"--control", "FOLDER/control", "FOLDER", "MOUNT"} << 2
                                                << "the control file must be outside the folder and the mount point";
    QTest::newRow("control file below the mount point")
        << QStringList{"--control", "MOUNT/../mount-point/control", "FOLDER", "MOUNT"} << 2
        << "the control file must be outside the folder and the mount point";
    QTest::newRow("control file a folder") << QStringList{"--control", "FOLDER", "MOUNT", "MOUNT"} << 2
                                           << "the control file is a folder: \"FOLDER\"";
    QTest::newRow("control file with a bad line") << QStringList{"--control", "BADCONTROL", "FOLDER", "MOUNT"} << 2
                                                       << "the control file cannot be taken (line 2: not a number "
                                                          "of milliseconds from 0 to 60000: \"soon\"): \"BADCONTROL\"";
}

// Bad arguments are told, with the usage, and end with status 2 before anything is mounted.
void TestSkewFs::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QVERIFY(m_dir.isValid());
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    const QString mountPoint = m_dir.filePath(QStringLiteral("mount-point"));
    const QString file = m_dir.filePath(QStringLiteral("file"));
    const QString badControl = m_dir.filePath(QStringLiteral("bad-control"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(mountPoint) && writeFile(file, "x"));
    QVERIFY(writeFile(badControl, "serial 1\ndelay soon\nblock *\n"));
    for (const auto& placeholder : {std::make_pair(QStringLiteral("FOLDER"), folder),
                                    std::make_pair(QStringLiteral("MOUNT"), mountPoint),
                                    std::make_pair(QStringLiteral("BADCONTROL"), badControl),
                                    std::make_pair(QStringLiteral("FILE"), file)}) {
        arguments.replaceInStrings(placeholder.first, placeholder.second);
        said.replace(placeholder.first, placeholder.second);
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(SKEWFS_PROGRAM), arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(output));
    QVERIFY2(output.contains(said), qPrintable(output));
    if (exitCode == 2)
        QVERIFY2(output.contains(QStringLiteral("usage: skewfs")), qPrintable(output));
    QVERIFY(!mountedAt(folder));
    QVERIFY(!mountedAt(mountPoint));
    // Nothing was answered: the daemon took no control file.
    QVERIFY(!QFileInfo::exists(badControl + QStringLiteral(".answer")));
}

void TestSkewFs::timesAreTheServers_data()
{
    QTest::addColumn<int>("behind");
    QTest::newRow("same clock") << 0;
    QTest::newRow("2 s behind") << 2;
    QTest::newRow("5 s behind") << 5;
}

// Every time shows in whole seconds, as many seconds earlier as the server's clock is behind; a
// time set through the share is kept that much later in the folder; inode numbers and sizes are
// the folder's; the share is a FUSE file system, whatever the folder is.
void TestSkewFs::timesAreTheServers()
{
    QFETCH(int, behind);
    const SkewedClockShare share(behind);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share.whyNot())));
    const QString onShare = QDir(share.path()).filePath(QStringLiteral("picture.png"));
    const QString inFolder = QDir(share.folder()).filePath(QStringLiteral("picture.png"));
    QVERIFY(writeFile(onShare, "first version"));

    const struct stat shown = statusOf(onShare);
    const struct stat kept = statusOf(inFolder);
    QVERIFY(kept.st_ino != 0);
    QCOMPARE(shown.st_ino, kept.st_ino);
    QCOMPARE(shown.st_size, qint64(13));
    QCOMPARE(shown.st_mtim.tv_sec, kept.st_mtim.tv_sec - behind);
    QCOMPARE(shown.st_mtim.tv_nsec, 0L);
    QCOMPARE(shown.st_ctim.tv_sec, kept.st_ctim.tv_sec - behind);
    QCOMPARE(shown.st_ctim.tv_nsec, 0L);
    QCOMPARE(shown.st_atim.tv_sec, kept.st_atim.tv_sec - behind);
    QCOMPARE(shown.st_atim.tv_nsec, 0L);

    // A camera card's times, set through the share.
    const struct timespec times[2] = {{1000000000, 250000000}, {1200000000, 750000000}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(onShare).constData(), times, 0), 0);
    QCOMPARE(statusOf(inFolder).st_atim.tv_sec, time_t(1000000000 + behind));
    QCOMPARE(statusOf(inFolder).st_mtim.tv_sec, time_t(1200000000 + behind));
    QCOMPARE(statusOf(inFolder).st_mtim.tv_nsec, 750000000L);
    QCOMPARE(statusOf(onShare).st_mtim.tv_sec, time_t(1200000000));
    QCOMPARE(statusOf(onShare).st_mtim.tv_nsec, 0L);

    struct statfs fileSystem {};
    QCOMPARE(::statfs(QFile::encodeName(onShare).constData(), &fileSystem), 0);
    QCOMPARE(quint32(fileSystem.f_type), quint32(FUSE_SUPER_MAGIC));
}

// A change made in the folder behind the share's back shows at once through it, as on a share
// mounted without an attribute cache: names, sizes, times and contents.
void TestSkewFs::nothingIsCached()
{
    const SkewedClockShare share(2);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share.whyNot())));
    const QString onShare = QDir(share.path()).filePath(QStringLiteral("picture.png"));
    const QString inFolder = QDir(share.folder()).filePath(QStringLiteral("picture.png"));
    QVERIFY(!QFileInfo::exists(onShare));
    QVERIFY(writeFile(inFolder, "red"));
    QVERIFY(QFileInfo::exists(onShare));
    QCOMPARE(readFile(onShare), QByteArray("red"));

    const struct timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(inFolder).constData(), times, 0), 0);
    QCOMPARE(statusOf(onShare).st_mtim.tv_sec, time_t(1500000000 - 2));
    QVERIFY(writeFile(inFolder, "yellow"));
    QCOMPARE(statusOf(onShare).st_size, qint64(6));
    QCOMPARE(readFile(onShare), QByteArray("yellow"));
    QVERIFY(writeFile(inFolder, "green!"));
    QCOMPARE(readFile(onShare), QByteArray("green!"));

    QVERIFY(QFile::remove(inFolder));
    QVERIFY(!QFileInfo::exists(onShare));
}

void TestSkewFs::endsWithItsStandardInput_data()
{
    QTest::addColumn<bool>("readHeld"); // a read waits at a block, set by the control file at start
    QTest::newRow("idle") << false;
    QTest::newRow("with a read held") << true;
}

// The daemon unmounts and ends, with status 0, once its standard input closes: a test's mount
// goes with the test even where the test process dies. A read held at a block then fails.
void TestSkewFs::endsWithItsStandardInput()
{
    QFETCH(bool, readHeld);
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        QSKIP("/dev/fuse cannot be opened here");
    QVERIFY(m_dir.isValid());
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString folder = m_dir.filePath(QStringLiteral("lifeline-folder-") + row);
    const QString mountPoint = m_dir.filePath(QStringLiteral("lifeline-mounted-") + row);
    const QString control = m_dir.filePath(QStringLiteral("lifeline-control-") + row);
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(mountPoint));
    QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("marker")), "x"));
    QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("held.png")), "held"));
    QVERIFY(writeFile(control, "block held.png\n"));
    const DetachAtEnd detach(mountPoint);
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments {QStringLiteral("--end-with-stdin"), folder, mountPoint};
    if (readHeld)
        arguments << QStringLiteral("--control") << control;
    daemon.start(QStringLiteral(SKEWFS_PROGRAM), arguments);
    QVERIFY(daemon.waitForStarted(10000));
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(QDir(mountPoint).filePath(QStringLiteral("marker")))
                                  || daemon.state() == QProcess::NotRunning,
                              qPrintable(QString::fromLocal8Bit(daemon.readAll())), 30000);
    QVERIFY2(daemon.state() != QProcess::NotRunning, qPrintable(QString::fromLocal8Bit(daemon.readAll())));
    QVERIFY(mountedAt(mountPoint));
    std::unique_ptr<ReadOnThread> held;
    if (readHeld) {
        held = std::make_unique<ReadOnThread>(QDir(mountPoint).filePath(QStringLiteral("held.png")));
        QTRY_COMPARE_WITH_TIMEOUT(readFile(control + QStringLiteral(".answer")), QByteArray("taken 0\nheld read held.png\n"),
                                  answerLimitMs);
    }

    daemon.closeWriteChannel();
    QVERIFY(daemon.waitForFinished(30000));
    QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
    QVERIFY2(daemon.exitCode() == 0, qPrintable(QString::fromLocal8Bit(daemon.readAll())));
    QVERIFY(!mountedAt(mountPoint));
    QVERIFY(!QFileInfo::exists(QDir(mountPoint).filePath(QStringLiteral("marker"))));
    if (held) {
        QVERIFY(held->waitFinished(answerLimitMs));
        QVERIFY(held->error() != 0);
        QCOMPARE(held->bytes(), QByteArray());
    }
}

void TestSkewFs::slowServer_data()
{
    QTest::addColumn<int>("atStart");  // --delay
    QTest::addColumn<int>("set");      // set while mounted, -1 for none
    QTest::newRow("given at start") << 150 << -1;
    QTest::newRow("changed while mounted") << 40 << 200;
}

// Every getattr (the root's, a name's lookup, one for each component of a path, an open file's),
// opendir and readdir waits the delay before it answers, and answers rightly; the times are lower
// bounds only, however slow the machine.
void TestSkewFs::slowServer()
{
    QFETCH(int, atStart);
    QFETCH(int, set);
    SkewedClockShare share(0, atStart);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share.whyNot())));
    QVERIFY(QDir(share.folder()).mkpath(QStringLiteral("raw")));
    QVERIFY(writeFile(QDir(share.folder()).filePath(QStringLiteral("picture.png")), "picture"));
    QVERIFY(writeFile(QDir(share.folder()).filePath(QStringLiteral("raw/shot.png")), "shot"));
    if (set >= 0)
        QVERIFY2(share.setDelay(set), qPrintable(share.whyNot()));
    const qint64 delay = set >= 0 ? set : atStart;
    const QDir mounted(share.path());

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(statError(share.path()), 0);
    QVERIFY2(clock.elapsed() >= delay, qPrintable(QStringLiteral("the root's stat took %1 ms").arg(clock.elapsed())));

    clock.restart();
    QCOMPARE(statusOf(mounted.filePath(QStringLiteral("picture.png"))).st_size, qint64(7));
    QVERIFY2(clock.elapsed() >= delay, qPrintable(QStringLiteral("a name's stat took %1 ms").arg(clock.elapsed())));

    clock.restart();
    QCOMPARE(statusOf(mounted.filePath(QStringLiteral("raw/shot.png"))).st_size, qint64(4));
    QVERIFY2(clock.elapsed() >= 2 * delay,
             qPrintable(QStringLiteral("a stat two folders deep took %1 ms").arg(clock.elapsed())));

    int error = 0;
    clock.restart();
    QCOMPARE(listing(share.path(), error), (QStringList{".skewfs-mounted", "picture.png", "raw"}));
    QCOMPARE(error, 0);
    QVERIFY2(clock.elapsed() >= 2 * delay, qPrintable(QStringLiteral("a listing took %1 ms").arg(clock.elapsed())));

    const int descriptor = ::open(QFile::encodeName(mounted.filePath(QStringLiteral("picture.png"))).constData(),
                                  O_RDONLY | O_CLOEXEC);
    QVERIFY(descriptor >= 0);
    struct stat status {};
    clock.restart();
    const int result = ::fstat(descriptor, &status);
    const qint64 took = clock.elapsed();
    ::close(descriptor);
    QCOMPARE(result, 0);
    QCOMPARE(status.st_size, qint64(7));
    QVERIFY2(took >= delay, qPrintable(QStringLiteral("an open file's stat took %1 ms").arg(took)));
}

void TestSkewFs::heldWhileOthersAnswer_data()
{
    QTest::addColumn<QString>("operation"); // what is held: "read" or "open"
    QTest::addColumn<QString>("path");      // of the held file, below the share's root
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("delay");
    QTest::newRow("read of a name") << "read" << "held.png" << "held.png" << 0;
    QTest::newRow("read by a pattern on a slow share") << "read" << "raw/held.png" << "h*.png" << 100;
    QTest::newRow("read by a path") << "read" << "raw/held.png" << "raw/h*" << 0;
    QTest::newRow("open of a name") << "open" << "held.png" << "held.png" << 0;
    QTest::newRow("open by a path") << "open" << "raw/held.png" << "raw/held.*" << 0;
}

// A held read or open waits in the daemon, while the stat, listing and reading of other files,
// and the stat of the held file itself, answer (after the delay); released, it goes on and
// gives the file's bytes.
void TestSkewFs::heldWhileOthersAnswer()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QString, pattern);
    QFETCH(int, delay);
    SkewedClockShare share(0, delay);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share.whyNot())));
    const QDir folder(share.folder());
    const QDir mounted(share.path());
    QVERIFY(folder.mkpath(QStringLiteral("raw")));
    QVERIFY(writeFile(folder.filePath(path), "the held picture"));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("other.png")), "other"));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("raw/other.png")), "raw other"));
    QVERIFY2(block(share, operation, pattern), qPrintable(share.whyNot()));
    auto watchdog = std::make_unique<ReleaseAfter>(share.controlFile(), answerLimitMs);

    const ReadOnThread held(mounted.filePath(path));
    QTRY_COMPARE_WITH_TIMEOUT(share.held(), QStringList{operation + QLatin1Char(' ') + path}, answerLimitMs);
    QVERIFY(!held.isFinished());

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(statusOf(mounted.filePath(QStringLiteral("other.png"))).st_size, qint64(5));
    QVERIFY2(clock.elapsed() >= delay, qPrintable(QStringLiteral("a stat took %1 ms").arg(clock.elapsed())));
    QCOMPARE(statusOf(mounted.filePath(path)).st_size, qint64(16));
    int error = 0;
    QStringList names {".skewfs-mounted", "other.png", "raw"};
    if (!path.contains(QLatin1Char('/')))
        names << path;
    names.sort();
    QCOMPARE(listing(share.path(), error), names);
    QCOMPARE(error, 0);
    QCOMPARE(listing(mounted.filePath(QStringLiteral("raw")), error).contains(QStringLiteral("other.png")), true);
    QCOMPARE(error, 0);
    QCOMPARE(readFile(mounted.filePath(QStringLiteral("other.png"))), QByteArray("other"));
    QCOMPARE(readFile(mounted.filePath(QStringLiteral("raw/other.png"))), QByteArray("raw other"));
    QVERIFY2(!watchdog->released(), "the other files answered only once the held read was let go");
    QVERIFY(!held.isFinished());
    QCOMPARE(share.held(), QStringList{operation + QLatin1Char(' ') + path});
    watchdog.reset();

    QVERIFY2(share.releaseBlocked(), qPrintable(share.whyNot()));
    QVERIFY(held.waitFinished(answerLimitMs));
    QCOMPARE(held.error(), 0);
    QCOMPARE(held.bytes(), QByteArray("the held picture"));
    QTRY_COMPARE_WITH_TIMEOUT(share.held(), QStringList(), answerLimitMs);
}

void TestSkewFs::heldUntilTheShareEnds_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("read") << "read";
    QTest::newRow("open") << "open";
}

// A read or open never released fails when the share ends, which unmounts and stops its daemon
// without waiting for it.
void TestSkewFs::heldUntilTheShareEnds()
{
    QFETCH(QString, operation);
    auto share = std::make_unique<SkewedClockShare>(0);
    if (!share->isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share->whyNot())));
    QVERIFY(writeFile(QDir(share->folder()).filePath(QStringLiteral("held.png")), "held"));
    QVERIFY2(block(*share, operation, QStringLiteral("held.png")), qPrintable(share->whyNot()));
    const ReadOnThread held(QDir(share->path()).filePath(QStringLiteral("held.png")));
    QTRY_COMPARE_WITH_TIMEOUT(share->held(), QStringList{operation + QStringLiteral(" held.png")}, answerLimitMs);
    const QString mountPoint = share->path();

    share.reset();
    QVERIFY(held.waitFinished(answerLimitMs));
    QVERIFY(held.error() != 0);
    QCOMPARE(held.bytes(), QByteArray());
    QVERIFY(!mountedAt(mountPoint));
}

void TestSkewFs::killedAskerIsAnswered_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("read") << "read";
    QTest::newRow("open") << "open";
}

// A process killed while its read or open is held gets an answer: the kernel would have it wait
// for one, unkillable, with its files (and a test's lifeline to the daemon) open.
void TestSkewFs::killedAskerIsAnswered()
{
    QFETCH(QString, operation);
    const QString cat = QStandardPaths::findExecutable(QStringLiteral("cat"));
    if (cat.isEmpty())
        QSKIP("cat is not there");
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share.whyNot())));
    QVERIFY(writeFile(QDir(share.folder()).filePath(QStringLiteral("held.png")), "held"));
    QVERIFY2(block(share, operation, QStringLiteral("held.png")), qPrintable(share.whyNot()));
    QProcess reader;
    reader.start(cat, {QDir(share.path()).filePath(QStringLiteral("held.png"))});
    QVERIFY(reader.waitForStarted(answerLimitMs));
    QTRY_COMPARE_WITH_TIMEOUT(share.held(), QStringList{operation + QStringLiteral(" held.png")}, answerLimitMs);

    reader.kill();
    QVERIFY(reader.waitForFinished(answerLimitMs));
    QCOMPARE(reader.exitStatus(), QProcess::CrashExit);
    QCOMPARE(reader.readAllStandardOutput(), QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(share.held(), QStringList(), answerLimitMs);
}

// A share whose server went answers ENOTCONN to everything, a read held then fails, and the
// share still unmounts at its end.
void TestSkewFs::stoppedServer()
{
    QString mountPoint;
    {
        SkewedClockShare share(0);
        if (!share.isMounted())
            QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share.whyNot())));
        mountPoint = share.path();
        const QDir mounted(share.path());
        QVERIFY(writeFile(QDir(share.folder()).filePath(QStringLiteral("picture.png")), "picture"));
        QVERIFY(writeFile(QDir(share.folder()).filePath(QStringLiteral("held.png")), "held"));
        QVERIFY2(share.blockReads(QStringLiteral("held.png")), qPrintable(share.whyNot()));
        const ReadOnThread held(mounted.filePath(QStringLiteral("held.png")));
        QTRY_COMPARE_WITH_TIMEOUT(share.held(), QStringList{"read held.png"}, answerLimitMs);

        QVERIFY2(share.stopServer(), qPrintable(share.whyNot()));
        QVERIFY(share.isMounted());
        QVERIFY(mountedAt(mountPoint));
        QCOMPARE(statError(share.path()), ENOTCONN);
        QCOMPARE(statError(mounted.filePath(QStringLiteral("picture.png"))), ENOTCONN);
        int error = 0;
        QCOMPARE(listing(share.path(), error), QStringList());
        QCOMPARE(error, ENOTCONN);
        QVERIFY(held.waitFinished(answerLimitMs));
        QVERIFY(held.error() != 0);
        QCOMPARE(held.bytes(), QByteArray());

        QVERIFY(!share.setDelay(10));
        QVERIFY2(share.whyNot().contains(QStringLiteral("stopped")), qPrintable(share.whyNot()));
        QVERIFY(!share.stopServer());
    }
    QVERIFY(!mountedAt(mountPoint));
}

void TestSkewFs::refusedControlChangesNothing_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why");
    QTest::newRow("delay not a number") << QByteArray("delay soon")
                                        << "line 3: not a number of milliseconds from 0 to 60000: \"soon\"";
    QTest::newRow("delay too long") << QByteArray("delay 60001")
                                    << "line 3: not a number of milliseconds from 0 to 60000: \"60001\"";
    QTest::newRow("unknown setting") << QByteArray("hold held.png") << "line 3: unknown setting \"hold\"";
    QTest::newRow("block without a pattern") << QByteArray("block") << "line 3: \"block\" needs a value";
    QTest::newRow("serial not a number") << QByteArray("serial x") << "line 3: not a serial number: \"x\"";
}

// A control file with a bad line is refused whole, saying why, and changes nothing: its blocks
// hold nothing; a good one is taken after it.
void TestSkewFs::refusedControlChangesNothing()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share.whyNot())));
    QVERIFY(writeFile(QDir(share.folder()).filePath(QStringLiteral("held.png")), "held"));
    QString error;
    QVERIFY2(CheckedSaveFile::writeFile(share.controlFile(), "serial 41\nblock held.png\n" + line + "\n", &error),
             qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(answerOf(share), QStringLiteral("refused 41: %1\n").arg(why), answerLimitMs);

    const ReadOnThread reader(QDir(share.path()).filePath(QStringLiteral("held.png")));
    QVERIFY(reader.waitFinished(answerLimitMs));
    QCOMPARE(reader.bytes(), QByteArray("held"));
    QVERIFY2(share.blockReads(QStringLiteral("held.png")), qPrintable(share.whyNot()));
    QCOMPARE(answerOf(share), QStringLiteral("taken 1\n"));
}

QTEST_GUILESS_MAIN(TestSkewFs)
#include "tst_skewfs.moc"
