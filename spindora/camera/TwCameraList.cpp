#include "spindora/camera/TwCameraList.h"

#include "spindora/camera/CameraLogging.h"
#include "spindora/camera/TwCameraControlCanon.h"
#include "spindora/camera/TwCameraControl.h"
#include "spindora/camera/TwPtpCameraControl.h"

#include <QSettings>

TwCameraList::TwCameraList()
    : QObject(nullptr)
{
}

TwCameraList::~TwCameraList() = default;

TwCameraList* TwCameraList::instance()
{
    // Made once per process and never destroyed before the cameras that live in it. The Canon
    // driver comes with it, so the SDK is initialised before any camera is listed.
    static TwCameraList* const list = [] {
        auto* made = new TwCameraList;
        installCanonDriver(made);
        return made;
    }();
    return list;
}

void TwCameraList::addCamera(TwCameraControl* camera)
{
    allCameras.append(camera);
    shownCameras.append(camera);
    emit listUpdated();
}

void TwCameraList::removeCamera(TwCameraControl* camera)
{
    allCameras.removeOne(camera);
    shownCameras.removeOne(camera);
    emit listUpdated();
}

void TwCameraList::hideCamera(TwCameraControl* camera)
{
    shownCameras.removeOne(camera);
    emit listUpdated();
}

void TwCameraList::setPortableDeviceEnumeration(TwCameraEnumeration* enumeration)
{
    portableDevices = enumeration;
}

void TwCameraList::setCanonEnumeration(TwCameraEnumeration* enumeration)
{
    canon = enumeration;
}

void TwCameraList::notifyDeviceChange()
{
    emit deviceChanged();
}

void TwCameraList::refresh()
{
    if (portableDevices)
        portableDevices->update(this);
    if (canon)
        canon->update(this);

    const bool showTwins = QSettings().value(QStringLiteral("capture/showdebuglog"), false).toBool();
    if (!showTwins && canon) {
        // One camera on USB is listed by both; the Canon driver's entry stays.
        for (TwCameraControl* canonCamera : QList<TwCameraControl*>(shownCameras)) {
            if (!canon->ownsCamera(canonCamera))
                continue;
            for (TwCameraControl* camera : QList<TwCameraControl*>(shownCameras))
                if (camera != canonCamera && qobject_cast<TwPtpCameraControl*>(camera) && shownCameras.contains(camera)
                    && camera->model() == canonCamera->model())
                    hideCamera(camera);
        }
    }
    // A memory-card reader shows up as a drive: "E:\".
    for (TwCameraControl* camera : QList<TwCameraControl*>(shownCameras)) {
        const QString name = camera->model();
        if (qobject_cast<TwPtpCameraControl*>(camera) && name.size() == 3 && name.endsWith(QLatin1String(":\\")))
            hideCamera(camera);
    }

    qCDebug(lcCamera) << "******** new camera list *********";
    for (TwCameraControl* camera : qAsConst(shownCameras))
        qCDebug(lcCamera).noquote() << camera->model() + QStringLiteral(", ") + camera->manufacturer()
                + QStringLiteral(" : ") + camera->driverName() + QStringLiteral(", #") + camera->serialNumber();
}
