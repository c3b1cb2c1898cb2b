// What the two Flash writers share.
//
// The hotspot picture of one cell as the Flash players read it: the cell's area-hotspot mask, cut to
// the cell's crop as the frames are, in the indices of the Macintosh palette, shown with a grey
// palette (a pixel's colour value is its index: the players read a hotspot's number from the red
// channel), scaled to the frame size without smoothing. A cell without a mask gives a picture of
// index 0.
#pragma once

#include "spindora/project/TwObjectImage.h"

#include <QImage>
#include <QSize>
#include <QString>

class RtvConfigObjectOutputFlash;
class SwfFile;
class TwProgress;

QImage flashHotspotPicture(const TwObjectImagePtr& cell, const QSize& size, TwProgress* progress);

// The output's stage scaling as both players read it: "no", "stage" (with the window), "noborder",
// "exact" or "showall"; a value out of range is "stage", the default.
QString flashStageScaling(const RtvConfigObjectOutputFlash* item);

// Saves the movie compressed to path, telling progress (may be null) that the file is written.
// Empty on success, else the translated reason.
QString saveFlashMovie(SwfFile& movie, const QString& path, TwProgress* progress);
