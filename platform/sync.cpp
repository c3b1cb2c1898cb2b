#include "platform/sync.h"

#include <chrono>
#include <ctime>
#include <system_error>

namespace platform {

namespace {

std::atomic<uint64_t (*)()> g_tickSource{nullptr};
std::atomic<uint64_t> g_nextThreadId{1};

uint64_t MonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

}  // namespace

uint64_t TickCount()
{
    if (uint64_t (*source)() = g_tickSource.load(std::memory_order_acquire))
        return source();
    return MonotonicMs();
}

void SetTickSourceForTesting(uint64_t (*source)())
{
    g_tickSource.store(source, std::memory_order_release);
}

void SleepMs(uint32_t ms)
{
    // Sleep(0) gives the rest of the time slice away, which callers polling in a loop rely on.
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void YieldThread()
{
    std::this_thread::yield();
}

uint64_t CurrentThreadId()
{
    // Numbers are never reused, so a stale id stored by an ended thread never names a new one.
    thread_local const uint64_t id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
    return id;
}

// ---------------------------------------------------------------------------------------------
// Event

Event::Event(Mode mode, bool initiallySet) : m_mode(mode), m_signalled(initiallySet) {}

void Event::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    // All waiters re-check; for auto-reset only the first to get the mutex takes the signal.
    if (m_mode == ManualReset)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

void Event::Pulse()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = false;
        if (m_waiters == 0)
            return;  // nobody waits: the pulse is lost
        ++m_pulseGeneration;
        // Only threads that waited before this pulse may use a token (see Wait); never hand out
        // more tokens than there are waiters, so leftovers cannot release a later waiter.
        if (m_mode == AutoReset && m_pulseTokens < m_waiters)
            ++m_pulseTokens;
    }
    m_cv.notify_all();
}

bool Event::Wait(uint32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);

    // Takes a signal or a pulse meant for this waiter; false when there is none (yet).
    uint64_t seenGeneration = m_pulseGeneration;
    auto take = [&]() -> bool {
        if (m_signalled) {
            if (m_mode == AutoReset)
                m_signalled = false;
            return true;
        }
        if (m_pulseGeneration != seenGeneration) {
            if (m_mode == ManualReset)
                return true;  // a manual-reset pulse releases everybody who waited
            if (m_pulseTokens > 0) {
                --m_pulseTokens;
                return true;
            }
            // Another waiter took that pulse: wait for the next one.
            seenGeneration = m_pulseGeneration;
        }
        return false;
    };

    if (take())
        return true;
    if (timeoutMs == 0)
        return false;

    ++m_waiters;
    bool released = false;
    for (;;) {
        const bool timedOut = m_cv.wait_until(lock, deadline) == std::cv_status::timeout;
        if (take()) {
            released = true;
            break;
        }
        if (timedOut || std::chrono::steady_clock::now() >= deadline)
            break;
    }
    if (--m_waiters == 0)
        m_pulseTokens = 0;
    return released;
}

// ---------------------------------------------------------------------------------------------
// Thread

Thread::~Thread()
{
    Join();
}

bool Thread::Start(std::function<void()> body)
{
    if (m_thread.joinable())
        return false;
    auto running = std::make_shared<std::atomic<bool>>(true);
    try {
        m_thread = std::thread([running, body = std::move(body)]() {
            // Cleared however the body ends.
            struct Done {
                std::atomic<bool>& flag;
                ~Done() { flag.store(false, std::memory_order_release); }
            } done{*running};
            if (body)
                body();
        });
    } catch (const std::system_error&) {
        m_running.reset();
        return false;
    }
    m_running = std::move(running);
    return true;
}

void Thread::Join()
{
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // The thread ends its own object: joining would deadlock, so let it run out.
        m_thread.detach();
        return;
    }
    m_thread.join();
}

bool Thread::IsRunning() const
{
    return m_running && m_running->load(std::memory_order_acquire);
}

}  // namespace platform
