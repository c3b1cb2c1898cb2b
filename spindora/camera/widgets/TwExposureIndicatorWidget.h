// The exposure scale of the capture window: -2 to +2 exposure values in thirds, with a marker
// (a triangle pointing up at the value, left or right with a dotted line towards the centre
// when the value is under or over, at the scale's end when it lies beyond). Fixed 140 x 25
// pixels. GUI thread only.
#pragma once

#include <QWidget>

class TwExposureIndicatorWidget : public QWidget {
    Q_OBJECT
public:
    explicit TwExposureIndicatorWidget(QWidget* parent = nullptr);

    float exposureValue() const { return m_exposureValue; }
    // Shown at the next paint.
    void setExposureValue(float value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_exposureValue = 0;
};
