// The request reader of the local web server without sockets: request lines, header lines and
// their limits, bodies, byte ranges, path and form decoding, the prefixes and the MIME table.
#include "spindora/output/webserver/TwHttpRequest.h"
#include "spindora/output/webserver/TwHttpServer.h"
#include "spindora/output/webserver/TwWebClientConnection.h"

#include <QtTest>

namespace {

// The bytes of a string literal, NUL bytes inside it included.
template <size_t N>
QByteArray literal(const char (&text)[N])
{
    // N counts the terminating NUL, so N - 1 bytes are kept: "a\0b" has N = 4 and gives 3 bytes.
    // The size must be passed, because QByteArray(text) alone would stop at the first NUL.
    return QByteArray(text, int(N - 1));
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data runs first and fills a
// table, and the slot it is named after then runs once per row, so the two names and the column
// names must stay in step.
class TestHttpRequest : public QObject {
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void splitAnywhere();
    void limits_data();
    void limits();
    void ranges_data();
    void ranges();
    void paths_data();
    void paths();
    void forms();
    void queries();
    void prefixes_data();
    void prefixes();
    void mimeTypes_data();
    void mimeTypes();
    void errorAnswers();
};

// Each row gives a whole input, the state the parser must end in and its error status, which is 0
// unless it failed. Method and body are left empty in the failed rows because requests() doesn't
// compare them there.
void TestHttpRequest::requests_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");

    // The states are held as int because QFETCH needs exactly the type the column was declared
    // with, and an enum value streamed into the row would not match it.
    const int complete = TwHttpRequestParser::Complete;
    const int failed = TwHttpRequestParser::Failed;
    const int header = TwHttpRequestParser::ReadingHeader;
    const int body = TwHttpRequestParser::ReadingBody;
    QTest::newRow("get") << QByteArray("GET /a/b.jpg HTTP/1.1\r\nHost: x\r\n\r\n") << complete << 0 << QByteArray("GET") << QByteArray();
    QTest::newRow("head, http 1.0, bare newlines") << QByteArray("HEAD / HTTP/1.0\n\n") << complete << 0 << QByteArray("HEAD") << QByteArray();
    // Empty lines ahead of the request line are skipped, but not without end: limits_data() has a
    // row in which they run into the limit.
    QTest::newRow("empty lines first") << QByteArray("\r\n\r\nGET / HTTP/1.1\r\n\r\n") << complete << 0 << QByteArray("GET") << QByteArray();
    QTest::newRow("post with body") << QByteArray("POST /tt/ajax HTTP/1.1\r\nContent-Length: 7\r\n\r\na=1&b=2") << complete << 0 << QByteArray("POST") << QByteArray("a=1&b=2");
    // The declared length decides where the body ends: with 3 declared, "abcdef" gives "abc" and
    // the request is complete.
    QTest::newRow("body beyond the length ignored") << QByteArray("POST / HTTP/1.1\r\ncontent-length: 3\r\n\r\nabcdef") << complete << 0 << QByteArray("POST") << QByteArray("abc");
    // A body that is still short is no error. The parser stays in ReadingBody, and the 3 of 10
    // bytes received can already be read from the request.
    QTest::newRow("truncated body") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc") << body << 0 << QByteArray("POST") << QByteArray("abc");
    // The empty line that ends the header is missing, so the parser waits for more. The method is
    // already set, since the request line is read as soon as it is complete.
    QTest::newRow("header unfinished") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n") << header << 0 << QByteArray("GET") << QByteArray();
    QTest::newRow("garbage") << QByteArray("GARBAGE\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    QTest::newRow("http 0.9") << QByteArray("GET /\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    QTest::newRow("two spaces") << QByteArray("GET  / HTTP/1.1\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    QTest::newRow("http 2") << QByteArray("GET / HTTP/2.0\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    QTest::newRow("absolute form") << QByteArray("GET http://host/ HTTP/1.1\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    // Both the target and the method would be refused here. The expected 400 instead of 501 shows
    // that the bad target is what gets reported.
    QTest::newRow("asterisk") << QByteArray("OPTIONS * HTTP/1.1\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    QTest::newRow("control in target") << QByteArray("GET /a\x01 HTTP/1.1\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    // literal() keeps the NUL inside the target. A plain QByteArray would end at "GET /a", and the
    // row would then test an unfinished request line instead.
    QTest::newRow("nul in target") << literal("GET /a\0b HTTP/1.1\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    QTest::newRow("unknown method") << QByteArray("BREW /pot HTTP/1.1\r\n\r\n") << failed << 501 << QByteArray() << QByteArray();
    // Methods are compared with their case, so "get" counts as an unknown method (501) and not as
    // a malformed request (400).
    QTest::newRow("lower-case get") << QByteArray("get / HTTP/1.1\r\n\r\n") << failed << 501 << QByteArray() << QByteArray();
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nNoColonHere\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    QTest::newRow("space before colon") << QByteArray("GET / HTTP/1.1\r\nHost : x\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    // A header line that begins with a space is refused, not joined to the line before it.
    QTest::newRow("folded line") << QByteArray("GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    QTest::newRow("nul in value") << literal("GET / HTTP/1.1\r\nA: b\0c\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    QTest::newRow("length not a number") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 12a\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    QTest::newRow("two lengths") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    // Twenty nines don't fit into 64 bits. Such a length counts as malformed (400), unlike the
    // next row, whose number can be read but is above the default body limit (413).
    QTest::newRow("huge length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n") << failed << 400 << QByteArray() << QByteArray();
    // No body follows the header, so the refusal has to come from the declared length alone,
    // before a single body byte arrives.
    QTest::newRow("length above the limit") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n") << failed << 413 << QByteArray() << QByteArray();
    QTest::newRow("chunked") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << failed << 501 << QByteArray() << QByteArray();
}

void TestHttpRequest::requests()
{
    QFETCH(QByteArray, input);
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);

    TwHttpRequestParser parser;
    QCOMPARE(int(parser.feed(input)), state);
    QCOMPARE(parser.errorStatus(), status);
    // A refused request promises nothing about its fields, so only its state and status are
    // compared.
    if (state != TwHttpRequestParser::Failed) {
        QCOMPARE(parser.request().method, method);
        QCOMPARE(parser.request().body, body);
    }
}

// The same request fed in pieces of every size reads the same.
void TestHttpRequest::splitAnywhere()
{
    // The input is 88 bytes long, so the loop runs from single bytes, which part each CR from its
    // LF, up to the whole request in one call. The five bytes of "EXTRA" lie beyond the declared
    // length of 4.
    const QByteArray input = "GET /p/a%20b.jpg?x=1 HTTP/1.1\r\nHost: h\r\nRange: bytes=1-2\r\nContent-Length: 4\r\n\r\nbodyEXTRA";
    for (int piece = 1; piece <= input.size(); ++piece) {
        TwHttpRequestParser parser;
        TwHttpRequestParser::State state = parser.state();
        // With small pieces, "EXTRA" arrives in calls made after the request is complete. Those
        // calls must leave both the state and the body as they are. mid() shortens the last piece
        // at the end of the input.
        for (int at = 0; at < input.size(); at += piece)
            state = parser.feed(input.mid(at, piece));
        QCOMPARE(int(state), int(TwHttpRequestParser::Complete));
        const TwHttpRequest& request = parser.request();
        QCOMPARE(request.rawPath, QByteArray("/p/a%20b.jpg"));
        QCOMPARE(request.query, QByteArray("x=1"));
        QCOMPARE(request.range, QByteArray("bytes=1-2"));
        QCOMPARE(request.body, QByteArray("body"));
        // Range and Content-Length stay in the header list although the parser also evaluates
        // them, so the count is 3 and not 1.
        QCOMPARE(request.headers.size(), 3);
    }
}

void TestHttpRequest::limits_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");

    QTest::newRow("long header line") << "GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n" << 431;
    QTest::newRow("long request line") << "GET /" + QByteArray(20000, 'a') + " HTTP/1.1\r\n\r\n" << 431;
    // No line end ever comes, so the parser has to count the bytes of an unfinished line too. If
    // it checked only finished lines, it would go on buffering and stay in ReadingHeader.
    QTest::newRow("line that never ends") << "GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a') << 431;
    QByteArray many = "GET / HTTP/1.1\r\n";
    // 101 short lines make a request of only 624 bytes, so it is the number of lines that is
    // refused here and not their size.
    for (int i = 0; i < 101; ++i)
        many += "A: b\r\n";
    QTest::newRow("too many lines") << many + "\r\n" << 431;
    // Skipped empty lines count towards the limits as well, otherwise a client could send them
    // forever without a request ever starting.
    QByteArray blank(20000, '\n');
    QTest::newRow("endless empty lines") << blank << 431;
}

void TestHttpRequest::limits()
{
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    TwHttpRequestParser parser;
    QCOMPARE(int(parser.feed(input)), int(TwHttpRequestParser::Failed));
    QCOMPARE(parser.errorStatus(), status);

    // Just below the limits everything is accepted.
    QByteArray fits = "GET / HTTP/1.1\r\n";
    // 100 lines pass where 101 fail, which pins the default limit exactly. The empty line that
    // ends the header isn't counted. This part doesn't use the row and so repeats the same check
    // for each of them.
    for (int i = 0; i < 100; ++i)
        fits += "A: b\r\n";
    fits += "\r\n";
    TwHttpRequestParser again;
    QCOMPARE(int(again.feed(fits)), int(TwHttpRequestParser::Complete));
}

// The result is 1 for a usable range, 0 when the header is absent or ignored, and -1 when the
// range can't be satisfied or read. Start and end are both inclusive, and they are mere fillers in
// rows whose result isn't 1.
void TestHttpRequest::ranges_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("result");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");

    QTest::newRow("none") << QByteArray() << qint64(1000) << 0 << qint64(0) << qint64(0);
    QTest::newRow("100-199") << QByteArray("bytes=100-199") << qint64(1000) << 1 << qint64(100) << qint64(199);
    QTest::newRow("open end") << QByteArray("bytes=100-") << qint64(1000) << 1 << qint64(100) << qint64(999);
    QTest::newRow("0-0 is one byte") << QByteArray("bytes=0-0") << qint64(1000) << 1 << qint64(0) << qint64(0);
    // A suffix counts from the end: 1000 - 500 = 500, up to the last byte, 999. In the next row
    // the suffix is longer than the file, so the start stops at 0 and the whole file is meant.
    QTest::newRow("last 500") << QByteArray("bytes=-500") << qint64(1000) << 1 << qint64(500) << qint64(999);
    QTest::newRow("last 5000 of 1000") << QByteArray("bytes=-5000") << qint64(1000) << 1 << qint64(0) << qint64(999);
    // An end beyond the file is cut to the last byte, 999. A start beyond the file can't be mended
    // that way and gives -1, as the rows further down show.
    QTest::newRow("end beyond the file") << QByteArray("bytes=990-2000") << qint64(1000) << 1 << qint64(990) << qint64(999);
    QTest::newRow("last byte") << QByteArray("bytes=999-999") << qint64(1000) << 1 << qint64(999) << qint64(999);
    QTest::newRow("spaces") << QByteArray(" bytes= 1 - 2 ") << qint64(1000) << 1 << qint64(1) << qint64(2);
    // Offsets above 32 bits must survive both parsing and resolving, so every value here has to
    // stay a qint64.
    QTest::newRow("beyond 4 GB") << QByteArray("bytes=5000000000-5000000009") << qint64(6000000000) << 1 << qint64(5000000000) << qint64(5000000009);
    QTest::newRow("start at the end") << QByteArray("bytes=1000-") << qint64(1000) << -1 << qint64(0) << qint64(0);
    QTest::newRow("start beyond the end") << QByteArray("bytes=5000-6000") << qint64(1000) << -1 << qint64(0) << qint64(0);
    QTest::newRow("start after stop") << QByteArray("bytes=200-100") << qint64(1000) << -1 << qint64(0) << qint64(0);
    QTest::newRow("suffix 0") << QByteArray("bytes=-0") << qint64(1000) << -1 << qint64(0) << qint64(0);
    // An empty file has no byte that a range could name, so even "0-" gives -1.
    QTest::newRow("empty file") << QByteArray("bytes=0-") << qint64(0) << -1 << qint64(0) << qint64(0);
    QTest::newRow("suffix of an empty file") << QByteArray("bytes=-5") << qint64(0) << -1 << qint64(0) << qint64(0);
    QTest::newRow("overflow") << QByteArray("bytes=99999999999999999999-") << qint64(1000) << -1 << qint64(0) << qint64(0);
    QTest::newRow("not a number") << QByteArray("bytes=abc") << qint64(1000) << -1 << qint64(0) << qint64(0);
    QTest::newRow("negative") << QByteArray("bytes=-1-5") << qint64(1000) << -1 << qint64(0) << qint64(0);
    QTest::newRow("only a dash") << QByteArray("bytes=-") << qint64(1000) << -1 << qint64(0) << qint64(0);
    // A list of ranges, another unit or a unit in upper case gives 0, as if no range had been
    // asked for. A single "bytes=" range that is malformed gives -1 instead.
    QTest::newRow("several ranges ignored") << QByteArray("bytes=0-1,5-6") << qint64(1000) << 0 << qint64(0) << qint64(0);
    QTest::newRow("other unit ignored") << QByteArray("items=0-1") << qint64(1000) << 0 << qint64(0) << qint64(0);
    QTest::newRow("upper-case unit ignored") << QByteArray("BYTES=0-1") << qint64(1000) << 0 << qint64(0) << qint64(0);
}

void TestHttpRequest::ranges()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, size);
    QFETCH(int, result);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    // No row expects -7, so a resolve() that returned 1 without setting its outputs would fail the
    // comparison below.
    qint64 first = -7;
    qint64 last = -7;
    QCOMPARE(TwByteRange::parse(value).resolve(size, &first, &last), result);
    if (result > 0) {
        QCOMPARE(first, start);
        QCOMPARE(last, end);
    }
}

void TestHttpRequest::paths_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("path");

    QTest::newRow("plain") << QByteArray("/p/a.jpg") << true << QStringLiteral("/p/a.jpg");
    QTest::newRow("space") << QByteArray("/p/a%20b.jpg") << true << QStringLiteral("/p/a b.jpg");
    QTest::newRow("utf-8") << QByteArray("/p/%C3%A4.jpg") << true << QStringLiteral("/p/\u00e4.jpg");
    // Decoding doesn't resolve dot segments: ".." comes out as part of the path. Whoever maps the
    // result to a file has to deal with it after decoding, not before.
    QTest::newRow("encoded dots") << QByteArray("/p/%2e%2E/x") << true << QStringLiteral("/p/../x");
    // Escapes are decoded once only. "%25" becomes "%", and the "2e" behind it stays text, so the
    // result still reads "%2e" and must not be decoded again.
    QTest::newRow("double encoded stays encoded") << QByteArray("/p/%252e%252e/x") << true << QStringLiteral("/p/%2e%2e/x");
    // In a path a plus is an ordinary character. Only decodeForm() turns it into a space, as
    // forms() checks.
    QTest::newRow("plus stays") << QByteArray("/p/a+b") << true << QStringLiteral("/p/a+b");
    QTest::newRow("bad escape") << QByteArray("/p/%zz") << false << QString();
    QTest::newRow("cut escape") << QByteArray("/p/%4") << false << QString();
    QTest::newRow("lone percent") << QByteArray("/p/%") << false << QString();
    QTest::newRow("encoded nul") << QByteArray("/p/a%00.jpg") << false << QString();
    QTest::newRow("not utf-8") << QByteArray("/p/%ff%fe") << false << QString();
    // C0 AE is a two-byte spelling of the dot, which UTF-8 forbids. It must be refused like other
    // invalid UTF-8 and not read as "..".
    QTest::newRow("overlong dot") << QByteArray("/p/%c0%ae%c0%ae/x") << false << QString();
}

void TestHttpRequest::paths()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, valid);
    QFETCH(QString, path);
    QString decoded;
    QCOMPARE(TwHttpRequestParser::decodePath(raw, &decoded), valid);
    if (valid)
        QCOMPARE(decoded, path);
}

void TestHttpRequest::forms()
{
    // The second "a" replaces the first, so "1 2" gives way to "3 4". Plus signs become spaces,
    // and percent escapes are read as UTF-8.
    const QMap<QString, QString> fields = TwHttpRequestParser::decodeForm("a=1+2&b=%C3%A4&c&a=3+4&=x&d=e=f");
    QCOMPARE(fields.value(QStringLiteral("a")), QStringLiteral("3 4"));
    QCOMPARE(fields.value(QStringLiteral("b")), QStringLiteral("\u00e4"));
    // A field without "=" is a value without a name; a later one replaces it.
    QCOMPARE(fields.value(QString()), QStringLiteral("x"));
    // A field is split at its first "=" only, so the value keeps the second one.
    QCOMPARE(fields.value(QStringLiteral("d")), QStringLiteral("e=f"));
    // "c" has no "=", so its text never becomes a key.
    QVERIFY(!fields.contains(QStringLiteral("c")));
    QVERIFY(TwHttpRequestParser::decodeForm(QByteArray()).isEmpty());
}

void TestHttpRequest::queries()
{
    // As in a form, the last of several equal names wins, and "%20" gives a space.
    const QMap<QString, QString> items = TwHttpRequestParser::decodeQuery("a=1&a=2&b=%C3%A4&c=x%20y");
    QCOMPARE(items.value(QStringLiteral("a")), QStringLiteral("2"));
    QCOMPARE(items.value(QStringLiteral("b")), QStringLiteral("\u00e4"));
    QCOMPARE(items.value(QStringLiteral("c")), QStringLiteral("x y"));
}

// Prefixes are eight characters long and stand as one segment of a URL. The second row shows why
// plain Base64 won't do: its "+" has become "-" and its "/" has become "_", as a slash would split
// the segment in two.
void TestHttpRequest::prefixes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("kAFQmDzS");
    // Base64 of its digest begins with "+" and has "/" as its eighth character.
    QTest::newRow("z") << QStringLiteral("z") << QStringLiteral("-63p42o_");
}

// The prefix depends on the exact text of the path. Nothing is normalised first, so "abc", "abc/"
// and "ABC" are three different registrations.
void TestHttpRequest::prefixes()
{
    QFETCH(QString, path);
    QFETCH(QString, prefix);
    QCOMPARE(TwHttpServer::pathPrefix(path), prefix);
    // Written differently, another prefix.
    QVERIFY(TwHttpServer::pathPrefix(path + QLatin1Char('/')) != prefix);
    QVERIFY(TwHttpServer::pathPrefix(path.toUpper()) != prefix);
}

// The last three rows expect an empty type, which means the suffix is unknown. "JPG" is among
// them: the lookup respects case, so a caller who wants it recognised must pass the suffix in
// lower case.
void TestHttpRequest::mimeTypes_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("type");
    const char* table[][2] = {
        {"txt", "text/plain"}, {"glbr", "text/plain"}, {"twt", "text/plain"}, {"htm", "text/html"},
        {"html", "text/html"}, {"xml", "application/xml"}, {"js", "application/javascript"},
        {"png", "image/png"}, {"svg", "image/svg+xml"}, {"jpg", "image/jpeg"}, {"jpe", "image/jpeg"},
        {"jpeg", "image/jpeg"}, {"mp4", "video/mp4"}, {"webm", "video/webm"}, {"mov", "video/quicktime"},
        {"flv", "video/x-flv"}, {"f4v", "video/mp4"}, {"f4a", "video/mp4"}, {"f4p", "video/mp4"},
        {"f4b", "video/mp4"}, {"swf", "application/x-shockwave-flash"}, {"pdf", "application/pdf"},
        {"kml", "application/vnd.google-earth.kml+xml"}, {"kmz", "application/vnd.google-earth.kmz"},
        {"mp3", "audio/mpeg"}, {"ogg", "audio/ogg"}, {"manifest", "text/cache-manifest"},
        {"JPG", ""}, {"exe", ""}, {"", ""},
    };
    // The row for the empty suffix gets a name of its own, so that a failure in it can be told
    // apart in the test output.
    for (const auto& row : table)
        QTest::newRow(row[0][0] ? row[0] : "no suffix") << QString::fromLatin1(row[0]) << QByteArray(row[1]);
}

void TestHttpRequest::mimeTypes()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, type);
    QCOMPARE(TwHttpServer::mimeType(suffix), type);
}

void TestHttpRequest::errorAnswers()
{
    // The texts the pages and clients rely on, byte for byte.
    QCOMPARE(TwWebClientConnection::errorAnswer(404, QStringLiteral("a/b.jpg"), true),
             QByteArray("HTTP/1.0 404 Not Found\r\nConnection: close\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n"
                        "File not found: a/b.jpg\n"));
    // The 403 answer is HTML, so the text from the request is escaped on its way into the page:
    // "x<y" appears as "x&lt;y". The 404 answer above is plain text and repeats the path as it is.
    QCOMPARE(TwWebClientConnection::errorAnswer(403, QStringLiteral("x<y"), true),
             QByteArray("HTTP/1.0 403 Forbidden\r\nConnection: close\r\nContent-Type: text/html; charset=\"utf-8\"\r\n\r\n"
                        "<html><body><pre>\n403 Forbidden\nunknown prefix 'x&lt;y'\n</ br>\n"
                        "<a href='/'>go to index</a>\n</pre></body></html>\n"));
    // With false as the third argument the body is left out, while the header lines stay the same
    // and still end with the empty line.
    QCOMPARE(TwWebClientConnection::errorAnswer(403, QString(), false),
             QByteArray("HTTP/1.0 403 Forbidden\r\nConnection: close\r\nContent-Type: text/html; charset=\"utf-8\"\r\n\r\n"));
    QCOMPARE(TwWebClientConnection::errorAnswer(416, QString(), true, 1000),
             QByteArray("HTTP/1.0 416 Range Not Satisfiable\r\nConnection: close\r\nContent-Range: bytes */1000\r\n"
                        "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Length: 26\r\n\r\n416 Range Not Satisfiable\n"));
    // true allows caching for 120 seconds, while false, checked below, forbids reuse without
    // asking again and adds an expiry date in the past. Neither block ends with an empty line, so
    // further headers can follow it.
    QCOMPARE(TwWebClientConnection::commonHeaders(true),
             QByteArray("Server: Tarnwell Software - local test server\r\nCache-Control: max-age=120, must-revalidate\r\n"
                        "Accept-Ranges: bytes\r\nConnection: close\r\n"));
    QCOMPARE(TwWebClientConnection::commonHeaders(false),
             QByteArray("Server: Tarnwell Software - local test server\r\nCache-Control: no-cache, must-revalidate\r\n"
                        "Expires: Fri, 01 Jan 2010 00:00:00 GMT\r\nAccept-Ranges: bytes\r\nConnection: close\r\n"));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file
// has to be included here because a class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestHttpRequest)
#include "tst_httprequest.moc"
