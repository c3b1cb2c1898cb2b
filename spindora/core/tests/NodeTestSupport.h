// Helpers shared by the tests of the project's configuration nodes: a node over a parsed document,
// the stored text of a setting, the German locale the tests run under, and the tables and checks
// that set and read a property by name and read the defaults of a fresh tree.
#pragma once

#include "spindora/core/TwConfigNode.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>
#include <QMetaProperty>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include <clocale>
#include <memory>

namespace NodeTest {

// A parsed document and the node of type Node over its document element.
template <class Node>
struct Tree {
    QDomDocument document;
    std::unique_ptr<Node> node;

    explicit Tree(const QString& xml)
    {
        QString error;
        if (!document.setContent(xml, &error))
            qFatal("test document does not parse: %s", qPrintable(error));
        node = std::make_unique<Node>(document.documentElement());
    }
    QString saved() const { return document.toString(-1); }
};

// The text of the first child element named key, or "(missing)".
inline QString stored(const TwConfigNode* node, const char* key)
{
    const QDomElement element = node->domNode().firstChildElement(QString::fromLatin1(key));
    return element.isNull() ? QStringLiteral("(missing)") : element.text();
}

// The names of the child nodes, in order.
inline QStringList childTags(const QDomNode& node)
{
    QStringList names;
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling())
        names << n.nodeName();
    return names;
}

// Sets a German default locale for the toolkit and, where installed, for the C library.
inline void useGermanLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        qWarning("de_DE.UTF-8 is not installed: only the toolkit's default locale is German");
}

// Adds one row of the property round-trip table; readBack defaults to value.
struct RoundTripRow {
    void operator()(const char* name, const char* path, const char* property, const QVariant& value, const char* key,
                    const QString& text, const QVariant& readBack = QVariant()) const
    {
        QTest::newRow(name) << QString::fromLatin1(path) << QByteArray(property) << value << QByteArray(key) << text
                            << (readBack.isValid() ? readBack : value);
    }
};

// Adds the columns of the property round-trip table and returns the row adder.
inline RoundTripRow roundTripTable()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("readBack");
    return RoundTripRow();
}

// Adds one row of the defaults table, named after path and property.
struct DefaultsRow {
    void operator()(const char* path, const char* property, const QVariant& expected) const
    {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(path, property)))
            << QString::fromLatin1(path) << QByteArray(property) << expected;
    }
};

// Adds the columns of the defaults table and returns the row adder.
inline DefaultsRow defaultsTable()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    return DefaultsRow();
}

// For the current row of the round-trip table: over a tree of xml, the node nodeAt finds at path
// has the property readable, writable, scriptable, stored and of the value's type; setting it
// stores the exact text under key, and a fresh tree over the saved document reads readBack.
template <class Node, class NodeAt>
void checkPropertyRoundTrip(const QString& xml, NodeAt nodeAt)
{
    QFETCH(QString, path);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, key);
    QFETCH(QString, text);
    QFETCH(QVariant, readBack);

    Tree<Node> tree(xml);
    TwConfigNode* node = nodeAt(tree.node.get(), path);
    QVERIFY(node);
    const QMetaObject* meta = node->metaObject();
    const QMetaProperty metaProperty = meta->property(meta->indexOfProperty(property));
    QVERIFY2(metaProperty.isValid(), property.constData());
    QVERIFY(metaProperty.isReadable() && metaProperty.isWritable());
    QVERIFY(metaProperty.isScriptable() && metaProperty.isStored());
    QCOMPARE(metaProperty.userType(), value.userType());

    QVERIFY(node->setProperty(property, value));
    QCOMPARE(stored(node, key), text);

    // Saved, parsed again, read through a fresh tree.
    Tree<Node> again(tree.saved());
    TwConfigNode* fresh = nodeAt(again.node.get(), path);
    QVERIFY(fresh);
    QCOMPARE(fresh->property(property), readBack);
}

// For the current row of the defaults table: over a tree of xml, the node nodeAt finds at path
// reads the expected value, and reading changes nothing in the document.
template <class Node, class NodeAt>
void checkDefault(const QString& xml, NodeAt nodeAt)
{
    QFETCH(QString, path);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);

    Tree<Node> tree(xml);
    const QString before = tree.saved();
    TwConfigNode* node = nodeAt(tree.node.get(), path);
    QVERIFY(node);
    QCOMPARE(node->property(property), expected);
    QCOMPARE(tree.saved(), before);
}

} // namespace NodeTest
