// The point and polygon view driven by mouse and key events: hit tolerances at several zooms,
// vertex insert and removal, polygon creation and its endings, reuse visibility, Delete, and the
// column hints drawn around the current point hotspot.
#include "spindora/image/TwImage.h"
#include "spindora/ui/hotspots/HotspotImageWidget.h"
#include "spindora/ui/tests/DialogTestSupport.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// Any polygon will do, not only three points. The points are copied into a polygon that the
// returned hotspot owns through its single cell, so dragging a vertex in one test leaves the
// shared fixture as it was.
std::unique_ptr<PolyHotspot> triangle(const QString& id, int column, int row, int state, const QPolygon& points)
{
    auto hotspot = std::make_unique<PolyHotspot>();
    hotspot->id = id;
    auto cell = std::make_unique<PolyHotspotCell>();
    cell->column = column;
    cell->row = row;
    cell->state = state;
    cell->polygons.push_back(std::make_unique<QPolygon>(points));
    hotspot->cells.push_back(std::move(cell));
    return hotspot;
}

// Each entry must hold five numbers in the order column, row, state, x, y. They are read by index,
// so a shorter entry breaks the bounds that QVector::at requires. The x and y are picture
// coordinates, not widget ones.
std::unique_ptr<PointHotspot> point(const QString& id, const QList<QVector<int>>& positions)
{
    auto hotspot = std::make_unique<PointHotspot>();
    hotspot->id = id;
    for (const QVector<int>& p : positions) {
        auto position = std::make_unique<PointHotspotPosition>();
        position->column = p.at(0);
        position->row = p.at(1);
        position->state = p.at(2);
        position->x = p.at(3);
        position->y = p.at(4);
        hotspot->positions.push_back(std::move(position));
    }
    return hotspot;
}

// The top edge is level at y = 100, which makes distances from it easy to read off, and (200, 150)
// lies well inside.
const QPolygon fixtureTriangle({QPoint(100, 100), QPoint(300, 100), QPoint(200, 300)});

} // namespace

// QtTest runs the private slots: initTestCase once, init before each test and again before each
// row of a _data slot. A test can therefore push hotspots and change the view without cleaning up
// after itself.
class TestHotspotImageWidget : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void vertexTolerance_data();
    void vertexTolerance();
    void markerTolerance_data();
    void markerTolerance();
    void edgeInsert_data();
    void edgeInsert();
    void rightClickRemovesVertexThenPolygon();
    void polygonCreation_data();
    void polygonCreation();
    void reuseVisibility_data();
    void reuseVisibility();
    void deleteKey();
    void controlGoesToTheParent();
    void columnHintsDrawn();

private:
    // Puts the view on one cell at one zoom by writing its public fields directly. Call it before
    // at(), because the mapping to widget pixels depends on the zoom.
    void show(int column, int row, int state, float zoom);
    // The tests think in picture pixels while events and grabbed images use widget pixels, so each
    // position goes through here first.
    QPoint at(const QPoint& picture) const { return m_view->widgetPosition(picture); }

    std::unique_ptr<TwObjectProject> m_project;
    // The view is handed plain pointers to the project and the picture; ownership of both stays
    // with this fixture.
    std::unique_ptr<HotspotImageWidget> m_view;
    std::unique_ptr<TwImage> m_picture;
};

void TestHotspotImageWidget::initTestCase()
{
    // Sends the writable QStandardPaths locations to test directories, away from the user's own
    // files.
    QStandardPaths::setTestModeEnabled(true);
    // Resources compiled into a static library may not register themselves when linked, so they
    // are registered by hand.
    Q_INIT_RESOURCE(hotspots);
}

void TestHotspotImageWidget::init()
{
    m_project = DialogTest::project(36, 3, 2);
    // A failed check in init makes QtTest skip the test, so no test body runs without a project.
    QVERIFY(m_project);
    m_view = std::make_unique<HotspotImageWidget>(m_project.get());
    // The size has to match the 800 by 600 that show() sets. The plain green has no red in it,
    // which lets the drawing tests recognise the red of a fill or marker, and columnHintsDrawn
    // compares against this exact colour.
    QImage green(800, 600, QImage::Format_RGB32);
    green.fill(QColor(0, 160, 0));
    m_picture = std::make_unique<TwImage>(green);
    m_view->setVisibleImage(m_picture.get());
    // Larger than the picture at zoom 1, so there is room for all of it without scaling.
    m_view->resize(900, 700);
    show(0, 0, 0, 1.0f);
}

void TestHotspotImageWidget::show(int column, int row, int state, float zoom)
{
    m_view->column = column;
    m_view->row = row;
    m_view->state = state;
    m_view->zoom = zoom;
    m_view->imageWidth = 800;
    m_view->imageHeight = 600;
}

// The distance is in picture pixels and is applied on both axes. Multiplied by the zoom it gives
// widget pixels: 3 * 2, 6 * 1 and 12 * 0.5 are all 6 and hit, while 4 * 2 = 8, 7 * 1 = 7 and 14 *
// 0.5 = 7 miss. The reach is thus constant on screen, not in the picture.
void TestHotspotImageWidget::vertexTolerance_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("hit");
    QTest::newRow("zoom 2, 3 pixels") << 2.0f << 3 << true;
    QTest::newRow("zoom 2, 4 pixels") << 2.0f << 4 << false;
    QTest::newRow("zoom 1, 6 pixels") << 1.0f << 6 << true;
    QTest::newRow("zoom 1, 7 pixels") << 1.0f << 7 << false;
    QTest::newRow("zoom 0.5, 12 pixels") << 0.5f << 12 << true;
    // At zoom 0.5 a widget pixel spans two picture pixels: 14 is the next one reachable.
    QTest::newRow("zoom 0.5, 14 pixels") << 0.5f << 14 << false;
}

void TestHotspotImageWidget::vertexTolerance()
{
    QFETCH(float, zoom);
    QFETCH(int, distance);
    QFETCH(bool, hit);
    show(0, 0, 0, zoom);
    m_view->polyHotspots.push_back(triangle(QStringLiteral("Poly01"), 0, 0, 0, fixtureTriangle));
    PolyHotspot* poly = m_view->polyHotspots.back().get();
    m_view->currentPolyHotspot = poly;
    // Up and left of the first vertex: outside the triangle and beyond the ends of its edges.
    QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(QPoint(100 - distance, 100 - distance)));
    QCOMPARE(m_view->isDraggingVertex(), hit);
    QTest::mouseMove(m_view.get(), at(QPoint(50, 60)));
    // QTest::mouseMove has no parameter for held buttons. This event names no button as its cause
    // but reports the left one as down, as a real drag does, and sendEvent delivers it before the
    // release below.
    QMouseEvent move(QEvent::MouseMove, at(QPoint(50, 60)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &move);
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(QPoint(50, 60)));
    QVERIFY(!m_view->isDraggingVertex());
    const QPolygon& result = *poly->cells.front()->polygons.front();
    // A miss must not add a vertex either.
    QCOMPARE(result.size(), 3);
    // The vertex lands on the pointer itself and the offset of the grab is dropped: pressed at
    // (94, 94) and moved to (50, 60), it ends at (50, 60), not at (56, 66).
    QCOMPARE(result.first(), hit ? QPoint(50, 60) : QPoint(100, 100));
}

// As with vertices the reach is fixed on screen, but wider: 16 * 1 and 8 * 2 both give 16 widget
// pixels and hit, 17 * 1 = 17 and 9 * 2 = 18 miss.
void TestHotspotImageWidget::markerTolerance_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("hit");
    QTest::newRow("zoom 1, 16 pixels") << 1.0f << 16 << true;
    QTest::newRow("zoom 1, 17 pixels") << 1.0f << 17 << false;
    QTest::newRow("zoom 2, 8 pixels") << 2.0f << 8 << true;
    QTest::newRow("zoom 2, 9 pixels") << 2.0f << 9 << false;
}

void TestHotspotImageWidget::markerTolerance()
{
    QFETCH(float, zoom);
    QFETCH(int, distance);
    QFETCH(bool, hit);
    show(0, 0, 0, zoom);
    m_view->pointHotspots.push_back(point(QStringLiteral("Point01"), {{0, 0, 0, 200, 200}}));
    // The same hotspot in another cell is not hit from here.
    m_view->pointHotspots.push_back(point(QStringLiteral("Point02"), {{1, 0, 0, 200, 200}}));
    // Created before the press and read before the move, so the count covers the selection alone
    // and not the drag.
    QSignalSpy changed(m_view.get(), &HotspotImageWidget::currentHotspotChanged);
    QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(QPoint(200 + distance, 200 - distance)));
    // On a miss the null also shows that the hotspot of column 1, at the same coordinates, was not
    // picked instead.
    QCOMPARE(m_view->currentPointHotspot, hit ? m_view->pointHotspots.front().get() : nullptr);
    QCOMPARE(changed.count(), hit ? 1 : 0);
    QCOMPARE(m_view->isDraggingPoint(), hit);
    QMouseEvent move(QEvent::MouseMove, at(QPoint(250, 260)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &move);
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(QPoint(250, 260)));
    const PointHotspotPosition& moved = *m_view->pointHotspots.front()->positions.front();
    // A marker also jumps to the pointer: grabbed at (216, 184) for distance 16, it ends at (250,
    // 260) and not at (234, 276).
    QCOMPARE(QPoint(moved.x, moved.y), hit ? QPoint(250, 260) : QPoint(200, 200));
    QVERIFY(!m_view->isDraggingPoint());
}

void TestHotspotImageWidget::edgeInsert_data()
{
    QTest::addColumn<QPoint>("click");
    // Expected size after the click: 4 when a vertex was inserted, 3 when the triangle is
    // unchanged.
    QTest::addColumn<int>("vertices");
    // The top edge runs from (100, 100) to (300, 100); a hit lies less than 5 pixels from it.
    QTest::newRow("4 pixels above the middle") << QPoint(200, 96) << 4;
    QTest::newRow("5 pixels above the middle") << QPoint(200, 95) << 3;
    // The foot falls on an end: no edge hit, and the vertex is 7 pixels away.
    QTest::newRow("beyond the end") << QPoint(93, 97) << 3;
}

void TestHotspotImageWidget::edgeInsert()
{
    QFETCH(QPoint, click);
    QFETCH(int, vertices);
    m_view->polyHotspots.push_back(triangle(QStringLiteral("Poly01"), 0, 0, 0, fixtureTriangle));
    PolyHotspot* poly = m_view->polyHotspots.back().get();
    m_view->currentPolyHotspot = poly;
    QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(click));
    // Released where it was pressed, so no movement can shift a freshly inserted vertex before it
    // is compared.
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(click));
    const QPolygon& result = *poly->cells.front()->polygons.front();
    QCOMPARE(result.size(), vertices);
    // The new vertex goes between the two ends of the edge, at index 1, and takes the clicked
    // position rather than its foot on the edge: (200, 96), not (200, 100).
    if (vertices == 4)
        QCOMPARE(result.at(1), click);
}

void TestHotspotImageWidget::rightClickRemovesVertexThenPolygon()
{
    m_view->polyHotspots.push_back(triangle(QStringLiteral("Poly01"), 0, 0, 0, fixtureTriangle));
    PolyHotspot* poly = m_view->polyHotspots.back().get();
    m_view->currentPolyHotspot = poly;
    // Two pixels off the vertex (300, 100) on each axis, within reach at zoom 1. Taking one vertex
    // from a triangle would leave two, which is no polygon, so the whole polygon goes.
    QTest::mouseClick(m_view.get(), Qt::RightButton, Qt::NoModifier, at(QPoint(302, 98)));
    QVERIFY(poly->cells.front()->polygons.empty());
    // The cell entry stays (empty).
    QCOMPARE(poly->cells.size(), size_t(1));
}

void TestHotspotImageWidget::polygonCreation_data()
{
    // The clicks leave out the first vertex, which the opening double click at (300, 200) sets.
    // Two clicks therefore make three vertices, one click makes two.
    QTest::addColumn<QList<QPoint>>("clicks");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("vertices"); // 0: discarded
    const QList<QPoint> three {QPoint(400, 100), QPoint(500, 300)};
    QTest::newRow("closed on the first vertex") << three << "first" << 3;
    QTest::newRow("closed by a right click") << three << "right" << 3;
    QTest::newRow("closed by a double click") << three << "double" << 3;
    QTest::newRow("Escape keeps three") << three << "escape" << 3;
    QTest::newRow("Escape with two discards") << QList<QPoint> {QPoint(400, 100)} << "escape" << 0;
    QTest::newRow("right click after the double click discards") << QList<QPoint>() << "right" << 0;
}

void TestHotspotImageWidget::polygonCreation()
{
    QFETCH(QList<QPoint>, clicks);
    QFETCH(QString, ending);
    QFETCH(int, vertices);
    // The hotspot starts without cells, so the view has to add the entry for the shown cell
    // itself.
    auto empty = std::make_unique<PolyHotspot>();
    empty->id = QStringLiteral("Poly01");
    PolyHotspot* poly = empty.get();
    m_view->polyHotspots.push_back(std::move(empty));
    m_view->currentPolyHotspot = poly;
    const QPoint start(300, 200);
    QTest::mouseDClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(start));
    QVERIFY(m_view->isCreatingPolygon());
    // qAsConst keeps the loop from detaching the implicitly shared list.
    for (const QPoint& click : qAsConst(clicks))
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(click));
    // The closing click at (304, 195) is near the start but not on it. The other mouse endings
    // land at (600, 500), far from every vertex; as the expected count stays 3, none of the
    // endings may add a vertex of its own.
    if (ending == QLatin1String("first"))
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(start + QPoint(4, -5)));
    else if (ending == QLatin1String("right"))
        QTest::mouseClick(m_view.get(), Qt::RightButton, Qt::NoModifier, at(QPoint(600, 500)));
    else if (ending == QLatin1String("double"))
        QTest::mouseDClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(QPoint(600, 500)));
    else
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QVERIFY(!m_view->isCreatingPolygon());
    QCOMPARE(poly->cells.size(), size_t(1));
    const auto& polygons = poly->cells.front()->polygons;
    // A discarded polygon leaves its cell entry behind with no polygons in it. The return keeps
    // front() below from being called on an empty list.
    if (vertices == 0) {
        QVERIFY(polygons.empty());
        return;
    }
    QCOMPARE(polygons.size(), size_t(1));
    QCOMPARE(polygons.front()->size(), vertices);
    // The start keeps its own position, even when the closing click fell a few pixels beside it.
    QCOMPARE(polygons.front()->first(), start);
}

// Each flag frees the cell along its own axis: reuseRow ties the polygon to its column,
// reuseColumn to its row, and both ignore the state. reuseState ties it to its state in any cell.
// The cell is given as column, row, state.
void TestHotspotImageWidget::reuseVisibility_data()
{
    QTest::addColumn<bool>("reuseColumn");
    QTest::addColumn<bool>("reuseRow");
    QTest::addColumn<bool>("reuseState");
    QTest::addColumn<QVector<int>>("cell");
    QTest::addColumn<bool>("visible");
    // The polygon is defined in column 3, row 0, state 0.
    QTest::newRow("own cell") << false << false << false << QVector<int> {3, 0, 0} << true;
    QTest::newRow("other row without reuse") << false << false << false << QVector<int> {3, 1, 0} << false;
    QTest::newRow("rows: same column, other row and state") << false << true << false << QVector<int> {3, 2, 1}
                                                            << true;
    QTest::newRow("rows: not in column 4") << false << true << false << QVector<int> {4, 0, 0} << false;
    QTest::newRow("columns: same row, any column") << true << false << false << QVector<int> {30, 0, 1} << true;
    QTest::newRow("columns: not in row 1") << true << false << false << QVector<int> {3, 1, 0} << false;
    QTest::newRow("state: any cell of state 0") << false << false << true << QVector<int> {7, 2, 0} << true;
    QTest::newRow("state: not in state 1") << false << false << true << QVector<int> {3, 0, 1} << false;
}

void TestHotspotImageWidget::reuseVisibility()
{
    QFETCH(bool, reuseColumn);
    QFETCH(bool, reuseRow);
    QFETCH(bool, reuseState);
    QFETCH(QVector<int>, cell);
    QFETCH(bool, visible);
    m_view->polyHotspots.push_back(triangle(QStringLiteral("Poly01"), 3, 0, 0, fixtureTriangle));
    PolyHotspot* poly = m_view->polyHotspots.back().get();
    poly->reuseColumn = reuseColumn;
    poly->reuseRow = reuseRow;
    poly->reuseState = reuseState;
    show(cell.at(0), cell.at(1), cell.at(2), 1.0f);
    // Hit: a press inside selects it.
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(QPoint(200, 150)));
    // Hit testing and drawing are checked apart, since a polygon must be neither clickable nor
    // painted where it is not visible.
    QCOMPARE(m_view->currentPolyHotspot, visible ? poly : nullptr);
    // Drawn: the red of the current hotspot's fill shows inside.
    m_view->currentPolyHotspot = poly;
    // grab() paints the widget without needing it on screen. The hotspot is current in the hidden
    // rows too, so missing red there comes from visibility and not from selection.
    const QColor inside = m_view->grab().toImage().pixelColor(at(QPoint(200, 150)));
    QCOMPARE(inside.red() > 100, visible);
}

void TestHotspotImageWidget::deleteKey()
{
    m_view->polyHotspots.push_back(triangle(QStringLiteral("Poly01"), 3, 0, 0, fixtureTriangle));
    PolyHotspot* poly = m_view->polyHotspots.back().get();
    poly->reuseRow = true;
    m_view->currentPolyHotspot = poly;
    // Row 1 shows the polygon through reuse only: Delete removes nothing there.
    show(3, 1, 0, 1.0f);
    QTest::keyClick(m_view.get(), Qt::Key_Delete);
    QCOMPARE(poly->cells.size(), size_t(1));
    // Back to the cell that holds the polygon, where Delete does apply.
    show(3, 0, 0, 1.0f);
    // Delete while a vertex is held: the drag ends with the polygon (a later move touches
    // nothing that is gone; ASan checks).
    QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(QPoint(100, 100)));
    QVERIFY(m_view->isDraggingVertex());
    // Backspace has to act like Delete.
    QTest::keyClick(m_view.get(), Qt::Key_Backspace);
    // Here the cell entry goes as well, unlike the right click that removes a polygon and leaves
    // an empty entry.
    QVERIFY(poly->cells.empty());
    QVERIFY(!m_view->isDraggingVertex());
    QVERIFY(!m_view->editPolygon());
    // The left button still counts as held, as it would for a user who pressed the key in the
    // middle of a drag.
    QMouseEvent move(QEvent::MouseMove, at(QPoint(150, 150)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &move);
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::NoModifier, at(QPoint(150, 150)));

    m_view->pointHotspots.push_back(point(QStringLiteral("Point01"), {{3, 0, 0, 10, 10}, {4, 0, 0, 20, 20}}));
    m_view->currentPointHotspot = m_view->pointHotspots.back().get();
    // Leaves the point hotspot as the only current one, so the key press concerns it alone.
    m_view->currentPolyHotspot = nullptr;
    QTest::keyClick(m_view.get(), Qt::Key_Delete);
    // The view still shows column 3, row 0, state 0, so only that position goes and the one in
    // column 4 stays.
    QCOMPARE(m_view->currentPointHotspot->positions.size(), size_t(1));
    QCOMPARE(m_view->currentPointHotspot->positions.front()->column, 4);
}

void TestHotspotImageWidget::controlGoesToTheParent()
{
    m_view->pointHotspots.push_back(point(QStringLiteral("Point01"), {{0, 0, 0, 200, 200}}));
    // Right on the marker, where a press without Ctrl would select it.
    QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::ControlModifier, at(QPoint(200, 200)));
    QVERIFY(!m_view->currentPointHotspot);
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::ControlModifier, at(QPoint(200, 200)));
}

void TestHotspotImageWidget::columnHintsDrawn()
{
    // 36 columns: from column 0 the hints are the positions in columns 1, 2, 3 and 35, 34, 33,
    // fading with the distance; column 4 shows none.
    const QList<int> columns {1, 2, 3, 35, 34, 33, 4};
    QList<QVector<int>> positions {{0, 0, 0, 50, 50}};
    // Entry i sits at x = 100 + 90 * i, y = 300, the same formula that deviation() samples. Column
    // 35 is entry 3, for example, and lies at x = 370.
    for (int i = 0; i < columns.size(); ++i)
        positions << QVector<int> {columns.at(i), 0, 0, 100 + 90 * i, 300};
    // Another row of column 1 is no column hint.
    positions << QVector<int> {1, 1, 0, 100, 500};
    m_view->pointHotspots.push_back(point(QStringLiteral("Point01"), positions));
    m_view->currentPointHotspot = m_view->pointHotspots.back().get();
    const QColor background(0, 160, 0);
    // Sum of the channel differences from the picture's green at a marker's centre. Zero means
    // nothing was drawn there; up to 6 is accepted as still background.
    auto deviation = [&](const QImage& image, int i, int y = 300) {
        const QColor c = image.pixelColor(at(QPoint(100 + 90 * i, y)));
        return qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
               qAbs(c.blue() - background.blue());
    };
    // Taken before the hints are switched on: the positions of other columns must not show by
    // themselves.
    const QImage plain = m_view->grab().toImage();
    for (int i = 0; i < columns.size(); ++i)
        QVERIFY2(deviation(plain, i) <= 6, qPrintable(QString::number(i)));
    m_view->showColumnHints = true;
    const QImage hinted = m_view->grab().toImage();
    const int near = deviation(hinted, 0), middle = deviation(hinted, 1), far = deviation(hinted, 2);
    QVERIFY2(near > middle && middle > far && far > 6,
             qPrintable(QStringLiteral("%1 %2 %3").arg(near).arg(middle).arg(far)));
    // Columns wrap around, so 35 is one step from 0 just as 1 is. Entries 3, 4, 5 pair with 0, 1,
    // 2 (35 with 1, 34 with 2, 33 with 3) and must fade by exactly the same amount.
    for (int i = 3; i < 6; ++i)
        QCOMPARE(deviation(hinted, i), deviation(hinted, i - 3));
    // Entry 6 is column 4, four steps away and past the reach of the hints.
    QVERIFY(deviation(hinted, 6) <= 6);
    // The position in row 1 at (100, 500): its column is near enough, but its row is not the shown
    // one.
    QVERIFY(deviation(hinted, 0, 500) <= 6);
    // The marker of the shown cell is drawn red.
    const QColor marker = hinted.pixelColor(at(QPoint(50, 50)));
    QVERIFY2(marker.red() > 200 && marker.green() < 100, qPrintable(marker.name()));
}

// Supplies main() with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestHotspotImageWidget)
#include "tst_hotspotimagewidget.moc"
