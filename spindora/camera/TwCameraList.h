// The one process-wide registry of attached cameras. Two enumerations fill it, in this order at
// every refresh: the portable-device enumeration (cameras that disappear are removed and deleted)
// and the Canon enumeration (cameras that disappear are hidden and kept). The transports plug
// into that seam; the process-wide list comes with the Canon driver (TwCameraControlCanon.h).
//
// A hidden camera is never shown again while it stays in allCameras. The list owns the camera
// objects of allCameras, but its destructor neither closes nor deletes them (they may outlive it at
// program end). Threads: GUI thread only.
#pragma once

#include <QList>
#include <QObject>

class TwCameraControl;
class TwCameraList;

// One way of finding cameras. update() marks the cameras it still sees present, creates, adds
// (addCamera) and reads the device information of new ones, and removes or hides the ones gone.
class TwCameraEnumeration
{
public:
    virtual ~TwCameraEnumeration() = default;
    virtual void update(TwCameraList* list) = 0;
    // True for the cameras this enumeration created.
    virtual bool ownsCamera(TwCameraControl* camera) const = 0;
};

class TwCameraList : public QObject
{
    Q_OBJECT
public:
    TwCameraList();
    ~TwCameraList() override;

    // The process-wide list, made on first use and kept until the program ends.
    static TwCameraList* instance();

    QList<TwCameraControl*> allCameras;
    QList<TwCameraControl*> shownCameras;

    void addCamera(TwCameraControl* camera);
    void removeCamera(TwCameraControl* camera);
    void hideCamera(TwCameraControl* camera);

    // The enumerations are not owned; null means none.
    void setPortableDeviceEnumeration(TwCameraEnumeration* enumeration);
    void setCanonEnumeration(TwCameraEnumeration* enumeration);

signals:
    void listUpdated();
    // A device was plugged in or out (USB hotplug); TwCameraRefreshTimer answers with refresh().
    void deviceChanged();

public slots:
    void refresh();
    void notifyDeviceChange();

private:
    TwCameraEnumeration* portableDevices = nullptr;
    TwCameraEnumeration* canon = nullptr;
};
