// The output nodes of a project: the output list, the settings every output and every player has,
// the Flash, QuickTime VR and HTML5 outputs with their fixed children, level tiles and the HTML
// page's form values. Properties are set and read by name, checked against the exact stored text
// and read again through a fresh tree over the saved document. Runs under a German locale.
#include "NodeTestSupport.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObjectOutput.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>
#include <QMetaProperty>
#include <QPointer>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

// A parsed document whose document element is "output", and the output node over it.
using Tree = NodeTest::Tree<RtvConfigObjectOutput>;
using NodeTest::childTags;
using NodeTest::stored;

// One output of each kind, and one level tile on the first.
const QString allKindsXml =
    QStringLiteral("<output><flash><leveltile/></flash><qtvr/><htmlcss/></output>");

// "flash", "qtvr" or "htmlcss" for the output of that kind, optionally followed by "/" and a child:
// html, leveltile, hotspottext, hotspotstyle, loading, cursor, text, bar, image.
TwConfigNode* nodeAt(RtvConfigObjectOutput* output, const QString& path)
{
    // The part before the first slash names the kind and the rest names the child. "flash/bar"
    // splits into "flash" and "bar", while plain "qtvr" leaves an empty child, which selects the
    // output itself.
    const QString kind = path.section(QLatin1Char('/'), 0, 0);
    const QString child = path.section(QLatin1Char('/'), 1);
    RtvConfigObjectOutputPlayer* player = nullptr;
    // An item is matched by the name of its element, not by its class. The loop does not stop at
    // the first match, so with two outputs of one kind the later one would win; allKindsXml holds
    // one of each, so the choice is unambiguous there.
    for (RtvConfigObjectOutputItem* item : output->items) {
        if (item->domNode().nodeName() == kind)
            player = qobject_cast<RtvConfigObjectOutputPlayer*>(item);
    }
    // An unknown kind ends up here as null, as does an item that is not a player. The enum tests
    // check the result with QVERIFY before they use it.
    if (!player)
        return nullptr;
    // Null for the QuickTime VR and HTML5 outputs. It is tested further down, after the children
    // that every player has.
    auto* flash = qobject_cast<RtvConfigObjectOutputFlash*>(player);
    if (child.isEmpty())
        return player;
    if (child == QLatin1String("html"))
        return player->html;
    // value(0) gives null for an empty list, where first() would need at least one tile. In
    // allKindsXml the Flash output is the one that has a tile, so "qtvr/leveltile" resolves to
    // null.
    if (child == QLatin1String("leveltile"))
        return player->levelTiles.value(0);
    if (child == QLatin1String("hotspottext"))
        return player->hotspottext;
    if (child == QLatin1String("hotspotstyle"))
        return player->hotspotstyle;
    // The names above belong to every player and those below to Flash alone. This check has to
    // stay between the two groups: a path such as "qtvr/cursor" gives null here instead of
    // reaching through a null pointer.
    if (!flash)
        return nullptr;
    if (child == QLatin1String("loading"))
        return flash->loading;
    if (child == QLatin1String("cursor"))
        return flash->cursor;
    // The text, the bar and the image are children of the loading node, but their paths leave that
    // step out. "flash/text" is right; "flash/loading/text" would leave "loading/text" as the
    // child name and match nothing.
    if (child == QLatin1String("text"))
        return flash->loading->text;
    if (child == QLatin1String("bar"))
        return flash->loading->bar;
    if (child == QLatin1String("image"))
        return flash->loading->image;
    return nullptr;
}

// Lists the widths in list order, so that one comparison checks which tiles are left and how they
// are arranged.
QList<int> widths(const QList<RtvConfigObjectOutputLevelTile*>& tiles)
{
    QList<int> result;
    for (const RtvConfigObjectOutputLevelTile* tile : tiles)
        result << tile->width();
    return result;
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in "_data" fills the table of rows
// for the slot whose name it extends. The class has no fields. What the tests have in common is
// the set-up in initTestCase, so a test that needs a document builds its own and does not depend
// on the order of the slots.
class TestOutputNodes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void outputList();
    void newFlashElement();
    void fixedChildrenOfEachKind_data();
    void fixedChildrenOfEachKind();
    void inheritedPropertiesFirst();
    void propertyRoundTrip_data();
    void propertyRoundTrip();
    void defaults_data();
    void defaults();
    void levelSwitchBias();
    void intFlagsReadZeroOrOne_data();
    void intFlagsReadZeroOrOne();
    void mouseLockedFallsBackToLocked_data();
    void mouseLockedFallsBackToLocked();
    void preview_data();
    void preview();
    void previewWriteOutOfRange();
    void enumProperties_data();
    void enumProperties();
    void enumWriteWithoutKeyword_data();
    void enumWriteWithoutKeyword();
    void mixedCaseKeys();
    void htmlFormValues();
    void levelTileList();
    void removeEmptyLevelTiles();
    void sortLevelTiles();
    void rebuild_data();
    void rebuild();
    void loadingRebuild();
    void itemsAddedByTheWindowAreDeleted();
};

void TestOutputNodes::initTestCase()
{
    // A German locale uses a decimal comma. Number conversion that followed the locale would store
    // "0,25" where the round trip expects "0.25", so this has to be set before the first test
    // runs.
    NodeTest::useGermanLocale();
    // QtTest calls this slot once, ahead of all the others, so the tables are set up before a test
    // reads or writes a keyword.
    initProjectEnumTables();
}

void TestOutputNodes::outputList()
{
    Tree tree(QStringLiteral("<output><flash/><swf>keep me</swf><htmlcss/><!-- note --><qtvr/></output>"));
    const QList<RtvConfigObjectOutputItem*>& items = tree.node->items;
    // The element has five child nodes but gives three items: the "swf" element and the comment
    // produce none. The list follows the order in the document, whatever the kind.
    QCOMPARE(items.size(), 3);
    QVERIFY(qobject_cast<RtvConfigObjectOutputFlash*>(items.at(0)));
    QVERIFY(qobject_cast<RtvConfigObjectOutputHtmlCss*>(items.at(1)));
    QVERIFY(qobject_cast<RtvConfigObjectOutputQtvr*>(items.at(2)));
    for (RtvConfigObjectOutputItem* item : items) {
        // Items have no QObject parent, so Qt's parent and child ownership does not delete them.
        // That they still go away with the output node is checked in
        // itemsAddedByTheWindowAreDeleted. The object name is empty as well, unlike that of the
        // fixed children, which carry their tag.
        QCOMPARE(item->parent(), nullptr);
        QCOMPARE(item->objectName(), QString());
    }
    // The element of another name and the comment stay where they were.
    QCOMPARE(childTags(tree.node->domNode()), QString("flash swf htmlcss #comment qtvr").split(' '));
    QVERIFY(tree.saved().contains(QStringLiteral("<swf>keep me</swf>")));
}

void TestOutputNodes::newFlashElement()
{
    Tree tree(QStringLiteral("<output><flash/></output>"));
    auto* flash = qobject_cast<RtvConfigObjectOutputFlash*>(tree.node->items.first());
    QVERIFY(flash);
    // The element is empty, so each of these values is a default. They are read before the saved
    // text is compared, and so that comparison also shows that reading a default leaves no element
    // behind.
    QCOMPARE(flash->version(), 9);
    QCOMPARE(flash->framerate(), 50);
    QCOMPARE(flash->windowWidth(), 640);
    QCOMPARE(flash->windowHeight(), 480);
    QCOMPARE(flash->scaling(), 1);
    QCOMPARE(flash->autoPlay(), 0);
    QCOMPARE(flash->imageScaling(), 1);

    // Building added the fixed elements, each stage in turn, and nothing else.
    QCOMPARE(tree.saved(), QStringLiteral("<output><flash><html/><hotspottext/><hotspotstyle/>"
                                          "<loading><text/><bar/><image/></loading><cursor/></flash></output>"));
    // A fixed child is named after its tag and is owned by the node it sits in, so the bar belongs
    // to the loading node and not to the Flash output.
    QCOMPARE(flash->html->objectName(), QStringLiteral("html"));
    QCOMPARE(flash->html->parent(), flash);
    QCOMPARE(flash->loading->bar->parent(), flash->loading);
    QCOMPARE(flash->loading->bar->objectName(), QStringLiteral("bar"));
}

void TestOutputNodes::fixedChildrenOfEachKind_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("children");
    // The order of the names counts. The three children that every player has come first, and the
    // two that Flash adds follow them.
    QTest::newRow("flash") << "flash" << QString("html hotspottext hotspotstyle loading cursor").split(' ');
    QTest::newRow("qtvr") << "qtvr" << QString("html hotspottext hotspotstyle").split(' ');
    QTest::newRow("htmlcss") << "htmlcss" << QString("html hotspottext hotspotstyle").split(' ');
}

void TestOutputNodes::fixedChildrenOfEachKind()
{
    QFETCH(QString, tag);
    QFETCH(QStringList, children);

    // Existing elements are used where they are; level tiles are list items, not QObject children.
    Tree tree("<output><" + tag + "><hotspotstyle><viewmode>visible</viewmode></hotspotstyle><leveltile/>"
              "<html><filename>page.html</filename></html></" + tag + "></output>");
    RtvConfigObjectOutputItem* item = tree.node->items.first();
    QStringList names;
    // children() returns objects in the order in which they were attached, so this compares the
    // order of building too. The document has hotspotstyle before html, yet html is expected
    // first: the order of the objects does not depend on the order of the elements. The level tile
    // does not show up, because it has no parent.
    for (QObject* child : item->children())
        names << child->objectName();
    QCOMPARE(names, children);
    auto* player = qobject_cast<RtvConfigObjectOutputPlayer*>(item);
    QVERIFY(player);
    // A newly made hotspotstyle element would read 0, and a new html element would give "$n.html".
    // The values 1 and "page.html" therefore prove that the existing elements were taken over.
    QCOMPARE(player->hotspotstyle->viewMode(), 1);
    QCOMPARE(player->html->filename(), QStringLiteral("page.html"));
    QCOMPARE(player->levelTiles.size(), 1);
    QCOMPARE(player->levelTiles.first()->parent(), nullptr);
    // Only the first three tags are compared. They keep their places, so whatever building had to
    // add, such as hotspottext, stands behind them.
    QCOMPARE(childTags(item->domNode()).mid(0, 3), QString("hotspotstyle leveltile html").split(' '));
}

void TestOutputNodes::inheritedPropertiesFirst()
{
    // Dialogs list properties in meta-object order: the output item's, the player's, then the kind's.
    const QMetaObject& meta = RtvConfigObjectOutputFlash::staticMetaObject;
    // indexOfProperty gives -1 for a name that is not declared. Because the chain below starts at
    // zero or above and rises strictly, it also proves that all five properties exist. Moving a
    // property to another class of the hierarchy changes its index and so its place in the
    // dialogs.
    const int filename = meta.indexOfProperty("filename");
    const int levelTileGenerateFiles = meta.indexOfProperty("levelTileGenerateFiles");
    const int windowWidth = meta.indexOfProperty("windowWidth");
    const int imageScaling = meta.indexOfProperty("imageScaling");
    const int version = meta.indexOfProperty("version");
    QVERIFY(filename >= 0);
    QVERIFY(filename < levelTileGenerateFiles);
    QVERIFY(levelTileGenerateFiles < windowWidth);
    QVERIFY(windowWidth < imageScaling);
    QVERIFY(imageScaling < version);
    // The version belongs to the Flash class itself and not to a base class that it shares with
    // the HTML5 output.
    QCOMPARE(RtvConfigObjectOutputHtmlCss::staticMetaObject.indexOfProperty("version"), -1);
}

void TestOutputNodes::propertyRoundTrip_data()
{
    // Each row gives its label, the path for nodeAt, the property name, the value to write, the
    // element name and the exact text expected in that element. A last argument can follow when
    // the value read back differs from the one written.
    const auto row = NodeTest::roundTripTable();
    // Output item, on each kind once where it matters.
    row("item filename", "flash", "filename", QStringLiteral("$n/movie.swf"), "filename", "$n/movie.swf");
    row("item quality", "qtvr", "quality", 75, "quality", "75");
    row("item levelTileEnabled", "htmlcss", "levelTileEnabled", 1, "leveltileenabled", "1");
    row("item levelTileFormat", "htmlcss", "levelTileFormat", 2, "leveltileformat", "2");
    row("item levelTileFilename", "htmlcss", "levelTileFilename", QStringLiteral("t/%c_%r.png"),
        "leveltilefilename", "t/%c_%r.png");
    row("item levelTileOverlap off", "htmlcss", "levelTileOverlap", false, "leveltileoverlap", "0");
    row("item levelSwitchBias", "htmlcss", "levelSwitchBias", 0.25, "levelswitchbias", "0.25");
    row("item levelMemRaw", "htmlcss", "levelMemRaw", 512, "levelmemraw", "512");
    row("item levelMemBmp", "htmlcss", "levelMemBmp", 128, "levelmembmp", "128");
    row("item levelQueueRaw", "htmlcss", "levelQueueRaw", 30, "levelqueueraw", "30");
    row("item levelQueueBmp", "htmlcss", "levelQueueBmp", 6, "levelqueuebmp", "6");
    row("item levelTileSize", "htmlcss", "levelTileSize", 256, "leveltilesize", "256");
    row("item levelTileGenerateFiles", "htmlcss", "levelTileGenerateFiles", 0, "leveltilegeneratefiles", "0");
    // HTML page and level tile.
    row("html enabled off", "flash/html", "enabled", false, "enabled", "0");
    row("html filename", "flash/html", "filename", QStringLiteral("$n_flash.html"), "filename", "$n_flash.html");
    row("html htmlTemplate under template", "htmlcss/html", "htmlTemplate", QStringLiteral("fullscreen.twt"),
        "template", "fullscreen.twt");
    row("leveltile width", "flash/leveltile", "width", 800, "width", "800");
    row("leveltile loadStart", "flash/leveltile", "loadStart", true, "loadstart", "1");
    row("leveltile decodeStart", "flash/leveltile", "decodeStart", true, "decodestart", "1");
    row("leveltile embed", "flash/leveltile", "embed", true, "embed", "1");
    // Player.
    row("player windowWidth", "qtvr", "windowWidth", 800, "windowwidth", "800");
    row("player windowHeight", "qtvr", "windowHeight", 600, "windowheight", "600");
    row("player keepWindowAspectRatio off", "qtvr", "keepWindowAspectRatio", false, "keepwindowaspectratio", "0");
    // The value is an int to the caller but a word in the document, so the expected text is
    // "sepia" and not "3".
    row("player preview sepia", "qtvr", "preview", 3, "preview", "sepia");
    row("player previewResolution", "qtvr", "previewResolution", 8, "previewresolution", "8");
    row("player previewQuality", "qtvr", "previewQuality", 50, "previewquality", "50");
    row("player repeatLastImage", "qtvr", "repeatLastImage", true, "repeatlastimage", "1");
    row("player tileWidth", "qtvr", "tileWidth", 64, "tilewidth", "64");
    row("player tileWidthAuto off", "qtvr", "tileWidthAuto", false, "tilewidthauto", "0");
    row("player allowZoom", "htmlcss", "allowZoom", true, "allowzoom", "1");
    row("player zoomDefault", "htmlcss", "zoomDefault", 1.5, "zoomdefault", "1.5");
    // A whole number is stored without a decimal point or trailing zeros: 4.0 becomes "4".
    row("player zoomMax", "htmlcss", "zoomMax", 4.0, "zoommax", "4");
    row("player centerX", "htmlcss", "centerX", -0.125, "centerx", "-0.125");
    // One third is stored with six digits as "0.333333", which reads back about 0.0000003 smaller.
    // The extra last argument names that rounded value, because a comparison with the original
    // third would fail.
    row("player centerY rounded", "htmlcss", "centerY", 1.0 / 3.0, "centery", "0.333333", 0.333333);
    row("player autoPlay pingpong", "htmlcss", "autoPlay", 2, "autoplay", "pingpong");
    row("player autoPlaySpeed", "htmlcss", "autoPlaySpeed", 2.5, "autoplayspeed", "2.5");
    row("player autoPlayDelay", "htmlcss", "autoPlayDelay", 0.5, "autoplaydelay", "0.5");
    row("player massSimulation off", "htmlcss", "massSimulation", false, "masssimulation", "0");
    row("player sensitivity", "htmlcss", "sensitivity", 12, "sensitivity", "12");
    row("player locked", "htmlcss", "locked", true, "locked", "1");
    row("player lockedWheel", "htmlcss", "lockedWheel", true, "lockedwheel", "1");
    row("player invertWheel", "htmlcss", "invertWheel", true, "invertwheel", "1");
    // The suffix makes the variant hold a float. 0.6f is not exactly 0.6 and would show extra
    // digits when printed at full double precision, but the stored text is expected to stay "0.6".
    row("player speedWheel float", "htmlcss", "speedWheel", 0.6f, "speedwheel", "0.6");
    row("player trapWheel off", "htmlcss", "trapWheel", false, "trapwheel", "0");
    row("player keyboardLocked", "htmlcss", "keyboardLocked", true, "keyboardlocked", "1");
    row("player mouseLocked", "htmlcss", "mouseLocked", true, "mouselocked", "1");
    row("player autoMoveMode off", "htmlcss", "autoMoveMode", false, "automovemode", "0");
    row("player dblclickFullscreen", "htmlcss", "dblclickFullscreen", true, "dblclickfullscreen", "1");
    row("player imageFormat", "htmlcss", "imageFormat", 2, "imageformat", "2");
    row("player imagePath", "htmlcss", "imagePath", QStringLiteral("bilder"), "imagepath", "bilder");
    row("player preloadImages off", "htmlcss", "preloadImages", false, "preloadimages", "0");
    row("player background off", "htmlcss", "background", false, "background", "0");
    // An opaque colour is stored as three pairs of hexadecimal digits, here 12, 34 and 56, with no
    // alpha part.
    row("player backgroundColor", "htmlcss", "backgroundColor", QColor(0x12, 0x34, 0x56), "backgroundcolor",
        "#123456");
    row("player exportHotspots off", "htmlcss", "exportHotspots", false, "exporthotspots", "0");
    row("player imageScaling vertical", "htmlcss", "imageScaling", 4, "imagescaling", "vertical");
    // Hotspot text and style.
    row("hotspottext enabled off", "qtvr/hotspottext", "enabled", false, "enabled", "0");
    row("hotspottext autoSize under auto", "qtvr/hotspottext", "autoSize", true, "auto", "1");
    row("hotspottext width", "qtvr/hotspottext", "width", 200, "width", "200");
    row("hotspottext height", "qtvr/hotspottext", "height", 24, "height", "24");
    row("hotspottext border off", "qtvr/hotspottext", "border", false, "border", "0");
    row("hotspottext background off", "qtvr/hotspottext", "background", false, "background", "0");
    // When a colour is not opaque, its alpha follows after a comma as a decimal number, not in
    // hexadecimal: alpha 200 gives "#ffff00,200".
    row("hotspottext backgroundColor", "qtvr/hotspottext", "backgroundColor", QColor(255, 255, 0, 200),
        "backgroundcolor", "#ffff00,200");
    row("hotspottext textColor", "qtvr/hotspottext", "textColor", QColor(0, 0, 0xe0), "textcolor", "#0000e0");
    row("hotspottext borderColor", "qtvr/hotspottext", "borderColor", QColor(0x80, 0x80, 0x80), "bordercolor",
        "#808080");
    // This element name keeps its capital M, while most others are all lower case. The spelling
    // matters, as mixedCaseKeys shows.
    row("hotspottext continuousMovement off", "qtvr/hotspottext", "continuousMovement", false,
        "continuousMovement", "0");
    row("hotspottext borderRadius", "qtvr/hotspottext", "borderRadius", 4, "borderradius", "4");
    row("hotspottext textWrap off", "qtvr/hotspottext", "textWrap", false, "textwrap", "0");
    row("hotspotstyle backgroundColor", "htmlcss/hotspotstyle", "backgroundColor", QColor(255, 0, 0, 32),
        "backgroundcolor", "#ff0000,32");
    row("hotspotstyle borderColor", "htmlcss/hotspotstyle", "borderColor", QColor(255, 0, 0), "bordercolor",
        "#ff0000");
    // Minus one is a real value of this property with its own word, "disabled". Code that handles
    // the view mode must not treat a negative number as unset.
    row("hotspotstyle viewMode disabled", "htmlcss/hotspotstyle", "viewMode", -1, "viewmode", "disabled");
    row("hotspotstyle viewMode showall", "htmlcss/hotspotstyle", "viewMode", 3, "viewmode", "showall");
    // QuickTime VR.
    row("qtvr mouseDownState", "qtvr", "mouseDownState", 2, "mousedownstate", "2");
    // Flash.
    row("flash version", "flash", "version", 10, "version", "10");
    row("flash framerate", "flash", "framerate", 25, "framerate", "25");
    row("flash skinFile", "flash", "skinFile", QStringLiteral("skins/dark.xml"), "skinfile", "skins/dark.xml");
    row("flash controllerFile", "flash", "controllerFile", QStringLiteral("ctrl.swf"), "controllerfile",
        "ctrl.swf");
    row("flash controllerAlpha", "flash", "controllerAlpha", 80, "controlleralpha", "80");
    row("flash controllerAnchor", "flash", "controllerAnchor", 3, "controlleranchor", "3");
    // This property has its own set of words, apart from those of imageScaling: 4 is "showall"
    // here but "vertical" there.
    row("flash scaling showall", "flash", "scaling", 4, "scaling", "showall");
    row("flash scaling none", "flash", "scaling", 0, "scaling", "no");
    row("flash networkAccess", "flash", "networkAccess", true, "networkaccess", "1");
    row("flash bitmapSmoothing off", "flash", "bitmapSmoothing", false, "bitmapsmoothing", "0");
    row("flash fullscreenContext", "flash", "fullscreenContext", true, "fullscreencontext", "1");
    row("flash customMenuText", "flash", "customMenuText", QStringLiteral("Über uns"), "custommenutext",
        "Über uns");
    // The ampersand has to be escaped in the saved XML and turned back on reading, while the text
    // of the element itself holds it plainly. The umlaut in the row above does the same job for
    // characters outside ASCII.
    row("flash customMenuLink", "flash", "customMenuLink", QStringLiteral("https://example.org/?a=1&b=2"),
        "custommenulink", "https://example.org/?a=1&b=2");
    row("loading enabled", "flash/loading", "enabled", true, "enabled", "1");
    row("loading anchor", "flash/loading", "anchor", 5, "anchor", "5");
    row("loading hideAboutBox", "flash/loading", "hideAboutBox", true, "hideaboutbox", "1");
    row("loading text left", "flash/text", "left", 20, "left", "20");
    row("loading text top", "flash/text", "top", 15, "top", "15");
    row("loading text color", "flash/text", "color", QColor(255, 255, 255), "color", "#ffffff");
    row("loading bar left", "flash/bar", "left", 11, "left", "11");
    row("loading bar top", "flash/bar", "top", 31, "top", "31");
    row("loading bar width", "flash/bar", "width", 300, "width", "300");
    row("loading bar height", "flash/bar", "height", 8, "height", "8");
    // 254 is the highest alpha that is not opaque, so this row pins the border: the alpha part is
    // still written here and is dropped at 255.
    row("loading bar color", "flash/bar", "color", QColor(0, 255, 0, 254), "color", "#00ff00,254");
    row("loading bar backColor", "flash/bar", "backColor", QColor(0, 0, 0), "backcolor", "#000000");
    // Zero differs from the default of 10, so it has to be written out. Were a zero taken as "not
    // set", the image would jump back to 10 on the next load. The next row shows that a negative
    // position is kept too.
    row("loading image left", "flash/image", "left", 0, "left", "0");
    row("loading image top", "flash/image", "top", -5, "top", "-5");
    row("loading image filename", "flash/image", "filename", QStringLiteral("logo.png"), "filename", "logo.png");
    row("cursor ownOnMovement off", "flash/cursor", "ownOnMovement", false, "ownonmovement", "0");
    row("cursor ownOnDefault off", "flash/cursor", "ownOnDefault", false, "ownondefault", "0");
    row("cursor imageFile", "flash/cursor", "imageFile", QStringLiteral("hand.png"), "imagefile", "hand.png");
    // HTML5.
    row("htmlcss skinFile", "htmlcss", "skinFile", QStringLiteral("simple.ggsk"), "skinfile", "simple.ggsk");
    row("htmlcss skinImagePath", "htmlcss", "skinImagePath", QStringLiteral("skin"), "skinimagepath", "skin");
    row("htmlcss skinSvgToPng", "htmlcss", "skinSvgToPng", true, "skinSvgToPng", "1");
    row("htmlcss customMenuText", "htmlcss", "customMenuText", QStringLiteral("About"), "custommenutext", "About");
    row("htmlcss customMenuLink", "htmlcss", "customMenuLink", QStringLiteral("http://x"), "custommenulink",
        "http://x");
    row("htmlcss hideAboutBox", "htmlcss", "hideAboutBox", true, "hideaboutbox", "1");
}

void TestOutputNodes::propertyRoundTrip()
{
    // The lookup is passed as a function and not as a finished node, because a node belongs to one
    // tree and has to be found again in the tree read from the saved document.
    NodeTest::checkPropertyRoundTrip<RtvConfigObjectOutput>(allKindsXml, nodeAt);
}

void TestOutputNodes::defaults_data()
{
    // A row needs only the path, the property and the value expected. The outputs in allKindsXml
    // are empty apart from one bare level tile, so none of the settings listed here is stored.
    const auto row = NodeTest::defaultsTable();
    row("qtvr", "filename", QString());
    row("qtvr", "quality", 90);
    row("qtvr", "levelTileEnabled", 0);
    row("qtvr", "levelTileFormat", 0);
    row("qtvr", "levelTileFilename", QStringLiteral("tiles/c%c_l%r_%y_%x.jpg"));
    row("qtvr", "levelTileOverlap", true);
    row("qtvr", "levelMemRaw", 300);
    row("qtvr", "levelMemBmp", 200);
    row("qtvr", "levelQueueRaw", 20);
    row("qtvr", "levelQueueBmp", 5);
    row("qtvr", "levelTileSize", 512);
    row("qtvr", "levelTileGenerateFiles", 1);
    row("qtvr/html", "enabled", true);
    row("qtvr/html", "filename", QStringLiteral("$n.html"));
    row("qtvr/html", "htmlTemplate", QStringLiteral("normal.twt"));
    row("flash/leveltile", "width", 0);
    row("flash/leveltile", "loadStart", false);
    row("flash/leveltile", "decodeStart", false);
    row("flash/leveltile", "embed", false);
    row("htmlcss", "keepWindowAspectRatio", true);
    row("htmlcss", "preview", 1);
    row("htmlcss", "previewResolution", 4);
    row("htmlcss", "previewQuality", 25);
    row("htmlcss", "repeatLastImage", false);
    row("htmlcss", "tileWidth", 0);
    row("htmlcss", "tileWidthAuto", true);
    row("htmlcss", "allowZoom", false);
    // The decimal point makes the expected value a double; a plain 1 would put an int into the
    // variant. The f suffix of the speedWheel row serves the same purpose for a float.
    row("htmlcss", "zoomDefault", 1.0);
    row("htmlcss", "zoomMax", 2.0);
    row("htmlcss", "centerX", 0.0);
    row("htmlcss", "centerY", 0.0);
    row("htmlcss", "autoPlaySpeed", 1.0);
    row("htmlcss", "autoPlayDelay", 5.0);
    row("htmlcss", "massSimulation", true);
    row("htmlcss", "sensitivity", 10);
    row("htmlcss", "locked", false);
    row("htmlcss", "lockedWheel", false);
    row("htmlcss", "invertWheel", false);
    row("htmlcss", "speedWheel", 1.0f);
    row("htmlcss", "trapWheel", true);
    row("htmlcss", "keyboardLocked", false);
    row("htmlcss", "mouseLocked", false);
    row("htmlcss", "autoMoveMode", true);
    row("htmlcss", "dblclickFullscreen", false);
    row("htmlcss", "imageFormat", 1);
    row("htmlcss", "imagePath", QStringLiteral("images"));
    row("htmlcss", "preloadImages", true);
    row("htmlcss", "background", true);
    row("htmlcss", "backgroundColor", QColor(255, 255, 255));
    row("htmlcss", "exportHotspots", true);
    row("htmlcss", "skinFile", QString());
    row("htmlcss", "skinImagePath", QStringLiteral("images"));
    row("htmlcss", "skinSvgToPng", false);
    row("htmlcss", "hideAboutBox", false);
    row("htmlcss/hotspottext", "enabled", true);
    row("htmlcss/hotspottext", "autoSize", false);
    row("htmlcss/hotspottext", "width", 180);
    row("htmlcss/hotspottext", "height", 20);
    row("htmlcss/hotspottext", "border", true);
    row("htmlcss/hotspottext", "background", true);
    row("htmlcss/hotspottext", "backgroundColor", QColor(255, 255, 255));
    row("htmlcss/hotspottext", "textColor", QColor(0, 0, 0));
    row("htmlcss/hotspottext", "borderColor", QColor(0, 0, 0));
    row("htmlcss/hotspottext", "continuousMovement", true);
    row("htmlcss/hotspottext", "borderRadius", 1);
    row("htmlcss/hotspottext", "textWrap", true);
    row("htmlcss/hotspotstyle", "backgroundColor", QColor(0, 0, 255, 64));
    row("htmlcss/hotspotstyle", "borderColor", QColor(0, 0, 255));
    row("htmlcss/hotspotstyle", "viewMode", 0);
    // Minus one is the default here, so an absent setting can be told from a stored 0.
    row("qtvr", "mouseDownState", -1);
    row("flash", "controllerAlpha", 100);
    row("flash", "controllerAnchor", 0);
    row("flash", "networkAccess", false);
    row("flash", "bitmapSmoothing", true);
    row("flash", "fullscreenContext", false);
    row("flash", "customMenuText", QString());
    row("flash/loading", "enabled", false);
    row("flash/loading", "anchor", 0);
    row("flash/loading", "hideAboutBox", false);
    row("flash/text", "left", 10);
    row("flash/text", "top", 10);
    row("flash/text", "color", QColor(0, 0, 0));
    row("flash/bar", "left", 10);
    row("flash/bar", "top", 30);
    row("flash/bar", "width", 180);
    row("flash/bar", "height", 10);
    row("flash/bar", "color", QColor(0, 0, 224, 224));
    row("flash/bar", "backColor", QColor(0, 0, 224, 128));
    row("flash/image", "left", 10);
    row("flash/image", "top", 10);
    row("flash/image", "filename", QString());
    row("flash/cursor", "ownOnMovement", true);
    row("flash/cursor", "ownOnDefault", true);
    row("flash/cursor", "imageFile", QString());
}

void TestOutputNodes::defaults()
{
    NodeTest::checkDefault<RtvConfigObjectOutput>(allKindsXml, nodeAt);
}

void TestOutputNodes::levelSwitchBias()
{
    Tree tree(QStringLiteral("<output><qtvr/></output>"));
    RtvConfigObjectOutputItem* item = tree.node->items.first();
    // The single-precision 0.4, exactly.
    QCOMPARE(item->levelSwitchBias(), double(0.4f));
    // 0.4f widened to double is about 0.400000006. The difference is tiny but real, so code must
    // not compare the default with a literal 0.4.
    QVERIFY(item->levelSwitchBias() != 0.4);
    // Writing the default back is not neutral. Six digits turn 0.400000006 into "0.4", and from
    // then on the getter returns the double 0.4 instead of the widened float.
    item->setLevelSwitchBias(item->levelSwitchBias());
    QCOMPARE(stored(item, "levelswitchbias"), QStringLiteral("0.4"));
    QCOMPARE(item->levelSwitchBias(), 0.4);
}

void TestOutputNodes::intFlagsReadZeroOrOne_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("expected");
    // Any number other than zero counts as set, so 5 and the -1 of the next row both read as 1.
    QTest::newRow("levelTileEnabled 5") << QByteArray("levelTileEnabled") << "<leveltileenabled>5</leveltileenabled>"
                                        << 1;
    QTest::newRow("levelTileEnabled -1") << QByteArray("levelTileEnabled")
                                         << "<leveltileenabled>-1</leveltileenabled>" << 1;
    QTest::newRow("levelTileEnabled 0") << QByteArray("levelTileEnabled") << "<leveltileenabled>0</leveltileenabled>"
                                        << 0;
    // The two flags differ when nothing is stored: levelTileEnabled reads 0, while
    // levelTileGenerateFiles reads 1, as the last row has it.
    QTest::newRow("levelTileEnabled missing") << QByteArray("levelTileEnabled") << "" << 0;
    QTest::newRow("levelTileGenerateFiles 7") << QByteArray("levelTileGenerateFiles")
                                              << "<leveltilegeneratefiles>7</leveltilegeneratefiles>" << 1;
    QTest::newRow("levelTileGenerateFiles 0") << QByteArray("levelTileGenerateFiles")
                                              << "<leveltilegeneratefiles>0</leveltilegeneratefiles>" << 0;
    QTest::newRow("levelTileGenerateFiles missing") << QByteArray("levelTileGenerateFiles") << "" << 1;
}

void TestOutputNodes::intFlagsReadZeroOrOne()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, element);
    QFETCH(int, expected);
    // Declared int, but flags: scripts and dialogs compare them with 1.
    Tree tree("<output><htmlcss>" + element + "</htmlcss></output>");
    RtvConfigObjectOutputItem* item = tree.node->items.first();
    QCOMPARE(item->property(property).toInt(), expected);
    // The getter is checked along with the named property. Every name except levelTileEnabled is
    // taken to mean levelTileGenerateFiles, so a row for a third flag would need its own branch
    // here.
    QCOMPARE(property == "levelTileEnabled" ? item->levelTileEnabled() : item->levelTileGenerateFiles(), expected);
}

void TestOutputNodes::mouseLockedFallsBackToLocked_data()
{
    QTest::addColumn<QString>("elements");
    QTest::addColumn<bool>("expected");
    QTest::newRow("neither") << "" << false;
    QTest::newRow("mouselocked") << "<mouselocked>1</mouselocked>" << true;
    QTest::newRow("old key only") << "<locked>1</locked>" << true;
    // An empty element counts as missing, so the old key still decides and its 1 gives true.
    QTest::newRow("old key, empty new key") << "<locked>1</locked><mouselocked/>" << true;
    // A stored 0 is a setting like any other. The fallback depends on whether the new key has
    // text, not on whether it is true; joining the two keys with a logical or would wrongly give
    // true for this row.
    QTest::newRow("new key wins") << "<locked>1</locked><mouselocked>0</mouselocked>" << false;
    QTest::newRow("new key over an unlocked old one") << "<locked>0</locked><mouselocked>1</mouselocked>" << true;
}

void TestOutputNodes::mouseLockedFallsBackToLocked()
{
    QFETCH(QString, elements);
    QFETCH(bool, expected);
    // The dialogs write "mouselocked"; projects of older versions hold only "locked".
    Tree tree("<output><htmlcss>" + elements + "</htmlcss></output>");
    auto* player = qobject_cast<RtvConfigObjectOutputPlayer*>(tree.node->items.first());
    QCOMPARE(player->mouseLocked(), expected);
    QCOMPARE(player->property("mouseLocked").toBool(), expected);
}

void TestOutputNodes::preview_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("expected");
    QTest::newRow("none") << "<preview>none</preview>" << 0;
    QTest::newRow("grayscale") << "<preview>grayscale</preview>" << 1;
    QTest::newRow("color") << "<preview>color</preview>" << 2;
    QTest::newRow("sepia") << "<preview>sepia</preview>" << 3;
    // There are two fallbacks. A missing or empty setting reads 1, the grayscale preview, but text
    // that is none of the four words reads 0, no preview.
    QTest::newRow("missing") << "" << 1;
    QTest::newRow("empty") << "<preview/>" << 1;
    QTest::newRow("other word") << "<preview>colour</preview>" << 0;
    // Digits are not accepted in place of a word: "2" does not mean color but is unknown text and
    // reads 0. The next row shows that case matters as well.
    QTest::newRow("a number") << "<preview>2</preview>" << 0;
    QTest::newRow("upper case") << "<preview>Sepia</preview>" << 0;
}

void TestOutputNodes::preview()
{
    QFETCH(QString, element);
    QFETCH(int, expected);
    Tree tree("<output><htmlcss>" + element + "</htmlcss></output>");
    auto* player = qobject_cast<RtvConfigObjectOutputPlayer*>(tree.node->items.first());
    QCOMPARE(player->preview(), expected);
}

void TestOutputNodes::previewWriteOutOfRange()
{
    Tree tree(QStringLiteral("<output><htmlcss/></output>"));
    auto* player = qobject_cast<RtvConfigObjectOutputPlayer*>(tree.node->items.first());
    const QString before = tree.saved();
    // The words cover 0 to 3, so -1 and 4 lie just outside on either side. None of the three
    // writes may create a preview element.
    for (int value : {-1, 4, 7})
        player->setPreview(value);
    QCOMPARE(tree.saved(), before);

    // Also an existing setting keeps its word.
    player->setPreview(2);
    // The write of 7 is dropped and "color" stays. The other enum properties behave differently:
    // there a value without a word empties the stored text, as enumWriteWithoutKeyword checks.
    player->setPreview(7);
    QCOMPARE(stored(player, "preview"), QStringLiteral("color"));
    QCOMPARE(player->preview(), 2);
}

void TestOutputNodes::enumProperties_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("known");

    // A row with known set to false holds text that has no meaning for the property. Its value is
    // then the fallback for reading, and the writing half of the test is skipped, since that
    // number belongs to a different word.
    auto row = [](const char* name, const char* path, const char* property, const char* key, const char* keyword,
                  int value, bool known = true) {
        QTest::newRow(name) << QString::fromLatin1(path) << QByteArray(property) << QByteArray(key)
                            << QString::fromLatin1(keyword) << value << known;
    };
    row("autoPlay off", "qtvr", "autoPlay", "autoplay", "off", 0);
    row("autoPlay rotate", "qtvr", "autoPlay", "autoplay", "rotate", 1);
    row("autoPlay pingpong", "qtvr", "autoPlay", "autoplay", "pingpong", 2);
    row("autoPlay rotateonce", "qtvr", "autoPlay", "autoplay", "rotateonce", 3);
    row("autoPlay unknown", "qtvr", "autoPlay", "autoplay", "bounce", 0, false);
    row("autoPlay empty", "qtvr", "autoPlay", "autoplay", "", 0, false);
    row("imageScaling no", "htmlcss", "imageScaling", "imagescaling", "no", 0);
    row("imageScaling min", "htmlcss", "imageScaling", "imagescaling", "min", 1);
    row("imageScaling max", "htmlcss", "imageScaling", "imagescaling", "max", 2);
    row("imageScaling horizontal", "htmlcss", "imageScaling", "imagescaling", "horizontal", 3);
    row("imageScaling vertical", "htmlcss", "imageScaling", "imagescaling", "vertical", 4);
    row("imageScaling unknown", "htmlcss", "imageScaling", "imagescaling", "stage", 1, false);
    // Numbers are not parsed for this property either. "2" would be max if they were, but it reads
    // as the fallback 1.
    row("imageScaling number", "htmlcss", "imageScaling", "imagescaling", "2", 1, false);
    row("scaling no", "flash", "scaling", "scaling", "no", 0);
    row("scaling stage", "flash", "scaling", "scaling", "stage", 1);
    row("scaling noborder", "flash", "scaling", "scaling", "noborder", 2);
    row("scaling exact", "flash", "scaling", "scaling", "exact", 3);
    row("scaling showall", "flash", "scaling", "scaling", "showall", 4);
    // "min" is a word of imageScaling and unknown to scaling. The two sets must not be mixed up,
    // although both give 1 here.
    row("scaling unknown", "flash", "scaling", "scaling", "min", 1, false);
    row("viewMode hidden", "flash/hotspotstyle", "viewMode", "viewmode", "hidden", 0);
    row("viewMode visible", "flash/hotspotstyle", "viewMode", "viewmode", "visible", 1);
    row("viewMode showone", "flash/hotspotstyle", "viewMode", "viewmode", "showone", 2);
    row("viewMode showall", "flash/hotspotstyle", "viewMode", "viewmode", "showall", 3);
    row("viewMode disabled", "flash/hotspotstyle", "viewMode", "viewmode", "disabled", -1);
    row("viewMode unknown", "flash/hotspotstyle", "viewMode", "viewmode", "blink", 0, false);
    row("viewMode empty", "flash/hotspotstyle", "viewMode", "viewmode", "", 0, false);
    row("viewMode upper case", "flash/hotspotstyle", "viewMode", "viewmode", "Disabled", 0, false);
}

void TestOutputNodes::enumProperties()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, key);
    QFETCH(QString, keyword);
    QFETCH(int, value);
    QFETCH(bool, known);

    // Reading the stored word.
    Tree tree(allKindsXml);
    TwConfigNode* node = nodeAt(tree.node.get(), path);
    QVERIFY(node);
    // The word goes straight into the element, past the setter of the property, so that reading is
    // tested on its own.
    node->setString(key, keyword);
    QCOMPARE(node->property(property).toInt(), value);

    // Writing a value stores its word, never the number.
    if (known) {
        // The right word is still stored from the reading half. Replacing it first makes sure that
        // a setter that did nothing would be noticed.
        node->setString(key, QStringLiteral("something else"));
        // setProperty returns true only for a property that the class declares. A misspelt name in
        // the table would create a dynamic property, return false and fail here.
        QVERIFY(node->setProperty(property, value));
        QCOMPARE(stored(node, key), keyword);
    }
}

void TestOutputNodes::enumWriteWithoutKeyword_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("fallback");
    QTest::newRow("autoPlay 9") << "qtvr" << QByteArray("autoPlay") << QByteArray("autoplay") << 9 << 0;
    QTest::newRow("imageScaling -1") << "qtvr" << QByteArray("imageScaling") << QByteArray("imagescaling") << -1
                                     << 1;
    QTest::newRow("scaling 5") << "flash" << QByteArray("scaling") << QByteArray("scaling") << 5 << 1;
    // Minus one is "disabled" for this property and has a word, so the first value below the range
    // is -2.
    QTest::newRow("viewMode -2") << "qtvr/hotspotstyle" << QByteArray("viewMode") << QByteArray("viewmode") << -2
                                 << 0;
}

void TestOutputNodes::enumWriteWithoutKeyword()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, key);
    QFETCH(int, value);
    QFETCH(int, fallback);

    // Nothing is created for a missing setting.
    Tree tree(allKindsXml);
    TwConfigNode* node = nodeAt(tree.node.get(), path);
    QVERIFY(node);
    const QString before = tree.saved();
    // The call still reports success, because the property exists and the number has the right
    // type. The return value does not tell a caller that nothing was stored.
    QVERIFY(node->setProperty(property, value));
    QCOMPARE(tree.saved(), before);

    // An existing one is emptied and reads the fallback, never the number.
    node->setString(key, QStringLiteral("keep?"));
    // With scaling and 5, "keep?" is replaced by empty text, and the empty text then reads as 1.
    // The old text does not survive, so a value out of range resets the setting to its fallback.
    QVERIFY(node->setProperty(property, value));
    QCOMPARE(stored(node, key), QString());
    QCOMPARE(node->property(property).toInt(), fallback);
}

void TestOutputNodes::mixedCaseKeys()
{
    // Both lower-case elements hold the opposite of the default: 1 where skinSvgToPng defaults to
    // false, and 0 where continuousMovement defaults to true. The getters still return the
    // defaults, so these spellings are not found.
    Tree tree(QStringLiteral("<output><htmlcss><skinsvgtopng>1</skinsvgtopng><hotspottext>"
                             "<continuousmovement>0</continuousmovement></hotspottext></htmlcss></output>"));
    auto* html5 = qobject_cast<RtvConfigObjectOutputHtmlCss*>(tree.node->items.first());
    QVERIFY(html5);
    QCOMPARE(html5->skinSvgToPng(), false);
    QCOMPARE(html5->hotspottext->continuousMovement(), true);

    html5->setSkinSvgToPng(true);
    html5->hotspottext->setContinuousMovement(false);
    QCOMPARE(stored(html5, "skinSvgToPng"), QStringLiteral("1"));
    // Writing does not replace the lower-case element. Afterwards both spellings stand side by
    // side, and the getter follows the one with capitals.
    QCOMPARE(stored(html5, "skinsvgtopng"), QStringLiteral("1"));
    QCOMPARE(stored(html5->hotspottext, "continuousMovement"), QStringLiteral("0"));
}

void TestOutputNodes::htmlFormValues()
{
    // A value with an empty id has no key to file it under and is left out, so the map has one
    // entry for two elements.
    Tree tree(QStringLiteral("<output><htmlcss><html><values><value id=\"title\">Old</value>"
                             "<value id=\"\">skipped</value></values></html></htmlcss></output>"));
    RtvConfigObjectOutputHtml* html = tree.node->items.first()->html;
    QCOMPARE(html->values(), (QVariantMap{{QStringLiteral("title"), QStringLiteral("Old")}}));

    QVariantMap map;
    // The zoom entry goes in first, but a QVariantMap is sorted by key, so caption is the first
    // element written. The order in the document thus does not depend on the order of insertion.
    map.insert(QStringLiteral("zoom"), 1.5);
    map.insert(QStringLiteral("caption"), QStringLiteral("Vase & Co"));
    // The new map replaces the stored values as a whole. The title does not come back: the reread
    // map below has exactly two entries, and there is still a single "values" element.
    html->setValues(map);
    QCOMPARE(childTags(html->domNode()), QStringList{QStringLiteral("values")});
    const QDomElement values = html->domNode().firstChildElement(QStringLiteral("values"));
    QCOMPARE(values.firstChildElement().attribute(QStringLiteral("id")), QStringLiteral("caption"));

    // Callable by name, as the template scripts do.
    QVariantMap viaMeta;
    // invokeMethod returns false when the method is not known to the meta-object system. If
    // values() lost its declaration there, C++ callers would still compile, and this check would
    // be the one to fail.
    QVERIFY(QMetaObject::invokeMethod(html, "values", Q_RETURN_ARG(QVariantMap, viaMeta)));
    QCOMPARE(viaMeta.value(QStringLiteral("zoom")).toString(), QStringLiteral("1.5"));

    Tree again(tree.saved());
    const QVariantMap read = again.node->items.first()->html->values();
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.value(QStringLiteral("caption")).toString(), QStringLiteral("Vase & Co"));
}

void TestOutputNodes::levelTileList()
{
    Tree tree(QStringLiteral("<output><qtvr><leveltile><width>400</width></leveltile></qtvr></output>"));
    RtvConfigObjectOutputItem* item = tree.node->items.first();
    RtvConfigObjectOutputLevelTile* loaded = item->levelTiles.first();

    RtvConfigObjectOutputLevelTile* added = item->addLevelTile();
    // A tile made by addLevelTile has the item as its parent, unlike a tile that was read from the
    // document. The new tile goes to the end of the list, and its element to the end of the item's
    // children.
    QCOMPARE(added->parent(), item);
    added->setWidth(1600);
    QCOMPARE(childTags(item->domNode()).last(), QStringLiteral("leveltile"));
    QCOMPARE(widths(item->levelTiles), (QList<int>{400, 1600}));

    // Removing takes the tile out of the list and its element out of the item, but does not delete
    // the object. A pointer such as the one kept here stays valid.
    item->removeLevelTile(loaded);
    QCOMPARE(item->levelTiles, QList<RtvConfigObjectOutputLevelTile*>{added});
    QCOMPARE(item->domNode().toElement().elementsByTagName(QStringLiteral("leveltile")).count(), 1);
    // The removed tile is still usable and goes with the item.
    QCOMPARE(loaded->width(), 400);
    // The tile came from the document without a parent. On removal the item becomes its parent,
    // which is what ties its lifetime to the item once the list no longer holds it.
    QCOMPARE(loaded->parent(), item);
}

void TestOutputNodes::removeEmptyLevelTiles()
{
    // A tile counts as empty when its width does not read as a usable number: a stored 0, a
    // missing width and the text "abc" are all dropped. Of the four tiles, the one with 800 is
    // left.
    Tree tree(QStringLiteral("<output><flash><leveltile><width>0</width></leveltile>"
                             "<leveltile><width>800</width></leveltile><leveltile/>"
                             "<leveltile><width>abc</width></leveltile></flash></output>"));
    RtvConfigObjectOutputItem* item = tree.node->items.first();
    QCOMPARE(item->levelTiles.size(), 4);
    item->removeEmptyLevelTiles();
    QCOMPARE(widths(item->levelTiles), QList<int>{800});

    // The second tree shows that the elements have gone from the document too, and not just the
    // tiles from the list.
    Tree again(tree.saved());
    QCOMPARE(widths(again.node->items.first()->levelTiles), QList<int>{800});
}

void TestOutputNodes::sortLevelTiles()
{
    Tree tree(QStringLiteral("<output><htmlcss><leveltile><width>400</width><embed>1</embed></leveltile>"
                             "<leveltile><width>800</width></leveltile>"
                             "<leveltile><width>400</width><embed>0</embed></leveltile>"
                             "<leveltile><width>1200</width></leveltile></htmlcss></output>"));
    RtvConfigObjectOutputItem* item = tree.node->items.first();
    const QString before = tree.saved();
    // The two tiles of width 400 cannot be told apart by width, so their pointers are kept to
    // check their order after sorting.
    RtvConfigObjectOutputLevelTile* firstOf400 = item->levelTiles.at(0);
    RtvConfigObjectOutputLevelTile* secondOf400 = item->levelTiles.at(2);

    item->sortLevelTiles();
    QCOMPARE(widths(item->levelTiles), (QList<int>{1200, 800, 400, 400}));
    // Equal widths keep their order, and the document is not reordered.
    QCOMPARE(item->levelTiles.at(2), firstOf400);
    QCOMPARE(item->levelTiles.at(3), secondOf400);
    // Sorting changes nothing but the list. A tree read from the saved text starts again with 400,
    // 800, 400, 1200, so code that needs the widths in falling order has to sort after loading.
    QCOMPARE(tree.saved(), before);
}

void TestOutputNodes::rebuild_data()
{
    QTest::addColumn<QString>("tag");
    // The first flag covers hotspottext and hotspotstyle, the second covers loading and cursor.
    // The html child is in neither, since it has to survive for every kind. The second flag is
    // looked at for Flash alone.
    QTest::addColumn<bool>("playerChildrenRenewed");
    QTest::addColumn<bool>("flashChildrenRenewed");
    QTest::newRow("qtvr renews the player's children") << "qtvr" << true << false;
    QTest::newRow("flash renews loading and cursor only") << "flash" << false << true;
    QTest::newRow("htmlcss renews nothing") << "htmlcss" << false << false;
}

void TestOutputNodes::rebuild()
{
    QFETCH(QString, tag);
    QFETCH(bool, playerChildrenRenewed);
    QFETCH(bool, flashChildrenRenewed);

    Tree tree("<output><" + tag + "><leveltile><width>10</width></leveltile><hotspottext><width>99</width>"
              "</hotspottext></" + tag + "></output>");
    auto* player = qobject_cast<RtvConfigObjectOutputPlayer*>(tree.node->items.first());
    auto* flash = qobject_cast<RtvConfigObjectOutputFlash*>(player);
    // This puts a tile with a parent beside the one from the document, which has none. Both have
    // to survive the rebuild.
    player->addLevelTile();
    const QString before = tree.saved();
    // A QPointer turns null when its object is deleted. Comparing addresses would be unreliable,
    // because the new child may be placed at the address of the old one.
    QPointer<QObject> html = player->html;
    QPointer<QObject> hotspottext = player->hotspottext;
    QPointer<QObject> hotspotstyle = player->hotspotstyle;
    QPointer<QObject> loading = flash ? flash->loading : nullptr;
    QPointer<QObject> cursor = flash ? flash->cursor : nullptr;
    // A copy of the list, so that the comparison after the rebuild is made with the old state.
    const QList<RtvConfigObjectOutputLevelTile*> tiles = player->levelTiles;

    player->rebuild();

    QCOMPARE(tree.saved(), before);
    QVERIFY(html);
    QCOMPARE(player->html, html.data());
    QCOMPARE(player->levelTiles, tiles);
    // Where the flag is true, the old object has been deleted, so a raw pointer to one of these
    // children must be fetched again from the player after rebuild().
    QCOMPARE(hotspottext.isNull(), playerChildrenRenewed);
    QCOMPARE(hotspotstyle.isNull(), playerChildrenRenewed);
    QVERIFY(player->hotspottext && player->hotspotstyle);
    // The default width is 180. Reading 99 shows that a renewed child is attached to the existing
    // element and has not started a new one.
    QCOMPARE(player->hotspottext->width(), 99);
    // Exactly one such child may be left. Two would mean that the rebuild created a new one
    // without deleting the old.
    QCOMPARE(player->findChildren<RtvConfigObjectOutputPlayerHotspotText*>().size(), 1);
    if (flash) {
        QCOMPARE(loading.isNull(), flashChildrenRenewed);
        QCOMPARE(cursor.isNull(), flashChildrenRenewed);
        QVERIFY(flash->loading && flash->cursor && flash->loading->bar);
        QCOMPARE(flash->findChildren<RtvConfigObjectOutputFlashLoading*>().size(), 1);
    }
}

void TestOutputNodes::loadingRebuild()
{
    Tree tree(QStringLiteral("<output><flash><loading><bar><width>77</width></bar></loading></flash></output>"));
    auto* flash = qobject_cast<RtvConfigObjectOutputFlash*>(tree.node->items.first());
    RtvConfigObjectOutputFlashLoading* loading = flash->loading;
    QPointer<QObject> bar = loading->bar;
    // Taken after the tree was built, so it already includes the text and image elements that
    // building added. The rebuild itself must add nothing.
    const QString before = tree.saved();

    loading->rebuild();

    QVERIFY(bar.isNull());
    // The bar is read anew from the loading node because the old object no longer exists. Its
    // width of 77, where the default is 180, comes from the element that stayed.
    QCOMPARE(loading->bar->width(), 77);
    QCOMPARE(loading->children().size(), 3);
    QCOMPARE(tree.saved(), before);
    // The document had the bar alone, so text and image were added behind it. The rebuild keeps
    // that order of the elements.
    QCOMPARE(childTags(loading->domNode()), QString("bar text image").split(' '));
}

void TestOutputNodes::itemsAddedByTheWindowAreDeleted()
{
    // These pointers are declared outside the block so that they outlive the tree and can show
    // what its destruction deleted.
    QPointer<RtvConfigObjectOutputItem> loaded;
    QPointer<RtvConfigObjectOutputItem> added;
    QPointer<RtvConfigObjectOutputLevelTile> tile;
    {
        Tree tree(QStringLiteral("<output><qtvr/></output>"));
        RtvConfigObjectOutput* output = tree.node.get();
        loaded = output->items.first();
        // The way the main window adds an output.
        QDomElement element = output->ownerDocument().createElement(QStringLiteral("htmlcss"));
        // No parent is passed, and the element is not yet part of the tree. The item and the
        // appendChild call below work on the same node, since copies of a QDomElement refer to
        // shared data.
        auto* item = new RtvConfigObjectOutputHtmlCss(element);
        output->appendChild(element);
        // Both steps are needed: appendChild puts the element into the document, and the list
        // makes the item known to the output node, which then has to delete it.
        output->items.append(item);
        added = item;
        tile = item->addLevelTile();
        QCOMPARE(childTags(output->domNode()), QString("qtvr htmlcss").split(' '));
    }
    // The tree was destroyed at the end of the block. The item from the document and the one
    // appended by hand must both be gone, and the tile along with the item that is its parent.
    QVERIFY(!loaded);
    QVERIFY(!added);
    QVERIFY(!tile);
}

// This main function creates a QCoreApplication, so the test runs without a display. QColor is a
// plain value type and needs no GUI application.
QTEST_GUILESS_MAIN(TestOutputNodes)
#include "tst_outputnodes.moc"
