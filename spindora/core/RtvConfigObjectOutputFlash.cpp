/*
 * Builds the nested settings nodes of the Flash output and turns its scaling mode into a stored
 * keyword and back. A node is built over its document element and then makes its fixed children
 * over the sub-elements: the output makes loading and cursor, and loading in turn makes text, bar
 * and image. deleteChildren and createChildren together rebuild such a set, in that order.
 */
#include "spindora/core/RtvConfigObjectOutputFlash.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObjectChildren.h"

RtvConfigObjectOutputFlashLoadText::RtvConfigObjectOutputFlashLoadText(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectOutputFlashLoadBar::RtvConfigObjectOutputFlashLoadBar(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectOutputFlashLoadImage::RtvConfigObjectOutputFlashLoadImage(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectOutputFlashLoading::RtvConfigObjectOutputFlashLoading(const QDomNode& node)
    : TwConfigNode(node)
{
    // The class name is spelled out because a virtual call made in a constructor stops at this
    // class anyway.
    RtvConfigObjectOutputFlashLoading::createChildren();
}

// The fixed children are QObject children and go with the base.
RtvConfigObjectOutputFlashLoading::~RtvConfigObjectOutputFlashLoading() = default;

void RtvConfigObjectOutputFlashLoading::createChildren()
{
    text = RtvConfigChildren::makeFixed<RtvConfigObjectOutputFlashLoadText>(this, "text");
    bar = RtvConfigChildren::makeFixed<RtvConfigObjectOutputFlashLoadBar>(this, "bar");
    image = RtvConfigChildren::makeFixed<RtvConfigObjectOutputFlashLoadImage>(this, "image");
}

void RtvConfigObjectOutputFlashLoading::deleteChildren()
{
    delete text;
    text = nullptr;
    delete bar;
    bar = nullptr;
    delete image;
    image = nullptr;
}

RtvConfigObjectOutputFlashCursor::RtvConfigObjectOutputFlashCursor(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectOutputFlash::RtvConfigObjectOutputFlash(const QDomNode& node)
    : RtvConfigObjectOutputPlayer(node)
{
    RtvConfigObjectOutputFlash::createChildren();
}

// The fixed children are QObject children and go with the base.
RtvConfigObjectOutputFlash::~RtvConfigObjectOutputFlash() = default;

void RtvConfigObjectOutputFlash::createChildren()
{
    loading = RtvConfigChildren::makeFixed<RtvConfigObjectOutputFlashLoading>(this, "loading");
    cursor = RtvConfigChildren::makeFixed<RtvConfigObjectOutputFlashCursor>(this, "cursor");
}

void RtvConfigObjectOutputFlash::deleteChildren()
{
    // Takes the text, bar and image below loading along, so pointers held to any of them end here
    // too.
    delete loading;
    loading = nullptr;
    delete cursor;
    cursor = nullptr;
}

int RtvConfigObjectOutputFlash::scaling() const
{
    // The fallback is given as a pair, the keyword "stage" and the number 1, to be changed
    // together.
    return getEnum("scaling", scalingKeys, QStringLiteral("stage"), 1);
}

void RtvConfigObjectOutputFlash::setScaling(int value)
{
    setEnum("scaling", scalingKeys, value);
}
