/*
 * Turns mouse, key and timer input into a cell position and paints that cell's thumbnail. Keys go
 * through stepPosition, drags and the joystick through applyDragStep, absolute pointing through
 * setPositionFromPoint; each of them runs limitPosition before the repaint and moved(). The mouse
 * handlers leave the press point in m_anchor and the latest point in m_current, which the timer
 * reads. The timer runs for the widget's whole life and acts only while the mouse is pressed in
 * control type 2.
 */
#include "spindora/ui/TwObjectPreview.h"

#include "spindora/project/TwObjectProject.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

// -1, 0 or 1: the step a distance from the anchor asks for.
int stepFor(int distance)
{
    // The threshold itself does not step: 20 gives 0, 21 gives 1, -21 gives -1.
    if (std::abs(distance) <= TwObjectPreview::dragThreshold)
        return 0;
    return distance > 0 ? 1 : -1;
}

} // namespace

TwObjectPreview::TwObjectPreview(TwObjectProject* project, QWidget* parent)
    : QWidget(parent), m_project(project), m_timer(new QTimer(this))
{
    // A plain QWidget takes no keyboard focus, so keyPressEvent would not be reached without this.
    setFocusPolicy(Qt::StrongFocus);
    m_timer->setInterval(joystickInterval);
    // QOverload picks the slot without arguments; QWidget's timerEvent(QTimerEvent*) shares the
    // name.
    connect(m_timer, &QTimer::timeout, this, QOverload<>::of(&TwObjectPreview::timerEvent));
    m_timer->start();
}

TwObjectPreview::~TwObjectPreview() = default;

int TwObjectPreview::columns() const
{
    return m_project ? m_project->columns() : 1;
}

int TwObjectPreview::rows() const
{
    return m_project ? m_project->rows() : 1;
}

int TwObjectPreview::states() const
{
    return m_project ? m_project->states() : 1;
}

void TwObjectPreview::limitPosition()
{
    const int columnCount = columns();
    // Wrapping goes to the other edge, not modulo: of 36 columns, both 36 and 40 become 0, or 35
    // without wrapping.
    if (column >= columnCount)
        column = wrapHorizontal ? 0 : columnCount - 1;
    if (column < 0)
        column = wrapHorizontal ? columnCount - 1 : 0;
    const int rowCount = rows();
    if (row >= rowCount)
        row = wrapVertical ? 0 : rowCount - 1;
    if (row < 0)
        row = wrapVertical ? rowCount - 1 : 0;
    state = qBound(0, state, states() - 1);
}

void TwObjectPreview::stepPosition(int dx, int dy, int dstate)
{
    if (dx == 0 && dy == 0 && dstate == 0)
        return;
    // Swapping comes before the reversal, so the reverse flags belong to the grid's axes: with
    // swap on, the right key lowers the row unless reverseVertical is set.
    if (swapVerticalHorizontal)
        std::swap(dx, dy);
    row += reverseVertical ? dy : -dy;
    column += reverseHorizontal ? dx : -dx;
    state += dstate;
    limitPosition();
    update();
    emit moved();
}

void TwObjectPreview::applyDragStep(int stepX, int stepY)
{
    if (stepX == 0 && stepY == 0)
        return;
    if (swapVerticalHorizontal)
        std::swap(stepX, stepY);
    column += reverseHorizontal ? stepX : -stepX;
    row += reverseVertical ? stepY : -stepY;
    limitPosition();
    update();
    emit moved();
}

QImage TwObjectPreview::currentThumbnail() const
{
    if (!m_project)
        return QImage();
    const TwObjectImagePtr cell = m_project->image(column, row, state, animation);
    return cell ? cell->thumbnail() : QImage();
}

void TwObjectPreview::setPositionFromPoint(const QPoint& point)
{
    const QImage thumbnail = currentThumbnail();
    // Without a thumbnail the whole widget stands in for the picture.
    const int pictureWidth = thumbnail.isNull() ? width() : thumbnail.width();
    const int pictureHeight = thumbnail.isNull() ? height() : thumbnail.height();
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return;
    // Must match the centring in paintEvent, or the chosen cell no longer fits the point on the
    // drawn picture.
    const int offsetX = (width() - pictureWidth) / 2;
    const int offsetY = (height() - pictureHeight) / 2;
    float fx = float(point.x() - offsetX) / float(pictureWidth);
    float fy = float(point.y() - offsetY) / float(pictureHeight);
    if (swapVerticalHorizontal)
        std::swap(fx, fy);
    // An axis that is not reversed is mirrored: with 36 columns, a point at 0.25 of the width
    // becomes 0.75 and gives column 27.
    if (!reverseHorizontal)
        fx = 1.0f - fx;
    if (!reverseVertical)
        fy = 1.0f - fy;
    // Rounds down, so -0.5 becomes -1 and limitPosition treats it as outside; a plain int
    // conversion would give 0.
    const int newColumn = int(std::floor(float(columns()) * fx));
    const int newRow = int(std::floor(float(rows()) * fy));
    if (newColumn == column && newRow == row)
        return;
    column = newColumn;
    row = newRow;
    limitPosition();
    update();
    emit moved();
}

void TwObjectPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QImage thumbnail = currentThumbnail();
    if (!thumbnail.isNull())
        painter.drawImage(QPoint((width() - thumbnail.width()) / 2, (height() - thumbnail.height()) / 2), thumbnail);
}

void TwObjectPreview::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    m_anchor = event->pos();
    // Resetting both points keeps the joystick still until the mouse moves; an old m_current could
    // step at the next tick.
    m_current = event->pos();
    if (controlType == 1)
        setPositionFromPoint(event->pos());
}

void TwObjectPreview::mouseMoveEvent(QMouseEvent* event)
{
    m_current = event->pos();
    if (!m_pressed)
        return;
    if (controlType == 1) {
        setPositionFromPoint(event->pos());
    } else if (controlType == 0) {
        // A fast drag moves at most one cell per axis and event; the anchor follows by one step.
        const int stepX = stepFor(m_current.x() - m_anchor.x());
        const int stepY = stepFor(m_current.y() - m_anchor.y());
        // A jump of 50 pixels steps once and leaves 30, so the next move event can step again.
        m_anchor += QPoint(stepX * dragThreshold, stepY * dragThreshold);
        applyDragStep(stepX, stepY);
    }
}

void TwObjectPreview::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
}

void TwObjectPreview::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        stepPosition(-1, 0, 0);
        break;
    case Qt::Key_Right:
        stepPosition(1, 0, 0);
        break;
    case Qt::Key_Up:
        stepPosition(0, -1, 0);
        break;
    case Qt::Key_Down:
        stepPosition(0, 1, 0);
        break;
    case Qt::Key_Plus:
    case Qt::Key_PageDown:
        stepPosition(0, 0, 1);
        break;
    case Qt::Key_Minus:
    case Qt::Key_PageUp:
        stepPosition(0, 0, -1);
        break;
    default:
        QWidget::keyPressEvent(event);
        break;
    }
}

void TwObjectPreview::timerEvent()
{
    // The anchor stays put: holding the mouse off the press point keeps stepping.
    if (!m_pressed || controlType != 2)
        return;
    // Distance does not change the speed: 25 or 200 pixels off both give one cell per tick.
    applyDragStep(stepFor(m_current.x() - m_anchor.x()), stepFor(m_current.y() - m_anchor.y()));
}
