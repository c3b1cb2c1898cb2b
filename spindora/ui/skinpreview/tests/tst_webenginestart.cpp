// Whether the web engine can start: the decision for each set of conditions, and the conditions
// read from the environment and the command line as the engine reads them. Nothing of the engine
// is created here.
#include "spindora/ui/skinpreview/WebEngineStart.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using Conditions = WebEngineStart::Conditions;
Q_DECLARE_METATYPE(Conditions)

namespace {

Conditions conditions(bool root, bool sandboxOff, bool namespaces, const QString& helper,
                      bool namespaceSandboxOff = false)
{
    Conditions c;
    c.root = root;
    c.sandboxOff = sandboxOff;
    c.userNamespaces = namespaces;
    c.namespaceSandboxOff = namespaceSandboxOff;
    c.helper = helper;
    c.helperCandidates = QStringList{helper.isEmpty() ? QStringLiteral("/opt/qt/libexec/QtWebEngineProcess") : helper};
    return c;
}

// Sets or clears an environment variable for the scope's life.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const QByteArray& value, bool set)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvironmentScope()
    {
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

} // namespace

class TestWebEngineStart : public QObject {
    Q_OBJECT
private slots:
    void refusal_data();
    void refusal();
    void sandboxSwitch_data();
    void sandboxSwitch();
    void helper();
    void userNamespacesAsTheSystemSays();
};

void TestWebEngineStart::refusal_data()
{
    QTest::addColumn<Conditions>("given");
    // Empty: the engine starts; else a word the reason holds.
    QTest::addColumn<QString>("reason");
    const QString helper = QStringLiteral("/opt/qt/libexec/QtWebEngineProcess");
    QTest::newRow("user with a sandbox") << conditions(false, false, true, helper) << QString();
    QTest::newRow("root with the sandbox") << conditions(true, false, true, helper) << QStringLiteral("root");
    QTest::newRow("root, sandbox switched off by the user") << conditions(true, true, true, helper) << QString();
    QTest::newRow("no user namespaces") << conditions(false, false, false, helper) << QStringLiteral("namespaces");
    QTest::newRow("no user namespaces, sandbox switched off") << conditions(false, true, false, helper) << QString();
    // The user's own switch is named, not the system, which allows user namespaces.
    QTest::newRow("namespace sandbox switched off")
        << conditions(false, false, true, helper, true) << QStringLiteral("--disable-namespace-sandbox");
    QTest::newRow("root and no user namespaces") << conditions(true, false, false, helper) << QStringLiteral("root");
    QTest::newRow("helper missing") << conditions(false, false, true, QString()) << QStringLiteral("QtWebEngineProcess");
    QTest::newRow("helper missing, sandbox switched off")
        << conditions(true, true, true, QString()) << QStringLiteral("QtWebEngineProcess");
}

void TestWebEngineStart::refusal()
{
    QFETCH(Conditions, given);
    QFETCH(QString, reason);
    const QString refusal = WebEngineStart::refusal(given);
    if (reason.isEmpty()) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    } else {
        QVERIFY2(refusal.contains(reason), qPrintable(refusal));
        if (given.namespaceSandboxOff && given.userNamespaces)
            QVERIFY2(!refusal.contains(QLatin1String("does not let")), qPrintable(refusal));
        // The user learns the way out, and the program takes none of them itself.
        if (reason != QLatin1String("QtWebEngineProcess"))
            QVERIFY(refusal.contains(QLatin1String("QTWEBENGINE_DISABLE_SANDBOX=1")));
    }
}

void TestWebEngineStart::sandboxSwitch_data()
{
    // How the user switches the sandbox off: the variable, or the switch in the flags (which,
    // when set, replace the program's arguments for the engine).
    QTest::addColumn<bool>("disableSet");
    QTest::addColumn<bool>("flagsSet");
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<bool>("sandboxOff");
    QTest::addColumn<bool>("namespaceSandboxOff");
    QTest::newRow("nothing") << false << false << QByteArray() << false << false;
    QTest::newRow("variable, even empty") << true << false << QByteArray() << true << false;
    QTest::newRow("flags without the switch") << false << true << QByteArray("--disable-gpu") << false << false;
    QTest::newRow("flags with the switch") << false << true << QByteArray("--disable-gpu  --no-sandbox") << true
                                           << false;
    QTest::newRow("single dash, with a value") << false << true << QByteArray("-no-sandbox=1") << true << false;
    QTest::newRow("after the end of switches") << false << true << QByteArray("-- --no-sandbox") << false << false;
    QTest::newRow("a longer switch") << false << true << QByteArray("--no-sandboxes") << false << false;
    QTest::newRow("namespace sandbox off") << false << true << QByteArray("--disable-namespace-sandbox") << false
                                           << true;
    // The engine splits the flags at spaces only: a tab or a line end joins two switches into one
    // that it does not know.
    QTest::newRow("joined by a tab") << false << true << QByteArray("--no-sandbox\t--disable-gpu") << false << false;
    QTest::newRow("joined by a line end") << false << true << QByteArray("--disable-gpu\n--no-sandbox") << false
                                          << false;
    QTest::newRow("a tab before it, a space after") << false << true << QByteArray("--x\t--no-sandbox --y") << false
                                                    << false;
    QTest::newRow("spaces around it") << false << true << QByteArray(" --no-sandbox ") << true << false;
}

void TestWebEngineStart::sandboxSwitch()
{
    QFETCH(bool, disableSet);
    QFETCH(bool, flagsSet);
    QFETCH(QByteArray, flags);
    QFETCH(bool, sandboxOff);
    QFETCH(bool, namespaceSandboxOff);
    const EnvironmentScope disable("QTWEBENGINE_DISABLE_SANDBOX", QByteArray(), disableSet);
    const EnvironmentScope chromium("QTWEBENGINE_CHROMIUM_FLAGS", flags, flagsSet);
    const Conditions found = WebEngineStart::current();
    QCOMPARE(found.sandboxOff, sandboxOff);
    QCOMPARE(found.namespaceSandboxOff, namespaceSandboxOff);
}

void TestWebEngineStart::helper()
{
    QTemporaryDir folder;
    const QString present = folder.filePath(QStringLiteral("QtWebEngineProcess"));
    QFile file(present);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    {
        // Named in the variable: the only place looked at.
        const EnvironmentScope path("QTWEBENGINEPROCESS_PATH", QFile::encodeName(present), true);
        const Conditions found = WebEngineStart::current();
        QCOMPARE(found.helper, present);
        QCOMPARE(found.helperCandidates, QStringList{present});
    }
    {
        const QString missing = folder.filePath(QStringLiteral("gone/QtWebEngineProcess"));
        const EnvironmentScope path("QTWEBENGINEPROCESS_PATH", QFile::encodeName(missing), true);
        const Conditions found = WebEngineStart::current();
        QCOMPARE(found.helper, QString());
        QCOMPARE(found.helperCandidates, QStringList{missing});
        QVERIFY(WebEngineStart::refusal(found).contains(missing));
    }
    {
        // Unset: Qt's library executables, then beside the program.
        const EnvironmentScope path("QTWEBENGINEPROCESS_PATH", QByteArray(), false);
        const Conditions found = WebEngineStart::current();
        QCOMPARE(found.helperCandidates.size(), 2);
        QVERIFY(found.helperCandidates.last().startsWith(QCoreApplication::applicationDirPath()));
    }
}

void TestWebEngineStart::userNamespacesAsTheSystemSays()
{
    // util-linux's unshare asks the same of the system.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("unshare (util-linux) is not installed");
    QProcess process;
    process.start(unshare, {QStringLiteral("--user"), QStringLiteral("true")});
    QVERIFY(process.waitForFinished(30000));
    const bool systemSays = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    QCOMPARE(WebEngineStart::userNamespaces(), systemSays);
}

QTEST_GUILESS_MAIN(TestWebEngineStart)
#include "tst_webenginestart.moc"
