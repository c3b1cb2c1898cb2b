// The levels and white-balance panel. Until its controls are built it carries its signals and
// slots, the levels' enable switch and the picture its histogram shows.
#pragma once

#include "spindora/ui/imageprocessing/ToolPanel.h"

#include <QColor>

class TwImage;

class LevelsParams : public ToolPanel {
    Q_OBJECT
public:
    LevelsParams(TwObjectProject* project, QWidget* parent);
    void cancelEyedropper() { eyedropperActive = false; }
    // The picture of the histogram (borrowed from the window).
    void setHistogramImage(TwImage* image) { m_histogramImage = image; }
    TwImage* histogramImage() const { return m_histogramImage; }
    bool eyedropperActive = false;

signals:
    void signalLevelsChanged(int dblack, float dgamma, int dwhite, int dtemp, int dtint);
    void signalEnableLevelsChanged();
    void signalEyedropperMode(bool state);

public slots:
    void slotUpdateEnable() { syncEnable(); }
    // Refreshes from the configuration (nothing to show yet).
    void slotLevelsChanged() {}
    void setSampledColor(QColor originalColor, QColor processedColor);

protected:
    void enableChanged() override { emit signalEnableLevelsChanged(); }

private:
    TwImage* m_histogramImage = nullptr;
};
