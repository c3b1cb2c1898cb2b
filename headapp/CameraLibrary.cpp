/*
 * Triggers the camera once through a library loaded at run time, then blocks the caller while the
 * camera stays busy. Loading, symbol lookup, release and polling share one call, which closes its
 * handle before returning, so no state is carried over to the next call.
 */
#include "headapp/CameraLibrary.h"

#include "platform/folders.h"

#include <dlfcn.h>

namespace vantormodular {

namespace {

constexpr int kCameraBusy = 3;
constexpr uint32_t kPollIntervalMs = 100;

}  // namespace

void ReleaseCameraLibrary(const QString& folder, int pollLimit, const std::function<bool()>& stop,
                          const std::function<void(uint32_t ms)>& sleep)
{
    const QString from = folder.isEmpty() ? QString::fromStdString(platform::ProgramFolder()) : folder;
    const QByteArray path = (from + QStringLiteral("/libDSLRRemoteLib.so")).toLocal8Bit();
    // dlopen resolves a relative path against the working directory, so a path without a leading
    // slash is refused.
    if (!path.startsWith('/'))
        return;
    void* library = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    using ReleaseShutterFunction = int (*)(int, int, int);
    using PingCameraFunction = int (*)();
    auto release = reinterpret_cast<ReleaseShutterFunction>(::dlsym(library, "ReleaseShutter"));
    auto ping = reinterpret_cast<PingCameraFunction>(::dlsym(library, "PingCamera"));
    if (release) {
        // stop is asked before each ping; a pollLimit of 50 sleeps at most 50 x 100 ms, 5 seconds
        // in all.
        release(60, 0, 0);
        // A camera that stays busy is given up on after a bounded number of polls.
        for (int poll = 0; ping && poll < pollLimit && !stop() && ping() == kCameraBusy; ++poll)
            sleep(kPollIntervalMs);
    }
    ::dlclose(library);
}

}  // namespace vantormodular
