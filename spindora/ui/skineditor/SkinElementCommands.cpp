#include "spindora/ui/skineditor/SkinElementCommands.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QPoint>

#include <algorithm>

namespace {

// Sets element's parent (appending it) and keeps it where it is on the canvas.
void setParentInPlace(SkinElement* element, SkinElement* parent)
{
    const QPoint position = element->absolutePosition();
    element->setParent(parent);
    element->setAbsoluteX(position.x(), false);
    element->setAbsoluteY(position.y(), false);
}

// Takes element and its subtree out of the model's selection and pointers.
void forgetSubtree(SkinModel2* model, SkinElement* element)
{
    model->selectedElements.removeOne(element);
    if (model->currentElement == element)
        model->currentElement = nullptr;
    if (model->highlightedElement == element)
        model->highlightedElement = nullptr;
    for (SkinElement* child : element->children())
        forgetSubtree(model, child);
}

} // namespace

// --- Move ----------------------------------------------------------------------------------------

MoveElementUndoCommand::MoveElementUndoCommand(SkinModel2* model, SkinElement* element, int dx, int dy,
                                               QUndoCommand* parentCommand)
    : QUndoCommand(parentCommand)
    , m_model(model)
    , m_element(element)
    , m_dx(dx)
    , m_dy(dy)
{
}

void MoveElementUndoCommand::moveBy(int dx, int dy)
{
    m_element->setAbsoluteX(m_element->absoluteX() + dx, false);
    m_element->setAbsoluteY(m_element->absoluteY() + dy, false);
    emit m_model->changed();
}

void MoveElementUndoCommand::redo()
{
    moveBy(m_dx, m_dy);
}

void MoveElementUndoCommand::undo()
{
    moveBy(-m_dx, -m_dy);
}

// --- Resize --------------------------------------------------------------------------------------

ResizeElementUndoCommand::ResizeElementUndoCommand(SkinModel2* model, SkinElementResizable* element, int dw,
                                                   int dh, QUndoCommand* parentCommand)
    : QUndoCommand(parentCommand)
    , m_model(model)
    , m_element(element)
    , m_dw(dw)
    , m_dh(dh)
    , m_oldWidth(element->width())
    , m_oldHeight(element->height())
{
}

void ResizeElementUndoCommand::redo()
{
    m_element->setWidth(std::max(m_element->width() + m_dw, 10));
    m_element->setHeight(std::max(m_element->height() + m_dh, 10));
    emit m_model->changed();
}

void ResizeElementUndoCommand::undo()
{
    // Forced: a box read from a file may be 5 pixels or less, and undo gives back exactly that.
    m_element->setWidth(m_oldWidth, true);
    m_element->setHeight(m_oldHeight, true);
    emit m_model->changed();
}

// --- Delete --------------------------------------------------------------------------------------

DeleteElementUndoCommand::DeleteElementUndoCommand(SkinModel2* model, SkinElement* element,
                                                   QUndoCommand* parentCommand)
    : QUndoCommand(parentCommand)
    , m_model(model)
    , m_element(element)
    , m_parent(element->parent())
{
}

DeleteElementUndoCommand::~DeleteElementUndoCommand()
{
    if (m_owned)
        delete m_element;
}

void DeleteElementUndoCommand::redo()
{
    if (m_parent) {
        m_index = m_parent->children().indexOf(m_element);
        m_parent->removeDescendant(m_element);
        m_owned = true;
        forgetSubtree(m_model, m_element);
    }
    emit m_model->changed();
}

void DeleteElementUndoCommand::undo()
{
    if (m_parent) {
        m_parent->insertChild(m_index < 0 ? m_parent->children().size() : m_index, m_element);
        m_owned = false;
    }
    emit m_model->changed();
}

// --- Reparent ------------------------------------------------------------------------------------

ReparentElementUndoCommand::ReparentElementUndoCommand(SkinModel2* model, SkinElement* element,
                                                       SkinElement* newParent, QUndoCommand* parentCommand)
    : QUndoCommand(parentCommand)
    , m_model(model)
    , m_element(element)
    , m_newParent(newParent)
    , m_oldParent(element->parent())
    , m_oldIndex(element->parent() ? element->parent()->children().indexOf(element) : -1)
{
}

void ReparentElementUndoCommand::redo()
{
    setParentInPlace(m_element, m_newParent);
    emit m_model->changed();
}

void ReparentElementUndoCommand::undo()
{
    const QPoint position = m_element->absolutePosition();
    m_element->setParent(m_oldParent);
    if (m_oldParent && m_oldIndex >= 0)
        m_oldParent->insertChild(m_oldIndex, m_element);
    m_element->setAbsoluteX(position.x(), false);
    m_element->setAbsoluteY(position.y(), false);
    emit m_model->changed();
}

// --- Rearrange -----------------------------------------------------------------------------------

RearrangeElementUndoCommand::RearrangeElementUndoCommand(SkinModel2* model, SkinElement* element,
                                                         int requestedIndex, QUndoCommand* parentCommand)
    : QUndoCommand(parentCommand)
    , m_model(model)
    , m_element(element)
    , m_parent(element->parent())
    , m_requestedIndex(requestedIndex)
    , m_oldIndex(element->parent() ? element->parent()->children().indexOf(element) : -1)
    , m_appliedIndex(requestedIndex)
{
}

void RearrangeElementUndoCommand::redo()
{
    if (m_parent && m_oldIndex >= 0) {
        m_appliedIndex = m_requestedIndex;
        if (m_oldIndex < m_requestedIndex)
            --m_appliedIndex;
        // insertChild takes the element out of the children first and clamps the index, so an
        // index beyond the end appends.
        m_parent->insertChild(m_appliedIndex, m_element);
    }
    emit m_model->changed();
}

void RearrangeElementUndoCommand::undo()
{
    if (m_parent && m_oldIndex >= 0)
        m_parent->insertChild(m_oldIndex, m_element);
    emit m_model->changed();
}

// --- Convert to button ---------------------------------------------------------------------------

ConvertToButtonUndoCommand::ConvertToButtonUndoCommand(SkinModel2* model, SkinElementImage* image,
                                                       QUndoCommand* parentCommand)
    : QUndoCommand(parentCommand)
    , m_model(model)
    , m_parent(image->parent())
    , m_image(image)
    , m_button(new SkinElementButton(*image))
{
    // The copy lists the image's children, actions and modifiers; they stay the image's until
    // redo moves them over.
    m_button->releaseContents();
    m_button->setParent(nullptr);
}

ConvertToButtonUndoCommand::~ConvertToButtonUndoCommand()
{
    // The element out of the tree holds nothing of the other's: its lists were moved over.
    if (m_buttonOut)
        delete m_button;
    else
        delete m_image;
}

void ConvertToButtonUndoCommand::exchange(SkinElement* out, SkinElement* in)
{
    if (m_parent) {
        const int index = m_parent->children().indexOf(out);
        m_parent->removeDescendant(out);
        m_parent->insertChild(index < 0 ? m_parent->children().size() : index, in);
    }
    const QVector<SkinElement*> children = out->children();
    for (SkinElement* child : children)
        child->setParent(in);
    while (!out->actions().isEmpty())
        in->appendAction(out->takeAction(0));
    while (!out->modifiers().isEmpty())
        in->appendModifier(out->takeModifier(0));

    const int selected = m_model->selectedElements.indexOf(out);
    if (selected >= 0)
        m_model->selectedElements[selected] = in;
    if (m_model->highlightedElement == out)
        m_model->highlightedElement = in;
    if (m_model->currentElement == out)
        m_model->setCurrentElement(in);
    emit m_model->changed();
}

void ConvertToButtonUndoCommand::redo()
{
    m_buttonOut = false;
    exchange(m_image, m_button);
}

void ConvertToButtonUndoCommand::undo()
{
    m_buttonOut = true;
    exchange(m_button, m_image);
}
