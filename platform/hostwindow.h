// The host window: where the head libraries post their notifications. A message is queued and
// the poster never waits for the host to handle it.
#pragma once

#include "platform/export.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace platform {

// Message numbers the head libraries post; hosts switch on these exact values.
enum : uint32_t {
    WM_DEVICE_STATE = 32769,    // wParam bus id (255 = whole bus), lParam the state
    WM_PORT_RECV_ON = 32770,
    WM_PORT_RECV_OFF = 32771,
    WM_PORT_TRANS_ON = 32772,
    WM_PORT_TRANS_OFF = 32773,
    WM_DEVICE_DATA = 32774,     // wParam bus id, the bytes travel in HostMessage::data
    WM_CONTROL_STATUS = 32778,  // the control library's status word changed
};

struct HostMessage {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    // Bytes that travel with the message (device data). The message owns them: they are freed
    // with it, whether the host handles it, ignores it or the queue refuses it.
    std::vector<uint8_t> data;
};

class PLATFORM_EXPORT HostWindow {
public:
    HostWindow();
    virtual ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Hands the message over and returns at once; false when the window cannot take it.
    virtual bool Post(HostMessage message) = 0;
    bool Post(uint32_t message, uint64_t wParam, int64_t lParam);

protected:
    // Begins and ends the window's life as a host window. The constructor of every class that
    // implements Post calls Enlist last, when the object is whole; its destructor calls Retire
    // first, before its own members go. After Retire, PostToHostWindow no longer reaches the
    // window, and a post that was being delivered has ended. Both are idempotent.
    void Enlist();
    void Retire();
};

// The oldest live host window of the process (its main window, as a library that looks for the
// window of the process it runs in finds it), or null when there is none. The window may be
// destroyed by its owner at any time after the answer; check it with IsHostWindow before use.
PLATFORM_EXPORT HostWindow* FirstHostWindow();

// True while the pointer names a live HostWindow (a host handing over a stale or bogus window is
// refused). Never dereferences the pointer.
PLATFORM_EXPORT bool IsHostWindow(const HostWindow* window);

// Posts to the window when it is a live host window, in one step with that check, so a window
// that another thread destroys meanwhile is either posted to before its destruction begins or
// not at all. False when the window is not live or refused the message.
PLATFORM_EXPORT bool PostToHostWindow(HostWindow* window, HostMessage message);
PLATFORM_EXPORT bool PostToHostWindow(HostWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);

// A window backed by a bounded queue: for tests and for hosts without a user interface.
class PLATFORM_EXPORT QueuedHostWindow : public HostWindow {
public:
    // A full queue refuses further messages, as a desktop message queue does.
    static constexpr size_t kCapacity = 10000;

    QueuedHostWindow();
    ~QueuedHostWindow() override;

    bool Post(HostMessage message) override;
    using HostWindow::Post;

    // Takes the oldest message, waiting up to timeoutMs for one; false when none came.
    bool Take(HostMessage& message, uint32_t timeoutMs);
    size_t Pending() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<HostMessage> m_queue;
};

}  // namespace platform
