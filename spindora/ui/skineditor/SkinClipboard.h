// The skin editor's clipboard form and the command that puts a ready-made element into the skin.
//
// The clipboard holds plain text: an XML document (indent 2) whose document element is "skin"
// (elements with their subtrees, actions and modifiers, pictures as Base64 text, written by the
// skin's element writer; "x" and "y" hold each element's absolute canvas position), "actions" or
// "modifiers". Every paste reads the clipboard anew, so text from another editor window or
// another program pastes the same way; documents are read with the skin reader's limits.
//
// GUI thread only.
#pragma once

#include <QString>
#include <QUndoCommand>
#include <QVector>

class QDomDocument;
class SkinElement;
class SkinElementAction;
class SkinElementModifier;
class SkinModel2;

namespace SkinClipboard {

// The clipboard text of elements: each of them with its subtree, at its absolute position.
QString elementsText(const QVector<SkinElement*>& elements);
// The elements a "skin" document describes, built as children of parent (at their stored
// absolute positions, no snapping) and taken out of its child list again, in document order.
// *nodeCount: every child node of the document element, element or not.
QVector<SkinElement*> elementsFromDocument(const QDomDocument& document, SkinElement* parent, int* nodeCount);

QString actionsText(const QVector<SkinElementAction*>& actions);
QString modifiersText(const QVector<SkinElementModifier*>& modifiers);
// The actions (modifiers) of an "actions" ("modifiers") document, owned by the caller, their
// owner set to owner.
QVector<SkinElementAction*> actionsFromDocument(const QDomDocument& document, SkinElement* owner, int* nodeCount);
QVector<SkinElementModifier*> modifiersFromDocument(const QDomDocument& document, SkinElement* owner,
                                                    int* nodeCount);

// Parses clipboard text with the skin reader's limits; false for anything that is no document.
bool parse(const QString& text, QDomDocument* document);

} // namespace SkinClipboard

// Makes an element that is in no parent's child list the last child of parent (the root when
// null) and adds it to the selection, current when nothing is. Undo takes it out of both; while
// out the command owns it.
class PasteElementUndoCommand : public QUndoCommand {
public:
    PasteElementUndoCommand(SkinModel2* model, SkinElement* element, SkinElement* parent,
                            QUndoCommand* parentCommand = nullptr);
    ~PasteElementUndoCommand() override;
    void redo() override;
    void undo() override;

    SkinElement* element() const { return m_element; }

private:
    SkinModel2* m_model;
    SkinElement* m_element;
    SkinElement* m_parent;
    bool ownsElement = false;
};
