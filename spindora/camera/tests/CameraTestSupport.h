// A simulated camera joined to the PTP driver, and helpers that compare its transaction log.
#pragma once

#include "spindora/camera/TwPtpCommand.h"
#include "tools/simcamera/simulatedcameracontrol.h"

#include <QCoreApplication>
#include <QStringList>

using Personality = SimulatedCamera::Personality;

struct SimulatedRig {
    explicit SimulatedRig(Personality personality)
        : device(personality)
        , camera(&device)
    {
    }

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
            if (!parameters.isEmpty())
                line += QLatin1Char('(') + parameters.join(QLatin1Char(',')) + QLatin1Char(')');
            lines << line;
        }
        return lines;
    }

    int mark() const { return device.log.size(); }

    SimulatedCamera device;
    SimulatedCameraControl camera;
};

// Frees the commands whose completion scheduled their deletion.
inline void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
