#include "headapp/UiCallQueue.h"

#include <QThread>

namespace vantormodular {

CUiCallQueue::CUiCallQueue(QObject* context)
{
    if (context)
        moveToThread(context->thread());
}

void CUiCallQueue::Post(std::function<void()> call)
{
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wasEmpty = m_calls.empty();
        m_calls.push_back(std::move(call));
    }
    // One drain takes everything queued until it runs. Named by string, so that Qt makes the
    // call event itself and no data of ours travels in it.
    if (wasEmpty)
        QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void CUiCallQueue::Drain()
{
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
    }
}

}  // namespace vantormodular
