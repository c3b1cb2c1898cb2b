// The update check against a small HTTP server on 127.0.0.1 that serves feeds made here: which
// build is offered (newer, equal and older builds, a skipped build, another operating system,
// download addresses that are not https), what an automatic check and a check on request report,
// and how bad answers end (malformed XML, a document type declaration, server errors, a huge
// answer, no answer, no server). Then the "Software Update" dialog: its texts, release notes,
// skip, download and links.
//
// The test runs with HOME in a temporary folder, so the settings it writes are never the real
// user's; the browser is replaced by a recorder of the addresses it would have been given.
#include "spindora/core/update/TwAutoUpdater.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

struct Item {
    int version = 0;
    QString os = QStringLiteral("linux");
    QString shortVersion;
    QString url = QStringLiteral("https://downloads.example/spindora.tar.gz");
    QString notesLink;
    QString description = QStringLiteral("Better exports.");
};

QByteArray feed(const QList<Item>& items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
                     "<channel><title>Spindora</title>\n";
    for (const Item& item : items) {
        xml += "<item><title>Build " + QByteArray::number(item.version) + "</title>";
        xml += "<description><![CDATA[" + item.description.toUtf8() + "]]></description>";
        if (!item.notesLink.isEmpty())
            xml += "<sparkle:releaseNotesLink>" + item.notesLink.toUtf8().toPercentEncoding(":/?&=")
                + "</sparkle:releaseNotesLink>";
        xml += "<enclosure sparkle:os=\"" + item.os.toUtf8() + "\" sparkle:version=\"" + QByteArray::number(item.version)
            + "\"";
        if (!item.shortVersion.isEmpty())
            xml += " sparkle:shortVersionString=\"" + item.shortVersion.toHtmlEscaped().toUtf8() + "\"";
        xml += " url=\"" + item.url.toUtf8() + "\" length=\"1000\" type=\"application/octet-stream\"/></item>\n";
    }
    xml += "</channel></rss>\n";
    return xml;
}

Item build(int version)
{
    Item item;
    item.version = version;
    return item;
}

// A one-request-per-connection HTTP server on 127.0.0.1.
class FeedServer : public QObject {
    Q_OBJECT
public:
    enum Mode {
        Answer,         // the page for the path, or the feed
        Silent,         // reads the request, never answers
        EndlessDeclared,// declares a huge length, then sends and sends
        EndlessUnknown  // no length, then sends and sends
    };

    Mode mode = Answer;
    QByteArray status = "200 OK";
    QByteArray body;
    QMap<QString, QByteArray> pages; // path -> body, for other paths than the feed
    QStringList requests;            // request targets, in order

    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &FeedServer::accept);
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path = QStringLiteral("/appcast.xml")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private slots:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QString target = QString::fromLatin1(requestLine.value(1));
        requests << target;
        buffer.clear();
        const QString path = target.section(QLatin1Char('?'), 0, 0);
        if (pages.contains(path)) {
            send(socket, "200 OK", pages.value(path), true);
            return;
        }
        switch (mode) {
        case Answer: send(socket, status, body, true); break;
        case Silent: break;
        case EndlessDeclared:
        case EndlessUnknown: {
            QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n";
            if (mode == EndlessDeclared)
                header += "Content-Length: 100000000\r\n";
            socket->write(header + "Connection: close\r\n\r\n<rss>");
            // Bounded by itself too, in case the client never stops reading.
            auto more = [socket]() {
                const qint64 sent = socket->property("sent").toLongLong();
                if (sent > 16 * 1024 * 1024 || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                if (socket->bytesToWrite() < 256 * 1024) {
                    socket->write(QByteArray(64 * 1024, 'x'));
                    socket->setProperty("sent", sent + 64 * 1024);
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, this, more);
            more();
            break;
        }
        }
    }

    void send(QTcpSocket* socket, const QByteArray& statusText, const QByteArray& content, bool withLength)
    {
        QByteArray answer = "HTTP/1.1 " + statusText + "\r\nContent-Type: text/xml; charset=utf-8\r\n";
        if (withLength)
            answer += "Content-Length: " + QByteArray::number(content.size()) + "\r\n";
        answer += "Connection: close\r\n\r\n" + content;
        socket->write(answer);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// Receives the addresses QDesktopServices would hand to the browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void openUrl(const QUrl& url) { urls.append(url); }
};

// The texts of the message boxes that are shown now.
QStringList visibleMessages()
{
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            texts << box->text();
    }
    return texts;
}

QList<QDialog*> visibleUpdateDialogs()
{
    QList<QDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && !qobject_cast<QMessageBox*>(widget) && dialog->isVisible()
            && dialog->windowTitle() == QLatin1String("Software Update"))
            dialogs << dialog;
    }
    return dialogs;
}

} // namespace

class TestAutoUpdater : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buildNumber_data();
    void buildNumber();
    void requestUrl_data();
    void requestUrl();
    void parseFeed_data();
    void parseFeed();

    void check_data();
    void check();
    void failedRequests_data();
    void failedRequests();

    void updateDialog();
    void skipThisVersion();
    void downloadOpensOnlyHttps();
    void linksOpenOnlyWebAddresses_data();
    void linksOpenOnlyWebAddresses();
    void releaseNotesPage();
    void checkerDeletesItself();

private:
    // Runs one check against the server's feed and waits for its end.
    QPointer<TwAutoUpdater> runCheck(const QString& url, const QString& version, bool interactive, int* outcome);

    FeedServer* m_server = nullptr;
    UrlRecorder m_browser;
};

void TestAutoUpdater::initTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    for (const char* scheme : {"http", "https", "file", "mailto", "javascript", "spindora"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_browser, "openUrl");
}

void TestAutoUpdater::init()
{
    QSettings().clear();
    m_browser.urls.clear();
    m_server = new FeedServer;
    QVERIFY(m_server->listen());
}

void TestAutoUpdater::cleanup()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->close();
    delete m_server;
    m_server = nullptr;
    // Let closed boxes and finished checkers go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QPointer<TwAutoUpdater> TestAutoUpdater::runCheck(const QString& url, const QString& version, bool interactive,
                                                  int* outcome)
{
    auto* checker = new TwAutoUpdater(url, version);
    checker->setAutoDelete(false);
    checker->setTimeout(5000);
    checker->interactive = interactive;
    QSignalSpy finished(checker, &TwAutoUpdater::finished);
    checker->checkForUpdates();
    *outcome = finished.wait(15000) ? finished.first().first().toInt() : -1;
    QCoreApplication::processEvents(); // shows what was shown
    return checker;
}

void TestAutoUpdater::buildNumber_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<uint>("build");
    QTest::newRow("plain") << "10618" << 10618u;
    QTest::newRow("m") << "10618m" << 10618u;
    QTest::newRow("s") << "10618s" << 10618u;
    QTest::newRow("upper case") << "10618M" << 10618u;
    QTest::newRow("letters inside") << "106m18s" << 10618u;
    QTest::newRow("other letters") << "10618b" << 0u;
    QTest::newRow("empty") << "" << 0u;
    QTest::newRow("negative") << "-5" << 0u;
}

void TestAutoUpdater::buildNumber()
{
    QFETCH(QString, version);
    QFETCH(uint, build);
    QCOMPARE(TwAutoUpdater::buildNumber(version), build);
    QCOMPARE(TwAutoUpdater(QStringLiteral("https://x.example/a"), version).currentBuild(), build);
}

void TestAutoUpdater::requestUrl_data()
{
    QTest::addColumn<QString>("feed");
    QTest::addColumn<QString>("request"); // empty: refused
    QTest::newRow("https by default") << "update.example/spindora/appcast.xml"
                                      << "https://update.example/spindora/appcast.xml?os=linux&";
    QTest::newRow("the scheme and port are kept") << "http://127.0.0.1:8123/feed.xml"
                                                  << "http://127.0.0.1:8123/feed.xml?os=linux&";
    QTest::newRow("https with a port") << "https://update.example:8443/a" << "https://update.example:8443/a?os=linux&";
    QTest::newRow("the feed's query, fragment and user are dropped")
        << "https://user:secret@update.example/a?channel=beta#top" << "https://update.example/a?os=linux&";
    QTest::newRow("blanks around") << "  https://update.example/a  " << "https://update.example/a?os=linux&";
    QTest::newRow("file address") << "file:///etc/passwd" << "";
    QTest::newRow("ftp address") << "ftp://update.example/a" << "";
    QTest::newRow("no host") << "https:///a" << "";
    QTest::newRow("empty") << "" << "";
}

void TestAutoUpdater::requestUrl()
{
    QFETCH(QString, feed);
    QFETCH(QString, request);
    const QUrl url = TwAutoUpdater::requestUrl(TwAutoUpdater::feedAddress(feed));
    QCOMPARE(url.isValid() ? url.toString(QUrl::FullyEncoded) : QString(), request);
}

void TestAutoUpdater::parseFeed_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<int>("offered"); // for build 10618
    QTest::addColumn<QString>("displayVersion");
    QTest::addColumn<QString>("description");

    QTest::newRow("the newest of several") << feed({build(10500), build(10700), build(10650)}) << true << 10700
                                           << "10700" << "Better exports.";
    Item named = build(10700);
    named.shortVersion = QStringLiteral("2.1 beta");
    QTest::newRow("display version") << feed({named}) << true << 10700 << "2.1 beta" << "Better exports.";
    Item windows = build(20000);
    windows.os = QStringLiteral("windows");
    QTest::newRow("another operating system is ignored") << feed({windows, build(10650)}) << true << 10650 << "10650"
                                                         << "Better exports.";
    Item plain = build(20000);
    plain.url = QStringLiteral("http://downloads.example/spindora.tar.gz");
    Item relative = build(20001);
    relative.url = QStringLiteral("/spindora.tar.gz");
    QTest::newRow("download addresses other than https are not offered")
        << feed({plain, relative, build(10700)}) << true << 10700 << "10700" << "Better exports.";
    QTest::newRow("the last matching enclosure counts")
        << QByteArray("<rss><channel><item><description>d</description>"
                      "<enclosure sparkle:os=\"linux\" sparkle:version=\"30000\" url=\"https://a.example/x\"/>"
                      "<enclosure sparkle:os=\"windows\" sparkle:version=\"40000\" url=\"https://a.example/y\"/>"
                      "<enclosure sparkle:os=\"linux\" sparkle:version=\"10900\" url=\"https://a.example/z\"/>"
                      "</item></channel></rss>")
        << true << 10900 << "10900" << "d";
    QTest::newRow("a version that is no number counts as 0")
        << QByteArray("<rss><channel><item><enclosure sparkle:os=\"linux\" sparkle:version=\"11000a\" "
                      "url=\"https://a.example/x\"/></item></channel></rss>")
        << true << 0 << "" << "";
    QTest::newRow("only the first channel")
        << QByteArray("<rss><channel/><channel><item><enclosure sparkle:os=\"linux\" sparkle:version=\"11000\" "
                      "url=\"https://a.example/x\"/></item></channel></rss>")
        << true << 0 << "" << "";
    QTest::newRow("another document element") << QByteArray("<feed><channel><item/></channel></feed>") << true << 0
                                              << "" << "";
    QTest::newRow("Latin-1 declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><item><description>caf\xe9"
                      "</description><enclosure sparkle:os=\"linux\" sparkle:version=\"11000\" "
                      "url=\"https://a.example/x\"/></item></channel></rss>")
        << true << 11000 << "11000" << QStringLiteral("caf\u00e9");
    QTest::newRow("not well-formed") << QByteArray(feed({build(10700)}).replace("</channel>", "</chanel>")) << false << 0
                                     << "" << "";
    QTest::newRow("truncated") << feed({build(10700)}).left(300) << false << 0 << "" << "";
    QTest::newRow("not XML at all") << QByteArray("<html><body>Proxy error</body>") << false << 0 << "" << "";
    QTest::newRow("empty") << QByteArray() << false << 0 << "" << "";
    QTest::newRow("document type with entities is refused")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                      "<rss><channel><item><description>&b;</description><enclosure sparkle:os=\"linux\" "
                      "sparkle:version=\"11000\" url=\"https://a.example/x\"/></item></channel></rss>")
        << false << 0 << "" << "";
    QTest::newRow("undeclared entity") << QByteArray("<rss><channel><item><title>&nope;</title></item></channel></rss>")
                                       << false << 0 << "" << "";
}

void TestAutoUpdater::parseFeed()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, wellFormed);
    QFETCH(int, offered);
    QFETCH(QString, displayVersion);
    QFETCH(QString, description);
    bool ok = !wellFormed;
    const QList<TwAutoUpdater::Release> releases = TwAutoUpdater::parseFeed(xml, &ok);
    QCOMPARE(ok, wellFormed);
    const TwAutoUpdater::Release newest = TwAutoUpdater::newestRelease(releases, 10618);
    QCOMPARE(newest.version, offered);
    QCOMPARE(newest.displayVersion, displayVersion);
    QCOMPARE(newest.description, description);
}

void TestAutoUpdater::check_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("offered");
    QTest::addColumn<QString>("message"); // the message box shown, empty for none

    const QByteArray ok = "200 OK";
    const QByteArray three = feed({build(10500), build(10700), build(10650)});
    Item windows = build(20000);
    windows.os = QStringLiteral("windows");
    const QByteArray malformed = QByteArray(three).replace("</item>", "</itme>");
    const QString none = QStringLiteral("No updates available.");
    const QString unreadable = QStringLiteral("The update information could not be read.");

    QTest::newRow("newer build, automatic") << three << ok << "10618" << false << 0 << int(TwAutoUpdater::UpdateOffered)
                                            << 10700 << "";
    QTest::newRow("newer build, on request") << three << ok << "10618" << true << 0
                                             << int(TwAutoUpdater::UpdateOffered) << 10700 << "";
    QTest::newRow("equal build, automatic: silent")
        << feed({build(10618)}) << ok << "10618" << false << 0 << int(TwAutoUpdater::NoUpdate) << 0 << "";
    QTest::newRow("equal build, on request: told")
        << feed({build(10618)}) << ok << "10618" << true << 0 << int(TwAutoUpdater::NoUpdate) << 0 << none;
    QTest::newRow("older builds only") << feed({build(10500), build(9000)}) << ok << "10618" << true << 0
                                       << int(TwAutoUpdater::NoUpdate) << 0 << none;
    QTest::newRow("version text with a letter") << feed({build(10618)}) << ok << "10618m" << false << 0
                                                << int(TwAutoUpdater::NoUpdate) << 0 << "";
    QTest::newRow("skipped build, automatic: silent")
        << three << ok << "10618" << false << 10700 << int(TwAutoUpdater::NoUpdate) << 10700 << "";
    QTest::newRow("skipped build, on request: offered again")
        << three << ok << "10618" << true << 10700 << int(TwAutoUpdater::UpdateOffered) << 10700 << "";
    QTest::newRow("a build above the skipped one, automatic")
        << feed({build(10700), build(10701)}) << ok << "10618" << false << 10700 << int(TwAutoUpdater::UpdateOffered)
        << 10701 << "";
    QTest::newRow("another operating system") << feed({windows}) << ok << "10618" << true << 0
                                              << int(TwAutoUpdater::NoUpdate) << 0 << none;
    QTest::newRow("not an rss document") << QByteArray("<feed/>") << ok << "10618" << true << 0
                                         << int(TwAutoUpdater::NoUpdate) << 0 << none;
    QTest::newRow("malformed XML, automatic: silent")
        << malformed << ok << "10618" << false << 0 << int(TwAutoUpdater::MalformedFeed) << 0 << "";
    QTest::newRow("malformed XML, on request: told")
        << malformed << ok << "10618" << true << 0 << int(TwAutoUpdater::MalformedFeed) << 0 << unreadable;
    QTest::newRow("server error, automatic: silent")
        << three << QByteArray("500 Internal Server Error") << "10618" << false << 0
        << int(TwAutoUpdater::ConnectionError) << 0 << "";
    QTest::newRow("missing feed, on request: told") << QByteArray("not here") << QByteArray("404 Not Found") << "10618"
                                                    << true << 0 << int(TwAutoUpdater::ConnectionError) << 0
                                                    << "Connection Error";
}

void TestAutoUpdater::check()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, status);
    QFETCH(QString, version);
    QFETCH(bool, interactive);
    QFETCH(int, skipped);
    QFETCH(int, outcome);
    QFETCH(int, offered);
    QFETCH(QString, message);

    m_server->body = answer;
    m_server->status = status;
    if (skipped)
        QSettings().setValue(QStringLiteral("versioncheck/skipversion"), skipped);
    int result = -1;
    QPointer<TwAutoUpdater> checker
        = runCheck(m_server->url(QStringLiteral("/appcast.xml?channel=stable")), version, interactive, &result);
    QCOMPARE(result, outcome);
    QCOMPARE(checker->outcome(), outcome);
    QCOMPARE(m_server->requests, QStringList {QStringLiteral("/appcast.xml?os=linux&")});
    QCOMPARE(checker->newest().version, offered);
    QCOMPARE(visibleUpdateDialogs().size(), outcome == TwAutoUpdater::UpdateOffered ? 1 : 0);
    QCOMPARE(bool(checker->updateDialog()), outcome == TwAutoUpdater::UpdateOffered);
    QCOMPARE(visibleMessages(), message.isEmpty() ? QStringList() : QStringList {message});
    // Nothing was opened in the browser by the check itself.
    QVERIFY(m_browser.urls.isEmpty());
    delete checker;
}

void TestAutoUpdater::failedRequests_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");

    const QString connection = QStringLiteral("Connection Error");
    const QString unreadable = QStringLiteral("The update information could not be read.");
    for (bool interactive : {false, true}) {
        const char* how = interactive ? "on request" : "automatic";
        auto row = [&](const char* name, const char* failure, TwAutoUpdater::Outcome outcome, const QString& text) {
            QTest::addRow("%s, %s", name, how) << QString::fromLatin1(failure) << interactive << int(outcome)
                                               << (interactive ? text : QString());
        };
        row("no answer within the time-out", "silent", TwAutoUpdater::TimedOut, connection);
        row("huge answer with its length declared", "endless declared", TwAutoUpdater::ResponseTooLarge, unreadable);
        row("huge answer without a length", "endless unknown", TwAutoUpdater::ResponseTooLarge, unreadable);
        row("no server at the address", "unreachable", TwAutoUpdater::ConnectionError, connection);
        row("an address that is not http or https", "ftp", TwAutoUpdater::UnsupportedAddress, connection);
    }
}

void TestAutoUpdater::failedRequests()
{
    QFETCH(QString, failure);
    QFETCH(bool, interactive);
    QFETCH(int, outcome);
    QFETCH(QString, message);

    QString url = m_server->url();
    if (failure == QLatin1String("silent"))
        m_server->mode = FeedServer::Silent;
    else if (failure == QLatin1String("endless declared"))
        m_server->mode = FeedServer::EndlessDeclared;
    else if (failure == QLatin1String("endless unknown"))
        m_server->mode = FeedServer::EndlessUnknown;
    else if (failure == QLatin1String("ftp"))
        url = QStringLiteral("ftp://127.0.0.1/appcast.xml");
    else if (failure == QLatin1String("unreachable")) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(closed.serverPort());
    }

    auto* checker = new TwAutoUpdater(url, QStringLiteral("10618"));
    checker->setAutoDelete(false);
    checker->setTimeout(failure == QLatin1String("silent") ? 300 : 5000);
    checker->interactive = interactive;
    QSignalSpy finished(checker, &TwAutoUpdater::finished);
    QElapsedTimer clock;
    clock.start();
    checker->checkForUpdates();
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), outcome);
    QVERIFY(clock.elapsed() < 10000);
    // The answer kept is bounded whatever the server sends.
    QCoreApplication::processEvents();
    QVERIFY(visibleUpdateDialogs().isEmpty());
    const QStringList shown = visibleMessages();
    QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList {message});
    delete checker;
}

void TestAutoUpdater::updateDialog()
{
    Item item = build(10700);
    item.shortVersion = QStringLiteral("2.1 <b>final</b>");
    item.description = QStringLiteral("<b>Faster</b> export");
    m_server->body = feed({build(10650), item});
    int outcome = -1;
    QPointer<TwAutoUpdater> checker = runCheck(m_server->url(), QStringLiteral("10618"), false, &outcome);
    QCOMPARE(outcome, int(TwAutoUpdater::UpdateOffered));
    QDialog* dialog = checker->updateDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Software Update"));
    QCOMPARE(dialog->size(), QSize(600, 400));
    auto* version = dialog->findChild<QLabel*>(QStringLiteral("versionLabel"));
    QVERIFY(version);
    // The feed's version is shown as text, not as markup.
    QCOMPARE(version->text(), QStringLiteral("Spindora Version 2.1 <b>final</b> is now available."));
    QCOMPARE(version->textFormat(), Qt::PlainText);
    auto* headline = dialog->findChild<QLabel*>(QStringLiteral("headline"));
    QVERIFY(headline->text().contains(QLatin1String("There is a new version of Spindora available!")));
    auto* notes = dialog->findChild<QTextBrowser*>(QStringLiteral("releaseNotes"));
    QVERIFY(notes);
    QCOMPARE(notes->toPlainText(), QStringLiteral("Faster export"));
    QVERIFY(notes->toHtml().contains(QLatin1String("helvetica")));
    auto* remind = dialog->findChild<QPushButton*>(QStringLiteral("remindButton"));
    auto* download = dialog->findChild<QPushButton*>(QStringLiteral("downloadButton"));
    auto* skip = dialog->findChild<QPushButton*>(QStringLiteral("skipButton"));
    QVERIFY(remind && download && skip);
    QCOMPARE(remind->text(), QStringLiteral("Remind Me Later"));
    QCOMPARE(download->text(), QStringLiteral("Download Update"));
    QCOMPARE(skip->text(), QStringLiteral("Skip This Version"));
    QVERIFY(remind->isDefault());
    QVERIFY(!remind->autoDefault() && !download->autoDefault() && !skip->autoDefault());

    // Remind Me Later: the dialog goes, nothing is remembered.
    QPointer<QDialog> guard(dialog);
    remind->click();
    QTRY_VERIFY(!guard);
    QCOMPARE(QSettings().value(QStringLiteral("versioncheck/skipversion"), 0).toInt(), 0);
    QVERIFY(m_browser.urls.isEmpty());
    delete checker;
}

void TestAutoUpdater::skipThisVersion()
{
    m_server->body = feed({build(10700)});
    int outcome = -1;
    QPointer<TwAutoUpdater> checker = runCheck(m_server->url(), QStringLiteral("10618"), false, &outcome);
    QCOMPARE(outcome, int(TwAutoUpdater::UpdateOffered));
    checker->setAutoDelete(true);
    QPointer<QDialog> dialog = checker->updateDialog();
    dialog->findChild<QPushButton*>(QStringLiteral("skipButton"))->click();
    QCOMPARE(QSettings().value(QStringLiteral("versioncheck/skipversion")).toInt(), 10700);
    // The dialog closes and, with it, the checker goes.
    QTRY_VERIFY(!dialog);
    QTRY_VERIFY(!checker);

    // The next automatic check is silent; one on request offers the build again.
    checker = runCheck(m_server->url(), QStringLiteral("10618"), false, &outcome);
    QCOMPARE(outcome, int(TwAutoUpdater::NoUpdate));
    QVERIFY(visibleMessages().isEmpty());
    delete checker;
    checker = runCheck(m_server->url(), QStringLiteral("10618"), true, &outcome);
    QCOMPARE(outcome, int(TwAutoUpdater::UpdateOffered));
    delete checker;
}

void TestAutoUpdater::downloadOpensOnlyHttps()
{
    m_server->body = feed({build(10700)});
    int outcome = -1;
    QPointer<TwAutoUpdater> checker = runCheck(m_server->url(), QStringLiteral("10618"), false, &outcome);
    QCOMPARE(outcome, int(TwAutoUpdater::UpdateOffered));
    QPointer<QDialog> dialog = checker->updateDialog();
    dialog->findChild<QPushButton*>(QStringLiteral("downloadButton"))->click();
    QCOMPARE(m_browser.urls, QList<QUrl> {QUrl(QStringLiteral("https://downloads.example/spindora.tar.gz"))});
    // All windows are closed, the dialog too.
    QTRY_VERIFY(!dialog);
    delete checker;
}

void TestAutoUpdater::linksOpenOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://www.example/notes" << true;
    QTest::newRow("http") << "http://www.example/notes" << true;
    QTest::newRow("mail") << "mailto:support@example" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("another program's scheme") << "spindora:open" << false;
}

void TestAutoUpdater::linksOpenOnlyWebAddresses()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    TwAutoUpdater checker(m_server->url(), QStringLiteral("10618"));
    checker.linkClicked(QUrl(link));
    QCOMPARE(m_browser.urls.size(), opened ? 1 : 0);
}

void TestAutoUpdater::releaseNotesPage()
{
    // The page names a local file as an image. The view must not read it: a page naming
    // file:///dev/zero would otherwise be read until memory runs out.
    QTemporaryDir dir;
    const QString localImage = dir.filePath(QStringLiteral("local.png"));
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(localImage));
    }
    const QUrl localUrl = QUrl::fromLocalFile(localImage);
    m_server->pages.insert(QStringLiteral("/notes.html"),
                           "<html><head><link rel=\"stylesheet\" href=\"" + localUrl.toEncoded()
                               + ".css\"></head><body><h1>What is new</h1><img src=\"" + localUrl.toEncoded()
                               + "\"><a href=\"more.html\">more</a></body></html>");
    Item item = build(10700);
    item.notesLink = m_server->url(QStringLiteral("/notes.html"));
    item.description = QStringLiteral("only shown while the page loads");
    m_server->body = feed({item});
    int outcome = -1;
    QPointer<TwAutoUpdater> checker = runCheck(m_server->url(), QStringLiteral("10618"), false, &outcome);
    QCOMPARE(outcome, int(TwAutoUpdater::UpdateOffered));
    auto* notes = checker->updateDialog()->findChild<QTextBrowser*>(QStringLiteral("releaseNotes"));
    QTRY_VERIFY_WITH_TIMEOUT(notes->toPlainText().contains(QLatin1String("What is new")), 10000);
    QVERIFY(m_server->requests.contains(QStringLiteral("/notes.html")));
    QVERIFY(!notes->document()->resource(QTextDocument::ImageResource, localUrl).isValid());

    // A relative link of the page is resolved against the page and handed to the browser.
    emit notes->anchorClicked(QUrl(QStringLiteral("more.html")));
    QCOMPARE(m_browser.urls, QList<QUrl> {QUrl(m_server->url(QStringLiteral("/more.html")))});
    delete checker;
}

void TestAutoUpdater::checkerDeletesItself()
{
    m_server->body = feed({build(10618)});
    QPointer<TwAutoUpdater> checker = new TwAutoUpdater(m_server->url(), QStringLiteral("10618"));
    checker->interactive = false;
    checker->checkForUpdates();
    QTRY_VERIFY_WITH_TIMEOUT(!checker, 10000);
}

int main(int argc, char** argv)
{
    // Before anything asks for a folder: the settings go below a temporary home.
    QTemporaryDir home;
    if (!home.isValid())
        qFatal("no temporary folder");
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qunsetenv(variable);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("DrHaldor"));
    QCoreApplication::setApplicationName(QStringLiteral("Spindora"));
    TestAutoUpdater test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_autoupdater.moc"
