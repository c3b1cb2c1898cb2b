// One PTP transaction together with what happens when its answer arrives. The creator fills it and
// hands it to the driver's executeCommand, which runs the transaction at once and calls finished();
// every kind then schedules its own deletion, so nothing keeps a pointer to a completed command.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class TwPtpCameraControl;
class TwPtpCameraProperty;

class TwPtpCommand : public QObject
{
    Q_OBJECT
public:
    explicit TwPtpCommand(TwPtpCameraControl* camera);

    TwPtpCameraControl* camera;
    quint16 operationCode = 0;
    quint16 responseCode = 0;
    int maxDataIn = 0;
    QByteArray dataOut;
    QByteArray dataIn;
    QList<quint32> parameters;
    QList<quint32> responseParameters;

    virtual void finished();

    ~TwPtpCommand() override;
    // Commands alive in this process: each frees itself after its completion.
    static int liveCount();
};

class TwPtpPropertyCommand : public TwPtpCommand
{
    Q_OBJECT
public:
    TwPtpPropertyCommand(TwPtpCameraControl* camera, TwPtpCameraProperty* property);
    ~TwPtpPropertyCommand() override;

    TwPtpCameraProperty* property;

    void finished() override;
};

class TwPtpLiveViewCommand : public TwPtpCommand
{
    Q_OBJECT
public:
    explicit TwPtpLiveViewCommand(TwPtpCameraControl* camera);

    void finished() override;
    // The JPEG behind the camera's header: found at 512, 384, 256 or 128, else taken from 64.
    static QByteArray liveViewFrame(const QByteArray& answer);
};

class TwPtpDownloadImageCommand : public TwPtpCommand
{
    Q_OBJECT
public:
    explicit TwPtpDownloadImageCommand(TwPtpCameraControl* camera);

    void finished() override;
};
