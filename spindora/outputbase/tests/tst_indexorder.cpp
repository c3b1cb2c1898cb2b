// The order in which a player's frames are sent: nearest the start first, the lower of two at the
// same distance first.
#include "spindora/outputbase/TwIndexOrder.h"

#include <QtTest>

#include <climits>
#include <vector>

class TestIndexOrder : public QObject {
    Q_OBJECT
private slots:
    void order_data();
    void order();
    void nothingToOrder();
};

void TestIndexOrder::order_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("start");
    QTest::addColumn<QVector<int>>("expected");

    QTest::newRow("start in the middle") << 5 << 2 << QVector<int>{2, 1, 3, 0, 4};
    QTest::newRow("start at 0") << 4 << 0 << QVector<int>{0, 1, 2, 3};
    QTest::newRow("start at the end") << 4 << 3 << QVector<int>{3, 2, 1, 0};
    QTest::newRow("even count, start left of the middle") << 6 << 2 << QVector<int>{2, 1, 3, 0, 4, 5};
    QTest::newRow("start beyond the end") << 3 << 10 << QVector<int>{2, 1, 0};
    QTest::newRow("negative start") << 3 << -2 << QVector<int>{0, 1, 2};
    QTest::newRow("one") << 1 << 5 << QVector<int>{0};
    QTest::newRow("start far below") << 3 << INT_MIN << QVector<int>{0, 1, 2};
}

void TestIndexOrder::order()
{
    QFETCH(int, count);
    QFETCH(int, start);
    QFETCH(QVector<int>, expected);

    std::vector<int> indices(size_t(count), -7);
    orderIndicesByDistance(indices.data(), count, start);
    QCOMPARE(QVector<int>(indices.begin(), indices.end()), expected);
}

// A count of 0 (or below) leaves the array as it was.
void TestIndexOrder::nothingToOrder()
{
    int indices[2] = {-7, -7};
    orderIndicesByDistance(indices, 0, 1);
    orderIndicesByDistance(indices, -3, 1);
    orderIndicesByDistance(nullptr, 4, 1);
    QCOMPARE(indices[0], -7);
    QCOMPARE(indices[1], -7);
}

QTEST_GUILESS_MAIN(TestIndexOrder)
#include "tst_indexorder.moc"
