// Joins the simulated camera to the PTP driver: transact() hands every transaction to the device.
#pragma once

#include "spindora/camera/TwPtpCameraControl.h"
#include "tools/simcamera/simulatedcamera.h"

class SimulatedCameraControl : public TwPtpCameraControl
{
    Q_OBJECT
public:
    explicit SimulatedCameraControl(SimulatedCamera* device)
        : device(device)
    {
    }

    quint16 transact(quint16 operation, QList<quint32> parameters, QByteArray dataOut,
                     QList<quint32>* responseParameters, QByteArray* dataIn, int maxDataIn) override
    {
        QByteArray scratch;
        return device->transact(operation, parameters, dataOut, responseParameters, dataIn ? dataIn : &scratch, maxDataIn);
    }

    SimulatedCamera* device;
};
