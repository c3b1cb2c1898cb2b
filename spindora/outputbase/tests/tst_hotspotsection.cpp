// The hotspot sections of the player configuration: the label and polygon styles, the reuse
// flags, point and polygon positions as fractions of each frame's own crop rectangle, and which
// section each kind of hotspot goes to.
#include "PlayerTestSupport.h"

#include "spindora/core/RtvConfigObjectHotspots.h"

#include <QTextStream>

using namespace PlayerTest;

namespace {

// Output pictures of 300 x 200 cut at (100, 50); column 5 of row 0 is moved by (30, -10).
const QString cropped =
    QStringLiteral("crop:enable=1;crop:xpos=100;crop:ypos=50;crop:width=300;crop:height=200;");
// These raw children of the transform node shift the crop rectangle of the cell at column 5, row
// 0, state 0 from (100, 50) to (100 + 30, 50 - 10) = (130, 40). The other cells keep the common
// rectangle.
const QString movedColumn5 = QStringLiteral("<enable>1</enable><individualtransform><column>5</column><row>0</row>"
                                            "<state>0</state><offx>30</offx><offy>-10</offy></individualtransform>");

// Sets "key=value" pairs (";"-separated) on a node.
void apply(TwConfigNode* node, const QString& settings)
{
    // A pair is cut at its first "=", so a value may contain further ones but no ";". The keys
    // carry no node prefix, unlike those in ProjectSpec::settings, because the node is passed in.
    for (const QString& pair : settings.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        node->setString(pair.section(QLatin1Char('='), 0, 0).toLatin1(), pair.section(QLatin1Char('='), 1));
}

// The document of a 6 x 2 x 2 project with the hotspot items given as XML.
struct Section {
    // Members are destroyed in reverse order: the writer first, then the project it points to,
    // then the folder that project was loaded from.
    ProjectFolder folder;
    std::unique_ptr<TwObjectProject> project;
    std::unique_ptr<TwXmlVrObject> writer;

    // Loads the project, fills the hotspot text and style nodes of its output item and lets a
    // plain TwXmlVrObject build the document. Returns false when the project does not load or
    // createOutput reports an error. Callers wrap it in QVERIFY, which ends the test before at()
    // could use a null writer.
    bool make(const QString& hotspotsXml, const QString& settings = QString(), const QString& hotspotText = QString(),
              const QString& hotspotStyle = QString())
    {
        ProjectSpec spec;
        spec.columns = 6;
        spec.rows = 2;
        spec.states = 2;
        // The crop settings end with ";", so the "node:key=value" pairs of a test can follow
        // directly.
        spec.settings = cropped + settings;
        spec.hotspotsXml = hotspotsXml;
        spec.transformXml = movedColumn5;
        // No picture files are written here; the cells just get file names. The fractions expected
        // below follow from the crop and transform settings.
        project = folder.project(spec);
        if (!project)
            return false;
        RtvConfigObjectOutputPlayer* output = outputOf(project.get());
        // ProjectSpec has no settings prefix for these two nodes, so they are filled on the loaded
        // item, before the writer runs.
        apply(output->hotspottext, hotspotText);
        apply(output->hotspotstyle, hotspotStyle);
        writer = std::make_unique<TwXmlVrObject>(project.get(), output, nullptr);
        return writer->createOutput(nullptr) == 0;
    }
    // An empty path returns the document element itself, because elementAt then takes no step.
    QDomElement at(const QString& path) const { return elementAt(writer->document, path); }
};

// Cell indices count from 0, and x and y are pixels of the uncropped picture: (100, 50) is the
// top-left corner of the common crop rectangle.
QString pointItem(int column, int row, int state, int x, int y)
{
    return QStringLiteral("<pointitem><column>%1</column><row>%2</row><state>%3</state><xpos>%4</xpos>"
                          "<ypos>%5</ypos></pointitem>")
        .arg(column)
        .arg(row)
        .arg(state)
        .arg(x)
        .arg(y);
}

} // namespace

// Data rows hold settings or items as text next to the attributes expected from them.
// checkAttributes returns an empty string when everything matches, so comparing it with QString()
// prints the differences on a failure.
class TestHotspotSection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void withoutHotspots();
    void label_data();
    void label();
    void polygonStyle_data();
    void polygonStyle();
    void reuseOfTheSection_data();
    void reuseOfTheSection();
    void pointPositions_data();
    void pointPositions();
    void polygonVertices_data();
    void polygonVertices();
    void sectionOfEachKind();
};

void TestHotspotSection::initTestCase()
{
    // The qualification is needed: inside the class, the slot of the same name hides the helper
    // that the using directive brings in.
    PlayerTest::initTestCase(QStringLiteral("tst_hotspotsection"));
}

void TestHotspotSection::withoutHotspots()
{
    Section section;
    QVERIFY(section.make(QString()));
    // Skips the first five children of the document element. The comparison then also proves that
    // the two hotspot sections come last, in this order, and exist without a single hotspot.
    QCOMPARE(childTags(section.at(QString())).mid(5), (QStringList{"qthotspots", "hotspots"}));
    QCOMPARE(checkAttributes(section.at("qthotspots"), "reuse=8;enabled=0"), QString());
    QCOMPARE(childTags(section.at("qthotspots")), QStringList{"label"});
    QCOMPARE(childTags(section.at("hotspots")), (QStringList{"label", "polystyle"}));
    QCOMPARE(checkAttributes(section.at("qthotspots/label"),
                             "enabled=1;width=180;height=20;textcolor=0x000000;background=1;backgroundcolor=0xffffff;"
                             "border=1;bordercolor=0x000000;borderradius=1;wordwrap=1;textalpha=1;backgroundalpha=1;"
                             "borderalpha=1"),
             QString());
    // The default background alpha is 64 / 255 = 0.2509803921568627; alphas are written as
    // fractions of 255.
    QCOMPARE(checkAttributes(section.at("hotspots/polystyle"),
                             "mode=0;backgroundcolor=0x0000ff;bordercolor=0x0000ff;backgroundalpha=0.2509803921568627;"
                             "borderalpha=1"),
             QString());
}

void TestHotspotSection::label_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("expected");

    QTest::newRow("size") << "width=220;height=50" << "width=220;height=50";
    // With auto set, the width is kept and the height is written as 0, whatever height the
    // settings hold.
    QTest::newRow("automatic size") << "auto=1;width=220;height=50" << "width=220;height=0";
    // The setting textwrap comes out as the attribute wordwrap; the other names stay the same.
    QTest::newRow("flags off") << "enabled=0;background=0;border=0;textwrap=0;borderradius=5"
                               << "enabled=0;background=0;border=0;wordwrap=0;borderradius=5";
    // A colour setting is split into two attributes: "#FF8000,128" gives the lower-case 0xff8000
    // and the alpha 128 / 255 = 0.5019607843137255.
    QTest::newRow("colours and alphas")
        << "textcolor=#FF8000,128;backgroundcolor=#102030,0;bordercolor=#ABCDEF,255"
        << "textcolor=0xff8000;textalpha=0.5019607843137255;backgroundcolor=0x102030;backgroundalpha=0;"
           "bordercolor=0xabcdef;borderalpha=1";
}

void TestHotspotSection::label()
{
    QFETCH(QString, settings);
    QFETCH(QString, expected);

    Section section;
    QVERIFY(section.make(QString(), QString(), settings));
    QCOMPARE(checkAttributes(section.at("qthotspots/label"), expected), QString());
    // The point and polygon hotspots get the same label.
    QString original;
    QString copy;
    QTextStream originalStream(&original);
    QTextStream copyStream(&copy);
    // Comparing the serialised elements covers every attribute, including those the row does not
    // name.
    section.at("qthotspots/label").save(originalStream, 0);
    section.at("hotspots/label").save(copyStream, 0);
    QCOMPARE(copy, original);
}

void TestHotspotSection::polygonStyle_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("expected");

    QTest::newRow("hidden") << "viewmode=hidden" << "mode=0";
    QTest::newRow("visible") << "viewmode=visible" << "mode=1";
    QTest::newRow("showone") << "viewmode=showone" << "mode=2";
    QTest::newRow("showall") << "viewmode=showall" << "mode=3";
    QTest::newRow("disabled") << "viewmode=disabled" << "mode=-1";
    // Keywords are case-sensitive; an unknown one falls back to mode 0, the same as hidden.
    QTest::newRow("Disabled is no keyword") << "viewmode=Disabled" << "mode=0";
    QTest::newRow("colours") << "backgroundcolor=#00FF00,255;bordercolor=#FF0000,51"
                             << "backgroundcolor=0x00ff00;backgroundalpha=1;bordercolor=0xff0000;borderalpha=0.2";
}

void TestHotspotSection::polygonStyle()
{
    QFETCH(QString, settings);
    QFETCH(QString, expected);

    Section section;
    QVERIFY(section.make(QString(), QString(), QString(), settings));
    QCOMPARE(checkAttributes(section.at("hotspots/polystyle"), expected), QString());
}

void TestHotspotSection::reuseOfTheSection_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("expected");

    // The rows add up as bits: 8 is set in all of them, horizontal or column adds 16, vertical or
    // row adds 32 and state adds 64. "column,state" is thus 8 + 16 + 64 = 88. "all" gives 8 + 16 +
    // 32 + 1 = 57, without the 64.
    QTest::newRow("missing") << "" << "reuse=8;enabled=0";
    QTest::newRow("enabled") << "hotspots:enabled=1" << "reuse=8;enabled=1";
    QTest::newRow("none") << "hotspots:reuse=none" << "reuse=8";
    QTest::newRow("horizontal") << "hotspots:reuse=horizontal" << "reuse=24";
    QTest::newRow("horizontalvertical") << "hotspots:reuse=horizontalvertical" << "reuse=56";
    QTest::newRow("all") << "hotspots:reuse=all" << "reuse=57";
    QTest::newRow("column and state") << "hotspots:reuse=column,state" << "reuse=88";
    QTest::newRow("row") << "hotspots:reuse=row" << "reuse=40";
}

void TestHotspotSection::reuseOfTheSection()
{
    QFETCH(QString, settings);
    QFETCH(QString, expected);

    Section section;
    QVERIFY(section.make(QString(), settings));
    QCOMPARE(checkAttributes(section.at("qthotspots"), expected), QString());
}

void TestHotspotSection::pointPositions_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("expected");

    QTest::newRow("top-left pixel of the crop") << pointItem(1, 1, 1, 100, 50) << "column=1;row=1;state=1;x=0;y=0";
    // The last pixel inside the crop stays below 1: (399 - 100) / 300 = 0.996667 and (249 - 50) /
    // 200 = 0.995.
    QTest::newRow("right and bottom edge")
        << pointItem(0, 0, 0, 399, 249) << "x=0.996667;y=0.995";
    QTest::newRow("middle") << pointItem(0, 0, 0, 250, 150) << "x=0.5;y=0.5";
    // Points outside the crop are not clamped: (0 - 100) / 300 = -0.333333.
    QTest::newRow("left of the crop") << pointItem(0, 0, 0, 0, 50) << "x=-0.333333;y=0";
    // Column 5 has its own crop rectangle, at (130, 40).
    QTest::newRow("moved frame") << pointItem(5, 0, 0, 130, 40) << "column=5;x=0;y=0";
    // Column 4 uses the common rectangle, so the same pixel gives (130 - 100) / 300 = 0.1 and (40
    // - 50) / 200 = -0.05.
    QTest::newRow("moved frame, same pixel elsewhere") << pointItem(4, 0, 0, 130, 40) << "column=4;x=0.1;y=-0.05";
    // A reused column is written as 0, but the position is still measured in the crop of column 5.
    // Using column 0's rectangle would give 0.1 and -0.05 instead.
    QTest::newRow("reused column measured in its own frame")
        << "<reusecolumn>1</reusecolumn>" + pointItem(5, 0, 0, 130, 40) << "column=0;row=0;x=0;y=0";
    QTest::newRow("reused row and state") << "<reuserow>1</reuserow><reusestate>1</reusestate>" +
                                                 pointItem(3, 1, 1, 100, 50)
                                          << "column=3;row=0;state=0";
}

void TestHotspotSection::pointPositions()
{
    QFETCH(QString, item);
    QFETCH(QString, expected);

    Section section;
    QVERIFY(section.make("<hotspot><type>point</type><id>p</id><skinid>s1</skinid>" + item + "</hotspot>"));
    QCOMPARE(checkAttributes(section.at("hotspots/hotspot/location"), expected), QString());
    const QDomElement hotspot = section.at("hotspots/hotspot");
    // The hotspot's own reuse attribute has other bits than the section's: column 1, row 2, state
    // 4. Reusing row and state gives 6.
    const int reuse = (item.contains("reusecolumn") ? 1 : 0) + (item.contains("reuserow") ? 2 : 0) +
                      (item.contains("reusestate") ? 4 : 0);
    // An entry such as "title=" demands that the attribute is present and empty; a missing one is
    // reported.
    QCOMPARE(checkAttributes(hotspot, QStringLiteral("id=p;skinid=s1;reuse=%1;title=;url=;target=").arg(reuse)),
             QString());
}

void TestHotspotSection::polygonVertices_data()
{
    QTest::addColumn<QString>("polygons");
    QTest::addColumn<QString>("expected");

    // A vertex may lie on the far edge: (400 - 100) / 300 = 1 and (250 - 50) / 200 = 1.
    QTest::newRow("one polygon") << "<polygons>(100,50)(250,150)(400,250)</polygons>" << "0,0;0.5,0.5;1,1";
    // Vertices are joined with ";" and polygons with "|".
    QTest::newRow("two polygons") << "<polygons>(100,50)(250,150)</polygons><polygons>(175,100)</polygons>"
                                  << "0,0;0.5,0.5|0.25,0.25";
    QTest::newRow("no polygon text") << "" << "";
    QTest::newRow("thirds") << "<polygons>(200,50)(100,116)</polygons>" << "0.333333,0;0,0.33";
    // "(x,1)" is no pair of numbers and is dropped together with the commas and blanks between
    // vertices.
    QTest::newRow("noise between vertices") << "<polygons>(100,50), (x,1) (250,150)</polygons>" << "0,0;0.5,0.5";
}

void TestHotspotSection::polygonVertices()
{
    QFETCH(QString, polygons);
    QFETCH(QString, expected);

    Section section;
    QVERIFY(section.make("<hotspot><type>poly</type><id>q</id><reusestate>1</reusestate><polyitem><column>2</column>"
                         "<row>1</row><state>1</state>" +
                         polygons + "</polyitem></hotspot>"));
    const QDomElement polygon = section.at("hotspots/polyhotspot/polygon");
    // The item names state 1, but the hotspot reuses its state, so 0 is written.
    QCOMPARE(checkAttributes(polygon, "column=2;row=1;state=0"), QString());
    // attribute() also returns an empty string for a missing attribute, so the row without polygon
    // text needs this check.
    QVERIFY(polygon.hasAttribute("vertices"));
    // Compared directly, since checkAttributes would split the value at its ";".
    QCOMPARE(polygon.attribute("vertices"), expected);
}

void TestHotspotSection::sectionOfEachKind()
{
    Section section;
    QVERIFY(section.make(
        "<hotspot><id>a1</id><title>Area</title><url>http://a</url><target>_blank</target><skinid>x</skinid>"
        "<reusecolumn>1</reusecolumn></hotspot>"
        "<hotspot><type>point</type><id>p1</id>" +
        pointItem(0, 0, 0, 100, 50) + pointItem(1, 0, 0, 250, 150) +
        "</hotspot>"
        "<hotspot><type>area</type><id>a2</id></hotspot>"
        "<hotspot><type>circle</type><id>a3</id></hotspot>"
        "<hotspot><type>poly</type><id>q1</id><skinid>y</skinid><polyitem/><polyitem/></hotspot>"));
    // Area hotspots (also one without a type, or of an unknown type) name their pictures only.
    QCOMPARE(childTags(section.at("qthotspots")), (QStringList{"label", "hotspot", "hotspot", "hotspot"}));
    // The skin and the column reuse set on this hotspot must not appear in the qthotspots section.
    QCOMPARE(checkAttributes(section.at("qthotspots/hotspot"), "id=a1;title=Area;url=http://a;target=_blank",
                             "reuse,skinid"),
             QString());
    QCOMPARE(section.at("qthotspots/hotspot#1").attribute("id"), QStringLiteral("a2"));
    QCOMPARE(section.at("qthotspots/hotspot#2").attribute("id"), QStringLiteral("a3"));
    QCOMPARE(childTags(section.at("qthotspots/hotspot")), QStringList());

    QCOMPARE(childTags(section.at("hotspots")), (QStringList{"label", "polystyle", "hotspot", "polyhotspot"}));
    QCOMPARE(childTags(section.at("hotspots/hotspot")), (QStringList{"location", "location"}));
    QCOMPARE(checkAttributes(section.at("hotspots/hotspot/location#1"), "column=1;x=0.5;y=0.5"), QString());
    // Unlike point hotspots, a polygon hotspot does not write the skin it was given.
    QCOMPARE(checkAttributes(section.at("hotspots/polyhotspot"), "id=q1;reuse=0;title=;url=;target=", "skinid"),
             QString());
    // Empty polygon items still produce one polygon element each.
    QCOMPARE(childTags(section.at("hotspots/polyhotspot")), (QStringList{"polygon", "polygon"}));
}

QTEST_GUILESS_MAIN(TestHotspotSection)
#include "tst_hotspotsection.moc"
