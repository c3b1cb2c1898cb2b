// The light table widget: the drag payload, geometry, tooltips, selection by mouse, moves within
// and between tables, Delete into the linked table, reordering, file drops and what it paints.
//
// Drags are checked through the data the table builds for them and drops through the table's
// drop operation with the source table given, or through drag and drop events where no source is
// needed: no test runs a drag loop. The session bus is pointed nowhere, so "Show in Explorer"
// reaches the desktop's URL handler, which the tests replace.
#include "LightTableTestSupport.h"

#include "spindora/capture/ObjectLightTable.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/project/TwObjectProject.h"

#include <QAction>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace LightTableTest;

// Receives the URLs that QDesktopServices would hand to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // In the order they were opened; the test checks the count as well as the address.
    QList<QUrl> urls;
public slots:
    // Must stay a slot with this name, since setUrlHandler() is given it as text and calls it
    // through the meta-object system.
    void openUrl(const QUrl& url) { urls.append(url); }
};

// Each test fills projects of its own, so the tests share no members. Grids are written as text:
// "a b - d | e f g h" has an empty cell at index 2 and starts a new row at "|", so that e has
// index 4. Selections are lists of such indices.
class TestLightTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void dragCarriesTheSelection_data();
    void dragCarriesTheSelection();
    void payloadIsRead_data();
    void payloadIsRead();
    void geometryFollowsTheImageSize_data();
    void geometryFollowsTheImageSize();
    void shownCells_data();
    void shownCells();
    void toolTip_data();
    void toolTip();
    void mouseSelection_data();
    void mouseSelection();
    void drop_data();
    void drop();
    void dragEvents_data();
    void dragEvents();
    void deleteKeys_data();
    void deleteKeys();
    void reorder_data();
    void reorder();
    void fileDrop_data();
    void fileDrop();
    void fileDropStopsWhenCancelled();
    void contextMenu_data();
    void contextMenu();
    void showInExplorerRevealsTheAnchorCell();
    void paintsOutlinesHatchAndThumbnails();
};

void TestLightTable::initTestCase()
{
    // Makes QStandardPaths name test folders instead of the user's own for the rest of this
    // process.
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    // No file manager on any bus: "Show in Explorer" goes to the URL handler.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
}

// --- Drag payload ---------------------------------------------------------------------------

void TestLightTable::dragCarriesTheSelection_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QPoint>("pressed"); // shown column and line; outside the grid: none
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("selectedAfter");

    const QString grid = QStringLiteral("a b c d e | f g h i j");
    QTest::newRow("selected cells in index order") << grid << "9,3,4" << QPoint(4, 0) << QByteArray("3;4;9") << "3,4,9";
    QTest::newRow("unselected cell alone") << grid << "3,4,9" << QPoint(1, 1) << QByteArray("6") << "6";
    QTest::newRow("empty cell alone") << "a b - d" << "0" << QPoint(2, 0) << QByteArray("2") << "2";
    QTest::newRow("pressed outside: the selection")
        << grid << "0,1" << QPoint(9, 9) << QByteArray("0;1") << "0,1";
    // Sorted as text, the indices would come out as "10;11;2". The payload has to order them as
    // numbers.
    QTest::newRow("two-digit indices") << "a b c d e f g h i j k l" << "10,2,11" << QPoint(10, 0)
                                       << QByteArray("2;10;11") << "2,10,11";
}

void TestLightTable::dragCarriesTheSelection()
{
    QFETCH(QString, grid);
    QFETCH(QString, selected);
    QFETCH(QPoint, pressed);
    QFETCH(QByteArray, payload);
    QFETCH(QString, selectedAfter);

    TwObjectProject project;
    QVERIFY(fill(project, grid));
    select(project, selected);
    ObjectLightTable table(&project, nullptr, false);
    // No release follows, because a drag begins while the button is still down. A cell outside the
    // grid gives a position outside the widget.
    QTest::mousePress(&table, Qt::LeftButton, Qt::NoModifier, cellCentre(table, pressed.x(), pressed.y()));

    // In a real drag the QDrag object takes over the data. Here no drag is started, so the test
    // owns it.
    const std::unique_ptr<QMimeData> data(table.createDragData());
    QVERIFY(data);
    // Nothing but the payload: no text, no URLs, no picture.
    QCOMPARE(data->formats(), QStringList(QStringLiteral("x-application/rotavue")));
    QCOMPARE(data->data(QStringLiteral("x-application/rotavue")), payload);
    // Built again from the project's selection. It can match the drag only if the selection has
    // already become the dragged cells, also when an unselected cell was pressed.
    QCOMPARE(ObjectLightTable::payload(&project, project.selectedImages()), payload);
    QCOMPARE(selection(project), selectedAfter);
}

void TestLightTable::payloadIsRead_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("cells");

    QTest::newRow("indices") << QByteArray("3;4;9") << "d e j";
    QTest::newRow("payload order kept") << QByteArray("9;0") << "j a";
    // toInt() gives 0 for text that is no number. Without a look at its success flag, "x" would
    // bring in cell a.
    QTest::newRow("piece that is no number skipped, not cell 0") << QByteArray("2;x;1") << "c b";
    QTest::newRow("fraction skipped") << QByteArray("3.5;2") << "c";
    // The grid has ten cells, so both 99 and -1 lie outside it, one at each end.
    QTest::newRow("index without cell skipped") << QByteArray("99;-1;3") << "d";
    // A cell named three times is returned once. Otherwise a move would handle the same picture
    // more than once.
    QTest::newRow("repeated cell once") << QByteArray("1;1;1") << "b";
    QTest::newRow("empty pieces skipped") << QByteArray(";3;;") << "d";
    QTest::newRow("empty payload") << QByteArray() << "";
    QTest::newRow("number too large for an index") << QByteArray("99999999999999999999;0") << "a";
}

void TestLightTable::payloadIsRead()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, cells);

    TwObjectProject project;
    QVERIFY(fill(project, QStringLiteral("a b c d e | f g h i j")));
    QStringList names;
    for (const TwObjectImagePtr& cell : ObjectLightTable::cellsOfPayload(&project, payload))
        names << cell->fileName();
    QCOMPARE(names.join(QLatin1Char(' ')), cells);
}

// --- Geometry and tooltips ----------------------------------------------------------------

void TestLightTable::geometryFollowsTheImageSize_data()
{
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<int>("margin");
    QTest::addColumn<QSize>("size"); // of a 3 x 2 grid

    // A cell is the image size plus a margin on both sides: 20 + 2 * 2 = 24, so three columns and
    // two rows take 72 x 48 pixels.
    QTest::newRow("20") << 20 << 2 << QSize(72, 48);
    QTest::newRow("59") << 59 << 2 << QSize(189, 126);
    // The sizes come in pairs around each step of the margin. At 59 a cell is 59 + 4 = 63 pixels
    // wide; at 60 the margin grows to 3 and the cell to 66.
    QTest::newRow("60") << 60 << 3 << QSize(198, 132);
    QTest::newRow("79") << 79 << 3 << QSize(255, 170);
    QTest::newRow("80") << 80 << 4 << QSize(264, 176);
    QTest::newRow("99") << 99 << 4 << QSize(321, 214);
    QTest::newRow("100") << 100 << 5 << QSize(330, 220);
    QTest::newRow("200") << 200 << 5 << QSize(630, 420);
}

void TestLightTable::geometryFollowsTheImageSize()
{
    QFETCH(int, imageSize);
    QFETCH(int, margin);
    QFETCH(QSize, size);

    TwObjectProject project;
    QVERIFY(fill(project, QStringLiteral("a b c | d e f")));
    ObjectLightTable table(&project, nullptr, false);
    // The size before any setImageSize(): 330 is 3 * 110, so a new table starts with images of 100
    // pixels and a margin of 5.
    QCOMPARE(table.size(), QSize(330, 220));
    table.setImageSize(imageSize);
    QCOMPARE(table.margin(), margin);
    QCOMPARE(table.size(), size);
    // Minimum and maximum equal the size, so a surrounding layout cannot stretch the table away
    // from its grid.
    QCOMPARE(table.minimumSize(), size);
    QCOMPARE(table.maximumSize(), size);
    const int cell = imageSize + 2 * margin;
    // cellOrigin() is the corner of the picture, inside the margin. For image size 20 that is (2 *
    // 24 + 2, 24 + 2) = (50, 26).
    QCOMPARE(table.cellOrigin(2, 1), QPoint(2 * cell + margin, cell + margin));
    // The last pixel of the grid is the last cell's; one more is outside.
    QCOMPARE(table.imageAtPosition(size.width() - 1, size.height() - 1), project.imageAt(5));
    QVERIFY(!table.imageAtPosition(size.width(), 0));
    // Division in C++ rounds towards zero, so -1 divided by the cell size is column 0. Negative
    // positions need a check of their own, or this one would hit the first cell.
    QVERIFY(!table.imageAtPosition(-1, 0));
}

void TestLightTable::shownCells_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("states");
    QTest::addColumn<int>("currentState");
    QTest::addColumn<bool>("statesAsRows");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("index"); // of the cell shown at column 1, line 1

    QTest::newRow("one row, four states: states as lines") << 1 << 4 << 0 << true << 4 << 4;
    QTest::newRow("two rows, four states: the rows of the state") << 2 << 4 << 3 << false << 2 << 22;
    QTest::newRow("two rows, one state") << 2 << 1 << 0 << false << 2 << 4;
}

void TestLightTable::shownCells()
{
    QFETCH(int, rows);
    QFETCH(int, states);
    QFETCH(int, currentState);
    QFETCH(bool, statesAsRows);
    QFETCH(int, lines);
    QFETCH(int, index);

    TwObjectProject project;
    QVERIFY(project.setDimensions(3, rows, states, 1));
    ObjectLightTable table(&project, nullptr, false);
    table.setCurrentState(currentState);
    QCOMPARE(table.statesAsRows(), statesAsRows);
    // 110 is the default cell: an image of 100 pixels and a margin of 5 on each side.
    QCOMPARE(table.size(), QSize(3 * 110, lines * 110));
    const QPoint centre = cellCentre(table, 1, 1);
    QCOMPARE(table.imageAtPosition(centre.x(), centre.y()), project.imageAt(index));
}

void TestLightTable::toolTip_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QSize>("loadedSize");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("tip");

    const QPoint cell(2, 1);
    // Column and row are counted from 1 for the user, so the cell (2, 1) reads "Column 3, Row 2".
    // The state is shown as it is counted inside, from 0.
    QTest::newRow("empty cell: its position") << QString() << QSize(-1, -1) << cell
                                              << "Column 3, Row 2, State 3";
    QTest::newRow("file and size") << "shots/a.jpg" << QSize(40, 30) << cell
                                   << "File: shots/a.jpg\nSize: 40 x 30\nColumn 3, Row 2, State 3";
    QTest::newRow("size not yet known") << "a.jpg" << QSize(-1, -1) << cell
                                        << "File: a.jpg\nSize: -1 x -1\nColumn 3, Row 2, State 3";
    // Qt shows a tooltip that looks like HTML as HTML. A name with tags therefore makes the whole
    // tip HTML, with the name escaped and the line ends written as tags; plain names keep the
    // plain form.
    QTest::newRow("markup in the name is shown as text")
        << "<b>bold</b>.jpg" << QSize(1, 1) << cell
        << "<p style='white-space:pre'>File: &lt;b&gt;bold&lt;/b&gt;.jpg<br/>Size: 1 x 1<br/>Column 3, Row 2, State 3</p>";
    QTest::newRow("outside the grid: none") << QString() << QSize(-1, -1) << QPoint(7, 0) << QString();
}

void TestLightTable::toolTip()
{
    QFETCH(QString, fileName);
    QFETCH(QSize, loadedSize);
    QFETCH(QPoint, at);
    QFETCH(QString, tip);

    // Column 2, row 1, state 3 (from 0) of a 5-column, 2-row, 4-state grid.
    TwObjectProject project;
    QVERIFY(project.setDimensions(5, 2, 4, 1));
    // The state given here must be the one set with setCurrentState() below. With two rows the
    // table shows one state, and the mouse could not reach a cell of another.
    const TwObjectImagePtr cell = project.image(2, 1, 3, 0);
    cell->setFileName(fileName);
    cell->setImageSize(loadedSize.width(), loadedSize.height());
    ObjectLightTable table(&project, nullptr, false);
    table.setCurrentState(3);
    // An old tip is put in place first, so the row outside the grid shows that moving off the
    // cells clears it and does not merely leave it unset.
    table.setToolTip(QStringLiteral("stale"));
    move(&table, cellCentre(table, at.x(), at.y()));
    QCOMPARE(table.toolTip(), tip);
}

// --- Selection by mouse -------------------------------------------------------------------

void TestLightTable::mouseSelection_data()
{
    QTest::addColumn<QString>("selected");
    // Clicks at shown cells, one after the other: "c,l" (column, line), with "S" for Shift and "C"
    // for Ctrl before it; "c,l>c,l" presses at one cell and releases at another.
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("selectedAfter");

    // Grid "a b - d | e f g h": cell 2 is empty.
    QTest::newRow("click selects") << "" << "1,0" << false << "1";
    QTest::newRow("click moves the selection") << "" << "1,0;3,0" << false << "3";
    QTest::newRow("second click keeps the one cell") << "5" << "1,0;1,0" << false << "1";
    QTest::newRow("click selects an empty cell") << "" << "2,0" << false << "2";
    QTest::newRow("ctrl click adds") << "" << "1,0;C3,0" << false << "1,3";
    QTest::newRow("ctrl click removes") << "1,3" << "C3,0" << false << "1";
    QTest::newRow("ctrl click on another cell adds") << "" << "C3,1;C0,0" << false << "0,7";
    // The range runs from index 0 to 1 * 4 + 3 = 7. Cell 2 lies within it but is empty, and a
    // range takes in just the cells that have a picture, unlike a plain click.
    QTest::newRow("shift range skips empty cells") << "" << "0,0;S3,1" << false << "0,1,3,4,5,6,7";
    QTest::newRow("shift range backwards") << "" << "3,1;S1,0" << false << "1,3,4,5,6,7";
    // From index 1 to index 4, passing the end of the first line: 1, 2, 3, 4 without the empty 2.
    // A rectangle between the two corners would have given 0, 1, 4 and 5.
    QTest::newRow("shift range in storage order, not a rectangle") << "" << "1,0;S0,1" << false << "1,3,4";
    // No cell was pressed before, so there is no start for a range. The cell is taken alone, and
    // the former selection of cell 5 goes.
    QTest::newRow("shift without earlier press toggles the cell") << "5" << "S1,0" << false << "1";
    // The range starts at the cell pressed last, index 0, and ends at 1. Ctrl keeps cell 7 from
    // the first click, which Shift alone would drop.
    QTest::newRow("ctrl shift range adds to the selection") << "" << "C3,1;C0,0;CS1,0" << false << "0,1,7";
    // The press and the release do not meet on one cell, so this is no click: the selection made
    // before is lost, and neither of the two cells is selected.
    QTest::newRow("release on another cell clears") << "" << "1,0;0,0>1,0" << false << "";
    QTest::newRow("ctrl release on another cell keeps") << "" << "1,0;C0,0>1,0" << false << "1";
    QTest::newRow("click outside the grid clears") << "1,3" << "9,9" << false << "";
    QTest::newRow("read-only table changes nothing") << "3" << "1,0;S0,1;9,9" << true << "3";
}

void TestLightTable::mouseSelection()
{
    QFETCH(QString, selected);
    QFETCH(QString, clicks);
    QFETCH(bool, readOnly);
    QFETCH(QString, selectedAfter);

    TwObjectProject project;
    QVERIFY(fill(project, QStringLiteral("a b - d | e f g h")));
    select(project, selected);
    ObjectLightTable table(&project, nullptr, readOnly);

    // Positions are worked out for cells outside the grid as well; "9,9" is how a row clicks
    // beside the cells.
    auto position = [&](const QString& text) {
        const QStringList parts = text.split(QLatin1Char(','));
        return cellCentre(table, parts.value(0).toInt(), parts.value(1).toInt());
    };
    for (QString click : clicks.split(QLatin1Char(';'))) {
        Qt::KeyboardModifiers modifiers;
        // Takes the letters off the front one at a time, so "CS1,0" sets both Ctrl and Shift and
        // leaves "1,0" for the position.
        while (!click.isEmpty() && click.at(0).isLetter()) {
            modifiers |= click.at(0) == QLatin1Char('S') ? Qt::ShiftModifier : Qt::ControlModifier;
            click.remove(0, 1);
        }
        // Without ">" the split gives a single piece, which is both first and last: press and
        // release then fall on the same cell.
        const QStringList ends = click.split(QLatin1Char('>'));
        QTest::mousePress(&table, Qt::LeftButton, modifiers, position(ends.first()));
        QTest::mouseRelease(&table, Qt::LeftButton, modifiers, position(ends.last()));
    }
    QCOMPARE(selection(project), selectedAfter);
}

// --- Moving cells -------------------------------------------------------------------------

void TestLightTable::drop_data()
{
    QTest::addColumn<QString>("source"); // "main", "other" (another table) or "none" (no light table)
    QTest::addColumn<QString>("other");  // the other table's grid
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("pressed");        // column of the source's pressed cell; -1: none
    QTest::addColumn<QByteArray>("payload"); // empty: the one the source builds
    QTest::addColumn<int>("target");         // column of the main table's drop cell
    QTest::addColumn<bool>("readOnly");      // of the main table
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("otherAfter");
    QTest::addColumn<QString>("selectedAfter");

    // Main grid "a b c d e f" unless the drop is refused.
    QTest::newRow("single cell within the table") << "main" << "x y" << "" << 1 << QByteArray() << 4 << false << true
                                                  << "a c d e b f" << "x y" << "4";
    // Moving towards the start, the block takes the place of the target b, which is pushed behind
    // it. The block ends up at 1 and 2.
    QTest::newRow("block backwards goes before the target") << "main" << "x y" << "3,4" << 4 << QByteArray() << 1
                                                            << false << true << "a d e b c f" << "x y" << "1,2";
    // Moving towards the end, the block lands behind the target e. As two cells left the front, e
    // is now at 2 and the block at 3 and 4, not at 5 and 6.
    QTest::newRow("block forwards goes after the target") << "main" << "x y" << "0,1" << 0 << QByteArray() << 4
                                                          << false << true << "c d e a b f" << "x y" << "3,4";
    // A cell from another table is inserted, not exchanged: x goes behind c at index 3, and d and
    // e move into the free place at the end. The source closes its gap and keeps its width.
    QTest::newRow("cell from another table goes after the target")
        << "other" << "x y" << "" << 0 << QByteArray() << 2 << false << true << "a b c x d e" << "y -" << "3";
    // Cells 0 and 2 are not neighbours in the source, yet arrive side by side behind the target, x
    // before z. The y between them moves to the front of its own table.
    QTest::newRow("block from another table keeps its order")
        << "other" << "x y z" << "0,2" << 2 << QByteArray() << 0 << false << true << "a x z b c d" << "y - -"
        << "1,2";
    QTest::newRow("drop on the start cell is refused") << "main" << "x y" << "" << 1 << QByteArray() << 1 << false
                                                       << false << "a b c d e f" << "x y" << "1";
    QTest::newRow("block on one of its cells is refused") << "main" << "x y" << "1,2" << 1 << QByteArray() << 2
                                                          << false << false << "a b c d e f" << "x y" << "1,2";
    QTest::newRow("outside the grid is refused") << "main" << "x y" << "" << 1 << QByteArray() << 9 << false << false
                                                 << "a b c d e f" << "x y" << "1";
    QTest::newRow("read-only table refuses") << "other" << "x y" << "" << 0 << QByteArray() << 2 << true << false
                                             << "a b c d e f" << "x y" << "";
    QTest::newRow("payload from a widget that is no light table is refused")
        << "none" << "x y" << "" << -1 << QByteArray("1") << 4 << false << false << "a b c d e f" << "x y" << "";
    // Only index 1 names a cell, and it counts once, so the result is the move of b alone. No cell
    // was pressed, so nothing is selected afterwards.
    QTest::newRow("malformed payload: what is no cell is skipped")
        << "main" << "x y" << "" << -1 << QByteArray("x;1;1;99") << 4 << false << true << "a c d e b f" << "x y"
        << "";
    QTest::newRow("payload without any cell is refused") << "main" << "x y" << "" << -1 << QByteArray("x;;99") << 4
                                                         << false << false << "a b c d e f" << "x y" << "";
}

void TestLightTable::drop()
{
    QFETCH(QString, source);
    QFETCH(QString, other);
    QFETCH(QString, selected);
    QFETCH(int, pressed);
    QFETCH(QByteArray, payload);
    QFETCH(int, target);
    QFETCH(bool, readOnly);
    QFETCH(bool, accepted);
    QFETCH(QString, grid);
    QFETCH(QString, otherAfter);
    QFETCH(QString, selectedAfter);

    TwObjectProject mainProject;
    TwObjectProject otherProject;
    QVERIFY(fill(mainProject, QStringLiteral("a b c d e -")));
    // The last cell stays empty so that nothing is pushed out of the row; the cases name it "f".
    mainProject.imageAt(5)->setFileName(QStringLiteral("f"));
    QVERIFY(fill(otherProject, other));
    ObjectLightTable mainTable(&mainProject, nullptr, readOnly);
    ObjectLightTable otherTable(&otherProject, nullptr, false);
    // A source of "none" also uses the main table here. Its row brings a ready payload, and the
    // widget that is no table is named as the source further down.
    ObjectLightTable* sourceTable = source == QLatin1String("other") ? &otherTable : &mainTable;
    TwObjectProject& sourceProject = *sourceTable->project();
    if (source == QLatin1String("other")) {
        // Cell f would be pushed out of a full row; there is room in the cases that take cells in.
        mainProject.imageAt(5)->setFileName(QString());
    }
    select(sourceProject, selected);
    QWidget notATable;

    // The press gives the source table its start cell, from which createDragData() works. Rows
    // with a ready payload can pass -1 and do without it.
    if (pressed >= 0)
        QTest::mousePress(sourceTable, Qt::LeftButton, Qt::NoModifier, cellCentre(*sourceTable, pressed, 0));
    std::unique_ptr<QMimeData> data;
    if (payload.isEmpty()) {
        data.reset(sourceTable->createDragData());
    } else {
        // A ready payload goes past createDragData(), so that the drop meets text which the table
        // itself would not build.
        data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("x-application/rotavue"), payload);
    }
    // The cast gives both branches the common type QObject*; a plain widget and a light table
    // would not otherwise combine that way.
    QObject* dragSource = source == QLatin1String("none") ? static_cast<QObject*>(&notATable) : sourceTable;

    const Qt::DropAction action = mainTable.dropData(data.get(), dragSource, cellCentre(mainTable, target, 0));
    QCOMPARE(action, accepted ? Qt::MoveAction : Qt::IgnoreAction);
    QString expected = grid;
    // For drops from the other table the last cell was emptied above, while the rows still write
    // it as "f". The expected text is brought into line when the drop is refused and the grid
    // stays as it was.
    if (source == QLatin1String("other") && !accepted)
        expected.replace(QStringLiteral(" f"), QStringLiteral(" -"));
    QCOMPARE(text(mainProject), expected);
    QCOMPARE(text(otherProject), otherAfter);
    QCOMPARE(selection(mainProject), selectedAfter);
    // The tables take the size of their grids.
    QCOMPARE(otherTable.width(), otherProject.columns() * otherTable.cellSize());
}

// Drag events carry no source outside a running drag, which is how a drag from another program
// arrives: the payload is refused then, picture files are taken (judged by the first file).
void TestLightTable::dragEvents_data()
{
    QTest::addColumn<QString>("kind"); // "payload" or a file name
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("action");

    QTest::newRow("payload without a light table as source") << "payload" << false << false << int(Qt::IgnoreAction);
    // The suffix is compared without regard to case, since cameras often write it in capitals.
    QTest::newRow("picture file") << "a.JPG" << false << true << int(Qt::CopyAction);
    QTest::newRow("PNG file") << "a.png" << false << true << int(Qt::CopyAction);
    QTest::newRow("text file") << "notes.txt" << false << false << int(Qt::IgnoreAction);
    QTest::newRow("file without suffix") << "README" << false << false << int(Qt::IgnoreAction);
    QTest::newRow("read-only table") << "a.jpg" << true << false << int(Qt::IgnoreAction);
}

void TestLightTable::dragEvents()
{
    QFETCH(QString, kind);
    QFETCH(bool, readOnly);
    QFETCH(bool, accepted);
    QFETCH(int, action);

    TwObjectProject project;
    QVERIFY(fill(project, QStringLiteral("a b c")));
    ObjectLightTable table(&project, nullptr, readOnly);
    // A read-only table does not accept drops even as a widget. The event below is sent to it
    // directly all the same, so its handler has to refuse as well.
    QCOMPARE(table.acceptDrops(), !readOnly);
    QMimeData data;
    if (kind == QLatin1String("payload"))
        data.setData(QStringLiteral("x-application/rotavue"), "0");
    else
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/nowhere/") + kind)});

    const QPoint at = cellCentre(table, 2, 0);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts from "not accepted", so that an accepted event can only be the table's own decision.
    enter.ignore();
    QApplication::sendEvent(&table, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // The action of a refused event has no meaning, so it is compared for accepted ones alone.
    if (accepted)
        QCOMPARE(int(enter.dropAction()), action);

    // The drag leaves again: nothing changed.
    QDragLeaveEvent leave;
    // Entering may leave a mark for the drop position in the table. Leaving ends the drag without
    // a drop, and the grid must read as before.
    QApplication::sendEvent(&table, &leave);
    QCOMPARE(text(project), QStringLiteral("a b c"));
}

// --- Delete, invert, sort -----------------------------------------------------------------

void TestLightTable::deleteKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("spare");
    QTest::addColumn<QString>("spareSelection");

    // The cells behind the deleted ones close up, and the empty places gather at the end: the grid
    // keeps its four columns. "-" for the spare project is the one empty cell it starts with.
    QTest::newRow("Delete discards without linked table") << int(Qt::Key_Delete) << false << false << "a d - -" << "-"
                                                          << "";
    // Both pictures arrive in their order and are selected there, so that the user sees what was
    // moved.
    QTest::newRow("Delete moves into the linked table") << int(Qt::Key_Delete) << true << false << "a d - -" << "b c"
                                                        << "0,1";
    QTest::newRow("Backspace moves into the linked table") << int(Qt::Key_Backspace) << true << false << "a d - -"
                                                           << "b c" << "0,1";
    QTest::newRow("read-only table keeps its cells") << int(Qt::Key_Delete) << true << true << "a b c d" << "-" << "";
}

void TestLightTable::deleteKeys()
{
    QFETCH(int, key);
    QFETCH(bool, linked);
    QFETCH(bool, readOnly);
    QFETCH(QString, grid);
    QFETCH(QString, spare);
    QFETCH(QString, spareSelection);

    TwObjectProject project;
    QVERIFY(fill(project, QStringLiteral("a b c d")));
    TwObjectProject spareImages;
    // The spare project starts with one empty cell, so it has to grow before it can hold both b
    // and c.
    spareImages.setAutoGrow(true);
    spareImages.setAutoShrink(true);
    select(project, QStringLiteral("1,2"));

    // Owns the tables through its layout. It is declared after both projects and is therefore
    // destroyed before them, so the tables do not outlive the projects they show.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* table = new ObjectLightTable(&project, nullptr, readOnly);
    auto* spareTable = new ObjectLightTable(&spareImages, nullptr, false);
    layout->addWidget(table);
    layout->addWidget(spareTable);
    if (linked)
        table->setLinkedTable(spareTable);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget gets the keyboard focus only in the active window, and the window system activates
    // it in its own time. Without this wait the focus checks could run too early.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    table->setFocus();
    QTRY_VERIFY(table->hasFocus());

    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // A key event starts out accepted. Clearing that first makes the check below tell whether the
    // table took the key.
    press.ignore();
    QApplication::sendEvent(table, &press);
    // In a read-only table the key goes on to the window.
    QCOMPARE(press.isAccepted(), !readOnly);
    QCOMPARE(text(project), grid);
    QCOMPARE(text(spareImages), spare);
    QCOMPARE(selection(spareImages), spareSelection);
    // After a move the focus follows the pictures into the linked table. When nothing moved it
    // must not jump there.
    QCOMPARE(spareTable->hasFocus(), linked && !readOnly);
    // The linked table has to widen by itself as its project grows, here to two cells of 110
    // pixels.
    QCOMPARE(spareTable->width(), spareImages.columns() * spareTable->cellSize());
}

void TestLightTable::reorder_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("gridAfter");

    // Capitals sort before small letters, so "Img3" comes first, and "img10" precedes "img2"
    // because '1' is less than '2'. Just the selected places 0, 2 and 4 are refilled; x and y
    // between them stay.
    QTest::newRow("sort by code units") << "img10.jpg x img2.jpg y Img3.jpg" << "0,2,4" << "sort" << false
                                        << "Img3.jpg x img10.jpg y img2.jpg";
    QTest::newRow("sort with one cell does nothing") << "b a" << "0" << "sort" << false << "b a";
    // The ends are swapped and then the pair inside them: 0 with 4, then 1 with 3. The unselected
    // c in the middle is not touched.
    QTest::newRow("invert an even selection") << "a b c d e" << "0,1,3,4" << "invert" << false << "e d c b a";
    // With an odd number the middle one of the selected cells, c, has no partner and stays, while
    // a and e change places.
    QTest::newRow("invert an odd selection") << "a b c d e" << "0,2,4" << "invert" << false << "e b c d a";
    QTest::newRow("read-only table does not sort") << "b a" << "0,1" << "sort" << true << "b a";
    QTest::newRow("read-only table does not invert") << "a b" << "0,1" << "invert" << true << "a b";
}

void TestLightTable::reorder()
{
    QFETCH(QString, grid);
    QFETCH(QString, selected);
    QFETCH(QString, operation);
    QFETCH(bool, readOnly);
    QFETCH(QString, gridAfter);

    TwObjectProject project;
    QVERIFY(fill(project, grid));
    select(project, selected);
    ObjectLightTable table(&project, nullptr, readOnly);
    if (operation == QLatin1String("sort"))
        table.sortFilenames();
    else
        table.invertOrder();
    QCOMPARE(text(project), gridAfter);
    // The pictures moved; the places selected stay the selection.
    QCOMPARE(selection(project), selected);
}

// --- File drops -----------------------------------------------------------------------------

void TestLightTable::fileDrop_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("target"); // column of the drop cell; past the grid: outside
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("saved"); // the project has a file in the pictures' folder
    QTest::addColumn<QString>("gridAfter");

    const QStringList cab{"c.jpg", "a.jpg", "b.jpg"};
    // The files are handed over as c, a, b and are stored by name from index 5 onwards, whatever
    // order the file manager used.
    QTest::newRow("in name order at the drop cell") << "p0 p1 p2 p3 p4 - - - - -" << 5 << cab << false
                                                    << "p0 p1 p2 p3 p4 a.jpg b.jpg c.jpg - -";
    // The two files are inserted at index 1, and p1 and p2 move on by two places into the empty
    // cells. Nothing is overwritten.
    QTest::newRow("on a picture, which moves on") << "p0 p1 p2 - - -" << 1 << QStringList{"b.png", "a.png"} << false
                                                  << "p0 a.png b.png p1 p2 -";
    // With no cell under the mouse the files fill the gaps instead: places 1, 3 and 4 are empty
    // and take a, b and c. The picture p2 is not moved.
    QTest::newRow("outside the grid: first empty cells in name order") << "p0 - p2 - -" << 9 << cab << false
                                                                       << "p0 a.jpg p2 b.jpg c.jpg";
    // The order is that of the character codes, where 'B' (66) comes before 'a' (97).
    QTest::newRow("upper case first") << "- - -" << 0 << QStringList{"b.jpg", "B.jpg", "a.jpg"} << false
                                      << "B.jpg a.jpg b.jpg";
    // The picture suffix comes first in the list on purpose, since entering is judged by the first
    // file. The text file behind it is then taken along, and the broken picture stays in the grid
    // without a thumbnail.
    QTest::newRow("unreadable and non-picture files are added") << "- - -" << 0
                                                                << QStringList{"broken.jpg", "notes.txt"} << false
                                                                << "broken.jpg notes.txt -";
    QTest::newRow("folders and web addresses are skipped") << "- - -" << 0
                                                           << QStringList{"a.jpg", "folder/", "http:a.jpg"} << false
                                                           << "a.jpg - -";
    QTest::newRow("saved project stores names relative") << "- -" << 0 << QStringList{"b.jpg", "a.jpg"} << true
                                                         << "a.jpg b.jpg";
}

void TestLightTable::fileDrop()
{
    QFETCH(QString, grid);
    QFETCH(int, target);
    QFETCH(QStringList, files);
    QFETCH(bool, saved);
    QFETCH(QString, gridAfter);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir folder(temp.filePath(QStringLiteral("shots")));
    QList<QUrl> urls;
    for (const QString& name : files) {
        if (name.startsWith(QLatin1String("http:"))) {
            // Cuts off the five characters "http:" and builds a web address from the rest, which
            // is not a local file.
            urls << QUrl(QStringLiteral("http://example.com/") + name.mid(5));
        } else if (name.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(folder.filePath(name)));
            urls << QUrl::fromLocalFile(folder.filePath(name));
        } else if (name.endsWith(QLatin1String(".txt")) || name.startsWith(QLatin1String("broken"))) {
            // The folder must exist before the file can be opened for writing, and this file may
            // be the first one of its row.
            QVERIFY(QDir().mkpath(folder.path()));
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
            urls << QUrl::fromLocalFile(folder.filePath(name));
        } else {
            // 40 x 30 is the size that the cells must report at the end of the test.
            QVERIFY(writePicture(folder.filePath(name), QSize(40, 30)));
            urls << QUrl::fromLocalFile(folder.filePath(name));
        }
    }

    TwObjectProject project;
    QVERIFY(fill(project, grid));
    if (saved)
        project.setProjectFile(temp.filePath(QStringLiteral("project.rtvr")));
    ObjectLightTable table(&project, nullptr, false);
    QMimeData data;
    data.setUrls(urls);
    // As the file manager's drag arrives: entering (decided by the first file), then the drop.
    const QPoint at = cellCentre(table, target, 0);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&table, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&table, &drop);

    QVERIFY(drop.isAccepted());
    // A copy tells the sending program that its files stay where they are. With a move it might
    // delete them.
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    QCOMPARE(text(project), gridAfter);
    QCOMPARE(project.lastImportFolder(), folder.path());
    for (const TwObjectImagePtr& cell : project.images()) {
        // Leaves out the cells that were filled in as bare names, without files behind them. It
        // relies on no dropped file starting with "p".
        if (cell->isEmpty() || cell->fileName().startsWith(QLatin1Char('p')))
            continue;
        // Names as the project stores them, and thumbnails of the pictures that could be read.
        QCOMPARE(QFileInfo(cell->fileName()).isAbsolute(), !saved);
        // Holds for both ways of storing a name: the saved project completes its relative names
        // from its own folder, the unsaved one holds the full path already.
        QCOMPARE(cell->absoluteFilename(), folder.filePath(QFileInfo(cell->fileName()).fileName()));
        // Decided by the names used in the rows: "notes" and "broken" stand for the files without
        // picture data, which must have a cell but no thumbnail.
        const bool picture = !cell->fileName().contains(QLatin1String("notes")) &&
                             !cell->fileName().contains(QLatin1String("broken"));
        QCOMPARE(!cell->thumbnail().isNull(), picture);
        if (picture)
            QCOMPARE(QSize(cell->imageWidth(), cell->imageHeight()), QSize(40, 30));
    }
}

void TestLightTable::fileDropStopsWhenCancelled()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const int count = 50;
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        // Two digits with a leading zero make the name order equal to the number order, so the
        // first three files are certain to be 00, 01 and 02.
        const QString path = temp.filePath(QStringLiteral("shot%1.png").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(writePicture(path, QSize(8, 8)));
        urls << QUrl::fromLocalFile(path);
    }
    TwObjectProject project;
    // The project starts without room for the pictures and gains places as they come. That makes
    // the grid itself show how many were added.
    project.setAutoGrow(true);
    ObjectLightTable table(&project, nullptr, false);

    // The user presses Cancel while the third thumbnail loads.
    int loaded = 0;
    // Counts the updates that the project reports while files are loaded; the drop is still
    // running when this is called.
    connect(&project, &TwObjectProject::imagesUpdated, [&] {
        // The counter equals 3 just once, so Cancel is pressed a single time even if more updates
        // follow. The progress window is found as a child of the table.
        if (++loaded == 3)
            table.findChild<TwProgressDialog*>()->cancelPressed();
    });
    QMimeData data;
    data.setUrls(urls);
    // A position outside the grid adds to the empty places, and no source is given, as for files
    // from another program. The drop still counts as a copy after Cancel, because some files were
    // taken.
    QCOMPARE(table.dropData(&data, nullptr, QPoint(-1, -1)), Qt::CopyAction);

    // The file being loaded is added, no further one; those added stay, in name order.
    QCOMPARE(text(project), QStringLiteral("shot00.png shot01.png shot02.png"));
    // The progress window must be gone when dropData() returns, not merely hidden, as findChild()
    // would find a hidden one too.
    QVERIFY(!table.findChild<TwProgressDialog*>());
}

// --- Context menu and "Show in Explorer" -----------------------------------------------------

void TestLightTable::contextMenu_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("entries"); // text, "+" enabled or "-" disabled, joined by "|"
    QTest::addColumn<int>("anchor");      // index of the anchor cell; -1: none

    QTest::newRow("cell with a file") << QPoint(0, 0) << false
                                      << "Invert order+|Sort by filename+|Show in Explorer+" << 0;
    // An empty cell still becomes the anchor, but it has no file to show, so the entry is there
    // and disabled.
    QTest::newRow("empty cell") << QPoint(1, 0) << false << "Invert order+|Sort by filename+|Show in Explorer-" << 1;
    // Without a cell under the mouse the file entry is left out altogether, and -1 stands for
    // having no anchor.
    QTest::newRow("outside the grid") << QPoint(5, 0) << false << "Invert order+|Sort by filename+" << -1;
    // The entries that change the order are disabled. Showing the file changes nothing and stays
    // available.
    QTest::newRow("read-only table") << QPoint(0, 0) << true << "Invert order-|Sort by filename-|Show in Explorer+"
                                     << 0;
}

void TestLightTable::contextMenu()
{
    QFETCH(QPoint, at);
    QFETCH(bool, readOnly);
    QFETCH(QString, entries);
    QFETCH(int, anchor);

    TwObjectProject project;
    QVERIFY(fill(project, QStringLiteral("a -")));
    ObjectLightTable table(&project, nullptr, readOnly);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    // Stays empty if no menu appears, and the comparison with the expected entries then fails.
    QString seen;
    // The menu runs its own loop; a timer reads it and closes it.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text() + (action->isEnabled() ? QLatin1Char('+') : QLatin1Char('-'));
        seen = texts.join(QLatin1Char('|'));
        // Without this the menu's loop would go on and the test would never reach its checks.
        menu->close();
    });
    const QPoint pos = cellCentre(table, at.x(), at.y());
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, table.mapToGlobal(pos));
    QApplication::sendEvent(&table, &event);
    QCOMPARE(seen, entries);
    // The anchor outlives the menu, since the action needs it later. Outside the grid imageAt(-1)
    // and the anchor must both be null.
    QCOMPARE(table.anchorImage(), project.imageAt(anchor));
}

void TestLightTable::showInExplorerRevealsTheAnchorCell()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(writePicture(temp.filePath(QStringLiteral("shots/a.jpg")), QSize(4, 4)));
    TwObjectProject project;
    QVERIFY(fill(project, QStringLiteral("shots/a.jpg -")));
    // The cell's name "shots/a.jpg" is relative and gets its full path from the folder of this
    // project file.
    project.setProjectFile(temp.filePath(QStringLiteral("project.rtvr")));
    ObjectLightTable table(&project, nullptr, false);

    UrlRecorder recorder;
    // From here on file addresses go to the recorder and no real file manager opens.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "openUrl");
    table.openInFinder(); // no anchor yet: nothing
    // Closes the menu without choosing an entry. Opening it is enough to set the anchor, which the
    // second openInFinder() then uses.
    QTimer::singleShot(0, [] {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    const QPoint pos = cellCentre(table, 0, 0);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, table.mapToGlobal(pos));
    QApplication::sendEvent(&table, &event);
    table.openInFinder();
    // Done before the first comparison, because a failing one leaves the function at once and the
    // handler would stay set for the tests after it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    // One address for two calls: the first, made without an anchor, opened nothing.
    QCOMPARE(recorder.urls.size(), 1);
    // What is opened is the folder of the picture, not the picture itself.
    QCOMPARE(recorder.urls.first().toLocalFile(), temp.filePath(QStringLiteral("shots")));
}

// --- Painting ---------------------------------------------------------------------------------

void TestLightTable::paintsOutlinesHatchAndThumbnails()
{
    // Cell 0: selected, a wide red thumbnail; cell 1: a tall blue thumbnail; cell 2: empty.
    TwObjectProject project;
    QVERIFY(fill(project, QStringLiteral("a b -")));
    // Scaled to the square of 100 pixels this becomes 100 x 50, which leaves 25 pixels above and
    // below. The margin of 5 added, the picture starts at row 30.
    QImage wide(256, 128, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // Becomes 50 x 100 and is centred across: cell 1 starts at 110, and with 5 of margin and 25 of
    // free space the picture starts at column 140.
    QImage tall(128, 256, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    project.imageAt(0)->setThumbnail(wide);
    project.imageAt(0)->setSelected(true);
    project.imageAt(1)->setThumbnail(tall);
    ObjectLightTable table(&project, nullptr, false);

    // grab() paints the widget without showing it. The fixed format makes the pixel values
    // comparable.
    const QImage grab = table.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString evidence = evidenceFolder() + QStringLiteral("/paint.png");
    // QVERIFY2 returns from this lambda, not from the test, so the checks after a failed one still
    // run. Each failure saves the picture that was painted.
    auto check = [&](bool ok, const char* what) {
        if (!ok)
            grab.save(evidence);
        QVERIFY2(ok, qPrintable(QStringLiteral("%1 (grab saved as %2)").arg(QLatin1String(what), evidence)));
    };
    // Three cells of 110 pixels in one line.
    QCOMPARE(grab.size(), QSize(330, 110));
    // The colour of the thin outline. It is read at x = 114 and x = 224, the pixels just left of
    // the picture squares that start at 115 and 225.
    const QColor grey(127, 127, 127);

    // Selected: a red outline three pixels wide around the square at (5, 5).
    check(near(grab.pixelColor(3, 50), Qt::red) && near(grab.pixelColor(4, 50), Qt::red), "red outline");
    check(near(grab.pixelColor(1, 50), Qt::white), "white outside the outline");
    // The wide thumbnail fills the width, centred in height: rows 30 to 79.
    check(share(grab, QRect(10, 33, 90, 44), Qt::red) > 0.98, "wide thumbnail placed");
    // The sampled areas keep a few pixels away from the expected edges: rows 8 to 25 here, with
    // the picture starting at 30. That and the 0.98 leave room for smoothed edges.
    check(share(grab, QRect(10, 8, 90, 18), Qt::white) > 0.98, "nothing above the wide thumbnail");
    check(share(grab, QRect(10, 84, 90, 16), Qt::white) > 0.98, "nothing below the wide thumbnail");

    // Unselected: a grey outline one pixel wide; the tall thumbnail centred in width (140..189).
    check(near(grab.pixelColor(114, 50), grey) && near(grab.pixelColor(112, 50), Qt::white), "grey outline");
    check(share(grab, QRect(143, 10, 44, 90), Qt::blue) > 0.98, "tall thumbnail placed");
    // Columns 118 to 135, between the outline at 114 and the picture at 140. A thumbnail stretched
    // to the whole square would colour them.
    check(share(grab, QRect(118, 10, 18, 90), Qt::white) > 0.98, "nothing left of the tall thumbnail");

    // Empty: hatched with black lines rising to the right.
    const QRect inside(230, 10, 90, 90);
    // The tolerance of 60 also counts the softened pixels at the edges of the lines as black.
    const double black = share(grab, inside, Qt::black, 60);
    // The two bounds rule out a cell left blank and one filled solid; the exact spacing of the
    // lines is left open.
    check(black > 0.05 && black < 0.5, "hatch density");
    check(share(grab, inside, Qt::white, 60) > 0.4, "hatch leaves white between its lines");
    // Counts the black pixels whose neighbour above and to the right is black as well, which is
    // how a line rising to the right continues.
    int along = 0;
    int blackPixels = 0;
    // Starts one row down, and the inner loop ends one column early, so that the neighbour at (x +
    // 1, y - 1) still lies inside the sampled square.
    for (int y = inside.top() + 1; y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x < inside.right(); ++x) {
            if (!near(grab.pixelColor(x, y), Qt::black, 60))
                continue;
            ++blackPixels;
            if (near(grab.pixelColor(x + 1, y - 1), Qt::black, 60))
                ++along;
        }
    }
    // Pixels where a line ends or its edge fades have no such neighbour, so four out of five are
    // enough. Lines falling to the right would find far fewer.
    check(blackPixels > 0 && along > 0.8 * blackPixels, "hatch lines run up to the right");
    // Cell 2 starts at 220, so its outline is at 224, as 114 was for cell 1: an empty cell is
    // framed like an unselected picture.
    check(near(grab.pixelColor(224, 50), grey), "outline around the empty cell");
}

// Supplies main() with an application object, which the widgets need. The moc file has to follow,
// because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestLightTable)
#include "tst_lighttable.moc"
