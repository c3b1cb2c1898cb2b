// Checks for windows rendered offscreen to pictures: whether a picture shows something, and
// whether any two visible widgets of one parent lie on top of each other.
#pragma once

#include "ToolTestSupport.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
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

// The scale factor the run renders at (QT_SCALE_FACTOR, as the 200 % runs set it); 1 when unset.
inline qreal renderScale()
{
    bool ok = false;
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && scale > 0 ? scale : 1;
}

// Shows window at 1280 x 800 and saves its picture as file, which pngcheck (where installed) and
// the toolkit then read back (into read) at the size the scale factor gives: it must show more
// than a few colours, and no two visible widgets of one parent may overlap. Fails the running test
// where one of these does not hold; callers check QTest::currentTestFailed() after it.
inline void renderWindowAndCheck(QWidget* window, const QString& file, qreal scale, QImage* read)
{
    window->resize(1280, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->size(), QSize(1280, 800));
    QVERIFY(window->grab().toImage().save(file));
    if (ToolTest::has(QStringLiteral("pngcheck"))) {
        QCOMPARE(ToolTest::run(QStringLiteral("pngcheck"), {file}), 0);
    } else {
        WARN_WITHOUT_TOOL("pngcheck is not installed: the screenshot is not checked by it");
    }
    *read = QImage(file);
    QVERIFY(!read->isNull());
    QCOMPARE(read->size(), QSize(qRound(1280 * scale), qRound(800 * scale)));
    QVERIFY2(distinctColours(*read, QRect(), 4) > 8, qPrintable(file));
    const QString overlap = firstOverlap(window);
    QVERIFY2(overlap.isEmpty(), qPrintable(overlap + QStringLiteral(" (") + file + QLatin1Char(')')));
}

} // namespace WindowRenderChecks
