// The Flash skin XML: exact texts for the element kinds, the escaping of every text taken from
// the skin, the assets handed to the asset list (embedded or external), markers with clones and
// the text parser.
#include "spindora/core/tests/NodeTestSupport.h"
#include "spindora/outputbase/SkinTextParser.h"
#include "spindora/outputbase/SwfAssetList.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinFlashXmlWriter.h"
#include "spindora/skin/tests/SkinTestSupport.h"

#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The common attributes of an element at (x, y), anchor 0, with the given size and id and every
// other field at its default.
QString common(int x, int y, int width, int height, const QString& id, bool hand = false)
{
    // Each arg() fills the lowest-numbered marker still in the text. The id goes in before the
    // hand cursor value, so an id holding a marker such as %1 would take that value in its place;
    // ids passed here must be free of markers. The text ends in a blank because callers append the
    // type attribute straight after it.
    return QStringLiteral("x=\"%1\" y=\"%2\" anchor=\"0\" width=\"%3\" height=\"%4\" id=\"%5\" visible=\"1\" "
                          "alpha=\"1\" angle=\"0\" scalex=\"1\" scaley=\"1\" center=\"4\" handcursor=\"%6\" ")
        .arg(x)
        .arg(y)
        .arg(width)
        .arg(height)
        .arg(id)
        .arg(hand ? 1 : 0);
}

// Shows two things in one result: the capitals prove that the parser ran, and the three markup
// characters it adds prove that its output is escaped afterwards. A writer that escaped before
// parsing would leave them raw in the attribute.
class UpperParser : public SkinTextParser {
public:
    QString parse(const QString& text) override { return text.toUpper() + QStringLiteral(" <&>"); }
};

// The whole text must be XML that a reader takes without complaint.
bool wellFormed(const QString& xml, QString* error)
{
    QXmlStreamReader reader(xml);
    // atEnd() also turns true once an error is met, so broken text ends the loop too. error must
    // point to a string: it is written in both cases and comes out empty when the text was read
    // through without an error.
    while (!reader.atEnd())
        reader.readNext();
    *error = reader.errorString();
    return !reader.hasError();
}

} // namespace

// QtTest runs the private slots in the order declared here, initTestCase() first, and calls
// borderRadius() once for each row of borderRadius_data(). The tests build their own Skin and
// writer, so none depends on what an earlier one left behind; what they share is the process-wide
// setup of initTestCase().
class TestSkinFlashXml : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void emptySkin();
    void exactElements();
    void kindsAndTypes();
    void borderRadius_data();
    void borderRadius();
    void actionsAndModifiers();
    void escaping();
    void textParser();
    void notInFlash();
    void markerClones();
    void markersThatCloneEachOtherEnd();
    void noAssetList();
    void embeddedAssets();
    void externalAssets();
    void kitchenSinkIsXml();
};

void TestSkinFlashXml::initTestCase()
{
    // Sends QStandardPaths to its separate test folders, so files looked up there are not the
    // user's own. The expected texts further down have a decimal point, as in 0.5 and -45.25,
    // which the writer must produce even where the current locale uses a comma.
    QStandardPaths::setTestModeEnabled(true);
    NodeTest::useGermanLocale();
}

void TestSkinFlashXml::emptySkin()
{
    Skin skin;
    SkinFlashXmlWriter writer(nullptr);
    QCOMPARE(writer.skinXml(&skin),
             QStringLiteral("<skin marginleft=\"0\" marginright=\"0\" margintop=\"0\" marginbottom=\"0\" ></skin>"));
    // Four different margins, one of them negative, so that two swapped attributes would show. The
    // output order is left, right, top, bottom, unlike the order of the setters. The same writer
    // is used again, which holds skinXml() to reading the skin anew on each call.
    skin.setMarginLeft(1);
    skin.setMarginTop(2);
    skin.setMarginRight(3);
    skin.setMarginBottom(-4);
    QCOMPARE(writer.skinXml(&skin),
             QStringLiteral("<skin marginleft=\"1\" marginright=\"3\" margintop=\"2\" marginbottom=\"-4\" ></skin>"));
}

void TestSkinFlashXml::exactElements()
{
    Skin skin;
    auto* rectangle = SkinTest::addElement<SkinElementRectangle>(skin, skin.rootElement(), QStringLiteral("r"));
    rectangle->setX(5);
    rectangle->setY(6);
    auto* group = SkinTest::addElement<SkinElement>(skin, skin.rootElement(), QStringLiteral("g"));
    // The common attributes other than the size all leave their defaults here, so one that is left
    // out or taken from the wrong field shows. The fractions 0.5, -45.25 and 0.125 are exact in
    // binary, so no rounding enters their texts.
    group->setAnchor(8);
    group->setX(-10);
    group->setY(-20);
    group->setAlpha(0.5f);
    group->setAngle(-45.25f);
    group->setScaleX(2);
    group->setScaleY(0.125f);
    group->setCenter(0);
    group->setVisible(false);
    group->setHandCursor(true);
    // A child of the group, not of the root: its complete element has to stand between the group's
    // opening line and the group's closing tag.
    auto* text = SkinTest::addElement<SkinElementText>(skin, group, QStringLiteral("t"));
    text->setText(QStringLiteral("Hi"));
    text->setTextColor(QColor(0x12, 0x34, 0x56));
    // Colour and opacity go out apart, the colour as six hex digits and the alpha as a fraction:
    // 128 of 255 is written 0.501961.
    text->setBackgroundColor(QColor(255, 0, 0, 128));
    text->setBorderWidth(2);
    // Together with border width 2 this is written as 2 x 5 - 2 = 8, not as the 5 set here.
    // borderRadius() covers the limits of that conversion.
    text->setBorderRadius(5);
    text->setWordWrap(true);
    text->setWidth(50);
    text->setHeight(10);
    skin.prepareCodeIds();

    SkinFlashXmlWriter writer(nullptr);
    const QString expected =
        QStringLiteral("<skin marginleft=\"0\" marginright=\"0\" margintop=\"0\" marginbottom=\"0\" >")
        + QStringLiteral("<element ") + common(5, 6, 100, 20, QStringLiteral("r"))
        + QStringLiteral("type=\"rectangle\" bordercolor=\"0x000000\" borderalpha=\"1\" backgroundcolor=\"0xffffff\" "
                         "backgroundalpha=\"1\" backgroundvisible=\"1\" borderwidth=\"1\" borderradius=\"0\" >\n"
                         "</element>\n")
        + QStringLiteral("<element x=\"-10\" y=\"-20\" anchor=\"8\" width=\"5\" height=\"5\" id=\"g\" visible=\"0\" "
                         "alpha=\"0.5\" angle=\"-45.25\" scalex=\"2\" scaley=\"0.125\" center=\"0\" handcursor=\"1\" "
                         "type=\"\" >\n")
        + QStringLiteral("<element ") + common(0, 0, 50, 10, QStringLiteral("t"))
        + QStringLiteral("type=\"text\" text=\"Hi\" align=\"1\" color=\"0x123456\" bordercolor=\"0x000000\" "
                         "borderalpha=\"1\" backgroundcolor=\"0xff0000\" backgroundalpha=\"0.501961\" "
                         "backgroundvisible=\"1\" borderwidth=\"2\" borderradius=\"8\" wordwrap=\"1\" scrollbar=\"0\" "
                         "autosize=\"0\" >\n</element>\n</element>\n</skin>");
    QCOMPARE(writer.skinXml(&skin), expected);
}

void TestSkinFlashXml::kindsAndTypes()
{
    Skin skin;
    SkinElement* root = skin.rootElement();
    SkinTest::addElement<SkinElementResizable>(skin, root, QStringLiteral("resizable"));
    SkinTest::addElement<SkinElementSvg>(skin, root, QStringLiteral("svg"));
    auto* container = SkinTest::addElement<SkinElementContainer>(skin, root, QStringLiteral("container"));
    container->setMask(true);
    auto* hotspot = SkinTest::addElement<SkinElementHotspot>(skin, root, QStringLiteral("hotspot"));
    hotspot->setDistort(true);
    hotspot->setDistortDistance(1234.5f);
    auto* swf = SkinTest::addElement<SkinElementSwf>(skin, root, QStringLiteral("swf"));
    swf->setUnloadOnHide(false);
    auto* external = SkinTest::addElement<SkinElementExternal>(skin, root, QStringLiteral("external"));
    external->setUrl(QStringLiteral("movie.swf"));
    auto* marker = SkinTest::addElement<SkinElementMarker>(skin, root, QStringLiteral("marker"));
    marker->setNodeId(QStringLiteral("n1"));
    SkinTest::addElement<SkinElementImage>(skin, root, QStringLiteral("image"));
    SkinTest::addElement<SkinElementButton>(skin, root, QStringLiteral("button"));
    skin.prepareCodeIds();

    SkinFlashXmlWriter writer(nullptr);
    // The opening tag of an element ends its line, so cutting at newlines gives one entry per tag.
    // The first element shares its line with the skin's own tag; the lambda drops everything
    // before handcursor, so that makes no difference.
    const QStringList lines = writer.skinXml(&skin).split(QLatin1Char('\n'));
    const auto line = [&lines](const QString& id) {
        // The blank before id keeps the nodeid attribute from matching, and the quotes make the id
        // match as a whole. An id that was not written gives an empty string, so the comparison
        // fails and prints what it expected.
        for (const QString& l : lines)
            if (l.contains(QStringLiteral(" id=\"%1\" ").arg(id)))
                return l.mid(l.indexOf(QLatin1String("handcursor=")));
        return QString();
    };
    QCOMPARE(line(QStringLiteral("resizable")), QStringLiteral("handcursor=\"0\" type=\"\" >"));
    // An SVG element goes out as a button, the type the real button gets in the last comparison.
    // The resizable one keeps its type attribute too, but empty.
    QCOMPARE(line(QStringLiteral("svg")), QStringLiteral("handcursor=\"0\" type=\"button\" >"));
    QCOMPARE(line(QStringLiteral("container")), QStringLiteral("handcursor=\"0\" type=\"container\" mask=\"1\" >"));
    QCOMPARE(line(QStringLiteral("hotspot")),
             QStringLiteral("handcursor=\"0\" type=\"hotspot\" distort=\"1\" distance=\"1234.5\" >"));
    QCOMPARE(line(QStringLiteral("swf")), QStringLiteral("handcursor=\"0\" type=\"swf\" unloadonhide=\"0\" >"));
    // unloadonhide is 1 because nothing changed it here; the swf above was set to false and shows
    // 0. The address comes from the element itself, so it is written even though the writer has no
    // asset list.
    QCOMPARE(line(QStringLiteral("external")),
             QStringLiteral("handcursor=\"0\" type=\"external\" unloadonhide=\"1\" swfurl=\"movie.swf\" >"));
    QCOMPARE(line(QStringLiteral("marker")), QStringLiteral("handcursor=\"0\" type=\"marker\" nodeid=\"n1\" >"));
    QCOMPARE(line(QStringLiteral("image")), QStringLiteral("handcursor=\"0\" type=\"image\" >"));
    QCOMPARE(line(QStringLiteral("button")), QStringLiteral("handcursor=\"1\" type=\"button\" >"));
}

void TestSkinFlashXml::borderRadius_data()
{
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("border");
    QTest::addColumn<QString>("written");
    // The written value is twice the radius less the border width, but not below 0. Radius 2 with
    // border 5 gives 4 - 5 = -1, written as 0; radius 10 with border 4 gives 20 - 4 = 16.
    QTest::newRow("radius 2, border 5") << 2 << 5 << "0";
    QTest::newRow("radius 10, border 4") << 10 << 4 << "16";
    QTest::newRow("radius 0, border 0") << 0 << 0 << "0";
    // 2 x 1000000 + 1000000 = 3000000: a negative border width adds to the result, and a number of
    // this size still has to come out in plain digits, without an exponent.
    QTest::newRow("no overflow") << 1000000 << -1000000 << "3000000";
}

void TestSkinFlashXml::borderRadius()
{
    QFETCH(int, radius);
    QFETCH(int, border);
    QFETCH(QString, written);
    Skin skin;
    auto* rectangle = SkinTest::addElement<SkinElementRectangle>(skin, skin.rootElement(), QStringLiteral("r"));
    rectangle->setBorderRadius(radius);
    rectangle->setBorderWidth(border);
    SkinFlashXmlWriter writer(nullptr);
    QVERIFY(writer.skinXml(&skin).contains(QStringLiteral(" borderradius=\"%1\" >").arg(written)));
}

void TestSkinFlashXml::actionsAndModifiers()
{
    Skin skin;
    auto* element = SkinTest::addElement<SkinElement>(skin, skin.rootElement(), QStringLiteral("e"));
    // The numbers are the type and then the source, followed by value, value2 and target: 12 and 3
    // come out as tooglefullscreen and click. The keywords are compared letter for letter, so
    // their spelling has to stay as it is below.
    SkinTest::addAction(element, 12, 3, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    // Numbers with no keyword come out as none for both type and source. The action is still
    // written, with its empty texts as empty attributes.
    SkinTest::addAction(element, 999, 77, QString(), QString(), QString());
    SkinTest::addAction(element, 17, 7, QStringLiteral("10/20"), QString(), QString());
    SkinTest::addModifier(element, 1, 1, 0.5f, 2.0f);
    SkinTest::addModifier(element, 0, 0, 0.0f, 1.0f);
    // Very small and very large values show the number format: six significant digits and an
    // exponent, so 123456789 becomes 1.23457e+08.
    SkinTest::addModifier(element, 3, 8, -1e-7f, 123456789.0f);
    SkinFlashXmlWriter writer(nullptr);
    QString xml = writer.elementXml(element, false, false);
    xml = xml.mid(xml.indexOf(QLatin1Char('\n')) + 1);
    QCOMPARE(xml, QStringLiteral(
                      "<action src=\"click\" type=\"tooglefullscreen\" value=\"a\" value2=\"b\" target=\"c\" />\n"
                      "<action src=\"none\" type=\"none\" value=\"\" value2=\"\" target=\"\" />\n"
                      "<action src=\"maouseup\" type=\"toogleposition\" value=\"10/20\" value2=\"\" target=\"\" />\n"
                      "<modifier src=\"pan\" type=\"rotate\" offset=\"0.5\" factor=\"2\" />\n"
                      "<modifier src=\"none\" type=\"none\" offset=\"0\" factor=\"1\" />\n"
                      "<modifier src=\"invtanfov\" type=\"scalex\" offset=\"-1e-07\" factor=\"1.23457e+08\" />\n"
                      "</element>\n"));
}

// Every text taken from the skin is escaped, the hotspot proxy, action targets, the URL of an
// external element and the node id of a marker included.
void TestSkinFlashXml::escaping()
{
    // The face at the end lies outside the 16-bit range, so a QString holds it as the two units
    // 55357 and 56832. It must come out as the single reference 128512; a reference for each unit
    // would name surrogates, which XML does not allow.
    const QString nasty = QStringLiteral("a\"b<c>&d'e😀");
    const QString escaped = QStringLiteral("a&quot;b&lt;c&gt;&amp;d&#39;e&#128512;");
    Skin skin;
    auto* external = SkinTest::addElement<SkinElementExternal>(skin, skin.rootElement(), nasty);
    external->setHotspotProxy(nasty);
    external->setUrl(nasty);
    SkinTest::addAction(external, 7, 3, nasty, nasty, nasty);
    auto* marker = SkinTest::addElement<SkinElementMarker>(skin, skin.rootElement(), QStringLiteral("m"));
    marker->setNodeId(nasty);
    SkinFlashXmlWriter writer(nullptr);
    const QString xml = writer.skinXml(&skin);
    QString error;
    QVERIFY2(wellFormed(xml, &error), qPrintable(error + QLatin1Char('\n') + xml));
    QVERIFY(xml.contains(QStringLiteral(" id=\"%1\" ").arg(escaped)));
    QVERIFY(xml.contains(QStringLiteral(" hotspotproxy=\"%1\" ").arg(escaped)));
    QVERIFY(xml.contains(QStringLiteral(" swfurl=\"%1\" ").arg(escaped)));
    QVERIFY(xml.contains(QStringLiteral(" value=\"%1\" value2=\"%1\" target=\"%1\" ").arg(escaped)));
    QVERIFY(xml.contains(QStringLiteral(" nodeid=\"%1\" ").arg(escaped)));
    QVERIFY(!xml.contains(nasty));
}

void TestSkinFlashXml::textParser()
{
    Skin skin;
    auto* raw = SkinTest::addElement<SkinElementText>(skin, skin.rootElement(), QStringLiteral("raw"));
    raw->setText(QStringLiteral("title"));
    // Sends this text through the skin's parser. While the skin has none, the text is written as
    // it stands; once UpperParser is set, this one changes and the plain one, without the flag,
    // does not.
    raw->setTextExec(true);
    auto* plain = SkinTest::addElement<SkinElementText>(skin, skin.rootElement(), QStringLiteral("plain"));
    plain->setText(QStringLiteral("keep"));
    SkinFlashXmlWriter writer(nullptr);
    QString xml = writer.skinXml(&skin);
    QVERIFY(xml.contains(QStringLiteral(" text=\"title\" ")));
    skin.setTextParser(new UpperParser);
    xml = writer.skinXml(&skin);
    QVERIFY(xml.contains(QStringLiteral(" text=\"TITLE &lt;&amp;&gt;\" ")));
    QVERIFY(xml.contains(QStringLiteral(" text=\"keep\" ")));
}

void TestSkinFlashXml::notInFlash()
{
    Skin skin;
    auto* hidden = SkinTest::addElement<SkinElementContainer>(skin, skin.rootElement(), QStringLiteral("hidden"));
    // The flag takes out the container together with its child, so the normal walk may write
    // neither id. The marker below names the container as its clone, and on that path it is
    // written in spite of the flag.
    hidden->setNotInFlash(true);
    SkinTest::addElement<SkinElement>(skin, hidden, QStringLiteral("inside"));
    auto* shown = SkinTest::addElement<SkinElement>(skin, skin.rootElement(), QStringLiteral("shown"));
    SkinTest::addElement<SkinElement>(skin, shown, QStringLiteral("child"))->setNotInFlash(true);
    auto* marker = SkinTest::addElement<SkinElementMarker>(skin, skin.rootElement(), QStringLiteral("m"));
    marker->setNormalCloneId(QStringLiteral("hidden"));
    SkinFlashXmlWriter writer(nullptr);
    const QString xml = writer.skinXml(&skin);
    // Only as the marker's clone, with its children.
    QCOMPARE(xml.count(QStringLiteral(" id=\"hidden\" ")), 1);
    QVERIFY(xml.contains(QStringLiteral("<normal>\n<element x=\"0\" y=\"0\" anchor=\"0\" width=\"100\" height=\"20\" "
                                        "id=\"hidden\" ")));
    QCOMPARE(xml.count(QStringLiteral(" id=\"inside\" ")), 1);
    QVERIFY(xml.contains(QStringLiteral(" id=\"shown\" ")));
    QVERIFY(!xml.contains(QStringLiteral(" id=\"child\" ")));
}

void TestSkinFlashXml::markerClones()
{
    Skin skin;
    auto* normal = SkinTest::addElement<SkinElementRectangle>(skin, skin.rootElement(), QStringLiteral("dot"));
    normal->setX(40);
    normal->setY(50);
    // Position and anchor of the original must not reach the clone, which is written at 0, 0 with
    // anchor 0 inside its marker. They are set so that copied values would show.
    normal->setAnchor(4);
    auto* active = SkinTest::addElement<SkinElementHotspot>(skin, skin.rootElement(), QStringLiteral("hot"));
    SkinTest::addAction(active, 33, 3, QString(), QString(), QStringLiteral("$self"));
    // The reset of the position stops at the top element of a clone: this child keeps its x of 3
    // in the expected text.
    SkinTest::addElement<SkinElement>(skin, active, QStringLiteral("hotchild"))->setX(3);
    // An element without id is no clone of a marker whose ids are empty.
    SkinTest::addElement<SkinElement>(skin, skin.rootElement(), QString());
    auto* marker = SkinTest::addElement<SkinElementMarker>(skin, skin.rootElement(), QStringLiteral("m"));
    marker->setX(7);
    marker->setNormalCloneId(QStringLiteral("dot"));
    marker->setActiveCloneId(QStringLiteral("hot"));
    auto* bare = SkinTest::addElement<SkinElementMarker>(skin, skin.rootElement(), QStringLiteral("bare"));
    // No element has this id, so the marker writes no block at all, rather than an empty one. Its
    // text is then just the opening line and the closing tag, hence the two newlines counted at
    // the end.
    bare->setNormalCloneId(QStringLiteral("missing"));

    SkinFlashXmlWriter writer(nullptr);
    QString markerText = writer.elementXml(marker, false, false);
    const QString head = markerText.left(markerText.indexOf(QLatin1Char('\n')) + 1);
    QVERIFY(head.startsWith(QStringLiteral("<element x=\"7\" y=\"0\" anchor=\"0\" ")));
    markerText = markerText.mid(head.size());
    QCOMPARE(markerText,
             QStringLiteral("<active>\n<element ") + common(0, 0, 5, 5, QStringLiteral("hot"))
                 + QStringLiteral("type=\"hotspot\" distort=\"0\" distance=\"500\" >\n"
                                  "<action src=\"click\" type=\"show\" value=\"\" value2=\"\" target=\"$self\" />\n"
                                  "<element ")
                 + common(3, 0, 5, 5, QStringLiteral("hotchild"))
                 + QStringLiteral("type=\"\" >\n</element>\n</element>\n</active>\n<normal>\n<element ")
                 + common(0, 0, 100, 20, QStringLiteral("dot"))
                 + QStringLiteral("type=\"rectangle\" bordercolor=\"0x000000\" borderalpha=\"1\" "
                                  "backgroundcolor=\"0xffffff\" backgroundalpha=\"1\" backgroundvisible=\"1\" "
                                  "borderwidth=\"1\" borderradius=\"0\" >\n</element>\n</normal>\n</element>\n"));
    const QString bareText = writer.elementXml(bare, false, false);
    QVERIFY(!bareText.contains(QLatin1String("<normal>")) && !bareText.contains(QLatin1String("<active>")));
    QCOMPARE(bareText.count(QLatin1Char('\n')), 2);
}

void TestSkinFlashXml::markersThatCloneEachOtherEnd()
{
    Skin skin;
    auto* self = SkinTest::addElement<SkinElementMarker>(skin, skin.rootElement(), QStringLiteral("self"));
    self->setNormalCloneId(QStringLiteral("self"));
    auto* box = SkinTest::addElement<SkinElementContainer>(skin, skin.rootElement(), QStringLiteral("box"));
    auto* inner = SkinTest::addElement<SkinElementMarker>(skin, box, QStringLiteral("inner"));
    // box holds inner and inner clones box, so expanding clones within clones would go round
    // without end. Here inner writes box once, and the inner inside that copy writes no block.
    inner->setActiveCloneId(QStringLiteral("box"));
    auto* other = SkinTest::addElement<SkinElementMarker>(skin, skin.rootElement(), QStringLiteral("other"));
    other->setNormalCloneId(QStringLiteral("inner"));
    SkinFlashXmlWriter writer(nullptr);
    const QString xml = writer.skinXml(&skin);
    QString error;
    QVERIFY2(wellFormed(xml, &error), qPrintable(error));
    // Each marker shows its clone once; inside a clone no marker expands its own.
    QCOMPARE(xml.count(QLatin1String("<normal>")), 2);
    QCOMPARE(xml.count(QLatin1String("<active>")), 1);
}

void TestSkinFlashXml::noAssetList()
{
    Skin skin;
    SkinTest::buildKitchenSink(skin);
    skin.prepareCodeIds();
    SkinFlashXmlWriter writer(nullptr);
    const QString xml = writer.skinXml(&skin);
    // The leading blank and the equals sign make each name match whole, so img does not find
    // imgurl. swfurl is narrowed to values that begin with movie because an external element
    // writes that attribute from its own address even without an asset list.
    for (const char* attribute : {" img=", " imgurl=", " btn=", " btnurl=", " over=", " down=", " swf=", " swfurl=\"movie"})
        QVERIFY2(!xml.contains(QLatin1String(attribute)), attribute);
}

void TestSkinFlashXml::embeddedAssets()
{
    Skin skin;
    auto* button = SkinTest::addElement<SkinElementButton>(skin, skin.rootElement(), QStringLiteral("Play"));
    button->setImage(SkinTest::pattern(8, 6));
    button->setActiveImage(SkinTest::pattern(8, 6, 1));
    // Format 2 is stored as a JPEG with alpha, and format 1, used for Logo below, as a plain JPEG.
    // Asset names are the ids in lower case, with __a added for the active picture.
    button->setImageFormat(2);
    button->setQuality(55);
    auto* image = SkinTest::addElement<SkinElementImage>(skin, skin.rootElement(), QStringLiteral("Logo"));
    image->setImage(SkinTest::pattern(3, 3));
    image->setImageFormat(1);
    // Puts the picture on frame 0; play, which leaves this unset, is checked to be on frame 1.
    image->setFirstFrame(true);
    auto* svg = SkinTest::addElement<SkinElementSvg>(skin, skin.rootElement(), QStringLiteral("icon"));
    svg->setSvgNormal(SkinTest::halfRedSvg());
    svg->setSvgActive(SkinTest::gzip(SkinTest::halfRedSvg()));
    svg->setWidth(20);
    svg->setHeight(10);
    // Without SVG data the element still gets a picture, fully transparent and at its own size of
    // 7 x 8.
    auto* empty = SkinTest::addElement<SkinElementSvg>(skin, skin.rootElement(), QStringLiteral("blank"));
    empty->setWidth(7);
    empty->setHeight(8);
    auto* swf = SkinTest::addElement<SkinElementSwf>(skin, skin.rootElement(), QStringLiteral("movie"));
    swf->setSwfData("FWS");
    skin.prepareCodeIds();

    SwfAssetList assets;
    SkinFlashXmlWriter writer(&assets);
    writer.setImagePathPrefix(QStringLiteral("ignored/"));
    const QString xml = writer.skinXml(&skin);
    QVERIFY(xml.contains(QStringLiteral("type=\"button\" btn=\"play\" down=\"play__a\" >")));
    QVERIFY(xml.contains(QStringLiteral("type=\"image\" img=\"logo\" >")));
    QVERIFY(xml.contains(QStringLiteral("type=\"button\" btn=\"icon\" down=\"icon__a\" >")));
    QVERIFY(xml.contains(QStringLiteral("type=\"button\" btn=\"blank\" >")));
    QVERIFY(xml.contains(QStringLiteral("type=\"swf\" unloadonhide=\"1\" swf=\"movie\" >")));

    QCOMPARE(assets.count(), 7);
    const SwfAsset* play = assets.find(QStringLiteral("play"));
    QCOMPARE(play->kind, int(SwfAsset::JpegAlphaImage));
    QCOMPARE(play->quality, 55);
    QCOMPARE(play->frame, 1);
    QCOMPARE(assets.find(QStringLiteral("play__a"))->image, button->activeImage());
    QCOMPARE(assets.find(QStringLiteral("logo"))->kind, int(SwfAsset::JpegImage));
    QCOMPARE(assets.find(QStringLiteral("logo"))->frame, 0);
    const SwfAsset* icon = assets.find(QStringLiteral("icon"));
    QCOMPARE(icon->kind, int(SwfAsset::LosslessImage));
    QCOMPARE(icon->image.size(), QSize(20, 10));
    // The SVG is drawn at the element's 20 x 10, so column 2 lies in the red half and column 15 in
    // the clear one. Comparing the clear pixel with 0 asks for zero in all four channels, not just
    // in alpha.
    QCOMPARE(icon->image.pixel(2, 5), qRgba(255, 0, 0, 255));
    QCOMPARE(icon->image.pixel(15, 5), 0u);
    QCOMPARE(assets.find(QStringLiteral("icon__a"))->image, icon->image);
    const SwfAsset* blank = assets.find(QStringLiteral("blank"));
    QCOMPARE(blank->image.size(), QSize(7, 8));
    QCOMPARE(blank->image.pixel(3, 3), 0u);
    QCOMPARE(assets.find(QStringLiteral("movie"))->kind, int(SwfAsset::BinaryData));
    QCOMPARE(assets.find(QStringLiteral("movie"))->data, QByteArray("FWS"));

    // Written again (a marker's clone does that too): the list refuses the names, the attributes
    // stay.
    const QString again = writer.skinXml(&skin);
    QCOMPARE(again, xml);
    QCOMPARE(assets.count(), 7);
}

void TestSkinFlashXml::externalAssets()
{
    Skin skin;
    auto* button = SkinTest::addElement<SkinElementButton>(skin, skin.rootElement(), QStringLiteral("Play"));
    button->setImage(SkinTest::pattern(8, 6));
    button->setOverImage(SkinTest::pattern(8, 6, 2));
    button->setImageFormat(1);
    button->setQuality(66);
    auto* swf = SkinTest::addElement<SkinElementSwf>(skin, skin.rootElement(), QStringLiteral("movie"));
    swf->setSwfData("FWS");
    swf->setFirstFrame(true);
    skin.prepareCodeIds();

    SwfAssetList assets;
    assets.setExternal(true);
    SkinFlashXmlWriter writer(&assets);
    // The ampersand shows where escaping belongs: the attribute holds it escaped, while the asset
    // list is asked for the plain path, since that names a file.
    writer.setImagePathPrefix(QStringLiteral("images/skin&co/"));
    const QString xml = writer.skinXml(&skin);
    QVERIFY(xml.contains(QStringLiteral("type=\"button\" btnurl=\"images/skin&amp;co/play.jpg\" "
                                        "overurl=\"images/skin&amp;co/play__o.jpg\" >")));
    QVERIFY(xml.contains(QStringLiteral("swfurl=\"images/skin&amp;co/movie.swf\" >")));
    QCOMPARE(assets.count(), 3);
    QCOMPARE(assets.find(QStringLiteral("images/skin&co/play.jpg"))->kind, int(SwfAsset::JpegImage));
    QCOMPARE(assets.find(QStringLiteral("images/skin&co/play.jpg"))->quality, 66);
    QVERIFY(assets.find(QStringLiteral("images/skin&co/play__o.jpg"))->external);
    QCOMPARE(assets.find(QStringLiteral("images/skin&co/movie.swf"))->frame, 0);

    button->setImageFormat(2); // JPEG with alpha is lossless when written as a file
    // A fresh list and a writer without a prefix, so the names are bare file names and the change
    // from .jpg to .png can be read from them directly.
    SwfAssetList files;
    files.setExternal(true);
    SkinFlashXmlWriter plainWriter(&files);
    QVERIFY(plainWriter.skinXml(&skin).contains(QStringLiteral("btnurl=\"play.png\" overurl=\"play__o.png\" ")));
    QCOMPARE(files.find(QStringLiteral("play.png"))->kind, int(SwfAsset::LosslessImage));
}

void TestSkinFlashXml::kitchenSinkIsXml()
{
    Skin skin;
    SkinTest::buildKitchenSink(skin);
    skin.prepareCodeIds();
    SwfAssetList assets;
    SkinFlashXmlWriter writer(&assets);
    const QString xml = writer.skinXml(&skin);
    QString error;
    QVERIFY2(wellFormed(xml, &error), qPrintable(error));
    QVERIFY(!xml.contains(QStringLiteral("id=\"frame\""))); // not in Flash
    QCOMPARE(xml.count(QLatin1String("<action ")), 54 + 1 + 1 + 54 + 1); // the marker clones Play and caption
}

// QTEST_MAIN supplies main() with an application object and runs the slots. The moc file is
// included after it because a class with Q_OBJECT that is declared in a .cpp needs its generated
// code in the same translation unit.
QTEST_MAIN(TestSkinFlashXml)
#include "tst_skinflashxml.moc"
