// The thread behind a driver's periodic poll: started on demand, stopped and joined once for
// good (a stopped poll never starts again), and able to say whether its loop runs.
#pragma once

#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class CTrelixPollThread {
public:
    // Starts body on the thread unless it runs or the poll was stopped; a thread that has ended
    // is joined first.
    void Start(std::function<void()> body)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bStopping || m_thread.IsRunning())
            return;
        m_thread.Join();  // one that has ended, if any
        m_thread.Start(std::move(body));
    }

    // Ends the loop, joins the thread and keeps the poll from starting again.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bStopping = true;
        }
        m_evStop.Set();
        m_thread.Join();
    }

    // The loop, run on the thread: step every periodMs until Stop.
    void Run(uint32_t periodMs, const std::function<void()>& step)
    {
        m_nThreadId = platform::CurrentThreadId();
        while (!m_evStop.Wait(periodMs))
            step();
        m_nThreadId = 0;
    }

    // Whether the loop runs.
    bool IsRunning() const { return m_nThreadId != 0; }

private:
    std::mutex m_lock;  // guards starting and stopping the thread
    bool m_bStopping = false;
    platform::Event m_evStop{platform::Event::AutoReset};
    std::atomic<uint64_t> m_nThreadId{0};
    platform::Thread m_thread;
};
