// The sharpen panel: amount, radius and threshold of the unsharp mask, each as a slider in tenths
// and a spin box that follow each other. Every edit leaves as the difference against the stored
// value; a value equal to the stored one and a refresh from the configuration emit nothing. Only
// "enable" is written here.
#pragma once

#include "spindora/ui/imageprocessing/ToolPanel.h"

class QDoubleSpinBox;
class QPushButton;
class QSlider;

class SharpenParams : public ToolPanel {
    Q_OBJECT
public:
    SharpenParams(TwObjectProject* project, QWidget* parent);

    // Slider position of a value: tenths, rounded half away from zero.
    static int sliderPosition(double value);

    QPushButton* resetButton = nullptr;
    QSlider* amountSlider = nullptr;
    QDoubleSpinBox* amountSpin = nullptr;
    QSlider* radiusSlider = nullptr;
    QDoubleSpinBox* radiusSpin = nullptr;
    QSlider* thresholdSlider = nullptr;
    QDoubleSpinBox* thresholdSpin = nullptr;

signals:
    void signalSharpenAmountChanged(double damount);
    void signalSharpenThresholdChanged(double dthreshold);
    void signalSharpenRadiusChanged(double dradius);
    void signalSharpenValuesChanged(double damount, double dthreshold, double dradius);
    void signalEnableSharpenChanged();

public slots:
    void slotUpdateEnable();
    // Show the stored value again (after the window's command or an undo).
    void slotSharpenAmountChanged();
    void slotSharpenThresholdChanged();
    void slotSharpenRadiusChanged();

private slots:
    void slotAmountChangeSlider(double value);
    void slotThresholdChangeSlider(double value);
    void slotRadiusChangeSlider(double value);
    void slotAmountChangeSpinBox(int position);
    void slotThresholdChangeSpinBox(int position);
    void slotRadiusChangeSpinBox(int position);
    void slotResetSharpen();

protected:
    void enableChanged() override;

private:
    enum Value { Amount = 0, Radius = 1, Threshold = 2 };
    double stored(Value value) const;
    void applyEnable(bool enable);
    void showStored(Value value);
    // A spin box's new value: the slider follows, the difference leaves.
    void spinChanged(Value value, double x);
    void sliderChanged(Value value, int position);
    QSlider* slider(Value value) const;
    QDoubleSpinBox* spin(Value value) const;
};
