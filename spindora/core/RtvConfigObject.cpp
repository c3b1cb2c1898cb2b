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

} // namespace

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
    if (node.isElement() && node.toElement().tagName() == objectTag())
        return node;
    const QDomNode parent = node.parentNode();
    if (node.isElement() && parent.isDocument())
        return objectBelow(node); // the document element itself
    if (!parent.isNull() && parent.parentNode().isDocument())
        return objectBelow(parent); // a sibling of "object" below the document element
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

template <class Node>
Node* RtvConfigObject::makeChild(const char* tag)
{
    auto* child = new Node(childNode(tag));
    child->setParent(this);
    child->setObjectName(QLatin1String(tag));
    return child;
}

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
