// What every export that works on a head shares: keeping the context for the length of the
// call, the operation frame around an operation, and the idle wait on a device.
#pragma once

#include "headcontrol/ControlContext.h"
#include "headcontrol/ControlDevices.h"

#include <functional>
#include <shared_mutex>

namespace headcontrol {

// Keeps a context's settings object and bus master for as long as it lives: the reload and the
// deinitialisation wait until every use has ended (the deinitialisation first signals the abort
// event, which cuts running waits short). Empty for a handle this library never made and for a
// context that was deinitialised.
class ContextUse {
public:
    explicit ContextUse(VANTORcontrol_context* handle);
    ContextUse(const ContextUse&) = delete;
    ContextUse& operator=(const ContextUse&) = delete;

    explicit operator bool() const { return m_context != nullptr; }
    ControlContext* get() const { return m_context; }
    ControlContext& operator*() const { return *m_context; }
    ControlContext* operator->() const { return m_context; }

private:
    ControlContext* m_context = nullptr;
    std::shared_lock<std::shared_mutex> m_lock;
};

enum class Frame {
    Shared,     // needs STATUS_INITIALISED
    Exclusive,  // also refused while STATUS_BUSY is set
};

// The operation frame: -1 for an unknown or deinitialised context and without
// STATUS_INITIALISED (Exclusive: also while STATUS_BUSY is set, tested and set in one step, so
// two callers cannot both pass); otherwise STATUS_BUSY is set, the operation runs, STATUS_BUSY
// is cleared on every path, and the answer is 0 when the operation returned true, else -1.
int RunFramed(VANTORcontrol_context* handle, Frame frame, const std::function<bool(ControlContext&)>& operation);
// The same for a context already held through a ContextUse.
int RunFramed(ControlContext& context, Frame frame, const std::function<bool(ControlContext&)>& operation);

// How a wait for one device ended.
enum class DeviceWait {
    Idle,      // the device reports idle
    Aborted,   // the abort event ended the wait
    TimedOut,  // still busy after kDeviceIdleWaitLimitMs
    Vanished,  // the device left the bus
};
constexpr uint32_t kDeviceIdleWaitLimitMs = 60000;

// The idle wait on the device at busId, held through `device`: while it reports busy, the
// device-list lock is lent back, the abort event is waited on for up to 100 ms and the device
// is looked up again. Once a second a device that stays busy is asked for its state: modules
// whose busy flag only the answer to that request clears (an iris after a move) would otherwise
// be waited on for ever. A device busy for longer than kDeviceIdleWaitLimitMs is given up on
// with a line. The lock is released at the end on every path.
DeviceWait WaitForDevice(ControlContext& context, LentDevice& device, long busId);
// The same, true when the device became idle.
bool IdleWait(ControlContext& context, LentDevice& device, long busId);

// The abort event is signalled.
bool AbortRequested(const ControlContext& context);

}  // namespace headcontrol
