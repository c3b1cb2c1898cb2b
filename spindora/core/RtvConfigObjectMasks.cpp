/*
 * Loads the mask polygons below a masks element into a list, through which they are added, found
 * by id and removed, and whose remaining entries the destructor deletes.
 */
#include "spindora/core/RtvConfigObjectMasks.h"

#include "spindora/core/RtvConfigObjectChildren.h"

RtvConfigObjectMaskPoly::RtvConfigObjectMaskPoly(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectMasks::RtvConfigObjectMasks(const QDomNode& node)
    : TwConfigNode(node)
    , maskPolys(RtvConfigChildren::loadItems<RtvConfigObjectMaskPoly>(node, "maskpoly"))
{
}

RtvConfigObjectMasks::~RtvConfigObjectMasks()
{
    // Before the QObject base goes, which would otherwise delete the added ones a second time.
    qDeleteAll(maskPolys);
    maskPolys.clear();
}

RtvConfigObjectMaskPoly* RtvConfigObjectMasks::addMaskPoly()
{
    return RtvConfigChildren::appendItem(this, maskPolys, "maskpoly");
}

RtvConfigObjectMaskPoly* RtvConfigObjectMasks::maskPoly(const QString& id) const
{
    // The comparison is case-sensitive, and a polygon that repeats an earlier id is not reached,
    // since the scan stops at the first match.
    for (RtvConfigObjectMaskPoly* item : maskPolys) {
        if (item->id() == id)
            return item;
    }
    return nullptr;
}

void RtvConfigObjectMasks::removeMaskPoly(RtvConfigObjectMaskPoly* maskPoly)
{
    RtvConfigChildren::removeItem(this, maskPolys, maskPoly);
}
