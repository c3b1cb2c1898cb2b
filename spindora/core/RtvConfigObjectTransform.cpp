/*
 * Keeps two lists of wrapper nodes beside the child elements of one transform element: offsets per
 * image cell and dewobble corrections per row and state. The constructor fills both lists from the
 * document, the add methods append an item and then write its key values, and the lookups scan a
 * list from the front. Adding does not check for an existing item with the same keys, so of two
 * equal ones the lookup returns the earlier.
 */
#include "spindora/core/RtvConfigObjectTransform.h"

#include "spindora/core/RtvConfigObjectChildren.h"

RtvConfigObjectTransformIndividual::RtvConfigObjectTransformIndividual(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectTransformDewobble::RtvConfigObjectTransformDewobble(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectTransform::RtvConfigObjectTransform(const QDomNode& node)
    : TwConfigNode(node)
    , individualTransforms(
          RtvConfigChildren::loadItems<RtvConfigObjectTransformIndividual>(node, "individualtransform"))
    , dewobbleTransforms(RtvConfigChildren::loadItems<RtvConfigObjectTransformDewobble>(node, "dewobbletransform"))
{
}

RtvConfigObjectTransform::~RtvConfigObjectTransform()
{
    // Before the QObject base goes, which would otherwise delete the added ones a second time.
    qDeleteAll(individualTransforms);
    // qDeleteAll frees the objects but leaves their pointers in the list.
    individualTransforms.clear();
    qDeleteAll(dewobbleTransforms);
    dewobbleTransforms.clear();
}

RtvConfigObjectTransformIndividual* RtvConfigObjectTransform::addIndividualTransform(int row, int column, int state)
{
    auto* item = RtvConfigChildren::appendItem(this, individualTransforms, "individualtransform");
    // A 0 is written out as well, so row 0 gets its own element instead of relying on the read
    // default.
    item->setRow(row);
    item->setColumn(column);
    item->setState(state);
    return item;
}

RtvConfigObjectTransformIndividual* RtvConfigObjectTransform::individualTransform(int row, int column,
                                                                                  int state) const
{
    for (RtvConfigObjectTransformIndividual* item : individualTransforms) {
        // An item holding only a "column" of 3 matches (0, 3, 0).
        if (item->row() == row && item->column() == column && item->state() == state)
            return item;
    }
    return nullptr;
}

void RtvConfigObjectTransform::removeIndividualTransform(RtvConfigObjectTransformIndividual* item)
{
    RtvConfigChildren::removeItem(this, individualTransforms, item);
}

RtvConfigObjectTransformDewobble* RtvConfigObjectTransform::addDewobbleTransform(int row, int state)
{
    auto* item = RtvConfigChildren::appendItem(this, dewobbleTransforms, "dewobbletransform");
    item->setRow(row);
    item->setState(state);
    return item;
}

RtvConfigObjectTransformDewobble* RtvConfigObjectTransform::dewobbleTransform(int row, int state) const
{
    for (RtvConfigObjectTransformDewobble* item : dewobbleTransforms) {
        // The offsets and the anchor image play no part in the match.
        if (item->row() == row && item->state() == state)
            return item;
    }
    return nullptr;
}

void RtvConfigObjectTransform::removeDewobbleTransform(RtvConfigObjectTransformDewobble* item)
{
    RtvConfigChildren::removeItem(this, dewobbleTransforms, item);
}
