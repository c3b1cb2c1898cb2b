// The skin editor's slots for the canvas's edits: property edits as one merging command, and
// the elements the drawing tools create or import.
#include "spindora/ui/skineditor/DialogSkin2.h"

#include "spindora/skin/SkinElement.h"
#include "spindora/ui/skineditor/ModifyElementsUndoCommand.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QUndoStack>

void DialogSkin2::slotModifySelectedElements(SkinElement* modifiedElement,
                                             SkinProperties::PropertiesElements modifiedProperty)
{
    auto* command = new ModifyElementsUndoCommand(m_model, modifiedElement, modifiedProperty);
    if (m_model->selectedElements.size() == 1)
        command->setText(tr("Modify Element \"%1\"").arg(m_model->selectedElements.first()->id()));
    else
        command->setText(tr("Modify Elements"));
    m_undoStack->push(command);
}
