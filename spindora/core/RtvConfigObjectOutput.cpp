/*
 * Turns the direct children of the output element into typed items, with the tag name choosing the
 * class.
 */
#include "spindora/core/RtvConfigObjectOutput.h"

#include <QDomElement>

RtvConfigObjectOutput::RtvConfigObjectOutput(const QDomNode& node)
    : TwConfigNode(node)
{
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling()) {
        // Text and comment nodes are siblings of the elements too, but have no tag name to choose
        // a class by.
        if (!n.isElement())
            continue;
        const QString tag = n.toElement().tagName();
        if (tag == QLatin1String("flash"))
            items.append(new RtvConfigObjectOutputFlash(n));
        else if (tag == QLatin1String("qtvr"))
            items.append(new RtvConfigObjectOutputQtvr(n));
        else if (tag == QLatin1String("htmlcss"))
            items.append(new RtvConfigObjectOutputHtmlCss(n));
    }
}

RtvConfigObjectOutput::~RtvConfigObjectOutput()
{
    // The items have no QObject parent: this list is their only owner.
    qDeleteAll(items);
    items.clear();
}
