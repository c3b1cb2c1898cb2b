/*
 * Presents a skin document as a tree of typed nodes and turns stored text into checked values.
 * Each container's constructor calls createChildren, which walks the DOM children and wraps the
 * tags it knows, recursing through nested elements; its destructor calls deleteChildren to free
 * those wrappers. The add methods extend the DOM and the matching list together, so both keep the
 * same order. Type and source go through the keyword tables, which must be filled before these are
 * read or written.
 */
#include "spindora/skin/GlbConfigSkin.h"

#include "spindora/skin/SkinKeywords.h"

#include <QDomElement>
#include <QLocale>

#include <cmath>

namespace GlbConfigValue {

// The whole text has to be a decimal integer that fits an int: "12.5", "12px" and an overflowing
// number all give def.
int intOr(const TwConfigNode* node, const char* key, int def)
{
    const QString text = node->getString(key);
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : def;
}

double doubleOr(const TwConfigNode* node, const char* key, double def)
{
    const QString text = node->getString(key);
    bool ok = false;
    // The C locale: a skin reads the same on every machine.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // "inf" and "nan" can parse with ok set, so the finite check is what turns them into def.
    return ok && std::isfinite(value) ? value : def;
}

float floatOr(const TwConfigNode* node, const char* key, float def)
{
    // "1e300" is finite as a double and passes doubleOr, but exceeds float, hence the second check
    // after narrowing.
    const float value = float(doubleOr(node, key, def));
    return std::isfinite(value) ? value : def;
}

// Flags are stored as integers: "0" is false, any other integer such as "-1" is true, and the word
// "true" does not parse and gives def.
bool boolOr(const TwConfigNode* node, const char* key, bool def)
{
    const QString text = node->getString(key);
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value != 0 : def;
}

QColor colorOr(const TwConfigNode* node, const char* key, const QColor& def)
{
    const QColor color = node->getColor(key, def);
    return color.isValid() ? color : def;
}

} // namespace GlbConfigValue

namespace {

// The id of the keyword stored under key through table; a missing key reads as "none".
int readKeyword(const TwConfigNode* node, const char* key, const QMap<int, QString>& table)
{
    return skinKeywordId(table, node->getString(key, QStringLiteral("none")));
}

// The element is created by the parent's own document and attached before it is wrapped. The list
// passed in must be the one the parent's deleteChildren empties, since that is where the new node
// gets deleted.
template <class Node>
Node* appendNode(TwConfigNode* parent, const char* tag, QVector<Node*>& list)
{
    QDomElement element = parent->ownerDocument().createElement(QString::fromLatin1(tag));
    parent->appendChild(element);
    auto* node = new Node(element);
    node->setParent(parent);
    list.append(node);
    return node;
}

} // namespace

// --- GlbConfigSkin ------------------------------------------------------------------------------

GlbConfigSkin::GlbConfigSkin(const QDomNode& node)
    : TwConfigNode(node)
{
    // A virtual call made in a constructor reaches this class's version, not one overridden
    // further down.
    createChildren();
}

GlbConfigSkin::~GlbConfigSkin()
{
    deleteChildren();
}

// Run deleteChildren before calling this again: m_elements is overwritten and m_sounds is only
// appended to.
void GlbConfigSkin::createChildren()
{
    m_elements = new GlbConfigSkinElement(childNode("elements"));
    m_elements->setParent(this);
    const QString tag = QStringLiteral("sound");
    for (QDomNode n = domNode().firstChild(); !n.isNull(); n = n.nextSibling()) {
        // Only direct children count; text and comment nodes are skipped by the isElement test.
        if (n.isElement() && n.toElement().tagName() == tag) {
            auto* sound = new GlbConfigSkinSound(n);
            sound->setParent(this);
            m_sounds.append(sound);
        }
    }
}

void GlbConfigSkin::deleteChildren()
{
    delete m_elements;
    // Reset so that the destructor can call this again after an explicit call without deleting
    // twice.
    m_elements = nullptr;
    qDeleteAll(m_sounds);
    m_sounds.clear();
}

GlbConfigSkinSound* GlbConfigSkin::addSound()
{
    return appendNode(this, "sound", m_sounds);
}

void GlbConfigSkin::removeSounds()
{
    while (!m_sounds.isEmpty()) {
        GlbConfigSkinSound* sound = m_sounds.takeFirst();
        // The DOM element is detached through its node, so the node has to be deleted afterwards.
        removeChild(sound);
        delete sound;
    }
}

// --- GlbConfigSkinElement -----------------------------------------------------------------------

GlbConfigSkinElement::GlbConfigSkinElement(const QDomNode& node)
    : TwConfigNode(node)
{
    createChildren();
}

GlbConfigSkinElement::~GlbConfigSkinElement()
{
    deleteChildren();
}

void GlbConfigSkinElement::createChildren()
{
    const QString elementTag = QStringLiteral("element");
    const QString actionTag = QStringLiteral("action");
    const QString modifierTag = QStringLiteral("modifier");
    for (QDomNode n = domNode().firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isElement())
            continue;
        const QString tag = n.toElement().tagName();
        TwConfigNode* child = nullptr;
        if (tag == elementTag) {
            // This constructor runs createChildren for the nested element, so its whole subtree
            // exists before it joins the list.
            auto* element = new GlbConfigSkinElement(n);
            m_elements.append(element);
            child = element;
        } else if (tag == actionTag) {
            auto* action = new GlbConfigSkinElementAction(n);
            m_actions.append(action);
            child = action;
        } else if (tag == modifierTag) {
            auto* modifier = new GlbConfigSkinElementModifier(n);
            m_modifiers.append(modifier);
            child = modifier;
        }
        // Still null for settings such as width, which are read by key and get no node.
        if (child)
            child->setParent(this);
    }
}

void GlbConfigSkinElement::deleteChildren()
{
    // Each deleted element frees its own children in its destructor, so this releases the subtree;
    // clearing the lists makes a second call harmless.
    qDeleteAll(m_elements);
    m_elements.clear();
    qDeleteAll(m_actions);
    m_actions.clear();
    qDeleteAll(m_modifiers);
    m_modifiers.clear();
}

int GlbConfigSkinElement::type() const
{
    return readKeyword(this, "type", skinElementTypeNames);
}

void GlbConfigSkinElement::setType(int type)
{
    setString("type", skinKeyword(skinElementTypeNames, type));
}

GlbConfigSkinElement* GlbConfigSkinElement::addElement()
{
    return appendNode(this, "element", m_elements);
}

GlbConfigSkinElementAction* GlbConfigSkinElement::addAction()
{
    return appendNode(this, "action", m_actions);
}

GlbConfigSkinElementModifier* GlbConfigSkinElement::addModifier()
{
    return appendNode(this, "modifier", m_modifiers);
}

// --- Actions, modifiers, sounds -----------------------------------------------------------------

GlbConfigSkinElementAction::GlbConfigSkinElementAction(const QDomNode& node)
    : TwConfigNode(node)
{
}

int GlbConfigSkinElementAction::type() const
{
    return readKeyword(this, "type", skinActionTypeNames);
}

void GlbConfigSkinElementAction::setType(int type)
{
    setString("type", skinKeyword(skinActionTypeNames, type));
}

int GlbConfigSkinElementAction::source() const
{
    QString text = getString("source", QStringLiteral("none"));
    // Only the local copy is corrected; reading leaves the spelling in the document unchanged.
    if (text == QLatin1String("dectivate"))
        text = QStringLiteral("deactivate");
    return skinKeywordId(skinEventSourceNames, text);
}

void GlbConfigSkinElementAction::setSource(int source)
{
    setString("source", skinKeyword(skinEventSourceNames, source));
}

GlbConfigSkinElementModifier::GlbConfigSkinElementModifier(const QDomNode& node)
    : TwConfigNode(node)
{
}

int GlbConfigSkinElementModifier::type() const
{
    return readKeyword(this, "type", skinModifierTypeNames);
}

void GlbConfigSkinElementModifier::setType(int type)
{
    setString("type", skinKeyword(skinModifierTypeNames, type));
}

// Actions use the same "source" key with a different table, so ids from the two must not be mixed.
int GlbConfigSkinElementModifier::source() const
{
    return readKeyword(this, "source", skinModifierSourceNames);
}

void GlbConfigSkinElementModifier::setSource(int source)
{
    setString("source", skinKeyword(skinModifierSourceNames, source));
}

GlbConfigSkinSound::GlbConfigSkinSound(const QDomNode& node)
    : TwConfigNode(node)
{
}
