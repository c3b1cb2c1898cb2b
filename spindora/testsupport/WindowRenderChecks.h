// Checks for windows rendered offscreen to pictures: whether a picture shows something, whether
// any two visible widgets of one parent lie on top of each other, whether a widget is cut (by its
// parent's edge or below the size its content needs) and whether a scroll area scrolls where the
// screen has room.
#pragma once

#include "ToolTestSupport.h"

#include "spindora/core/widgets/TwWindowFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QRect>
#include <QScrollBar>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest>

namespace WindowRenderChecks {

// The number of distinct colours in area (the whole picture when empty), sampled every step
// pixels: a flat or blank rendering gives one or two.
inline int distinctColours(const QImage& image, QRect area = QRect(), int step = 3)
{
    if (area.isEmpty())
        area = image.rect();
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); y += step) {
        for (int x = area.left(); x <= area.right(); x += step)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

inline QString describeWidget(const QWidget* widget)
{
    return QStringLiteral("%1 \"%2\" %3,%4 %5x%6")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
        .arg(widget->x())
        .arg(widget->y())
        .arg(widget->width())
        .arg(widget->height());
}

// The first pair of visible widgets of one parent that overlap, anywhere below root, as text;
// empty when there is none. Widgets inside a scroll area's viewport scroll and are not compared.
inline QString firstOverlap(QWidget* root)
{
    QList<QWidget*> visible;
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow() && widget->isVisibleTo(root) && !widget->geometry().isEmpty())
            visible << widget;
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(root->parentWidget());
    const bool viewport = area && area->viewport() == root;
    for (int i = 0; i < visible.size() && !viewport; ++i) {
        for (int j = i + 1; j < visible.size(); ++j) {
            if (visible.at(i)->geometry().intersects(visible.at(j)->geometry()))
                return QStringLiteral("%1 and %2 in %3")
                    .arg(describeWidget(visible.at(i)), describeWidget(visible.at(j)), describeWidget(root));
        }
    }
    for (QWidget* widget : qAsConst(visible)) {
        const QString found = firstOverlap(widget);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

// The widget or its nearest ancestor below root is named one of names.
inline bool isNamedWithin(const QWidget* widget, const QWidget* root, const QStringList& names)
{
    for (const QWidget* w = widget; w && w != root; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && names.contains(w->objectName()))
            return true;
    }
    return false;
}

// The first visible scroll area below root that shows a scroll bar, as text; empty when none
// does. Scroll areas named in allowed (or inside a widget so named) may scroll: a list longer
// than any screen, a canvas zoomed in by the test.
inline QString firstScrollBar(QWidget* root, const QStringList& allowed = QStringList())
{
    const auto areas = root->findChildren<QAbstractScrollArea*>();
    for (QAbstractScrollArea* area : areas) {
        if (!area->isVisibleTo(root) || isNamedWithin(area, root, allowed))
            continue;
        const bool vertical = area->verticalScrollBar()->isVisibleTo(area);
        const bool horizontal = area->horizontalScrollBar()->isVisibleTo(area);
        if (vertical || horizontal)
            return QStringLiteral("%1 shows a %2 scroll bar")
                .arg(describeWidget(area),
                     vertical && horizontal ? QStringLiteral("vertical and a horizontal")
                     : vertical             ? QStringLiteral("vertical")
                                            : QStringLiteral("horizontal"));
    }
    return QString();
}

// Whether the widget shows a text or a control that is cut when it gets less than its minimum
// size hint: labels that do not wrap, buttons, combo boxes, line edits and spin boxes. The line
// edit inside a spin box or a combo box is sized by its box, which is judged itself.
inline bool showsTextThatCuts(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return !label->wordWrap() && !label->hasScaledContents() && !label->text().isEmpty();
    if (qobject_cast<const QLineEdit*>(widget) && widget->parentWidget()
        && (qobject_cast<const QAbstractSpinBox*>(widget->parentWidget())
            || qobject_cast<const QComboBox*>(widget->parentWidget())))
        return false;
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// The first visible widget below root whose content is cut, as text; empty when none is: a
// widget that reaches past its parent's edge, a text control smaller than its minimum size hint,
// or a word-wrapping label lower than its text needs at its width. What lies inside a scroll
// area's viewport is left to firstScrollBar; widgets named in allowed (or inside a widget so
// named) are not checked.
inline QString firstCut(QWidget* root, const QStringList& allowed = QStringList())
{
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (widget->isWindow() || !widget->isVisibleTo(root) || widget->geometry().isEmpty() ||
            isNamedWithin(widget, root, allowed))
            continue;
        bool scrolled = false;
        for (QWidget* w = widget->parentWidget(); w && w != root && !scrolled; w = w->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
            scrolled = area && area->viewport() == w;
        }
        if (scrolled)
            continue;
        QWidget* parent = widget->parentWidget();
        auto* parentArea = parent ? qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
        const bool inViewport = parentArea && parentArea->viewport() == parent;
        if (parent && !inViewport && !parent->rect().contains(widget->geometry()))
            return QStringLiteral("%1 reaches past the edge of %2").arg(describeWidget(widget), describeWidget(parent));
        if (inViewport)
            continue;
        if (showsTextThatCuts(widget)) {
            const QSize needed = widget->minimumSizeHint();
            const QSizePolicy policy = widget->sizePolicy();
            const bool narrow = policy.horizontalPolicy() != QSizePolicy::Ignored && widget->width() + 1 < needed.width();
            const bool low = policy.verticalPolicy() != QSizePolicy::Ignored && widget->height() + 1 < needed.height();
            if (narrow || low)
                return QStringLiteral("%1 is cut: it needs %2x%3")
                    .arg(describeWidget(widget))
                    .arg(needed.width())
                    .arg(needed.height());
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->wordWrap() && label->hasHeightForWidth() && !label->text().isEmpty()) {
                const int needed = label->heightForWidth(label->width());
                if (label->height() + 1 < needed)
                    return QStringLiteral("%1 is cut: its wrapped text needs a height of %2")
                        .arg(describeWidget(widget))
                        .arg(needed);
            }
        }
    }
    return QString();
}

// What a render check lets pass.
struct RenderOptions {
    // Object names of scroll areas that may scroll at this size (see firstScrollBar).
    QStringList scrollingAllowed;
    // Object names of widgets whose cut the check does not judge (see firstCut).
    QStringList cutAllowed;
};

// The scale factor the run renders at (QT_SCALE_FACTOR, as the 200 % runs set it); 1 when unset.
inline qreal renderScale()
{
    bool ok = false;
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && scale > 0 ? scale : 1;
}

// The checks every rendered window passes: the saved picture (file) is a PNG that pngcheck (where
// installed) and the toolkit read back (into read) at the size the scale factor gives, showing
// more than a few colours; no two visible widgets of one parent overlap, nothing is cut and no
// scroll area scrolls but those options allow.
inline void checkRenderedWindow(QWidget* window, const QString& file, qreal scale, QImage* read,
                                const RenderOptions& options)
{
    QVERIFY(window->grab().toImage().save(file));
    if (ToolTest::has(QStringLiteral("pngcheck"))) {
        QCOMPARE(ToolTest::run(QStringLiteral("pngcheck"), {file}), 0);
    } else {
        WARN_WITHOUT_TOOL("pngcheck is not installed: the screenshot is not checked by it");
    }
    *read = QImage(file);
    QVERIFY(!read->isNull());
    QCOMPARE(read->size(), QSize(qRound(window->width() * scale), qRound(window->height() * scale)));
    QVERIFY2(distinctColours(*read, QRect(), 4) > 8, qPrintable(file));
    const QString overlap = firstOverlap(window);
    QVERIFY2(overlap.isEmpty(), qPrintable(overlap + QStringLiteral(" (") + file + QLatin1Char(')')));
    const QString cut = firstCut(window, options.cutAllowed);
    QVERIFY2(cut.isEmpty(), qPrintable(cut + QStringLiteral(" (") + file + QLatin1Char(')')));
    const QString scrolling = firstScrollBar(window, options.scrollingAllowed);
    QVERIFY2(scrolling.isEmpty(), qPrintable(scrolling + QStringLiteral(" (") + file + QLatin1Char(')')));
}

// The area of the screen the render tests open windows on: 1280 x 800 in the toolkit's
// coordinates, at 100 % and at 200 %.
inline QRect renderScreenArea()
{
    return QRect(0, 0, 1280, 800);
}

// Shows window at 1280 x 800, as on a screen of that size, and checks its picture, saved as file
// (checkRenderedWindow). Fails the running test where a check does not hold; callers check
// QTest::currentTestFailed() after it.
inline void renderWindowAndCheck(QWidget* window, const QString& file, qreal scale, QImage* read,
                                 const RenderOptions& options = RenderOptions())
{
    const TwWindowFit::AreaScope screen(renderScreenArea());
    window->resize(1280, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // A window that fits itself to the screen when first shown gives up a few pixels for the
    // frame a window manager adds; the picture is taken at the whole size all the same.
    window->resize(1280, 800);
    QTRY_COMPARE(window->size(), QSize(1280, 800));
    checkRenderedWindow(window, file, scale, read, options);
}

// Shows window as the program opens it, on a screen whose available area is 1280 x 800 (a
// hidden window first; one already shown is hidden and fitted again, as if new), and checks its
// picture, saved as file (checkRenderedWindow): it must fit that area with room for the frame a
// window manager draws around it (offscreen, TwWindowFit's room for a small title bar), and show
// its content without cuts or scroll bars.
inline void renderAtOpeningSizeAndCheck(QWidget* window, const QString& file, qreal scale, QImage* read,
                                        const RenderOptions& options = RenderOptions())
{
    const TwWindowFit::AreaScope screen(renderScreenArea());
    if (window->isVisible()) {
        window->hide();
        // The size it was shown at is no size asked for.
        window->setAttribute(Qt::WA_Resized, false);
        TwWindowFit::fitToContent(window, renderScreenArea());
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QSize size = window->size();
    const QSize framed = size.grownBy(TwWindowFit::frameMargins(window));
    QVERIFY2(framed.width() <= renderScreenArea().width() && framed.height() <= renderScreenArea().height(),
             qPrintable(QStringLiteral("%1 opens at %2x%3, with its frame larger than the screen (%4)")
                            .arg(describeWidget(window))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(file)));
    checkRenderedWindow(window, file, scale, read, options);
}

} // namespace WindowRenderChecks
