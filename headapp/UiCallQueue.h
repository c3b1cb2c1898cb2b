// Calls from a worker thread to the user-interface thread. A worker puts a call into the queue
// under a std::mutex, and one queued call (without data of its own) drains the queue on the
// thread of the queue's QObject. The calls and what they captured thus change threads through a
// std::mutex, which the thread sanitiser follows; Qt's own event queue hands its events over
// through futexes it cannot see. The worker touches nothing of the widgets, not even a QPointer.
//
// Lifetime: the owner destroys the queue on the user-interface thread after its workers have
// ended; calls still queued then are dropped, and so is the pending drain (Qt removes the posted
// events of a QObject that goes).
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace vantormodular {

class CUiCallQueue : public QObject {
    Q_OBJECT

public:
    // The calls run on the thread of `context` (the queue's own thread when null).
    explicit CUiCallQueue(QObject* context = nullptr);

    // From any thread; never blocks on the user-interface thread.
    void Post(std::function<void()> call);
    // On the queue's thread: runs every call queued so far, in order.
    Q_INVOKABLE void Drain();

private:
    std::mutex m_mutex;  // guards m_calls
    std::deque<std::function<void()>> m_calls;
};

}  // namespace vantormodular
