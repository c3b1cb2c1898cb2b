// The output templates that come with the program: installed into the template folders without
// ever replacing a user's file, and each one run on a small export. The pages are read back by
// Python's HTML parser (well-formed, the player container, the scripts in order, the
// configuration inline, the user data escaped); the package by Python's zipfile.
#include "spindora/core/TwSettingsStore.h"
#include "PlayerTestSupport.h"
#include "ToolTestSupport.h"

#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectOutputFlash.h"
#include "spindora/core/RtvConfigObjectOutputQtvr.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/outputbase/template/HtmlTemplate.h"
#include "spindora/outputbase/template/HtmlTemplateOutput.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/tests/SkinBrowserTest.h"
#include "spindora/skin/tests/SkinTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

using namespace PlayerTest;

namespace {

// Reads an HTML page and reports, as JSON, what a browser would build: the elements left open or
// closed out of order, the doctype, the ids, the script sources in order, the inline scripts, the
// text of title and h1, and the data of object elements.
const char* const htmlReader = R"PY(
import json, sys
from html.parser import HTMLParser
VOID = {'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr'}
class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []; self.errors = []; self.ids = []; self.scripts = []; self.inline = []
        self.texts = {'title': '', 'h1': ''}; self.doctype = ''; self.objects = []
    def handle_decl(self, decl):
        self.doctype = decl
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if 'id' in a: self.ids.append(a['id'])
        if tag == 'script' and 'src' in a: self.scripts.append(a['src'])
        if tag == 'object': self.objects.append(a.get('data'))
        if tag not in VOID: self.stack.append(tag)
    def handle_startendtag(self, tag, attrs):
        self.errors.append('self-closed <%s/>' % tag)
    def handle_endtag(self, tag):
        if tag in VOID:
            self.errors.append('end tag of void element %s' % tag)
        elif not self.stack or self.stack[-1] != tag:
            self.errors.append('</%s> while open: %s' % (tag, '/'.join(self.stack)))
        else:
            self.stack.pop()
    def handle_data(self, data):
        if self.stack and self.stack[-1] in self.texts: self.texts[self.stack[-1]] += data
        if self.stack and self.stack[-1] == 'script' and data.strip(): self.inline.append(data)
reader = Reader()
reader.feed(open(sys.argv[1], encoding='utf-8').read())
reader.close()
if reader.stack: reader.errors.append('left open: ' + '/'.join(reader.stack))
print(json.dumps({'errors': reader.errors, 'doctype': reader.doctype, 'ids': reader.ids,
                  'scripts': reader.scripts, 'inline': reader.inline, 'title': reader.texts['title'],
                  'h1': reader.texts['h1'], 'objects': reader.objects}))
)PY";

// Lists a package: [name, base64 of the bytes] per entry, after zipfile's own check.
const char* const zipReader = R"PY(
import base64, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(json.dumps([[i.filename, base64.b64encode(z.read(i)).decode('ascii')] for i in z.infolist() if not i.is_dir()]))
)PY";

// The value of "var <name> = <literal>;" in a script: JSON, as the templates write it.
QString scriptString(const QString& script, const QString& name)
{
    const QString prefix = QStringLiteral("var %1 = ").arg(name);
    for (const QString& line : script.split(QLatin1Char('\n'))) {
        if (!line.startsWith(prefix) || !line.endsWith(QLatin1Char(';')))
            continue;
        const QString literal = line.mid(prefix.size(), line.size() - prefix.size() - 1);
        const QJsonDocument document = QJsonDocument::fromJson("[" + literal.toUtf8() + "]");
        return document.array().at(0).toString(QStringLiteral("<not a JSON string>"));
    }
    return QStringLiteral("<no %1>").arg(name);
}

// A title and description with everything that must be escaped in a page.
const QString userTitle = QStringLiteral("Vase <b>&\"cut\" 'glass'</b> \u00e9");
const QString userDescription = QStringLiteral("Turn it </script><script>alert(1)</script> & see");

} // namespace

class TestShippedTemplates : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void shippedTemplateNames();
    void installNeverReplacesTheUsers();
    void templateFolderGetsTheShippedTemplates();
    void html5Page_data();
    void html5Page();
    void html5PageInBrowser();
    void html5Package_data();
    void html5Package();
    void packageTakesOnlyTheWritersFiles();
    void embedPages_data();
    void embedPages();

private:
    // Reads a page with Python's HTML parser; fails the test when it is not well-formed.
    QJsonObject readPage(const QString& path);
    QString m_python;
    QTemporaryDir m_settings;
    QTemporaryDir m_shared;
};

void TestShippedTemplates::initTestCase()
{
    PlayerTest::initTestCase(QStringLiteral("tst_shippedtemplates"));
    QVERIFY(m_settings.isValid() && m_shared.isValid());
    useSettingsFormat();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    QVERIFY(writeBytes(m_shared.filePath(QStringLiteral("player.js")), "function rotavuePlayer(id) {}\n"));
    QVERIFY(SkinTest::writeMarginSkin(m_shared.filePath(QStringLiteral("skins/test.twsk"))));
    m_python = ToolTest::find(QStringLiteral("python3"));
}

void TestShippedTemplates::init()
{
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("html5/player"), m_shared.filePath(QStringLiteral("player.js")));
    settings.setValue(QStringLiteral("general/skin/dir"), m_shared.filePath(QStringLiteral("skins")));
    // The template folder of the user: the kinds' folders exist, the templates come on use.
    const QString templates = m_shared.filePath(QStringLiteral("templates"));
    for (const char* kind : {"html5", "flash", "qtvr"})
        QVERIFY(QDir().mkpath(templates + QLatin1Char('/') + QLatin1String(kind)));
    settings.setValue(QStringLiteral("general/html/dir"), templates);
}

QJsonObject TestShippedTemplates::readPage(const QString& path)
{
    QByteArray json;
    if (ToolTest::run(m_python, {QStringLiteral("-c"), QString::fromLatin1(htmlReader), path}, QString(), &json) != 0) {
        QTest::qFail("Python could not read the page", __FILE__, __LINE__);
        return {};
    }
    const QJsonObject page = QJsonDocument::fromJson(json).object();
    if (!page.value(QStringLiteral("errors")).toArray().isEmpty())
        QTest::qFail(QJsonDocument(page.value(QStringLiteral("errors")).toArray()).toJson().constData(), __FILE__,
                     __LINE__);
    return page;
}

void TestShippedTemplates::shippedTemplateNames()
{
    QCOMPARE(shippedTemplates(QStringLiteral("html5")),
             (QStringList{QStringLiteral("normal.twt"), QStringLiteral("package.twt")}));
    QCOMPARE(shippedTemplates(QStringLiteral("flash")), QStringList{QStringLiteral("normal.twt")});
    QCOMPARE(shippedTemplates(QStringLiteral("qtvr")), QStringList{QStringLiteral("normal.twt")});
    QCOMPARE(shippedTemplates(QStringLiteral("other")), QStringList());
    QCOMPARE(shippedTemplates(QStringLiteral("../templates/html5")), QStringList());
    QCOMPARE(shippedTemplates(QString()), QStringList());
}

// A shipped template is copied once: a file the user has (changed or own) stays, and one the user
// deleted does not come back.
void TestShippedTemplates::installNeverReplacesTheUsers()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir dir(folder.path());
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("normal.twt")), "my own page"));

    QCOMPARE(installShippedTemplates(QStringLiteral("html5"), dir), QStringList{QStringLiteral("package.twt")});
    QCOMPARE(readAll(dir.filePath(QStringLiteral("normal.twt"))), QByteArray("my own page"));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("package.twt"))),
             readAll(QStringLiteral(":/templates/html5/package.twt")));
    QVERIFY(readAll(dir.filePath(QStringLiteral("package.twt"))).contains("zipoutput"));

    // Changed, then deleted by the user: neither is touched again.
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("package.twt")), "changed"));
    QCOMPARE(installShippedTemplates(QStringLiteral("html5"), dir), QStringList());
    QCOMPARE(readAll(dir.filePath(QStringLiteral("package.twt"))), QByteArray("changed"));
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("package.twt"))));
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("normal.twt"))));
    QCOMPARE(installShippedTemplates(QStringLiteral("html5"), dir), QStringList());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("package.twt"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("normal.twt"))));

    // A missing folder is not created.
    QCOMPARE(installShippedTemplates(QStringLiteral("html5"), QDir(dir.filePath(QStringLiteral("none")))),
             QStringList());
    QVERIFY(!dir.exists(QStringLiteral("none")));
}

// The template folder of a kind lists the shipped templates the first time it is asked for; the
// folder named by the setting gets them only in a kind's own folder.
void TestShippedTemplates::templateFolderGetsTheShippedTemplates()
{
    const QDir html5 = htmlTemplateDir(QStringLiteral("html5"));
    QCOMPARE(html5.absolutePath(), m_shared.filePath(QStringLiteral("templates/html5")));
    QCOMPARE(html5.entryList({QStringLiteral("*.twt")}, QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("normal.twt"), QStringLiteral("package.twt")}));
    QVERIFY(htmlTemplateDir(QStringLiteral("qtvr")).exists(QStringLiteral("normal.twt")));
    QVERIFY(htmlTemplateDir(QStringLiteral("flash")).exists(QStringLiteral("normal.twt")));

    QTemporaryDir flat;
    QSettings().setValue(QStringLiteral("general/html/dir"), flat.path());
    QCOMPARE(htmlTemplateDir(QStringLiteral("html5")).absolutePath(), QDir(flat.path()).absolutePath());
    QCOMPARE(QDir(flat.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // The per-user folder, created level by level.
    QSettings().remove(QStringLiteral("general/html/dir"));
    const QDir user = htmlTemplateDir(QStringLiteral("qtvr"));
    QVERIFY2(user.absolutePath().endsWith(QLatin1String("TarnwellSoftware/Rotavue/HtmlTemplates/qtvr")),
             qPrintable(user.absolutePath()));
    QVERIFY(user.exists(QStringLiteral("normal.twt")));
}

void TestShippedTemplates::html5Page_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QStringList>("scripts");
    QTest::addColumn<QStringList>("style");

    // Window 300 x 200; the skin adds its margins 1, 2, 3, 4 around it.
    QTest::newRow("with skin, responsive") << "test" << QVariantMap() << QStringList{"rotavue_player.js", "skin.js"}
                                           << QStringList{"max-width: 304px;", "padding-top: 51.3158%;"};
    QTest::newRow("without skin, fixed size")
        << "" << QVariantMap{{"responsive", "false"}, {"background", "#102030"}}
        << QStringList{"rotavue_player.js"} << QStringList{"width: 300px; height: 150px;", "background: #102030;"};
    QTest::newRow("background that is no colour")
        << "" << QVariantMap{{"background", "red;}</style><script>x()</script>"}} << QStringList{"rotavue_player.js"}
        << QStringList{"background: #ffffff;"};
}

// The HTML5 page of an export: well-formed, the player in its container with the scripts in order
// and the configuration inline, the user data escaped, the skin's margins in the player's box.
void TestShippedTemplates::html5Page()
{
    QFETCH(QString, skin);
    QFETCH(QVariantMap, stored);
    QFETCH(QStringList, scripts);
    QFETCH(QStringList, style);
    if (m_python.isEmpty())
        SKIP_WITHOUT_TOOL("python3 is not installed");

    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 2;
    spec.settings = QStringLiteral("crop:enable=1;crop:width=40;crop:height=20;output:windowwidth=300;"
                                   "output:windowheight=200;output:skinfile=%1")
                        .arg(skin);
    auto project = folder.projectWithPictures(spec);
    QVERIFY(project);
    project->configuration()->userdata->setTitle(userTitle);
    project->configuration()->userdata->setDescription(userDescription);
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    item->html->setValues(stored);
    RecordingProgress progress;
    TwOutputExport exporter(project.get());
    QCOMPARE(exporter.createOutput(item, &progress), 0);
    QCOMPARE(progress.errors, QStringList());

    const QString path = folder.path(QStringLiteral("p.html"));
    const QJsonObject page = readPage(path);
    QCOMPARE(page.value(QStringLiteral("doctype")).toString(), QStringLiteral("DOCTYPE html"));
    QVERIFY(page.value(QStringLiteral("ids")).toArray().contains(QStringLiteral("container")));
    QCOMPARE(page.value(QStringLiteral("scripts")).toArray(), QJsonArray::fromStringList(scripts));
    for (const QString& name : scripts)
        QVERIFY2(QFile::exists(folder.path(name)), qPrintable(name));
    // The user data read back as the browser shows it; in the file it is escaped.
    QCOMPARE(page.value(QStringLiteral("title")).toString(), userTitle);
    QCOMPARE(page.value(QStringLiteral("h1")).toString(), userTitle);
    const QByteArray text = readAll(path);
    QVERIFY2(text.contains("Vase &lt;b&gt;&amp;&quot;cut&quot; &apos;glass&apos;&lt;/b&gt; &#233;"), text.constData());
    QVERIFY2(text.contains("Turn it &lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt; &amp; see"),
             text.constData());
    for (const QString& rule : style)
        QVERIFY2(text.contains(rule.toUtf8()), qPrintable(rule));

    // The configuration is handed in inline, with its pictures relative to the XML file's folder.
    const QJsonArray inline_ = page.value(QStringLiteral("inline")).toArray();
    QCOMPARE(inline_.size(), 1);
    const QString script = inline_.at(0).toString();
    QVERIFY2(!script.contains(QLatin1Char('<')), qPrintable(script));
    const QString configuration = scriptString(script, QStringLiteral("configuration"));
    QDomDocument document;
    QVERIFY2(document.setContent(configuration), qPrintable(configuration));
    QCOMPARE(document.documentElement().tagName(), QStringLiteral("vrobject"));
    QCOMPARE(elementAt(document, QStringLiteral("input")).attribute(QStringLiteral("columns")), QStringLiteral("2"));
    QCOMPARE(scriptString(script, QStringLiteral("configurationBase")), QStringLiteral("out"));
    QVERIFY2(script.contains(QLatin1String("new rotavuePlayer(\"container\");")), qPrintable(script));
    QVERIFY2(script.contains(QLatin1String("obj.readConfigString(configuration, configurationBase);")),
             qPrintable(script));
    QCOMPARE(script.contains(QLatin1String("new rotavueSkin(obj);")), !skin.isEmpty());
}

// The page opened from its folder in Chromium: the scripts load in order, the player gets the
// configuration inline with its base, the skin is built on it and sets its margins, and the
// player's box is the window with the skin's margins. The player here is the skin tests' stand-in
// under the player's name (browser/page-player.js).
void TestShippedTemplates::html5PageInBrowser()
{
    const QString browser = SkinBrowserTest::chromium();
    if (browser.isEmpty())
        SKIP_WITHOUT_TOOL("chromium is not installed");

    QByteArray player = readAll(SkinBrowserTest::browserFolder() + QStringLiteral("/standin-player.js"));
    player += readAll(QStringLiteral(PAGE_TEST_DIR "/page-player.js"));
    QVERIFY(player.contains("function StandInPlayer") && player.contains("function rotavuePlayer"));
    QVERIFY(writeBytes(m_shared.filePath(QStringLiteral("page-player.js")), player));
    QSettings().setValue(QStringLiteral("html5/player"), m_shared.filePath(QStringLiteral("page-player.js")));

    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 2;
    spec.settings = QStringLiteral("crop:enable=1;crop:width=40;crop:height=20;output:windowwidth=300;"
                                   "output:windowheight=200;output:skinfile=test");
    auto project = folder.projectWithPictures(spec);
    QVERIFY(project);
    project->configuration()->userdata->setTitle(userTitle);
    project->configuration()->userdata->setDescription(userDescription);
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    RecordingProgress progress;
    QCOMPARE(TwOutputExport(project.get()).createOutput(item, &progress), 0);
    QCOMPARE(progress.errors, QStringList());

    QString failure;
    const QJsonObject result = SkinBrowserTest::runInBrowser(browser, folder.path(QString()), &failure,
                                                             QStringLiteral("p.html"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(result.value(QStringLiteral("errors")).toArray(), QJsonArray());
    QCOMPARE(result.value(QStringLiteral("protocol")).toString(), QStringLiteral("file:"));
    QCOMPARE(result.value(QStringLiteral("container")).toString(), QStringLiteral("container"));
    QCOMPARE(result.value(QStringLiteral("root")).toString(), QStringLiteral("vrobject"));
    QCOMPARE(result.value(QStringLiteral("columns")).toString(), QStringLiteral("2"));
    QCOMPARE(result.value(QStringLiteral("title")).toString(), userTitle);
    QCOMPARE(result.value(QStringLiteral("base")).toString(), QStringLiteral("out"));
    QCOMPARE(result.value(QStringLiteral("pageTitle")).toString(), userTitle);
    QVERIFY2(result.value(QStringLiteral("calls")).toArray().contains(QStringLiteral("setMargins(1,2,3,4)")),
             QJsonDocument(result).toJson().constData());
    QVERIFY(result.value(QStringLiteral("skinElements")).toInt() > 0);
    // The window (300 x 150, the aspect ratio kept) and the margins, in a page wide enough.
    QCOMPARE(result.value(QStringLiteral("containerWidth")).toInt(), 304);
    QCOMPARE(result.value(QStringLiteral("containerHeight")).toInt(), 156);
}

void TestShippedTemplates::html5Package_data()
{
    QTest::addColumn<QString>("configurationFile");
    QTest::addColumn<QString>("base");

    QTest::newRow("configuration in a folder") << "out/movie.xml" << "out";
    // The web server's page for a package reads object.xml beside the page.
    QTest::newRow("configuration beside the page") << "movie.xml" << ".";
}

// The package: one ZIP file that zipfile reads, holding the page as index.html and every file of
// the movie at its place beside the page, byte for byte.
void TestShippedTemplates::html5Package()
{
    QFETCH(QString, configurationFile);
    QFETCH(QString, base);
    if (m_python.isEmpty())
        SKIP_WITHOUT_TOOL("python3 is not installed");

    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 2;
    spec.settings = QStringLiteral("crop:enable=1;crop:width=40;crop:height=20;output:skinfile=test");
    auto project = folder.projectWithPictures(spec);
    QVERIFY(project);
    project->configuration()->userdata->setTitle(userTitle);
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    item->html->setHtmlTemplate(QStringLiteral("package.twt"));
    item->html->setFilename(QStringLiteral("vase.twpkg"));
    item->setFilename(configurationFile);
    RecordingProgress progress;
    TwOutputExport exporter(project.get());
    QCOMPARE(exporter.createOutput(item, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("index.html"))));

    QByteArray listing;
    QCOMPARE(ToolTest::run(m_python, {QStringLiteral("-c"), QString::fromLatin1(zipReader), folder.path("vase.twpkg")},
                           QString(), &listing),
             0);
    QMap<QString, QByteArray> entries;
    QStringList names;
    for (const QJsonValue& entry : QJsonDocument::fromJson(listing).array()) {
        names << entry.toArray().at(0).toString();
        entries.insert(names.last(), QByteArray::fromBase64(entry.toArray().at(1).toString().toLatin1()));
    }
    QCOMPARE(names.value(0), QStringLiteral("index.html"));
    QStringList expected{QStringLiteral("index.html"), QStringLiteral("skin.js")};
    for (const QString& file : item->writtenFiles)
        expected << QDir(folder.path(QString())).relativeFilePath(file);
    QVERIFY(expected.contains(configurationFile));
    QVERIFY(expected.contains(QStringLiteral("rotavue_player.js")));
    QVERIFY(expected.size() > 6);
    expected << QStringLiteral("object.xml");
    expected.sort();
    names.sort();
    QCOMPARE(names, expected);
    for (const QString& name : qAsConst(names)) {
        if (name != QLatin1String("index.html") && name != QLatin1String("object.xml"))
            QVERIFY2(entries.value(name) == readAll(folder.path(name)), qPrintable(name));
    }

    // The page inside reads like the plain one.
    const QString page = folder.path(QStringLiteral("index.html"));
    QVERIFY(writeBytes(page, entries.value(QStringLiteral("index.html"))));
    const QJsonObject read = readPage(page);
    QCOMPARE(read.value(QStringLiteral("scripts")).toArray(),
             (QJsonArray{QStringLiteral("rotavue_player.js"), QStringLiteral("skin.js")}));
    QCOMPARE(read.value(QStringLiteral("title")).toString(), userTitle);
    const QString script = read.value(QStringLiteral("inline")).toArray().at(0).toString();
    QCOMPARE(scriptString(script, QStringLiteral("configurationBase")), base);

    // The web server's own page for a package reads object.xml at the package's root: the
    // configuration, its picture paths leading from there to every frame in the package.
    const QString configuration = scriptString(script, QStringLiteral("configuration"));
    const QString atRoot = QString::fromUtf8(entries.value(QStringLiteral("object.xml")));
    if (base == QLatin1String(".")) {
        QCOMPARE(atRoot, configuration);
    } else {
        QDomDocument inPage;
        QDomDocument rooted;
        QVERIFY(inPage.setContent(configuration) && rooted.setContent(atRoot));
        QDomElement input = elementAt(rooted, QStringLiteral("input"));
        QCOMPARE(input.attribute(QStringLiteral("imagepath")), base + QStringLiteral("/images"));
        QCOMPARE(input.attribute(QStringLiteral("leveltileurl")), base + QStringLiteral("/tiles/c%c_l%r_%y_%x.jpg"));
        for (int column = 0; column < 2; ++column)
            QVERIFY(names.contains(input.attribute(QStringLiteral("imagepath")) + QStringLiteral("/img_0_0_%1.jpg").arg(column)));
        // Apart from the paths, the same document.
        input.setAttribute(QStringLiteral("imagepath"), QStringLiteral("images"));
        input.removeAttribute(QStringLiteral("leveltileurl"));
        QCOMPARE(rooted.toString(), inPage.toString());
    }
}

// A template may take over, by absolute path, exactly the files the writer wrote: any other file
// beside them fails the output before anything is written.
void TestShippedTemplates::packageTakesOnlyTheWritersFiles()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("templates/pack.twt")),
                       "<?tws document.zipoutput('index.html');\n"
                       "document.addfile(document.expandOutputFilename('out/a.jpg'), 'out/a.jpg');\n"
                       "document.addfile(document.expandOutputFilename(formvalue.extra), 'x'); ?>\n"));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("out/a.jpg")), "picture"));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("out/project.rtvr")), "secret"));
    HtmlTemplateJob job;
    job.kind = QStringLiteral("html5");
    job.templateName = QStringLiteral("pack.twt");
    job.templateFolder = dir.filePath(QStringLiteral("templates"));
    job.outputFile = dir.filePath(QStringLiteral("vase.twpkg"));
    job.outputFiles = QStringList{dir.filePath(QStringLiteral("out/a.jpg"))};

    job.formValues = {{QStringLiteral("extra"), QStringLiteral("out/project.rtvr")}};
    QString error;
    QCOMPARE(HtmlTemplateOutput::run(job, nullptr, &error), int(HtmlTemplateOutput::Failed));
    QVERIFY2(error.contains(QLatin1String("project.rtvr")), qPrintable(error));
    QVERIFY(!QFile::exists(job.outputFile));

    job.formValues = {{QStringLiteral("extra"), QStringLiteral("out/a.jpg")}};
    error.clear();
    QCOMPARE(HtmlTemplateOutput::run(job, nullptr, &error), int(HtmlTemplateOutput::Ok));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(QFile::exists(job.outputFile));
}

void TestShippedTemplates::embedPages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("movie");
    QTest::addColumn<QString>("notice");

    QTest::newRow("QuickTime VR") << "qtvr" << "movies/my vase.mov" << "QuickTime VR plugin";
    QTest::newRow("Flash") << "flash" << "movies/my vase.swf" << "Browsers no longer play Flash";
}

// The QuickTime VR and Flash pages embed the movie by its address relative to the page, link to
// it, and say why a browser of today does not show it.
void TestShippedTemplates::embedPages()
{
    QFETCH(QString, kind);
    QFETCH(QString, movie);
    QFETCH(QString, notice);
    if (m_python.isEmpty())
        SKIP_WITHOUT_TOOL("python3 is not installed");

    ProjectFolder folder;
    auto project = folder.projectWithPictures(ProjectSpec());
    QVERIFY(project);
    project->configuration()->userdata->setTitle(userTitle);
    RtvConfigObjectOutput* outputs = project->configuration()->output;
    QDomElement element = outputs->domNode().ownerDocument().createElement(kind);
    outputs->appendChild(element);
    std::unique_ptr<RtvConfigObjectOutputPlayer> item;
    if (kind == QLatin1String("qtvr"))
        item = std::make_unique<RtvConfigObjectOutputQtvr>(element);
    else
        item = std::make_unique<RtvConfigObjectOutputFlash>(element);
    item->setFilename(movie);
    item->setWindowWidth(320);
    item->setWindowHeight(240);

    HtmlTemplateJob job;
    job.kind = kind;
    job.templateName = QStringLiteral("normal.twt");
    job.project = project.get();
    job.config = project->scriptConfiguration();
    job.outputItem = item.get();
    job.outputFile = folder.path(QStringLiteral("page.html"));
    QString error;
    QCOMPARE(HtmlTemplateOutput::run(job, nullptr, &error), int(HtmlTemplateOutput::Ok));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QJsonObject page = readPage(job.outputFile);
    const QString address = QString(movie).replace(QLatin1Char(' '), QLatin1String("%20"));
    QCOMPARE(page.value(QStringLiteral("objects")).toArray(), QJsonArray{address});
    QCOMPARE(page.value(QStringLiteral("title")).toString(), userTitle);
    const QByteArray text = readAll(job.outputFile);
    QVERIFY2(text.contains("<a href=\"" + address.toUtf8() + "\" download>"), text.constData());
    QVERIFY2(text.contains(notice.toUtf8()), text.constData());
    QVERIFY2(text.contains("width=\"320\""), text.constData());
}

QTEST_GUILESS_MAIN(TestShippedTemplates)
#include "tst_shippedtemplates.moc"
