// The hotspot editor on small projects made from XML: what OK writes back into the project's
// "hotspots" node, compared element by element with what a reader expects.
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/ui/hotspots/DialogObjectHotspot.h"
#include "spindora/ui/hotspots/HotspotImageWidget.h"
#include "spindora/ui/tests/DialogTestSupport.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QLocale>
#include <QPointer>
#include <QTextStream>
#include <QtTest>

namespace {

// The element's text without indentation: tags, texts and order, nothing else.
QString compact(const QDomNode& node)
{
    QString text;
    QTextStream stream(&text);
    node.save(stream, -1);
    return text.trimmed();
}

QString hotspotsXml(TwObjectProject* project)
{
    return compact(project->configuration()->hotspots->domNode());
}

// An editor on project; deleted when the test leaves the scope unless it closed itself.
struct Editor {
    explicit Editor(TwObjectProject* project) : dialog(new DialogObjectHotspot(project, nullptr)) {}
    ~Editor() { delete dialog.data(); }
    QPointer<DialogObjectHotspot> dialog;
};

} // namespace

class TestDialogObjectHotspot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void writeBack_data();
    void writeBack();
    void areaIdsAreDecimalWhateverTheLocale();
};

void TestDialogObjectHotspot::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("SpindoraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_dialogobjecthotspot"));
    QStandardPaths::setTestModeEnabled(true);
}

void TestDialogObjectHotspot::writeBack_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written");

    // Areas by ascending index first, then points, then polygons, each in list order; an empty
    // text writes no element; a polygon always carries its three reuse flags, a point never.
    QTest::newRow("ok without edits keeps every hotspot")
        << 4 << 2 << 1
        << "<hotspots><enabled>1</enabled><reuse>column</reuse>"
           "<hotspot><type>poly</type><id>Poly01</id><title>Door</title><reusecolumn>1</reusecolumn>"
           "<polyitem><column>1</column><row>0</row><state>0</state>"
           "<polygons>(1,2)(30,2)(30,40)</polygons><polygons>(5,5)(9,5)(9,9)</polygons>"
           "<polygons>(-3,0)(4,0)(4,4)</polygons></polyitem>"
           "<polyitem><column>2</column><row>1</row><state>0</state><polygons>(0,0)(8,0)(8,8)</polygons></polyitem>"
           "</hotspot>"
           "<hotspot><type>area</type><id>3</id><title>Three</title><url>u3</url><target>_blank</target></hotspot>"
           "<hotspot><type>point</type><id>Point01</id><skinid>spot</skinid><url>{hall}</url>"
           "<pointitem><column>0</column><row>1</row><state>0</state><xpos>12</xpos><ypos>34</ypos></pointitem>"
           "<pointitem><column>3</column><row>0</row><state>0</state><xpos>5</xpos><ypos>6</ypos></pointitem>"
           "</hotspot>"
           "<hotspot><id>1</id><title>One</title></hotspot>"
           "</hotspots>"
        << "<hotspots><enabled>1</enabled><reuse>column</reuse>"
           "<hotspot><type>area</type><id>1</id><title>One</title></hotspot>"
           "<hotspot><type>area</type><id>3</id><title>Three</title><url>u3</url><target>_blank</target></hotspot>"
           "<hotspot><type>point</type><id>Point01</id><url>{hall}</url><skinid>spot</skinid>"
           "<pointitem><column>0</column><row>1</row><state>0</state><xpos>12</xpos><ypos>34</ypos></pointitem>"
           "<pointitem><column>3</column><row>0</row><state>0</state><xpos>5</xpos><ypos>6</ypos></pointitem>"
           "</hotspot>"
           "<hotspot><type>poly</type><id>Poly01</id><title>Door</title>"
           "<reusecolumn>1</reusecolumn><reuserow>0</reuserow><reusestate>0</reusestate>"
           "<polyitem><column>1</column><row>0</row><state>0</state>"
           "<polygons>(1,2)(30,2)(30,40)</polygons><polygons>(5,5)(9,5)(9,9)</polygons>"
           "<polygons>(-3,0)(4,0)(4,4)</polygons></polyitem>"
           "<polyitem><column>2</column><row>1</row><state>0</state><polygons>(0,0)(8,0)(8,8)</polygons></polyitem>"
           "</hotspot></hotspots>";
    // "all" means columns and rows; a project of one state has no "States" box, so its bit is
    // never written even when the stored text names it.
    QTest::newRow("reuse all is columns and rows")
        << 2 << 2 << 1 << "<hotspots><enabled>1</enabled><reuse>all</reuse></hotspots>"
        << "<hotspots><enabled>1</enabled><reuse>column,row</reuse></hotspots>";
    QTest::newRow("state bit needs a second state")
        << 2 << 1 << 1 << "<hotspots><enabled>1</enabled><reuse>column,state</reuse></hotspots>"
        << "<hotspots><enabled>1</enabled><reuse>column</reuse></hotspots>";
    QTest::newRow("state bit with states")
        << 1 << 1 << 3 << "<hotspots><enabled>1</enabled><reuse>row,state</reuse></hotspots>"
        << "<hotspots><enabled>1</enabled><reuse>state</reuse></hotspots>";
    QTest::newRow("no reuse box checked writes none")
        << 1 << 1 << 1 << "<hotspots><enabled>1</enabled><reuse>horizontal</reuse></hotspots>"
        << "<hotspots><enabled>1</enabled><reuse>none</reuse></hotspots>";
    // Unchecked "Enable" keeps every area hotspot with its texts: only "enabled" says it is off,
    // and the reuse text stays as it was.
    QTest::newRow("disabled areas keep their entries")
        << 2 << 1 << 1
        << "<hotspots><enabled>0</enabled><reuse>column</reuse>"
           "<hotspot><type>area</type><id>2</id><title>Two</title><url>u2</url><target>t2</target></hotspot>"
           "<hotspot><type>area</type><id>5</id><title>Five</title></hotspot></hotspots>"
        << "<hotspots><enabled>0</enabled><reuse>column</reuse>"
           "<hotspot><type>area</type><id>2</id><title>Two</title><url>u2</url><target>t2</target></hotspot>"
           "<hotspot><type>area</type><id>5</id><title>Five</title></hotspot></hotspots>";
    // Ids that are no number load as index 0, above 255 are kept in memory: neither is written.
    // An unknown type reads as an area; a repeated id takes the later texts.
    QTest::newRow("area ids outside 1 to 255 are not written")
        << 1 << 1 << 1
        << "<hotspots><enabled>1</enabled>"
           "<hotspot><type>area</type><id>door</id><title>Lost</title></hotspot>"
           "<hotspot><type>area</type><id>256</id><title>Big</title></hotspot>"
           "<hotspot><type>shape</type><id>255</id><title>Last</title></hotspot>"
           "<hotspot><type>area</type><id>7</id><title>Old</title></hotspot>"
           "<hotspot><type>area</type><id>7</id><title>New</title></hotspot></hotspots>"
        << "<hotspots><enabled>1</enabled><reuse>none</reuse>"
           "<hotspot><type>area</type><id>7</id><title>New</title></hotspot>"
           "<hotspot><type>area</type><id>255</id><title>Last</title></hotspot></hotspots>";
    QTest::newRow("empty node")
        << 1 << 1 << 1 << "<hotspots/>" << "<hotspots><enabled>0</enabled></hotspots>";
}

void TestDialogObjectHotspot::writeBack()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, states);
    QFETCH(QString, stored);
    QFETCH(QString, written);
    auto project = DialogTest::project(columns, rows, states, stored);
    QVERIFY(project);
    {
        Editor editor(project.get());
        // Cancel writes nothing.
        editor.dialog->reject();
    }
    QCOMPARE(hotspotsXml(project.get()), compact([&] {
                 QDomDocument document;
                 document.setContent(stored);
                 return document.documentElement();
             }()));
    Editor editor(project.get());
    editor.dialog->accept();
    QCOMPARE(hotspotsXml(project.get()), written);
}

void TestDialogObjectHotspot::areaIdsAreDecimalWhateverTheLocale()
{
    // Earlier versions wrote the ids with the locale's digits; they load, and are written back
    // in plain decimal.
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    const QString three = arabic.toString(3);
    if (three == QLatin1String("3"))
        QSKIP("this Qt writes Arabic with Latin digits");
    QLocale::setDefault(arabic);
    auto project = DialogTest::project(
        1, 1, 1,
        QStringLiteral("<hotspots><enabled>1</enabled><hotspot><type>area</type><id>%1</id><title>Three</title>"
                       "</hotspot><hotspot><type>area</type><id>12</id><title>Twelve</title></hotspot></hotspots>")
            .arg(three));
    QVERIFY(project);
    {
        Editor editor(project.get());
        QCOMPARE(editor.dialog->areaHotspots.keys(), QList<int>({3, 12}));
        editor.dialog->accept();
    }
    QLocale::setDefault(QLocale::c());
    QCOMPARE(hotspotsXml(project.get()),
             QStringLiteral("<hotspots><enabled>1</enabled><reuse>none</reuse>"
                            "<hotspot><type>area</type><id>3</id><title>Three</title></hotspot>"
                            "<hotspot><type>area</type><id>12</id><title>Twelve</title></hotspot></hotspots>"));
}

QTEST_MAIN(TestDialogObjectHotspot)
#include "tst_dialogobjecthotspot.moc"
