/*
 * Keeps an untouched source picture and derives from it a displayed picture, histogram counts and
 * a drawn histogram panel, then paints these with guide lines. A new picture runs through sizing,
 * counting and the display mode before the repaint, while a mode change redoes only the displayed
 * picture and a zoom change only the size. Painting records the size of the drawn rectangle, which
 * mouse presses need to locate the histogram, so presses before the first paint are ignored. User
 * actions are reported through signals.
 */
#include "spindora/camera/widgets/TwCameraPreview.h"

#include "spindora/image/TwImage.h"
#include "spindora/project/TwOutputEncoding.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

const double TwCameraPreview::zoomFactors[8] = {0, 0.05, 0.1, 0.25, 0.5, 1, 2, 4};

namespace {

constexpr int histogramMargin = 7;

int scaled(double zoom, int length)
{
    // Adding 0.5 before floor rounds to the nearest pixel: 0.05 * 333 = 16.65 becomes 17.
    return int(std::floor(zoom * length + 0.5));
}

} // namespace

TwCameraPreview::TwCameraPreview(QWidget* parent) : QWidget(parent)
{
    setFixedSize(640, 480);
    // Without a focus policy the widget would get no key events; this one accepts focus by
    // tabbing, clicking and the wheel.
    setFocusPolicy(Qt::WheelFocus);
    setAccessibleName(tr("Camera preview"));
}

void TwCameraPreview::setFocusSpace(int width, int height)
{
    m_focusWidth = width;
    m_focusHeight = height;
}

void TwCameraPreview::setImage(QImage image, int column, int row, int state)
{
    // Sent before the picture is stored, so a directly connected slot still sees the previous one
    // through sourceImage().
    emit isReviewImage(column, row, state);
    m_sourceImage = image;
    updateSize();
    computeHistogram();
    updateDisplayImage();
    repaint();
}

void TwCameraPreview::setZoom(double zoom)
{
    // Returning on an unchanged value also ends the loop when a changeZoom listener sets the same
    // zoom again.
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    updateSize();
    repaint();
    emit changeZoom(zoom);
}

void TwCameraPreview::setDisplayMode(DisplayMode mode)
{
    if (mode == m_displayMode)
        return;
    m_displayMode = mode;
    updateDisplayImage();
    repaint();
}

void TwCameraPreview::setOrientation(int degrees)
{
    // The second modulo brings negative turns into 0..3: -90 gives -1, then 3. Angles that aren't
    // multiples of 90 are cut towards zero, so 45 means no turn.
    const int turns = ((degrees / 90) % 4 + 4) % 4;
    // Both pictures are turned, because a later mode change rebuilds the displayed one from the
    // source and would otherwise lose the rotation.
    for (QImage* image : {&m_sourceImage, &m_displayImage}) {
        if (turns == 0)
            break;
        if (image->isNull())
            continue;
        TwImage picture(*image);
        std::unique_ptr<TwImage> turned(picture.rotated(turns));
        if (turned)
            *image = turned->toQImage();
    }
    repaint();
}

void TwCameraPreview::setZoomMenu()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    setZoom(action->data().toDouble());
}

void TwCameraPreview::setDisplayModeMenu()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const auto mode = DisplayMode(action->data().toInt());
    // Done here instead of through setDisplayMode, which returns early on an equal mode and emits
    // nothing.
    if (mode != m_displayMode) {
        m_displayMode = mode;
        updateDisplayImage();
        repaint();
    }
    // Also when nothing changed: the window's tool bar follows the menu.
    emit changeDisplayMode(mode);
}

void TwCameraPreview::updateSize()
{
    if (m_zoom != 0) {
        if (!m_sourceImage.isNull())
            setFixedSize(scaled(m_zoom, m_sourceImage.width()), scaled(m_zoom, m_sourceImage.height()));
        return;
    }
    // Loosens the equal minimum and maximum left by setFixedSize, so that a layout can resize the
    // widget again in fit mode.
    setMinimumSize(100, 100);
    if (!m_sourceImage.isNull())
        setMaximumSize(4 * m_sourceImage.width(), 4 * m_sourceImage.height());
}

void TwCameraPreview::updateDisplayImage()
{
    switch (m_displayMode) {
    case Highlights:
        m_displayImage = highlightClippingView(m_sourceImage);
        break;
    case Shadows:
        m_displayImage = shadowClippingView(m_sourceImage);
        break;
    default:
        // QImage shares its data implicitly, so this assignment copies no pixels.
        m_displayImage = m_sourceImage;
        break;
    }
}

void TwCameraPreview::computeHistogram()
{
    for (auto& counts : m_histogramCounts)
        counts.fill(0);
    if (!m_sourceImage.isNull()) {
        // Both accepted formats store one 32-bit QRgb per pixel, which the cast of the scan line
        // below relies on; other formats are converted first.
        const QImage pixels = m_sourceImage.format() == QImage::Format_RGB32 || m_sourceImage.format() == QImage::Format_ARGB32
                                  ? m_sourceImage
                                  : m_sourceImage.convertToFormat(QImage::Format_RGB32);
        uint32_t* red = m_histogramCounts[0].data();
        uint32_t* green = m_histogramCounts[1].data();
        uint32_t* blue = m_histogramCounts[2].data();
        uint32_t* luminance = m_histogramCounts[3].data();
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            for (int x = 0; x < pixels.width(); ++x) {
                const QRgb p = line[x];
                const int r = qRed(p);
                const int g = qGreen(p);
                const int b = qBlue(p);
                ++red[r];
                ++green[g];
                ++blue[b];
                // The weights add up to 32, so the shift by 5 normalises them and the index stays
                // within 0..255: white gives 8160 >> 5 = 255.
                ++luminance[(5 * b + 16 * g + 11 * r) >> 5];
            }
        }
    }
    // Runs for a null picture too, which replaces the old curve with an empty panel.
    m_histogram = makeHistogramImage();
}

QImage TwCameraPreview::makeHistogramImage() const
{
    const int bins = m_largeHistogram ? 256 : 128;
    const int height = m_largeHistogram ? 128 : 64;
    const int scale = height - 1;        // 63 or 127
    const int bottom = height - 2;       // row 62 or 126
    QImage image(bins, height, QImage::Format_ARGB32);
    // Half-transparent black. The bars only OR in colour bytes, so they keep this alpha.
    image.fill(0x80000000u);
    const int perBin = 256 / bins;
    auto bin = [&](int channel, int k) {
        uint64_t sum = 0;
        for (int i = 0; i < perBin; ++i)
            sum += m_histogramCounts[channel][k * perBin + i];
        return sum;
    };
    uint64_t max = 0;
    // Only red, green and blue set the scale and are drawn; luminance is counted but not shown.
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < bins; ++k)
            max = std::max(max, bin(channel, k));
    const uint64_t pixels = m_sourceImage.isNull() ? 0 : uint64_t(m_sourceImage.width()) * uint64_t(m_sourceImage.height());
    // Caps the scale at a tenth of the pixels, so one dominant bin can't flatten the rest: 640 x
    // 480 gives at most 30720. Below ten pixels the cap is 0, and the return that follows avoids
    // dividing by it.
    max = std::min(max, pixels / 10);
    if (max == 0)
        return image;
    // Channel bytes of 0xAARRGGBB: red 16, green 8, blue 0. Overlapping channels mix.
    const int shifts[3] = {16, 8, 0};
    for (int channel = 0; channel < 3; ++channel) {
        for (int k = 0; k < bins; ++k) {
            // Bins above the cap are cut to full height. With max 30720 and scale 63, a count of
            // 15360 gives 31 rows, 32 to 62; a full bar fills rows 0 to 62, so y never goes
            // negative.
            const int n = int(std::min(bin(channel, k), max) * uint64_t(scale) / max);
            for (int y = bottom - n + 1; y <= bottom; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                line[k] |= 0xFFu << shifts[channel];
            }
        }
    }
    return image;
}

QRect TwCameraPreview::imageRect() const
{
    if (m_zoom != 0) {
        if (m_displayImage.isNull())
            return rect();
        return QRect(QPoint(0, 0), QPoint(scaled(m_zoom, m_displayImage.width()) - 1, scaled(m_zoom, m_displayImage.height()) - 1));
    }
    if (m_displayImage.isNull() || m_displayImage.width() <= 0 || m_displayImage.height() <= 0)
        return rect();
    const int W = width();
    const int H = height();
    const int w = m_displayImage.width();
    const int h = m_displayImage.height();
    // Compares aspect ratios by cross-multiplying in 64 bits, without fractions or overflow. An
    // 800 x 480 widget with a 640 x 480 picture takes this branch: s = 640, columns 80 to 719.
    if (qint64(H) * w < qint64(W) * h) {
        const int s = int(qint64(H) * w / h);
        return QRect(QPoint((W - s) / 2, 0), QPoint((W - s) / 2 + s - 1, H - 1));
    }
    const int s = int(qint64(W) * h / w);
    return QRect(QPoint(0, (H - s) / 2), QPoint(W - 1, (H - s) / 2 + s - 1));
}

void TwCameraPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = imageRect();
    if (!m_displayImage.isNull())
        painter.drawImage(r, m_displayImage);
    const int wR = r.width();
    const int hR = r.height();
    QPen guide(QColor(0, 255, 0, 128), 1, Qt::DashDotLine);
    painter.setPen(guide);
    for (const int x : {r.left() + wR / 4, r.left() + (3 * wR) / 4})
        painter.drawLine(x, r.top(), x, r.bottom() + 1);
    for (const int y : {r.top() + hR / 4, r.top() + (3 * hR) / 4})
        painter.drawLine(r.left(), y, r.right() + 1, y);
    QPen centre(QColor(255, 0, 0, 128), 1, Qt::DashLine);
    painter.setPen(centre);
    painter.drawLine(r.left() + wR / 2, r.top(), r.left() + wR / 2, r.bottom() + 1);
    painter.drawLine(r.left(), r.top() + hR / 2, r.right() + 1, r.top() + hR / 2);
    // Drawn last so that it lies above picture and guides.
    painter.drawImage(r.right() - m_histogram.width() - histogramMargin, r.top() + histogramMargin, m_histogram);
    m_shownWidth = wR;
    m_shownHeight = hR;
}

void TwCameraPreview::mousePressEvent(QMouseEvent* event)
{
    // Nothing is known of the picture's place before the first paint.
    if (m_shownWidth <= 0 || m_shownHeight <= 0 || !(event->buttons() & Qt::LeftButton))
        return;
    const int x = event->x();
    const int y = event->y();
    // Subtracts the centring border before testing. With 640 of 800 columns shown and the 128-wide
    // panel, x must exceed 80 + 505. The margins and any border beyond the corner count as part of
    // the panel.
    if (x - (width() - m_shownWidth) / 2 > m_shownWidth - m_histogram.width() - histogramMargin
        && y - (height() - m_shownHeight) / 2 < m_histogram.height() + histogramMargin) {
        m_largeHistogram = !m_largeHistogram;
        // Redrawn from the kept counts, so no pixels are read again.
        m_histogram = makeHistogramImage();
        repaint();
        return;
    }
    emit changeFocusPoint(m_focusWidth * x / m_shownWidth, y * m_focusHeight / m_shownHeight);
}

void TwCameraPreview::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        emit changeColumnRowState(-1, 0, 0);
        break;
    case Qt::Key_Right:
        emit changeColumnRowState(1, 0, 0);
        break;
    // Up raises the row number and Down lowers it.
    case Qt::Key_Up:
        emit changeColumnRowState(0, 1, 0);
        break;
    case Qt::Key_Down:
        emit changeColumnRowState(0, -1, 0);
        break;
    default:
        break;   // not passed on
    }
}

QMenu* TwCameraPreview::createContextMenu()
{
    auto* menu = new QMenu(this);
    QMenu* zoomMenu = menu->addMenu(tr("Zoom"));
    for (const double factor : zoomFactors) {
        const QString label = factor == 0 ? tr("Fit") : tr("%1%").arg(factor * 100, 0, 'g');
        QAction* action = zoomMenu->addAction(label, this, &TwCameraPreview::setZoomMenu);
        action->setCheckable(true);
        action->setData(factor);
        // Exact comparison works because the menu hands the same double back through the action's
        // data; a zoom outside the list leaves every entry unchecked.
        action->setChecked(factor == m_zoom);
    }
    QMenu* modeMenu = menu->addMenu(tr("Display mode"));
    // The order must follow the DisplayMode values, since the index is stored as the action's data
    // and cast back.
    const QString modes[3] = {tr("Normal"), tr("Highlights"), tr("Shadows")};
    for (int mode = 0; mode < 3; ++mode) {
        QAction* action = modeMenu->addAction(modes[mode], this, &TwCameraPreview::setDisplayModeMenu);
        action->setCheckable(true);
        action->setData(mode);
        action->setChecked(mode == m_displayMode);
    }
    return menu;
}

void TwCameraPreview::contextMenuEvent(QContextMenuEvent* event)
{
    // exec blocks until the menu closes, so the chosen action still exists when its slot asks for
    // sender(); the menu is deleted afterwards and doesn't pile up as a child of the widget.
    std::unique_ptr<QMenu> menu(createContextMenu());
    menu->exec(event->globalPos());
}
