/*
 * Carries out undoable edits on an element's action and modifier lists and on the skin's canvas
 * settings. The list commands are templates that reach the element through ItemList alone, so one
 * body serves both kinds of item. An item's ownership flag changes together with its place in or
 * out of the list, which is how the destructors know what to delete. Redo and undo must alternate,
 * as QUndoStack runs them, because one uses the positions and flags the other has left. A step
 * that does its work ends by emitting changed().
 */
#include "spindora/ui/skineditor/SkinActionCommands.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElement.h"
#include "spindora/ui/skineditor/SkinModel2.h"

namespace {

// The element's list of one kind of item, and how to put items in and take them out.
template <typename Item>
struct ItemList;

// The primary template is only declared, so a command for an item type without a specialisation
// fails to compile. The commands go on using an item after take, so take must hand it over
// undeleted.
template <>
struct ItemList<SkinElementAction> {
    static const QVector<SkinElementAction*>& items(const SkinElement* element) { return element->actions(); }
    static void insert(SkinElement* element, int index, SkinElementAction* item) { element->insertAction(index, item); }
    static SkinElementAction* take(SkinElement* element, int index) { return element->takeAction(index); }
};

template <>
struct ItemList<SkinElementModifier> {
    static const QVector<SkinElementModifier*>& items(const SkinElement* element) { return element->modifiers(); }
    static void insert(SkinElement* element, int index, SkinElementModifier* item)
    {
        element->insertModifier(index, item);
    }
    static SkinElementModifier* take(SkinElement* element, int index) { return element->takeModifier(index); }
};

} // namespace

// --- Create ------------------------------------------------------------------------------------

template <typename Item>
CreateItemUndoCommand<Item>::CreateItemUndoCommand(SkinModel2* model, SkinElement* element, Item* item)
    : m_model(model)
    , m_element(element)
    , m_item(item)
{
}

// An undone command is dropped when another edit is pushed, and its item goes with it. After a
// redo the element's list holds the pointer, and deleting it here would leave that entry dangling.
template <typename Item>
CreateItemUndoCommand<Item>::~CreateItemUndoCommand()
{
    if (m_ownsItem)
        delete m_item;
}

template <typename Item>
void CreateItemUndoCommand<Item>::redo()
{
    // The size is read afresh on each redo, so the item goes to the end of the list as it is now:
    // with three items the index is 3.
    ItemList<Item>::insert(m_element, ItemList<Item>::items(m_element).size(), m_item);
    m_ownsItem = false;
    emit m_model->changed();
}

template <typename Item>
void CreateItemUndoCommand<Item>::undo()
{
    // Looks the item up by pointer instead of assuming it is still last. If it is not found,
    // nothing is taken and the flag stays false, so the destructor leaves the item alone.
    const int index = ItemList<Item>::items(m_element).indexOf(m_item);
    if (index >= 0) {
        ItemList<Item>::take(m_element, index);
        m_ownsItem = true;
    }
    emit m_model->changed();
}

// --- Delete ------------------------------------------------------------------------------------

template <typename Item>
DeleteItemUndoCommand<Item>::DeleteItemUndoCommand(SkinModel2* model, SkinElement* element, Item* item,
                                                   QUndoCommand* parentCommand)
    : QUndoCommand(parentCommand)
    , m_model(model)
    , m_element(element)
    , m_item(item)
{
}

template <typename Item>
DeleteItemUndoCommand<Item>::~DeleteItemUndoCommand()
{
    if (m_ownsItem)
        delete m_item;
}

template <typename Item>
void DeleteItemUndoCommand<Item>::redo()
{
    // The position is recorded at the moment of removal, not at construction, because earlier
    // commands of the same parent may have shifted the list. An index of -1 leaves the flag false,
    // and undo then inserts nothing.
    m_index = ItemList<Item>::items(m_element).indexOf(m_item);
    if (m_index >= 0) {
        ItemList<Item>::take(m_element, m_index);
        m_ownsItem = true;
    }
    emit m_model->changed();
}

template <typename Item>
void DeleteItemUndoCommand<Item>::undo()
{
    // Child commands are undone in reverse, which makes the recorded indexes fit again. Deleting B
    // and then C from [A, B, C] records 1 both times; undo puts C at 1, then B at 1, giving [A, B,
    // C].
    if (m_ownsItem) {
        ItemList<Item>::insert(m_element, m_index, m_item);
        m_ownsItem = false;
    }
    emit m_model->changed();
}

// --- Modify ------------------------------------------------------------------------------------

template <typename Item>
ModifyItemUndoCommand<Item>::ModifyItemUndoCommand(SkinModel2* model, SkinElement* element, Item* newItem,
                                                   Item* oldItem)
    : m_model(model)
    , m_element(element)
    , m_newItem(newItem)
    , m_oldItem(oldItem)
{
}

template <typename Item>
ModifyItemUndoCommand<Item>::~ModifyItemUndoCommand()
{
    // Before the first redo the flag is false, so a command that never ran deletes the new item
    // and leaves the element's own untouched.
    delete (m_newInList ? m_oldItem : m_newItem);
}

// Taking before inserting at the same index keeps the neighbours in place: replacing B by X in [A,
// B, C] gives [A, C], then [A, X, C].
template <typename Item>
void ModifyItemUndoCommand<Item>::replace(Item* from, Item* to)
{
    const int index = ItemList<Item>::items(m_element).indexOf(from);
    if (index >= 0) {
        ItemList<Item>::take(m_element, index);
        ItemList<Item>::insert(m_element, index, to);
    }
}

template <typename Item>
void ModifyItemUndoCommand<Item>::redo()
{
    replace(m_oldItem, m_newItem);
    m_newInList = true;
    emit m_model->changed();
}

template <typename Item>
void ModifyItemUndoCommand<Item>::undo()
{
    replace(m_newItem, m_oldItem);
    m_newInList = false;
    emit m_model->changed();
}

// --- Rearrange ---------------------------------------------------------------------------------

template <typename Item>
RearrangeItemUndoCommand<Item>::RearrangeItemUndoCommand(SkinModel2* model, SkinElement* element, Item* item,
                                                         int to)
    : m_model(model)
    , m_element(element)
    , m_item(item)
    , m_from(ItemList<Item>::items(element).indexOf(item))
    , m_to(to)
{
}

template <typename Item>
void RearrangeItemUndoCommand<Item>::redo()
{
    // An item that was not in the list at construction has m_from -1; redo and undo then both do
    // nothing and emit nothing.
    if (m_from < 0)
        return;
    m_placed = m_to;
    // Removes by the index found at construction, so the list must be in that same order whenever
    // redo runs.
    ItemList<Item>::take(m_element, m_from);
    // Removing the item shifts everything behind it down by one. Moving A from 0 to 2 in [A, B, C,
    // D] leaves [B, C, D], so it goes in at 1, before C: [B, A, C, D]. A move towards the front
    // needs no correction.
    if (m_from < m_to)
        m_placed = m_to - 1;
    // insert clamps an index beyond the end to an append.
    m_placed = std::min(m_placed, int(ItemList<Item>::items(m_element).size()));
    ItemList<Item>::insert(m_element, m_placed, m_item);
    emit m_model->changed();
}

template <typename Item>
void RearrangeItemUndoCommand<Item>::undo()
{
    if (m_from < 0)
        return;
    // Searches for the item again because it now stands at the corrected index, not at m_to.
    const int at = ItemList<Item>::items(m_element).indexOf(m_item);
    if (at >= 0)
        ItemList<Item>::take(m_element, at);
    ItemList<Item>::insert(m_element, m_from, m_item);
    emit m_model->changed();
}

// The template bodies are visible only here and the header declares these as extern, so a further
// item type needs an ItemList, an instantiation here and an extern line there.
template class CreateItemUndoCommand<SkinElementAction>;
template class CreateItemUndoCommand<SkinElementModifier>;
template class DeleteItemUndoCommand<SkinElementAction>;
template class DeleteItemUndoCommand<SkinElementModifier>;
template class ModifyItemUndoCommand<SkinElementAction>;
template class ModifyItemUndoCommand<SkinElementModifier>;
template class RearrangeItemUndoCommand<SkinElementAction>;
template class RearrangeItemUndoCommand<SkinElementModifier>;

// --- Skin settings -----------------------------------------------------------------------------

ModifySkinSettingsCommand::ModifySkinSettingsCommand(SkinModel2* model, int value,
                                                     SkinProperties::CanvasProperties property)
    : m_model(model)
    , m_property(property)
    , m_newValue(value)
    , m_oldValue(settingValue(model, property))
{
}

// The constructor calls this before redo touches the model, which is how the old value is
// captured. A property outside the cases reads as 0.
int ModifySkinSettingsCommand::settingValue(const SkinModel2* model, SkinProperties::CanvasProperties property)
{
    switch (property) {
    case SkinProperties::CanvasWidth:
        return model->width();
    case SkinProperties::CanvasHeight:
        return model->height();
    case SkinProperties::CanvasGrid:
        return model->grid();
    case SkinProperties::CanvasMarginTop:
        return model->marginTop();
    case SkinProperties::CanvasMarginBottom:
        return model->marginBottom();
    case SkinProperties::CanvasMarginLeft:
        return model->marginLeft();
    case SkinProperties::CanvasMarginRight:
        return model->marginRight();
    }
    return 0;
}

// The cases must pair up with those of settingValue, or undo would write the value of one setting
// into another.
void ModifySkinSettingsCommand::apply(int value)
{
    switch (m_property) {
    case SkinProperties::CanvasWidth:
        m_model->setWidth(value);
        break;
    case SkinProperties::CanvasHeight:
        m_model->setHeight(value);
        break;
    case SkinProperties::CanvasGrid:
        m_model->setGrid(value);
        break;
    case SkinProperties::CanvasMarginTop:
        m_model->setMarginTop(value);
        break;
    case SkinProperties::CanvasMarginBottom:
        m_model->setMarginBottom(value);
        break;
    case SkinProperties::CanvasMarginLeft:
        m_model->setMarginLeft(value);
        break;
    case SkinProperties::CanvasMarginRight:
        m_model->setMarginRight(value);
        break;
    }
    emit m_model->changed();
}

void ModifySkinSettingsCommand::redo()
{
    apply(m_newValue);
}

void ModifySkinSettingsCommand::undo()
{
    apply(m_oldValue);
}

bool ModifySkinSettingsCommand::mergeWith(const QUndoCommand* other)
{
    // Element and sound edits use the same ids: only a settings change of this setting merges.
    const auto* settings = dynamic_cast<const ModifySkinSettingsCommand*>(other);
    if (settings == nullptr || settings->m_property != m_property || settings->m_model != m_model)
        return false;
    // Only the new value is taken over; the old one stays. Width 800 to 810 followed by 810 to 820
    // becomes 800 to 820, and one undo returns to 800. The model needs no update, as QUndoStack
    // runs the pushed command's redo before it tries to merge.
    m_newValue = settings->m_newValue;
    return true;
}
