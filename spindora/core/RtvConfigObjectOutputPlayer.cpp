/*
 * Reads and writes the player settings that are stored as words, and builds the hotspottext and
 * hotspotstyle nodes. Callers see numbers: a setter turns the number into a keyword and the getter
 * turns it back. View mode, autoplay and image scaling go through getEnum and setEnum with a key
 * table, while preview searches its own list. The constructor makes the two nodes once the item
 * base is complete.
 */
#include "spindora/core/RtvConfigObjectOutputPlayer.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObjectChildren.h"

#include <array>

namespace {

// The colourings of the preview image, by value.
const std::array<const char*, 4> previewKeywords = {"none", "grayscale", "color", "sepia"};

} // namespace

RtvConfigObjectOutputPlayerHotspotText::RtvConfigObjectOutputPlayerHotspotText(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectOutputHotspotStyle::RtvConfigObjectOutputHotspotStyle(const QDomNode& node)
    : TwConfigNode(node)
{
}

int RtvConfigObjectOutputHotspotStyle::viewMode() const
{
    return getEnum("viewmode", viewModeKeys, QByteArray(), 0);
}

void RtvConfigObjectOutputHotspotStyle::setViewMode(int value)
{
    setEnum("viewmode", viewModeKeys, value);
}

RtvConfigObjectOutputPlayer::RtvConfigObjectOutputPlayer(const QDomNode& node)
    : RtvConfigObjectOutputItem(node)
{
    RtvConfigObjectOutputPlayer::createChildren();
}

// The fixed children are QObject children and go with the base.
RtvConfigObjectOutputPlayer::~RtvConfigObjectOutputPlayer() = default;

void RtvConfigObjectOutputPlayer::createChildren()
{
    hotspottext = RtvConfigChildren::makeFixed<RtvConfigObjectOutputPlayerHotspotText>(this, "hotspottext");
    hotspotstyle = RtvConfigChildren::makeFixed<RtvConfigObjectOutputHotspotStyle>(this, "hotspotstyle");
}

void RtvConfigObjectOutputPlayer::deleteChildren()
{
    // Deleting a QObject child also takes it off its parent's list, so the base does not delete it
    // again.
    delete hotspottext;
    hotspottext = nullptr;
    delete hotspotstyle;
    hotspotstyle = nullptr;
}

int RtvConfigObjectOutputPlayer::preview() const
{
    const QString text = getString("preview");
    // A missing or empty setting is the default grayscale; unknown words are no colouring at all.
    if (text.isEmpty())
        return 1;
    for (int i = 0; i < int(previewKeywords.size()); ++i) {
        // The comparison is exact: "color" gives 2, while "Color" matches nothing and ends at 0.
        if (text == QLatin1String(previewKeywords[size_t(i)]))
            return i;
    }
    return 0;
}

void RtvConfigObjectOutputPlayer::setPreview(int value)
{
    // A value such as -1 or 4 is dropped and the stored word stays.
    if (value < 0 || value >= int(previewKeywords.size()))
        return;
    // Storing "none" for 0 matters, as an empty setting would read back as 1.
    setString("preview", QString::fromLatin1(previewKeywords[size_t(value)]));
}

int RtvConfigObjectOutputPlayer::autoPlay() const
{
    return getEnum("autoplay", autoPlayKeys, QStringLiteral("off"), 0);
}

void RtvConfigObjectOutputPlayer::setAutoPlay(int value)
{
    setEnum("autoplay", autoPlayKeys, value);
}

int RtvConfigObjectOutputPlayer::imageScaling() const
{
    return getEnum("imagescaling", imageScalingKeys, QStringLiteral("min"), 1);
}

void RtvConfigObjectOutputPlayer::setImageScaling(int value)
{
    setEnum("imagescaling", imageScalingKeys, value);
}
