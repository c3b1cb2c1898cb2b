/*
 * Turns zoom, scroll position, crop, cell and tool mode into the processed piece of picture that
 * the canvas paints. Changes to the picture, zoom, crop tools or frame size end in updateLayout,
 * which measures the content, decides on the scroll bars, sizes the canvas and calls
 * generateVisibleImage. That works out a Viewport, reports the ruler ranges and, when asked to
 * reprocess, renders the region and lends the result to the canvas. Scroll positions are kept in
 * picture pixels, while the bars count widget pixels. Edits made on the canvas come back as
 * signals, which the slots relay and follow with as much redrawing as they need.
 */
#include "spindora/ui/imageprocessing/TwObjectImageViewer.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/image/TwColorManagement.h"
#include "spindora/image/TwImage.h"
#include "spindora/project/TwMaskPoly.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/project/TwOutputEncoding.h"
#include "spindora/ui/imageprocessing/ImageProcessingLogging.h"
#include "spindora/ui/imageprocessing/ImageWidget.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3, whereas a plain int() cast would cut
// both to 2 and -2.
int roundAway(double value)
{
    return int(std::lround(value));
}

} // namespace

TwObjectImageViewer::TwObjectImageViewer(ImageWidget* canvas, TwObjectProject* project, QWidget* parent)
    : QFrame(parent), m_project(project), m_canvas(canvas)
{
    m_canvas->setParent(this);
    m_horizontalBar = new QScrollBar(Qt::Horizontal, this);
    m_verticalBar = new QScrollBar(Qt::Vertical, this);
    // The hidden state of a bar doubles as the flag for "the content fits in this direction",
    // which viewport, scrollBarsChanged and the mouse handlers test.
    m_horizontalBar->hide();
    m_verticalBar->hide();
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_canvas, 0, 0);
    m_layout->addWidget(m_verticalBar, 0, 1);
    m_layout->addWidget(m_horizontalBar, 1, 0);
    connect(m_horizontalBar, &QScrollBar::valueChanged, this, &TwObjectImageViewer::scrollBarsChanged);
    connect(m_verticalBar, &QScrollBar::valueChanged, this, &TwObjectImageViewer::scrollBarsChanged);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setLineWidth(1);
    readCropRect();

    connect(m_canvas, &ImageWidget::signalCropChanged, this, &TwObjectImageViewer::slotEmitCropChanged);
    connect(m_canvas, &ImageWidget::signalCropFinished, this, &TwObjectImageViewer::slotCropFinished);
    connect(m_canvas, &ImageWidget::signalCreateMaskPoly, this, &TwObjectImageViewer::slotCreateMaskPoly);
    connect(m_canvas, &ImageWidget::signalDeleteMaskPoly, this, &TwObjectImageViewer::slotDeleteMaskPoly);
    connect(m_canvas, &ImageWidget::signalModifyMaskPoly, this, &TwObjectImageViewer::slotModifyMaskPoly);
    connect(m_canvas, &ImageWidget::signalMaskPolySelected, this, &TwObjectImageViewer::slotMaskPolySelected);
    connect(m_canvas, &ImageWidget::signalIndTransChanged, this, &TwObjectImageViewer::slotEmitIndTransChanged);
    connect(m_canvas, &ImageWidget::signalDewobbleTransformChanged, this,
            &TwObjectImageViewer::slotEmitDewobbleTransformChanged);
    // Direct connections run in the order they were made, so the helper picture is rendered first
    // and the rulers follow. The main picture is not reprocessed for these two signals.
    connect(m_canvas, &ImageWidget::signalDewobbleChanged, this, &TwObjectImageViewer::generateVisibleBackImage);
    connect(m_canvas, &ImageWidget::signalDewobbleChanged, this, &TwObjectImageViewer::slotIndTransChanging);
    connect(m_canvas, &ImageWidget::signalIndOffChanged, this, &TwObjectImageViewer::generateVisibleBackImage);
    connect(m_canvas, &ImageWidget::signalIndOffChanged, this, &TwObjectImageViewer::slotIndTransChanging);
    connect(m_canvas, &ImageWidget::signalColorSampled, this, &TwObjectImageViewer::slotEmitColorSampled);
    connect(m_canvas, &ImageWidget::signalCropChanging, this, &TwObjectImageViewer::slotCropChanging);
}

// The visible images are members and are destroyed after this body but before the QWidget base
// deletes its children. Left to the base, the canvas would outlive the pictures it points to.
// Deleting a child detaches it from its parent, so it is not deleted twice.
TwObjectImageViewer::~TwObjectImageViewer()
{
    // The canvas borrows the visible images: it goes first.
    delete m_canvas;
}

// Without a project or configuration the previous rectangle stays as it is.
void TwObjectImageViewer::readCropRect()
{
    RtvConfigObject* configuration = m_project ? m_project->configuration() : nullptr;
    if (!configuration)
        return;
    const RtvConfigObjectCrop* crop = configuration->imageprocessing->crop;
    m_cropRect = QRect(crop->xpos(), crop->ypos(), crop->width(), crop->height());
}

bool TwObjectImageViewer::transformEnabled() const
{
    RtvConfigObject* configuration = m_project ? m_project->configuration() : nullptr;
    return configuration && configuration->imageprocessing->transform->enable();
}

// Decides between the whole picture and the cell's crop alone. Crop mode is enough by itself; the
// three offset tools count only while transforms are enabled.
bool TwObjectImageViewer::fullPictureView() const
{
    return m_cropMode || (transformEnabled() && (m_cropTransformMode || m_indTransMode || m_dewobbleMode));
}

// Returns null at 100 % and above, where render works on the full picture. Below that the size is
// cut to whole pixels: a width of 1001 at zoom 0.5 gives 500.
std::unique_ptr<TwImage> TwObjectImageViewer::scaledCopy(TwImage* image) const
{
    if (!image || m_zoom >= 1.0f)
        return nullptr;
    const int width = int(m_zoom * image->width()), height = int(m_zoom * image->height());
    // A very small zoom can cut a side to zero, for example 0.01 times 90 pixels.
    if (width <= 0 || height <= 0)
        return nullptr;
    auto scaled = std::make_unique<TwImage>();
    if (!scaled->scaled(image, nullptr, width, height)) {
        qCWarning(lcImageProcessing) << "The picture could not be scaled to" << width << "x" << height;
        return nullptr;
    }
    return scaled;
}

void TwObjectImageViewer::setImage(TwImage* image)
{
    m_sourceImage = image;
    m_canvas->sourceImage = image;
    m_canvas->imageWidth = image ? image->width() : 0;
    m_canvas->imageHeight = image ? image->height() : 0;
    // An empty crop stands for the whole picture. This also keeps the ruler origin, which is the
    // crop's centre, in the middle of the picture.
    if (image && m_cropRect.width() == 0 && m_cropRect.height() == 0)
        m_cropRect = QRect(0, 0, image->width(), image->height());
    m_scaledSource = scaledCopy(image);
    if (!image) {
        // Nothing to show: the part of the previous picture on screen goes too.
        m_canvas->setVisibleImage(nullptr);
        m_visibleImage.reset();
        m_canvas->update();
    }
    updateLayout();
}

// Only stores and scales the picture. A new helper is processed and shown at the next
// generateVisibleBackImage.
void TwObjectImageViewer::setHelperImage(TwImage* image)
{
    m_helperImage = image;
    m_scaledHelper = scaledCopy(image);
    if (!image) {
        m_visibleHelperImage.reset();
        m_canvas->setBackImage(nullptr);
    }
}

void TwObjectImageViewer::setZoom(float zoom)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // values; the zoom is a divisor in the scroll calculations.
    if (!(zoom > 0.0f))
        return;
    m_zoom = zoom;
    m_canvas->zoom = zoom;
    emit signalRulerZoom(zoom);
    // Both copies must match the new zoom before updateLayout runs, since render cuts its region
    // from them in scaled coordinates.
    m_scaledSource = scaledCopy(m_sourceImage);
    m_scaledHelper = scaledCopy(m_helperImage);
    updateLayout();
}

// Reloads the canvas's data for the cell and repaints, but runs no processing: the visible picture
// remains the former cell's until generateVisibleImage(true) is called, directly or through
// updateLayout. The cell is stored first because the reload calls take no cell arguments.
void TwObjectImageViewer::setCell(int row, int column, int state)
{
    m_canvas->row = row;
    m_canvas->column = column;
    m_canvas->state = state;
    m_canvas->reloadMaskPolygons();
    m_canvas->loadIndividualOffset();
    m_canvas->loadDewobbleData();
    m_canvas->update();
}

void TwObjectImageViewer::setCentred(bool centred)
{
    // An unchanged setting returns early, as updateLayout would run the whole processing chain
    // again.
    if (m_centred == centred)
        return;
    m_centred = centred;
    updateLayout();
}

// Needs a source picture. Bar visibility, scroll position and canvas size are settled here before
// the visible part is processed, so this is the call to make after anything that changes the
// content size.
void TwObjectImageViewer::updateLayout()
{
    if (!m_sourceImage)
        return;
    const int margin = m_canvas->margin;
    const double z = m_zoom;
    const int imageWidth = m_sourceImage->width(), imageHeight = m_sourceImage->height();
    if (fullPictureView()) {
        m_contentWidth = roundAway(z * imageWidth) + 2 * margin;
        m_contentHeight = roundAway(z * imageHeight) + 2 * margin;
    } else {
        const QRect c = m_canvas->cellCropRect(true);
        // The crop can reach beyond the picture, so the content is never taken wider than the
        // picture itself. At zoom 0.5 a crop of 1001 pixels gives 500.5, rounded to 501, plus a
        // margin on both sides.
        m_contentWidth = roundAway(qMin(z * imageWidth, z * c.width())) + 2 * margin;
        m_contentHeight = roundAway(qMin(z * imageHeight, z * c.height())) + 2 * margin;
    }
    // The bars take room from the view: whether one is needed can depend on the other.
    const QRect area = contentsRect();
    const int barHeight = m_horizontalBar->sizeHint().height();
    const int barWidth = m_verticalBar->sizeHint().width();
    // Three tests are enough. Take an area of 500 x 400, content of 495 x 410 and bars 15 thick:
    // the width fits at first, the height does not, and the vertical bar then leaves 485 for 495,
    // so the horizontal bar is needed too. The last test can only turn the horizontal bar on when
    // the vertical one is already on, so the vertical answer stays valid.
    bool horizontal = area.width() < m_contentWidth;
    bool vertical = area.height() - (horizontal ? barHeight : 0) < m_contentHeight;
    horizontal = area.width() - (vertical ? barWidth : 0) < m_contentWidth;
    m_viewportHeight = area.height() - (horizontal ? barHeight : 0);
    const int viewportWidth = area.width() - (vertical ? barWidth : 0);
    // Must come before the bar calls, which take the range, the page step and the centring room
    // from the canvas width.
    m_canvas->resize(viewportWidth, m_viewportHeight);
    setHorizontalBarVisible(horizontal);
    setVerticalBarVisible(vertical);
    generateVisibleImage(true);
}

void TwObjectImageViewer::setHorizontalBarVisible(bool on)
{
    if (on) {
        // Changing the range or value emits valueChanged. The flag makes scrollBarsChanged ignore
        // that, which would otherwise process the picture with a half-updated layout.
        m_updatingBars = true;
        m_horizontalBar->setMinimum(0);
        // The range ends where the content's far edge meets the view's: content of 1200 in a
        // canvas of 500 scrolls up to 700.
        m_horizontalBar->setMaximum(m_contentWidth - m_canvas->width());
        m_horizontalBar->setPageStep(m_canvas->width());
        m_horizontalBar->setValue(int(m_scrollX * m_zoom));
        m_updatingBars = false;
        // The value may have been cut to the new range.
        m_scrollX = roundAway(m_horizontalBar->value() / m_zoom);
    } else {
        // With everything in view the old scroll position is dropped. The new one is zero, or
        // negative to push a centred picture inwards.
        m_scrollX = -centringShift(m_canvas->width() - m_contentWidth);
    }
    m_canvas->scrollX = m_scrollX;
    m_horizontalBar->setVisible(on);
}

// A room of 200 widget pixels at zoom 2 gives 50 picture pixels, which the callers store as a
// scroll position of -50; on screen that is a move of 100, half the room.
int TwObjectImageViewer::centringShift(int room) const
{
    // A scroll position before the picture's start moves it and every overlay together, through
    // the one mapping that the canvas, the rulers and the mouse share; in whole picture pixels.
    if (!m_centred || room <= 1 || !(m_zoom > 0.0f))
        return 0;
    return int(std::floor(room / 2.0 / double(m_zoom)));
}

// The counterpart of setHorizontalBarVisible, measured against m_viewportHeight, which
// updateLayout must have set beforehand.
void TwObjectImageViewer::setVerticalBarVisible(bool on)
{
    if (on) {
        m_updatingBars = true;
        m_verticalBar->setMinimum(0);
        m_verticalBar->setMaximum(m_contentHeight - m_viewportHeight);
        m_verticalBar->setPageStep(m_viewportHeight);
        m_verticalBar->setValue(int(m_scrollY * m_zoom));
        m_updatingBars = false;
        m_scrollY = roundAway(m_verticalBar->value() / m_zoom);
    } else {
        m_scrollY = -centringShift(m_viewportHeight - m_contentHeight);
    }
    m_canvas->scrollY = m_scrollY;
    m_verticalBar->setVisible(on);
}

// Maps the scroll position to a source region and its place on the canvas. The result knows
// nothing of crop or offsets; the callers add those to srcX and srcY.
TwObjectImageViewer::Viewport TwObjectImageViewer::viewport(bool fullPicture, int width, int height) const
{
    Viewport v;
    const int m = m_canvas->margin;
    const double z = m_zoom;
    const int vw = m_canvas->width(), vh = m_viewportHeight;
    // The gap is the part of the margin still in view. With a margin of 20 at zoom 2, scroll 5
    // leaves 10 and scroll 15 leaves none; a centring scroll of -50 widens it to 120.
    v.left = qMax(0, int(m - m_scrollX * z));
    v.top = qMax(0, int(m - m_scrollY * z));
    // Becomes positive once the far margin scrolls into view. At zoom 1 with a margin of 20,
    // content of 1040 and a view of 500, the last scroll position 540 gives a gap of 20, so 480
    // pixels are shown from 520 on, ending exactly at the picture's 1000.
    const int rightGap = qMax(0, int(m_scrollX * z + m + vw - m_contentWidth));
    const int bottomGap = qMax(0, int(m_scrollY * z + m + vh - m_contentHeight));
    Q_UNUSED(fullPicture)
    if (m_horizontalBar->isHidden()) {
        // With the bar hidden the full extent is visible, so the size follows from the picture or
        // crop and not from the canvas.
        v.srcW = width;
        v.dstW = roundAway(v.srcW * z);
    } else {
        v.dstW = vw - rightGap - v.left;
        // The widget size leads and the source size is rounded from it: 500 widget pixels at zoom
        // 3 take 167 source pixels.
        v.srcW = roundAway(v.dstW / z);
    }
    if (m_verticalBar->isHidden()) {
        v.srcH = height;
        v.dstH = roundAway(v.srcH * z);
    } else {
        v.dstH = vh - bottomGap - v.top;
        v.srcH = roundAway(v.dstH / z);
    }
    // While the leading margin shows, the region starts at the picture's edge. Beyond that the
    // margin, converted to picture pixels, is taken off the scroll position.
    v.srcX = v.left > 0 ? 0 : int(m_scrollX - roundAway(m / z));
    v.srcY = v.top > 0 ? 0 : int(m_scrollY - roundAway(m / z));
    return v;
}

// Runs the processing chain on the region described by v. The caller owns the result and must cope
// with null, which also stands for a failed scaling or processing.
std::unique_ptr<TwImage> TwObjectImageViewer::render(TwImage* source, TwImage* scaled, const Viewport& v, int column,
                                                     int row, int state, bool copyProfile)
{
    // A view too small to show anything processes nothing (an empty rectangle would stand for
    // the whole crop).
    if (!source || v.dstW <= 0 || v.dstH <= 0 || v.srcW <= 0 || v.srcH <= 0)
        return nullptr;
    // Counts attempts, so a run that fails is included.
    ++m_regenerations;
    std::unique_ptr<TwImage> result;
    if (m_zoom < 1.0f) {
        if (!scaled)
            return nullptr;
        // The origin is converted to the scaled copy's pixels, while the size is taken straight
        // from the widget size, so the result needs no further scaling. At zoom 0.5, srcX 301 and
        // dstW 400 give columns 150 to 549; a QRect built from two points includes both, hence the
        // - 1.
        const int x1 = int(v.srcX * m_zoom), y1 = int(v.srcY * m_zoom);
        result.reset(m_project->processImage(scaled, QRect(QPoint(x1, y1), QPoint(x1 + v.dstW - 1, y1 + v.dstH - 1)),
                                             m_zoom, column, row, state, QPointF(0, 0)));
    } else {
        // From 100 % up the chain works on unscaled pixels, and enlarging comes afterwards, so the
        // costly step handles only the source pixels in view.
        const QRect rect(QPoint(v.srcX, v.srcY), QPoint(v.srcX + v.srcW - 1, v.srcY + v.srcH - 1));
        result.reset(m_project->processImage(source, rect, 1.0f, column, row, state, QPointF(0, 0)));
        if (result && m_zoom > 1.0f) {
            auto enlarged = std::make_unique<TwImage>();
            // Scales to the exact widget size, which absorbs the rounding of the source size: 167
            // columns at zoom 3 become 500 and not 501.
            if (!enlarged->fastScale(result.get(), nullptr, v.dstW, v.dstH)) {
                result.reset();
            } else {
                if (copyProfile)
                    enlarged->copyColorProfile(source);
                result = std::move(enlarged);
            }
        }
    }
    if (!result)
        qCWarning(lcImageProcessing) << "The visible part could not be processed:" << m_project->errorString();
    return result;
}

// Replaces the picture in place for the highlights display; the other display modes pass through
// unchanged here.
void TwObjectImageViewer::applyDisplayMode(std::unique_ptr<TwImage>& image)
{
    if (!image || m_displayMode != DisplayHighlights)
        return;
    const QImage view = highlightClippingView(image->toQImage(displayColorProfile(this)));
    image = std::make_unique<TwImage>(view.convertToFormat(QImage::Format_ARGB32));
}

// Always reports the ruler ranges; with reprocess false it stops there, which makes it cheap
// enough to call during a drag. The canvas must already have its final size and scroll position.
void TwObjectImageViewer::generateVisibleImage(bool reprocess)
{
    if (!m_sourceImage)
        return;
    const bool full = fullPictureView();
    const QRect cell = m_canvas->cellCropRect(true);
    const int width = full ? m_sourceImage->width() : cell.width();
    const int height = full ? m_sourceImage->height() : cell.height();
    Viewport v = viewport(full, width, height);

    const int row = m_canvas->row, column = m_canvas->column, state = m_canvas->state;
    int offX = 0, offY = 0;
    m_project->imageOffset(offX, offY, row, column, state);
    const bool transform = transformEnabled();
    const bool cropTools = m_cropMode || (m_cropTransformMode && transform);
    QPoint shift;
    if (!full) {
        // The viewport started at the crop's corner, so the cell's position moves it into picture
        // coordinates.
        v.srcX += cell.left();
        v.srcY += cell.top();
    } else if (cropTools) {
        // In the crop tools the crop stays put and the picture moves beneath it by the cell's
        // offset. The same offset is taken off again for the rulers through shift, so their zero
        // stays with the crop.
        v.srcX += offX;
        v.srcY += offY;
    }
    if (full && cropTools) {
        shift = QPoint(offX, offY);
    } else if (transform && (m_indTransMode || (m_dewobbleMode && m_dewobbleType == DewobbleRow))) {
        // The ruler origin follows the sum of the dewobble, row and individual offsets. In row
        // dewobble mode the row part is read from the canvas, whose signalDewobbleChanged triggers
        // this calculation again.
        int wx = 0, wy = 0, rx = 0, ry = 0;
        m_project->dewobbleOffset(wx, wy, row, column, state);
        if (m_indTransMode) {
            m_project->rowOffset(rx, ry, row, column, state);
        } else {
            rx = m_canvas->dewobbleValues().rowOffX;
            ry = m_canvas->dewobbleValues().rowOffY;
        }
        shift = QPoint(wx + rx + m_canvas->offsetX(), wy + ry + m_canvas->offsetY());
    } else if (transform && m_dewobbleMode) {
        const ImageWidget::DewobbleValues d = m_canvas->dewobbleValues();
        const QPoint pair = m_dewobbleType == DewobbleMajor ? QPoint(d.majorOffX, d.majorOffY)
                                                            : QPoint(d.minorOffX, d.minorOffY);
        shift = m_canvas->helperOffset1() + pair;
    }
    const QRect crop = full ? m_cropRect : cell;
    // Ruler zero lies at the crop's centre. A crop from 100 with width 400 has its centre at 300,
    // so a region starting at 100 and 400 wide reads -200 to 200 when there is no shift.
    const int lowX = v.srcX - (crop.left() + crop.width() / 2) - shift.x();
    const int lowY = v.srcY - (crop.top() + crop.height() / 2) - shift.y();
    emit signalRulerLimitsHor(lowX, lowX + v.srcW, v.left);
    emit signalRulerLimitsVert(lowY, lowY + v.srcH, v.top);
    if (!reprocess)
        return;

    // The assignment below frees the old picture, so the canvas has to drop its pointer first.
    m_canvas->setVisibleImage(nullptr);
    m_visibleImage = render(m_sourceImage, m_scaledSource.get(), v, column, row, state, true);
    applyDisplayMode(m_visibleImage);
    m_canvas->imageTop = v.top;
    m_canvas->imageLeft = v.left;
    m_canvas->setVisibleImage(m_visibleImage.get());
    // The helper must be cut from the matching region, so scrolling or zooming with an offset tool
    // active renders it again as well.
    if ((m_indTransMode || m_dewobbleMode) && transform)
        generateVisibleBackImage();
    m_canvas->update();
}

// Renders the comparison picture for the offset tools over the same viewport as the main one. The
// main picture keeps still while offsets are edited, so the difference between the two cells'
// offsets goes entirely into the helper's region.
void TwObjectImageViewer::generateVisibleBackImage()
{
    if (!m_helperImage || !m_sourceImage)
        return;
    Viewport v = viewport(true, m_sourceImage->width(), m_sourceImage->height());
    // Rounding can put the origin slightly below zero: a margin of 20 at zoom 0.3 and scroll 64
    // gives 64 - 67 = -3. The clamp comes before the move, which may still lead outside the
    // picture.
    v.srcX = qMax(0, v.srcX);
    v.srcY = qMax(0, v.srcY);
    const int row = m_canvas->row, column = m_canvas->column, state = m_canvas->state;
    // At least one row and column keeps the wrap-around below from producing an index of -1.
    const int columns = qMax(1, m_project->columns()), rows = qMax(1, m_project->rows());
    int helperRow = m_canvas->helperRow(), helperColumn = m_canvas->helperColumn();
    QPoint move;
    const ImageWidget::DewobbleValues d = m_canvas->dewobbleValues();
    int wx = 0, wy = 0;
    m_project->dewobbleOffset(wx, wy, row, column, state);
    const QPoint offset(m_canvas->offsetX(), m_canvas->offsetY());
    if (m_indTransMode) {
        helperRow = row;
        // Compares with the previous column in the same row, wrapping round: with 12 columns,
        // column 0 is compared with column 11.
        helperColumn = column == 0 ? columns - 1 : column - 1;
        int hx = 0, hy = 0, rx = 0, ry = 0;
        m_project->imageOffset(hx, hy, row, helperColumn, state);
        m_project->rowOffset(rx, ry, row, column, state);
        // Raising the cell's own offset by 5 starts the helper region 5 pixels earlier, so its
        // content appears 5 pixels farther on.
        move = QPoint(hx, hy) - QPoint(rx, ry) - QPoint(wx, wy) - offset;
    } else if (m_dewobbleType == DewobbleRow) {
        // Compares with the row one index lower in the same column; row 0 wraps to the last row.
        helperRow = row == 0 ? rows - 1 : row - 1;
        helperColumn = column;
        int hx = 0, hy = 0;
        m_project->imageOffset(hx, hy, helperRow, column, state);
        move = QPoint(hx, hy) - offset - QPoint(d.rowOffX, d.rowOffY) - QPoint(wx, wy);
    } else {
        const QPoint pair = m_dewobbleType == DewobbleMajor ? QPoint(d.majorOffX, d.majorOffY)
                                                            : QPoint(d.minorOffX, d.minorOffY);
        // The edited pair counts twice here: an offset of 3 moves the helper region by 6 pixels.
        // The helper's row and column are those the canvas supplied.
        move = m_canvas->helperOffset2() - 2 * pair;
    }
    v.srcX += move.x();
    v.srcY += move.y();
    // As with the main picture, the canvas drops its pointer before the old helper is freed.
    m_canvas->setBackImage(nullptr);
    m_visibleHelperImage = render(m_helperImage, m_scaledHelper.get(), v, helperColumn, helperRow, state, false);
    applyDisplayMode(m_visibleHelperImage);
    m_canvas->setBackImage(m_visibleHelperImage.get());
}

// --- Slots ---------------------------------------------------------------------------------------

void TwObjectImageViewer::setCropMode(bool cropMode)
{
    // The flags are set before updateLayout, since fullPictureView reads them to choose between
    // crop and whole picture, which changes the content size.
    m_cropMode = cropMode;
    m_canvas->cropMode = cropMode;
    updateLayout();
    if (cropMode)
        m_canvas->setFocus();
    // The two crop tools share one ruler mode, so leaving one keeps it on while the other is
    // active.
    emit signalRulersCropMode(m_cropMode || m_cropTransformMode);
}

void TwObjectImageViewer::setCropTransformMode(bool cropTransformMode)
{
    m_cropTransformMode = cropTransformMode;
    m_canvas->cropTransformMode = cropTransformMode;
    updateLayout();
    if (cropTransformMode)
        m_canvas->setFocus();
    emit signalRulersCropMode(m_cropMode || m_cropTransformMode);
}

void TwObjectImageViewer::setMaskMode(bool maskMode)
{
    m_maskMode = maskMode;
    m_canvas->maskMode = maskMode;
    // Masks being edited are overlays, so a repaint is enough.
    m_canvas->update();
}

void TwObjectImageViewer::setIndividualTransformMode(bool individualTransformMode)
{
    m_indTransMode = individualTransformMode;
    // generateVisibleImage renders the helper only while transforms are enabled, so it is made
    // here for the other case.
    if (individualTransformMode)
        generateVisibleBackImage();
    m_canvas->indTransMode = individualTransformMode;
    updateLayout();
    emit signalRulersCropMode(m_cropMode || m_cropTransformMode);
}

void TwObjectImageViewer::setDewobbleMode(bool dewobbleMode, DewobbleType dewobbleType)
{
    m_dewobbleMode = dewobbleMode;
    m_dewobbleType = dewobbleType;
    m_canvas->dewobbleMode = dewobbleMode;
    m_canvas->dewobbleType = dewobbleType;
    if (dewobbleMode) {
        // Has to precede the helper rendering, which reads the dewobble values from the canvas.
        m_canvas->loadDewobbleData();
        generateVisibleBackImage();
    }
    m_canvas->update();
    emit signalRulersCropMode(m_cropMode || m_cropTransformMode);
}

void TwObjectImageViewer::setHelperAlpha(int alpha)
{
    // Percent to an 8-bit alpha, cut to a whole number: 50 gives 127 and 100 gives 255.
    m_canvas->helperAlpha = int(alpha / 100.0 * 255);
    generateVisibleBackImage();
    m_canvas->update();
}

void TwObjectImageViewer::setDisplayMode(TwObjectImageViewer::DisplayMode displayMode)
{
    m_displayMode = displayMode;
    // The highlight view replaces the processed picture and no plain copy is kept, so switching
    // either way needs a new run of the chain.
    generateVisibleImage(true);
}

void TwObjectImageViewer::slotCropChanged()
{
    // The crop and the canvas's own state are refreshed before updateLayout, which measures the
    // content from the canvas's cell crop.
    readCropRect();
    m_canvas->slotCropChanged();
    emit signalCropChanging(m_cropRect);
    updateLayout();
}

void TwObjectImageViewer::slotCropFinished()
{
    emit signalCropFinished();
}

void TwObjectImageViewer::slotDewobbleTransformChanged()
{
    m_canvas->loadDewobbleData();
    // Dewobble changes move the rulers and the helper only; the main picture is left as it is.
    generateVisibleImage(false);
    generateVisibleBackImage();
    m_canvas->update();
}

void TwObjectImageViewer::slotCreateMaskPoly(TwMaskPoly* maskPoly)
{
    // The signal goes out first, so that a directly connected receiver has dealt with the polygon
    // by the time the chain runs. Deleting and modifying keep the same order.
    emit signalCreateMaskPoly(maskPoly);
    generateVisibleImage(true);
}

void TwObjectImageViewer::slotDeleteMaskPoly(TwMaskPoly* maskPoly)
{
    emit signalDeleteMaskPoly(maskPoly);
    generateVisibleImage(true);
}

void TwObjectImageViewer::slotModifyMaskPoly(TwMaskPoly* maskPoly)
{
    emit signalModifyMaskPoly(maskPoly);
    generateVisibleImage(true);
}

// Selecting a polygon does not alter the processed picture, so nothing is rendered.
void TwObjectImageViewer::slotMaskPolySelected(TwMaskPoly* maskPoly)
{
    emit signalMaskPolySelected(maskPoly);
}

void TwObjectImageViewer::slotIndTransChanged()
{
    m_canvas->slotIndTransChanged();
    generateVisibleImage(false);
    generateVisibleBackImage();
    m_canvas->update();
}

void TwObjectImageViewer::slotAddNewGuide(Guide* guide)
{
    m_canvas->addGuide(guide);
    m_canvas->update();
}

void TwObjectImageViewer::slotMoveGuide(QString id, double position)
{
    m_canvas->moveGuide(id, position);
    m_canvas->update();
}

void TwObjectImageViewer::slotDeleteGuide(QString id)
{
    m_canvas->removeGuide(id);
    m_canvas->update();
}

void TwObjectImageViewer::slotShowGuides(bool show)
{
    m_canvas->showGuides = show;
}

void TwObjectImageViewer::scrollBarsChanged()
{
    if (m_updatingBars)
        return;
    // A hidden bar's value is ignored: taking it over would wipe out the negative scroll position
    // that centres the picture.
    if (!m_horizontalBar->isHidden())
        m_scrollX = roundAway(m_horizontalBar->value() / m_zoom);
    if (!m_verticalBar->isHidden())
        m_scrollY = roundAway(m_verticalBar->value() / m_zoom);
    m_canvas->scrollX = m_scrollX;
    m_canvas->scrollY = m_scrollY;
    generateVisibleImage(true);
}

void TwObjectImageViewer::slotEmitCropChanged(int dx, int dy, int dwidth, int dheight)
{
    emit signalCropChanged(dx, dy, dwidth, dheight);
}

// Called while the crop is being dragged. The new rectangle is kept in the viewer for the rulers
// and passed on; nothing is written to the configuration and nothing is processed here.
void TwObjectImageViewer::slotCropChanging(QRect cropRect)
{
    m_cropRect = cropRect;
    generateVisibleImage(false);
    emit signalCropChanging(cropRect);
}

void TwObjectImageViewer::slotEmitIndTransChanged(int dx, int dy, int row, int column, int state)
{
    emit signalIndTransChanged(dx, dy, row, column, state);
}

void TwObjectImageViewer::slotIndTransChanging()
{
    generateVisibleImage(false);
}

void TwObjectImageViewer::slotEmitDewobbleTransformChanged(int row, int state, int dMajorX, int dMajorY, int dMinorX,
                                                           int dMinorY, int dRowX, int dRowY)
{
    emit signalDewobbleTransformChanged(row, state, dMajorX, dMajorY, dMinorX, dMinorY, dRowX, dRowY);
}

void TwObjectImageViewer::slotEmitColorSampled(QColor originalColor, QColor processedColor)
{
    emit signalColorSampled(originalColor, processedColor);
}

// --- Events --------------------------------------------------------------------------------------

void TwObjectImageViewer::mousePressEvent(QMouseEvent* event)
{
    // Without Ctrl the press is left to the parent widget.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    setCursor(Qt::ClosedHandCursor);
    m_lastPanPos = event->pos();
}

void TwObjectImageViewer::mouseMoveEvent(QMouseEvent* event)
{
    // Tests buttons() because a move event reports no single button through button().
    if (!(event->modifiers() & Qt::ControlModifier) || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    // The canvas reports positions in its own coordinates; the pan works on differences only.
    const QPoint position = event->pos();
    // The content follows the hand: dragging up by 10 raises the value by 10. Each bar reports its
    // change separately, so a diagonal step processes the picture twice.
    if (!m_verticalBar->isHidden())
        m_verticalBar->setValue(m_verticalBar->value() + m_lastPanPos.y() - position.y());
    if (!m_horizontalBar->isHidden())
        m_horizontalBar->setValue(m_horizontalBar->value() + m_lastPanPos.x() - position.x());
    m_lastPanPos = position;
}

void TwObjectImageViewer::mouseReleaseEvent(QMouseEvent* event)
{
    setCursor(Qt::ArrowCursor);
    event->ignore();
}

void TwObjectImageViewer::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        // A purely horizontal wheel movement has no direction for zooming.
        if (delta == 0) {
            event->ignore();
            return;
        }
        if (delta > 0)
            emit signalZoomIn();
        else
            emit signalZoomOut();
        event->accept();
        return;
    }
    // One notch of an ordinary wheel reports 120, so it scrolls 120 widget pixels; turning away
    // from the user lowers the value. The bar itself limits it to its range.
    if (!m_verticalBar->isHidden())
        m_verticalBar->setValue(m_verticalBar->value() - delta);
    // Accepted even when nothing scrolls, so that the wheel does not move a parent widget instead.
    event->accept();
}

void TwObjectImageViewer::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    if (ctrl) {
        if (key == Qt::Key_Plus)
            emit signalZoomIn();
        else if (key == Qt::Key_Minus)
            emit signalZoomOut();
        else if (key == Qt::Key_0)
            emit signalZoom100();
    } else {
        switch (key) {
        case Qt::Key_Left:
            emit signalColumnChanged(-1);
            break;
        case Qt::Key_Right:
            emit signalColumnChanged(1);
            break;
        case Qt::Key_Up:
            // Up means a higher row index, the opposite of the usual top-down counting.
            emit signalRowChanged(1);
            break;
        case Qt::Key_Down:
            emit signalRowChanged(-1);
            break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Plus:
        case Qt::Key_Minus:
            emit signalStateChanged(1);
            break;
        default:
            break;
        }
    }
    // The window sees every key as well.
    event->ignore();
}

void TwObjectImageViewer::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The view size decides on bars and region, so each resize with a picture loaded runs the
    // chain again.
    updateLayout();
}
