/*
 * Hands a tile name back with its placeholders still in it; the tile steps leave images, tile
 * files and progress objects as they are.
 */
#include "spindora/output/player/TwXmlVrObject.h"

QString expandTilePlaceholders(const QString& name, const TwTilePlaceholders&)
{
    return name;
}

void TwXmlVrObject::addTileImage(TwImage*, int, int, int, const QString&, int) {}

void TwXmlVrObject::saveTiles(TwImage*, int, int, const QString&, int, TwTilePlaceholders&, TwProgress*, int, bool,
                              int)
{
}

void TwXmlVrObject::addLevels(TwImage*, QSharedPointer<TwObjectImage>, int, TwProgress*, TwProgress*) {}

void TwXmlVrObject::tileImages(TwProgress*, bool) {}
