// A simulated camera joined to the PTP driver, and helpers that compare its transaction log.
// Built with CAMERA_RIG_USB, the driver is the USB transport's TwUsbPtpCameraControl and every
// transaction goes through the container codec and the simulated channel; the same tests run
// on both.
#pragma once

#include "spindora/camera/TwPtpCommand.h"
#include "tools/simcamera/simulatedcameracontrol.h"
#ifdef CAMERA_RIG_USB
#include "spindora/camera/TwUsbPtpCameraControl.h"
#include "tools/simcamera/simulatedptpchannel.h"
#endif

#include <QCoreApplication>
#include <QStringList>

#include <memory>

using Personality = SimulatedCamera::Personality;

struct SimulatedRig {
    explicit SimulatedRig(Personality personality)
        : device(personality)
        , control(makeCamera())
        , camera(*control)
    {
    }

#ifdef CAMERA_RIG_USB
    static constexpr const char* deviceId = "usb:1-4.2";
    std::unique_ptr<TwPtpCameraControl> makeCamera()
    {
        platform::PtpUsbDevice info;
        info.id = deviceId;
        info.vendorId = 0x04B0;
        info.productId = 0x0429;
        source.plug(info, &device);
        return std::make_unique<TwUsbPtpCameraControl>(QString::fromLatin1(deviceId), &source);
    }
    // The device side of the link the camera opened last.
    SimulatedPtpChannel* channel() { return source.channel(deviceId); }
#else
    std::unique_ptr<TwPtpCameraControl> makeCamera() { return std::make_unique<SimulatedCameraControl>(&device); }
#endif

    // The calling order of the capture window when it connects a camera.
    void connectCamera()
    {
        camera.openSession();
        camera.getDeviceInfo();
        camera.updateProperties();
    }

    // The operations (and first parameter, when there is one) logged since the mark.
    QStringList since(int mark) const
    {
        QStringList lines;
        for (int i = mark; i < device.log.size(); ++i) {
            const SimulatedCamera::Transaction& t = device.log.at(i);
            QString line = QString::number(t.operation, 16);
            QStringList parameters;
            for (const quint32 p : t.parameters)
                parameters << QString::number(p, 16);
#ifdef CAMERA_RIG_USB
            // The driver opens the session without a SessionID; the USB transport sends 1 (its
            // own tests check the container), so the log reads as the driver wrote it.
            if (t.operation == 0x1002 && parameters == QStringList{QStringLiteral("1")})
                parameters.clear();
#endif
            if (!parameters.isEmpty())
                line += QLatin1Char('(') + parameters.join(QLatin1Char(',')) + QLatin1Char(')');
            lines << line;
        }
        return lines;
    }

    int mark() const { return device.log.size(); }

    SimulatedCamera device;
#ifdef CAMERA_RIG_USB
    SimulatedPtpDeviceSource source;
#endif
    std::unique_ptr<TwPtpCameraControl> control;
    TwPtpCameraControl& camera;
};

// Frees the commands whose completion scheduled their deletion.
inline void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
