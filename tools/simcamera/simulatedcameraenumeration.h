// Simulated USB plugging for the camera list: the test plugs and unplugs simulated cameras, and
// the list's next refresh sees it as it would see a real bus. update() adds a driver
// (SimulatedCameraControl) for every camera plugged since the last refresh and reads its device
// information; a camera unplugged since is removed from the list first (listUpdated tells the
// windows) and its driver deleted from the event loop, as a vanished USB camera's is.
//
// Threads: GUI thread only. The devices are the test's and must outlive their drivers.
#pragma once

#include "spindora/camera/TwCameraList.h"
#include "tools/simcamera/simulatedcameracontrol.h"

#include <QList>
#include <QPointer>

class SimulatedCameraEnumeration : public TwCameraEnumeration {
public:
    SimulatedCameraEnumeration() = default;
    ~SimulatedCameraEnumeration() override;

    // Seen by the next refresh; unplugging a camera that is not plugged does nothing.
    void plug(SimulatedCamera* device);
    void unplug(SimulatedCamera* device);
    // The driver of a plugged device after a refresh, else null.
    SimulatedCameraControl* control(SimulatedCamera* device) const;

    // How often the drivers made from now on poll their camera's events (ms).
    int pollInterval = 20;

    void update(TwCameraList* list) override;
    bool ownsCamera(TwCameraControl* camera) const override;

private:
    struct Entry {
        SimulatedCamera* device;
        QPointer<SimulatedCameraControl> control;
    };
    QList<SimulatedCamera*> plugged;
    QList<Entry> listed;
};
