// A horizontal slider that goes back to 0 on a double click on the lower half of its handle (the
// handle picture hangs below the groove); other double clicks do nothing.
#pragma once

#include <QSlider>

class ResetSlider : public QSlider {
    Q_OBJECT
public:
    using QSlider::QSlider;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
