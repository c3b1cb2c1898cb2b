// The sharpen panel. Until its controls are built it carries its signals and slots and the
// sharpening's enable switch.
#pragma once

#include "spindora/ui/imageprocessing/ToolPanel.h"

class SharpenParams : public ToolPanel {
    Q_OBJECT
public:
    SharpenParams(TwObjectProject* project, QWidget* parent);

signals:
    void signalSharpenAmountChanged(double damount);
    void signalSharpenThresholdChanged(double dthreshold);
    void signalSharpenRadiusChanged(double dradius);
    void signalSharpenValuesChanged(double damount, double dthreshold, double dradius);
    void signalEnableSharpenChanged();

public slots:
    void slotUpdateEnable() { syncEnable(); }
    // Refresh from the configuration (nothing to show yet).
    void slotSharpenAmountChanged() {}
    void slotSharpenThresholdChanged() {}
    void slotSharpenRadiusChanged() {}

protected:
    void enableChanged() override { emit signalEnableSharpenChanged(); }
};
