#include "spindora/outputbase/player/TwPlayerSizes.h"

#include "spindora/core/RtvConfigObjectOutputPlayer.h"
#include "spindora/project/TwObjectProject.h"

#include <cmath>

namespace {

// The largest width whose height in the aspect ratio w x h (truncated, as the sizes are made)
// stays within largestSide, and which is within largestSide itself; 0 when there is none.
qint64 largestWidthInAspect(qint64 w, qint64 h, qint64 largestSide)
{
    // floor(W x h / w) <= L holds exactly while W x h < (L + 1) x w. Both products stay within
    // 64 bits: every factor is at most 2^31.
    return qMin(largestSide, ((largestSide + 1) * w - 1) / h);
}

} // namespace

QSize TwPlayerSizes::defaultWindow(const QSize& pictures)
{
    const qint64 w = pictures.width();
    const qint64 h = pictures.height();
    if (w <= 0 || h <= 0)
        return QSize();
    // Pictures at least as wide as the default window's 4:3 fill its width, narrower ones its height.
    if (w * defaultWindowHeight >= h * defaultWindowWidth)
        return QSize(defaultWindowWidth, int(qMax<qint64>(1, h * defaultWindowWidth / w)));
    return QSize(int(qMax<qint64>(1, w * defaultWindowHeight / h)), defaultWindowHeight);
}

bool TwPlayerSizes::compute(const TwObjectProject* project, const RtvConfigObjectOutputPlayer* item,
                            qint64 largestWindowSide, qint64 largestFrameSide, QString* error)
{
    const QSize output = project->outputSize(true);
    const qint64 w = output.width();
    const qint64 h = output.height();
    // Every height below is a width times h / w: pictures without a size leave nothing to scale.
    if (w <= 0 || h <= 0) {
        *error = tr("The output pictures have no size (%1 x %2 pixels). The project needs pictures, and a crop of "
                    "at least 1 x 1 pixels when cropping is on.")
                     .arg(w)
                     .arg(h);
        return false;
    }

    const bool keepAspect = item->keepWindowAspectRatio();
    qint64 window[2] = {item->windowWidth(), item->windowHeight()};
    // A width stored empty reads as missing, as windowWidth() reads it.
    const bool widthStored = !item->getString("windowwidth").isEmpty();
    if (keepAspect && !widthStored) {
        const QSize fitted = defaultWindow(output);
        window[0] = fitted.width();
        window[1] = fitted.height();
    } else if (keepAspect) {
        window[1] = window[0] * h / w;
    }
    if (window[0] <= 0 || window[1] <= 0) {
        *error = tr("The player window of %1 x %2 pixels cannot be made. Set a window width and height of at least 1 "
                    "pixel; with the aspect ratio kept, the width must give a height of at least 1 pixel.")
                     .arg(window[0])
                     .arg(window[1]);
        return false;
    }
    if (window[0] > largestWindowSide || window[1] > largestWindowSide) {
        const qint64 largestWidth = largestWidthInAspect(w, h, largestWindowSide);
        if (!keepAspect)
            *error = tr("The player window of %1 x %2 pixels is too large: this output allows at most %3 pixels a "
                        "side. Set a smaller window width and height, at most %3 pixels each.")
                         .arg(window[0])
                         .arg(window[1])
                         .arg(largestWindowSide);
        else if (largestWidth >= 1)
            *error = tr("The player window of %1 x %2 pixels is too large: this output allows at most %3 pixels a "
                        "side. Set a window width of at most %4 pixels; with the aspect ratio kept, the height "
                        "follows from it.")
                         .arg(window[0])
                         .arg(window[1])
                         .arg(largestWindowSide)
                         .arg(largestWidth);
        else
            *error = tr("The player window of %1 x %2 pixels is too large: this output allows at most %3 pixels a "
                        "side, and no window width gives a height within that in the aspect ratio of the output "
                        "pictures (%4 x %5 pixels). Switch off keeping the aspect ratio, or crop the pictures.")
                         .arg(window[0])
                         .arg(window[1])
                         .arg(largestWindowSide)
                         .arg(w)
                         .arg(h);
        return false;
    }
    windowWidth = int(window[0]);
    windowHeight = int(window[1]);

    double frame[2] = {double(windowWidth), double(windowHeight)};
    const qint64 setTileWidth = item->tileWidth();
    const bool tileWidthSet = !item->tileWidthAuto() && setTileWidth > 0;
    bool zoomed = false;
    if (tileWidthSet) {
        frame[0] = double(setTileWidth);
        frame[1] = double(setTileWidth * h / w);
    } else {
        if (item->allowZoom()) {
            const double zoom = item->zoomMax();
            frame[0] = std::floor(zoom * frame[0]);
            frame[1] = std::floor(zoom * frame[1]);
            zoomed = true;
        }
        // Frames are never larger than the output pictures.
        if (double(w) < frame[0]) {
            frame[0] = double(w);
            frame[1] = double(h);
            zoomed = false;
        }
    }
    if (!(frame[0] >= 1 && frame[1] >= 1)) {
        *error = tr("Frames of %1 x %2 pixels cannot be made. Set a tile width, or a maximum zoom, that gives frames "
                    "of at least 1 x 1 pixels.")
                     .arg(frame[0], 0, 'g', 6)
                     .arg(frame[1], 0, 'g', 6);
        return false;
    }
    if (frame[0] > double(largestFrameSide) || frame[1] > double(largestFrameSide)) {
        if (zoomed) {
            // The window fits, so a zoom of largestFrameSide over the window's larger side keeps the
            // frames within it.
            const double largestZoom =
                std::floor(double(largestFrameSide) * 100.0 / double(qMax(windowWidth, windowHeight))) / 100.0;
            *error = tr("Frames of %1 x %2 pixels are too large: this output allows at most %3 pixels a side. Set a "
                        "maximum zoom of at most %4.")
                         .arg(frame[0], 0, 'g', 6)
                         .arg(frame[1], 0, 'g', 6)
                         .arg(largestFrameSide)
                         .arg(largestZoom, 0, 'g', 6);
        } else if (const qint64 largestWidth = largestWidthInAspect(w, h, largestFrameSide); largestWidth >= 1) {
            // Frames of a set tile width, or the pictures themselves: a tile width scales them.
            *error = tr("Frames of %1 x %2 pixels are too large: this output allows at most %3 pixels a side. Set a "
                        "tile width of at most %4 pixels, with the automatic tile width switched off.")
                         .arg(frame[0], 0, 'g', 6)
                         .arg(frame[1], 0, 'g', 6)
                         .arg(largestFrameSide)
                         .arg(largestWidth);
        } else {
            *error = tr("Frames of %1 x %2 pixels are too large: this output allows at most %3 pixels a side, and no "
                        "tile width gives frames within that in the aspect ratio of the output pictures (%4 x %5 "
                        "pixels). Crop the pictures.")
                         .arg(frame[0], 0, 'g', 6)
                         .arg(frame[1], 0, 'g', 6)
                         .arg(largestFrameSide)
                         .arg(w)
                         .arg(h);
        }
        return false;
    }
    frameWidth = int(frame[0]);
    frameHeight = int(frame[1]);
    return true;
}
