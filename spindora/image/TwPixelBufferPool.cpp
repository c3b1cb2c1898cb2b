/*
 * Hands out large pixel buffers and, while a run is open, keeps returned ones to hand out again.
 * acquire searches the idle list first, otherwise makes room with trimLocked and allocates;
 * release moves a buffer from the in-use count to the idle list if the budget has room. Buffers to
 * be freed are gathered in a local list under the mutex and freed once it is released. beginRun
 * and endRun count the open runs, and the last endRun empties the idle list.
 */
#include "spindora/image/TwPixelBufferPool.h"

#include "spindora/image/TwTileCache.h"

#include <algorithm>
#include <cstdlib>

TwPixelBufferPool& TwPixelBufferPool::instance()
{
    static TwPixelBufferPool* pool = new TwPixelBufferPool;
    return *pool;
}

qint64 TwPixelBufferPool::budgetLocked() const
{
    if (m_budgetForTesting > 0)
        return m_budgetForTesting;
    // A hint of 4 gives 4 << 18 = 1048576 bytes; widening to qint64 before the shift keeps a large
    // hint from overflowing.
    return qint64(TwTileCache::instance().memoryHint()) << 18;  // 256 KB units
}

qint64 TwPixelBufferPool::budgetBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return budgetLocked();
}

void TwPixelBufferPool::setBudgetBytesForTesting(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_budgetForTesting = std::max<qint64>(0, bytes);
}

bool TwPixelBufferPool::isReusing() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_runs > 0;
}

// Needed just after a new allocation: reuse and release move bytes between the two counts without
// raising their sum.
void TwPixelBufferPool::notePeakLocked()
{
    m_peak = std::max(m_peak, m_inUse + m_idleBytes);
}

void TwPixelBufferPool::trimLocked(qint64 extra, std::deque<Idle>& out)
{
    const qint64 budget = budgetLocked();
    // extra is what the caller is about to add. With a budget of 100, 60 in use, three idle
    // buffers of 10 and extra 20, one buffer goes: 60 + 20 + 20 fits.
    while (!m_idle.empty() && m_inUse + m_idleBytes + extra > budget) {
        out.push_back(m_idle.front());
        m_idleBytes -= m_idle.front().bytes;
        m_idle.pop_front();
    }
}

void TwPixelBufferPool::freeAll(std::deque<Idle>& buffers)
{
    for (const Idle& buffer : buffers)
        std::free(buffer.data);
    buffers.clear();
}

uchar* TwPixelBufferPool::acquire(qint64 bytes)
{
    if (bytes <= 0)
        return nullptr;
    // Small buffers bypass the list and the counters; release makes the same test, so it must be
    // given the size passed here.
    if (bytes < minimumBytes)
        return static_cast<uchar*>(std::malloc(size_t(bytes)));

    std::deque<Idle> given;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The most recently kept buffer of the size: its pages are the likeliest still cached.
        for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it) {
            if (it->bytes != bytes)
                continue;
            uchar* data = it->data;
            // A reverse iterator's base lies one past its element, hence the step with next before
            // erasing.
            m_idle.erase(std::next(it).base());
            m_idleBytes -= bytes;
            m_inUse += bytes;
            ++m_reused;
            return data;
        }
        // New memory: idle buffers of other sizes make room for it first.
        trimLocked(bytes, given);
    }
    freeAll(given);
    uchar* data = static_cast<uchar*>(std::malloc(size_t(bytes)));
    // Counted after malloc succeeds, so a failure leaves the counters as they were.
    if (data) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inUse += bytes;
        ++m_allocated;
        notePeakLocked();
    }
    return data;
}

void TwPixelBufferPool::release(uchar* data, qint64 bytes)
{
    if (!data)
        return;
    if (bytes < minimumBytes) {
        std::free(data);
        return;
    }
    std::deque<Idle> given;
    bool kept = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taken off first, since trimLocked gets bytes as extra and would otherwise count this
        // buffer twice.
        m_inUse -= bytes;
        if (m_runs > 0) {
            // Keeping it adds nothing to what is held; only a total already past the budget
            // (pictures in use larger than it) makes older idle buffers, or this one, go.
            trimLocked(bytes, given);
            if (m_inUse + m_idleBytes + bytes <= budgetLocked()) {
                m_idle.push_back(Idle {data, bytes});
                m_idleBytes += bytes;
                kept = true;
            }
        }
    }
    freeAll(given);
    if (!kept)
        std::free(data);
}

void TwPixelBufferPool::beginRun()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_runs;
}

void TwPixelBufferPool::endRun()
{
    std::deque<Idle> given;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // While another run is open, its idle buffers stay.
        if (--m_runs > 0)
            return;
        m_runs = 0;
        given.swap(m_idle);
        m_idleBytes = 0;
    }
    freeAll(given);
}

TwPixelBufferPool::Statistics TwPixelBufferPool::statistics() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Statistics s;
    s.reused = m_reused;
    s.allocated = m_allocated;
    s.inUseBytes = m_inUse;
    s.idleBytes = m_idleBytes;
    s.peakBytes = m_peak;
    s.idleBuffers = int(m_idle.size());
    return s;
}

void TwPixelBufferPool::resetStatistics()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reused = 0;
    m_allocated = 0;
    m_peak = m_inUse + m_idleBytes;
}
