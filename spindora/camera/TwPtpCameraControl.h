// The camera driver over the Picture Transfer Protocol (ISO 15740) with the Nikon and Canon
// extensions. It talks to no device itself: every transaction goes through the virtual transact(),
// which a transport fills (the simulated camera in tests, the USB transport in the program).
//
// Capture modes: 0 unknown, 1 remote release (Canon), 2 capture into SDRAM (Nikon). Only mode 2
// receives camera events (the GetEvent poll); in modes 0 and 1 no picture arrives by itself.
// Threads: GUI thread only; transactions block it. Every wait is bounded.
#pragma once

#include "spindora/camera/TwCameraControl.h"

#include <QMap>

class TwPtpCommand;
class TwPtpCameraProperty;

class TwPtpCameraControl : public TwCameraControl
{
    Q_OBJECT
public:
    TwPtpCameraControl();
    ~TwPtpCameraControl() override;

    int captureMode = 0;
    bool liveViewActive = false;
    bool allPropertiesReadOnly = false;
    // Between a session that opened and its close. The poll asks for events only then: a camera
    // that was merely found is not polled.
    bool sessionOpen = false;
    QMap<quint16, TwPtpCameraProperty*> properties;

    void downloadImage(quint64 objectId) override;
    int takePicture() override;
    QByteArray imageData(quint64 objectId) override;
    QString fileName(quint64 objectId) override;
    QString driverName() override;
    int openSession() override;
    int closeSession() override;
    bool isLiveViewActive() override;
    bool isLiveViewSupported() override;
    void startLiveView() override;
    void stopLiveView() override;
    bool requestLiveViewImage() override;
    void getDeviceInfo() override;
    void updateProperties() override;
    int autoFocus() override;
    void driveFocus(bool far, int steps) override;
    bool isBusy() override;
    bool shootToRam() override;
    bool setShootToRam(bool enable) override;
    TwCameraProperty* batteryProperty() override;
    TwCameraProperty* apertureProperty() override;
    TwCameraProperty* shutterProperty() override;
    TwCameraProperty* isoProperty() override;
    TwCameraProperty* programModeProperty() override;
    TwCameraProperty* whiteBalanceProperty() override;
    TwCameraProperty* orientationProperty() override;
    TwCameraProperty* focalLengthProperty() override;
    TwCameraProperty* exposureIndicatorProperty() override;
    TwCameraProperty* imageFormatProperty() override;
    TwCameraProperty* compressionProperty() override;

    virtual void executeCommand(TwPtpCommand* command);
    // One transaction: data to send means a data phase to the camera, else maxDataIn > 0 one from
    // it, else none (and only then the response parameters are filled). Returns the response code;
    // the base has no transport and returns 0.
    virtual quint16 transact(quint16 operation, QList<quint32> parameters, QByteArray dataOut,
                             QList<quint32>* responseParameters, QByteArray* dataIn, int maxDataIn);

    // The live-view start waits for DeviceReady while the camera answers Device Busy: at most this
    // many tries, this long apart. Tests shorten them; the program keeps the defaults.
    int liveViewReadyTries = 1001;
    int liveViewReadyDelay = 10;

    // The largest object a download takes: a byte array holds no more.
    static constexpr qint64 maxObjectSize = 0x7FFFFFFF - 64;

    bool propertyValueOk(quint16 code);
    quint8 propertyValue8(quint16 code);
    quint16 propertyValue16(quint16 code);
    quint32 propertyValue32(quint16 code);
    quint16 setPropertyValue8(quint16 code, quint8 value);
    quint16 setCanonPropertyValue(quint32 code, quint32 value);
    qint64 requestCanonPropertyValue(quint16 code);
    qint64 objectSize(quint32 handle);
    void handleEvent(quint16 code, quint32 parameter);

signals:
    void ptpLog(QString str);

public slots:
    void pollEvents() override;

private:
    void readDeviceInfo(bool createProperties);
    TwPtpCameraProperty* createProperty(quint16 code);
    void addProperty(quint16 code);
    TwCameraProperty* property(quint16 code) const;
    bool checkedObjectSize(quint64 objectId, qint64* size);
    void reportProhibition(quint32 bits);
};
