/*
 * Wraps a project's image corrections and editor guides in typed nodes over its XML elements. The
 * constructor makes the five fixed children, then loads the guides into a list. deleteChildren and
 * createChildren work as a pair to rebuild the fixed children, while listed guides stay until the
 * destructor deletes them.
 */
#include "spindora/core/RtvConfigObjectImageProcessing.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObjectChildren.h"

RtvConfigObjectCrop::RtvConfigObjectCrop(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectLevels::RtvConfigObjectLevels(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectSharpen::RtvConfigObjectSharpen(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectGuide::RtvConfigObjectGuide(const QDomNode& node)
    : TwConfigNode(node)
{
}

int RtvConfigObjectGuide::unit() const
{
    return getEnum("unit", guideUnitKeys, QStringLiteral("pixels"), 0);
}

void RtvConfigObjectGuide::setUnit(int value)
{
    setEnum("unit", guideUnitKeys, value);
}

RtvConfigObjectImageProcessing::RtvConfigObjectImageProcessing(const QDomNode& node)
    : TwConfigNode(node)
{
    // The qualified call states what happens anyway: a virtual call in a constructor does not
    // reach a derived class's override.
    RtvConfigObjectImageProcessing::createChildren();
    guides = RtvConfigChildren::loadItems<RtvConfigObjectGuide>(node, "guide");
}

RtvConfigObjectImageProcessing::~RtvConfigObjectImageProcessing()
{
    // Before the QObject base goes, which would otherwise delete the added guides a second time.
    // The fixed children are QObject children and go with the base.
    qDeleteAll(guides);
    guides.clear();
}

void RtvConfigObjectImageProcessing::createChildren()
{
    // These assignments overwrite the pointers without deleting the old nodes, so a rebuild must
    // run deleteChildren first.
    crop = RtvConfigChildren::makeFixed<RtvConfigObjectCrop>(this, "crop");
    levels = RtvConfigChildren::makeFixed<RtvConfigObjectLevels>(this, "levels");
    sharpen = RtvConfigChildren::makeFixed<RtvConfigObjectSharpen>(this, "sharpen");
    masks = RtvConfigChildren::makeFixed<RtvConfigObjectMasks>(this, "masks");
    transform = RtvConfigChildren::makeFixed<RtvConfigObjectTransform>(this, "transform");
}

void RtvConfigObjectImageProcessing::deleteChildren()
{
    // Deleting a QObject takes it out of its parent's child list, so the base does not delete it
    // again. With the pointers nulled, a second call does nothing.
    delete crop;
    crop = nullptr;
    delete levels;
    levels = nullptr;
    delete sharpen;
    sharpen = nullptr;
    delete masks;
    masks = nullptr;
    delete transform;
    transform = nullptr;
}

RtvConfigObjectGuide* RtvConfigObjectImageProcessing::addGuide()
{
    return RtvConfigChildren::appendItem(this, guides, "guide");
}

RtvConfigObjectGuide* RtvConfigObjectImageProcessing::guide(const QString& id) const
{
    // setId accepts duplicates: with ids a, b, b, a search for b stops at the second guide.
    for (RtvConfigObjectGuide* item : guides) {
        if (item->id() == id)
            return item;
    }
    return nullptr;
}

void RtvConfigObjectImageProcessing::removeGuide(RtvConfigObjectGuide* guide)
{
    RtvConfigChildren::removeItem(this, guides, guide);
}
