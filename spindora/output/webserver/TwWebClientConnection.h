// One connection of the local web server (TwHttpServer.h), on its worker's thread: reads one
// request within the time limit, asks the hooks or answers from the registered folders and
// packages (waiting, within the same time limit, for a package that is still being read), sends the answer in chunks as the client reads it (paced by the shared speed limit),
// then closes its side and waits briefly for the client to close, so that an answer sent before
// the client finished sending is not cut off by a reset. One request per connection.
#pragma once

#include "spindora/output/webserver/TwHttpRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QFile;
class QTcpSocket;
class TwHttpServer;
class TwHttpWorker;

class TwWebClientConnection : public QObject {
    Q_OBJECT
public:
    // With reject set, the connection only answers 503 (the worker is full of busy connections).
    TwWebClientConnection(TwHttpServer* server, TwHttpWorker* worker, qintptr descriptor, bool reject,
                          QObject* parent);
    ~TwWebClientConnection() override;

    // Still waiting for (the rest of) its request.
    bool isReadingRequest() const { return m_phase == Reading; }
    // Closed and waiting to be deleted.
    bool isClosed() const { return m_phase == Done; }
    // Drops the connection at once.
    void abort();

    // The common header block of an answer.
    static QByteArray commonHeaders(bool cacheable);
    // A complete error answer (400, 403, 404, 413, 416, 431, 501, 503) as the server sends it.
    static QByteArray errorAnswer(int status, const QString& detail, bool withBody, qint64 fileSize = -1);

private slots:
    void readClient();
    void clientRead();
    void timedOut();
    void fillSocket();

private:
    enum Phase { Reading, WaitingForPackage, Sending, Lingering, Done };

    void dispatch();
    void sendFile(const QString& path, bool withBody, const TwByteRange& range);
    // Answers the request once the package it asks for has been read.
    void waitForPackage(const QString& path, bool withBody, const TwByteRange& range);
    void sendBytes(const QByteArray& header, const QByteArray& body, bool withBody);
    void sendError(int status, const QString& detail, bool withBody, qint64 fileSize = -1);
    void finishSending();
    void finish();
    void release();
    QString peer() const;

    TwHttpServer* const m_server;
    TwHttpWorker* const m_worker;
    QTcpSocket* m_socket = nullptr;
    TwHttpRequestParser m_parser;
    Phase m_phase = Reading;
    QTimer m_timer;        // request deadline, then send stall, then linger
    QTimer m_paceTimer;    // the next chunk under the speed limit
    QByteArray m_out;      // header and in-memory body still to hand to the socket
    int m_outOffset = 0;
    std::unique_ptr<QFile> m_file;
    qint64 m_fileRemaining = 0;
    qint64 m_drained = 0;     // bytes read and dropped after the answer
    bool m_continued = false;   // "100 Continue" sent
    // The request waiting for a package, and whether the server's news of packages reach us.
    QString m_waitPath;
    bool m_waitWithBody = false;
    TwByteRange m_waitRange;
    bool m_watchingPackages = false;
    bool m_counted = true;      // still in the worker's connection count
};
