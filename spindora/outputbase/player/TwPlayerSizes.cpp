#include "spindora/outputbase/player/TwPlayerSizes.h"

#include "spindora/core/RtvConfigObjectOutputPlayer.h"
#include "spindora/project/TwObjectProject.h"

#include <cmath>

bool TwPlayerSizes::compute(const TwObjectProject* project, const RtvConfigObjectOutputPlayer* item,
                            qint64 largestSide, QString* error)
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

    qint64 window[2] = {item->windowWidth(), item->windowHeight()};
    if (item->keepWindowAspectRatio())
        window[1] = window[0] * h / w;
    if (window[0] <= 0 || window[1] <= 0 || window[0] > largestSide || window[1] > largestSide) {
        *error = tr("The player window of %1 x %2 pixels cannot be made. Set a window width and height of at least 1 "
                    "pixel; with the aspect ratio kept, the width must give a height of at least 1 pixel.")
                     .arg(window[0])
                     .arg(window[1]);
        return false;
    }
    windowWidth = int(window[0]);
    windowHeight = int(window[1]);

    double frame[2] = {double(windowWidth), double(windowHeight)};
    const qint64 setTileWidth = item->tileWidth();
    if (!item->tileWidthAuto() && setTileWidth > 0) {
        frame[0] = double(setTileWidth);
        frame[1] = double(setTileWidth * h / w);
    } else {
        if (item->allowZoom()) {
            const double zoom = item->zoomMax();
            frame[0] = std::floor(zoom * frame[0]);
            frame[1] = std::floor(zoom * frame[1]);
        }
        // Frames are never larger than the output pictures.
        if (double(w) < frame[0]) {
            frame[0] = double(w);
            frame[1] = double(h);
        }
    }
    if (!(frame[0] >= 1 && frame[1] >= 1 && frame[0] <= double(largestSide) && frame[1] <= double(largestSide))) {
        *error = tr("Frames of %1 x %2 pixels cannot be made. Set a tile width, or a maximum zoom, that gives frames "
                    "of at least 1 x 1 pixels.")
                     .arg(frame[0], 0, 'g', 6)
                     .arg(frame[1], 0, 'g', 6);
        return false;
    }
    frameWidth = int(frame[0]);
    frameHeight = int(frame[1]);
    return true;
}
