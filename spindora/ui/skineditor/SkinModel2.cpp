#include "spindora/ui/skineditor/SkinModel2.h"

#include "spindora/skin/SkinElement.h"

#include <QQueue>
#include <QStringList>

SkinModel2::SkinModel2() = default;

SkinModel2::~SkinModel2() = default;

int SkinModel2::load(const QString& fileName)
{
    // A successful load deletes the old elements and sounds: nothing may point into them.
    selectedElements.clear();
    currentElement = nullptr;
    highlightedElement = nullptr;
    currentSound = nullptr;
    emit changed();
    return Skin::load(fileName);
}

void SkinModel2::setCurrentElement(SkinElement* element)
{
    currentElement = element == rootElement() ? nullptr : element;
    emit changed();
}

void SkinModel2::addToSelection(SkinElement* element)
{
    if (!element || element == rootElement() || selectedElements.contains(element))
        return;
    selectedElements.append(element);
    emit changed();
}

void SkinModel2::removeFromSelection(SkinElement* element)
{
    if (element == rootElement() || !selectedElements.removeOne(element))
        return;
    emit changed();
}

void SkinModel2::clearSelection()
{
    selectedElements.clear();
    currentElement = nullptr;
    emit changed();
}

void SkinModel2::setHighlightedElement(SkinElement* element)
{
    highlightedElement = element;
    emit changed();
}

bool SkinModel2::hasSelectedAncestor(const SkinElement* element) const
{
    for (SkinElement* above = element ? element->parent() : nullptr; above; above = above->parent()) {
        if (selectedElements.contains(above))
            return true;
    }
    return false;
}

bool SkinModel2::areAncestorsVisible(const SkinElement* element) const
{
    for (SkinElement* above = element ? element->parent() : nullptr; above; above = above->parent()) {
        if (!above->guiVisible())
            return false;
    }
    return true;
}

bool SkinModel2::isAncestorLocked(const SkinElement* element) const
{
    for (SkinElement* above = element ? element->parent() : nullptr; above; above = above->parent()) {
        if (above->guiLock())
            return true;
    }
    return false;
}

bool SkinModel2::isIdFree(const QString& id) const
{
    QStringList ids;
    rootElement()->collectIds(ids);
    return !ids.contains(id, Qt::CaseSensitive);
}

bool SkinModel2::isIdUnique(const SkinElement* element) const
{
    if (!element)
        return true;
    QQueue<SkinElement*> queue;
    queue.enqueue(rootElement());
    while (!queue.isEmpty()) {
        const SkinElement* next = queue.dequeue();
        if (next != element && next->id() == element->id())
            return false;
        for (SkinElement* child : next->children())
            queue.enqueue(child);
    }
    return true;
}
