// The configuration nodes of skin.xml: one TwConfigNode per XML element, the way a project file
// is read and written. Every setting is a child element named by its key, reached through the
// properties below (also by name, for the skin editor's tables).
//
// A number or colour that does not parse reads as the property's default, like a missing or
// empty one; reading never depends on the locale. The element kind and the keywords of actions
// and modifiers are stored as the keywords of SkinKeywords.h under "type" and "source".
//
// Ownership: every node owns the nodes made for its child elements, and deleting the skin node
// releases the whole tree. Nodes are made for one read or write of a skin document and must not
// outlive it; the document itself lives as long as any node refers to it.
#pragma once

#include "spindora/core/TwConfigNode.h"

#include <QColor>
#include <QString>
#include <QVector>

class GlbConfigSkinElement;
class GlbConfigSkinElementAction;
class GlbConfigSkinElementModifier;
class GlbConfigSkinSound;

// Reading helpers shared by the skin nodes: the value of key, or def when it is missing, empty
// or does not parse.
namespace GlbConfigValue {
int intOr(const TwConfigNode* node, const char* key, int def);
double doubleOr(const TwConfigNode* node, const char* key, double def);
// As doubleOr, also def for a number beyond the range of float.
float floatOr(const TwConfigNode* node, const char* key, float def);
bool boolOr(const TwConfigNode* node, const char* key, bool def);
QColor colorOr(const TwConfigNode* node, const char* key, const QColor& def);
} // namespace GlbConfigValue

// The document element <skin>: canvas size, margins, grid and format version, the <elements>
// node and the <sound> nodes.
class GlbConfigSkin : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(int width READ width WRITE setWidth SCRIPTABLE true STORED true)
    Q_PROPERTY(int height READ height WRITE setHeight SCRIPTABLE true STORED true)
    Q_PROPERTY(int marginLeft READ marginLeft WRITE setMarginLeft SCRIPTABLE true STORED true)
    Q_PROPERTY(int marginRight READ marginRight WRITE setMarginRight SCRIPTABLE true STORED true)
    Q_PROPERTY(int marginTop READ marginTop WRITE setMarginTop SCRIPTABLE true STORED true)
    Q_PROPERTY(int marginBottom READ marginBottom WRITE setMarginBottom SCRIPTABLE true STORED true)
    Q_PROPERTY(int grid READ grid WRITE setGrid SCRIPTABLE true STORED true)
    Q_PROPERTY(int version READ version WRITE setVersion SCRIPTABLE true STORED true)
public:
    // Makes the elements node over <elements> (created when missing) and one sound node per
    // <sound> child, in document order.
    explicit GlbConfigSkin(const QDomNode& node);
    ~GlbConfigSkin() override;

    int width() const { return GlbConfigValue::intOr(this, "width", 640); }
    void setWidth(int value) { setInt("width", value); }
    int height() const { return GlbConfigValue::intOr(this, "height", 480); }
    void setHeight(int value) { setInt("height", value); }
    int marginLeft() const { return GlbConfigValue::intOr(this, "marginleft", 0); }
    void setMarginLeft(int value) { setInt("marginleft", value); }
    int marginRight() const { return GlbConfigValue::intOr(this, "marginright", 0); }
    void setMarginRight(int value) { setInt("marginright", value); }
    int marginTop() const { return GlbConfigValue::intOr(this, "margintop", 0); }
    void setMarginTop(int value) { setInt("margintop", value); }
    int marginBottom() const { return GlbConfigValue::intOr(this, "marginbottom", 0); }
    void setMarginBottom(int value) { setInt("marginbottom", value); }
    int grid() const { return GlbConfigValue::intOr(this, "grid", 1); }
    void setGrid(int value) { setInt("grid", value); }
    int version() const { return GlbConfigValue::intOr(this, "version", 0); }
    void setVersion(int value) { setInt("version", value); }

    GlbConfigSkinElement* elements() const { return m_elements; }
    const QVector<GlbConfigSkinSound*>& sounds() const { return m_sounds; }
    // A new <sound> appended to <skin>, and its node.
    GlbConfigSkinSound* addSound();
    // Takes every <sound> out of the document and deletes its node.
    void removeSounds();

    void deleteChildren() override;
    void createChildren() override;

private:
    GlbConfigSkinElement* m_elements = nullptr;
    QVector<GlbConfigSkinSound*> m_sounds;
};

// <elements> (the children of the skin's root element) and <element> (one element of any kind
// with its actions, modifiers and child elements).
class GlbConfigSkinElement : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId SCRIPTABLE true STORED true)
    Q_PROPERTY(int x READ x WRITE setX SCRIPTABLE true STORED true)
    Q_PROPERTY(int y READ y WRITE setY SCRIPTABLE true STORED true)
    Q_PROPERTY(int width READ width WRITE setWidth SCRIPTABLE true STORED true)
    Q_PROPERTY(int height READ height WRITE setHeight SCRIPTABLE true STORED true)
    Q_PROPERTY(int anchor READ anchor WRITE setAnchor SCRIPTABLE true STORED true)
    Q_PROPERTY(bool visible READ visible WRITE setVisible SCRIPTABLE true STORED true)
    Q_PROPERTY(float alpha READ alpha WRITE setAlpha SCRIPTABLE true STORED true)
    Q_PROPERTY(float angle READ angle WRITE setAngle SCRIPTABLE true STORED true)
    Q_PROPERTY(float scaleX READ scaleX WRITE setScaleX SCRIPTABLE true STORED true)
    Q_PROPERTY(float scaleY READ scaleY WRITE setScaleY SCRIPTABLE true STORED true)
    Q_PROPERTY(int center READ center WRITE setCenter SCRIPTABLE true STORED true)
    Q_PROPERTY(QString imageNormal READ imageNormal WRITE setImageNormal SCRIPTABLE true STORED true)
    Q_PROPERTY(QString imageOver READ imageOver WRITE setImageOver SCRIPTABLE true STORED true)
    Q_PROPERTY(QString imageActive READ imageActive WRITE setImageActive SCRIPTABLE true STORED true)
    Q_PROPERTY(int imageFormat READ imageFormat WRITE setImageFormat SCRIPTABLE true STORED true)
    Q_PROPERTY(int quality READ quality WRITE setQuality SCRIPTABLE true STORED true)
    Q_PROPERTY(QString text READ text WRITE setText SCRIPTABLE true STORED true)
    Q_PROPERTY(int textAlign READ textAlign WRITE setTextAlign SCRIPTABLE true STORED true)
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth SCRIPTABLE true STORED true)
    Q_PROPERTY(int borderRadius READ borderRadius WRITE setBorderRadius SCRIPTABLE true STORED true)
    Q_PROPERTY(bool distort READ distort WRITE setDistort SCRIPTABLE true STORED true)
    Q_PROPERTY(float distortDistance READ distortDistance WRITE setDistortDistance SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor SCRIPTABLE true STORED true)
    Q_PROPERTY(bool backgroundEnabled READ backgroundEnabled WRITE setBackgroundEnabled SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor SCRIPTABLE true STORED true)
    Q_PROPERTY(bool textExec READ textExec WRITE setTextExec SCRIPTABLE true STORED true)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize SCRIPTABLE true STORED true)
    Q_PROPERTY(bool wordWrap READ wordWrap WRITE setWordWrap SCRIPTABLE true STORED true)
    Q_PROPERTY(bool scrollBar READ scrollBar WRITE setScrollBar SCRIPTABLE true STORED true)
    Q_PROPERTY(bool firstFrame READ firstFrame WRITE setFirstFrame SCRIPTABLE true STORED true)
    Q_PROPERTY(QString hotspotProxy READ hotspotProxy WRITE setHotspotProxy SCRIPTABLE true STORED true)
    Q_PROPERTY(bool handCursor READ handCursor WRITE setHandCursor SCRIPTABLE true STORED true)
    Q_PROPERTY(bool unloadOnHide READ unloadOnHide WRITE setUnloadOnHide SCRIPTABLE true STORED true)
    Q_PROPERTY(bool mask READ mask WRITE setMask SCRIPTABLE true STORED true)
    Q_PROPERTY(QString url READ url WRITE setUrl SCRIPTABLE true STORED true)
    Q_PROPERTY(QString normalCloneId READ normalCloneId WRITE setNormalCloneId SCRIPTABLE true STORED true)
    Q_PROPERTY(QString activeCloneId READ activeCloneId WRITE setActiveCloneId SCRIPTABLE true STORED true)
    Q_PROPERTY(QString nodeId READ nodeId WRITE setNodeId SCRIPTABLE true STORED true)
    Q_PROPERTY(bool notInFlash READ notInFlash WRITE setNotInFlash SCRIPTABLE true STORED true)
    Q_PROPERTY(bool notInHTML5 READ notInHTML5 WRITE setNotInHTML5 SCRIPTABLE true STORED true)
    Q_PROPERTY(bool guiHide READ guiHide WRITE setGuiHide SCRIPTABLE true STORED true)
    Q_PROPERTY(bool guiTreeClose READ guiTreeClose WRITE setGuiTreeClose SCRIPTABLE true STORED true)
    Q_PROPERTY(bool guiLock READ guiLock WRITE setGuiLock SCRIPTABLE true STORED true)
public:
    // One node per <element>, <action> and <modifier> child, each list in document order; other
    // children are settings or ignored.
    explicit GlbConfigSkinElement(const QDomNode& node);
    ~GlbConfigSkinElement() override;

    // The element kind, through skinElementTypeNames ("none", 0, when missing or unknown).
    int type() const;
    void setType(int type);

    QString id() const { return getString("id"); }
    void setId(const QString& value) { setString("id", value); }
    int x() const { return GlbConfigValue::intOr(this, "x", 0); }
    void setX(int value) { setInt("x", value); }
    int y() const { return GlbConfigValue::intOr(this, "y", 0); }
    void setY(int value) { setInt("y", value); }
    int width() const { return GlbConfigValue::intOr(this, "width", 0); }
    void setWidth(int value) { setInt("width", value); }
    int height() const { return GlbConfigValue::intOr(this, "height", 0); }
    void setHeight(int value) { setInt("height", value); }
    int anchor() const { return GlbConfigValue::intOr(this, "anchor", 0); }
    void setAnchor(int value) { setInt("anchor", value); }
    bool visible() const { return GlbConfigValue::boolOr(this, "visible", true); }
    void setVisible(bool value) { setInt("visible", value ? 1 : 0); }
    float alpha() const { return GlbConfigValue::floatOr(this, "alpha", 1.0f); }
    void setAlpha(float value) { setDouble("alpha", value); }
    float angle() const { return GlbConfigValue::floatOr(this, "angle", 0.0f); }
    void setAngle(float value) { setDouble("angle", value); }
    float scaleX() const { return GlbConfigValue::floatOr(this, "scalex", 1.0f); }
    void setScaleX(float value) { setDouble("scalex", value); }
    float scaleY() const { return GlbConfigValue::floatOr(this, "scaley", 1.0f); }
    void setScaleY(float value) { setDouble("scaley", value); }
    int center() const { return GlbConfigValue::intOr(this, "center", 4); }
    void setCenter(int value) { setInt("center", value); }
    QString imageNormal() const { return getString("image"); }
    void setImageNormal(const QString& value) { setString("image", value); }
    QString imageOver() const { return getString("imageover"); }
    void setImageOver(const QString& value) { setString("imageover", value); }
    QString imageActive() const { return getString("imageactive"); }
    void setImageActive(const QString& value) { setString("imageactive", value); }
    int imageFormat() const { return GlbConfigValue::intOr(this, "imageformat", 0); }
    void setImageFormat(int value) { setInt("imageformat", value); }
    int quality() const { return GlbConfigValue::intOr(this, "quality", 90); }
    void setQuality(int value) { setInt("quality", value); }
    QString text() const { return getString("text"); }
    void setText(const QString& value) { setString("text", value); }
    int textAlign() const { return GlbConfigValue::intOr(this, "textalign", 1); }
    void setTextAlign(int value) { setInt("textalign", value); }
    int borderWidth() const { return GlbConfigValue::intOr(this, "borderwidth", 0); }
    void setBorderWidth(int value) { setInt("borderwidth", value); }
    int borderRadius() const { return GlbConfigValue::intOr(this, "borderradius", 0); }
    void setBorderRadius(int value) { setInt("borderradius", value); }
    bool distort() const { return GlbConfigValue::boolOr(this, "distort", false); }
    void setDistort(bool value) { setInt("distort", value ? 1 : 0); }
    float distortDistance() const { return GlbConfigValue::floatOr(this, "distortdistance", 500.0f); }
    void setDistortDistance(float value) { setDouble("distortdistance", value); }
    QColor borderColor() const { return GlbConfigValue::colorOr(this, "bordercolor", QColor(0, 0, 0)); }
    void setBorderColor(const QColor& value) { setColor("bordercolor", value); }
    bool backgroundEnabled() const { return GlbConfigValue::boolOr(this, "backgroundenabled", true); }
    void setBackgroundEnabled(bool value) { setInt("backgroundenabled", value ? 1 : 0); }
    QColor backgroundColor() const { return GlbConfigValue::colorOr(this, "backgroundcolor", QColor(255, 255, 255)); }
    void setBackgroundColor(const QColor& value) { setColor("backgroundcolor", value); }
    QColor textColor() const { return GlbConfigValue::colorOr(this, "textcolor", QColor(0, 0, 0)); }
    void setTextColor(const QColor& value) { setColor("textcolor", value); }
    bool textExec() const { return GlbConfigValue::boolOr(this, "textexecute", false); }
    void setTextExec(bool value) { setInt("textexecute", value ? 1 : 0); }
    bool autoSize() const { return GlbConfigValue::boolOr(this, "autosize", false); }
    void setAutoSize(bool value) { setInt("autosize", value ? 1 : 0); }
    bool wordWrap() const { return GlbConfigValue::boolOr(this, "wordwrap", false); }
    void setWordWrap(bool value) { setInt("wordwrap", value ? 1 : 0); }
    bool scrollBar() const { return GlbConfigValue::boolOr(this, "scrollbar", false); }
    void setScrollBar(bool value) { setInt("scrollbar", value ? 1 : 0); }
    bool firstFrame() const { return GlbConfigValue::boolOr(this, "firstframe", false); }
    void setFirstFrame(bool value) { setInt("firstframe", value ? 1 : 0); }
    QString hotspotProxy() const { return getString("hotspotproxy"); }
    void setHotspotProxy(const QString& value) { setString("hotspotproxy", value); }
    bool handCursor() const { return GlbConfigValue::boolOr(this, "handcursor", false); }
    void setHandCursor(bool value) { setInt("handcursor", value ? 1 : 0); }
    bool unloadOnHide() const { return GlbConfigValue::boolOr(this, "unloadonhide", true); }
    void setUnloadOnHide(bool value) { setInt("unloadonhide", value ? 1 : 0); }
    bool mask() const { return GlbConfigValue::boolOr(this, "mask", false); }
    void setMask(bool value) { setInt("mask", value ? 1 : 0); }
    QString url() const { return getString("url"); }
    void setUrl(const QString& value) { setString("url", value); }
    QString normalCloneId() const { return getString("normalcloneid"); }
    void setNormalCloneId(const QString& value) { setString("normalcloneid", value); }
    QString activeCloneId() const { return getString("activecloneid"); }
    void setActiveCloneId(const QString& value) { setString("activecloneid", value); }
    QString nodeId() const { return getString("nodeid"); }
    void setNodeId(const QString& value) { setString("nodeid", value); }
    bool notInFlash() const { return GlbConfigValue::boolOr(this, "notinflash", false); }
    void setNotInFlash(bool value) { setInt("notinflash", value ? 1 : 0); }
    bool notInHTML5() const { return GlbConfigValue::boolOr(this, "notinhtml5", false); }
    void setNotInHTML5(bool value) { setInt("notinhtml5", value ? 1 : 0); }
    bool guiHide() const { return GlbConfigValue::boolOr(this, "guihide", false); }
    void setGuiHide(bool value) { setInt("guihide", value ? 1 : 0); }
    bool guiTreeClose() const { return GlbConfigValue::boolOr(this, "guitreeclose", false); }
    void setGuiTreeClose(bool value) { setInt("guitreeclose", value ? 1 : 0); }
    bool guiLock() const { return GlbConfigValue::boolOr(this, "guilock", false); }
    void setGuiLock(bool value) { setInt("guilock", value ? 1 : 0); }

    const QVector<GlbConfigSkinElement*>& elements() const { return m_elements; }
    const QVector<GlbConfigSkinElementAction*>& actions() const { return m_actions; }
    const QVector<GlbConfigSkinElementModifier*>& modifiers() const { return m_modifiers; }
    // A new <element>, <action> or <modifier> appended as the last child of this element, and
    // its node.
    GlbConfigSkinElement* addElement();
    GlbConfigSkinElementAction* addAction();
    GlbConfigSkinElementModifier* addModifier();

    void deleteChildren() override;
    void createChildren() override;

private:
    QVector<GlbConfigSkinElement*> m_elements;
    QVector<GlbConfigSkinElementAction*> m_actions;
    QVector<GlbConfigSkinElementModifier*> m_modifiers;
};

// <action>: what an element does on an event.
class GlbConfigSkinElementAction : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(QString actionValue READ actionValue WRITE setActionValue SCRIPTABLE true STORED true)
    Q_PROPERTY(QString actionValue2 READ actionValue2 WRITE setActionValue2 SCRIPTABLE true STORED true)
    Q_PROPERTY(QString actionTarget READ actionTarget WRITE setActionTarget SCRIPTABLE true STORED true)
public:
    explicit GlbConfigSkinElementAction(const QDomNode& node);

    // The action type through skinActionTypeNames, either spelling of the four aliased ones.
    int type() const;
    void setType(int type);
    // The event source through skinEventSourceNames; "dectivate", as some files spell it,
    // reads as "deactivate".
    int source() const;
    void setSource(int source);

    QString actionValue() const { return getString("actionvalue"); }
    void setActionValue(const QString& value) { setString("actionvalue", value); }
    QString actionValue2() const { return getString("actionvalue2"); }
    void setActionValue2(const QString& value) { setString("actionvalue2", value); }
    QString actionTarget() const { return getString("actiontarget"); }
    void setActionTarget(const QString& value) { setString("actiontarget", value); }
};

// <modifier>: how an element follows the view.
class GlbConfigSkinElementModifier : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(float offset READ offset WRITE setOffset SCRIPTABLE true STORED true)
    Q_PROPERTY(float factor READ factor WRITE setFactor SCRIPTABLE true STORED true)
public:
    explicit GlbConfigSkinElementModifier(const QDomNode& node);

    // Through skinModifierTypeNames and skinModifierSourceNames.
    int type() const;
    void setType(int type);
    int source() const;
    void setSource(int source);

    float offset() const { return GlbConfigValue::floatOr(this, "offset", 0.0f); }
    void setOffset(float value) { setDouble("offset", value); }
    float factor() const { return GlbConfigValue::floatOr(this, "factor", 1.0f); }
    void setFactor(float value) { setDouble("factor", value); }
};

// <sound>: one sound of the skin; its MP3 data lie in the archive under "filename".
class GlbConfigSkinSound : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId SCRIPTABLE true STORED true)
    Q_PROPERTY(QString filename READ filename WRITE setFilename SCRIPTABLE true STORED true)
    Q_PROPERTY(int loop READ loop WRITE setLoop SCRIPTABLE true STORED true)
    Q_PROPERTY(int frame READ frame WRITE setFrame SCRIPTABLE true STORED true)
    Q_PROPERTY(double level READ level WRITE setLevel SCRIPTABLE true STORED true)
public:
    explicit GlbConfigSkinSound(const QDomNode& node);

    QString id() const { return getString("id"); }
    void setId(const QString& value) { setString("id", value); }
    QString filename() const { return getString("filename"); }
    void setFilename(const QString& value) { setString("filename", value); }
    int loop() const { return GlbConfigValue::intOr(this, "loop", 1); }
    void setLoop(int value) { setInt("loop", value); }
    int frame() const { return GlbConfigValue::intOr(this, "frame", 3000); }
    void setFrame(int value) { setInt("frame", value); }
    double level() const { return GlbConfigValue::doubleOr(this, "level", 1.0); }
    void setLevel(double value) { setDouble("level", value); }
};
