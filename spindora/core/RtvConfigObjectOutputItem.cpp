#include "spindora/core/RtvConfigObjectOutputItem.h"

#include "spindora/core/RtvConfigObjectChildren.h"

#include <algorithm>

RtvConfigObjectOutputHtml::RtvConfigObjectOutputHtml(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectOutputLevelTile::RtvConfigObjectOutputLevelTile(const QDomNode& node)
    : TwConfigNode(node)
{
}

// The html child and the tiles are made here rather than in createChildren: rebuilding an output
// leaves them alone, and rebuilding a derived output must not load the tile list a second time.
RtvConfigObjectOutputItem::RtvConfigObjectOutputItem(const QDomNode& node)
    : TwConfigNode(node)
{
    html = RtvConfigChildren::makeFixed<RtvConfigObjectOutputHtml>(this, "html");
    levelTiles = RtvConfigChildren::loadItems<RtvConfigObjectOutputLevelTile>(node, "leveltile");
}

RtvConfigObjectOutputItem::~RtvConfigObjectOutputItem()
{
    // Before the QObject base goes, which would otherwise delete the added tiles a second time.
    qDeleteAll(levelTiles);
    levelTiles.clear();
}

RtvConfigObjectOutputLevelTile* RtvConfigObjectOutputItem::addLevelTile()
{
    return RtvConfigChildren::appendItem(this, levelTiles, "leveltile");
}

void RtvConfigObjectOutputItem::removeLevelTile(RtvConfigObjectOutputLevelTile* tile)
{
    RtvConfigChildren::removeItem(this, levelTiles, tile);
}

void RtvConfigObjectOutputItem::removeEmptyLevelTiles()
{
    for (int i = levelTiles.size() - 1; i >= 0; --i) {
        RtvConfigObjectOutputLevelTile* tile = levelTiles.at(i);
        if (tile->width() == 0)
            removeLevelTile(tile);
    }
}

void RtvConfigObjectOutputItem::sortLevelTiles()
{
    levelTiles = sortedLevelTiles();
}

QList<RtvConfigObjectOutputLevelTile*> RtvConfigObjectOutputItem::sortedLevelTiles() const
{
    QList<RtvConfigObjectOutputLevelTile*> sorted = levelTiles;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RtvConfigObjectOutputLevelTile* a, const RtvConfigObjectOutputLevelTile* b) {
                         return a->width() > b->width();
                     });
    return sorted;
}
