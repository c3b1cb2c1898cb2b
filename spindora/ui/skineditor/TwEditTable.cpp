#include "spindora/ui/skineditor/TwEditTable.h"

#include "spindora/project/TwOutputEncoding.h"
#include "spindora/skin/SkinTextHelpers.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

// How close to a column border a press grabs it, and how narrow a dragged column may become.
constexpr int kBorderGrab = 3;
constexpr int kMinColumnWidth = 20;

QImage loadImage(const char* path)
{
    return QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32);
}

QImage faded(const QImage& image)
{
    QImage copy = image.copy();
    multiplyImageAlpha(copy, 0.5f);
    return copy;
}

} // namespace

static void initTableResources()
{
    Q_INIT_RESOURCE(skinproperties);
}

TwEditTable::TwEditTable(QWidget* parent)
    : QWidget(parent)
    , m_rowLabel(tr("Row"))
{
    initTableResources();
    setMinimumWidth(100);
    setMinimumHeight(m_rowHeight);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TwEditTable::showContextMenu);

    m_handleImage = loadImage(":/images/rowhandle.png");
    m_handleImageFaded = faded(m_handleImage);
    m_deleteInactive = loadImage(":/images/deleterow_inactive.png");
    m_deleteInactiveFaded = faded(m_deleteInactive);
    m_deleteActive = loadImage(":/images/deleterow_active.png");
    m_addInactive = loadImage(":/images/addrow_inactive.png");
    m_addActive = loadImage(":/images/addrow_active.png");
}

TwEditTable::~TwEditTable() = default;

int TwEditTable::columnWidth(int column) const
{
    return column >= 0 && column < columnCount() ? m_columns[size_t(column)]->width : 0;
}

QString TwEditTable::columnTitle(int column) const
{
    return column >= 0 && column < columnCount() ? m_columns[size_t(column)]->title : QString();
}

int TwEditTable::columnBorder(int column) const
{
    int x = m_handleWidth;
    for (int i = 0; i <= column && i < columnCount(); ++i)
        x += m_columns[size_t(i)]->width;
    return x;
}

void TwEditTable::addColumn(const QString& title, int width)
{
    auto column = std::make_unique<Column>();
    column->title = title;
    column->width = width;
    m_columns.push_back(std::move(column));
    m_tableWidth += width;
    recomputeFractions();
}

void TwEditTable::recomputeFractions()
{
    const int available = m_tableWidth - m_buttonWidth - m_handleWidth;
    for (auto& column : m_columns)
        column->fraction = available > 0 ? float(column->width) / float(available) : 0.0f;
}

void TwEditTable::updateHeight()
{
    setFixedHeight((m_rowCount + 2) * m_rowHeight + 2);
    update();
}

void TwEditTable::setRowCount(int rows)
{
    m_rowCount = std::max(0, rows);
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [this](int row) { return row < 0 || row >= m_rowCount; }),
                      m_selection.end());
    if (m_anchorRow >= m_rowCount)
        m_anchorRow = -1;
    if (m_dragRow >= m_rowCount) {
        m_dragging = false;
        m_dragRow = -1;
    }
}

void TwEditTable::clearSelection()
{
    m_selection.clear();
    m_anchorRow = -1;
    update();
}

void TwEditTable::selectOnly(int row)
{
    m_selection.clear();
    m_selection.append(row);
    update();
}

void TwEditTable::showContextMenu(QPoint)
{
}

int TwEditTable::borderNear(int x) const
{
    int found = -1;
    for (int i = 0; i + 1 < columnCount(); ++i) {
        if (std::abs(columnBorder(i) - x) < kBorderGrab)
            found = i;
    }
    return found;
}

void TwEditTable::runRowOperation(int row, bool edit)
{
    m_actionRow = row;
    if (edit)
        editRow(row);
    else
        deleteRow(row);
    m_actionRow = -1;
}

void TwEditTable::mousePressEvent(QMouseEvent* event)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (event->buttons() & Qt::RightButton)
        return;
    const int x = event->pos().x();
    const int y = event->pos().y();
    const int row = rowAt(y);
    m_hoverRow = row;

    if (x < m_handleWidth && row >= 0 && row < m_rowCount) {
        m_dragging = true;
        m_dragRow = row;
        m_dragPressY = y;
        m_dragY = y;
        return;
    }
    if (x > m_tableWidth - m_buttonWidth && row >= 0 && row <= m_rowCount) {
        if (row == m_rowCount) {
            runRowOperation(row, true);
        } else {
            m_selection.removeAll(row);
            runRowOperation(row, false);
        }
        update();
        return;
    }
    const int border = borderNear(x);
    if (border >= 0) {
        m_resizing = true;
        m_resizePressX = x;
        m_resizeColumn = border;
        m_resizeWidth = m_columns[size_t(border)]->width;
        m_resizeLastWidth = m_columns.back()->width;
    }
}

void TwEditTable::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->pos().x();
    const int y = event->pos().y();
    m_hoverRow = rowAt(y);

    if (m_dragging) {
        m_dragY = y;
        update();
        return;
    }
    if (m_resizing) {
        int d = x - m_resizePressX;
        if (d > 0)
            d = std::min(d, m_resizeLastWidth - kMinColumnWidth);
        else
            d = -std::min(-d, m_resizeWidth - kMinColumnWidth);
        m_columns[size_t(m_resizeColumn)]->width = m_resizeWidth + d;
        m_columns.back()->width = m_resizeLastWidth - d;
        recomputeFractions();
        update();
        return;
    }

    m_pointerOnButton = false;
    setToolTip(QString());
    const bool recordRow = m_hoverRow >= 0 && m_hoverRow < m_rowCount;
    if (x > 0 && x < m_handleWidth && recordRow) {
        setCursor(Qt::SizeVerCursor);
    } else if (x > m_tableWidth - m_buttonWidth && x < m_tableWidth && m_hoverRow >= 0 && m_hoverRow <= m_rowCount) {
        m_pointerOnButton = true;
        setCursor(Qt::PointingHandCursor);
        setToolTip(m_hoverRow == m_rowCount ? tr("Add ") + m_rowLabel : tr("Delete ") + m_rowLabel);
    } else {
        setCursor(borderNear(x) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    }
    update();
}

void TwEditTable::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    const int x = event->pos().x();
    const int y = event->pos().y();
    m_hoverRow = rowAt(y);
    setCursor(Qt::ArrowCursor);

    if (m_resizing) {
        m_resizing = false;
        return;
    }
    if (m_dragging) {
        const int r = m_hoverRow;
        const int b = m_dragRow;
        const int target = std::clamp(r > b ? r + 1 : r, 0, m_rowCount + 1);
        m_dragging = false;
        m_dragRow = -1;
        if (target != b && !(b == m_rowCount - 1 && target >= m_rowCount))
            moveRow(b, target);
        update();
        return;
    }
    const int row = m_hoverRow;
    if (x > m_handleWidth && x < m_tableWidth - m_buttonWidth && row >= 0 && row < m_rowCount) {
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        if ((modifiers & Qt::ShiftModifier) && m_multiSelection && m_anchorRow >= 0) {
            m_selection.clear();
            for (int i = std::min(m_anchorRow, row); i <= std::max(m_anchorRow, row); ++i)
                m_selection.append(i);
        } else if ((modifiers & Qt::ControlModifier) && m_multiSelection) {
            if (m_selection.contains(row)) {
                m_selection.removeAll(row);
            } else {
                m_selection.append(row);
                if (m_selection.size() == 1)
                    m_anchorRow = row;
            }
        } else {
            m_selection = {row};
            m_anchorRow = row;
        }
        emit selectionChanged();
        update();
    }
}

void TwEditTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int x = event->pos().x();
    // The row under the pointer, also when no move or press reported it (synthesised clicks).
    m_hoverRow = rowAt(event->pos().y());
    if (m_hoverRow != -1 && x > m_handleWidth && x < m_tableWidth - m_buttonWidth && m_selection.size() <= 1
        && m_hoverRow <= m_rowCount)
        runRowOperation(m_hoverRow, true);
}

void TwEditTable::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (!m_contextMenuOpen) {
        m_selection.clear();
        update();
    }
}

void TwEditTable::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hoverRow = -1;
    update();
}

void TwEditTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    if (m_columns.empty()) {
        m_tableWidth = width;
        return;
    }
    const int available = width - m_buttonWidth - m_handleWidth;
    int used = 0;
    for (size_t i = 0; i + 1 < m_columns.size(); ++i) {
        m_columns[i]->width = int(float(available) * m_columns[i]->fraction);
        used += m_columns[i]->width;
    }
    m_columns.back()->width = available - used;
    m_tableWidth = width;
}

void TwEditTable::paintCells(QPainter& painter, int row, int top, bool drawBackground, const QColor& textColour)
{
    const int h = m_rowHeight;
    const int areaWidth = m_tableWidth - m_buttonWidth - m_handleWidth;
    const bool record = row < m_rowCount;
    const QPen gridPen(Qt::lightGray);
    if (drawBackground) {
        painter.fillRect(QRect(m_handleWidth, top, areaWidth, h - 1),
                         record && m_selection.contains(row) ? QColor(209, 232, 253) : QColor(Qt::white));
        painter.setPen(gridPen);
        painter.drawLine(m_handleWidth, top + h - 1, m_tableWidth - m_buttonWidth, top + h - 1);
    }
    int x = m_handleWidth;
    for (const auto& column : m_columns) {
        if (record) {
            QString text = cellText(row, int(&column - &m_columns[0]));
            painter.setPen(textColour);
            elideTextToWidth(text, column->width - 10, &painter);
            painter.drawText(QRect(x + 5, top, column->width - 10, h), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        x += column->width;
        painter.setPen(gridPen);
        painter.drawLine(x, top, x, top + h - 1);
    }
}

void TwEditTable::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int h = m_rowHeight;
    const QPen gridPen(Qt::lightGray);
    painter.setPen(gridPen);

    // Header.
    painter.drawLine(m_handleWidth, 0, m_tableWidth - m_buttonWidth, 0);
    painter.drawLine(m_handleWidth - 1, 0, m_handleWidth - 1, h);
    QFont bold = font();
    bold.setWeight(75);
    int x = m_handleWidth;
    for (const auto& column : m_columns) {
        painter.setFont(bold);
        QString title = column->title;
        elideTextToWidth(title, column->width, &painter);
        painter.setPen(Qt::black);
        painter.drawText(QRect(x, 0, column->width, h), Qt::AlignCenter, title);
        x += column->width;
        painter.setPen(gridPen);
        painter.drawLine(x, 0, x, h);
    }
    painter.setFont(font());
    painter.drawLine(m_handleWidth, h, m_tableWidth - m_buttonWidth, h);

    // Rows, the last pass the add row.
    const QColor textColour = m_dragging ? QColor(0, 0, 0, 100) : QColor(Qt::black);
    for (int i = 0; i <= m_rowCount; ++i) {
        const int top = (i + 1) * h + 1;
        const bool record = i < m_rowCount;
        if (record) {
            painter.drawImage(QRect(0, top, m_handleWidth, h), m_handleImage);
        } else {
            painter.setPen(gridPen);
            painter.drawLine(m_handleWidth - 1, top, m_handleWidth - 1, top + h - 1);
        }
        paintCells(painter, i, top, true, textColour);
        const bool active = i == m_hoverRow && m_pointerOnButton;
        const QImage& button = record ? (active ? m_deleteActive : m_deleteInactive)
                                      : (active ? m_addActive : m_addInactive);
        painter.drawImage(QRect(m_tableWidth - m_buttonWidth, top, m_buttonWidth, h), button);
    }

    // The dragged row floats over the rows, its target framed.
    if (m_dragging && m_dragRow >= 0 && m_rowCount > 0) {
        const int target = std::clamp(m_hoverRow, 0, m_rowCount - 1);
        painter.setPen(Qt::black);
        painter.drawLine(m_handleWidth, (target + 1) * h + 1, m_tableWidth - m_buttonWidth, (target + 1) * h + 1);
        painter.drawLine(m_handleWidth, (target + 2) * h - 1, m_tableWidth - m_buttonWidth, (target + 2) * h - 1);
        const int top = std::clamp((m_dragRow + 1) * h + 1 + (m_dragY - m_dragPressY), h + 1, m_rowCount * h + 1);
        painter.setPen(gridPen);
        painter.drawImage(QRect(0, top, m_handleWidth, h), m_handleImageFaded);
        painter.drawLine(m_handleWidth, top - 1, m_tableWidth - m_buttonWidth, top - 1);
        painter.drawLine(m_handleWidth, top + h - 1, m_tableWidth - m_buttonWidth, top + h - 1);
        paintCells(painter, m_dragRow, top, false, Qt::black);
        painter.drawImage(QRect(m_tableWidth - m_buttonWidth, top, m_buttonWidth, h), m_deleteInactiveFaded);
    }
}
