// A settings object over one element of an XML document (a project or a skin). It keeps no copy
// of any value: every setting is a child element whose tag is the setting's key and whose text
// is its value, and every read and write goes straight to the document.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QDomDocument>
#include <QDomNode>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class TwConfigNode : public QObject {
    Q_OBJECT
public:
    explicit TwConfigNode(const QDomNode& node);
    ~TwConfigNode() override;

    // The first child element named key; a new empty one is appended when there is none. The
    // only read-like operation that changes the document.
    QDomNode childNode(const QByteArray& key);
    // Detaches the child's element from this node's element and returns it; the child object
    // itself is not touched.
    QDomNode removeChild(TwConfigNode* child);
    QDomNode appendChild(const QDomNode& node);
    QDomDocument ownerDocument() const;
    // The wrapped element.
    QDomNode domNode() const { return m_node; }

    // Getters create nothing. Typed getters treat empty text as missing.
    QString getString(const QByteArray& key, const QString& def = QString()) const;
    int getInt(const QByteArray& key, int def = 0) const;
    double getDouble(const QByteArray& key, double def = 0.0) const;
    QColor getColor(const QByteArray& key, const QColor& def = QColor()) const;
    QDate getDate(const QByteArray& key, const QDate& def = QDate()) const;
    QByteArray getLatin1(const QByteArray& key, const QByteArray& def = QByteArray()) const;
    QStringList getStringList(const QByteArray& key, const QStringList& def = QStringList()) const;
    QMap<QString, QVariant> getVariantMap(const QByteArray& key) const;

    // Any setting by key, also those no property covers (template scripts call these).
    Q_INVOKABLE QString value(const QByteArray& id) const;
    Q_INVOKABLE QString value(const QString& id) const;

    void setString(const QByteArray& key, const QString& value);
    void setInt(const QByteArray& key, int value);
    // The 'g' form with at most 6 significant digits, independent of the user's locale.
    void setDouble(const QByteArray& key, double value);
    void setColor(const QByteArray& key, const QColor& value);
    void setDate(const QByteArray& key, const QDate& value);
    void setStringList(const QByteArray& key, const QStringList& list);
    void setVariantMap(const QByteArray& key, const QMap<QString, QVariant>& map);

    // Enumerated settings are stored as keywords of a table (value -> keyword). Reading looks up
    // the stored keyword (defaultKeyword when the element is missing) and answers the smallest
    // value with that keyword, or fallback when none has it. Writing stores the value's keyword,
    // or the empty string for a value without one.
    int getEnum(const QByteArray& key, const QMap<int, QString>& keywords, const QString& defaultKeyword,
                int fallback) const;
    void setEnum(const QByteArray& key, const QMap<int, QString>& keywords, int value);
    int getEnum(const QByteArray& key, const QMap<int, QByteArray>& keywords, const QByteArray& defaultKeyword,
                int fallback) const;
    void setEnum(const QByteArray& key, const QMap<int, QByteArray>& keywords, int value);

    // deleteChildren, then createChildren, both of the most derived class.
    virtual void rebuild();
    // A subclass deletes the fixed child nodes its own createChildren made.
    virtual void deleteChildren();
    // A subclass finds or creates its fixed child elements and makes their nodes.
    virtual void createChildren();

private:
    QDomNode m_node;
};
