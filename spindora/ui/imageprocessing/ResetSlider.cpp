#include "spindora/ui/imageprocessing/ResetSlider.h"

#include <QMouseEvent>

void ResetSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int span = maximum() - minimum();
    if (span <= 0)
        return;
    const int handle = int(float(value() - minimum()) * (float(width() - 16) / float(span)));
    if (handle < event->x() && event->x() < handle + 16 && event->y() > height() / 2)
        setValue(0);
}
