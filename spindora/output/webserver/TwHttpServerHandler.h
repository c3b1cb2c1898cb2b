// A request hook of the local web server (TwHttpServer::addHandler). The server asks its hooks, in
// the order they were added, before it looks for a file; the first hook that returns true has
// answered the request.
//
// A hook that answers writes a complete HTTP response (status line, headers, blank line, body) to
// the socket and returns true; one that returns false writes nothing. The path is the decoded
// request path ("/tt/ajax"); the map holds the request parameters: the query items of a GET or
// HEAD, the form fields of a POST body (application/x-www-form-urlencoded). handleGet serves GET
// and HEAD alike.
//
// Threads: hooks are called on one of the server's connection threads, several at once when
// several requests arrive together, and only for clients on this machine (loopback addresses).
// The socket belongs to that thread: write to it there, before returning. A hook should not block
// for long, since the other connections of its thread wait meanwhile, and it must never wait for
// the thread that removes it from the server (TwHttpServer::removeHandler waits for calls in
// progress).
#pragma once

#include <QMap>
#include <QString>

class QTcpSocket;

class TwHttpServerHandler {
public:
    virtual ~TwHttpServerHandler() = default;

    virtual bool handlePost(QTcpSocket* socket, const QString& path, QMap<QString, QString>& parameters)
    {
        (void)socket;
        (void)path;
        (void)parameters;
        return false;
    }
    virtual bool handleGet(QTcpSocket* socket, const QString& path, QMap<QString, QString>& parameters)
    {
        (void)socket;
        (void)path;
        (void)parameters;
        return false;
    }
};
