// Reuse of large pixel buffers while a run of many pictures goes on.
//
// Why: the first write to a fresh page of memory makes the kernel find and clear a page. On some
// machines (virtual machines above all) that costs about 10 us a page, 300 ms for the 96 MB of one
// decoded 24-megapixel picture, against a few milliseconds to rewrite memory already in use. A
// chain that makes new full-size pictures for every cell would spend most of its time on that,
// however fast its loops are.
//
// How: while a TwPixelBufferReuse lives anywhere in the process, the pixel memory of an image that
// goes away is kept (idle) instead of being given back, and TwImage::create hands an idle buffer
// of exactly the size it asks for out again (a run keeps asking for the same few sizes: decoded,
// cropped, resized). Buffers below minimumBytes are never kept: the C heap serves them well.
//
// Bound: the buffers the pool knows of, in use and idle together, stay within the tile budget
// (TwTileCache::memoryHint, 256 KB units) as long as the pictures in use fit into it: idle
// buffers are given back, least recently kept first, before a new buffer would take the total
// past the budget, and a released buffer that does not fit is given back at once. So the pool
// never makes a run need more memory than the budget, and memory stays flat in the number of
// pictures. When the last TwPixelBufferReuse ends every idle buffer is given back: between runs
// the process holds what it would hold without the pool.
//
// Threads: every operation is safe from any thread; one mutex guards the lists and the counters
// and is never held while memory is allocated, freed or touched.
#pragma once

#include <QtGlobal>

#include <deque>
#include <mutex>

class TwPixelBufferPool {
public:
    // Buffers from this size on are counted and may be kept.
    static constexpr qint64 minimumBytes = qint64(1) << 20;

    static TwPixelBufferPool& instance();

    // Memory for bytes (> 0) of pixels, contents undefined: an idle buffer of exactly that size
    // when there is one, else new memory from the C heap. Null when there is no memory.
    uchar* acquire(qint64 bytes);
    // Gives back memory from acquire (of the same size); kept for reuse during a run (see above),
    // else freed. Null does nothing.
    void release(uchar* data, qint64 bytes);

    // The bound in bytes: the tile budget, or the value set for tests (> 0).
    qint64 budgetBytes() const;
    void setBudgetBytesForTesting(qint64 bytes);  // 0 restores the tile budget

    // Whether a run is going on (a TwPixelBufferReuse lives).
    bool isReusing() const;

    struct Statistics {
        qint64 reused = 0;      // acquisitions served from idle buffers
        qint64 allocated = 0;   // acquisitions of counted size served by the heap
        qint64 inUseBytes = 0;  // counted buffers handed out and not given back
        qint64 idleBytes = 0;   // buffers kept for reuse
        qint64 peakBytes = 0;   // highest inUseBytes + idleBytes since the last reset
        int idleBuffers = 0;
    };
    Statistics statistics() const;
    // Starts counting reused, allocated and peakBytes afresh (peak from what is held now).
    void resetStatistics();

    TwPixelBufferPool(const TwPixelBufferPool&) = delete;
    TwPixelBufferPool& operator=(const TwPixelBufferPool&) = delete;

private:
    friend class TwPixelBufferReuse;
    struct Idle {
        uchar* data;
        qint64 bytes;
    };

    // Never destroyed: images may be released during static destruction.
    TwPixelBufferPool() = default;
    ~TwPixelBufferPool() = delete;

    void beginRun();
    void endRun();
    // With m_mutex held: moves idle buffers (oldest first) into out until inUse + idle + extra
    // fits the budget or none is left.
    void trimLocked(qint64 extra, std::deque<Idle>& out);
    qint64 budgetLocked() const;
    void notePeakLocked();
    static void freeAll(std::deque<Idle>& buffers);

    mutable std::mutex m_mutex;
    std::deque<Idle> m_idle;  // oldest first
    int m_runs = 0;
    qint64 m_inUse = 0;
    qint64 m_idleBytes = 0;
    qint64 m_peak = 0;
    qint64 m_reused = 0;
    qint64 m_allocated = 0;
    qint64 m_budgetForTesting = 0;
};

// Keeps the pool reusing buffers for its lifetime (nesting and several threads allowed); the
// idle buffers are given back when the last one ends.
class TwPixelBufferReuse {
public:
    TwPixelBufferReuse() { TwPixelBufferPool::instance().beginRun(); }
    ~TwPixelBufferReuse() { TwPixelBufferPool::instance().endRun(); }
    TwPixelBufferReuse(const TwPixelBufferReuse&) = delete;
    TwPixelBufferReuse& operator=(const TwPixelBufferReuse&) = delete;
};
