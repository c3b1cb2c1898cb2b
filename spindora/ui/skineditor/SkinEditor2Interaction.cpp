// The canvas's mouse and keys: hit test, handles, grid and guide snapping, the press, move and
// release of selecting, dragging, resizing and drawing, the hover cursor and the arrow and delete
// keys.
#include "spindora/ui/skineditor/SkinEditor2.h"

#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/ui/skineditor/SkinModel2.h"
#include "spindora/ui/skineditor/TextBoxEdit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQueue>

#include <algorithm>
#include <cstdlib>

namespace {

// Handles and guides pull within this distance; guides are shown within twice of it.
constexpr int snapDistance = 10;
constexpr int guideDistance = 20;
// The smallest side a handle leaves.
constexpr int minimumSide = 10;
// An edge handle moves one coordinate; the other is put out of reach of every guide and grid line.
constexpr int outOfReach = 10000;

// The comparison is strict: a distance of 9 counts as near, 10 does not.
bool near(int a, int b)
{
    return std::abs(a - b) < snapDistance;
}

// The cast yields null for a null element as well, so null simply counts as not resizable.
bool isResizable(const SkinElement* element)
{
    return dynamic_cast<const SkinElementResizable*>(element) != nullptr;
}

// The skin model's rounding: a remainder below half the grid rounds down, else up; negative
// positions (whose remainder is negative) move towards zero.
int snapValue(int value, int grid)
{
    // A grid of 0 or 1 means no snapping; leaving here also keeps the remainder below from
    // dividing by zero.
    if (grid <= 1)
        return value;
    // With a grid of 10, 14 has the remainder 4 and goes to 10, while 15 has 5 and goes to 20. -7
    // has the remainder -7, which is below half, and goes to 0.
    const int rest = value % grid;
    return rest < grid / 2 ? value - rest : value + grid - rest;
}

// These tools take the area of a rubber band drawn between press and release, so the press starts
// a band for them.
bool isCreateRectangleTool(SkinEditor2::ElementTool tool)
{
    return tool == SkinEditor2::RectangleTool || tool == SkinEditor2::TextTool ||
           tool == SkinEditor2::ContainerTool || tool == SkinEditor2::SwfTool || tool == SkinEditor2::ExternalTool;
}

// These tools start nothing on press; the release places the element at its own point and sends a
// size of 0 by 0.
bool isCreatePointTool(SkinEditor2::ElementTool tool)
{
    return tool == SkinEditor2::ImageTool || tool == SkinEditor2::ButtonTool || tool == SkinEditor2::SvgTool ||
           tool == SkinEditor2::HotspotTool;
}

// NoHandle ends in the default arrow, so the result of handleAt can be passed in unchecked.
Qt::CursorShape handleCursor(SkinEditor2::ResizeHandle handle)
{
    switch (handle) {
    case SkinEditor2::TopLeft:
    case SkinEditor2::BottomRight:
        return Qt::SizeFDiagCursor;
    case SkinEditor2::TopRight:
    case SkinEditor2::BottomLeft:
        return Qt::SizeBDiagCursor;
    case SkinEditor2::Left:
    case SkinEditor2::Right:
        return Qt::SizeHorCursor;
    case SkinEditor2::Top:
    case SkinEditor2::Bottom:
        return Qt::SizeVerCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

// --- Geometry helpers ----------------------------------------------------------------------------

QPoint SkinEditor2::toSkin(const QPoint& widgetPoint) const
{
    // The conversion cuts towards zero, so at zoom 2 a widget x of -1 becomes 0, where dropPoint
    // would give -1.
    return QPoint(int(widgetPoint.x() / zoom), int(widgetPoint.y() / zoom));
}

// Ctrl inverts the grid switch for as long as it is held: the point snaps when exactly one of the
// two is on.
QPoint SkinEditor2::gridSnapped(const QPoint& point, bool ctrl) const
{
    if (snapToGrid == ctrl)
        return point;
    return QPoint(snapValue(point.x(), effectiveGrid()), snapValue(point.y(), effectiveGrid()));
}

// Pulls a point to the edges and centre lines of the other elements and of the canvas, and refills
// the guides to be shown on the way. Ctrl inverts the switch as it does for the grid. Both axes
// are judged separately, and distances are measured from the given point, not from a result
// already pulled.
QPoint SkinEditor2::guideSnapped(const QPoint& point, bool ctrl)
{
    QPoint result = point;
    guideLines.clear();
    if (snapToGuides == ctrl)
        return result;
    const int x = point.x();
    const int y = point.y();
    QQueue<SkinElement*> queue;
    queue.enqueue(m_model->rootElement());
    // Breadth first over the whole tree. Children are queued before the element itself is judged,
    // so a skipped element, the root among them, still has its descendants visited.
    while (!queue.isEmpty()) {
        SkinElement* element = queue.dequeue();
        for (SkinElement* child : element->children())
            queue.enqueue(child);
        // The selection and everything beneath it take part in the drag, so they cannot serve as
        // fixed lines for it; a dragged element would otherwise snap to itself.
        if (element == m_model->rootElement() || m_model->selectedElements.contains(element) ||
            m_model->hasSelectedAncestor(element))
            continue;
        const int ax = element->absoluteX();
        const int ay = element->absoluteY();
        const int w = element->width();
        const int h = element->height();
        // Later lines win, both for the guide an element shows and for the result.
        const struct {
            int line;
            int given;
            GuideKind kind;
            bool horizontal;
        } lines[] = {
            {ax, x, LeftEdge, true},    {ax + w / 2, x, CentreX, true}, {ax + w, x, RightEdge, true},
            {ay, y, TopEdge, false},    {ay + h / 2, y, CentreY, false}, {ay + h, y, BottomEdge, false},
        };
        // For an element at x 100 with width 50 the lines are 100, 125 and 150. A given x of 108
        // is 8 from the left edge and is pulled to 100, but it is also 17 from the centre, so the
        // guide shown becomes CentreX. Showing and pulling are therefore separate decisions.
        for (const auto& line : lines) {
            const int distance = std::abs(line.line - line.given);
            if (distance < guideDistance)
                guideLines.insert(element, line.kind);
            if (distance < snapDistance) {
                if (line.horizontal)
                    result.setX(line.line);
                else
                    result.setY(line.line);
            }
        }
    }
    // The canvas centre comes after all the elements and so overrides any line of theirs on the
    // same axis.
    const int centreX = canvasWidth / 2;
    const int centreY = canvasHeight / 2;
    showVerticalCentreGuide = std::abs(x - centreX) < guideDistance;
    if (std::abs(x - centreX) < snapDistance)
        result.setX(centreX);
    showHorizontalCentreGuide = std::abs(y - centreY) < guideDistance;
    if (std::abs(y - centreY) < snapDistance)
        result.setY(centreY);
    return result;
}

// Guides go before the grid. If a guide moves the point on just one axis, the grid is left out for
// both: (103, 47) with a guide at x 100 gives (100, 47), and the y stays off the grid. The call
// also refreshes the guides to be drawn.
QPoint SkinEditor2::dragSnapped(const QPoint& target, bool ctrl)
{
    const QPoint guided = guideSnapped(target, ctrl);
    return guided == target ? gridSnapped(target, ctrl) : guided;
}

// The root stands for the empty canvas, so hitting it is reported as null.
SkinElement* SkinEditor2::elementAt(const QPoint& point) const
{
    SkinElement* hit = m_model->rootElement()->elementAt(point.x(), point.y(), true);
    return hit == m_model->rootElement() ? nullptr : hit;
}

// Accepts null and answers false. Visibility is not tested here; selectByRubberBand, which walks
// the tree itself, tests it separately.
bool SkinEditor2::isSelectable(const SkinElement* element) const
{
    return element && element != m_model->rootElement() && !element->guiLock() &&
           !m_model->isAncestorLocked(element);
}

bool SkinEditor2::hasHandles(const SkinElement* element) const
{
    return tool == SelectTool && isResizable(element) && isSelectable(element);
}

// Finds the handle at a point from the element's rectangle alone. Handles lie on the border and up
// to 9 skin pixels outside it: for an element at x 100 with width 50, the left edge is caught from
// 91 to 100 and the right edge from 150 to 159, at a height between the top and bottom edges.
SkinEditor2::ResizeHandle SkinEditor2::handleAt(const SkinElement* element, const QPoint& point)
{
    const int ax = element->absoluteX();
    const int ay = element->absoluteY();
    const int w = element->width();
    const int h = element->height();
    const int x = point.x();
    const int y = point.y();
    // The strict inside belongs to dragging. Without this early return, a small element would be
    // covered by its handles and could not be moved.
    if (ax < x && x < ax + w && ay < y && y < ay + h)
        return NoHandle;
    const bool insideX = ax < x && x < ax + w;
    const bool insideY = ay < y && y < ay + h;
    // Corners are tested before edges. On an element so small that several corners are near, the
    // first match in this order wins.
    if (near(x, ax) && near(y, ay))
        return TopLeft;
    if (near(x, ax + w) && near(y, ay))
        return TopRight;
    if (near(x, ax) && near(y, ay + h))
        return BottomLeft;
    if (near(x, ax + w) && near(y, ay + h))
        return BottomRight;
    if (near(x, ax) && insideY)
        return Left;
    if (near(x, ax + w) && insideY)
        return Right;
    if (near(y, ay) && insideX)
        return Top;
    if (near(y, ay + h) && insideX)
        return Bottom;
    return NoHandle;
}

// --- Press ---------------------------------------------------------------------------------------

void SkinEditor2::mousePressEvent(QMouseEvent* event)
{
    // The press decides which one of three modes the following moves run in: rubber band, resizing
    // or moving. Later events read pressPosition as their origin, so it is set before any return.
    const QPoint point = toSkin(event->pos());
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    pressPosition = point;
    rubberBand = QRect(QPoint(0, 0), QPoint(-1, -1));
    if (event->button() == Qt::RightButton)
        return;

    if (tool == SelectTool || isCreateRectangleTool(tool)) {
        // The start snaps to the grid as switched, Ctrl not inverting it here.
        const QPoint start = snapToGrid ? gridSnapped(point, false) : point;
        // A rectangle whose last point lies one before its first has width and height 0. The
        // release recognises a click by this, as long as no move has given the band a size.
        rubberBand = QRect(start, start - QPoint(1, 1));
        rubberBandActive = true;
    }
    if (tool != SelectTool)
        return;

    // Handles of the current element go before the hit test: they lie outside its area, where the
    // point may well be over another element.
    SkinElement* current = m_model->currentElement;
    if (current && hasHandles(current)) {
        const ResizeHandle handle = handleAt(current, point);
        if (handle != NoHandle) {
            // Zeroed so that a release without any move reports no change instead of the deltas of
            // the previous resize.
            resizeDelta = QRect(0, 0, 0, 0);
            resizeHandle = handle;
            resizing = true;
            rubberBandActive = false;
            // The rectangles at press time are the base for every resize step and for taking the
            // preview back on release. They are taken for the whole selection, since all its
            // resizable elements follow the handle.
            pressRects.clear();
            for (SkinElement* element : qAsConst(m_model->selectedElements)) {
                pressRects.insert(element, QRect(element->absoluteX(), element->absoluteY(), element->width(),
                                                 element->height()));
            }
            return;
        }
        resizing = false;
    }

    SkinElement* element = elementAt(point);
    // Over empty canvas, over a locked element or with Ctrl held, the rubber band started above
    // stays active. If it is not moved, the release treats it as a click.
    if (!isSelectable(element) || ctrl)
        return;
    lastMoveDelta = QPoint(0, 0);
    moving = true;
    rubberBandActive = false;
    // A press on something already selected keeps the selection, so that several elements can be
    // dragged together. If the mouse does not move, the click on release narrows the selection to
    // the one element.
    if (m_model->selectedElements.contains(element) || m_model->hasSelectedAncestor(element))
        return;
    m_model->selectedElements.clear();
    m_model->setCurrentElement(element);
    m_model->addToSelection(element);
    // Remembered so that a Ctrl click ending this same press does not take out again what the
    // press has just selected.
    pressSelectedElement = element;
}

// --- Move ----------------------------------------------------------------------------------------

void SkinEditor2::moveSelectionBy(const QPoint& delta)
{
    if (delta.isNull())
        return;
    for (SkinElement* element : qAsConst(m_model->selectedElements)) {
        // Such an element travels with its ancestor; moving it here too would shift it twice.
        if (m_model->hasSelectedAncestor(element))
            continue;
        element->setAbsoluteX(element->absoluteX() + delta.x(), false);
        element->setAbsoluteY(element->absoluteY() + delta.y(), false);
    }
}

// Turns the mouse movement into the snapped movement of the selection. It needs a current element,
// and the selection must stand at its press positions, because the snapping starts from where the
// current element is now. With that element at (103, 40), a mouse movement of (12, 5) and just a
// grid of 10 active, the target (115, 45) snaps to (120, 50) and the result is (17, 10).
QPoint SkinEditor2::dragDelta(const QPoint& point, Qt::KeyboardModifiers modifiers)
{
    QPoint delta = point - pressPosition;
    if (modifiers & Qt::ShiftModifier) {
        // Shift keeps the longer direction: (12, 5) becomes (12, 0). On a tie the vertical one
        // stays.
        if (std::abs(delta.x()) <= std::abs(delta.y()))
            delta.setX(0);
        else
            delta.setY(0);
    }
    const QPoint position = m_model->currentElement->absolutePosition();
    return dragSnapped(position + delta, modifiers & Qt::ControlModifier) - position;
}

// Runs on each move of the band. Without Ctrl the selection is built anew, so elements the band
// has left drop out; with Ctrl it only grows. Touching the band is enough, an element need not lie
// wholly inside. The selection is written directly, with one changed signal for the whole pass.
void SkinEditor2::selectByRubberBand(bool ctrl)
{
    if (!ctrl)
        m_model->selectedElements.clear();
    QQueue<SkinElement*> queue;
    queue.enqueue(m_model->rootElement());
    while (!queue.isEmpty()) {
        SkinElement* element = queue.dequeue();
        for (SkinElement* child : element->children())
            queue.enqueue(child);
        if (element == m_model->rootElement() || m_model->selectedElements.contains(element) ||
            !element->guiVisible() || !m_model->areAncestorsVisible(element) || !isSelectable(element) ||
            !element->boundingRect().intersects(rubberBand))
            continue;
        m_model->selectedElements.append(element);
        if (!m_model->currentElement)
            m_model->currentElement = element;
    }
    // The current element must be part of the selection or null.
    if (!m_model->selectedElements.contains(m_model->currentElement))
        m_model->currentElement = nullptr;
    emit m_model->changed();
}

// Works out the deltas from the current element and applies them to every selected resizable
// element. Each step starts from the press rectangles, not from the previous step, so rounding and
// limits do not add up during a drag.
void SkinEditor2::resizeStep(const QPoint& point, Qt::KeyboardModifiers modifiers)
{
    SkinElement* current = m_model->currentElement;
    if (!current)
        return;
    const QRect press = pressRects.value(current, QRect(QPoint(0, 0), QPoint(-1, -1)));
    const int x1 = press.left();
    const int y1 = press.top();
    const int x2 = press.right();
    const int y2 = press.bottom();
    // QRect's right and bottom are the last points inside, hence the 1 here and the x2 + 1 and y2
    // + 1 for the far edges below.
    const int w = x2 - x1 + 1;
    const int h = y2 - y1 + 1;
    const double ratio = h != 0 ? double(w) / double(h) : 1.0;
    const int dx = point.x() - pressPosition.x();
    const int dy = point.y() - pressPosition.y();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;

    // Proportional deltas for the corners with Shift.
    int pdx;
    int pdy;
    // The axis with the smaller movement leads and the other follows by the ratio. For 200 by 100
    // the ratio is 2: a movement of (10, 30) gives 10 and 5, one of (30, 10) gives 20 and 10. At
    // the top right and bottom left corners growing means opposite signs on the two axes, so the
    // derived value is negated.
    if (std::abs(dx) < std::abs(dy)) {
        pdx = dx;
        pdy = int(dx / ratio);
        if (resizeHandle == TopRight || resizeHandle == BottomLeft)
            pdy = -pdy;
    } else {
        pdy = dy;
        pdx = int(dy * ratio);
        if (resizeHandle == TopRight || resizeHandle == BottomLeft)
            pdx = -pdx;
    }
    // The most the height may shrink with Shift so that it reaches its limit together with a width
    // of 10. For 200 by 100 that is 100 - 5 = 95.
    const int m = int(h - minimumSide / ratio);

    QPoint handlePoint;
    switch (resizeHandle) {
    case TopLeft:
        handlePoint = QPoint(x1 + dx, y1 + dy);
        break;
    case Top:
        handlePoint = QPoint(outOfReach, y1 + dy);
        break;
    case TopRight:
        handlePoint = QPoint(x2 + 1 + dx, y1 + dy);
        break;
    case Left:
        handlePoint = QPoint(x1 + dx, outOfReach);
        break;
    case Right:
        handlePoint = QPoint(x2 + 1 + dx, outOfReach);
        break;
    case BottomLeft:
        handlePoint = QPoint(x1 + dx, y2 + 1 + dy);
        break;
    case Bottom:
        handlePoint = QPoint(outOfReach, y2 + 1 + dy);
        break;
    case BottomRight:
    default:
        handlePoint = QPoint(x2 + 1 + dx, y2 + 1 + dy);
        break;
    }
    // What snaps is the dragged corner or edge itself, not the mouse. With Shift the corners use
    // the proportional deltas instead of this result, but the guides are still refreshed.
    const QPoint snapped = dragSnapped(handlePoint, ctrl);
    const int sx = snapped.x();
    const int sy = snapped.y();

    int dX = 0;
    int dY = 0;
    int dW = 0;
    int dH = 0;
    switch (resizeHandle) {
    case TopLeft:
        // A left or top handle moves the position and takes the same amount off the size, so the
        // opposite edge stays put. The limit stops it 10 short of that edge: with a width of 50,
        // dX is at most 40.
        dX = shift ? std::min(pdx, w - minimumSide) : std::min(sx - x1, w - minimumSide);
        dY = shift ? std::min(pdy, m) : std::min(sy - y1, h - minimumSide);
        dW = -dX;
        dH = -dY;
        break;
    case Top:
        dY = std::min(sy - y1, h - minimumSide);
        dH = -dY;
        break;
    case TopRight:
        dW = shift ? std::max(pdx, minimumSide - w) : std::max(sx - x2 - 1, minimumSide - w);
        dY = shift ? std::min(pdy, m) : std::min(sy - y1, h - minimumSide);
        dH = -dY;
        break;
    case Left:
        dX = std::min(sx - x1, w - minimumSide);
        dW = -dX;
        break;
    case Right:
        dW = std::max(sx - x2 - 1, minimumSide - w);
        break;
    case BottomLeft:
        dX = shift ? std::min(pdx, w - minimumSide) : std::min(sx - x1, w - minimumSide);
        dW = -dX;
        dH = shift ? std::max(pdy, -m) : std::max(sy - y2 - 1, minimumSide - h);
        break;
    case Bottom:
        dH = std::max(sy - y2 - 1, minimumSide - h);
        break;
    case BottomRight:
    default:
        dW = shift ? std::max(pdx, minimumSide - w) : sx - x2 - 1;
        dH = shift ? std::max(pdy, -m) : sy - y2 - 1;
        break;
    }
    // Not a rectangle on the canvas but four changes packed into one: position in x and y, size in
    // width and height. The release sends them on as they are.
    resizeDelta = QRect(dX, dY, dW, dH);

    for (SkinElement* element : qAsConst(m_model->selectedElements)) {
        auto* box = dynamic_cast<SkinElementResizable*>(element);
        if (!box)
            continue;
        const QRect own = pressRects.value(element, QRect(QPoint(0, 0), QPoint(-1, -1)));
        box->setAbsoluteX(own.left() + dX, false);
        box->setAbsoluteY(own.top() + dY, false);
        // The elements may differ in size, so each one also has the smallest side enforced on its
        // own.
        box->setWidth(std::max(own.width() + dW, minimumSide), true);
        box->setHeight(std::max(own.height() + dH, minimumSide), true);
    }
}

// Undoes the preview of resizeStep, so that the resize signal that follows finds the elements as
// they were at the press.
void SkinEditor2::restorePressRects()
{
    for (SkinElement* element : qAsConst(m_model->selectedElements)) {
        auto* box = dynamic_cast<SkinElementResizable*>(element);
        if (!box || !pressRects.contains(element))
            continue;
        const QRect own = pressRects.value(element);
        box->setAbsoluteX(own.left(), false);
        box->setAbsoluteY(own.top(), false);
        box->setWidth(own.width(), true);
        box->setHeight(own.height(), true);
    }
}

void SkinEditor2::updateHoverCursor(const QPoint& point)
{
    SkinElement* current = m_model->currentElement;
    // No resize cursors over the in-place text editor's element while it is open.
    if (!current || !hasHandles(current) || textBoxEdit)
        return;
    setCursor(handleCursor(handleAt(current, point)));
}

void SkinEditor2::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = toSkin(event->pos());
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (rubberBandActive) {
        // Taking the smaller and larger coordinates allows dragging in any direction from the
        // press point. Both corners are snapped, so the band follows the grid from line to line.
        const QPoint topLeft = gridSnapped(
            QPoint(std::min(pressPosition.x(), point.x()), std::min(pressPosition.y(), point.y())), ctrl);
        const QPoint bottomRight = gridSnapped(
            QPoint(std::max(pressPosition.x(), point.x()), std::max(pressPosition.y(), point.y())), ctrl);
        rubberBand = QRect(topLeft, bottomRight);
        // For the other rectangle tools the band is just an outline and the selection stays as it
        // is.
        if (tool == SelectTool || tool == ContainerTool)
            selectByRubberBand(ctrl);
        update();
    } else if (moving && m_model->currentElement) {
        // The previous preview is taken back before the new delta is computed. dragDelta measures
        // from the current element's position; left displaced, it would count the earlier movement
        // again. What is remembered afterwards is the snapped delta, as that is what has to be
        // undone next time.
        moveSelectionBy(-lastMoveDelta);
        const QPoint delta = dragDelta(point, event->modifiers());
        moveSelectionBy(delta);
        update();
        lastMoveDelta = delta;
    } else if (resizing) {
        resizeStep(point, event->modifiers());
        update();
    } else {
        updateHoverCursor(point);
    }
}

// --- Release -------------------------------------------------------------------------------------

void SkinEditor2::click(const QPoint& point, bool ctrl)
{
    SkinElement* element = elementAt(point);
    // Just a lock on an ancestor makes this an empty click. An element with a lock of its own can
    // still be selected by clicking, while a press on it starts a rubber band instead of a move.
    if (!element || m_model->isAncestorLocked(element)) {
        m_model->clearSelection();
        m_model->currentSound = nullptr;
        emit m_model->changed();
        return;
    }
    if (!ctrl) {
        m_model->selectedElements.clear();
        if (m_model->currentElement != element)
            m_model->setCurrentElement(element);
        m_model->addToSelection(element);
    } else if (m_model->selectedElements.contains(element)) {
        // Ctrl takes a selected element out again. If it was the current one, the first remaining
        // element takes over, or none if the selection is now empty.
        if (element != pressSelectedElement) {
            m_model->removeFromSelection(element);
            if (m_model->currentElement == element) {
                m_model->setCurrentElement(m_model->selectedElements.isEmpty() ? nullptr
                                                                               : m_model->selectedElements.first());
            }
        }
    } else {
        // An element added with Ctrl becomes current only if it is the first; otherwise the
        // current one stays the reference for snapping and resizing.
        if (m_model->selectedElements.isEmpty())
            m_model->setCurrentElement(element);
        m_model->addToSelection(element);
    }
}

void SkinEditor2::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = toSkin(event->pos());
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const QPoint delta = point - pressPosition;
    guideLines.clear();
    showHorizontalCentreGuide = false;
    showVerticalCentreGuide = false;
    rubberBandActive = false;
    if (event->button() == Qt::RightButton)
        return;

    if (tool == SelectTool) {
        // A press without movement falls through to the click below, since the press left the band
        // at size 0.
        if (moving && !delta.isNull() && m_model->currentElement) {
            // The preview goes back; the window's command makes the move for good.
            moveSelectionBy(-lastMoveDelta);
            lastMoveDelta = QPoint(0, 0);
            const QPoint finalDelta = dragDelta(point, event->modifiers());
            // dragDelta has just filled the guides again, so they are cleared a second time.
            guideLines.clear();
            showHorizontalCentreGuide = false;
            showVerticalCentreGuide = false;
            emit signalMoveSelectedElements(finalDelta.x(), finalDelta.y());
        } else if (resizing) {
            setCursor(Qt::ArrowCursor);
            // The signal carries changes relative to the press rectangles, so the preview has to
            // be gone before it is sent.
            restorePressRects();
            emit signalResizeSelectedElements(resizeDelta.x(), resizeDelta.y(), resizeDelta.width(),
                                              resizeDelta.height());
        } else if (rubberBand.width() <= 0 && rubberBand.height() <= 0) {
            click(point, ctrl);
        }
        pressSelectedElement = nullptr;
        emit signalSelectionChanged();
    } else if (isCreateRectangleTool(tool)) {
        QRect area = rubberBand;
        // A click or a tiny band gets a default area: an offset of 99 and 19 to the last point
        // makes 100 by 20 when the grid does not shift it. Both sides must be below 5, so a flat
        // band of 200 by 3 is kept as drawn.
        if (area.width() < 5 && area.height() < 5)
            area.setBottomRight(gridSnapped(area.topLeft() + QPoint(99, 19), ctrl));
        emit signalCreateElement(tool, area.left(), area.top(), area.width(), area.height());
        emit signalResetTool();
    } else if (isCreatePointTool(tool)) {
        const QPoint at = gridSnapped(point, ctrl);
        emit signalCreateElement(tool, at.x(), at.y(), 0, 0);
        emit signalResetTool();
    }
    update();
    setCursor(Qt::ArrowCursor);
    // The modes end here, after the branches above have read them.
    moving = false;
    resizing = false;
}

// --- Keys ----------------------------------------------------------------------------------------

void SkinEditor2::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys move by 1 skin pixel, or 10 with Shift. They go straight to the move signal,
    // without preview and without grid or guide snapping.
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        emit signalDeleteSelectedElements();
        break;
    case Qt::Key_Left:
        emit signalMoveSelectedElements(-step, 0);
        break;
    case Qt::Key_Right:
        emit signalMoveSelectedElements(step, 0);
        break;
    case Qt::Key_Up:
        emit signalMoveSelectedElements(0, -step);
        break;
    case Qt::Key_Down:
        emit signalMoveSelectedElements(0, step);
        break;
    default:
        break;
    }
    // Left unaccepted: the scroll area and the window see the key too.
    event->ignore();
}
