// The image-processing nodes of a project: crop, levels, sharpening, masks with their polygons,
// individual and dewobble transforms, and guides. Properties are set and read by name, checked
// against the exact stored text and read again through a fresh tree over the saved document. Runs
// under a German locale, so that a decimal comma would show.
#include "NodeTestSupport.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>
#include <QMetaProperty>
#include <QPointer>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

// A parsed document whose document element is "imageprocessing", and the node over it.
using Tree = NodeTest::Tree<RtvConfigObjectImageProcessing>;
using NodeTest::childTags;
using NodeTest::stored;

// One item in every list, so that each node class can be reached.
const QString listsXml = QStringLiteral("<imageprocessing><guide/><masks><maskpoly/></masks>"
                                        "<transform><individualtransform/><dewobbletransform/></transform>"
                                        "</imageprocessing>");

// Finds the node for the path column of the data tables. Fixed children come straight from their
// pointers, list items are the first of their list, and an empty list or an unknown path gives
// null. The tree keeps ownership of the result.
TwConfigNode* nodeAt(RtvConfigObjectImageProcessing* ip, const QString& path)
{
    if (path == QLatin1String("imageprocessing"))
        return ip;
    if (path == QLatin1String("crop"))
        return ip->crop;
    if (path == QLatin1String("levels"))
        return ip->levels;
    if (path == QLatin1String("sharpen"))
        return ip->sharpen;
    if (path == QLatin1String("masks"))
        return ip->masks;
    if (path == QLatin1String("transform"))
        return ip->transform;
    if (path == QLatin1String("guide"))
        return ip->guides.value(0);
    // masks, like transform below, is used without a null check because building the tree creates
    // every fixed child, even for an empty document element.
    if (path == QLatin1String("maskpoly"))
        return ip->masks->maskPolys.value(0);
    if (path == QLatin1String("individualtransform"))
        return ip->transform->individualTransforms.value(0);
    if (path == QLatin1String("dewobbletransform"))
        return ip->transform->dewobbleTransforms.value(0);
    return nullptr;
}

} // namespace

// Slots ending in _data supply the rows for the slot with the same base name. The remaining slots
// each build the trees they need, so no test depends on what another one left behind.
class TestImageProcessingNodes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void buildAddsMissingFixedElements_data();
    void buildAddsMissingFixedElements();
    void fixedChildrenAndLists();
    void propertyRoundTrip_data();
    void propertyRoundTrip();
    void defaults_data();
    void defaults();
    void badText_data();
    void badText();
    void guideUnit_data();
    void guideUnit();
    void guideUnitWithoutKeyword();
    void guideList();
    void maskPolyList();
    void individualTransforms();
    void dewobbleTransforms();
    void removedLoadedItemIsNotLeaked();
    void rebuildKeepsGuides();
};

// Runs once before all tests. The process-wide locale has to be set before any number is written
// or read, otherwise the rows with decimals would not test what they are meant to.
void TestImageProcessingNodes::initTestCase()
{
    NodeTest::useGermanLocale();
    initProjectEnumTables();
}

// Building the node tree writes to the document: fixed elements that are absent are appended. Each
// row gives the XML before and the exact XML after loading.
void TestImageProcessingNodes::buildAddsMissingFixedElements_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty: all five in build order")
        << "<imageprocessing/>"
        << "<imageprocessing><crop/><levels/><sharpen/><masks/><transform/></imageprocessing>";
    // Elements that exist are used as they are, so loading a complete project adds no second crop
    // or masks.
    QTest::newRow("complete: unchanged")
        << "<imageprocessing><crop/><levels/><sharpen/><masks/><transform/></imageprocessing>"
        << "<imageprocessing><crop/><levels/><sharpen/><masks/><transform/></imageprocessing>";
    // An existing order is left alone, even with transform in front. The new element goes to the
    // very end, not between levels and masks where the build order would put it.
    QTest::newRow("sharpen missing: appended after the guide and unknown elements")
        << "<imageprocessing><transform/><guide><id>a</id></guide><crop/><extra>x</extra><levels/><masks/>"
           "</imageprocessing>"
        << "<imageprocessing><transform/><guide><id>a</id></guide><crop/><extra>x</extra><levels/><masks/>"
           "<sharpen/></imageprocessing>";
}

void TestImageProcessingNodes::buildAddsMissingFixedElements()
{
    QFETCH(QString, xml);
    QFETCH(QString, expected);
    // Constructing the tree is the whole action under test; no setter is called before the
    // document is saved.
    Tree tree(xml);
    QCOMPARE(tree.saved(), expected);
}

void TestImageProcessingNodes::fixedChildrenAndLists()
{
    Tree tree(QStringLiteral("<imageprocessing><guide><id>g1</id></guide><masks><maskpoly><id>m1</id></maskpoly>"
                             "<other/><maskpoly><id>m2</id></maskpoly></masks><guide><id>g2</id></guide>"
                             "<transform><dewobbletransform><row>1</row></dewobbletransform>"
                             "<individualtransform><column>3</column></individualtransform>"
                             "<individualtransform><column>4</column></individualtransform></transform>"
                             "</imageprocessing>"));
    RtvConfigObjectImageProcessing* ip = tree.node.get();

    // The fixed children are QObject children named after their tags, in build order.
    QStringList names;
    // children() lists direct children of any kind. The two loaded guides would turn up here if
    // they had been given the node as parent.
    for (QObject* child : ip->children())
        names << child->objectName();
    QCOMPARE(names, QString("crop levels sharpen masks transform").split(' '));
    QCOMPARE(ip->crop->parent(), ip);
    // QDomNode compares by identity, so this holds if the child works on the element in the
    // document itself and not on a copy.
    QCOMPARE(ip->crop->domNode(), ip->domNode().firstChildElement("crop"));
    QCOMPARE(ip->masks->domNode(), ip->domNode().firstChildElement("masks"));

    // Loaded list items, in document order, without a QObject parent.
    QCOMPARE(ip->guides.size(), 2);
    QCOMPARE(ip->guides.at(0)->id(), QStringLiteral("g1"));
    QCOMPARE(ip->guides.at(1)->id(), QStringLiteral("g2"));
    QCOMPARE(ip->guides.at(0)->parent(), nullptr);
    // The unknown element between the two polygons is skipped and does not end the list.
    QCOMPARE(ip->masks->maskPolys.size(), 2);
    QCOMPARE(ip->masks->maskPolys.at(1)->id(), QStringLiteral("m2"));
    QCOMPARE(ip->masks->maskPolys.at(0)->parent(), nullptr);
    // Both kinds of transform sit side by side in one element and are sorted into two lists by
    // their tag, whatever their order in the document.
    QCOMPARE(ip->transform->individualTransforms.size(), 2);
    QCOMPARE(ip->transform->individualTransforms.at(1)->column(), 4);
    QCOMPARE(ip->transform->dewobbleTransforms.size(), 1);
    QCOMPARE(ip->transform->dewobbleTransforms.at(0)->row(), 1);
}

// The columns are label, path for nodeAt(), property, value to set, child tag and expected text. A
// seventh value is given where the text cannot hold the number exactly; it is then the value
// expected on reading back.
void TestImageProcessingNodes::propertyRoundTrip_data()
{
    const auto row = NodeTest::roundTripTable();
    row("crop enable", "crop", "enable", true, "enable", "1");
    row("crop xpos", "crop", "xpos", 12, "xpos", "12");
    row("crop ypos negative", "crop", "ypos", -3, "ypos", "-3");
    row("crop width", "crop", "width", 1024, "width", "1024");
    row("crop height", "crop", "height", 768, "height", "768");
    row("crop bgColor opaque", "crop", "bgColor", QColor(255, 0, 0), "bgcolor", "#ff0000");
    // An opaque colour is stored as the plain hex form, as in the row above. With transparency the
    // alpha follows after a comma as a decimal number, here 128.
    row("crop bgColor with alpha", "crop", "bgColor", QColor(255, 0, 0, 128), "bgcolor", "#ff0000,128");
    row("crop bgTransparent", "crop", "bgTransparent", true, "bgtransparent", "1");
    row("crop orientation kept in degrees", "crop", "orientation", 270, "orientation", "270");
    row("levels enable", "levels", "enable", true, "enable", "1");
    row("levels blackPoint", "levels", "blackPoint", 10, "blackpoint", "10");
    row("levels gamma float", "levels", "gamma", 1.25f, "gamma", "1.25");
    // Fractions are stored with six significant digits, so 2.7182818 becomes 2.71828 and reads
    // back as the shorter number.
    row("levels gamma six digits", "levels", "gamma", 2.7182818f, "gamma", "2.71828", 2.71828f);
    row("levels whitePoint", "levels", "whitePoint", 240, "whitepoint", "240");
    row("levels neutral red", "levels", "neutralColorRed", 0.4f, "neutralcolorred", "0.4");
    row("levels neutral green", "levels", "neutralColorGreen", 1.5f, "neutralcolorgreen", "1.5");
    row("levels neutral blue", "levels", "neutralColorBlue", 0.875f, "neutralcolorblue", "0.875");
    // Switching off writes "0" and does not drop the element.
    row("sharpen enable off", "sharpen", "enable", false, "enable", "0");
    row("sharpen amount whole", "sharpen", "amount", 60.0, "amount", "60");
    // Small numbers go to exponent notation with at least two exponent digits, hence 1e-07 for
    // 1e-7.
    row("sharpen threshold tiny", "sharpen", "threshold", 1e-7, "threshold", "1e-07");
    row("sharpen radius", "sharpen", "radius", 1.5, "radius", "1.5");
    row("sharpen radius rounded", "sharpen", "radius", 1.23456789, "radius", "1.23457", 1.23457);
    row("masks enable", "masks", "enable", true, "enable", "1");
    row("masks feather", "masks", "feather", 25, "feather", "25");
    // Alpha 0 has to be written out: without the part after the comma the text would read as
    // opaque black.
    row("masks color transparent black", "masks", "color", QColor(0, 0, 0, 0), "color", "#000000,0");
    row("masks maskTop", "masks", "maskTop", true, "masktop", "1");
    row("masks maskBottom", "masks", "maskBottom", true, "maskbottom", "1");
    row("masks maskLeft", "masks", "maskLeft", true, "maskleft", "1");
    row("masks maskRight", "masks", "maskRight", true, "maskright", "1");
    row("maskpoly id", "maskpoly", "id", QStringLiteral("{1b2c}"), "id", "{1b2c}");
    row("maskpoly column", "maskpoly", "column", 7, "column", "7");
    row("maskpoly row", "maskpoly", "row", 2, "row", "2");
    row("maskpoly state", "maskpoly", "state", 1, "state", "1");
    row("maskpoly reuseColumn", "maskpoly", "reuseColumn", true, "reusecolumn", "1");
    row("maskpoly reuseRow", "maskpoly", "reuseRow", true, "reuserow", "1");
    row("maskpoly reuseState", "maskpoly", "reuseState", true, "reusestate", "1");
    // A mask polygon is one string in one element, unlike the polygons of a hotspot item, which
    // form a list.
    row("maskpoly polygon", "maskpoly", "polygon", QStringLiteral("(10,20)(30,20)(30,40)"), "polygon",
        "(10,20)(30,20)(30,40)");
    row("transform enable", "transform", "enable", true, "enable", "1");
    row("individual column", "individualtransform", "column", 3, "column", "3");
    row("individual row", "individualtransform", "row", 1, "row", "1");
    row("individual state", "individualtransform", "state", 2, "state", "2");
    row("individual offX", "individualtransform", "offX", -15, "offx", "-15");
    row("individual offY", "individualtransform", "offY", 9, "offy", "9");
    row("dewobble row", "dewobbletransform", "row", 4, "row", "4");
    row("dewobble state", "dewobbletransform", "state", 1, "state", "1");
    row("dewobble anchorImage", "dewobbletransform", "anchorImage", 11, "anchorimage", "11");
    row("dewobble majorOffX", "dewobbletransform", "majorOffX", -7, "majoroffx", "-7");
    row("dewobble majorOffY", "dewobbletransform", "majorOffY", 8, "majoroffy", "8");
    row("dewobble minorOffX", "dewobbletransform", "minorOffX", 3, "minoroffx", "3");
    row("dewobble minorOffY", "dewobbletransform", "minorOffY", -4, "minoroffy", "-4");
    row("dewobble rowOffX", "dewobbletransform", "rowOffX", 5, "rowoffx", "5");
    row("dewobble rowOffY", "dewobbletransform", "rowOffY", 6, "rowoffy", "6");
    row("guide id", "guide", "id", QStringLiteral("guide-1"), "id", "guide-1");
    row("guide position", "guide", "position", 12.5, "position", "12.5");
    // Six digits are too few for 1234567: it is stored as 1.23457e+06 and comes back as 1234570,
    // three more than was set.
    row("guide position large", "guide", "position", 1234567.0, "position", "1.23457e+06", 1234570.0);
    // The stored "0" matters here, because a guide without this element reads as horizontal.
    row("guide horizontal off", "guide", "horizontal", false, "horizontal", "0");
    row("guide mirrored", "guide", "mirrored", true, "mirrored", "1");
    row("guide locked", "guide", "locked", true, "locked", "1");
    row("guide unit percent", "guide", "unit", 1, "unit", "percent");
    row("guide unit pixels", "guide", "unit", 0, "unit", "pixels");
}

void TestImageProcessingNodes::propertyRoundTrip()
{
    NodeTest::checkPropertyRoundTrip<RtvConfigObjectImageProcessing>(listsXml, nodeAt);
}

// In listsXml the nodes have no value elements, so each row states what a property reads when its
// element is absent.
void TestImageProcessingNodes::defaults_data()
{
    const auto row = NodeTest::defaultsTable();
    row("crop", "enable", false);
    row("crop", "xpos", 0);
    row("crop", "ypos", 0);
    row("crop", "width", 0);
    row("crop", "height", 0);
    // An absent background colour reads opaque white; an invalid QColor results just from text
    // that cannot be parsed, see badText_data().
    row("crop", "bgColor", QColor(255, 255, 255));
    row("crop", "bgTransparent", false);
    row("crop", "orientation", 0);
    row("levels", "enable", false);
    row("levels", "blackPoint", 0);
    // The defaults of levels are not all zero: gamma and the three neutral colours are 1 and the
    // white point is 255. The f suffix keeps the expected value a float like the property.
    row("levels", "gamma", 1.0f);
    row("levels", "whitePoint", 255);
    row("levels", "neutralColorRed", 1.0f);
    row("levels", "neutralColorGreen", 1.0f);
    row("levels", "neutralColorBlue", 1.0f);
    row("sharpen", "enable", false);
    // Amount and radius also have defaults other than 0, so a node that answered 0 for an absent
    // element would fail here.
    row("sharpen", "amount", 60.0);
    row("sharpen", "threshold", 0.0);
    row("sharpen", "radius", 1.2);
    row("masks", "enable", false);
    row("masks", "feather", 0);
    row("masks", "color", QColor(255, 255, 255));
    row("masks", "maskTop", false);
    row("masks", "maskBottom", false);
    row("masks", "maskLeft", false);
    row("masks", "maskRight", false);
    row("maskpoly", "id", QString());
    row("maskpoly", "column", 0);
    row("maskpoly", "reuseColumn", false);
    row("maskpoly", "reuseRow", false);
    row("maskpoly", "reuseState", false);
    row("maskpoly", "polygon", QString());
    row("transform", "enable", false);
    row("individualtransform", "offX", 0);
    row("dewobbletransform", "anchorImage", 0);
    row("dewobbletransform", "rowOffY", 0);
    row("guide", "id", QString());
    row("guide", "position", 0.0);
    // The one boolean in this table that defaults to true.
    row("guide", "horizontal", true);
    row("guide", "mirrored", false);
    row("guide", "locked", false);
    row("guide", "unit", 0);
}

void TestImageProcessingNodes::defaults()
{
    NodeTest::checkDefault<RtvConfigObjectImageProcessing>(listsXml, nodeAt);
}

// The rows separate two cases. An empty element counts as absent and reads the default, while text
// that cannot be parsed reads 0, off or an invalid colour. For gamma the first gives 1 and the
// second 0.
void TestImageProcessingNodes::badText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("empty gamma reads the default") << "levels" << "<gamma></gamma>" << QByteArray("gamma")
                                                   << QVariant(1.0f);
    QTest::newRow("gamma as text reads 0") << "levels" << "<gamma>hell</gamma>" << QByteArray("gamma")
                                           << QVariant(0.0f);
    // Numbers in the document use a point. Parsing by the German locale would accept this text as
    // 1.25, so the expected 0 shows that the locale is not consulted.
    QTest::newRow("gamma with a decimal comma reads 0") << "levels" << "<gamma>1,25</gamma>" << QByteArray("gamma")
                                                        << QVariant(0.0f);
    // "inf" can be parsed as a floating-point number, so it has to be rejected on its own;
    // otherwise an infinite radius would reach the code that uses it.
    QTest::newRow("radius infinite reads 0") << "sharpen" << "<radius>inf</radius>" << QByteArray("radius")
                                             << QVariant(0.0);
    QTest::newRow("radius with exponent") << "sharpen" << "<radius>2.5e-1</radius>" << QByteArray("radius")
                                          << QVariant(0.25);
    QTest::newRow("empty whitepoint reads the default") << "levels" << "<whitepoint/>" << QByteArray("whitePoint")
                                                        << QVariant(255);
    // The number is above 2147483647, the largest int. It reads 0 and neither wraps round nor
    // falls back to the default of 255.
    QTest::newRow("whitepoint beyond int reads 0") << "levels" << "<whitepoint>99999999999</whitepoint>"
                                                   << QByteArray("whitePoint") << QVariant(0);
    // A fraction is not cut down to 12; the whole text is refused.
    QTest::newRow("crop width with a fraction reads 0") << "crop" << "<width>12.5</width>" << QByteArray("width")
                                                        << QVariant(0);
    QTest::newRow("bgcolor unparsable is invalid") << "crop" << "<bgcolor>bluish</bgcolor>"
                                                   << QByteArray("bgColor") << QVariant(QColor());
    QTest::newRow("bgcolor named colour") << "crop" << "<bgcolor>red</bgcolor>" << QByteArray("bgColor")
                                          << QVariant(QColor(255, 0, 0));
    // Just the alpha part is faulty, so the red is kept and the alpha becomes 0, which makes the
    // colour fully transparent.
    QTest::newRow("bgcolor alpha unparsable reads 0") << "crop" << "<bgcolor>#ff0000,x</bgcolor>"
                                                      << QByteArray("bgColor") << QVariant(QColor(255, 0, 0, 0));
    QTest::newRow("empty mask color reads white") << "masks" << "<color></color>" << QByteArray("color")
                                                  << QVariant(QColor(255, 255, 255));
    QTest::newRow("enable any non-zero is on") << "crop" << "<enable>7</enable>" << QByteArray("enable")
                                               << QVariant(true);
    QTest::newRow("enable as text is off") << "crop" << "<enable>yes</enable>" << QByteArray("enable")
                                           << QVariant(false);
    // Empty text gives the default of true here, while unreadable text such as "yes" in the row
    // before reads as off.
    QTest::newRow("empty horizontal reads the default") << "guide" << "<horizontal/>" << QByteArray("horizontal")
                                                        << QVariant(true);
    QTest::newRow("unit unknown keyword falls back") << "guide" << "<unit>inch</unit>" << QByteArray("unit")
                                                     << QVariant(0);
    // 1 is the number for percent in the program, but a digit in the document is not a keyword, so
    // the unit falls back to 0, pixels.
    QTest::newRow("unit as a number falls back") << "guide" << "<unit>1</unit>" << QByteArray("unit")
                                                 << QVariant(0);
    QTest::newRow("unit keyword is case-sensitive") << "guide" << "<unit>Percent</unit>" << QByteArray("unit")
                                                    << QVariant(0);
}

void TestImageProcessingNodes::badText()
{
    QFETCH(QString, path);
    QFETCH(QString, element);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);

    const QString xml = path == QLatin1String("guide")
                            ? "<imageprocessing><guide>" + element + "</guide></imageprocessing>"
                            : "<imageprocessing><" + path + ">" + element + "</" + path + "></imageprocessing>";
    Tree tree(xml);
    // Taken after the tree is built, because loading itself adds the absent fixed elements and
    // would otherwise count as a change.
    const QString before = tree.saved();
    TwConfigNode* node = nodeAt(tree.node.get(), path);
    // QVERIFY leaves the test when the path finds no node, before the null pointer is used.
    QVERIFY(node);
    // The property is read by name through the meta-object. A misspelt name yields an invalid
    // QVariant and fails the comparison.
    QCOMPARE(node->property(property), expected);
    // Reading keeps the text as it was.
    QCOMPARE(tree.saved(), before);
}

// The values have to be 0 and 1, since guideUnit() reaches the other unit by computing 1 - value.
void TestImageProcessingNodes::guideUnit_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("keyword");
    QTest::newRow("pixels") << 0 << "pixels";
    QTest::newRow("percent") << 1 << "percent";
}

void TestImageProcessingNodes::guideUnit()
{
    QFETCH(int, value);
    QFETCH(QString, keyword);

    Tree tree(QStringLiteral("<imageprocessing><guide><unit>") + keyword + "</unit></guide></imageprocessing>");
    RtvConfigObjectGuide* guide = tree.node->guides.first();
    QCOMPARE(guide->unit(), value);

    // Writing the other value and back again stores keywords, never numbers.
    guide->setUnit(1 - value);
    // In the "percent" row the unit goes from 1 to 0 and back to 1. The text for the other unit is
    // looked up in the keyword table, so the row needs no third column.
    QCOMPARE(stored(guide, "unit"), guideUnitKeys.value(1 - value));
    guide->setUnit(value);
    QCOMPARE(stored(guide, "unit"), keyword);
}

// A number without a keyword is handled in two ways, depending on whether the guide already has a
// "unit" element.
void TestImageProcessingNodes::guideUnitWithoutKeyword()
{
    // On a guide without "unit", a value without a keyword creates nothing.
    Tree tree(QStringLiteral("<imageprocessing><guide/></imageprocessing>"));
    RtvConfigObjectGuide* guide = tree.node->guides.first();
    guide->setUnit(5);
    // stored() reports an absent element as "(missing)", which keeps this case apart from the
    // emptied element further down.
    QCOMPARE(stored(guide, "unit"), QStringLiteral("(missing)"));
    QCOMPARE(guide->unit(), 0);

    // An existing one is emptied, and then reads the fallback.
    guide->setUnit(1);
    // Like 5 above, -1 has no keyword. This time the element exists, so its text is cleared and
    // the element stays.
    guide->setUnit(-1);
    QCOMPARE(stored(guide, "unit"), QString());
    QCOMPARE(guide->unit(), 0);
}

void TestImageProcessingNodes::guideList()
{
    Tree tree(QStringLiteral("<imageprocessing><guide><id>a</id></guide><crop/><levels/><sharpen/><masks/>"
                             "<transform/></imageprocessing>"));
    RtvConfigObjectImageProcessing* ip = tree.node.get();

    // addGuide leaves the id empty and appends the element as the last child.
    RtvConfigObjectGuide* added = ip->addGuide();
    // A guide from addGuide() becomes a child of the node, whereas a loaded one has no parent.
    // Both kinds stand in the same list.
    QCOMPARE(added->parent(), ip);
    QCOMPARE(added->id(), QString());
    QCOMPARE(ip->guides.size(), 2);
    QCOMPARE(ip->guides.last(), added);
    QCOMPARE(childTags(ip->domNode()).last(), QStringLiteral("guide"));
    // The id is set after the guide has joined the list, and guide() still finds it by that id, so
    // the lookup has to go by the current ids.
    added->setId(QStringLiteral("b"));
    added->setPosition(33.3);

    QCOMPARE(ip->guide(QStringLiteral("a")), ip->guides.first());
    QCOMPARE(ip->guide(QStringLiteral("b")), added);
    QCOMPARE(ip->guide(QStringLiteral("c")), nullptr);
    // A guide without an id is found by the empty id: the first one that has none.
    RtvConfigObjectGuide* anonymous = ip->addGuide();
    // Guide a has an id and the added one got "b", so the newest guide is the first with an empty
    // id. Code that looks up an id which may be empty can thus get an unrelated guide.
    QCOMPARE(ip->guide(QString()), anonymous);

    // Removal detaches the element but leaves the node usable.
    ip->removeGuide(added);
    // Three guides were in the list: a, b and the one without an id.
    QCOMPARE(ip->guides.size(), 2);
    QCOMPARE(ip->guide(QStringLiteral("b")), nullptr);
    QVERIFY(!tree.saved().contains(QStringLiteral("<id>b</id>")));
    // The node still holds its element after the element has left the document, so the values set
    // earlier can be read.
    QCOMPARE(added->position(), 33.3);
    // The parent is unchanged, so the removed guide is freed together with the image-processing
    // node and the caller must not expect it to vanish at once.
    QCOMPARE(added->parent(), ip);

    // Removing it again, a null pointer or a guide of another tree changes nothing.
    Tree other(QStringLiteral("<imageprocessing><guide><id>x</id></guide></imageprocessing>"));
    const QString before = tree.saved();
    ip->removeGuide(added);
    ip->removeGuide(nullptr);
    // Being a guide is not enough: it has to be in this node's own list. Without that check its
    // element would be taken out of the other tree's document.
    ip->removeGuide(other.node->guides.first());
    QCOMPARE(tree.saved(), before);
    QCOMPARE(ip->guides.size(), 2);
    QCOMPARE(other.node->guides.size(), 1);
    QVERIFY(other.saved().contains(QStringLiteral("<id>x</id>")));
}

// Runs one loaded and one added polygon through lookup, removal and saving. As with guides, the
// added one is a child of the masks node and the loaded one has no parent.
void TestImageProcessingNodes::maskPolyList()
{
    Tree tree(QStringLiteral("<imageprocessing><masks><enable>1</enable><maskpoly><id>p1</id></maskpoly>"
                             "</masks></imageprocessing>"));
    RtvConfigObjectMasks* masks = tree.node->masks;
    RtvConfigObjectMaskPoly* loaded = masks->maskPolys.first();

    RtvConfigObjectMaskPoly* added = masks->addMaskPoly();
    QCOMPARE(added->parent(), masks);
    added->setId(QStringLiteral("p2"));
    added->setPolygon(QStringLiteral("(1,2)(3,4)(5,6)"));
    // The new element goes after what the masks element already holds, so the enable setting stays
    // in front.
    QCOMPARE(childTags(masks->domNode()), QString("enable maskpoly maskpoly").split(' '));

    QCOMPARE(masks->maskPoly(QStringLiteral("p1")), loaded);
    QCOMPARE(masks->maskPoly(QStringLiteral("p2")), added);
    // Ids are matched with their case: "P2" does not find "p2".
    QCOMPARE(masks->maskPoly(QStringLiteral("P2")), nullptr);

    // The loaded polygon is the first list entry; after its removal the added one moves up to
    // index 0.
    masks->removeMaskPoly(loaded);
    QCOMPARE(masks->maskPolys, QList<RtvConfigObjectMaskPoly*>{added});
    QCOMPARE(childTags(masks->domNode()), QString("enable maskpoly").split(' '));
    QCOMPARE(masks->maskPoly(QStringLiteral("p1")), nullptr);

    // Read again from the saved document.
    Tree again(tree.saved());
    // A fresh tree over the saved text finds one polygon, so the removed element did not stay
    // behind in the document.
    QCOMPARE(again.node->masks->maskPolys.size(), 1);
    QCOMPARE(again.node->masks->maskPolys.first()->polygon(), QStringLiteral("(1,2)(3,4)(5,6)"));
}

// An individual transform is identified by row, column and state, in that argument order. All
// three have to match.
void TestImageProcessingNodes::individualTransforms()
{
    Tree tree(QStringLiteral("<imageprocessing><transform><individualtransform><column>3</column>"
                             "<state>0</state><offx>4</offx></individualtransform></transform></imageprocessing>"));
    RtvConfigObjectTransform* transform = tree.node->transform;
    RtvConfigObjectTransformIndividual* loaded = transform->individualTransforms.first();

    // A missing row reads 0 and matches.
    QCOMPARE(transform->individualTransform(0, 3, 0), loaded);
    // Row and column match, but the stored state is 0 and not 1.
    QCOMPARE(transform->individualTransform(0, 3, 1), nullptr);

    // Row, column and state are written straight away and in this order, including the 0 for the
    // state, which would read the same if it were left out.
    RtvConfigObjectTransformIndividual* added = transform->addIndividualTransform(2, 5, 0);
    QCOMPARE(added->parent(), transform);
    QCOMPARE(childTags(added->domNode()), QString("row column state").split(' '));
    QCOMPARE(stored(added, "row"), QStringLiteral("2"));
    QCOMPARE(stored(added, "column"), QStringLiteral("5"));
    QCOMPARE(stored(added, "state"), QStringLiteral("0"));
    QCOMPARE(transform->individualTransform(2, 5, 0), added);
    // Swapping row and column must not match; with equal numbers such a mix-up would go unnoticed.
    QCOMPARE(transform->individualTransform(5, 2, 0), nullptr);

    // With two matching items the first in list order wins.
    RtvConfigObjectTransformIndividual* duplicate = transform->addIndividualTransform(2, 5, 0);
    // Adding does not look for an existing item with the same key, so duplicates are possible and
    // the later one stays hidden behind the first. Code that wants one item per image has to look
    // it up before adding.
    QCOMPARE(transform->individualTransform(2, 5, 0), added);
    transform->removeIndividualTransform(added);
    QCOMPARE(transform->individualTransform(2, 5, 0), duplicate);
    // What remains is the loaded item and the duplicate. The transform element has no other
    // children, so its child count is 2 as well.
    QCOMPARE(transform->individualTransforms.size(), 2);
    QCOMPARE(transform->domNode().childNodes().count(), 2);
}

// A dewobble transform applies to a whole row: its key is row and state, with no column.
void TestImageProcessingNodes::dewobbleTransforms()
{
    Tree tree(QStringLiteral("<imageprocessing><transform><enable>1</enable></transform></imageprocessing>"));
    RtvConfigObjectTransform* transform = tree.node->transform;
    QVERIFY(transform->dewobbleTransforms.isEmpty());

    RtvConfigObjectTransformDewobble* first = transform->addDewobbleTransform(1, 2);
    QCOMPARE(childTags(first->domNode()), QString("row state").split(' '));
    first->setRowOffX(-12);
    // Zero for both is a valid key. As absent values also read 0, such a lookup would match an
    // item that has neither element.
    RtvConfigObjectTransformDewobble* second = transform->addDewobbleTransform(0, 0);
    QCOMPARE(transform->dewobbleTransform(1, 2), first);
    QCOMPARE(transform->dewobbleTransform(0, 0), second);
    // The arguments are swapped here: the stored item has row 1 and state 2.
    QCOMPARE(transform->dewobbleTransform(2, 1), nullptr);
    // The two lists are kept apart.
    QCOMPARE(transform->individualTransform(1, 0, 2), nullptr);

    transform->removeDewobbleTransform(second);
    QCOMPARE(transform->dewobbleTransform(0, 0), nullptr);
    // The first transform stays and so does the enable element, which stood there before any
    // transform was added.
    QCOMPARE(childTags(transform->domNode()), QString("enable dewobbletransform").split(' '));

    Tree again(tree.saved());
    QCOMPARE(again.node->transform->dewobbleTransforms.size(), 1);
    // Finding the item in a fresh tree by its key shows that row, state and offset all reached the
    // saved document.
    QCOMPARE(again.node->transform->dewobbleTransform(1, 2)->rowOffX(), -12);
}

void TestImageProcessingNodes::removedLoadedItemIsNotLeaked()
{
    // A loaded item has no QObject parent. Once removed it is no longer in any list, so it must be
    // freed with its list node; the leak checker of the sanitiser build catches it otherwise.
    QPointer<RtvConfigObjectGuide> guide;
    QPointer<RtvConfigObjectMaskPoly> maskPoly;
    QPointer<RtvConfigObjectTransformIndividual> individual;
    QPointer<RtvConfigObjectTransformDewobble> dewobble;
    {
        // The inner block ends the life of the tree before the pointers are checked. A QPointer
        // becomes null when its object is destroyed, which makes the deletion visible without
        // touching freed memory.
        Tree tree(listsXml);
        RtvConfigObjectImageProcessing* ip = tree.node.get();
        guide = ip->guides.first();
        maskPoly = ip->masks->maskPolys.first();
        individual = ip->transform->individualTransforms.first();
        dewobble = ip->transform->dewobbleTransforms.first();
        // Removal takes the item out of its list and its element out of the document but does not
        // delete the node; the check below relies on that.
        ip->removeGuide(guide);
        ip->masks->removeMaskPoly(maskPoly);
        ip->transform->removeIndividualTransform(individual);
        ip->transform->removeDewobbleTransform(dewobble);
        // Still usable after removal; its element is no longer in the document.
        QVERIFY(guide && maskPoly && individual && dewobble);
        // Writes into the detached element. The text must not turn up in the saved document, which
        // would mean that the element was still attached.
        guide->setId(QStringLiteral("gone"));
        QVERIFY(!tree.saved().contains(QStringLiteral("gone")));
        // masks and transform come first because they were in the loaded text; crop, levels and
        // sharpen were appended when the tree was built.
        QCOMPARE(tree.saved(),
                 QStringLiteral("<imageprocessing><masks/><transform/><crop/><levels/><sharpen/></imageprocessing>"));
    }
    // The four pointers were still set inside the block, so the items are freed with the tree and
    // not at the moment of removal.
    QVERIFY(!guide);
    QVERIFY(!maskPoly);
    QVERIFY(!individual);
    QVERIFY(!dewobble);
}

// rebuild() makes the fixed children anew from the document and keeps the guides. The guide list
// holds a loaded and an added guide, since the two are owned differently.
void TestImageProcessingNodes::rebuildKeepsGuides()
{
    Tree tree(QStringLiteral("<imageprocessing><crop><width>5</width></crop><guide><id>a</id></guide>"
                             "<masks><maskpoly><id>m</id></maskpoly></masks></imageprocessing>"));
    RtvConfigObjectImageProcessing* ip = tree.node.get();
    RtvConfigObjectGuide* added = ip->addGuide();
    // This polygon is known to the masks node that rebuild() replaces. It can be in the new list
    // just because its element and id are already in the document.
    ip->masks->addMaskPoly()->setId(QStringLiteral("n"));
    // A copy of the pointers, so the comparison below checks that the very same guide objects are
    // kept and not equal new ones.
    const QList<RtvConfigObjectGuide*> guides = ip->guides;
    const QString before = tree.saved();

    ip->rebuild();

    // The same guides, the same document, and one fresh node per fixed element.
    QCOMPARE(ip->guides, guides);
    QCOMPARE(tree.saved(), before);
    // crop is read through ip again, because a pointer fetched before rebuild() would refer to the
    // replaced node.
    QCOMPARE(ip->crop->width(), 5);
    QCOMPARE(ip->masks->maskPolys.size(), 2);
    QCOMPARE(ip->masks->maskPolys.at(1)->id(), QStringLiteral("n"));
    // findChildren() counts all nodes of the type below ip, so 1 means that the replaced crop is
    // no longer a child and the nodes do not pile up with each rebuild.
    QCOMPARE(ip->findChildren<RtvConfigObjectCrop*>().size(), 1);
    QCOMPARE(ip->findChildren<RtvConfigObjectMasks*>().size(), 1);
    // Lookup by object name must lead to the new node, the same one the member points to.
    QCOMPARE(ip->findChild<RtvConfigObjectMasks*>(QStringLiteral("masks")), ip->masks);
    // The added guide is a child of ip just like the fixed nodes, so replacing those must not
    // clear all children.
    QCOMPARE(added->parent(), ip);
}

// A QCoreApplication is enough, as the nodes and QColor need no window system. This source file
// builds its own test program, with the moc output included below for the class defined here.
QTEST_GUILESS_MAIN(TestImageProcessingNodes)
#include "tst_imageprocessingnodes.moc"
