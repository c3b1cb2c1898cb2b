// The configuration nodes of skin.xml and the keyword tables they read and write through: the
// child lists in document order, every property with its key and default, the keyword settings
// with their aliases, and the text forms under a German locale.
#include "spindora/core/tests/NodeTestSupport.h"
#include "spindora/skin/GlbConfigSkin.h"
#include "spindora/skin/SkinKeywords.h"

#include <QtTest>

namespace {

// One node of each kind, without any properties, so that the default table reads missing children
// and nodeAt() finds a target for each of its names.
const QString skinXml = QStringLiteral(
    "<skin><elements><element><action/><modifier/></element></elements><sound/></skin>");

// Turns the node name of a table row into the node itself, as the common base class, so that the
// shared checks can work on any kind. A node that is missing and a name that is unknown both give
// null.
TwConfigNode* nodeAt(GlbConfigSkin* skin, const QString& path)
{
    if (path == QLatin1String("skin"))
        return skin;
    // first() must not be called on an empty list, so this check has to come before it. It also
    // stands before the sound branch, which means that a sound is found only in a skin that has at
    // least one element.
    if (skin->elements()->elements().isEmpty())
        return nullptr;
    GlbConfigSkinElement* element = skin->elements()->elements().first();
    if (path == QLatin1String("element"))
        return element;
    // value(0) gives a null pointer for an empty list, where at(0) or first() would break the
    // precondition of the list.
    if (path == QLatin1String("action"))
        return element->actions().value(0);
    if (path == QLatin1String("modifier"))
        return element->modifiers().value(0);
    if (path == QLatin1String("sound"))
        return skin->sounds().value(0);
    return nullptr;
}

} // namespace

// Slots ending in _data supply the rows for the test of the same name. The defaults and round trip
// tests leave the comparing to the helpers in NodeTest and contribute the table, the XML and
// nodeAt().
class TestSkinConfig : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void missingElementsAreCreated();
    void childListsInDocumentOrder();
    void addedNodesAreLastChildren();
    void removeSounds();
    void defaults_data();
    void defaults();
    void roundTrip_data();
    void roundTrip();
    void unparsableReadsDefault_data();
    void unparsableReadsDefault();
    void keywordTables_data();
    void keywordTables();
    void keywordSettings();
    void deletingTheSkinNodeReleasesTheTree();
};

void TestSkinConfig::initTestCase()
{
    // The locale is set first so that each text form below is produced and read with a decimal
    // comma in force. A conversion that followed the locale would write 0,4 instead of 0.4.
    NodeTest::useGermanLocale();
    initSkinKeywordTables();
    initSkinKeywordTables(); // a second call changes nothing
    // There are 73 entries for 69 ids because 12, 17, 25 and 41 have two spellings. Inserting the
    // pairs again on the second call would raise the first count and leave the second as it is, so
    // both are checked.
    QCOMPARE(skinActionTypeNames.size(), 73);
    QCOMPARE(skinActionTypeNames.uniqueKeys().size(), 69);
}

void TestSkinConfig::missingElementsAreCreated()
{
    NodeTest::Tree<GlbConfigSkin> tree(QStringLiteral("<skin><grid>5</grid></skin>"));
    QVERIFY(tree.node->elements());
    // The missing list node becomes part of the document, appended after the existing children, so
    // a skin read without it is saved with an empty one.
    QCOMPARE(tree.saved(), QStringLiteral("<skin><grid>5</grid><elements/></skin>"));
    QCOMPARE(tree.node->elements()->elements().size(), 0);
}

void TestSkinConfig::childListsInDocumentOrder()
{
    // Actions, modifiers and child elements are interleaved, an unknown node sits between them,
    // and the sounds stand on both sides of the elements. Each list has to pick out its own kind
    // and still keep document order.
    NodeTest::Tree<GlbConfigSkin> tree(QStringLiteral(
        "<skin><sound><id>a</id></sound><elements>"
        "<element><action><actionvalue>1</actionvalue></action><element><id>c1</id></element>"
        "<modifier><offset>1</offset></modifier><other/><action><actionvalue>2</actionvalue></action>"
        "<element><id>c2</id><element><id>c2a</id></element></element>"
        "<modifier><offset>2</offset></modifier></element>"
        "</elements><sound><id>b</id></sound></skin>"));
    const GlbConfigSkinElement* element = tree.node->elements()->elements().value(0);
    QVERIFY(element);
    QCOMPARE(element->actions().size(), 2);
    QCOMPARE(element->actions().at(0)->actionValue(), QStringLiteral("1"));
    QCOMPARE(element->actions().at(1)->actionValue(), QStringLiteral("2"));
    QCOMPARE(element->modifiers().size(), 2);
    QCOMPARE(element->modifiers().at(0)->offset(), 1.0f);
    QCOMPARE(element->modifiers().at(1)->offset(), 2.0f);
    // Two and not three: c2a lies inside c2 and appears in the list of c2, as lists hold direct
    // children alone.
    QCOMPARE(element->elements().size(), 2);
    QCOMPARE(element->elements().at(0)->id(), QStringLiteral("c1"));
    QCOMPARE(element->elements().at(1)->id(), QStringLiteral("c2"));
    QCOMPARE(element->elements().at(1)->elements().value(0)->id(), QStringLiteral("c2a"));
    QCOMPARE(tree.node->sounds().size(), 2);
    QCOMPARE(tree.node->sounds().at(0)->id(), QStringLiteral("a"));
    QCOMPARE(tree.node->sounds().at(1)->id(), QStringLiteral("b"));
}

void TestSkinConfig::addedNodesAreLastChildren()
{
    NodeTest::Tree<GlbConfigSkin> tree(QStringLiteral("<skin><elements/></skin>"));
    // The add functions return the new node, which is then filled through its setters. As each new
    // child goes to the end, the order of these calls is the order in the saved text: id, action,
    // modifier, element, and the sound after the elements.
    GlbConfigSkinElement* element = tree.node->elements()->addElement();
    element->setId(QStringLiteral("e"));
    element->addAction()->setActionValue(QStringLiteral("v"));
    element->addModifier()->setOffset(2);
    element->addElement()->setId(QStringLiteral("child"));
    tree.node->addSound()->setId(QStringLiteral("s"));
    QCOMPARE(tree.saved(), QStringLiteral("<skin><elements><element><id>e</id><action><actionvalue>v</actionvalue>"
                                          "</action><modifier><offset>2</offset></modifier><element><id>child</id>"
                                          "</element></element></elements><sound><id>s</id></sound></skin>"));
    // The lists must follow the document without reloading, so a node just added is counted at
    // once.
    QCOMPARE(element->actions().size(), 1);
    QCOMPARE(element->modifiers().size(), 1);
    QCOMPARE(element->elements().size(), 1);
    QCOMPARE(tree.node->sounds().size(), 1);
}

void TestSkinConfig::removeSounds()
{
    // The sounds stand before and after other children, so removing them must not disturb what
    // lies between, nor stop at the first node of another kind.
    NodeTest::Tree<GlbConfigSkin> tree(
        QStringLiteral("<skin><sound/><elements/><grid>2</grid><sound><id>x</id></sound></skin>"));
    QCOMPARE(tree.node->sounds().size(), 2);
    tree.node->removeSounds();
    // Both sides are checked, the list of nodes here and the document in the next line. If one
    // kept a sound the other had dropped, later reads and saves would disagree.
    QCOMPARE(tree.node->sounds().size(), 0);
    QCOMPARE(tree.saved(), QStringLiteral("<skin><elements/><grid>2</grid></skin>"));
}

void TestSkinConfig::defaults_data()
{
    // The returned function adds one row: the node name understood by nodeAt(), the property name
    // and the value expected when the child is missing.
    const auto row = NodeTest::defaultsTable();
    row("skin", "width", 640);
    row("skin", "height", 480);
    row("skin", "marginLeft", 0);
    row("skin", "marginRight", 0);
    row("skin", "marginTop", 0);
    row("skin", "marginBottom", 0);
    row("skin", "grid", 1);
    // A skin without a version counts as version 0, the version for which readSkinActionNode()
    // joins the two values of toggleposition.
    row("skin", "version", 0);
    row("element", "id", QString());
    row("element", "x", 0);
    row("element", "y", 0);
    // Width and height default to 0 for an element but to 640 and 480 for the skin, so the same
    // key has different defaults depending on its node.
    row("element", "width", 0);
    row("element", "height", 0);
    row("element", "anchor", 0);
    // Three switches are on when missing: visible, backgroundEnabled and unloadOnHide. The other
    // boolean rows expect false, so a common default for switches would not do.
    row("element", "visible", true);
    row("element", "alpha", 1.0f);
    row("element", "angle", 0.0f);
    row("element", "scaleX", 1.0f);
    row("element", "scaleY", 1.0f);
    row("element", "center", 4);
    row("element", "imageNormal", QString());
    row("element", "imageOver", QString());
    row("element", "imageActive", QString());
    row("element", "imageFormat", 0);
    row("element", "quality", 90);
    row("element", "text", QString());
    row("element", "textAlign", 1);
    row("element", "borderWidth", 0);
    row("element", "borderRadius", 0);
    row("element", "distort", false);
    row("element", "distortDistance", 500.0f);
    row("element", "borderColor", QColor(0, 0, 0));
    row("element", "backgroundEnabled", true);
    row("element", "backgroundColor", QColor(255, 255, 255));
    row("element", "textColor", QColor(0, 0, 0));
    row("element", "textExec", false);
    row("element", "autoSize", false);
    row("element", "wordWrap", false);
    row("element", "scrollBar", false);
    row("element", "firstFrame", false);
    row("element", "hotspotProxy", QString());
    row("element", "handCursor", false);
    row("element", "unloadOnHide", true);
    row("element", "mask", false);
    row("element", "url", QString());
    row("element", "normalCloneId", QString());
    row("element", "activeCloneId", QString());
    row("element", "nodeId", QString());
    row("element", "notInFlash", false);
    row("element", "notInHTML5", false);
    row("element", "guiHide", false);
    row("element", "guiTreeClose", false);
    row("element", "guiLock", false);
    row("action", "actionValue", QString());
    row("action", "actionValue2", QString());
    row("action", "actionTarget", QString());
    row("modifier", "offset", 0.0f);
    row("modifier", "factor", 1.0f);
    row("sound", "id", QString());
    row("sound", "filename", QString());
    row("sound", "loop", 1);
    row("sound", "frame", 3000);
    // The level is a double, unlike the float factor of a modifier, and the expected value is
    // written with the matching type.
    row("sound", "level", 1.0);
}

void TestSkinConfig::defaults()
{
    NodeTest::checkDefault<GlbConfigSkin>(skinXml, nodeAt);
}

void TestSkinConfig::roundTrip_data()
{
    // A row holds its label, the node, the property, the value to set, the key in the XML and the
    // stored text. A last value is given where reading back yields something other than what was
    // set. The keys are all lower case, while the property names are not.
    const auto row = NodeTest::roundTripTable();
    row("skin width", "skin", "width", 800, "width", "800");
    row("skin margin", "skin", "marginBottom", -3, "marginbottom", "-3");
    row("skin version", "skin", "version", 1, "version", "1");
    // The expected text is the content after parsing, so it shows the characters themselves and
    // not their escaped forms.
    row("element id with markup", "element", "id", QStringLiteral("a<b>&\"c\""), "id", "a<b>&\"c\"");
    row("element alpha is C locale", "element", "alpha", 0.4f, "alpha", "0.4");
    // Floats are written with six significant digits, so 123.456789 is stored as 123.457 and reads
    // back as that shorter number. This is the row that needs a separate value for reading back.
    row("element angle, 6 digits", "element", "angle", 123.456789f, "angle", "123.457", 123.457f);
    // Small numbers use exponent form. Six fixed decimals would store 1e-7 as 0.000000 and lose
    // the value.
    row("element tiny scale", "element", "scaleX", 1e-7f, "scalex", "1e-07");
    row("element visible off", "element", "visible", false, "visible", "0");
    row("element mask on", "element", "mask", true, "mask", "1");
    // The alpha value follows the hex colour as a decimal number after a comma. It is left out
    // when the colour is opaque, as the next row shows, so #ff0000 alone means alpha 255.
    row("red with alpha", "element", "borderColor", QColor(255, 0, 0, 128), "bordercolor", "#ff0000,128");
    row("opaque red", "element", "backgroundColor", QColor(255, 0, 0), "backgroundcolor", "#ff0000");
    row("text colour", "element", "textColor", QColor(0x12, 0xab, 0xef), "textcolor", "#12abef");
    row("distance", "element", "distortDistance", 1234.5f, "distortdistance", "1234.5");
    row("gui hide", "element", "guiHide", true, "guihide", "1");
    row("not in html5", "element", "notInHTML5", true, "notinhtml5", "1");
    row("image name", "element", "imageOver", QStringLiteral("b__o.png"), "imageover", "b__o.png");
    row("action target", "action", "actionTarget", QStringLiteral("$parent"), "actiontarget", "$parent");
    row("modifier factor", "modifier", "factor", -2.5f, "factor", "-2.5");
    row("sound level", "sound", "level", 0.75, "level", "0.75");
    row("sound loop", "sound", "loop", 0, "loop", "0");
}

void TestSkinConfig::roundTrip()
{
    NodeTest::checkPropertyRoundTrip<GlbConfigSkin>(skinXml, nodeAt);
}

void TestSkinConfig::unparsableReadsDefault_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    // The expected 0 is the default width of an element; for the skin node the default would be
    // 640.
    QTest::newRow("width text") << "<width>wide</width>" << QByteArray("width") << QVariant(0);
    QTest::newRow("quality text") << "<quality>best</quality>" << QByteArray("quality") << QVariant(90);
    QTest::newRow("alpha with a comma") << "<alpha>0,5</alpha>" << QByteArray("alpha") << QVariant(1.0f);
    // Qt reads "nan" and "inf" as numbers without reporting an error, so a successful parse is not
    // enough and the value has to be finite as well. The "-inf" row below covers the same rule
    // with a default of 0.
    QTest::newRow("alpha nan") << "<alpha>nan</alpha>" << QByteArray("alpha") << QVariant(1.0f);
    // 1e39 exceeds the largest float, about 3.4e38, and counts as unparsable instead of being
    // clamped.
    QTest::newRow("alpha beyond float") << "<alpha>1e39</alpha>" << QByteArray("alpha") << QVariant(1.0f);
    QTest::newRow("angle inf") << "<angle>-inf</angle>" << QByteArray("angle") << QVariant(0.0f);
    // Spaces around the number are ignored, so this row gets the stored 0.5 and not the default 1.
    QTest::newRow("alpha padded") << "<alpha> 0.5 </alpha>" << QByteArray("alpha") << QVariant(0.5f);
    QTest::newRow("visible text") << "<visible>yes</visible>" << QByteArray("visible") << QVariant(true);
    QTest::newRow("visible 2") << "<visible>2</visible>" << QByteArray("visible") << QVariant(true);
    // Any number other than 0 means true, negative ones included. As mask defaults to false, the
    // true result must come from the stored -1.
    QTest::newRow("mask -1") << "<mask>-1</mask>" << QByteArray("mask") << QVariant(true);
    QTest::newRow("colour text") << "<backgroundcolor>mauve-ish</backgroundcolor>" << QByteArray("backgroundColor")
                                 << QVariant(QColor(255, 255, 255));
    // Colour names that QColor knows are accepted besides the hex form, whereas an unknown name as
    // in the row above gives the default white.
    QTest::newRow("named colour") << "<bordercolor>red</bordercolor>" << QByteArray("borderColor")
                                  << QVariant(QColor(255, 0, 0));
    // A child that is present but empty reads like a missing one, not as 0.
    QTest::newRow("empty distance") << "<distortdistance></distortdistance>" << QByteArray("distortDistance")
                                    << QVariant(500.0f);
}

void TestSkinConfig::unparsableReadsDefault()
{
    QFETCH(QString, xml);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    NodeTest::Tree<GlbConfigSkinElement> tree(QStringLiteral("<element>%1</element>").arg(xml));
    // The property is read by its name through Qt's meta-object system, so a name missing there
    // would give an invalid QVariant and fail the comparison.
    QCOMPARE(tree.node->property(property), expected);
}

// One row checks both directions for an id: the single keyword that is written for it, and the
// list of keywords that read as it.
void TestSkinConfig::keywordTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QStringList>("read");
    QTest::newRow("element none") << "element" << 0 << "none" << QStringList{"none"};
    QTest::newRow("resizeable") << "element" << 2 << "resizeable" << QStringList{"resizeable"};
    QTest::newRow("mark") << "element" << 12 << "mark" << QStringList{"mark"};
    QTest::newRow("maouseup") << "source" << 7 << "maouseup" << QStringList{"maouseup"};
    QTest::newRow("deactivate") << "source" << 18 << "deactivate" << QStringList{"deactivate"};
    QTest::newRow("rotate") << "modtype" << 1 << "rotate" << QStringList{"rotate"};
    QTest::newRow("movey") << "modtype" << 6 << "movey" << QStringList{"movey"};
    QTest::newRow("pan") << "modsource" << 1 << "pan" << QStringList{"pan"};
    QTest::newRow("loading") << "modsource" << 11 << "loading" << QStringList{"loading"};
    QTest::newRow("none action") << "action" << 0 << "none" << QStringList{"none"};
    // Both spellings read as 12, but the one that is written is "tooglefullscreen". The three
    // alias rows below follow the same pattern.
    QTest::newRow("fullscreen alias") << "action" << 12 << "tooglefullscreen"
                                      << QStringList{"togglefullscreen", "tooglefullscreen"};
    QTest::newRow("position alias") << "action" << 17 << "toogleposition"
                                    << QStringList{"toggleposition", "toogleposition"};
    QTest::newRow("autorotate alias") << "action" << 25 << "toogleautorotate"
                                      << QStringList{"toggleautorotate", "toogleautorotate"};
    QTest::newRow("visible alias") << "action" << 41 << "tooglevisible"
                                   << QStringList{"togglevisible", "tooglevisible"};
    QTest::newRow("hide") << "action" << 32 << "hide" << QStringList{"hide"};
    QTest::newRow("changepolygonmode") << "action" << 53 << "changepolygonmode" << QStringList{"changepolygonmode"};
    // Ids from 1000 on belong to the old action keywords that readSkinActionNode() turns into
    // modifiers. They run from rotatepan at 1000 to moveyfov at 1014, well apart from action ids
    // such as 53.
    QTest::newRow("rotatepan") << "action" << 1000 << "rotatepan" << QStringList{"rotatepan"};
    QTest::newRow("moveyfov") << "action" << 1014 << "moveyfov" << QStringList{"moveyfov"};
}

void TestSkinConfig::keywordTables()
{
    QFETCH(QString, table);
    QFETCH(int, id);
    QFETCH(QString, written);
    QFETCH(QStringList, read);
    // The operands are maps of one type, so the reference binds to the chosen table itself and
    // nothing is copied. A name that matches none of the four comparisons selects the action
    // table.
    const QMap<int, QString>& map = table == QLatin1String("element")   ? skinElementTypeNames
                                    : table == QLatin1String("source")  ? skinEventSourceNames
                                    : table == QLatin1String("modtype") ? skinModifierTypeNames
                                    : table == QLatin1String("modsource") ? skinModifierSourceNames
                                                                          : skinActionTypeNames;
    QCOMPARE(skinKeyword(map, id), written);
    for (const QString& keyword : read)
        QCOMPARE(skinKeywordId(map, keyword), id);
}

// The keyword settings of the nodes: unknown keywords and missing keys read 0, "mouseup" is not a
// keyword, "dectivate" reads as "deactivate", ids without a keyword create nothing.
void TestSkinConfig::keywordSettings()
{
    NodeTest::Tree<GlbConfigSkinElementAction> action(
        QStringLiteral("<action><source>dectivate</source><type>toogleautorotate</type></action>"));
    QCOMPARE(action.node->source(), 18);
    QCOMPARE(action.node->type(), 25);
    // Setting the same id again rewrites the text from the table, so the stored keyword is the one
    // the table prefers for 25.
    action.node->setType(25);
    action.node->setSource(7);
    QCOMPARE(NodeTest::stored(action.node.get(), "type"), QStringLiteral("toogleautorotate"));
    QCOMPARE(NodeTest::stored(action.node.get(), "source"), QStringLiteral("maouseup"));

    // Keywords are compared with regard to case: "Hide" is unknown although "hide" is type 32.
    NodeTest::Tree<GlbConfigSkinElementAction> odd(
        QStringLiteral("<action><source>mouseup</source><type>Hide</type></action>"));
    QCOMPARE(odd.node->source(), 0);
    QCOMPARE(odd.node->type(), 0);

    NodeTest::Tree<GlbConfigSkinElementModifier> modifier(QStringLiteral("<modifier/>"));
    QCOMPARE(modifier.node->type(), 0);
    QCOMPARE(modifier.node->source(), 0);
    modifier.node->setType(0);   // "none" is no modifier keyword: nothing is written
    modifier.node->setSource(99);
    QCOMPARE(modifier.saved(), QStringLiteral("<modifier/>"));
    modifier.node->setType(3);
    modifier.node->setSource(8);
    // After the two calls that wrote nothing, valid ids create their children in the order of the
    // setters, type 3 as scalex and source 8 as invtanfov.
    QCOMPARE(modifier.saved(), QStringLiteral("<modifier><type>scalex</type><source>invtanfov</source></modifier>"));
    QCOMPARE(modifier.node->type(), 3);
    QCOMPARE(modifier.node->source(), 8);

    NodeTest::Tree<GlbConfigSkinElement> element(QStringLiteral("<element><type>swf</type></element>"));
    QCOMPARE(element.node->type(), 10);
    element.node->setType(4);
    // Setting a type replaces the text of the existing child; a second type node must not appear
    // beside it.
    QCOMPARE(element.saved(), QStringLiteral("<element><type>button</type></element>"));
    NodeTest::Tree<GlbConfigSkinElement> unknown(QStringLiteral("<element><type>video</type></element>"));
    QCOMPARE(unknown.node->type(), 0);
}

void TestSkinConfig::deletingTheSkinNodeReleasesTheTree()
{
    NodeTest::Tree<GlbConfigSkin> tree(QStringLiteral(
        "<skin><elements><element><element><action/></element><modifier/></element></elements><sound/></skin>"));
    // QPointer becomes null when its object is destroyed, which makes the deletion visible without
    // touching freed memory. The pointers have to be taken before the reset, while the lists can
    // still be reached.
    QPointer<GlbConfigSkinElement> inner = tree.node->elements()->elements().at(0)->elements().at(0);
    QPointer<GlbConfigSkinElementAction> action = inner->actions().at(0);
    QPointer<GlbConfigSkinSound> sound = tree.node->sounds().at(0);
    // Deleting the skin node has to delete the nodes below it at any depth, here an action three
    // levels of elements down. Pointers taken from the lists do not own their nodes and must not
    // be used after this.
    tree.node.reset();
    QVERIFY(inner.isNull());
    QVERIFY(action.isNull());
    QVERIFY(sound.isNull());
}

// Runs with a QCoreApplication and so needs no display. QColor is a plain value type and works
// without a GUI application.
QTEST_GUILESS_MAIN(TestSkinConfig)
#include "tst_skinconfig.moc"
