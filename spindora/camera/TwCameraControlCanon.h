// The camera driver for Canon cameras: every operation is a call of the Canon SDK (CanonSdk.h).
// The camera list makes one object per camera the SDK lists (updateCameraList) and only hides it
// when the SDK stops listing it. New pictures arrive through the SDK's object events, which feed
// the base's download machinery (imageAdded, downloadImage); settings are the seven
// TwCanonCameraProperty objects that a session creates.
//
// Every failing SDK call is reported on errorLog as "Error: %1" with the error's text; the live-view
// frame request and the live-view probes fail silently.
// Threads: GUI thread only; the SDK calls the event handlers there, and a picture announced by an
// event is downloaded inside the handler unless downloads are queued.
// Lifetime: from the first enumeration to the end of the program. The camera reference is never
// released and the handlers stay registered after closeSession.
#pragma once

#include "spindora/camera/CanonSdk.h"
#include "spindora/camera/TwCameraControl.h"
#include "spindora/camera/TwCameraList.h"

#include <QMap>

class TwCanonCameraProperty;

class TwCameraControlCanon : public TwCameraControl
{
    Q_OBJECT
public:
    TwCameraControlCanon(CanonSdk* sdk, CanonSdk::Ref cameraRef);
    ~TwCameraControlCanon() override;

    int keepAliveCountdown = 1;
    QMap<int, TwCanonCameraProperty*> properties;
    CanonSdk* sdk;
    CanonSdk::Ref cameraRef;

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
    int autoFocus() override;
    void keepAlive() override;
    void driveFocus(bool far, int steps) override;
    bool setShootToRam(bool enable) override;
    TwCameraProperty* batteryProperty() override;
    TwCameraProperty* apertureProperty() override;
    TwCameraProperty* shutterProperty() override;
    TwCameraProperty* isoProperty() override;
    TwCameraProperty* programModeProperty() override;
    TwCameraProperty* whiteBalanceProperty() override;
    TwCameraProperty* imageFormatProperty() override;

    // The camera list's Canon enumeration: marks, adds and hides the cameras the SDK lists.
    static void updateCameraList(TwCameraList* list, CanonSdk* sdk);

    static QString errorText(CanonSdk::Error error);
    void reportSdkError(CanonSdk::Error error);

    void objectEvent(quint32 event, CanonSdk::Ref item);
    void propertyEvent(quint32 event, quint32 propertyId, quint32 parameter);
    void stateEvent(quint32 event, quint32 parameter);
    static CanonSdk::Error objectEventHandler(quint32 event, CanonSdk::Ref item, QObject* context);
    static CanonSdk::Error propertyEventHandler(quint32 event, quint32 propertyId, quint32 parameter, QObject* context);
    static CanonSdk::Error stateEventHandler(quint32 event, quint32 parameter, QObject* context);

    // The largest picture a download takes: a byte array holds no more.
    static constexpr quint32 maxPictureSize = 0x7FFFFFFF - 64;

public slots:
    void pollEvents() override;

private:
    CanonSdk::Error readLiveViewOutput(quint32* value);
    void writeLiveViewOutput(bool on);
    void sendCommand(quint32 command, qint32 parameter, CanonSdk::Error* result = nullptr);
    TwCameraProperty* property(int id) const;
    void deleteProperties();
};

// The camera list's seam for the Canon driver: one SDK, initialised once when this is made.
class TwCanonCameraEnumeration : public TwCameraEnumeration
{
public:
    explicit TwCanonCameraEnumeration(CanonSdk* sdk);
    void update(TwCameraList* list) override;
    bool ownsCamera(TwCameraControl* camera) const override;

    CanonSdk* sdk;
};

// The program's Canon driver: the maker's SDK is not part of this build, so the driver runs on
// NullCanonSdk and finds no cameras. Made once and kept until the program ends.
void installCanonDriver(TwCameraList* list);
