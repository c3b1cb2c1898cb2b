#include "spindora/core/TwConfigNode.h"

#include "spindora/core/TwSafeXml.h"

#include <QDomElement>
#include <QDomText>
#include <QLocale>

#include <cmath>

namespace {

QString keyName(const QByteArray& key)
{
    return QString::fromLatin1(key);
}

bool isTextLike(const QDomNode& node)
{
    // CDATA sections are text nodes in the DOM's class tree, but test both for clarity.
    return node.isText() || node.isCDATASection();
}

// The first child element of parent named name. Not QDomNode::firstChildElement, which takes an
// empty name as "any element"; an empty key must match nothing.
QDomElement firstChildElement(const QDomNode& parent, const QString& name)
{
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.toElement().tagName() == name)
            return n.toElement();
    }
    return QDomElement();
}

// The value without the characters that XML 1.0 cannot hold: the toolkit would write them as
// they are, and the saved project would no longer load.
QString xmlSafe(const QString& value)
{
    return TwSafeXml::withoutInvalidCharacters(value);
}

} // namespace

TwConfigNode::TwConfigNode(const QDomNode& node)
    : m_node(node)
{
}

TwConfigNode::~TwConfigNode() = default;

QDomNode TwConfigNode::childNode(const QByteArray& key)
{
    // A node over nothing (a tree built over no document) finds and creates nothing.
    if (m_node.isNull())
        return QDomNode();
    const QString name = keyName(key);
    QDomElement element = firstChildElement(m_node, name);
    if (!element.isNull())
        return element;
    element = ownerDocument().createElement(name);
    m_node.appendChild(element);
    return element;
}

QDomNode TwConfigNode::removeChild(TwConfigNode* child)
{
    if (!child || m_node.isNull())
        return QDomNode();
    return m_node.removeChild(child->domNode());
}

QDomNode TwConfigNode::appendChild(const QDomNode& node)
{
    if (m_node.isNull())
        return QDomNode();
    return m_node.appendChild(node);
}

QDomDocument TwConfigNode::ownerDocument() const
{
    return m_node.ownerDocument();
}

QString TwConfigNode::getString(const QByteArray& key, const QString& def) const
{
    const QDomElement element = firstChildElement(m_node, keyName(key));
    if (element.isNull())
        return def;
    // All text and CDATA below the element, concatenated.
    return element.text();
}

int TwConfigNode::getInt(const QByteArray& key, int def) const
{
    const QString text = getString(key);
    if (text.isEmpty())
        return def;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

double TwConfigNode::getDouble(const QByteArray& key, double def) const
{
    const QString text = getString(key);
    if (text.isEmpty())
        return def;
    bool ok = false;
    // Always the C locale: a project file reads the same on every machine.
    const double value = QLocale::c().toDouble(text, &ok);
    // "nan" and "inf" parse, but no setting can make use of them.
    if (!ok || !std::isfinite(value))
        return 0.0;
    return value;
}

QColor TwConfigNode::getColor(const QByteArray& key, const QColor& def) const
{
    const QString text = getString(key);
    if (text.isEmpty())
        return def;
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return QColor(text);
    QColor color(text.left(comma));
    if (!color.isValid())
        return QColor();
    bool ok = false;
    int alpha = text.mid(comma + 1).toInt(&ok, 10);
    if (!ok)
        alpha = 0;
    color.setAlpha(qBound(0, alpha, 255));
    return color;
}

QDate TwConfigNode::getDate(const QByteArray& key, const QDate& def) const
{
    const QString text = getString(key);
    if (text.isEmpty())
        return def;
    return QDate::fromString(text, Qt::ISODate);
}

QByteArray TwConfigNode::getLatin1(const QByteArray& key, const QByteArray& def) const
{
    return getString(key, QString::fromLatin1(def)).toLatin1();
}

QStringList TwConfigNode::getStringList(const QByteArray& key, const QStringList& def) const
{
    const QString name = keyName(key);
    QStringList list;
    bool found = false;
    for (QDomNode n = m_node.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.toElement().tagName() == name) {
            list.append(n.toElement().text());
            found = true;
        }
    }
    return found ? list : def;
}

QMap<QString, QVariant> TwConfigNode::getVariantMap(const QByteArray& key) const
{
    const QString name = keyName(key);
    const QString valueTag = QStringLiteral("value");
    const QString idAttribute = QStringLiteral("id");
    QMap<QString, QVariant> map;
    for (QDomNode n = m_node.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isElement() || n.toElement().tagName() != name)
            continue;
        for (QDomNode v = n.firstChild(); !v.isNull(); v = v.nextSibling()) {
            if (!v.isElement())
                continue;
            const QDomElement entry = v.toElement();
            if (entry.tagName() != valueTag)
                continue;
            const QString id = entry.attribute(idAttribute);
            if (id.isEmpty())
                continue;
            map.insert(id, QVariant(entry.text()));
        }
    }
    return map;
}

QString TwConfigNode::value(const QByteArray& id) const
{
    return getString(id);
}

QString TwConfigNode::value(const QString& id) const
{
    return getString(id.toLatin1());
}

void TwConfigNode::setString(const QByteArray& key, const QString& text)
{
    if (m_node.isNull())
        return;
    const QString value = xmlSafe(text);
    QDomElement element = firstChildElement(m_node, keyName(key));
    if (element.isNull()) {
        // A missing setting is never created for an empty value.
        if (value.isEmpty())
            return;
        element = ownerDocument().createElement(keyName(key));
        element.appendChild(TwSafeXml::textNode(ownerDocument(), value));
        m_node.appendChild(element);
        return;
    }

    QDomNode first = element.firstChild();
    if (first.isNull()) {
        // Even an empty value gets its text node, so the element is written as a start and an end tag.
        element.appendChild(TwSafeXml::textNode(ownerDocument(), value));
        return;
    }
    QDomNode target;
    if (first.isCDATASection() && value.contains(QLatin1String("]]>"))) {
        // A CDATA section cannot hold its own end marker; plain text can (escaped).
        target = TwSafeXml::textNode(ownerDocument(), value);
        element.replaceChild(target, first);
    } else if (isTextLike(first)) {
        // The usual case: the element holds one text (or CDATA) node, which takes the new value.
        first.setNodeValue(value);
        target = first;
    } else {
        // A hand-edited file may start the value with a comment or another node. Its text must not
        // take the value (a comment would swallow it, and "--" in it would break the file), so the
        // value goes into a new text node in front of it.
        target = element.insertBefore(TwSafeXml::textNode(ownerDocument(), value), first);
    }
    // Further pieces of the old text would be read back together with the new value; comments,
    // processing instructions and elements below the setting stay where they are.
    QDomNode n = target.nextSibling();
    while (!n.isNull()) {
        QDomNode next = n.nextSibling();
        if (isTextLike(n))
            element.removeChild(n);
        n = next;
    }
}

void TwConfigNode::setInt(const QByteArray& key, int value)
{
    setString(key, QString::number(value));
}

void TwConfigNode::setDouble(const QByteArray& key, double value)
{
    // QString::number always formats in the C locale, whatever the user's locale is.
    setString(key, QString::number(value, 'g', 6));
}

void TwConfigNode::setColor(const QByteArray& key, const QColor& value)
{
    QString text = value.name();
    if (value.alpha() != 255)
        text += QLatin1Char(',') + QString::number(value.alpha());
    setString(key, text);
}

void TwConfigNode::setDate(const QByteArray& key, const QDate& value)
{
    setString(key, value.isNull() ? QString() : value.toString(Qt::ISODate));
}

void TwConfigNode::setStringList(const QByteArray& key, const QStringList& list)
{
    if (m_node.isNull())
        return;
    const QString name = keyName(key);
    QDomNode n = m_node.firstChild();
    while (!n.isNull()) {
        QDomNode next = n.nextSibling();
        if (n.isElement() && n.toElement().tagName() == name)
            m_node.removeChild(n);
        n = next;
    }
    QDomDocument document = ownerDocument();
    for (const QString& text : list) {
        QDomElement element = document.createElement(name);
        element.appendChild(TwSafeXml::textNode(document, text));
        m_node.appendChild(element);
    }
}

void TwConfigNode::setVariantMap(const QByteArray& key, const QMap<QString, QVariant>& map)
{
    if (m_node.isNull())
        return;
    const QString name = keyName(key);
    QDomNode last;
    for (QDomNode n = m_node.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.toElement().tagName() == name)
            last = n;
    }
    if (!last.isNull())
        m_node.removeChild(last);

    QDomDocument document = ownerDocument();
    QDomElement element = document.createElement(name);
    m_node.appendChild(element);
    // QMap iterates in ascending key order.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        QDomElement entry = document.createElement(QStringLiteral("value"));
        entry.appendChild(TwSafeXml::textNode(document, it.value().toString()));
        entry.setAttribute(QStringLiteral("id"), xmlSafe(it.key()));
        element.appendChild(entry);
    }
}

int TwConfigNode::getEnum(const QByteArray& key, const QMap<int, QString>& keywords, const QString& defaultKeyword,
                          int fallback) const
{
    const QString text = getString(key, defaultKeyword);
    // Ascending order, so the smallest value with that keyword wins.
    for (auto it = keywords.constBegin(); it != keywords.constEnd(); ++it) {
        if (it.value() == text)
            return it.key();
    }
    return fallback;
}

void TwConfigNode::setEnum(const QByteArray& key, const QMap<int, QString>& keywords, int value)
{
    setString(key, keywords.value(value));
}

int TwConfigNode::getEnum(const QByteArray& key, const QMap<int, QByteArray>& keywords,
                          const QByteArray& defaultKeyword, int fallback) const
{
    const QByteArray text = getLatin1(key, defaultKeyword);
    for (auto it = keywords.constBegin(); it != keywords.constEnd(); ++it) {
        if (it.value() == text)
            return it.key();
    }
    return fallback;
}

void TwConfigNode::setEnum(const QByteArray& key, const QMap<int, QByteArray>& keywords, int value)
{
    setString(key, QString::fromLatin1(keywords.value(value)));
}

void TwConfigNode::rebuild()
{
    deleteChildren();
    createChildren();
}

void TwConfigNode::deleteChildren()
{
}

void TwConfigNode::createChildren()
{
}
