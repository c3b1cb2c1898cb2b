/*
 * Mouse strokes are gathered in picture coordinates, previewed over the blend while they are
 * drawn, and written into the mask when they finish. Press, move and release fill the stroke's
 * points, commitStroke paints them through the same drawShape that paintEvent uses for the
 * preview, and markDirty makes the next paint call recompose first. Changes to the mask or the
 * chosen index therefore cost one blend per paint, however many come between. Swapping pictures
 * and changing tool or zoom drop the open stroke.
 */
#include "spindora/ui/hotspots/HotspotPainter.h"

#include "spindora/ui/UiLogging.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The blend colours by (index & 15); 14 and 15 are the same colour.
const QRgb kDisplayColours[16] = {
    qRgb(0, 255, 0),  qRgb(0, 0, 255),   qRgb(0, 255, 127), qRgb(0, 127, 255),
    qRgb(0, 207, 0),  qRgb(0, 0, 207),   qRgb(0, 207, 127), qRgb(0, 127, 207),
    qRgb(0, 175, 0),  qRgb(0, 0, 175),   qRgb(0, 175, 127), qRgb(0, 127, 175),
    qRgb(0, 207, 64), qRgb(0, 64, 207),  qRgb(0, 175, 175), qRgb(0, 175, 175),
};

} // namespace

HotspotPainter::HotspotPainter(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(300, 300);
    // Moves must arrive with no button held, because a polygon's open end follows the pointer
    // between clicks.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background first, so paintEvent has to cover the widget itself, also
    // when there is no blend.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

HotspotPainter::~HotspotPainter() = default;

QImage HotspotPainter::blankMask(const QSize& size)
{
    QImage mask(size, QImage::Format_ARGB32);
    // The allocation can fail for large sizes; the null image is passed on and setImages turns it
    // into false.
    if (!mask.isNull())
        mask.fill(0);
    return mask;
}

bool HotspotPainter::setImages(const QImage& source, const QImage& mask)
{
    // The old blend is set aside before clearImages would release it. Its stale pixels do not
    // matter, since markDirty below has them all rewritten.
    QImage composite;
    if (m_compositeImage.size() == source.size())
        composite.swap(m_compositeImage);
    clearImages();
    m_sourceImage = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    if (!mask.isNull() && mask.size() == source.size())
        m_maskImage = mask.format() == QImage::Format_ARGB32 ? mask : mask.convertToFormat(QImage::Format_ARGB32);
    else
        m_maskImage = blankMask(source.size());
    m_compositeImage = composite.isNull() ? QImage(source.size(), QImage::Format_RGB32) : composite;
    if (m_sourceImage.isNull() || m_maskImage.isNull() || m_compositeImage.isNull()) {
        clearImages();
        return false;
    }
    // m_zoom never becomes 0, so 0 always gets past setZoom's test for an unchanged zoom and
    // refits the widget to the new picture.
    setZoom(0);
    markDirty();
    return true;
}

void HotspotPainter::clearImages()
{
    dropStroke();
    m_sourceImage = QImage();
    m_maskImage = QImage();
    m_compositeImage = QImage();
    m_dirty = false;
    m_maskEdited = false;
}

// The swap leaves no reference here, so the caller can write into the mask without a copy being
// made. The edited flag goes with it: isMaskEdited must be read, and the mask saved, before this
// call.
QImage HotspotPainter::takeMaskForReuse()
{
    dropStroke();
    QImage mask;
    mask.swap(m_maskImage);
    m_sourceImage = QImage();
    m_dirty = false;
    m_maskEdited = false;
    return mask;
}

// The mask stays, and so does m_maskEdited. The order with takeMaskForReuse matters because that
// one discards the picture, after which this returns a null image.
QImage HotspotPainter::takeSourceForReuse()
{
    dropStroke();
    QImage source;
    source.swap(m_sourceImage);
    m_dirty = false;
    return source;
}

bool HotspotPainter::clearIndex(int index)
{
    bool changed = false;
    for (int y = 0; y < m_maskImage.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_maskImage.scanLine(y));
        for (int x = 0; x < m_maskImage.width(); ++x) {
            // The test against 0 keeps never-painted pixels transparent when index is 0, as their
            // red byte is 0 too. With index 3, 0xff030303 becomes 0xff000000.
            if (line[x] != 0 && qRed(line[x]) == index) {
                line[x] = 0xff000000u;
                changed = true;
            }
        }
    }
    if (changed) {
        m_maskEdited = true;
        markDirty();
    }
    return changed;
}

void HotspotPainter::setColorIndex(int index)
{
    m_colorIndex = quint8(std::clamp(index, 0, 255));
    // The chosen index is tinted red in the blend, so a new choice changes the picture even though
    // the mask stays the same.
    markDirty();
}

void HotspotPainter::setTool(int tool)
{
    m_tool = tool;
    dropStroke();
    update();
}

void HotspotPainter::setZoom(float zoom)
{
    if (zoom == m_zoom)
        return;
    if (zoom > 0)
        m_zoom = zoom;
    dropStroke();
    // Rounding up keeps a partly covered last pixel visible: a width of 301 at zoom 0.5 gives 151.
    setFixedSize(int(std::ceil(m_sourceImage.width() * double(m_zoom))),
                 int(std::ceil(m_sourceImage.height() * double(m_zoom))));
    update();
}

void HotspotPainter::markDirty()
{
    m_dirty = true;
    update();
}

void HotspotPainter::dropStroke()
{
    m_strokePoints.clear();
    m_drawing = false;
}

// The result is not clamped. A drag beyond the widget gives points outside the picture, and
// QPainter clips them when the mask is painted.
QPoint HotspotPainter::toPicture(const QPoint& widgetPos) const
{
    return QPoint(qRound(widgetPos.x() / m_zoom), qRound(widgetPos.y() / m_zoom));
}

void HotspotPainter::recompose()
{
    m_dirty = false;
    // Between takeMaskForReuse and setImages the blend's memory is held without its pictures.
    if (m_compositeImage.isNull() || m_sourceImage.size() != m_compositeImage.size() ||
        m_maskImage.size() != m_compositeImage.size())
        return;
    const int width = m_compositeImage.width();
    for (int y = 0; y < m_compositeImage.height(); ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(m_sourceImage.constScanLine(y));
        const auto* mask = reinterpret_cast<const QRgb*>(m_maskImage.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(m_compositeImage.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb s = source[x];
            const int i = qRed(mask[x]);
            if (i == 0) {
                out[x] = s | 0xff000000u;
            } else if (i == m_colorIndex) {
                // Both halves are taken before adding, so no channel can pass 255: grey 200
                // becomes (227, 100, 100). Index 0 was handled above and stays untinted even when
                // chosen.
                out[x] = qRgb((qRed(s) >> 1) + 127, qGreen(s) >> 1, qBlue(s) >> 1);
            } else {
                // Indices 16 apart share a colour: 17 looks like 1, and over grey 200 both give
                // (100, 100, 227).
                const QRgb c = kDisplayColours[i & 15];
                out[x] = qRgb((qRed(s) >> 1) + (qRed(c) >> 1), (qGreen(s) >> 1) + (qGreen(c) >> 1),
                              (qBlue(s) >> 1) + (qBlue(c) >> 1));
            }
        }
    }
}

void HotspotPainter::paintEvent(QPaintEvent*)
{
    if (m_dirty)
        recompose();
    QPainter painter(this);
    if (m_compositeImage.isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    painter.scale(double(m_zoom), double(m_zoom));
    if (painter.paintEngine()->hasFeature(QPaintEngine::PorterDuff))
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_compositeImage);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!m_drawing)
        return;
    painter.setBrush(QColor(255, 0, 0, 20));
    if (m_tool == Pen)
        painter.setPen(QPen(QColor(255, 0, 0, 128), m_penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        painter.setPen(QPen(Qt::black, 0));
    // The painter is still scaled, so the stroke's picture coordinates and the pen's width land
    // where the commit will put them. Width 0 is a cosmetic pen, one screen pixel at any zoom.
    drawShape(painter, false);
}

// The rectangle tools cover the pixels of both corners and everything between, whichever way
// the mouse was dragged. Curved shapes go through paths: the raster engine's own aliased ellipse
// rounds differently from its path filling, which paints exactly the pixels whose centres lie
// inside the shape (as the pen's stroke does). The polygon gets a one-pixel outline so that every vertex and edge pixel
// belongs to it however thin it is.
void HotspotPainter::drawShape(QPainter& painter, bool commit) const
{
    // The far edges get 1 added because a box edge lies between pixels. A drag from (10, 5) to (4,
    // 9) gives x 4 to 11 and y 5 to 10, which is 7 x 5 pixels.
    const QRectF box(QPointF(std::min(m_pressPoint.x(), m_currentPoint.x()), std::min(m_pressPoint.y(), m_currentPoint.y())),
                     QPointF(std::max(m_pressPoint.x(), m_currentPoint.x()) + 1, std::max(m_pressPoint.y(), m_currentPoint.y()) + 1));
    const QPen framePen = painter.pen();
    // An outline would widen the filled shape beyond its box in the mask; in the preview it stays
    // as a visible frame.
    if (commit && m_tool != Pen && m_tool != Polygon)
        painter.setPen(Qt::NoPen);
    switch (m_tool) {
    case Pen:
        if (m_strokePoints.size() == 1 || (m_strokePoints.size() > 1 && std::all_of(m_strokePoints.cbegin(), m_strokePoints.cend(),
                                                                                     [&](const QPoint& p) { return p == m_strokePoints.first(); }))) {
            // A click without movement: a round dot of the pen's diameter around the point.
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(framePen.color());
            QPainterPath dot;
            dot.addEllipse(QPointF(m_strokePoints.first()), m_penWidth / 2.0, m_penWidth / 2.0);
            painter.drawPath(dot);
            painter.restore();
        } else {
            painter.drawPolyline(m_strokePoints);
        }
        break;
    case Rectangle:
        painter.drawRect(box);
        break;
    case RoundedRectangle: {
        QPainterPath shape;
        // The radii are percentages of half the box's sides, so a box 4000 wide gets corners 500
        // wide.
        shape.addRoundedRect(box, 25, 25, Qt::RelativeSize);
        painter.drawPath(shape);
        break;
    }
    case Ellipse: {
        QPainterPath shape;
        shape.addEllipse(box);
        painter.drawPath(shape);
        break;
    }
    case Polygon:
        painter.drawPolygon(m_strokePoints, Qt::OddEvenFill);
        break;
    default:
        break;
    }
    painter.setPen(framePen);
}

void HotspotPainter::commitStroke()
{
    // A right click with no polygon open leaves no dot behind.
    const bool degenerate = m_tool == Polygon && QPolygon(m_strokePoints).boundingRect().size() == QSize(1, 1);
    if (!m_maskImage.isNull() && !degenerate) {
        QPainter painter(&m_maskImage);
        // A smoothed edge would mix grey values, and each mixed value would read as some other
        // area's index.
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QColor colour(m_colorIndex, m_colorIndex, m_colorIndex, 255);
        painter.setBrush(colour);
        if (m_tool == Pen)
            painter.setPen(QPen(colour, m_penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        else
            painter.setPen(QPen(colour, 0));
        drawShape(painter, true);
        m_maskEdited = true;
    }
    // m_drawing is left to the callers. After a double click it is still set with no points, which
    // is why the move and release handlers test for an empty list.
    m_strokePoints.clear();
    markDirty();
}

// Each press fixes a polygon vertex and adds a new moving end. Clicking A gives A, A; moving to B
// makes it A, B; pressing there gives A, B, B. The box tools use only m_pressPoint and
// m_currentPoint, but need the list filled for the release to commit.
void HotspotPainter::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = toPicture(event->pos());
    m_pressPoint = pos;
    m_currentPoint = pos;
    setFocus(Qt::MouseFocusReason);
    m_strokePoints.append(pos);
    if (m_strokePoints.size() == 1)
        m_strokePoints.append(pos); // the moving end
    m_drawing = true;
    update();
}

void HotspotPainter::mouseMoveEvent(QMouseEvent* event)
{
    m_currentPoint = toPicture(event->pos());
    if (m_drawing) {
        if (m_tool == Polygon && !m_strokePoints.isEmpty())
            m_strokePoints.last() = m_currentPoint;
        else if (m_tool == Pen)
            m_strokePoints.append(m_currentPoint);
    }
    update();
}

void HotspotPainter::mouseReleaseEvent(QMouseEvent* event)
{
    m_currentPoint = toPicture(event->pos());
    // Escape or a change of tool or zoom may have dropped the stroke while the button was down;
    // its release must not commit anything.
    if (!m_drawing)
        return;
    if (m_tool == Polygon) {
        if (!m_strokePoints.isEmpty())
            m_strokePoints.last() = m_currentPoint;
        // Other buttons leave the polygon open for its next vertex; the right button's release
        // ends and commits it.
        if (event->button() == Qt::RightButton)
            m_drawing = false;
    } else {
        m_drawing = false;
    }
    if (!m_drawing && !m_strokePoints.isEmpty())
        commitStroke();
    else if (!m_drawing)
        update();
}

// Qt sends this in place of the second press, and the base class would treat it as one. For the
// other tools nothing starts here, so the release that follows finds m_drawing false and does
// nothing.
void HotspotPainter::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_tool != Polygon || m_strokePoints.isEmpty())
        return;
    m_currentPoint = toPicture(event->pos());
    m_strokePoints.last() = m_currentPoint;
    commitStroke();
}

void HotspotPainter::keyPressEvent(QKeyEvent* event)
{
    qCDebug(lcUi, "hotspot painter key %d", event->key());
    if (event->key() == Qt::Key_Escape) {
        dropStroke();
        event->accept();
        update();
        return;
    }
    // The event belongs to Qt and lives only for this call, so receivers must handle it directly
    // and not through a queued connection.
    emit keyPressed(event);
}
