// The undo command behind every property edit of elements: one property copied from a template
// element to each target. The properties panel makes a fresh template per edit; the canvas's
// in-place text editor, drops and paste build the same command for a single element.
//
// Consecutive edits of the same property of the same targets merge into one undo step (typing,
// dragging a spin box), except pictures, SVG and SWF data, which never merge. A text edit that merges
// back to the text every target had before leaves the history (QUndoCommand::setObsolete). The command keeps a
// shallow copy (snapshot) of each target from its last redo; undo writes every field of the
// snapshot back. A snapshot shares its child, action and modifier lists with its target, so it
// gives them up (releaseContents) before it is deleted: deleting it never touches live content.
// The tree links are not written back: commands above this one have been undone first, so they
// are as they were. Editor-only flags (lock, shown on the canvas, branch open) are outside the
// undo history and stay as the user last set them.
//
// Ownership: the command owns its template and snapshots; the targets belong to the skin.
// GUI thread only.
#pragma once

#include "spindora/ui/skineditor/SkinProperties.h"

#include <QList>
#include <QUndoCommand>

class SkinElement;
class SkinModel2;

class ModifyElementsUndoCommand : public QUndoCommand {
public:
    // Targets: singleTarget when given, else the model's selection as it is now. Takes ownership
    // of templateElement.
    ModifyElementsUndoCommand(SkinModel2* model, SkinElement* templateElement,
                              SkinProperties::PropertiesElements property, SkinElement* singleTarget = nullptr,
                              QUndoCommand* parent = nullptr);
    ~ModifyElementsUndoCommand() override;
    ModifyElementsUndoCommand(const ModifyElementsUndoCommand&) = delete;
    ModifyElementsUndoCommand& operator=(const ModifyElementsUndoCommand&) = delete;

    void redo() override;
    void undo() override;
    // The property value: QUndoStack offers a merge only between commands of equal id.
    int id() const override { return m_property; }
    // Takes the other command's value when it edits the same property of the same targets and is
    // a command of this class (other commands share the small ids).
    bool mergeWith(const QUndoCommand* other) override;

    const QList<SkinElement*>& targets() const { return m_targets; }
    const SkinElement* templateElement() const { return m_template; }

    // Copies property from source to destination where both are of the kind the property
    // belongs to; anything else is left unchanged. Answers whether it copied.
    static bool applyProperty(SkinElement* destination, const SkinElement* source, int property);
    // A shallow copy of element, made by the copy constructor of its kind: it shares element's
    // child, action and modifier lists (release them before deleting it).
    static SkinElement* shallowCopy(const SkinElement* element);
    // Writes every field of snapshot (of the same kind) back into element; tree links and
    // editor-only flags stay.
    static void restoreFields(SkinElement* element, const SkinElement* snapshot);

private:
    void deleteSnapshots();

    SkinModel2* m_model;
    QList<SkinElement*> m_snapshots;
    QList<SkinElement*> m_targets;
    SkinElement* m_template;
    int m_property;
};
