/*
 * Draws the hotspots of a tour over the picture shown and lets the user edit them with mouse,
 * keyboard and drag and drop. Coordinates are stored in picture pixels, so mouse and drop
 * positions go through picturePosition before anything is compared or saved, and painting converts
 * point markers back. Each record belongs to a column, row and state, and the handlers work on
 * those of the cell on view. The selection and the raw edit pointers refer to objects owned by the
 * hotspot lists, so code that erases an object must clear the pointers to it. A polygon is begun
 * by a double click, grows by presses and ends in finishPolygon.
 */
#include "spindora/ui/hotspots/HotspotImageWidget.h"

#include "spindora/core/TwSafeXml.h"
#include "spindora/image/TwImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QDomDocument>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

// The three drag handlers below test for this one format, and dropEvent hands its data to
// parseNode.
const char* const HotspotImageWidget::nodeMimeType = "globara/node_details";

namespace {

// Whether q lies within d picture pixels of p in x and in y.
bool within(const QPoint& p, const QPoint& q, double d)
{
    // The area is a square with its border included: with d = 3, (13, 7) matches (10, 10) but (14,
    // 10) does not.
    return std::abs(p.x() - q.x()) <= d && std::abs(p.y() - q.y()) <= d;
}

// The id and title a dropped tour node carries; an empty nodeId when the payload is no XML or
// names no node.
struct DroppedNode {
    QString nodeId;
    QString title;
    // Kept apart from the title text so that a payload without a title leaves the hotspot's own
    // title untouched in dropEvent.
    bool hasTitle = false;
};

DroppedNode parseNode(const QByteArray& payload)
{
    // Returned as it stands on each early exit, so the caller needs to test just for an empty
    // nodeId.
    DroppedNode node;
    // Small limits: a node description is a few lines; anything larger is not one.
    TwSafeXml::Limits limits;
    limits.maximumSize = 1 << 20;
    limits.maximumNodes = 10000;
    limits.maximumDepth = 32;
    QDomDocument document;
    TwSafeXml::Error error;
    if (!TwSafeXml::read(payload, limits, &document, &error))
        return node;
    // On an empty list item(0) gives a null node and toElement a null element, so a missing tag
    // needs no separate count check.
    const QDomElement element = document.elementsByTagName(QStringLiteral("node")).item(0).toElement();
    if (element.isNull())
        return node;
    node.nodeId = element.attribute(QStringLiteral("nodeId"));
    const QDomElement title = element.elementsByTagName(QStringLiteral("title")).item(0).toElement();
    // An empty title element counts as no title. Otherwise the text comes from the first child
    // alone, so text after a nested element is not read.
    if (!title.isNull() && title.hasChildNodes()) {
        node.hasTitle = true;
        node.title = title.firstChild().nodeValue();
    }
    return node;
}

// The hotspot id of a node id: without its braces (first and last character).
QString hotspotIdOfNode(const QString& nodeId)
{
    // "{node12}" has 8 characters and gives the 6 in the middle, "node12". Two characters or fewer
    // leave nothing between the ends and give an empty id, which dropEvent rejects.
    return nodeId.size() > 2 ? nodeId.mid(1, nodeId.size() - 2) : QString();
}

// Brings a column or row index back into 0 to count - 1 after a small step past either end. With
// count 36, 37 becomes 1 and -2 becomes 34. It corrects by one turn at most, so a step longer than
// count can stay outside the range and then matches no position.
int wrapOnce(int value, int count)
{
    if (value >= count)
        return value - count;
    if (value < 0)
        return value + count;
    return value;
}

} // namespace

HotspotImageWidget::HotspotImageWidget(TwObjectProject* project, QWidget* parent)
    : ImageWidget(project, parent), m_project(project)
{
    m_blueMarker = QImage(QStringLiteral(":/images/hotspot_blue.png"))
                       .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_redMarker = QImage(QStringLiteral(":/images/hotspot_red.png"))
                      .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Left at its own size, because paintEvent fades a copy first and scales that afterwards.
    m_greyMarker = QImage(QStringLiteral(":/images/hotspot_grey.png"));
    setAcceptDrops(true);
    // Without tracking, move events arrive only while a button is held, and the rubber band of a
    // polygon being drawn has to follow the free pointer.
    setMouseTracking(true);
}

HotspotImageWidget::~HotspotImageWidget() = default;

void HotspotImageWidget::removePointHotspot(PointHotspot* hotspot)
{
    // The lookup is by address, so a pointer that is not in the list is ignored and never
    // dereferenced.
    auto it = std::find_if(pointHotspots.begin(), pointHotspots.end(),
                           [hotspot](const std::unique_ptr<PointHotspot>& p) { return p.get() == hotspot; });
    if (it == pointHotspots.end())
        return;
    // The selection is dropped before the erase destroys the object. No selection signal is
    // emitted here, unlike in makeCurrent, so the caller has to tell listeners itself if they need
    // to know.
    if (currentPointHotspot == hotspot) {
        currentPointHotspot = nullptr;
        m_draggingPoint = false;
    }
    pointHotspots.erase(it);
}

void HotspotImageWidget::removePolyHotspot(PolyHotspot* hotspot)
{
    auto it = std::find_if(polyHotspots.begin(), polyHotspots.end(),
                           [hotspot](const std::unique_ptr<PolyHotspot>& p) { return p.get() == hotspot; });
    if (it == polyHotspots.end())
        return;
    // A polygon being drawn or dragged must not outlive its record in the view's hands.
    for (const auto& cell : hotspot->cells) {
        // The edit pointers are matched against every cell and polygon of this hotspot, so an edit
        // in another hotspot stays intact. This must run while the cells still exist, hence before
        // the erase.
        if (cell.get() == m_editCell)
            m_editCell = nullptr;
        for (const auto& polygon : cell->polygons) {
            if (polygon.get() == m_editPolygon) {
                m_editPolygon = nullptr;
                m_drawingPolygon = false;
                m_draggingVertex = false;
            }
        }
    }
    if (currentPolyHotspot == hotspot)
        currentPolyHotspot = nullptr;
    polyHotspots.erase(it);
}

// Returns the first position recorded for the column, row and state on view, or null when the
// hotspot is null or has none there. The hotspot keeps ownership of the result, so the pointer
// ends with that position.
PointHotspotPosition* HotspotImageWidget::positionInShownCell(const PointHotspot* hotspot) const
{
    if (!hotspot)
        return nullptr;
    for (const auto& position : hotspot->positions) {
        if (position->inCell(column, row, state))
            return position.get();
    }
    return nullptr;
}

QPoint HotspotImageWidget::picturePosition(const QPoint& widgetPos) const
{
    int x = 0, y = 0;
    toImagePos(&x, &y, widgetPos.x(), widgetPos.y(), true);
    return QPoint(x, y);
}

QPoint HotspotImageWidget::widgetPosition(const QPoint& picturePos) const
{
    // Scroll and crop offsets are in picture pixels and come off before scaling; the margin is in
    // widget pixels and is added after. With x 150, scroll 20, crop left 10, zoom 2 and margin 5
    // the result is 120 * 2 + 5 = 245.
    const QRect c = cellCropRect(false);
    return QPoint(int(std::lround((picturePos.x() - scrollX - c.left()) * double(zoom))) + margin,
                  int(std::lround((picturePos.y() - scrollY - c.top()) * double(zoom))) + margin);
}

// Gives the square of side 2 * h centred on a picture point, in the painter coordinates of
// paintEvent. Since h is applied after the zoom, markers keep their size on screen at any zoom.
QRect HotspotImageWidget::markerRect(int x, int y, int h) const
{
    const QRect k = cellCropRect(true);
    // The painter is already translated by imageLeft and imageTop, so both are taken off here;
    // otherwise they would count twice.
    const int left = int((x - scrollX - k.left()) * double(zoom) - h + margin - imageLeft);
    const int top = int((y - scrollY - k.top()) * double(zoom) - h + margin - imageTop);
    return QRect(left, top, 2 * h, 2 * h);
}

void HotspotImageWidget::paintEvent(QPaintEvent* event)
{
    TwImage* shown = visibleImage();
    if (!shown || shown->isEmpty())
        return;
    // The base class paints first so that the markers lie on top of the picture, and it has to be
    // done before this function opens its own painter on the same widget.
    ImageWidget::paintEvent(event);
    QPainter painter(this);
    painter.translate(imageLeft, imageTop);
    painter.setClipRect(QRect(0, 0, shown->width(), shown->height()));

    // At least one column and row, so that wrapOnce has a usable count without a project or with
    // an empty one.
    const int columns = m_project ? qMax(1, m_project->columns()) : 1;
    const int rows = m_project ? qMax(1, m_project->rows()) : 1;
    for (const auto& hotspot : pointHotspots) {
        if (hotspot.get() == currentPointHotspot && (showColumnHints || showRowHints)) {
            // Positions one to three cells away are hinted for the selected hotspot, fainter with
            // distance: the alpha is 114, 76 and 38 for w = 1, 2 and 3.
            for (int w = 1; w <= 3; ++w) {
                QImage hint = m_greyMarker.convertToFormat(QImage::Format_ARGB32);
                QPainter fade(&hint);
                // DestinationIn keeps the marker's pixels and multiplies their alpha by that of
                // the fill, so the fill's black never shows.
                fade.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                fade.fillRect(hint.rect(), QColor(0, 0, 0, int(255 * (0.6 - 0.15 * w))));
                fade.end();
                hint = hint.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                for (const auto& position : hotspot->positions) {
                    // A column hint needs the same row and state, a row hint the same column and
                    // state, so diagonal neighbours get none. Both directions wrap, so the first
                    // and last column count as neighbours.
                    const bool columnHint = showColumnHints && position->row == row && position->state == state &&
                                            (position->column == wrapOnce(column + w, columns) ||
                                             position->column == wrapOnce(column - w, columns));
                    const bool rowHint = showRowHints && position->column == column && position->state == state &&
                                         (position->row == wrapOnce(row + w, rows) ||
                                          position->row == wrapOnce(row - w, rows));
                    if (columnHint || rowHint)
                        painter.drawImage(markerRect(position->x, position->y, 8), hint);
                }
            }
        }
        const QImage& marker = hotspot.get() == currentPointHotspot ? m_redMarker : m_blueMarker;
        // Drawn after the hints, at twice their size, so the real marker covers a hint at the same
        // place.
        for (const auto& position : hotspot->positions) {
            if (position->inCell(column, row, state))
                painter.drawImage(markerRect(position->x, position->y, 16), marker);
        }
    }
    for (const auto& hotspot : polyHotspots) {
        const bool current = hotspot.get() == currentPolyHotspot;
        for (const auto& cell : hotspot->cells) {
            // A cell can be visible without being the one on view; its polygons are then drawn
            // with that cell's own row, column and state.
            if (!hotspot->cellVisible(*cell, column, row, state))
                continue;
            const bool own = cell->inCell(column, row, state);
            for (const auto& polygon : cell->polygons) {
                // Works on a copy, so the rubber band point closes the outline on screen without
                // becoming a vertex of the stored polygon.
                QPolygon points = *polygon;
                if (m_drawingPolygon && polygon.get() == m_editPolygon)
                    points << m_rubberBandPoint;
                if (own)
                    drawMaskPolygon(points, current, false, &painter);
                else
                    drawMaskPolygon(points, current, false, &painter, cell->row, cell->column, cell->state);
            }
        }
    }
}

// Handles a press on the selected polygon hotspot, which must not be null. Within each polygon
// vertices are tried before edges, so a press near a corner grabs it instead of inserting a second
// vertex beside it. True means the press is used up and must not change the selection.
bool HotspotImageWidget::pressOnCurrentPolygon(const QPoint& p, Qt::MouseButton button)
{
    // Dividing by the zoom keeps the reach at 6 screen pixels: at zoom 2 it is 3 picture pixels.
    const double vertexTolerance = 6.0 / zoom;
    for (const auto& cell : currentPolyHotspot->cells) {
        if (!currentPolyHotspot->cellVisible(*cell, column, row, state))
            continue;
        for (auto polygonIt = cell->polygons.begin(); polygonIt != cell->polygons.end(); ++polygonIt) {
            QPolygon* polygon = polygonIt->get();
            m_draggingVertex = false;
            for (int i = 0; i < polygon->size(); ++i) {
                if (!within(polygon->at(i), p, vertexTolerance))
                    continue;
                if (button != Qt::RightButton) {
                    m_draggingVertex = true;
                    m_draggedVertex = i;
                    m_editPolygon = polygon;
                } else {
                    polygon->remove(i);
                    // Fewer than three vertices enclose no area, so the polygon goes as a whole.
                    // The edit pointer is cleared first, and the return below leaves the loops
                    // before the erased iterator could be used again.
                    if (polygon->size() < 3) {
                        if (m_editPolygon == polygon)
                            m_editPolygon = nullptr;
                        cell->polygons.erase(polygonIt);
                    }
                    update();
                }
                return true;
            }
            for (int i = 0; i < polygon->size(); ++i) {
                const QPoint& a = polygon->at(i);
                // The modulo adds the closing edge from the last vertex to the first. In a polygon
                // of four that is i = 3, and the new vertex goes in at index 4, the end.
                const QPoint& b = polygon->at((i + 1) % polygon->size());
                if (nearSegment(a, b, p)) {
                    polygon->insert(i + 1, p);
                    // The inserted vertex is grabbed at once, so the same press can go on to drag
                    // it into place.
                    m_draggingVertex = true;
                    m_draggedVertex = i + 1;
                    m_editPolygon = polygon;
                    update();
                    return true;
                }
            }
        }
    }
    return false;
}

// Callers pass at most one non-null pointer, which keeps point and polygon selection exclusive.
// Slots on the first signal still see the old selection, those on the second the new one.
void HotspotImageWidget::makeCurrent(PointHotspot* point, PolyHotspot* poly)
{
    emit currentHotspotAboutToChange();
    currentPointHotspot = point;
    currentPolyHotspot = poly;
    update();
    emit currentHotspotChanged();
}

void HotspotImageWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Ignoring the event lets Qt offer it to the parent widget, so Ctrl with the mouse edits
        // nothing here.
        event->ignore();
        return;
    }
    const QPoint p = picturePosition(event->pos());
    if (currentPolyHotspot) {
        // While drawing, every press belongs to the new polygon and the selection cannot change. A
        // press near the first vertex closes the outline without adding a point, and so does the
        // right button anywhere.
        if (m_drawingPolygon) {
            if (event->button() == Qt::RightButton)
                finishPolygon();
            else if (m_editPolygon && !m_editPolygon->isEmpty() && within(m_editPolygon->first(), p, 6.0 / zoom))
                finishPolygon();
            else if (m_editPolygon)
                m_editPolygon->append(p);
            update();
            return;
        }
        if (pressOnCurrentPolygon(p, event->button()))
            return;
    }
    // Remembered because makeCurrent changes the selection inside the loop. Skipping the hotspot
    // that was selected before lets a press on overlapping polygons reach the other one.
    PolyHotspot* const wasCurrent = currentPolyHotspot;
    for (const auto& hotspot : polyHotspots) {
        for (const auto& cell : hotspot->cells) {
            if (!hotspot->cellVisible(*cell, column, row, state))
                continue;
            for (const auto& polygon : cell->polygons) {
                // The break leaves just the innermost loop, so with several hits the last hotspot
                // in the list ends up selected.
                if (polygonContains(*polygon, p.x(), p.y()) && hotspot.get() != wasCurrent) {
                    makeCurrent(nullptr, hotspot.get());
                    break;
                }
            }
        }
    }
    // Half the 32 pixel marker, so the sensitive area matches the drawn one. Points are tested
    // after polygons and therefore win where both lie under the pointer.
    const double markerTolerance = 16.0 / zoom;
    for (const auto& hotspot : pointHotspots) {
        for (const auto& position : hotspot->positions) {
            if (position->inCell(column, row, state) && within(QPoint(position->x, position->y), p, markerTolerance)) {
                makeCurrent(hotspot.get(), nullptr);
                m_draggingPoint = true;
            }
        }
    }
    update();
}

void HotspotImageWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        event->ignore();
        return;
    }
    const QPoint p = picturePosition(event->pos());
    // Comes before the button test, since the rubber band moves with no button held.
    if (m_drawingPolygon) {
        m_rubberBandPoint = p;
        update();
        return;
    }
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (currentPointHotspot && m_draggingPoint) {
        for (const auto& position : currentPointHotspot->positions) {
            if (position->inCell(column, row, state)) {
                position->x = p.x();
                position->y = p.y();
            }
        }
        update();
    }
    // The vertex index is checked against the present size, because the polygon may have changed
    // since the drag began.
    if (currentPolyHotspot && m_draggingVertex && m_editPolygon && m_draggedVertex >= 0 &&
        m_draggedVertex < m_editPolygon->size()) {
        (*m_editPolygon)[m_draggedVertex] = p;
        update();
    }
}

void HotspotImageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    ImageWidget::mouseReleaseEvent(event);
    m_draggingPoint = false;
    m_draggingVertex = false;
}

void HotspotImageWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = picturePosition(event->pos());
    // Taken before makeCurrent below can clear the selection.
    PolyHotspot* const polyHotspot = currentPolyHotspot;
    if (currentPointHotspot) {
        // With a point hotspot selected, a double click deselects it if it already has a position
        // in this cell, and otherwise places it here.
        if (positionInShownCell(currentPointHotspot)) {
            makeCurrent(nullptr, nullptr);
        } else {
            auto position = std::make_unique<PointHotspotPosition>();
            position->column = column;
            position->row = row;
            position->state = state;
            position->x = p.x();
            position->y = p.y();
            currentPointHotspot->positions.push_back(std::move(position));
        }
    }
    if (polyHotspot) {
        // The first press of the double click has already gone through mousePressEvent and added
        // its point, so nothing is appended here.
        if (m_drawingPolygon) {
            finishPolygon();
        } else {
            PolyHotspotCell* cell = polyCellForCurrentImage();
            if (!cell) {
                auto made = std::make_unique<PolyHotspotCell>();
                made->column = column;
                made->row = row;
                made->state = state;
                // The raw pointer stays valid after the move, which passes on ownership but leaves
                // the object where it is.
                cell = made.get();
                polyHotspot->cells.push_back(std::move(made));
            }
            cell->polygons.push_back(std::make_unique<QPolygon>(QVector<QPoint> {p}));
            m_editPolygon = cell->polygons.back().get();
            m_editCell = cell;
            m_rubberBandPoint = p;
            m_drawingPolygon = true;
        }
    }
    update();
}

// Ends drawing and drops a polygon with fewer than three vertices from its cell. A larger one
// stays, so Escape keeps what has been drawn so far if it has three.
void HotspotImageWidget::finishPolygon()
{
    m_drawingPolygon = false;
    if (currentPolyHotspot && m_editPolygon && m_editCell && m_editPolygon->size() < 3) {
        auto& polygons = m_editCell->polygons;
        polygons.erase(std::remove_if(polygons.begin(), polygons.end(),
                                      [this](const std::unique_ptr<QPolygon>& q) { return q.get() == m_editPolygon; }),
                       polygons.end());
        m_editPolygon = nullptr;
    }
}

// Unlike positionInShownCell, this returns the last match when several entries fit the cell on
// view. Null means there is no selection or no entry yet, and the double click then makes one.
PolyHotspotCell* HotspotImageWidget::polyCellForCurrentImage() const
{
    if (!currentPolyHotspot)
        return nullptr;
    PolyHotspotCell* found = nullptr;
    for (const auto& cell : currentPolyHotspot->cells) {
        if (cell->inCell(column, row, state))
            found = cell.get();
    }
    return found;
}

void HotspotImageWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_drawingPolygon) {
            finishPolygon();
            update();
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        if (currentPointHotspot) {
            auto& positions = currentPointHotspot->positions;
            // Removes the positions of the cell on view; the hotspot itself and its positions in
            // other cells remain.
            positions.erase(std::remove_if(positions.begin(), positions.end(),
                                           [this](const std::unique_ptr<PointHotspotPosition>& position) {
                                               return position->inCell(column, row, state);
                                           }),
                            positions.end());
            m_draggingPoint = false;
        }
        if (currentPolyHotspot) {
            auto& cells = currentPolyHotspot->cells;
            // A polygon being drawn or dragged in a removed cell entry is gone with it.
            for (const auto& cell : cells) {
                if (!cell->inCell(column, row, state))
                    continue;
                // The addresses have to be compared before the erase below, while the cells are
                // alive. Polygons shown here but recorded in another cell are not touched.
                bool editing = cell.get() == m_editCell;
                for (const auto& polygon : cell->polygons)
                    editing |= polygon.get() == m_editPolygon;
                if (editing) {
                    m_editCell = nullptr;
                    m_editPolygon = nullptr;
                    m_drawingPolygon = false;
                    m_draggingVertex = false;
                }
            }
            cells.erase(std::remove_if(cells.begin(), cells.end(),
                                       [this](const std::unique_ptr<PolyHotspotCell>& cell) {
                                           return cell->inCell(column, row, state);
                                       }),
                        cells.end());
        }
        update();
        event->accept();
        return;
    }
    ImageWidget::keyPressEvent(event);
}

void HotspotImageWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(nodeMimeType))) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    }
}

// Qt asks again on each move, so the link action is set here as well as on entering.
void HotspotImageWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(nodeMimeType))) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    }
}

void HotspotImageWidget::dropEvent(QDropEvent* event)
{
    const QString format = QString::fromLatin1(nodeMimeType);
    if (!event->mimeData()->hasFormat(format))
        return;
    const DroppedNode node = parseNode(event->mimeData()->data(format));
    const QString id = hotspotIdOfNode(node.nodeId);
    // A payload that names no node would make a hotspot without an id, which no field accepts.
    if (id.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::LinkAction);
    event->accept();
    // Converted before any signal is sent, so a slot that changes the view cannot shift the drop
    // point.
    const QPoint p = picturePosition(event->pos());
    PointHotspot* existing = nullptr;
    for (const auto& hotspot : pointHotspots) {
        if (hotspot->id == id) {
            existing = hotspot.get();
            break;
        }
    }
    if (existing) {
        // A node that already has a hotspot is just selected; its url, skin and title stay as they
        // are.
        makeCurrent(existing, nullptr);
    } else {
        emit createPointHotspot(id);
        // This widget does not create the hotspot itself: a slot must have made it and selected it
        // by the time emit returns. If not, the drop ends here without adding a position.
        if (!currentPointHotspot || currentPointHotspot->id != id)
            return;
        // The url keeps the node id in full, with the end characters that the hotspot id lacks.
        currentPointHotspot->url = node.nodeId;
        currentPointHotspot->skinId = QStringLiteral("panorama");
        if (node.hasTitle)
            currentPointHotspot->title = node.title;
        emit pointHSDataUpdated();
        // Slots run inside the emit and may have cleared the selection, so the pointer is tested
        // again before use, and once more after the second signal.
        if (!currentPointHotspot)
            return;
        currentPointHotspot->id = id;
        emit pointHSDataUpdated();
    }
    if (!currentPointHotspot)
        return;
    // A hotspot already placed in this cell is moved, so dropping the same node twice does not
    // leave two markers.
    if (PointHotspotPosition* position = positionInShownCell(currentPointHotspot)) {
        position->x = p.x();
        position->y = p.y();
    } else {
        auto made = std::make_unique<PointHotspotPosition>();
        made->column = column;
        made->row = row;
        made->state = state;
        made->x = p.x();
        made->y = p.y();
        currentPointHotspot->positions.push_back(std::move(made));
    }
    update();
}
