// The skin editor's slots that turn the properties panel's action, modifier and canvas-settings
// edits into undo commands. Each slot takes over the records the panel hands it (a new action or
// modifier, the new record of a modify) by giving them to its command.
#include "spindora/ui/skineditor/DialogSkin2.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElement.h"
#include "spindora/ui/skineditor/SkinActionCommands.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QUndoStack>

void DialogSkin2::wirePropertiesCommands()
{
    connect(m_properties, &SkinProperties::signalCreateAction, this, &DialogSkin2::slotCreateAction);
    connect(m_properties, &SkinProperties::signalModifyAction, this, &DialogSkin2::slotModifyAction);
    connect(m_properties, &SkinProperties::signalRearrangeAction, this, &DialogSkin2::slotRearrangeAction);
    connect(m_properties, &SkinProperties::signalDeleteAction, this, &DialogSkin2::slotDeleteAction);
    connect(m_properties, &SkinProperties::signalCreateModifier, this, &DialogSkin2::slotCreateModifier);
    connect(m_properties, &SkinProperties::signalModifyModifier, this, &DialogSkin2::slotModifyModifier);
    connect(m_properties, &SkinProperties::signalRearrangeModifier, this, &DialogSkin2::slotRearrangeModifier);
    connect(m_properties, &SkinProperties::signalDeleteModifier, this, &DialogSkin2::slotDeleteModifier);
    connect(m_properties, &SkinProperties::signalDeleteActionsModifiers, this,
            &DialogSkin2::slotDeleteActionsModifiers);
    connect(m_properties, &SkinProperties::signalSkinSettingsChanged, this, &DialogSkin2::slotModifySkinSettings);
    connect(m_properties, &SkinProperties::signalModifySelectedElements, this,
            &DialogSkin2::slotModifySelectedElements);
}

void DialogSkin2::slotCreateAction(SkinElement* element, SkinElementAction* action)
{
    auto* command = new CreateActionUndoCommand(m_model, element, action);
    command->setText(tr("Create Action"));
    m_undoStack->push(command);
}

void DialogSkin2::slotModifyAction(SkinElement* element, SkinElementAction* modifiedAction,
                                   SkinElementAction* originalAction)
{
    auto* command = new ModifyActionUndoCommand(m_model, element, modifiedAction, originalAction);
    command->setText(tr("Modify Action"));
    m_undoStack->push(command);
}

void DialogSkin2::slotRearrangeAction(SkinElement* element, SkinElementAction* action, int index)
{
    auto* command = new RearrangeActionUndoCommand(m_model, element, action, index);
    command->setText(tr("Rearrange Action"));
    m_undoStack->push(command);
}

void DialogSkin2::slotDeleteAction(SkinElement* element, SkinElementAction* action)
{
    auto* command = new DeleteActionUndoCommand(m_model, element, action);
    command->setText(tr("Delete Action"));
    m_undoStack->push(command);
}

void DialogSkin2::slotCreateModifier(SkinElement* element, SkinElementModifier* modifier)
{
    auto* command = new CreateModifierUndoCommand(m_model, element, modifier);
    command->setText(tr("Create Modifier"));
    m_undoStack->push(command);
}

void DialogSkin2::slotModifyModifier(SkinElement* element, SkinElementModifier* modifiedModifier,
                                     SkinElementModifier* originalModifier)
{
    auto* command = new ModifyModifierUndoCommand(m_model, element, modifiedModifier, originalModifier);
    command->setText(tr("Modify Modifier"));
    m_undoStack->push(command);
}

void DialogSkin2::slotRearrangeModifier(SkinElement* element, SkinElementModifier* modifier, int index)
{
    auto* command = new RearrangeModifierUndoCommand(m_model, element, modifier, index);
    command->setText(tr("Rearrange Modifier"));
    m_undoStack->push(command);
}

void DialogSkin2::slotDeleteModifier(SkinElement* element, SkinElementModifier* modifier)
{
    auto* command = new DeleteModifierUndoCommand(m_model, element, modifier);
    command->setText(tr("Delete Modifier"));
    m_undoStack->push(command);
}

void DialogSkin2::slotDeleteActionsModifiers(bool modifiers)
{
    // Every step of the macro reads the lists afresh; copies keep the loops off the live lists.
    m_undoStack->beginMacro(modifiers ? tr("Delete all Modifiers") : tr("Delete all Actions"));
    const QList<SkinElement*> elements = m_model->selectedElements;
    for (SkinElement* element : elements) {
        if (modifiers) {
            const QVector<SkinElementModifier*> items = element->modifiers();
            for (SkinElementModifier* modifier : items)
                m_undoStack->push(new DeleteModifierUndoCommand(m_model, element, modifier));
        } else {
            const QVector<SkinElementAction*> items = element->actions();
            for (SkinElementAction* action : items)
                m_undoStack->push(new DeleteActionUndoCommand(m_model, element, action));
        }
    }
    m_undoStack->endMacro();
}

void DialogSkin2::slotModifySkinSettings(int value, SkinProperties::CanvasProperties property)
{
    auto* command = new ModifySkinSettingsCommand(m_model, value, property);
    command->setText(tr("Modify Skin Settings"));
    m_undoStack->push(command);
    m_canvas->setCanvasSize(m_model->width(), m_model->height());
}
