/*
 * Paints an exposure scale and a marker from one stored number. The setter only stores the value
 * and asks for a repaint; paintEvent works out each position anew from the widget's width, so no
 * geometry is kept between paints.
 */
#include "spindora/camera/widgets/TwExposureIndicatorWidget.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>

TwExposureIndicatorWidget::TwExposureIndicatorWidget(QWidget* parent) : QWidget(parent)
{
    // The vertical positions in paintEvent are written for this height; the horizontal ones follow
    // from the width.
    setFixedSize(140, 25);
}

void TwExposureIndicatorWidget::setExposureValue(float value)
{
    // Kept without limits; paintEvent decides how to show a value outside the scale.
    m_exposureValue = value;
    update();
}

void TwExposureIndicatorWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int c = w / 2;
    // Ten pixels stay free at each side, and twelve thirds cover -2 to +2. At width 140 a third is
    // 10 pixels: tick 0 lies at 10, the zero at 70, tick 12 at 130.
    const float step = float(w - 20) / 12;
    const QPen thin(Qt::black, 1, Qt::SolidLine);
    const QPen thick(Qt::black, 2, Qt::SolidLine);
    const QPen dotted(Qt::black, 2, Qt::DotLine);

    // The zero mark, the scale's two halves and its ends.
    painter.setPen(thin);
    painter.drawEllipse(QRectF(c - 3, 12, 4, 4));
    painter.setPen(thick);
    painter.drawLine(10, 15, c - 3, 15);
    painter.drawLine(c + 3, 15, w - 10, 15);
    painter.drawLine(10, 11, 10, 15);
    painter.drawLine(w - 10, 11, w - 10, 15);

    // Thirds, whole values long and numbered.
    painter.setPen(thin);
    QFont small = font();
    small.setPointSize(8);
    painter.setFont(small);
    for (int i = 0; i <= 12; ++i) {
        const int x = 10 + int(i * step);
        // The zero position already has its circle and gets no tick, but it is numbered below like
        // the other whole values.
        if (i != 6) {
            if (i % 3 == 0)
                painter.drawLine(x, 11, x, 15);
            else
                painter.drawLine(x, 13, x, 15);
        }
        // Ticks 0, 3, 6, 9 and 12 give 2, 1, 0, 1, 2; the sign is left to the marks at both ends.
        if (i % 3 == 0)
            painter.drawText(QRect(QPoint(x - 4, 1), QPoint(x + 3, 8)), Qt::AlignCenter, QString::number(std::abs(i / 3 - 2)));
    }
    painter.drawText(QRect(QPoint(0, 1), QPoint(7, 8)), Qt::AlignCenter, QStringLiteral("-"));
    painter.drawText(QRect(QPoint(w - 8, 1), QPoint(w - 1, 8)), Qt::AlignCenter, QStringLiteral("+"));

    // The marker, with a dotted line from the centre when the value is not zero.
    const float v = m_exposureValue;
    const int m = int(w * 0.5);
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    QPolygon triangle;
    // Stays -1 when the marker sits at zero, and no dotted line is drawn.
    int lineEnd = -1;
    if (v < -2) {
        triangle << QPoint(4, 21) << QPoint(7, 17) << QPoint(7, 24);
        lineEnd = 7;
    } else if (v > 2) {
        triangle << QPoint(w - 4, 21) << QPoint(w - 7, 17) << QPoint(w - 7, 24);
        lineEnd = w - 7;
    } else {
        // Shifts the value to start at 0 and counts thirds: at width 140, a value of 1 gives (1 +
        // 2) * 3 * 10 = 90, so x is 100.
        const int x = 10 + int(std::lround((v + 2) * 3 * step));
        // Values from 0 to just under 0.01 count as zero. A slightly negative one floors to -1 and
        // is drawn as under.
        if (std::floor(v * 100) == 0) {
            triangle << QPoint(x, 17) << QPoint(x + 3, 22) << QPoint(x - 3, 22);
        } else if (v < 0) {
            // The tip marks the value and the body points back to the centre, so the dotted line
            // ends at the body and not at the tip.
            triangle << QPoint(x, 21) << QPoint(x + 3, 17) << QPoint(x + 3, 24);
            lineEnd = x + 3;
        } else {
            triangle << QPoint(x, 21) << QPoint(x - 3, 17) << QPoint(x - 3, 24);
            lineEnd = x - 3;
        }
    }
    painter.setPen(thin);
    painter.drawPolygon(triangle);
    if (lineEnd >= 0) {
        painter.setPen(dotted);
        painter.drawLine(m, 20, lineEnd, 20);
    }
}
