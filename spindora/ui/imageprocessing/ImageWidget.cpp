/*
 * Shows one picture cell and lets the user edit crop, offsets, dewobble values and mask polygons
 * with mouse and keys. A press stores the starting state, moves change the widget's working copy,
 * and the release emits the difference as a signal; the configuration is read here but not
 * written, so a receiver must store the change. Mouse positions go through toImagePos() to picture
 * coordinates, and painting goes back through mapX(), mapY() and cropFrameRect(). These must agree
 * on the origin that fullPictureView() selects. The handlers test the tools in a fixed order:
 * eyedropper, crop, individual offset, dewobble, masks.
 */
#include "spindora/ui/imageprocessing/ImageWidget.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/image/TwColorManagement.h"
#include "spindora/image/TwImage.h"
#include "spindora/project/TwMaskPoly.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/imageprocessing/Guide.h"
#include "spindora/ui/imageprocessing/ImageProcessingLogging.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUuid>

#include <cmath>

namespace {

constexpr int handleTolerance = 5;  // zoomed pixels around a crop handle that grab it
constexpr int minimumCropSide = 20; // a resize to this width or height or less is refused

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, so a drag to the left covers the same
// distance as one to the right.
int roundAway(double value)
{
    return int(std::lround(value));
}

// Puts the hot spot in the middle of the picture. The caller owns the cursor; the widget deletes
// its five in the destructor.
QCursor* loadCursor(const QString& path)
{
    const QPixmap pixmap(path);
    return new QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

bool near(int a, int b)
{
    return std::abs(a - b) <= handleTolerance;
}

} // namespace

ImageWidget::ImageWidget(TwObjectProject* project, QWidget* parent) : QWidget(parent), m_project(project)
{
    // Without tracking, move events would arrive only while a button is down, and neither the
    // hover cursors nor the line to the next polygon point would follow the mouse.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The widget takes the keyboard after a click, which the arrow, Delete and Escape keys need.
    setFocusPolicy(Qt::ClickFocus);
    if (RtvConfigObjectImageProcessing* ip = processing()) {
        const RtvConfigObjectCrop* crop = ip->crop;
        m_cropRect = QRect(crop->xpos(), crop->ypos(), crop->width(), crop->height());
    }
    reloadMaskPolygons();
    loadIndividualOffset();
    loadDewobbleData();
    // Scaled to 12 x 12; drawMaskPolygon() subtracts 6 to centre it on a vertex, so the two
    // numbers belong together.
    m_vertexHandleImage = QImage(QStringLiteral(":/images/resizehandle.png"))
                              .scaled(12, 12, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_sizeAllCursor = loadCursor(QStringLiteral(":/images/cursors/size_all_cursor_win.png"));
    m_sizeBDiagCursor = loadCursor(QStringLiteral(":/images/cursors/size_bdiag_cursor_win.png"));
    m_sizeFDiagCursor = loadCursor(QStringLiteral(":/images/cursors/size_fdiag_cursor_win.png"));
    m_sizeHorCursor = loadCursor(QStringLiteral(":/images/cursors/size_hor_cursor_win.png"));
    m_sizeVerCursor = loadCursor(QStringLiteral(":/images/cursors/size_ver_cursor_win.png"));
}

ImageWidget::~ImageWidget()
{
    // The polygon records and the cursors belong to the widget. Guides and images are held as
    // plain pointers and are left to whoever passed them in.
    clearMaskPolygons(m_maskPolygons);
    delete m_sizeAllCursor;
    delete m_sizeBDiagCursor;
    delete m_sizeFDiagCursor;
    delete m_sizeHorCursor;
    delete m_sizeVerCursor;
}

RtvConfigObjectImageProcessing* ImageWidget::processing() const
{
    RtvConfigObject* configuration = m_project ? m_project->configuration() : nullptr;
    return configuration ? configuration->imageprocessing : nullptr;
}

// Asks the configuration, not the tool: cropMode says that the user is editing the crop, this says
// that the crop is in effect. transformEnabled() and masksEnabled() make the same distinction.
bool ImageWidget::cropEnabled() const
{
    RtvConfigObjectImageProcessing* ip = processing();
    return ip && ip->crop->enable();
}

bool ImageWidget::transformEnabled() const
{
    RtvConfigObjectImageProcessing* ip = processing();
    return ip && ip->transform->enable();
}

bool ImageWidget::masksEnabled() const
{
    RtvConfigObjectImageProcessing* ip = processing();
    return ip && ip->masks->enable();
}

// Decides the origin of the view. When true, positions count from the picture's corner; when
// false, just the cell's crop is shown and they count from the crop's corner. toImagePos(),
// mapX(), mapY() and drawGuides() branch on it. Mask mode uses the cropped view.
bool ImageWidget::fullPictureView() const
{
    return cropMode || (transformEnabled() && (cropTransformMode || indTransMode || dewobbleMode));
}

// With no tool active the mouse handlers ignore their events, which lets the parent widget have
// them.
bool ImageWidget::noToolActive() const
{
    return !cropMode && !cropTransformMode && !maskMode && !indTransMode && !dewobbleMode && !eyedropperMode;
}

// cropTransformMode shares the crop code but can merely move the frame, since handleAt() offers
// the resize handles in cropMode alone.
bool ImageWidget::cropToolActive() const
{
    return (cropMode && cropEnabled()) || (cropTransformMode && transformEnabled());
}

// Keeps the pointer without taking ownership and asks for no repaint. The caller must keep the
// image alive until another one is set.
void ImageWidget::setVisibleImage(TwImage* image)
{
    m_visibleImage = image;
    if (image)
        qCDebug(lcImageProcessing) << "visible image" << image->width() << "x" << image->height() << "at"
                                   << imageLeft << imageTop;
}

// Changes the given image itself: a helperAlpha of 128 gives its pixels an alpha of about 0.5. The
// value is baked in, so a later change of helperAlpha shows only after this has been called again.
void ImageWidget::setBackImage(TwImage* image)
{
    m_backImage = image;
    if (!image)
        return;
    const float alpha = helperAlpha / 255.0f;
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x) {
            const TwRgbaF p = image->pixelF(x, y);
            // Fully transparent pixels stay so; giving them the helper's alpha would tint the area
            // outside the picture.
            if (p.a > 0.0f)
                image->setPixelF(x, y, p.r, p.g, p.b, alpha);
        }
    }
}

// Loads the stored dewobble values for the current row and state and works out which cells to
// compare with. Call it again after row, column, state or dewobbleType changes.
void ImageWidget::loadDewobbleData()
{
    m_dewobble = DewobbleValues();
    m_helperOffset1 = m_helperOffset2 = QPoint();
    RtvConfigObjectImageProcessing* ip = processing();
    // At least 1, since the column count is used as a divisor below.
    const int columns = m_project ? qMax(1, m_project->columns()) : 1;
    const int rows = m_project ? qMax(1, m_project->rows()) : 1;
    if (ip) {
        if (const RtvConfigObjectTransformDewobble* node = ip->transform->dewobbleTransform(row, state)) {
            m_dewobble = {node->anchorImage(), node->majorOffX(), node->majorOffY(), node->minorOffX(),
                          node->minorOffY(), node->rowOffX(), node->rowOffY()};
        }
    }
    if (dewobbleType == DewobbleRow) {
        // The row tool compares with the row before, and row 0 with the last one. The two helper
        // offsets stay at (0, 0) in this case.
        m_helperRow = row == 0 ? rows - 1 : row - 1;
        m_helperColumn = column;
    } else {
        const int anchor = m_dewobble.anchorImage;
        // The major pair lies half a turn apart, starting at the anchor; the minor pair lies at
        // one and three quarters. With 36 columns and anchor 3, that gives columns 3 and 21 for
        // major, and 12 and 30 for minor.
        const int first = dewobbleType == DewobbleMajor ? anchor : anchor + columns / 4;
        const int second = dewobbleType == DewobbleMajor ? anchor + columns / 2 : anchor + columns * 3 / 4;
        // The remainder of a negative number is negative in C++, so the column count is added
        // before a second remainder: -2 of 36 columns becomes 34.
        const int firstColumn = ((first % columns) + columns) % columns;
        const int secondColumn = ((second % columns) + columns) % columns;
        m_helperRow = row;
        m_helperColumn = secondColumn;
        if (ip) {
            if (const auto* node = ip->transform->individualTransform(row, firstColumn, state))
                m_helperOffset1 = QPoint(node->offX(), node->offY());
            if (const auto* node = ip->transform->individualTransform(row, secondColumn, state))
                m_helperOffset2 = QPoint(node->offX(), node->offY());
        }
    }
    update();
}

// A cell without a node has offset (0, 0). This asks for no repaint; slotIndTransChanged() does
// that.
void ImageWidget::loadIndividualOffset()
{
    m_offsetX = m_offsetY = 0;
    if (RtvConfigObjectImageProcessing* ip = processing()) {
        if (const auto* node = ip->transform->individualTransform(row, column, state)) {
            m_offsetX = node->offX();
            m_offsetY = node->offY();
        }
    }
}

void ImageWidget::reloadMaskPolygons()
{
    // The id is copied first because the list is filled anew below and the old record must not be
    // read after that.
    const QString selectedId = m_selectedPolygon ? m_selectedPolygon->id : QString();
    m_selectedPolygon = nullptr;
    // The vertex index and the outline being drawn refer to the old records, so an operation in
    // progress is given up.
    m_drawingPolygon = false;
    m_draggingVertex = false;
    if (m_project)
        m_project->maskPolygons(m_maskPolygons, column, row, state);
    else
        clearMaskPolygons(m_maskPolygons);
    if (!selectedId.isEmpty()) {
        for (TwMaskPoly* poly : qAsConst(m_maskPolygons)) {
            if (poly->id == selectedId)
                m_selectedPolygon = poly;
        }
        // Announced just when a selected polygon has disappeared. One that is found again by its
        // id stays selected without a signal.
        if (!m_selectedPolygon)
            emit signalMaskPolySelected(nullptr);
    }
    update();
}

// The crop in picture pixels as one cell sees it, moved by the offset the project gives for that
// cell. A cellRow of -1 stands for the cell on show and makes the other two arguments irrelevant.
// Without an enabled crop the whole picture takes its place.
QRect ImageWidget::cellCropRect(bool clamp, int cellRow, int cellColumn, int cellState) const
{
    if (cellRow == -1) {
        cellRow = row;
        cellColumn = column;
        cellState = state;
    }
    int dx = 0, dy = 0;
    if (m_project)
        m_project->imageOffset(dx, dy, cellRow, cellColumn, cellState);
    QRect rect = cropEnabled() ? m_cropRect.translated(dx, dy) : QRect(dx, dy, imageWidth, imageHeight);
    // Cuts the right and bottom edges but not left and top. With a picture 100 wide, a crop from
    // 10 to 89 moved by 15 covers 25 to 104 and is cut to 25 to 99.
    if (clamp) {
        rect.setRight(qMin(rect.right(), imageWidth - 1));
        rect.setBottom(qMin(rect.bottom(), imageHeight - 1));
    }
    return rect;
}

// Turns a widget position into a picture position, kept within what is on show. With divide false
// the result stays in zoomed pixels, as the frame hit tests need; with true it is in picture
// pixels, as polygons and colour samples need. With margin 10, scroll 50 and zoom 2 in the full
// view, 110 gives 110 - 10 + 100 = 200, or 100 when divided.
void ImageWidget::toImagePos(int* x, int* y, int wx, int wy, bool divide) const
{
    double zx = 0, zy = 0;
    if (fullPictureView()) {
        zx = qBound(0.0, wx - margin + double(scrollX) * zoom, double(imageWidth) * zoom);
        zy = qBound(0.0, wy - margin + double(scrollY) * zoom, double(imageHeight) * zoom);
    } else {
        const QRect c = cellCropRect(false);
        // Two rectangles are needed: the unclamped one sets the origin, the clamped one gives the
        // far limit, so a crop reaching past the picture yields no position beyond its right or
        // bottom edge.
        const QRect clamped = cellCropRect(true);
        zx = (double(scrollX) + c.left()) * zoom + wx - margin;
        zy = (double(scrollY) + c.top()) * zoom + wy - margin;
        // right() is the last pixel inside a QRect, hence the + 1. The limit is inclusive, so a
        // divided result can equal the picture's width or height, one past the last pixel.
        zx = qMax(double(c.left()) * zoom, qMin(zx, double(clamped.right() + 1) * zoom));
        zy = qMax(double(c.top()) * zoom, qMin(zy, double(clamped.bottom() + 1) * zoom));
    }
    if (divide) {
        zx /= zoom;
        zy /= zoom;
    }
    *x = int(zx);
    *y = int(zy);
}

// The crop frame relative to the top left corner of the visible image, which is where paintEvent()
// puts the painter's origin. Its size uses the same formula as scaledCropRect(), so the drawn
// frame and the hit area must be changed together.
QRect ImageWidget::cropFrameRect() const
{
    const int left = int((m_cropRect.left() - scrollX) * zoom + margin - imageLeft);
    const int top = int((m_cropRect.top() - scrollY) * zoom + margin - imageTop);
    const int right = left + int(std::floor((m_cropRect.right() - m_cropRect.left()) * zoom)) - 1;
    const int bottom = top + int(std::floor((m_cropRect.bottom() - m_cropRect.top()) * zoom)) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The crop in zoomed pixels from the picture's corner, without scroll or margin. These are the
// coordinates toImagePos() returns undivided in the full picture view, so mouse positions can be
// compared directly.
QRect ImageWidget::scaledCropRect() const
{
    const int left = int(m_cropRect.left() * zoom);
    const int top = int(m_cropRect.top() * zoom);
    const int right = left + int(std::floor((m_cropRect.right() - m_cropRect.left()) * zoom)) - 1;
    const int bottom = top + int(std::floor((m_cropRect.bottom() - m_cropRect.top()) * zoom)) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The same odd-even rule is used to fill the polygon, so in an outline that crosses itself an
// unfilled area does not count as a hit.
bool ImageWidget::polygonContains(const QPolygon& points, int x, int y)
{
    return points.containsPoint(QPoint(x, y), Qt::OddEvenFill);
}

// Projects p onto the line from a to b, with t running from 0 at a to 1 at b. For a = (0, 0), b =
// (10, 0) and p = (4, 3), t is 0.4, the nearest point is (4, 0) and the distance 3, a hit at zoom
// 1.
bool ImageWidget::nearSegment(const QPoint& a, const QPoint& b, const QPoint& p) const
{
    const double ex = b.x() - a.x(), ey = b.y() - a.y();
    const double length2 = ex * ex + ey * ey;
    // Two vertices on the same spot have no direction, and dividing by their length would fail.
    if (length2 <= 0)
        return false;
    const double t = ((p.x() - a.x()) * ex + (p.y() - a.y()) * ey) / length2;
    // Positions beyond the ends do not count; the press handler tests for the vertices themselves
    // beforehand.
    if (t <= 0 || t >= 1)
        return false;
    const int fx = int(a.x() + t * ex), fy = int(a.y() + t * ey);
    // The reach is 5 pixels on screen, which is 10 picture pixels at zoom 0.5.
    return std::hypot(p.x() - fx, p.y() - fy) < 5.0 / zoom;
}

// The dewobble and row parts come from the project, the individual part from the working copy, so
// the sum follows the mouse during an offset drag, before anything is stored.
QPoint ImageWidget::wholeOffset() const
{
    int wx = 0, wy = 0, rx = 0, ry = 0;
    if (m_project) {
        m_project->dewobbleOffset(wx, wy, row, column, state);
        m_project->rowOffset(rx, ry, row, column, state);
    }
    return QPoint(wx + rx + m_offsetX, wy + ry + m_offsetY);
}

// The x and y values the current dewobbleType edits. setDewobblePair() makes the same choice, so a
// drag reads and writes the same pair.
QPoint ImageWidget::dewobblePair() const
{
    switch (dewobbleType) {
    case DewobbleMajor:
        return QPoint(m_dewobble.majorOffX, m_dewobble.majorOffY);
    case DewobbleMinor:
        return QPoint(m_dewobble.minorOffX, m_dewobble.minorOffY);
    case DewobbleRow:
        break;
    }
    return QPoint(m_dewobble.rowOffX, m_dewobble.rowOffY);
}

void ImageWidget::setDewobblePair(const QPoint& pair)
{
    switch (dewobbleType) {
    case DewobbleMajor:
        m_dewobble.majorOffX = pair.x();
        m_dewobble.majorOffY = pair.y();
        return;
    case DewobbleMinor:
        m_dewobble.minorOffX = pair.x();
        m_dewobble.minorOffY = pair.y();
        return;
    case DewobbleRow:
        break;
    }
    m_dewobble.rowOffX = pair.x();
    m_dewobble.rowOffY = pair.y();
}

// Null and a guide already in the list are ignored. The widget keeps the pointer, does not own it
// and asks for no repaint.
void ImageWidget::addGuide(Guide* guide)
{
    if (guide && !m_guides.contains(guide))
        m_guides.append(guide);
}

void ImageWidget::moveGuide(const QString& id, double position)
{
    for (Guide* guide : qAsConst(m_guides)) {
        if (guide->id == id)
            guide->position = position;
    }
}

void ImageWidget::removeGuide(const QString& id)
{
    // Runs from the end so that a removal does not shift entries still to be looked at. The guide
    // object itself is not deleted.
    for (int i = m_guides.size() - 1; i >= 0; --i) {
        if (m_guides.at(i)->id == id)
            m_guides.remove(i);
    }
}

// Replaces the working copy by the stored crop, for example after an undo or when an arrow key's
// change has been stored.
void ImageWidget::slotCropChanged()
{
    if (RtvConfigObjectImageProcessing* ip = processing()) {
        const RtvConfigObjectCrop* crop = ip->crop;
        m_cropRect = QRect(crop->xpos(), crop->ypos(), crop->width(), crop->height());
    }
    update();
}

void ImageWidget::slotIndTransChanged()
{
    loadIndividualOffset();
    update();
}

// --- Mouse ---------------------------------------------------------------------------------------

ImageWidget::CropGrab ImageWidget::handleAt(const QPoint& p) const
{
    // The point must be in zoomed, undivided picture coordinates, because the frame and
    // handleTolerance are.
    const QRect r = scaledCropRect();
    if (cropMode) {
        const int midX = r.left() + (r.right() - r.left() + 1) / 2;
        const int midY = r.top() + (r.bottom() - r.top() + 1) / 2;
        const struct {
            int x, y;
            CropGrab grab;
        } handles[] = {{r.left(), r.top(), CropGrab::TopLeft},     {r.right(), r.top(), CropGrab::TopRight},
                       {r.left(), r.bottom(), CropGrab::BottomLeft}, {r.right(), r.bottom(), CropGrab::BottomRight},
                       {midX, r.top(), CropGrab::Top},             {r.left(), midY, CropGrab::Left},
                       {r.right(), midY, CropGrab::Right},         {midX, r.bottom(), CropGrab::Bottom}};
        // The first match wins and the corners stand first, so on a crop small enough for handles
        // to overlap a corner is grabbed rather than an edge.
        for (const auto& handle : handles) {
            if (near(p.x(), handle.x) && near(p.y(), handle.y))
                return handle.grab;
        }
    }
    if (r.left() < p.x() && p.x() < r.right() + 1 && r.top() < p.y() && p.y() < r.bottom() + 1)
        return CropGrab::Inside;
    return CropGrab::None;
}

// Starts the action of the active tool. Ctrl takes precedence over the tools: the event is then
// ignored and goes to the parent widget.
void ImageWidget::mousePressEvent(QMouseEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (noToolActive() || ctrl) {
        if (ctrl && (event->buttons() & Qt::LeftButton))
            setCursor(Qt::ClosedHandCursor);
        event->ignore();
        return;
    }
    if (eyedropperMode) {
        sampleColor(event);
        return;
    }
    int px = 0, py = 0;
    if (cropToolActive()) {
        toImagePos(&px, &py, event->x(), event->y(), false);
        // The rectangle at the press is the base for the whole drag and for the difference emitted
        // at the release. A press outside the frame leaves m_grab at None, so later moves just set
        // the cursor.
        m_dragStartCropRect = m_cropRect;
        m_pressPos = QPoint(px, py);
        m_grab = handleAt(m_pressPos);
        return;
    }
    if (indTransMode && transformEnabled()) {
        toImagePos(&px, &py, event->x(), event->y(), false);
        m_pressPos = QPoint(px, py);
        m_dragStartOffsetX = m_offsetX;
        m_dragStartOffsetY = m_offsetY;
        // paintEvent() draws the frame moved by the whole offset, so the hit test has to move it
        // likewise.
        const QPoint shift = wholeOffset();
        const QRect frame = scaledCropRect().translated(int(shift.x() * zoom), int(shift.y() * zoom));
        m_offsetDragging = frame.left() < px && px < frame.right() && frame.top() < py && py < frame.bottom();
        return;
    }
    if (dewobbleMode && transformEnabled()) {
        toImagePos(&px, &py, event->x(), event->y(), false);
        m_pressPos = QPoint(px, py);
        // Keeps the pair as it was, so that the release can emit the change rather than the new
        // value.
        m_dragStartDewobble = dewobblePair();
        const QRect frame = scaledCropRect().translated(int(m_dragStartDewobble.x() * zoom),
                                                        int(m_dragStartDewobble.y() * zoom));
        m_dewobbleDragging = frame.left() < px && px < frame.right() && frame.top() < py && py < frame.bottom();
        return;
    }
    if (!maskMode || !masksEnabled()) {
        event->ignore();
        return;
    }
    toImagePos(&px, &py, event->x(), event->y(), true);
    const QPoint p(px, py);
    // A square reaching 6 screen pixels each way around a vertex, in picture pixels: 3 at zoom 2.
    const double box = 6.0 / zoom;
    auto nearVertex = [&](const QPoint& v) { return std::abs(p.x() - v.x()) <= box && std::abs(p.y() - v.y()) <= box; };
    if (m_drawingPolygon && m_selectedPolygon) {
        // A right click or a click on the first vertex closes the outline without adding a point.
        // There is a first vertex, because the double click that starts a polygon puts it in.
        if (event->button() == Qt::RightButton || nearVertex(m_selectedPolygon->polygon.first()))
            finishMaskPolygon();
        else
            m_selectedPolygon->polygon.append(p);
        update();
        return;
    }
    // The selected polygon is asked first, vertices before edges, so its outline can be edited
    // even where another polygon lies over it.
    if (TwMaskPoly* poly = m_selectedPolygon) {
        for (int i = 0; i < poly->polygon.size(); ++i) {
            if (!nearVertex(poly->polygon.at(i)))
                continue;
            if (event->button() == Qt::RightButton) {
                // Taking a vertex from a triangle would leave no area, so the whole polygon goes.
                // With four or more vertices just the one clicked is removed.
                if (poly->polygon.size() < 4) {
                    emit signalDeleteMaskPoly(poly);
                    m_selectedPolygon = nullptr;
                    emit signalMaskPolySelected(nullptr);
                } else {
                    poly->polygon.remove(i);
                    emit signalModifyMaskPoly(poly);
                }
            } else {
                m_draggingVertex = true;
                m_draggedVertex = i;
            }
            update();
            return;
        }
        const int n = poly->polygon.size();
        // The modulo joins the last vertex to the first, so the closing edge can be clicked too.
        // For four vertices and j = 3 the new point goes in at index 4, the end of the list.
        for (int j = 0; j < n; ++j) {
            if (nearSegment(poly->polygon.at(j), poly->polygon.at((j + 1) % n), p)) {
                poly->polygon.insert(j + 1, p);
                // The new vertex is picked up at once. Its insertion is reported by the release,
                // together with the place it was dragged to.
                m_draggingVertex = true;
                m_draggedVertex = j + 1;
                update();
                return;
            }
        }
    }
    TwMaskPoly* previous = m_selectedPolygon;
    m_selectedPolygon = nullptr;
    // Where polygons overlap, the first one in the list that contains the point is selected.
    for (TwMaskPoly* poly : qAsConst(m_maskPolygons)) {
        if (polygonContains(poly->polygon, p.x(), p.y())) {
            m_selectedPolygon = poly;
            emit signalMaskPolySelected(poly);
            break;
        }
    }
    // Clicking empty space reports the lost selection once; if nothing was selected before, there
    // is nothing to report.
    if (!m_selectedPolygon && previous)
        emit signalMaskPolySelected(nullptr);
    update();
}

// Starts a polygon or ends the one being drawn. Qt sends the first click of the pair as an
// ordinary press, so while drawing, that press has been handled by mousePressEvent() and no point
// is added here.
void ImageWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!maskMode || eyedropperMode || !masksEnabled()) {
        event->ignore();
        return;
    }
    int px = 0, py = 0;
    toImagePos(&px, &py, event->x(), event->y(), true);
    if (m_drawingPolygon) {
        finishMaskPolygon();
        update();
        return;
    }
    // Owned by m_maskPolygons once appended. The new id lets the record be recognised after the
    // list is loaded again; no signal tells of the polygon until finishMaskPolygon().
    auto* poly = new TwMaskPoly;
    poly->id = QUuid::createUuid().toString();
    poly->column = column;
    poly->row = row;
    poly->state = state;
    poly->polygon.append(QPoint(px, py));
    // Set to the first point so that the next repaint draws no line to where an earlier polygon
    // ended.
    m_rubberBandPoint = QPoint(px, py);
    m_maskPolygons.append(poly);
    m_selectedPolygon = poly;
    m_drawingPolygon = true;
    update();
}

// Ends the drawing. An outline of three or more points is announced as a new polygon and selected;
// a shorter one encloses nothing and is taken from the list and deleted without a signal.
void ImageWidget::finishMaskPolygon()
{
    m_drawingPolygon = false;
    TwMaskPoly* poly = m_selectedPolygon;
    if (!poly)
        return;
    if (poly->polygon.size() >= 3) {
        emit signalCreateMaskPoly(poly);
        emit signalMaskPolySelected(poly);
    } else {
        m_maskPolygons.removeAll(poly);
        m_selectedPolygon = nullptr;
        delete poly;
    }
}

// Computes the crop from the rectangle at the press and the whole distance since then, not from
// the previous move, so rounding errors do not add up. Modifiers first adjust dx and dy; the
// rectangle is built afterwards.
void ImageWidget::dragCrop(const QPoint& p, Qt::KeyboardModifiers modifiers)
{
    int dx = roundAway((p.x() - m_pressPos.x()) / double(zoom));
    int dy = roundAway((p.y() - m_pressPos.y()) / double(zoom));
    const QRect& s = m_dragStartCropRect;
    const bool corner = m_grab == CropGrab::TopLeft || m_grab == CropGrab::TopRight || m_grab == CropGrab::BottomLeft
        || m_grab == CropGrab::BottomRight;
    const bool leftSide = m_grab == CropGrab::TopLeft || m_grab == CropGrab::BottomLeft || m_grab == CropGrab::Left;
    const bool rightSide = m_grab == CropGrab::TopRight || m_grab == CropGrab::BottomRight || m_grab == CropGrab::Right;
    const bool topSide = m_grab == CropGrab::TopLeft || m_grab == CropGrab::TopRight || m_grab == CropGrab::Top;
    const bool bottomSide = m_grab == CropGrab::BottomLeft || m_grab == CropGrab::BottomRight || m_grab == CropGrab::Bottom;
    // Dragging a left edge to the right makes the crop narrower, so dx counts negatively there; sy
    // does the same for top edges.
    const int sx = rightSide ? 1 : -1;  // how dx changes the width
    const int sy = bottomSide ? 1 : -1; // how dy changes the height
    // The moved corner's coordinates for the deltas.
    auto cornerX = [&](int d) { return (rightSide ? s.right() : s.left()) + d; };
    auto cornerY = [&](int d) { return (bottomSide ? s.bottom() : s.top()) + d; };
    // How far a coordinate lies outside the picture, with sign, and 0 inside. In a picture 100
    // wide, 104 gives 5 and -3 gives -3; subtracting the result puts the corner on the border.
    auto outsideX = [&](int x) { return x < 0 ? x : (x > imageWidth - 1 ? x - (imageWidth - 1) : 0); };
    auto outsideY = [&](int y) { return y < 0 ? y : (y > imageHeight - 1 ? y - (imageHeight - 1) : 0); };

    // Alt makes the crop square, with the shorter side leading. For a 100 x 200 crop dragged at
    // the bottom right by dx = 10, dy becomes 110 - 200 = -90, giving 110 x 110.
    if (corner && (modifiers & Qt::AltModifier)) {
        if (s.width() < s.height()) {
            dy = sy * (s.width() + sx * dx - s.height());
            if (const int over = outsideY(cornerY(dy))) {
                // When the side that follows would leave the picture, it is cut and the leading
                // side is computed again from it, which keeps the square.
                dy -= over;
                dx = sx * (s.height() + sy * dy - s.width());
            }
        } else {
            dx = sx * (s.height() + sy * dy - s.width());
            if (const int over = outsideX(cornerX(dx))) {
                dx -= over;
                dy = sy * (s.width() + sx * dx - s.height());
            }
        }
    } else if (corner && (modifiers & Qt::ShiftModifier) && s.height() > 0 && s.width() > 0) {
        // Shift keeps the proportions the crop had at the press. The size check in the condition
        // keeps this division and the ones by a from dividing by zero.
        const float a = float(s.width()) / float(s.height());
        // Opposite signs for the corners whose edges move against each other.
        const int sign = (m_grab == CropGrab::TopRight || m_grab == CropGrab::BottomLeft) ? -1 : 1;
        // The larger movement leads. For a 200 x 100 crop a is 2, so with dx = 5 and dy = 10 at
        // the bottom right corner, dx becomes 20.
        if (std::abs(dy) >= std::abs(dx))
            dx = sign * int(dy * a);
        else
            dy = sign * int(dx / a);
        if (const int over = outsideX(cornerX(dx))) {
            dx -= over;
            dy = sign * int(dx / a);
        }
        if (const int over = outsideY(cornerY(dy))) {
            dy -= over;
            dx = sign * int(dy * a);
        }
    } else if (m_grab == CropGrab::Inside && (modifiers & Qt::ShiftModifier)) {
        // Moves along one axis, the one with the larger distance; on a tie the movement is
        // vertical.
        if (std::abs(dx) <= std::abs(dy))
            dx = 0;
        else
            dy = 0;
    }

    if (m_grab == CropGrab::Inside) {
        // A move keeps the size and may leave the picture; the window decides what it makes of it.
        m_cropRect = s.translated(dx, dy);
        update();
    } else {
        // Edges that are not grabbed keep their place from the press; the grabbed ones stop at the
        // picture's border.
        int left = s.left(), top = s.top(), right = s.right(), bottom = s.bottom();
        if (leftSide)
            left = qMax(0, s.left() + dx);
        if (topSide)
            top = qMax(0, s.top() + dy);
        if (rightSide)
            right = qMin(imageWidth - 1, s.right() + dx);
        if (bottomSide)
            bottom = qMin(imageHeight - 1, s.bottom() + dy);
        // If either side would be too small, the last accepted rectangle stays, so the frame stops
        // instead of turning inside out when the mouse passes the opposite edge.
        if (right - left + 1 > minimumCropSide && bottom - top + 1 > minimumCropSide) {
            m_cropRect = QRect(QPoint(left, top), QPoint(right, bottom));
            update();
        }
    }
    emit signalCropChanging(m_cropRect);
}

// Chooses the cursor while nothing is grabbed, testing corners before edges and edges before the
// inside, in the order handleAt() uses.
void ImageWidget::hoverCrop(const QPoint& p)
{
    // toImagePos() holds positions at the picture's edge, so a mouse outside arrives here as an
    // edge value and gets the arrow.
    if (p.x() < 1 || p.y() < 1 || p.x() >= imageWidth * zoom || p.y() >= imageHeight * zoom) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    const QRect r = scaledCropRect();
    const bool inside = r.left() < p.x() && p.x() < r.right() + 1 && r.top() < p.y() && p.y() < r.bottom() + 1;
    if (cropMode) {
        const int right = r.right() + 1;
        const int midX = r.left() + (r.right() - r.left() + 1) / 2;
        const int midY = r.top() + (r.bottom() - r.top() + 1) / 2;
        if ((near(p.x(), r.left()) && near(p.y(), r.top())) || (near(p.x(), right) && near(p.y(), r.bottom())))
            setCursor(*m_sizeFDiagCursor);
        else if ((near(p.x(), right) && near(p.y(), r.top())) || (near(p.x(), r.left()) && near(p.y(), r.bottom())))
            setCursor(*m_sizeBDiagCursor);
        else if ((near(p.x(), r.left()) || near(p.x(), right)) && near(p.y(), midY))
            setCursor(*m_sizeHorCursor);
        else if ((near(p.y(), r.top()) || near(p.y(), r.bottom())) && near(p.x(), midX))
            setCursor(*m_sizeVerCursor);
        else if (inside)
            setCursor(*m_sizeAllCursor);
        else
            setCursor(Qt::ArrowCursor);
        return;
    }
    if (inside)
        setCursor(*m_sizeAllCursor);
    else
        setCursor(Qt::ArrowCursor);
}

// Continues the drag begun by the press or, without one, sets the cursor for what lies under the
// mouse. Signals sent from here announce a passing state; the ones that carry a finished change
// come from the release.
void ImageWidget::mouseMoveEvent(QMouseEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (noToolActive() || ctrl) {
        if (ctrl)
            setCursor((event->buttons() & Qt::LeftButton) ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        event->ignore();
        return;
    }
    if (eyedropperMode) {
        const bool over = m_visibleImage && imageLeft < event->x() && event->x() < imageLeft + m_visibleImage->width()
            && imageTop < event->y() && event->y() < imageTop + m_visibleImage->height();
        if (over)
            setCursor(QCursor(QPixmap(QStringLiteral(":/images/eyedropper_cursor.png")), 7, 24));
        else
            setCursor(Qt::ArrowCursor);
        return;
    }
    int px = 0, py = 0;
    if (cropToolActive()) {
        toImagePos(&px, &py, event->x(), event->y(), false);
        if (m_grab != CropGrab::None)
            dragCrop(QPoint(px, py), event->modifiers());
        else
            hoverCrop(QPoint(px, py));
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // The distance from the press in whole picture pixels. Shift keeps just the larger direction,
    // and the vertical one on a tie.
    auto deltas = [&](int x, int y) {
        int dx = roundAway((x - m_pressPos.x()) / double(zoom));
        int dy = roundAway((y - m_pressPos.y()) / double(zoom));
        if (shift) {
            if (std::abs(dy) >= std::abs(dx))
                dx = 0;
            else
                dy = 0;
        }
        return QPoint(dx, dy);
    };
    auto hoverFrame = [&](const QPoint& shiftBy, int x, int y) {
        const QRect frame = scaledCropRect().translated(int(shiftBy.x() * zoom), int(shiftBy.y() * zoom));
        const bool inside = frame.left() < x && x < frame.right() && frame.top() < y && y < frame.bottom();
        setCursor(inside ? *m_sizeAllCursor : QCursor(Qt::ArrowCursor));
    };
    if (indTransMode && transformEnabled()) {
        toImagePos(&px, &py, event->x(), event->y(), false);
        if (m_offsetDragging) {
            const QPoint d = deltas(px, py);
            // Start value plus whole distance, so returning the mouse to where it was pressed
            // restores the offset exactly.
            m_offsetX = m_dragStartOffsetX + d.x();
            m_offsetY = m_dragStartOffsetY + d.y();
            emit signalIndOffChanged();
            update();
        } else {
            hoverFrame(wholeOffset(), px, py);
        }
        return;
    }
    if (dewobbleMode && transformEnabled()) {
        toImagePos(&px, &py, event->x(), event->y(), false);
        if (m_dewobbleDragging) {
            setDewobblePair(m_dragStartDewobble + deltas(px, py));
            emit signalDewobbleChanged();
            update();
        } else {
            hoverFrame(dewobblePair(), px, py);
        }
        return;
    }
    if (maskMode && masksEnabled()) {
        toImagePos(&px, &py, event->x(), event->y(), true);
        // While drawing, the point follows the mouse without a button held down. Moving a vertex
        // needs the left button and an index that still fits the polygon.
        if (m_drawingPolygon)
            m_rubberBandPoint = QPoint(px, py);
        else if ((event->buttons() & Qt::LeftButton) && m_draggingVertex && m_selectedPolygon
                 && m_draggedVertex >= 0 && m_draggedVertex < m_selectedPolygon->polygon.size())
            m_selectedPolygon->polygon[m_draggedVertex] = QPoint(px, py);
        update();
        return;
    }
    setCursor(Qt::ArrowCursor);
}

// Ends the drag and emits what it changed. The first matching flag decides and the function
// returns, so one release reports one kind of edit.
void ImageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (noToolActive() || (event->modifiers() & Qt::ControlModifier)) {
        setCursor(Qt::ArrowCursor);
        event->ignore();
        return;
    }
    if (m_grab != CropGrab::None) {
        m_grab = CropGrab::None;
        const QRect& s = m_dragStartCropRect;
        // Differences, not the new rectangle. The size change is right minus left before and
        // after, so for a plain move the last two are 0; a click without movement sends four
        // zeros.
        emit signalCropChanged(m_cropRect.left() - s.left(), m_cropRect.top() - s.top(),
                               (m_cropRect.right() - m_cropRect.left()) - (s.right() - s.left()),
                               (m_cropRect.bottom() - m_cropRect.top()) - (s.bottom() - s.top()));
        return;
    }
    if (m_offsetDragging) {
        m_offsetDragging = false;
        emit signalIndTransChanged(m_offsetX - m_dragStartOffsetX, m_offsetY - m_dragStartOffsetY, row, column, state);
        return;
    }
    if (m_dewobbleDragging) {
        m_dewobbleDragging = false;
        // Six numbers are sent, of which just the pair of the current type can differ from 0.
        const QPoint d = dewobblePair() - m_dragStartDewobble;
        emit signalDewobbleTransformChanged(row, state, dewobbleType == DewobbleMajor ? d.x() : 0,
                                            dewobbleType == DewobbleMajor ? d.y() : 0,
                                            dewobbleType == DewobbleMinor ? d.x() : 0,
                                            dewobbleType == DewobbleMinor ? d.y() : 0,
                                            dewobbleType == DewobbleRow ? d.x() : 0,
                                            dewobbleType == DewobbleRow ? d.y() : 0);
        return;
    }
    if (m_draggingVertex) {
        m_draggingVertex = false;
        if (m_selectedPolygon)
            emit signalModifyMaskPoly(m_selectedPolygon);
    }
}

// Samples the same spot twice, in the processed image on screen and in the source picture, and
// emits both colours together.
void ImageWidget::sampleColor(QMouseEvent* event)
{
    auto mean = [](TwImage* image, int cx, int cy, QColor* colour) {
        if (!image || image->isEmpty())
            return false;
        // A 3 x 3 square around the point, cut at the borders: in a corner the mean is taken over
        // 4 pixels. A centre more than one pixel outside leaves nothing, so n stays 0.
        const int x0 = qMax(0, cx - 1), x1 = qMin(image->width() - 1, cx + 1);
        const int y0 = qMax(0, cy - 1), y1 = qMin(image->height() - 1, cy + 1);
        double r = 0, g = 0, b = 0;
        int n = 0;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const TwRgbaF p = image->pixelF(x, y);
                r += p.r;
                g += p.g;
                b += p.b;
                ++n;
            }
        }
        if (n == 0)
            return false;
        colour->setRgbF(r / n, g / n, b / n);
        return true;
    };
    QColor processed;
    // The result is not checked: without a usable visible image the processed colour stays an
    // invalid QColor and is still emitted. A missing source colour, in contrast, stops the signal
    // below.
    mean(m_visibleImage, event->x() - imageLeft, event->y() - imageTop, &processed);
    int px = 0, py = 0;
    toImagePos(&px, &py, event->x(), event->y(), true);
    QColor original;
    if (!mean(sourceImage, px, py, &original))
        return;
    emit signalColorSampled(original, processed);
}

// --- Keys ----------------------------------------------------------------------------------------

void ImageWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier)
        setCursor(Qt::OpenHandCursor);
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        // Escape ends the drawing but does not discard it: with three or more points the polygon
        // is created, as with a right click.
        if (m_drawingPolygon) {
            finishMaskPolygon();
            update();
        }
        return;
    }
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        if (TwMaskPoly* poly = m_selectedPolygon) {
            emit signalDeleteMaskPoly(poly);
            m_selectedPolygon = nullptr;
            emit signalMaskPolySelected(nullptr);
        }
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (cropMode)
            emit signalCropFinished();
        // Ignored even when the crop has been finished, so the parent widget gets the key as well.
        event->ignore();
        return;
    }
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    QPoint d;
    switch (key) {
    case Qt::Key_Left:
        d = QPoint(-step, 0);
        break;
    case Qt::Key_Right:
        d = QPoint(step, 0);
        break;
    case Qt::Key_Up:
        d = QPoint(0, -step);
        break;
    case Qt::Key_Down:
        d = QPoint(0, step);
        break;
    default:
        event->ignore();
        return;
    }
    if (cropMode || cropTransformMode) {
        // The working copy is not changed here. The new crop shows once the receiver has stored it
        // and slotCropChanged() has read it back; individual offsets likewise wait for
        // slotIndTransChanged().
        emit signalCropChanged(d.x(), d.y(), 0, 0);
    } else if (indTransMode) {
        emit signalIndTransChanged(d.x(), d.y(), row, column, state);
    } else if (dewobbleMode) {
        if (dewobbleType == DewobbleMajor) {
            // In contrast to crop and individual offset, the dewobble working copy moves at once,
            // and the signal carries the same step for storing.
            m_dewobble.majorOffX += d.x();
            m_dewobble.majorOffY += d.y();
            emit signalDewobbleTransformChanged(row, state, d.x(), d.y(), 0, 0, 0, 0);
        } else {
            m_dewobble.minorOffX += d.x();
            m_dewobble.minorOffY += d.y();
            emit signalDewobbleTransformChanged(row, state, 0, 0, d.x(), d.y(), 0, 0);
        }
        emit signalDewobbleChanged();
    } else {
        event->ignore();
        return;
    }
    update();
}

void ImageWidget::keyReleaseEvent(QKeyEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::keyReleaseEvent(event);
}

void ImageWidget::focusOutEvent(QFocusEvent* event)
{
    // Once the focus is gone, the release of Ctrl is delivered elsewhere, and the open hand would
    // otherwise stay.
    setCursor(Qt::ArrowCursor);
    QWidget::focusOutEvent(event);
}

// --- Painting ------------------------------------------------------------------------------------

int ImageWidget::mapX(double x) const
{
    // Goes from a picture coordinate to one in the visible image, the counterpart of toImagePos().
    // With x = 100, scroll 20, crop left 30, zoom 2 and margin and imageLeft both 10, the result
    // is 50 * 2 + 10 - 10 = 100.
    const double origin = fullPictureView() ? 0.0 : cellCropRect(true).left();
    return int((x - scrollX - origin) * zoom + margin - imageLeft);
}

int ImageWidget::mapY(double y) const
{
    const double origin = fullPictureView() ? 0.0 : cellCropRect(true).top();
    return int((y - scrollY - origin) * zoom + margin - imageTop);
}

void ImageWidget::drawCropShade(QPainter& painter, const QRect& r)
{
    const int width = m_visibleImage->width(), height = m_visibleImage->height();
    const QColor shade(128, 128, 128, 128);
    // Four strips that meet around r without overlapping, since the half-transparent grey would be
    // darker where two of them overlap. The height is held at 0 for a frame that begins above the
    // image.
    painter.fillRect(QRect(0, 0, width, qMax(0, r.top())), shade);
    painter.fillRect(QRect(QPoint(0, r.top()), QPoint(r.left() - 1, r.bottom())), shade);
    painter.fillRect(QRect(QPoint(r.right() + 1, r.top()), QPoint(width - 1, r.bottom())), shade);
    painter.fillRect(QRect(QPoint(0, r.bottom() + 1), QPoint(width - 1, height - 1)), shade);
    // Difference mode lets the dashed line stand out on dark and light pictures alike. The normal
    // mode must be restored, as later drawing relies on it.
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.setPen(QPen(Qt::lightGray, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void ImageWidget::drawCropGrid(QPainter& painter, const QRect& r)
{
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.setPen(QPen(Qt::lightGray, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    // Lines at a half, one quarter and three quarters of the frame. For left 10 and width 100 they
    // stand at 60, 35 and 85.
    const int w = r.right() - r.left() + 1, h = r.bottom() - r.top() + 1;
    painter.drawLine(r.left() + w / 2, r.top(), r.left() + w / 2, r.bottom() + 1);
    painter.drawLine(r.left(), r.top() + h / 2, r.right() + 1, r.top() + h / 2);
    QPen quarter(Qt::lightGray, 1, Qt::CustomDashLine);
    quarter.setDashPattern({2, 2});
    painter.setPen(quarter);
    for (const int x : {r.left() + w / 4, r.left() + w * 3 / 4})
        painter.drawLine(x, r.top(), x, r.bottom() + 1);
    for (const int y : {r.top() + h / 4, r.top() + h * 3 / 4})
        painter.drawLine(r.left(), y, r.right() + 1, y);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void ImageWidget::drawOffsetShade(QPainter& painter, const QRect& r, int dx, int dy, bool strong)
{
    QPainterPath path;
    path.addRect(r);
    // Shades the part of r that the moved rectangle no longer covers, which shows how far and in
    // which direction the offset goes. With offset (0, 0) nothing is drawn.
    QPainterPath moved;
    moved.addRect(r.translated(dx, dy));
    painter.fillPath(path.subtracted(moved), QColor(128, 128, 128, strong ? 128 : 64));
}

void ImageWidget::drawMaskPolygon(const QPolygon& points, bool selected, bool withRubberBand, QPainter* painter,
                                  int cellRow, int cellColumn, int cellState)
{
    // Polygon points are in picture pixels while mask mode shows the crop, so the corner of that
    // cell's clamped crop is subtracted.
    const QRect c = cellCropRect(true, cellRow, cellColumn, cellState);
    QPolygon mapped;
    for (const QPoint& v : points)
        mapped << QPoint(roundAway((v.x() - scrollX - c.left()) * double(zoom)) + margin - imageLeft,
                         roundAway((v.y() - scrollY - c.top()) * double(zoom)) + margin - imageTop);
    // The mouse position is added as a last point, so the outline shows the polygon as the next
    // click would leave it.
    if (withRubberBand && m_drawingPolygon)
        mapped << QPoint(int((m_rubberBandPoint.x() - scrollX - c.left()) * zoom) + margin - imageLeft,
                         int((m_rubberBandPoint.y() - scrollY - c.top()) * zoom) + margin - imageTop);
    const QColor colour = selected ? QColor(242, 47, 47) : QColor(46, 72, 202);
    painter->setPen(QPen(colour));
    painter->setBrush(Qt::NoBrush);
    painter->drawPolygon(mapped);
    QColor fill = colour;
    fill.setAlpha(128);
    painter->setBrush(fill);
    painter->drawPolygon(mapped, Qt::OddEvenFill);
    painter->setBrush(Qt::NoBrush);
    if (selected) {
        // Counts the stored points, not the mapped ones, so the point following the mouse gets no
        // handle.
        for (int i = 0; i < points.size(); ++i)
            painter->drawImage(mapped.at(i).x() - 6, mapped.at(i).y() - 6, m_vertexHandleImage);
    }
}

void ImageWidget::drawGuides(QPainter& painter)
{
    // With a crop tool the whole picture is on show, so guides are limited to the crop frame;
    // otherwise the image's borders are the limit.
    const bool frameOnly = cropMode || (cropTransformMode && transformEnabled());
    const QRect crop = fullPictureView() ? m_cropRect : cellCropRect(true);
    const QRect frame = cropFrameRect();
    const int width = m_visibleImage->width(), height = m_visibleImage->height();
    painter.setPen(QPen(QColor(115, 255, 247)));
    for (const Guide* guide : qAsConst(m_guides)) {
        const bool vertical = guide->orientation == Guide::Vertical;
        const int extent = vertical ? crop.width() : crop.height();
        const int d = guide->centreOffset(extent);
        const int start = vertical ? crop.left() : crop.top();
        // Guides are placed by their distance from the crop's centre. With crop left 10, width 200
        // and d = 30 the line is at picture position 140, and its mirror image at 80.
        const int at = vertical ? mapX(start + extent / 2 + d) : mapY(start + extent / 2 + d);
        const int mirrored = vertical ? mapX(start + extent / 2 - d) : mapY(start + extent / 2 - d);
        const bool shown = frameOnly ? (vertical ? frame.left() < at && at < frame.right()
                                                 : frame.top() < at && at < frame.bottom())
                                     : (0 < at && at < (vertical ? width : height));
        if (!shown)
            continue;
        // The mirrored line is drawn together with the main one; whether a guide is shown depends
        // on the main line's position alone.
        for (const int line : guide->mirrored == 1 ? QVector<int> {at, mirrored} : QVector<int> {at}) {
            if (vertical)
                painter.drawLine(line, 0, line, height - 1);
            else
                painter.drawLine(0, line, width - 1, line);
        }
    }
}

// Draws from back to front: image, helper image, the active tool's frame or polygons, then guides.
// The drawing helpers read m_visibleImage unchecked, so the early return for a missing or empty
// image has to come first.
void ImageWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = cropFrameRect();
    if (!m_visibleImage || m_visibleImage->isEmpty())
        return;
    // From here on (0, 0) is the image's corner, which is why cropFrameRect(), mapX() and mapY()
    // subtract imageLeft and imageTop.
    painter.translate(imageLeft, imageTop);
    painter.drawImage(0, 0, m_visibleImage->toQImage(displayColorProfile(this)));
    painter.setClipRect(QRect(0, 0, m_visibleImage->width(), m_visibleImage->height()));
    // Lies over the visible image and lets it show through with the alpha that setBackImage()
    // wrote into it.
    if ((indTransMode || dewobbleMode) && m_backImage && !m_backImage->isEmpty())
        painter.drawImage(0, 0, m_backImage->toQImage(displayColorProfile(this)));

    const bool transform = transformEnabled();
    if (cropToolActive()) {
        drawCropShade(painter, frame);
        drawCropGrid(painter, frame);
        if (cropMode) {
            painter.setCompositionMode(QPainter::CompositionMode_Difference);
            painter.setPen(QPen(Qt::darkGray, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(Qt::NoBrush);
            const int w = frame.right() - frame.left() + 1, h = frame.bottom() - frame.top() + 1;
            // The right and bottom boxes start at -4 instead of -5, because right() and bottom()
            // are the last pixels inside and the edge lies one further.
            const QPoint corners[] = {{frame.left() - 5, frame.top() - 5},
                                      {frame.right() - 4, frame.top() - 5},
                                      {frame.left() - 5, frame.bottom() - 4},
                                      {frame.right() - 4, frame.bottom() - 4},
                                      {frame.left() + w / 2 - 5, frame.top() - 5},
                                      {frame.left() - 5, frame.top() + h / 2 - 5},
                                      {frame.right() - 4, frame.top() + h / 2 - 5},
                                      {frame.left() + w / 2 - 5, frame.bottom() - 4}};
            for (const QPoint& corner : corners)
                painter.drawRect(QRect(corner, QSize(10, 10)));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    } else if (transform && (indTransMode || (dewobbleMode && dewobbleType == DewobbleRow))) {
        int wx = 0, wy = 0, rx = 0, ry = 0;
        // m_project is not checked because transform is true only when the project has a
        // configuration.
        m_project->dewobbleOffset(wx, wy, row, column, state);
        if (indTransMode) {
            m_project->rowOffset(rx, ry, row, column, state);
        } else {
            // The row tool takes the working copy so that the frame follows the drag; with the
            // individual offset tool the stored row offset is the right one.
            rx = m_dewobble.rowOffX;
            ry = m_dewobble.rowOffY;
        }
        const QPoint total(wx + rx + m_offsetX, wy + ry + m_offsetY);
        const QRect moved(QPoint(int(total.x() * zoom + frame.left()), int(total.y() * zoom + frame.top())),
                          frame.size());
        drawCropShade(painter, moved);
        drawCropGrid(painter, moved);
        drawOffsetShade(painter, frame, int(m_offsetX * zoom), int(m_offsetY * zoom), false);
    } else if (transform && dewobbleMode) {
        // Two steps: frame1 is the crop moved by the first helper cell's own offset, and frame2 is
        // that moved on by the pair being edited.
        const QRect frame1 = frame.translated(int(m_helperOffset1.x() * zoom), int(m_helperOffset1.y() * zoom));
        const QPoint pair = dewobblePair();
        const QRect frame2 = frame1.translated(int(pair.x() * zoom), int(pair.y() * zoom));
        drawCropShade(painter, frame2);
        drawCropGrid(painter, frame2);
        // Leaves frame2 out of the clip, so the light shade for the helper's offset does not
        // darken the area the user is looking at.
        const QRegion clip = QRegion(0, 0, m_visibleImage->width(), m_visibleImage->height()).subtracted(frame2);
        painter.setClipRegion(clip);
        drawOffsetShade(painter, frame, int(m_helperOffset1.x() * zoom), int(m_helperOffset1.y() * zoom), false);
        // Opens the clip to the whole image again, so the stronger shade of the edited pair is
        // also visible inside frame2.
        painter.setClipRect(QRect(0, 0, m_visibleImage->width(), m_visibleImage->height()));
        drawOffsetShade(painter, frame1, int(pair.x() * zoom), int(pair.y() * zoom), true);
    } else if (maskMode && masksEnabled()) {
        for (TwMaskPoly* poly : qAsConst(m_maskPolygons))
            drawMaskPolygon(poly->polygon, poly == m_selectedPolygon, poly == m_selectedPolygon, &painter);
    }
    if (showGuides && !indTransMode && !dewobbleMode)
        drawGuides(painter);
}
