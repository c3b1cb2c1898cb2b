/*
 * Takes one HTTP request from a raw socket descriptor to a closed connection, driven by socket
 * signals and two timers on the worker's event loop. m_phase is the state all slots share and
 * decides what a signal may do: readClient() feeds the parser while Reading, dispatch() picks a
 * hook, package or folder, fillSocket() hands over m_out and then m_file while Sending, and
 * finishSending() moves on to Lingering. Error answers bypass fillSocket() and go straight to the
 * socket. Done is final: later signals find nothing to do, and the object is deleted through the
 * event loop.
 */
#include "spindora/output/webserver/TwWebClientConnection.h"

#include "spindora/output/webserver/TwHttpServer.h"
#include "spindora/output/webserver/TwHttpWorker.h"
#include "spindora/output/webserver/TwWebServerPages.h"
#include "spindora/output/webserver/WebServerLogging.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <sys/socket.h>

namespace {

// Chunks handed to the socket, and the amount kept waiting in it: enough for full speed on the
// loopback, small enough that many slow readers hold little memory.
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kLowWater = 64 * 1024;
// What a client may still send after its answer before the connection is simply dropped.
constexpr qint64 kMaxDrain = 1 << 20;

const char kHtmlType[] = "Content-Type: text/html; charset=\"utf-8\"\r\n";

const char* reasonPhrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    }
    // A status without a case still gets a phrase, so the status line stays complete whatever
    // number the parser reports.
    return "Error";
}

QByteArray typeLine(const QString& suffix)
{
    // HTML is taken out before the lookup so that its line carries the charset; a suffix unknown
    // to the server falls back to a plain byte stream.
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return kHtmlType;
    const QByteArray type = TwHttpServer::mimeType(suffix);
    return "Content-Type: " + (type.isEmpty() ? QByteArray("application/octet-stream") : type) + "\r\n";
}

// Decided by the type, not by a list of suffixes: image types may be kept for the two minutes set
// in commonHeaders(), anything else has to be revalidated.
bool isCacheable(const QString& suffix)
{
    return TwHttpServer::mimeType(suffix).startsWith("image");
}

QString suffixOf(const QString& name)
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the last slash, or a dot in a folder name would count: "tiles/A.JPG"
    // gives "jpg", "a.b/readme" gives an empty suffix. With neither character both positions are
    // -1 and the result is empty too.
    return dot > slash ? name.mid(dot + 1).toLower() : QString();
}

// The status line and length lines of a body of size bytes, whole or in range.
QByteArray lengthLines(int rangeResult, qint64 start, qint64 end, qint64 size)
{
    // Both ends of a range are inclusive, hence the + 1: start 0 and end 99 of 1000 bytes give
    // "bytes 0-99/1000" and a length of 100.
    if (rangeResult > 0)
        return "Content-Range: bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) + '/'
               + QByteArray::number(size) + "\r\nContent-Length: " + QByteArray::number(end - start + 1) + "\r\n";
    return "Content-Length: " + QByteArray::number(size) + "\r\n";
}

QByteArray statusLine(int rangeResult)
{
    return rangeResult > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 Ok\r\n";
}

} // namespace

// Adopts the descriptor and starts the request deadline. m_counted starts out true, so the
// worker's count must already include this connection: nothing here adds to it, while release()
// takes one off.
TwWebClientConnection::TwWebClientConnection(TwHttpServer* server, TwHttpWorker* worker, qintptr descriptor,
                                             bool reject, QObject* parent)
    : QObject(parent), m_server(server), m_worker(worker)
{
    const TwHttpServerLimits& limits = server->limits();
    TwHttpRequestParser::Limits parserLimits;
    parserLimits.maxHeaderBytes = limits.maxHeaderBytes;
    parserLimits.maxHeaderLines = limits.maxHeaderLines;
    parserLimits.maxBodyBytes = limits.maxBodyBytes;
    m_parser = TwHttpRequestParser(parserLimits);

    m_socket = new QTcpSocket(this);
    m_timer.setSingleShot(true);
    m_paceTimer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TwWebClientConnection::timedOut);
    connect(&m_paceTimer, &QTimer::timeout, this, &TwWebClientConnection::fillSocket);
    // With no usable socket the phase goes straight to Done, so isClosed() holds at once. Deletion
    // is queued because the caller is still constructing the object, and the destructor then gives
    // back the place in the count.
    if (!m_socket->setSocketDescriptor(descriptor)) {
        m_phase = Done;
        QMetaObject::invokeMethod(this, "deleteLater", Qt::QueuedConnection);
        return;
    }
    // What a client sends beyond its request waits in the kernel, not in our memory.
    m_socket->setReadBufferSize(kChunk);
    // Connected before the reject branch, because even a refused client goes through the linger
    // phase, which depends on these signals.
    connect(m_socket, &QTcpSocket::readyRead, this, &TwWebClientConnection::readClient);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TwWebClientConnection::clientRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &TwWebClientConnection::finish);
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                // The client closing its side is no error: the answer may still go out. Qt has
                // closed the socket by now, so a client that stops in the middle of its request
                // cannot be answered any more.
                if (error != QAbstractSocket::RemoteHostClosedError || m_phase == Reading)
                    finish();
            });
    // A refused connection never enters the parser: sendError() moves it past Reading, so what the
    // client sends is merely drained.
    if (reject) {
        sendError(503, QString(), true);
        return;
    }
    m_timer.start(limits.requestTimeoutMs);
    // Bytes may have arrived before the socket was made.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, "readClient", Qt::QueuedConnection);
}

TwWebClientConnection::~TwWebClientConnection()
{
    release();
}

// Reached from abort(), finish() and the destructor; m_counted makes sure that the worker's count
// goes down once per connection, however many of them run.
void TwWebClientConnection::release()
{
    // Counted out as soon as it is closed, not when it is deleted later: a burst of new
    // connections that evicts waiting ones must see the room it made.
    if (m_counted) {
        m_counted = false;
        --m_worker->m_count;
    }
}

void TwWebClientConnection::abort()
{
    if (m_phase == Done)
        return;
    // Set before the socket is aborted: the disconnected signal this can raise leads to finish(),
    // which then returns at once.
    m_phase = Done;
    m_timer.stop();
    m_paceTimer.stop();
    m_socket->abort();
    release();
    // Deferred, since abort() can be called from within a slot of this object or a signal of its
    // socket, which still use both after it returns.
    deleteLater();
}

QString TwWebClientConnection::peer() const
{
    return m_socket->peerAddress().toString();
}

void TwWebClientConnection::readClient()
{
    if (m_phase == Lingering) {
        // The answer is out; what the client still sends is read and dropped until it closes.
        m_drained += m_socket->readAll().size();
        if (m_drained > kMaxDrain)
            abort();
        return;
    }
    // While an answer is being prepared or sent, further bytes stay unread; finishSending() picks
    // them up later.
    if (m_phase != Reading)
        return;
    const QByteArray bytes = m_socket->readAll();
    // The parser keeps its state between calls, so a request may arrive in pieces of any size;
    // this slot runs again for each until the state is Complete or Failed.
    const TwHttpRequestParser::State state = m_parser.feed(bytes);
    if (state == TwHttpRequestParser::Failed) {
        m_server->log(peer() + QStringLiteral(" - bad request (%1)").arg(m_parser.errorStatus()));
        sendError(m_parser.errorStatus(), QString(), true);
        return;
    }
    // A client that sent "Expect: 100-continue" may hold its body back until it is told to go on.
    // ReadingBody can be seen after several reads, so m_continued keeps the interim answer from
    // going out twice.
    if (state == TwHttpRequestParser::ReadingBody && m_parser.request().version == "HTTP/1.1") {
        for (const auto& header : m_parser.request().headers)
            if (header.first.toLower() == "expect" && header.second.toLower() == "100-continue"
                && !m_continued) {
                m_continued = true;
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
    }
    if (state == TwHttpRequestParser::Complete)
        dispatch();
}

void TwWebClientConnection::dispatch()
{
    // The request deadline ends here; waiting for a package and sending start the same timer again
    // with their own limits.
    m_timer.stop();
    m_phase = Sending;
    const TwHttpRequest& request = m_parser.request();
    QString path;
    // HEAD gets the same status and headers as GET but no body, here as in the file answers.
    if (!TwHttpRequestParser::decodePath(request.rawPath, &path)) {
        m_server->log(peer() + QStringLiteral(" - bad request (400)"));
        sendError(400, QString(), request.method != "HEAD");
        return;
    }
    // Hooks answer only clients on this machine.
    const bool local = m_socket->peerAddress().isLoopback();
    if (request.method == "POST") {
        QMap<QString, QString> parameters = TwHttpRequestParser::decodeForm(request.body);
        // The hook is given the socket itself and writes its answer there, so after true only the
        // closing steps remain. For a client elsewhere the check of local comes first and the
        // hooks are not called.
        if (local && m_server->callHandlers(true, m_socket, path, parameters)) {
            finishSending();
            return;
        }
        m_server->log(peer() + QStringLiteral(" - POST ") + path + QStringLiteral(" not found"));
        sendError(404, path, true);
        return;
    }
    QMap<QString, QString> parameters = TwHttpRequestParser::decodeQuery(request.query);
    if (local && m_server->callHandlers(false, m_socket, path, parameters)) {
        finishSending();
        return;
    }
    // Reached by whatever is not POST; a method other than GET gets the headers without the body.
    sendFile(path, request.method == "GET", TwByteRange::parse(request.range));
}

// Returns header lines without a status line before them or the blank line after them; the caller
// adds both. The connection is announced as closing because one request is served per connection.
QByteArray TwWebClientConnection::commonHeaders(bool cacheable)
{
    QByteArray headers = "Server: Tarnwell Software - local test server\r\n";
    if (cacheable)
        headers += "Cache-Control: max-age=120, must-revalidate\r\n";
    else
        headers += "Cache-Control: no-cache, must-revalidate\r\nExpires: Fri, 01 Jan 2010 00:00:00 GMT\r\n";
    headers += "Accept-Ranges: bytes\r\n";
    headers += "Connection: close\r\n";
    return headers;
}

QByteArray TwWebClientConnection::errorAnswer(int status, const QString& detail, bool withBody, qint64 fileSize)
{
    QByteArray head;
    QByteArray body;
    // The 403 and 404 answers carry no Content-Length: their body ends where the connection
    // closes.
    if (status == 403) {
        head = "HTTP/1.0 403 Forbidden\r\nConnection: close\r\n";
        head += kHtmlType;
        body = "<html><body><pre>\n403 Forbidden\n";
        if (!detail.isEmpty()) {
            body += "unknown prefix '" + detail.toHtmlEscaped().toUtf8() + "'\n";
            body += "</ br>\n";
        }
        body += "<a href='/'>go to index</a>\n</pre></body></html>\n";
    } else if (status == 404) {
        head = "HTTP/1.0 404 Not Found\r\nConnection: close\r\n";
        head += "Content-Type: text/plain; charset=\"utf-8\"\r\n";
        body = "File not found: " + detail.toUtf8() + "\n";
    } else {
        head = "HTTP/1.0 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\nConnection: close\r\n";
        if (status == 416 && fileSize >= 0)
            head += "Content-Range: bytes */" + QByteArray::number(fileSize) + "\r\n";
        head += "Content-Type: text/plain; charset=\"utf-8\"\r\n";
        body = QByteArray::number(status) + ' ' + reasonPhrase(status) + '\n';
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    // The blank line goes out even without a body, as it ends the header; a Content-Length written
    // above then still gives the size the body would have had.
    return head + "\r\n" + (withBody ? body : QByteArray());
}

// Can be called from any phase with an open socket. It sets Sending itself and leaves the
// connection Lingering, so callers must return afterwards and write nothing more.
void TwWebClientConnection::sendError(int status, const QString& detail, bool withBody, qint64 fileSize)
{
    m_timer.stop();
    m_phase = Sending;
    // Errors go out at once, not through the speed limit.
    m_socket->write(errorAnswer(status, detail, withBody, fileSize));
    finishSending();
}

void TwWebClientConnection::sendBytes(const QByteArray& header, const QByteArray& body, bool withBody)
{
    // Header and body share one buffer and pass the speed limit together. If sendFile() has set
    // m_file, its bytes follow once this buffer is empty.
    m_out = withBody ? header + body : header;
    m_outOffset = 0;
    fillSocket();
}

// Resolves the path in a fixed order: list of prefixes, package, folder. "/pano/tiles/a.jpg"
// splits into prefix "pano" and rest "tiles/a.jpg"; "/pano" has no second slash and gets the list
// of prefixes. It may run several times for one request while a package loads, so it must send
// nothing before that is settled.
void TwWebClientConnection::sendFile(const QString& path, bool withBody, const TwByteRange& range)
{
    const QString who = peer();
    const bool localPeer = m_socket->peerAddress().isLoopback();
    const int second = path.indexOf(QLatin1Char('/'), 1);
    if (second < 0) {
        sendBytes("HTTP/1.1 200 Ok\r\n" + commonHeaders(false) + kHtmlType + "\r\n",
                  TwWebServerPages::indexPage(QString(), QString(), m_server->basePaths(), localPeer), withBody);
        return;
    }
    const QString prefix = path.mid(1, second - 1);
    const QString rest = path.mid(second + 1);

    // No way up and no other separator, whatever the files below look like.
    const QStringList segments = rest.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        // Compared by whole segment: "a/../b" is refused, while a name such as "a..b" passes.
        if (segment == QLatin1String("..") || segment.contains(QLatin1Char('\\'))) {
            m_server->log(who + QStringLiteral(" - GET ") + rest + QStringLiteral(" not found"));
            sendError(403, QString(), withBody);
            return;
        }
    }

    bool loading = false;
    // Packages are asked before folders, so a package wins over a folder registered under the same
    // prefix.
    const std::shared_ptr<const ZipArchive> archive = m_server->package(prefix, &loading);
    if (loading) {
        waitForPackage(path, withBody, range);
        return;
    }
    if (archive) {
        if (rest.isEmpty()) {
            sendBytes("HTTP/1.1 200 Ok\r\n" + commonHeaders(false) + kHtmlType + "\r\n",
                      TwWebServerPages::packagePlayerPage(archive.get()), withBody);
            return;
        }
        // A trailing slash names a folder, which has no data to send, so it is treated as not
        // found without a lookup.
        const int index = rest.endsWith(QLatin1Char('/')) ? -1 : archive->indexOf(rest);
        if (index < 0) {
            m_server->log(who + QStringLiteral(" - GET ") + path + QStringLiteral(" not found"));
            sendError(404, rest, withBody);
            return;
        }
        // Shares the archive's bytes; the copy keeps them alive however long the send takes.
        const QByteArray data = archive->fileData(index);
        qint64 start = 0;
        qint64 end = data.size() - 1;
        // Below zero the range cannot be met, above zero it is a part, and zero means the whole
        // body. For empty data end is preset to -1, which makes the length 0.
        const int rangeResult = range.resolve(data.size(), &start, &end);
        if (rangeResult < 0) {
            sendError(416, QString(), withBody, data.size());
            return;
        }
        const QString suffix = suffixOf(rest);
        m_server->log(who + QStringLiteral(" - GET ") + path + QStringLiteral(" --> ") + rest);
        sendBytes(statusLine(rangeResult) + commonHeaders(isCacheable(suffix)) + typeLine(suffix)
                      + lengthLines(rangeResult, start, end, data.size()) + "\r\n",
                  rangeResult > 0 ? data.mid(int(start), int(end - start + 1)) : data, withBody);
        return;
    }

    // An empty base means that the prefix is not registered; the 403 page then names it.
    const QString base = m_server->basePath(prefix);
    if (base.isEmpty()) {
        m_server->log(who + QStringLiteral(" - GET ") + rest + QStringLiteral(" not found"));
        sendError(403, prefix, withBody);
        return;
    }
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    QStringList parts;
    // Empty and "." segments are dropped, so "a//./b.jpg" becomes "a/b.jpg"; ".." was refused
    // above.
    for (const QString& segment : segments)
        if (!segment.isEmpty() && segment != QLatin1String("."))
            parts << segment;
    const QString local = parts.isEmpty() ? canonicalBase : canonicalBase + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    const QFileInfo info(local);
    const QString canonical = info.canonicalFilePath();
    qCDebug(lcWebServer) << local << "base:" << canonicalBase;
    // canonicalFilePath() is empty for something that does not exist, so this covers a missing
    // base folder as well as a missing file.
    if (canonicalBase.isEmpty() || canonical.isEmpty()) {
        m_server->log(who + QStringLiteral(" - GET ") + path + QStringLiteral(" not found"));
        sendError(404, rest, withBody);
        return;
    }
    // The separator is part of the comparison, or base "/srv/pano" would also match
    // "/srv/pano2/x". A base of "/" has it already.
    const QString baseWithSeparator = canonicalBase.endsWith(QLatin1Char('/')) ? canonicalBase
                                                                               : canonicalBase + QLatin1Char('/');
    // Compares paths with symbolic links resolved, so a link below the base that leads out of it
    // is refused.
    if (canonical != canonicalBase && !canonical.startsWith(baseWithSeparator)) {
        m_server->log(who + QStringLiteral(" - GET ") + rest + QStringLiteral(" not found"));
        sendError(403, QString(), withBody);
        return;
    }
    const QFileInfo target(canonical);
    if (target.isDir()) {
        sendBytes("HTTP/1.1 200 Ok\r\n" + commonHeaders(false) + kHtmlType + "\r\n",
                  TwWebServerPages::indexPage(path, local, QMap<QString, QString>(), localPeer), withBody);
        return;
    }
    // Only regular files: a FIFO or a device would block or never end.
    auto file = std::make_unique<QFile>(canonical);
    if (!target.isFile() || !file->open(QIODevice::ReadOnly)) {
        m_server->log(who + QStringLiteral(" - GET ") + path + QStringLiteral(" not found"));
        sendError(404, rest, withBody);
        return;
    }
    const qint64 size = file->size();
    qint64 start = 0;
    qint64 end = size - 1;
    const int rangeResult = range.resolve(size, &start, &end);
    if (rangeResult < 0) {
        sendError(416, QString(), withBody, size);
        return;
    }
    // The type by the name asked for, as the page names the file: a link there may lead to a file
    // named otherwise (a store of tiles named by their content).
    const QString suffix = suffixOf(local);
    m_server->log(who + QStringLiteral(" - GET ") + path + QStringLiteral(" --> ") + local);
    const QByteArray header = statusLine(rangeResult) + commonHeaders(isCacheable(suffix)) + typeLine(suffix)
                              + lengthLines(rangeResult, start, end, size) + "\r\n";
    qCDebug(lcWebServer) << "sending" << header.size() + (withBody ? end - start + 1 : 0);
    // For HEAD or an empty file m_file stays unset and m_fileRemaining 0, so fillSocket() ends
    // after the header.
    if (withBody && size > 0) {
        if (!file->seek(start)) {
            sendError(404, rest, withBody);
            return;
        }
        // Must be set before sendBytes(), which starts filling at once and would otherwise find no
        // file bytes left and finish.
        m_file = std::move(file);
        m_fileRemaining = end - start + 1;
    }
    sendBytes(header, QByteArray(), false);
}

void TwWebClientConnection::waitForPackage(const QString& path, bool withBody, const TwByteRange& range)
{
    m_phase = WaitingForPackage;
    // On a repeated wait, path is a reference to m_waitPath itself, so this assigns the string to
    // itself.
    m_waitPath = path;
    m_waitWithBody = withBody;
    m_waitRange = range;
    // Ends the recursion with sendFile(): the second call finds the flag set and just waits. It
    // also leaves the timer alone, so news about other packages does not extend the wait.
    if (m_watchingPackages)
        return;
    m_watchingPackages = true;
    m_timer.start(m_server->limits().requestTimeoutMs);
    // With this object as context the lambda runs on the connection's thread and goes away with
    // the connection. News in another phase is ignored.
    connect(
        m_server, &TwHttpServer::packagesChanged, this,
        [this] {
            // Asked again: answered now, or still waiting.
            if (m_phase == WaitingForPackage) {
                // sendFile() needs this phase, because fillSocket() does nothing outside Sending.
                m_phase = Sending;
                sendFile(m_waitPath, m_waitWithBody, m_waitRange);
            }
        },
        Qt::QueuedConnection);
    // The package may have been read before the connection was made: asked again, it is either
    // there now or its news is still to come.
    m_phase = Sending;
    sendFile(path, withBody, range);
}

void TwWebClientConnection::fillSocket()
{
    if (m_phase != Sending)
        return;
    // Tops the socket up rather than writing the whole answer. A body of 150000 bytes, fully
    // granted, is handed over as 65536, 65536 and 18928 bytes, with pauses while the socket holds
    // kLowWater or more.
    while (m_socket->bytesToWrite() < kLowWater) {
        const qint64 memoryLeft = m_out.size() - m_outOffset;
        qint64 wanted = memoryLeft > 0 ? qMin(memoryLeft, kChunk) : qMin(m_fileRemaining, kChunk);
        if (wanted <= 0) {
            m_file.reset();
            finishSending();
            return;
        }
        // May grant less than wanted; the code below advances by the granted amount, and the loop
        // asks again for the rest.
        const qint64 granted = m_server->throttle(wanted);
        if (granted <= 0) {
            // 5 to 55 ms, so that paced connections do not wake in lockstep.
            m_paceTimer.start(5 + int(QRandomGenerator::global()->bounded(51)));
            return;
        }
        if (memoryLeft > 0) {
            m_socket->write(m_out.constData() + m_outOffset, granted);
            m_outOffset += int(granted);
            if (m_outOffset >= m_out.size()) {
                // Freed as soon as it is used up; a memoryLeft of 0 is also what switches the loop
                // over to the file.
                m_out.clear();
                m_outOffset = 0;
            }
        } else {
            const QByteArray chunk = m_file->read(granted);
            if (chunk.isEmpty()) {
                // The file shrank or failed while sending: the answer cannot be completed.
                abort();
                return;
            }
            m_socket->write(chunk);
            // Counts what was really read, as a read may return less than was granted.
            m_fileRemaining -= chunk.size();
        }
    }
    m_timer.start(m_server->limits().sendStallTimeoutMs);
}

void TwWebClientConnection::clientRead()
{
    if (m_phase == Sending) {
        m_timer.start(m_server->limits().sendStallTimeoutMs);
        // A running pace timer means the speed limit has just refused a chunk; filling now would
        // cut the pause short.
        if (!m_paceTimer.isActive())
            fillSocket();
    } else if (m_phase == Lingering && m_socket->bytesToWrite() == 0) {
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    }
}

void TwWebClientConnection::finishSending()
{
    // Everything is handed to the socket; once it has gone out, our side closes and the client
    // is given a moment to close its own.
    m_phase = Lingering;
    m_paceTimer.stop();
    m_timer.start(m_server->limits().lingerMs + m_server->limits().sendStallTimeoutMs);
    m_socket->flush();
    // If nothing is left to write, no further bytesWritten signal may come, so the sending side is
    // shut down here; otherwise clientRead() does it. Reading stays possible either way.
    if (m_socket->bytesToWrite() == 0)
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    // Bytes already buffered raise no new readyRead signal, so they are drained by hand.
    if (m_socket->bytesAvailable() > 0)
        readClient();
}

void TwWebClientConnection::timedOut()
{
    if (m_phase == WaitingForPackage) {
        m_server->log(peer() + QStringLiteral(" - GET ") + m_waitPath + QStringLiteral(" package still loading (503)"));
        sendError(503, QString(), m_waitWithBody);
        return;
    }
    // A client that has begun its request is told why it failed. One that sent nothing, stopped
    // reading or outlasted the linger time is dropped below without an answer.
    if (m_phase == Reading && m_parser.started()) {
        m_server->log(peer() + QStringLiteral(" - request not complete in time (408)"));
        sendError(408, QString(), true);
        // The client gets the linger time to read it, no more.
        m_timer.start(m_server->limits().lingerMs);
        return;
    }
    abort();
}

// The counterpart of abort() for a socket that has already closed or failed, so the socket itself
// is not touched.
void TwWebClientConnection::finish()
{
    if (m_phase == Done)
        return;
    m_phase = Done;
    m_timer.stop();
    m_paceTimer.stop();
    release();
    deleteLater();
}
