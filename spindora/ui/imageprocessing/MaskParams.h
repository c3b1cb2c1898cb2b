// The mask panel: feather, colour and border masks shared by all masks of the project, and the
// reuse flags of the polygon the view selected (the active polygon, kept as the panel's own copy)
// with the commands that copy it over the columns, rows or states. Changes leave as differences
// or new records; equal values and refreshes emit nothing. Only "enable" is written here.
#pragma once

#include "spindora/project/TwMaskPoly.h"
#include "spindora/ui/imageprocessing/ToolPanel.h"

#include <QColor>

class QGroupBox;
class QPushButton;
class QSpinBox;
class TwColorButton;

class MaskParams : public ToolPanel {
    Q_OBJECT
public:
    MaskParams(TwObjectProject* project, QWidget* parent);
    // Another tool took over: the eyedropper ends without announcing it.
    void cancelEyedropper() { setEyedropperMode(false); }
    void setEyedropperMode(bool state);
    // The active polygon, or null when none is.
    TwMaskPoly* selectedPolygon() { return m_active.id.isEmpty() ? nullptr : &m_active; }
    // Shows the stored values again and drops an active polygon whose node is gone.
    void updateParams();

    QSpinBox* featherSpin = nullptr;
    TwColorButton* colorButton = nullptr;
    QPushButton* eyedropperButton = nullptr;
    QGroupBox* borderGroup = nullptr;
    QCheckBox* borderBoxes[4] = {}; // top, bottom, left, right
    QGroupBox* polygonGroup = nullptr;
    // Columns, rows, states; the row and state lines exist only for a grid with more than one.
    QCheckBox* reuseBoxes[3] = {};
    QPushButton* copyButtons[3] = {};
    QColor maskColor;
    bool eyedropperMode = false;

signals:
    void signalModifyMaskPoly(TwMaskPoly* maskPoly);
    void signalEnableMasksChanged();
    void signalMaskParamsChanged(int dred, int dgreen, int dblue, int dfeather);
    void signalMaskBordersChanged(bool top, bool bottom, bool left, bool right);
    void signalCopyMaskColumn(TwMaskPoly* maskPoly);
    void signalCopyMaskRow(TwMaskPoly* maskPoly);
    void signalCopyMaskState(TwMaskPoly* maskPoly);
    void signalEyedropperMode(bool state);

public slots:
    void slotUpdateEnable();
    void slotMaskPolySelected(TwMaskPoly* maskPoly);
    void setSampledColor(QColor originalColor, QColor processedColor);

private slots:
    void slotFeatherChanged();
    void slotParamsChanged();
    void slotMaskBordersChanged();
    void slotEyedropperToggled(bool state);
    void slotColorSwatchClicked(QColor color);
    void slotCopyMaskRow();
    void slotCopyMaskColumn();
    void slotCopyMaskState();

protected:
    void enableChanged() override;

private:
    void applyEnable(bool enable);
    // Checks the reuse boxes from the active polygon's node (unchecked without one), silently.
    void showReuse();
    void emitColorDelta(const QColor& color);
    bool askCopy(const QString& text);

    TwMaskPoly m_active;
};
