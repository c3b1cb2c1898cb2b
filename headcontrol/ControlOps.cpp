// Direct operations: axis moves, reference runs, waits, the camera's pre-shot, shot and release,
// aperture, focus, log messages and raw commands, and the exports that run them in the operation
// frame. The procedures keep no state of their own: everything they change lives in the context
// (its atomics and its bus master), so a script worker and host threads may run them at once.
#include "headcontrol/ControlOps.h"

#include "headcontrol/ControlDevices.h"
#include "headcontrol/ControlOperation.h"
#include "headcontrol/ControlText.h"

#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixDeviceBEILens.h"
#include "devicebus/TrelixDeviceControl.h"
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixDeviceMetric.h"
#include "devicebus/TrelixEnclosure.h"
#include "platform/stream.h"
#include "platform/sync.h"
#include "vantorsettings/VantorConfig.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace headcontrol {

namespace {

// Firmware 2.00 (0x200) and later start a prepared move on a pin's trigger.
constexpr unsigned short kLastFirmwareWithoutTriggerStart = 511;
constexpr long kHighestBusId = 31;

bool IsPin(int pin)
{
    return pin >= 1 && pin <= 3;
}

// The device at a bus id without taking the device-list lock, only to compare it with another.
CTrelixDevice* PeekDevice(CTrelixEnclosure& bus, long busId)
{
    if (busId < 0 || busId > kHighestBusId)
        return nullptr;
    return bus.GetDeviceByBusID(static_cast<unsigned long>(busId), false);
}

// Text a module can take as one command: printable ASCII (the bus frames end at a CR, and bytes
// from 0x80 up are frame headers that address a module).
bool IsCommandText(const char* text)
{
    if (!*text)
        return false;
    for (const char* c = text; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte >= 0x80)
            return false;
    }
    return true;
}

bool MoveDrive(ControlContext& context, Axis axis, double degrees, int triggerPin, int stepPin)
{
    if (!IsUsable(&context) || AbortRequested(context))
        return false;
    const CVantorConfig& settings = *context.settings;
    const int busId = AxisBusId(settings, axis);
    if (busId < 0)
        return false;
    const bool horizontal = axis == Axis::Horizontal;
    if (!std::isfinite(degrees)) {
        Progress(context, Format("%s angle %f is no number of degrees!\n", horizontal ? "Horizontal" : "Vertical",
                                 degrees));
        return false;
    }
    if (horizontal && settings.twistLimit == -1.0)
        degrees = CTrelixDeviceDrive::Normalise360(degrees);
    Progress(context, Format(horizontal ? "Moving horizontal to %.02fdeg\n" : "Moving vertical to %.02fdeg\n", degrees));

    LentDevice device(*context.enclosure, busId);
    CTrelixDeviceDrive* drive = AxisDrive(device, axis);
    if (!drive) {
        Progress(context, Format(horizontal ? "Horizontal gear not present or ready! (BUS-ID: %02d)\n"
                                            : "Vertical gear not present or ready! (BUS-ID: %02d)\n",
                                 busId));
        return false;
    }
    PrepareAxis(settings, *drive, device.DriverId(), busId, axis, PREPARE_ALL);
    const double speed = MoveSpeed(settings, axis);
    // A move whose step pulses were asked for but cannot be put out would shoot nothing.
    if (IsPin(stepPin) && !drive->GPIO_OutputSteps(static_cast<unsigned char>(stepPin))) {
        Progress(context, Format("Step output not supported! (BUS-ID: %02d)\n", busId));
        return false;
    }
    if (!IsPin(triggerPin))
        return drive->Goto(degrees, speed);
    if (drive->GetStatusVersion() <= kLastFirmwareWithoutTriggerStart) {
        Progress(context, Format("Synchronized start not supported! (BUS-ID: %02d)\n", busId));
        return false;
    }
    Progress(context, "Waiting for starting trigger...\n");
    return drive->GPIO_Goto(static_cast<unsigned char>(triggerPin), degrees, speed);
}

bool MoveSlide(ControlContext& context, Axis axis, double position)
{
    if (!IsUsable(&context) || AbortRequested(context))
        return false;
    const CVantorConfig& settings = *context.settings;
    const int busId = AxisBusId(settings, axis);
    if (busId < 0)
        return false;
    const char name = axis == Axis::X ? 'x' : axis == Axis::Y ? 'y' : 'z';
    if (!std::isfinite(position)) {
        Progress(context, Format("Slide position %f is no number of millimetres!\n", position));
        return false;
    }
    if (axis != Axis::Z)
        Progress(context, Format("Moving %c to %.02fmm\n", name, position));

    LentDevice device(*context.enclosure, busId);
    CTrelixDeviceDrive* slide = AxisDrive(device, axis);
    if (!slide) {
        Progress(context, Format("%c-Slide not present or ready! (BUS-ID: %02d)\n", name - 'a' + 'A', busId));
        return false;
    }
    PrepareAxis(settings, *slide, device.DriverId(), busId, axis, PREPARE_CONSTRAINTS | PREPARE_POWERS);
    return slide->Goto(position, MoveSpeed(settings, axis));
}

// A camera relay a control module can switch: 0 to 9. A negative relay names a pin the module
// binds to a drive's step pulses (synchronised shooting), which no direct command switches.
bool IsRelay(int relay)
{
    return relay >= 0 && relay < CTrelixDeviceControl::kRelayCount;
}

// Pre-shot and shot: the relay on, then the idle wait of its control module.
bool FireRelay(ControlContext& context, const char* title, int busId, int relay, const char* missing)
{
    if (!IsUsable(&context))
        return false;
    Progress(context, title);
    LentDevice device(*context.enclosure, busId);
    if (!device) {
        Progress(context, Format(missing, busId));
        return false;
    }
    auto* control = IsControlModule(device.DriverId()) ? dynamic_cast<CTrelixDeviceControl*>(device.get()) : nullptr;
    if (!control)
        return false;
    if (!IsRelay(relay) || !control->SetRelayState(static_cast<unsigned char>(relay), true)) {
        Progress(context, Format("Relay %d cannot be switched! (BUS-ID: %02d)\n", relay, busId));
        return false;
    }
    return IdleWait(context, device, busId);
}

enum class ReleaseResult {
    Done,      // relays off (or nothing to switch) and the module idle
    Refused,   // a relay command was not taken
    Aborted,   // the idle wait ended at the abort event or its time limit
    Vanished,  // the module left the bus during the wait
};

// The relays of one control module off, then its idle wait. A module that is missing or no
// control module has nothing to switch off.
ReleaseResult SwitchOff(ControlContext& context, int busId, std::initializer_list<int> relays, const char* missing)
{
    LentDevice device(*context.enclosure, busId);
    if (!device) {
        Progress(context, Format(missing, busId));
        return ReleaseResult::Done;
    }
    auto* control = IsControlModule(device.DriverId()) ? dynamic_cast<CTrelixDeviceControl*>(device.get()) : nullptr;
    if (!control)
        return ReleaseResult::Done;
    bool switched = true;
    for (int relay : relays) {
        if (relay < 0)
            continue;  // a pin binding: its module releases the camera by itself
        if (!IsRelay(relay) || !control->SetRelayState(static_cast<unsigned char>(relay), false)) {
            Progress(context, Format("Relay %d cannot be switched! (BUS-ID: %02d)\n", relay, busId));
            switched = false;
        }
    }
    switch (WaitForDevice(context, device, busId)) {
    case DeviceWait::Idle:
        return switched ? ReleaseResult::Done : ReleaseResult::Refused;
    case DeviceWait::Aborted:
    case DeviceWait::TimedOut:
        return ReleaseResult::Aborted;
    case DeviceWait::Vanished:
        break;
    }
    return ReleaseResult::Vanished;
}

ReleaseResult Worse(ReleaseResult a, ReleaseResult b)
{
    return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

// Wait lengths of the camera times (seconds): whole milliseconds, truncated. A negative time
// (manual exposure, single step) or one that is no number waits nothing; the longest wait stays
// below the value that means "until the bus is idle".
uint32_t WaitMs(double seconds)
{
    const double ms = seconds * 1000;
    if (!(ms > 0))
        return 0;
    if (ms >= static_cast<double>(kWaitUntilIdle - 1))
        return kWaitUntilIdle - 1;
    return static_cast<uint32_t>(ms);
}

}  // namespace

bool moveHorizontal(ControlContext& context, double degrees, int triggerPin, int stepPin)
{
    return MoveDrive(context, Axis::Horizontal, degrees, triggerPin, stepPin);
}

bool moveVertical(ControlContext& context, double degrees, int triggerPin, int stepPin)
{
    return MoveDrive(context, Axis::Vertical, degrees, triggerPin, stepPin);
}

bool moveSlideX(ControlContext& context, double position)
{
    return MoveSlide(context, Axis::X, position);
}

bool moveSlideY(ControlContext& context, double position)
{
    return MoveSlide(context, Axis::Y, position);
}

bool moveSlideZ(ControlContext& context, double position)
{
    return MoveSlide(context, Axis::Z, position);
}

bool referenceRun(ControlContext& context, long busId)
{
    if (!IsUsable(&context))
        return false;
    const CVantorConfig& settings = *context.settings;
    LentDevice device(*context.enclosure, busId);
    if (!device)
        return true;  // no module there: nothing to reference
    CTrelixDeviceDrive* drive = device.Drive();
    if (!drive)
        return true;  // a module without an axis
    if (drive->GetMaxStepFreq() == 0) {
        // Its properties have not come yet: a reference run now would go at an unknown speed.
        Progress(context, Format("Gear not ready for its reference run! (BUS-ID: %02ld)\n", busId));
        return false;
    }
    Axis served = Axis::Horizontal;
    double speed = 1.0;
    for (Axis axis : kAxes) {
        if (AxisBusId(settings, axis) == busId) {
            served = axis;
            speed = AxisSpeed(settings, axis);
            break;
        }
    }
    PrepareAxis(settings, *drive, device.DriverId(), static_cast<int>(busId), served, PREPARE_POWERS);
    return drive->GotoReference(speed);
}

bool waitIdle(ControlContext& context, uint32_t ms)
{
    if (!IsUsable(&context))
        return false;
    Progress(context, "Waiting...");
    if (ms != kWaitUntilIdle) {
        Progress(context, Format("%ums\n", ms));
        context.abortEvent->Wait(ms);  // an abort ends it early
        return true;
    }
    CTrelixEnclosure& bus = *context.enclosure;
    const uint64_t start = platform::TickCount();
    for (unsigned poll = 1; bus.IsBusy(); ++poll) {
        if (context.abortEvent->Wait(kIdlePollMs))
            return true;
        if (poll % kBusyRefreshPolls == 0) {
            Progress(context, ".");
            RefreshBusyDevices(bus);
        }
        if (platform::TickCount() - start >= kBusIdleWaitLimitMs) {
            Progress(context, Format("failed (still busy after %u s)\n", kBusIdleWaitLimitMs / 1000));
            return false;
        }
    }
    Progress(context, "ready\n");
    return true;
}

bool waitCamera(ControlContext& context, int64_t ms)
{
    if (!IsUsable(&context))
        return false;
    const uint64_t lastRelease = context.lastReleaseTick;
    // Before the first release the camera has rested as long as asked.
    const int64_t elapsed = lastRelease == 0 ? ms : static_cast<int64_t>(platform::TickCount() - lastRelease);
    const char* closing = "Camera ready\n";
    if (elapsed < ms) {
        const int64_t rest = ms - elapsed;
        Progress(context, Format("Waiting on camera %lldms... ", static_cast<long long>(rest)));
        const auto timeout = static_cast<uint32_t>(rest < UINT32_MAX ? rest : UINT32_MAX);
        if (context.abortEvent->Wait(timeout)) {
            Progress(context, "aborted\n");
            return false;
        }
        closing = "ready\n";
    }
    Progress(context, closing);
    return !AbortRequested(context);
}

bool preshoot(ControlContext& context)
{
    if (!IsUsable(&context))
        return false;
    const CVantorAssembly& assembly = context.settings->assembly;
    return FireRelay(context, "Preshoot\n", assembly.busIdPreTrigger, assembly.relayPreTrigger,
                     "Pre-Trigger device not present or ready! (BUS-ID: %02d)\n");
}

bool shoot(ControlContext& context)
{
    if (!IsUsable(&context))
        return false;
    const CVantorAssembly& assembly = context.settings->assembly;
    return FireRelay(context, "Shoot\n", assembly.busIdTrigger, assembly.relayTrigger,
                     "Trigger device not present or ready! (BUS-ID: %02d)\n");
}

bool releaseShutter(ControlContext& context)
{
    if (!IsUsable(&context))
        return false;
    const CVantorAssembly& assembly = context.settings->assembly;
    const int preTrigger = assembly.busIdPreTrigger;
    const int trigger = assembly.busIdTrigger;
    Progress(context, "Release\n");

    ReleaseResult result = ReleaseResult::Done;
    CTrelixEnclosure& bus = *context.enclosure;
    if (PeekDevice(bus, preTrigger) == PeekDevice(bus, trigger)) {
        // One module holds both relays: one lookup, one wait.
        result = SwitchOff(context, preTrigger, {assembly.relayPreTrigger, assembly.relayTrigger},
                           "Trigger and Pre-Trigger device not present or ready! (BUS-ID: %02d)\n");
    } else {
        // Both relays go off whatever happened to the first one.
        result = SwitchOff(context, preTrigger, {assembly.relayPreTrigger},
                           "Pre-Trigger device not present or ready! (BUS-ID: %02d)\n");
        result = Worse(result, SwitchOff(context, trigger, {assembly.relayTrigger},
                                         "Trigger device not present or ready! (BUS-ID: %02d)\n"));
    }
    // The camera was released when the relay commands went out, even when the wait for them
    // was cut short.
    if (result == ReleaseResult::Done || result == ReleaseResult::Aborted) {
        const uint64_t now = platform::TickCount();
        context.lastReleaseTick = now != 0 ? now : 1;
    }
    return result == ReleaseResult::Done;
}

bool setApertureOp(ControlContext& context, double fNumber)
{
    if (!IsUsable(&context) || !(fNumber >= 0) || !std::isfinite(fNumber))
        return false;
    Progress(context, Format("Aperture: %.01f\n", std::trunc(fNumber * 10) / 10));
    const CVantorConfig& settings = *context.settings;
    const int busId = settings.assembly.BusIdOfFeature(FEATURE_IRIS);
    LentDevice device(*context.enclosure, busId);
    if (!device) {
        Progress(context, Format("Iris control device not present or ready! (BUS-ID: %02d)\n", busId));
        return false;
    }
    bool set = false;
    const uint64_t kind = device.DriverId();
    if (kind == DRIVER_ID_METRIC || kind == DRIVER_ID_METRICIRIS) {
        const double value = settings.assembly.FStop2Value(fNumber);
        // The iris takes 0 to 1024; a value outside what an unsigned long holds cannot be cut to
        // one.
        if (!(value >= 0 && value < 4294967296.0))
            return false;
        const auto position = static_cast<unsigned long>(value);
        if (auto* metric = dynamic_cast<CTrelixDeviceMetric*>(device.get()))
            set = metric->SetIris(position);
        else if (auto* iris = dynamic_cast<CTrelixDeviceMetricIris*>(device.get()))
            set = iris->SetIris(position);
    } else if (kind == DRIVER_ID_BEILENS) {
        auto* lens = dynamic_cast<CTrelixDeviceBEILens*>(device.get());
        if (!lens)
            return false;
        if (context.output) {
            const double minimum = lens->GetApertureMin();
            const double maximum = lens->GetApertureMax();
            if (fNumber < minimum - 0.001 || fNumber > maximum + 0.001)
                Progress(context, Format("ATTENTION: Aperture maybe out of Range %.01lf-%.01lf\n", minimum, maximum));
        }
        set = lens->SetAperture(fNumber);
    }
    if (!set)
        return false;
    return IdleWait(context, device, busId);
}

bool setFocusOp(ControlContext& context, unsigned step)
{
    if (!IsUsable(&context))
        return false;
    Progress(context, Format("Focus: %u\n", step));
    const int busId = context.settings->assembly.BusIdOfFeature(FEATURE_LENS);
    LentDevice device(*context.enclosure, busId);
    if (!device) {
        Progress(context, Format("Focus control device not present or ready! (BUS-ID: %02d)\n", busId));
        return false;
    }
    auto* lens = device.DriverId() == DRIVER_ID_BEILENS ? dynamic_cast<CTrelixDeviceBEILens*>(device.get()) : nullptr;
    if (!lens)
        return false;
    if (context.output) {
        // Unsigned: a lens that reports no focus range never warns.
        const unsigned long last = lens->GetFocusSteps() - 1;
        if (step > last)
            Progress(context, Format("ATTENTION: Focus maybe out of Range 0-%lu\n", last));
    }
    if (!lens->SetFocus(static_cast<long>(step)))
        return false;
    return IdleWait(context, device, busId);
}

bool logScriptMessage(ControlContext& context, const char* text)
{
    if (!IsUsable(&context) || !text)
        return false;
    {
        // The bus master writes its trace into the same stream; the reload replaces the stream
        // under this lock.
        platform::CriticalSectionLock lock(context.enclosure->m_csLog);
        if (DynStream* log = context.settings->logStream) {
            dyn_fprintf(log, "MSG: %s\r\n", text);
            dyn_fflush(log);
        }
    }
    Notice(context, Format("%s\n", text));
    return true;
}

bool sendRawCommand(ControlContext& context, long busId, const char* text)
{
    if (!IsUsable(&context) || !text)
        return false;
    if (!IsCommandText(text)) {
        Progress(context, Format("Command not sent: only printable ASCII without line ends can be sent! (BUS-ID: %02ld)\n",
                                 busId));
        return false;
    }
    LentDevice device(*context.enclosure, busId);
    if (!device)
        return true;  // no module there: nothing to send
    Progress(context, Format("Sending \"%s\" => %ld\n", text, busId));
    return device.get()->SendCommand(text, false, false, false);
}

}  // namespace headcontrol

using namespace headcontrol;

namespace {

// Pins of the synchronised moves: at most 3, and two used pins differ.
bool PinsFit(int triggerPin, int stepPin)
{
    return triggerPin <= 3 && stepPin <= 3 && !(triggerPin > 0 && stepPin > 0 && triggerPin == stepPin);
}

// The move procedure of an axis: degrees for a rotation, millimetres for a slide (which has no
// pins).
bool MoveAxis(ControlContext& context, Axis axis, double target, int triggerPin, int stepPin)
{
    switch (axis) {
    case Axis::Horizontal:
        return moveHorizontal(context, target, triggerPin, stepPin);
    case Axis::Vertical:
        return moveVertical(context, target, triggerPin, stepPin);
    case Axis::X:
        return moveSlideX(context, target);
    case Axis::Y:
        return moveSlideY(context, target);
    case Axis::Z:
        return moveSlideZ(context, target);
    }
    return false;
}

int ReferenceOf(VANTORcontrol_context* handle, Axis axis)
{
    return RunFramed(handle, Frame::Shared,
                     [axis](ControlContext& context) { return referenceRun(context, AxisBusId(*context.settings, axis)); });
}

// 0 for a handle that is null, unknown or deinitialised, without STATUS_INITIALISED, when the
// axis' module is absent or of another kind (a drive for h and v, a slide for x, y and z).
double PositionOf(VANTORcontrol_context* handle, Axis axis)
{
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return 0;
    LentDevice device(*use->enclosure, AxisBusId(*use->settings, axis));
    CTrelixDeviceDrive* drive = AxisDrive(device, axis);
    return drive ? drive->GetCurrentPosition() : 0;
}

int Framed(ControlContext& context, const std::function<bool(ControlContext&)>& operation)
{
    return RunFramed(context, Frame::Shared, operation);
}

int WaitFor(ControlContext& context, uint32_t ms)
{
    return Framed(context, [ms](ControlContext& c) { return waitIdle(c, ms); });
}

// The direct move of an axis in the operation frame; pins 0 move at once without step pulses.
int MoveFramed(VANTORcontrol_context* handle, Axis axis, double target, int triggerPin = 0, int stepPin = 0)
{
    if (!PinsFit(triggerPin, stepPin))
        return -1;
    return RunFramed(handle, Frame::Shared, [=](ControlContext& context) {
        return MoveAxis(context, axis, target, triggerPin, stepPin);
    });
}

// The same for a context already held, without pins.
int MoveFramed(ControlContext& context, Axis axis, double target)
{
    return Framed(context, [=](ControlContext& c) { return MoveAxis(c, axis, target, 0, 0); });
}

}  // namespace

extern "C" {

VANTORCONTROL_API int VANTORcontrol_op_h_angle(VANTORcontrol_context* handle, double degrees)
{
    return MoveFramed(handle, Axis::Horizontal, degrees);
}

VANTORCONTROL_API int VANTORcontrol_op_sync_h_angle(VANTORcontrol_context* handle, int trigger_pin, int step_pin,
                                                    double degrees)
{
    return MoveFramed(handle, Axis::Horizontal, degrees, trigger_pin, step_pin);
}

VANTORCONTROL_API int VANTORcontrol_op_v_angle(VANTORcontrol_context* handle, double degrees)
{
    return MoveFramed(handle, Axis::Vertical, degrees);
}

VANTORCONTROL_API int VANTORcontrol_op_sync_v_angle(VANTORcontrol_context* handle, int trigger_pin, int step_pin,
                                                    double degrees)
{
    return MoveFramed(handle, Axis::Vertical, degrees, trigger_pin, step_pin);
}

VANTORCONTROL_API int VANTORcontrol_op_x_slide(VANTORcontrol_context* handle, double millimetres)
{
    return MoveFramed(handle, Axis::X, millimetres);
}

VANTORCONTROL_API int VANTORcontrol_op_y_slide(VANTORcontrol_context* handle, double millimetres)
{
    return MoveFramed(handle, Axis::Y, millimetres);
}

VANTORCONTROL_API int VANTORcontrol_op_z_slide(VANTORcontrol_context* handle, double millimetres)
{
    return MoveFramed(handle, Axis::Z, millimetres);
}

VANTORCONTROL_API int VANTORcontrol_op_h_reference(VANTORcontrol_context* handle)
{
    return ReferenceOf(handle, Axis::Horizontal);
}

VANTORCONTROL_API int VANTORcontrol_op_v_reference(VANTORcontrol_context* handle)
{
    return ReferenceOf(handle, Axis::Vertical);
}

VANTORCONTROL_API int VANTORcontrol_op_x_reference(VANTORcontrol_context* handle)
{
    return ReferenceOf(handle, Axis::X);
}

VANTORCONTROL_API int VANTORcontrol_op_y_reference(VANTORcontrol_context* handle)
{
    return ReferenceOf(handle, Axis::Y);
}

VANTORCONTROL_API int VANTORcontrol_op_z_reference(VANTORcontrol_context* handle)
{
    return ReferenceOf(handle, Axis::Z);
}

VANTORCONTROL_API int VANTORcontrol_op_wait(VANTORcontrol_context* handle, unsigned ms)
{
    return RunFramed(handle, Frame::Shared, [ms](ControlContext& context) { return waitIdle(context, ms); });
}

VANTORCONTROL_API int VANTORcontrol_op_wait_recover(VANTORcontrol_context* handle, int ms)
{
    return RunFramed(handle, Frame::Shared, [ms](ControlContext& context) { return waitCamera(context, ms); });
}

VANTORCONTROL_API int VANTORcontrol_op_preshoot(VANTORcontrol_context* handle)
{
    return RunFramed(handle, Frame::Shared, preshoot);
}

VANTORCONTROL_API int VANTORcontrol_op_shoot(VANTORcontrol_context* handle)
{
    return RunFramed(handle, Frame::Shared, shoot);
}

VANTORCONTROL_API int VANTORcontrol_op_release(VANTORcontrol_context* handle)
{
    return RunFramed(handle, Frame::Shared, releaseShutter);
}

VANTORCONTROL_API int VANTORcontrol_op_focus_pos(VANTORcontrol_context* handle, unsigned step)
{
    return RunFramed(handle, Frame::Exclusive, [step](ControlContext& context) { return setFocusOp(context, step); });
}

VANTORCONTROL_API int VANTORcontrol_op_message(VANTORcontrol_context* handle, const char* text)
{
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return -1;
    return logScriptMessage(*use, text) ? 0 : -1;
}

VANTORCONTROL_API int VANTORcontrol_op_raw_cmd(VANTORcontrol_context* handle, int bus_id, const char* text)
{
    if (bus_id < 0)
        return -1;
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return -1;
    return sendRawCommand(*use, bus_id, text) ? 0 : -1;
}

VANTORCONTROL_API int VANTORcontrol_goto(VANTORcontrol_context* handle, double h, double v)
{
    ContextUse use(handle);
    if (!use)
        return -1;
    ControlContext& context = *use;
    if (WaitFor(context, kWaitUntilIdle) != 0 || MoveFramed(context, Axis::Horizontal, h) != 0 ||
        MoveFramed(context, Axis::Vertical, v) != 0)
        return -1;
    return WaitFor(context, kWaitUntilIdle);
}

VANTORCONTROL_API int VANTORcontrol_acquire(VANTORcontrol_context* handle)
{
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return -1;
    ControlContext& context = *use;
    const CVantorConfig& settings = *context.settings;
    const auto recover = static_cast<int>(std::min<uint32_t>(WaitMs(settings.recoverTime), INT_MAX));
    const uint32_t preShot = WaitMs(settings.preShotTime);
    const uint32_t exposure = WaitMs(settings.exposureTime);

    if (Framed(context, [recover](ControlContext& c) { return waitCamera(c, recover); }) != 0)
        return -1;
    // Once a relay may be on, the release runs whatever failed, so that the camera is not left
    // with its shutter held.
    const bool fired = Framed(context, preshoot) == 0 && WaitFor(context, preShot) == 0 && Framed(context, shoot) == 0 &&
                       WaitFor(context, exposure) == 0;
    const bool released = Framed(context, releaseShutter) == 0;
    return fired && released ? 0 : -1;
}

VANTORCONTROL_API int VANTORcontrol_cmd_park(VANTORcontrol_context* handle)
{
    ContextUse use(handle);
    if (!use)
        return -1;
    ControlContext& context = *use;
    const CVantorConfig& settings = *context.settings;
    const auto parks = [&settings](int busId) {
        return busId >= 0 && busId < CVantorConfigValues::kBusIds && settings.parkEnabled[busId];
    };
    bool parked = true;
    // Both drives park, the vertical one also when the horizontal one failed.
    for (const Axis axis : {Axis::Horizontal, Axis::Vertical}) {
        const int busId = AxisBusId(settings, axis);
        if (parks(busId))
            parked = MoveFramed(context, axis, settings.parkPosition[busId]) == 0 && parked;
    }
    return parked ? 0 : -1;
}

VANTORCONTROL_API double VANTORcontrol_h_pos(VANTORcontrol_context* handle)
{
    return PositionOf(handle, Axis::Horizontal);
}

VANTORCONTROL_API double VANTORcontrol_v_pos(VANTORcontrol_context* handle)
{
    return PositionOf(handle, Axis::Vertical);
}

VANTORCONTROL_API double VANTORcontrol_x_pos(VANTORcontrol_context* handle)
{
    return PositionOf(handle, Axis::X);
}

VANTORCONTROL_API double VANTORcontrol_y_pos(VANTORcontrol_context* handle)
{
    return PositionOf(handle, Axis::Y);
}

VANTORCONTROL_API double VANTORcontrol_z_pos(VANTORcontrol_context* handle)
{
    return PositionOf(handle, Axis::Z);
}

}  // extern "C"
