/*
 * Keeps the camera list in step with the set of plugged devices. Plugging and unplugging only edit
 * that set; nothing reaches the list until its refresh calls update(), which compares the set with
 * the drivers already made, drops the stale ones and then makes the missing ones.
 */
#include "tools/simcamera/simulatedcameraenumeration.h"

SimulatedCameraEnumeration::~SimulatedCameraEnumeration()
{
    for (const Entry& entry : qAsConst(listed))
        delete entry.control.data();
}

void SimulatedCameraEnumeration::plug(SimulatedCamera* device)
{
    if (!plugged.contains(device))
        plugged.append(device);
}

void SimulatedCameraEnumeration::unplug(SimulatedCamera* device)
{
    plugged.removeOne(device);
}

SimulatedCameraControl* SimulatedCameraEnumeration::control(SimulatedCamera* device) const
{
    for (const Entry& entry : listed)
        if (entry.device == device)
            return entry.control.data();
    return nullptr;
}

void SimulatedCameraEnumeration::update(TwCameraList* list)
{
    // Backwards, so that removing entry i leaves the indexes still to visit unchanged. The entry
    // is copied because its driver is needed after removeAt().
    for (int i = listed.size() - 1; i >= 0; --i) {
        const Entry entry = listed.at(i);
        if (plugged.contains(entry.device))
            continue;
        listed.removeAt(i);
        // The pointer is null when the driver was already deleted elsewhere; then only the entry
        // goes.
        if (entry.control) {
            list->removeCamera(entry.control.data());
            entry.control->deleteLater();
        }
    }
    for (SimulatedCamera* device : qAsConst(plugged)) {
        if (control(device))
            continue;
        auto* made = new SimulatedCameraControl(device);
        made->setPollInterval(pollInterval);
        listed.append({device, made});
        made->getDeviceInfo();
        list->addCamera(made);
    }
}

bool SimulatedCameraEnumeration::ownsCamera(TwCameraControl* camera) const
{
    for (const Entry& entry : listed)
        if (entry.control.data() == camera)
            return true;
    return false;
}
