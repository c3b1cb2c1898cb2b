/*
 * Converts skin elements, actions and modifiers to XML text for the clipboard and back, and pastes
 * elements as an undoable step. The tag of the document element, skin, actions or modifiers, tells
 * which kind the text holds, and each reader returns nothing for a foreign one. The text first
 * goes through parse, and the resulting document can then be offered to the readers in turn.
 * Elements read back have no parent until the redo of PasteElementUndoCommand appends them.
 */
#include "spindora/ui/skineditor/SkinClipboard.h"

#include "spindora/skin/GlbConfigSkin.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElement.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QDomDocument>

namespace SkinClipboard {

namespace {

const int indent = 2;

// The element children of the document element that are tagged tag; every child node counts.
QVector<QDomElement> childElements(const QDomDocument& document, const QString& tag, int* nodeCount)
{
    // Looks at direct children only, so elements nested inside another element are left to the
    // loading of their parent.
    QVector<QDomElement> found;
    const QDomNodeList nodes = document.documentElement().childNodes();
    if (nodeCount)
        *nodeCount = nodes.count();
    for (int i = 0; i < nodes.count(); ++i) {
        const QDomElement element = nodes.at(i).toElement();
        if (!element.isNull() && element.tagName() == tag)
            found.append(element);
    }
    return found;
}

} // namespace

// Empty text is refused before the parser runs; a false result means the document should not be
// read.
bool parse(const QString& text, QDomDocument* document)
{
    return !text.isEmpty() && Skin::parseDocument(text.toUtf8(), document, nullptr);
}

QString elementsText(const QVector<SkinElement*>& elements)
{
    // The skin's own element form, with the document element renamed and the positions made
    // absolute, so that a paste lands where the copy was whatever the new parent.
    QDomDocument document;
    document.setContent(Skin::elementsToXml(elements));
    QDomElement root = document.documentElement();
    root.setTagName(QStringLiteral("skin"));
    const QDomNodeList nodes = root.childNodes();
    int index = 0;
    // Pairs XML nodes with elements by order, so index advances only on element nodes. With a
    // comment node in front, node 1 still belongs to element 0.
    for (int i = 0; i < nodes.count() && index < elements.size(); ++i) {
        if (!nodes.at(i).isElement())
            continue;
        // QDom nodes are shared handles, so setting the position through this wrapper changes the
        // document that is written out below.
        GlbConfigSkinElement node(nodes.at(i));
        node.setX(elements.at(index)->absoluteX());
        node.setY(elements.at(index)->absoluteY());
        ++index;
    }
    return document.toString(indent);
}

QVector<SkinElement*> elementsFromDocument(const QDomDocument& document, SkinElement* parent, int* nodeCount)
{
    QVector<SkinElement*> created;
    // A foreign document gives an empty list and a count of 0. An empty list with a count above 0
    // means the tag was right but no child could be used.
    if (document.documentElement().tagName() != QLatin1String("skin")) {
        if (nodeCount)
            *nodeCount = 0;
        return created;
    }
    for (const QDomElement& element : childElements(document, QStringLiteral("element"), nodeCount)) {
        GlbConfigSkinElement node(element);
        SkinElement* child = parent->createChildFromNode(&node, nullptr);
        // A node that gives no element is skipped but stays in nodeCount, so a caller can see that
        // fewer were created than found.
        if (!child)
            continue;
        // The positions are set while the child still hangs under parent, so they are taken with
        // that parent in place; only then is the child detached, ready for the paste to append it.
        child->setAbsoluteX(node.x(), false);
        child->setAbsoluteY(node.y(), false);
        child->setParent(nullptr);
        created.append(child);
    }
    return created;
}

// An empty list still writes the actions root, so the text reads back as a valid document with no
// actions.
QString actionsText(const QVector<SkinElementAction*>& actions)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("actions"));
    document.appendChild(root);
    for (const SkinElementAction* action : actions) {
        QDomElement node = document.createElement(QStringLiteral("action"));
        root.appendChild(node);
        GlbConfigSkinElementAction config(node);
        action->save(&config);
    }
    return document.toString(indent);
}

QString modifiersText(const QVector<SkinElementModifier*>& modifiers)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("modifiers"));
    document.appendChild(root);
    for (const SkinElementModifier* modifier : modifiers) {
        QDomElement node = document.createElement(QStringLiteral("modifier"));
        root.appendChild(node);
        GlbConfigSkinElementModifier config(node);
        modifier->save(&config);
    }
    return document.toString(indent);
}

// The items are created for owner, but this function does not insert them into its list. The
// caller has to pass on or delete each returned pointer; CreateItemUndoCommand owns its item from
// construction.
QVector<SkinElementAction*> actionsFromDocument(const QDomDocument& document, SkinElement* owner, int* nodeCount)
{
    QVector<SkinElementAction*> actions;
    if (document.documentElement().tagName() != QLatin1String("actions")) {
        if (nodeCount)
            *nodeCount = 0;
        return actions;
    }
    for (const QDomElement& element : childElements(document, QStringLiteral("action"), nodeCount)) {
        GlbConfigSkinElementAction node(element);
        auto* action = new SkinElementAction(owner);
        action->load(&node);
        actions.append(action);
    }
    return actions;
}

// Mirrors actionsFromDocument, with the same duty on the caller for the returned pointers.
QVector<SkinElementModifier*> modifiersFromDocument(const QDomDocument& document, SkinElement* owner,
                                                    int* nodeCount)
{
    QVector<SkinElementModifier*> modifiers;
    if (document.documentElement().tagName() != QLatin1String("modifiers")) {
        if (nodeCount)
            *nodeCount = 0;
        return modifiers;
    }
    for (const QDomElement& element : childElements(document, QStringLiteral("modifier"), nodeCount)) {
        GlbConfigSkinElementModifier node(element);
        auto* modifier = new SkinElementModifier(owner);
        modifier->load(&node);
        modifiers.append(modifier);
    }
    return modifiers;
}

} // namespace SkinClipboard

PasteElementUndoCommand::PasteElementUndoCommand(SkinModel2* model, SkinElement* element, SkinElement* parent,
                                                 QUndoCommand* parentCommand)
    : QUndoCommand(parentCommand)
    , m_model(model)
    , m_element(element)
    , m_parent(parent ? parent : model->rootElement())
{
}

// The flag is false while the element hangs in the skin, so only an element outside it is deleted.
PasteElementUndoCommand::~PasteElementUndoCommand()
{
    if (ownsElement)
        delete m_element;
}

// Adds to the selection instead of replacing it, so several pastes in a row end up selected
// together. The first becomes the current element if there was none, and later ones leave it
// alone.
void PasteElementUndoCommand::redo()
{
    m_parent->appendChild(m_element);
    m_model->addToSelection(m_element);
    if (!m_model->currentElement)
        m_model->setCurrentElement(m_element);
    ownsElement = false;
    emit m_model->changed();
}

void PasteElementUndoCommand::undo()
{
    m_element->setParent(nullptr);
    // Must come before the choice of a new current element, otherwise the first selected one could
    // be the element just taken out.
    m_model->removeFromSelection(m_element);
    if (m_model->currentElement == m_element)
        m_model->setCurrentElement(m_model->selectedElements.isEmpty() ? nullptr : m_model->selectedElements.first());
    // The highlighted element of the actions table must not point out of the skin.
    if (m_model->highlightedElement == m_element || m_element->isAncestorOf(m_model->highlightedElement))
        m_model->highlightedElement = nullptr;
    // From here until the next redo the command holds the only claim to the element, and its
    // destructor deletes it.
    ownsElement = true;
    emit m_model->changed();
}
