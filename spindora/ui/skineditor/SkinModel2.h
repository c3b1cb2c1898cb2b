// The skin editor's document: the skin being edited together with the editor's selection. Every
// part of one editor window (canvas, tree, properties panel, commands) holds the same model and
// redraws from its one signal changed(), which follows every change of the skin or of the
// selection.
//
// Ownership: the model is the skin, so it owns every element and sound (Skin.h). The selection
// and the current, highlighted and sound pointers point into that content and own nothing; every
// operation that replaces or deletes content clears the ones that could point into it.
//
// GUI thread only.
#pragma once

#include "spindora/skin/Skin.h"

#include <QList>
#include <QObject>
#include <QString>

class SkinElement;
class SkinSound;

class SkinModel2 : public QObject, public Skin {
    Q_OBJECT
public:
    // An empty 640 x 480 skin, nothing selected.
    SkinModel2();
    ~SkinModel2() override;

    // Clears the selection and the current, highlighted and sound pointers, emits changed(), then
    // loads the file (Skin::load): 0, or Skin::ReadError with the content and file name kept.
    int load(const QString& fileName) override;

    // The root element gives no current element.
    void setCurrentElement(SkinElement* element);
    // Appends element unless it is the root or selected already (then nothing is emitted).
    void addToSelection(SkinElement* element);
    // Takes element out of the selection; the current element stays.
    void removeFromSelection(SkinElement* element);
    // No selection, no current element; the current sound stays.
    void clearSelection();
    void setHighlightedElement(SkinElement* element);

    // Whether the parent or any element above it is selected.
    bool hasSelectedAncestor(const SkinElement* element) const;
    // Whether the parent and every element above it (the root too) are shown in the editor.
    bool areAncestorsVisible(const SkinElement* element) const;
    // Whether the parent or any element above it is locked in the editor.
    bool isAncestorLocked(const SkinElement* element) const;
    // Whether no element of the tree has exactly this id.
    bool isIdFree(const QString& id) const;
    // Whether no other element of the tree has the id of element (true for null).
    bool isIdUnique(const SkinElement* element) const;

    // The selected elements in the order they were selected: never the root, never twice.
    QList<SkinElement*> selectedElements;
    // The reference element of the selection; never the root.
    SkinElement* currentElement = nullptr;
    // The element the actions table points out.
    SkinElement* highlightedElement = nullptr;
    // The sound selected in the tree.
    SkinSound* currentSound = nullptr;

signals:
    void changed();
};
