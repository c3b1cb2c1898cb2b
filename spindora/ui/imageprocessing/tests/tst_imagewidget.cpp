// The canvas of the image editors driven by mouse and key events: crop handles and their
// tolerance, the minimum size, Alt and Shift, the unclamped move, arrow keys in every tool,
// polygon drawing and editing, and the eyedropper's block at the picture's edge.
#include "ImageProcessingTestSupport.h"

#include "spindora/core/TwSettingsStore.h"
#include "spindora/project/TwMaskPoly.h"
#include "spindora/ui/imageprocessing/Guide.h"
#include "spindora/ui/imageprocessing/ImageWidget.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace ImageProcessingTest;

// QFETCH and QVariant::value() need these types known to the metatype system: the modifiers for a
// data column, the polygon pointer for reading signal arguments out of a spy.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(TwMaskPoly*)

namespace {

// The crop of the fixtures: 400 x 200 at (100, 50) on an 800 x 600 picture.
const QRect fixtureCrop(100, 50, 400, 200);

} // namespace

// Each test, and each data row, gets a fresh canvas from init(). Events go straight to the canvas
// and are handled before the call returns, so a signal spy can be read right after.
class TestImageWidget : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cropGrab_data();
    void cropGrab();
    void cropDrag_data();
    void cropDrag();
    void arrowKeys_data();
    void arrowKeys();
    void returnEndsCropMode();
    void polygonDrawing();
    void polygonEditing_data();
    void polygonEditing();
    void eyedropperAtEdge();
    void overlays_data();
    void overlays();

private:
    // A canvas in the crop tool at zoom 1 with nothing scrolled: picture (x, y) is widget
    // (x + 20, y + 20).
    QPoint widgetPoint(const QPoint& picture) const { return picture + QPoint(20, 20); }
    // In the mask tool the view shows the crop only: picture (x, y) is widget (x - 80, y - 30).
    QPoint maskPoint(const QPoint& picture) const { return picture - QPoint(80, 30); }
    void addTriangleOrQuad(int vertices);

    std::unique_ptr<TwObjectProject> m_project;
    std::unique_ptr<ImageWidget> m_canvas;
    std::unique_ptr<TwImage> m_visible;
};

void TestImageWidget::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    // QSignalSpy stores arguments as QVariants and needs the pointer type registered at run time
    // to record it.
    qRegisterMetaType<TwMaskPoly*>();
}

void TestImageWidget::init()
{
    m_project = std::make_unique<TwObjectProject>();
    QVERIFY(setProject(*m_project,
                       crop(fixtureCrop.x(), fixtureCrop.y(), fixtureCrop.width(), fixtureCrop.height())
                           + QStringLiteral("<masks><enable>1</enable></masks><transform><enable>1</enable>"
                                            "</transform>"),
                       4, 1, 1));
    m_canvas = std::make_unique<ImageWidget>(m_project.get(), nullptr);
    m_canvas->resize(900, 700);
    // These members are filled in by hand because no scroll frame is around the canvas here. 800 x
    // 600 with margins of 20 needs 840 x 640, which 900 x 700 holds, so nothing scrolls and
    // widgetPoint() can be a plain shift.
    m_canvas->imageWidth = 800;
    m_canvas->imageHeight = 600;
    m_visible = std::make_unique<TwImage>(gradient(800, 600));
    m_canvas->sourceImage = m_visible.get();
    m_canvas->setVisibleImage(m_visible.get());
    // The canvas takes the crop from the project, and the numbers in the tests below build on it.
    // When this check fails in init(), Qt Test does not run the test itself.
    QCOMPARE(m_canvas->cropRect(), fixtureCrop);
}

void TestImageWidget::cleanup()
{
    // The canvas points at both the project and the picture, so it is dropped first. Left to the
    // member order, m_visible would go before it.
    m_canvas.reset();
    m_project.reset();
    m_visible.reset();
}

void TestImageWidget::cropGrab_data()
{
    QTest::addColumn<QPoint>("picture");
    QTest::addColumn<int>("grab");
    using G = ImageWidget::CropGrab;
    // The scaled frame's right and bottom lie at 498 and 248; the middles at 300 and 149.
    QTest::newRow("top-left corner 5 away") << QPoint(105, 55) << int(G::TopLeft);
    // The tolerance is 5 pixels on each axis, inclusive. (105, 55) lies 5 from the corner at (100,
    // 50) and grabs it; one pixel further in, the press takes hold of the whole crop.
    QTest::newRow("top-left corner 6 away is inside") << QPoint(106, 56) << int(G::Inside);
    // Six pixels outward misses the handle and lies outside the frame as well, so the press grabs
    // nothing.
    QTest::newRow("6 outside the corner is nothing") << QPoint(94, 44) << int(G::None);
    QTest::newRow("top-right corner") << QPoint(500, 48) << int(G::TopRight);
    QTest::newRow("bottom-left corner") << QPoint(97, 251) << int(G::BottomLeft);
    QTest::newRow("bottom-right corner") << QPoint(498, 248) << int(G::BottomRight);
    QTest::newRow("top middle") << QPoint(300, 50) << int(G::Top);
    QTest::newRow("left middle") << QPoint(100, 149) << int(G::Left);
    QTest::newRow("right middle") << QPoint(498, 149) << int(G::Right);
    QTest::newRow("bottom middle") << QPoint(300, 248) << int(G::Bottom);
    QTest::newRow("inside") << QPoint(200, 120) << int(G::Inside);
    QTest::newRow("outside") << QPoint(600, 400) << int(G::None);
}

void TestImageWidget::cropGrab()
{
    QFETCH(QPoint, picture);
    QFETCH(int, grab);
    m_canvas->cropMode = true;
    send(m_canvas.get(), QEvent::MouseButtonPress, widgetPoint(picture), Qt::LeftButton);
    // The grab is settled by the press, so no move or release is needed. The unfinished drag does
    // no harm, as the next row starts with a new canvas.
    QCOMPARE(int(m_canvas->cropGrab()), grab);
}

void TestImageWidget::cropDrag_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QList<int>>("deltas");  // dx, dy, dwidth, dheight at the release
    QTest::addColumn<QRect>("during");       // the rectangle reported by the last move

    // From 498 to 119 is 379 to the left, and 400 - 379 = 21 is the narrowest width that is
    // accepted.
    QTest::newRow("width 21 is taken") << QPoint(498, 149) << QList<QPoint> {{119, 149}}
                                       << Qt::KeyboardModifiers() << QList<int> {0, 0, -379, 0}
                                       << QRect(100, 50, 21, 200);
    // The second move would give a width of 20 and is refused. The drag stays at the 21 of the
    // move before and does not fall back to the width it had at the press.
    QTest::newRow("width 20 keeps the last accepted")
        << QPoint(498, 149) << QList<QPoint> {{119, 149}, {118, 149}} << Qt::KeyboardModifiers()
        << QList<int> {0, 0, -379, 0} << QRect(100, 50, 21, 200);
    // 200 - 180 = 20 is refused and there is no earlier accepted move, so the crop keeps its
    // starting shape and the release reports four zeros.
    QTest::newRow("height 20 refused at once") << QPoint(300, 248) << QList<QPoint> {{300, 68}}
                                               << Qt::KeyboardModifiers() << QList<int> {0, 0, 0, 0}
                                               << fixtureCrop;
    // The pointer goes 250 to the left, but the left edge stops at 0. It moves 100 and the width
    // grows by the same 100, so the right edge stays at 500.
    QTest::newRow("left edge clamped at the picture")
        << QPoint(100, 149) << QList<QPoint> {{-150, 149}} << Qt::KeyboardModifiers() << QList<int> {-100, 0, 100, 0}
        << QRect(0, 50, 500, 200);
    // The crop is 2 to 1. The 50 pixels sideways give a width of 450 and the height follows as
    // 225; the pointer's own 10 pixels down do not count.
    QTest::newRow("shift keeps the aspect") << QPoint(498, 248) << QList<QPoint> {{548, 258}}
                                            << Qt::KeyboardModifiers(Qt::ShiftModifier) << QList<int> {0, 0, 50, 25}
                                            << QRect(100, 50, 450, 225);
    // A width of 440 needs a height of 220. The bottom edge stays at 250, so the extra 20 goes
    // upward and the top moves from 50 to 30.
    QTest::newRow("shift on the top-right corner") << QPoint(498, 50) << QList<QPoint> {{538, 50}}
                                                   << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                                   << QList<int> {0, -20, 40, 20} << QRect(100, 30, 440, 220);
    // The pointer moves 100 down and not sideways. The height becomes 300 and the width is set to
    // match, which takes 100 off the 400.
    QTest::newRow("alt makes a square") << QPoint(498, 248) << QList<QPoint> {{498, 348}}
                                        << Qt::KeyboardModifiers(Qt::AltModifier) << QList<int> {0, 0, -100, 100}
                                        << QRect(100, 50, 300, 300);
    // A move shifts the whole rectangle by the pointer's (-150, -100) and may end at a negative
    // corner, unlike the drag of an edge, which stops at the picture. Code that takes this
    // rectangle has to cope with negative values.
    QTest::newRow("move leaves the picture unclamped")
        << QPoint(300, 150) << QList<QPoint> {{150, 50}} << Qt::KeyboardModifiers() << QList<int> {-150, -100, 0, 0}
        << QRect(-50, -50, 400, 200);
    // Shift holds a move to one axis, and a tie of 30 against 30 goes to the vertical.
    QTest::newRow("shift move with equal deltas keeps the vertical")
        << QPoint(300, 150) << QList<QPoint> {{330, 180}} << Qt::KeyboardModifiers(Qt::ShiftModifier)
        << QList<int> {0, 30, 0, 0} << QRect(100, 80, 400, 200);
}

void TestImageWidget::cropDrag()
{
    QFETCH(QPoint, press);
    QFETCH(QList<QPoint>, moves);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QList<int>, deltas);
    QFETCH(QRect, during);
    m_canvas->cropMode = true;
    QSignalSpy changing(m_canvas.get(), &ImageWidget::signalCropChanging);
    QSignalSpy changed(m_canvas.get(), &ImageWidget::signalCropChanged);
    send(m_canvas.get(), QEvent::MouseButtonPress, widgetPoint(press), Qt::LeftButton, modifiers);
    for (const QPoint& move : moves) {
        // A move is not caused by a button, so its button is NoButton while the held buttons still
        // name the left one, as Qt delivers it during a drag.
        QMouseEvent event(QEvent::MouseMove, widgetPoint(move), Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(m_canvas.get(), &event);
    }
    // A refused move is reported too, with the last accepted rectangle, hence one signal per move.
    QCOMPARE(changing.count(), moves.size());
    QCOMPARE(changing.last().at(0).toRect(), during);
    // Up to the release there is just the running report. The final signal comes once and carries
    // the four differences to the starting crop instead of a rectangle.
    QVERIFY(changed.isEmpty());
    send(m_canvas.get(), QEvent::MouseButtonRelease, widgetPoint(moves.last()), Qt::LeftButton, modifiers);
    QCOMPARE(changed.count(), 1);
    QList<int> got;
    for (const QVariant& value : changed.first())
        got << value.toInt();
    QCOMPARE(got, deltas);
}

void TestImageWidget::arrowKeys_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QList<int>>("arguments");
    // Arrow keys step by 1, or by 10 with Shift; left and up are negative.
    QTest::newRow("crop left") << "crop" << int(Qt::Key_Left) << false << "crop" << QList<int> {-1, 0, 0, 0};
    QTest::newRow("crop shift down") << "crop" << int(Qt::Key_Down) << true << "crop" << QList<int> {0, 10, 0, 0};
    QTest::newRow("crop position up") << "cropposition" << int(Qt::Key_Up) << false << "crop"
                                      << QList<int> {0, -1, 0, 0};
    QTest::newRow("offset shift right") << "offset" << int(Qt::Key_Right) << true << "offset"
                                        << QList<int> {10, 0, 0, 2, 0};
    // Up changes the fourth of the eight values here, while Right in the minor mode below changes
    // the fifth, so the two pairs must not be swapped when the signal is read.
    QTest::newRow("dewobble major up") << "major" << int(Qt::Key_Up) << false << "dewobble"
                                       << QList<int> {0, 0, 0, -1, 0, 0, 0, 0};
    QTest::newRow("dewobble minor right") << "minor" << int(Qt::Key_Right) << false << "dewobble"
                                          << QList<int> {0, 0, 0, 0, 1, 0, 0, 0};
    QTest::newRow("dewobble row edits the minor pair") << "row" << int(Qt::Key_Left) << true << "dewobble"
                                                       << QList<int> {0, 0, 0, 0, -10, 0, 0, 0};
    QTest::newRow("no tool passes the key on") << "none" << int(Qt::Key_Left) << false << "" << QList<int> {};
}

void TestImageWidget::arrowKeys()
{
    QFETCH(QString, tool);
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(QString, signal);
    QFETCH(QList<int>, arguments);
    // A column other than 0 lets the offset row tell whether it is passed on: it comes back as the
    // fourth argument.
    m_canvas->column = 2;
    m_canvas->cropMode = tool == QLatin1String("crop");
    m_canvas->cropTransformMode = tool == QLatin1String("cropposition");
    m_canvas->indTransMode = tool == QLatin1String("offset");
    m_canvas->dewobbleMode = tool == QLatin1String("major") || tool == QLatin1String("minor") || tool == QLatin1String("row");
    m_canvas->dewobbleType = tool == QLatin1String("minor") ? DewobbleMinor
        : tool == QLatin1String("row")                       ? DewobbleRow
                                                             : DewobbleMajor;
    QSignalSpy crop(m_canvas.get(), &ImageWidget::signalCropChanged);
    QSignalSpy offset(m_canvas.get(), &ImageWidget::signalIndTransChanged);
    QSignalSpy dewobble(m_canvas.get(), &ImageWidget::signalDewobbleTransformChanged);
    QSignalSpy dewobbleLocal(m_canvas.get(), &ImageWidget::signalDewobbleChanged);
    QKeyEvent event(QEvent::KeyPress, key, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::sendEvent(m_canvas.get(), &event);
    // An unused key must stay unaccepted, since Qt hands such a key on to the parent widget, and
    // the scroll frame gets its own keys that way. The event is built by hand because
    // QTest::keyClick() would not give its accepted flag back.
    QCOMPARE(event.isAccepted(), !signal.isEmpty());
    // The sum makes sure that a key sets off one signal and that no second tool answers it as
    // well.
    QCOMPARE(crop.count() + offset.count() + dewobble.count(), signal.isEmpty() ? 0 : 1);
    QSignalSpy* spy = signal == QLatin1String("crop") ? &crop : signal == QLatin1String("offset") ? &offset : &dewobble;
    if (signal.isEmpty())
        return;
    QList<int> got;
    for (const QVariant& value : spy->first())
        got << value.toInt();
    QCOMPARE(got, arguments);
    QCOMPARE(dewobbleLocal.count(), signal == QLatin1String("dewobble") ? 1 : 0);
    // An offset key leaves the local offset to the window's reload.
    QCOMPARE(m_canvas->offsetX(), 0);
}

void TestImageWidget::returnEndsCropMode()
{
    // The same key is sent twice, first outside the crop tool and then in it. Each press has an
    // event of its own, because the accepted flag is kept in the event.
    QSignalSpy finished(m_canvas.get(), &ImageWidget::signalCropFinished);
    QKeyEvent outside(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(m_canvas.get(), &outside);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!outside.isAccepted());
    m_canvas->cropMode = true;
    QKeyEvent inside(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(m_canvas.get(), &inside);
    QCOMPARE(finished.count(), 1);
    // The scroll frame sees Return as well.
    QVERIFY(!inside.isAccepted());
}

void TestImageWidget::polygonDrawing()
{
    m_canvas->maskMode = true;
    QSignalSpy created(m_canvas.get(), &ImageWidget::signalCreateMaskPoly);
    QSignalSpy selected(m_canvas.get(), &ImageWidget::signalMaskPolySelected);
    // Two vertices and a close: dropped without a signal.
    send(m_canvas.get(), QEvent::MouseButtonDblClick, maskPoint({150, 100}), Qt::LeftButton);
    // The double click puts down the first vertex and starts the drawing. Left presses add more,
    // and a right press closes it without adding one.
    QVERIFY(m_canvas->isDrawingPolygon());
    send(m_canvas.get(), QEvent::MouseButtonPress, maskPoint({250, 100}), Qt::LeftButton);
    send(m_canvas.get(), QEvent::MouseButtonPress, maskPoint({300, 200}), Qt::RightButton);
    QVERIFY(!m_canvas->isDrawingPolygon());
    QCOMPARE(created.count(), 0);
    QCOMPARE(m_canvas->maskPolygons().size(), 0);

    // A triangle closed 6 picture pixels from its first vertex (inclusive).
    send(m_canvas.get(), QEvent::MouseButtonDblClick, maskPoint({150, 100}), Qt::LeftButton);
    send(m_canvas.get(), QEvent::MouseButtonPress, maskPoint({250, 100}), Qt::LeftButton);
    send(m_canvas.get(), QEvent::MouseButtonPress, maskPoint({200, 180}), Qt::LeftButton);
    send(m_canvas.get(), QEvent::MouseButtonPress, maskPoint({156, 106}), Qt::LeftButton);
    QCOMPARE(created.count(), 1);
    auto* poly = created.first().at(0).value<TwMaskPoly*>();
    // The closing press is not stored as a vertex, and the polygon is kept in picture coordinates
    // although the events came in widget coordinates.
    QCOMPARE(poly->polygon, QPolygon({QPoint(150, 100), QPoint(250, 100), QPoint(200, 180)}));
    QCOMPARE(poly->column, 0);
    // QUuid turns null on text it cannot parse, so this checks that the id is well formed; the
    // next line also fixes the written form with braces.
    QVERIFY(!QUuid(poly->id).isNull());
    QVERIFY(poly->id.startsWith(QLatin1Char('{')));
    QCOMPARE(selected.last().at(0).value<TwMaskPoly*>(), poly);

    // A press 7 pixels away adds a vertex instead of closing.
    send(m_canvas.get(), QEvent::MouseButtonDblClick, maskPoint({300, 100}), Qt::LeftButton);
    send(m_canvas.get(), QEvent::MouseButtonPress, maskPoint({400, 100}), Qt::LeftButton);
    send(m_canvas.get(), QEvent::MouseButtonPress, maskPoint({307, 107}), Qt::LeftButton);
    QVERIFY(m_canvas->isDrawingPolygon());
    // selectedPolygon() returns the polygon that is still being drawn, which addTriangleOrQuad()
    // relies on.
    QCOMPARE(m_canvas->selectedPolygon()->polygon.size(), 3);
    // Escape finishes it.
    QTest::keyClick(m_canvas.get(), Qt::Key_Escape);
    QCOMPARE(created.count(), 2);
}

void TestImageWidget::addTriangleOrQuad(int vertices)
{
    auto* poly = new TwMaskPoly;
    poly->id = QStringLiteral("{poly}");
    poly->polygon << QPoint(200, 100) << QPoint(300, 100) << QPoint(300, 200);
    if (vertices == 4)
        poly->polygon << QPoint(200, 200);
    // The canvas owns its records: one goes in through the drawing road and is replaced.
    send(m_canvas.get(), QEvent::MouseButtonDblClick, maskPoint({200, 100}), Qt::LeftButton);
    TwMaskPoly* drawn = m_canvas->selectedPolygon();
    // The drawing holds a single vertex at this point. The record is filled before Escape ends the
    // drawing, because one closed with too few vertices is dropped.
    drawn->polygon = poly->polygon;
    drawn->id = poly->id;
    // The vertices and the id are Qt value types, so the copies in the canvas's record stay valid
    // after this one is gone.
    delete poly;
    QTest::keyClick(m_canvas.get(), Qt::Key_Escape);
}

void TestImageWidget::polygonEditing_data()
{
    QTest::addColumn<int>("vertices");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("expected");  // the signal, or "" for none
    QTest::addColumn<int>("sizeAfter");
    // (302, 98) is 2 away from the vertex at (300, 100) on both axes. Taking one of three vertices
    // away would leave a mere line, so the whole polygon goes.
    QTest::newRow("right click on a triangle's vertex deletes it") << 3 << QPoint(302, 98) << int(Qt::RightButton)
                                                                   << "delete" << 0;
    QTest::newRow("right click on a quad's vertex leaves a triangle") << 4 << QPoint(300, 200)
                                                                      << int(Qt::RightButton) << "modify" << 3;
    // (250, 102) lies 2 below the edge from (200, 100) to (300, 100) and far from both its ends,
    // so the press splits that edge.
    QTest::newRow("press on an edge inserts a vertex") << 4 << QPoint(250, 102) << int(Qt::LeftButton) << "modify"
                                                       << 5;
    // (330, 101) is 1 off the line through the top edge but 30 past its end at (300, 100). The
    // distance has to be taken to the edge itself and not to the endless line through it.
    QTest::newRow("press beyond an edge's end inserts nothing") << 4 << QPoint(330, 101) << int(Qt::LeftButton) << ""
                                                                << 4;
}

void TestImageWidget::polygonEditing()
{
    QFETCH(int, vertices);
    QFETCH(QPoint, press);
    QFETCH(int, button);
    QFETCH(QString, expected);
    QFETCH(int, sizeAfter);
    m_canvas->maskMode = true;
    addTriangleOrQuad(vertices);
    QVERIFY(m_canvas->selectedPolygon());
    TwMaskPoly* poly = m_canvas->selectedPolygon();
    // The spies are set up after the polygon is drawn, so the signals of its creation and
    // selection are not counted.
    QSignalSpy deleted(m_canvas.get(), &ImageWidget::signalDeleteMaskPoly);
    QSignalSpy modified(m_canvas.get(), &ImageWidget::signalModifyMaskPoly);
    QSignalSpy selected(m_canvas.get(), &ImageWidget::signalMaskPolySelected);
    send(m_canvas.get(), QEvent::MouseButtonPress, maskPoint(press), Qt::MouseButton(button));
    send(m_canvas.get(), QEvent::MouseButtonRelease, maskPoint(press), Qt::MouseButton(button));
    QCOMPARE(deleted.count(), expected == QLatin1String("delete") ? 1 : 0);
    QCOMPARE(modified.count(), expected == QLatin1String("modify") ? 1 : 0);
    // After a deletion poly may point at a freed record, so this branch looks at the signals and
    // the canvas alone. The selection signal carries a null pointer to say that nothing is
    // selected.
    if (expected == QLatin1String("delete")) {
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().at(0).value<TwMaskPoly*>(), nullptr);
        QVERIFY(!m_canvas->selectedPolygon());
    } else {
        QCOMPARE(poly->polygon.size(), sizeAfter);
    }
}

void TestImageWidget::eyedropperAtEdge()
{
    // Columns alternate between full and no red: the block at the first column covers columns 0
    // and 1 only, which gives one half; a block read past the edge would not.
    QImage stripes(10, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    TwImage picture(stripes);
    QVERIFY(setProject(*m_project, crop(0, 0, 10, 10, false)));
    ImageWidget canvas(m_project.get(), nullptr);
    canvas.resize(100, 100);
    canvas.imageWidth = canvas.imageHeight = 10;
    canvas.sourceImage = &picture;
    canvas.setVisibleImage(&picture);
    canvas.eyedropperMode = true;
    QSignalSpy sampled(&canvas, &ImageWidget::signalColorSampled);
    // With the margin of 20, widget (20, 25) is picture (0, 5). White column 0 and black column 1
    // average to 0.5; counting column 0 twice in place of the missing neighbour would give about
    // 0.67.
    send(&canvas, QEvent::MouseButtonPress, QPoint(20, 25), Qt::LeftButton);
    QCOMPARE(sampled.count(), 1);
    const QColor original = sampled.first().at(0).value<QColor>();
    // Both colours agree because one picture serves as source and as visible image. The 0.01
    // leaves room for 8-bit rounding, as 127 / 255 is 0.498.
    const QColor processed = sampled.first().at(1).value<QColor>();
    QVERIFY2(qAbs(original.redF() - 0.5) < 0.01, qPrintable(QString::number(original.redF())));
    QVERIFY2(qAbs(processed.greenF() - 0.5) < 0.01, qPrintable(QString::number(processed.greenF())));
}

void TestImageWidget::overlays_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QPoint>("at");  // widget pixel
    QTest::addColumn<QColor>("expected");
    QTest::addColumn<int>("tolerance");
    // A flat picture of grey 100 under the overlays; the crop's frame starts at widget (120, 70).
    const QColor plain(100, 100, 100);
    const QColor shaded(114, 114, 114);  // grey 128 at half alpha over 100
    QTest::newRow("crop: outside is shaded") << "crop" << QPoint(70, 320) << shaded << 2;
    QTest::newRow("crop: inside is clear") << "crop" << QPoint(270, 140) << plain << 0;
    // (115, 68) lies just outside the frame's corner. The next row reads the same pixel in the
    // position tool and expects the plain shade, so the two rows together show that the handle
    // belongs to the crop tool alone of these two.
    QTest::newRow("crop: corner handle") << "crop" << QPoint(115, 68) << QColor(14, 14, 14) << 3;
    QTest::newRow("crop position: no handles") << "cropposition" << QPoint(115, 68) << shaded << 2;
    // The view of the mask tool starts at the crop, so the polygon from (150, 80) to (300, 180)
    // covers widget (70, 50) to (220, 150). (100, 80) is inside it and (300, 180) is not.
    QTest::newRow("mask: inside the polygon") << "mask" << QPoint(100, 80) << QColor(73, 86, 151) << 3;
    QTest::newRow("mask: selected is red") << "maskselected" << QPoint(100, 80) << QColor(171, 73, 73) << 3;
    QTest::newRow("mask: outside the polygon") << "mask" << QPoint(300, 180) << plain << 0;
    // The crop is 400 wide and begins at widget 20, so its centre is at 220. A guide 50 from the
    // centre stands at 270 and its mirror image at 170, which the next row samples.
    QTest::newRow("guide at the centre") << "guides" << QPoint(220, 100) << QColor(115, 255, 247) << 0;
    QTest::newRow("mirrored guide") << "guides" << QPoint(170, 100) << QColor(115, 255, 247) << 0;
    QTest::newRow("beside the guides") << "guides" << QPoint(200, 100) << plain << 0;
    // The whole picture is shown here and the crop's frame starts at 120. The offset of 30 moves
    // it to 150 and leaves 120 to 150 uncovered: x = 130 is in that strip, x = 170 is past it.
    QTest::newRow("offset: uncovered strip") << "offset" << QPoint(130, 150) << QColor(118, 118, 118) << 2;
    QTest::newRow("offset: inside the moved frame") << "offset" << QPoint(170, 150) << plain << 0;
}

void TestImageWidget::overlays()
{
    QFETCH(QString, mode);
    QFETCH(QPoint, at);
    QFETCH(QColor, expected);
    QFETCH(int, tolerance);
    // Every row loads the same project with a polygon and an offset in it, and the mode decides
    // which of them is drawn. The canvas is built after this, so it starts from the new data.
    QVERIFY(setProject(*m_project,
                       crop(fixtureCrop.x(), fixtureCrop.y(), fixtureCrop.width(), fixtureCrop.height())
                           + QStringLiteral("<masks><enable>1</enable><maskpoly><id>{a}</id><column>0</column>"
                                            "<row>0</row><state>0</state><polygon>(150,80)(300,80)(300,180)"
                                            "(150,180)</polygon></maskpoly></masks><transform><enable>1</enable>"
                                            "<individualtransform><row>0</row><column>0</column><state>0</state>"
                                            "<offx>30</offx><offy>0</offy></individualtransform></transform>"),
                       4, 1, 1));
    QImage flat(800, 600, QImage::Format_ARGB32);
    flat.fill(QColor(100, 100, 100));
    TwImage picture(flat);
    ImageWidget canvas(m_project.get(), nullptr);
    canvas.resize(900, 700);
    canvas.imageWidth = 800;
    canvas.imageHeight = 600;
    canvas.sourceImage = &picture;
    canvas.setVisibleImage(&picture);
    Guide centre {QStringLiteral("{c}"), Guide::Vertical, 0, Guide::UnitPixels, 0, false, false};
    Guide mirrored {QStringLiteral("{m}"), Guide::Vertical, 50, Guide::UnitPixels, 1, false, false};
    if (mode == QLatin1String("crop")) {
        canvas.cropMode = true;
    } else if (mode == QLatin1String("cropposition")) {
        canvas.cropTransformMode = true;
    } else if (mode.startsWith(QLatin1String("mask"))) {
        canvas.maskMode = true;
        canvas.reloadMaskPolygons();
        // An empty list would still pass the row that samples outside the polygon, so the count is
        // checked first.
        QCOMPARE(canvas.maskPolygons().size(), 1);
        if (mode == QLatin1String("maskselected"))
            send(&canvas, QEvent::MouseButtonPress, QPoint(100, 80), Qt::LeftButton);
    } else if (mode == QLatin1String("guides")) {
        canvas.showGuides = true;
        canvas.addGuide(&centre);
        canvas.addGuide(&mirrored);
    } else if (mode == QLatin1String("offset")) {
        canvas.indTransMode = true;
        canvas.loadIndividualOffset();
        QCOMPARE(canvas.offsetX(), 30);
    }
    // grab() renders the widget with its overlays into a pixmap, without the canvas having to be
    // on screen.
    const QImage shown = canvas.grab().toImage();
    const QColor got = shown.pixelColor(at);
    const int difference = qMax(qAbs(got.red() - expected.red()),
                                qMax(qAbs(got.green() - expected.green()), qAbs(got.blue() - expected.blue())));
    if (difference > tolerance)
        shown.save(QStringLiteral("overlay-%1.png").arg(mode));
    QVERIFY2(difference <= tolerance, qPrintable(QStringLiteral("%1,%2,%3").arg(got.red()).arg(got.green()).arg(got.blue())));
}

QTEST_MAIN(TestImageWidget)
#include "tst_imagewidget.moc"
