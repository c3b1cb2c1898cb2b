// The player window and the frame size of an object-movie output, shared by every writer (HTML5,
// Flash, QuickTime VR): the window from the output's settings (its height from the pictures'
// aspect ratio when that is kept), the frame as the window, as the set tile width or as the window
// at the largest zoom, never larger than the output pictures. Heights from widths are computed in
// 64-bit integers and truncated.
//
// An output that keeps the aspect ratio and stores no window width gets the default window of its
// pictures (defaultWindow), which the project window's "Add" stores for a new output too. A window
// size the output stores is taken as stored.
#pragma once

#include <QCoreApplication>
#include <QSize>
#include <QString>

class RtvConfigObjectOutputPlayer;
class TwObjectProject;

struct TwPlayerSizes {
    Q_DECLARE_TR_FUNCTIONS(TwPlayerSizes)
public:
    // The bounds of the default window: the size a player window has by default.
    static constexpr int defaultWindowWidth = 640;
    static constexpr int defaultWindowHeight = 480;

    int windowWidth = 0;
    int windowHeight = 0;
    int frameWidth = 0;
    int frameHeight = 0;

    // The default player window for output pictures of this size: the largest window in the
    // pictures' aspect ratio within 640 x 480 pixels, each side at least 1 pixel (a sliver of a
    // picture still gets a window). An empty size for pictures without a size.
    static QSize defaultWindow(const QSize& pictures);

    // Computes the sizes from the project's cropped output size and the output's settings. False,
    // with *error saying why and what to change, for sizes that cannot be made: pictures without a
    // size, a window or frame side below 1, a window side above largestWindowSide or a frame side
    // above largestFrameSide (the largest the output's format holds).
    bool compute(const TwObjectProject* project, const RtvConfigObjectOutputPlayer* item, qint64 largestWindowSide,
                 qint64 largestFrameSide, QString* error);
    // The same for a format that holds windows and frames of up to largestSide pixels a side.
    bool compute(const TwObjectProject* project, const RtvConfigObjectOutputPlayer* item, qint64 largestSide,
                 QString* error)
    {
        return compute(project, item, largestSide, largestSide, error);
    }
};
