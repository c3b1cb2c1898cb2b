// The workers of the threaded image operations and the one thread pool they run on.
//
// A threaded operation (scaled, fastScale, scaleImage, transform, unsharpMaskThreaded) cuts the
// destination's rows among one worker per core. Rows are interleaved, not cut into blocks: with
// n workers, worker k takes rows r, r + n, r + 2n, ... so that the load stays even without a
// scheduler. The operation then stays on the calling thread in runImageThreads, which every 50 ms
// adds up the workers' row counters into the caller's TwProgress, trims the tile memory and, on a
// cancel request or a failure, raises every worker's abort flag.
//
// Guarantees of runImageThreads:
// - a worker looks at its abort flag before every row, so a cancel stops all of them within one
//   row of work after the poll that sees it;
// - runImageThreads returns only after every worker has left its run(), and only then deletes
//   the workers: no worker outlives its operation, whatever the outcome;
// - rows are written whole or not at all, so a cancelled destination holds finished rows and
//   untouched ones (and every tile lock taken by a worker is given back).
#pragma once

#include "spindora/image/TwResampleFilter.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TwImage;
class TwImageThread;
class TwProgress;

// The single thread pool of the image engine: as many threads as imageThreadCount, started on
// first use (and more when the count grows) and joined at exit; only the image engine puts work
// on it. Work is taken in the order it was started. Every hand-over (a worker to a thread, a
// worker's end to its operation) goes through std::mutex, so that the thread sanitiser sees each
// of them.
class TwImageThreadPool {
public:
    static TwImageThreadPool& instance();

    // The threads started so far (0 before the first operation).
    int threadCount() const;
    // Queues the worker; a thread of the pool calls its run().
    void start(TwImageThread* worker);

    TwImageThreadPool(const TwImageThreadPool&) = delete;
    TwImageThreadPool& operator=(const TwImageThreadPool&) = delete;

private:
    TwImageThreadPool();
    ~TwImageThreadPool();
    void serve();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<TwImageThread*> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stopping = false;
};

// Counts the workers of one run down to zero; the operation waits on it.
class TwWorkerLatch {
public:
    explicit TwWorkerLatch(int count)
        : m_remaining(count)
    {
    }
    void countDown();
    // True when the count reached zero within ms milliseconds.
    bool waitFor(int ms);

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_remaining;
};

class TwImageThread {
public:
    TwImageThread();
    virtual ~TwImageThread();

    // Runs processRows and reports the end to the operation. Not to be overridden: the end
    // report must come last, after which the operation may delete the worker.
    void run();
    // Gives unused tile memory back: that of the source and of the destination.
    virtual void releaseMemory();

    // Resampling kernel of the setting "image/filter", chosen when the worker is made.
    ResampleKernel kernel = nullptr;
    float support = 0.0f;
    // Rows finished, read by the watch loop while the worker runs.
    std::atomic<int> rowsDone {0};
    int firstRow = 0;
    // The last row of the operation (destination height - 1).
    int lastRow = 0;
    // Distance between this worker's rows (the number of workers).
    int rowStep = 1;
    // Raised by the watch loop on a cancel or a failure; looked at before every row.
    std::atomic<bool> abortRequested {false};
    TwImage* source = nullptr;
    TwImage* destination = nullptr;

    // True once the worker met memory it could not get (a tile without memory, a swap file that
    // could not be read or written); the operation then fails.
    bool hasFailed() const { return m_failed.load(std::memory_order_acquire); }

    // Workers inside run() in the whole process, for tests and diagnostics.
    static int runningWorkers();

protected:
    // The worker's rows: firstRow, firstRow + rowStep, ... up to lastRow.
    virtual void processRows() = 0;
    // Whether to go on with row y: false after the last row, on an abort request or a failure.
    bool continueAt(int y) const
    {
        return y <= lastRow && !abortRequested.load(std::memory_order_relaxed)
               && !m_failed.load(std::memory_order_relaxed);
    }
    // Notes that memory or disk ran out; the worker stops at its next row.
    void fail() { m_failed.store(true, std::memory_order_release); }
    // Counts a finished row.
    void rowDone() { rowsDone.fetch_add(1, std::memory_order_relaxed); }

private:
    friend int runImageThreads(const QVector<TwImageThread*>&, TwProgress*, QVector<int>*);
    TwWorkerLatch* m_finished = nullptr;
    std::atomic<bool> m_failed {false};
    static std::atomic<int> s_running;
};

// Which worker starts at the top: the first one made (worker k starts at row k) or the last one
// (worker k starts at row n - 1 - k).
enum class RowOrder { FirstWorkerFirst, FirstWorkerLast };

// Gives workers their rows of a destination height rows high: rowStep n, lastRow height - 1 and
// the first rows in the given order.
void assignInterleavedRows(const QVector<TwImageThread*>& workers, int height, RowOrder order);

// Starts the workers on the pool and watches them as described above; takes ownership of them
// and deletes them before it returns. 0 when every worker finished, -1 when the run was
// cancelled or a worker failed (then the progress object, if any, got an error). With rowsDone,
// the final row count of every worker, in the order of workers.
[[nodiscard]] int runImageThreads(const QVector<TwImageThread*>& workers, TwProgress* progress,
                                  QVector<int>* rowsDone = nullptr);

class TwRowBandLocker;

// A worker that hands each of its rows to a function shared by all workers of the run, with a
// band locker over the run's source that belongs to this worker (the function enters the source
// rows it reads). The function answers false on a failure, which fails the run.
using TwRowFunction = std::function<bool(int y, TwRowBandLocker& sourceRows)>;

// Runs rowFunction for the rows 0 .. height - 1: on the pool's workers, rows interleaved, when
// pixels (the work's size) makes that worth it, else on the calling thread in order. 0 when every
// row was done, -1 when a row function failed.
[[nodiscard]] int runRows(int height, qint64 pixels, TwImage* source,
                          const TwRowFunction& rowFunction);
// The number of workers of every threaded operation, and of the pool's threads: the setting
// "image/threads" when it is above 0, else the processors this process may use (its affinity
// mask and its cgroup's CPU quota, TwProcessorCount.h), not the machine's processor count.
// Taken on first use and kept.
int imageThreadCount();
// The number of workers an operation whose rows do not depend on how they are split among
// workers makes: imageThreadCount, or 1 where the workers would run one after another on the
// calling thread (TwSerialImageWork, or an operation started from a worker), so that one worker
// takes the rows in order and reuses what its previous rows read.
int imageWorkerCount();
// Sets the count for the operations started from now on; 0 or less goes back to the setting or
// the processors (taken anew).
void setImageThreadCount(int count);

// While one lives, the threaded operations started on its thread run their workers on that
// thread, one after another, as they do on the pool's own threads (same rows per worker, so the
// same pixels). For callers that keep every core busy with whole pictures of their own, where the
// pool's hand-overs would only add waiting. Not to be nested across threads: it belongs to the
// thread that made it.
class TwSerialImageWork {
public:
    TwSerialImageWork();
    ~TwSerialImageWork();
    TwSerialImageWork(const TwSerialImageWork&) = delete;
    TwSerialImageWork& operator=(const TwSerialImageWork&) = delete;

private:
    bool m_previous;
};

// The text with which operations report memory or disk that ran out (the tile cache's).
QString notEnoughMemoryText();
