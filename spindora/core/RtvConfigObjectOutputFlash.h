// The Flash movie output ("flash"): movie settings, the loading screen (text, bar and image) and
// the cursor.
#pragma once

#include "spindora/core/RtvConfigObjectOutputPlayer.h"

// The text of the loading screen ("text" below "loading").
class RtvConfigObjectOutputFlashLoadText : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(int left READ left WRITE setLeft SCRIPTABLE true STORED true)
    Q_PROPERTY(int top READ top WRITE setTop SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor color READ color WRITE setColor SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectOutputFlashLoadText(const QDomNode& node);

    using TwConfigNode::setColor;

    // Read from the node on each call, with 10 for a missing key; the class keeps no copy that
    // could go stale.
    int left() const { return getInt("left", 10); }
    void setLeft(int value) { setInt("left", value); }
    int top() const { return getInt("top", 10); }
    void setTop(int value) { setInt("top", value); }
    QColor color() const { return getColor("color", QColor(0, 0, 0)); }
    // The base is named because this one-argument setter shares its name with the inherited one
    // that takes a key first. The using-declaration above keeps that inherited form callable on
    // this class, where the setter would otherwise hide it.
    void setColor(const QColor& value) { TwConfigNode::setColor("color", value); }
};

// The progress bar of the loading screen ("bar").
class RtvConfigObjectOutputFlashLoadBar : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(int left READ left WRITE setLeft SCRIPTABLE true STORED true)
    Q_PROPERTY(int top READ top WRITE setTop SCRIPTABLE true STORED true)
    Q_PROPERTY(int width READ width WRITE setWidth SCRIPTABLE true STORED true)
    Q_PROPERTY(int height READ height WRITE setHeight SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor color READ color WRITE setColor SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectOutputFlashLoadBar(const QDomNode& node);

    using TwConfigNode::setColor;

    int left() const { return getInt("left", 10); }
    void setLeft(int value) { setInt("left", value); }
    // With nothing stored the bar starts at left 10, top 30 and measures 180 by 10, so it ends at
    // 190 across and 40 down. The text defaults to top 10, which is 20 above it.
    int top() const { return getInt("top", 30); }
    void setTop(int value) { setInt("top", value); }
    int width() const { return getInt("width", 180); }
    void setWidth(int value) { setInt("width", value); }
    int height() const { return getInt("height", 10); }
    void setHeight(int value) { setInt("height", value); }
    QColor color() const { return getColor("color", QColor(0, 0, 224, 224)); }
    void setColor(const QColor& value) { TwConfigNode::setColor("color", value); }
    // The fourth number is alpha: 128 of 255 is about half opaque, against 224 or about 88 percent
    // for color. The blue is the same, so by default the two differ in opacity alone.
    QColor backColor() const { return getColor("backcolor", QColor(0, 0, 224, 128)); }
    void setBackColor(const QColor& value) { TwConfigNode::setColor("backcolor", value); }
};

// The image of the loading screen ("image" below "loading").
class RtvConfigObjectOutputFlashLoadImage : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(int left READ left WRITE setLeft SCRIPTABLE true STORED true)
    Q_PROPERTY(int top READ top WRITE setTop SCRIPTABLE true STORED true)
    Q_PROPERTY(QString filename READ filename WRITE setFilename SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectOutputFlashLoadImage(const QDomNode& node);

    int left() const { return getInt("left", 10); }
    void setLeft(int value) { setInt("left", value); }
    int top() const { return getInt("top", 10); }
    void setTop(int value) { setInt("top", value); }
    // No default name is passed, so callers must expect a project that names no image.
    QString filename() const { return getString("filename"); }
    void setFilename(const QString& value) { setString("filename", value); }
};

// What the movie shows while it loads ("loading").
class RtvConfigObjectOutputFlashLoading : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled SCRIPTABLE true STORED true)
    Q_PROPERTY(int anchor READ anchor WRITE setAnchor SCRIPTABLE true STORED true)
    Q_PROPERTY(bool hideAboutBox READ hideAboutBox WRITE setHideAboutBox SCRIPTABLE true STORED true)
public:
    // Makes the fixed children text, bar and image, in this order (appended empty when missing).
    explicit RtvConfigObjectOutputFlashLoading(const QDomNode& node);
    ~RtvConfigObjectOutputFlashLoading() override;

    // Flags are kept as integers: 0 is off and any other number reads as on, so a stored 2 gives
    // true. The setter passes on just 1 or 0, so reading that 2 and writing it back makes it a 1.
    // Without the key the loading screen is off.
    bool enabled() const { return getInt("enabled", 0) != 0; }
    void setEnabled(bool value) { setInt("enabled", value ? 1 : 0); }
    // A plain number with no range check, so whoever uses it decides what an unknown anchor means.
    int anchor() const { return getInt("anchor", 0); }
    void setAnchor(int value) { setInt("anchor", value); }
    // Belongs to the loading element. The HTML5 output has a flag with the same key on its own
    // element, and neither affects the other.
    bool hideAboutBox() const { return getInt("hideaboutbox", 0) != 0; }
    void setHideAboutBox(bool value) { setInt("hideaboutbox", value ? 1 : 0); }

    // Rebuilding recreates text, bar and image over the same elements.
    void deleteChildren() override;
    // Run once by the constructor; after that, call it just after deleteChildren. A second run
    // alone would overwrite the three pointers while the earlier nodes stay on as children of this
    // one until it is destroyed.
    void createChildren() override;

    // The fixed children, owned by this node.
    RtvConfigObjectOutputFlashLoadBar* bar = nullptr;
    RtvConfigObjectOutputFlashLoadText* text = nullptr;
    // Null between deleteChildren and createChildren and a new object afterwards, so fetch it
    // again after a rebuild instead of keeping a copy.
    RtvConfigObjectOutputFlashLoadImage* image = nullptr;
};

// The movie's cursor ("cursor").
class RtvConfigObjectOutputFlashCursor : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(bool ownOnMovement READ ownOnMovement WRITE setOwnOnMovement SCRIPTABLE true STORED true)
    Q_PROPERTY(bool ownOnDefault READ ownOnDefault WRITE setOwnOnDefault SCRIPTABLE true STORED true)
    Q_PROPERTY(QString imageFile READ imageFile WRITE setImageFile SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectOutputFlashCursor(const QDomNode& node);

    // Both cursor flags default to 1, so an empty cursor element, as appended when it is missing,
    // means on for both; switching one off needs a stored 0.
    bool ownOnMovement() const { return getInt("ownonmovement", 1) != 0; }
    void setOwnOnMovement(bool value) { setInt("ownonmovement", value ? 1 : 0); }
    bool ownOnDefault() const { return getInt("ownondefault", 1) != 0; }
    void setOwnOnDefault(bool value) { setInt("ownondefault", value ? 1 : 0); }
    QString imageFile() const { return getString("imagefile"); }
    void setImageFile(const QString& value) { setString("imagefile", value); }
};

// Adds the movie settings to those of the player base and owns the loading and cursor nodes. The
// base constructor has already made hotspottext and hotspotstyle when this class makes its own
// two.
class RtvConfigObjectOutputFlash : public RtvConfigObjectOutputPlayer {
    Q_OBJECT
    // Flash player version of the movie.
    Q_PROPERTY(int version READ version WRITE setVersion SCRIPTABLE true STORED true)
    // Frames per second.
    Q_PROPERTY(int framerate READ framerate WRITE setFramerate SCRIPTABLE true STORED true)
    Q_PROPERTY(QString skinFile READ skinFile WRITE setSkinFile SCRIPTABLE true STORED true)
    // Controller file of the Flash 8 movie.
    Q_PROPERTY(QString controllerFile READ controllerFile WRITE setControllerFile SCRIPTABLE true STORED true)
    Q_PROPERTY(int controllerAlpha READ controllerAlpha WRITE setControllerAlpha SCRIPTABLE true STORED true)
    Q_PROPERTY(int controllerAnchor READ controllerAnchor WRITE setControllerAnchor SCRIPTABLE true STORED true)
    // 0 none, 1 with window, 2 no border, 3 exact fit, 4 show all; stored as a keyword of
    // scalingKeys.
    Q_PROPERTY(int scaling READ scaling WRITE setScaling SCRIPTABLE true STORED true)
    Q_PROPERTY(bool networkAccess READ networkAccess WRITE setNetworkAccess SCRIPTABLE true STORED true)
    Q_PROPERTY(bool bitmapSmoothing READ bitmapSmoothing WRITE setBitmapSmoothing SCRIPTABLE true STORED true)
    Q_PROPERTY(bool fullscreenContext READ fullscreenContext WRITE setFullscreenContext SCRIPTABLE true
                   STORED true)
    // Text and link of an added context-menu entry.
    Q_PROPERTY(QString customMenuText READ customMenuText WRITE setCustomMenuText SCRIPTABLE true STORED true)
    Q_PROPERTY(QString customMenuLink READ customMenuLink WRITE setCustomMenuLink SCRIPTABLE true STORED true)
public:
    // Makes the fixed children loading and cursor (appended empty when missing).
    explicit RtvConfigObjectOutputFlash(const QDomNode& node);
    ~RtvConfigObjectOutputFlash() override;

    int version() const { return getInt("version", 9); }
    void setVersion(int value) { setInt("version", value); }
    // Neither accessor checks the range, so a caller that divides by the rate has to rule out 0
    // first. The default of 50 gives 20 ms a frame.
    int framerate() const { return getInt("framerate", 50); }
    void setFramerate(int value) { setInt("framerate", value); }
    QString skinFile() const { return getString("skinfile"); }
    void setSkinFile(const QString& value) { setString("skinfile", value); }
    QString controllerFile() const { return getString("controllerfile"); }
    void setControllerFile(const QString& value) { setString("controllerfile", value); }
    int controllerAlpha() const { return getInt("controlleralpha", 100); }
    void setControllerAlpha(int value) { setInt("controlleralpha", value); }
    int controllerAnchor() const { return getInt("controlleranchor", 0); }
    void setControllerAnchor(int value) { setInt("controlleranchor", value); }
    int scaling() const;
    void setScaling(int value);
    bool networkAccess() const { return getInt("networkaccess", 0) != 0; }
    void setNetworkAccess(bool value) { setInt("networkaccess", value ? 1 : 0); }
    bool bitmapSmoothing() const { return getInt("bitmapsmoothing", 1) != 0; }
    void setBitmapSmoothing(bool value) { setInt("bitmapsmoothing", value ? 1 : 0); }
    bool fullscreenContext() const { return getInt("fullscreencontext", 0) != 0; }
    void setFullscreenContext(bool value) { setInt("fullscreencontext", value ? 1 : 0); }
    // Text and link are stored apart and neither setter looks at the other, so a text without a
    // link, or the reverse, has to be handled where the entry is made.
    QString customMenuText() const { return getString("custommenutext"); }
    void setCustomMenuText(const QString& value) { setString("custommenutext", value); }
    QString customMenuLink() const { return getString("custommenulink"); }
    void setCustomMenuLink(const QString& value) { setString("custommenulink", value); }

    // Rebuilding recreates loading and cursor over the same elements; the player's children stay.
    void deleteChildren() override;
    // Does not call the player's version. Doing so would make a second hotspottext and
    // hotspotstyle, since deleteChildren here leaves the first pair alive.
    void createChildren() override;

    // The fixed children, owned by this node.
    RtvConfigObjectOutputFlashLoading* loading = nullptr;
    // The null initialisers of this class run after the base constructor, so its children can be
    // made no earlier than in its own constructor body.
    RtvConfigObjectOutputFlashCursor* cursor = nullptr;
};
