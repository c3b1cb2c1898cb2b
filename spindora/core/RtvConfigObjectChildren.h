// How configuration nodes make their fixed children and keep their item lists. Shared by the
// node classes of the image processing, the outputs and the hotspots.
#pragma once

#include "spindora/core/TwConfigNode.h"

#include <QDomElement>
#include <QList>

namespace RtvConfigChildren {

// The typed node over the first child element named tag (appended, empty, when missing), owned by
// parent as a QObject child named after the tag.
template <class Node>
Node* makeFixed(TwConfigNode* parent, const char* tag)
{
    auto* node = new Node(parent->childNode(tag));
    node->setParent(parent);
    node->setObjectName(QString::fromLatin1(tag));
    return node;
}

// One node per child element of parent named tag, in document order, without a QObject parent:
// the list node that keeps them deletes them.
template <class Node>
QList<Node*> loadItems(const QDomNode& parent, const char* tag)
{
    const QString name = QString::fromLatin1(tag);
    QList<Node*> items;
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.toElement().tagName() == name)
            items.append(new Node(n));
    }
    return items;
}

// A new element named tag appended as the last child of the list node's element, and its node at
// the end of items, with the list node as QObject parent.
template <class Node>
Node* appendItem(TwConfigNode* list, QList<Node*>& items, const char* tag)
{
    QDomElement element = list->ownerDocument().createElement(QString::fromLatin1(tag));
    auto* item = new Node(element);
    item->setParent(list);
    items.append(item);
    list->appendChild(element);
    return item;
}

// Detaches the item's element from the list node's element and drops the item from the list. The
// node is not deleted, because callers (undo commands, editors) may still hold it; one that was
// loaded with the file gets the list node as QObject parent so that it is freed with the list
// instead of leaking. An item that is not in the list is left alone.
template <class Node>
void removeItem(TwConfigNode* list, QList<Node*>& items, Node* item)
{
    if (!item || !items.contains(item))
        return;
    list->removeChild(item);
    items.removeOne(item);
    if (!item->parent())
        item->setParent(list);
}

} // namespace RtvConfigChildren
