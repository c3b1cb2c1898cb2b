#include "spindora/core/widgets/TwWindowFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

namespace {

// Room for the frame of a window manager before a window of the program was framed (and on the
// offscreen platform): the largest frame common window managers draw, a title bar as tall as
// GNOME's (37 pixels; openbox draws 20, with a 5-pixel handle below) and borders up to 6 pixels.
// With less, a window fitted before its window manager reports the frame can end below the
// screen. Once a window is framed, the margins the platform reports count.
const QMargins kFrameAllowance(6, 38, 6, 6);

// Pixels to spare when a stored geometry is judged: a frame a little wider than it was stored
// with still fits.
constexpr int kFitSlack = 8;

// The area an AreaScope stands in with; empty when none lives.
QRect g_areaOverride;

void activateLayouts(QWidget* window)
{
    if (QLayout* layout = window->layout()) {
        layout->invalidate();
        layout->activate();
    }
    // A widget's own layout follows the widget's size in its resize event, which a window not yet
    // shown does not get: each is laid out again here, parents first, at the size the parent's
    // layout gave the widget (a scroll area's content among them).
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (QLayout* layout = child->layout()) {
            layout->invalidate();
            layout->activate();
        }
    }
}

// Measures every layout of a window afresh, innermost first: a layout inside a window never shown
// keeps the hints it had when a text or a row changed after it was built, and a layout that
// measures its items asks the nested layouts for theirs.
void refreshLayouts(QWidget* window)
{
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (QLayout* inner = (*child)->layout()) {
            inner->invalidate();
            inner->activate();
        }
    }
    if (QLayout* layout = window->layout())
        layout->invalidate();
}

// The margins the platform reports for a window that the window manager framed; none before,
// and none from a platform without a window manager: the offscreen one reports a border of two
// pixels for every window, which no screen shows.
QMargins platformFrame(const QWidget* widget)
{
    static const bool drawsFrames = QGuiApplication::platformName() != QLatin1String("offscreen")
                                    && QGuiApplication::platformName() != QLatin1String("minimal");
    const QWindow* handle = widget ? widget->windowHandle() : nullptr;
    return drawsFrames && handle && handle->isVisible() ? handle->frameMargins() : QMargins();
}

bool hasFrame(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return !window->windowFlags().testFlag(Qt::FramelessWindowHint) && type != Qt::Popup && type != Qt::ToolTip
           && type != Qt::SplashScreen && type != Qt::Desktop && type != Qt::SubWindow;
}

// How much more room the visible scroll areas of window need to show their content whole. With
// everyArea (a window shown, whose layout has placed every area) each area is measured by its
// own size; else the areas that ask for their content's room are left to the window's layout.
QSize missingRoom(QWidget* window, bool everyArea = false)
{
    QSize missing(0, 0);
    const auto scrollAreas = window->findChildren<QScrollArea*>();
    for (QScrollArea* area : scrollAreas) {
        QWidget* content = area->widget();
        if (!content || !area->isVisibleTo(window))
            continue;
        const QSize wanted = content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize());
        // An area that asks for its content's room is measured by the window's layout already
        // (and inside a tab widget of a window not yet shown it has no size of its own yet).
        const int frame = 2 * area->frameWidth();
        const QSize asked = area->sizeHint();
        if (!everyArea && asked.width() >= wanted.width() + frame && asked.height() >= wanted.height() + frame)
            continue;
        // The room the content gets without scroll bars, from the area's own size: the viewport
        // of a window not yet shown keeps its old size (it follows the area in its resize event,
        // which a hidden window gets only when it is shown).
        const QSize shown = area->maximumViewportSize();
        missing = missing.expandedTo(QSize(wanted.width() - shown.width(), wanted.height() - shown.height()));
    }
    return missing;
}

QSize bounded(const QWidget* window, QSize size, const QRect& area)
{
    return area.isEmpty() ? size : size.boundedTo(TwWindowFit::largestSize(window, area));
}

// Moves window so that its frame lies inside area where it reaches past an edge (a frame larger
// than area keeps to its top left corner). The window moves by as much as its frame: whether
// move() places the frame's corner or the window's own, both go the same way.
void keepInside(QWidget* window, const QRect& area)
{
    const QRect frame = TwWindowFit::frameGeometry(window);
    if (area.isEmpty() || area.contains(frame))
        return;
    QPoint corner = frame.topLeft();
    corner.setX(qBound(area.left(), corner.x(), qMax(area.left(), area.right() + 1 - frame.width())));
    corner.setY(qBound(area.top(), corner.y(), qMax(area.top(), area.bottom() + 1 - frame.height())));
    window->move(window->pos() + (corner - frame.topLeft()));
}

} // namespace

namespace TwWindowFit {

QRect availableArea(const QWidget* window)
{
    if (!g_areaOverride.isEmpty())
        return g_areaOverride;
    QScreen* screen = window ? QGuiApplication::screenAt(window->geometry().center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

bool fits(const QRect& geometry, const QRect& area)
{
    return !area.isEmpty() && area.adjusted(-kFitSlack, -kFitSlack, kFitSlack, kFitSlack).contains(geometry);
}

QMargins frameMargins(const QWidget* window)
{
    if (!window || !hasFrame(window))
        return QMargins();
    QMargins margins = platformFrame(window);
    if (margins.isNull() && window->parentWidget())
        margins = platformFrame(window->parentWidget()->window());
    if (margins.isNull()) {
        const auto windows = QApplication::topLevelWidgets();
        for (const QWidget* other : windows) {
            margins = platformFrame(other);
            if (!margins.isNull())
                break;
        }
    }
    return margins.isNull() ? kFrameAllowance : margins;
}

QRect frameGeometry(const QWidget* window)
{
    if (!platformFrame(window).isNull())
        return window->frameGeometry();
    // Not framed yet. QWidget::move places a window that the toolkit has not made yet by its
    // frame's corner, one it has made by its own corner (the frame then reaches up and left).
    const QMargins margins = frameMargins(window);
    if (window->testAttribute(Qt::WA_WState_Created))
        return window->geometry().marginsAdded(margins);
    return QRect(window->pos(), window->size().grownBy(margins));
}

QSize largestSize(const QWidget* window, const QRect& area)
{
    return area.size().shrunkBy(frameMargins(window)).expandedTo(QSize(0, 0));
}

QSize contentSize(QWidget* window, const QRect& area)
{
    window->ensurePolished();
    refreshLayouts(window);
    QSize size = window->sizeHint().expandedTo(window->minimumSizeHint()).expandedTo(window->minimumSize());
    size = bounded(window, size, area);
    window->resize(size);
    activateLayouts(window);
    // A few passes: a grown window can show a scroll area of another page or reflow a label
    // that wraps; each pass only grows.
    for (int pass = 0; pass < 4; ++pass) {
        const QSize missing = missingRoom(window);
        if (missing.width() <= 0 && missing.height() <= 0)
            break;
        const QSize grown = bounded(window, size + missing.expandedTo(QSize(0, 0)), area);
        if (grown == size)
            break;
        size = grown;
        window->resize(size);
        activateLayouts(window);
    }
    return window->size();
}

void updateGeometryUpTo(QWidget* widget)
{
    for (QWidget* w = widget->parentWidget() ? widget->parentWidget()->parentWidget() : nullptr; w && !w->isWindow();
         w = w->parentWidget())
        w->updateGeometry();
}

void fitToContent(QWidget* window, QRect area)
{
    if (!window)
        return;
    if (area.isEmpty())
        area = availableArea(window);
    const QSize given = window->testAttribute(Qt::WA_Resized) ? window->size() : QSize();
    QSize size = contentSize(window, area);
    // A size asked for beyond the screen is as large as the screen allows: the content scrolls
    // where it needs to, and the window never opens smaller than its content would fit.
    if (given.isValid())
        size = size.expandedTo(bounded(window, given, area));
    if (size != window->size()) {
        window->resize(size);
        activateLayouts(window);
    }
    if (window->testAttribute(Qt::WA_Moved))
        keepInside(window, area);
}

void growToContent(QWidget* window, QRect area)
{
    if (!window || !window->isVisible() || window->isMaximized() || window->isFullScreen())
        return;
    if (area.isEmpty())
        area = availableArea(window);
    // A widget added to a shown window has only posted its layout requests yet.
    refreshLayouts(window);
    if (QLayout* layout = window->layout())
        layout->activate();
    const QSize missing = missingRoom(window, true).expandedTo(QSize(0, 0));
    const QSize size = bounded(window, window->size() + missing, area).expandedTo(window->size());
    if (size == window->size())
        return;
    window->resize(size);
    activateLayouts(window);
    keepInside(window, area);
}

AreaScope::AreaScope(const QRect& area)
    : m_previous(g_areaOverride)
{
    g_areaOverride = area;
}

AreaScope::~AreaScope()
{
    g_areaOverride = m_previous;
}

} // namespace TwWindowFit
