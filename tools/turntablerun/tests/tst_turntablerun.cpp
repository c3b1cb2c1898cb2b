// The turntablerun tool with scripts of the test's own: its exit status and its last word for a
// script that loads and answers, one that does not load, and calls that fail.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestTurntableRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void runs_data();
    void runs();

private:
    QTemporaryDir m_dir;
};

void TestTurntableRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFileInfo(QStringLiteral(TURNTABLERUN_PROGRAM)).isExecutable());
}

void TestTurntableRun::runs_data()
{
    QTest::addColumn<QByteArray>("script");  // empty: no script file at all
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");       // in standard output and error together

    const QByteArray answers = "function exStep() { return true; }\n"
                               "function exMoveTo(c, r) { return c >= 0; }\n"
                               "function exIsConnected() { return false; }\n";
    QTest::newRow("every call succeeds, a question answers no")
        << answers << QStringList{"step", "moveTo:1,0", "isConnected"} << 0 << "isConnected -> false";
    QTest::newRow("a command answers false")
        << answers << QStringList{"step", "moveTo:-1,0", "step"} << 1 << "1 of 3 calls failed";
    QTest::newRow("a command the script lacks")
        << answers << QStringList{"triggerCamera"} << 1 << "1 of 1 calls failed";
    QTest::newRow("an error reported during a call")
        << QByteArray("function exStep() { host.errorLog('jammed'); return true; }\n") << QStringList{"step"} << 1
        << "1 of 1 calls failed";
    QTest::newRow("syntax error") << QByteArray("function exStep( { return true; }\n") << QStringList{"step"} << 1
                                  << "reported an error while it loaded";
    QTest::newRow("exception while loading")
        << QByteArray("function exStep() { return true; }\nthrow 'no table';\n") << QStringList{"step"} << 1
        << "reported an error while it loaded";
    QTest::newRow("no script") << QByteArray() << QStringList{"step"} << 1 << "cannot read the script";
    QTest::newRow("unknown call") << answers << QStringList{"spin"} << 2 << "unknown call";
}

void TestTurntableRun::runs()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, calls);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                                        + QStringLiteral(".qs"));
    if (!script.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(script), script.size());
    }
    QProcess process;
    // The scripts' settings go to the test's folder, never to the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(TURNTABLERUN_PROGRAM), QStringList{path} + calls);
    QVERIFY(process.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(output));
    QVERIFY2(output.contains(said), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestTurntableRun)
#include "tst_turntablerun.moc"
