// Version, character set, the status word and the host window.
#include "headcontrol/ControlContext.h"
#include "headcontrol/ControlInit.h"

#include "devicebus/TrelixEnclosure.h"
#include "platform/hostwindow.h"

#include <cstdint>

namespace headcontrol {

// Reports the version, character set and status word to the host, and keeps the window that bus
// notifications go to. The status is read from its atomic word without the lifecycle mutex, while
// a change of window holds that mutex and updates the context and the enclosure together.
platform::HostWindow* findHostWindow()
{
    return platform::FirstHostWindow();
}

}  // namespace headcontrol

using namespace headcontrol;

namespace {

VANTORcontrol_HWND InvalidWindow()
{
    // Null is a legitimate previous window, so a failure needs this distinct value.
    return reinterpret_cast<VANTORcontrol_HWND>(static_cast<intptr_t>(-1));
}

}  // namespace

extern "C" {

VANTORCONTROL_API void VANTORcontrol_version(int* major, int* minor, int* build)
{
    if (major)
        *major = kVersionMajor;
    if (minor)
        *minor = kVersionMinor;
    if (build)
        *build = kVersionBuild;
}

VANTORCONTROL_API int VANTORcontrol_charset(void)
{
    return 1;
}

VANTORCONTROL_API int64_t VANTORcontrol_status(VANTORcontrol_context* handle)
{
    const ControlContext* context = Find(handle);
    if (!context || !context->alive)
        return -1;
    return static_cast<int64_t>(context->status.load());
}

VANTORCONTROL_API VANTORcontrol_HWND VANTORcontrol_set_main_window(VANTORcontrol_context* handle,
                                                                 VANTORcontrol_HWND window)
{
    ControlContext* context = Find(handle);
    if (!context)
        return InvalidWindow();
    auto* hostWindow = static_cast<platform::HostWindow*>(window);
    // Null passes this test: it is how a host switches the notification off.
    if (hostWindow && !platform::IsHostWindow(hostWindow))
        return InvalidWindow();
    std::lock_guard<std::mutex> lock(context->lifecycle);
    if (!IsUsable(context))
        return InvalidWindow();
    platform::HostWindow* previous = context->hostWindow.exchange(hostWindow);
    context->notify = hostWindow != nullptr;
    // A synchronous run restores this pointer from hostWindow and notify when it ends, so the
    // three have to agree.
    context->enclosure->m_hNotifyWnd = hostWindow;
    return previous;
}

}  // extern "C"
