#include "spindora/output/webserver/TwHttpWorker.h"

#include "spindora/output/webserver/TwHttpServer.h"
#include "spindora/output/webserver/TwWebClientConnection.h"
#include "spindora/output/webserver/WebServerLogging.h"

#include <QEventLoop>

#include <unistd.h>

TwHttpWorker::TwHttpWorker(TwHttpServer* server, int maxConnections)
    : m_server(server), m_maxConnections(qMax(1, maxConnections))
{
    m_thread = std::thread([this] { run(); });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [this] { return m_loop != nullptr; });
}

TwHttpWorker::~TwHttpWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        QMetaObject::invokeMethod(m_loop, "stop", Qt::QueuedConnection);
    }
    m_thread.join();
    // Descriptors handed over after the loop stopped.
    for (qintptr descriptor : m_pending)
        ::close(int(descriptor));
}

void TwHttpWorker::addConnection(qintptr descriptor)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) {
        ::close(int(descriptor));
        return;
    }
    ++m_count;
    m_pending.push_back(descriptor);
    if (m_pending.size() == 1 && m_loop)
        QMetaObject::invokeMethod(m_loop, "takePending", Qt::QueuedConnection);
}

std::vector<qintptr> TwHttpWorker::takePending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<qintptr> pending;
    pending.swap(m_pending);
    return pending;
}

void TwHttpWorker::run()
{
    QEventLoop loop;
    auto* loopObject = new TwHttpWorkerLoop(this, m_server);
    QObject::connect(loopObject, &TwHttpWorkerLoop::stopped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loop = loopObject;
    }
    m_ready.notify_all();
    loop.exec();
    {
        // The last call into the loop object from another thread (the stop request, made under
        // the mutex) is over once the mutex is ours.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loop = nullptr;
    }
    // Connections are deleted here, on their own thread.
    delete loopObject;
}

TwHttpWorkerLoop::TwHttpWorkerLoop(TwHttpWorker* worker, TwHttpServer* server) : m_worker(worker), m_server(server) {}

TwHttpWorkerLoop::~TwHttpWorkerLoop()
{
    // Children (the connections) go with the loop object; each counts itself out.
}

void TwHttpWorkerLoop::takePending()
{
    for (qintptr descriptor : m_worker->takePending())
        open(descriptor);
}

void TwHttpWorkerLoop::open(qintptr descriptor)
{
    // The connections still open here, and the one that has waited longest for its request.
    int live = 0;
    TwWebClientConnection* oldestWaiting = nullptr;
    for (QObject* child : children()) {
        auto* connection = qobject_cast<TwWebClientConnection*>(child);
        if (!connection || connection->isClosed())
            continue;
        ++live;
        if (!oldestWaiting && connection->isReadingRequest())
            oldestWaiting = connection;
    }
    bool reject = false;
    if (live >= m_worker->m_maxConnections) {
        // Make room by dropping the connection that has waited longest for its request; when
        // every connection is busy answering, this one is told to come back later, and beyond
        // a quarter more it is closed at once.
        if (oldestWaiting) {
            qCDebug(lcWebServer) << "connection limit reached: dropping a waiting connection";
            oldestWaiting->abort();
        } else if (live >= m_worker->m_maxConnections + m_worker->m_maxConnections / 4) {
            ::close(int(descriptor));
            --m_worker->m_count;
            return;
        } else {
            reject = true;
        }
    }
    new TwWebClientConnection(m_server, m_worker, descriptor, reject, this);
}

void TwHttpWorkerLoop::stop()
{
    const QObjectList connections = children();
    for (QObject* child : connections)
        delete child;
    emit stopped();
}
