// The optional camera library of another vendor (libDSLRRemoteLib.so), used for every release of
// the recording worker and of the Man page's release series. Only two of its exports are relied
// on: ReleaseShutter(60, 0, 0) releases the camera, PingCamera answers 3 while the camera is busy.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace vantormodular {

// Loads the library from folder (the program's folder when empty) by its absolute path, never
// through the search path, releases the camera and asks PingCamera every 100 ms while it answers
// busy: at most pollLimit times, and not once stop answers true. A missing library or export is
// skipped. Called on a worker thread; sleep is the caller's (tests skip the time).
void ReleaseCameraLibrary(const QString& folder, int pollLimit, const std::function<bool()>& stop,
                          const std::function<void(uint32_t ms)>& sleep);

}  // namespace vantormodular
