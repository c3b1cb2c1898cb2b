// The offsets and dewobble panel: the crop position, the individual offset of the current cell,
// the dewobble anchor, major and minor offsets and the row offset of the current row and state,
// and the opacity of the helper pictures. Every edit leaves as the difference against the stored
// value (read from the configuration when the field changes, the crop position from a cache that
// the refresh fills); a value equal to the stored one and every refresh emit nothing. Only the
// transform's "enable" is written here; the window turns the differences into undo steps and
// calls the refresh slots.
//
// Edit modes: five exclusive edit buttons (crop, individual, dewobble major, minor, row), exactly
// one checked, announce the mode they switch to before the one they leave; a field taking the
// keyboard focus switches to its mode as if its button had been checked. The "Row Offset" group
// exists only in a project of more than one row, decided when the panel is made, as the anchor
// field's range is from the columns then.
#pragma once

#include "spindora/ui/imageprocessing/DewobbleType.h"
#include "spindora/ui/imageprocessing/ToolPanel.h"

#include <QSpinBox>

class QGroupBox;
class QPushButton;
class QSlider;
class RtvConfigObjectTransform;
class RtvConfigObjectTransformDewobble;
class RtvConfigObjectTransformIndividual;

// A spin box that says when it takes the keyboard focus.
class FocusSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

signals:
    void focusIn();

protected:
    void focusInEvent(QFocusEvent* event) override;
};

class TransformParams : public ToolPanel {
    Q_OBJECT
public:
    TransformParams(TwObjectProject* project, QWidget* parent);
    // The offsets of the current cell, for the window after it set currentRow, currentColumn and
    // currentState.
    void updateValues();

    // The edit modes, one set at a time (mirroring the edit buttons); the window reads them.
    bool cropEditMode = true;
    bool indTransEditMode = false;
    bool dewobbleMajorEditMode = false;
    bool dewobbleMinorEditMode = false;
    bool dewobbleRowEditMode = false;
    // Set by the window while this panel is its current tool.
    bool isActiveTool = false;
    // The cell whose offsets the panel shows; set by the window.
    int currentRow = 0;
    int currentColumn = 0;
    int currentState = 0;

    QGroupBox* cropGroup = nullptr;
    FocusSpinBox* cropX = nullptr;
    FocusSpinBox* cropY = nullptr;
    QPushButton* cropEdit = nullptr;
    QGroupBox* individualGroup = nullptr;
    FocusSpinBox* indX = nullptr;
    FocusSpinBox* indY = nullptr;
    QPushButton* indEdit = nullptr;
    QGroupBox* dewobbleGroup = nullptr;
    FocusSpinBox* anchorImage = nullptr;
    FocusSpinBox* majorX = nullptr;
    FocusSpinBox* majorY = nullptr;
    QPushButton* majorEdit = nullptr;
    FocusSpinBox* minorX = nullptr;
    FocusSpinBox* minorY = nullptr;
    QPushButton* minorEdit = nullptr;
    // Null in a project of one row.
    QGroupBox* rowGroup = nullptr;
    FocusSpinBox* rowX = nullptr;
    FocusSpinBox* rowY = nullptr;
    QPushButton* rowEdit = nullptr;
    QGroupBox* displayGroup = nullptr;
    QSlider* helperAlphaSlider = nullptr;
    QSpinBox* helperAlphaSpin = nullptr;

signals:
    void signalCropChanged(int dx, int dy, int dwidth, int dheight);
    void signalDewobbleAnchorImageChanged(int row, int state, int dimage);
    void signalDewobbleTransformChanged(int row, int state, int dMajorX, int dMajorY, int dMinorX, int dMinorY,
                                        int dRowX, int dRowY);
    void signalIndTransChanged(int dx, int dy, int row, int column, int state);
    void signalEnableTransformChanged();
    void signalToggleIndividualTransformMode(bool);
    void signalToggleDewobbleMode(bool, DewobbleType);
    void signalToggleCropTransformMode(bool);
    void signalHelperAlphaChanged(int);

public slots:
    // The switch brought in line with the node; a change runs as if the user had made it.
    void slotUpdateEnable();
    // Dewobble major mode, and the anchor field gets the keyboard focus.
    void slotFocusDewobbleAnchorImage();
    // Refresh from the configuration (after the window's command, an undo or a redo).
    void slotCropChanged();
    void slotDewobbleTransformChanged();
    void slotIndTransChanged();

protected:
    void enableChanged() override;

private:
    enum Mode { Crop = 0, Individual = 1, Major = 2, Minor = 3, Row = 4 };
    // The dewobble keys of the fields, in the order of the dewobble signal's deltas.
    enum DewobbleField { MajorX = 0, MajorY, MinorX, MinorY, RowX, RowY };

    RtvConfigObjectTransform* transformNode() const;
    RtvConfigObjectTransformIndividual* individualNode() const;
    RtvConfigObjectTransformDewobble* dewobbleNode() const;
    int storedDewobble(DewobbleField field) const;

    QPushButton* editButton(Mode mode) const;
    bool& modeFlag(Mode mode);
    // Announces mode on or off as its button changes, and keeps one button checked.
    void editToggled(Mode mode, bool checked);
    // The field of mode took the focus: switch to the mode as its button would.
    void fieldFocused(Mode mode, FocusSpinBox* field);
    // Checks mode's button and unchecks the others, their handlers announcing what they leave.
    void checkOnly(Mode mode, bool blockOwnSignals);
    void dewobbleFieldChanged(DewobbleField field, int value);
    void applyEnable(bool enabled);
    void showDewobble();

    int m_cropLeft = 0;
    int m_cropTop = 0;
    // Set while the panel itself checks and unchecks its edit buttons.
    bool m_settingButtons = false;
};
