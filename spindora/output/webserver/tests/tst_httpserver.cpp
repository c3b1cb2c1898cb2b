// The local web server against real HTTP clients on 127.0.0.1: Python's http.client and raw
// sockets (http_client.py), curl, and plain sockets where the test watches an answer arrive.
// Files, packages and their memory budget, pages, containment, ranges, MIME types and cache
// headers, hooks, bad input, the log, limits, the speed limit and a bounded load. Every test
// function stands alone (any one may run by itself) and waits for what it checks, never for a
// fixed time.
#include "BuildPace.h"
#include "HttpTestSupport.h"

#include "spindora/core/TwEscapeControls.h"
#include "spindora/core/ZipArchive.h"
#include "spindora/output/webserver/TwHttpServer.h"
#include "spindora/output/webserver/TwHttpServerHandler.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <mutex>

#include <sys/stat.h>

using HttpTest::Response;

namespace {

// The bytes of a string literal, NUL bytes inside it included.
template <size_t N>
QByteArray literal(const char (&text)[N])
{
    return QByteArray(text, int(N - 1));
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A value of /proc/self/status ("Threads", "VmRSS" in kB).
qint64 processStatus(const char* key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A GET on a plain socket, so that the test can watch its answer arrive.
class WatchedGet {
public:
    WatchedGet(int port, const QString& path)
    {
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
        m_socket.write("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    // The body bytes received so far (reads what is waiting).
    QByteArray body()
    {
        m_received += m_socket.readAll();
        const int end = m_received.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : m_received.mid(end + 4);
    }
    QByteArray head() const { return m_received.left(qMax(0, m_received.indexOf("\r\n\r\n"))); }
    bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// A package holding one member of that many zero bytes, which deflate takes to about a thousandth.
// A package of members of zeros ("zeros.bin", "zeros1.bin", ...) and a player script.
bool writeZeroPackage(const QString& path, int size, int members = 1)
{
    ZipArchive archive;
    for (int i = 0; i < members; ++i)
        archive.addFile(QByteArray(size, '\0'), i == 0 ? QStringLiteral("zeros.bin") : QStringLiteral("zeros%1.bin").arg(i));
    archive.addFile("var rotavuePlayer;", QStringLiteral("rotavue_player.js"));
    return archive.writeFile(path) == ZipArchive::Ok;
}

// Whether the server has told of the package under prefix being read.
bool loadedAnnounced(const QSignalSpy& spy, const QString& prefix)
{
    for (const QList<QVariant>& arguments : spy)
        if (arguments.at(0).toString() == prefix)
            return true;
    return false;
}

// The first line of the spy's log that begins with start; empty when none does.
QString logLine(const QSignalSpy& spy, const QString& start)
{
    for (const QList<QVariant>& arguments : spy)
        if (arguments.at(0).toString().startsWith(start))
            return arguments.at(0).toString();
    return QString();
}

// A hook that answers every path below "/hook/" and remembers what it was asked.
class RecordingHook : public TwHttpServerHandler {
public:
    bool handleGet(QTcpSocket* socket, const QString& path, QMap<QString, QString>& parameters) override
    {
        return answer(socket, QStringLiteral("GET"), path, parameters);
    }
    bool handlePost(QTcpSocket* socket, const QString& path, QMap<QString, QString>& parameters) override
    {
        return answer(socket, QStringLiteral("POST"), path, parameters);
    }
    QMap<QString, QString> lastParameters()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return parameters;
    }
    int calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }

private:
    bool answer(QTcpSocket* socket, const QString& method, const QString& path, const QMap<QString, QString>& asked)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
            parameters = asked;
        }
        if (!path.startsWith(QLatin1String("/hook/")))
            return false;
        const QByteArray body = (method + QLatin1Char(' ') + path).toUtf8();
        socket->write("HTTP/1.1 200 Ok\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        return true;
    }

    std::mutex mutex;
    int count = 0;
    QMap<QString, QString> parameters;
};

} // namespace

class TestHttpServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void indexPage();
    void folderPage();
    void files_data();
    void files();
    void traversal_data();
    void traversal();
    void ranges_data();
    void ranges();
    void rangesWithCurl();
    void headers_data();
    void headers();
    void packages();
    void packageReplacedWhileSending();
    void notAPackage_data();
    void notAPackage();
    void packageBudget_data();
    void packageBudget();
    void packageReadOffTheCallersThread();
    void logEscapesControlCharacters_data();
    void logEscapesControlCharacters();
    void hooks();
    void badInput_data();
    void badInput();
    void truncatedBody();
    void slowHeader();
    void idleConnectionsDoNotDelay();
    void speedLimit();
    void load();
    void destroyWithOpenConnections();

private:
    std::unique_ptr<TwHttpServer> makeServer(const TwHttpServerLimits& limits = TwHttpServerLimits());

    QTemporaryDir m_dir;
    std::unique_ptr<TwHttpServer> m_server;
    RecordingHook m_hook;
    int m_port = 0;
    QString m_site;
    QString m_sitePrefix;
    QString m_packagePrefix;
};

std::unique_ptr<TwHttpServer> TestHttpServer::makeServer(const TwHttpServerLimits& limits)
{
    auto server = std::make_unique<TwHttpServer>(nullptr, limits);
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), 0))
        return nullptr;
    return server;
}

void TestHttpServer::initTestCase()
{
    if (HttpTest::python().isEmpty())
        SKIP_WITHOUT_TOOL("python3 is needed for the HTTP clients");
    QVERIFY(m_dir.isValid());
    const QString root = m_dir.path();
    m_site = root + QStringLiteral("/site");
    QVERIFY(writeFile(m_site + QStringLiteral("/a.txt"), "hello"));
    QVERIFY(writeFile(m_site + QStringLiteral("/data.bin"), pattern(1000)));
    QVERIFY(writeFile(m_site + QStringLiteral("/big.bin"), pattern(600000)));
    QVERIFY(writeFile(m_site + QStringLiteral("/empty.txt"), QByteArray()));
    QVERIFY(writeFile(m_site + QStringLiteral("/sub/b.txt"), "below"));
    QVERIFY(writeFile(m_site + QStringLiteral("/sub/deeper/c.png"), "png"));
    QVERIFY(writeFile(m_site + QStringLiteral("/a b#c.html"), "<p>odd name</p>"));
    QVERIFY(writeFile(m_site + QStringLiteral("/<i>&amp;.html"), "<p>markup name</p>"));
    QVERIFY(writeFile(m_site + QStringLiteral("/%2e%2e"), "literal name"));
    for (const char* suffix : {"jpg", "JPG", "png", "svg", "html", "htm", "js", "xml", "mp4", "manifest", "unknownext"})
        QVERIFY(writeFile(m_site + QStringLiteral("/types/f.") + QLatin1String(suffix), "x"));
    QVERIFY(writeFile(m_site + QStringLiteral("/types/noext"), "x"));
    QVERIFY(writeFile(m_site + QStringLiteral("/store/9f86d081884c7d65"), "x"));
    QVERIFY(QFile::link(QStringLiteral("../store/9f86d081884c7d65"), m_site + QStringLiteral("/types/tile.png")));
    QVERIFY(QFile::link(QStringLiteral("f.html"), m_site + QStringLiteral("/types/tile.jpg")));
    QVERIFY(writeFile(root + QStringLiteral("/site2/s.txt"), "secret"));
    QVERIFY(writeFile(root + QStringLiteral("/outside.txt"), "secret"));
    QVERIFY(QFile::link(m_site + QStringLiteral("/sub"), m_site + QStringLiteral("/link_in")));
    QVERIFY(QFile::link(root + QStringLiteral("/site2"), m_site + QStringLiteral("/link_out")));
    QVERIFY(QFile::link(root + QStringLiteral("/site2/s.txt"), m_site + QStringLiteral("/link_file")));
    QVERIFY(QFile::link(QStringLiteral("../site2"), m_site + QStringLiteral("/link_relative")));
    QVERIFY(QFile::link(QStringLiteral("/"), m_site + QStringLiteral("/link_root")));

    ZipArchive archive;
    archive.addFile("var rotavuePlayer;", QStringLiteral("rotavue_player.js"));
    archive.addFile("var rotavueSkin;", QStringLiteral("skin.js"));
    archive.addFile("<vrobject/>", QStringLiteral("object.xml"));
    archive.addFile(pattern(1000), QStringLiteral("images/x.png"));
    QCOMPARE(archive.writeFile(root + QStringLiteral("/out.twpkg")), int(ZipArchive::Ok));

    m_server = makeServer();
    QVERIFY(m_server);
    m_port = m_server->serverPort();
    m_sitePrefix = m_server->addBasePath(m_site);
    QCOMPARE(m_sitePrefix, TwHttpServer::pathPrefix(m_site));
    m_packagePrefix = m_server->addPackage(root + QStringLiteral("/out.twpkg"));
    QVERIFY(!m_packagePrefix.isEmpty());
    m_server->addHandler(&m_hook);
}

void TestHttpServer::cleanupTestCase()
{
    if (m_server)
        m_server->removeHandler(&m_hook);
    m_server.reset();
}

void TestHttpServer::indexPage()
{
    // Nothing registered: the index says so, for "/" and for any one-segment path.
    auto empty = makeServer();
    QVERIFY(empty);
    for (const QString& path : {QStringLiteral("/"), QStringLiteral("/favicon.ico")}) {
        const Response response = HttpTest::request(empty->serverPort(), QStringLiteral("GET"), path);
        QCOMPARE(response.status, 200);
        QVERIFY(response.body.endsWith("No prefixes found.\n</body>\n</html>\n"));
        QVERIFY(response.body.contains("<style type=\"text/css\">\n* {"));
        QCOMPARE(response.header("Content-Type"), QByteArray("text/html; charset=\"utf-8\""));
    }

    // Registered: every prefix in key order, linked, with its path escaped.
    const QString odd = m_dir.path() + QStringLiteral("/<odd & \"name\">");
    QVERIFY(QDir().mkpath(odd));
    const QString oddPrefix = empty->addBasePath(odd);
    const QString sitePrefix = empty->addBasePath(m_site);
    const Response response = HttpTest::request(empty->serverPort(), QStringLiteral("GET"), QStringLiteral("/"));
    const QByteArray oddLine = "<li><a href=\"/" + oddPrefix.toUtf8() + "/\">" + odd.toHtmlEscaped().toUtf8() + "</a> - ("
                               + oddPrefix.toUtf8() + ")</li>\n";
    const QByteArray siteLine = "<li><a href=\"/" + sitePrefix.toUtf8() + "/\">" + m_site.toHtmlEscaped().toUtf8()
                                + "</a> - (" + sitePrefix.toUtf8() + ")</li>\n";
    QVERIFY2(response.body.contains(oddLine), response.body.constData());
    QVERIFY(response.body.contains(siteLine));
    QCOMPARE(response.body.indexOf(oddLine) < response.body.indexOf(siteLine), oddPrefix < sitePrefix);
    QVERIFY(!response.body.contains("<odd"));
    // The bare prefix without its final "/" is a one-segment path: the index again.
    QVERIFY(HttpTest::request(empty->serverPort(), QStringLiteral("GET"), QLatin1Char('/') + sitePrefix)
                .body.contains(siteLine));
}

void TestHttpServer::folderPage()
{
    const Response response = HttpTest::request(m_port, QStringLiteral("GET"), QLatin1Char('/') + m_sitePrefix + QLatin1Char('/'));
    QCOMPARE(response.status, 200);
    const QByteArray& page = response.body;
    QVERIFY(page.contains("<title>" + m_site.toUtf8() + "</title>"));
    QVERIFY(page.contains("<div class=\"current\">Current Directory: " + m_site.toUtf8() + "</div>"));
    const QByteArray base = '/' + m_sitePrefix.toUtf8() + '/';
    QVERIFY(page.contains("<li><a href=\"" + base + "sub\">sub</a></li>"));
    QVERIFY(page.contains("<li><a href=\"" + base + "a%20b%23c.html\">a b#c.html</a></li>"));
    QVERIFY(page.contains("<li><a href=\"" + base + "%3Ci%3E%26amp%3B.html\">&lt;i&gt;&amp;amp;.html</a></li>"));
    QVERIFY(!page.contains("<i>"));
    // Text files are neither pages nor pictures.
    QVERIFY(!page.contains("a.txt"));

    // A subfolder links below its own path; an empty list still has its heading.
    const Response sub = HttpTest::request(m_port, QStringLiteral("GET"), QLatin1Char('/') + m_sitePrefix + QStringLiteral("/sub/deeper"));
    QVERIFY(sub.body.contains("<li><a href=\"" + base + "sub/deeper/c.png\">c.png</a></li>"));
    QVERIFY(sub.body.contains("<div class=\"toplist\">HTML Files:</div>\n<div class=\"files\">\n<ul>\n</ul>\n"));
    // Links written by the page lead to the files.
    QCOMPARE(HttpTest::request(m_port, QStringLiteral("GET"), QString::fromUtf8(base + "a%20b%23c.html")).body,
             QByteArray("<p>odd name</p>"));
}

void TestHttpServer::files_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("file") << "GET" << "a.txt" << 200 << QByteArray("hello");
    QTest::newRow("below") << "GET" << "sub/b.txt" << 200 << QByteArray("below");
    QTest::newRow("doubled slashes") << "GET" << "sub//b.txt" << 200 << QByteArray("below");
    QTest::newRow("dot segment") << "GET" << "./sub/./b.txt" << 200 << QByteArray("below");
    QTest::newRow("link inside") << "GET" << "link_in/b.txt" << 200 << QByteArray("below");
    QTest::newRow("empty file") << "GET" << "empty.txt" << 200 << QByteArray();
    QTest::newRow("literal %2e%2e name") << "GET" << "%252e%252e" << 200 << QByteArray("literal name");
    QTest::newRow("head") << "HEAD" << "a.txt" << 200 << QByteArray();
    QTest::newRow("missing") << "GET" << "nothing.txt" << 404 << QByteArray("File not found: nothing.txt\n");
    QTest::newRow("missing, head") << "HEAD" << "nothing.txt" << 404 << QByteArray();
    QTest::newRow("query ignored") << "GET" << "a.txt?x=1" << 200 << QByteArray("hello");
}

void TestHttpServer::files()
{
    QFETCH(QString, method);
    QFETCH(QString, rest);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const Response response = HttpTest::request(m_port, method, QLatin1Char('/') + m_sitePrefix + QLatin1Char('/') + rest);
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, body);
    if (status == 200 && method == QLatin1String("HEAD"))
        QCOMPARE(response.header("Content-Length"), QByteArray("5"));
}

void TestHttpServer::traversal_data()
{
    QTest::addColumn<QByteArray>("target");   // after "/<prefix>/", sent exactly as written
    QTest::addColumn<int>("status");

    QTest::newRow("plain") << QByteArray("../site2/s.txt") << 403;
    QTest::newRow("two levels") << QByteArray("sub/../../site2/s.txt") << 403;
    QTest::newRow("harmless .. refused too") << QByteArray("sub/../a.txt") << 403;
    QTest::newRow("encoded dots") << QByteArray("%2e%2e/site2/s.txt") << 403;
    QTest::newRow("encoded upper case") << QByteArray("%2E%2E/outside.txt") << 403;
    QTest::newRow("half encoded") << QByteArray(".%2e/outside.txt") << 403;
    QTest::newRow("encoded slashes") << QByteArray("..%2f..%2fetc%2fpasswd") << 403;
    QTest::newRow("double encoded") << QByteArray("%252e%252e%252fsite2%252fs.txt") << 404;
    QTest::newRow("backslashes") << QByteArray("..\\site2\\s.txt") << 403;
    QTest::newRow("encoded backslashes") << QByteArray("..%5csite2%5cs.txt") << 403;
    QTest::newRow("overlong utf-8 dots") << QByteArray("%c0%ae%c0%ae/outside.txt") << 400;
    QTest::newRow("nul") << QByteArray("a.txt%00.jpg") << 400;
    QTest::newRow("bad escape") << QByteArray("%zz/a.txt") << 400;
    QTest::newRow("link to a sibling folder") << QByteArray("link_out/s.txt") << 403;
    QTest::newRow("relative link to a sibling") << QByteArray("link_relative/s.txt") << 403;
    QTest::newRow("link to a file outside") << QByteArray("link_file") << 403;
    QTest::newRow("link to the root") << QByteArray("link_root/etc/passwd") << 403;
    QTest::newRow("absolute path") << QByteArray("/etc/passwd") << 404;
    QTest::newRow("sibling by name") << QByteArray("../site2") << 403;
    QTest::newRow("package member up") << QByteArray("PKG/../site/a.txt") << 403;
    QTest::newRow("package member up, encoded") << QByteArray("PKG/images/%2e%2e/%2e%2e/site/a.txt") << 403;
    QTest::newRow("unknown prefix") << QByteArray("PREFIX/../a.txt") << 403;
}

void TestHttpServer::traversal()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QByteArray path = '/' + m_sitePrefix.toUtf8() + '/' + target;
    if (target.startsWith("PKG/"))
        path = '/' + m_packagePrefix.toUtf8() + target.mid(3);
    if (target.startsWith("PREFIX/"))
        path = "/zzzzzzzz" + target.mid(6);
    // Raw, so that no client tidies the path before it leaves.
    const QByteArray answer = HttpTest::raw(m_port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QCOMPARE(HttpTest::rawStatus(answer), status);
    QVERIFY(!answer.contains("secret"));
    QVERIFY(!answer.contains("hello"));
    QVERIFY(!answer.contains("root:"));
}

void TestHttpServer::ranges_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    QTest::newRow("none") << "GET" << QString() << 200 << QByteArray() << 0 << 1000;
    QTest::newRow("100-199") << "GET" << "Range: bytes=100-199" << 206 << QByteArray("bytes 100-199/1000") << 100 << 100;
    QTest::newRow("open end") << "GET" << "Range: bytes=100-" << 206 << QByteArray("bytes 100-999/1000") << 100 << 900;
    QTest::newRow("0-0 is one byte") << "GET" << "Range: bytes=0-0" << 206 << QByteArray("bytes 0-0/1000") << 0 << 1;
    QTest::newRow("last 500") << "GET" << "Range: bytes=-500" << 206 << QByteArray("bytes 500-999/1000") << 500 << 500;
    QTest::newRow("end beyond") << "GET" << "Range: bytes=990-5000" << 206 << QByteArray("bytes 990-999/1000") << 990 << 10;
    QTest::newRow("start beyond") << "GET" << "Range: bytes=1000-" << 416 << QByteArray("bytes */1000") << 0 << 0;
    QTest::newRow("start after stop") << "GET" << "Range: bytes=200-100" << 416 << QByteArray("bytes */1000") << 0 << 0;
    QTest::newRow("absurd") << "GET" << "Range: bytes=99999999999999999999999-" << 416 << QByteArray("bytes */1000") << 0 << 0;
    QTest::newRow("lower-case name ignored") << "GET" << "range: bytes=0-0" << 200 << QByteArray() << 0 << 1000;
    QTest::newRow("several ignored") << "GET" << "Range: bytes=0-1,5-6" << 200 << QByteArray() << 0 << 1000;
    QTest::newRow("head") << "HEAD" << "Range: bytes=100-199" << 206 << QByteArray("bytes 100-199/1000") << 100 << 0;
}

void TestHttpServer::ranges()
{
    QFETCH(QString, method);
    QFETCH(QString, header);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(int, start);
    QFETCH(int, length);
    const QByteArray data = pattern(1000);
    for (const QString& prefix : {m_sitePrefix + QStringLiteral("/data.bin"), m_packagePrefix + QStringLiteral("/images/x.png")}) {
        const Response response = HttpTest::request(m_port, method, QLatin1Char('/') + prefix,
                                                    header.isEmpty() ? QStringList() : QStringList(header));
        QCOMPARE(response.status, status);
        QCOMPARE(response.header("Content-Range"), contentRange);
        if (status == 416)
            continue;
        QCOMPARE(response.header("Content-Length").toInt(), status == 206 ? (method == "HEAD" ? 100 : length) : 1000);
        QCOMPARE(response.body, data.mid(start, length));
    }
}

// curl reads ranges and HEAD answers by its own rules.
void TestHttpServer::rangesWithCurl()
{
    const QString curl = ToolTest::find(QStringLiteral("curl"));
    if (curl.isEmpty())
        SKIP_WITHOUT_TOOL("curl is not installed");
    const QString url = QStringLiteral("http://127.0.0.1:%1/%2/data.bin").arg(m_port).arg(m_sitePrefix);
    QCOMPARE(HttpTest::runProgram(curl, {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-r"), QStringLiteral("100-199"), url}),
             pattern(1000).mid(100, 100));
    QCOMPARE(HttpTest::runProgram(curl, {QStringLiteral("-s"), QStringLiteral("-f"), url}), pattern(1000));
    const QByteArray head = HttpTest::runProgram(curl, {QStringLiteral("-s"), QStringLiteral("-I"), url});
    QVERIFY(head.startsWith("HTTP/1.1 200 Ok\r\n"));
    QVERIFY(head.contains("Content-Length: 1000\r\n"));
    QVERIFY(head.endsWith("\r\n\r\n"));
    // Resuming a download, as curl -C does it.
    QTemporaryDir dir;
    const QString part = dir.filePath(QStringLiteral("part.bin"));
    QVERIFY(writeFile(part, pattern(1000).left(400)));
    int exitCode = -1;
    HttpTest::runProgram(curl, {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-"),
                                QStringLiteral("-o"), part, url}, QByteArray(), 60000, &exitCode);
    QCOMPARE(exitCode, 0);
    QFile resumed(part);
    QVERIFY(resumed.open(QIODevice::ReadOnly));
    QCOMPARE(resumed.readAll(), pattern(1000));
}

void TestHttpServer::headers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("cacheable");

    QTest::newRow("jpg") << "types/f.jpg" << QByteArray("image/jpeg") << true;
    QTest::newRow("JPG") << "types/f.JPG" << QByteArray("image/jpeg") << true;
    QTest::newRow("png") << "types/f.png" << QByteArray("image/png") << true;
    QTest::newRow("svg") << "types/f.svg" << QByteArray("image/svg+xml") << true;
    QTest::newRow("html") << "types/f.html" << QByteArray("text/html; charset=\"utf-8\"") << false;
    QTest::newRow("htm") << "types/f.htm" << QByteArray("text/html; charset=\"utf-8\"") << false;
    QTest::newRow("js") << "types/f.js" << QByteArray("application/javascript") << false;
    QTest::newRow("xml") << "types/f.xml" << QByteArray("application/xml") << false;
    QTest::newRow("mp4") << "types/f.mp4" << QByteArray("video/mp4") << false;
    QTest::newRow("manifest") << "types/f.manifest" << QByteArray("text/cache-manifest") << false;
    QTest::newRow("unknown") << "types/f.unknownext" << QByteArray("application/octet-stream") << false;
    QTest::newRow("no suffix") << "types/noext" << QByteArray("application/octet-stream") << false;
    // By the name asked for, wherever a link at it leads.
    QTest::newRow("a link to a store named by content")
        << "types/tile.png" << QByteArray("image/png") << true;
    QTest::newRow("a link to a file of another type") << "types/tile.jpg" << QByteArray("image/jpeg") << true;
    QTest::newRow("folder page") << "types" << QByteArray("text/html; charset=\"utf-8\"") << false;
    QTest::newRow("package member") << "PKG/images/x.png" << QByteArray("image/png") << true;
    QTest::newRow("package script") << "PKG/skin.js" << QByteArray("application/javascript") << false;
    QTest::newRow("player page") << "PKG/" << QByteArray("text/html; charset=\"utf-8\"") << false;
}

void TestHttpServer::headers()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, type);
    QFETCH(bool, cacheable);
    const QString full = path.startsWith(QLatin1String("PKG/")) ? QLatin1Char('/') + m_packagePrefix + path.mid(3)
                                                                : QLatin1Char('/') + m_sitePrefix + QLatin1Char('/') + path;
    const Response response = HttpTest::request(m_port, QStringLiteral("GET"), full);
    QCOMPARE(response.status, 200);
    QCOMPARE(response.reason, QByteArray("Ok"));
    QCOMPARE(response.header("Content-Type"), type);
    QCOMPARE(response.header("Server"), QByteArray("Tarnwell Software - local test server"));
    QCOMPARE(response.header("Accept-Ranges"), QByteArray("bytes"));
    QCOMPARE(response.header("Connection"), QByteArray("close"));
    if (cacheable) {
        QCOMPARE(response.header("Cache-Control"), QByteArray("max-age=120, must-revalidate"));
        QVERIFY(!response.hasHeader("Expires"));
    } else {
        QCOMPARE(response.header("Cache-Control"), QByteArray("no-cache, must-revalidate"));
        QCOMPARE(response.header("Expires"), QByteArray("Fri, 01 Jan 2010 00:00:00 GMT"));
    }
}

void TestHttpServer::packages()
{
    const QString base = QLatin1Char('/') + m_packagePrefix + QLatin1Char('/');
    const Response page = HttpTest::request(m_port, QStringLiteral("GET"), base);
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("<script type=\"text/javascript\" src=\"rotavue_player.js\"></script>"));
    QVERIFY(page.body.contains("<script type=\"text/javascript\" src=\"skin.js\"></script>"));
    QVERIFY(!page.body.contains("globara_player.js"));
    QVERIFY(page.body.contains("obj=new rotavuePlayer(\"container\");"));
    QVERIFY(page.body.contains("skin=new rotavueSkin(obj);"));
    QVERIFY(page.body.contains("obj.readConfigUrl(\"object.xml\");"));

    QCOMPARE(HttpTest::request(m_port, QStringLiteral("GET"), base + QStringLiteral("object.xml")).body, QByteArray("<vrobject/>"));
    const Response missing = HttpTest::request(m_port, QStringLiteral("GET"), base + QStringLiteral("nothing.js"));
    QCOMPARE(missing.status, 404);
    QCOMPARE(missing.body, QByteArray("File not found: nothing.js\n"));
    // Member names are exact: no case folding, folders are no members.
    QCOMPARE(HttpTest::request(m_port, QStringLiteral("GET"), base + QStringLiteral("Object.xml")).status, 404);
    QCOMPARE(HttpTest::request(m_port, QStringLiteral("GET"), base + QStringLiteral("images/")).status, 404);
    const Response head = HttpTest::request(m_port, QStringLiteral("HEAD"), base + QStringLiteral("images/x.png"));
    QCOMPARE(head.status, 200);
    QCOMPARE(head.header("Content-Length"), QByteArray("1000"));
    QVERIFY(head.body.isEmpty());

    // A package written by another tool (Python's zipfile), holding both players.
    const QString other = m_dir.filePath(QStringLiteral("other.zip"));
    int exitCode = -1;
    HttpTest::runProgram(HttpTest::python(),
                         {QStringLiteral("-c"),
                          QStringLiteral("import sys, zipfile\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                         "    z.writestr('globara_player.js', 'var g;')\n"
                                         "    z.writestr('rotavue_player.js', 'var r;')\n"
                                         "    z.writestr('pano.xml', '<panorama/>' * 100)\n"),
                          other},
                         QByteArray(), 60000, &exitCode);
    QCOMPARE(exitCode, 0);
    const QString prefix = m_server->addPackage(other);
    const Response both = HttpTest::request(m_port, QStringLiteral("GET"), QLatin1Char('/') + prefix + QLatin1Char('/'));
    QVERIFY(both.body.contains("pano=new globaraPlayer(\"container\");"));
    QVERIFY(!both.body.contains("rotavuePlayer(\""));
    QVERIFY(!both.body.contains("skin="));
    QCOMPARE(HttpTest::request(m_port, QStringLiteral("GET"), QLatin1Char('/') + prefix + QStringLiteral("/pano.xml")).body,
             QByteArray("<panorama/>").repeated(100));
    // Registered again: the same prefix.
    QCOMPARE(m_server->addPackage(other), prefix);
    QVERIFY(m_server->addPackage(QStringLiteral("relative.twpkg")).isEmpty());
    QVERIFY(m_server->addPackage(m_dir.filePath(QStringLiteral("out.txt"))).isEmpty());
}

// The archive a connection reads from stays whole while the package is registered again: the
// package is replaced once the member is on its way, not merely once the connection exists.
void TestHttpServer::packageReplacedWhileSending()
{
    const QString file = m_dir.filePath(QStringLiteral("replaced.twpkg"));
    const QByteArray first = pattern(1500000);
    {
        ZipArchive archive;
        archive.setCompress(false);
        archive.addFile(first, QStringLiteral("big.bin"));
        QCOMPARE(archive.writeFile(file), int(ZipArchive::Ok));
    }
    const QString prefix = m_server->addPackage(file);
    // 100 kB/s: the first second's worth goes at once, the rest would take 14 s; once the
    // package is replaced the limit goes and the rest follows at once.
    m_server->setSpeedLimit(100);
    WatchedGet get(m_port, QLatin1Char('/') + prefix + QStringLiteral("/big.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(!get.body().isEmpty(), 30000);
    QVERIFY2(get.body().size() < first.size(), "the member went out before the package could be replaced");
    {
        ZipArchive archive;
        archive.addFile("small", QStringLiteral("big.bin"));
        QCOMPARE(archive.writeFile(file), int(ZipArchive::Ok));
    }
    QCOMPARE(m_server->addPackage(file), prefix);
    m_server->setSpeedLimit(0);
    QTRY_VERIFY_WITH_TIMEOUT(get.closed(), 60000);
    QVERIFY(get.head().startsWith("HTTP/1.1 200 Ok\r\n"));
    QCOMPARE(get.body(), first);
    QCOMPARE(HttpTest::request(m_port, QStringLiteral("GET"), QLatin1Char('/') + prefix + QStringLiteral("/big.bin")).body,
             QByteArray("small"));
}

void TestHttpServer::notAPackage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");   // in the log line after "Package <file>: "

    QTest::newRow("no zip archive") << "text" << "The archive has no end record";
    QTest::newRow("missing file") << "missing" << "Cannot open the archive";
    // Reading a FIFO would wait for a writer for ever.
    QTest::newRow("fifo") << "fifo" << "it is no regular file";
}

// A file that is no package is refused when it is registered: no prefix, the reason naming the
// file (to the caller and in the log), nothing registered; a package registered before under that
// path is no longer served. Whatever the test functions run before.
void TestHttpServer::notAPackage()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString file = m_dir.filePath(kind + QStringLiteral("-broken.twpkg"));
    // First a good package under the path, then the path replaced by what is no package.
    QVERIFY(writeZeroPackage(file, 1000));
    QSignalSpy loaded(m_server.get(), &TwHttpServer::packageLoaded);
    const QString earlier = m_server->addPackage(file);
    QVERIFY(!earlier.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(loadedAnnounced(loaded, earlier), 30000);
    QVERIFY(QFile::remove(file));
    if (kind == QLatin1String("text"))
        QVERIFY(writeFile(file, "this is no zip archive at all"));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);

    QSignalSpy log(m_server.get(), &TwHttpServer::logMsg);
    QString error;
    QVERIFY(m_server->addPackage(file, &error).isEmpty());
    const QString start = QStringLiteral("Package ") + file + QStringLiteral(": ");
    QVERIFY2(error.startsWith(start + reason), qPrintable(error));
    QTRY_VERIFY(!logLine(log, start).isEmpty());
    QCOMPARE(logLine(log, start), error);
    QVERIFY(!m_server->basePaths().contains(earlier));
    QVERIFY(!m_server->package(earlier));
    const Response page = HttpTest::request(m_port, QStringLiteral("GET"), QLatin1Char('/') + earlier + QLatin1Char('/'));
    QCOMPARE(page.status, 403);
    QCOMPARE(HttpTest::request(m_port, QStringLiteral("GET"), QLatin1Char('/') + earlier + QStringLiteral("/zeros.bin")).status, 403);
}

void TestHttpServer::packageBudget_data()
{
    QTest::addColumn<int>("budgetMB");   // over all packages of the server
    QTest::addColumn<int>("ratio");      // the largest inflate ratio, 0: any
    QTest::addColumn<QStringList>("names");   // of the packages, registered in this order
    QTest::addColumn<QList<int>>("sizesKB");  // of each one's members of zeros
    QTest::addColumn<QList<int>>("members");  // how many members each one has
    // Each: read; not read for want of what the packages before left ("not loaded"); or refused
    // when it is registered, from what its directory declares.
    QTest::addColumn<QStringList>("outcomes");

    QTest::newRow("within the budget") << 16 << 0 << QStringList{"a", "b", "c"} << QList<int>{5120, 5120, 5120}
                                       << QList<int>{1, 1, 1} << QStringList{"read", "read", "read"};
    QTest::newRow("three small bombs beyond the budget")
        << 16 << 0 << QStringList{"a", "b", "c"} << QList<int>{10240, 10240, 10240} << QList<int>{1, 1, 1}
        << QStringList{"read", "not loaded", "not loaded"};
    QTest::newRow("a package registered again counts once")
        << 16 << 0 << QStringList{"a", "a", "a"} << QList<int>{10240, 10240, 10240} << QList<int>{1, 1, 1}
        << QStringList{"read", "read", "read"};
    QTest::newRow("a bomb beyond the inflate ratio")
        << 64 << 200 << QStringList{"a", "b"} << QList<int>{4096, 0} << QList<int>{1, 1}
        << QStringList{"refused", "read"};
    // Each member is below the size from which the ratio counts: only their sum is too much.
    QTest::newRow("many small members beyond the whole budget")
        << 16 << 200 << QStringList{"a", "b"} << QList<int>{1000, 1000} << QList<int>{20, 10}
        << QStringList{"refused", "read"};
    QTest::newRow("one member beyond the whole budget")
        << 16 << 0 << QStringList{"a", "b"} << QList<int>{20480, 10240} << QList<int>{1, 1}
        << QStringList{"refused", "read"};
}

// Small packages that inflate to much cannot take more memory than the budget of all packages
// together. A package whose directory declares more than the whole budget (or the inflate ratio)
// is refused when it is registered; one beyond what the others leave is kept without members;
// both are named in the log.
void TestHttpServer::packageBudget()
{
    QFETCH(int, budgetMB);
    QFETCH(int, ratio);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, sizesKB);
    QFETCH(QList<int>, members);
    QFETCH(QStringList, outcomes);

    TwHttpServerLimits limits;
    limits.maxPackageBytes = qint64(budgetMB) << 20;
    limits.maxInflateRatio = ratio;
    auto server = makeServer(limits);
    QVERIFY(server);
    QSignalSpy log(server.get(), &TwHttpServer::logMsg);
    QSignalSpy announced(server.get(), &TwHttpServer::packageLoaded);
    QTemporaryDir dir;
    for (int i = 0; i < names.size(); ++i) {
        const QString file = dir.filePath(names.at(i) + QStringLiteral(".twpkg"));
        const int size = sizesKB.at(i) << 10;
        QVERIFY(writeZeroPackage(file, size, members.at(i)));
        QVERIFY(QFileInfo(file).size() < 100000);
        QString refusal;
        const QString prefix = server->addPackage(file, &refusal);
        const QString notLoaded = QStringLiteral("Package ") + file + QStringLiteral(" not loaded: ");
        if (outcomes.at(i) == QLatin1String("refused")) {
            QVERIFY(prefix.isEmpty());
            QVERIFY2(refusal.startsWith(notLoaded), qPrintable(refusal));
            QTRY_VERIFY(!logLine(log, refusal).isEmpty());
            QVERIFY(!server->basePaths().values().contains(file));
            continue;
        }
        QVERIFY2(!prefix.isEmpty(), qPrintable(refusal));
        announced.clear();
        QTRY_VERIFY_WITH_TIMEOUT(loadedAnnounced(announced, prefix), 60000);
        const QString error = server->packageError(prefix);
        const Response head = HttpTest::request(server->serverPort(), QStringLiteral("HEAD"),
                                                QLatin1Char('/') + prefix + QStringLiteral("/zeros.bin"));
        if (outcomes.at(i) == QLatin1String("read")) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(head.status, 200);
            QCOMPARE(head.header("Content-Length").toLongLong(), qint64(size));
        } else {
            QVERIFY2(error.startsWith(notLoaded), qPrintable(error));
            QTRY_VERIFY(!logLine(log, error).isEmpty());
            QCOMPARE(head.status, 404);
        }
        QVERIFY(server->packageBytes() <= limits.maxPackageBytes);
    }
}

// Registering a package returns before it is read, so the caller's (GUI) thread is not held up;
// a request meanwhile waits for the package and is answered from it.
void TestHttpServer::packageReadOffTheCallersThread()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large.twpkg"));
    const QByteArray member = pattern(48 << 20);
    {
        ZipArchive archive;
        archive.setCompress(false);
        archive.addFile(member, QStringLiteral("large.bin"));
        archive.addFile("<vrobject/>", QStringLiteral("object.xml"));
        QCOMPARE(archive.writeFile(file), int(ZipArchive::Ok));
    }
    auto server = makeServer();
    QVERIFY(server);
    QSignalSpy announced(server.get(), &TwHttpServer::packageLoaded);
    const QString prefix = server->addPackage(file);
    bool loading = false;
    QVERIFY(!server->package(prefix, &loading));
    QVERIFY2(loading, "the package was read before addPackage returned");
    const Response response =
        HttpTest::request(server->serverPort(), QStringLiteral("GET"), QLatin1Char('/') + prefix + QStringLiteral("/object.xml"));
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, QByteArray("<vrobject/>"));
    QTRY_VERIFY_WITH_TIMEOUT(loadedAnnounced(announced, prefix), 60000);
    QCOMPARE(announced.first().at(1).toString(), QString());
    QVERIFY(server->package(prefix, &loading));
    QVERIFY(!loading);
    QCOMPARE(server->packageBytes(), qint64(member.size() + 11));
}

void TestHttpServer::logEscapesControlCharacters_data()
{
    QTest::addColumn<QByteArray>("name");      // after "/<prefix>/", as sent
    QTest::addColumn<QString>("escaped");      // as the log line shows it

    QTest::newRow("CR LF") << QByteArray("x%0D%0A127.0.0.1%20-%20GET%20/forged%20--%3E%20/etc/passwd") << "x\\x0d\\x0a127.0.0.1 - GET /forged";
    QTest::newRow("LF alone") << QByteArray("x%0Aforged") << "x\\x0aforged";
    QTest::newRow("terminal escape") << QByteArray("x%1B[2Jforged") << "x\\x1b[2Jforged";
    QTest::newRow("next line (C1)") << QByteArray("x%C2%85forged") << "x\\x85forged";
    QTest::newRow("line separator") << QByteArray("x%E2%80%A8forged") << "x\\u2028forged";
    QTest::newRow("paragraph separator") << QByteArray("x%E2%80%A9forged") << "x\\u2029forged";
    QTest::newRow("printable text stays") << QByteArray("x%C3%A4%20y") << "x\u00e4 y";
}

// A request path cannot start a line of its own in the log: control characters and line
// separators are written as escapes.
void TestHttpServer::logEscapesControlCharacters()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, escaped);
    QSignalSpy log(m_server.get(), &TwHttpServer::logMsg);
    const QByteArray answer =
        HttpTest::raw(m_port, "GET /" + m_sitePrefix.toUtf8() + '/' + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QCOMPARE(HttpTest::rawStatus(answer), 404);
    const QString start = QStringLiteral("127.0.0.1 - GET /") + m_sitePrefix + QLatin1Char('/');
    QTRY_VERIFY(!logLine(log, start).isEmpty());
    const QString line = logLine(log, start);
    QVERIFY2(line.startsWith(start + escaped), qPrintable(line));
    QVERIFY(line.endsWith(QStringLiteral(" not found")));
    for (const QList<QVariant>& arguments : log) {
        for (const QChar c : arguments.at(0).toString())
            QVERIFY2(c.category() != QChar::Other_Control && c.category() != QChar::Separator_Line
                         && c.category() != QChar::Separator_Paragraph,
                     qPrintable(arguments.at(0).toString()));
    }
    QCOMPARE(twEscapeControls(QStringLiteral("a\r\nb")), QStringLiteral("a\\x0d\\x0ab"));
}

void TestHttpServer::hooks()
{
    const Response get = HttpTest::request(m_port, QStringLiteral("GET"), QStringLiteral("/hook/x?a=1&a=2&b=%C3%A4"));
    QCOMPARE(get.status, 200);
    QCOMPARE(get.body, QByteArray("GET /hook/x"));
    QCOMPARE(m_hook.lastParameters().value(QStringLiteral("a")), QStringLiteral("2"));
    QCOMPARE(m_hook.lastParameters().value(QStringLiteral("b")), QStringLiteral("\u00e4"));

    const QByteArray form = "a=1+2&b=%C3%A4";
    const QByteArray post = HttpTest::raw(m_port, "POST /hook/form HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                                  "Content-Length: " + QByteArray::number(form.size()) + "\r\n\r\n" + form);
    QVERIFY(post.endsWith("POST /hook/form"));
    QCOMPARE(m_hook.lastParameters().value(QStringLiteral("a")), QStringLiteral("1 2"));
    QCOMPARE(m_hook.lastParameters().value(QStringLiteral("b")), QStringLiteral("\u00e4"));

    // A POST no hook takes: the 404 text with the request path.
    const QByteArray refused = HttpTest::raw(m_port, "POST /else HTTP/1.1\r\nContent-Length: 3\r\n\r\na=1");
    QVERIFY(refused.startsWith("HTTP/1.0 404 Not Found\r\n"));
    QVERIFY(refused.endsWith("\r\n\r\nFile not found: /else\n"));

    // A hook taken out is not asked any more.
    m_server->removeHandler(&m_hook);
    const int calls = m_hook.calls();
    QCOMPARE(HttpTest::request(m_port, QStringLiteral("GET"), QStringLiteral("/hook/x")).status, 403);
    QCOMPARE(m_hook.calls(), calls);
    m_server->addHandler(&m_hook);
}

void TestHttpServer::badInput_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    QTest::newRow("garbage") << QByteArray("GARBAGE\r\n\r\n") << 400;
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
    QTest::newRow("unknown method") << QByteArray("BREW /pot HTTP/1.1\r\n\r\n") << 501;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nNoColonHere\r\n\r\n") << 400;
    QTest::newRow("huge header") << "GET / HTTP/1.1\r\nX: " + QByteArray(100000, 'a') + "\r\n\r\n" << 431;
    QTest::newRow("body too large") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 50000000\r\n\r\n") << 413;
    QTest::newRow("chunked body") << QByteArray("POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 501;
    QTest::newRow("invalid escape") << QByteArray("GET /%zz HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("nul in path") << QByteArray("GET /a%00b/c HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("raw nul in path") << literal("GET /a\0b/c HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("absurd range") << QByteArray("GET /PREFIX/data.bin HTTP/1.1\r\nRange: bytes=-99999999999999999999\r\n\r\n") << 416;
    QTest::newRow("range of an empty file") << QByteArray("GET /PREFIX/empty.txt HTTP/1.1\r\nRange: bytes=0-\r\n\r\n") << 416;
}

void TestHttpServer::badInput()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    request.replace("PREFIX", m_sitePrefix.toUtf8());
    const QByteArray answer = HttpTest::raw(m_port, request);
    QCOMPARE(HttpTest::rawStatus(answer), status);
    QVERIFY(answer.startsWith("HTTP/1.0 "));
    const int end = answer.indexOf("\r\n\r\n");
    QVERIFY(end > 0);
    const QByteArray head = answer.left(end);
    QVERIFY(head.contains("\r\nConnection: close"));
    // The body is exactly as long as announced.
    const int at = head.indexOf("Content-Length: ");
    QVERIFY(at > 0);
    QCOMPARE(answer.size() - end - 4, head.mid(at + 16).split('\r').first().toInt());
    // And the server goes on serving.
    QCOMPARE(HttpTest::request(m_port, QStringLiteral("GET"), QLatin1Char('/') + m_sitePrefix + QStringLiteral("/a.txt")).body,
             QByteArray("hello"));
}

// A body that stops short: a client still listening hears 408 at the time limit; one that has
// closed its side is let go. Either way nothing is left behind.
void TestHttpServer::truncatedBody()
{
    TwHttpServerLimits limits;
    // Long enough that a client on a loaded machine has sent its first bytes by then (a
    // connection that sent nothing is dropped without an answer).
    limits.requestTimeoutMs = 1500;
    auto server = makeServer(limits);
    QVERIFY(server);
    const QByteArray truncated = "POST /hook/x HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc";
    const QByteArray answer = HttpTest::raw(server->serverPort(), truncated);
    QVERIFY2(answer.startsWith("HTTP/1.0 408 Request Timeout\r\n"), answer.constData());
    QVERIFY(HttpTest::raw(server->serverPort(), truncated, true).isEmpty());
    QTRY_COMPARE(server->connectionCount(), 0);
    QCOMPARE(HttpTest::request(server->serverPort(), QStringLiteral("GET"), QStringLiteral("/")).status, 200);
}

// A header trickling in is cut off at the request time limit, with 408.
void TestHttpServer::slowHeader()
{
    TwHttpServerLimits limits;
    // Long enough that a client on a loaded machine has sent its first bytes by then (a
    // connection that sent nothing is dropped without an answer).
    limits.requestTimeoutMs = 1500;
    auto server = makeServer(limits);
    QVERIFY(server);
    const QJsonObject answer = HttpTest::client(server->serverPort(), {QStringLiteral("slow")});
    QCOMPARE(answer.value(QStringLiteral("first_line")).toString(), QStringLiteral("HTTP/1.0 408 Request Timeout"));
    QVERIFY(answer.value(QStringLiteral("seconds")).toDouble() < 60);
    QTRY_COMPARE(server->connectionCount(), 0);
}

// Many silent connections beyond the limit: a fresh request is still answered at once.
void TestHttpServer::idleConnectionsDoNotDelay()
{
    TwHttpServerLimits limits;
    limits.maxConnections = 8;
    limits.workerThreads = 2;
    auto server = makeServer(limits);
    QVERIFY(server);
    server->addBasePath(m_site);
    const QString path = QLatin1Char('/') + TwHttpServer::pathPrefix(m_site) + QStringLiteral("/a.txt");
    const QJsonObject answer = HttpTest::client(server->serverPort(), {QStringLiteral("idle-then-get"), QStringLiteral("40"), path});
    QCOMPARE(answer.value(QStringLiteral("status")).toInt(), 200);
    // The request timeout is 15 s: an answer well before it was not waiting for idle clients.
    QVERIFY2(answer.value(QStringLiteral("seconds")).toDouble() < 5, qPrintable(QString::number(answer.value(QStringLiteral("seconds")).toDouble())));
    QTRY_COMPARE(server->connectionCount(), 0);

    // While silent clients hold their connections, the server keeps no more than its limit open:
    // each connection beyond it drops one that has waited longest. Counted once the server has
    // dropped as many as it must, with the clients still connected.
    const int silent = 40;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < silent; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), server->serverPort());
    }
    const auto dropped = [&sockets] {
        return std::count_if(sockets.begin(), sockets.end(), [](const std::unique_ptr<QTcpSocket>& socket) {
            return socket->state() == QAbstractSocket::UnconnectedState;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(dropped() >= silent - limits.maxConnections, 15000);
    QVERIFY2(server->connectionCount() <= limits.maxConnections, qPrintable(QString::number(server->connectionCount())));
    sockets.clear();
    QTRY_COMPARE(server->connectionCount(), 0);
}

void TestHttpServer::speedLimit()
{
    // 300 kB/s over 600 kB: about a second (the first second's worth goes at once).
    m_server->setSpeedLimit(300);
    QElapsedTimer clock;
    clock.start();
    const Response response = HttpTest::request(m_port, QStringLiteral("GET"), QLatin1Char('/') + m_sitePrefix + QStringLiteral("/big.bin"));
    const qint64 limited = clock.elapsed();
    m_server->setSpeedLimit(0);
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, pattern(600000));
    QVERIFY2(limited >= 800, qPrintable(QString::number(limited)));

    QCOMPARE(m_server->throttle(12345), qint64(12345));
    m_server->setSpeedLimit(10);
    // A fresh clock grants one second's worth, then nothing until time passes.
    const qint64 granted = m_server->throttle(1000000);
    QVERIFY(granted <= 10000);
    QVERIFY(m_server->throttle(1000000) <= 100);
    m_server->setSpeedLimit(0);
}

// Many clients for a few seconds, with idle and slow ones beside them: every well-formed request
// is answered, and afterwards no connection, no extra thread and no memory is left behind.
void TestHttpServer::load()
{
    QStringList paths;
    for (const char* name : {"a.txt", "data.bin", "sub/b.txt", "types/f.jpg"})
        paths << QLatin1Char('/') + m_sitePrefix + QLatin1Char('/') + QLatin1String(name);
    paths << QLatin1Char('/') + m_packagePrefix + QStringLiteral("/images/x.png");
    paths << QLatin1Char('/') + m_sitePrefix + QLatin1Char('/');

    const qint64 threadsBefore = processStatus("Threads");
    // A first round brings the allocator to its working size.
    HttpTest::client(m_port, QStringList{QStringLiteral("load"), QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("0"),
                                         QStringLiteral("0")} + paths);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->connectionCount(), 0, 30000);
    const qint64 memoryBefore = processStatus("VmRSS");

    const QJsonObject result = HttpTest::client(
        m_port, QStringList{QStringLiteral("load"), QStringLiteral("2"), QStringLiteral("16"), QStringLiteral("20"), QStringLiteral("5")} + paths);
    qInfo("load: %d requests, %.0f per second", result.value(QStringLiteral("requests")).toInt(),
          result.value(QStringLiteral("rate")).toDouble());
    QVERIFY(result.value(QStringLiteral("requests")).toInt() > 0);
    QVERIFY2(result.value(QStringLiteral("failures")).toInt() == 0,
             QJsonDocument(result.value(QStringLiteral("errors")).toArray()).toJson().constData());

    QTRY_COMPARE_WITH_TIMEOUT(m_server->connectionCount(), 0, 30000);
    QCOMPARE(processStatus("Threads"), threadsBefore);
    const qint64 growth = processStatus("VmRSS") - memoryBefore;
    qInfo("memory growth under load: %lld kB", growth);
    if (!BuildPace::sanitized())
        QVERIFY2(growth < 32 * 1024, qPrintable(QString::number(growth)));
}

// A server deleted while connections are open (a restart) closes them and joins its workers.
void TestHttpServer::destroyWithOpenConnections()
{
    auto server = makeServer();
    QVERIFY(server);
    server->addBasePath(m_site);
    // 100 kB/s over 600 kB: the answer is on its way for seconds.
    server->setSpeedLimit(100);
    WatchedGet get(server->serverPort(), QLatin1Char('/') + TwHttpServer::pathPrefix(m_site) + QStringLiteral("/big.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(!get.body().isEmpty(), 30000);
    server.reset();
    QTRY_VERIFY_WITH_TIMEOUT(get.closed(), 30000);
    QVERIFY(get.body().size() < 600000);
}

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_httpserver.moc"
