// The whole HTML5 road: a small project of real pictures (every frame one colour, so a screen pixel
// tells which frame shows) exported through the export dispatch with the shipped page template,
// and again as a package that Python's zipfile unpacks into a folder. Both pages then run the real
// player in headless Chromium from their folder (browser/export_browser_test.js): start frame,
// key, drag and swipe, zoom into the level tiles, hotspot labels and link, the skin, no error.
#include "spindora/core/TwSettingsStore.h"
#include "PlayerTestSupport.h"
#include "ToolTestSupport.h"

#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/tests/SkinTestSupport.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

using namespace PlayerTest;

namespace {

constexpr int columns = 6;
constexpr int rows = 2;
constexpr int frameWidth = 640;
constexpr int frameHeight = 480;
// The start frame: column 3 of the second row.
constexpr int startColumn = 3;
constexpr int startRow = 1;

// The colour of frame (column, row); apart by far more than JPEG changes in a plain area.
QColor frameColour(int column, int row)
{
    return QColor(20 + 40 * column, 40 + 150 * row, 90);
}

// The pages the hotspots link to, beside a page.
bool writeLinkTargets(const QString& folder)
{
    for (const char* name : {"target", "window"}) {
        const QByteArray page = QByteArray("<!DOCTYPE html><html><head><link rel=\"icon\" href=\"data:,\"><title>") + name
                                + "</title></head><body>" + name + "</body></html>\n";
        if (!writeBytes(QDir(folder).filePath(QLatin1String(name) + QLatin1String(".html")), page))
            return false;
    }
    return true;
}

// Unpacks a package into folder with Python's zipfile, after its own check of the archive.
const char* const unzip = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
z.extractall(sys.argv[2])
)PY";

// A point hotspot and a polygon hotspot on every frame (reused over columns and rows), both linked.
const QString hotspots = QStringLiteral(
    "<hotspot><type>point</type><id>door</id><title>Door</title><url>target.html</url>"
    "<reusecolumn>1</reusecolumn><reuserow>1</reuserow>"
    "<pointitem><column>0</column><row>0</row><xpos>480</xpos><ypos>240</ypos></pointitem></hotspot>"
    "<hotspot><type>poly</type><id>window</id><title>Window</title><url>window.html</url>"
    "<reusecolumn>1</reusecolumn><reuserow>1</reuserow>"
    "<polyitem><column>0</column><row>0</row><polygons>(384,360)(576,360)(576,456)(384,456)</polygons>"
    "</polyitem></hotspot>");

// Set when a test left because a tool is missing outside continuous integration: the program
// then ends with 77, which ctest counts as skipped.
bool toolsMissing = false;

} // namespace

class TestHtml5EndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void exportedPagesInBrowser_data();
    void exportedPagesInBrowser();

private:
    QTemporaryDir m_settings;
    QTemporaryDir m_shared;
};

void TestHtml5EndToEnd::initTestCase()
{
    PlayerTest::initTestCase(QStringLiteral("tst_html5endtoend"));
    QVERIFY(m_settings.isValid() && m_shared.isValid());
    useSettingsFormat();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    Skin skin;
    SkinTest::buildKitchenSink(skin);
    QDir().mkpath(m_shared.filePath(QStringLiteral("skins")));
    QCOMPARE(skin.save(m_shared.filePath(QStringLiteral("skins/kitchensink.twsk"))), 0);
}

void TestHtml5EndToEnd::init()
{
    // The real player (the setting's default), the skin folder, and the template folder of the
    // user, which gets the shipped templates on first use.
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("general/skin/dir"), m_shared.filePath(QStringLiteral("skins")));
    const QString templates = m_shared.filePath(QStringLiteral("templates"));
    QVERIFY(QDir().mkpath(templates + QStringLiteral("/html5")));
    settings.setValue(QStringLiteral("general/html/dir"), templates);
}

void TestHtml5EndToEnd::exportedPagesInBrowser_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QList<int>>("levelWidths");
    QTest::addColumn<bool>("kitchenSink");

    const QString window = QStringLiteral("output:windowwidth=320;output:windowheight=240;");
    QTest::newRow("frames") << window << QList<int>() << false;
    QTest::newRow("level tiles") << window + QStringLiteral("output:leveltileenabled=1;output:leveltilesize=128;"
                                                            "output:allowzoom=1;output:zoommax=4")
                                 << QList<int>{640, 320} << false;
    QTest::newRow("kitchen-sink skin") << window + QStringLiteral("output:skinfile=kitchensink") << QList<int>()
                                       << true;
}

void TestHtml5EndToEnd::exportedPagesInBrowser()
{
    QFETCH(QString, settings);
    QFETCH(QList<int>, levelWidths);
    QFETCH(bool, kitchenSink);
    const QString node = ToolTest::find(QStringLiteral("node"));
    toolsMissing = node.isEmpty() || !ToolTest::has(QStringLiteral("python3"));
    if (node.isEmpty())
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");
    const QString python = ToolTest::find(QStringLiteral("python3"));
    if (python.isEmpty())
        SKIP_WITHOUT_TOOL("python3 is not installed");

    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = columns;
    spec.rows = rows;
    spec.settings = settings + QStringLiteral(";control:startcolumn=%1;control:startrow=%2").arg(startColumn).arg(startRow);
    spec.hotspotsXml = hotspots;
    auto project = folder.project(spec);
    QVERIFY(project);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QImage frame(frameWidth, frameHeight, QImage::Format_RGB32);
            frame.fill(frameColour(c, r));
            QVERIFY(frame.save(folder.path(QStringLiteral("cell_%1_%2_0.png").arg(c).arg(r))));
        }
    }
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    for (int width : levelWidths)
        item->addLevelTile()->setWidth(width);

    // The page from the shipped template, written beside the project.
    RecordingProgress progress;
    QCOMPARE(TwOutputExport(project.get()).createOutput(item, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    const QString page = folder.path(QStringLiteral("p.html"));
    QVERIFY(QFile::exists(page));
    QVERIFY(writeLinkTargets(folder.path(QString())));
    if (!levelWidths.isEmpty())
        QVERIFY(!QDir(folder.path(QStringLiteral("out/tiles"))).entryList(QDir::Files).isEmpty());

    // The package, unpacked into a folder of its own.
    item->html->setHtmlTemplate(QStringLiteral("package.twt"));
    item->html->setFilename(QStringLiteral("movie.twpkg"));
    RecordingProgress packing;
    QCOMPARE(TwOutputExport(project.get()).createOutput(item, &packing), 0);
    QCOMPARE(packing.errors, QStringList());
    const QString unpacked = folder.path(QStringLiteral("unpacked"));
    QCOMPARE(ToolTest::run(python, {QStringLiteral("-c"), QString::fromLatin1(unzip),
                                    folder.path(QStringLiteral("movie.twpkg")), unpacked}),
             0);
    QVERIFY(QFile::exists(unpacked + QStringLiteral("/index.html")));
    QVERIFY(writeLinkTargets(unpacked));

    // What the browser must show on both pages.
    QJsonArray colours;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QColor colour = frameColour(c, r);
            colours.append(QJsonArray{colour.red(), colour.green(), colour.blue()});
        }
    }
    QJsonArray pages;
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    for (const auto& [kind, file] : {std::pair<QString, QString>{QStringLiteral("page"), page},
                                     std::pair<QString, QString>{QStringLiteral("package"),
                                                                 unpacked + QStringLiteral("/index.html")}}) {
        pages.append(QJsonObject{
            {QStringLiteral("name"), name + QLatin1Char(' ') + kind},
            {QStringLiteral("page"), file},
            {QStringLiteral("columns"), columns},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("start"), QJsonObject{{QStringLiteral("column"), startColumn}, {QStringLiteral("row"), startRow}}},
            {QStringLiteral("colours"), colours},
            {QStringLiteral("levels"), int(levelWidths.size())},
            {QStringLiteral("skin"), kitchenSink},
            // The kitchen-sink skin lays a panel over the movie: no pointer reaches the player there.
            {QStringLiteral("pointer"), !kitchenSink},
            {QStringLiteral("hotspots"),
             QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("Door")},
                                    {QStringLiteral("x"), 0.75},
                                    {QStringLiteral("y"), 0.5},
                                    {QStringLiteral("link"), QStringLiteral("target.html")}},
                        QJsonObject{{QStringLiteral("title"), QStringLiteral("Window")},
                                    {QStringLiteral("x"), 0.75},
                                    {QStringLiteral("y"), 0.85},
                                    {QStringLiteral("link"), QStringLiteral("window.html")}}}},
        });
    }
    const QString description = folder.path(QStringLiteral("pages.json"));
    QVERIFY(writeBytes(description, QJsonDocument(QJsonObject{{QStringLiteral("pages"), pages}}).toJson()));

    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(node, {QStringLiteral(EXPORT_BROWSER_TEST), description});
    QVERIFY(browser.waitForFinished(600000));
    const QByteArray output = browser.readAll();
    toolsMissing = browser.exitCode() == 77;
    if (toolsMissing)
        SKIP_WITHOUT_TOOL("Chromium or playwright-core (tools/install-deps.sh) is not installed");
    QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0, output.constData());
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    TestHtml5EndToEnd test;
    const int result = QTest::qExec(&test, argc, argv);
    return result == 0 && toolsMissing ? 77 : result;
}
#include "tst_html5endtoend.moc"
