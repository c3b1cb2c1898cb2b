// The player settings shared by the three output kinds (HTML5, Flash, QuickTime VR), with the
// player's hotspot text and polygon hotspot style.
#pragma once

#include "spindora/core/RtvConfigObjectOutputItem.h"

// How the player shows a hotspot's text ("hotspottext").
class RtvConfigObjectOutputPlayerHotspotText : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled SCRIPTABLE true STORED true)
    // Stored under "auto".
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize SCRIPTABLE true STORED true)
    Q_PROPERTY(int width READ width WRITE setWidth SCRIPTABLE true STORED true)
    Q_PROPERTY(int height READ height WRITE setHeight SCRIPTABLE true STORED true)
    Q_PROPERTY(bool border READ border WRITE setBorder SCRIPTABLE true STORED true)
    Q_PROPERTY(bool background READ background WRITE setBackground SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor SCRIPTABLE true STORED true)
    // Stored under the mixed-case key "continuousMovement".
    Q_PROPERTY(bool continuousMovement READ continuousMovement WRITE setContinuousMovement SCRIPTABLE true
                   STORED true)
    Q_PROPERTY(int borderRadius READ borderRadius WRITE setBorderRadius SCRIPTABLE true STORED true)
    Q_PROPERTY(bool textWrap READ textWrap WRITE setTextWrap SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectOutputPlayerHotspotText(const QDomNode& node);

    // On in a project without the key, like border, background, continuousMovement and textWrap;
    // autoSize is the one flag here that starts off.
    bool enabled() const { return getInt("enabled", 1) != 0; }
    void setEnabled(bool value) { setInt("enabled", value ? 1 : 0); }
    // The key is "auto", not the property name; reading "autosize" instead would miss the setting
    // in existing projects.
    bool autoSize() const { return getInt("auto", 0) != 0; }
    void setAutoSize(bool value) { setInt("auto", value ? 1 : 0); }
    // Width and height stay stored and readable while autoSize is on. Neither accessor looks at
    // that flag, so code that lays out the text has to test it first.
    int width() const { return getInt("width", 180); }
    void setWidth(int value) { setInt("width", value); }
    int height() const { return getInt("height", 20); }
    void setHeight(int value) { setInt("height", value); }
    bool border() const { return getInt("border", 1) != 0; }
    void setBorder(bool value) { setInt("border", value ? 1 : 0); }
    bool background() const { return getInt("background", 1) != 0; }
    void setBackground(bool value) { setInt("background", value ? 1 : 0); }
    // Missing colours give black text and border on a white ground. A QColor made from three
    // numbers is fully opaque, alpha 255.
    QColor backgroundColor() const { return getColor("backgroundcolor", QColor(255, 255, 255)); }
    // The inherited setColor can be called unqualified here, since no setter of this class is
    // itself named setColor and hides it.
    void setBackgroundColor(const QColor& value) { setColor("backgroundcolor", value); }
    QColor textColor() const { return getColor("textcolor", QColor(0, 0, 0)); }
    void setTextColor(const QColor& value) { setColor("textcolor", value); }
    QColor borderColor() const { return getColor("bordercolor", QColor(0, 0, 0)); }
    void setBorderColor(const QColor& value) { setColor("bordercolor", value); }
    // The capital M has to stay. The other keys of this node are lower case, but XML names are
    // case sensitive, so "continuousmovement" would be a different key and the stored value would
    // be lost.
    bool continuousMovement() const { return getInt("continuousMovement", 1) != 0; }
    void setContinuousMovement(bool value) { setInt("continuousMovement", value ? 1 : 0); }
    // The radius does not depend on the border flag; it keeps its value while the border is off.
    int borderRadius() const { return getInt("borderradius", 1); }
    void setBorderRadius(int value) { setInt("borderradius", value); }
    bool textWrap() const { return getInt("textwrap", 1) != 0; }
    void setTextWrap(bool value) { setInt("textwrap", value ? 1 : 0); }
};

// How the player draws polygon hotspots ("hotspotstyle").
class RtvConfigObjectOutputHotspotStyle : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor SCRIPTABLE true STORED true)
    // 0 always hidden, 1 always visible, 2 show current, 3 show all, -1 disabled; stored as a
    // keyword of viewModeKeys.
    Q_PROPERTY(int viewMode READ viewMode WRITE setViewMode SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectOutputHotspotStyle(const QDomNode& node);

    // Alpha 64 of 255 is about a quarter opaque, against the fully opaque border of the same blue.
    // The same key in hotspottext is a setting of another element, with white as its default.
    QColor backgroundColor() const { return getColor("backgroundcolor", QColor(0, 0, 255, 64)); }
    void setBackgroundColor(const QColor& value) { setColor("backgroundcolor", value); }
    QColor borderColor() const { return getColor("bordercolor", QColor(0, 0, 255)); }
    void setBorderColor(const QColor& value) { setColor("bordercolor", value); }
    // -1 is a mode of its own, disabled, and not a failure code; test for it before using the
    // result as an index.
    int viewMode() const;
    // Takes the numbers listed at the property, -1 included, so a check for value >= 0 in front of
    // it would make disabled unreachable.
    void setViewMode(int value);
};

// Player settings shared by all output kinds.
class RtvConfigObjectOutputPlayer : public RtvConfigObjectOutputItem {
    Q_OBJECT
    Q_PROPERTY(int windowWidth READ windowWidth WRITE setWindowWidth SCRIPTABLE true STORED true)
    Q_PROPERTY(int windowHeight READ windowHeight WRITE setWindowHeight SCRIPTABLE true STORED true)
    Q_PROPERTY(bool keepWindowAspectRatio READ keepWindowAspectRatio WRITE setKeepWindowAspectRatio
                   SCRIPTABLE true STORED true)
    // Colouring of the preview image: 0 none, 1 grayscale, 2 color, 3 sepia, stored as that word.
    Q_PROPERTY(int preview READ preview WRITE setPreview SCRIPTABLE true STORED true)
    Q_PROPERTY(int previewResolution READ previewResolution WRITE setPreviewResolution SCRIPTABLE true
                   STORED true)
    Q_PROPERTY(int previewQuality READ previewQuality WRITE setPreviewQuality SCRIPTABLE true STORED true)
    Q_PROPERTY(bool repeatLastImage READ repeatLastImage WRITE setRepeatLastImage SCRIPTABLE true STORED true)
    Q_PROPERTY(int tileWidth READ tileWidth WRITE setTileWidth SCRIPTABLE true STORED true)
    Q_PROPERTY(bool tileWidthAuto READ tileWidthAuto WRITE setTileWidthAuto SCRIPTABLE true STORED true)
    Q_PROPERTY(bool allowZoom READ allowZoom WRITE setAllowZoom SCRIPTABLE true STORED true)
    Q_PROPERTY(double zoomDefault READ zoomDefault WRITE setZoomDefault SCRIPTABLE true STORED true)
    Q_PROPERTY(double zoomMax READ zoomMax WRITE setZoomMax SCRIPTABLE true STORED true)
    Q_PROPERTY(double centerX READ centerX WRITE setCenterX SCRIPTABLE true STORED true)
    Q_PROPERTY(double centerY READ centerY WRITE setCenterY SCRIPTABLE true STORED true)
    // 0 off, 1 rotate, 2 ping-pong, 3 rotate once; stored as a keyword of autoPlayKeys.
    Q_PROPERTY(int autoPlay READ autoPlay WRITE setAutoPlay SCRIPTABLE true STORED true)
    Q_PROPERTY(double autoPlaySpeed READ autoPlaySpeed WRITE setAutoPlaySpeed SCRIPTABLE true STORED true)
    Q_PROPERTY(double autoPlayDelay READ autoPlayDelay WRITE setAutoPlayDelay SCRIPTABLE true STORED true)
    Q_PROPERTY(bool massSimulation READ massSimulation WRITE setMassSimulation SCRIPTABLE true STORED true)
    Q_PROPERTY(int sensitivity READ sensitivity WRITE setSensitivity SCRIPTABLE true STORED true)
    Q_PROPERTY(bool locked READ locked WRITE setLocked SCRIPTABLE true STORED true)
    Q_PROPERTY(bool lockedWheel READ lockedWheel WRITE setLockedWheel SCRIPTABLE true STORED true)
    Q_PROPERTY(bool invertWheel READ invertWheel WRITE setInvertWheel SCRIPTABLE true STORED true)
    Q_PROPERTY(float speedWheel READ speedWheel WRITE setSpeedWheel SCRIPTABLE true STORED true)
    Q_PROPERTY(bool trapWheel READ trapWheel WRITE setTrapWheel SCRIPTABLE true STORED true)
    Q_PROPERTY(bool keyboardLocked READ keyboardLocked WRITE setKeyboardLocked SCRIPTABLE true STORED true)
    Q_PROPERTY(bool mouseLocked READ mouseLocked WRITE setMouseLocked SCRIPTABLE true STORED true)
    Q_PROPERTY(bool autoMoveMode READ autoMoveMode WRITE setAutoMoveMode SCRIPTABLE true STORED true)
    Q_PROPERTY(bool dblclickFullscreen READ dblclickFullscreen WRITE setDblclickFullscreen SCRIPTABLE true
                   STORED true)
    Q_PROPERTY(int imageFormat READ imageFormat WRITE setImageFormat SCRIPTABLE true STORED true)
    // Folder name for the written images.
    Q_PROPERTY(QString imagePath READ imagePath WRITE setImagePath SCRIPTABLE true STORED true)
    Q_PROPERTY(bool preloadImages READ preloadImages WRITE setPreloadImages SCRIPTABLE true STORED true)
    Q_PROPERTY(bool background READ background WRITE setBackground SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor SCRIPTABLE true STORED true)
    Q_PROPERTY(bool exportHotspots READ exportHotspots WRITE setExportHotspots SCRIPTABLE true STORED true)
    // 0 none, 1 min, 2 max, 3 horizontal, 4 vertical; stored as a keyword of imageScalingKeys.
    Q_PROPERTY(int imageScaling READ imageScaling WRITE setImageScaling SCRIPTABLE true STORED true)
public:
    // Makes the fixed children hotspottext and hotspotstyle (appended empty when missing).
    explicit RtvConfigObjectOutputPlayer(const QDomNode& node);
    // Nothing is deleted by hand. That works because both fixed children have this node as their
    // QObject parent; a child made without that parent would need its own delete.
    ~RtvConfigObjectOutputPlayer() override;

    // Width and height are independent: setWindowWidth(800) leaves the height at 480 even though
    // keepWindowAspectRatio is on by default. Code that wants the 4:3 shape kept has to set 600
    // itself.
    int windowWidth() const { return getInt("windowwidth", 640); }
    void setWindowWidth(int value) { setInt("windowwidth", value); }
    int windowHeight() const { return getInt("windowheight", 480); }
    void setWindowHeight(int value) { setInt("windowheight", value); }
    bool keepWindowAspectRatio() const { return getInt("keepwindowaspectratio", 1) != 0; }
    void setKeepWindowAspectRatio(bool value) { setInt("keepwindowaspectratio", value ? 1 : 0); }
    int preview() const;
    // Ignores a value outside 0 to 3 without telling the caller, so read preview back when it
    // matters.
    void setPreview(int value);
    int previewResolution() const { return getInt("previewresolution", 4); }
    void setPreviewResolution(int value) { setInt("previewresolution", value); }
    // Has its own key, apart from the quality of the output item, which defaults to 90; changing
    // one leaves the other.
    int previewQuality() const { return getInt("previewquality", 25); }
    void setPreviewQuality(int value) { setInt("previewquality", value); }
    bool repeatLastImage() const { return getInt("repeatlastimage", 0) != 0; }
    void setRepeatLastImage(bool value) { setInt("repeatlastimage", value ? 1 : 0); }
    // Reads 0 when the key is missing, and tileWidthAuto reads true when its own key is missing
    // too. Check that flag before dividing by the width.
    int tileWidth() const { return getInt("tilewidth", 0); }
    void setTileWidth(int value) { setInt("tilewidth", value); }
    bool tileWidthAuto() const { return getInt("tilewidthauto", 1) != 0; }
    void setTileWidthAuto(bool value) { setInt("tilewidthauto", value ? 1 : 0); }
    bool allowZoom() const { return getInt("allowzoom", 0) != 0; }
    void setAllowZoom(bool value) { setInt("allowzoom", value ? 1 : 0); }
    // The zoom settings are not checked against each other. setZoomDefault(3.0) leaves zoomMax at
    // 2.0, and both can be stored while allowZoom is off, so whoever uses the values has to bring
    // them into line.
    double zoomDefault() const { return getDouble("zoomdefault", 1.0); }
    void setZoomDefault(double value) { setDouble("zoomdefault", value); }
    double zoomMax() const { return getDouble("zoommax", 2.0); }
    void setZoomMax(double value) { setDouble("zoommax", value); }
    double centerX() const { return getDouble("centerx", 0.0); }
    void setCenterX(double value) { setDouble("centerx", value); }
    double centerY() const { return getDouble("centery", 0.0); }
    void setCenterY(double value) { setDouble("centery", value); }
    int autoPlay() const;
    void setAutoPlay(int value);
    // Speed and delay keep their values while autoPlay is off, so switching it back on finds them
    // unchanged.
    double autoPlaySpeed() const { return getDouble("autoplayspeed", 1.0); }
    void setAutoPlaySpeed(double value) { setDouble("autoplayspeed", value); }
    double autoPlayDelay() const { return getDouble("autoplaydelay", 5.0); }
    void setAutoPlayDelay(double value) { setDouble("autoplaydelay", value); }
    bool massSimulation() const { return getInt("masssimulation", 1) != 0; }
    void setMassSimulation(bool value) { setInt("masssimulation", value ? 1 : 0); }
    int sensitivity() const { return getInt("sensitivity", 10); }
    void setSensitivity(int value) { setInt("sensitivity", value); }
    bool locked() const { return getInt("locked", 0) != 0; }
    // Also moves mouseLocked while "mouselocked" is missing: with "locked" at 1 and no such key,
    // mouseLocked reads true. Once that key exists, the two are independent.
    void setLocked(bool value) { setInt("locked", value ? 1 : 0); }
    // The wheel and keyboard locks read just their own keys and do not fall back on "locked" the
    // way mouseLocked does.
    bool lockedWheel() const { return getInt("lockedwheel", 0) != 0; }
    void setLockedWheel(bool value) { setInt("lockedwheel", value ? 1 : 0); }
    bool invertWheel() const { return getInt("invertwheel", 0) != 0; }
    void setInvertWheel(bool value) { setInt("invertwheel", value ? 1 : 0); }
    double speedWheel() const { return getDouble("speedwheel", 1.0); }
    void setSpeedWheel(double value) { setDouble("speedwheel", value); }
    bool trapWheel() const { return getInt("trapwheel", 1) != 0; }
    void setTrapWheel(bool value) { setInt("trapwheel", value ? 1 : 0); }
    bool keyboardLocked() const { return getInt("keyboardlocked", 0) != 0; }
    void setKeyboardLocked(bool value) { setInt("keyboardlocked", value ? 1 : 0); }
    // Older projects stored the mouse lock under "locked"; it counts while "mouselocked" (what the
    // dialogs write) is missing.
    bool mouseLocked() const { return getInt("mouselocked", getInt("locked", 0)) != 0; }
    // False is passed on as 0 instead of dropping the key, because a missing key would let an old
    // "locked" of 1 show through and the mouse would read as locked again.
    void setMouseLocked(bool value) { setInt("mouselocked", value ? 1 : 0); }
    bool autoMoveMode() const { return getInt("automovemode", 1) != 0; }
    void setAutoMoveMode(bool value) { setInt("automovemode", value ? 1 : 0); }
    bool dblclickFullscreen() const { return getInt("dblclickfullscreen", 0) != 0; }
    void setDblclickFullscreen(bool value) { setInt("dblclickfullscreen", value ? 1 : 0); }
    // Kept as a bare number, unlike imageScaling and preview, which are stored as words. Giving
    // the formats other numbers would change what existing projects mean.
    int imageFormat() const { return getInt("imageformat", 1); }
    void setImageFormat(int value) { setInt("imageformat", value); }
    // Same default as the HTML5 output's skinImagePath, so both name the folder "images" until one
    // is set.
    QString imagePath() const { return getString("imagepath", QStringLiteral("images")); }
    void setImagePath(const QString& value) { setString("imagepath", value); }
    bool preloadImages() const { return getInt("preloadimages", 1) != 0; }
    void setPreloadImages(bool value) { setInt("preloadimages", value ? 1 : 0); }
    // Shares its key names with the hotspottext node but belongs to this node's own element, so
    // changing the background here leaves that of the hotspot text alone.
    bool background() const { return getInt("background", 1) != 0; }
    void setBackground(bool value) { setInt("background", value ? 1 : 0); }
    QColor backgroundColor() const { return getColor("backgroundcolor", QColor(255, 255, 255)); }
    void setBackgroundColor(const QColor& value) { setColor("backgroundcolor", value); }
    bool exportHotspots() const { return getInt("exporthotspots", 1) != 0; }
    void setExportHotspots(bool value) { setInt("exporthotspots", value ? 1 : 0); }
    // Passes "min" and 1 as its fallback, which stand for the same mode; keep them in step when
    // changing the default.
    int imageScaling() const;
    void setImageScaling(int value);

    // Rebuilding recreates hotspottext and hotspotstyle over the same elements.
    void deleteChildren() override;
    // The constructor runs this before the body of a derived constructor. The Flash and HTML5
    // overrides do not call it, so rebuilding those outputs leaves these two nodes as they are.
    // For a plain rebuild, deleteChildren has to come first, or the old nodes live on unreferenced
    // until this one goes.
    void createChildren() override;

    // The fixed children, owned by this node.
    RtvConfigObjectOutputPlayerHotspotText* hotspottext = nullptr;
    // Set by the end of the player constructor, so a derived constructor may already use it. The
    // player's deleteChildren destroys the node and nulls the pointer, so fetch it anew after such
    // a rebuild.
    RtvConfigObjectOutputHotspotStyle* hotspotstyle = nullptr;
};
