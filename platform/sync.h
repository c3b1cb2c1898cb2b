// Threads, events, critical sections and the millisecond tick of the head software.
#pragma once

#include "platform/export.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <atomic>
#include <memory>

namespace platform {

// Milliseconds of a monotonic clock: never goes backwards, unaffected by changes of the wall clock.
PLATFORM_EXPORT uint64_t TickCount();
// Pins the tick to a function of the caller's (tests that compare time-stamped output byte for
// byte); nullptr restores the real clock.
PLATFORM_EXPORT void SetTickSourceForTesting(uint64_t (*source)());

PLATFORM_EXPORT void SleepMs(uint32_t ms);
PLATFORM_EXPORT void YieldThread();
// A non-zero number that names the calling thread for as long as it runs.
PLATFORM_EXPORT uint64_t CurrentThreadId();

// Re-entrant for its owning thread, like the critical sections the bus code was written for.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CriticalSectionLock() { m_cs.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& m_cs;
};

class PLATFORM_EXPORT Event {
public:
    enum Mode { AutoReset, ManualReset };
    explicit Event(Mode mode, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Auto-reset: the event stays signalled until one waiter takes it. Manual-reset: until Reset.
    void Set();
    void Reset();
    // Releases the threads waiting right now (one of them for auto-reset) and leaves the event
    // clear; a pulse while nobody waits is lost.
    void Pulse();
    // True when signalled, false when the time ran out. Every wait has a bound.
    bool Wait(uint32_t timeoutMs);

private:
    const Mode m_mode;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled;
    uint64_t m_pulseGeneration = 0;   // bumped by every Pulse that found waiters
    uint32_t m_pulseTokens = 0;       // auto-reset pulse: how many waiters it may still release
    uint32_t m_waiters = 0;
};

// A text that one thread sets while another reads it (the last error of a port and its threads).
class SharedText {
public:
    std::string Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }
    void Set(std::string text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text = std::move(text);
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

// One operating-system thread, joined at the latest by the destructor.
class PLATFORM_EXPORT Thread {
public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when a thread started by this object has not been joined yet, or none can be created.
    bool Start(std::function<void()> body);
    // Waits for the thread to end; no-op when none was started. Never call from the thread itself.
    void Join();
    // Started and its body has not returned yet.
    bool IsRunning() const;

private:
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_running;
};

}  // namespace platform
