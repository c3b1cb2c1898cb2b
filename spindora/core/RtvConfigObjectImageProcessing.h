// The corrections applied to every image of a project before output ("imageprocessing"): crop,
// rotation and background, levels and white balance, sharpening, masks, offsets, and the ruler
// guides of the image editor.
#pragma once

#include "spindora/core/RtvConfigObjectMasks.h"
#include "spindora/core/RtvConfigObjectTransform.h"
#include "spindora/core/TwConfigNode.h"

#include <QList>

// Crop, rotation and background of the processed image ("crop").
class RtvConfigObjectCrop : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(bool enable READ enable WRITE setEnable SCRIPTABLE true STORED true)
    Q_PROPERTY(int xpos READ xpos WRITE setXpos SCRIPTABLE true STORED true)
    Q_PROPERTY(int ypos READ ypos WRITE setYpos SCRIPTABLE true STORED true)
    Q_PROPERTY(int width READ width WRITE setWidth SCRIPTABLE true STORED true)
    Q_PROPERTY(int height READ height WRITE setHeight SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor bgColor READ bgColor WRITE setBgColor SCRIPTABLE true STORED true)
    Q_PROPERTY(bool bgTransparent READ bgTransparent WRITE setBgTransparent SCRIPTABLE true STORED true)
    // Rotation in degrees, a multiple of 90, kept as written.
    Q_PROPERTY(int orientation READ orientation WRITE setOrientation SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectCrop(const QDomNode& node);

    bool enable() const { return getInt("enable", 0) != 0; }
    void setEnable(bool value) { setInt("enable", value ? 1 : 0); }
    int xpos() const { return getInt("xpos", 0); }
    void setXpos(int value) { setInt("xpos", value); }
    int ypos() const { return getInt("ypos", 0); }
    void setYpos(int value) { setInt("ypos", value); }
    int width() const { return getInt("width", 0); }
    void setWidth(int value) { setInt("width", value); }
    int height() const { return getInt("height", 0); }
    void setHeight(int value) { setInt("height", value); }
    QColor bgColor() const { return getColor("bgcolor", QColor(255, 255, 255)); }
    void setBgColor(const QColor& value) { setColor("bgcolor", value); }
    bool bgTransparent() const { return getInt("bgtransparent", 0) != 0; }
    void setBgTransparent(bool value) { setInt("bgtransparent", value ? 1 : 0); }
    int orientation() const { return getInt("orientation", 0); }
    void setOrientation(int value) { setInt("orientation", value); }
};

// Levels and white balance ("levels"). The float properties are stored as reals.
class RtvConfigObjectLevels : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(bool enable READ enable WRITE setEnable SCRIPTABLE true STORED true)
    Q_PROPERTY(int blackPoint READ blackPoint WRITE setBlackPoint SCRIPTABLE true STORED true)
    Q_PROPERTY(float gamma READ gamma WRITE setGamma SCRIPTABLE true STORED true)
    Q_PROPERTY(int whitePoint READ whitePoint WRITE setWhitePoint SCRIPTABLE true STORED true)
    // White-balance factors of the red, green and blue channels.
    Q_PROPERTY(float neutralColorRed READ neutralColorRed WRITE setNeutralColorRed SCRIPTABLE true STORED true)
    Q_PROPERTY(float neutralColorGreen READ neutralColorGreen WRITE setNeutralColorGreen SCRIPTABLE true
                   STORED true)
    Q_PROPERTY(float neutralColorBlue READ neutralColorBlue WRITE setNeutralColorBlue SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectLevels(const QDomNode& node);

    bool enable() const { return getInt("enable", 0) != 0; }
    void setEnable(bool value) { setInt("enable", value ? 1 : 0); }
    int blackPoint() const { return getInt("blackpoint", 0); }
    void setBlackPoint(int value) { setInt("blackpoint", value); }
    double gamma() const { return getDouble("gamma", 1.0); }
    void setGamma(double value) { setDouble("gamma", value); }
    int whitePoint() const { return getInt("whitepoint", 255); }
    void setWhitePoint(int value) { setInt("whitepoint", value); }
    double neutralColorRed() const { return getDouble("neutralcolorred", 1.0); }
    void setNeutralColorRed(double value) { setDouble("neutralcolorred", value); }
    double neutralColorGreen() const { return getDouble("neutralcolorgreen", 1.0); }
    void setNeutralColorGreen(double value) { setDouble("neutralcolorgreen", value); }
    double neutralColorBlue() const { return getDouble("neutralcolorblue", 1.0); }
    void setNeutralColorBlue(double value) { setDouble("neutralcolorblue", value); }
};

class RtvConfigObjectSharpen : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(bool enable READ enable WRITE setEnable SCRIPTABLE true STORED true)
    Q_PROPERTY(double amount READ amount WRITE setAmount SCRIPTABLE true STORED true)
    Q_PROPERTY(double threshold READ threshold WRITE setThreshold SCRIPTABLE true STORED true)
    Q_PROPERTY(double radius READ radius WRITE setRadius SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectSharpen(const QDomNode& node);

    bool enable() const { return getInt("enable", 0) != 0; }
    void setEnable(bool value) { setInt("enable", value ? 1 : 0); }
    double amount() const { return getDouble("amount", 60.0); }
    void setAmount(double value) { setDouble("amount", value); }
    double threshold() const { return getDouble("threshold", 0.0); }
    void setThreshold(double value) { setDouble("threshold", value); }
    double radius() const { return getDouble("radius", 1.2); }
    void setRadius(double value) { setDouble("radius", value); }
};

// One ruler guide of the image editor ("guide").
class RtvConfigObjectGuide : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId SCRIPTABLE true STORED true)
    // Position along the ruler, in the guide's unit.
    Q_PROPERTY(double position READ position WRITE setPosition SCRIPTABLE true STORED true)
    Q_PROPERTY(bool horizontal READ horizontal WRITE setHorizontal SCRIPTABLE true STORED true)
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored SCRIPTABLE true STORED true)
    Q_PROPERTY(bool locked READ locked WRITE setLocked SCRIPTABLE true STORED true)
    // 0 pixels, 1 percent; stored as a keyword of guideUnitKeys.
    Q_PROPERTY(int unit READ unit WRITE setUnit SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectGuide(const QDomNode& node);

    QString id() const { return getString("id"); }
    void setId(const QString& value) { setString("id", value); }
    double position() const { return getDouble("position", 0.0); }
    void setPosition(double value) { setDouble("position", value); }
    bool horizontal() const { return getInt("horizontal", 1) != 0; }
    void setHorizontal(bool value) { setInt("horizontal", value ? 1 : 0); }
    bool mirrored() const { return getInt("mirrored", 0) != 0; }
    void setMirrored(bool value) { setInt("mirrored", value ? 1 : 0); }
    bool locked() const { return getInt("locked", 0) != 0; }
    void setLocked(bool value) { setInt("locked", value ? 1 : 0); }
    int unit() const;
    void setUnit(int value);
};

class RtvConfigObjectImageProcessing : public TwConfigNode {
    Q_OBJECT
public:
    // Makes the fixed children crop, levels, sharpen, masks and transform (each appended empty when
    // its element is missing), then one guide node per "guide" child.
    explicit RtvConfigObjectImageProcessing(const QDomNode& node);
    ~RtvConfigObjectImageProcessing() override;

    // Appends a new, empty "guide" element and its node.
    RtvConfigObjectGuide* addGuide();
    // The first guide whose id equals id, or null.
    RtvConfigObjectGuide* guide(const QString& id) const;
    // Detaches the guide's element and drops it from the list; the node is not deleted.
    void removeGuide(RtvConfigObjectGuide* guide);

    // Rebuilding recreates the five fixed children over the same elements; the guides stay.
    void deleteChildren() override;
    void createChildren() override;

    // The fixed children, owned by this node.
    RtvConfigObjectCrop* crop = nullptr;
    RtvConfigObjectLevels* levels = nullptr;
    RtvConfigObjectSharpen* sharpen = nullptr;
    RtvConfigObjectMasks* masks = nullptr;
    RtvConfigObjectTransform* transform = nullptr;
    // One node per "guide" child, in document order; owned by this node.
    QList<RtvConfigObjectGuide*> guides;
};
