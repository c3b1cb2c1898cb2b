// The offsets and dewobble panel. Until its controls are built it carries its signals and slots,
// the transform's enable switch, its edit modes and the cell the window shows.
#pragma once

#include "spindora/ui/imageprocessing/DewobbleType.h"
#include "spindora/ui/imageprocessing/ToolPanel.h"

class TransformParams : public ToolPanel {
    Q_OBJECT
public:
    TransformParams(TwObjectProject* project, QWidget* parent);
    // Reads the values of the current cell (nothing to show yet).
    void updateValues() {}

    // The edit modes exclude each other.
    bool cropEditMode = false;
    bool indTransEditMode = false;
    bool dewobbleMajorEditMode = false;
    bool dewobbleMinorEditMode = false;
    bool dewobbleRowEditMode = false;
    bool isActiveTool = false;
    int currentRow = 0;
    int currentColumn = 0;
    int currentState = 0;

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
    void slotUpdateEnable() { syncEnable(); }
    void slotFocusDewobbleAnchorImage() {}
    // Refresh from the configuration (nothing to show yet).
    void slotCropChanged() {}
    void slotDewobbleTransformChanged() {}
    void slotIndTransChanged() {}

protected:
    void enableChanged() override { emit signalEnableTransformChanged(); }
};
