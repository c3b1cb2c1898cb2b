#include "spindora/core/TwPolygonText.h"

#include <QRegularExpression>

QPolygon stringToPolygon(const QString& text)
{
    // The closing parenthesis is optional so that a vertex at the end of a cut-off text keeps its
    // full second number.
    static const QRegularExpression vertex(QStringLiteral("\\((-?\\d+),(-?\\d+)\\)?"));
    QPolygon polygon;
    QRegularExpressionMatchIterator it = vertex.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        polygon.append(QPoint(match.capturedRef(1).toInt(), match.capturedRef(2).toInt()));
    }
    return polygon;
}

QString polygonToString(const QPolygon& polygon)
{
    QString text;
    text.reserve(polygon.size() * 12);
    for (const QPoint& point : polygon)
        text += QStringLiteral("(%1,%2)").arg(point.x()).arg(point.y());
    return text;
}
