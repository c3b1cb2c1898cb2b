// Remote control and servo jogging: runs of the drives started and stopped from a host's buttons,
// halt, emergency stop, the horizontal zero, and jogging of the five axes at a speed that doubles
// with every press. Everything runs on the caller's thread and returns once the commands are
// queued; the state exports tell which axes still move.
#include "headcontrol/ControlDevices.h"
#include "headcontrol/ControlOperation.h"
#include "headcontrol/ControlText.h"

#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "vantorsettings/VantorConfig.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace headcontrol {

namespace {

// Bits of the remote-control motion word and of the servo state word. A jog's bit is its servo
// code; the go operations of remote control mark the same bits in the motion word.
constexpr uint32_t kAnyAxis = 1;
constexpr uint32_t kLeft = 2;
constexpr uint32_t kRight = 4;
constexpr uint32_t kUp = 8;
constexpr uint32_t kDown = 16;
constexpr uint32_t kXUp = 0x100;
constexpr uint32_t kXDown = 0x200;
constexpr uint32_t kYUp = 0x1000;
constexpr uint32_t kYDown = 0x2000;
constexpr uint32_t kZUp = 0x10000;
constexpr uint32_t kZDown = 0x20000;

// A jog starts at a thousandth of the axis' maximum speed.
constexpr double kJogStartSpeed = 0.001;

struct AxisInfo {
    Axis axis;
    uint32_t bits;      // its two direction bits
    const char* label;  // in the halt and emergency stop lines
};

const AxisInfo kAxisInfo[] = {
    {Axis::Horizontal, kLeft | kRight, "(horizontal)"},
    {Axis::Vertical, kUp | kDown, "(vertical)"},
    {Axis::X, kXUp | kXDown, "(x slide)"},
    {Axis::Y, kYUp | kYDown, "(y slide)"},
    {Axis::Z, kZUp | kZDown, "(z slide)"},
};

const AxisInfo& InfoOf(Axis axis)
{
    for (const AxisInfo& info : kAxisInfo) {
        if (info.axis == axis)
            return info;
    }
    return kAxisInfo[0];
}

struct ServoCode {
    uint32_t code;
    Axis axis;
    int direction;  // +1 runs with SERVO_GoUp, -1 with SERVO_GoDown
    const char* line;
};

const ServoCode kServoCodes[] = {
    {kLeft, Axis::Horizontal, -1, "SERVO: go left"},
    {kRight, Axis::Horizontal, 1, "SERVO: go right"},
    {kUp, Axis::Vertical, 1, "SERVO: go up"},
    {kDown, Axis::Vertical, -1, "SERVO: go down"},
    {kXUp, Axis::X, 1, "SERVO: x axis slide up"},
    {kXDown, Axis::X, -1, "SERVO: x axis slide down"},
    {kYUp, Axis::Y, 1, "SERVO: y axis slide up"},
    {kYDown, Axis::Y, -1, "SERVO: y axis slide down"},
    {kZUp, Axis::Z, 1, "SERVO: z axis slide up"},
    {kZDown, Axis::Z, -1, "SERVO: z axis slide down"},
};

// Whether the axis' device is there, of its kind and busy.
bool AxisBusy(ControlContext& context, Axis axis)
{
    LentDevice device(*context.enclosure, AxisBusId(*context.settings, axis));
    CTrelixDeviceDrive* drive = AxisDrive(device, axis);
    return drive && drive->GetStatusBusy();
}

// The remote-control runs, toggled by their buttons: when the drive moves, a press stops it.
// Otherwise the horizontal drive (sign -1 left, +1 right) goes a whole turn, endless or cut at
// the twist limits; the vertical drive (sign +1 up, -1 down) goes to its limit.
bool ToggleRun(ControlContext& context, Axis axis, int sign)
{
    const CVantorConfig& settings = *context.settings;
    const int busId = AxisBusId(settings, axis);
    LentDevice device(*context.enclosure, busId);
    CTrelixDeviceDrive* drive = AxisDrive(device, axis);
    if (!drive)
        return true;  // nothing to move
    const bool horizontal = axis == Axis::Horizontal;
    if (drive->GetStatusBusy()) {
        Progress(context, horizontal ? "Remote Control: stop horizontal movement\n"
                                     : "Remote Control: stop vertical movement\n");
        context.motion &= ~InfoOf(axis).bits;
        return drive->Stop(false, false);
    }
    bool started = false;
    uint32_t direction = 0;
    if (horizontal) {
        drive->SetConstraint(CONSTRAINT_ENDLESS, nullptr, 0);
        drive->ClearConstraint(CONSTRAINT_LOWER_LIMIT);
        drive->ClearConstraint(CONSTRAINT_UPPER_LIMIT);
        Progress(context, "Remote Control: ");
        if (settings.twistLimit != -1.0) {
            // The endless mark stays: the run takes the limits as its ends.
            Progress(context, "(using horizontal twisting limitation) ");
            const double lower = settings.twistLowerLimit;
            const double upper = settings.twistLimit;
            drive->SetConstraint(CONSTRAINT_LOWER_LIMIT, &lower, sizeof lower);
            drive->SetConstraint(CONSTRAINT_UPPER_LIMIT, &upper, sizeof upper);
        }
        PrepareAxis(settings, *drive, device.DriverId(), busId, axis, PREPARE_POWERS | PREPARE_CALIBRATION);
        Progress(context, sign < 0 ? "go left" : "go right");
        started = drive->Go(sign * 360.0, MoveSpeed(settings, axis));
        direction = sign < 0 ? kLeft : kRight;
    } else {
        PrepareAxis(settings, *drive, device.DriverId(), busId, axis, PREPARE_ALL);
        Progress(context, sign > 0 ? "Remote Control: go up" : "Remote Control: go down");
        started = drive->Goto(sign * 90.0, MoveSpeed(settings, axis));
        direction = sign > 0 ? kUp : kDown;
    }
    if (!started) {
        Progress(context, " (failed)\n");
        return false;
    }
    context.motion |= direction | kAnyAxis;
    Progress(context, "\n");
    return true;
}

// Stops every axis of `axes` that moves, with the stop's two flags, naming each in the line.
bool StopMovingAxes(ControlContext& context, const char* line, std::initializer_list<Axis> axes, bool first,
                    bool second)
{
    Progress(context, line);
    bool stopped = true;
    for (const Axis axis : axes) {
        LentDevice device(*context.enclosure, AxisBusId(*context.settings, axis));
        CTrelixDeviceDrive* drive = AxisDrive(device, axis);
        if (!drive || !drive->GetStatusBusy())
            continue;
        Progress(context, InfoOf(axis).label);
        context.motion &= ~InfoOf(axis).bits;
        stopped = drive->Stop(first, second) && stopped;
    }
    Progress(context, "\n");
    return stopped;
}

bool SetHorizontalZero(ControlContext& context)
{
    Progress(context, "Remote Control: set zero ");
    bool done = true;
    {
        LentDevice device(*context.enclosure, AxisBusId(*context.settings, Axis::Horizontal));
        CTrelixDeviceDrive* drive = AxisDrive(device, Axis::Horizontal);
        if (drive && !drive->GetStatusBusy())
            done = drive->SetZeroPoint(false);
    }
    Progress(context, "\n");
    return done;
}

// Code 1: every axis stops at once; the word says a stop of all is pending until the drives
// stand.
bool StopAllJogs(ControlContext& context)
{
    Progress(context, "SERVO: stop\n");
    context.servo = kAnyAxis;
    bool stopped = true;
    for (const AxisInfo& info : kAxisInfo) {
        LentDevice device(*context.enclosure, AxisBusId(*context.settings, info.axis));
        if (CTrelixDeviceDrive* drive = AxisDrive(device, info.axis)) {
            context.motion &= ~info.bits;
            stopped = drive->Stop(true, false) && stopped;
        }
    }
    return stopped;
}

// One press of a jog button.
bool Jog(ControlContext& context, const ServoCode& code)
{
    const CVantorConfig& settings = *context.settings;
    const int busId = AxisBusId(settings, code.axis);
    const uint32_t axisBits = InfoOf(code.axis).bits;
    LentDevice device(*context.enclosure, busId);
    CTrelixDeviceDrive* drive = AxisDrive(device, code.axis);
    if (!drive)
        return true;  // absent, or of the wrong kind: nothing happens

    const int running = drive->SERVO_GetDir();
    if (running == 0) {
        PrepareAxis(settings, *drive, device.DriverId(), busId, code.axis, PREPARE_POWERS | PREPARE_CALIBRATION);
        Progress(context, code.line);
        const bool started =
            code.direction > 0 ? drive->SERVO_GoUp(kJogStartSpeed) : drive->SERVO_GoDown(kJogStartSpeed);
        if (!started) {
            Progress(context, " (failed)\n");
            return false;
        }
        // A bit of the other direction may be left from a run that ended unseen.
        context.servo &= ~axisBits;
        context.servo |= code.code;
        Progress(context, "\n");
        return true;
    }
    if (running == code.direction) {
        const double speed = std::min(2 * drive->SERVO_GetSpeed(), 1.0);
        Progress(context, Format("SERVO: increase speed to %.01f%%\n", speed * 100));
        return drive->SERVO_SetSpeed(speed);
    }
    // A press against the run stops this axis only; the other jogs go on.
    context.servo &= ~axisBits;
    Progress(context, "SERVO: stop\n");
    return drive->Stop(true, false);
}

bool Servo(ControlContext& context, int code)
{
    if (code == static_cast<int>(kAnyAxis))
        return StopAllJogs(context);
    for (const ServoCode& entry : kServoCodes) {
        if (static_cast<int>(entry.code) == code)
            return Jog(context, entry);
    }
    return true;  // a code of no axis
}

}  // namespace

}  // namespace headcontrol

using namespace headcontrol;

extern "C" {

VANTORCONTROL_API int VANTORcontrol_rc_goleft(VANTORcontrol_context* context)
{
    return RunFramed(context, Frame::Shared, [](ControlContext& c) { return ToggleRun(c, Axis::Horizontal, -1); });
}

VANTORCONTROL_API int VANTORcontrol_rc_goright(VANTORcontrol_context* context)
{
    return RunFramed(context, Frame::Shared, [](ControlContext& c) { return ToggleRun(c, Axis::Horizontal, 1); });
}

VANTORCONTROL_API int VANTORcontrol_rc_goup(VANTORcontrol_context* context)
{
    return RunFramed(context, Frame::Shared, [](ControlContext& c) { return ToggleRun(c, Axis::Vertical, 1); });
}

VANTORCONTROL_API int VANTORcontrol_rc_godown(VANTORcontrol_context* context)
{
    return RunFramed(context, Frame::Shared, [](ControlContext& c) { return ToggleRun(c, Axis::Vertical, -1); });
}

VANTORCONTROL_API int VANTORcontrol_rc_halt(VANTORcontrol_context* context)
{
    return RunFramed(context, Frame::Shared, [](ControlContext& c) {
        return StopMovingAxes(c, "Remote Control: halt ", {Axis::Horizontal, Axis::Vertical, Axis::X, Axis::Y, Axis::Z},
                              false, true);
    });
}

VANTORCONTROL_API int VANTORcontrol_rc_abort(VANTORcontrol_context* context)
{
    // An emergency stop leaves nothing moving: the slides stop too.
    return RunFramed(context, Frame::Shared, [](ControlContext& c) {
        return StopMovingAxes(c, "Remote Control: emergency abort ",
                              {Axis::Horizontal, Axis::Vertical, Axis::X, Axis::Y, Axis::Z}, true, false);
    });
}

VANTORCONTROL_API int VANTORcontrol_rc_set_zero(VANTORcontrol_context* context)
{
    return RunFramed(context, Frame::Shared, SetHorizontalZero);
}

VANTORCONTROL_API int VANTORcontrol_rc_state(VANTORcontrol_context* handle)
{
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return 0;
    const bool horizontal = AxisBusy(*use, Axis::Horizontal);
    const bool vertical = AxisBusy(*use, Axis::Vertical);
    uint32_t clear = 0;
    if (!horizontal)
        clear |= kLeft | kRight;
    if (!vertical)
        clear |= kUp | kDown;
    if (!horizontal && !vertical)
        clear |= kAnyAxis;
    return static_cast<int>(use->motion.fetch_and(~clear) & ~clear);
}

VANTORCONTROL_API int VANTORcontrol_servo(VANTORcontrol_context* context, int code)
{
    return RunFramed(context, Frame::Shared, [code](ControlContext& c) { return Servo(c, code); });
}

VANTORCONTROL_API int VANTORcontrol_servo_state(VANTORcontrol_context* handle)
{
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return 0;
    uint32_t clear = 0;
    bool drivesBusy = false;
    for (const AxisInfo& info : kAxisInfo) {
        const bool busy = AxisBusy(*use, info.axis);
        if (!busy)
            clear |= info.bits;
        if (busy && IsRotation(info.axis))
            drivesBusy = true;
    }
    if (!drivesBusy)
        clear |= kAnyAxis;
    return static_cast<int>(use->servo.fetch_and(~clear) & ~clear);
}

}  // extern "C"
