// The skins the program ships, as the build wrote them: each loads through our skin reader without
// a single warning and holds exactly what our writer writes (skin.xml and every entry beside it);
// the title shows the project's title (in HTML5 through its placeholder, in Flash through the text
// evaluator), the loading bar grows from its left end with the share loaded; the button skins turn,
// zoom, switch the auto-rotation and the full screen with pictures that change under the pointer
// and when pressed, and their hotspot template shows the hotspot's title under the pointer and
// opens the hotspot's link on a click (as the player does for a skin without a template);
// everything fits the sample's window of 320 x 240 pixels without overlapping; the HTML5 skin
// script and the Flash skin XML are written without a problem. And the Flash 8 controller: a movie
// of version 8 with its code in the first frame.
#include "spindora/core/ZipArchive.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/outputbase/SwfAssetList.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinFlashXmlWriter.h"
#include "spindora/skin/SkinHtml5Generator.h"
#include "spindora/skin/SkinKeywords.h"

#include <QGuiApplication>
#include <QtTest>

namespace {

QStringList g_messages;

void collectMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_messages << message;
}

// Collects the warnings (and worse) of every category while it lives.
class MessageScope {
public:
    MessageScope()
    {
        g_messages.clear();
        m_previous = qInstallMessageHandler(collectMessage);
    }
    ~MessageScope() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous = nullptr;
};

QString skinPath(const QString& name)
{
    return QStringLiteral(SHIPPED_SKIN_DIR "/") + name + QStringLiteral(".twsk");
}

SkinElement* find(const Skin& skin, const char* id)
{
    return skin.rootElement()->findDescendant(QLatin1String(id), false);
}

int actionId(const char* keyword)
{
    return skinKeywordId(skinActionTypeNames, QLatin1String(keyword));
}

int sourceId(const char* keyword)
{
    return skinKeywordId(skinEventSourceNames, QLatin1String(keyword));
}

// How many pixels of two pictures of one size differ.
int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return count;
}

} // namespace

class TestShippedSkins : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loadsWithoutWarnings_data();
    void loadsWithoutWarnings();
    void writtenByOurWriter_data();
    void writtenByOurWriter();
    void titleAndLoadingBar_data();
    void titleAndLoadingBar();
    void buttons_data();
    void buttons();
    void hotspotTemplate_data();
    void hotspotTemplate();
    void fitsTheSampleWindow_data();
    void fitsTheSampleWindow();
    void playerCode_data();
    void playerCode();
    void flash8Controller();

private:
    void skinRows();
};

void TestShippedSkins::initTestCase()
{
    initSkinKeywordTables();
}

void TestShippedSkins::skinRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasButtons");
    QTest::newRow("title") << QStringLiteral("spindora_title") << false;
    QTest::newRow("buttons") << QStringLiteral("spindora_buttons") << true;
    QTest::newRow("buttons dark") << QStringLiteral("spindora_buttons_dark") << true;
}

void TestShippedSkins::loadsWithoutWarnings_data()
{
    skinRows();
}

void TestShippedSkins::loadsWithoutWarnings()
{
    QFETCH(QString, name);
    Skin skin;
    MessageScope messages;
    QCOMPARE(skin.load(skinPath(name)), 0);
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('\n'))));
    QCOMPARE(skin.version(), 1);
    QVERIFY(!skin.rootElement()->children().isEmpty());
}

void TestShippedSkins::writtenByOurWriter_data()
{
    skinRows();
}

void TestShippedSkins::writtenByOurWriter()
{
    // The file holds what our writer makes of the skin it holds, entry for entry and byte for byte.
    QFETCH(QString, name);
    ZipArchive file;
    QCOMPARE(file.readFile(skinPath(name)), 0);
    Skin skin;
    QCOMPARE(skin.loadArchive(file, skinPath(name)), 0);
    ZipArchive written;
    const QByteArray xml = skin.writeXml(&written);
    written.addFile(xml, QStringLiteral("skin.xml"));
    QCOMPARE(file.count(), written.count());
    for (int i = 0; i < written.count(); ++i) {
        QCOMPARE(file.entry(i).name, written.entry(i).name);
        QVERIFY2(file.entry(i).data == written.entry(i).data, qPrintable(written.entry(i).name));
    }
    QVERIFY(file.fileData(QStringLiteral("skin.xml")).startsWith("<?xml version='1.0' encoding='utf-8'?>\n<skin>"));
}

void TestShippedSkins::titleAndLoadingBar_data()
{
    skinRows();
}

void TestShippedSkins::titleAndLoadingBar()
{
    QFETCH(QString, name);
    Skin skin;
    QCOMPARE(skin.load(skinPath(name)), 0);
    // The title: the project's title through the player's placeholder in HTML5, through the text
    // evaluator in Flash (which shows texts as they are); the editor shows the first.
    auto* title = dynamic_cast<SkinElementText*>(find(skin, "title"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("$ut"));
    QVERIFY(title->notInFlash() && !title->notInHTML5() && !title->textExec() && title->guiVisible());
    auto* flashTitle = dynamic_cast<SkinElementText*>(find(skin, "title for flash"));
    QVERIFY(flashTitle);
    QCOMPARE(flashTitle->text(), QStringLiteral("userdata.title"));
    QVERIFY(flashTitle->notInHTML5() && !flashTitle->notInFlash() && flashTitle->textExec() && !flashTitle->guiVisible());
    QCOMPARE(flashTitle->boundingRect(), title->boundingRect());
    QCOMPARE(flashTitle->textColor(), title->textColor());

    // The loading bar lies on its track and grows from its left end with the share loaded.
    auto* bar = dynamic_cast<SkinElementRectangle*>(find(skin, "loading bar"));
    auto* track = dynamic_cast<SkinElementRectangle*>(find(skin, "loading track"));
    QVERIFY(bar && track);
    QCOMPARE(bar->boundingRect(), track->boundingRect());
    QCOMPARE(bar->center(), 3);
    QCOMPARE(bar->modifiers().size(), 1);
    const SkinElementModifier* grows = bar->modifiers().first();
    QCOMPARE(skinKeyword(skinModifierTypeNames, grows->type()), QStringLiteral("scalex"));
    QCOMPARE(skinKeyword(skinModifierSourceNames, grows->source()), QStringLiteral("loading"));
    QCOMPARE(grows->factor(), 1.0f);
    QCOMPARE(grows->offset(), 0.0f);
    QVERIFY(bar->backgroundColor() != track->backgroundColor());
    // Both sit in the title card, which holds them whole.
    SkinElement* card = find(skin, "title card");
    QVERIFY(card);
    for (SkinElement* e : {static_cast<SkinElement*>(title), static_cast<SkinElement*>(bar)}) {
        QCOMPARE(e->parent(), card);
        QVERIFY(card->boundingRect().contains(e->boundingRect()));
    }
}

void TestShippedSkins::buttons_data()
{
    skinRows();
}

void TestShippedSkins::buttons()
{
    QFETCH(QString, name);
    QFETCH(bool, hasButtons);
    Skin skin;
    QCOMPARE(skin.load(skinPath(name)), 0);
    QList<SkinElementSvg*> svgs;
    std::function<void(SkinElement*)> collect = [&](SkinElement* e) {
        if (auto* svg = dynamic_cast<SkinElementSvg*>(e))
            svgs << svg;
        for (SkinElement* child : e->children())
            collect(child);
    };
    collect(skin.rootElement());
    if (!hasButtons) {
        // The title and the loading bar only.
        QCOMPARE(skin.rootElement()->children().size(), 1);
        QCOMPARE(svgs.size(), 0);
        return;
    }
    const struct {
        const char* id;
        const char* action;
        const char* source;
        bool inFlash;
    } expected[] = {
        {"turn left", "panleft", "pressed", true},   {"turn right", "panright", "pressed", true},
        {"zoom in", "zoomin", "pressed", true},      {"zoom out", "zoomout", "pressed", true},
        {"auto rotation", "toggleautorotate", "click", true}, {"full screen", "togglefullscreen", "click", false},
    };
    QCOMPARE(svgs.size(), int(sizeof expected / sizeof expected[0]));
    for (const auto& e : expected) {
        auto* button = dynamic_cast<SkinElementSvg*>(find(skin, e.id));
        QVERIFY2(button, e.id);
        QVERIFY2(button->handCursor(), e.id);
        QCOMPARE(button->actions().size(), 1);
        QCOMPARE(button->actions().first()->actionType(), actionId(e.action));
        QCOMPARE(button->actions().first()->source(), sourceId(e.source));
        // The full screen button and its frame are left out of Flash movies, whose player has
        // no full screen.
        bool inFlash = true;
        for (SkinElement* p = button; p != skin.rootElement(); p = p->parent())
            inFlash = inFlash && !p->notInFlash();
        QCOMPARE(inFlash, e.inFlash);
        // Three pictures: the pointer over the button and a press each change it.
        const QImage normal = renderSvgToImage(button->svgNormal(), 32, 32);
        const QImage over = renderSvgToImage(button->svgOver(), 32, 32);
        const QImage active = renderSvgToImage(button->svgActive(), 32, 32);
        QVERIFY2(!normal.isNull() && !over.isNull() && !active.isNull(), e.id);
        QVERIFY2(opaquePixels(normal) > 40, e.id);
        QVERIFY2(differingPixels(normal, over) > 100, e.id);
        QVERIFY2(differingPixels(over, active) > 100, e.id);
    }
    // The pictures differ from button to button.
    for (int i = 0; i < svgs.size(); ++i)
        for (int j = i + 1; j < svgs.size(); ++j)
            QVERIFY(differingPixels(renderSvgToImage(svgs[i]->svgNormal(), 32, 32),
                                    renderSvgToImage(svgs[j]->svgNormal(), 32, 32)) > 20);
}

void TestShippedSkins::hotspotTemplate_data()
{
    skinRows();
}

void TestShippedSkins::hotspotTemplate()
{
    // A skin with a hotspot template takes over the hotspots' decoration and their clicks from the
    // player: the template itself, which every click on its parts reaches, must open the
    // hotspot's link in the hotspot's window. Over it, the label with the hotspot's title shows.
    QFETCH(QString, name);
    QFETCH(bool, hasButtons);
    Skin skin;
    QCOMPARE(skin.load(skinPath(name)), 0);
    QList<SkinElementHotspot*> templates;
    std::function<void(SkinElement*)> collect = [&](SkinElement* e) {
        if (auto* hotspot = dynamic_cast<SkinElementHotspot*>(e))
            templates << hotspot;
        for (SkinElement* child : e->children())
            collect(child);
    };
    collect(skin.rootElement());
    QCOMPARE(templates.size(), hasButtons ? 1 : 0);
    for (SkinElementHotspot* hotspot : qAsConst(templates)) {
        QVERIFY(hotspot->handCursor());
        QStringList actions;
        for (const SkinElementAction* a : hotspot->actions())
            actions << QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(skinKeyword(skinEventSourceNames, a->source()),
                                skinKeyword(skinActionTypeNames, a->actionType()), a->value(), a->value2(), a->target());
        QCOMPARE(actions, QStringList({QStringLiteral("enter show   hotspot label"),
                                       QStringLiteral("leave hide   hotspot label"),
                                       QStringLiteral("click gotourl $hu $ht ")}));
        auto* label = dynamic_cast<SkinElementText*>(find(skin, "hotspot label"));
        QVERIFY(label && label->parent() == hotspot);
        QCOMPARE(label->text(), QStringLiteral("$hs"));
        QVERIFY(!label->visible());
    }
    // In the HTML5 player code, the template's click opens the link of its own hotspot (not of the
    // player's current one).
    skin.prepareCodeIds();
    SkinHtml5Generator generator(QStringLiteral("images"));
    const QStringList script = generator.generate(&skin);
    const QStringList opening = script.filter(QStringLiteral("me.player.openUrl("));
    QCOMPARE(opening.size(), templates.size());
    for (const QString& line : opening)
        QVERIFY2(line.contains(QLatin1String("me.hotspot.url")) && line.contains(QLatin1String("me.hotspot.target")) &&
                     !line.contains(QLatin1String("me.player.hotspot")),
                 qPrintable(line));
}

void TestShippedSkins::fitsTheSampleWindow_data()
{
    skinRows();
}

void TestShippedSkins::fitsTheSampleWindow()
{
    // At the sample's window size the parts of the skin lie inside it and apart from each other,
    // the buttons inside their bar.
    QFETCH(QString, name);
    Skin skin;
    QCOMPARE(skin.load(skinPath(name)), 0);
    skin.setWidth(320);
    skin.setHeight(240);
    const QRect window(0, 0, 320, 240);
    QList<QRect> parts;
    for (SkinElement* part : skin.rootElement()->children()) {
        if (part->type() == SkinElementType::Hotspot)
            continue; // placed by the player on each hotspot
        const QRect area = part->boundingRectWithChildren(true);
        QVERIFY2(window.contains(area), qPrintable(part->id()));
        for (const QRect& other : qAsConst(parts))
            QVERIFY2(!other.adjusted(-4, -4, 4, 4).intersects(area), qPrintable(part->id()));
        parts << area;
        for (SkinElement* child : part->children())
            QVERIFY2(part->boundingRect().contains(child->boundingRect()), qPrintable(child->id()));
    }
}

void TestShippedSkins::playerCode_data()
{
    skinRows();
}

void TestShippedSkins::playerCode()
{
    // Both players' code is written without a problem or a warning.
    QFETCH(QString, name);
    Skin skin;
    QCOMPARE(skin.load(skinPath(name)), 0);
    MessageScope messages;
    skin.prepareCodeIds();
    SkinHtml5Generator generator(QStringLiteral("images"));
    const QString script = generator.generate(&skin).join(QLatin1Char('\n'));
    QVERIFY2(generator.problems().isEmpty(), qPrintable(generator.problems().join(QLatin1Char('\n'))));
    QVERIFY(script.contains(QLatin1String("me.player.userdata.title")));
    QVERIFY(!script.contains(QLatin1String("userdata.title\"")));
    QVERIFY(script.contains(QLatin1String("getPercentLoaded")));
    SwfAssetList assets;
    SkinFlashXmlWriter writer(&assets);
    const QString xml = writer.skinXml(&skin);
    QVERIFY(xml.contains(QLatin1String("text=\"userdata.title\"")));
    QVERIFY(!xml.contains(QLatin1String("$ut")));
    QVERIFY(!xml.contains(QLatin1String("togglefullscreen")) && !xml.contains(QLatin1String("tooglefullscreen")));
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('\n'))));
}

void TestShippedSkins::flash8Controller()
{
    SwfFile movie;
    QVERIFY2(movie.load(QStringLiteral(SHIPPED_CONTROLLER)), qPrintable(movie.errorString()));
    QCOMPARE(movie.version, 8);
    QCOMPARE(movie.width, 188);
    QCOMPARE(movie.height, 44);
    QCOMPARE(movie.frameCount, 1);
    QVERIFY(!movie.tags.isEmpty());
    QCOMPARE(movie.tags.first().code, int(SwfTag::DoAction));
    // It drives the player's members that the player offers its controllers.
    for (const char* member : {"obj", "turn", "zoomIn", "zoomOut", "toggleAutorotate", "_level0"})
        QVERIFY2(movie.tags.first().body.contains(member), member);
}

int main(int argc, char** argv)
{
    // The SVG pictures are drawn through the image plugins.
    QGuiApplication app(argc, argv);
    TestShippedSkins test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shippedskins.moc"
