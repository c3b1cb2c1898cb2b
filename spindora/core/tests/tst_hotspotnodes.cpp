// The hotspot nodes of a project: the hotspot list with its names hs0, hs1, ..., the reuse set
// stored as words, each hotspot's point and polygon items, and moving the geometry for cropped
// exports. Runs under a German locale.
#include "NodeTestSupport.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObjectHotspots.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>
#include <QMetaProperty>
#include <QPointer>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

// A parsed document whose document element is "hotspots", and the node over it.
using Tree = NodeTest::Tree<RtvConfigObjectHotspots>;
using NodeTest::stored;

// One hotspot with one item of each kind, so that every path nodeAt() knows leads to a node. None
// of the elements holds a value, so a property read before any write gives its default.
const QString itemsXml =
    QStringLiteral("<hotspots><hotspot><pointitem/><polyitem/></hotspot></hotspots>");

// Turns the path column of the data tables into a node. The NodeTest checks get this function
// together with itemsXml. It looks at the first hotspot and its first items, and gives null for an
// unknown path or an empty list. The tree keeps ownership of the node.
TwConfigNode* nodeAt(RtvConfigObjectHotspots* hotspots, const QString& path)
{
    if (path == QLatin1String("hotspots"))
        return hotspots;
    // value(0) gives null on an empty list, where first() would require an entry.
    RtvConfigObjectHotspotItem* item = hotspots->hotspots.value(0);
    if (!item)
        return nullptr;
    if (path == QLatin1String("hotspot"))
        return item;
    if (path == QLatin1String("pointitem"))
        return item->pointItems.value(0);
    if (path == QLatin1String("polyitem"))
        return item->polyItems.value(0);
    return nullptr;
}

// Collects the object names in list order, so that one comparison covers the number of hotspots,
// their order and their names.
QStringList names(const QList<RtvConfigObjectHotspotItem*>& hotspots)
{
    QStringList result;
    for (const RtvConfigObjectHotspotItem* item : hotspots)
        result << item->objectName();
    return result;
}

// The counterpart of names(). An id belongs to its hotspot while a name follows the position, so
// comparing both shows which hotspot holds which name: after the first of a, b, c is removed, ids
// are b, c and names hs0, hs1.
QStringList ids(const QList<RtvConfigObjectHotspotItem*>& hotspots)
{
    QStringList result;
    for (const RtvConfigObjectHotspotItem* item : hotspots)
        result << item->id();
    return result;
}

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name without the ending, which then runs once per row.
class TestHotspotNodes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void loadAndNames();
    void propertyRoundTrip_data();
    void propertyRoundTrip();
    void defaults_data();
    void defaults();
    void reuseTypeRead_data();
    void reuseTypeRead();
    void reuseTypeWrite_data();
    void reuseTypeWrite();
    void itemType_data();
    void itemType();
    void itemTypeWithoutKeyword();
    void addAndRemoveHotspots();
    void removeAllHotspots();
    void pointAndPolyItems();
    void shiftPoints_data();
    void shiftPoints();
    void shiftPolygons_data();
    void shiftPolygons();
    void shiftEveryHotspot();
};

// QtTest calls this once before the first test, so the locale and the enum tables are in place
// before any tree is built.
void TestHotspotNodes::initTestCase()
{
    NodeTest::useGermanLocale();
    initProjectEnumTables();
}

// Other elements stand between the hotspots to show that numbering counts hotspots and not child
// elements: b is the fourth child of the document element but the second hotspot, hence hs1.
void TestHotspotNodes::loadAndNames()
{
    Tree tree(QStringLiteral("<hotspots><enabled>1</enabled><hotspot><id>a</id></hotspot><other/>"
                             "<hotspot><id>b</id><pointitem><xpos>5</xpos></pointitem><polyitem/>"
                             "<pointitem/></hotspot><hotspot><id>c</id></hotspot></hotspots>"));
    RtvConfigObjectHotspots* hotspots = tree.node.get();
    QCOMPARE(ids(hotspots->hotspots), QString("a b c").split(' '));
    QCOMPARE(names(hotspots->hotspots), QString("hs0 hs1 hs2").split(' '));
    for (RtvConfigObjectHotspotItem* item : hotspots->hotspots)
        QCOMPARE(item->parent(), hotspots);
    // Template scripts find the hotspots by these names.
    QCOMPARE(hotspots->findChild<QObject*>(QStringLiteral("hs1"), Qt::FindDirectChildrenOnly),
             hotspots->hotspots.at(1));

    RtvConfigObjectHotspotItem* b = hotspots->hotspots.at(1);
    // The two point items are collected although a polyitem stands between them; each kind goes
    // into its own list.
    QCOMPARE(b->pointItems.size(), 2);
    QCOMPARE(b->pointItems.first()->xPos(), 5);
    // A loaded item has no QObject parent, unlike the hotspots above and unlike an item from
    // addPointItem(). QObject ownership therefore does not free it; pointAndPolyItems() checks
    // that it still goes away with its hotspot.
    QCOMPARE(b->pointItems.first()->parent(), nullptr);
    QCOMPARE(b->polyItems.size(), 1);
    QVERIFY(hotspots->enabled());
}

// A row gives its label, the path for nodeAt(), the property name, the value to set, the tag of
// the child element and the exact text expected in it.
void TestHotspotNodes::propertyRoundTrip_data()
{
    const auto row = NodeTest::roundTripTable();
    row("hotspots enabled", "hotspots", "enabled", true, "enabled", "1");
    // The mask is built from bits: column adds 0x10, row 0x20 and state 0x40 to a base of 0x08
    // that every value read from the document carries. Here 0x08 + 0x10 + 0x40 = 0x58.
    row("hotspots reuseType column and state", "hotspots", "reuseType", 0x58, "reuse", "column,state");
    row("hotspots reuseType none", "hotspots", "reuseType", 0x08, "reuse", "none");
    row("hotspot id", "hotspot", "id", QStringLiteral("17"), "id", "17");
    row("hotspot skinId", "hotspot", "skinId", QStringLiteral("ht_node"), "skinid", "ht_node");
    // The angle brackets here and the ampersand in the next row have to be escaped in the saved
    // XML. The expected column holds the plain text, as it reads after parsing.
    row("hotspot title", "hotspot", "title", QStringLiteral("Henkel <links>"), "title", "Henkel <links>");
    row("hotspot url", "hotspot", "url", QStringLiteral("http://example.org/?a&b"), "url",
        "http://example.org/?a&b");
    row("hotspot target", "hotspot", "target", QStringLiteral("_blank"), "target", "_blank");
    row("hotspot reuseColumn", "hotspot", "reuseColumn", true, "reusecolumn", "1");
    row("hotspot reuseRow", "hotspot", "reuseRow", true, "reuserow", "1");
    row("hotspot reuseState", "hotspot", "reuseState", true, "reusestate", "1");
    row("hotspot itemType point", "hotspot", "itemType", 1, "type", "point");
    row("hotspot itemType poly", "hotspot", "itemType", 2, "type", "poly");
    // Zero is also what an absent type reads as, but setting it must still write the word.
    row("hotspot itemType area", "hotspot", "itemType", 0, "type", "area");
    row("pointitem column", "pointitem", "column", 3, "column", "3");
    row("pointitem row", "pointitem", "row", 1, "row", "1");
    row("pointitem state", "pointitem", "state", 2, "state", "2");
    row("pointitem xPos", "pointitem", "xPos", 640, "xpos", "640");
    row("pointitem yPos negative", "pointitem", "yPos", -20, "ypos", "-20");
    row("polyitem column", "polyitem", "column", 4, "column", "4");
    row("polyitem row", "polyitem", "row", 1, "row", "1");
    row("polyitem state", "polyitem", "state", 1, "state", "1");
    // Each polygon of the list is stored in a "polygons" element of its own. The expected text is
    // that of the first element; the second polygon is covered by comparing the whole list when it
    // is read back.
    row("polyitem polygons", "polyitem", "polygons",
        QStringList{QStringLiteral("(1,2)(3,4)(5,6)"), QStringLiteral("(7,8)(9,10)(11,12)")}, "polygons",
        "(1,2)(3,4)(5,6)");
}

void TestHotspotNodes::propertyRoundTrip()
{
    NodeTest::checkPropertyRoundTrip<RtvConfigObjectHotspots>(itemsXml, nodeAt);
}

// A row names the path, the property and the value expected while the element for that property is
// absent, which is the case throughout itemsXml.
void TestHotspotNodes::defaults_data()
{
    const auto row = NodeTest::defaultsTable();
    // The default is the value of the word "none", which is 0x08 and not 0.
    row("hotspots", "reuseType", 0x08);
    row("hotspots", "enabled", false);
    row("hotspot", "id", QString());
    row("hotspot", "skinId", QString());
    row("hotspot", "title", QString());
    row("hotspot", "url", QString());
    row("hotspot", "target", QString());
    row("hotspot", "reuseColumn", false);
    row("hotspot", "reuseRow", false);
    row("hotspot", "reuseState", false);
    row("hotspot", "itemType", 0);
    row("pointitem", "column", 0);
    row("pointitem", "row", 0);
    row("pointitem", "state", 0);
    row("pointitem", "xPos", 0);
    row("pointitem", "yPos", 0);
    row("polyitem", "column", 0);
    row("polyitem", "polygons", QStringList());
}

void TestHotspotNodes::defaults()
{
    NodeTest::checkDefault<RtvConfigObjectHotspots>(itemsXml, nodeAt);
}

// Each row puts a piece of XML inside the hotspots element and gives the mask it must read as.
// Words of a comma-separated list add their bits to 0x08, so "row,state" is 0x08 + 0x20 + 0x40 =
// 0x68.
void TestHotspotNodes::reuseTypeRead_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing") << "" << 0x08;
    QTest::newRow("empty") << "<reuse/>" << 0x08;
    QTest::newRow("none") << "<reuse>none</reuse>" << 0x08;
    // This word and the next two are accepted as the whole text. "all" also sets 0x01, a bit that
    // no list of words produces: 0x08 + 0x10 + 0x20 + 0x01 = 0x39.
    QTest::newRow("horizontal") << "<reuse>horizontal</reuse>" << 0x18;
    QTest::newRow("horizontalvertical") << "<reuse>horizontalvertical</reuse>" << 0x38;
    QTest::newRow("all") << "<reuse>all</reuse>" << 0x39;
    QTest::newRow("column") << "<reuse>column</reuse>" << 0x18;
    QTest::newRow("row,state") << "<reuse>row,state</reuse>" << 0x68;
    QTest::newRow("column,state") << "<reuse>column,state</reuse>" << 0x58;
    QTest::newRow("column,row,state") << "<reuse>column,row,state</reuse>" << 0x78;
    // Inside a list "horizontal" is not a known word and is skipped, so just row counts: 0x08 +
    // 0x20 = 0x28.
    QTest::newRow("horizontal,row: no column word") << "<reuse>horizontal,row</reuse>" << 0x28;
    QTest::newRow("words in any order and with spaces") << "<reuse>state , column</reuse>" << 0x58;
    QTest::newRow("upper case is not a word") << "<reuse>COLUMN</reuse>" << 0x08;
    QTest::newRow("unknown text") << "<reuse>everything</reuse>" << 0x08;
    // 57 is 0x39, the mask of "all", yet digits are not taken as a mask and the default is read.
    QTest::newRow("a number") << "<reuse>57</reuse>" << 0x08;
}

void TestHotspotNodes::reuseTypeRead()
{
    QFETCH(QString, element);
    QFETCH(int, expected);
    Tree tree("<hotspots>" + element + "</hotspots>");
    QCOMPARE(tree.node->reuseType(), expected);
}

// Writing can lose bits, so a row holds the mask that is set, the text it is stored as and the
// mask that text reads back as.
void TestHotspotNodes::reuseTypeWrite_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("readBack");
    // 0x39 contains the column and row bits, and 0x01 has no word of its own. A project read with
    // "all" and written again thus becomes "column,row", which reads 0x38.
    QTest::newRow("0x39 loses the bits that are not written") << 0x39 << "column,row" << 0x38;
    QTest::newRow("0x08") << 0x08 << "none" << 0x08;
    // Even 0 does not come back as it was set: it is stored as "none", and that reads 0x08.
    QTest::newRow("0") << 0 << "none" << 0x08;
    QTest::newRow("0x01 alone") << 0x01 << "none" << 0x08;
    QTest::newRow("column") << 0x18 << "column" << 0x18;
    QTest::newRow("row") << 0x28 << "row" << 0x28;
    QTest::newRow("state") << 0x48 << "state" << 0x48;
    QTest::newRow("all three") << 0x78 << "column,row,state" << 0x78;
    // The cast is needed because the literal is unsigned and the column is declared as int. The
    // low eight bits are zero, so no word applies.
    QTest::newRow("high bits ignored") << int(0xffffff00) << "none" << 0x08;
    QTest::newRow("every bit") << -1 << "column,row,state" << 0x78;
}

void TestHotspotNodes::reuseTypeWrite()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QFETCH(int, readBack);
    // Starting from an existing "all" shows that the setter replaces the old text and does not
    // depend on creating the element.
    Tree tree(QStringLiteral("<hotspots><reuse>all</reuse></hotspots>"));
    tree.node->setReuseType(value);
    QCOMPARE(stored(tree.node.get(), "reuse"), text);
    QCOMPARE(tree.node->reuseType(), readBack);
}

void TestHotspotNodes::itemType_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing") << "" << 0;
    QTest::newRow("area") << "<type>area</type>" << 0;
    QTest::newRow("point") << "<type>point</type>" << 1;
    QTest::newRow("poly") << "<type>poly</type>" << 2;
    QTest::newRow("unknown") << "<type>circle</type>" << 0;
    QTest::newRow("empty") << "<type/>" << 0;
    // 2 is the number of "poly" in the program, but the document stores words, so the digit is
    // unknown text and reads as area.
    QTest::newRow("a number") << "<type>2</type>" << 0;
}

void TestHotspotNodes::itemType()
{
    QFETCH(QString, element);
    QFETCH(int, expected);
    Tree tree("<hotspots><hotspot>" + element + "</hotspot></hotspots>");
    QCOMPARE(tree.node->hotspots.first()->itemType(), expected);
}

// Numbers outside 0 to 2 have no word. Setting one leaves a hotspot without a type element
// untouched, and empties the element if there is one.
void TestHotspotNodes::itemTypeWithoutKeyword()
{
    Tree tree(QStringLiteral("<hotspots><hotspot/></hotspots>"));
    RtvConfigObjectHotspotItem* item = tree.node->hotspots.first();
    const QString before = tree.saved();
    item->setItemType(3);
    QCOMPARE(tree.saved(), before);

    // Creates the type element, so that the next call has a text to clear.
    item->setItemType(2);
    QCOMPARE(stored(item, "type"), QStringLiteral("poly"));
    item->setItemType(-1);
    // An empty text means the element is still there, since stored() answers "(missing)" for an
    // absent one.
    QCOMPARE(stored(item, "type"), QString());
    QCOMPARE(item->itemType(), 0);
}

void TestHotspotNodes::addAndRemoveHotspots()
{
    Tree tree(QStringLiteral("<hotspots><hotspot><id>a</id></hotspot><hotspot><id>b</id></hotspot>"
                             "<hotspot><id>c</id></hotspot></hotspots>"));
    RtvConfigObjectHotspots* hotspots = tree.node.get();
    // The pointers are fetched before the removal because the indexes shift afterwards.
    RtvConfigObjectHotspotItem* a = hotspots->hotspots.at(0);
    RtvConfigObjectHotspotItem* c = hotspots->hotspots.at(2);

    // Taking out the first hotspot renumbers the rest: b goes from hs1 to hs0 and c from hs2 to
    // hs1. A name is therefore no lasting key for a hotspot.
    hotspots->removeHotspot(a);
    QCOMPARE(ids(hotspots->hotspots), QString("b c").split(' '));
    QCOMPARE(names(hotspots->hotspots), QString("hs0 hs1").split(' '));
    QCOMPARE(c->objectName(), QStringLiteral("hs1"));
    // The removed node lives on without its name, so scripts cannot find it under another's name.
    QCOMPARE(a->id(), QStringLiteral("a"));
    QCOMPARE(a->objectName(), QString());
    // findChildren() returns every direct child with the name, so a count of 1 shows there is no
    // clash; findChild() would stop at the first match and hide one.
    QCOMPARE(hotspots->findChildren<QObject*>(QStringLiteral("hs0"), Qt::FindDirectChildrenOnly).size(), 1);
    QVERIFY(!tree.saved().contains(QStringLiteral("<id>a</id>")));

    RtvConfigObjectHotspotItem* d = hotspots->addHotspot();
    d->setId(QStringLiteral("d"));
    QCOMPARE(d->parent(), hotspots);
    QCOMPARE(names(hotspots->hotspots), QString("hs0 hs1 hs2").split(' '));
    QCOMPARE(hotspots->domNode().lastChild().nodeName(), QStringLiteral("hotspot"));

    // Removing twice or a null pointer changes nothing.
    const QString before = tree.saved();
    hotspots->removeHotspot(a);
    hotspots->removeHotspot(nullptr);
    QCOMPARE(tree.saved(), before);
    QCOMPARE(names(hotspots->hotspots), QString("hs0 hs1 hs2").split(' '));

    // Parsing the saved text again shows that the elements stand in the same order as the list.
    Tree again(tree.saved());
    QCOMPARE(ids(again.node->hotspots), QString("b c d").split(' '));
}

// Covers a loaded and an added hotspot together, because their items are owned differently: the
// loaded point has no QObject parent, while the added polygon item is a child of its hotspot.
void TestHotspotNodes::removeAllHotspots()
{
    QPointer<RtvConfigObjectHotspotItem> loaded;
    QPointer<RtvConfigObjectHotspotItem> added;
    QPointer<RtvConfigObjectHotspotPointItem> point;
    Tree tree(QStringLiteral("<hotspots><reuse>column</reuse><hotspot><pointitem/></hotspot><note/></hotspots>"));
    RtvConfigObjectHotspots* hotspots = tree.node.get();
    loaded = hotspots->hotspots.first();
    point = loaded->pointItems.first();
    added = hotspots->addHotspot();
    added->addPolyItem();

    hotspots->removeAllHotspots();
    QVERIFY(hotspots->hotspots.isEmpty());
    // A QPointer turns null when its object is destroyed. Unlike removeHotspot(), which leaves the
    // node alive, this call deletes the nodes at once, so plain pointers to hotspots or their
    // items must not be used afterwards.
    QVERIFY(!loaded);
    QVERIFY(!added);
    QVERIFY(!point);
    QCOMPARE(tree.saved(), QStringLiteral("<hotspots><reuse>column</reuse><note/></hotspots>"));

    // The list starts again at hs0.
    QCOMPARE(hotspots->addHotspot()->objectName(), QStringLiteral("hs0"));
}

void TestHotspotNodes::pointAndPolyItems()
{
    QPointer<RtvConfigObjectHotspotPointItem> loadedPoint;
    QPointer<RtvConfigObjectHotspotPointItem> addedPoint;
    QPointer<RtvConfigObjectHotspotPolyItem> addedPoly;
    {
        // The tree lives in its own block so that its destructor has run before the pointers are
        // checked below.
        Tree tree(QStringLiteral("<hotspots><hotspot><type>point</type><pointitem><xpos>1</xpos></pointitem>"
                                 "</hotspot></hotspots>"));
        RtvConfigObjectHotspotItem* item = tree.node->hotspots.first();
        loadedPoint = item->pointItems.first();
        addedPoint = item->addPointItem();
        // The hotspot has type "point" and still takes a polygon item; the type does not limit
        // which lists can be filled.
        addedPoly = item->addPolyItem();
        QCOMPARE(addedPoint->parent(), item);
        QCOMPARE(addedPoly->parent(), item);
        addedPoint->setXPos(2);
        addedPoly->setPolygons({QStringLiteral("(0,0)(4,0)(4,4)")});
        QCOMPARE(item->pointItems.size(), 2);
        QCOMPARE(item->polyItems.size(), 1);

        Tree again(tree.saved());
        RtvConfigObjectHotspotItem* read = again.node->hotspots.first();
        QCOMPARE(read->pointItems.size(), 2);
        QCOMPARE(read->pointItems.at(1)->xPos(), 2);
        QCOMPARE(read->polyItems.first()->polygons(), QStringList{QStringLiteral("(0,0)(4,0)(4,4)")});
    }
    // Loaded and added items are deleted exactly once with their hotspot.
    QVERIFY(!loadedPoint);
    QVERIFY(!addedPoint);
    QVERIFY(!addedPoly);
}

// The shift is subtracted, as for a crop that starts at dx, dy: 100 - 10 = 90 and 50 - 5 = 45. The
// results are compared as stored text.
void TestHotspotNodes::shiftPoints_data()
{
    QTest::addColumn<QString>("point");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::newRow("inside") << "<xpos>100</xpos><ypos>50</ypos>" << 10 << 5 << "90" << "45";
    // Absent coordinates count as 0, and the shift writes them, giving 0 - 10 = -10 and 0 - 5 =
    // -5.
    QTest::newRow("missing values are created") << "" << 10 << 5 << "-10" << "-5";
    QTest::newRow("negative shift") << "<xpos>1</xpos><ypos>2</ypos>" << -3 << -4 << "4" << "6";
    QTest::newRow("text reads 0") << "<xpos>abc</xpos><ypos>7</ypos>" << 1 << 0 << "-1" << "7";
    // The exact results lie one below the smallest and one above the largest int. They must stay
    // at the limits, as signed overflow is undefined in C++.
    QTest::newRow("held to the int range") << "<xpos>-2147483648</xpos><ypos>2147483647</ypos>" << 1 << -1
                                           << "-2147483648" << "2147483647";
}

void TestHotspotNodes::shiftPoints()
{
    QFETCH(QString, point);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(QString, x);
    QFETCH(QString, y);

    Tree tree("<hotspots><hotspot><pointitem>" + point + "</pointitem></hotspot></hotspots>");
    RtvConfigObjectHotspotItem* item = tree.node->hotspots.first();
    item->shiftPositions(dx, dy);
    RtvConfigObjectHotspotPointItem* shiftedPoint = item->pointItems.first();
    QCOMPARE(stored(shiftedPoint, "xpos"), x);
    QCOMPARE(stored(shiftedPoint, "ypos"), y);
}

// Every row is shifted by 10 and 5, so (10,10) becomes (0,5).
void TestHotspotNodes::shiftPolygons_data()
{
    QTest::addColumn<QStringList>("polygons");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one polygon") << QStringList{"(10,10)(20,10)(20,20)"} << QStringList{"(0,5)(10,5)(10,15)"};
    QTest::newRow("two polygons keep their order")
        << QStringList{"(30,30)(40,30)(40,40)", "(10,10)(20,10)(20,20)"}
        << QStringList{"(20,25)(30,25)(30,35)", "(0,5)(10,5)(10,15)"};
    // Separators between vertices are accepted on reading but not kept: the shifted polygon is
    // written without them.
    QTest::newRow("vertices separated by blanks and commas")
        << QStringList{"(10,10) (20,10),(20,20)"} << QStringList{"(0,5)(10,5)(10,15)"};
    // 5 - 10 gives -5. Points outside the crop are not clipped to 0, which would change the shape
    // of the polygon.
    QTest::newRow("vertex left of the crop is kept negative")
        << QStringList{"(5,10)(20,10)(20,20)"} << QStringList{"(-5,5)(10,5)(10,15)"};
    QTest::newRow("negative vertex is read back") << QStringList{"(-5,10)(20,2)"} << QStringList{"(-15,5)(10,-3)"};
    // An empty polygon, like one without readable vertices in the next row, stays in the list as
    // an empty text, so the number and positions of the polygons do not change.
    QTest::newRow("empty polygon") << QStringList{""} << QStringList{""};
    QTest::newRow("garbage has no vertices") << QStringList{"not a polygon"} << QStringList{""};
}

void TestHotspotNodes::shiftPolygons()
{
    QFETCH(QStringList, polygons);
    QFETCH(QStringList, expected);

    Tree tree(QStringLiteral("<hotspots><hotspot><polyitem><column>2</column></polyitem></hotspot></hotspots>"));
    RtvConfigObjectHotspotPolyItem* poly = tree.node->hotspots.first()->polyItems.first();
    poly->setPolygons(polygons);
    tree.node->hotspots.first()->shiftPositions(10, 5);

    QCOMPARE(poly->polygons(), expected);
    // Counts the elements themselves: the shifted polygons have to replace the old elements and
    // not be added after them.
    QCOMPARE(poly->domNode().toElement().elementsByTagName(QStringLiteral("polygons")).count(), expected.size());
    // The column was in the item before the shift and must survive the rewriting of the polygons.
    QCOMPARE(poly->column(), 2);
}

// The second hotspot has two points, so a shift that stopped at the first hotspot or at the first
// item would show up.
void TestHotspotNodes::shiftEveryHotspot()
{
    Tree tree(QStringLiteral("<hotspots><hotspot><pointitem><xpos>100</xpos><ypos>50</ypos></pointitem>"
                             "<polyitem><polygons>(10,10)(20,10)(20,20)</polygons></polyitem></hotspot>"
                             "<hotspot><pointitem><xpos>7</xpos><ypos>7</ypos></pointitem>"
                             "<pointitem><xpos>8</xpos><ypos>9</ypos></pointitem></hotspot></hotspots>"));
    tree.node->shiftPositions(10, 5);

    // The values are checked in a fresh tree, which proves that the document holds the moved
    // geometry and not just the nodes.
    Tree again(tree.saved());
    const QList<RtvConfigObjectHotspotItem*>& hotspots = again.node->hotspots;
    QCOMPARE(hotspots.at(0)->pointItems.first()->xPos(), 90);
    QCOMPARE(hotspots.at(0)->pointItems.first()->yPos(), 45);
    QCOMPARE(hotspots.at(0)->polyItems.first()->polygons(), QStringList{QStringLiteral("(0,5)(10,5)(10,15)")});
    // 7 - 10 = -3 here; the second point goes from (8,9) to (-2,4).
    QCOMPARE(hotspots.at(1)->pointItems.at(0)->xPos(), -3);
    QCOMPARE(hotspots.at(1)->pointItems.at(1)->xPos(), -2);
    QCOMPARE(hotspots.at(1)->pointItems.at(1)->yPos(), 4);
}

// Supplies main() with a QCoreApplication, so the test needs no display. The moc include below is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHotspotNodes)
#include "tst_hotspotnodes.moc"
