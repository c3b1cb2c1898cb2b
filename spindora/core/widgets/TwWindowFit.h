// Sizes top-level windows to what their content asks for, within the screen's available area.
//
// A layout's size hint does not cover what lies inside a scroll area: QScrollArea asks for a
// fixed guess, so a dialog whose pages sit in scroll areas opens small and scrolls on a screen
// with room to spare. fitToContent() grows the window until each visible scroll area shows its
// content widget whole, or the area's edge is reached; only then do the scroll bars stay.
//
// The rule the windows follow: open at the size their content asks for, within the available
// area of their screen; restore a stored geometry only where it fits that area; scroll only
// where the screen is too small. A window asked for at a size larger than the screen opens as
// large as the screen allows, never smaller than its content would fit. "Within the area" counts
// the window's frame: the title bar and borders the window manager draws around it, as the
// platform reports them once a window was framed, else room for a small title bar.
//
// GUI thread only.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace TwWindowFit {

// The available area of the screen the window is on (the one under its centre, else the
// primary screen), in the window's coordinates; empty when there is no screen.
QRect availableArea(const QWidget* window);

// Whether a window frame of this geometry (see frameGeometry) lies wholly inside area, with a
// few pixels to spare: a frame a little wider than the one a geometry was stored with.
bool fits(const QRect& geometry, const QRect& area);

// The frame the window manager draws around window: the platform's frame margins of window once
// it was framed, else those of its parent's window or of another framed window of the program
// (one window manager frames them all alike), else room for a small title bar and borders (20
// pixels and 4). None for a window without a frame (a pop-up, a frameless window).
QMargins frameMargins(const QWidget* window);

// Where window's frame lies: as the window manager drew it, or, before that, where it will lie
// with frameMargins(window) around the window.
QRect frameGeometry(const QWidget* window);

// The largest size window can take inside area with its frame.
QSize largestSize(const QWidget* window, const QRect& area);

// The size the window's content asks for, bounded to largestSize (not bounded when area is empty):
// the layout's size hint, grown where a visible scroll area's content widget asks for more than
// the scroll area shows. Never below the window's minimum size, unless area is smaller.
// Resizes the window while it measures.
QSize contentSize(QWidget* window, const QRect& area);

// Resizes window to contentSize(window, area), and keeps a size given before (a starting size
// set in the constructor) where it is larger, bounded to largestSize; then moves the window
// inside area where its frame reaches past an edge. area empty: availableArea(window).
void fitToContent(QWidget* window, QRect area = QRect());

// For a window already shown, whose content grew (a row added to a list in a scroll area): grows
// the window until each visible scroll area shows its content whole, within largestSize and
// never smaller than it is, and moves it where its frame would reach past an edge of area. A
// maximised or full-screen window stays as it is. area empty: availableArea(window).
void growToContent(QWidget* window, QRect area = QRect());

// Tells every layout from widget's grandparent up to its window that a size hint changed, at
// once: a hidden window gets no layout events to pass the change on, and it is sized to its
// content before its first showing. For a widget inside a scroll area that asks for it.
void updateGeometryUpTo(QWidget* widget);

// Stands in for the screen's available area while it lives: availableArea() answers area for
// every window. The offscreen platform has one screen of 800 x 600; render tests open windows as
// on a screen of 1280 x 800 through this. Scopes nest; the innermost wins.
class AreaScope {
public:
    explicit AreaScope(const QRect& area);
    ~AreaScope();
    AreaScope(const AreaScope&) = delete;
    AreaScope& operator=(const AreaScope&) = delete;

private:
    QRect m_previous;
};

} // namespace TwWindowFit
