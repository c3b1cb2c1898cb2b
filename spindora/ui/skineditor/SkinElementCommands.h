// The undo commands that change the skin's element tree and geometry: move, resize, delete,
// reparent, rearrange and convert an image into a button.
//
// What every command of the skin editor follows:
// - It holds the model first and plain pointers to what it changes, with the values it needs to
//   go both ways (deltas, old indexes, the old parent).
// - Whatever it has taken out of the skin it owns while it is out, and deletes it when it is
//   deleted in that state; what is in the skin belongs to the skin.
// - redo() and undo() end with the model's changed(); the views redraw from that signal alone.
// - The first redo, run by QUndoStack::push, is the real edit: the window's slots only build
//   and push commands.
// - A command that changes an element's parent keeps the element where it is on the canvas.
// - These commands never merge (id() -1).
//
// GUI thread only.
#pragma once

#include <QUndoCommand>

class SkinElement;
class SkinElementButton;
class SkinElementImage;
class SkinElementResizable;
class SkinModel2;

// Moves an element by (dx, dy) canvas pixels, without snapping. The deltas are relative, so the
// command stays right when a parent moved before it in the same macro.
class MoveElementUndoCommand : public QUndoCommand {
public:
    MoveElementUndoCommand(SkinModel2* model, SkinElement* element, int dx, int dy,
                           QUndoCommand* parentCommand = nullptr);
    void redo() override;
    void undo() override;

private:
    void moveBy(int dx, int dy);

    SkinModel2* m_model;
    SkinElement* m_element;
    int m_dx;
    int m_dy;
};

// Changes the size of a box by (dw, dh), to at least 10 x 10; undo gives back the size it had
// when the command was built.
class ResizeElementUndoCommand : public QUndoCommand {
public:
    ResizeElementUndoCommand(SkinModel2* model, SkinElementResizable* element, int dw, int dh,
                             QUndoCommand* parentCommand = nullptr);
    void redo() override;
    void undo() override;

private:
    SkinModel2* m_model;
    SkinElementResizable* m_element;
    int m_dw;
    int m_dh;
    int m_oldWidth;
    int m_oldHeight;
};

// Takes an element with its subtree out of its parent; undo puts it back at the index it had, so
// that undoing gives back the skin exactly. Elements that leave the tree leave the selection too.
class DeleteElementUndoCommand : public QUndoCommand {
public:
    DeleteElementUndoCommand(SkinModel2* model, SkinElement* element, QUndoCommand* parentCommand = nullptr);
    ~DeleteElementUndoCommand() override;
    void redo() override;
    void undo() override;

private:
    SkinModel2* m_model;
    SkinElement* m_element;
    SkinElement* m_parent;
    int m_index = -1;
    bool m_owned = false;
};

// Makes an element the last child of another parent; undo puts it back at its old index.
class ReparentElementUndoCommand : public QUndoCommand {
public:
    ReparentElementUndoCommand(SkinModel2* model, SkinElement* element, SkinElement* newParent,
                               QUndoCommand* parentCommand = nullptr);
    void redo() override;
    void undo() override;

private:
    SkinModel2* m_model;
    SkinElement* m_element;
    SkinElement* m_newParent;
    SkinElement* m_oldParent;
    int m_oldIndex;
};

// Moves an element within its parent's children to the requested index, which counts the element
// in its old place (so asking for the index after it puts it one above its old neighbour).
class RearrangeElementUndoCommand : public QUndoCommand {
public:
    RearrangeElementUndoCommand(SkinModel2* model, SkinElement* element, int requestedIndex,
                                QUndoCommand* parentCommand = nullptr);
    void redo() override;
    void undo() override;

private:
    SkinModel2* m_model;
    SkinElement* m_element;
    SkinElement* m_parent;
    int m_requestedIndex;
    int m_oldIndex;
    int m_appliedIndex;
};

// Replaces an image element by a button with the same image, fields, children, actions and
// modifiers and no over or pressed picture, at the same place in the tree, in the selection and
// as the current element. The element out of the tree (the button before redo and after undo,
// the image in between) belongs to the command; the children, actions and modifiers always move
// over to the element in the tree, so nothing is ever shared between the two.
class ConvertToButtonUndoCommand : public QUndoCommand {
public:
    ConvertToButtonUndoCommand(SkinModel2* model, SkinElementImage* image, QUndoCommand* parentCommand = nullptr);
    ~ConvertToButtonUndoCommand() override;
    void redo() override;
    void undo() override;

    SkinElementButton* button() const { return m_button; }

private:
    // Puts in in the place of out, with out's contents.
    void exchange(SkinElement* out, SkinElement* in);

    SkinModel2* m_model;
    SkinElement* m_parent;
    SkinElementImage* m_image;
    SkinElementButton* m_button;
    bool m_buttonOut = true;
};
