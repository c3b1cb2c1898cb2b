// The HTML5 skin script: expressions and styles, the element base block, the builders, images
// and state events, modifiers, events and actions line by line; the whole script of the kitchen
// sink through node --check and in headless Chromium against the stand-in player; hostile ids;
// bad gzip and bad pictures; the image files through independent decoders.
#include "SkinBrowserTest.h"
#include "SkinTestSupport.h"

#include "spindora/outputbase/TwImageEncoding.h"
#include "spindora/skin/SkinHtml5Generator.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/skin/SkinScriptCode.h"
#include "spindora/skin/SkinTextHelpers.h"
#include "spindora/testsupport/ToolAvailability.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

using namespace SkinTest;
using namespace SkinBrowserTest;

namespace {

// Generates the skin into folder: skin.js, the images, the test page and the stand-in player.
QStringList generateInto(Skin& skin, const QString& folder, QStringList* problems = nullptr, bool svgToPng = false)
{
    // Code names have to exist before generate() builds variable and file names from them.
    // svgToPng is likewise set before generate(), which decides there what each SVG element refers
    // to, and writeImages() comes after it because generate() is what fills the list of pictures.
    skin.prepareCodeIds();
    SkinHtml5Generator generator(QStringLiteral("images"));
    generator.svgToPng = svgToPng;
    const QStringList lines = generator.generate(&skin);
    QStringList written;
    generator.writeImages(folder, &written);
    // A script that cannot be opened is passed over without a word here; the node and browser
    // tests then fail for want of skin.js.
    QFile script(folder + QStringLiteral("/skin.js"));
    if (script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        script.write(lines.join(QLatin1Char('\n')).toUtf8());
    SkinBrowserTest::copyTestPage(folder);
    // Read after writeImages(), since a picture that cannot be written adds a problem of its own,
    // as writeImagesFailure() shows.
    if (problems)
        *problems = generator.problems();
    return lines;
}

// A skin with every id, address, node id, proxy and template id set to text.
void buildHostileSkin(Skin& skin, const QString& text)
{
    SkinElement* root = skin.rootElement();
    // The same text serves as the id of several elements of different kinds, so besides its
    // characters it also tests repeated ids: code names must still come out distinct, and a target
    // with this text has more than one candidate.
    auto* button = addElement<SkinElementButton>(skin, root, text);
    button->setImage(pattern(8, 8));
    button->setOverImage(pattern(8, 8, 1));
    button->setHotspotProxy(text);
    addAction(button, 32, 3, text, text, text);
    // The leading percent sign makes the target an exact id for a list of elements, which puts the
    // text into a findElements() call. The plain target one line up takes the other path, straight
    // to one element.
    addAction(button, 33, 3, text, text, QLatin1Char('%') + text);
    addAction(button, 7, 8, text, text, QString());
    auto* external = addElement<SkinElementExternal>(skin, root, text);
    external->setUrl(text);
    auto* relative = addElement<SkinElementExternal>(skin, root, QStringLiteral("relative"));
    // The folder in front makes the address relative for sure, so its src is written behind
    // basePath. hostileIdsEscaped() searches for exactly that form; the address above consists of
    // the text alone and may be written either way.
    relative->setUrl(QStringLiteral("pictures/") + text);
    auto* marker = addElement<SkinElementMarker>(skin, root, text);
    marker->setNodeId(text);
    marker->setNormalCloneId(text);
    auto* label = addElement<SkinElementText>(skin, root, text);
    label->setText(text);
    auto* first = addElement<SkinElementHotspot>(skin, root, text);
    // A text inside a hotspot template that mixes the fixed text with a placeholder, so that both
    // the quoting and the template's own form of the expression are used.
    addElement<SkinElementText>(skin, first, text)->setText(text + QStringLiteral("$hs"));
    // A second template after the one with the odd id, so that the generated code has to choose
    // between the two by comparing skinid.
    addElement<SkinElementHotspot>(skin, root, QStringLiteral("last"));
}

// Empty and repeated ids, targets that match nothing or do not compile, a missing picture,
// SVG data that do not inflate or are no SVG, numbers that are not finite.
void buildBadSkin(Skin& skin)
{
    SkinElement* root = skin.rootElement();
    addElement<SkinElementResizable>(skin, root, QString());
    addElement<SkinElementResizable>(skin, root, QString());
    addElement<SkinElementResizable>(skin, root, "same");
    auto* same = addElement<SkinElementResizable>(skin, root, "same");
    addAction(same, 32, 3, {}, {}, "nothing");
    addAction(same, 32, 3, {}, {}, "#[unclosed");
    // Has a match, unlike the two targets above: the element added next has the id a(b. As an
    // exact id it must not be compiled as a pattern, where the open bracket would be an error.
    addAction(same, 32, 3, {}, {}, "%a(b");
    addElement<SkinElementResizable>(skin, root, "a(b"); // an exact id that is no pattern
    auto* image = addElement<SkinElementImage>(skin, root, "img");
    Q_UNUSED(image) // no picture
    auto* svg = addElement<SkinElementSvg>(skin, root, "svg");
    // Begins with the gzip signature, so it is taken for compressed data and fails while
    // inflating. QByteArrayLiteral keeps the zero byte and what follows it; a plain string
    // conversion would stop there. The g after it is no hex digit, so the escape ends where it
    // should.
    svg->setSvgNormal(QByteArrayLiteral("\x1f\x8b\x08\x00garbage-garbage-garbage"));
    // Without the gzip signature this passes through gunzipData() unchanged and fails later, when
    // it is read as an SVG document. The two lines thus cover the two stages at which a picture
    // can go wrong.
    svg->setSvgOver("not an svg at all");
    svg->setWidth(10);
    svg->setHeight(10);
    auto* odd = addElement<SkinElementResizable>(skin, root, "odd");
    // NaN and infinity have no number literal in a script. scriptNumber() turns both into 0, as
    // colours() checks, so the generated lines stay readable for a script engine. The modifier
    // below sends the same two values through offset and factor.
    odd->setAngle(qQNaN());
    odd->setScaleX(qInf());
    addModifier(odd, 1, 1, qQNaN(), qInf());
}

// Each text tries to end the place it is written into in a different way: a single quote, a
// backslash before the quote, a closing script tag, a line break, the Unicode line separators, a
// double quote. The last one holds the markers of arg() and of skin texts, which must not be
// filled in a second time. A text that ran as code would set skinTestInjected.
const char* const hostileTexts[] = {
    "x');window.skinTestInjected=true;//",
    "x\\');window.skinTestInjected=true;//",
    "</script><script>window.skinTestInjected=true;</script>",
    "line\nbreak');window.skinTestInjected=true;//",
    "a\r\u2028b\u2029c'",
    "x\";window.skinTestInjected=true;//",
    "%1 %2 $p '",
};

} // namespace

// The first groups call single functions of the generator and compare the lines they append; the
// later ones generate whole skins and hand the result to node, to image decoders and to a browser.
// Tests that need an outside program skip themselves when it is missing, so a run without those
// programs covers the text comparisons alone.
class TestSkinHtml5 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void placeholders_data();
    void placeholders();
    void projectValuesInHtml_data();
    void projectValuesInHtml();
    void numbers_data();
    void numbers();
    void colours();
    void rectangleStyle();

    void elementBase();
    void elementBaseAnchors_data();
    void elementBaseAnchors();
    void smallBlocks();

    void gunzip_data();
    void gunzip();
    void svgImages();
    void buttonStates();
    void markerClick();

    void builders();
    void textBuilder();
    void markerBuilder();

    void modifiers();

    void eventRouting();
    void hotspotTemplateEvents();

    void playerActions_data();
    void playerActions();
    void elementActions_data();
    void elementActions();
    void listTargets();

    void emptySkin();
    void hotspotClass();
    void kitchenSinkNodeCheck();
    void deterministicAndUntouched();
    void badInput();
    void writeImagesDecode();
    void writeImagesFailure();
    void copyForGeneration();
    void generateWhileEditing();
    void hostileIdsEscaped();
    void browserKitchenSink();
    void browserHostileIds();
    void browserBadInput();
};

void TestSkinHtml5::initTestCase()
{
    initSkinKeywordTables();
}

// ------------------------------------------------------------------------------------------------

void TestSkinHtml5::placeholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inHotspot");
    QTest::addColumn<QString>("expression");
    QTest::newRow("plain") << "say \"hi\"" << false << "\"say \\\"hi\\\"\"";
    // A placeholder on its own gives the bare expression, with no empty string joined before or
    // after it.
    QTest::newRow("alone") << "$p" << false << "(me.player.getPercentLoaded()*100.0).toFixed(0)";
    QTest::newRow("ap before p") << "a$ap" << false << "\"a\"+me.player.getPanN().toFixed(1)";
    // The two placeholders differ in nothing but case and give different factors and decimals, so
    // the lookup must tell case apart. The slash between them comes out as a backslash and a
    // slash, which a script reads as a plain slash.
    QTest::newRow("B and b") << "$B/$b" << false
                             << "(me.player.getPercentLoaded()*100.0).toFixed(1)+\"\\/\"+(me.player.getPercentLoaded()*100000.0).toFixed(0)";
    // The same placeholder has two sources: outside a template the hotspot the player currently
    // points to, inside one the hotspot that the template was built for. This row and the next
    // differ in that flag alone.
    QTest::newRow("hs outside") << "[$hs]" << false << "\"[\"+me.player.hotspot.title+\"]\"";
    QTest::newRow("hs inside") << "[$hs]" << true << "\"[\"+me.hotspot.title+\"]\"";
    // An empty string joins two neighbouring values. Without it the plus sign would add them if
    // both were numbers, so that 1 and 2 would show as 3 instead of 12.
    QTest::newRow("user data") << "$ut$lng" << false << "me.player.userdata.title+\"\"+me.player.userdata.longitude";
}

void TestSkinHtml5::placeholders()
{
    QFETCH(QString, text);
    QFETCH(bool, inHotspot);
    QFETCH(QString, expression);
    QCOMPARE(inHotspot ? hotspotTextToScriptExpression(text) : textToScriptExpression(text), expression);
}

void TestSkinHtml5::projectValuesInHtml_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inHotspot");

    // Every value of the project that a placeholder brings, outside and inside hotspot templates.
    for (const char* placeholder : {"$ut", "$ud", "$ua", "$ue", "$uc", "$us", "$ui", "$uo", "$lat", "$lng", "$hs",
                                    "$hu", "$ht"}) {
        // All thirteen placeholders get a row outside a template, and the three that start with $h
        // a second one inside, since those alone depend on where the text stands.
        QTest::newRow(placeholder) << QString::fromLatin1(placeholder) << false;
        if (QByteArray(placeholder).startsWith("$h"))
            QTest::newRow(QByteArray("in a hotspot template ").append(placeholder).constData())
                << QString::fromLatin1(placeholder) << true;
    }
    // Mixes the three things that need different treatment: the author's tags, which have to stay
    // tags, a project value, which has to be escaped, and a number from the player, which is left
    // as it is.
    QTest::newRow("in the author's markup") << "<i>$ut</i> at $ap°" << false;
    QTest::newRow("two in a row") << "$ut$ua" << false;
}

// In an HTML text the project's values come out as text: the expression, run in a script engine
// against a player whose every value is markup, gives the value with "&", "<", ">" and both
// quotes as character references; the author's own markup and the player's numbers stay. As a
// plain value (an address) the same text gives the values as they are.
void TestSkinHtml5::projectValuesInHtml()
{
    QFETCH(QString, text);
    QFETCH(bool, inHotspot);
    const QString value = QStringLiteral("<img src=x onerror=\"a('&')\">");
    // The expected form uses decimal references: 38 for the ampersand, 60 and 62 for the angle
    // brackets, 34 and 39 for the quotes. The ampersand has to be replaced first or in a single
    // pass, or the references themselves would be changed again.
    const QString escaped = QStringLiteral("&#60;img src=x onerror=&#34;a(&#39;&#38;&#39;)&#34;&#62;");

    QScriptEngine engine;
    engine.evaluate(QStringLiteral("var v = '<img src=x onerror=\"a(\\'&\\')\">';"
                                   "var hotspot = {title: v, url: v, target: v};"
                                   "var me = {hotspot: hotspot, player: {hotspot: hotspot, getPanN: function() { return 90; },"
                                   "userdata: {title: v, description: v, author: v, datetime: v, copyright: v,"
                                   "source: v, information: v, comment: v, latitude: v, longitude: v}}};"));
    QVERIFY(!engine.hasUncaughtException());
    // Running the expression, rather than comparing its text, leaves the generator free in how it
    // escapes. The plain target shows that an address gets its values unchanged, where references
    // would spoil it.
    for (const SkinTextTarget target : {SkinTextTarget::Html, SkinTextTarget::Plain}) {
        const QString expression =
            inHotspot ? hotspotTextToScriptExpression(text, target) : textToScriptExpression(text, target);
        const QString shown = engine.evaluate(expression).toString();
        QVERIFY2(!engine.hasUncaughtException(), qPrintable(expression));
        QString expected = text;
        expected.replace(QRegularExpression(QStringLiteral("\\$(u.|lat|lng|h.)")),
                         target == SkinTextTarget::Html ? escaped : value);
        expected.replace(QLatin1String("$ap"), QLatin1String("90.0"));
        QCOMPARE(shown, expected);
    }
}

void TestSkinHtml5::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("intValue");
    QTest::addColumn<double>("doubleValue");
    // A decimal comma is read as a point, so the value is 0.5. As an integer the text is no whole
    // number and gives 0; the last row shows that this is no rounding, because -2.5 gives 0 and
    // not -2.
    QTest::newRow("quoted comma") << "\"0,5\"" << 0 << 0.5;
    QTest::newRow("quoted int") << "\"12\"" << 12 << 12.0;
    QTest::newRow("bare") << "7" << 7 << 7.0;
    QTest::newRow("no number") << "abc" << 0 << 0.0;
    // Holds a single character that is opening and closing quote at once, so taking off both
    // quotes must cope with a text of length one.
    QTest::newRow("lone quote") << "\"" << 0 << 0.0;
    QTest::newRow("negative") << "\"-2.5\"" << 0 << -2.5;
}

void TestSkinHtml5::numbers()
{
    QFETCH(QString, text);
    QFETCH(int, intValue);
    QFETCH(double, doubleValue);
    QCOMPARE(scriptIntValue(text), intValue);
    QCOMPARE(scriptDoubleValue(text), doubleValue);
}

void TestSkinHtml5::colours()
{
    QCOMPARE(cssRgba(QColor(1, 2, 3, 255)), QStringLiteral("rgba(1,2,3,1)"));
    // A float of 0.7 is really 0.699999988; six significant digits bring back the number that was
    // entered. The same format turns alpha 128 / 255 into 0.501961 below.
    QCOMPARE(scriptNumber(0.7f), QStringLiteral("0.7"));
    QCOMPARE(scriptNumber(1e-5), QStringLiteral("1e-05"));
    // Not-a-number and infinity would print as words that a script reads as unknown names, so both
    // become 0.
    QCOMPARE(scriptNumber(qQNaN()), QStringLiteral("0"));
    QCOMPARE(scriptNumber(qInf()), QStringLiteral("0"));
    QCOMPARE(cssRgba(QColor(1, 2, 3, 128)), QStringLiteral("rgba(1,2,3,0.501961)"));
    QCOMPARE(cssRgba(QColor(1, 2, 3, 0)), QStringLiteral("rgba(1,2,3,0)"));
    QCOMPARE(stripEmptyConcatenation(QStringLiteral("\"\"+x+\"\"")), QStringLiteral("x"));
}

void TestSkinHtml5::rectangleStyle()
{
    Skin skin;
    auto* rect = addElement<SkinElementRectangle>(skin, skin.rootElement(), QStringLiteral("r"));
    rect->setBackgroundEnabled(false);
    rect->setBorderWidth(2);
    // A half-transparent border is written twice, first solid and then as rgba: a browser that
    // does not know rgba skips the second line and keeps the first. It also brings the
    // background-clip lines, which keep the background from showing through under the border.
    rect->setBorderColor(QColor(255, 0, 0, 128));
    rect->setBorderRadius(0);
    QStringList style;
    SkinHtml5Generator::appendRectangleStyle(style, rect);
    QCOMPARE(style, QStringList({"hs+='border: 2px solid #ff0000;';", "hs+='border: 2px solid rgba(255,0,0,0.501961);';",
                                 "hs+=cssPrefix + 'background-clip: padding-box;';", "hs+='background-clip: padding-box;';"}));
    rect->setBackgroundEnabled(true);
    rect->setBackgroundColor(QColor(0, 0, 255, 100));
    rect->setBorderColor(QColor(0, 0, 0));
    rect->setBorderWidth(0);
    rect->setBorderRadius(5);
    // appendRectangleStyle() adds to the list it is given, so the list has to be emptied before
    // the second case.
    style.clear();
    SkinHtml5Generator::appendRectangleStyle(style, rect);
    // The border is opaque now, so the rgba line and the clipping are gone, while the background
    // with alpha 100 of 255, or 0.392157, takes the double form. Width 0 still writes a border
    // line, whereas radius 0 above wrote no radius line.
    QCOMPARE(style, QStringList({"hs+='background: #0000ff;';", "hs+='background: rgba(0,0,255,0.392157);';",
                                 "hs+='border: 0px solid #000000;';", "hs+='border-radius: 5px;';",
                                 "hs+=cssPrefix + 'border-radius: 5px;';"}));
}

// ------------------------------------------------------------------------------------------------

void TestSkinHtml5::elementBase()
{
    Skin skin;
    auto* element = addElement<SkinElementResizable>(skin, skin.rootElement(), QStringLiteral("a\"b/c\n"));
    element->setWidth(20);
    element->setHeight(10);
    element->setX(3);
    element->setY(4);
    // Alpha 0 adds visibility hidden to the style, while twVisible stays true. The script can
    // therefore bring the element back by raising its alpha, without having lost whether it was
    // meant to be visible.
    element->setAlpha(0.0f);
    element->setScaleY(1.5f);
    element->setHandCursor(true);
    skin.prepareCodeIds();
    SkinHtml5Generator generator(QStringLiteral("images"));
    QStringList lines;
    generator.appendElementBase(element, lines);
    // The id has a quote, a slash and a line break, so the code name is asked for instead of being
    // spelled out. The id itself has to survive in twId, escaped for a double-quoted string.
    const QString n = element->codeName();
    QCOMPARE(lines, QStringList({
                        "this._" + n + ".twId=\"a\\\"b\\/c\\n\";",
                        "this._" + n + ".twParameter={ rx:0,ry:0,a:0,sx:1,sy:1.5 };",
                        "this._" + n + ".twVisible=true;",
                        "this._" + n + ".className='twskin twskin_resizeable';",
                        "this._" + n + ".twType='resizeable';",
                        "hs ='position:absolute;';",
                        "hs+='left: 3px;';",
                        "hs+='top:  4px;';",
                        "hs+='width: 20px;';",
                        "hs+='height: 10px;';",
                        "hs+=cssPrefix + 'transform-origin: 50% 50%;';",
                        "hs+=cssPrefix + 'transform: ' + parameterToTransform(this._" + n + ".twParameter) + ';';",
                        "hs+='opacity: 0;';",
                        "hs+='visibility: hidden;';",
                        "hs+='cursor: pointer;';",
                    }));
}

void TestSkinHtml5::elementBaseAnchors_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<QStringList>("position");
    // Anchors count row by row in a grid of three: the column is anchor % 3 and the row anchor /
    // 3, so 1 is the top centre, 3 the middle left and 8 the bottom right. A direction gets code
    // when its column or row is not 0: half the parent's size for the middle, all of it for the
    // far side.
    QTest::newRow("top centre") << 1
                                << QStringList({"\tif (this.parentNode) {", "\t\tw=this.parentNode.offsetWidth;",
                                                "\t\tthis.style.left=(-5 + w/2) + 'px';", "\t}"});
    QTest::newRow("middle left") << 3
                                 << QStringList({"\tif (this.parentNode) {", "\t\th=this.parentNode.offsetHeight;",
                                                 "\t\tthis.style.top=(-5 + h/2) + 'px';", "\t}"});
    QTest::newRow("bottom right") << 8
                                  << QStringList({"\tif (this.parentNode) {", "\t\tw=this.parentNode.offsetWidth;",
                                                  "\t\tthis.style.left=(-5 + w) + 'px';", "\t\th=this.parentNode.offsetHeight;",
                                                  "\t\tthis.style.top=(-5 + h) + 'px';", "\t}"});
}

void TestSkinHtml5::elementBaseAnchors()
{
    QFETCH(int, anchor);
    QFETCH(QStringList, position);
    Skin skin;
    auto* parent = addElement<SkinElementRectangle>(skin, skin.rootElement(), QStringLiteral("p"));
    // The border makes the position differ from the 0, 0 set below: 0 - 2 - 3 = -5 is the number
    // in all three expected expressions, while the fixed style line has -2.
    parent->setBorderWidth(3);
    auto* element = addElement<SkinElementResizable>(skin, parent, QStringLiteral("e"));
    element->setAnchor(anchor);
    element->setX(0);
    element->setY(0);
    skin.prepareCodeIds();
    SkinHtml5Generator generator(QStringLiteral("images"));
    QStringList lines;
    generator.appendElementBase(element, lines);
    // A child of a rectangle with border 3 is shifted by -2; its anchored expressions subtract 3.
    QStringList expected {"this._e.twUpdatePosition=function() {", "\tthis.style[domTransition]='none';"};
    expected += position;
    expected << "}";
    // The first five lines are the id, the parameters, the visibility, the class name and the
    // type, as elementBase() lists them; the position function follows directly.
    QCOMPARE(lines.mid(5, expected.size()), expected);
    QVERIFY(lines.contains("hs+='left: -2px;';"));
}

void TestSkinHtml5::smallBlocks()
{
    QCOMPARE(transitionCode("me._a", "500ms"),
             QStringList({"if (me.player.transitionsDisabled) {", "\tme._a.style[domTransition]='none';", "} else {",
                          "\tme._a.style[domTransition]='all 500ms ease-out 0ms';", "}"}));
    // Opacity 0 also hides the element. Any higher value brings visibility back according to
    // twVisible, so changing the alpha of an element that was hidden by an action does not show
    // it.
    QCOMPARE(SkinHtml5Generator::opacityCode("me._a", 0.0), QStringList({"me._a.style.opacity='0';", "me._a.style.visibility='hidden';"}));
    QCOMPARE(SkinHtml5Generator::opacityCode("me._a", 0.5),
             QStringList({"me._a.style.opacity='0.5';", "me._a.style.visibility=me._a.twVisible?'inherit':'hidden';"}));
    // The star stands for all hotspots, so the code is returned without a condition. Any other id
    // wraps it in a comparison and indents it by one tab.
    QCOMPARE(idFilterCode("*", "x();"), QStringList({"x();"}));
    QCOMPARE(idFilterCode("h1", "x();"), QStringList({"if (id=='h1') {", "\tx();", "}"}));
    QCOMPARE(idFilterCode("a'b", "x();").first(), QStringLiteral("if (id=='a\\'b') {"));
    QCOMPARE(escapeSingleQuoted(QStringLiteral("ordinary-id_1.png")), QStringLiteral("ordinary-id_1.png"));
    // The backslash is doubled and the quote gets its own, so the literal cannot end early. The
    // slash after the opening bracket is escaped as well, so that a script placed inside a page is
    // not ended by a closing tag in the text.
    QCOMPARE(escapeSingleQuoted(QStringLiteral("a\\'\n</b")), QStringLiteral("a\\\\\\'\\n<\\/b"));
}

// ------------------------------------------------------------------------------------------------

void TestSkinHtml5::gunzip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray svg = halfRedSvg();
    const QByteArray good = gzip(svg);
    QTest::newRow("good") << good << svg;
    QTest::newRow("not gzip") << QByteArray("<svg/>") << QByteArray("<svg/>");
    // Ten bytes are a gzip header and nothing else. A complete file also ends in eight bytes of
    // checksum and size, so it has at least 18; this row and the next, with 12 bytes, stay below
    // that and must not be read past their start.
    QTest::newRow("header only") << good.left(10) << QByteArray();
    QTest::newRow("shorter than trailer") << good.left(12) << QByteArray();
    QByteArray huge = good;
    // The last four bytes hold the unpacked size, lowest byte first, so the last byte is the
    // highest. The size must not be believed and reserved before the data have been checked.
    huge[huge.size() - 1] = char(0xff); // a size of almost 4 GB in the trailer
    QTest::newRow("huge size") << huge << QByteArray();
    QByteArray negative = good;
    // Sets just the top bit of the size, which makes it less than zero when read as a signed
    // 32-bit number.
    negative[negative.size() - 1] = char(0x80);
    QTest::newRow("negative size") << negative << QByteArray();
    QByteArray damaged = good;
    // Starts behind the ten header bytes, so the signature stays intact and it is the compressed
    // stream that is damaged.
    for (int i = 12; i < 20; ++i)
        damaged[i] = char(0xff);
    QTest::newRow("damaged stream") << damaged << QByteArray();
    // Takes off the eight bytes at the end and four of the stream. What is then read as checksum
    // and size are bytes of the stream, and the result has to be empty, not the part that could
    // still be unpacked.
    QTest::newRow("cut short") << good.left(good.size() - 12) << QByteArray();
    QByteArray badCrc = good;
    // The checksum starts eight bytes before the end. Flipping one bit is sure to change it
    // whatever its value, while the stream itself still unpacks in full.
    badCrc[badCrc.size() - 8] = char(badCrc.at(badCrc.size() - 8) ^ 1);
    QTest::newRow("bad checksum") << badCrc << QByteArray();
    QTest::newRow("magic alone") << QByteArray("\x1f\x8b", 2) << QByteArray();
}

void TestSkinHtml5::gunzip()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    QCOMPARE(gunzipData(data), expected);
    // Lowest byte first: 01 02 03 04 gives 0x04030201. Data too short for four bytes give 0 and
    // are not read past their end.
    QCOMPARE(readLittleEndian32(QByteArray("\x01\x02\x03\x04", 4), 0), 0x04030201);
    QCOMPARE(readLittleEndian32(QByteArray("\x01\x02", 2), 0), 0);
}

void TestSkinHtml5::svgImages()
{
    SkinHtml5Generator generator(QStringLiteral("img/"));
    // One call stores two files, the SVG in unpacked form and a PNG of the same name drawn at 20 x
    // 10. The last argument asks for preloading, which lists the SVG alone, since that is the file
    // the script refers to.
    generator.addSvgImage("img/x.svg", gzip(halfRedSvg()), 20, 10, true);
    QCOMPARE(generator.imageFiles.keys(), QStringList({"img/x.png", "img/x.svg"}));
    QCOMPARE(generator.imageFiles.value("img/x.svg"), halfRedSvg());
    const QImage png = QImage::fromData(generator.imageFiles.value("img/x.png"), "PNG");
    QCOMPARE(png.size(), QSize(20, 10));
    QCOMPARE(qRed(png.pixel(2, 5)), 255);
    QCOMPARE(qAlpha(png.pixel(18, 5)), 0);
    QCOMPARE(generator.preloadList, QStringList({"img/x.svg"}));

    SkinHtml5Generator pngOnly(QStringLiteral("img"));
    // With this flag the name passed in ends in .png already, and neither the SVG file nor an
    // entry for it may appear.
    pngOnly.svgToPng = true;
    pngOnly.addSvgImage("img/x.png", halfRedSvg(), 20, 10, true);
    QCOMPARE(pngOnly.imageFiles.keys(), QStringList({"img/x.png"}));
    QCOMPARE(pngOnly.preloadList, QStringList({"img/x.png"}));

    // Bad gzip: drawn empty at the element's size, and said so.
    SkinHtml5Generator bad(QStringLiteral("img"));
    QByteArray broken = gzip(halfRedSvg());
    // Bytes 14 and 15 lie behind the ten-byte header, so the data are still recognised as gzip but
    // fail to unpack. The file has to exist all the same, because the generated script refers to
    // it.
    broken[14] = char(broken.at(14) ^ 0x55);
    broken[15] = char(broken.at(15) ^ 0x55);
    bad.addSvgImage("img/b.svg", broken, 12, 6, false);
    const QImage empty = QImage::fromData(bad.imageFiles.value("img/b.png"), "PNG");
    QCOMPARE(empty.size(), QSize(12, 6));
    QCOMPARE(qAlpha(empty.pixel(3, 3)), 0);
    QCOMPARE(bad.problems().size(), 1);

    // Svg state swaps: ".svg" files, or with svgToPng ".png" files only.
    for (const bool toPng : {false, true}) {
        Skin skin;
        auto* svg = addElement<SkinElementSvg>(skin, skin.rootElement(), "s");
        svg->setSvgNormal(halfRedSvg());
        svg->setSvgOver(gzip(blueCircleSvg()));
        svg->setWidth(16);
        svg->setHeight(16);
        skin.prepareCodeIds();
        SkinHtml5Generator g("img");
        g.svgToPng = toPng;
        SkinHtml5Generator::EventCodeSet events;
        g.appendElementStateEvents(svg, events);
        const QString extension = toPng ? ".png" : ".svg";
        QCOMPARE(events.mouseOver, QStringList({"me._s__img.src=basePath + 'img/s__o" + extension + "';"}));
        QCOMPARE(events.mouseOut, QStringList({"me._s__img.src=basePath + 'img/s" + extension + "';"}));
        // The normal picture is not in the list, although the mouse-out line names it: this
        // function adds the pictures of the other states, and the normal one is added when the
        // element itself is built.
        QCOMPARE(g.imageFiles.keys(), toPng ? QStringList({"img/s__o.png"}) : QStringList({"img/s__o.png", "img/s__o.svg"}));
        QCOMPARE(g.preloadList, QStringList({"img/s__o" + extension}));
        if (!toPng)
            QCOMPARE(g.imageFiles.value("img/s__o.svg"), blueCircleSvg());
    }

    QCOMPARE(generator.imageFolder, QStringLiteral("img"));
    // Compares the length alone: of the two slashes one is taken off and one stays. How the
    // backslash comes out is left open.
    QCOMPARE(SkinHtml5Generator(QStringLiteral("a\\b//")).imageFolder.size(), QStringLiteral("a\\b/").size());
}

void TestSkinHtml5::buttonStates()
{
    // One row per combination of state pictures, with the lines expected in each of the four event
    // lists.
    struct Case {
        bool over, active;
        QStringList mouseOver, mouseOut, mouseDown, mouseUp;
    };
    const QString n = "me._b__img.src=basePath + 'i/b%1.png';";
    // Over and active pictures together need more than either alone. When the button is released,
    // the picture to go back to depends on whether the pointer is still on it, so over and out
    // keep twIsOver and the mouse-up code asks for it. With just one extra picture the way back is
    // the normal one.
    const QList<Case> cases {
        {true, false, {n.arg("__o")}, {n.arg("")}, {}, {}},
        {false, true, {}, {}, {n.arg("__a")}, {n.arg("")}},
        {true, true, {n.arg("__o"), "me._b.twIsOver=true;"}, {n.arg(""), "me._b.twIsOver=false;"}, {n.arg("__a")},
         {"if (me._b.twIsOver) {", "\t" + n.arg("__o"), "} else {", "\t" + n.arg(""), "}"}},
    };
    for (const Case& c : cases) {
        Skin skin;
        auto* button = addElement<SkinElementButton>(skin, skin.rootElement(), "b");
        button->setImage(pattern(4, 4));
        if (c.over)
            button->setOverImage(pattern(4, 4, 1));
        if (c.active)
            button->setActiveImage(pattern(4, 4, 2));
        skin.prepareCodeIds();
        SkinHtml5Generator generator("i");
        SkinHtml5Generator::EventCodeSet events;
        generator.appendElementStateEvents(button, events);
        QCOMPARE(events.mouseOver, c.mouseOver);
        QCOMPARE(events.mouseOut, c.mouseOut);
        QCOMPARE(events.mouseDown, c.mouseDown);
        QCOMPARE(events.mouseUp, c.mouseUp);
        // The state pictures are preloaded, so that they do not arrive late on the first hover or
        // click. The normal picture is not counted, since it is not added here.
        QCOMPARE(generator.preloadList.size(), int(c.over) + int(c.active));
    }
    Skin skin;
    auto* jpeg = addElement<SkinElementButton>(skin, skin.rootElement(), "j");
    jpeg->setImage(pattern(4, 4));
    jpeg->setOverImage(pattern(4, 4, 1));
    jpeg->setActiveImage(pattern(4, 4, 1));
    jpeg->setImageFormat(1);
    skin.prepareCodeIds();
    SkinHtml5Generator generator("i");
    // Adds the normal picture, and the state events below add the other two, so both calls are
    // needed before three files can be expected.
    generator.buildImage(jpeg);
    SkinHtml5Generator::EventCodeSet events;
    generator.appendElementStateEvents(jpeg, events);
    QCOMPARE(generator.imageFiles.keys(), QStringList({"i/j.jpg", "i/j__a.jpg", "i/j__o.jpg"}));
    // A JPEG file begins with the bytes FF D8, so this shows that the data really are in the
    // format the name says.
    for (const QByteArray& data : generator.imageFiles)
        QVERIFY(data.startsWith("\xff\xd8"));
}

void TestSkinHtml5::markerClick()
{
    Skin skin;
    auto* marker = addElement<SkinElementMarker>(skin, skin.rootElement(), "m");
    marker->setNodeId("node'1");
    skin.prepareCodeIds();
    SkinHtml5Generator generator("i");
    SkinHtml5Generator::EventCodeSet events;
    generator.appendElementStateEvents(marker, events);
    QCOMPARE(events.click, QStringList({"me.player.openNext('node\\'1');"}));
    // A click action of the marker's own replaces the built-in opening of its node. The action's
    // code is no part of this result, so the click list is empty here.
    addAction(marker, 9, 3, {}, {}, {});
    // The function appends, so without emptying the set the line of the first call would still be
    // there.
    events = {};
    generator.appendElementStateEvents(marker, events);
    QVERIFY(events.click.isEmpty());
}

// ------------------------------------------------------------------------------------------------

void TestSkinHtml5::builders()
{
    Skin skin;
    SkinElement* root = skin.rootElement();
    auto* container = addElement<SkinElementContainer>(skin, root, "c");
    container->setMask(true);
    auto* image = addElement<SkinElementImage>(skin, root, "img");
    image->setImage(pattern(6, 5));
    image->setImageFormat(2);
    auto* external = addElement<SkinElementExternal>(skin, root, "ext");
    external->setUrl("pics/a.png");
    auto* svg = addElement<SkinElementSvg>(skin, root, "s");
    svg->setSvgNormal(halfRedSvg());
    svg->setWidth(20);
    svg->setHeight(10);
    auto* swf = addElement<SkinElementSwf>(skin, root, "f");
    skin.prepareCodeIds();
    SkinHtml5Generator generator("images");

    // Builds one element and keeps the code from the line before the style is set, which leaves
    // out the common block that elementBase() tests. Most comparisons also drop that one line; the
    // container needs it, as its mask shows there as hidden overflow.
    auto tail = [&](SkinElement* element) {
        generator.code.clear();
        generator.buildElement(element);
        const int style = generator.code.indexOf("this._" + element->codeName() + ".setAttribute('style',hs);");
        // Clearing the code at the start of the lambda matters for this search as well: it must
        // find the line of the element just built.
        return generator.code.mid(style - 1);
    };
    QCOMPARE(tail(container), QStringList({"hs+='overflow: hidden;';", "this._c.setAttribute('style',hs);"}));
    QCOMPARE(tail(image).mid(1), QStringList({
                                     "this._img.setAttribute('style',hs);",
                                     "this._img__img=document.createElement('img');",
                                     "this._img__img.className='twskin twskin_image';",
                                     "this._img__img.setAttribute('src',basePath + 'images/img.png');",
                                     "this._img__img.setAttribute('style','position: absolute;top: 0px;left: 0px;-webkit-user-drag:none;');",
                                     "this._img__img.className='twskin twskin_image';",
                                     "this._img__img['ondragstart']=function() { return false; };",
                                     "me.player.checkLoaded.push(this._img__img);",
                                     "this._img.appendChild(this._img__img);",
                                 }));
    QVERIFY(generator.imageFiles.contains("images/img.png"));
    QCOMPARE(tail(external).mid(1), QStringList({
                                        "this._ext.setAttribute('style',hs);",
                                        "this._ext__img=document.createElement('img');",
                                        "this._ext__img.className='twskin twskin_external';",
                                        "this._ext__img.setAttribute('src',basePath + 'pics/a.png');",
                                        "this._ext__img.setAttribute('style','position: absolute;top: 0px;left: 0px;-webkit-user-drag:none;');",
                                        "this._ext__img['ondragstart']=function() { return false; };",
                                        "me.player.checkLoaded.push(this._ext__img);",
                                        "this._ext.appendChild(this._ext__img);",
                                    }));
    // An address with a drive letter is absolute, so basePath is left out; the backslash is
    // doubled for the script literal.
    external->setUrl("C:\\a.png");
    QVERIFY(tail(external).contains("this._ext__img.setAttribute('src','C:\\\\a.png');"));
    // The picture gets its width and height in the style, which the bitmap above does not, because
    // an SVG has to be stretched to the element. It is also not put on the checkLoaded list.
    QCOMPARE(tail(svg).mid(1), QStringList({
                                   "this._s.setAttribute('style',hs);",
                                   "this._s__img=document.createElement('img');",
                                   "this._s__img.className='twskin twskin_svg';",
                                   "this._s__img.setAttribute('src',basePath + 'images/s.svg');",
                                   "this._s__img.setAttribute('style','position: absolute;top: 0px;left: 0px;width: 20px;height: 10px;-webkit-user-drag:none;');",
                                   "this._s__img['ondragstart']=function() { return false; };",
                                   "this._s.appendChild(this._s__img);",
                               }));
    QVERIFY(generator.imageFiles.contains("images/s.svg") && generator.imageFiles.contains("images/s.png"));
    generator.code.clear();
    // Flash content has no counterpart here: the element becomes an empty box with its name and
    // style, and children and actions can still refer to it.
    generator.buildElement(swf);
    QCOMPARE(generator.code.first(), QStringLiteral("this._f=document.createElement('div');"));
    QCOMPARE(generator.code.last(), QStringLiteral("this._f.setAttribute('style',hs);"));
    QVERIFY(generator.code.contains("this._f.className='twskin twskin_swf';"));
}

void TestSkinHtml5::textBuilder()
{
    Skin skin;
    auto* text = addElement<SkinElementText>(skin, skin.rootElement(), "t");
    text->setWidth(100);
    text->setHeight(40);
    text->setBorderWidth(2);
    text->setBorderRadius(10);
    // The placeholder makes this a text that changes, so it is set by an update function and not
    // once. The percent sign after it is ordinary text and has to survive.
    text->setText("Loaded $p%");
    text->setTextColor(QColor(1, 2, 3));
    text->setTextAlign(3);
    text->setWordWrap(true);
    skin.prepareCodeIds();
    SkinHtml5Generator generator("images");
    generator.buildText(text);
    const QStringList& c = generator.code;
    QCOMPARE(c.mid(0, 4), QStringList({"this._t=document.createElement('div');", "this._t__text=document.createElement('div');",
                                       "this._t.className='twskin twskin_textdiv';", "this._t.twTextDiv=this._t__text;"}));
    QVERIFY(c.contains("hs+='width: 92px;';"));  // outer: 100 - 2 - 2 - 2 x 2
    QVERIFY(c.contains("hs+='height: 34px;';")); // 40 - 2 - 2 x 2
    const int inner = c.indexOf("this._t.setAttribute('style',hs);");
    // The inner box repeats size, background and border. The update function remembers its last
    // text and touches innerHTML only when it differs, because it runs on every timer tick. It is
    // also called once straight away, so the text is there before the first tick.
    QCOMPARE(c.mid(inner + 1), QStringList({
                                   "hs ='position:absolute;';", "hs+='left: 0px;';", "hs+='top:  0px;';",
                                   "hs+='width: 92px;';", "hs+='height: 34px;';", "hs+='background: #ffffff;';", "hs+='border: 2px solid #000000;';",
                                   "hs+='border-radius: 10px;';", "hs+=cssPrefix + 'border-radius: 10px;';",
                                   "hs+='color: #010203;';", "hs+='text-align: justify;';", "hs+='white-space: normal;';",
                                   "hs+='padding: 2px 3px 2px 3px;';", "hs+='overflow: hidden;';",
                                   "this._t__text.setAttribute('style',hs);", "this._t.twUpdateText=function() {",
                                   "\tvar hs=\"Loaded \"+(me.player.getPercentLoaded()*100.0).toFixed(0)+\"%\";",
                                   "\tif (hs!=this.twText) {", "\t\tthis.twText=hs;", "\t\tthis.twTextDiv.innerHTML=hs;", "\t}",
                                   "}", "this._t.twUpdateText();", "this._t.appendChild(this._t__text);",
                               }));
    QCOMPARE(generator.timerCode, QStringList({"this._t.twUpdateText();"}));

    // Sized to the text with the pivot on the right: the left edge moves by the whole difference.
    text->setAutoSize(true);
    text->setWordWrap(false);
    text->setCenter(5);
    generator.code.clear();
    generator.buildText(text);
    QVERIFY(generator.code.contains("\tthis.style.left=(-1 + (100-this.offsetWidth)) + 'px';"));
    // An automatic size changes with the text, so the position has to be worked out again after
    // each update.
    QVERIFY(generator.code.contains("this.twUpdatePosition();"));
    QVERIFY(generator.code.contains("hs+='width: auto;';") && generator.code.contains("hs+='height: auto;';"));
    text->setAutoSize(false);

    // Without a placeholder the text is fixed: it is assigned once, with no update function, and
    // the line break becomes a br tag.
    text->setText("a\nb");
    generator.code.clear();
    generator.buildText(text);
    QVERIFY(generator.code.contains("this._t__text.innerHTML=\"a<br\\/>b\";"));
}

void TestSkinHtml5::markerBuilder()
{
    Skin skin;
    auto* normal = addElement<SkinElementResizable>(skin, skin.rootElement(), "n");
    auto* marker = addElement<SkinElementMarker>(skin, skin.rootElement(), "m");
    marker->setNodeId("node1");
    marker->setNormalCloneId("n");
    // No element has this id. The marker then says so with null, which leaves the script a defined
    // value to test, and no problem stops the normal clone.
    marker->setActiveCloneId("nothing");
    Q_UNUSED(normal)
    skin.prepareCodeIds();
    SkinHtml5Generator generator("images");
    generator.buildMarker(marker);
    QCOMPARE(generator.code.mid(generator.code.size() - 2),
             QStringList({"this._m.twMarkerNodeId='node1';", "nodeMarker.push(this._m);"}));
    // Cloning stands in the init code and not beside the marker's own lines, since the element to
    // be cloned must be complete by then. The clone goes in front of the first child, so the
    // marker's own children are painted over it.
    QCOMPARE(generator.initCode, QStringList({
                                     "this._m__normal=this._n.cloneNode(true);", "this._m__normal.style.visibility='inherit';",
                                     "this._m__normal.style.left=0;", "this._m__normal.style.top=0;",
                                     "this._m.twMarkerNormal=this._m__normal;", "this._m.twMarkerActive=null;",
                                     "if (this._m.firstChild) {", "\tthis._m.insertBefore(this._m__normal,this._m.firstChild);",
                                     "} else {", "\tthis._m.appendChild(this._m__normal);", "}",
                                 }));
}

// ------------------------------------------------------------------------------------------------

void TestSkinHtml5::modifiers()
{
    Skin skin;
    auto* element = addElement<SkinElementResizable>(skin, skin.rootElement(), "e");
    skin.prepareCodeIds();
    SkinHtml5Generator generator("images");
    generator.appendModifierCode(element);
    // Type 0 and source 12 lie outside the two tables, so each of these modifiers is ignored as a
    // whole. They stay on the element, and the last check of this test shows that they still add
    // nothing beside valid ones.
    addModifier(element, 0, 1, 0, 1);
    addModifier(element, 1, 12, 0, 1);
    generator.appendModifierCode(element);
    QVERIFY(generator.timerCode.isEmpty());

    // Both lists are indexed by the keyword number and have a blank entry at 0, which the loops
    // skip. Here %1 is the factor and %2 the offset.
    const QStringList sources {"", "%1 * me.player.getPanN() + %2", "%1 * me.player.getPanNorth() + %2",
                               "Math.cos(%1*me.player.getPan()*Math.PI/180.0 + %2)", "%1 * me.player.getTilt() + %2",
                               "Math.cos(%1*me.player.getTilt()*Math.PI/180.0 + %2)", "%1 * me.player.getFov() + %2",
                               "Math.tan(me.player.getFov()/2.0*Math.PI/180.0)*%1 + %2",
                               "1.0/Math.tan(me.player.getFov()/2.0*Math.PI/180.0)*%1 + %2", "%1 * me.player.mouse.x + %2",
                               "%1 * me.player.mouse.y + %2", "%1 * me.player.getPercentLoaded() + %2"};
    const QStringList pieces {"", "rotate(' + (-1.0*%1) + 'deg)", "scale(' + %1 + ')", "scale(' + %1 + ',1.0)",
                              "scale(1.0,' + %1 + ')", "translate(' + %1 + 'px,0px)", "translate(0px,' + %1 + 'px)"};
    for (int type = 1; type <= 6; ++type) {
        for (int source = 1; source <= 11; ++source) {
            Skin s;
            auto* e = addElement<SkinElementResizable>(s, s.rootElement(), "e");
            // Type, source, offset, factor. With source 1 and type 2 this gives 2 *
            // me.player.getPanN() + 90 inside the scale. Two clearly different numbers show when
            // offset and factor change places.
            addModifier(e, type, source, 90.0f, 2.0f);
            s.prepareCodeIds();
            SkinHtml5Generator g("images");
            g.appendModifierCode(e);
            const QString expression = QString(sources.at(source)).replace("%1", "2").replace("%2", "90");
            const QString piece = QString(pieces.at(type)).replace("%1", "(" + expression + ")");
            QCOMPARE(g.timerCode, QStringList({"var hs='';", "if (me._e.twParameter) {",
                                               "\ths+=parameterToTransform(me._e.twParameter) + ' ';", "}",
                                               "hs+='" + piece + " ';", "me._e.style[domTransform]=hs;"}));
        }
    }
    addModifier(element, 1, 1, 0.0f, 1.0f);
    addModifier(element, 2, 6, 0.5f, -90.0f);
    generator.appendModifierCode(element);
    // The first four lines start hs from the element's own parameters. Both modifiers then add to
    // the same hs in the order they were added, so one transform carries them all; a second
    // assignment would overwrite the first.
    QCOMPARE(generator.timerCode.mid(4, 2),
             QStringList({"hs+='rotate(' + (-1.0*(1 * me.player.getPanN() + 0)) + 'deg) ';",
                          "hs+='scale(' + (-90 * me.player.getFov() + 0.5) + ') ';"}));
}

// ------------------------------------------------------------------------------------------------

void TestSkinHtml5::eventRouting()
{
    // Each source lands in its handler or list; sources 0 and 19 give nothing.
    const QStringList handlerOf {"",
                                 "init",
                                 "viewerInit",
                                 "this._e.onclick=function () {",
                                 "this._e.ondblclick=function () {",
                                 "pressed",
                                 "this._e.onmousedown=function () {",
                                 "this._e.onmouseup=function () {",
                                 "this._e.onmouseover=function () {",
                                 "this._e.onmouseout=function () {",
                                 "over",
                                 "loaded",
                                 "reLoaded",
                                 "loadedLevels",
                                 "reLoadedLevels",
                                 "enterFullscreen",
                                 "exitFullscreen",
                                 "this._e.twActivate=function () {",
                                 "this._e.twDeactivate=function () {"};
    for (int source = 0; source <= 19; ++source) {
        Skin skin;
        auto* e = addElement<SkinElementResizable>(skin, skin.rootElement(), "e");
        // Two actions with the same source must end up in one handler, in the order they were
        // added. A handler of its own for each would leave just the last one in effect.
        addAction(e, 9, source, {}, {}, {});
        addAction(e, 24, source, {}, {}, {});
        skin.prepareCodeIds();
        SkinHtml5Generator g("images");
        g.generateEvents(e, skin.rootElement());
        const QStringList two {"me.player.setDefaultView();", "me.player.stopAutorotate();"};
        // The list ends at 18, so 19 gives an empty name just as 0 does, and the branch below then
        // demands that none of the ten lists received a line.
        const QString where = source < handlerOf.size() ? handlerOf.at(source) : QString();
        QStringList all = g.code + g.initCode + g.timerCode + g.viewerInitCode + g.loadedCode + g.reLoadedCode
                          + g.loadedLevelsCode + g.reLoadedLevelsCode + g.enterFullscreenCode + g.exitFullscreenCode;
        if (where.isEmpty()) {
            QVERIFY2(all.isEmpty(), qPrintable(QString::number(source)));
        } else if (where.startsWith("this._e.")) {
            QCOMPARE(g.code, QStringList({where, "\t" + two.at(0), "\t" + two.at(1), "}"}));
        } else if (where == "pressed") {
            // An action for as long as the button is held runs from the timer while a flag is set.
            // The flag is cleared on release, on touch end and also when the pointer leaves, or it
            // would stay set when the button is let go elsewhere.
            QCOMPARE(g.code, QStringList({"this._e.onmouseout=function () {", "\tme.elementMouseDown['e']=false;", "}",
                                          "this._e.onmousedown=function () {", "\tme.elementMouseDown['e']=true;", "}",
                                          "this._e.onmouseup=function () {", "\tme.elementMouseDown['e']=false;", "}",
                                          "this._e.ontouchend=function () {", "\tme.elementMouseDown['e']=false;", "}"}));
            // The actions themselves stand in the timer code under the flag, so they repeat with
            // each tick; the handlers above do no more than set and clear it.
            QCOMPARE(g.timerCode, QStringList({"if (me.elementMouseDown['e']) {", "\t" + two.at(0), "\t" + two.at(1), "}"}));
        } else if (where == "over") {
            QCOMPARE(g.timerCode, QStringList({"if (me.elementMouseOver['e']) {", "\t" + two.at(0), "\t" + two.at(1), "}"}));
            QCOMPARE(g.code.first(), QStringLiteral("this._e.onmouseover=function () {"));
        } else {
            const QMap<QString, QStringList*> lists {{"init", &g.initCode}, {"viewerInit", &g.viewerInitCode},
                                                     {"loaded", &g.loadedCode}, {"reLoaded", &g.reLoadedCode},
                                                     {"loadedLevels", &g.loadedLevelsCode},
                                                     {"reLoadedLevels", &g.reLoadedLevelsCode},
                                                     {"enterFullscreen", &g.enterFullscreenCode},
                                                     {"exitFullscreen", &g.exitFullscreenCode}};
            QCOMPARE(*lists.value(where), two);
            // Sources that belong to the player and not to the element must leave no handler on
            // it.
            QVERIFY(g.code.isEmpty());
        }
    }
    // Proxy: only click code, so only the click proxy; "*" unconditional.
    Skin skin;
    auto* e = addElement<SkinElementResizable>(skin, skin.rootElement(), "e");
    e->setHotspotProxy("*");
    addAction(e, 9, 3, {}, {}, {});
    skin.prepareCodeIds();
    SkinHtml5Generator g("images");
    g.generateEvents(e, skin.rootElement());
    // The star calls the click handler for whichever hotspot was hit, with no comparison of ids.
    // Over and out stay empty because the element has no handlers there that could be called.
    QCOMPARE(g.hotspotProxyClickCode, QStringList({"me._e.onclick();"}));
    QVERIFY(g.hotspotProxyOverCode.isEmpty() && g.hotspotProxyOutCode.isEmpty());
}

void TestSkinHtml5::hotspotTemplateEvents()
{
    Skin skin;
    auto* hotspot = addElement<SkinElementHotspot>(skin, skin.rootElement(), "h");
    skin.prepareCodeIds();
    SkinHtml5Generator g("images");
    g.hotspotMode = 1;
    // In a template the hotspot's own box is always this.__div, so the code name is set by hand
    // here, as the direct call skips the code that would do it.
    hotspot->setCodeName("_div");
    g.generateEvents(hotspot, hotspot);
    // A template gets these handlers even with no action of its own. The player's hotspot is set
    // before the proxies hear of the event and reset to the empty one before they hear of its end,
    // so texts that read me.player.hotspot see the matching state.
    QCOMPARE(g.code, QStringList({"this.__div.onclick=function () {", "\tme.skin.hotspotProxyClick(me.hotspot.id);", "}",
                                  "this.__div.onmouseover=function () {", "\tme.player.hotspot=me.hotspot;",
                                  "\tme.skin.hotspotProxyOver(me.hotspot.id);", "}", "this.__div.onmouseout=function () {",
                                  "\tme.player.hotspot=me.player.emptyHotspot;", "\tme.skin.hotspotProxyOut(me.hotspot.id);", "}"}));
}

// ------------------------------------------------------------------------------------------------

void TestSkinHtml5::playerActions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("value2");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("line");
    // A speed of 0, an empty text and one that is no number all become 1, as the rows for tiltup
    // and zoomout show too.
    QTest::newRow("panleft zero") << 1 << "0" << "" << "" << "me.player.changePanLog(1,true);";
    QTest::newRow("panleft comma") << 1 << "2,5" << "" << "" << "me.player.changePanLog(2.5,true);";
    // Right is the opposite sign of left, and so are tilting down and zooming in: zooming in makes
    // the field of view smaller.
    QTest::newRow("panright") << 2 << "2.5" << "" << "" << "me.player.changePanLog(-2.5,true);";
    QTest::newRow("tiltup") << 3 << "x" << "" << "" << "me.player.changeTiltLog(1,true);";
    QTest::newRow("tiltdown") << 4 << "3" << "" << "" << "me.player.changeTiltLog(-3,true);";
    QTest::newRow("zoomin") << 5 << "3" << "" << "" << "me.player.changeFovLog(-3,true);";
    QTest::newRow("zoomout") << 6 << "" << "" << "" << "me.player.changeFovLog(1,true);";
    QTest::newRow("gotourl") << 7 << "http://a/$ut" << "_blank" << ""
                             << "me.player.openUrl(\"http:\\/\\/a\\/\"+me.player.userdata.title,\"_blank\");";
    // The prefix is recognised in any case and removed, and the rest becomes the code itself. The
    // quotes around the placeholder go away, since its expression already gives a string.
    QTest::newRow("gotourl script") << 7 << "JavaScript: alert('$ut')" << "" << "" << "alert(me.player.userdata.title);";
    // The author's own semicolon is not doubled.
    QTest::newRow("gotourl script semicolon") << 7 << "javascript:f();" << "" << "" << "f();";
    // Only the skin's own script form runs as code: any other text is a link, which the player
    // opens only as an http, https, mailto or relative address.
    QTest::newRow("gotourl script address behind a blank") << 7 << " javascript:f()" << "" << ""
                                                            << "me.player.openUrl(\" javascript:f()\",\"\");";
    QTest::newRow("gotourl script address with a tab") << 7 << "java\tscript:f()" << "" << ""
                                                        << "me.player.openUrl(\"java\\tscript:f()\",\"\");";
    QTest::newRow("gotonext") << 8 << "n1" << "v" << "" << "me.player.openNext(\"n1\",\"v\");";
    QTest::newRow("home") << 9 << "" << "" << "" << "me.player.setDefaultView();";
    QTest::newRow("movehome") << 10 << "1,5" << "" << "" << "me.player.moveToDefaultView(1.5);";
    // The parts are cut at the slashes, so a decimal comma inside a part is no separator: 2,5
    // becomes 2.5. The speed comes from the second value.
    QTest::newRow("moveto") << 11 << "10/2,5/60" << "3" << "" << "me.player.moveTo(\"10\",\"2.5\",\"60\",\"3\");";
    QTest::newRow("togglefullscreen") << 12 << "" << "" << "" << "me.player.toggleFullscreen();";
    QTest::newRow("enterfullscreen") << 13 << "" << "" << "" << "me.player.enterFullscreen();";
    QTest::newRow("exitfullscreen") << 14 << "" << "" << "" << "me.player.exitFullscreen();";
    QTest::newRow("startautorotate") << 23 << "0,1/3" << "" << "" << "me.player.startAutorotate(\"0.1\",\"3\");";
    QTest::newRow("stopautorotate") << 24 << "" << "" << "" << "me.player.stopAutorotate();";
    QTest::newRow("toggleautorotate") << 25 << "" << "" << "" << "me.player.toggleAutorotate();";
    QTest::newRow("playsound") << 44 << "2" << "" << "music" << "me.player.playSound(\"music\",\"2\");";
    QTest::newRow("stopsound") << 45 << "" << "" << "music" << "me.player.stopSound(\"music\");";
    QTest::newRow("pausesound") << 46 << "" << "" << "music" << "me.player.pauseSound(\"music\");";
    QTest::newRow("playpausesound") << 47 << "1" << "" << "m" << "me.player.playPauseSound(\"m\",\"1\");";
    QTest::newRow("activatesound") << 48 << "1" << "" << "m" << "me.player.activateSound(\"m\",\"1\");";
    // Volumes go out as numbers without quotes, unlike the loop count of playsound above, so a
    // comma would turn one argument into two if it were not changed to a point.
    QTest::newRow("setvolume") << 49 << "0,5" << "" << "m" << "me.player.setVolume(\"m\",0.5);";
    QTest::newRow("changevolume") << 50 << "-0.25" << "" << "m" << "me.player.changeVolume(\"m\",-0.25);";
    QTest::newRow("changeviewstate") << 51 << "1" << "2,5" << "" << "me.player.changeViewState(\"1\",2.5);";
    QTest::newRow("changeviewermode") << 52 << "3" << "" << "" << "me.player.changeViewMode(3);";
    // The second number is optional, and without it the call has a single argument.
    QTest::newRow("changepolygonmode two") << 53 << "1/2" << "" << "" << "me.player.changePolygonMode(1,2);";
    QTest::newRow("changepolygonmode one") << 53 << "4" << "" << "" << "me.player.changePolygonMode(4);";
    // Values that look like the markers of arg() must pass unchanged. Filling them in one after
    // the other would put the second value into the first.
    QTest::newRow("value with %1") << 8 << "%1%2" << "%3" << "" << "me.player.openNext(\"%1%2\",\"%3\");";
}

void TestSkinHtml5::playerActions()
{
    QFETCH(int, type);
    QFETCH(QString, value);
    QFETCH(QString, value2);
    QFETCH(QString, target);
    QFETCH(QString, line);
    Skin skin;
    auto* e = addElement<SkinElementResizable>(skin, skin.rootElement(), "e");
    SkinElementAction* action = addAction(e, type, 3, value, value2, target);
    skin.prepareCodeIds();
    SkinHtml5Generator g("images");
    QCOMPARE(g.playerActionCode(action), QStringList({line}));
    // An action belongs to one of two groups, those for the player and those for an element.
    // elementActions() checks the opposite pair, so no action can produce code in both.
    QVERIFY(g.elementActionCode(action, e, skin.rootElement()).isEmpty());
}

void TestSkinHtml5::elementActions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("lines");
    const QString none = "me._t.style[domTransition]='none';";
    const QString x = "me._t.style[domTransform]=parameterToTransform(me._t.twParameter);";
    // Position and rotation move within 1000 ms, scale and alpha within 500 ms. The set forms of
    // the same actions switch the transition off instead.
    const QStringList t1000 = transitionCode("me._t", "1000ms");
    const QStringList t500 = transitionCode("me._t", "500ms");
    QTest::newRow("setposition") << 15 << "10/20" << QStringList({none, "me._t.twParameter.rx=10;me._t.twParameter.ry=20;", x});
    // The value is no pair of numbers but the id of an element, whose position 7, 8 is taken over
    // when the code is generated.
    QTest::newRow("setposition from element") << 15 << "p" << QStringList({none, "me._t.twParameter.rx=7;me._t.twParameter.ry=8;", x});
    QTest::newRow("changeposition") << 16 << "1/2" << (t1000 + QStringList({"me._t.twParameter.rx=1;me._t.twParameter.ry=2;", x}));
    // The flag is read first and turned round last. When it is set, the target goes back to the
    // position it has in the skin, here 0, 0; otherwise it takes the one in the value.
    QTest::newRow("toggleposition") << 17 << "1/2"
                                    << (QStringList({"flag=me._t.twPositonActive;"}) + t1000
                                        + QStringList({"if (flag) {", "\tme._t.twParameter.rx=0;me._t.twParameter.ry=0;", "\t" + x,
                                                       "} else {", "\tme._t.twParameter.rx=1;me._t.twParameter.ry=2;", "\t" + x,
                                                       "}", "me._t.twPositonActive=!flag;"}));
    // The third and fourth parts are limits for x and y. The fourth is empty, so y has none.
    QTest::newRow("setrelativeposition limits") << 18 << "5/-5/100/"
                                                << QStringList({none, "me._t.twParameter.rx+=5;me._t.twParameter.ry+=-5;",
                                                                "if (me._t.twParameter.rx>100) me._t.twParameter.rx=100;", x});
    // The direction decides the comparison: x moves by -5 and is held at -50 from below, y moves
    // by +5 and is held at 60 from above.
    QTest::newRow("changerelativeposition") << 19 << "-5/5/-50/60"
                                            << (t1000 + QStringList({"me._t.twParameter.rx+=-5;me._t.twParameter.ry+=5;",
                                                                     "if (me._t.twParameter.rx<-50) me._t.twParameter.rx=-50;",
                                                                     "if (me._t.twParameter.ry>60) me._t.twParameter.ry=60;", x}));
    QTest::newRow("setrotation") << 20 << "45" << QStringList({none, "me._t.twParameter.a=\"45\";", x});
    QTest::newRow("changerotation") << 21 << "45" << (t1000 + QStringList({"me._t.twParameter.a=\"45\";", x}));
    // The angle from the action is quoted and the one from the skin is not. The way back uses the
    // 30 set on the target, in place of a fixed 0.
    QTest::newRow("togglerotation") << 22 << "90"
                                    << (QStringList({"flag=me._t.twAngleActive;"}) + t1000
                                        + QStringList({"if (flag) {", "\tme._t.twParameter.a=30;", "\t" + x, "} else {",
                                                       "\tme._t.twParameter.a=\"90\";", "\t" + x, "}", "me._t.twAngleActive=!flag;"}));
    // A single number applies to both directions.
    QTest::newRow("setscale one part") << 26 << "2" << QStringList({none, "me._t.twParameter.sx=2;me._t.twParameter.sy=2;", x});
    QTest::newRow("changescale") << 27 << "2/0,5" << (t500 + QStringList({"me._t.twParameter.sx=2;me._t.twParameter.sy=0.5;", x}));
    QTest::newRow("togglescale") << 28 << "2/3"
                                 << (QStringList({"flag=me._t.twScaleActive;"}) + t500
                                     + QStringList({"if (flag) {", "\tme._t.twParameter.sx=1.5;me._t.twParameter.sy=1;", "\t" + x,
                                                    "} else {", "\tme._t.twParameter.sx=2;me._t.twParameter.sy=3;", "\t" + x, "}",
                                                    "me._t.twScaleActive=!flag;"}));
    QTest::newRow("setalpha") << 29 << "0,5" << (QStringList({none}) + SkinHtml5Generator::opacityCode("me._t", 0.5));
    QTest::newRow("changealpha") << 30 << "0" << (t500 + SkinHtml5Generator::opacityCode("me._t", 0));
    QTest::newRow("togglealpha") << 31 << "0.2"
                                 << (QStringList({"flag=me._t.twOpacitiyActive;"}) + t500 + QStringList({"if (flag) {"})
                                     + indentLines(SkinHtml5Generator::opacityCode("me._t", 0.75)) + QStringList({"} else {"})
                                     + indentLines(SkinHtml5Generator::opacityCode("me._t", 0.2))
                                     + QStringList({"}", "me._t.twOpacitiyActive=!flag;"}));
    QTest::newRow("hide") << 32 << "" << QStringList({none, "me._t.style.visibility='hidden';", "me._t.twVisible=false;"});
    QTest::newRow("show") << 33 << "" << QStringList({none, "me._t.style.visibility='inherit';", "me._t.twVisible=true;"});
    // The state is read from the style before anything is changed, and the same flag then sets
    // both the style and twVisible, so the two cannot drift apart.
    QTest::newRow("togglevisible") << 41 << ""
                                   << QStringList({"flag=(me._t.style.visibility=='hidden');", none,
                                                   "me._t.style.visibility=flag?'inherit':'hidden';", "me._t.twVisible=flag;"});
    QTest::newRow("triggerclick") << 42 << "" << QStringList({"if (me._t.onclick) me._t.onclick();"});
    // An element with an update function would write its old text back at the next tick, so that
    // function is replaced too. The check around it leaves elements without one alone.
    QTest::newRow("settext") << 43 << "hi $p"
                             << QStringList({"me._t.twText=\"hi \"+(me.player.getPercentLoaded()*100.0).toFixed(0);",
                                             "me._t.innerHTML=me._t.twText;", "if (me._t.twUpdateText) {",
                                             "\tme._t.twUpdateText=function() {",
                                             "\t\tvar hs=\"hi \"+(me.player.getPercentLoaded()*100.0).toFixed(0);",
                                             "\t\tif (hs!=me._t.twText) {", "\t\t\tme._t.twText=hs;", "\t\t\tme._t.innerHTML=hs;",
                                             "\t\t}", "\t}", "}"});
    // The media actions have no code for elements in HTML5. The result must be empty, not an
    // error; this row and the next take the lowest and the highest number tried.
    QTest::newRow("play has none") << 34 << "" << QStringList();
    QTest::newRow("stepbackward has none") << 40 << "" << QStringList();
}

void TestSkinHtml5::elementActions()
{
    QFETCH(int, type);
    QFETCH(QString, value);
    QFETCH(QStringList, lines);
    Skin skin;
    auto* source = addElement<SkinElementResizable>(skin, skin.rootElement(), "s");
    auto* target = addElement<SkinElementResizable>(skin, skin.rootElement(), "t");
    // Values different from the defaults, so the rows that toggle back can show that they return
    // to the target's own state: angle 30, scale 1.5 by 1 and alpha 0.75.
    target->setAngle(30);
    target->setScaleX(1.5f);
    target->setAlpha(0.75f);
    auto* p = addElement<SkinElementResizable>(skin, skin.rootElement(), "p");
    p->setX(7);
    p->setY(8);
    SkinElementAction* action = addAction(source, type, 3, value, {}, "t");
    skin.prepareCodeIds();
    SkinHtml5Generator g("images");
    QVERIFY(g.playerActionCode(action).isEmpty());
    QCOMPARE(g.elementActionCode(action, source, skin.rootElement()), lines);
}

void TestSkinHtml5::listTargets()
{
    Skin skin;
    auto* source = addElement<SkinElementResizable>(skin, skin.rootElement(), "s");
    auto* a = addElement<SkinElementResizable>(skin, skin.rootElement(), "item1");
    // The two matches differ in alpha, so the expected 0.5 shows that the first match supplies the
    // value to go back to for the whole list.
    a->setAlpha(0.5f);
    addElement<SkinElementResizable>(skin, skin.rootElement(), "item2");
    skin.prepareCodeIds();
    SkinHtml5Generator g("images");
    SkinElementAction* regex = addAction(source, 31, 3, "1", {}, "#item\\d");
    // The flag is taken from the first match before the loop and used for all of them, so the
    // elements switch together even if their states had differed. The backslash of the pattern is
    // doubled, as it passes through a script string.
    QCOMPARE(g.elementActionCode(regex, source, skin.rootElement()),
             QStringList({"var list=me.findElements(\"item\\\\d\",true);", "if (list.length>0) {", "\tvar e=list[0];",
                          "\tflag=e.twOpacitiyActive;", "}", "while(list.length>0) {", "\tvar e=list.pop();"})
                 + indentLines(transitionCode("e", "500ms") + QStringList({"if (flag) {"})
                               + indentLines(SkinHtml5Generator::opacityCode("e", 0.5)) + QStringList({"} else {"})
                               + indentLines(SkinHtml5Generator::opacityCode("e", 1)) + QStringList({"}", "e.twOpacitiyActive=!flag;"}))
                 + QStringList({"}"}));
    SkinElementAction* exact = addAction(source, 32, 3, {}, {}, "%item2");
    QCOMPARE(g.elementActionCode(exact, source, skin.rootElement()).first(), QStringLiteral("var list=me.findElements(\"item2\",false);"));
    // Nothing matches, or the pattern does not compile: no code, and said so.
    SkinElementAction* nothing = addAction(source, 32, 3, {}, {}, "%missing");
    SkinElementAction* invalid = addAction(source, 32, 3, {}, {}, "#item(");
    SkinElementAction* single = addAction(source, 32, 3, {}, {}, "missing");
    QVERIFY(g.elementActionCode(nothing, source, skin.rootElement()).isEmpty());
    QVERIFY(g.elementActionCode(invalid, source, skin.rootElement()).isEmpty());
    QVERIFY(g.elementActionCode(single, source, skin.rootElement()).isEmpty());
    // One problem for each of the three targets that gave no code. The two calls before them added
    // none.
    QCOMPARE(g.problems().size(), 3);
    // $self, $parent; a skin element seen from a hotspot template goes through me.skin.
    SkinElementAction* self = addAction(source, 42, 3, {}, {}, "$self");
    QCOMPARE(g.elementActionCode(self, source, skin.rootElement()), QStringList({"if (me._s.onclick) me._s.onclick();"}));
    auto* hotspot = addElement<SkinElementHotspot>(skin, skin.rootElement(), "h");
    auto* child = addElement<SkinElementResizable>(skin, hotspot, "c");
    // Elements were added since the last call, and they need code names before code can refer to
    // them.
    skin.prepareCodeIds();
    g.hotspotMode = 1;
    SkinElementAction* outside = addAction(child, 42, 3, {}, {}, "s");
    SkinElementAction* parent = addAction(child, 42, 3, {}, {}, "$parent");
    // From inside a template me is the template object, not the skin. Elements of the skin are
    // reached through me.skin, while those of the template itself, such as the parent below, stay
    // directly on me.
    QCOMPARE(g.elementActionCode(outside, child, hotspot), QStringList({"if (me.skin._s.onclick) me.skin._s.onclick();"}));
    QCOMPARE(g.elementActionCode(parent, child, hotspot), QStringList({"if (me._h.onclick) me._h.onclick();"}));
}

// ------------------------------------------------------------------------------------------------

void TestSkinHtml5::emptySkin()
{
    Skin skin;
    // The header shows the file name without its folders, so the script does not carry a path of
    // the machine it was made on.
    skin.setFileName("/some/folder/my skin.twsk");
    skin.prepareCodeIds();
    SkinHtml5Generator g("images");
    const QStringList lines = g.generate(&skin);
    QCOMPARE(lines.mid(0, 3), QStringList({"// Tarnwell Software - Skin", "// Rotavue 3.0/10616", "// Filename: my skin.twsk"}));
    // The date differs from run to run, so its form is checked and not its value. The other tests
    // compare scripts with this line taken out.
    QVERIFY(QRegularExpression("^// Generated [A-Z][a-z]{2} [A-Z][a-z]{2} \\d{1,2} \\d\\d:\\d\\d:\\d\\d \\d{4}$").match(lines.at(3)).hasMatch());
    QCOMPARE(lines.mid(4, 3), QStringList({"", "function rotavueSkin(player,base) {", "\tvar me=this;"}));
    QCOMPARE(lines.mid(lines.size() - 2), QStringList({"\tthis.addSkin();", "};"}));
    const int addSkin = lines.indexOf("\tthis.addSkin=function() {");
    QCOMPARE(lines.mid(addSkin, 6), QStringList({"\tthis.addSkin=function() {", "\t\tthis.divSkin.twUpdateSize=function(w,h) {",
                                                 "\t\t\tme.updateSize(me.divSkin);", "\t\t}",
                                                 "\t\tthis.divSkin.twViewerInit=function() {", "\t\t}"}));
    // The parts for preloading and for hotspot templates are left out as a whole when there is
    // nothing for them, and not written empty.
    QVERIFY(!lines.join('\n').contains("preloadImages"));
    QVERIFY(!lines.join('\n').contains("addSkinHotspot"));
}

void TestSkinHtml5::hotspotClass()
{
    Skin skin;
    auto* container = addElement<SkinElementContainer>(skin, skin.rootElement(), "box");
    auto* a = addElement<SkinElementHotspot>(skin, skin.rootElement(), "A'");
    // Lies inside a container, which shows that templates are collected from the whole tree and
    // not just from the top level.
    addElement<SkinElementHotspot>(skin, container, "B");
    auto* hidden = addElement<SkinElementHotspot>(skin, skin.rootElement(), "C");
    hidden->setNotInHTML5(true);
    addElement<SkinElementResizable>(skin, a, "inA");
    skin.prepareCodeIds();
    SkinHtml5Generator g("images");
    const QStringList lines = g.generate(&skin);
    const QString text = lines.join('\n');
    QVERIFY(text.contains("\n\t\tif (hotspot.skinid=='A\\'') {\n"));
    QVERIFY(text.contains("\n\t\t} else\n\t\t{\n"));
    // The child is hung into the template's own box, and the search after it shows that the
    // hotspot itself is not placed in the skin: it is a pattern for later hotspots, not a visible
    // element.
    QVERIFY(text.contains("\n\t\t\tthis.__div.appendChild(this._ina);"));
    QVERIFY(!text.contains("this.divSkin.appendChild(this._a"));
    QVERIFY(!text.contains("skinid=='C'"));
    QVERIFY(text.contains("\tthis.addSkinHotspot=function(hotspot) {"));
}

void TestSkinHtml5::kitchenSinkNodeCheck()
{
    if (!ToolTest::has("node"))
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");
    for (const bool svgToPng : {false, true}) {
        Skin skin;
        buildKitchenSink(skin);
        QTemporaryDir dir;
        generateInto(skin, dir.path(), nullptr, svgToPng);
        QProcess node;
        // With --check node reads the script and reports syntax errors but does not run it, so no
        // player is needed. browserKitchenSink() covers what happens when it runs.
        node.start(ToolTest::find("node"), {"--check", dir.path() + "/skin.js"});
        QVERIFY(node.waitForFinished(60000));
        QVERIFY2(node.exitCode() == 0, node.readAllStandardError().constData());
    }
}

void TestSkinHtml5::deterministicAndUntouched()
{
    Skin skin;
    buildKitchenSink(skin);
    skin.prepareCodeIds();
    const QByteArray before = skin.writeXml(nullptr);
    SkinHtml5Generator first("images");
    const QStringList one = first.generate(&skin);
    // Generating renames some elements, the root among them, so the code names are made again
    // before the second run. Otherwise it would start from different names than the first.
    skin.prepareCodeIds();
    // What would be saved is the same as before, so generating leaves no trace in the skin's file.
    QCOMPARE(skin.writeXml(nullptr), before);
    SkinHtml5Generator second("images");
    const QStringList two = second.generate(&skin);
    QCOMPARE(withoutDate(one), withoutDate(two));
    QCOMPARE(first.imageFiles, second.imageFiles);
    QCOMPARE(first.preloadList, second.preloadList);
}

void TestSkinHtml5::badInput()
{
    if (!ToolTest::has("node"))
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");
    Skin skin;
    buildBadSkin(skin);
    QTemporaryDir dir;
    QStringList problems;
    generateInto(skin, dir.path(), &problems);
    // Counts the problems of the whole bad skin, so a new bad case in buildBadSkin() that is
    // reported has to be added here.
    QCOMPARE(problems.size(), 5);
    QProcess node;
    node.start(ToolTest::find("node"), {"--check", dir.path() + "/skin.js"});
    QVERIFY(node.waitForFinished(60000));
    QVERIFY2(node.exitCode() == 0, node.readAllStandardError().constData());
    // Every picture written decodes; bad SVG data become an empty SVG document.
    QDir images(dir.path() + "/images");
    for (const QString& name : images.entryList({"*.png"}, QDir::Files))
        QVERIFY2(!QImage(images.filePath(name)).isNull(), qPrintable(name));
    const QStringList svgs = images.entryList({"*.svg"}, QDir::Files);
    // The two SVG texts of the one bad element: data that cannot be used still give a file, since
    // the script refers to it.
    QCOMPARE(svgs.size(), 2);
    for (const QString& name : svgs) {
        QFile file(images.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument document;
        QVERIFY2(document.setContent(&file), qPrintable(name));
        QCOMPARE(document.documentElement().tagName(), QStringLiteral("svg"));
    }
}

void TestSkinHtml5::writeImagesDecode()
{
    Skin skin;
    buildKitchenSink(skin);
    QTemporaryDir dir;
    skin.prepareCodeIds();
    SkinHtml5Generator g("images/");
    g.generate(&skin);
    QStringList written;
    QVERIFY(g.writeImages(dir.path(), &written));
    // As many paths as pictures, so none was skipped without being noticed; the loop then finds
    // each on the disk.
    QCOMPARE(written.size(), g.imageFiles.size());
    QStringList pngs, jpegs, svgs;
    for (const QString& path : written) {
        QVERIFY(QFileInfo::exists(path));
        if (path.endsWith(".png"))
            pngs << path;
        else if (path.endsWith(".jpg"))
            jpegs << path;
        else if (path.endsWith(".svg"))
            svgs << path;
    }
    QVERIFY(!pngs.isEmpty() && !jpegs.isEmpty() && !svgs.isEmpty());
    // Every SVG has its PNG companion.
    for (const QString& svg : svgs)
        QVERIFY(pngs.contains(QString(svg).replace(".svg", ".png")));
    // Without this program there is just a warning, since the Python check below looks at the same
    // PNG files. Without Python the test is marked as skipped at that point, after the checks so
    // far have passed.
    if (!ToolTest::has("pngcheck")) {
        WARN_WITHOUT_TOOL("pngcheck is not installed");
    } else {
        QProcess check;
        check.start(ToolTest::find("pngcheck"), pngs);
        QVERIFY(check.waitForFinished(60000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
    }
    if (!ToolTest::has("python3"))
        SKIP_WITHOUT_TOOL("python3 is not installed");
    // Python's own decoders: PNG chunks and CRCs through zlib, JPEG markers, SVG as XML.
    const QString script = QStringLiteral(R"(
import sys, zlib, struct, xml.dom.minidom
for p in sys.argv[1:]:
    d = open(p, 'rb').read()
    if p.endswith('.png'):
        assert d[:8] == b'\x89PNG\r\n\x1a\n', p
        i, idat = 8, b''
        while i < len(d):
            n, = struct.unpack('>I', d[i:i+4]); t = d[i+4:i+8]; c = d[i+8:i+8+n]
            assert zlib.crc32(t + c) & 0xffffffff == struct.unpack('>I', d[i+8+n:i+12+n])[0], p
            if t == b'IDAT': idat += c
            i += 12 + n
        w, h = struct.unpack('>II', d[16:24])
        assert len(zlib.decompress(idat)) > 0 and w > 0 and h > 0, p
    elif p.endswith('.jpg'):
        assert d[:2] == b'\xff\xd8' and d[-2:] == b'\xff\xd9', p
    else:
        xml.dom.minidom.parseString(d)
print('ok')
)");
    QProcess python;
    // Everything after the script text reaches it as arguments, one path each. A failed assertion
    // names the file and ends with an exit code other than 0.
    python.start(ToolTest::find("python3"), QStringList({"-c", script}) + written);
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
}

void TestSkinHtml5::writeImagesFailure()
{
    QTemporaryDir dir;
    SkinHtml5Generator g("images");
    // Two pictures, of which the second cannot be written. The result is false, yet the first
    // stays on the disk and in the list of written files, so a caller can tell what is there.
    g.addImageFile("images/a.png", imageToPngData(pattern(2, 2)), false);
    g.addImageFile("images/b.png", imageToPngData(pattern(2, 2)), false);
    // A folder where the file b.png should go: that write fails.
    QVERIFY(QDir().mkpath(dir.path() + "/images/b.png"));
    QStringList written;
    QVERIFY(!g.writeImages(dir.path(), &written));
    QCOMPARE(written, QStringList({QDir(dir.path()).filePath("images/a.png")}));
    QCOMPARE(g.problems().size(), 1);
}

void TestSkinHtml5::copyForGeneration()
{
    Skin skin;
    buildKitchenSink(skin);
    skin.setFileName("/x/kitchen.twsk");
    // Called without preparing code names first: the copy can go straight to generate(), while the
    // direct run further down has to prepare the original itself.
    std::unique_ptr<Skin> copy = SkinHtml5Generator::copySkinForGeneration(&skin);
    const QByteArray before = skin.writeXml(nullptr);
    SkinHtml5Generator fromCopy("images");
    const QStringList copied = fromCopy.generate(copy.get());
    // The original keeps its code names: the root and the template were renamed in the copy only.
    QVERIFY(skin.rootElement()->codeName().isEmpty());
    QCOMPARE(skin.writeXml(nullptr), before);
    SkinHtml5Generator direct("images");
    skin.prepareCodeIds();
    // The script from the copy equals the one from the original, so nothing that the generator
    // reads was lost in copying.
    QCOMPARE(withoutDate(copied), withoutDate(direct.generate(&skin)));
}

void TestSkinHtml5::generateWhileEditing()
{
    // The live preview's way: copy on the editing thread, generate from the copy on a worker
    // while the original is edited (run under the tsan preset to see the absence of races).
    Skin skin;
    buildKitchenSink(skin);
    std::unique_ptr<Skin> copy = SkinHtml5Generator::copySkinForGeneration(&skin);
    QStringList lines;
    // The worker touches nothing but the copy and lines. The main thread leaves both alone until
    // join(), so no lock is needed; a pointer from the copy back into the original would break
    // this.
    std::thread worker([&] {
        SkinHtml5Generator generator("images");
        lines = generator.generate(copy.get());
    });
    for (int i = 0; i < 200; ++i) {
        for (SkinElement* child : skin.rootElement()->children()) {
            // Ids and positions change again and again, and so do the code names below: these are
            // what the generator reads most.
            child->setId(child->id() + QLatin1Char('x'));
            child->setX(child->x() + 1);
        }
        skin.prepareCodeIds();
    }
    worker.join();
    QVERIFY(lines.size() > 100);
    // The script still has the name from before the editing. Had it read the original, the id
    // would have grown by some number of x.
    QVERIFY(lines.join('\n').contains("this._panel=document.createElement('div');"));
}

void TestSkinHtml5::hostileIdsEscaped()
{
    // Every value that goes into a single-quoted literal comes out escaped for it.
    for (const char* hostile : hostileTexts) {
        const QString raw = QString::fromUtf8(hostile);
        // The expected form comes from the same function the generator is meant to use, so the two
        // checks below hold that function itself to its promise: no line break and no closing tag
        // may remain.
        const QString escaped = escapeSingleQuoted(raw);
        QVERIFY(!escaped.contains('\n') && !escaped.contains("</"));
        Skin skin;
        buildHostileSkin(skin, raw);
        skin.prepareCodeIds();
        SkinHtml5Generator g("images");
        const QString text = g.generate(&skin).join('\n');
        QVERIFY2(text.contains(".twMarkerNodeId='" + escaped + "';"), hostile);
        QVERIFY2(text.contains("me.player.openNext('" + escaped + "');"), hostile);
        // This comparison is found for the first of the two templates in the skin, which is why
        // the odd id is not given to the last one.
        QVERIFY2(text.contains("if (hotspot.skinid=='" + escaped + "') {"), hostile);
        QVERIFY2(text.contains("if (id=='" + escaped + "') {"), hostile);
        QVERIFY2(text.contains("__img.setAttribute('src',basePath + 'pictures/" + escaped + "');"), hostile);
        QVERIFY2(!text.contains("</script>"), hostile);
    }
    // Ordinary ids unchanged.
    Skin skin;
    buildHostileSkin(skin, "plain-id 1");
    skin.prepareCodeIds();
    SkinHtml5Generator g("images");
    const QString text = g.generate(&skin).join('\n');
    QVERIFY(text.contains("twMarkerNodeId='plain-id 1';"));
    QVERIFY(text.contains("if (hotspot.skinid=='plain-id 1') {"));
    // Accepts both forms, as it is left open whether an address without a scheme or folder is put
    // behind basePath. What matters is that the text is unchanged.
    QVERIFY(text.contains("setAttribute('src','plain-id 1');") || text.contains("setAttribute('src',basePath + 'plain-id 1');"));
}

void TestSkinHtml5::browserKitchenSink()
{
    const QString browser = chromium();
    if (browser.isEmpty())
        SKIP_WITHOUT_TOOL("chromium is not installed");
    for (const bool svgToPng : {false, true}) {
        Skin skin;
        buildKitchenSink(skin);
        QTemporaryDir dir;
        generateInto(skin, dir.path(), nullptr, svgToPng);
        QString failure;
        const QJsonObject result = runInBrowser(browser, dir.path(), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The whole report is used as the message of the checks, so a failure shows the script
        // errors and counts together and not just the value that was wrong.
        const QByteArray json = QJsonDocument(result).toJson(QJsonDocument::Compact);
        QVERIFY2(result.value("built").toBool(), json.constData());
        QVERIFY2(result.value("errors").toArray().isEmpty(), json.constData());
        QVERIFY2(result.value("exceptions").toArray().isEmpty(), json.constData());
        QVERIFY2(result.value("brokenImages").toArray().isEmpty(), json.constData());
        // Lower bounds and not exact counts, so the sample skin can grow. They make sure that the
        // page did something: without elements, handlers and calls an empty list of errors would
        // prove nothing.
        QVERIFY2(result.value("elements").toInt() >= 10, json.constData());
        QVERIFY2(result.value("hotspots").toInt() >= 1, json.constData());
        QVERIFY2(result.value("handlersRun").toInt() > 10, json.constData());
        QVERIFY2(result.value("calls").toInt() > 0, json.constData());
    }
}

void TestSkinHtml5::browserHostileIds()
{
    const QString browser = chromium();
    if (browser.isEmpty())
        SKIP_WITHOUT_TOOL("chromium is not installed");
    for (const char* hostile : hostileTexts) {
        Skin skin;
        buildHostileSkin(skin, QString::fromUtf8(hostile));
        QTemporaryDir dir;
        generateInto(skin, dir.path());
        QString failure;
        const QJsonObject result = runInBrowser(browser, dir.path(), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QByteArray json = QJsonDocument(result).toJson(QJsonDocument::Compact);
        QVERIFY2(result.value("built").toBool(), json.constData());
        // The injected flag is checked along with the errors because the two fail differently: a
        // text that breaks a literal gives an error, while one that closes it neatly runs without
        // any. Broken pictures are not asked for, since the addresses in this skin name no files.
        QVERIFY2(!result.value("injected").toBool(), hostile);
        QVERIFY2(result.value("errors").toArray().isEmpty(), json.constData());
    }
}

void TestSkinHtml5::browserBadInput()
{
    const QString browser = chromium();
    if (browser.isEmpty())
        SKIP_WITHOUT_TOOL("chromium is not installed");
    Skin skin;
    buildBadSkin(skin);
    QTemporaryDir dir;
    generateInto(skin, dir.path());
    QString failure;
    const QJsonObject result = runInBrowser(browser, dir.path(), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QByteArray json = QJsonDocument(result).toJson(QJsonDocument::Compact);
    QVERIFY2(result.value("built").toBool(), json.constData());
    QVERIFY2(result.value("errors").toArray().isEmpty(), json.constData());
    QVERIFY2(result.value("exceptions").toArray().isEmpty(), json.constData());
    // Holds in spite of the unusable SVG data, because empty pictures were written in their place.
    QVERIFY2(result.value("brokenImages").toArray().isEmpty(), json.constData());
}

// Runs with a plain core application, so no display is needed: drawing into a QImage works without
// one, and the browser is a process of its own.
QTEST_GUILESS_MAIN(TestSkinHtml5)
#include "tst_skinhtml5.moc"
