// Per-image offsets: the dewobble ellipse through the major and the minor point, the turning
// angle from the anchor column, and the sum of individual, dewobble and row offsets.
#include "spindora/core/RtvConfigObjectTransform.h"
#include "spindora/project/TwImageOffsets.h"
#include "spindora/project/TwObjectProject.h"

#include <QDomDocument>
#include <QtTest>

#include <climits>
#include <memory>

namespace {

using Offsets = QVector<QPoint>;

// A parsed document whose document element is "transform", and the node over it.
struct TransformTree {
    // Declared before the node, so it is built first and destroyed last: the node works on an
    // element of this document.
    QDomDocument document;
    std::unique_ptr<RtvConfigObjectTransform> node;

    explicit TransformTree(const QString& xml)
    {
        QString error;
        // Broken test XML is a mistake in the test itself, so qFatal ends the whole program with
        // the parser's message. A QVERIFY here would only leave the constructor, and the test
        // would go on with a null node.
        if (!document.setContent(xml, &error))
            qFatal("test document does not parse: %s", qPrintable(error));
        node = std::make_unique<RtvConfigObjectTransform>(document.documentElement());
    }
};

// Makes one dewobble record, keyed by row and state only: the column plays no part in it, because
// the offset of a column follows from its angle to the anchor.
QString dewobbleXml(int row, int state, QPoint major, QPoint minor, int anchor, QPoint rowOffset = QPoint())
{
    // Each arg() fills the lowest marker still open, so the calls must follow the marker numbers,
    // not the parameter order: the anchor is the fifth parameter but fills %3. For example major
    // (10, 0) with row offset (100, -50) gives majoroffx 10, majoroffy 0, rowoffx 100 and rowoffy
    // -50.
    return QStringLiteral("<dewobbletransform><row>%1</row><state>%2</state><anchorimage>%3</anchorimage>"
                          "<majoroffx>%4</majoroffx><majoroffy>%5</majoroffy>"
                          "<minoroffx>%6</minoroffx><minoroffy>%7</minoroffy>"
                          "<rowoffx>%8</rowoffx><rowoffy>%9</rowoffy></dewobbletransform>")
        .arg(row)
        .arg(state)
        .arg(anchor)
        .arg(major.x())
        .arg(major.y())
        .arg(minor.x())
        .arg(minor.y())
        .arg(rowOffset.x())
        .arg(rowOffset.y());
}

// Unlike the dewobble record, an individual offset is keyed by the column as well, so it moves a
// single image.
QString individualXml(int row, int column, int state, QPoint offset)
{
    return QStringLiteral("<individualtransform><row>%1</row><column>%2</column><state>%3</state>"
                          "<offx>%4</offx><offy>%5</offy></individualtransform>")
        .arg(row)
        .arg(column)
        .arg(state)
        .arg(offset.x())
        .arg(offset.y());
}

// The transform of the checks below: a 4-column grid, enabled, with
//  - row 0, state 0: ellipse (10, 0) / (0, 5), anchor 0, row offset (100, -50);
//  - row 1, state 0: no dewobble;
//  - row 0, state 1: row offset (7, 8) only (no ellipse);
//  - individual offsets on (row 0, column 1, state 0), (row 1, column 2, state 0) and
//    (row 0, column 0, state 1).
QString transformXml(bool enable)
{
    // The call to arg() binds tighter than +, so it only fills the marker of the first literal;
    // the appended fragments arrive with their own markers already replaced.
    return QStringLiteral("<transform><enable>%1</enable>").arg(enable ? 1 : 0)
        + dewobbleXml(0, 0, {10, 0}, {0, 5}, 0, {100, -50}) + dewobbleXml(0, 1, {0, 0}, {0, 0}, 0, {7, 8})
        + individualXml(0, 1, 0, {3, -2}) + individualXml(1, 2, 0, {-4, 9}) + individualXml(0, 0, 1, {1, 1})
        + QStringLiteral("</transform>");
}

} // namespace

// Checks the free functions bottom up, from the angle through the ellipse to the sum, and then the
// same numbers through the project object. QtTest runs the slots in the order declared, and a slot
// with a matching _data slot once per row of its table.
class TestImageOffsets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void angle_data();
    void angle();
    void dewobble_data();
    void dewobble();
    void ellipseFit();

    void total_data();
    void total();
    void noTransformNode();
    void hugeOffsetsDoNotWrap();

    void projectOffsets();
};

void TestImageOffsets::initTestCase()
{
    // The application name is part of the application's standard paths, and test mode moves the
    // writable ones to separate test folders, so a run stays away from the user's real settings.
    QCoreApplication::setApplicationName(QStringLiteral("tst_imageoffsets"));
    QStandardPaths::setTestModeEnabled(true);
}

void TestImageOffsets::angle_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("columns");
    QTest::addColumn<float>("degrees");

    QTest::newRow("anchor column") << 0 << 0 << 4 << 0.0f;
    QTest::newRow("quarter turn") << 1 << 0 << 4 << 90.0f;
    // The column lies before the anchor, so one full turn is added: 1 - 3 + 12 = 10 steps of 30
    // degrees.
    QTest::newRow("anchor 3 of 12, column 1: counts on from column 0") << 1 << 3 << 12 << 300.0f;
    QTest::newRow("anchor 3 of 12, column 5") << 5 << 3 << 12 << 60.0f;
    QTest::newRow("one column") << 0 << 0 << 1 << 0.0f;
    // A zero column count must not become the divisor of the 360 degrees.
    QTest::newRow("no columns counts as one") << 0 << 0 << 0 << 0.0f;
    // The difference needs 64 bits on the way to the float, and the column count is added just
    // once: the angle stays a huge negative number and is not reduced to one turn.
    QTest::newRow("anchor at the int limit") << 0 << INT_MAX << 4 << float(-qint64(INT_MAX) + 4) * 90.0f;
}

void TestImageOffsets::angle()
{
    QFETCH(int, column);
    QFETCH(int, anchor);
    QFETCH(int, columns);
    QFETCH(float, degrees);
    // QCOMPARE compares floats with a relative tolerance, so the rows that expect 0 leave
    // practically no room for rounding.
    QCOMPARE(dewobbleAngle(column, anchor, columns), degrees);
}

void TestImageOffsets::dewobble_data()
{
    QTest::addColumn<QPoint>("major");
    QTest::addColumn<QPoint>("minor");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("columns");
    QTest::addColumn<Offsets>("expected"); // per column

    // Offsets(4) holds four points (0, 0), one per column: without a usable ellipse no image
    // moves.
    QTest::newRow("both points zero") << QPoint(0, 0) << QPoint(0, 0) << 0 << 4 << Offsets(4);
    QTest::newRow("major zero") << QPoint(0, 0) << QPoint(3, 4) << 0 << 4 << Offsets(4);
    QTest::newRow("minor zero") << QPoint(3, 4) << QPoint(0, 0) << 0 << 4 << Offsets(4);
    // Four columns are 90 degrees apart, so the images take (10 cos t, 5 sin t) at 0, 90, 180 and
    // 270 degrees.
    QTest::newRow("ellipse a 10, b 5")
        << QPoint(10, 0) << QPoint(0, 5) << 0 << 4 << Offsets{{10, 0}, {0, 5}, {-10, 0}, {0, -5}};
    QTest::newRow("minor below: the turn reverses")
        << QPoint(10, 0) << QPoint(0, -5) << 0 << 4 << Offsets{{10, 0}, {0, -5}, {-10, 0}, {0, 5}};
    // Both points are at distance 5 from the centre, so the ellipse is a circle and each quarter
    // turn takes (x, y) to (-y, x).
    QTest::newRow("circle through (3,4) and (-4,3)")
        << QPoint(3, 4) << QPoint(-4, 3) << 0 << 4 << Offsets{{3, 4}, {-4, 3}, {-3, -4}, {4, -3}};
    // With y always 0 the path is a line, x = 10 cos t + 20 sin t: the second column may therefore
    // lie further out than the major point.
    QTest::newRow("horizontal motion only")
        << QPoint(10, 0) << QPoint(20, 0) << 0 << 4 << Offsets{{10, 0}, {20, 0}, {-10, 0}, {-20, 0}};
    QTest::newRow("vertical motion only")
        << QPoint(0, 10) << QPoint(0, 5) << 0 << 4 << Offsets{{0, 10}, {0, 5}, {0, -10}, {0, -5}};
    // Column 0 is 0 - 2 + 4 = 2 steps from the anchor, half a turn, and so gets the major point
    // negated.
    QTest::newRow("anchor 2: the major point moves with it")
        << QPoint(10, 0) << QPoint(0, 5) << 2 << 4 << Offsets{{-10, 0}, {0, -5}, {10, 0}, {0, 5}};
    // Column 1 shows the rounding to the nearest pixel: 10 cos 300 = 5 and 6 sin 300 = -5.196,
    // which gives (5, -5). Column 2 has 10 cos 330 = 8.66, which becomes 9, not 8.
    QTest::newRow("anchor 3 of 12: column 1 is at 300 degrees")
        << QPoint(10, 0) << QPoint(0, 6) << 3 << 12
        << Offsets{{0, -6}, {5, -5}, {9, -3}, {10, 0}, {9, 3}, {5, 5}, {0, 6}, {-5, 5}, {-9, 3}, {-10, 0}, {-9, -3},
                   {-5, -5}};
    // The y values are nearly equal while x doubles, so the curve through both points is extremely
    // flat: solving x²/a² + y²/b² = 1 for them gives a of about 387500.
    QTest::newRow("semi-axis over 100000 gives no offset") << QPoint(10000, 1000) << QPoint(20000, 999) << 0 << 4
                                                          << Offsets(4);
    // Both points have the same y distance, 5, but x is 10 and 20: 100/a² = 400/a² holds for no
    // finite a.
    QTest::newRow("infinite semi-axis gives no offset") << QPoint(10, 5) << QPoint(20, -5) << 0 << 4 << Offsets(4);
    // The minor point fixes a at 12, and the major point then leaves 144/b² = 0, which no finite b
    // meets.
    QTest::newRow("no ellipse through the points") << QPoint(-12, -12) << QPoint(-12, 0) << 0 << 4 << Offsets(4);
}

void TestImageOffsets::dewobble()
{
    QFETCH(QPoint, major);
    QFETCH(QPoint, minor);
    QFETCH(int, anchor);
    QFETCH(int, columns);
    QFETCH(Offsets, expected);

    TransformTree tree(QStringLiteral("<transform>") + dewobbleXml(0, 0, major, minor, anchor)
                       + QStringLiteral("</transform>"));
    const RtvConfigObjectTransformDewobble* node = tree.node->dewobbleTransform(0, 0);
    // A missing record also gives zero offsets, so without this check the rows that expect zeros
    // would pass even if the lookup found nothing.
    QVERIFY(node);
    Offsets actual;
    for (int column = 0; column < columns; ++column)
        actual << dewobbleOffset(node, column, columns);
    QCOMPARE(actual, expected);
    QCOMPARE(dewobbleOffset(nullptr, 1, columns), QPoint());
}

void TestImageOffsets::ellipseFit()
{
    // The arguments are major x, major y, minor x, minor y. The fit is checked on its own because
    // offsets rounded to whole pixels would hide small errors in it.
    const TwDewobbleEllipse general = TwDewobbleEllipse::fit(10, 0, 0, 5);
    QVERIFY(general.valid);
    QCOMPARE(general.a, 10.0f);
    QCOMPARE(general.b, 5.0f);
    QCOMPARE(general.phase, 0.0f);
    QVERIFY(!general.reversed);
    QVERIFY(TwDewobbleEllipse::fit(10, 0, 0, -5).reversed);

    // Horizontal only: a = sqrt(500), the phase puts the anchor on the major point.
    const TwDewobbleEllipse horizontal = TwDewobbleEllipse::fit(10, 0, 20, 0);
    QVERIFY(horizontal.valid);
    QCOMPARE(horizontal.b, 0.0f);
    QVERIFY(qAbs(horizontal.a - 22.3607f) < 1e-3f);
    // The sum is tested against 0, so the phase is negative, about -1.1071 radians: 22.3607
    // cos(-1.1071) gives the 10 of the major point, and a quarter turn on, the same semi-axis
    // gives the 20 of the minor one.
    QVERIFY(qAbs(horizontal.phase + float(std::atan2(20.0, 10.0))) < 1e-6f);

    const TwDewobbleEllipse none = TwDewobbleEllipse::fit(0, 0, 0, 5);
    QVERIFY(!none.valid);
    // An ellipse that is not valid can still be asked for an offset; it answers (0, 0).
    QCOMPARE(none.offsetAt(90.0f), QPoint());
}

void TestImageOffsets::total_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("state");
    QTest::addColumn<QPoint>("rowOffset");
    QTest::addColumn<QPoint>("dewobble");
    QTest::addColumn<QPoint>("total");

    QTest::newRow("anchor cell: dewobble + row offset") << true << 0 << 0 << 0 << QPoint(100, -50) << QPoint(10, 0)
                                                        << QPoint(110, -50);
    // Sums (3, -2) + (0, 5) + (100, -50) = (103, -47).
    QTest::newRow("individual + dewobble + row offset") << true << 0 << 1 << 0 << QPoint(100, -50) << QPoint(0, 5)
                                                        << QPoint(103, -47);
    QTest::newRow("half turn") << true << 0 << 2 << 0 << QPoint(100, -50) << QPoint(-10, 0) << QPoint(90, -50);
    QTest::newRow("row without dewobble: individual only") << true << 1 << 2 << 0 << QPoint() << QPoint()
                                                           << QPoint(-4, 9);
    QTest::newRow("row without dewobble or individual offset") << true << 1 << 3 << 0 << QPoint() << QPoint()
                                                               << QPoint();
    // The individual offset (1, 1) of state 1 is added to (7, 8); nothing is taken over from state
    // 0.
    QTest::newRow("other state: its own row offset, no ellipse") << true << 0 << 0 << 1 << QPoint(7, 8) << QPoint()
                                                                 << QPoint(8, 9);
    QTest::newRow("transform disabled: nothing") << false << 0 << 1 << 0 << QPoint(100, -50) << QPoint(0, 5)
                                                 << QPoint();
}

void TestImageOffsets::total()
{
    QFETCH(bool, enable);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, state);
    // This declares a local rowOffset that hides the function of that name, hence the leading ::
    // in the call below.
    QFETCH(QPoint, rowOffset);
    QFETCH(QPoint, dewobble);
    QFETCH(QPoint, total);

    TransformTree tree(transformXml(enable));
    const RtvConfigObjectTransformDewobble* node = tree.node->dewobbleTransform(row, state);
    // Row offset and dewobble do not depend on the node's enable; the total does.
    QCOMPARE(::rowOffset(node), rowOffset);
    QCOMPARE(::dewobbleOffset(node, column, 4), dewobble);
    QCOMPARE(imageOffset(tree.node.get(), row, column, state, 4), total);
}

void TestImageOffsets::noTransformNode()
{
    QCOMPARE(imageOffset(nullptr, 0, 0, 0, 4), QPoint());
    QCOMPARE(::rowOffset(nullptr), QPoint());
}

void TestImageOffsets::hugeOffsetsDoNotWrap()
{
    // The row offset pushes both sums past the int range, INT_MAX + 10 and INT_MIN - 10, and each
    // has to stop at its limit. The transform must be enabled, or the total would be 0 in any
    // case.
    TransformTree tree(QStringLiteral("<transform><enable>1</enable>")
                       + dewobbleXml(0, 0, {0, 0}, {0, 0}, 0, {10, -10})
                       + individualXml(0, 0, 0, {INT_MAX, INT_MIN}) + QStringLiteral("</transform>"));
    QCOMPARE(imageOffset(tree.node.get(), 0, 0, 0, 4), QPoint(INT_MAX, INT_MIN));
}

void TestImageOffsets::projectOffsets()
{
    TwObjectProject project;
    // Neither output starts at 0, so one that is left unwritten cannot pass for a zero offset.
    int dx = -1, dy = -1;
    // No configuration yet: every offset is 0, and both outputs are always set.
    project.imageOffset(dx, dy, 0, 0, 0);
    QCOMPARE(QPoint(dx, dy), QPoint());

    // The project takes the column count from this input node instead of an argument; the
    // 90-degree steps expected below need it to be 4.
    const QString xml = QStringLiteral("<rotavueconfig><object><input><columns>4</columns><rows>2</rows></input>"
                                       "<imageprocessing>")
        + transformXml(true) + QStringLiteral("</imageprocessing></object></rotavueconfig>");
    QCOMPARE(project.setXml(xml), 0);
    QCOMPARE(project.columns(), 4);

    struct Case {
        int row, column, state;
        QPoint rowOffset, dewobble, total;
    };
    // Column 3 stands at 270 degrees, so its total is (0, -5) + (100, -50) = (100, -55).
    const Case cases[] = {
        {0, 0, 0, {100, -50}, {10, 0}, {110, -50}},
        {0, 1, 0, {100, -50}, {0, 5}, {103, -47}},
        {0, 3, 0, {100, -50}, {0, -5}, {100, -55}},
        {1, 2, 0, {0, 0}, {0, 0}, {-4, 9}},
    };
    for (const Case& c : cases) {
        const QByteArray where = QStringLiteral("row %1 column %2").arg(c.row).arg(c.column).toUtf8();
        // Reset before each call, so the values of the previous call cannot satisfy the next
        // check.
        dx = dy = -1;
        project.rowOffset(dx, dy, c.row, c.column, c.state);
        QVERIFY2(QPoint(dx, dy) == c.rowOffset, where.constData());
        dx = dy = -1;
        project.dewobbleOffset(dx, dy, c.row, c.column, c.state);
        QVERIFY2(QPoint(dx, dy) == c.dewobble, where.constData());
        dx = dy = -1;
        project.imageOffset(dx, dy, c.row, c.column, c.state);
        QVERIFY2(QPoint(dx, dy) == c.total, where.constData());
    }
}

// The class with Q_OBJECT lives in this .cpp file, so its generated moc code has to be included
// here, after the class.
QTEST_MAIN(TestImageOffsets)
#include "tst_imageoffsets.moc"
