#include "spindora/capture/TwWholePictureReader.h"

#include "spindora/core/TwProgress.h"

#include <QCryptographicHash>
#include <QFile>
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
        m_digestRequests.clear();
        m_cancelReading = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

namespace {

// The sample of a file of size bytes whose first bytes are head and whose last ones (after head) tail.
QByteArray sampleDigest(qint64 size, const QByteArray& head, const QByteArray& tail)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(size));
    hash.addData(head);
    hash.addData(tail);
    return hash.result();
}

} // namespace

QByteArray TwWholePictureReader::digestOfBytes(const QByteArray& bytes)
{
    const QByteArray head = bytes.left(int(kDigestSample));
    const qint64 tailAt = std::max(qint64(head.size()), qint64(bytes.size()) - kDigestSample);
    return sampleDigest(bytes.size(), head, bytes.mid(int(tailAt)));
}

TwWholePictureReader::Digest TwWholePictureReader::digestOf(const QString& path)
{
    Digest digest;
    digest.path = path;
    QFile file;
    QString reason;
    bool notAFile = false;
    bool noFile = false;
    if (!TwPictureProbe::openRegularFile(&file, path, &reason, &notAFile, &noFile)) {
        digest.unreadable = !notAFile && !noFile;
        return digest;
    }
    const TwFileIdentity before = TwFileIdentity::ofDescriptor(file.handle());
    if (!before.exists)
        return digest;
    const QByteArray head = file.read(kDigestSample);
    const qint64 tailAt = std::max(qint64(head.size()), before.size - kDigestSample);
    QByteArray tail;
    if (before.size > tailAt && file.seek(tailAt))
        tail = file.read(before.size - tailAt);
    // Written while it was read: the sample may mix two versions.
    const TwFileIdentity after = TwFileIdentity::ofDescriptor(file.handle());
    if (!after.sameStamps(before) || head.size() != std::min(before.size, kDigestSample)
        || tail.size() != before.size - tailAt) {
        digest.changing = after.exists;
        return digest;
    }
    digest.identity = before;
    digest.digest = sampleDigest(before.size, head, tail);
    return digest;
}

void TwWholePictureReader::startThread()
{
    if (m_thread.joinable())
        return;
    try {
        m_thread = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
        // No thread to be had: the request waits, and the next one tries again.
    }
}

quint64 TwWholePictureReader::read(const QString& path, const TwPictureProbe::WholeReadOptions& options)
{
    const quint64 id = ++m_lastId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back({id, path, options, m_beforeOpen});
        startThread();
    }
    m_wake.notify_one();
    return id;
}

quint64 TwWholePictureReader::digest(const QString& path)
{
    const quint64 id = ++m_lastId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_digestRequests.push_back({id, path, TwPictureProbe::WholeReadOptions(), m_beforeDigest, true});
        startThread();
    }
    m_wake.notify_one();
    return id;
}

void TwWholePictureReader::cancel(quint64 id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::deque<Request>* requests : {&m_requests, &m_digestRequests})
        requests->erase(std::remove_if(requests->begin(), requests->end(), [id](const Request& r) { return r.id == id; }),
                        requests->end());
    m_answers.erase(std::remove_if(m_answers.begin(), m_answers.end(), [id](const Answer& a) { return a.id == id; }),
                    m_answers.end());
    m_digests.erase(std::remove_if(m_digests.begin(), m_digests.end(), [id](const Digest& d) { return d.id == id; }),
                    m_digests.end());
    if (m_reading == id)
        m_cancelReading = true;
}

void TwWholePictureReader::cancelAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    m_digestRequests.clear();
    m_answers.clear();
    m_digests.clear();
    if (m_reading != 0)
        m_cancelReading = true;
}

void TwWholePictureReader::serve()
{
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_requests.empty() || !m_digestRequests.empty(); });
            if (m_stopping)
                return;
            std::deque<Request>& queue = m_requests.empty() ? m_digestRequests : m_requests;
            request = std::move(queue.front());
            queue.pop_front();
            m_reading = request.id;
            m_cancelReading = false;
        }
        Answer answer;
        Digest digest;
        if (request.digest) {
            if (request.beforeOpen)
                request.beforeOpen(request.path);
            digest = digestOf(request.path);
            digest.id = request.id;
        } else {
            TwCancelFlag progress(m_cancelReading);
            request.options.progress = &progress;
            if (request.beforeOpen)
                request.beforeOpen(request.path);
            answer = Answer {request.id, request.path, TwPictureProbe::readWhole(request.path, request.options)};
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reading = 0;
        if (m_cancelReading || m_stopping)
            continue;
        if (request.digest)
            m_digests.push_back(std::move(digest));
        else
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
    std::deque<Digest> digests;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        answers.swap(m_answers);
        digests.swap(m_digests);
        m_deliveryPosted = false;
    }
    // A slot may delete the reader (with the sequence that owns it).
    const QPointer<TwWholePictureReader> alive(this);
    for (const Answer& answer : answers) {
        emit answered(answer);
        if (!alive)
            return;
    }
    for (const Digest& digest : digests) {
        emit digested(digest);
        if (!alive)
            return;
    }
}
