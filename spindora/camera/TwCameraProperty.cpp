/*
 * Gives a camera setting its defaults and shared helpers: unless a driver's subclass overrides the
 * virtual methods, the setting reads as 0, refuses writes and offers no choices. A subclass
 * supplies value() and fills allowedValues, in which the index methods look values up.
 * checkChanges() compares value() with lastValue and signals a difference.
 */
#include "spindora/camera/TwCameraProperty.h"

#include "spindora/camera/TwCameraControl.h"

#include <algorithm>

// The icons are compiled into this static library; a static link would drop them unregistered.
static void registerCameraImages()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(camera_images);
        return true;
    }();
    (void)done;
}

TwCameraProperty::TwCameraProperty(TwCameraControl* camera)
    : QObject(nullptr)
    , camera(camera)
{
}

bool TwCameraProperty::setValue(QVariant) { return false; }
QVariant TwCameraProperty::value() { return QVariant(0); }

int TwCameraProperty::currentIndex()
{
    // Gives -1 when the current value is not in allowedValues.
    return allowedValues.indexOf(value());
}

QString TwCameraProperty::currentText() { return valueText(value()); }
QString TwCameraProperty::valueText(QVariant v) { return v.toString(); }
double TwCameraProperty::valueNumber(QVariant v) { return v.toDouble(); }
QIcon TwCameraProperty::valueIcon(QVariant) { return QIcon(); }
void TwCameraProperty::update() {}
bool TwCameraProperty::isReadOnly() { return readOnly; }
bool TwCameraProperty::sortValues() { return false; }
bool TwCameraProperty::sortDescending() { return false; }
void TwCameraProperty::changeIndex(int) {}

void TwCameraProperty::sortValueList(QList<QVariant>& values)
{
    if (!sortValues())
        return;
    const bool descending = sortDescending();
    std::sort(values.begin(), values.end(), [descending](const QVariant& a, const QVariant& b) {
        return descending ? a.toDouble() > b.toDouble() : a.toDouble() < b.toDouble();
    });
}

QIcon TwCameraProperty::resourceIcon(const char* path)
{
    if (!path)
        return QIcon();
    registerCameraImages();
    return QIcon(QString::fromLatin1(path));
}

bool TwCameraProperty::checkChanges()
{
    // In a driver, value() can be a request to the camera, so one reading serves the comparison
    // and the signals.
    const QVariant v = value();
    if (v == lastValue)
        return false;
    lastValue = v;
    emit changedValue(v);
    emit changedText(valueText(v));
    const int position = allowedValues.indexOf(v);
    // A value outside allowedValues has no index: its value and text have been signalled, yet the
    // result is false.
    if (position < 0)
        return false;
    emit changedIndex(position);
    return true;
}
