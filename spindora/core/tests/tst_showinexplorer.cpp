// showInExplorer on a private session bus of its own (dbus-daemon started by the test), against a
// small stand-in of a file manager offering org.freedesktop.FileManager1, and without one. The
// desktop's URL handler is replaced by a recorder, so no real file manager ever opens.
#include "spindora/core/TwSystem.h"

#include "ToolAvailability.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

const char kService[] = "org.freedesktop.FileManager1";
const char kConnection[] = "fake file manager";

// A bus that knows no services to start: only what the test registers is there.
const char kBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

} // namespace

// Receives the URLs that QDesktopServices would hand to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void openUrl(const QUrl& url) { urls.append(url); }
};

// The file manager's interface as the freedesktop specification names it; it records what it
// was asked to show and answers with an error when told to refuse.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
    bool refuse = false;
public slots:
    void ShowItems(const QStringList& uris, const QString& /*startupId*/)
    {
        shown.append(uris);
        if (refuse)
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show it"));
    }
    void ShowFolders(const QStringList& /*uris*/, const QString& /*startupId*/) {}
    void ShowItemProperties(const QStringList& /*uris*/, const QString& /*startupId*/) {}
};

class TestShowInExplorer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void showInExplorer_data();
    void showInExplorer();

private:
    // Waits until everything the code under test sent on the session bus has been answered and
    // the answers handled: a ping to the fake answers after the calls before it.
    void settleBus();

    std::unique_ptr<QTemporaryDir> m_busFolder;
    QProcess m_daemon;
    FakeFileManager m_fileManager;
};

void TestShowInExplorer::initTestCase()
{
    const QString daemon = ToolTest::find(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        SKIP_WITHOUT_TOOL("dbus-daemon is not installed");
    m_busFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_busFolder->isValid());
    const QString config = m_busFolder->filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QString::fromLatin1(kBusConfig).arg(m_busFolder->path()).toUtf8());
    file.close();

    m_daemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    QVERIFY(m_daemon.waitForStarted(10000));
    QByteArray address;
    QDeadlineTimer deadline(20000);
    while (!address.contains('\n') && !deadline.hasExpired() && m_daemon.state() == QProcess::Running) {
        m_daemon.waitForReadyRead(1000);
        address += m_daemon.readAllStandardOutput();
    }
    address = address.trimmed();
    QVERIFY2(!address.isEmpty(), m_daemon.readAllStandardError().constData());
    // Before anything asks for the session bus, which is then opened once for the process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QVERIFY(QDBusConnection::sessionBus().isConnected());

    QDBusConnection fake = QDBusConnection::connectToBus(QString::fromLatin1(address), QLatin1String(kConnection));
    QVERIFY(fake.isConnected());
    QVERIFY(fake.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_fileManager,
                                QDBusConnection::ExportAllSlots));
}

void TestShowInExplorer::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QLatin1String(kConnection));
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

void TestShowInExplorer::settleBus()
{
    QDBusMessage ping = QDBusMessage::createMethodCall(QLatin1String(kService), QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusConnection::sessionBus().call(ping, QDBus::BlockWithGui, 10000);
    QCoreApplication::processEvents();
}

void TestShowInExplorer::showInExplorer_data()
{
    QTest::addColumn<QString>("fileManager"); // "none", "shows" or "refuses"
    QTest::addColumn<QString>("path");        // relative to a temporary folder; null: none given
    QTest::addColumn<QString>("selected");    // the file the file manager is asked to show
    QTest::addColumn<QString>("opened");      // the folder opened by URL; null: none

    const QString none = QStringLiteral("none");
    const QString shows = QStringLiteral("shows");
    const QString refuses = QStringLiteral("refuses");
    QTest::newRow("file selected by the file manager")
        << shows << "out/shot 01.jpg" << "out/shot 01.jpg" << QString();
    QTest::newRow("shell characters reach the file manager as a URL")
        << shows << "it's $(touch x); a & b/shot.jpg" << "it's $(touch x); a & b/shot.jpg" << QString();
    QTest::newRow("file manager refuses: the folder opens") << refuses << "out/shot 01.jpg" << "out/shot 01.jpg"
                                                            << "out";
    QTest::newRow("folder opens itself") << shows << "out" << QString() << "out";
    QTest::newRow("folder with a trailing slash") << none << "out/" << QString() << "out";
    QTest::newRow("missing file opens its folder") << shows << "out/gone.jpg" << QString() << "out";
    QTest::newRow("no file manager: the file's folder opens") << none << "out/shot 01.jpg" << QString() << "out";
    QTest::newRow("shell characters stay in the path")
        << none << "it's $(touch x); a & b/shot.jpg" << QString() << "it's $(touch x); a & b";
    QTest::newRow("empty path does nothing") << shows << QString() << QString() << QString();
}

void TestShowInExplorer::showInExplorer()
{
    QFETCH(QString, fileManager);
    QFETCH(QString, path);
    QFETCH(QString, selected);
    QFETCH(QString, opened);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir base(temp.path());
    QVERIFY(base.mkpath(QStringLiteral("out")));
    QVERIFY(base.mkpath(QStringLiteral("it's $(touch x); a & b")));
    for (const QString& name : {QStringLiteral("out/shot 01.jpg"), QStringLiteral("it's $(touch x); a & b/shot.jpg")}) {
        QFile f(base.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    QDBusConnection fake{QString::fromLatin1(kConnection)};
    m_fileManager.shown.clear();
    m_fileManager.refuse = fileManager == QLatin1String("refuses");
    if (fileManager != QLatin1String("none"))
        QVERIFY(fake.registerService(QLatin1String(kService)));
    else
        fake.unregisterService(QLatin1String(kService));
    QTRY_COMPARE(QDBusConnection::sessionBus().interface()->isServiceRegistered(QLatin1String(kService)).value(),
                 fileManager != QLatin1String("none"));

    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "openUrl");
    ::showInExplorer(nullptr, path.isNull() ? QString() : base.filePath(path));

    if (!selected.isNull()) {
        QTRY_COMPARE(m_fileManager.shown.size(), 1);
        const QStringList uris = m_fileManager.shown.first();
        QCOMPARE(uris.size(), 1);
        QCOMPARE(QUrl(uris.first()), QUrl::fromLocalFile(base.filePath(selected)));
        QVERIFY(uris.first().startsWith(QLatin1String("file:///")));
    }
    if (!opened.isNull()) {
        QTRY_COMPARE(recorder.urls.size(), 1);
        QCOMPARE(recorder.urls.first().toLocalFile(), base.filePath(opened));
    }
    if (fileManager != QLatin1String("none"))
        settleBus();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    QCOMPARE(m_fileManager.shown.size(), selected.isNull() ? 0 : 1);
    QCOMPARE(recorder.urls.size(), opened.isNull() ? 0 : 1);
    QVERIFY(!base.exists(QStringLiteral("x")));
}

QTEST_GUILESS_MAIN(TestShowInExplorer)
#include "tst_showinexplorer.moc"
