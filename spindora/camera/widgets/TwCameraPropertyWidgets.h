// The parts of a camera setting that need Qt Widgets: filling a combo box and setting up a slider
// from the allowed values. Kept apart from TwCameraProperty so the camera model stays headless.
#pragma once

class QAbstractSlider;
class QComboBox;
class TwCameraProperty;

// Refills the box from the allowed values (text and value as item data) and selects the current
// value; the camera's updating flag is set meanwhile, so the refill sends nothing to the camera.
void fillComboBox(TwCameraProperty* property, QComboBox* box);
// Range 0 to the count of allowed values minus 1, positioned at the current value when it is one.
void setupSlider(TwCameraProperty* property, QAbstractSlider* slider);
