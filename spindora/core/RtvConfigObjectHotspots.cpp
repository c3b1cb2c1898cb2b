#include "spindora/core/RtvConfigObjectHotspots.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObjectChildren.h"
#include "spindora/core/TwPolygonText.h"

#include <limits>

namespace {

// Bits of the hotspots' reuse set and the words that store them, in writing order.
struct ReuseWord {
    int bit;
    const char* word;
};
const ReuseWord reuseWords[] = {{0x10, "column"}, {0x20, "row"}, {0x40, "state"}};
// Carried by every value read: the hotspot pictures exist per cell unless a word widens them.
const int reuseBase = 0x08;

// value - delta, held to the int range so that a hand-edited huge coordinate cannot overflow.
int shifted(int value, int delta)
{
    const qint64 result = qint64(value) - qint64(delta);
    return int(qBound<qint64>(std::numeric_limits<int>::min(), result, std::numeric_limits<int>::max()));
}

} // namespace

RtvConfigObjectHotspotPointItem::RtvConfigObjectHotspotPointItem(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectHotspotPolyItem::RtvConfigObjectHotspotPolyItem(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectHotspotItem::RtvConfigObjectHotspotItem(const QDomNode& node)
    : TwConfigNode(node)
    , pointItems(RtvConfigChildren::loadItems<RtvConfigObjectHotspotPointItem>(node, "pointitem"))
    , polyItems(RtvConfigChildren::loadItems<RtvConfigObjectHotspotPolyItem>(node, "polyitem"))
{
}

RtvConfigObjectHotspotItem::~RtvConfigObjectHotspotItem()
{
    // Before the QObject base goes, which would otherwise delete the added items a second time.
    qDeleteAll(pointItems);
    pointItems.clear();
    qDeleteAll(polyItems);
    polyItems.clear();
}

int RtvConfigObjectHotspotItem::itemType() const
{
    return getEnum("type", hotspotItemTypeKeys, QStringLiteral("area"), 0);
}

void RtvConfigObjectHotspotItem::setItemType(int value)
{
    setEnum("type", hotspotItemTypeKeys, value);
}

RtvConfigObjectHotspotPointItem* RtvConfigObjectHotspotItem::addPointItem()
{
    return RtvConfigChildren::appendItem(this, pointItems, "pointitem");
}

RtvConfigObjectHotspotPolyItem* RtvConfigObjectHotspotItem::addPolyItem()
{
    return RtvConfigChildren::appendItem(this, polyItems, "polyitem");
}

void RtvConfigObjectHotspotItem::shiftPositions(int dx, int dy)
{
    for (RtvConfigObjectHotspotPointItem* point : pointItems) {
        point->setXPos(shifted(point->xPos(), dx));
        point->setYPos(shifted(point->yPos(), dy));
    }
    for (RtvConfigObjectHotspotPolyItem* poly : polyItems) {
        QStringList texts = poly->polygons();
        for (QString& text : texts) {
            QPolygon polygon = stringToPolygon(text);
            for (QPoint& point : polygon)
                point = QPoint(shifted(point.x(), dx), shifted(point.y(), dy));
            text = polygonToString(polygon);
        }
        poly->setPolygons(texts);
    }
}

RtvConfigObjectHotspots::RtvConfigObjectHotspots(const QDomNode& node)
    : TwConfigNode(node)
    , hotspots(RtvConfigChildren::loadItems<RtvConfigObjectHotspotItem>(node, "hotspot"))
{
    renameHotspots();
}

RtvConfigObjectHotspots::~RtvConfigObjectHotspots()
{
    // Every hotspot is also a QObject child; deleting it here takes it out of the child list, so
    // the QObject base does not delete it a second time.
    qDeleteAll(hotspots);
    hotspots.clear();
}

int RtvConfigObjectHotspots::reuseType() const
{
    const QString text = getString("reuse", QStringLiteral("none"));
    if (text == QLatin1String("none"))
        return reuseBase;
    if (text == QLatin1String("horizontal"))
        return 0x18;
    if (text == QLatin1String("horizontalvertical"))
        return 0x38;
    if (text == QLatin1String("all"))
        return 0x39;
    // Otherwise a list of words, each adding its bit to the base.
    int value = reuseBase;
    for (const ReuseWord& word : reuseWords) {
        if (text.contains(QLatin1String(word.word)))
            value |= word.bit;
    }
    return value;
}

void RtvConfigObjectHotspots::setReuseType(int value)
{
    QStringList words;
    for (const ReuseWord& word : reuseWords) {
        if (value & word.bit)
            words.append(QString::fromLatin1(word.word));
    }
    setString("reuse", words.isEmpty() ? QStringLiteral("none") : words.join(QLatin1Char(',')));
}

RtvConfigObjectHotspotItem* RtvConfigObjectHotspots::addHotspot()
{
    RtvConfigObjectHotspotItem* item = RtvConfigChildren::appendItem(this, hotspots, "hotspot");
    renameHotspots();
    return item;
}

void RtvConfigObjectHotspots::removeHotspot(RtvConfigObjectHotspotItem* item)
{
    if (!item || !hotspots.contains(item))
        return;
    RtvConfigChildren::removeItem(this, hotspots, item);
    // Its old name would now belong to another hotspot, and template scripts find hotspots by name.
    item->setObjectName(QString());
    renameHotspots();
}

void RtvConfigObjectHotspots::removeAllHotspots()
{
    while (!hotspots.isEmpty()) {
        RtvConfigObjectHotspotItem* item = hotspots.takeFirst();
        removeChild(item);
        delete item;
    }
}

void RtvConfigObjectHotspots::shiftPositions(int dx, int dy)
{
    for (RtvConfigObjectHotspotItem* item : hotspots)
        item->shiftPositions(dx, dy);
}

void RtvConfigObjectHotspots::renameHotspots()
{
    for (int i = 0; i < hotspots.size(); ++i) {
        hotspots.at(i)->setParent(this);
        hotspots.at(i)->setObjectName(QStringLiteral("hs%1").arg(i));
    }
}
