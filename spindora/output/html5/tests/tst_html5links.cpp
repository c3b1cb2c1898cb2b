// The links of an HTML5 object movie, end to end: a project whose hotspots carry the addresses of
// a table (as the project file holds them, character references and all) and a skin with a
// button per address and a hotspot template that opens its hotspot's address ("$hu") are
// exported by the writer; headless Chromium (browser/link_browser_test.js) then clicks every
// polygon hotspot, every point hotspot's template and every skin button and calls openUrl with
// every address, on a page served over http and on the page opened from disk (file:). Script
// addresses however written (letter case, a tab, line break or control character inside or before
// the scheme, blanks, character references), vbscript:, data: and file: addresses never open and
// never run; http, https, mailto and addresses relative to the page open as the browser resolves
// them, and a %-escape never turns into a scheme. A scheme-relative address ("//host/x" and the
// spellings a browser reads as one) opens as http on the served page; on the page from disk it
// would be file://host/x, another host's file, and does not open.
#include "PlayerTestSupport.h"

#include "spindora/core/RtvConfigObjectOutputHtmlCss.h"
#include "spindora/output/html5/TwHtmlObject.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/skin/tests/SkinTestSupport.h"
#include "spindora/testsupport/SchemeRelativeLinks.h"
#include "spindora/testsupport/ToolAvailability.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace PlayerTest;

namespace {

const QSize frameSize(640, 480);

// One address of the table. project: the text of the hotspot's <url> in the project file (XML,
// so with its character references), or empty where a project file cannot hold it; runtime: the
// text as skin actions and pages hand it to the player, or null where it adds nothing to the
// project's form; button: whether a skin button carries it too. opens: the address it opens
// relative to the served page, or null when it must not; otherHost: it resolves to another host
// with the page's own scheme, so that it must not open from a page opened from disk.
//
// A skin action whose own value begins with "javascript:" is the skin's script, which the skin
// designer wrote for the action (it runs in place of a link); so the script rows have no button.
// Nor have the rows with control characters: the skin file cannot hold those.
struct Link {
    const char* name;
    QString project;
    QString runtime;
    QString opens;
    bool button = true;
    bool otherHost = false;
};

// Script that tells the page it ran (also from a window the link opened).
QString ran(const char* name)
{
    return QStringLiteral("void((opener||window).ranLink('%1'))").arg(QLatin1String(name));
}

QVector<Link> links()
{
    const QString none;
    const auto both = [](const QString& text) { return text.toHtmlEscaped(); };
    QVector<Link> table;
    const auto add = [&](const char* name, const QString& project, const QString& runtime, const QString& opens) {
        table.append(Link{name, project, runtime, opens});
    };
    const QString script = QStringLiteral("javascript:") + ran("javascript");
    add("javascript", both(script), script, none);
    table.last().button = false;
    add("JavaScript", both(QStringLiteral("JavaScript:") + ran("JavaScript")), QStringLiteral("JavaScript:") + ran("JavaScript"), none);
    table.last().button = false;
    add("tab in the scheme", QStringLiteral("java&#9;script:") + both(ran("tab")), QStringLiteral("java\tscript:") + ran("tab"), none);
    add("line feed in the scheme", QStringLiteral("java&#10;script:") + both(ran("lf")), QStringLiteral("java\nscript:") + ran("lf"),
        none);
    add("carriage return in the scheme", QStringLiteral("java&#13;script:") + both(ran("cr")),
        QStringLiteral("java\rscript:") + ran("cr"), none);
    add("control character before", none, QStringLiteral("\x01javascript:") + ran("control"), none);
    table.last().button = false;
    add("blanks before", both(QStringLiteral("   javascript:") + ran("blanks")), QStringLiteral("   javascript:") + ran("blanks"),
        none);
    add("controls and blanks around", none,
        QStringLiteral("\x1f\x0b \x0cJavaScript:") + ran("around") + QStringLiteral(" \x1f\x00"), none);
    table.last().button = false;
    add("character references", QStringLiteral("&#106;ava&#x73;cript:") + both(ran("references")), QString(), none);
    add("vbscript", both(QStringLiteral("vbscript:ranLink(\"vbscript\")")), QStringLiteral("vbscript:ranLink(\"vbscript\")"), none);
    const QString data = QStringLiteral("data:text/html,<script>opener.ranLink('data')</script>");
    add("data", both(data), data, none);
    add("file", both(QStringLiteral("file:///etc/hostname")), QStringLiteral("file:///etc/hostname"), none);
    add("http", both(QStringLiteral("http://links.invalid/http")), QStringLiteral("http://links.invalid/http"),
        QStringLiteral("http://links.invalid/http"));
    add("https", both(QStringLiteral("https://links.invalid/https")), QStringLiteral("https://links.invalid/https"),
        QStringLiteral("https://links.invalid/https"));
    add("HTTPS in capitals", both(QStringLiteral("HTTPS://links.invalid/capitals")), QStringLiteral("HTTPS://links.invalid/capitals"),
        QStringLiteral("https://links.invalid/capitals"));
    add("mailto", both(QStringLiteral("mailto:someone@links.invalid")), QStringLiteral("mailto:someone@links.invalid"),
        QStringLiteral("mailto:someone@links.invalid"));
    add("relative", both(QStringLiteral("linked.html?relative")), QStringLiteral("linked.html?relative"),
        QStringLiteral("linked.html?relative"));
    add("relative between blanks", QStringLiteral("  linked.html?blanks&#9; "), QStringLiteral("  linked.html?blanks\t "),
        QStringLiteral("linked.html?blanks"));
    add("%-escaped scheme", both(QStringLiteral("%6Aavascript:void(0)")), QStringLiteral("%6Aavascript:void(0)"),
        QStringLiteral("%6Aavascript:void(0)"));
    add("%-escaped colon", both(QStringLiteral("javascript%3Avoid(0)")), QStringLiteral("javascript%3Avoid(0)"),
        QStringLiteral("javascript%3Avoid(0)"));
    // A reference written as text in the project arrives as text: no scheme, an address of the page.
    add("reference as text", QStringLiteral("java&amp;#9;script:void(0)"), QString(), QStringLiteral("java&#9;script:void(0)"));
    // Scheme-relative: to the host links.invalid, with the scheme of the address it is read against.
    for (const LinkTest::SchemeRelativeLink& link : LinkTest::schemeRelativeLinks()) {
        add(link.name, link.project, link.runtime, QStringLiteral("http://links.invalid/") + QLatin1String(link.path));
        table.last().otherHost = true;
    }
    return table;
}

// Places: polygon hotspots in two rows across the middle of the frame, point hotspots in two
// rows below, skin buttons in rows at the top.
constexpr int perRow = 14;
constexpr int cellWidth = 44;

QRect polygonCell(int i)
{
    return QRect(10 + cellWidth * (i % perRow), 150 + 60 * (i / perRow), cellWidth - 10, 50);
}

QPoint pointAt(int i)
{
    return QPoint(30 + cellWidth * (i % perRow), 330 + 70 * (i / perRow));
}

QString hotspotsXml(const QVector<Link>& table)
{
    QString xml;
    int id = 1;
    for (int i = 0; i < table.size(); ++i) {
        if (table.at(i).project.isNull())
            continue;
        // The link goes in last: "%6A" in an address is no place marker of arg().
        const QString link = QStringLiteral("<title>%1</title><url>").arg(QLatin1String(table.at(i).name)) +
                             table.at(i).project + QStringLiteral("</url><target></target>");
        const QRect r = polygonCell(i);
        xml += QStringLiteral("<hotspot><type>poly</type><id>p%1</id>").arg(id++) + link +
               QStringLiteral("<polyitem><column>0</column><row>0</row><state>0</state>"
                              "<polygons>(%1,%2)(%3,%2)(%3,%4)(%1,%4)</polygons></polyitem></hotspot>")
                   .arg(r.left())
                   .arg(r.top())
                   .arg(r.right())
                   .arg(r.bottom());
        const QPoint p = pointAt(i);
        xml += QStringLiteral("<hotspot><type>point</type><id>t%1</id>").arg(id++) + link +
               QStringLiteral("<pointitem><column>0</column><row>0</row><state>0</state><xpos>%1</xpos>"
                              "<ypos>%2</ypos></pointitem></hotspot>")
                   .arg(p.x())
                   .arg(p.y());
    }
    return xml;
}

// A button per runtime address ("link" and its row) that opens it, and a hotspot template whose
// square opens its hotspot's address.
bool writeSkin(const QString& fileName, const QVector<Link>& table)
{
    Skin skin;
    constexpr int gotoUrl = 7;
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(QColor(0, 160, 0));
    for (int i = 0; i < table.size(); ++i) {
        if (table.at(i).runtime.isNull() || !table.at(i).button)
            continue;
        auto* button = SkinTest::addElement<SkinElementButton>(skin, skin.rootElement(), QStringLiteral("link%1").arg(i));
        button->setImage(picture);
        button->setX(10 + 28 * (i % 22));
        button->setY(10 + 28 * (i / 22));
        SkinTest::addAction(button, gotoUrl, SkinEventSource::Click, table.at(i).runtime, QString(), QString());
    }
    auto* hotspot = SkinTest::addElement<SkinElementHotspot>(skin, skin.rootElement(), QStringLiteral("template"));
    auto* square = SkinTest::addElement<SkinElementRectangle>(skin, hotspot, QStringLiteral("square"));
    square->setX(-12);
    square->setY(-12);
    square->setWidth(24);
    square->setHeight(24);
    square->setBackgroundColor(QColor(200, 0, 0));
    SkinTest::addAction(square, gotoUrl, SkinEventSource::Click, QStringLiteral("$hu"), QStringLiteral("$ht"), QString());
    return skin.save(fileName) == 0;
}

// The page; one opened from disk carries the configuration, which it cannot request.
QByteArray page(const QByteArray& configuration)
{
    QByteArray embedded;
    if (!configuration.isEmpty()) {
        QByteArray xml = configuration;
        if (xml.startsWith("<?xml"))
            xml = xml.mid(xml.indexOf("?>") + 2);
        embedded = "<script type=\"text/xml\" data-src=\"out/movie.xml\">" + xml + "</script>\n";
    }
    return QByteArray(R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Links</title>
<link rel="icon" href="data:,">
<style>body { margin: 0; }</style>
<script src="rotavue_player.js"></script>
<script src="skin.js"></script>
</head>
<body>
<div id="container" style="position:relative;width:640px;height:480px;"></div>
)") + embedded + R"(<script>
obj = new rotavuePlayer("container");
skin = new rotavueSkin(obj, "");
obj.readConfigUrl("out/movie.xml");
</script>
</body>
</html>
)";
}

} // namespace

class TestHtml5Links : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PlayerTest::initTestCase(QStringLiteral("tst_html5links")); }
    void linksOpenOnlyWhatTheyMay_data();
    void linksOpenOnlyWhatTheyMay();
};

// The page served over http, and opened from disk: there a link that leaves for another host
// would be another host's file.
void TestHtml5Links::linksOpenOnlyWhatTheyMay_data()
{
    QTest::addColumn<bool>("fromDisk");
    QTest::newRow("page on a web server") << false;
    QTest::newRow("page opened from disk") << true;
}

void TestHtml5Links::linksOpenOnlyWhatTheyMay()
{
    QFETCH(bool, fromDisk);
    if (!ToolTest::has(QStringLiteral("node")))
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");
    const QVector<Link> table = links();
    QVERIFY2(table.size() <= 2 * perRow, "the frame has room for two rows of hotspots");
    ProjectFolder folder;
    QImage frame(frameSize, QImage::Format_RGB32);
    frame.fill(QColor(90, 90, 110));
    QVERIFY(frame.save(folder.path(QStringLiteral("cell_0_0_0.png"))));
    QVERIFY(writeSkin(folder.path(QStringLiteral("links.twsk")), table));
    ProjectSpec spec;
    spec.settings = QStringLiteral("output:windowwidth=640;output:windowheight=480;output:imageformat=0;hotspots:enabled=1");
    spec.hotspotsXml = hotspotsXml(table);
    std::unique_ptr<TwObjectProject> project = folder.project(spec);
    QVERIFY(project);
    auto* output = qobject_cast<RtvConfigObjectOutputHtmlCss*>(outputOf(project.get()));
    QVERIFY(output);
    output->setString("skinfile", folder.path(QStringLiteral("links.twsk")));
    QVariantMap formValues;
    {
        TwHtmlObject writer(project.get(), output, &formValues);
        QCOMPARE(writer.createOutput(nullptr), 0);
    }
    // The addresses reach the configuration as the project holds them.
    const QByteArray configuration = readAll(folder.path(QStringLiteral("out/movie.xml")));
    QVERIFY2(configuration.contains("url=\"java&#x9;script:") || configuration.contains("url=\"java&#9;script:"),
             configuration.constData());
    QVERIFY(writeBytes(folder.path(QStringLiteral("links.html")), page(fromDisk ? configuration : QByteArray())));

    QJsonArray rows;
    for (int i = 0; i < table.size(); ++i) {
        const Link& link = table.at(i);
        const bool refused = link.opens.isNull() || (fromDisk && link.otherHost);
        const QJsonValue opens = refused ? QJsonValue() : QJsonValue(link.opens);
        const QString name = QString::fromLatin1(link.name);
        if (!link.project.isNull()) {
            const QRect r = polygonCell(i);
            const QPoint p = pointAt(i);
            rows.append(QJsonObject{{"name", name}, {"kind", "polygon"}, {"expect", opens},
                                    {"at", QJsonArray{(r.center().x() + 0.5) / frameSize.width(),
                                                      (r.center().y() + 0.5) / frameSize.height()}}});
            rows.append(QJsonObject{{"name", name}, {"kind", "template"}, {"expect", opens},
                                    {"at", QJsonArray{(p.x() + 0.5) / frameSize.width(), (p.y() + 0.5) / frameSize.height()}}});
        }
        if (!link.runtime.isNull()) {
            if (link.button)
                rows.append(
                    QJsonObject{{"name", name}, {"kind", "button"}, {"id", QStringLiteral("link%1").arg(i)}, {"expect", opens}});
            for (const char* target : {"", "_blank"})
                rows.append(QJsonObject{{"name", name}, {"kind", "openUrl"}, {"text", link.runtime},
                                        {"target", QLatin1String(target)}, {"expect", opens}});
        }
    }
    const QString tableFile = folder.path(QStringLiteral("links.json"));
    const QJsonObject tableJson{{"page", "links.html"}, {"fromDisk", fromDisk}, {"links", rows}};
    QVERIFY(writeBytes(tableFile, QJsonDocument(tableJson).toJson()));

    QProcess node;
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(ToolTest::find(QStringLiteral("node")), {QStringLiteral(LINK_BROWSER_TEST), folder.path(QString()), tableFile});
    QVERIFY(node.waitForFinished(600000));
    const QByteArray report = node.readAll();
    if (node.exitCode() == 77)
        SKIP_WITHOUT_TOOL("Chromium or playwright-core (tools/install-deps.sh) is not installed");
    qInfo().noquote() << report.trimmed();
    QVERIFY2(node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0, report.constData());
}

QTEST_GUILESS_MAIN(TestHtml5Links)
#include "tst_html5links.moc"
