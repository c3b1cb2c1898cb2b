// The undo commands of the image-processing window on a project made from XML text: one table of
// pushes with the element each leaves (node creation and removal included), undo giving back the
// document text byte for byte and redo the pushed one; orientation turns of the crop and the
// cells' sizes; and a random sequence of edits undone to the start and redone.
#include "ImageProcessingTestSupport.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/project/TwMaskPoly.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/ui/imageprocessing/ImageProcessingCommands.h"

#include <QDomDocument>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUndoStack>
#include <QtTest>

#include <functional>

using namespace ImageProcessingTest;

using CommandFactory = std::function<QUndoCommand*(TwObjectProject*)>;
// Registers std::function as a meta type, so that a table column can hold it: QtTest keeps each
// cell by its type and QFETCH gets it back by the same type.
Q_DECLARE_METATYPE(CommandFactory)

namespace {

// The named child of the project's image processing, without white space.
QString element(const TwObjectProject& project, const QString& name)
{
    // Parses the text the project would save instead of asking its configuration objects, so a
    // test sees exactly what was written, key order included.
    QDomDocument document;
    // A text that does not parse gives a marker no row expects, so the comparison fails with
    // something readable instead of comparing an empty string.
    if (!document.setContent(project.toXml()))
        return QStringLiteral("<unreadable/>");
    // Goes from the root through the first object element to its image processing. A step that
    // finds nothing yields a null element, and the ones after it stay null.
    const QDomElement processing =
        document.documentElement().firstChildElement(QStringLiteral("object")).firstChildElement(
            QStringLiteral("imageprocessing"));
    QString text;
    QTextStream stream(&text);
    // An indent of -1 adds no white space at all, so the result compares with one-line literals.
    // An element that is not there writes nothing and the text stays empty.
    processing.firstChildElement(name).save(stream, -1);
    return text;
}

// Builds the record a command takes, in the order id, polygon, column, row, state and then the
// three reuse flags. Column comes before row here, while IndTransUndoCommand takes the row first.
TwMaskPoly maskPoly(const QString& id, const QPolygon& polygon, int column, int row, int state, bool reuseColumn,
                    bool reuseRow, bool reuseState)
{
    TwMaskPoly record;
    record.id = id;
    record.polygon = polygon;
    record.column = column;
    record.row = row;
    record.state = state;
    record.reuseColumn = reuseColumn;
    record.reuseRow = reuseRow;
    record.reuseState = reuseState;
    return record;
}

// One corner has a negative x, so the rows using this polygon also check that a sign survives
// being written to the text.
const QPolygon triangle({QPoint(1, 2), QPoint(30, 2), QPoint(-4, 40)});
// The polygon already in the project for the rows that delete or modify one; commands find it by
// its id "a". It is reused over the rows only, so a row that changes the reuse flags has both a 0
// and a 1 to turn over.
const QString storedPoly = QStringLiteral("<maskpoly><id>a</id><column>1</column><row>0</row><state>0</state>"
                                          "<reusecolumn>0</reusecolumn><reuserow>1</reuserow>"
                                          "<reusestate>0</reusestate><polygon>(0,0)(9,0)(9,9)</polygon></maskpoly>");

} // namespace

// QtTest runs these private slots in the order of their declaration. A slot ending in _data fills
// the table for the test of the same name, which then runs once for each row.
class TestImageProcessingCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pushUndoRedo_data();
    void pushUndoRedo();
    void everyPushIsOneStep();
    void offsetNodeIsMadeAgain();
    void createdPolygonGetsAFreshNode();
    void orientation_data();
    void orientation();
    void sliderRounding_data();
    void sliderRounding();
    void randomSequenceUndoneToTheStart();
};

void TestImageProcessingCommands::initTestCase()
{
    // Runs once before the first test, so the tables it sets up are there for each project the
    // tests build.
    initProjectEnumTables();
}

// Each row gives the inner text of the image processing, a factory for the command, the child
// element to look at and its exact text after the push. The factory is needed because a command
// takes the project's address, and the project is made only when the row runs. Keys already stored
// keep their place in the expected text; keys the command adds come after them.
void TestImageProcessingCommands::pushUndoRedo_data()
{
    QTest::addColumn<QString>("processing");
    QTest::addColumn<CommandFactory>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("after");

    // The crop commands take differences, not new values. From (10, 20, 100, 50) the differences
    // -3, 4, 7, -8 give x 7, y 24, width 107 and height 42.
    const QString crop0 = crop(10, 20, 100, 50);
    QTest::newRow("crop deltas") << crop0 << CommandFactory([](TwObjectProject* p) {
        return new CropUndoCommand(p, -3, 4, 7, -8);
    }) << "crop"
                                 << "<crop><enable>1</enable><xpos>7</xpos><ypos>24</ypos><width>107</width>"
                                    "<height>42</height></crop>";
    // Keys that are not stored count as 0, so the differences themselves become the values. The
    // command writes its four keys and does not add an enable key.
    QTest::newRow("crop on a node without keys") << QString() << CommandFactory([](TwObjectProject* p) {
        return new CropUndoCommand(p, 1, 2, 3, 4);
    }) << "crop"
                                                 << "<crop><xpos>1</xpos><ypos>2</ypos><width>3</width>"
                                                    "<height>4</height></crop>";
    // Without a stored colour the differences start from white: 255 - 255 = 00, 255 - 15 = 240 =
    // f0 and 255 + 0 = ff.
    QTest::newRow("background colour from the white default and transparency")
        << QString() << CommandFactory([](TwObjectProject* p) { return new BGColorUndoCommand(p, -255, -15, 0, true); })
        << "crop"
        << "<crop><bgcolor>#00f0ff</bgcolor><bgtransparent>1</bgtransparent></crop>";
    // The last argument is not the new transparency: with false the stored 1 stays as it is, while
    // the colour goes from 10, 20, 30 to 11, 22, 33 in hexadecimal.
    QTest::newRow("background colour without the transparency")
        << QStringLiteral("<crop><bgcolor>#102030</bgcolor><bgtransparent>1</bgtransparent></crop>")
        << CommandFactory([](TwObjectProject* p) { return new BGColorUndoCommand(p, 1, 2, 3, false); }) << "crop"
        << "<crop><bgcolor>#112233</bgcolor><bgtransparent>1</bgtransparent></crop>";
    // 5 + 10 = 15, 1.5 - 0.25 = 1.25 and 250 - 20 = 230. The gamma numbers are exact in binary, so
    // the text has no rounding digits. Three equal colour factors stand for no temperature and no
    // tint, and with both slider differences at 0 they are written back as 1.
    QTest::newRow("levels with neutral colour on the grid")
        << QStringLiteral("<levels><enable>1</enable><blackpoint>5</blackpoint><gamma>1.5</gamma>"
                          "<whitepoint>250</whitepoint><neutralcolorred>1</neutralcolorred>"
                          "<neutralcolorgreen>1</neutralcolorgreen><neutralcolorblue>1</neutralcolorblue></levels>")
        << CommandFactory([](TwObjectProject* p) { return new LevelsUndoCommand(p, 10, -0.25f, -20, 0, 0); })
        << "levels"
        << "<levels><enable>1</enable><blackpoint>15</blackpoint><gamma>1.25</gamma><whitepoint>230</whitepoint>"
           "<neutralcolorred>1</neutralcolorred><neutralcolorgreen>1</neutralcolorgreen>"
           "<neutralcolorblue>1</neutralcolorblue></levels>";
    // t = 0.1: red 0.5^0.1, green 1, blue 2^0.1, divided by their mean.
    QTest::newRow("levels with only a temperature change")
        << QString() << CommandFactory([](TwObjectProject* p) { return new LevelsUndoCommand(p, 0, 0.0f, 0, 20, 0); })
        << "levels"
        << "<levels><blackpoint>0</blackpoint><gamma>1</gamma><whitepoint>255</whitepoint>"
           "<neutralcolorred>0.93154</neutralcolorred><neutralcolorgreen>0.9984</neutralcolorgreen>"
           "<neutralcolorblue>1.07006</neutralcolorblue></levels>";
    // An off-grid colour (t = 0.0512) lands on the grid (t = 0.05: 0.5^0.05, 1, 2^0.05 over their
    // mean) although nothing moved it.
    QTest::newRow("levels snap an off-grid neutral colour")
        << QStringLiteral("<levels><neutralcolorred>0.965148</neutralcolorred>"
                          "<neutralcolorgreen>1</neutralcolorgreen><neutralcolorblue>1.03611</neutralcolorblue>"
                          "</levels>")
        << CommandFactory([](TwObjectProject* p) { return new LevelsUndoCommand(p, 1, 0.0f, 0, 0, 0); }) << "levels"
        << "<levels><neutralcolorred>0.96555</neutralcolorred><neutralcolorgreen>0.9996</neutralcolorgreen>"
           "<neutralcolorblue>1.03485</neutralcolorblue><blackpoint>1</blackpoint><gamma>1</gamma>"
           "<whitepoint>255</whitepoint></levels>";
    // The expected texts fix the defaults: 60 + 12.5 = 72.5 for the amount, 0 for the threshold
    // and 1.2 - 0.2 = 1 for the radius. The threshold is written too, although its difference is
    // 0.
    QTest::newRow("sharpen from the defaults")
        << QString() << CommandFactory([](TwObjectProject* p) { return new SharpenUndoCommand(p, 12.5, 0, -0.2); })
        << "sharpen"
        << "<sharpen><amount>72.5</amount><threshold>0</threshold><radius>1</radius></sharpen>";
    // The colour changes channel by channel: 80 + 10 = 90, 80 + 0 = 80 and 80 - 80 = 00 in
    // hexadecimal (16 and -128 in the call). The feather goes from 4 to 7.
    QTest::newRow("mask colour and feather")
        << QStringLiteral("<masks><color>#808080</color><feather>4</feather></masks>")
        << CommandFactory([](TwObjectProject* p) { return new MaskParamsUndoCommand(p, 16, 0, -128, 3); })
        << "masks"
        << "<masks><color>#908000</color><feather>7</feather></masks>";
    // The borders are new values, not differences, in the order top, left, bottom, right. The two
    // stored keys change in place and the other two are added after them.
    QTest::newRow("mask borders")
        << QStringLiteral("<masks><masktop>1</masktop><maskleft>0</maskleft></masks>")
        << CommandFactory([](TwObjectProject* p) { return new ModifyMaskBordersUndoCommand(p, false, true, true, false); })
        << "masks"
        << "<masks><masktop>0</masktop><maskleft>1</maskleft><maskbottom>1</maskbottom>"
           "<maskright>0</maskright></masks>";
    // The record's reuse flags are written: a copy of a polygon reused over the rows keeps that.
    QTest::newRow("create a mask polygon") << QStringLiteral("<masks/>") << CommandFactory([](TwObjectProject* p) {
        // The record lives only until this factory returns, and the stack runs the command after
        // that, so the command has to take its own copy in the constructor. The same holds for the
        // other rows that pass a record's address.
        const TwMaskPoly record = maskPoly(QStringLiteral("n1"), triangle, 2, 1, 0, false, true, false);
        return new CreateMaskPolyUndoCommand(p, &record);
    }) << "masks"
                                           << "<masks><maskpoly><id>n1</id><column>2</column><row>1</row>"
                                              "<state>0</state><reusecolumn>0</reusecolumn><reuserow>1</reuserow>"
                                              "<reusestate>0</reusestate><polygon>(1,2)(30,2)(-4,40)</polygon>"
                                              "</maskpoly></masks>";
    // Removing the last polygon leaves an empty masks element, not none. Undo then has to give
    // back the polygon with its keys in the stored order.
    QTest::newRow("delete a mask polygon") << QStringLiteral("<masks>%1</masks>").arg(storedPoly)
                                           << CommandFactory([](TwObjectProject* p) {
                                                  // Repeats the values of storedPoly field by field,
                                                  // its polygon included.
                                                  const TwMaskPoly record = maskPoly(
                                                      QStringLiteral("a"),
                                                      QPolygon({QPoint(0, 0), QPoint(9, 0), QPoint(9, 9)}), 1, 0,
                                                      0, false, true, false);
                                                  return new DeleteMaskPolyUndoCommand(p, &record);
                                              })
                                           << "masks"
                                           << "<masks/>";
    // An id that is not stored changes nothing. The undo that follows must not put in a polygon
    // that was never there, which the comparison with the text before the push shows.
    QTest::newRow("delete an unknown mask polygon")
        << QStringLiteral("<masks>%1</masks>").arg(storedPoly) << CommandFactory([](TwObjectProject* p) {
               const TwMaskPoly record = maskPoly(QStringLiteral("zz"), QPolygon(), 0, 0, 0, 0, 0, 0);
               return new DeleteMaskPolyUndoCommand(p, &record);
           })
        << "masks" << QStringLiteral("<masks>%1</masks>").arg(storedPoly);
    // The record's id picks the polygon and all its other fields replace the stored ones. Each of
    // the three reuse flags turns over, so a flag left out or exchanged with another would show.
    QTest::newRow("modify a mask polygon")
        << QStringLiteral("<masks>%1</masks>").arg(storedPoly) << CommandFactory([](TwObjectProject* p) {
               const TwMaskPoly record = maskPoly(QStringLiteral("a"), triangle, 3, 2, 1, true, false, true);
               return new ModifyMaskPolyUndoCommand(p, &record);
           })
        << "masks"
        << "<masks><maskpoly><id>a</id><column>3</column><row>2</row><state>1</state><reusecolumn>1</reusecolumn>"
           "<reuserow>0</reuserow><reusestate>1</reusestate><polygon>(1,2)(30,2)(-4,40)</polygon></maskpoly></masks>";
    // As with deleting, an unknown id neither changes the stored polygon nor creates a new one.
    QTest::newRow("modify an unknown mask polygon")
        << QStringLiteral("<masks>%1</masks>").arg(storedPoly) << CommandFactory([](TwObjectProject* p) {
               const TwMaskPoly record = maskPoly(QStringLiteral("zz"), triangle, 3, 2, 1, true, false, true);
               return new ModifyMaskPolyUndoCommand(p, &record);
           })
        << "masks" << QStringLiteral("<masks>%1</masks>").arg(storedPoly);
    // The arguments are the two differences, then row, column and state. Row 1 and column 2 differ
    // on purpose of the check: exchanged, they would give another text.
    QTest::newRow("individual offset creates its node")
        << QStringLiteral("<transform/>")
        << CommandFactory([](TwObjectProject* p) { return new IndTransUndoCommand(p, 4, -2, 1, 2, 0); })
        << "transform"
        << "<transform><individualtransform><row>1</row><column>2</column><state>0</state><offx>4</offx>"
           "<offy>-2</offy></individualtransform></transform>";
    // 5 - 5 = 0 and -1 + 1 = 0. A node with both offsets at zero says no more than no node, so it
    // is taken out instead of being kept with zeros; undo makes it again.
    QTest::newRow("individual offset back at zero removes its node")
        << QStringLiteral("<transform><individualtransform><row>0</row><column>1</column><state>0</state>"
                          "<offx>5</offx><offy>-1</offy></individualtransform></transform>")
        << CommandFactory([](TwObjectProject* p) { return new IndTransUndoCommand(p, -5, 1, 0, 1, 0); })
        << "transform"
        << "<transform/>";
    // The arguments are row, state and the difference for the anchor. The node belongs to a whole
    // row in one state, so it has no column key.
    QTest::newRow("anchor image creates its node")
        << QStringLiteral("<transform/>")
        << CommandFactory([](TwObjectProject* p) { return new SetDewobbleAnchorImageUndoCommand(p, 1, 0, 3); })
        << "transform"
        << "<transform><dewobbletransform><row>1</row><state>0</state><anchorimage>3</anchorimage>"
           "</dewobbletransform></transform>";
    // 2 - 2 = 0 would allow the node to go, but its row offset of 3 would be lost with it. The
    // anchor is therefore written as 0 and the node stays.
    QTest::newRow("anchor image back at zero keeps a node with row offsets")
        << QStringLiteral("<transform><dewobbletransform><row>0</row><state>0</state><anchorimage>2</anchorimage>"
                          "<rowoffx>3</rowoffx></dewobbletransform></transform>")
        << CommandFactory([](TwObjectProject* p) { return new SetDewobbleAnchorImageUndoCommand(p, 0, 0, -2); })
        << "transform"
        << "<transform><dewobbletransform><row>0</row><state>0</state><anchorimage>0</anchorimage>"
           "<rowoffx>3</rowoffx></dewobbletransform></transform>";
    // The same change as in the row before, but nothing else is stored in the node, so it goes.
    QTest::newRow("anchor image back at zero removes a node of defaults")
        << QStringLiteral("<transform><dewobbletransform><row>0</row><state>0</state><anchorimage>2</anchorimage>"
                          "</dewobbletransform></transform>")
        << CommandFactory([](TwObjectProject* p) { return new SetDewobbleAnchorImageUndoCommand(p, 0, 0, -2); })
        << "transform"
        << "<transform/>";
    // Row and state come first, then the major, minor and row offsets, each as x and y. Six
    // different numbers show two exchanged ones. The anchor key is not added, since this command
    // does not change it.
    QTest::newRow("dewobble offsets create their node")
        << QStringLiteral("<transform/>")
        << CommandFactory([](TwObjectProject* p) { return new DewobbleUndoCommand(p, 0, 1, 1, 2, 3, 4, 5, 6); })
        << "transform"
        << "<transform><dewobbletransform><row>0</row><state>1</state><majoroffx>1</majoroffx>"
           "<majoroffy>2</majoroffy><minoroffx>3</minoroffx><minoroffy>4</minoroffy><rowoffx>5</rowoffx>"
           "<rowoffy>6</rowoffy></dewobbletransform></transform>";
    // 2 - 2 = 0 puts all offsets at zero, but the anchor of 1 keeps the node. The command writes
    // its six keys, those that were not stored before included.
    QTest::newRow("dewobble offsets back at zero keep a node with an anchor")
        << QStringLiteral("<transform><dewobbletransform><row>0</row><state>0</state><anchorimage>1</anchorimage>"
                          "<majoroffx>2</majoroffx></dewobbletransform></transform>")
        << CommandFactory([](TwObjectProject* p) { return new DewobbleUndoCommand(p, 0, 0, -2, 0, 0, 0, 0, 0); })
        << "transform"
        << "<transform><dewobbletransform><row>0</row><state>0</state><anchorimage>1</anchorimage>"
           "<majoroffx>0</majoroffx><majoroffy>0</majoroffy><minoroffx>0</minoroffx><minoroffy>0</minoroffy>"
           "<rowoffx>0</rowoffx><rowoffy>0</rowoffy></dewobbletransform></transform>";
    // -7 + 7 = 0 leaves all offsets at zero, and with no anchor stored the node can go.
    QTest::newRow("dewobble offsets back at zero remove a node of defaults")
        << QStringLiteral("<transform><dewobbletransform><row>0</row><state>0</state><rowoffy>-7</rowoffy>"
                          "</dewobbletransform></transform>")
        << CommandFactory([](TwObjectProject* p) { return new DewobbleUndoCommand(p, 0, 0, 0, 0, 0, 0, 0, 7); })
        << "transform"
        << "<transform/>";
}

// Takes one row through push, undo and redo. The child element is compared with the table once,
// and the whole document text after each later step, so a change elsewhere in the project shows as
// well.
void TestImageProcessingCommands::pushUndoRedo()
{
    QFETCH(QString, processing);
    QFETCH(CommandFactory, command);
    QFETCH(QString, name);
    QFETCH(QString, after);
    TwObjectProject project;
    // Four columns, three rows and two states: just enough for the highest cell the table uses,
    // column 3, row 2 and state 1.
    QVERIFY(setProject(project, processing, 4, 3, 2));
    // Taken from the loaded project and not from the row's text, since this is the form undo has
    // to reproduce.
    const QString before = project.toXml();
    QUndoStack stack;
    // push() takes ownership of the command and runs its redo() at once. The stack is declared
    // after the project, so it is destroyed first and no command outlives the project it points
    // to.
    stack.push(command(&project));
    QCOMPARE(element(project, name), after);
    const QString pushed = project.toXml();
    // The second round shows that the first undo and redo left the command able to run again,
    // which matters where a node was removed and made anew.
    for (int round = 0; round < 2; ++round) {
        stack.undo();
        QCOMPARE(project.toXml(), before);
        stack.redo();
        QCOMPARE(project.toXml(), pushed);
    }
}

// Equal edits directly after each other must not be merged: two crop moves and two sharpen changes
// stay four steps on the stack.
void TestImageProcessingCommands::everyPushIsOneStep()
{
    TwObjectProject project;
    QVERIFY(setProject(project, crop(0, 0, 100, 100)));
    QUndoStack stack;
    stack.push(new CropUndoCommand(&project, 1, 0, 0, 0));
    stack.push(new CropUndoCommand(&project, 1, 0, 0, 0));
    stack.push(new SharpenUndoCommand(&project, 1, 0, 0));
    stack.push(new SharpenUndoCommand(&project, 1, 0, 0));
    QCOMPARE(stack.count(), 4);
    QCOMPARE(project.configuration()->imageprocessing->crop->xpos(), 2);
    // Two undos take back the sharpen changes and the third the second crop move, so one move of 1
    // is left.
    stack.undo();
    stack.undo();
    stack.undo();
    QCOMPARE(project.configuration()->imageprocessing->crop->xpos(), 1);
}

void TestImageProcessingCommands::offsetNodeIsMadeAgain()
{
    // Undo removes the node made by the push; the next redo makes a new one for the same cell.
    TwObjectProject project;
    // Three columns, two rows and one state, so the cell at row 1, column 2 is the last one.
    QVERIFY(setProject(project, QString(), 3, 2, 1));
    QUndoStack stack;
    stack.push(new IndTransUndoCommand(&project, 2, 3, 1, 2, 0));
    // This pointer is used across undo and redo, so the transform object itself has to stay; its
    // individual nodes come and go.
    RtvConfigObjectTransform* transform = project.configuration()->imageprocessing->transform;
    QCOMPARE(transform->individualTransforms.size(), 1);
    stack.undo();
    QVERIFY(!transform->individualTransform(1, 2, 0));
    stack.redo();
    // The node is looked up again by row, column and state, as a pointer from before the undo
    // would no longer stand for it.
    const RtvConfigObjectTransformIndividual* node = transform->individualTransform(1, 2, 0);
    QVERIFY(node);
    QCOMPARE(QPoint(node->offX(), node->offY()), QPoint(2, 3));
}

void TestImageProcessingCommands::createdPolygonGetsAFreshNode()
{
    // A polygon created, then modified, then both undone: the create's undo removed the node, so a
    // later redo of the create makes a fresh one, and the modify's redo finds it by id again.
    TwObjectProject project;
    QVERIFY(setProject(project, QString(), 2, 1, 1));
    QUndoStack stack;
    TwMaskPoly record = maskPoly(QStringLiteral("p"), triangle, 0, 0, 0, false, false, false);
    stack.push(new CreateMaskPolyUndoCommand(&project, &record));
    RtvConfigObjectMasks* masks = project.configuration()->imageprocessing->masks;
    RtvConfigObjectMaskPoly* first = masks->maskPoly(QStringLiteral("p"));
    QVERIFY(first);
    // Changes the record the first command was made from. That command must not notice, or its
    // redo would create the moved polygon.
    record.polygon.translate(5, 5);
    stack.push(new ModifyMaskPolyUndoCommand(&project, &record));
    // The triangle (1,2) (30,2) (-4,40) moved by 5 in both directions.
    QCOMPARE(masks->maskPoly(QStringLiteral("p"))->polygon(), QStringLiteral("(6,7)(35,7)(1,45)"));
    stack.undo();
    stack.undo();
    QVERIFY(masks->maskPolys.isEmpty());
    stack.redo();
    QVERIFY(masks->maskPoly(QStringLiteral("p")));
    QVERIFY(masks->maskPoly(QStringLiteral("p")) != first);
    // The modify command now works on the node made by the redo before it, so it cannot rely on a
    // node found at its first run.
    stack.redo();
    QCOMPARE(masks->maskPoly(QStringLiteral("p"))->polygon(), QStringLiteral("(6,7)(35,7)(1,45)"));
    QCOMPARE(masks->maskPolys.size(), 1);
}

// The picture is given as it lies at the starting orientation, so rows starting from 90 or 270
// have width and height exchanged. For a turn by 90 the new x is picture height - y - crop height,
// 300 - 20 - 50 = 230, and the new y is the old x, 10. For 180 both are measured from the far
// edges: 400 - 10 - 100 = 290 and 300 - 20 - 50 = 230.
void TestImageProcessingCommands::orientation_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QRect>("crop");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("turned");
    // A 400 x 300 picture with the crop (10, 20, 100, 50) at orientation 0.
    QTest::newRow("0 to 90") << 0 << 90 << QRect(10, 20, 100, 50) << QSize(400, 300) << QRect(230, 10, 50, 100);
    QTest::newRow("0 to 180") << 0 << 180 << QRect(10, 20, 100, 50) << QSize(400, 300) << QRect(290, 230, 100, 50);
    QTest::newRow("0 to 270") << 0 << 270 << QRect(10, 20, 100, 50) << QSize(400, 300) << QRect(20, 290, 50, 100);
    QTest::newRow("90 to 0") << 90 << 0 << QRect(230, 10, 50, 100) << QSize(300, 400) << QRect(10, 20, 100, 50);
    QTest::newRow("270 to 0") << 270 << 0 << QRect(20, 290, 50, 100) << QSize(300, 400) << QRect(10, 20, 100, 50);
    QTest::newRow("90 to 270") << 90 << 270 << QRect(230, 10, 50, 100) << QSize(300, 400) << QRect(20, 290, 50, 100);
}

void TestImageProcessingCommands::orientation()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QRect, crop);
    QFETCH(QSize, picture);
    QFETCH(QRect, turned);
    TwObjectProject project;
    // The background colour and the feather are there to show later that turning leaves them
    // alone.
    const QString processing =
        QStringLiteral("<crop><enable>1</enable><xpos>%1</xpos><ypos>%2</ypos><width>%3</width><height>%4</height>"
                       "<orientation>%5</orientation><bgcolor>#123456</bgcolor></crop>"
                       "<masks><feather>3</feather></masks>")
            .arg(crop.x())
            .arg(crop.y())
            .arg(crop.width())
            .arg(crop.height())
            .arg(from);
    QVERIFY(setProject(project, processing, 2, 1, 2));
    // No picture file is loaded here, so the cells get the size by hand; the turned crop depends
    // on it.
    for (const TwObjectImagePtr& cell : project.images())
        cell->setImageSize(picture.width(), picture.height());
    const QString before = project.toXml();
    const RtvConfigObjectCrop* node = project.configuration()->imageprocessing->crop;
    // Reads the node anew at each call, so the same lambda serves after push, undo and redo.
    auto stored = [node] { return QRect(node->xpos(), node->ypos(), node->width(), node->height()); };
    // A half turn keeps the picture's shape, as from 90 to 270; a quarter turn either way
    // exchanges width and height.
    const QSize turnedPicture = (to - from) % 180 == 0 ? picture : picture.transposed();

    QUndoStack stack;
    stack.push(new OrientationUndoCommand(&project, nullptr, to));
    QCOMPARE(node->orientation(), to);
    QCOMPARE(stored(), turned);
    for (const TwObjectImagePtr& cell : project.images())
        QCOMPARE(QSize(cell->imageWidth(), cell->imageHeight()), turnedPicture);
    // The turned crop lies in the turned picture as the old one lay in the old picture.
    QVERIFY(QRect(QPoint(), turnedPicture).contains(turned));
    QCOMPARE(project.configuration()->imageprocessing->masks->feather(), 3);
    QCOMPARE(node->bgColor(), QColor(0x12, 0x34, 0x56));

    stack.undo();
    QCOMPARE(project.toXml(), before);
    for (const TwObjectImagePtr& cell : project.images())
        QCOMPARE(QSize(cell->imageWidth(), cell->imageHeight()), picture);
    stack.redo();
    QCOMPARE(stored(), turned);
}

// Halves go away from zero on both sides. Adding 0.5 and cutting off would turn -2.5 into -2
// instead of -3, so a slider moved left would not mirror one moved right.
void TestImageProcessingCommands::sliderRounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    QTest::newRow("half up") << 2.5 << 3;
    QTest::newRow("half down") << -2.5 << -3;
    QTest::newRow("below half") << 2.49 << 2;
    QTest::newRow("negative below half") << -2.49 << -2;
    QTest::newRow("zero") << 0.0 << 0;
}

void TestImageProcessingCommands::sliderRounding()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QCOMPARE(LevelsUndoCommand::roundSlider(value), rounded);
}

void TestImageProcessingCommands::randomSequenceUndoneToTheStart()
{
    // A project with some keys stored and others missing; edits of every kind in a random order.
    TwObjectProject project;
    const QString processing =
        crop(5, 5, 300, 200)
        + QStringLiteral("<levels><gamma>1.3</gamma><neutralcolorred>0.97</neutralcolorred></levels>"
                         "<sharpen><radius>0.8</radius></sharpen><masks><color>#404040</color>%1</masks>"
                         "<transform><individualtransform><row>0</row><column>1</column><state>0</state>"
                         "<offx>2</offx></individualtransform></transform>")
              .arg(storedPoly);
    // Three columns, two rows and one state, the ranges the random row and column below are drawn
    // from.
    QVERIFY(setProject(project, processing, 3, 2, 1));
    // The orientation command needs the size of the pictures to turn the crop, and no file is
    // loaded here.
    for (const TwObjectImagePtr& cell : project.images())
        cell->setImageSize(400, 300);
    const QString original = project.toXml();
    // A fixed seed gives the same sequence in each run, so a failure can be repeated.
    QRandomGenerator random(20261213);
    QUndoStack stack;
    int created = 0;
    int orientation = 0;
    for (int i = 0; i < 60; ++i) {
        // The upper bound is exclusive: both differences lie between -5 and 5, with 0 among them,
        // so steps that change little or nothing occur too.
        const int a = random.bounded(-5, 6), b = random.bounded(-5, 6);
        const int row = random.bounded(2), column = random.bounded(3);
        QUndoCommand* command = nullptr;
        switch (random.bounded(12)) {
        case 0: command = new CropUndoCommand(&project, a, b, -a, b); break;
        case 1:
            // Adds one to three quarter turns, so the new orientation differs from the last one.
            // From 270, two quarter turns give 450 % 360 = 90.
            orientation = (orientation + 90 * random.bounded(1, 4)) % 360;
            command = new OrientationUndoCommand(&project, nullptr, orientation);
            break;
        case 2: command = new BGColorUndoCommand(&project, a, b, 0, a > 0); break;
        case 3: command = new LevelsUndoCommand(&project, a, float(b) / 10.0f, b, a, b); break;
        case 4: command = new SharpenUndoCommand(&project, a * 0.5, b * 0.1, 0.1); break;
        case 5: command = new MaskParamsUndoCommand(&project, a, b, a, b); break;
        case 6: command = new ModifyMaskBordersUndoCommand(&project, a > 0, b > 0, a < 0, b < 0); break;
        case 7: {
            // The counter gives each new polygon its own id, as polygons are found by id.
            const TwMaskPoly record = maskPoly(QStringLiteral("c%1").arg(++created), triangle, column, row, 0,
                                               a > 0, b > 0, false);
            command = new CreateMaskPolyUndoCommand(&project, &record);
            break;
        }
        case 8: {
            // The stored polygon "a" is in the project from the start and no case here removes it,
            // so this command finds it each time.
            const TwMaskPoly record = maskPoly(QStringLiteral("a"), triangle.translated(a, b), column, row, 0,
                                               false, true, false);
            command = new ModifyMaskPolyUndoCommand(&project, &record);
            break;
        }
        case 9: command = new IndTransUndoCommand(&project, a, b, row, column, 0); break;
        case 10: command = new SetDewobbleAnchorImageUndoCommand(&project, row, 0, a); break;
        default: command = new DewobbleUndoCommand(&project, row, 0, a, b, b, a, a, 0); break;
        }
        // Runs the command at once, so the next one works on the result of all those before it.
        stack.push(command);
    }
    const QString edited = project.toXml();
    // Without this a sequence that changed nothing would pass the two comparisons below.
    QVERIFY(edited != original);
    while (stack.canUndo())
        stack.undo();
    // Compares the whole text, so a key that an edit added and its undo left behind would show,
    // even with its default value.
    QCOMPARE(project.toXml(), original);
    while (stack.canRedo())
        stack.redo();
    QCOMPARE(project.toXml(), edited);
}

// Supplies main() for the test program. The moc file is included below because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(TestImageProcessingCommands)
#include "tst_imageprocessingcommands.moc"
