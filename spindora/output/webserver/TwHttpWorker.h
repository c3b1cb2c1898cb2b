// The worker threads of the local web server (TwHttpServer.h). Each worker is one std::thread
// running a Qt event loop over the connections handed to it; the loop's object and every
// connection live on that thread and are created and destroyed there.
//
// Hand-over: the server's thread appends descriptors to m_pending under m_mutex and wakes the loop
// through a queued call without arguments, so no data crosses threads outside that mutex. The
// destructor asks the loop to close every connection and to stop, and joins the thread.
#pragma once

#include <QObject>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class TwHttpServer;
class TwHttpWorkerLoop;
class TwWebClientConnection;

class TwHttpWorker {
public:
    TwHttpWorker(TwHttpServer* server, int maxConnections);
    ~TwHttpWorker();
    TwHttpWorker(const TwHttpWorker&) = delete;
    TwHttpWorker& operator=(const TwHttpWorker&) = delete;

    // Any thread: the connection goes to this worker, which owns the descriptor from now on.
    void addConnection(qintptr descriptor);
    // Open connections of this worker; any thread.
    int connectionCount() const { return m_count.load(); }

private:
    friend class TwHttpWorkerLoop;
    friend class TwWebClientConnection;
    void run();
    std::vector<qintptr> takePending();

    TwHttpServer* const m_server;
    const int m_maxConnections;
    std::atomic<int> m_count{0};

    std::mutex m_mutex;   // guards m_pending, m_loop and m_stopping
    std::condition_variable m_ready;
    std::vector<qintptr> m_pending;
    TwHttpWorkerLoop* m_loop = nullptr;
    bool m_stopping = false;
    std::thread m_thread;
};

class TwHttpWorkerLoop : public QObject {
    Q_OBJECT
public:
    TwHttpWorkerLoop(TwHttpWorker* worker, TwHttpServer* server);
    ~TwHttpWorkerLoop() override;

public slots:
    void takePending();
    void stop();

signals:
    void stopped();

private:
    void open(qintptr descriptor);

    TwHttpWorker* const m_worker;
    TwHttpServer* const m_server;
};
