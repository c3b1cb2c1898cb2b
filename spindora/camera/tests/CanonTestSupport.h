// The simulated Canon SDK joined to a camera list through the Canon driver's enumeration.
#pragma once

#include "spindora/camera/TwCameraControlCanon.h"
#include "spindora/camera/TwCanonCameraProperty.h"
#include "tools/simcamera/simcanonsdk.h"

#include <QLoggingCategory>
#include <QStringList>

using Call = SimCanonSdk::Call;

struct CanonRig {
    CanonRig() { list.setCanonEnumeration(&enumeration); }
    // The list never deletes its cameras; the program keeps them to its end, a test to its rig's.
    ~CanonRig() { qDeleteAll(list.allCameras); }
    CanonRig(const CanonRig&) = delete;
    CanonRig& operator=(const CanonRig&) = delete;

    // The Canon camera the list made for the reference, or null.
    TwCameraControlCanon* cameraFor(SimCanonSdk::Ref reference) const
    {
        for (TwCameraControl* camera : list.allCameras) {
            auto* canon = qobject_cast<TwCameraControlCanon*>(camera);
            if (canon && canon->cameraRef == reference)
                return canon;
        }
        return nullptr;
    }

    // One camera, listed and connected as the capture window connects it. Its poll timer is slowed
    // down so that no keep-alive slips into the commands a test compares.
    TwCameraControlCanon* connectCamera(const QString& description = QStringLiteral("Canon EOS 80D"))
    {
        reference = sdk.addCamera(description);
        list.refresh();
        TwCameraControlCanon* camera = cameraFor(reference);
        camera->setPollInterval(24 * 3600 * 1000);
        camera->openSession();
        camera->getDeviceInfo();
        camera->updateProperties();
        return camera;
    }

    QStringList commandTexts(int from = 0) const
    {
        QStringList texts;
        for (int i = from; i < sdk.commands.size(); ++i)
            texts << QStringLiteral("%1 %2").arg(sdk.commands.at(i).command, 0, 16).arg(quint32(sdk.commands.at(i).parameter), 0, 16);
        return texts;
    }

    SimCanonSdk sdk;
    TwCameraList list;
    TwCanonCameraEnumeration enumeration{&sdk};
    SimCanonSdk::Ref reference = 0;
};

// Collects the camera category's debug output while it lives.
class CameraDebugLines
{
public:
    CameraDebugLines()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("spindora.camera.debug=true"));
        collected().clear();
        previous = qInstallMessageHandler(&CameraDebugLines::collect);
    }
    ~CameraDebugLines()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
    CameraDebugLines(const CameraDebugLines&) = delete;
    CameraDebugLines& operator=(const CameraDebugLines&) = delete;

    QStringList lines() const { return collected(); }

private:
    static QStringList& collected()
    {
        static QStringList lines;
        return lines;
    }
    static void collect(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (QByteArray(context.category) == "spindora.camera")
            collected() << message;
    }
    QtMessageHandler previous = nullptr;
};
