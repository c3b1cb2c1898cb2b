/*
 * Draws a picture's summed colour counts as bars, with three markers below for the levels. The
 * stored levels are read from the project at each use and never written here. A press picks a
 * marker, moves keep a provisional level in m_current that painting shows in place of the stored
 * one, and the release sends the difference through signalLevelsChanged.
 */
#include "spindora/ui/imageprocessing/HistogramWidget.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/image/TwImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Null without a project or configuration; the three readers below then fall back on 0, 255 and
// 1.0, which are also the double-click values.
RtvConfigObjectLevels* levelsNode(TwObjectProject* project)
{
    RtvConfigObject* configuration = project ? project->configuration() : nullptr;
    return configuration ? configuration->imageprocessing->levels : nullptr;
}

constexpr int markerSize = 16;
// Half the marker's size, so the hit area about its centre roughly covers the drawn picture.
constexpr int hitTolerance = 8;

} // namespace

HistogramWidget::HistogramWidget(TwObjectProject* project, QWidget* parent) : QWidget(parent), m_project(project)
{
    const char* const files[3] = {":/images/blackpoint.png", ":/images/gamma.png", ":/images/whitepoint.png"};
    for (int i = 0; i < 3; ++i) {
        m_markers[i] = QImage(QString::fromLatin1(files[i])).convertToFormat(QImage::Format_ARGB32);
        m_dimmed[i] = m_markers[i];
        for (int y = 0; y < m_dimmed[i].height(); ++y) {
            // Reading a line as QRgb relies on the conversion to ARGB32 above. Writing to it
            // detaches the copy, so m_markers keeps its full opacity.
            auto* line = reinterpret_cast<QRgb*>(m_dimmed[i].scanLine(y));
            for (int x = 0; x < m_dimmed[i].width(); ++x)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), int(qAlpha(line[x]) * 0.4));
        }
    }
}

void HistogramWidget::setImage(TwImage* image)
{
    int all[1024] = {};
    std::fill(m_counts, m_counts + 256, 0);
    m_scale = 0;
    if (image && image->histogram(all)) {
        int highest = 0;
        for (int i = 0; i < 256; ++i) {
            // Sums the first three blocks of 256; the fourth block of the array is not used.
            m_counts[i] = all[i] + all[256 + i] + all[512 + i];
            // Keeps the second-highest sum as the scale, so one towering level does not flatten
            // the rest. Sums 5, 9, 7 give scales 0, 5, 7; two equal peaks of 9 give 9.
            if (m_counts[i] > highest) {
                m_scale = highest;
                highest = m_counts[i];
            } else if (m_counts[i] > m_scale) {
                m_scale = m_counts[i];
            }
        }
    }
    update();
}

int HistogramWidget::storedBlack() const
{
    const RtvConfigObjectLevels* levels = levelsNode(m_project);
    return levels ? levels->blackPoint() : 0;
}

int HistogramWidget::storedWhite() const
{
    const RtvConfigObjectLevels* levels = levelsNode(m_project);
    return levels ? levels->whitePoint() : 255;
}

double HistogramWidget::storedGamma() const
{
    const RtvConfigObjectLevels* levels = levelsNode(m_project);
    return levels ? levels->gamma() : 1.0;
}

int HistogramWidget::levelX(int level) const
{
    return 10 + drawingWidth() * level / 256;
}

int HistogramWidget::gammaPosition() const
{
    const int black = storedBlack(), white = storedWhite();
    // The power equals 0.5 to the gamma: with levels 0 and 255, gamma 1 gives 127 and gamma 2
    // gives 63, both truncated.
    return int(black + (white - black) * std::pow(10.0, std::log10(0.5) * storedGamma()));
}

void HistogramWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool enabled = isEnabled();
    const int W = drawingWidth(), H = DrawingHeight;
    const QColor frame = enabled ? Qt::darkGray : Qt::lightGray;
    painter.setPen(frame);
    painter.drawLine(9, 0, W + 10, 0);
    painter.drawLine(9, 0, 9, H);
    painter.setPen(Qt::white);
    painter.drawLine(W + 10, 1, W + 10, H);
    painter.drawLine(10, H, W + 10, H);
    painter.setPen(frame);
    painter.drawLine(10, H + 5, W + 9, H + 5);

    // Only the dragged marker follows m_current. The gamma marker stays put while black or white
    // is dragged, as gammaPosition() reads the stored levels.
    const int black = m_drag == Black ? m_current : storedBlack();
    const int white = m_drag == White ? m_current : storedWhite();
    const int gamma = m_drag == Gamma ? m_current : gammaPosition();
    const int levels[3] = {black, white, gamma};
    // Maps the drawing order black, white, gamma to the picture order black, gamma, white. Gamma
    // is painted last and so lies on top, which is why hit() tests it first.
    const int pictures[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        const QImage& marker = enabled ? m_markers[pictures[i]] : m_dimmed[pictures[i]];
        const int x = 10 - marker.width() / 2 + W * levels[i] / 256;
        painter.drawImage(QRect(x, H + 5, markerSize, markerSize), marker);
    }

    // Without a scale (no picture, or a picture of one level) there is nothing to compare the
    // bars with: the histogram stays empty.
    if (m_scale <= 0 || W <= 0)
        return;
    const QColor bars = enabled ? Qt::black : Qt::gray;
    // Rounded up so that bars leave no gaps: a width of 300 gives bars of 2 pixels, some
    // overlapping.
    const int barWidth = (W + 255) / 256;
    for (int i = 0; i < 256; ++i) {
        // The highest level can exceed the scale and is cut off: 900 against a scale of 600 would
        // be 180 pixels, drawn as 120.
        const int h = int(std::min(float(H), float(H) * float(m_counts[i]) / float(m_scale)));
        if (h > 0)
            painter.fillRect(10 + W * i / 256, H - h, barWidth, h, bars);
    }
}

HistogramWidget::Marker HistogramWidget::hit(const QPoint& p) const
{
    auto near = [&](int level) {
        return std::abs(p.x() - levelX(level)) < hitTolerance
            && std::abs(p.y() - (DrawingHeight + 13)) < hitTolerance;
    };
    if (near(gammaPosition()))
        return Gamma;
    if (near(storedWhite()))
        return White;
    if (near(storedBlack()))
        return Black;
    return None;
}

void HistogramWidget::mousePressEvent(QMouseEvent* event)
{
    m_drag = hit(event->pos());
    if (m_drag == None)
        return;
    m_start = m_drag == Black ? storedBlack() : m_drag == White ? storedWhite() : gammaPosition();
    m_current = m_start;
    m_pressX = event->x();
}

void HistogramWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag == None || drawingWidth() <= 0)
        return;
    const int black = storedBlack(), white = storedWhite();
    // Turns pixels into levels: at a drawing width of 512, 20 pixels to the right add 10 levels.
    const int v = int(256.0f / float(drawingWidth()) * float(event->x() - m_pressX) + float(m_start));
    // Black and white stay at least 10 levels apart, and gamma strictly between them, which keeps
    // the logarithm taken on release finite and above zero.
    if (m_drag == Black)
        m_current = qBound(0, v, white - 10);
    else if (m_drag == White)
        m_current = qBound(black + 10, v, 255);
    else
        m_current = qBound(black + 1, v, white - 1);
    update();
}

void HistogramWidget::mouseReleaseEvent(QMouseEvent*)
{
    const Marker drag = m_drag;
    // Cleared before any signal goes out, so a repaint set off by a receiver shows the stored
    // levels again.
    m_drag = None;
    const int black = storedBlack(), white = storedWhite();
    if (drag == Black && m_current != black) {
        emit signalLevelsChanged(m_current - black, 0.0f, 0);
    } else if (drag == White && m_current != white) {
        emit signalLevelsChanged(0, 0.0f, m_current - white);
    } else if (drag == Gamma && m_current != m_start && white > black) {
        // Only a real move changes gamma: the marker's start is a truncated level, and a click
        // without movement must not turn it into a new gamma.
        const float gamma = std::log(float(m_current - black) / float(white - black)) / std::log(0.5f);
        // The gamma above inverts gammaPosition(): with levels 0 and 255, a marker at 64 gives
        // about 1.99, so a stored gamma of 1 yields a difference of about 0.99.
        const float delta = gamma - float(storedGamma());
        if (delta != 0.0f)
            emit signalLevelsChanged(0, delta, 0);
    }
    update();
}

// Qt delivers the second press as this event, and the base handler that would forward it to
// mousePressEvent() is not called, so no drag starts. Resets go out as differences: a white point
// of 200 sends 55.
void HistogramWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int black = storedBlack(), white = storedWhite();
    const double gamma = storedGamma();
    switch (hit(event->pos())) {
    case Gamma:
        if (float(1.0 - gamma) != 0.0f)
            emit signalLevelsChanged(0, float(1.0 - gamma), 0);
        break;
    case White:
        if (white != 255)
            emit signalLevelsChanged(0, 0.0f, 255 - white);
        break;
    case Black:
        if (black != 0)
            emit signalLevelsChanged(-black, 0.0f, 0);
        break;
    case None:
        break;
    }
}
