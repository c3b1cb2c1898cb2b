// The player window and the frame size of an object-movie output, shared by every writer (HTML5,
// Flash, QuickTime VR): the window from the output's settings (its height from the pictures'
// aspect ratio when that is kept), the frame as the window, as the set tile width or as the window
// at the largest zoom, never larger than the output pictures. Heights from widths are computed in
// 64-bit integers and truncated.
#pragma once

#include <QCoreApplication>
#include <QString>

class RtvConfigObjectOutputPlayer;
class TwObjectProject;

struct TwPlayerSizes {
    Q_DECLARE_TR_FUNCTIONS(TwPlayerSizes)
public:
    int windowWidth = 0;
    int windowHeight = 0;
    int frameWidth = 0;
    int frameHeight = 0;

    // Computes the sizes from the project's cropped output size and the output's settings. False,
    // with *error saying why, for sizes that cannot be made: pictures without a size, a window or
    // frame side below 1 or above largestSide (the largest the output's format holds).
    bool compute(const TwObjectProject* project, const RtvConfigObjectOutputPlayer* item, qint64 largestSide,
                 QString* error);
};
