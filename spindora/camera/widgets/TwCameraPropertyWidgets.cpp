/*
 * Turns a property's allowed values into combo box entries or slider positions; in both, the
 * position in allowedValues serves as the index.
 */
#include "spindora/camera/widgets/TwCameraPropertyWidgets.h"

#include "spindora/camera/TwCameraControl.h"
#include "spindora/camera/TwCameraProperty.h"

#include <QAbstractSlider>
#include <QComboBox>

void fillComboBox(TwCameraProperty* property, QComboBox* box)
{
    // clear(), the first addItem and setCurrentIndex can each emit currentIndexChanged, so the
    // flag spans all three. Its former state is restored, not simply false, because a refill may
    // happen inside a larger update.
    TwCameraControl* camera = property->camera;
    const bool wasUpdating = camera ? camera->updating : false;
    if (camera)
        camera->updating = true;
    box->setUpdatesEnabled(false);
    box->clear();
    for (const QVariant& value : property->allowedValues)
        box->addItem(QIcon(), property->valueText(value), value);
    const int index = property->currentIndex();
    if (index != -1)
        box->setCurrentIndex(index);
    box->setUpdatesEnabled(true);
    if (camera)
        camera->updating = wasUpdating;
}

void setupSlider(TwCameraProperty* property, QAbstractSlider* slider)
{
    // An empty list gives the upper limit -1, which QAbstractSlider raises to the lower limit 0.
    slider->setRange(0, property->allowedValues.size() - 1);
    const int index = property->currentIndex();
    if (index != -1)
        slider->setValue(index);
}
