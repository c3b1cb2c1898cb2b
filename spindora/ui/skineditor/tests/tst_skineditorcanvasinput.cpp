// The canvas under the mouse and the keys, in the editor window with its real slots: a table of
// gestures (press, moves, release with modifiers, at zoom 1 and 2) and what each leaves behind:
// the undo step pushed, an element's geometry after it and after undo, the selection and the
// current element. Also the keys, the context menu, the scroll area's press and the drag
// preview, which must never reach the model's history.
#include "CanvasTestSupport.h"
#include "SkinEditorTestSupport.h"

#include "spindora/ui/skineditor/SkinEditor2.h"

#include <QMenu>
#include <QMouseEvent>
#include <memory>

using namespace SkinEditorTest;

namespace {

// One row of the gesture table. The defaults describe a plain left-button action with the select
// tool at zoom 1, without snapping, so a row states only what differs from that. Empty strings and
// lists count as expectations too: a row that leaves selected and current unset demands that
// nothing is selected afterwards.
struct Gesture {
    const char* name;
    double zoom = 1;
    SkinEditor2::ElementTool tool = SkinEditor2::SelectTool;
    bool snapGrid = false;
    bool snapGuides = false;
    int grid = 1;
    QStringList preselected; // the first becomes current
    // The first point is the press and the last the release; what lies between is sent as moves.
    // Two points therefore make a click without a move, and a drag repeats its end point because
    // the release is an event of its own.
    QVector<QPoint> path;    // press, moves..., release (skin pixels)
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // The modifiers are held only from the first move on (Ctrl at the press selects nothing).
    bool modifiersAfterPress = false;
    QString pushed;          // the undo text; empty when nothing is pushed
    QString watched;         // the element whose geometry is checked
    QRect after;             // its absolute geometry after the gesture; null: it does not exist
    // Read only when pushed is set. A null rectangle here means that the undo must take the
    // watched element out of the model, as it does for elements that the gesture created.
    QRect afterUndo;
    // Compared as a list, so the order in which elements entered the selection matters.
    QStringList selected;
    QString current;
};

// Right and bottom edges of a are at 200 and 150, those of b at 330 and 140. The expected numbers
// in the rows are worked out from these two rectangles, so a change here means recomputing them.
const QRect aRect(100, 100, 100, 50);
const QRect bRect(300, 100, 30, 40);

// Only the pointer is kept, so the name must outlive the gesture; the callers pass string
// literals.
Gesture g(const char* name)
{
    Gesture gesture;
    gesture.name = name;
    return gesture;
}

// Builds the whole list afresh on each call. gesture_data() stores an index and gesture() looks it
// up in a second list, so the content and order must not depend on anything that changes between
// the calls.
QVector<Gesture> gestures()
{
    QVector<Gesture> list;
    // Takes the gesture by value, so a block can go on altering x after adding it and add it again
    // as a variant. A variant inherits whatever was not reassigned, including the expected
    // results.
    auto add = [&list](Gesture gesture) { list.append(gesture); };
    {
        // Nothing is preselected, so the press itself has to select a. The offset from press to
        // release is (37, 12), which takes a from (100, 100) to (137, 112).
        auto x = g("drag one element");
        x.path = {{120, 120}, {140, 125}, {157, 132}, {157, 132}};
        x.pushed = "Move Element \"a\"", x.watched = "a", x.after = QRect(137, 112, 100, 50), x.afterUndo = aRect;
        x.selected = QStringList{"a"}, x.current = "a";
        add(x);
        x.name = "drag one element at zoom 2";
        // The expected geometry stays the same because the path is in skin pixels and send() does
        // the scaling.
        x.zoom = 2;
        add(x);
    }
    {
        // The offset is (30, 10). Shift keeps the horizontal 30 and drops the vertical 10, so a
        // ends at (130, 100).
        auto x = g("drag with shift keeps the larger component");
        x.path = {{120, 120}, {150, 130}, {150, 130}};
        x.modifiers = Qt::ShiftModifier;
        x.pushed = "Move Element \"a\"", x.watched = "a", x.after = QRect(130, 100, 100, 50), x.afterUndo = aRect;
        x.selected = QStringList{"a"}, x.current = "a";
        add(x);
    }
    {
        // The press hits b, yet the selection stays whole and a stays current. The offset (10, 20)
        // takes b from (300, 100) to (310, 120).
        auto x = g("drag a multiple selection from its second element");
        x.preselected = QStringList{"a", "b"};
        x.path = {{310, 110}, {320, 130}, {320, 130}};
        x.pushed = "Move Elements", x.watched = "b", x.after = QRect(310, 120, 30, 40), x.afterUndo = bRect;
        x.selected = QStringList{"a", "b"}, x.current = "a";
        add(x);
    }
    {
        // c1 lies at (20, 20) inside c, which is (120, 320) on the skin, so the press at (110,
        // 310) hits the container only. The offset (10, 10) must give (130, 330); moving c1 both
        // with its parent and as a selected element would give (140, 340).
        auto x = g("a selected container carries its selected child once");
        x.preselected = QStringList{"c", "c1"};
        x.path = {{110, 310}, {120, 320}, {120, 320}};
        x.pushed = "Move Elements", x.watched = "c1", x.after = QRect(130, 330, 40, 20),
        x.afterUndo = QRect(120, 320, 40, 20);
        x.selected = QStringList{"c", "c1"}, x.current = "c";
        add(x);
    }
    {
        // The same press as in the drag of the multiple selection, but without a move: only then
        // does the selection shrink to the element that was hit.
        auto x = g("click on one of a multiple selection leaves only it");
        x.preselected = QStringList{"a", "b"};
        x.path = {{310, 110}, {310, 110}};
        x.watched = "b", x.after = bRect, x.afterUndo = bRect;
        x.selected = QStringList{"b"}, x.current = "b";
        add(x);
    }
    {
        // The added element does not become current; a keeps that role.
        auto x = g("ctrl click adds to the selection");
        x.preselected = QStringList{"a"};
        x.path = {{310, 110}, {310, 110}};
        x.modifiers = Qt::ControlModifier;
        x.watched = "b", x.after = bRect, x.afterUndo = bRect;
        x.selected = QStringList{"a", "b"}, x.current = "a";
        add(x);
    }
    {
        // With the current element gone from the selection, the role passes to the one that
        // remains.
        auto x = g("ctrl click on the current element removes it");
        x.preselected = QStringList{"a", "b"};
        x.path = {{120, 120}, {120, 120}};
        x.modifiers = Qt::ControlModifier;
        x.watched = "a", x.after = aRect, x.afterUndo = aRect;
        x.selected = QStringList{"b"}, x.current = "b";
        add(x);
    }
    {
        auto x = g("click on empty canvas clears the selection");
        x.preselected = QStringList{"a", "b"};
        x.path = {{500, 50}, {500, 50}};
        x.watched = "a", x.after = aRect, x.afterUndo = aRect;
        add(x);
    }
    {
        // The selection of a is lost as well: a press on a locked element acts like one on empty
        // canvas. The band that the move could open touches no other element.
        auto x = g("press on a locked element selects and drags nothing");
        x.preselected = QStringList{"a"};
        x.path = {{460, 310}, {480, 330}, {480, 330}};
        x.watched = "locked", x.after = QRect(450, 300, 50, 50), x.afterUndo = QRect(450, 300, 50, 50);
        add(x);
    }
    {
        // The band ends at x = 305 and b begins at 300, so b is covered by a few pixels only and
        // still counts. Without a modifier the earlier selection of c is replaced.
        auto x = g("rubber band selects what it touches");
        x.preselected = QStringList{"c"};
        x.path = {{90, 90}, {200, 120}, {305, 160}, {305, 160}};
        x.watched = "a", x.after = aRect, x.afterUndo = aRect;
        x.selected = QStringList{"a", "b"}, x.current = "a";
        add(x);
        x.name = "rubber band at zoom 2";
        x.zoom = 2;
        add(x);
    }
    {
        // The band covers only part of a. The elements it finds go behind those already selected,
        // hence b before a, and b stays current.
        auto x = g("rubber band with ctrl adds to the selection");
        x.preselected = QStringList{"b"};
        x.path = {{90, 90}, {150, 130}, {150, 130}};
        x.modifiers = Qt::ControlModifier;
        x.watched = "a", x.after = aRect, x.afterUndo = aRect;
        x.selected = QStringList{"b", "a"}, x.current = "b";
        add(x);
    }
    {
        // The band encloses the locked element completely, so only the lock can keep it out of the
        // selection.
        auto x = g("rubber band skips locked elements");
        x.path = {{440, 290}, {510, 360}, {510, 360}};
        x.watched = "locked", x.after = QRect(450, 300, 50, 50), x.afterUndo = QRect(450, 300, 50, 50);
        add(x);
    }
    {
        // The container takes the union of the touched elements, not the band: a and b together
        // span x from 100 to 330 and y from 100 to 150, which gives 230 x 50.
        auto x = g("container tool groups what the band touches");
        x.tool = SkinEditor2::ContainerTool;
        x.path = {{90, 90}, {335, 160}, {335, 160}};
        x.pushed = "Create Container", x.watched = "Container 1", x.after = QRect(100, 100, 230, 50);
        x.selected = QStringList{"a", "b", "Container 1"}, x.current = "Container 1";
        add(x);
    }
    {
        // The offset of 193 would put the left edge of a at 293. The left edge of b and the right
        // edge of c are both at 300, near enough to pull it there. Guide snapping is off in this
        // row, and holding ctrl turns it on for the drag.
        auto x = g("guides snap with ctrl");
        x.path = {{120, 120}, {313, 120}, {313, 120}};
        x.modifiers = Qt::ControlModifier;
        x.modifiersAfterPress = true;
        x.pushed = "Move Element \"a\"", x.watched = "a", x.after = QRect(300, 100, 100, 50), x.afterUndo = aRect;
        x.selected = QStringList{"a"}, x.current = "a";
        add(x);
        // The same path without snapping, so a stays at the plain 293. The next variant expects
        // the same result by the opposite route: guides on, and ctrl held to suspend them.
        x.name = "guides switched off do not snap";
        x.modifiers = Qt::NoModifier;
        x.after = QRect(293, 100, 100, 50);
        add(x);
        x.name = "ctrl turns guides switched on off";
        x.snapGuides = true;
        x.modifiers = Qt::ControlModifier;
        add(x);
    }
    {
        // The offset (23, 14) leads to (123, 114), which the grid of 10 brings to (120, 110).
        // Since a starts on a grid point, these rows give the same result whether the position or
        // the offset is rounded.
        auto x = g("grid snaps the drag");
        x.snapGrid = true, x.grid = 10;
        x.path = {{120, 120}, {143, 134}, {143, 134}};
        x.pushed = "Move Element \"a\"", x.watched = "a", x.after = QRect(120, 110, 100, 50), x.afterUndo = aRect;
        x.selected = QStringList{"a"}, x.current = "a";
        add(x);
        x.name = "grid rounds half-way up as the model does";
        // The offset (25, 15) leads to (125, 115), half-way between grid points on both axes, and
        // both go up: (130, 120).
        x.path = {{120, 120}, {145, 135}, {145, 135}};
        x.after = QRect(130, 120, 100, 50);
        add(x);
    }
    // A press on one of the eight handles of a, the point it is dragged to and the rectangle that
    // must result.
    struct HandleCase {
        const char* name;
        QPoint press;
        QPoint to;
        Qt::KeyboardModifiers modifiers;
        QRect after;
    };
    // Side handles ignore the movement along their edge: "resize by top" moves by (20, 10) and
    // only the height changes. With shift the 2:1 shape of a is kept and here the smaller,
    // vertical movement decides: top left by (30, 5) gives a height of 45 and a width of 90. The
    // last two rows check the smallest width of 10, with the opposite edge staying put: the left
    // handle dragged to 250 stops at 190, since the right edge is at 200.
    const HandleCase handles[] = {
        {"resize by top left", {100, 100}, {120, 110}, Qt::NoModifier, {120, 110, 80, 40}},
        {"resize by top", {150, 100}, {170, 110}, Qt::NoModifier, {100, 110, 100, 40}},
        {"resize by top right", {200, 100}, {220, 110}, Qt::NoModifier, {100, 110, 120, 40}},
        {"resize by left", {100, 125}, {120, 135}, Qt::NoModifier, {120, 100, 80, 50}},
        {"resize by right", {200, 125}, {220, 135}, Qt::NoModifier, {100, 100, 120, 50}},
        {"resize by bottom left", {100, 150}, {120, 160}, Qt::NoModifier, {120, 100, 80, 60}},
        {"resize by bottom", {150, 150}, {170, 160}, Qt::NoModifier, {100, 100, 100, 60}},
        {"resize by bottom right", {200, 150}, {220, 160}, Qt::NoModifier, {100, 100, 120, 60}},
        {"resize by top left with shift", {100, 100}, {130, 105}, Qt::ShiftModifier, {110, 105, 90, 45}},
        {"resize by top right with shift", {200, 100}, {230, 95}, Qt::ShiftModifier, {100, 95, 110, 55}},
        {"resize by bottom left with shift", {100, 150}, {70, 155}, Qt::ShiftModifier, {90, 100, 110, 55}},
        {"resize by bottom right with shift", {200, 150}, {230, 155}, Qt::ShiftModifier, {100, 100, 110, 55}},
        {"right handle far left leaves 10", {200, 125}, {0, 125}, Qt::NoModifier, {100, 100, 10, 50}},
        {"left handle past the right stops at 10", {100, 125}, {250, 125}, Qt::NoModifier, {190, 100, 10, 50}},
    };
    for (const HandleCase& handle : handles) {
        auto x = g(handle.name);
        // The handles belong to the current element, so a has to be current before the press;
        // otherwise the same press would not start a resize.
        x.preselected = QStringList{"a"};
        x.path = {handle.press, handle.to, handle.to};
        x.modifiers = handle.modifiers;
        x.pushed = "Resize Element \"a\"", x.watched = "a", x.after = handle.after, x.afterUndo = aRect;
        x.selected = QStringList{"a"}, x.current = "a";
        add(x);
    }
    {
        auto x = g("resize at zoom 2");
        x.zoom = 2;
        x.preselected = QStringList{"a"};
        x.path = {{200, 150}, {220, 160}, {220, 160}};
        x.pushed = "Resize Element \"a\"", x.watched = "a", x.after = QRect(100, 100, 120, 60), x.afterUndo = aRect;
        x.selected = QStringList{"a"}, x.current = "a";
        add(x);
    }
    {
        // A click gives no size, so the default is used with the press point as top left.
        // afterUndo stays null in the rows of the drawing tools: undo has to remove the new
        // element.
        auto x = g("rectangle tool click makes 100 x 20");
        x.tool = SkinEditor2::RectangleTool;
        x.path = {{50, 60}, {50, 60}};
        x.pushed = "Create Rectangle", x.watched = "Rectangle 1", x.after = QRect(50, 60, 100, 20);
        x.selected = QStringList{"Rectangle 1"}, x.current = "Rectangle 1";
        add(x);
    }
    {
        // Both end points count as part of the band: 359 - 60 + 1 = 300 for the height. The width
        // would be only 3 and is replaced by the default 100, so each dimension is judged
        // separately.
        auto x = g("thin rectangle band keeps the default width");
        x.tool = SkinEditor2::RectangleTool;
        x.path = {{50, 60}, {52, 359}, {52, 359}};
        x.pushed = "Create Rectangle", x.watched = "Rectangle 1", x.after = QRect(50, 60, 100, 300);
        x.selected = QStringList{"Rectangle 1"}, x.current = "Rectangle 1";
        add(x);
    }
    {
        // Again inclusive: 400 to 479 is 80 wide and 20 to 59 is 40 high.
        auto x = g("text tool band");
        x.tool = SkinEditor2::TextTool;
        x.zoom = 2;
        x.path = {{400, 20}, {479, 59}, {479, 59}};
        x.pushed = "Create Text Element", x.watched = "Text 1", x.after = QRect(400, 20, 80, 40);
        x.selected = QStringList{"Text 1"}, x.current = "Text 1";
        add(x);
    }
    {
        // The press point is rounded to the grid, (53, 66) to (50, 70), while the default size of
        // 5 x 5 is not.
        auto x = g("hotspot tool click on the grid");
        x.tool = SkinEditor2::HotspotTool;
        x.snapGrid = true, x.grid = 10;
        x.path = {{53, 66}, {53, 66}};
        x.pushed = "Create Hotspot Template", x.watched = "Hotspot 1", x.after = QRect(50, 70, 5, 5);
        x.selected = QStringList{"Hotspot 1"}, x.current = "Hotspot 1";
        add(x);
    }
    return list;
}

} // namespace

class TestSkinEditorCanvasInput : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void gesture_data();
    void gesture();
    void dragPreviewLeavesNoTrace();
    void keys_data();
    void keys();
    void contextMenu();
    void pressBesideCanvasDeselects();
    void hoverCursorOverHandles();

private:
    // Returns null when the id is not in the model; the tests use that to check that an element
    // has been removed.
    SkinElement* element(const QString& id) const { return m_model->rootElement()->findDescendant(id, false); }
    void send(QEvent::Type type, const QPoint& skinPoint, Qt::KeyboardModifiers modifiers);
    QStringList selectedIds() const;

    // Created before the window and released after it, so it is in place for the window's whole
    // life.
    std::unique_ptr<PromptRecorder> m_prompts;
    // Owned by the test and deleted in cleanup(). The three pointers below are obtained from this
    // window and are stale once it is gone; init() sets them anew.
    DialogSkin2* m_window = nullptr;
    SkinModel2* m_model = nullptr;
    SkinEditor2* m_canvas = nullptr;
    QUndoStack* m_stack = nullptr;
};

// Qt Test runs this before every test function and every data row, so a row never sees the
// elements, selection or undo steps of another.
void TestSkinEditorCanvasInput::init()
{
    // Must come before the window is built, so that settings stored by an earlier row cannot
    // influence it.
    QSettings().clear();
    m_prompts = std::make_unique<PromptRecorder>();
    m_window = new DialogSkin2;
    m_model = m_window->model();
    m_canvas = m_window->canvas();
    m_stack = m_window->undoStack();
    SkinElement* root = m_model->rootElement();
    // The elements are put straight into the model, past the undo stack: the tests count on a
    // stack that is empty at the start.
    auto* a = SkinTest::addElement<SkinElementRectangle>(*m_model, root, QStringLiteral("a"));
    a->setX(aRect.x()), a->setY(aRect.y()), a->setWidth(aRect.width()), a->setHeight(aRect.height());
    auto* b = SkinTest::addElement<SkinElementRectangle>(*m_model, root, QStringLiteral("b"));
    b->setX(bRect.x()), b->setY(bRect.y()), b->setWidth(bRect.width()), b->setHeight(bRect.height());
    auto* c = SkinTest::addElement<SkinElementContainer>(*m_model, root, QStringLiteral("c"));
    c->setX(100), c->setY(300), c->setWidth(200), c->setHeight(100);
    auto* c1 = SkinTest::addElement<SkinElementRectangle>(*m_model, c, QStringLiteral("c1"));
    // Relative to the container: on the skin c1 is at (120, 320).
    c1->setX(20), c1->setY(20), c1->setWidth(40), c1->setHeight(20);
    auto* locked = SkinTest::addElement<SkinElementRectangle>(*m_model, root, QStringLiteral("locked"));
    locked->setX(450), locked->setY(300), locked->setWidth(50), locked->setHeight(50);
    locked->setGuiLock(true);
    // Announces the finished layout once, after the direct changes above.
    emit m_model->changed();
}

void TestSkinEditorCanvasInput::cleanup()
{
    // The window goes first, while the prompt recorder still exists.
    delete m_window;
    m_prompts.reset();
}

// Sends one left-button event directly to the canvas. The call is synchronous, so the effect can
// be checked on the next line without running an event loop.
void TestSkinEditorCanvasInput::send(QEvent::Type type, const QPoint& skinPoint, Qt::KeyboardModifiers modifiers)
{
    // From skin to widget pixels: at zoom 2 the point (157, 132) becomes (314, 264). The zoom must
    // therefore be set before the first event of a gesture.
    const QPointF at(skinPoint.x() * m_canvas->zoom, skinPoint.y() * m_canvas->zoom);
    // Qt's convention: a move names no causing button but lists the left one as held, while a
    // release names the button and no longer lists it.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, m_canvas->mapToGlobal(at.toPoint()), button, held, modifiers);
    QCoreApplication::sendEvent(m_canvas, &event);
}

QStringList TestSkinEditorCanvasInput::selectedIds() const
{
    QStringList ids;
    for (SkinElement* each : qAsConst(m_model->selectedElements))
        ids << each->id();
    return ids;
}

// The table carries only the index, so Gesture needs no registration as a metatype; the name
// labels the row in the test output.
void TestSkinEditorCanvasInput::gesture_data()
{
    QTest::addColumn<int>("index");
    const QVector<Gesture> list = gestures();
    for (int i = 0; i < list.size(); ++i)
        QTest::newRow(list.at(i).name) << i;
}

void TestSkinEditorCanvasInput::gesture()
{
    QFETCH(int, index);
    const Gesture row = gestures().at(index);
    // Set even for rows without grid snapping, with their default of 1.
    m_model->setGrid(row.grid);
    emit m_model->changed();
    m_canvas->setZoom(row.zoom);
    // The tool as the user picks it, so that the window can give the select tool back.
    static const QMap<int, QString> toolTexts = {
        {SkinEditor2::ContainerTool, "C&ontainer"}, {SkinEditor2::RectangleTool, "&Rectangle"},
        {SkinEditor2::TextTool, "&Text"},           {SkinEditor2::HotspotTool, "&Hotspot"}};
    if (row.tool != SkinEditor2::SelectTool)
        findAction(m_window, toolTexts.value(row.tool))->trigger();
    // Makes sure the action has reached the canvas before the gesture relies on it.
    QCOMPARE(int(m_canvas->tool), int(row.tool));
    m_canvas->snapToGrid = row.snapGrid;
    m_canvas->snapToGuides = row.snapGuides;
    // init() leaves no current element, so the first id takes that role and the later ones only
    // join the selection.
    for (const QString& id : row.preselected) {
        if (!m_model->currentElement)
            m_model->setCurrentElement(element(id));
        m_model->addToSelection(element(id));
    }

    send(QEvent::MouseButtonPress, row.path.first(), row.modifiersAfterPress ? Qt::NoModifier : row.modifiers);
    // Skips the press and the release; with a path of two points the loop does not run and the
    // gesture stays a click.
    for (int i = 1; i < row.path.size() - 1; ++i)
        send(QEvent::MouseMove, row.path.at(i), row.modifiers);
    send(QEvent::MouseButtonRelease, row.path.last(), row.modifiers);

    // The release must end whatever mode the press began, or the next mouse event would continue
    // it.
    QVERIFY(!m_canvas->moving && !m_canvas->resizing && !m_canvas->rubberBandActive);
    QVERIFY(m_canvas->guideLines.isEmpty());
    QCOMPARE(m_stack->count(), row.pushed.isEmpty() ? 0 : 1);
    if (!row.pushed.isEmpty())
        QCOMPARE(m_stack->text(0), row.pushed);
    QCOMPARE(selectedIds(), row.selected);
    QCOMPARE(m_model->currentElement ? m_model->currentElement->id() : QString(), row.current);
    SkinElement* watched = element(row.watched);
    QVERIFY2(watched, qPrintable(row.watched));
    // Absolute skin coordinates, also for a child such as c1.
    QCOMPARE(watched->boundingRect(), row.after);
    // A drawing tool gives the canvas back to selecting.
    QCOMPARE(int(m_canvas->tool), int(SkinEditor2::SelectTool));
    if (row.pushed.isEmpty())
        return;
    // Created elements must be gone after this, others back at their old geometry.
    m_stack->undo();
    if (row.afterUndo.isNull())
        QVERIFY(!element(row.watched));
    else
        QCOMPARE(watched->boundingRect(), row.afterUndo);
    // Reads through the pointer fetched before the undo, so it relies on the undone element
    // staying alive and the redo bringing back that same object.
    m_stack->redo();
    QCOMPARE(watched->boundingRect(), row.after);
}

void TestSkinEditorCanvasInput::dragPreviewLeavesNoTrace()
{
    // During the drag the element follows the mouse, without changed() and without a step.
    QSignalSpy changes(m_model, &SkinModel2::changed);
    m_model->setCurrentElement(element("a"));
    m_model->addToSelection(element("a"));
    send(QEvent::MouseButtonPress, {120, 120}, Qt::NoModifier);
    // Selecting on the press may emit changed(); only what the moves emit is of interest.
    changes.clear();
    send(QEvent::MouseMove, {150, 140}, Qt::NoModifier);
    QCOMPARE(element("a")->boundingRect(), QRect(130, 120, 100, 50));
    // The offset is counted from the press, not from the previous move: (5, 1) gives (105, 101),
    // although the preview was at (130, 120).
    send(QEvent::MouseMove, {125, 121}, Qt::NoModifier);
    QCOMPARE(element("a")->boundingRect(), QRect(105, 101, 100, 50));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(m_stack->count(), 0);
    // The release puts the preview back before the window's command moves it for good: one
    // undo gives back the place of the press.
    send(QEvent::MouseButtonRelease, {125, 121}, Qt::NoModifier);
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(element("a")->boundingRect(), QRect(105, 101, 100, 50));
    m_stack->undo();
    QCOMPARE(element("a")->boundingRect(), aRect);

    // A resize preview likewise.
    m_model->setCurrentElement(element("a"));
    // The bottom right corner of a, hence its resize handle. The offset (60, 20) turns 100 x 50
    // into 160 x 70.
    send(QEvent::MouseButtonPress, {200, 150}, Qt::NoModifier);
    send(QEvent::MouseMove, {260, 170}, Qt::NoModifier);
    QCOMPARE(element("a")->boundingRect(), QRect(100, 100, 160, 70));
    send(QEvent::MouseButtonRelease, {260, 170}, Qt::NoModifier);
    // Still one step: pushing the resize discards the undone move, as QUndoStack does with steps
    // that could have been redone.
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(m_stack->text(0), QStringLiteral("Resize Element \"a\""));
    m_stack->undo();
    QCOMPARE(element("a")->boundingRect(), aRect);
}

// An arrow key moves by 1 pixel, with shift by 10. The null point in the last two rows is what
// makes keys() expect a deletion instead of a move.
void TestSkinEditorCanvasInput::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("move");
    QTest::newRow("left") << int(Qt::Key_Left) << int(Qt::NoModifier) << QPoint(-1, 0);
    QTest::newRow("shift right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << QPoint(10, 0);
    QTest::newRow("up") << int(Qt::Key_Up) << int(Qt::NoModifier) << QPoint(0, -1);
    QTest::newRow("shift down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << QPoint(0, 10);
    QTest::newRow("delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << QPoint();
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << QPoint();
}

void TestSkinEditorCanvasInput::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QPoint, move);
    QSignalSpy moves(m_canvas, &SkinEditor2::signalMoveSelectedElements);
    QSignalSpy deletes(m_canvas, &SkinEditor2::signalDeleteSelectedElements);
    // Also with nothing selected the canvas asks; the window decides.
    QKeyEvent bare(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    // Sent before anything is selected: the signal counts as the first of the two expected below,
    // and the stack must stay empty.
    QCoreApplication::sendEvent(m_canvas, &bare);
    QCOMPARE(m_stack->count(), 0);

    m_model->setCurrentElement(element("b"));
    m_model->addToSelection(element("b"));
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCoreApplication::sendEvent(m_canvas, &event);
    if (move.isNull()) {
        QCOMPARE(deletes.count(), 2);
        QVERIFY(!element("b"));
        QCOMPARE(m_stack->text(0), QStringLiteral("Delete Element \"b\""));
    } else {
        QCOMPARE(moves.count(), 2);
        // The arguments of the press with nothing selected; the request is computed from the key
        // alone.
        QCOMPARE(moves.first().at(0).toInt(), move.x());
        QCOMPARE(moves.first().at(1).toInt(), move.y());
        QCOMPARE(element("b")->absolutePosition(), bRect.topLeft() + move);
    }
}

void TestSkinEditorCanvasInput::contextMenu()
{
    // Without a selection there is no menu at all, and null is returned.
    QVERIFY(!m_canvas->createContextMenu());
    const QStringList ids = {"a", "b", "c1"};
    for (int count = 1; count <= 3; ++count) {
        // The selection grows by one element per round. No current element is set, so the menu has
        // to depend on the selection alone. The last one, c1, has another parent than a and b.
        m_model->addToSelection(element(ids.at(count - 1)));
        // The caller owns the menu, so each round frees its own.
        std::unique_ptr<QMenu> menu(m_canvas->createContextMenu());
        QVERIFY(menu);
        QStringList texts;
        QMenu* align = nullptr;
        QMenu* distribute = nullptr;
        for (QAction* action : menu->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->text() == QStringLiteral("Align Elements"))
                align = action->menu();
            if (action->text() == QStringLiteral("Distribute Elements"))
                distribute = action->menu();
        }
        // The entries stay the same for one, two or three elements; only the two submenus change
        // their enabled state.
        QCOMPARE(texts, QStringList({"Cut", "Copy", "-", "Lock in Editor", "-", "Align Elements",
                                     "Distribute Elements"}));
        QVERIFY(align && distribute);
        // Two groups of three with a separator at index 3 between them.
        QCOMPARE(align->actions().size(), 7);
        QCOMPARE(align->actions().at(0)->text(), QStringLiteral("Top Edges"));
        QVERIFY(align->actions().at(3)->isSeparator());
        // Aligning needs a second element to align with; distributing needs at least three.
        QCOMPARE(align->isEnabled(), count >= 2);
        QCOMPARE(distribute->isEnabled(), count >= 3);
    }
}

void TestSkinEditorCanvasInput::pressBesideCanvasDeselects()
{
    m_model->setCurrentElement(element("a"));
    m_model->addToSelection(element("a"));
    // The canvas sits in the viewport and the viewport in the scroll area, so the grandparent is
    // wanted. The cast gives null if that nesting changes.
    auto* area = qobject_cast<EditorScrollArea*>(m_canvas->parentWidget()->parentWidget());
    QVERIFY(area);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Beside the canvas the press lands on the viewport, which hands it to the area.
    QCoreApplication::sendEvent(area->viewport(), &press);
    QVERIFY(m_model->selectedElements.isEmpty());
    QVERIFY(!m_model->currentElement);
}

void TestSkinEditorCanvasInput::hoverCursorOverHandles()
{
    m_model->setCurrentElement(element("a"));
    m_model->addToSelection(element("a"));
    // Points around a, whose corners are (100, 100) and (200, 150). The handles reach outwards:
    // (205, 155), 5 pixels outside the corner, shows the resize cursor, while (195, 145), 5 pixels
    // inside, shows the arrow. The points are sent unscaled and so hold at zoom 1.
    const struct {
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {{{98, 97}, Qt::SizeFDiagCursor},  {{150, 95}, Qt::SizeVerCursor}, {{205, 98}, Qt::SizeBDiagCursor},
                 {{203, 125}, Qt::SizeHorCursor},  {{150, 125}, Qt::ArrowCursor}, {{195, 145}, Qt::ArrowCursor},
                 {{205, 155}, Qt::SizeFDiagCursor}, {{300, 300}, Qt::ArrowCursor}};
    for (const auto& each : cases) {
        // A shape that none of the cases expects, so the arrow too must have been set by the
        // canvas.
        m_canvas->setCursor(Qt::CrossCursor);
        // Built by hand because send() reports the left button as held during a move, which would
        // not be hovering.
        QMouseEvent event(QEvent::MouseMove, QPointF(each.at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_canvas, &event);
        QCOMPARE(m_canvas->cursor().shape(), each.shape);
    }
    // A locked current element has no handles: the cursor is left as it is.
    element("a")->setGuiLock(true);
    m_canvas->setCursor(Qt::CrossCursor);
    // The same point that gave the diagonal cursor above while a was unlocked.
    QMouseEvent event(QEvent::MouseMove, QPointF(98, 97), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_canvas, &event);
    QCOMPARE(m_canvas->cursor().shape(), Qt::CrossCursor);
}

// The moc output has to be included below because the Q_OBJECT class is declared in this source
// file and not in a header.
SKINEDITOR_TEST_MAIN(TestSkinEditorCanvasInput)
#include "tst_skineditorcanvasinput.moc"
