// The worker frame of the threaded image operations: interleaved rows, the watch loop's
// progress sums, cancel and failure, and that no worker outlives its run.
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImageThread.h"

#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <stdexcept>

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

// Records its rows; optionally sleeps per row, fails or throws at a given row.
class RecordingThread : public TwImageThread {
public:
    RecordingThread() { liveWorkers.fetch_add(1); }
    ~RecordingThread() override { liveWorkers.fetch_sub(1); }

    QVector<int>* rows = nullptr;  // owned by the test, one vector per worker
    int sleepMs = 0;
    int failAt = -1;
    int throwAt = -1;

protected:
    void processRows() override
    {
        for (int y = firstRow; continueAt(y); y += rowStep) {
            if (y == failAt) {
                fail();
                continue;
            }
            if (y == throwAt)
                throw std::runtime_error("row failed");
            if (sleepMs > 0)
                QThread::msleep(ulong(sleepMs));
            rows->append(y);
            rowDone();
        }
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
    void interleavedRows_data();
    void interleavedRows();
    void progressAddsUpRows();
    void cancelStopsEveryWorker();
    void failureFailsTheRun_data();
    void failureFailsTheRun();
    void poolIsSharedAndSized();
    void operationInsideAWorker();
};

void TestImageThread::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName("tst_imagethread");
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
    assignInterleavedRows(threads, 200, RowOrder::FirstWorkerFirst);
    RecordingProgress progress;
    QCOMPARE(runImageThreads(threads, &progress), -1);
    QCOMPARE(progress.errors, QStringList {notEnoughMemoryText()});
    // The failing worker stopped at its failing row, the other one soon after.
    QCOMPARE(rows[1].last(), 19);
    QVERIFY(rows[0].size() < 100);
    QCOMPARE(TwImageThread::runningWorkers(), 0);
    QCOMPARE(liveWorkers.load(), 0);
}

void TestImageThread::poolIsSharedAndSized()
{
    QCOMPARE(&TwImageThreadPool::instance(), &TwImageThreadPool::instance());
    QVERIFY(imageThreadCount() >= 1);
    QCOMPARE(imageThreadCount(), std::max(1, QThread::idealThreadCount()));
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

QTEST_GUILESS_MAIN(TestImageThread)
#include "tst_imagethread.moc"
