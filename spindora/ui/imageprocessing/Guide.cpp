#include "spindora/ui/imageprocessing/Guide.h"

#include <QStringList>
#include <QUuid>

#include <cmath>

namespace {

QString unitKey(int unit)
{
    return unit == Guide::UnitPercent ? QStringLiteral("percent") : QStringLiteral("pixels");
}

int unitFromKey(const QString& key)
{
    return key == QLatin1String("percent") ? Guide::UnitPercent : Guide::UnitPixels;
}

} // namespace

QString Guide::newId()
{
    return QUuid::createUuid().toString();
}

int Guide::centreOffset(int extent) const
{
    if (unit == UnitPixels)
        return int(position);
    // Percent from the start edge; floor of a half for the centre, as the rulers count.
    return int(extent * position / 100.0) - extent / 2;
}

double Guide::positionFor(int centre, int extent) const
{
    if (unit == UnitPixels)
        return centre;
    // A crop of no extent has no percent scale: dividing by it would store an infinite position.
    if (extent <= 0)
        return position;
    return double(centre + extent / 2) / extent * 100.0;
}

QString Guide::toSettingsEntry() const
{
    return QStringList {id,
                        orientation == Horizontal ? QStringLiteral("1") : QStringLiteral("0"),
                        QString::number(position, 'f', 2),
                        unitKey(unit),
                        mirrored == 1 ? QStringLiteral("1") : QStringLiteral("0"),
                        locked ? QStringLiteral("1") : QStringLiteral("0")}
        .join(QLatin1Char('/'));
}

QList<Guide*> Guide::fromSettingsText(const QString& text)
{
    QList<Guide*> guides;
    const QStringList entries = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        const QStringList fields = entry.split(QLatin1Char('/'), Qt::KeepEmptyParts);
        // A short entry (hand-edited or cut off) would be read past its end: skipped.
        if (fields.size() < 6)
            continue;
        auto* guide = new Guide;
        guide->id = fields.at(0);
        guide->orientation = fields.at(1) == QLatin1String("1") ? Horizontal : Vertical;
        bool ok = false;
        const double position = fields.at(2).toDouble(&ok);
        guide->position = ok && std::isfinite(position) ? position : 0.0;
        guide->unit = unitFromKey(fields.at(3));
        guide->mirrored = fields.at(4) == QLatin1String("1") ? 1 : 0;
        guide->locked = fields.at(5) == QLatin1String("1");
        guide->global = true;
        guides.append(guide);
    }
    return guides;
}
