// The Flash 8 output: an SWF file of version 8 for players that run ActionScript 2, built from the
// template movie ":/resources/flashtemplates/object8_empty.swf". The writer composes one DoAction
// tag that sets the player's variables and calls its methods "addController" and "addQtHotspot",
// inserts the frame pictures as JPEG bitmaps, one frame each, in the order of their distance from
// the start view, the hotspot pictures as lossless bitmaps and the optional loading picture, sets
// the frame rate and saves the movie. The frames are the project's processed output pictures
// (cropped, levelled, sharpened, masked), as the other writers use them.
//
// Runs on the caller's thread; the picture processing uses the image engine's thread pool and is
// waited for. The encoded frames are cached in the project's cells, as for the other writers.
#pragma once

#include <QString>

class RtvConfigObjectOutputFlash;
class TwObjectProject;
class TwProgress;

// Writes the movie to the output node's file, creating its folder. 0 when the movie was written
// whole; otherwise -1 and nothing is left under the output's name: *error (when given) says why,
// and the error is reported through progress (which may be null).
int exportFlash8(TwObjectProject* project, RtvConfigObjectOutputFlash* item, TwProgress* progress,
                 QString* error = nullptr);
// The same built from another template movie, which must hold the exports "pre_dummy.png" and
// "dummy.png" in its first and second frame.
int exportFlash8WithTemplate(const QString& templateFile, TwObjectProject* project, RtvConfigObjectOutputFlash* item,
                             TwProgress* progress, QString* error = nullptr);
