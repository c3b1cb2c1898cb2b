// Mask polygons: the polygon text of masks and hotspots (negative coordinates included), the
// choice of the polygons that apply to a cell, and the one-bit mask picture.
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectMasks.h"
#include "spindora/project/TwMaskPoly.h"
#include "spindora/project/TwObjectProject.h"

#include <QDomDocument>
#include <QtTest>

#include <memory>

namespace {

// The parentheses of this call also keep the commas of a vertex list together inside QCOMPARE and
// similar macros, since the preprocessor does not group by braces.
QPolygon points(std::initializer_list<QPoint> vertices)
{
    return QPolygon(QVector<QPoint>(vertices));
}

// A parsed document whose document element is "masks", and the node over it.
struct MasksTree {
    // Built before the node and destroyed after it, because the node is created over this
    // document's root element.
    QDomDocument document;
    std::unique_ptr<RtvConfigObjectMasks> node;

    // The default text gives a masks node without polygons, which the tests then fill through
    // add() or the node's setters.
    explicit MasksTree(const QString& xml = QStringLiteral("<masks/>"))
    {
        QString error;
        // Unusable test XML stops the program at once, so the tests can use the node without
        // checking it for null.
        if (!document.setContent(xml, &error))
            qFatal("test document does not parse: %s", qPrintable(error));
        node = std::make_unique<RtvConfigObjectMasks>(document.documentElement());
    }

    // Takes the column before the row. The flags are words looked up in one text, such as "column
    // row", in whatever order; none of the three words contains another, so they cannot be
    // mistaken for each other.
    RtvConfigObjectMaskPoly* add(int column, int row, int state, const QString& polygon = QString(),
                                 const QString& flags = QString())
    {
        RtvConfigObjectMaskPoly* poly = node->addMaskPoly();
        // Numbered after the node has been appended, so the first polygon of a tree is p1 and the
        // second p2.
        poly->setId(QStringLiteral("p%1").arg(node->maskPolys.size()));
        poly->setColumn(column);
        poly->setRow(row);
        poly->setState(state);
        poly->setReuseColumn(flags.contains(QLatin1String("column")));
        poly->setReuseRow(flags.contains(QLatin1String("row")));
        poly->setReuseState(flags.contains(QLatin1String("state")));
        poly->setPolygon(polygon);
        return poly;
    }
};

// Owns the records of a list for the length of a test.
struct MaskList {
    QVector<TwMaskPoly*> list;
    // A failing QCOMPARE or QVERIFY returns from the test at once; the destructor frees the
    // records on that way out too.
    ~MaskList() { clearMaskPolygons(list); }
};

// Reads the colour table index, not the colour, so it needs an indexed picture such as the one-bit
// mask, and a pixel inside it.
bool isSet(const QImage& mask, int x, int y)
{
    return mask.pixelIndex(x, y) == 1;
}

// A null picture has width and height 0 and therefore counts as 0.
int setPixels(const QImage& mask)
{
    int count = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            count += isSet(mask, x, y) ? 1 : 0;
    return count;
}

// Reports the first differing pixel and keeps both pictures for a look.
bool sameMask(const QImage& actual, const QImage& expected, const char* name)
{
    // The sizes must match before the pixels are compared, because the loops run over the size of
    // the first picture and read both.
    if (actual.size() != expected.size()) {
        qWarning() << name << "size" << actual.size() << "expected" << expected.size();
        return false;
    }
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (isSet(actual, x, y) != isSet(expected, x, y)) {
                // The name becomes part of the file names in the temporary directory, so a later
                // failure of the same data row replaces the pictures of an earlier one.
                const QString base = QDir::temp().filePath(QStringLiteral("tst_maskpoly_%1").arg(QLatin1String(name)));
                actual.save(base + QStringLiteral("_actual.png"));
                expected.save(base + QStringLiteral("_expected.png"));
                qWarning() << name << "differs at" << x << y << "pictures kept as" << base + QStringLiteral("_*.png");
                return false;
            }
    return true;
}

// Draws a single polygon with no masks node, and so without borders. With the defaults, picture
// and mask coordinates are the same: scale 1, no offset, and a null crop whose corner is (0, 0).
QImage render(const QPolygon& polygon, const QSize& size, const QRect& crop = QRect(), float scale = 1.0f,
              const QPointF& offset = QPointF())
{
    // The record lives on the stack and the list only borrows its address for the call, so this
    // list must never go to clearMaskPolygons, which deletes its entries.
    TwMaskPoly record;
    record.polygon = polygon;
    return renderMaskImage({&record}, nullptr, size, crop, scale, offset);
}

} // namespace

// Follows a polygon from its text through the choice for a cell to the drawn pixels, and ends with
// the same steps through the project object. The _data slots hold the tables, and QtTest calls the
// slot of the same name once per row.
class TestMaskPoly : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void readText_data();
    void readText();
    void roundTrip_data();
    void roundTrip();
    void hotspotShiftKeepsNegativeVertices();

    void applies_data();
    void applies();
    void collectRefillsTheList();

    void smallPolygon();
    void polygonMapping_data();
    void polygonMapping();
    void oddEvenHole();
    void borders_data();
    void borders();
    void emptySize();

    void projectMaskImage();
};

void TestMaskPoly::initTestCase()
{
    // Set before the other tests run, so that standard paths lead to test folders under this
    // program's own name.
    QCoreApplication::setApplicationName(QStringLiteral("tst_maskpoly"));
    QStandardPaths::setTestModeEnabled(true);
}

// The table fixes how forgiving the reader is: a malformed vertex is dropped by itself and reading
// goes on with the next one, so bad text gives fewer vertices and not an error.
void TestMaskPoly::readText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPolygon>("expected");

    QTest::newRow("three vertices") << "(10,20)(30,20)(30,40)" << points({{10, 20}, {30, 20}, {30, 40}});
    // What stands between two vertices does not matter, but a space inside the parentheses costs
    // the vertex, as a row further down shows.
    QTest::newRow("spaces between vertices") << "(1,2) (3,4)" << points({{1, 2}, {3, 4}});
    QTest::newRow("commas between vertices") << "(1,2),(3,4)" << points({{1, 2}, {3, 4}});
    QTest::newRow("negative x") << "(-5,3)" << points({{-5, 3}});
    QTest::newRow("negative coordinates after a crop shift") << "(-5,-3)(0,-1)(7,8)"
                                                             << points({{-5, -3}, {0, -1}, {7, 8}});
    QTest::newRow("empty text") << "" << QPolygon();
    QTest::newRow("no vertices in garbage") << "not a polygon" << QPolygon();
    // Only a single minus is accepted as a sign; the vertex (1,1) behind the bad one is still
    // read.
    QTest::newRow("plus sign skipped") << "(+5,3)(1,1)" << points({{1, 1}});
    QTest::newRow("double minus skipped") << "(--5,3)(1,1)" << points({{1, 1}});
    QTest::newRow("space inside a vertex skipped") << "( 1,2)(3,4)" << points({{3, 4}});
    QTest::newRow("decimal point skipped") << "(1.5,2)(3,4)" << points({{3, 4}});
    // The last vertex counts although the text ends early: 45 is taken as it stands.
    QTest::newRow("missing closing parenthesis keeps the number") << "(1,2)(3,45" << points({{1, 2}, {3, 45}});
    // Only the number that does not fit an int turns into 0; the vertex stays in the polygon with
    // its y of 5.
    QTest::newRow("number too large reads 0") << "(99999999999,5)" << points({{0, 5}});
    // The lower limit has no positive counterpart in an int, so reading the digits first and
    // negating them afterwards would not do for this row.
    QTest::newRow("int limits") << "(-2147483648,2147483647)" << points({{INT_MIN, INT_MAX}});
}

void TestMaskPoly::readText()
{
    QFETCH(QString, text);
    QFETCH(QPolygon, expected);
    QCOMPARE(stringToPolygon(text), expected);
}

void TestMaskPoly::roundTrip_data()
{
    QTest::addColumn<QPolygon>("polygon");
    QTest::addColumn<QString>("text");

    // No vertices give an empty text, and the empty text reads back as an empty polygon, so this
    // case survives the round trip too.
    QTest::newRow("empty polygon") << QPolygon() << "";
    QTest::newRow("one vertex") << points({{0, 0}}) << "(0,0)";
    QTest::newRow("triangle") << points({{10, 20}, {30, 20}, {30, 40}}) << "(10,20)(30,20)(30,40)";
    QTest::newRow("negative vertices") << points({{-5, 3}, {4, -12}, {-1, -1}}) << "(-5,3)(4,-12)(-1,-1)";
    QTest::newRow("int limits") << points({{INT_MIN, INT_MAX}}) << "(-2147483648,2147483647)";
}

void TestMaskPoly::roundTrip()
{
    QFETCH(QPolygon, polygon);
    QFETCH(QString, text);
    // The text does not depend on the user's locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString written = polygonToString(polygon);
    // Restored before the comparisons: a failing QCOMPARE returns at once and would leave the
    // German default to the tests that follow.
    QLocale::setDefault(previous);
    QCOMPARE(written, text);
    QCOMPARE(stringToPolygon(written), polygon);
}

void TestMaskPoly::hotspotShiftKeepsNegativeVertices()
{
    // The hotspot code reads its polygons with the same reader: a crop shift that makes vertices
    // negative must not lose them on the next shift.
    QDomDocument document;
    QVERIFY(document.setContent(QStringLiteral("<hotspots><hotspot><polyitem>"
                                               "<polygons>(5,5)(20,5)(20,20)</polygons>"
                                               "</polyitem></hotspot></hotspots>")));
    RtvConfigObjectHotspots hotspots(document.documentElement());
    // value(0) gives null for an empty list, where an index access would fail, so the check below
    // can report it.
    RtvConfigObjectHotspotItem* item = hotspots.hotspots.value(0);
    QVERIFY(item);
    // The shift is subtracted from each vertex: x 5 becomes -5 and 20 becomes 10, while y stays as
    // it is.
    item->shiftPositions(10, 0);
    QCOMPARE(item->polyItems.first()->polygons(), QStringList{QStringLiteral("(-5,5)(10,5)(10,20)")});
    // Starts from the text written by the first shift: (-5,5) becomes (-15,-5). If the reader
    // dropped negative vertices, the triangle would be down to two vertices here.
    item->shiftPositions(10, 10);
    QCOMPARE(item->polyItems.first()->polygons(), QStringList{QStringLiteral("(-15,-5)(0,-5)(0,10)")});
}

// Without flags, column, row and state must all match. With reuserow only the column has to match,
// with reusecolumn only the row, and with reusestate both column and row. The rows of the table
// test each flag alone, not in combination.
void TestMaskPoly::applies_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QPoint>("nodeCell"); // column, row
    QTest::addColumn<int>("nodeState");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("applies");

    QTest::newRow("own cell") << "" << QPoint(2, 1) << 0 << QPoint(2, 1) << 0 << true;
    QTest::newRow("other state, no flags") << "" << QPoint(2, 1) << 0 << QPoint(2, 1) << 1 << false;
    QTest::newRow("other column, no flags") << "" << QPoint(2, 1) << 0 << QPoint(3, 1) << 0 << false;
    QTest::newRow("reuserow serves another row of the column") << "row" << QPoint(2, 1) << 0 << QPoint(2, 0) << 0
                                                                << true;
    // Row and state both differ here, and the matching column 2 is enough.
    QTest::newRow("reuserow serves every state") << "row" << QPoint(2, 1) << 0 << QPoint(2, 0) << 1 << true;
    QTest::newRow("reuserow not another column") << "row" << QPoint(2, 1) << 0 << QPoint(3, 1) << 0 << false;
    // Column and state are the node's own, yet the polygon does not apply: reusecolumn still asks
    // for row 1, and the cell is in row 0.
    QTest::newRow("reusecolumn not another row of the column") << "column" << QPoint(2, 1) << 0 << QPoint(2, 0)
                                                                << 0 << false;
    QTest::newRow("reusecolumn serves another column of the row") << "column" << QPoint(2, 1) << 0 << QPoint(7, 1)
                                                                   << 1 << true;
    QTest::newRow("reusestate serves the cell in another state") << "state" << QPoint(2, 1) << 0 << QPoint(2, 1)
                                                                  << 3 << true;
    // The flag frees the state only, so being in the node's own state does not help a cell in
    // another column.
    QTest::newRow("reusestate not another column of its state") << "state" << QPoint(2, 1) << 0 << QPoint(3, 1)
                                                                 << 0 << false;
    QTest::newRow("reusestate not another row of its state") << "state" << QPoint(2, 1) << 0 << QPoint(2, 0) << 0
                                                              << false;
}

void TestMaskPoly::applies()
{
    QFETCH(QString, flags);
    QFETCH(QPoint, nodeCell);
    QFETCH(int, nodeState);
    QFETCH(QPoint, cell);
    QFETCH(int, state);
    QFETCH(bool, applies);

    MasksTree tree;
    const RtvConfigObjectMaskPoly* node = tree.add(nodeCell.x(), nodeCell.y(), nodeState, QString(), flags);
    // Node and cell both go in as column, row, state; a swapped pair would show in the rows where
    // the two numbers differ.
    QCOMPARE(maskPolyApplies(node, cell.x(), cell.y(), state), applies);

    MaskList records;
    // The collection must come to the same answer as the single check. The node has no vertices
    // here, so a polygon is listed for its cell and flags even when it is empty.
    collectMaskPolygons(records.list, tree.node.get(), cell.x(), cell.y(), state);
    QCOMPARE(records.list.size(), applies ? 1 : 0);
}

void TestMaskPoly::collectRefillsTheList()
{
    MasksTree tree;
    // Of these three, the cell at column 0, row 0 gets the first as its own and the second through
    // reusecolumn; the third belongs to row 1 and has no flags.
    tree.add(0, 0, 0, QStringLiteral("(1,1)(5,1)(5,5)"));
    tree.add(4, 0, 0, QStringLiteral("(-2,0)(3,3)"), QStringLiteral("column"));
    tree.add(0, 1, 0, QStringLiteral("(9,9)"));

    MaskList records;
    // Has to come from new, because the list owns its records and the refill deletes them.
    records.list.append(new TwMaskPoly); // held before: deleted by the refill (the sanitizers watch)
    collectMaskPolygons(records.list, tree.node.get(), 0, 0, 0);
    QCOMPARE(records.list.size(), 2);
    // The pointers taken from the list are good only until the next refill, which deletes the
    // records behind them.
    const TwMaskPoly* first = records.list.at(0);
    QCOMPARE(first->id, QStringLiteral("p1"));
    QCOMPARE(first->polygon, points({{1, 1}, {5, 1}, {5, 5}}));
    QVERIFY(!first->reuseColumn && !first->reuseRow && !first->reuseState);
    const TwMaskPoly* second = records.list.at(1);
    QCOMPARE(second->id, QStringLiteral("p2"));
    // The record keeps the node's own cell, column 4, and not column 0, for which it was
    // collected.
    QCOMPARE(QVector<int>({second->column, second->row, second->state}), QVector<int>({4, 0, 0}));
    QVERIFY(second->reuseColumn);
    QCOMPARE(second->polygon, points({{-2, 0}, {3, 3}}));

    MasksTree empty;
    collectMaskPolygons(records.list, empty.node.get(), 0, 0, 0);
    QVERIFY(records.list.isEmpty());
    // Gives the call with a null node something to remove: even without a node the list must come
    // back empty and not keep its old content.
    records.list.append(new TwMaskPoly);
    collectMaskPolygons(records.list, nullptr, 0, 0, 0);
    QVERIFY(records.list.isEmpty());
}

void TestMaskPoly::smallPolygon()
{
    // The outline belongs to the mask, so the right and bottom edges at 6 are set as well: 5 x 5 =
    // 25 pixels, where the distance between the corners is only 4.
    const QImage mask = render(points({{2, 2}, {6, 2}, {6, 6}, {2, 6}}), QSize(10, 10));
    QCOMPARE(mask.format(), QImage::Format_Mono);
    QCOMPARE(mask.size(), QSize(10, 10));
    // Outline and inside: the pixels 2..6 in both directions.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            QVERIFY2(isSet(mask, x, y) == (x >= 2 && x <= 6 && y >= 2 && y <= 6),
                     qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    // Set pixels are white.
    QCOMPARE(QColor(mask.pixel(4, 4)), QColor(Qt::white));
    // Together with the check above this ties the indexes to colours, index 1 to white and index 0
    // to black, which isSet() alone does not show.
    QCOMPARE(QColor(mask.pixel(0, 0)), QColor(Qt::black));
}

void TestMaskPoly::polygonMapping_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QPoint>("cropCorner");

    QTest::newRow("crop corner only") << 1.0f << QPointF() << QPoint(10, 5);
    QTest::newRow("half scale") << 0.5f << QPointF() << QPoint(0, 0);
    // The vertex (20, 60) goes to 0.5 * (20 + 8, 60 - 4) = (14, 28), and minus the corner (3, -2)
    // to (11, 30).
    QTest::newRow("scale, offset and crop") << 0.5f << QPointF(-8.0, 4.0) << QPoint(3, -2);
    // The vertex (-4, 12) goes to 2 * (-4 - 2, 12 - 2) = (-12, 20), left of the picture, so this
    // row also covers clipping at the edge.
    QTest::newRow("double scale, negative vertex") << 2.0f << QPointF(2.0, 2.0) << QPoint(0, 0);
}

void TestMaskPoly::polygonMapping()
{
    QFETCH(float, scale);
    QFETCH(QPointF, offset);
    QFETCH(QPoint, cropCorner);

    // A polygon in picture pixels, mapped as p -> scale * (p - offset) - crop corner; the mask
    // equals the one of the polygon mapped beforehand.
    const QPolygon source({{-4, 12}, {36, 12}, {36, 44}, {20, 60}, {-4, 44}});
    QPolygon mapped;
    for (const QPoint& p : source) {
        // Offset first, then scale, then the crop corner, which is therefore in scaled pixels.
        // With the values of the table each result is a whole number, so toPoint() rounds nothing
        // away and the two masks can be compared exactly.
        const QPointF q = double(scale) * (QPointF(p) - offset) - QPointF(cropCorner);
        mapped << q.toPoint();
    }
    const QRect crop(cropCorner, QSize(400, 300)); // only the corner counts
    const QImage actual = render(source, QSize(48, 40), crop, scale, offset);
    const QImage expected = render(mapped, QSize(48, 40));
    // Two empty masks would be equal as well; this makes sure that there is something to compare.
    QVERIFY(setPixels(expected) > 40);
    QVERIFY(sameMask(actual, expected, QTest::currentDataTag()));
}

void TestMaskPoly::oddEvenHole()
{
    // Two nested squares in one polygon (the inner one traced as a second ring): the odd-even
    // rule leaves the inner square clear.
    const QPolygon rings = points({{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}, {6, 6}, {14, 6}, {14, 14}, {6, 14}, {6, 6}});
    // The closing edge from (6,6) back to (0,0) runs over the same line as the edge that joins the
    // rings, so the two enclose nothing. From (10,10) a ray outwards crosses both rings, an even
    // number, and the pixel stays clear.
    const QImage mask = render(rings, QSize(24, 24));
    QVERIFY(isSet(mask, 3, 3));
    QVERIFY(isSet(mask, 17, 17));
    QVERIFY(!isSet(mask, 10, 10));
    QVERIFY(!isSet(mask, 22, 22));
}

void TestMaskPoly::borders_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("count");

    QTest::newRow("none") << "" << 0;
    QTest::newRow("left") << "left" << 50;
    QTest::newRow("top") << "top" << 100;
    QTest::newRow("right") << "right" << 50;
    QTest::newRow("bottom") << "bottom" << 100;
    // The four corner pixels each belong to two sides but are counted once: 200 + 100 - 4 = 296.
    QTest::newRow("all four: the outermost frame") << "left top right bottom" << 2 * 100 + 2 * 50 - 4;
}

void TestMaskPoly::borders()
{
    QFETCH(QString, flags);
    QFETCH(int, count);

    MasksTree tree;
    tree.node->setMaskLeft(flags.contains(QLatin1String("left")));
    tree.node->setMaskTop(flags.contains(QLatin1String("top")));
    tree.node->setMaskRight(flags.contains(QLatin1String("right")));
    tree.node->setMaskBottom(flags.contains(QLatin1String("bottom")));
    // There are no polygons, and scale and offset are deliberately not neutral: the borders sit on
    // the edge of the finished picture and must not move with the mapping.
    const QImage mask = renderMaskImage({}, tree.node.get(), QSize(100, 50), QRect(), 0.25f, QPointF(7, 7));
    QCOMPARE(setPixels(mask), count);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            // Worked out from the same flags pixel by pixel, because the right number of pixels
            // could still be in the wrong places.
            const bool expected = (x == 0 && tree.node->maskLeft()) || (y == 0 && tree.node->maskTop())
                || (x == 99 && tree.node->maskRight()) || (y == 49 && tree.node->maskBottom());
            QVERIFY2(isSet(mask, x, y) == expected, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
}

void TestMaskPoly::emptySize()
{
    // A size without pixels gives a null picture instead of an error, so callers have to expect
    // one.
    QVERIFY(render(points({{0, 0}, {4, 0}, {4, 4}}), QSize(0, 10)).isNull());
    QVERIFY(render(points({{0, 0}, {4, 0}, {4, 4}}), QSize(-3, -3)).isNull());
    // A polygon far outside the picture draws nothing and does not fail.
    const QImage mask = render(points({{-2000000000, 0}, {2000000000, 5}, {0, 2000000000}}), QSize(8, 8),
                               QRect(), 1000.0f, QPointF(-1e9, 1e9));
    // The mapping takes x = -2000000000 to 1000 * (-2000000000 + 1000000000), a million million to
    // the left and far beyond an int. Only the size is compared here, not the pixels.
    QCOMPARE(mask.size(), QSize(8, 8));
}

void TestMaskPoly::projectMaskImage()
{
    // The project's operations read the masks node of its configuration.
    TwObjectProject project;
    QVector<TwMaskPoly*> list;
    // Before any configuration is loaded the picture already has the requested size and is not
    // null.
    QVERIFY(project.maskImage(0, 0, 0, QSize(8, 8), QRect(), 1.0f, QPointF()).size() == QSize(8, 8));

    const QString xml = QStringLiteral(
        "<rotavueconfig><object><imageprocessing><masks><enable>1</enable><masktop>1</masktop>"
        "<maskpoly><id>a</id><column>1</column><row>0</row><state>0</state>"
        "<polygon>(2,2)(6,2)(6,6)(2,6)</polygon></maskpoly>"
        "<maskpoly><id>b</id><column>2</column><row>0</row><state>0</state><reusecolumn>1</reusecolumn>"
        "<polygon>(0,0)(1,0)(1,1)</polygon></maskpoly>"
        "</masks></imageprocessing></object></rotavueconfig>");
    QCOMPARE(project.setXml(xml), 0);

    // Takes column, row, state, unlike the project's offset operations, which take the row first.
    // Polygon a is the cell's own; b belongs to column 2 and comes in through reusecolumn, since
    // its row is 0 too.
    project.maskPolygons(list, 1, 0, 0);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0)->id, QStringLiteral("a"));
    QCOMPARE(list.at(1)->id, QStringLiteral("b"));
    // In row 1 neither polygon applies, and the two entries of the previous call must be gone.
    project.maskPolygons(list, 0, 1, 0);
    QVERIFY(list.isEmpty());

    // The corner (1, 1) moves polygon a from the pixels 2..6 to 1..5. Row 0 is then above it, so
    // pixel (5, 0) can only come from the top border, and (6, 6), which the unmoved polygon would
    // cover, is clear.
    const QImage mask = project.maskImage(1, 0, 0, QSize(10, 10), QRect(1, 1, 5, 5), 1.0f, QPointF());
    QCOMPARE(mask.size(), QSize(10, 10));
    QVERIFY(isSet(mask, 5, 0)); // top border
    QVERIFY(isSet(mask, 3, 3)); // polygon a moved by the crop corner
    QVERIFY(!isSet(mask, 6, 6));
    clearMaskPolygons(list);
}

// The moc output for the class above is included at the end because the class is declared in this
// .cpp file and not in a header.
QTEST_MAIN(TestMaskPoly)
#include "tst_maskpoly.moc"
