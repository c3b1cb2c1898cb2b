// The whole HTML5 road: a small project of real pictures (every frame one colour, so a screen pixel
// tells which frame shows) exported through the export dispatch with the shipped page template,
// and again as a package that Python's zipfile unpacks into a folder. Both pages then run the real
// player in headless Chromium from their folder (browser/export_browser_test.js): start frame,
// key, drag and swipe, zoom into the level tiles, hotspot labels and link, the skin, no error.
// Then what users meet first: a package served by tools/webserve (its own page and the server's),
// two projects exported into one folder each showing its own skin, and the project's data shown
// as text on the page (from the folder and over HTTP), never run.
#include "spindora/core/TwSettingsStore.h"
#include "PlayerTestSupport.h"
#include "ToolTestSupport.h"

#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/tests/SkinTestSupport.h"

#include <QColor>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <functional>
#include <set>
#include <tuple>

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

// node, or empty (and the test skipped) when it is not installed.
QString nodeProgram()
{
    const QString node = ToolTest::find(QStringLiteral("node"));
    toolsMissing = node.isEmpty();
    return node;
}

// Runs the browser test on the pages (written to folder as pages.json): the test fails with the
// browser test's report when a check fails, and is skipped when Chromium or playwright-core is
// missing outside continuous integration.
void runBrowserTest(const QString& node, const QJsonArray& pages, const QString& folder)
{
    const QString description = QDir(folder).filePath(QStringLiteral("pages.json"));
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

// The colours of a movie's frames, row by row, as the browser test reads them.
QJsonArray frameColours(int columns, int rows, const std::function<QColor(int, int)>& colour)
{
    QJsonArray colours;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QColor frame = colour(c, r);
            colours.append(QJsonArray{frame.red(), frame.green(), frame.blue()});
        }
    }
    return colours;
}

// Writes the frames of a project of solid colours into its folder.
bool writeFrames(const ProjectFolder& folder, int columns, int rows, const QSize& size,
                 const std::function<QColor(int, int)>& colour)
{
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QImage frame(size, QImage::Format_RGB32);
            frame.fill(colour(c, r));
            if (!frame.save(folder.path(QStringLiteral("cell_%1_%2_0.png").arg(c).arg(r))))
                return false;
        }
    }
    return true;
}

// What the browser checks on a page of a solid-colour movie that starts at its first frame: the
// frames and turning by key and pointer; no levels, skin or hotspots unless the caller adds them.
QJsonObject moviePage(const QString& name, const QString& where, int columns, int rows, const QJsonArray& colours)
{
    const bool address = where.startsWith(QLatin1String("http:"));
    return QJsonObject{
        {QStringLiteral("name"), name},
        {address ? QStringLiteral("url") : QStringLiteral("page"), where},
        {QStringLiteral("columns"), columns},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("start"), QJsonObject{{QStringLiteral("column"), 0}, {QStringLiteral("row"), 0}}},
        {QStringLiteral("colours"), colours},
        {QStringLiteral("levels"), 0},
        {QStringLiteral("skin"), false},
        {QStringLiteral("pointer"), true},
        {QStringLiteral("hotspots"), QJsonArray()},
    };
}

// tools/webserve serving folders and packages on 127.0.0.1 for one test; stopped with it.
class WebServe {
public:
    ~WebServe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(30000);
        }
    }

    // Starts the tool on paths; false with the tool's output when it does not come up.
    bool start(const QStringList& paths, const QString& configFolder, QByteArray* output)
    {
        // Its settings from a folder of the test's own, never the user's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(WEBSERVE_PROGRAM), paths);
        if (!m_process.waitForStarted(30000))
            return false;
        // "port N", then per path "prefix P PATH" and "open URL".
        QByteArray printed;
        while (printed.count('\n') < 1 + 2 * paths.size()) {
            if (!m_process.waitForReadyRead(30000))
                break;
            printed += m_process.readAllStandardOutput();
        }
        *output = printed + m_process.readAllStandardError();
        const QList<QByteArray> lines = printed.trimmed().split('\n');
        if (lines.size() != 1 + 2 * paths.size() || !lines.at(0).startsWith("port "))
            return false;
        m_port = lines.at(0).mid(5).toInt();
        for (const QByteArray& line : lines.mid(1))
            if (line.startsWith("prefix "))
                m_prefixes << QString::fromUtf8(line.split(' ').value(1));
        return m_port > 0 && m_prefixes.size() == paths.size();
    }

    // The address of name (empty for the package's own page of the server) below the i-th path.
    QString url(int i, const QString& name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(m_port).arg(m_prefixes.value(i), name);
    }

private:
    QProcess m_process;
    int m_port = 0;
    QStringList m_prefixes;
};

// A skin of a text and a picture button: which skin it is, and in which colour.
bool writeNamedSkin(const QString& path, const QString& text, const QColor& colour)
{
    Skin skin;
    auto* which = SkinTest::addElement<SkinElementText>(skin, skin.rootElement(), QStringLiteral("which"));
    which->setText(text);
    which->setX(4);
    which->setY(4);
    which->setWidth(120);
    which->setHeight(20);
    auto* logo = SkinTest::addElement<SkinElementButton>(skin, skin.rootElement(), QStringLiteral("logo"));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(colour);
    logo->setImage(picture);
    logo->setX(4);
    logo->setY(30);
    return skin.save(path) == 0;
}

// Every file below folder (relative paths), for comparing a folder before and after an export.
std::set<QString> filesBelow(const QString& folder)
{
    std::set<QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(folder).relativeFilePath(it.next()));
    return files;
}

} // namespace

class TestHtml5EndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void exportedPagesInBrowser_data();
    void exportedPagesInBrowser();
    void servedPackage_data();
    void servedPackage();
    void twoProjectsInOneFolder();
    void projectDataShowsAsText();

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
    const QString node = nodeProgram();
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
    QVERIFY(writeFrames(folder, columns, rows, QSize(frameWidth, frameHeight), frameColour));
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
    const QJsonArray colours = frameColours(columns, rows, frameColour);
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
    runBrowserTest(node, pages, folder.path(QString()));
}

void TestHtml5EndToEnd::servedPackage_data()
{
    QTest::addColumn<QString>("configurationFile");
    QTest::newRow("configuration in a folder") << "out/movie.xml";
    QTest::newRow("configuration beside the page") << "movie.xml";
}

// A package exported with package.twt and served by tools/webserve shows its movie on the
// server's own page for packages (which reads object.xml at the package's root) and on the page
// inside it, wherever the configuration lay beside the page.
void TestHtml5EndToEnd::servedPackage()
{
    QFETCH(QString, configurationFile);
    const QString node = nodeProgram();
    if (node.isEmpty())
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");

    constexpr int packageColumns = 3;
    const auto colour = [](int c, int) { return QColor(200, 40 + 60 * c, 30); };
    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = packageColumns;
    spec.outputFile = configurationFile;
    spec.settings = QStringLiteral("output:windowwidth=320;output:windowheight=240;output:skinfile=kitchensink");
    auto project = folder.project(spec);
    QVERIFY(project);
    QVERIFY(writeFrames(folder, packageColumns, 1, QSize(160, 120), colour));
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    item->html->setHtmlTemplate(QStringLiteral("package.twt"));
    item->html->setFilename(QStringLiteral("movie.twpkg"));
    RecordingProgress progress;
    QCOMPARE(TwOutputExport(project.get()).createOutput(item, &progress), 0);
    QCOMPARE(progress.errors, QStringList());

    WebServe server;
    QByteArray started;
    QVERIFY2(server.start({folder.path(QStringLiteral("movie.twpkg"))}, folder.path(QStringLiteral("config")), &started),
             started.constData());
    const QJsonArray colours = frameColours(packageColumns, 1, colour);
    QJsonArray pages;
    for (const QString& name : {QString(), QStringLiteral("index.html")}) {
        QJsonObject page = moviePage(name.isEmpty() ? QStringLiteral("server's package page") : name,
                                     server.url(0, name), packageColumns, 1, colours);
        page.insert(QStringLiteral("skin"), true);
        // The kitchen-sink skin lays a panel over the movie: no pointer reaches the player there.
        page.insert(QStringLiteral("pointer"), false);
        pages.append(page);
    }
    runBrowserTest(node, pages, folder.path(QString()));
}

// Two projects exported into one folder: the first keeps skin.js, the second gets a skin script
// (and skin pictures) of its own, and each page shows its own skin; exported again, each output
// writes its own files again and no new ones.
void TestHtml5EndToEnd::twoProjectsInOneFolder()
{
    const QString node = nodeProgram();
    if (node.isEmpty())
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");
    QVERIFY(writeNamedSkin(m_shared.filePath(QStringLiteral("skins/first.twsk")), QStringLiteral("Skin A"), Qt::red));
    QVERIFY(writeNamedSkin(m_shared.filePath(QStringLiteral("skins/second.twsk")), QStringLiteral("Skin B"), Qt::blue));

    const auto colourA = [](int c, int) { return QColor(30 + 80 * c, 200, 60); };
    const auto colourB = [](int c, int) { return QColor(60, 30 + 80 * c, 200); };
    ProjectFolder a;
    ProjectFolder b;
    ProjectSpec spec;
    spec.columns = 2;
    spec.settings = QStringLiteral("output:windowwidth=320;output:windowheight=240;output:skinfile=first");
    auto projectA = a.project(spec);
    QVERIFY(projectA);
    spec.settings.replace(QStringLiteral("first"), QStringLiteral("second"));
    auto projectB = b.project(spec);
    QVERIFY(projectB);
    QVERIFY(writeFrames(a, 2, 1, QSize(160, 120), colourA));
    QVERIFY(writeFrames(b, 2, 1, QSize(160, 120), colourB));
    // B's page and movie go into A's folder.
    RtvConfigObjectOutputItem* itemA = projectA->configuration()->output->items.value(0);
    RtvConfigObjectOutputItem* itemB = projectB->configuration()->output->items.value(0);
    itemB->setFilename(a.path(QStringLiteral("b_out/movie.xml")));
    itemB->html->setFilename(a.path(QStringLiteral("b.html")));
    const auto exportBoth = [&] {
        for (auto [project, item] : {std::pair<TwObjectProject*, RtvConfigObjectOutputItem*>{projectA.get(), itemA},
                                     std::pair<TwObjectProject*, RtvConfigObjectOutputItem*>{projectB.get(), itemB}}) {
            RecordingProgress progress;
            QCOMPARE(TwOutputExport(project).createOutput(item, &progress), 0);
            QCOMPARE(progress.errors, QStringList());
        }
    };
    exportBoth();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(readAll(a.path(QStringLiteral("skin.js"))).contains("Skin A"));
    QVERIFY(readAll(a.path(QStringLiteral("b_skin.js"))).contains("Skin B"));
    QVERIFY(QFile::exists(a.path(QStringLiteral("images/logo.png"))));
    QVERIFY(QFile::exists(a.path(QStringLiteral("images/b_skin/logo.png"))));
    QVERIFY(readAll(a.path(QStringLiteral("b.html"))).contains("<script src=\"b_skin.js\"></script>"));
    QVERIFY(readAll(a.path(QStringLiteral("p.html"))).contains("<script src=\"skin.js\"></script>"));

    // Again, in the other order too: the same files, each output's own.
    const std::set<QString> before = filesBelow(a.path(QString()));
    exportBoth();
    std::swap(projectA, projectB);
    std::swap(itemA, itemB);
    exportBoth();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(filesBelow(a.path(QString())) == before);
    QVERIFY(readAll(a.path(QStringLiteral("skin.js"))).contains("Skin A"));
    QVERIFY(readAll(a.path(QStringLiteral("b_skin.js"))).contains("Skin B"));

    QJsonArray pages;
    for (const auto& [page, text, logo, colour] :
         {std::tuple<QString, QString, QColor, std::function<QColor(int, int)>>{QStringLiteral("p.html"), QStringLiteral("Skin A"), Qt::red, colourA},
          std::tuple<QString, QString, QColor, std::function<QColor(int, int)>>{QStringLiteral("b.html"), QStringLiteral("Skin B"), Qt::blue, colourB}}) {
        QJsonObject checks = moviePage(page, a.path(page), 2, 1, frameColours(2, 1, colour));
        checks.insert(QStringLiteral("skin"), true);
        checks.insert(QStringLiteral("skinElements"),
                      QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("which")}, {QStringLiteral("text"), text}},
                                 QJsonObject{{QStringLiteral("id"), QStringLiteral("logo")},
                                             {QStringLiteral("colour"), QJsonArray{logo.red(), logo.green(), logo.blue()}}}});
        pages.append(checks);
    }
    runBrowserTest(node, pages, a.path(QString()));
}

// The project's user data and hotspot titles reach the page through the skin's placeholders as
// text: markup in them shows as written and never runs, opened from the folder and over HTTP.
void TestHtml5EndToEnd::projectDataShowsAsText()
{
    const QString node = nodeProgram();
    if (node.isEmpty())
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");
    const QString title = QStringLiteral("<img src=x onerror=\"window.injected=1\">Vase");
    const QString description = QStringLiteral("<script>window.injected=2</script> & <b>more</b>");
    const QString author = QStringLiteral("<svg onload=\"window.injected=3\"></svg>O'Neil");
    const QString hotspotTitle = QStringLiteral("<img src=y onerror=\"window.injected=4\">Handle");

    // Texts with the placeholders, a text an action sets, and a hotspot template naming its hotspot;
    // away from where the browser test drags and reads the frame.
    Skin skin;
    SkinElement* root = skin.rootElement();
    auto* shownTitle = SkinTest::addElement<SkinElementText>(skin, root, QStringLiteral("title"));
    shownTitle->setText(QStringLiteral("$ut"));
    shownTitle->setWidth(300);
    auto* about = SkinTest::addElement<SkinElementText>(skin, root, QStringLiteral("about"));
    about->setText(QStringLiteral("<i>About</i> $ud"));
    about->setY(150);
    about->setWidth(300);
    auto* byline = SkinTest::addElement<SkinElementText>(skin, root, QStringLiteral("byline"));
    byline->setY(200);
    byline->setWidth(300);
    // Set when the player has read the configuration (source "viewerinit").
    SkinTest::addAction(byline, 43, 2, QStringLiteral("by $ua"), QString(), QStringLiteral("$self"));
    auto* spot = SkinTest::addElement<SkinElementHotspot>(skin, root, QStringLiteral("spot"));
    SkinTest::addElement<SkinElementText>(skin, spot, QStringLiteral("spottitle"))->setText(QStringLiteral("$hs"));
    QVERIFY(skin.save(m_shared.filePath(QStringLiteral("skins/placeholders.twsk"))) == 0);

    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 2;
    spec.settings = QStringLiteral("output:windowwidth=320;output:windowheight=240;output:skinfile=placeholders");
    spec.hotspotsXml = QStringLiteral("<hotspot><type>point</type><id>h</id><skinid>spot</skinid><title>%1</title>"
                                      "<reusecolumn>1</reusecolumn><pointitem><xpos>120</xpos><ypos>60</ypos>"
                                      "</pointitem></hotspot>")
                           .arg(hotspotTitle.toHtmlEscaped());
    auto project = folder.project(spec);
    QVERIFY(project);
    project->configuration()->userdata->setTitle(title);
    project->configuration()->userdata->setDescription(description);
    project->configuration()->userdata->setAuthor(author);
    const auto colour = [](int c, int) { return QColor(90, 90 + 100 * c, 90); };
    QVERIFY(writeFrames(folder, 2, 1, QSize(160, 120), colour));
    RecordingProgress progress;
    QCOMPARE(TwOutputExport(project.get()).createOutput(project->configuration()->output->items.value(0), &progress), 0);
    QCOMPARE(progress.errors, QStringList());

    WebServe server;
    QByteArray started;
    QVERIFY2(server.start({folder.path(QString())}, folder.path(QStringLiteral("config")), &started), started.constData());
    const QJsonArray texts{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("title")}, {QStringLiteral("text"), title}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("about")}, {QStringLiteral("text"), QStringLiteral("About ") + description}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("byline")}, {QStringLiteral("text"), QStringLiteral("by ") + author}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("spottitle")}, {QStringLiteral("text"), hotspotTitle}},
    };
    QJsonArray pages;
    for (const QString& where : {folder.path(QStringLiteral("p.html")), server.url(0, QStringLiteral("p.html"))}) {
        QJsonObject page = moviePage(where, where, 2, 1, frameColours(2, 1, colour));
        page.insert(QStringLiteral("skin"), true);
        page.insert(QStringLiteral("skinElements"), texts);
        page.insert(QStringLiteral("hostile"), true);
        pages.append(page);
    }
    runBrowserTest(node, pages, folder.path(QString()));
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    TestHtml5EndToEnd test;
    const int result = QTest::qExec(&test, argc, argv);
    return result == 0 && toolsMissing ? 77 : result;
}
#include "tst_html5endtoend.moc"
