// The grid cursor of the turntable: its index and how it walks the grid.
#include "spindora/capture/TwTurntablePosition.h"

#include <QtTest>

// Checks the grid cursor on its own, without a GUI application. index() has to number the cells
// column first, then row, then state, and give -1 outside the grid; advance() has to step through
// the cells in that same order until the cursor is finished. The table-driven tests take their
// rows from the matching _data slot. Every test function works on a fresh TwTurntablePosition, so
// no state passes from one to the next.
class TestTurntablePosition : public QObject {
    Q_OBJECT
private slots:
    void startsAtTheFirstCellOfAOneCellGrid();
    void index_data();
    void index();
    void advance_data();
    void advance();
    void walksEveryCellInReadingOrder();
};

void TestTurntablePosition::startsAtTheFirstCellOfAOneCellGrid()
{
    TwTurntablePosition position;
    QCOMPARE(position.index(), 0);
    QVERIFY(!position.isFinished());
    QCOMPARE(position.columns, 1);
    QCOMPARE(position.rows, 1);
    QCOMPARE(position.states, 1);
}

void TestTurntablePosition::index_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("index");
    // A grid of 24 columns, 3 rows, 2 states.
    QTest::newRow("first cell") << 0 << 0 << 0 << 0;
    QTest::newRow("last column of row 0") << 23 << 0 << 0 << 23;
    QTest::newRow("row 1") << 5 << 1 << 0 << 29;
    // The index is column + columns * (row + rows * state), here 2 + 24 * (2 + 3) = 122. No other
    // row has a valid state above 0, so only this one shows the row count entering the sum.
    QTest::newRow("state 1") << 2 << 2 << 1 << 2 + 24 * (2 + 3 * 1);
    QTest::newRow("negative column") << -1 << 0 << 0 << -1;
    QTest::newRow("negative row") << 0 << -1 << 0 << -1;
    QTest::newRow("negative state") << 0 << 0 << -1 << -1;
    QTest::newRow("column past the grid") << 24 << 0 << 0 << -1;
    QTest::newRow("row past the grid") << 0 << 3 << 0 << -1;
    QTest::newRow("state past the grid") << 0 << 0 << 2 << -1;
}

void TestTurntablePosition::index()
{
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(int, state);
    QFETCH(int, index);
    TwTurntablePosition position;
    position.setCounts(24, 3, 2);
    position.set(column, row, state);
    QCOMPARE(position.index(), index);
    // An index of -1 does not by itself mean finished: column -1 gives -1 and is not finished,
    // column 24 gives -1 and is.
    QCOMPARE(position.isFinished(), index < 0 && (column >= 24 || row >= 3 || state >= 2));
}

void TestTurntablePosition::advance_data()
{
    QTest::addColumn<QList<int>>("from");  // column, row, state
    QTest::addColumn<QList<int>>("to");
    QTest::addColumn<bool>("finished");
    // A grid of 3 columns, 2 rows, 2 states.
    QTest::newRow("next column") << QList<int>{0, 0, 0} << QList<int>{1, 0, 0} << false;
    QTest::newRow("last column wraps to the next row") << QList<int>{2, 0, 0} << QList<int>{0, 1, 0} << false;
    QTest::newRow("last row wraps to the next state") << QList<int>{2, 1, 0} << QList<int>{0, 0, 1} << false;
    // Column and row return to 0 while the state goes to 2, equal to the state count; that leaves
    // the cursor finished instead of back at the first cell.
    QTest::newRow("past the last cell the state is not wrapped") << QList<int>{2, 1, 1} << QList<int>{0, 0, 2} << true;
}

void TestTurntablePosition::advance()
{
    QFETCH(QList<int>, from);
    QFETCH(QList<int>, to);
    QFETCH(bool, finished);
    TwTurntablePosition position;
    position.setCounts(3, 2, 2);
    position.set(from[0], from[1], from[2]);
    position.advance();
    QCOMPARE((QList<int>{position.column, position.row, position.state}), to);
    QCOMPARE(position.isFinished(), finished);
}

void TestTurntablePosition::walksEveryCellInReadingOrder()
{
    TwTurntablePosition position;
    position.setCounts(4, 3, 2);
    for (int expected = 0; expected < 24; ++expected) {
        QVERIFY(!position.isFinished());
        // Comparing with the loop counter rules out a skipped or repeated cell among the 4 * 3 * 2
        // = 24.
        QCOMPARE(position.index(), expected);
        position.advance();
    }
    QVERIFY(position.isFinished());
    QCOMPARE(position.index(), -1);
}

QTEST_GUILESS_MAIN(TestTurntablePosition)
#include "tst_turntableposition.moc"
