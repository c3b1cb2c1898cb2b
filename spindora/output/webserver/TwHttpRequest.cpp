/*
 * Turns the bytes of a connection into one parsed HTTP request, however they are cut into chunks.
 * feed gathers lines and passes them through takeLine, first to takeRequestLine and then to
 * takeHeaderLine; the blank line decides whether a body follows. A refused line goes through fail,
 * whose state makes later feed calls do nothing. The static decoders and TwByteRange work on raw
 * pieces of the request and share no state with the parser; a range is parsed first and resolved
 * once the file size is known.
 */
#include "spindora/output/webserver/TwHttpRequest.h"

#include <QUrlQuery>

#include <cstring>

namespace {

// RFC 9110 token characters (method and header names).
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminating zero of the list, so a NUL byte would pass as a token
    // character without the second test.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

bool isControl(char c)
{
    // Where char is signed, bytes from 0x80 up are negative and would count as controls; the cast
    // lets UTF-8 bytes through.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// Digits only, at most 18 of them, so the value always fits in 64 bits; -1 otherwise.
qint64 parseDecimal(const QByteArray& text)
{
    // Leading zeros count towards the 18 digits as well.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Unlike decodePath, this refuses nothing: bytes that are not UTF-8 become replacement characters.
QString decodeFormText(const QByteArray& text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

} // namespace

TwByteRange TwByteRange::parse(const QByteArray& value)
{
    TwByteRange range;
    const QByteArray trimmed = value.trimmed();
    if (!trimmed.startsWith("bytes="))
        return range;
    const QByteArray spec = trimmed.mid(6).trimmed();
    if (spec.contains(','))
        return range;
    // From here on the value is a single "bytes=" range, so each early return below means 416
    // rather than the whole file.
    range.kind = Invalid;
    const int dash = spec.indexOf('-');
    if (dash < 0 || spec.indexOf('-', dash + 1) >= 0)
        return range;
    const QByteArray firstText = spec.left(dash).trimmed();
    const QByteArray lastText = spec.mid(dash + 1).trimmed();
    // "bytes=-500" gives Suffix with last = 500; "bytes=-" also lands here and stays Invalid,
    // since parseDecimal refuses empty text.
    if (firstText.isEmpty()) {
        const qint64 length = parseDecimal(lastText);
        if (length < 0)
            return range;
        range.kind = Suffix;
        range.last = length;
        return range;
    }
    const qint64 first = parseDecimal(firstText);
    if (first < 0)
        return range;
    range.first = first;
    if (lastText.isEmpty()) {
        range.kind = From;
        return range;
    }
    const qint64 last = parseDecimal(lastText);
    if (last < 0 || last < first)
        return range;
    range.kind = FromTo;
    range.last = last;
    return range;
}

// *start and *end are written only when 1 is returned. For a file of 1000 bytes, 900-1999 gives
// 900 to 999, and a suffix of 1500 gives 0 to 999. An empty file satisfies no range.
int TwByteRange::resolve(qint64 size, qint64* start, qint64* end) const
{
    switch (kind) {
    case None:
        return 0;
    case Invalid:
        return -1;
    case FromTo:
    case From:
        if (first >= size)
            return -1;
        *start = first;
        *end = kind == FromTo ? qMin(last, size - 1) : size - 1;
        return 1;
    case Suffix:
        if (last <= 0 || size <= 0)
            return -1;
        *start = qMax<qint64>(0, size - last);
        *end = size - 1;
        return 1;
    }
    return -1;
}

TwHttpRequestParser::State TwHttpRequestParser::fail(int status)
{
    m_errorStatus = status;
    m_state = Failed;
    m_pending.clear();
    return m_state;
}

// An unfinished line waits in m_pending for the next call, so "GE" followed by "T / HTTP/1.1"
// parses like one piece.
TwHttpRequestParser::State TwHttpRequestParser::feed(const char* data, qint64 size)
{
    qint64 position = 0;
    while (m_state == ReadingHeader && position < size) {
        const void* found = std::memchr(data + position, '\n', size_t(size - position));
        const qint64 lineEnd = found ? static_cast<const char*>(found) - data : size;
        const qint64 take = lineEnd - position;
        // The header is bounded as a whole, its unfinished line included.
        if (m_headerBytes + m_pending.size() + take + (found ? 1 : 0) > m_limits.maxHeaderBytes)
            return fail(431);
        m_pending.append(data + position, int(take));
        position = lineEnd;
        if (!found)
            break;
        ++position;
        // Counts the line end too, and also the empty lines before the request line, so an endless
        // run of those ends in 431.
        m_headerBytes += m_pending.size() + 1;
        // A copy is needed because m_pending must be empty for the next line, and fail clears it
        // while the line is still in use.
        QByteArray line = m_pending;
        m_pending.clear();
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty()) {
            if (!m_seenRequestLine)
                continue;   // empty lines before the request line are allowed
            m_state = m_request.contentLength > 0 ? ReadingBody : Complete;
            // position now stands just after the blank line, so the rest of this chunk is taken as
            // body below.
            break;
        }
        if (!takeLine(line))
            return m_state;
    }
    if (m_state == ReadingBody && position < size) {
        const qint64 wanted = m_request.contentLength - m_request.body.size();
        const qint64 take = qMin(wanted, size - position);
        m_request.body.append(data + position, int(take));
        if (m_request.body.size() >= m_request.contentLength)
            m_state = Complete;
    }
    return m_state;
}

bool TwHttpRequestParser::takeLine(const QByteArray& line)
{
    if (++m_headerLines > m_limits.maxHeaderLines + 1) {
        fail(431);
        return false;
    }
    const bool ok = m_seenRequestLine ? takeHeaderLine(line) : takeRequestLine(line);
    // Set only after the dispatch above, which reads it to tell the request line from a header.
    m_seenRequestLine = true;
    return ok;
}

bool TwHttpRequestParser::takeRequestLine(const QByteArray& line)
{
    // Two spaces in a row produce an empty part, so the count is no longer three and the line is
    // refused.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !isToken(parts.at(0))) {
        fail(400);
        return false;
    }
    const QByteArray& target = parts.at(1);
    const QByteArray& version = parts.at(2);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        fail(400);
        return false;
    }
    if (!target.startsWith('/')) {
        fail(400);
        return false;
    }
    for (char c : target)
        if (isControl(c)) {
            fail(400);
            return false;
        }
    const QByteArray& method = parts.at(0);
    // Compared case-sensitively, and last, so a line with a bad version or target gets 400 even if
    // its method is unknown.
    if (method != "GET" && method != "HEAD" && method != "POST") {
        fail(501);
        return false;
    }
    m_request.method = method;
    m_request.target = target;
    m_request.version = version;
    // Only the first "?" divides: "/a?b?c" gives the path "/a" and the query "b?c". Both stay
    // percent-encoded.
    const int question = target.indexOf('?');
    m_request.rawPath = question < 0 ? target : target.left(question);
    m_request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    return true;
}

bool TwHttpRequestParser::takeHeaderLine(const QByteArray& line)
{
    const int colon = line.indexOf(':');
    // A folded line begins with a space or tab, and a space before the colon is no token character
    // either, so both fail here.
    if (colon <= 0 || !isToken(line.left(colon))) {
        fail(400);
        return false;
    }
    const QByteArray name = line.left(colon);
    const QByteArray value = line.mid(colon + 1).trimmed();
    for (char c : value)
        if (isControl(c) && c != '\t') {
            fail(400);
            return false;
        }
    const QByteArray lowerName = name.toLower();
    if (lowerName == "content-length") {
        const qint64 length = parseDecimal(value);
        // Repeating the same length is accepted, while 5 followed by 6 is 400. The flag is needed
        // because contentLength is 0 both when undeclared and when declared as 0. A length of 19
        // digits is 400, not 413.
        if (length < 0 || (m_seenContentLength && length != m_request.contentLength)) {
            fail(400);
            return false;
        }
        // Checked while still in the header, so an oversized body is refused before any of it is
        // stored.
        if (length > m_limits.maxBodyBytes) {
            fail(413);
            return false;
        }
        m_seenContentLength = true;
        m_request.contentLength = length;
    } else if (lowerName == "transfer-encoding") {
        fail(501);
        return false;
    } else if (name == "Range") {
        // Only this spelling, as the server always had it; other spellings are ignored.
        m_request.range = value;
    }
    m_request.headers.append({name, value});
    return true;
}

// *path is written only on success. "%2F" becomes a plain "/", which the result no longer tells
// from a separator.
bool TwHttpRequestParser::decodePath(const QByteArray& rawPath, QString* path)
{
    QByteArray bytes;
    bytes.reserve(rawPath.size());
    for (int i = 0; i < rawPath.size(); ++i) {
        const char c = rawPath.at(i);
        if (c != '%') {
            if (c == 0)
                return false;
            bytes.append(c);
            continue;
        }
        // Both digits must exist: "%4" at the end of the path is refused.
        if (i + 2 >= rawPath.size())
            return false;
        const int high = hexValue(rawPath.at(i + 1));
        const int low = hexValue(rawPath.at(i + 2));
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        bytes.append(char(high * 16 + low));
        // Together with the loop's own step this passes the whole escape, so decoded bytes are not
        // examined again.
        i += 2;
    }
    const QString text = QString::fromUtf8(bytes);
    // Text that is not UTF-8 does not survive the way back.
    if (text.toUtf8() != bytes)
        return false;
    *path = text;
    return true;
}

QMap<QString, QString> TwHttpRequestParser::decodeForm(const QByteArray& body)
{
    QMap<QString, QString> fields;
    if (body.isEmpty())
        return fields;
    QByteArray text = body;
    // Must come before the percent-decoding: a literal "+" becomes a space, while "%2B" still ends
    // up as a plus sign.
    text.replace('+', "%20");
    // Splitting the still encoded text keeps a "%26" or "%3D" inside its field.
    for (const QByteArray& part : text.split('&')) {
        const int equals = part.indexOf('=');
        // A part without "=" is stored as a value under the empty name: "a=1&b" gives a = "1" and
        // "" = "b".
        const QByteArray name = equals < 0 ? QByteArray() : part.left(equals);
        const QByteArray value = equals < 0 ? part : part.mid(equals + 1);
        fields.insert(decodeFormText(name), decodeFormText(value));
    }
    return fields;
}

// Differs from decodeForm: QUrlQuery leaves "+" as it is, and an item without "=" becomes a name
// with an empty value.
QMap<QString, QString> TwHttpRequestParser::decodeQuery(const QByteArray& query)
{
    QMap<QString, QString> items;
    if (query.isEmpty())
        return items;
    const QUrlQuery parsed(QString::fromUtf8(query));
    for (const auto& item : parsed.queryItems(QUrl::FullyDecoded))
        items.insert(item.first, item.second);
    return items;
}
