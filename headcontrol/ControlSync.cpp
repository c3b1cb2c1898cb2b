// Synchronised operations: the step ratio of an interval, the pin-bound release, and the scan
// drive's position reports on pin triggers.
#include "headcontrol/ControlSync.h"

#include "headcontrol/ControlDevices.h"
#include "headcontrol/ControlOperation.h"

#include "devicebus/TrelixDeviceControl.h"
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixDeviceScanDrive.h"
#include "devicebus/TrelixDeviceSlide.h"
#include "devicebus/TrelixEnclosure.h"
#include "vantorsettings/VantorConfig.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace headcontrol {

namespace {

// Makes a camera release follow an axis by step pulses instead of by software timing. An interval
// and the axis' step resolution become a whole-number ratio, which is reduced by common primes,
// fitted to the module's limits and then programmed as a binding between the control module and
// the drive over a shared pin. Arguments, ratio and relay are checked before the first pin is
// touched. The position reports take a separate, shorter path that talks to a scan drive alone.
constexpr size_t kPrimeCount = 168;

// The primes from 2 to 997, ascending.
constexpr std::array<int64_t, kPrimeCount> MakePrimes()
{
    std::array<int64_t, kPrimeCount> primes{};
    size_t count = 0;
    for (int64_t candidate = 2; count < kPrimeCount; ++candidate) {
        bool prime = true;
        // Trial division by the primes found so far is enough up to the candidate's square root.
        // For 2 the table is still empty, so it counts as prime and starts the list.
        for (size_t i = 0; i < count && primes[i] * primes[i] <= candidate; ++i)
            prime = prime && candidate % primes[i] != 0;
        if (prime)
            primes[count++] = candidate;
    }
    return primes;
}

constexpr std::array<int64_t, kPrimeCount> kPrimes = MakePrimes();
static_assert(kPrimes.back() == 997, "the table ends at the largest prime below 1000");

// An interval of one unit: 360 degrees in thousandths for a drive, a metre in micrometres for a
// slide; with steps per round or per metre the step ratio's numerator.
constexpr int64_t kDriveNumerator = 360000;
// Steps per metre × interval × 1000 over this number gives the steps per interval, so a slide's
// interval is in millimetres, as a drive's is in degrees.
constexpr int64_t kSlideNumerator = 1000000;

// Beyond this the step counts no longer convert to 64-bit integers safely.
const double kMaxStepCount = std::ldexp(1.0, 62);

constexpr int kPinCount = 4;

bool PinInRange(int pin)
{
    return pin >= 0 && pin < kPinCount;
}

// D = steps × interval × 1000 and P = D × fraction, each rounded half up; false when an input
// is not a finite number, the interval is not above 0, the fraction not within (0, 1], or D does
// not fit.
bool StepCounts(unsigned long steps, double interval, double fraction, int64_t& denominator, int64_t& pulse)
{
    // The negated comparisons also refuse NaN, and a fraction of at most 1 keeps the pulse within
    // its interval.
    if (!std::isfinite(interval) || !(interval > 0) || !std::isfinite(fraction) || !(fraction > 0) || fraction > 1)
        return false;
    // With 36000 steps per round, an interval of 10 degrees and a fraction of 0.25, D is 360000000
    // and P is 90000000. The ratio 360000 / 360000000 then means one interval per 1000 steps.
    const double d = std::floor(static_cast<double>(steps) * interval * 1000 + 0.5);
    if (!(d >= 1 && d < kMaxStepCount))
        return false;
    // A tiny fraction can round to 0 here; FitStepRatio refuses such a pulse later.
    const double p = std::floor(d * fraction + 0.5);
    denominator = static_cast<int64_t>(d);
    pulse = static_cast<int64_t>(p);
    return true;
}

enum class Release { PreTrigger, Trigger };

// The eight shooting exports: the axis' steps per interval unit, the ratio, then the binding of
// the pre-trigger or trigger device.
int SyncShoot(VANTORcontrol_context* handle, Axis axis, Release release, int pin, double interval, double fraction)
{
    // The use is held until the return, so the deinitialisation, which takes the use lock
    // exclusively, cannot remove the enclosure or settings meanwhile.
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return -1;
    ControlContext& context = *use;
    const CVantorConfig& settings = *context.settings;
    const int axisBusId = AxisBusId(settings, axis);
    if (axisBusId < 0 || !PinInRange(pin))
        return -1;

    // The block ends this borrowing of the axis device before programSyncTrigger borrows the same
    // bus id again inside its framed operation.
    unsigned long steps = 0;
    {
        LentDevice device(*context.enclosure, axisBusId);
        if (!device)
            return -1;
        if (axis == Axis::Horizontal) {
            CTrelixDeviceDrive* drive = IsDrive(device.DriverId()) ? device.Drive() : nullptr;
            if (!drive)
                return -1;
            steps = drive->GetStepsPerRound();
        } else {
            // The driver id is checked before the cast, and a module of another kind on the axis'
            // bus id ends the call with -1.
            auto* slide = IsSlide(device.DriverId()) ? dynamic_cast<CTrelixDeviceSlide*>(device.get()) : nullptr;
            if (!slide)
                return -1;
            steps = slide->GetStepsPerMeter();
        }
    }
    int64_t denominator = 0;
    int64_t pulse = 0;
    if (steps == 0 || !StepCounts(steps, interval, fraction, denominator, pulse))
        return -1;
    const int64_t numerator = axis == Axis::Horizontal ? kDriveNumerator : kSlideNumerator;
    const bool pre = release == Release::PreTrigger;
    // Pre-trigger and trigger may sit on different modules, so bus id and relay have to be picked
    // as a pair.
    const int controlBusId = pre ? settings.assembly.busIdPreTrigger : settings.assembly.busIdTrigger;
    const int relay = pre ? settings.assembly.relayPreTrigger : settings.assembly.relayTrigger;
    return programSyncTrigger(context, axisBusId, numerator, denominator, pulse, pin, controlBusId, relay) ? 0 : -1;
}

int SyncPosition(VANTORcontrol_context* handle, Axis axis, unsigned pin)
{
    ContextUse use(handle);
    // The pin is unsigned here, so the upper bound alone covers the range, and the later cast to
    // unsigned char loses nothing.
    if (!use || pin >= kPinCount || !HasStatus(*use, STATUS_INITIALISED))
        return -1;
    LentDevice device(*use->enclosure, AxisBusId(*use->settings, axis));
    if (!device || device.DriverId() != DRIVER_ID_SCANDRIVE)
        return -1;
    auto* scanDrive = dynamic_cast<CTrelixDeviceScanDrive*>(device.get());
    return scanDrive && scanDrive->GPIO_Position(static_cast<unsigned char>(pin)) ? 0 : -1;
}

}  // namespace

// Divides both numbers by shared primes below 1000 until a full pass changes nothing or one of
// them is 1. The ratio keeps its exact value. 360000 / 360000000 is halved to 180000 / 180000000,
// then the divisibility test turns it into 1 / 1000 at once.
void reduceStepRatio(int64_t* numerator, int64_t* denominator)
{
    int64_t& n = *numerator;
    int64_t& d = *denominator;
    if (n < 1 || d < 1)
        return;  // nothing divides by 0, and signs are no part of a step ratio
    for (bool changed = true; changed && n != 1 && d != 1;) {
        changed = false;
        for (const int64_t p : kPrimes) {
            if (n % p == 0 && d % p == 0) {
                n /= p;
                d /= p;
                changed = true;
            }
            // Catches a shared factor beyond the prime table when it is the whole smaller number:
            // 1009 / 2018 becomes 1 / 2. The test below does the same with the roles swapped.
            if (d % n == 0) {
                d /= n;
                n = 1;
                changed = true;
            }
            if (n % d == 0) {
                n /= d;
                d = 1;
                changed = true;
            }
            if (changed)
                break;  // from the first prime again
        }
    }
}

// Exact reduction comes first, and precision is given up only if the result still exceeds the
// limits. The output is written on success alone.
bool FitStepRatio(int64_t numerator, int64_t denominator, int64_t pulse, StepRatio& fitted)
{
    // The module counts step pulses: it cannot begin more than one interval per step.
    if (numerator < 1 || denominator < numerator || pulse < 0 || pulse > denominator)
        return false;
    int64_t n = numerator;
    int64_t d = denominator;
    reduceStepRatio(&n, &d);
    // Halving drops remainders, so the ratio becomes approximate: 7 / 1001 would become 3 / 500.
    // Each round shrinks both numbers, so the loop ends, and a numerator of 1 whose denominator is
    // still too large halves to 0 and is refused.
    while (n > kMaxRatioNumerator || d > kMaxRatioDenominator) {
        n /= 2;
        d /= 2;
        if (n == 0 || d == 0)
            return false;
        reduceStepRatio(&n, &d);
    }
    // The pulse is scaled down by the same factor as the denominator. For 360000000 reduced to
    // 1000 the factor is 360000, and a pulse of 90000000 becomes 250, still a quarter of the
    // interval.
    int64_t p = d == denominator ? pulse : pulse / (denominator / d);
    // The rounded scale can stretch a whole-interval pulse past its interval.
    p = std::min(p, d);
    if (p == 0)
        return false;  // the camera would never fire
    fitted = StepRatio{n, d, p};
    return true;
}

bool programSyncTrigger(ControlContext& context, long axisBusId, int64_t numerator, int64_t denominator,
                        int64_t pulse, int pin, long controlBusId, int relay)
{
    if (!IsUsable(&context) || controlBusId < 0 || !PinInRange(pin) || !HasStatus(context, STATUS_INITIALISED))
        return false;
    // A negative relay r names the control module's pin -1 - r; only relays 0 and 1 bind.
    const int64_t gpio = relay < 0 ? -1 - static_cast<int64_t>(relay) : -1;
    // The pin that receives the steps cannot also be the output. Relay -3 names pin 2, while -5
    // would name pin 4, which is out of range.
    if (relay < 0 ? (gpio >= kPinCount || gpio == pin) : relay > 1)
        return false;
    StepRatio ratio;
    // Fitting before the framed operation means a ratio that cannot be expressed leaves the
    // existing bindings untouched.
    if (!FitStepRatio(numerator, denominator, pulse, ratio))
        return false;

    // Both devices are looked up and checked before any pin function is cleared. From then on a
    // failure stops the sequence without undoing earlier steps, so pins may stay cleared.
    const auto bind = [&](ControlContext& c) {
        LentDevice controlDevice(*c.enclosure, controlBusId);
        auto* control = IsControlModule(controlDevice.DriverId())
            ? dynamic_cast<CTrelixDeviceControl*>(controlDevice.get())
            : nullptr;
        LentDevice axisDevice(*c.enclosure, axisBusId);
        const uint64_t axisKind = axisDevice.DriverId();
        CTrelixDeviceDrive* drive = IsDrive(axisKind) || IsSlide(axisKind) ? axisDevice.Drive() : nullptr;
        if (!control || !drive)
            return false;
        if (gpio < 0 && control->GetStatusVersion() < CTrelixDeviceControl::kFirmwareRelayBinding)
            return false;  // the module cannot bind a relay: leave its pins alone

        const auto stepPin = static_cast<unsigned char>(pin);
        if (gpio >= 0 && !control->GPIO_clear_function(static_cast<unsigned char>(gpio)))
            return false;
        // The short-circuit order matters: the step pin is cleared on the control module and on
        // the drive before the drive starts to put steps on it.
        if (!control->GPIO_clear_function(stepPin) || !drive->GPIO_clear_function(stepPin)
            || !drive->GPIO_OutputSteps(stepPin))
            return false;
        // FitStepRatio has left all three positive and within the ratio limits, with the pulse no
        // longer than the denominator.
        const auto n = static_cast<unsigned long>(ratio.numerator);
        const auto d = static_cast<unsigned long>(ratio.denominator);
        const auto p = static_cast<unsigned long>(ratio.pulse);
        // The binding comes last, when the step pin is already set up at both ends.
        return gpio >= 0 ? control->GPIO_SyncGPIO(static_cast<unsigned char>(gpio), stepPin, n, d, p)
                         : control->GPIO_SyncRelais(static_cast<unsigned char>(relay), stepPin, n, d, p);
    };
    return RunFramed(context, Frame::Shared, bind) == 0;
}

}  // namespace headcontrol

using namespace headcontrol;

extern "C" {

// The interval is in degrees, and the fraction is the part of it that the pulse lasts, above 0 and
// up to 1.
VANTORCONTROL_API int VANTORcontrol_op_sync_h_preshoot(VANTORcontrol_context* context, int pin, double interval,
                                                       double fraction)
{
    return SyncShoot(context, Axis::Horizontal, Release::PreTrigger, pin, interval, fraction);
}

VANTORCONTROL_API int VANTORcontrol_op_sync_h_shoot(VANTORcontrol_context* context, int pin, double interval,
                                                    double fraction)
{
    return SyncShoot(context, Axis::Horizontal, Release::Trigger, pin, interval, fraction);
}

VANTORCONTROL_API int VANTORcontrol_op_sync_x_preshoot(VANTORcontrol_context* context, int pin, double interval,
                                                       double fraction)
{
    return SyncShoot(context, Axis::X, Release::PreTrigger, pin, interval, fraction);
}

// On the slide axes the interval is in millimetres.
VANTORCONTROL_API int VANTORcontrol_op_sync_x_shoot(VANTORcontrol_context* context, int pin, double interval,
                                                    double fraction)
{
    return SyncShoot(context, Axis::X, Release::Trigger, pin, interval, fraction);
}

VANTORCONTROL_API int VANTORcontrol_op_sync_y_preshoot(VANTORcontrol_context* context, int pin, double interval,
                                                       double fraction)
{
    return SyncShoot(context, Axis::Y, Release::PreTrigger, pin, interval, fraction);
}

VANTORCONTROL_API int VANTORcontrol_op_sync_y_shoot(VANTORcontrol_context* context, int pin, double interval,
                                                    double fraction)
{
    return SyncShoot(context, Axis::Y, Release::Trigger, pin, interval, fraction);
}

VANTORCONTROL_API int VANTORcontrol_op_sync_z_preshoot(VANTORcontrol_context* context, int pin, double interval,
                                                       double fraction)
{
    return SyncShoot(context, Axis::Z, Release::PreTrigger, pin, interval, fraction);
}

VANTORCONTROL_API int VANTORcontrol_op_sync_z_shoot(VANTORcontrol_context* context, int pin, double interval,
                                                    double fraction)
{
    return SyncShoot(context, Axis::Z, Release::Trigger, pin, interval, fraction);
}

VANTORCONTROL_API int VANTORcontrol_sync_h_pos(VANTORcontrol_context* context, unsigned pin)
{
    return SyncPosition(context, Axis::Horizontal, pin);
}

// The vertical axis offers position reports only; the shooting exports cover the horizontal axis
// and the slides.
VANTORCONTROL_API int VANTORcontrol_sync_v_pos(VANTORcontrol_context* context, unsigned pin)
{
    return SyncPosition(context, Axis::Vertical, pin);
}

}  // extern "C"
