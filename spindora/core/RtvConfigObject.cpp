/*
 * Settles which DOM element the configuration root wraps, then builds and tears down the typed
 * nodes below it. The constructor passes its node through objectNode, which may add elements to
 * the document, and hands the result to the base class before createChildren runs. findObjectNode
 * makes the same choice without touching the document, and buildCost relies on it to estimate the
 * tree's size from the raw DOM. A caller that wants to bound the size has to ask buildCost first,
 * since construction already creates nodes.
 */
#include "spindora/core/RtvConfigObject.h"

#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectUserdata.h"

#include <QDomElement>

namespace {

const QString& objectTag()
{
    static const QString tag = QStringLiteral("object");
    return tag;
}

// The first "object" element below container, appended empty when there is none.
QDomNode objectBelow(QDomNode container)
{
    for (QDomNode n = container.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.toElement().tagName() == objectTag())
            return n;
    }
    QDomElement element = container.ownerDocument().createElement(objectTag());
    container.appendChild(element);
    return element;
}

// The first "object" element below container, or null.
QDomNode findObjectBelow(const QDomNode& container)
{
    for (QDomNode n = container.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.toElement().tagName() == objectTag())
            return n;
    }
    return QDomNode();
}

} // namespace

// Makes the same tests in the same order as objectNode. A change to one must be made in the other,
// or buildCost would count a different element than the constructor wraps.
QDomNode RtvConfigObject::findObjectNode(const QDomNode& node)
{
    if (node.isNull())
        return QDomNode();
    if (node.isDocument())
        return findObjectBelow(node.toDocument().documentElement());
    if (node.isElement() && node.toElement().tagName() == objectTag())
        return node;
    const QDomNode parent = node.parentNode();
    if (node.isElement() && parent.isDocument())
        return findObjectBelow(node);
    // The grandparent being the document means that node lies directly below the document element,
    // for example a comment in front of "object"; the search then covers all its siblings, not
    // just those after it.
    if (!parent.isNull() && parent.parentNode().isDocument())
        return findObjectBelow(parent);
    if (node.isElement())
        return node;
    return QDomNode();
}

namespace {

// The first child element named tag, as TwConfigNode::childNode finds it; null when there is none.
QDomElement firstChild(const QDomNode& parent, const char* tag)
{
    const QString name = QLatin1String(tag);
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.toElement().tagName() == name)
            return n.toElement();
    }
    return QDomElement();
}

// Looks at direct children only. A null parent has no children and gives 0, so buildCost can pass
// on a section that firstChild did not find.
qint64 countChildren(const QDomNode& parent, std::initializer_list<const char*> tags)
{
    qint64 count = 0;
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isElement())
            continue;
        const QString name = n.toElement().tagName();
        for (const char* tag : tags) {
            if (name == QLatin1String(tag))
                ++count;
        }
    }
    return count;
}

} // namespace

// Adds up list items without building a node. For example, 36 images, one "flash" with two
// "leveltile" elements and one hotspot with three "polyitem" elements give 32 + 36 + (17 + 2) + (1
// + 3) = 91.
qint64 RtvConfigObject::buildCost(const QDomNode& node)
{
    // The root's fixed children and theirs, nodes and elements: a constant.
    qint64 cost = 32;
    const QDomNode object = findObjectNode(node);
    if (object.isNull())
        return cost;
    // Only the first "input" counts, because the tree wraps only the first element of each fixed
    // tag; the sections below are looked up the same way.
    const QDomElement input = firstChild(object, "input");
    cost += countChildren(firstChild(input, "images"), {"image"});
    const QDomElement processing = firstChild(object, "imageprocessing");
    cost += countChildren(processing, {"guide"});
    cost += countChildren(firstChild(processing, "masks"), {"maskpoly"});
    cost += countChildren(firstChild(processing, "transform"), {"individualtransform", "dewobbletransform"});
    for (QDomNode n = firstChild(object, "output").firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isElement())
            continue;
        const QString name = n.toElement().tagName();
        // The item and, for each fixed part, its element and its node: html, hotspottext and
        // hotspotstyle; a Flash output also loading (with text, bar and image) and cursor.
        if (name == QLatin1String("flash"))
            cost += 1 + 2 * 8;
        else if (name == QLatin1String("qtvr") || name == QLatin1String("htmlcss"))
            cost += 1 + 2 * 3;
        else
            continue;
        cost += countChildren(n, {"leveltile"});
    }
    for (QDomNode n = firstChild(object, "hotspots").firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.toElement().tagName() == QLatin1String("hotspot"))
            cost += 1 + countChildren(n, {"pointitem", "polyitem"});
    }
    return cost;
}

QDomNode RtvConfigObject::objectNode(const QDomNode& node)
{
    if (node.isNull())
        return QDomNode();
    if (node.isDocument()) {
        QDomDocument document = node.toDocument();
        QDomElement top = document.documentElement();
        if (top.isNull()) {
            top = document.createElement(QStringLiteral("rotavueconfig"));
            document.appendChild(top);
        }
        return objectBelow(top);
    }
    // Tested before the document element case, so an element already named "object" is taken as it
    // stands, wherever it is, and no second one is created inside it.
    if (node.isElement() && node.toElement().tagName() == objectTag())
        return node;
    const QDomNode parent = node.parentNode();
    if (node.isElement() && parent.isDocument())
        return objectBelow(node); // the document element itself
    if (!parent.isNull() && parent.parentNode().isDocument())
        return objectBelow(parent); // a sibling of "object" below the document element
    // Reached by elements deeper in the tree and by detached ones, which have no parent. A node
    // that is not an element, such as a comment beside the document element, falls through to
    // null.
    if (node.isElement())
        return node;
    return QDomNode();
}

RtvConfigObject::RtvConfigObject(const QDomNode& node)
    : TwConfigNode(objectNode(node))
{
    RtvConfigObject::createChildren();
}

RtvConfigObject::~RtvConfigObject()
{
    RtvConfigObject::deleteChildren();
}

// The QObject parent gives the root ownership, and the object name is what lets scripts find the
// child by its tag.
template <class Node>
Node* RtvConfigObject::makeChild(const char* tag)
{
    auto* child = new Node(childNode(tag));
    child->setParent(this);
    child->setObjectName(QLatin1String(tag));
    return child;
}

// Overwrites the pointers without deleting what they held, so a rebuild must call deleteChildren
// first; otherwise the old nodes stay on as QObject children under the same names.
void RtvConfigObject::createChildren()
{
    // This order decides where missing elements are appended.
    input = makeChild<RtvConfigObjectInput>("input");
    control = makeChild<RtvConfigObjectControl>("control");
    userdata = makeChild<RtvConfigObjectUserdata>("userdata");
    imageprocessing = makeChild<RtvConfigObjectImageProcessing>("imageprocessing");
    output = makeChild<RtvConfigObjectOutput>("output");
    hotspots = makeChild<RtvConfigObjectHotspots>("hotspots");
}

// Deleting a QObject takes it out of its parent's child list, so the base destructor does not
// delete it again. The pointers are cleared so that a second call, such as the destructor's after
// an explicit one, does nothing.
void RtvConfigObject::deleteChildren()
{
    delete userdata;
    userdata = nullptr;
    delete input;
    input = nullptr;
    delete control;
    control = nullptr;
    delete imageprocessing;
    imageprocessing = nullptr;
    delete hotspots;
    hotspots = nullptr;
    delete output;
    output = nullptr;
}
