// Checks for windows rendered offscreen to pictures: whether a picture shows something, and
// whether any two visible widgets of one parent lie on top of each other.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <QWidget>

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

} // namespace WindowRenderChecks
