// The mask panel. Until its controls are built it carries its signals and slots, the masks'
// enable switch and the polygon the view selected.
#pragma once

#include "spindora/ui/imageprocessing/ToolPanel.h"

#include <QColor>

struct TwMaskPoly;

class MaskParams : public ToolPanel {
    Q_OBJECT
public:
    MaskParams(TwObjectProject* project, QWidget* parent);
    void cancelEyedropper() { eyedropperActive = false; }
    TwMaskPoly* selectedPolygon() const { return m_selected; }
    bool eyedropperActive = false;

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
    void slotUpdateEnable() { syncEnable(); }
    // Refreshes from the configuration (nothing to show yet).
    void updateParams() {}
    void slotMaskPolySelected(TwMaskPoly* maskPoly) { m_selected = maskPoly; }
    void setSampledColor(QColor originalColor, QColor processedColor);

protected:
    void enableChanged() override { emit signalEnableMasksChanged(); }

private:
    TwMaskPoly* m_selected = nullptr;
};
