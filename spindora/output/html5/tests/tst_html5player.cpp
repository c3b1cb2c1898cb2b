// The HTML5 object player script as the output library embeds it: the resource under both
// spellings of its name holds the script file byte for byte, node parses it, and the skin script
// of the kitchen-sink skin runs against the real player in headless Chromium without an error
// (browser/player_browser_test.js --skin; the frame and tile checks run as html5_player_browser).
#include "spindora/output/html5/TwHtmlPlayerScript.h"
#include "spindora/skin/SkinHtml5Generator.h"
#include "spindora/skin/tests/SkinTestSupport.h"
#include "spindora/testsupport/ToolAvailability.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestHtml5Player : public QObject
{
    Q_OBJECT

private slots:
    void resourceHoldsTheScript_data();
    void resourceHoldsTheScript();
    void scriptParses();
    void kitchenSinkSkinRunsAgainstThePlayer();

private:
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

void TestHtml5Player::resourceHoldsTheScript_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("setting default") << TwHtmlPlayerScript::defaultSource();
    QTest::newRow("absolute resource path") << QStringLiteral(":/resources/rotavue_player_gc.js");
}

void TestHtml5Player::resourceHoldsTheScript()
{
    QFETCH(QString, path);
    TwHtmlPlayerScript::defaultSource();
    const QByteArray source = readAll(QStringLiteral(PLAYER_SCRIPT_FILE));
    QVERIFY(!source.isEmpty());
    QCOMPARE(readAll(path), source);
    QVERIFY(source.contains("var rotavuePlayer = "));
    QVERIFY(source.contains("P.readConfigString = function"));
    QVERIFY(source.contains("P.readConfigUrl = function"));
}

void TestHtml5Player::scriptParses()
{
    if (!ToolTest::has(QStringLiteral("node")))
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");
    QTemporaryDir dir;
    QFile copy(dir.filePath(QStringLiteral("rotavue_player.js")));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(readAll(TwHtmlPlayerScript::defaultSource()));
    copy.close();
    QProcess node;
    node.start(ToolTest::find(QStringLiteral("node")), {QStringLiteral("--check"), copy.fileName()});
    QVERIFY(node.waitForFinished(60000));
    QVERIFY2(node.exitCode() == 0, node.readAllStandardError().constData());
}

void TestHtml5Player::kitchenSinkSkinRunsAgainstThePlayer()
{
    if (!ToolTest::has(QStringLiteral("node")))
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");
    QTemporaryDir dir;
    Skin skin;
    SkinTest::buildKitchenSink(skin);
    skin.prepareCodeIds();
    SkinHtml5Generator generator(QStringLiteral("images"));
    const QStringList lines = generator.generate(&skin);
    QVERIFY(generator.writeImages(dir.path(), nullptr));
    QFile script(dir.filePath(QStringLiteral("skin.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(lines.join(QLatin1Char('\n')).toUtf8());
    script.close();

    QProcess node;
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(ToolTest::find(QStringLiteral("node")),
               {QStringLiteral(PLAYER_BROWSER_TEST), QStringLiteral(PLAYER_SCRIPT_FILE), QStringLiteral("--skin"), dir.path()});
    QVERIFY(node.waitForFinished(600000));
    const QByteArray output = node.readAll();
    if (node.exitCode() == 77)
        SKIP_WITHOUT_TOOL("Chromium or playwright-core (tools/install-deps.sh) is not installed");
    if (node.exitCode() != 0)
        dir.setAutoRemove(false);
    QVERIFY2(node.exitCode() == 0, output.constData());
}

QTEST_GUILESS_MAIN(TestHtml5Player)
#include "tst_html5player.moc"
