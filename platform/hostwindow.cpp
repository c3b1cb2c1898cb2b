#include "platform/hostwindow.h"

#include "platform/liveset.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The live windows of the process. Never destroyed: windows that are static objects may end
// after every other static, and must still find it.
LiveSet& LiveWindows()
{
    static LiveSet* windows = new LiveSet;
    return *windows;
}

// The live windows in the order they were made. Never destroyed, like the set above.
struct WindowOrder {
    std::mutex mutex;
    std::vector<HostWindow*> windows;
};

WindowOrder& WindowsInOrder()
{
    static WindowOrder* order = new WindowOrder;
    return *order;
}

// Held while a post is delivered and while a window retires. Recursive: a window's Post may
// post again (to itself or another window). Never destroyed, like the sets above.
std::recursive_mutex& DeliveryMutex()
{
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

}  // namespace

HostWindow::HostWindow() = default;

void HostWindow::Enlist()
{
    std::lock_guard<std::recursive_mutex> delivery(DeliveryMutex());
    if (LiveWindows().Contains(this))
        return;
    LiveWindows().Add(this);
    WindowOrder& order = WindowsInOrder();
    std::lock_guard<std::mutex> lock(order.mutex);
    order.windows.push_back(this);
}

HostWindow::~HostWindow()
{
    Retire();
}

void HostWindow::Retire()
{
    std::lock_guard<std::recursive_mutex> delivery(DeliveryMutex());
    LiveWindows().Remove(this);
    WindowOrder& order = WindowsInOrder();
    std::lock_guard<std::mutex> lock(order.mutex);
    order.windows.erase(std::remove(order.windows.begin(), order.windows.end(), this), order.windows.end());
}

HostWindow* FirstHostWindow()
{
    WindowOrder& order = WindowsInOrder();
    std::lock_guard<std::mutex> lock(order.mutex);
    return order.windows.empty() ? nullptr : order.windows.front();
}

bool HostWindow::Post(uint32_t message, uint64_t wParam, int64_t lParam)
{
    HostMessage m;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    return Post(std::move(m));
}

bool IsHostWindow(const HostWindow* window)
{
    return window && LiveWindows().Contains(window);
}

bool PostToHostWindow(HostWindow* window, HostMessage message)
{
    if (!window)
        return false;
    std::lock_guard<std::recursive_mutex> delivery(DeliveryMutex());
    if (!LiveWindows().Contains(window))
        return false;
    return window->Post(std::move(message));
}

bool PostToHostWindow(HostWindow* window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    HostMessage m;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    return PostToHostWindow(window, std::move(m));
}

QueuedHostWindow::QueuedHostWindow()
{
    Enlist();
}

QueuedHostWindow::~QueuedHostWindow()
{
    Retire();
}

bool QueuedHostWindow::Post(HostMessage message)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.size() >= kCapacity)
            return false;  // the refused message (and its data) ends here
        m_queue.push_back(std::move(message));
    }
    m_cv.notify_one();
    return true;
}

bool QueuedHostWindow::Take(HostMessage& message, uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_queue.empty(); }))
        return false;
    message = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

size_t QueuedHostWindow::Pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

void QueuedHostWindow::Clear()
{
    std::deque<HostMessage> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_queue);
    }
}

}  // namespace platform
