// What skin elements do and how they follow the view: actions (hide an element, pan the view,
// open a URL ... on an event), modifiers (rotate with the pan angle, scale with the loading
// progress ...), and the skin's sounds. Each record reads and writes itself through its
// configuration node (GlbConfigSkin.h); the ids are those of the keyword tables (SkinKeywords.h).
//
// Ownership: an element owns its actions and modifiers (SkinElement::actions, ::modifiers), the
// skin its sounds (Skin::sounds). The owner pointer of a record is not owning.
#pragma once

#include <QByteArray>
#include <QString>

class GlbConfigSkinElementAction;
class GlbConfigSkinElementModifier;
class GlbConfigSkinSound;
class Skin;
class SkinElement;
class ZipArchive;

class SkinElementAction {
public:
    // Type 0 "none", source 0 "none", empty values and target.
    explicit SkinElementAction(SkinElement* owner);

    // Type, source, values and target as stored; no conversion (see readSkinActionNode).
    void load(GlbConfigSkinElementAction* node);
    // "source", "type", "actionvalue", "actionvalue2", "actiontarget"; empty texts and ids
    // without a keyword create nothing.
    void save(GlbConfigSkinElementAction* node) const;

    int actionType() const { return m_actionType; }
    void setActionType(int type) { m_actionType = type; }
    int source() const { return m_source; }
    void setSource(int source) { m_source = source; }
    QString value() const { return m_value; }
    void setValue(const QString& value) { m_value = value; }
    QString value2() const { return m_value2; }
    void setValue2(const QString& value) { m_value2 = value; }
    // An element id, "$self" or "$parent" (SkinElement::resolveTarget), or empty.
    QString target() const { return m_target; }
    void setTarget(const QString& target) { m_target = target; }
    SkinElement* element() const { return m_element; }
    void setElement(SkinElement* element) { m_element = element; }

private:
    int m_actionType = 0;
    int m_source = 0;
    QString m_value = QStringLiteral("");
    QString m_value2 = QStringLiteral("");
    QString m_target = QStringLiteral("");
    SkinElement* m_element = nullptr;
};

// The modified property is factor times the source value plus offset.
class SkinElementModifier {
public:
    // Type and source 0 (none), offset 0, factor 1.
    explicit SkinElementModifier(SkinElement* owner);

    void load(GlbConfigSkinElementModifier* node);
    // "type", "source", "offset", "factor". The element's writer leaves out modifiers whose type
    // or source is 0.
    void save(GlbConfigSkinElementModifier* node) const;

    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    int source() const { return m_source; }
    void setSource(int source) { m_source = source; }
    float offset() const { return m_offset; }
    void setOffset(float offset) { m_offset = offset; }
    float factor() const { return m_factor; }
    void setFactor(float factor) { m_factor = factor; }
    SkinElement* element() const { return m_element; }
    void setElement(SkinElement* element) { m_element = element; }

private:
    int m_type = 0;
    int m_source = 0;
    float m_offset = 0.0f;
    float m_factor = 1.0f;
    SkinElement* m_element = nullptr;
};

class SkinSound {
public:
    // Level 1, frame 0, loop 1, no data.
    explicit SkinSound(Skin* owner);
    virtual ~SkinSound();

    // "id", "level" (1), "loop" (1), "frame" (3000); with an archive the data of the entry
    // "filename" names (empty when there is none).
    void load(GlbConfigSkinSound* node, ZipArchive* archive);
    // "id", "level", "loop", "frame" and "filename" = "snd_<index>.mp3"; with an archive the data
    // is added under that name, without one it is not stored.
    void save(GlbConfigSkinSound* node, ZipArchive* archive, int index) const;

    QString id() const { return m_id; }
    void setId(const QString& id) { m_id = id; }
    float level() const { return m_level; }
    void setLevel(float level) { m_level = level; }
    int frame() const { return m_frame; }
    void setFrame(int frame) { m_frame = frame; }
    int loop() const { return m_loop; }
    void setLoop(int loop) { m_loop = loop; }
    Skin* skin() const { return m_skin; }
    void setSkin(Skin* skin) { m_skin = skin; }
    // The MP3 bytes.
    QByteArray data() const { return m_data; }
    void setData(const QByteArray& data) { m_data = data; }

private:
    QString m_id;
    float m_level = 1.0f;
    int m_frame = 0;
    int m_loop = 1;
    Skin* m_skin = nullptr;
    QByteArray m_data;
};

// One <action> node of an element as a file holds it, with the conversions of old files:
// - an action type of 1000 and above (the modifier actions of old files) gives no action but a
//   modifier of the matching type and source, with factor = "actionvalue2" (1 when it is not a
//   number) and offset = "actionvalue" (0 when it is not a number);
// - an action without a source gets "pressed" for the types 1 to 6 (pan, tilt and zoom, which
//   act while the button is held) and "click" for every other type;
// - in a file of version 0, "toggleposition" takes its two values as one "value/value2".
// Exactly one of the two results is set; the caller appends it to owner.
struct SkinActionRead {
    SkinElementAction* action = nullptr;
    SkinElementModifier* modifier = nullptr;
};
SkinActionRead readSkinActionNode(GlbConfigSkinElementAction* node, SkinElement* owner, int skinVersion);
