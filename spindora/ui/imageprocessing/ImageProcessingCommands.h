// The undo commands of the image-processing window, one class per kind of edit. Each command
// reaches its configuration node through the project at every redo() and undo() (never keeping a
// node pointer between calls, except the node a created mask polygon got), applies its change by
// read-modify-write, emits nothing and touches no widget: the window names it, pushes it (which
// runs redo() at once) and refreshes its view and panels afterwards. None of them merges.
//
// Most commands store differences. Mask-polygon commands store whole records;
// ModifyMaskBordersUndoCommand and OrientationUndoCommand store new absolute values and capture
// the old ones in redo(). The history is linear (the stack undoes and redoes in order), so a
// command always finds what its own last application left. Keys that a redo() had to add to a node
// are taken away again by its undo(), and the levels command restores the neutral colour's text,
// so that undoing back to the start gives the project's document text unchanged.
//
// User-interface thread only; the project outlives the commands (the window's stack).
#pragma once

#include "spindora/project/TwMaskPoly.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUndoCommand>

class DialogImageProcessing;
class RtvConfigObjectMaskPoly;
class TwConfigNode;
class TwObjectProject;

// The keys of one node that a redo() created; undo() removes them again.
class AddedKeys {
public:
    // Forgets the previous redo and notes which of keys node lacks.
    void note(const TwConfigNode* node, std::initializer_list<const char*> keys);
    // Removes the noted keys from node.
    void drop(TwConfigNode* node) const;

private:
    QSet<QByteArray> m_keys;
};

class CropUndoCommand : public QUndoCommand {
public:
    CropUndoCommand(TwObjectProject* project, int dx, int dy, int dwidth, int dheight);
    void undo() override;
    void redo() override;

private:
    void apply(int sign);
    TwObjectProject* m_project;
    int m_dx, m_dy, m_dwidth, m_dheight;
    AddedKeys m_added;
};

// Turns the picture to an absolute orientation (degrees, a multiple of 90). The crop turns with
// it by quarter turns against the uncropped size, the cells' cached sizes swap on a quarter turn,
// and the window (when given) reloads the shown picture. Masks, offsets and colours stay.
class OrientationUndoCommand : public QUndoCommand {
public:
    OrientationUndoCommand(TwObjectProject* project, DialogImageProcessing* window, int orientation);
    void undo() override;
    void redo() override;

    // Turns the crop rectangle (x, y, w, h) of a W x H picture by angle degrees (a multiple of
    // 90; positive clockwise) in quarter turns; W and H end as the size after the turn.
    static void rotateCrop(int& x, int& y, int& w, int& h, int& W, int& H, int angle);

private:
    void turn(int from, int to);
    TwObjectProject* m_project;
    DialogImageProcessing* m_window;
    int m_orientation;
    int m_previous = 0;
    AddedKeys m_added;
};

class BGColorUndoCommand : public QUndoCommand {
public:
    BGColorUndoCommand(TwObjectProject* project, int dred, int dgreen, int dblue, bool changeTransparent);
    void undo() override;
    void redo() override;

private:
    void apply(int sign);
    TwObjectProject* m_project;
    int m_dred, m_dgreen, m_dblue;
    bool m_changeTransparent;
    AddedKeys m_added;
};

// Black point, gamma, white point, and temperature and tint in slider units (exponent x 200); the
// neutral colour always lands on the sliders' 1/200 grid.
class LevelsUndoCommand : public QUndoCommand {
public:
    LevelsUndoCommand(TwObjectProject* project, int dblack, float dgamma, int dwhite, int dtemp, int dtint);
    void undo() override;
    void redo() override;

    // x rounded half away from zero.
    static int roundSlider(double x);

private:
    void apply(int sign);
    TwObjectProject* m_project;
    int m_dblack;
    float m_dgamma;
    int m_dwhite, m_dtemp, m_dtint;
    AddedKeys m_added;
    // The neutral colour's texts before and after the last redo: an undo that finds the redo's
    // texts puts the earlier ones back (a colour off the grid returns exactly).
    QStringList m_neutralBefore;
    QStringList m_neutralAfter;
};

class SharpenUndoCommand : public QUndoCommand {
public:
    SharpenUndoCommand(TwObjectProject* project, double damount, double dthreshold, double dradius);
    void undo() override;
    void redo() override;

private:
    void apply(int sign);
    TwObjectProject* m_project;
    double m_damount, m_dthreshold, m_dradius;
    AddedKeys m_added;
};

class MaskParamsUndoCommand : public QUndoCommand {
public:
    MaskParamsUndoCommand(TwObjectProject* project, int dred, int dgreen, int dblue, int dfeather);
    void undo() override;
    void redo() override;

private:
    void apply(int sign);
    TwObjectProject* m_project;
    int m_dred, m_dgreen, m_dblue, m_dfeather;
    AddedKeys m_added;
};

// Every redo() creates a fresh node for its own copy of the record (reuse flags as the record has
// them); undo() removes it again when it is still in the masks node.
class CreateMaskPolyUndoCommand : public QUndoCommand {
public:
    CreateMaskPolyUndoCommand(TwObjectProject* project, const TwMaskPoly* maskPoly, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    TwObjectProject* m_project;
    TwMaskPoly m_maskPoly;
    RtvConfigObjectMaskPoly* m_node = nullptr;
};

class DeleteMaskPolyUndoCommand : public QUndoCommand {
public:
    DeleteMaskPolyUndoCommand(TwObjectProject* project, const TwMaskPoly* maskPoly, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    TwObjectProject* m_project;
    TwMaskPoly m_maskPoly;
    bool m_removed = false;
};

// Build it before anything writes the change: the old record is read from the node with the
// record's id when the command is made.
class ModifyMaskPolyUndoCommand : public QUndoCommand {
public:
    ModifyMaskPolyUndoCommand(TwObjectProject* project, const TwMaskPoly* maskPoly, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    TwObjectProject* m_project;
    TwMaskPoly m_old;
    TwMaskPoly m_new;
    bool m_found = false;
};

class ModifyMaskBordersUndoCommand : public QUndoCommand {
public:
    ModifyMaskBordersUndoCommand(TwObjectProject* project, bool top, bool bottom, bool left, bool right);
    void undo() override;
    void redo() override;

private:
    TwObjectProject* m_project;
    bool m_new[4];
    bool m_old[4] = {false, false, false, false};
    AddedKeys m_added;
};

// The offset of one cell; a cell whose offset returns to (0, 0) loses its node.
class IndTransUndoCommand : public QUndoCommand {
public:
    IndTransUndoCommand(TwObjectProject* project, int dx, int dy, int row, int column, int state);
    void undo() override;
    void redo() override;

private:
    void apply(int sign);
    TwObjectProject* m_project;
    int m_dx, m_dy, m_row, m_column, m_state;
    AddedKeys m_added;
};

// The dewobble commands drop the node of (row, state) when it would hold only defaults.
class SetDewobbleAnchorImageUndoCommand : public QUndoCommand {
public:
    SetDewobbleAnchorImageUndoCommand(TwObjectProject* project, int row, int state, int dimage);
    void undo() override;
    void redo() override;

private:
    void apply(int sign);
    TwObjectProject* m_project;
    int m_row, m_state, m_dimage;
    AddedKeys m_added;
};

class DewobbleUndoCommand : public QUndoCommand {
public:
    DewobbleUndoCommand(TwObjectProject* project, int row, int state, int dMajorX, int dMajorY, int dMinorX,
                        int dMinorY, int dRowX, int dRowY);
    void undo() override;
    void redo() override;

private:
    void apply(int sign);
    TwObjectProject* m_project;
    int m_row, m_state;
    int m_d[6];
    AddedKeys m_added;
};
