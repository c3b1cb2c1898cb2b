/*
 * Paints two cursors over a capture grid, the table's and the pictures', as dots on rings inside a
 * fixed square. The slots only schedule a repaint, apart from updateRowsColumns, which first
 * stores the project's counts in the view's own cursor. paintEvent then fetches both cursors
 * through tablePosition and progressPosition. These pick their source independently, so the two
 * may have different counts, and each is checked and scaled by its own.
 */
#include "spindora/capture/TwTurnTableView.h"

#include "spindora/capture/TwTurntableControl.h"
#include "spindora/capture/TwTurntableSequence.h"
#include "spindora/project/TwObjectProject.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr int kViewSize = 200;

// The point of a cell: its row's ring (row 0 outermost at 0.9 m, each further row further in)
// at its column's angle, clockwise from the top.
QPointF cellPoint(int cx, int cy, int m, int row, int rows, int column, int columns)
{
    // The factor runs from 1 down to just above 0.5, which keeps the middle free for the text:
    // with m = 100 and 3 rows the radii are 90, 75 and 60. Callers must rule out zero rows and
    // columns, since both are divisors.
    const double radius = (0.5 + 0.5 * double(rows - row) / rows) * 0.9 * m;
    const double angle = column * 2.0 * M_PI / columns;
    return QPointF(cx + std::sin(angle) * radius, cy - std::cos(angle) * radius);
}

// column + columns * (row + rows * state), from the fields as they are.
double cellNumber(const TwTurntablePosition& p)
{
    return p.column + double(p.columns) * (p.row + double(p.rows) * p.state);
}

} // namespace

TwTurnTableView::TwTurnTableView(TwTurnTableViewSource* window, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
{
    setFixedSize(kViewSize, kViewSize);
    setAccessibleName(tr("Capture progress"));
}

const TwTurntablePosition& TwTurnTableView::tablePosition() const
{
    const TwTurntableSequence* sequence = m_window ? m_window->currentSequence() : nullptr;
    // A sequence without a turntable falls back to the own cursor here, while progressPosition
    // still uses that sequence.
    if (sequence && sequence->turntable())
        return sequence->turntable()->position;
    return m_ownPosition;
}

const TwTurntablePosition& TwTurnTableView::progressPosition() const
{
    const TwTurntableSequence* sequence = m_window ? m_window->currentSequence() : nullptr;
    return sequence ? sequence->downloadPosition() : m_ownPosition;
}

QString TwTurnTableView::progressText() const
{
    const TwTurntablePosition& t = tablePosition();
    const TwTurntablePosition& d = progressPosition();
    // Each grid adds a hundredth of its cell count, so the division below gives percent directly.
    // Two grids of 24 x 2 x 1 give 0.96; with both cursors at cell 12 that is 24 / 0.96 = 25.0.
    const double total = 0.01 * t.rows * t.columns * t.states + 0.01 * d.rows * d.columns * d.states;
    if (total <= 0)
        return QString();
    return tr("%1 %").arg((cellNumber(t) + cellNumber(d)) / total, 0, 'f', 1);
}

void TwTurnTableView::currentImageChanged(int, int, int)
{
    update();
}

void TwTurnTableView::currentTableChanged(int, int, int)
{
    update();
}

void TwTurnTableView::updateRowsColumns()
{
    // Without a project the previous counts stay.
    if (TwObjectProject* project = m_window ? m_window->currentProject() : nullptr)
        m_ownPosition.setCounts(project->columns(), project->rows(), project->states());
    update();
}

void TwTurnTableView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // High-quality antialiasing is what Antialiasing gives in Qt 5.15.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const int cx = width() / 2;
    const int cy = height() / 2;
    const int m = qMin(cx, cy);
    const TwTurntablePosition& t = tablePosition();
    const TwTurntablePosition& d = progressPosition();

    const QColor gray(128, 128, 128);
    // Drawn before the dots, so that a dot at the same place lies on top of the wider marker.
    if (t.rows > 0 && t.columns > 0) {
        const QPointF p = cellPoint(cx, cy, m, t.row, t.rows, t.column, t.columns);
        painter.setPen(gray);
        painter.setBrush(gray);
        painter.drawEllipse(QRect(int(p.x() - 5), int(p.y() - 5), 10, 10));
    }

    if (d.rows > 0 && d.columns > 0) {
        for (int i = 0; i < d.rows; ++i) {
            for (int j = 0; j < d.columns; ++j) {
                double size = 3.5;
                QColor color(0, 0, 0);
                // The state counts slowest, so a state above 0 means the whole grid was passed
                // once: every dot is green and none is red.
                if (i < d.row || d.state > 0) {
                    color = QColor(0, 255, 0);
                } else if (i == d.row) {
                    if (j < d.column) {
                        color = QColor(0, 255, 0);
                    } else if (j == d.column) {
                        color = QColor(255, 0, 0);
                        size = 7;
                    } else {
                        color = gray;
                    }
                }
                const QPointF p = cellPoint(cx, cy, m, i, d.rows, j, d.columns);
                painter.setPen(color);
                painter.setBrush(color);
                const int side = int(size);
                painter.drawEllipse(QRect(int(p.x() - size / 2), int(p.y() - size / 2), side, side));
            }
        }
    }

    const QString text = progressText();
    if (!text.isEmpty()) {
        painter.setPen(Qt::black);
        QFont font(QStringLiteral("helvetica"), 16);
        font.setWeight(QFont::Normal);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, text);
    }
}
