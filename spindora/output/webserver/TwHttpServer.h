// The local web server of the previews: HTTP/1.x on a TCP port of this machine. It serves files
// below registered folders and members of registered output packages (ZIP archives, .twpkg), each
// under its own 8-character prefix ("/kAFQmDzS/index.html"); "/" and every one-segment path answer
// an index of the prefixes, a folder answers a browsing page, the bare prefix of a package a
// player page. Request hooks (TwHttpServerHandler) may answer before the files are looked at.
//
// Design: event-driven on Qt's network classes, not one thread per connection. The server accepts
// on the thread it lives on (the GUI thread in the program) and hands each connection to one of a
// few worker threads (2 to 4), each running an event loop over many connections. So the number
// of threads is fixed whatever the clients do, an idle or slow client costs a socket and a small
// buffer instead of a thread, and a fresh request never waits behind idle ones: when the
// connection limit is reached the worker drops its longest-waiting connection that has not
// finished its request, or answers 503 when every connection is busy sending.
//
// Limits (TwHttpServerLimits): connections, the size and line count of a request header, the
// size of a body (Content-Length), the time a client has for its whole request, and the time a
// client may take without reading any of its answer. Files are sent in chunks as the client reads
// them, so an answer holds at most a few chunks in memory whatever the file size.
//
// Containment: a request reaches only files below a registered folder or members of a registered
// package. ".." segments (also percent-encoded) and backslashes are refused outright; the file's
// canonical path (symbolic links resolved) must equal the folder's canonical path or begin with it
// plus "/", so "site2" is never reached through "site" and no link leads out.
//
// Threads and locks: the registration calls (addBasePath, addPackage, addHandler, removeHandler)
// run on the server's thread; connections read the maps from the workers under m_mapMutex.
// Archives are shared pointers: a connection that reads a member keeps its archive alive through a
// new registration or a restart. Hooks are called under a shared lock of m_handlerMutex, which
// removeHandler takes exclusively, so a removed hook is no longer running when removeHandler
// returns. logMsg is always emitted on the server's thread: the workers queue their lines, and
// the queue is bounded. The destructor closes every connection and joins the workers.
#pragma once

#include "spindora/core/ZipArchive.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

class QTcpSocket;
class TwHttpServerHandler;
class TwHttpWorker;

struct TwHttpServerLimits {
    int maxConnections = 128;            // open connections over all workers
    int maxHeaderBytes = 16 * 1024;      // request line and header lines (431 above)
    int maxHeaderLines = 100;            // header lines (431 above)
    qint64 maxBodyBytes = qint64(1) << 20;   // declared Content-Length (413 above)
    int requestTimeoutMs = 15000;        // from the connection to the end of the request body
    int sendStallTimeoutMs = 30000;      // the client reads nothing of its answer for this long
    int lingerMs = 2000;                 // after the answer, waiting for the client to close
    int workerThreads = 0;               // 0: from the processor count, 2 to 4
};

class TwHttpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit TwHttpServer(QObject* parent = nullptr, const TwHttpServerLimits& limits = TwHttpServerLimits());
    ~TwHttpServer() override;

    const TwHttpServerLimits& limits() const { return m_limits; }

    // The 8-character prefix of a path: the first 8 characters of the URL-safe Base64 form
    // (RFC 4648, without padding) of the MD5 digest of the path's UTF-8 bytes, taken as given.
    static QString pathPrefix(const QString& path);

    // Registers a folder (an absolute path, kept as given) and returns its prefix; an empty
    // prefix and nothing registered for a relative or empty path. A folder registered already
    // under exactly this text keeps its prefix.
    QString addBasePath(const QString& folder);
    // Registers an output package (an absolute path ending in ".twpkg" or ".zip", in any case),
    // reading the whole archive now; returns its prefix, or an empty one for anything else. A
    // package registered again is read again under the same prefix. An archive that cannot be
    // read is registered all the same (its members are then missing) and the log says why.
    QString addPackage(const QString& file);

    // Prefix to registered path, in prefix order.
    QMap<QString, QString> basePaths() const;
    QString basePath(const QString& prefix) const;
    std::shared_ptr<const ZipArchive> package(const QString& prefix) const;

    // Hooks, asked in the order they were added; not owned.
    void addHandler(TwHttpServerHandler* handler);
    // Takes a hook out; waits until no connection runs it any more.
    void removeHandler(TwHttpServerHandler* handler);
    // Asks the hooks in order until one answers; false when none did.
    bool callHandlers(bool post, QTcpSocket* socket, const QString& path, QMap<QString, QString>& parameters);

    // The MIME type of a lower-case file suffix, empty for a suffix not in the table.
    static QByteArray mimeType(const QString& suffix);

    // How many of the wanted bytes may be sent now under the shared speed limit; all of them
    // when there is no limit. Any thread.
    qint64 throttle(qint64 wanted);

    // Open connections over all workers. Any thread.
    int connectionCount() const;
    // The worker threads (fixed for the server's life).
    int workerCount() const { return int(m_workers.size()); }

    // Queues a line for logMsg; any thread.
    void log(const QString& line);

public slots:
    // The shared send rate of all connections in kilobytes (1000 bytes) per second; 0: none.
    int speedLimit() const { return m_speedLimit.load(); }
    void setSpeedLimit(int kilobytesPerSecond);

signals:
    // One line for the user's log; emitted on the server's thread.
    void logMsg(const QString& line);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private slots:
    void flushLog();

private:
    TwHttpServerLimits m_limits;

    mutable std::mutex m_mapMutex;   // guards m_basePaths and m_packages
    QMap<QString, QString> m_basePaths;
    QMap<QString, std::shared_ptr<const ZipArchive>> m_packages;

    std::shared_mutex m_handlerMutex;   // shared while a hook runs, exclusive to change the list
    QList<TwHttpServerHandler*> m_handlers;

    std::atomic<int> m_speedLimit{0};
    std::mutex m_limiterMutex;   // guards m_lastSendTime and m_lastSendSet
    QElapsedTimer m_clock;
    qint64 m_lastSendTime = 0;
    bool m_lastSendSet = false;

    std::mutex m_logMutex;   // guards m_logLines and m_droppedLogLines
    QStringList m_logLines;
    int m_droppedLogLines = 0;
    std::atomic<bool> m_logFlushQueued{false};

    std::vector<std::unique_ptr<TwHttpWorker>> m_workers;
};
