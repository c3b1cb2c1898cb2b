#include "spindora/capture/TwWholePictureReader.h"

#include "spindora/core/TwProgress.h"

#include <QPointer>

#include <algorithm>
#include <system_error>

TwWholePictureReader::TwWholePictureReader(QObject* parent)
    : QObject(parent)
{
}

TwWholePictureReader::~TwWholePictureReader()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_requests.clear();
        m_cancelReading = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

quint64 TwWholePictureReader::read(const QString& path, const TwPictureProbe::WholeReadOptions& options)
{
    const quint64 id = ++m_lastId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back({id, path, options, m_beforeOpen});
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { serve(); });
            } catch (const std::system_error&) {
                // No thread to be had: the request waits, and the next read tries again.
            }
        }
    }
    m_wake.notify_one();
    return id;
}

void TwWholePictureReader::cancel(quint64 id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.erase(std::remove_if(m_requests.begin(), m_requests.end(), [id](const Request& r) { return r.id == id; }),
                     m_requests.end());
    m_answers.erase(std::remove_if(m_answers.begin(), m_answers.end(), [id](const Answer& a) { return a.id == id; }),
                    m_answers.end());
    if (m_reading == id)
        m_cancelReading = true;
}

void TwWholePictureReader::cancelAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    m_answers.clear();
    if (m_reading != 0)
        m_cancelReading = true;
}

void TwWholePictureReader::serve()
{
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_requests.empty(); });
            if (m_stopping)
                return;
            request = m_requests.front();
            m_requests.pop_front();
            m_reading = request.id;
            m_cancelReading = false;
        }
        TwCancelFlag progress(m_cancelReading);
        request.options.progress = &progress;
        if (request.beforeOpen)
            request.beforeOpen(request.path);
        Answer answer {request.id, request.path, TwPictureProbe::readWhole(request.path, request.options)};
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reading = 0;
        if (m_cancelReading || m_stopping)
            continue;
        m_answers.push_back(std::move(answer));
        if (!m_deliveryPosted) {
            m_deliveryPosted = true;
            // This object lives until the thread is joined: the call cannot outlive it, and one
            // still queued when it goes is dropped with it.
            QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
        }
    }
}

void TwWholePictureReader::deliver()
{
    std::deque<Answer> answers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        answers.swap(m_answers);
        m_deliveryPosted = false;
    }
    // A slot may delete the reader (with the sequence that owns it).
    const QPointer<TwWholePictureReader> alive(this);
    for (const Answer& answer : answers) {
        emit answered(answer);
        if (!alive)
            return;
    }
}
