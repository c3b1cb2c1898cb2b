/*
 * Guards the operations on a control context and waits for single devices. A call by handle first
 * pins the context with a shared lock, then runs in the frame that marks it busy and turns
 * exceptions into failure. Operations running inside use the device wait, which ends early on the
 * abort event.
 */
#include "headcontrol/ControlOperation.h"

#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixEnclosure.h"
#include "headcontrol/ControlText.h"
#include "platform/sync.h"

namespace headcontrol {

ContextUse::ContextUse(VANTORcontrol_context* handle)
{
    ControlContext* context = Find(handle);
    if (!context)
        return;
    // Usability is tested only under the lock, as the context may be deinitialised between the
    // lookup and this point.
    m_lock = std::shared_lock<std::shared_mutex>(context->inUse);
    if (IsUsable(context))
        m_context = context;
    else
        m_lock.unlock();
}

int RunFramed(VANTORcontrol_context* handle, Frame frame, const std::function<bool(ControlContext&)>& operation)
{
    ContextUse use(handle);
    if (!use)
        return -1;
    // The use lives until this returns. A caller already holding one takes the other overload,
    // since locking a shared_mutex twice on one thread is undefined.
    return RunFramed(*use, frame, operation);
}

int RunFramed(ControlContext& context, Frame frame, const std::function<bool(ControlContext&)>& operation)
{
    if (!HasStatus(context, STATUS_INITIALISED))
        return -1;
    const uint64_t before = SetStatus(context, STATUS_BUSY);
    if (frame == Frame::Exclusive && (before & STATUS_BUSY))
        return -1;  // somebody else's operation runs; its bit stays
    bool succeeded = false;
    try {
        succeeded = operation(context);
    } catch (...) {
        // An exception must not cross the C interface; the operation failed.
        succeeded = false;
    }
    ClearStatus(context, STATUS_BUSY);
    return succeeded ? 0 : -1;
}

bool AbortRequested(const ControlContext& context)
{
    return context.abortEvent && context.abortEvent->Wait(0);
}

DeviceWait WaitForDevice(ControlContext& context, LentDevice& device, long busId)
{
    const uint64_t start = platform::TickCount();
    // An empty device skips the loop and counts as idle, so callers check for a missing module
    // first.
    for (unsigned poll = 1; device && device.get()->GetStatusBusy(); ++poll) {
        if (poll % kBusyRefreshPolls == 0)
            device.get()->UpdateStatusBusy();
        // Lets other threads reach the device list during the pause; the device may leave
        // meanwhile, hence the new lookup below.
        device.Release();
        if (context.abortEvent->Wait(kIdlePollMs))
            return DeviceWait::Aborted;
        if (platform::TickCount() - start >= kDeviceIdleWaitLimitMs) {
            Progress(context, Format("Device still busy after %u s! (BUS-ID: %02ld)\n", kDeviceIdleWaitLimitMs / 1000,
                                     busId));
            return DeviceWait::TimedOut;
        }
        if (!device.Reacquire(busId))
            return DeviceWait::Vanished;
    }
    device.Release();
    return DeviceWait::Idle;
}

bool IdleWait(ControlContext& context, LentDevice& device, long busId)
{
    return WaitForDevice(context, device, busId) == DeviceWait::Idle;
}

}  // namespace headcontrol
