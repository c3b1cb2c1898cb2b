#include "spindora/image/TwImageThread.h"

#include "spindora/core/TwProgress.h"
#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageRegion.h"
#include "spindora/image/TwImageSettings.h"
#include "spindora/image/TwProcessorCount.h"
#include "spindora/image/TwTileCache.h"

#include <QDebug>
#include <QElapsedTimer>

#include <chrono>

namespace {

// The watch loop's poll interval: bounds the delay of progress updates and of cancels.
constexpr int pollMilliseconds = 50;
// After a cancel the loop keeps waiting for running workers, saying so at this interval.
constexpr int stragglerReportMilliseconds = 30000;

// The pool exists before main, as the engine's other globals do (its threads start on first
// use).
const bool poolCreatedAtStartUp = (TwImageThreadPool::instance(), true);

// Set on the pool's own threads: an operation started from a worker runs its workers on that
// thread, since waiting for the pool from inside it could wait for ever.
thread_local bool onPoolThread = false;

}  // namespace

TwImageThreadPool& TwImageThreadPool::instance()
{
    Q_UNUSED(poolCreatedAtStartUp)
    static TwImageThreadPool pool;
    return pool;
}

TwImageThreadPool::TwImageThreadPool() = default;

int TwImageThreadPool::threadCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_threads.size());
}

TwImageThreadPool::~TwImageThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void TwImageThreadPool::start(TwImageThread* worker)
{
    const size_t wanted = size_t(imageThreadCount());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A smaller count later leaves the extra threads idle: operations start fewer workers.
        while (m_threads.size() < wanted)
            m_threads.emplace_back([this] { serve(); });
        m_queue.push_back(worker);
    }
    m_wake.notify_one();
}

void TwImageThreadPool::serve()
{
    onPoolThread = true;
    for (;;) {
        TwImageThread* worker = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;  // stopping, nothing left
            worker = m_queue.front();
            m_queue.pop_front();
        }
        worker->run();
    }
}

void TwWorkerLatch::countDown()
{
    // Notified with the mutex held: the waiter cannot return (and destroy the latch) before
    // this call has let go of it.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_remaining <= 0)
        m_done.notify_all();
}

bool TwWorkerLatch::waitFor(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_done.wait_for(lock, std::chrono::milliseconds(ms),
                           [this] { return m_remaining <= 0; });
}

namespace {

std::atomic<int> configuredThreadCount {0};

}  // namespace

int imageThreadCount()
{
    int count = configuredThreadCount.load(std::memory_order_relaxed);
    if (count > 0)
        return count;
    // Concurrent first calls may each work it out; they store the same number.
    count = imageSetting(QStringLiteral("image/threads"), 0).toInt();
    if (count <= 0)
        count = usableProcessorCount();
    count = std::max(1, count);
    configuredThreadCount.store(count, std::memory_order_relaxed);
    return count;
}

int imageWorkerCount()
{
    return onPoolThread ? 1 : imageThreadCount();
}

void setImageThreadCount(int count)
{
    configuredThreadCount.store(std::max(0, count), std::memory_order_relaxed);
}

TwSerialImageWork::TwSerialImageWork()
    : m_previous(onPoolThread)
{
    onPoolThread = true;
}

TwSerialImageWork::~TwSerialImageWork()
{
    onPoolThread = m_previous;
}

QString notEnoughMemoryText()
{
    return TwTileCache::failureMessage();
}

std::atomic<int> TwImageThread::s_running {0};

TwImageThread::TwImageThread()
{
    resampleFilter(resampleFilterSetting(), kernel, support);
}

TwImageThread::~TwImageThread() = default;

int TwImageThread::runningWorkers()
{
    return s_running.load(std::memory_order_acquire);
}

void TwImageThread::run()
{
    s_running.fetch_add(1, std::memory_order_acq_rel);
    try {
        processRows();
    } catch (const std::bad_alloc&) {
        fail();
    } catch (...) {
        // An exception must not end a pool thread (that would terminate the program); it fails
        // the run.
        qCWarning(lcImage) << "TwImageThread: worker stopped by an exception";
        fail();
    }
    s_running.fetch_sub(1, std::memory_order_acq_rel);
    // Last: once released, the operation may delete this worker.
    m_finished->countDown();
}

void TwImageThread::releaseMemory()
{
    if (source)
        source->releaseMemory();
    if (destination && destination != source)
        destination->releaseMemory();
}

void assignInterleavedRows(const QVector<TwImageThread*>& workers, int height, RowOrder order)
{
    const int n = workers.size();
    for (int k = 0; k < n; ++k) {
        TwImageThread* worker = workers[k];
        worker->rowStep = n;
        worker->lastRow = height - 1;
        worker->firstRow = order == RowOrder::FirstWorkerFirst ? k : n - 1 - k;
    }
}

int runImageThreads(const QVector<TwImageThread*>& workers, TwProgress* progress,
                    QVector<int>* rowsDone)
{
    if (workers.isEmpty())
        return 0;
    const int n = workers.size();
    TwWorkerLatch finished(n);
    for (TwImageThread* worker : workers)
        worker->m_finished = &finished;
    for (TwImageThread* worker : workers) {
        if (onPoolThread)
            worker->run();
        else
            TwImageThreadPool::instance().start(worker);
    }

    bool cancelled = false;
    bool failed = false;
    for (;;) {
        int sum = 0;
        for (const TwImageThread* worker : workers) {
            sum += worker->rowsDone.load(std::memory_order_relaxed);
            failed = failed || worker->hasFailed();
        }
        // The workers share their images, and the tile cache trims globally: once per poll.
        workers.first()->releaseMemory();
        if (progress) {
            progress->setValue(sum);
            cancelled = progress->isCancelled();
        }
        if (cancelled || failed)
            break;
        if (finished.waitFor(pollMilliseconds))
            break;
    }

    if (cancelled || failed) {
        for (TwImageThread* worker : workers)
            worker->abortRequested.store(true, std::memory_order_relaxed);
        // Every worker looks at its flag before each row, so this wait is one row long; it has
        // no deadline because a worker that is still running must not be deleted.
        QElapsedTimer waited;
        waited.start();
        while (!finished.waitFor(stragglerReportMilliseconds))
            qCWarning(lcImage) << "runImageThreads: still waiting for workers after" << waited.elapsed()
                       << "ms";
    }
    // A worker may have failed after the last poll.
    int sum = 0;
    if (rowsDone)
        rowsDone->clear();
    for (const TwImageThread* worker : workers) {
        failed = failed || worker->hasFailed();
        const int rows = worker->rowsDone.load(std::memory_order_relaxed);
        sum += rows;
        if (rowsDone)
            rowsDone->append(rows);
    }
    qDeleteAll(workers);
    if (progress && !cancelled && !failed)
        progress->setValue(sum);  // the last rows, finished after the last poll

    if (failed) {
        qCWarning(lcImage).noquote() << "runImageThreads:" << notEnoughMemoryText();
        if (progress)
            progress->error(notEnoughMemoryText());
        return -1;
    }
    return cancelled ? -1 : 0;
}

namespace {

// Below this many pixels a run of rows stays on the calling thread: handing it to the pool
// would cost more than it saves.
constexpr qint64 rowsOnPoolFromPixels = qint64(1) << 18;

class RowFunctionThread : public TwImageThread {
public:
    explicit RowFunctionThread(const TwRowFunction& rowFunction)
        : m_rowFunction(rowFunction)
    {
    }

protected:
    void processRows() override
    {
        TwRowBandLocker sourceRows(source);
        for (int y = firstRow; continueAt(y); y += rowStep) {
            if (!m_rowFunction(y, sourceRows)) {
                fail();
                break;
            }
            rowDone();
        }
    }

private:
    const TwRowFunction& m_rowFunction;
};

}  // namespace

int runRows(int height, qint64 pixels, TwImage* source, const TwRowFunction& rowFunction)
{
    if (height <= 0)
        return 0;
    const int n = std::min(imageThreadCount(), height);
    if (pixels < rowsOnPoolFromPixels || n <= 1) {
        TwRowBandLocker sourceRows(source);
        for (int y = 0; y < height; ++y) {
            if (!rowFunction(y, sourceRows))
                return -1;
        }
        return 0;
    }
    QVector<TwImageThread*> workers;
    for (int k = 0; k < n; ++k) {
        auto* worker = new RowFunctionThread(rowFunction);
        worker->source = source;
        workers.append(worker);
    }
    assignInterleavedRows(workers, height, RowOrder::FirstWorkerFirst);
    return runImageThreads(workers, nullptr);
}
