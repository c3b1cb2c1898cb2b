// The undo commands of an element's actions and modifiers (create, delete, modify, rearrange)
// and of the skin's canvas settings. They follow the rules of every editor command
// (SkinElementCommands.h): the model first, plain pointers, changed() after every step, and
// ownership of whatever they hold outside the skin:
// - create and delete own their item while it is out of the element's list, and a create that
//   never ran owns its new item;
// - modify owns whichever of the new and the old item is out of the list;
// - rearrange owns nothing.
// The action and modifier commands never merge. ModifySkinSettingsCommand merges a following
// change of the same setting, and only from its own class: element edits share its ids.
//
// GUI thread only.
#pragma once

#include "spindora/ui/skineditor/SkinProperties.h"

#include <QUndoCommand>

class SkinElement;
class SkinElementAction;
class SkinElementModifier;
class SkinModel2;

// Appends the item to the element's list.
template <typename Item>
class CreateItemUndoCommand : public QUndoCommand {
public:
    CreateItemUndoCommand(SkinModel2* model, SkinElement* element, Item* item);
    ~CreateItemUndoCommand() override;
    void redo() override;
    void undo() override;

private:
    SkinModel2* m_model;
    SkinElement* m_element;
    Item* m_item;
    bool m_ownsItem = true;
};

// Takes the item out of the element's list; undo puts it back where it was.
template <typename Item>
class DeleteItemUndoCommand : public QUndoCommand {
public:
    DeleteItemUndoCommand(SkinModel2* model, SkinElement* element, Item* item, QUndoCommand* parentCommand = nullptr);
    ~DeleteItemUndoCommand() override;
    void redo() override;
    void undo() override;

private:
    SkinModel2* m_model;
    SkinElement* m_element;
    Item* m_item;
    bool m_ownsItem = false;
    int m_index = -1;
};

// Puts newItem in the place of oldItem (the element's own).
template <typename Item>
class ModifyItemUndoCommand : public QUndoCommand {
public:
    ModifyItemUndoCommand(SkinModel2* model, SkinElement* element, Item* newItem, Item* oldItem);
    ~ModifyItemUndoCommand() override;
    void redo() override;
    void undo() override;

private:
    void replace(Item* from, Item* to);

    SkinModel2* m_model;
    SkinElement* m_element;
    Item* m_newItem;
    Item* m_oldItem;
    bool m_newInList = false;
};

// Moves the item so that it stands before the item now at to (an index of the list before the
// move; the length or more means the end).
template <typename Item>
class RearrangeItemUndoCommand : public QUndoCommand {
public:
    RearrangeItemUndoCommand(SkinModel2* model, SkinElement* element, Item* item, int to);
    void redo() override;
    void undo() override;

private:
    SkinModel2* m_model;
    SkinElement* m_element;
    Item* m_item;
    int m_from;
    int m_to;
    int m_placed = -1;
};

extern template class CreateItemUndoCommand<SkinElementAction>;
extern template class CreateItemUndoCommand<SkinElementModifier>;
extern template class DeleteItemUndoCommand<SkinElementAction>;
extern template class DeleteItemUndoCommand<SkinElementModifier>;
extern template class ModifyItemUndoCommand<SkinElementAction>;
extern template class ModifyItemUndoCommand<SkinElementModifier>;
extern template class RearrangeItemUndoCommand<SkinElementAction>;
extern template class RearrangeItemUndoCommand<SkinElementModifier>;

class CreateActionUndoCommand : public CreateItemUndoCommand<SkinElementAction> {
    using CreateItemUndoCommand::CreateItemUndoCommand;
};
class CreateModifierUndoCommand : public CreateItemUndoCommand<SkinElementModifier> {
    using CreateItemUndoCommand::CreateItemUndoCommand;
};
class DeleteActionUndoCommand : public DeleteItemUndoCommand<SkinElementAction> {
    using DeleteItemUndoCommand::DeleteItemUndoCommand;
};
class DeleteModifierUndoCommand : public DeleteItemUndoCommand<SkinElementModifier> {
    using DeleteItemUndoCommand::DeleteItemUndoCommand;
};
class ModifyActionUndoCommand : public ModifyItemUndoCommand<SkinElementAction> {
    using ModifyItemUndoCommand::ModifyItemUndoCommand;
};
class ModifyModifierUndoCommand : public ModifyItemUndoCommand<SkinElementModifier> {
    using ModifyItemUndoCommand::ModifyItemUndoCommand;
};
class RearrangeActionUndoCommand : public RearrangeItemUndoCommand<SkinElementAction> {
    using RearrangeItemUndoCommand::RearrangeItemUndoCommand;
};
class RearrangeModifierUndoCommand : public RearrangeItemUndoCommand<SkinElementModifier> {
    using RearrangeItemUndoCommand::RearrangeItemUndoCommand;
};

// Changes one canvas setting (size, grid, margins). Consecutive changes of the same setting make
// one undo step back to the first old value.
class ModifySkinSettingsCommand : public QUndoCommand {
public:
    ModifySkinSettingsCommand(SkinModel2* model, int value, SkinProperties::CanvasProperties property);
    void redo() override;
    void undo() override;
    int id() const override { return int(m_property); }
    bool mergeWith(const QUndoCommand* other) override;

    static int settingValue(const SkinModel2* model, SkinProperties::CanvasProperties property);

private:
    void apply(int value);

    SkinModel2* m_model;
    SkinProperties::CanvasProperties m_property;
    int m_newValue;
    int m_oldValue;
};
