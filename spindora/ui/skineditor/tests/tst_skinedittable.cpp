// The painted edit table driven by QTest presses on its zones: handle drags give moveRow, the
// button column adds and deletes, borders resize columns, clicks select rows. A small recording
// subclass stands in for the actions and modifiers tables (the base leaves the records to it).
#include "SkinEditorTestSupport.h"

#include "spindora/ui/skineditor/TwEditTable.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace SkinEditorTest;

using Moves = QList<QPair<int, int>>;

namespace {

class RecordingTable : public TwEditTable {
public:
    explicit RecordingTable(int rows, QWidget* parent = nullptr)
        : TwEditTable(parent)
    {
        setRowLabel(QStringLiteral("Action"));
        setMultiSelection(true);
        addColumn(QStringLiteral("Source"), 100);
        addColumn(QStringLiteral("Action"), 100);
        addColumn(QStringLiteral("Target"), 100);
        setRowCount(rows);
        updateHeight();
    }
    using TwEditTable::setContextMenuOpen;
    using TwEditTable::setMultiSelection;
    using TwEditTable::setRowCount;

    QList<int> edited;
    QList<int> deleted;
    QList<int> editActionRows;
    QList<QPair<int, int>> moved;

protected:
    QString cellText(int row, int column) const override { return QStringLiteral("r%1c%2").arg(row).arg(column); }
    void editRow(int row) override
    {
        edited << row;
        editActionRows << actionRow();
    }
    void deleteRow(int row) override { deleted << row; }
    void moveRow(int from, int to) override { moved << qMakePair(from, to); }
};

// The centre of the first cell of a record row (or of the add row for rowCount()).
QPoint cellPoint(const TwEditTable& table, int row)
{
    return QPoint(table.handleWidth() + table.columnWidth(0) / 2, (row + 1) * table.rowHeight() + table.rowHeight() / 2);
}

QPoint handlePoint(const TwEditTable& table, int row)
{
    return QPoint(table.handleWidth() / 2, (row + 1) * table.rowHeight() + table.rowHeight() / 2);
}

QPoint buttonPoint(const TwEditTable& table, int row)
{
    return QPoint(table.tableWidth() - table.buttonWidth() / 2, (row + 1) * table.rowHeight() + table.rowHeight() / 2);
}

void moveMouse(QWidget* widget, const QPoint& pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

class TestSkinEditTable : public QObject {
    Q_OBJECT

private slots:
    void geometry();
    void rowDrag_data();
    void rowDrag();
    void buttons();
    void columnBorder_data();
    void columnBorder();
    void columnMinimumWidth();
    void selection_data();
    void selection();
    void doubleClick_data();
    void doubleClick();
    void focusLoss();
    void rowCountDropsStaleSelection();
};

void TestSkinEditTable::geometry()
{
    RecordingTable table(3);
    // 29 for handle, button and the grid lines, plus the three columns.
    QCOMPARE(table.tableWidth(), 12 + 16 + 1 + 300);
    QCOMPARE(table.height(), (3 + 2) * 24 + 2);
    QCOMPARE(table.rowAt(0), -1);
    QCOMPARE(table.rowAt(24), 0);
    QCOMPARE(table.rowAt(4 * 24 + 5), 3);
    table.setRowCount(0);
    table.updateHeight();
    QCOMPARE(table.height(), 2 * 24 + 2);
}

void TestSkinEditTable::rowDrag_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("onto");
    QTest::addColumn<Moves>("expected");
    using L = Moves;
    QTest::newRow("first onto last") << 3 << 0 << 2 << L{{0, 3}};
    QTest::newRow("last onto first") << 3 << 2 << 0 << L{{2, 0}};
    QTest::newRow("middle down one") << 3 << 1 << 2 << L{{1, 3}};
    QTest::newRow("onto itself") << 3 << 1 << 1 << L{};
    QTest::newRow("last onto add row") << 3 << 2 << 3 << L{};
    QTest::newRow("last far below") << 3 << 2 << 9 << L{};
    QTest::newRow("first onto add row") << 3 << 0 << 3 << L{{0, 4}};
    QTest::newRow("middle onto header") << 3 << 1 << -1 << L{{1, 0}};
}

void TestSkinEditTable::rowDrag()
{
    QFETCH(int, rows);
    QFETCH(int, from);
    QFETCH(int, onto);
    QFETCH(Moves, expected);
    RecordingTable table(rows);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    table.setMinimumHeight(1000); // room below the add row for the far drop
    QSignalSpy selection(&table, &TwEditTable::selectionChanged);
    QTest::mousePress(&table, Qt::LeftButton, Qt::NoModifier, handlePoint(table, from));
    QVERIFY(table.isDraggingRow());
    const QPoint drop = onto < 0 ? QPoint(50, 5) : cellPoint(table, onto);
    moveMouse(&table, drop);
    QTest::mouseRelease(&table, Qt::LeftButton, Qt::NoModifier, drop);
    QCOMPARE(table.moved, expected);
    QVERIFY(!table.isDraggingRow());
    QCOMPARE(selection.count(), 0);
    QVERIFY(table.selection().isEmpty());
}

void TestSkinEditTable::buttons()
{
    RecordingTable table(2);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    moveMouse(&table, buttonPoint(table, 2), Qt::NoButton);
    QCOMPARE(table.toolTip(), QStringLiteral("Add Action"));
    moveMouse(&table, buttonPoint(table, 1), Qt::NoButton);
    QCOMPARE(table.toolTip(), QStringLiteral("Delete Action"));
    moveMouse(&table, cellPoint(table, 1), Qt::NoButton);
    QVERIFY(table.toolTip().isEmpty());

    // The add button opens a new record with the action row set while it runs.
    QTest::mouseClick(&table, Qt::LeftButton, Qt::NoModifier, buttonPoint(table, 2));
    QCOMPARE(table.edited, QList<int>{2});
    QCOMPARE(table.editActionRows, QList<int>{2});
    QCOMPARE(table.actionRow(), -1);

    // Delete drops only that row from the selection.
    QTest::mouseClick(&table, Qt::LeftButton, Qt::NoModifier, cellPoint(table, 0));
    QTest::mouseClick(&table, Qt::LeftButton, Qt::ControlModifier, cellPoint(table, 1));
    QCOMPARE(table.selection(), (QVector<int>{0, 1}));
    QTest::mouseClick(&table, Qt::LeftButton, Qt::NoModifier, buttonPoint(table, 0));
    QCOMPARE(table.deleted, QList<int>{0});
    QCOMPARE(table.selection(), QVector<int>{1});

    // With no records the add row is the only one; no delete exists.
    RecordingTable empty(0);
    empty.show();
    QVERIFY(QTest::qWaitForWindowExposed(&empty));
    QTest::mouseClick(&empty, Qt::LeftButton, Qt::NoModifier, buttonPoint(empty, 0));
    QCOMPARE(empty.edited, QList<int>{0});
    QVERIFY(empty.deleted.isEmpty());
}

void TestSkinEditTable::columnBorder_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("grabs");
    QTest::newRow("on the border") << 0 << true;
    QTest::newRow("2 px left") << -2 << true;
    QTest::newRow("2 px right") << 2 << true;
    QTest::newRow("3 px left") << -3 << false;
    QTest::newRow("3 px right") << 3 << false;
}

void TestSkinEditTable::columnBorder()
{
    QFETCH(int, offset);
    QFETCH(bool, grabs);
    RecordingTable table(2);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const int border = table.columnBorder(0);
    const int before0 = table.columnWidth(0);
    const int before1 = table.columnWidth(1);
    const int beforeLast = table.columnWidth(2);
    const QPoint press(border + offset, 10);
    QTest::mousePress(&table, Qt::LeftButton, Qt::NoModifier, press);
    QCOMPARE(table.isResizingColumn(), grabs);
    moveMouse(&table, press + QPoint(30, 0));
    QTest::mouseRelease(&table, Qt::LeftButton, Qt::NoModifier, press + QPoint(30, 0));
    QCOMPARE(table.columnWidth(0), grabs ? before0 + 30 : before0);
    // The columns between keep their widths; the last one gives what the first one takes.
    QCOMPARE(table.columnWidth(1), before1);
    QCOMPARE(table.columnWidth(2), grabs ? beforeLast - 30 : beforeLast);
}

void TestSkinEditTable::columnMinimumWidth()
{
    RecordingTable table(1);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const int total = table.columnWidth(0) + table.columnWidth(2);
    QPoint at(table.columnBorder(0), 10);
    QTest::mousePress(&table, Qt::LeftButton, Qt::NoModifier, at);
    moveMouse(&table, at + QPoint(-500, 0));
    QCOMPARE(table.columnWidth(0), 20);
    moveMouse(&table, at + QPoint(500, 0));
    QCOMPARE(table.columnWidth(2), 20);
    QCOMPARE(table.columnWidth(0) + table.columnWidth(2), total);
    QTest::mouseRelease(&table, Qt::LeftButton, Qt::NoModifier, at);
}

void TestSkinEditTable::selection_data()
{
    QTest::addColumn<bool>("multi");
    // Clicks as "row" or "ctrl row" or "shift row".
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QVector<int>>("selected");
    QTest::addColumn<int>("anchor");
    QTest::newRow("plain") << true << QStringList{"1", "3"} << QVector<int>{3} << 3;
    QTest::newRow("ctrl adds in order") << true << QStringList{"3", "ctrl 0", "ctrl 2"} << QVector<int>{3, 0, 2} << 3;
    QTest::newRow("ctrl removes") << true << QStringList{"1", "ctrl 2", "ctrl 1"} << QVector<int>{2} << 1;
    QTest::newRow("ctrl on only row keeps anchor") << true << QStringList{"2", "ctrl 2"} << QVector<int>{} << 2;
    QTest::newRow("ctrl first becomes anchor") << true << QStringList{"ctrl 2", "shift 0"} << QVector<int>{0, 1, 2}
                                               << 2;
    QTest::newRow("shift range up") << true << QStringList{"3", "shift 1"} << QVector<int>{1, 2, 3} << 3;
    QTest::newRow("shift without anchor") << true << QStringList{"shift 2"} << QVector<int>{2} << 2;
    QTest::newRow("single selection ignores ctrl") << false << QStringList{"1", "ctrl 2"} << QVector<int>{2} << 2;
    QTest::newRow("single selection ignores shift") << false << QStringList{"1", "shift 3"} << QVector<int>{3} << 3;
}

void TestSkinEditTable::selection()
{
    QFETCH(bool, multi);
    QFETCH(QStringList, clicks);
    QFETCH(QVector<int>, selected);
    QFETCH(int, anchor);
    RecordingTable table(4);
    table.setMultiSelection(multi);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QSignalSpy changed(&table, &TwEditTable::selectionChanged);
    for (const QString& click : clicks) {
        const QStringList parts = click.split(QLatin1Char(' '));
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        if (parts.first() == QLatin1String("ctrl"))
            modifiers = Qt::ControlModifier;
        else if (parts.first() == QLatin1String("shift"))
            modifiers = Qt::ShiftModifier;
        QTest::mouseClick(&table, Qt::LeftButton, modifiers, cellPoint(table, parts.last().toInt()));
    }
    QCOMPARE(table.selection(), selected);
    QCOMPARE(table.anchorRow(), anchor);
    QCOMPARE(changed.count(), clicks.size());
}

void TestSkinEditTable::doubleClick_data()
{
    QTest::addColumn<int>("selectedRows");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("edited");
    QTest::newRow("no selection") << 0 << 1 << QList<int>{1};
    QTest::newRow("one selected") << 1 << 2 << QList<int>{2};
    QTest::newRow("add row") << 0 << 3 << QList<int>{3};
    QTest::newRow("two selected") << 2 << 1 << QList<int>{};
}

void TestSkinEditTable::doubleClick()
{
    QFETCH(int, selectedRows);
    QFETCH(int, row);
    QFETCH(QList<int>, edited);
    RecordingTable table(3);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    for (int i = 0; i < selectedRows; ++i)
        QTest::mouseClick(&table, Qt::LeftButton, Qt::ControlModifier, cellPoint(table, i));
    moveMouse(&table, cellPoint(table, row), Qt::NoButton);
    QTest::mouseDClick(&table, Qt::LeftButton, Qt::NoModifier, cellPoint(table, row));
    QCOMPARE(table.edited, edited);
}

void TestSkinEditTable::focusLoss()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* table = new RecordingTable(3, &window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(table);
    layout->addWidget(other);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTest::mouseClick(table, Qt::LeftButton, Qt::NoModifier, cellPoint(*table, 1));
    QTRY_VERIFY(table->hasFocus());
    table->setContextMenuOpen(true);
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(table->selection(), QVector<int>{1});

    table->setContextMenuOpen(false);
    QTest::mouseClick(table, Qt::LeftButton, Qt::NoModifier, cellPoint(*table, 2));
    QTRY_VERIFY(table->hasFocus());
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QVERIFY(table->selection().isEmpty());
}

void TestSkinEditTable::rowCountDropsStaleSelection()
{
    RecordingTable table(4);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QTest::mouseClick(&table, Qt::LeftButton, Qt::NoModifier, cellPoint(table, 1));
    QTest::mouseClick(&table, Qt::LeftButton, Qt::ControlModifier, cellPoint(table, 3));
    table.setRowCount(2);
    QCOMPARE(table.selection(), QVector<int>{1});
}

SKINEDITOR_TEST_MAIN(TestSkinEditTable)
#include "tst_skinedittable.moc"
