#include "spindora/core/widgets/TwAnchorWidget.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Each cell is 7 x 7 pixels with a gap of 1: cell c starts at 8c.
constexpr int kPitch = 8;
constexpr int kCell = 7;

} // namespace

TwAnchorWidget::TwAnchorWidget(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(23, 23);
}

TwAnchorWidget::~TwAnchorWidget() = default;

void TwAnchorWidget::setId(int value)
{
    if (value < 0 || value > 8)
        value = -1;
    if (value != id) {
        id = value;
        emit idChanged(id);
    }
    update();
}

int TwAnchorWidget::cellAt(const QPoint& position)
{
    // A drag with the button held reports points outside the widget too; those select nothing
    // rather than a cell of another row.
    if (position.x() < 0 || position.y() < 0)
        return -1;
    const int column = position.x() / kPitch;
    const int row = position.y() / kPitch;
    if (column > 2 || row > 2)
        return -1;
    return row * 3 + column;
}

void TwAnchorWidget::selectAt(const QPoint& position)
{
    const int cell = cellAt(position);
    if (cell >= 0)
        setId(cell);
    update();
}

void TwAnchorWidget::mousePressEvent(QMouseEvent* event)
{
    selectAt(event->pos());
}

void TwAnchorWidget::mouseReleaseEvent(QMouseEvent*)
{
}

void TwAnchorWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        selectAt(event->pos());
}

void TwAnchorWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            QPalette::ColorRole role = QPalette::Dark;
            if (!isEnabled())
                role = QPalette::Mid;
            else if (row * 3 + column == id)
                role = QPalette::WindowText;
            painter.fillRect(column * kPitch, row * kPitch, kCell, kCell, colours.brush(role));
        }
    }
}
