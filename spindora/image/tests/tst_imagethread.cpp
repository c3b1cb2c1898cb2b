// The worker frame of the threaded image operations: interleaved rows, the watch loop's
// progress sums, cancel and failure, that no worker outlives its run, and the size of the pool:
// the processors the process may use (its affinity mask, its cgroup's quota) or the setting.
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/TwProcessorCount.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QVector<QVector<int>>)

// Qt is not built with the thread sanitiser: the hand-overs inside QtTest's own watchdog thread
// (its QWaitCondition, its deletion after the thread ended) are invisible to it and reported now
// and then. Nothing of ours is suppressed.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt5Test.so\nrace:QWaitCondition::~QWaitCondition\n";
}
#endif

namespace {

std::atomic<int> liveWorkers {0};
// Whether a worker has failed or thrown at its row, in the run under way.
std::atomic<bool> workerFailed {false};

// Records its rows; optionally sleeps per row, fails or throws at a given row, or holds before a
// given row until another worker failed, and then until the run asks it to stop (for 20 s at the
// most each: then it goes on).
class RecordingThread : public TwImageThread {
public:
    RecordingThread() { liveWorkers.fetch_add(1); }
    ~RecordingThread() override { liveWorkers.fetch_sub(1); }

    QVector<int>* rows = nullptr;  // owned by the test, one vector per worker
    int sleepMs = 0;
    int failAt = -1;
    int throwAt = -1;
    int holdAt = -1;

protected:
    void processRows() override
    {
        for (int y = firstRow; continueAt(y); y += rowStep) {
            if (y == failAt || y == throwAt)
                workerFailed.store(true);
            if (y == failAt) {
                fail();
                continue;
            }
            if (y == throwAt)
                throw std::runtime_error("row failed");
            if (y == holdAt) {
                waitUntil([] { return workerFailed.load(); });
                waitUntil([this] { return abortRequested.load(); });
                if (!continueAt(y))
                    break;
            }
            if (sleepMs > 0)
                QThread::msleep(ulong(sleepMs));
            rows->append(y);
            rowDone();
        }
    }

private:
    static void waitUntil(const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(20000);
        while (!condition() && !deadline.hasExpired())
            QThread::msleep(1);
    }
};

// Runs a whole threaded run of its own inside its one row, as an image operation called from a
// worker would. The inner workers are made beforehand, on the test's thread (making a worker
// reads the filter setting, whose Qt-internal cache the thread sanitiser cannot follow).
class NestingThread : public TwImageThread {
public:
    NestingThread()
    {
        for (int k = 0; k < 3; ++k) {
            auto* worker = new RecordingThread;
            worker->rows = &innerRows[k];
            inner.append(worker);
        }
    }
    ~NestingThread() override { qDeleteAll(inner); }  // only those a run did not take

    QVector<QVector<int>> innerRows = QVector<QVector<int>>(3);
    QVector<TwImageThread*> inner;
    int innerResult = 1;

protected:
    void processRows() override
    {
        for (int y = firstRow; continueAt(y); y += rowStep) {
            assignInterleavedRows(inner, 7, RowOrder::FirstWorkerFirst);
            innerResult = runImageThreads(inner, nullptr);
            inner.clear();  // deleted by the run
            rowDone();
        }
    }
};

// Keeps what the watch loop reports; cancels once the value reaches cancelAt.
class RecordingProgress : public TwProgress {
public:
    int cancelAt = -1;
    QVector<int> values;
    QStringList errors;

    void setValue(int value) override
    {
        TwProgress::setValue(value);
        values.append(value);
        if (cancelAt >= 0 && value >= cancelAt)
            setCancelled(true);
    }
    void error(const QString& message) override { errors.append(message); }
};

QVector<TwImageThread*> makeWorkers(int n, QVector<QVector<int>>& rows)
{
    rows = QVector<QVector<int>>(n);
    QVector<TwImageThread*> workers;
    for (int k = 0; k < n; ++k) {
        auto* worker = new RecordingThread;
        worker->rows = &rows[k];
        workers.append(worker);
    }
    return workers;
}

}  // namespace

class TestImageThread : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void interleavedRows_data();
    void interleavedRows();
    void progressAddsUpRows();
    void cancelStopsEveryWorker();
    void poolIsSharedAndSized();
    void failureFailsTheRun_data();
    void failureFailsTheRun();
    void operationInsideAWorker();
    void serialWorkStaysOnItsThread();
    void poolFollowsAffinityMask();
    void settingSetsThePool();
    void cgroupQuota_data();
    void cgroupQuota();
};

namespace {

const char* const probeArgument = "--thread-count-probe";
// Names the settings of one run for its probes.
const char* const settingsVariable = "TST_IMAGETHREAD_SETTINGS";

// Settings of this run alone (the probes inherit their name through the environment), so that
// runs of the same test in other build trees at the same time cannot change the pool under it.
void useTestSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    QByteArray name = qgetenv(settingsVariable);
    if (name.isEmpty()) {
        name = "tst_imagethread-" + QByteArray::number(QCoreApplication::applicationPid());
        qputenv(settingsVariable, name);
    }
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
}

// The child's side of the pool tests: runs one threaded operation and prints the worker count
// and the threads the pool started for it.
int threadCountProbe(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    useTestSettings();
    QVector<QVector<int>> rows;
    QVector<TwImageThread*> workers = makeWorkers(imageThreadCount(), rows);
    assignInterleavedRows(workers, 64, RowOrder::FirstWorkerFirst);
    const int status = runImageThreads(workers, nullptr);
    std::printf("%d %d %d\n", status, imageThreadCount(),
                TwImageThreadPool::instance().threadCount());
    return 0;
}

// Runs this test program as the probe in a child process whose affinity mask holds only the
// given processors (all of this process's when empty); its answer, or an empty text on failure.
QByteArray runProbe(const QVector<int>& processors)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return QByteArray();
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    const pid_t pid = fork();
    if (pid < 0)
        return QByteArray();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (!processors.isEmpty()) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int cpu : processors)
                CPU_SET(cpu, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0)
                _exit(3);
        }
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        char* const arguments[] = {const_cast<char*>(program.constData()),
                                   const_cast<char*>(probeArgument), nullptr};
        execv(program.constData(), arguments);
        _exit(4);
    }
    close(pipeEnds[1]);
    QByteArray answer;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        answer.append(buffer, int(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QByteArray();
    return answer.trimmed();
}

// The processors this process may run on, in order.
QVector<int> allowedProcessors()
{
    QVector<int> processors;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                processors.append(cpu);
        }
    }
    return processors;
}

// The cgroup quota of this process, or a large number when there is none.
int quotaOrUnbounded()
{
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const int quota = cgroupCpuQuota(read(QStringLiteral("/proc/self/cgroup")),
                                     read(QStringLiteral("/proc/self/mountinfo")), read);
    return quota > 0 ? quota : 1 << 20;
}

}  // namespace

void TestImageThread::initTestCase()
{
    useTestSettings();
    QSettings().remove(QStringLiteral("image/threads"));
}

void TestImageThread::cleanupTestCase()
{
    QSettings settings;
    const QString file = settings.fileName();
    settings.clear();
    settings.sync();
    QFile::remove(file);
}

void TestImageThread::interleavedRows_data()
{
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("firstWorkerLast");
    QTest::addColumn<QVector<QVector<int>>>("expected");

    QTest::newRow("4 workers, 10 rows, first worker at the top (fastScale)")
        << 4 << 10 << false << QVector<QVector<int>> {{0, 4, 8}, {1, 5, 9}, {2, 6}, {3, 7}};
    QTest::newRow("4 workers, 10 rows, first worker at row n - 1 (scaled)")
        << 4 << 10 << true << QVector<QVector<int>> {{3, 7}, {2, 6}, {1, 5, 9}, {0, 4, 8}};
    QTest::newRow("one worker takes every row")
        << 1 << 5 << true << QVector<QVector<int>> {{0, 1, 2, 3, 4}};
    QTest::newRow("more workers than rows")
        << 5 << 3 << false << QVector<QVector<int>> {{0}, {1}, {2}, {}, {}};
    QTest::newRow("more workers than rows, reversed")
        << 5 << 3 << true << QVector<QVector<int>> {{}, {}, {2}, {1}, {0}};
    QTest::newRow("no rows") << 3 << 0 << false << QVector<QVector<int>> {{}, {}, {}};
}

void TestImageThread::interleavedRows()
{
    QFETCH(int, workers);
    QFETCH(int, height);
    QFETCH(bool, firstWorkerLast);
    QFETCH(QVector<QVector<int>>, expected);

    QVector<QVector<int>> rows;
    const QVector<TwImageThread*> threads = makeWorkers(workers, rows);
    assignInterleavedRows(threads, height,
                          firstWorkerLast ? RowOrder::FirstWorkerLast : RowOrder::FirstWorkerFirst);
    QCOMPARE(runImageThreads(threads, nullptr), 0);
    QCOMPARE(rows, expected);
    QCOMPARE(liveWorkers.load(), 0);
    QCOMPARE(TwImageThread::runningWorkers(), 0);
}

void TestImageThread::progressAddsUpRows()
{
    QVector<QVector<int>> rows;
    const QVector<TwImageThread*> threads = makeWorkers(3, rows);
    for (TwImageThread* worker : threads)
        static_cast<RecordingThread*>(worker)->sleepMs = 2;
    assignInterleavedRows(threads, 60, RowOrder::FirstWorkerFirst);
    RecordingProgress progress;
    QCOMPARE(runImageThreads(threads, &progress), 0);
    QVERIFY(!progress.values.isEmpty());
    // The counters only grow, and the last report is the whole height.
    for (int i = 1; i < progress.values.size(); ++i)
        QVERIFY(progress.values[i] >= progress.values[i - 1]);
    QCOMPARE(progress.values.last(), 60);
    QVERIFY(progress.errors.isEmpty());
}

void TestImageThread::cancelStopsEveryWorker()
{
    // Rows of 20 ms: the whole run would take 2 s per worker; the cancel comes at the first
    // poll that sees a finished row.
    const int workers = 4;
    QVector<QVector<int>> rows;
    const QVector<TwImageThread*> threads = makeWorkers(workers, rows);
    for (TwImageThread* worker : threads)
        static_cast<RecordingThread*>(worker)->sleepMs = 20;
    assignInterleavedRows(threads, 400, RowOrder::FirstWorkerLast);
    RecordingProgress progress;
    progress.cancelAt = 1;
    QCOMPARE(runImageThreads(threads, &progress), -1);
    QCOMPARE(TwImageThread::runningWorkers(), 0);
    QCOMPARE(liveWorkers.load(), 0);
    int done = 0;
    for (const QVector<int>& r : rows)
        done += r.size();
    // Back as soon as every worker finished its current row: well before the full run. Counted
    // in rows rather than milliseconds, so that a loaded machine slows both sides alike.
    QVERIFY(done > 0);
    QVERIFY2(done < 400 / 2, qPrintable(QString::number(done)));
    QVERIFY(progress.errors.isEmpty());
}

void TestImageThread::failureFailsTheRun_data()
{
    QTest::addColumn<bool>("throwInstead");
    QTest::newRow("a worker runs out of memory") << false;
    QTest::newRow("a worker throws") << true;
}

void TestImageThread::failureFailsTheRun()
{
    QFETCH(bool, throwInstead);
    QVector<QVector<int>> rows;
    const QVector<TwImageThread*> threads = makeWorkers(2, rows);
    for (TwImageThread* worker : threads)
        static_cast<RecordingThread*>(worker)->sleepMs = 1;
    auto* failing = static_cast<RecordingThread*>(threads[1]);
    (throwInstead ? failing->throwAt : failing->failAt) = 21;
    // The other worker cannot finish before the failure, whenever each gets a processor; the two
    // run side by side also where the pool would have one thread (which then stays, as after a
    // smaller count).
    static_cast<RecordingThread*>(threads[0])->holdAt = 40;
    setImageThreadCount(std::max(2, imageThreadCount()));
    const auto restore = qScopeGuard([] { setImageThreadCount(0); });
    workerFailed.store(false);
    assignInterleavedRows(threads, 200, RowOrder::FirstWorkerFirst);
    RecordingProgress progress;
    QCOMPARE(runImageThreads(threads, &progress), -1);
    QCOMPARE(progress.errors, QStringList {notEnoughMemoryText()});
    // The failing worker stopped at its failing row, the other one when the run told it to.
    QCOMPARE(rows[1].last(), 19);
    QVERIFY2(rows[0].isEmpty() || rows[0].last() < 40, qPrintable(QString::number(rows[0].last())));
    QCOMPARE(TwImageThread::runningWorkers(), 0);
    QCOMPARE(liveWorkers.load(), 0);
}

void TestImageThread::poolIsSharedAndSized()
{
    QCOMPARE(&TwImageThreadPool::instance(), &TwImageThreadPool::instance());
    QVERIFY(imageThreadCount() >= 1);
    QCOMPARE(imageThreadCount(), usableProcessorCount());
    QCOMPARE(TwImageThreadPool::instance().threadCount(), imageThreadCount());
}

void TestImageThread::operationInsideAWorker()
{
    // Every thread of the pool busy with a worker that starts a run of its own: the inner runs
    // take place on the worker's thread instead of waiting for a pool that has no thread free.
    // The workers are deleted by the run, so each hands what it saw over in its destructor.
    struct Keeper : NestingThread {
        QVector<QVector<int>>* seenRows = nullptr;
        int* seenResult = nullptr;
        ~Keeper() override
        {
            *seenRows = innerRows;
            *seenResult = innerResult;
        }
    };
    const int n = imageThreadCount();
    QVector<QVector<QVector<int>>> seen(n);
    QVector<int> results(n, 1);
    QVector<TwImageThread*> workers;
    for (int k = 0; k < n; ++k) {
        auto* keeper = new Keeper;
        keeper->seenRows = &seen[k];
        keeper->seenResult = &results[k];
        workers.append(keeper);
    }
    assignInterleavedRows(workers, n, RowOrder::FirstWorkerFirst);
    QCOMPARE(runImageThreads(workers, nullptr), 0);
    const QVector<QVector<int>> expected {{0, 3, 6}, {1, 4}, {2, 5}};
    for (int k = 0; k < n; ++k) {
        QCOMPARE(results[k], 0);
        QCOMPARE(seen[k], expected);
    }
    QCOMPARE(TwImageThread::runningWorkers(), 0);
}

void TestImageThread::serialWorkStaysOnItsThread()
{
    // A thread of its own (not the pool's) with a TwSerialImageWork: a run's workers all run on
    // that thread, with the rows they get on the pool; once the scope ends, the pool takes them
    // again.
    struct Noting : RecordingThread {
        std::thread::id* where = nullptr;

    protected:
        void processRows() override
        {
            *where = std::this_thread::get_id();
            RecordingThread::processRows();
        }
    };
    const int n = 3;
    const auto run = [n](QVector<QVector<int>>* rows, QVector<std::thread::id>* where) {
        *rows = QVector<QVector<int>>(n);
        *where = QVector<std::thread::id>(n);
        QVector<TwImageThread*> workers;
        for (int k = 0; k < n; ++k) {
            auto* worker = new Noting;
            worker->rows = &(*rows)[k];
            worker->where = &(*where)[k];
            workers.append(worker);
        }
        assignInterleavedRows(workers, 8, RowOrder::FirstWorkerFirst);
        return runImageThreads(workers, nullptr);
    };
    QVector<QVector<int>> serialRows;
    QVector<QVector<int>> poolRows;
    QVector<std::thread::id> serialWhere;
    QVector<std::thread::id> poolWhere;
    int serialResult = 1;
    int poolResult = 1;
    std::thread::id caller;
    std::thread thread([&] {
        caller = std::this_thread::get_id();
        {
            const TwSerialImageWork serial;
            serialResult = run(&serialRows, &serialWhere);
        }
        poolResult = run(&poolRows, &poolWhere);
    });
    thread.join();
    QCOMPARE(serialResult, 0);
    QCOMPARE(poolResult, 0);
    const QVector<QVector<int>> expected {{0, 3, 6}, {1, 4, 7}, {2, 5}};
    QCOMPARE(serialRows, expected);
    QCOMPARE(poolRows, expected);
    for (int k = 0; k < n; ++k) {
        QVERIFY(serialWhere[k] == caller);
        QVERIFY(poolWhere[k] != caller);
    }
    QCOMPARE(TwImageThread::runningWorkers(), 0);
}

void TestImageThread::poolFollowsAffinityMask()
{
    // A child confined to two processors (one on a one-processor machine) starts two workers and
    // two pool threads, however many processors the machine has.
    const QVector<int> allowed = allowedProcessors();
    QVERIFY(!allowed.isEmpty());
    const QVector<int> confined = allowed.mid(0, 2);
    const int expected = std::min(int(confined.size()), quotaOrUnbounded());
    QCOMPARE(runProbe(confined),
             QByteArray("0 ") + QByteArray::number(expected) + ' ' + QByteArray::number(expected));
    const QVector<int> single = {allowed.last()};
    QCOMPARE(runProbe(single), QByteArray("0 1 1"));
    // Unconfined it follows this process.
    const int all = std::min(int(allowed.size()), quotaOrUnbounded());
    QCOMPARE(runProbe({}),
             QByteArray("0 ") + QByteArray::number(all) + ' ' + QByteArray::number(all));
}

void TestImageThread::settingSetsThePool()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("image/threads"), 3);
        settings.sync();
    }
    // The setting wins over the affinity mask, in either direction.
    const QByteArray confined = runProbe(allowedProcessors().mid(0, 1));
    QSettings().remove(QStringLiteral("image/threads"));
    QCOMPARE(confined, QByteArray("0 3 3"));

    // In this process: a count set for the run, and back to the processors.
    setImageThreadCount(2);
    QCOMPARE(imageThreadCount(), 2);
    QVector<QVector<int>> rows;
    QCOMPARE(runImageThreads(makeWorkers(imageThreadCount(), rows), nullptr), 0);
    setImageThreadCount(0);
    QCOMPARE(imageThreadCount(), usableProcessorCount());
}

void TestImageThread::cgroupQuota_data()
{
    QTest::addColumn<QByteArray>("cgroup");
    QTest::addColumn<QByteArray>("mountInfo");
    QTest::addColumn<QStringList>("files");  // "path=contents"
    QTest::addColumn<int>("quota");

    const QByteArray v2Mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
    const QByteArray v1Mount =
        "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
        "35 32 0:32 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n";
    QTest::newRow("v2, 1.5 processors round up to 2")
        << QByteArray("0::/user.slice/app\n") << v2Mount
        << QStringList {"/sys/fs/cgroup/user.slice/app/cpu.max=150000 100000\n"} << 2;
    QTest::newRow("v2, no quota")
        << QByteArray("0::/user.slice/app\n") << v2Mount
        << QStringList {"/sys/fs/cgroup/user.slice/app/cpu.max=max 100000\n"} << 0;
    QTest::newRow("v2, the parent's quota is smaller")
        << QByteArray("0::/a/b\n") << v2Mount
        << QStringList {"/sys/fs/cgroup/a/b/cpu.max=400000 100000",
                        "/sys/fs/cgroup/a/cpu.max=200000 100000"}
        << 2;
    QTest::newRow("v1, quota of 3 processors")
        << QByteArray("4:memory:/x\n2:cpu,cpuacct:/docker/abc\n") << v1Mount
        << QStringList {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us=300000",
                        "/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us=100000"}
        << 3;
    QTest::newRow("v1, -1 is no quota")
        << QByteArray("2:cpu,cpuacct:/\n") << v1Mount
        << QStringList {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us=-1",
                        "/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us=100000"}
        << 0;
    QTest::newRow("v1 in a container: the mount's root is the container's cgroup")
        << QByteArray("2:cpu,cpuacct:/docker/abc\n")
        << QByteArray(
               "33 32 0:30 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu,cpuacct\n")
        << QStringList {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us=50000",
                        "/sys/fs/cgroup/cpu/cpu.cfs_period_us=100000"}
        << 1;
    QTest::newRow("no cgroup file system")
        << QByteArray("0::/\n") << QByteArray() << QStringList() << 0;
}

void TestImageThread::cgroupQuota()
{
    QFETCH(QByteArray, cgroup);
    QFETCH(QByteArray, mountInfo);
    QFETCH(QStringList, files);
    QFETCH(int, quota);
    QMap<QString, QByteArray> contents;
    for (const QString& file : files)
        contents.insert(file.section(QLatin1Char('='), 0, 0),
                        file.section(QLatin1Char('='), 1).toUtf8());
    QCOMPARE(cgroupCpuQuota(cgroup, mountInfo,
                            [&](const QString& path) { return contents.value(path); }),
             quota);
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], probeArgument) == 0)
        return threadCountProbe(argc, argv);
    QCoreApplication app(argc, argv);
    TestImageThread test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_imagethread.moc"
