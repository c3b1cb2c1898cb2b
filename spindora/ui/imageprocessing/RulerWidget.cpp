#include "spindora/ui/imageprocessing/RulerWidget.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/imageprocessing/EditGuideDialog.h"
#include "spindora/ui/imageprocessing/Guide.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QStringList>
#include <QTextOption>

#include <cmath>

namespace {

constexpr int hitDistance = 8; // screen pixels around a guide's mark that grab it

RtvConfigObjectImageProcessing* processingOf(TwObjectProject* project)
{
    RtvConfigObject* configuration = project ? project->configuration() : nullptr;
    return configuration ? configuration->imageprocessing : nullptr;
}

} // namespace

RulerWidget::RulerWidget(TwObjectProject* project, int orientation, QWidget* parent)
    : QWidget(parent), m_project(project), m_orientation(orientation)
{
    if (orientation == HorizontalRuler)
        setFixedHeight(17);
    else
        setFixedWidth(17);
    setMouseTracking(true);
    QRect crop;
    if (RtvConfigObjectImageProcessing* ip = processingOf(project))
        crop = QRect(ip->crop->xpos(), ip->crop->ypos(), ip->crop->width(), ip->crop->height());
    slotSetCrop(crop);
}

RulerWidget::~RulerWidget()
{
    qDeleteAll(m_guides);
}

QString RulerWidget::settingsKey() const
{
    return m_orientation == HorizontalRuler ? QStringLiteral("imageprocessing/guidesvert")
                                            : QStringLiteral("imageprocessing/guideshor");
}

void RulerWidget::deriveRange()
{
    m_extent = m_orientation == HorizontalRuler ? m_crop.width() : m_crop.height();
    m_rangeStart = -(m_extent / 2);
    m_rangeEnd = m_extent - m_extent / 2;
}

void RulerWidget::slotSetLimits(int low, int high, int offset)
{
    m_low = low;
    m_high = high;
    m_offset = offset;
    deriveRange();
    update();
}

void RulerWidget::slotSetCrop(QRect cropRect)
{
    m_crop = cropRect;
    deriveRange();
}

void RulerWidget::slotSetCropMode(bool crop)
{
    m_cropMode = crop;
    update();
}

void RulerWidget::slotSetZoom(float zoom)
{
    if (zoom > 0.0f)
        m_zoom = zoom;
    update();
}

int RulerWidget::coordinateOf(double position) const
{
    return int(m_offset + m_zoom * (position - m_low));
}

int RulerWidget::positionAt(int x, int y) const
{
    const int coordinate = m_orientation == HorizontalRuler ? x : y;
    return int((coordinate - m_offset) / m_zoom + m_low);
}

int RulerWidget::along(const QPoint& point) const
{
    return positionAt(point.x(), point.y());
}

Guide* RulerWidget::guideNear(int p, bool* mirror) const
{
    const double tolerance = hitDistance / m_zoom;
    for (Guide* guide : m_guides) {
        const int c = guide->centreOffset(m_extent);
        if (std::abs(c - p) < tolerance) {
            *mirror = false;
            return guide;
        }
        if (guide->mirrored == 1 && std::abs(-c - p) < tolerance) {
            *mirror = true;
            return guide;
        }
    }
    return nullptr;
}

void RulerWidget::loadGuides()
{
    if (RtvConfigObjectImageProcessing* ip = processingOf(m_project)) {
        for (const RtvConfigObjectGuide* node : qAsConst(ip->guides)) {
            const int orientation = node->horizontal() ? Guide::Horizontal : Guide::Vertical;
            if (orientation == m_orientation)
                continue;
            auto* guide = new Guide;
            guide->id = node->id();
            guide->position = std::isfinite(node->position()) ? node->position() : 0.0;
            guide->unit = node->unit();
            guide->orientation = orientation;
            guide->mirrored = node->mirrored() ? 1 : 0;
            guide->locked = node->locked();
            guide->global = false;
            m_guides.append(guide);
            emit signalNewGuide(guide);
        }
    }
    const QList<Guide*> globals = Guide::fromSettingsText(QSettings().value(settingsKey()).toString());
    for (Guide* guide : globals) {
        m_guides.append(guide);
        emit signalNewGuide(guide);
    }
}

void RulerWidget::saveGlobalGuides()
{
    QStringList entries;
    for (const Guide* guide : qAsConst(m_guides)) {
        if (guide->global)
            entries << guide->toSettingsEntry();
    }
    QSettings().setValue(settingsKey(), entries.join(QLatin1Char('|')));
}

void RulerWidget::writeProjectGuide(Guide* guide, bool create)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    RtvConfigObjectGuide* node = ip->guide(guide->id);
    if (!node) {
        if (!create)
            return;
        node = ip->addGuide();
        node->setId(guide->id);
    }
    node->setHorizontal(guide->orientation == Guide::Horizontal);
    node->setPosition(guide->position);
    node->setUnit(guide->unit);
    node->setMirrored(guide->mirrored == 1);
    node->setLocked(guide->locked);
}

void RulerWidget::removeProjectGuide(const QString& id)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    if (RtvConfigObjectGuide* node = ip->guide(id)) {
        ip->removeGuide(node);
        delete node;
    }
}

void RulerWidget::storeGuide(Guide* guide)
{
    if (guide->global)
        saveGlobalGuides();
    else
        writeProjectGuide(guide, true);
}

void RulerWidget::mousePressEvent(QMouseEvent* event)
{
    const int p = along(event->pos());
    m_pressPosition = p;
    const double tolerance = hitDistance / m_zoom;
    // A later guide in the list wins over an earlier one.
    for (Guide* guide : qAsConst(m_guides)) {
        if (guide->locked)
            continue;
        const int c = guide->centreOffset(m_extent);
        if (std::abs(c - p) < tolerance) {
            m_dragging = true;
            m_draggingMirror = false;
            m_draggedGuide = guide;
            m_dragStartPosition = c;
        } else if (guide->mirrored == 1 && std::abs(-c - p) < tolerance) {
            m_dragging = true;
            m_draggingMirror = true;
            m_draggedGuide = guide;
            m_dragStartPosition = c;
        }
    }
}

void RulerWidget::mouseMoveEvent(QMouseEvent* event)
{
    const int p = along(event->pos());
    if (m_dragging && m_draggedGuide) {
        const int d = p - m_pressPosition;
        const int c = m_draggingMirror ? m_dragStartPosition - d : m_dragStartPosition + d;
        m_draggedGuide->position = m_draggedGuide->positionFor(c, m_extent);
        emit signalMoveGuide(m_draggedGuide->id, m_draggedGuide->position);
        update();
        return;
    }
    bool mirror = false;
    if (const Guide* guide = guideNear(p, &mirror)) {
        if (guide->locked)
            setCursor(Qt::PointingHandCursor);
        else
            setCursor(m_orientation == HorizontalRuler ? Qt::SplitHCursor : Qt::SplitVCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void RulerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    setCursor(Qt::ArrowCursor);
    if (m_dragging && m_draggedGuide) {
        const int p = along(event->pos());
        Guide* guide = m_draggedGuide;
        if (p < m_rangeStart || p > m_rangeEnd) {
            const QString id = guide->id;
            emit signalDeleteGuide(id);
            m_guides.removeAll(guide);
            if (guide->global)
                saveGlobalGuides();
            else
                removeProjectGuide(id);
            delete guide;
            update();
        } else if (guide->global) {
            saveGlobalGuides();
        } else {
            writeProjectGuide(guide, false);
        }
    }
    m_dragging = false;
    m_draggedGuide = nullptr;
}

void RulerWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int p = along(event->pos());
    const double tolerance = hitDistance / m_zoom;
    QList<Guide*> matches;
    for (Guide* guide : qAsConst(m_guides)) {
        const int c = guide->centreOffset(m_extent);
        if (std::abs(c - p) < tolerance || (guide->mirrored == 1 && std::abs(-c - p) < tolerance))
            matches << guide;
    }
    for (Guide* guide : qAsConst(matches)) {
        // The list may have changed meanwhile (an edit replaces the record).
        if (!m_guides.contains(guide))
            continue;
        m_dragging = false;
        m_draggedGuide = nullptr;
        EditGuideDialog dialog(guide, this);
        connect(&dialog, &EditGuideDialog::guideEdited, this, &RulerWidget::slotGuideEdited);
        dialog.exec();
    }
    if (!matches.isEmpty() || !(m_rangeStart < p && p < m_rangeEnd))
        return;
    auto* guide = new Guide;
    guide->id = Guide::newId();
    guide->position = p;
    guide->unit = Guide::UnitPixels;
    guide->mirrored = (event->modifiers() & Qt::ControlModifier) ? 1 : 0;
    guide->orientation = m_orientation == HorizontalRuler ? Guide::Vertical : Guide::Horizontal;
    guide->locked = false;
    guide->global = false;
    emit signalNewGuide(guide);
    m_guides.append(guide);
    storeGuide(guide);
    update();
    m_dragging = true;
    m_draggingMirror = false;
    m_draggedGuide = guide;
    m_dragStartPosition = p;
    m_pressPosition = p;
    setCursor(m_orientation == HorizontalRuler ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void RulerWidget::slotGuideEdited(Guide* editedGuide)
{
    int index = -1;
    for (int i = 0; i < m_guides.size(); ++i) {
        if (m_guides.at(i)->id == editedGuide->id)
            index = i;
    }
    if (index < 0) {
        delete editedGuide;
        return;
    }
    Guide* old = m_guides.at(index);
    m_guides[index] = editedGuide;
    emit signalDeleteGuide(editedGuide->id);
    emit signalNewGuide(editedGuide);
    if (editedGuide->global) {
        removeProjectGuide(editedGuide->id);
    } else {
        writeProjectGuide(editedGuide, true);
        update();
    }
    delete old;
    // A guide that moved from the settings to the project leaves the settings.
    saveGlobalGuides();
    update();
}

void RulerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool horizontal = m_orientation == HorizontalRuler;
    const int w = width(), h = height();
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(211, 211, 211));
    if (horizontal) {
        painter.drawLine(0, 0, w - 1, 0);
        painter.drawLine(0, 0, 0, h - 1);
        painter.drawLine(w - 1, 0, w - 1, h - 1);
    } else {
        painter.drawLine(0, 0, w - 1, 0);
        painter.drawLine(0, 0, 0, h - 1);
        painter.drawLine(0, h - 1, w - 1, h - 1);
    }
    auto across = [&](int c, int from, int to) {
        if (horizontal)
            painter.drawLine(c, from, c, to);
        else
            painter.drawLine(from, c, to, c);
    };
    const int thickness = horizontal ? h : w;
    across(m_offset, 0, thickness - 1);
    across(int(m_offset + (m_high - m_low) * m_zoom), 0, thickness - 1);

    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The first multiple of ten not below low (low < 0) or above low (low >= 0).
    int v = m_low < 0 ? -((-m_low) / 10) * 10 : (m_low / 10 + 1) * 10;
    for (; v < m_high; v += 10) {
        const int c = coordinateOf(v);
        if (v % 100 != 0) {
            const bool tick = m_zoom > 0.25f || (m_zoom == 0.25f && v % 20 == 0);
            if (tick)
                across(c, thickness - 3, thickness - 1);
            continue;
        }
        across(c, thickness - 6, thickness - 1);
        if (horizontal && m_zoom >= 0.25f) {
            painter.drawText(QRect(c - 15, 1, 30, 10), Qt::AlignCenter | Qt::TextSingleLine, QString::number(v));
        } else if (!horizontal && m_zoom >= 0.5f) {
            QTextOption option(Qt::AlignCenter);
            option.setWrapMode(QTextOption::WrapAnywhere);
            painter.drawText(QRectF(2, c - 20, 5, 40), QString::number(v), option);
        }
    }

    painter.setPen(QColor(115, 255, 247));
    for (const Guide* guide : qAsConst(m_guides)) {
        const int c = guide->centreOffset(m_extent);
        if (c < m_rangeStart || c > m_rangeEnd || -c < m_rangeStart || -c > m_rangeEnd)
            continue;
        across(coordinateOf(c), 0, thickness - 1);
        if (guide->mirrored == 1)
            across(coordinateOf(-c), 0, thickness - 1);
    }
    if (m_cropMode) {
        painter.setPen(Qt::red);
        const int lowC = coordinateOf(m_low), highC = coordinateOf(m_high);
        for (const int edge : {m_rangeStart, m_rangeEnd}) {
            const int c = coordinateOf(edge);
            if (lowC < c && c < highC)
                across(c, 0, thickness - 1);
        }
    }
}
