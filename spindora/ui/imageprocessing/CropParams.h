// The crop, orientation and background panel. Until its controls are built it carries its signals
// and slots and the crop's enable switch.
#pragma once

#include "spindora/ui/imageprocessing/ToolPanel.h"

#include <QColor>

class CropParams : public ToolPanel {
    Q_OBJECT
public:
    CropParams(TwObjectProject* project, QWidget* parent);
    // Switches the eyedropper off without announcing it.
    void cancelEyedropper() { eyedropperActive = false; }
    bool eyedropperActive = false;

signals:
    void signalCropChanged(int dx, int dy, int dwidth, int dheight);
    void signalOrientationChanged(int orientation);
    void signalBGColorChanged(int dred, int dgreen, int dblue, bool changeTransparent);
    void signalResetCrop(int currentX, int currentY, int currentWidth, int currentHeight);
    void signalEnableCropChanged();
    void signalEyedropperMode(bool state);

public slots:
    void slotUpdateEnable() { syncEnable(); }
    // Refreshes from the configuration (nothing to show yet).
    void slotCropChanged() {}
    void slotBGColorChanged() {}
    void setSampledColor(QColor originalColor, QColor processedColor);

protected:
    void enableChanged() override { emit signalEnableCropChanged(); }
};
