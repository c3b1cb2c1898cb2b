// The crop, orientation and background panel: shows the crop node's rectangle, rotation and
// background and turns the user's changes into requests (deltas against the values last read,
// the new orientation, a reset, the eyedropper mode). Nothing is emitted for an unchanged value,
// so a refresh from the configuration never becomes an undo step. Only "enable" is written here.
#pragma once

#include "spindora/ui/imageprocessing/ToolPanel.h"

#include <QColor>
#include <QRect>

class QComboBox;
class QPushButton;
class QSpinBox;
class TwColorButton;

class CropParams : public ToolPanel {
    Q_OBJECT
public:
    CropParams(TwObjectProject* project, QWidget* parent);
    // Another tool took over: the eyedropper ends without announcing it.
    void cancelEyedropper() { setEyedropperMode(false); }

    QSpinBox* xSpin = nullptr;
    QSpinBox* ySpin = nullptr;
    QSpinBox* widthSpin = nullptr;
    QSpinBox* heightSpin = nullptr;
    QComboBox* orientationCombo = nullptr;
    TwColorButton* colorButton = nullptr;
    QCheckBox* transparentBox = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* eyedropperButton = nullptr;
    // The crop and background as last read from the node.
    QRect cropRect;
    QColor bgColor;
    bool eyedropperMode = false;

signals:
    void signalCropChanged(int dx, int dy, int dwidth, int dheight);
    void signalOrientationChanged(int orientation);
    void signalResetCrop(int currentX, int currentY, int currentWidth, int currentHeight);
    void signalEnableCropChanged();
    void signalBGColorChanged(int dred, int dgreen, int dblue, bool changeTransparent);
    void signalEyedropperMode(bool state);

public slots:
    void slotCropChanged();
    void slotBGColorChanged();
    void slotUpdateEnable();
    void setEyedropperMode(bool state);
    void setSampledColor(QColor originalColor, QColor processedColor);

private slots:
    void slotCropXChanged();
    void slotCropYChanged();
    void slotCropWidthChanged();
    void slotCropHeightChanged();
    void slotOrientationChanged(int index);
    void slotResetCrop();
    void slotColorSwatchClicked(QColor color);
    void slotBGTransparentChanged(int state);
    void slotEyedropperToggled(bool state);

protected:
    void enableChanged() override;

private:
    // The crop and background controls follow "enable" (the orientation stays usable).
    void applyEnable(bool enable);
    void emitColorDelta(const QColor& color);
};
