// Reading one HTTP/1.x request of the local web server: the request line, the header lines and a
// body of the length the client declares. No sockets here: the connection feeds the bytes as they
// arrive, and the fuzz harness feeds whatever it likes.
//
// What the parser accepts, and the status it answers otherwise:
// - the request line "METHOD SP /target SP HTTP/1.x" with single spaces, an origin-form target
//   (beginning with "/") without control characters; anything else is 400; a well-formed method
//   other than GET, HEAD and POST is 501;
// - header lines "Name: value" with a token name directly before the colon; a line without a
//   colon, a folded line or a control character in the value is 400;
// - at most maxHeaderBytes bytes and maxHeaderLines lines before the blank line, else 431;
// - a Content-Length of digits only, one value, at most maxBodyBytes (413 above); a body is read
//   for every method that declares one; Transfer-Encoding is not supported (501).
// Empty lines before the request line are skipped, and a line may end in "\n" as well as "\r\n".
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QtGlobal>

struct TwHttpRequest {
    QByteArray method;     // "GET", "HEAD" or "POST" once the request line was read
    QByteArray target;     // the raw request target, "/a%20b/c.jpg?x=1"
    QByteArray version;    // "HTTP/1.0" or "HTTP/1.1"
    QByteArray rawPath;    // the target before "?"
    QByteArray query;      // the target after "?", empty when none
    QByteArray range;      // the value of the last header named exactly "Range", empty when none
    qint64 contentLength = 0;
    QList<QPair<QByteArray, QByteArray>> headers;   // names and trimmed values, in order
    QByteArray body;
};

// One requested byte range ("Range: bytes=..."). Only the exact prefix "bytes=" counts; any other
// unit, and several ranges at once, are ignored (the whole file is answered).
struct TwByteRange {
    enum Kind {
        None,       // no range asked for, or one that is ignored
        Invalid,    // malformed or absurd: answered with 416
        FromTo,     // bytes=first-last
        From,       // bytes=first-
        Suffix,     // bytes=-length: the last length bytes
    };
    Kind kind = None;
    qint64 first = 0;
    qint64 last = 0;   // for Suffix: the length

    static TwByteRange parse(const QByteArray& value);

    // The bytes to send of a file of size bytes: 0 when the whole file goes out (no range),
    // 1 with *start and *end (inclusive) set, -1 when the range cannot be satisfied (416).
    // An end beyond the file is cut to the file.
    int resolve(qint64 size, qint64* start, qint64* end) const;
};

class TwHttpRequestParser {
public:
    enum State { ReadingHeader, ReadingBody, Complete, Failed };

    struct Limits {
        int maxHeaderBytes = 16 * 1024;
        int maxHeaderLines = 100;
        qint64 maxBodyBytes = qint64(1) << 20;
    };

    TwHttpRequestParser() = default;
    explicit TwHttpRequestParser(const Limits& limits) : m_limits(limits) {}

    // Takes the next bytes of the connection and returns the state reached. Bytes after a
    // complete request, or after a failure, are ignored.
    State feed(const char* data, qint64 size);
    State feed(const QByteArray& bytes) { return feed(bytes.constData(), bytes.size()); }

    State state() const { return m_state; }
    // Whether any byte of a request has arrived (empty lines before it do not count).
    bool started() const { return m_seenRequestLine || !m_pending.isEmpty() || m_state != ReadingHeader; }
    // The status to answer when Failed: 400, 413, 431 or 501.
    int errorStatus() const { return m_errorStatus; }
    const TwHttpRequest& request() const { return m_request; }

    // The percent-decoded path, or false for a bad escape, a NUL byte or text that is not UTF-8.
    // Nothing is decoded twice: "%252e" becomes the three characters "%2e".
    static bool decodePath(const QByteArray& rawPath, QString* path);
    // The fields of an application/x-www-form-urlencoded body: "+" is a space, fields are split
    // at "&" and at their first "="; a later field of the same name replaces an earlier one.
    static QMap<QString, QString> decodeForm(const QByteArray& body);
    // The query items, decoded; a later item of the same name replaces an earlier one.
    static QMap<QString, QString> decodeQuery(const QByteArray& query);

private:
    State fail(int status);
    bool takeLine(const QByteArray& line);
    bool takeRequestLine(const QByteArray& line);
    bool takeHeaderLine(const QByteArray& line);

    Limits m_limits;
    State m_state = ReadingHeader;
    int m_errorStatus = 0;
    QByteArray m_pending;          // bytes of an unfinished header line
    qint64 m_headerBytes = 0;
    int m_headerLines = 0;
    bool m_seenRequestLine = false;
    bool m_seenContentLength = false;
    TwHttpRequest m_request;
};
