// The webserve tool: started with the saved settings, it registers the folders and packages it is
// given, prints the port, each prefix and the address to open, serves them, and ends cleanly on
// SIGTERM; --help and --version answer without serving, a bad command line is a usage error.
#include "HttpTestSupport.h"

#include "spindora/core/ZipArchive.h"
#include "spindora/output/webserver/TwHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestWebServe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void servesWhatItIsGiven();
    void savedSettings();
    void refusesOtherFiles();
    void commandLine_data();
    void commandLine();

private:
    void startTool(QProcess& process, const QStringList& arguments, const QString& settings = QString());

    QTemporaryDir m_dir;
};

void TestWebServe::initTestCase()
{
    if (HttpTest::python().isEmpty())
        SKIP_WITHOUT_TOOL("python3 is needed for the HTTP clients");
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("export/images"))));
    QFile page(m_dir.filePath(QStringLiteral("export/index.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<p>export</p>");
    page.close();
    ZipArchive archive;
    archive.addFile("var p;", QStringLiteral("rotavue_player.js"));
    QCOMPARE(archive.writeFile(m_dir.filePath(QStringLiteral("out.twpkg"))), int(ZipArchive::Ok));
}

void TestWebServe::startTool(QProcess& process, const QStringList& arguments, const QString& settings)
{
    // The tool reads its settings from the XDG config folder given here, never the user's own.
    const QString config = m_dir.filePath(QStringLiteral("config"));
    QDir(config).removeRecursively();
    QVERIFY(QDir().mkpath(config + QStringLiteral("/DrHaldor")));
    if (!settings.isEmpty()) {
        QFile file(config + QStringLiteral("/DrHaldor/Spindora.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings.toUtf8());
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral(WEBSERVE_PROGRAM), arguments);
    QVERIFY(process.waitForStarted(10000));
}

void TestWebServe::servesWhatItIsGiven()
{
    QProcess process;
    // A relative folder is taken from the working folder.
    startTool(process, {QStringLiteral("export"), m_dir.filePath(QStringLiteral("out.twpkg"))});
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput()).count('\n') >= 5, 30000);
    const QList<QByteArray> lines = output.trimmed().split('\n');
    QVERIFY(lines.at(0).startsWith("port "));
    const int port = lines.at(0).mid(5).toInt();
    QVERIFY(port > 0);
    const QString folder = m_dir.filePath(QStringLiteral("export"));
    const QString package = m_dir.filePath(QStringLiteral("out.twpkg"));
    // Each path's prefix, then the address to open for it.
    const QByteArray address = "open http://127.0.0.1:" + QByteArray::number(port) + '/';
    QCOMPARE(lines.at(1), "prefix " + TwHttpServer::pathPrefix(folder).toUtf8() + ' ' + folder.toUtf8());
    QCOMPARE(lines.at(2), address + TwHttpServer::pathPrefix(folder).toUtf8() + '/');
    QCOMPARE(lines.at(3), "prefix " + TwHttpServer::pathPrefix(package).toUtf8() + ' ' + package.toUtf8());
    QCOMPARE(lines.at(4), address + TwHttpServer::pathPrefix(package).toUtf8() + '/');

    // The address printed is the one that serves the folder.
    const QString folderPath = QString::fromUtf8(lines.at(2).mid(address.size() - 1));
    const HttpTest::Response page = HttpTest::request(port, QStringLiteral("GET"), folderPath + QStringLiteral("index.html"));
    QCOMPARE(page.status, 200);
    QCOMPARE(page.body, QByteArray("<p>export</p>"));
    const HttpTest::Response player =
        HttpTest::request(port, QStringLiteral("GET"), QLatin1Char('/') + TwHttpServer::pathPrefix(package) + QLatin1Char('/'));
    QVERIFY(player.body.contains("obj=new rotavuePlayer(\"container\");"));

    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestWebServe::savedSettings()
{
    // Find a free port, then give it to the tool through the settings.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const int port = probe.serverPort();
    probe.close();
    QProcess process;
    startTool(process, {QStringLiteral("export")},
              QStringLiteral("[webserver]\nport=%1\nlocalonly=true\nspeedlimit=0\n").arg(port));
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput()).count('\n') >= 2, 30000);
    QVERIFY2(output.startsWith("port " + QByteArray::number(port) + '\n'), output.constData());
    QCOMPARE(HttpTest::request(port, QStringLiteral("GET"), QStringLiteral("/")).status, 200);
    process.terminate();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
}

void TestWebServe::refusesOtherFiles()
{
    QProcess process;
    startTool(process, {m_dir.filePath(QStringLiteral("export/index.html"))});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("neither a folder nor an output package"));

    // A package that cannot be read is no success either: the reason, and no address to open.
    const QString broken = m_dir.filePath(QStringLiteral("broken.twpkg"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("no zip archive") > 0);
    file.close();
    QProcess damaged;
    startTool(damaged, {broken});
    QVERIFY(damaged.waitForFinished(30000));
    QCOMPARE(damaged.exitCode(), 1);
    const QByteArray error = damaged.readAllStandardError();
    QVERIFY2(error.startsWith("webserve: Package " + broken.toUtf8() + ": "), error.constData());
    QVERIFY(!damaged.readAllStandardOutput().contains("open http"));

    QProcess usage;
    startTool(usage, {QStringLiteral("--port"), QStringLiteral("many")});
    QVERIFY(usage.waitForFinished(30000));
    QCOMPARE(usage.exitCode(), 2);
}

void TestWebServe::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("usage: webserve") << QByteArray();
    QTest::newRow("--help after a path") << QStringList{"export", "--help"} << 0 << QByteArray("usage: webserve")
                                         << QByteArray();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("webserve (") << QByteArray();
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << QByteArray() << QByteArray("usage: webserve");
    QTest::newRow("port without its number") << QStringList{"--port"} << 2 << QByteArray() << QByteArray("usage: webserve");
    QTest::newRow("port out of range") << QStringList{"--port", "70000"} << 2 << QByteArray()
                                       << QByteArray("usage: webserve");
}

// Answered without serving anything, so each run ends by itself.
void TestWebServe::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QProcess process;
    startTool(process, arguments);
    QVERIFY(process.waitForFinished(30000));
    const QByteArray standardOutput = process.readAllStandardOutput();
    const QByteArray standardError = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(standardOutput.startsWith(out), standardOutput.constData());
    QVERIFY2(standardError.startsWith(err), standardError.constData());
    // No server was started.
    QVERIFY2(!standardOutput.startsWith("port ") && !standardOutput.contains("\nport "), standardOutput.constData());
}

QTEST_GUILESS_MAIN(TestWebServe)
#include "tst_webserve.moc"
