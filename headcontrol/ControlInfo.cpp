// Device information, run-time settings, the laser distance meter with the measured point's
// coordinates, the laser pointer and the iris.
#include "headcontrol/ControlContext.h"
#include "headcontrol/ControlDevices.h"
#include "headcontrol/ControlOperation.h"
#include "headcontrol/ControlOps.h"
#include "headcontrol/ControlText.h"

#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixDeviceBEILens.h"
#include "devicebus/TrelixDeviceControl.h"
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixDeviceLasertracker.h"
#include "devicebus/TrelixDeviceMetric.h"
#include "devicebus/TrelixDeviceSlide.h"
#include "devicebus/TrelixEnclosure.h"
#include "devicebus/TrelixPacket.h"
#include "vantorsettings/VantorConfig.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace headcontrol {

namespace {

// Device information types.
constexpr unsigned kInfoAlias = 1;
constexpr unsigned kInfoFirmware = 2;
constexpr unsigned kInfoManufacturer = 3;
constexpr unsigned kInfoStepSize = 0x10001;
constexpr unsigned kInfoStepFrequency = 0x10002;
// A bus id with this bit names the head itself (its assembly description), not a module.
constexpr unsigned kHeadItself = 0x80000000u;

constexpr unsigned long kBusIdCount = 32;

// The distance measurement: how often the meter's result is looked for, and for how long.
constexpr uint32_t kDistancePollMs = 100;
constexpr uint64_t kDistanceGiveUpMs = 7000;

constexpr double kPi = 3.141592653589793;

int BusIdOf(const ControlContext& context, unsigned feature)
{
    return context.settings->assembly.BusIdOfFeature(feature);
}

// The driver kinds that serve a feature.
bool FitsFeature(unsigned feature, uint64_t driverId)
{
    switch (feature) {
    case FEATURE_H_DRIVE:
    case FEATURE_V_DRIVE:
    case FEATURE_AUX_DRIVE:
        return IsDrive(driverId);
    case FEATURE_CONTROL:
        return IsControlModule(driverId);
    case FEATURE_LASER:
        return driverId == DRIVER_ID_LASERTRACKER || driverId == DRIVER_ID_METRIC;
    case FEATURE_IRIS:
        return driverId == DRIVER_ID_METRIC || driverId == DRIVER_ID_METRICIRIS || driverId == DRIVER_ID_BEILENS;
    case FEATURE_LENS:
        return driverId == DRIVER_ID_BEILENS;
    case FEATURE_X_SLIDE:
    case FEATURE_Y_SLIDE:
    case FEATURE_Z_SLIDE:
        return IsSlide(driverId);
    default:
        return false;
    }
}

// The metric and iris modules learn that a busy-making command (an iris move) has ended only
// from their answer to "b", and until then hold every later command back: a busy module is asked.
void AskIfBusy(CTrelixDevice& device)
{
    if (device.GetStatusBusy())
        device.UpdateStatusBusy();
}

// The laser meter of a device held through a lookup, or null for any other kind.
CTrelixDeviceLasertracker* LaserOf(const LentDevice& device)
{
    if (!FitsFeature(FEATURE_LASER, device.DriverId()))
        return nullptr;
    return dynamic_cast<CTrelixDeviceLasertracker*>(device.get());
}

// A text answer of the device information: copied with its terminating 0 when it fits (0),
// otherwise nothing is copied and the answer is the size it needs.
int CopyText(const char* text, void* buffer, unsigned size)
{
    if (!text)
        return -1;
    const size_t needed = std::strlen(text) + 1;
    if (needed > INT_MAX)
        return -1;
    if (size < needed)
        return static_cast<int>(needed);
    std::memcpy(buffer, text, needed);
    return 0;
}

// A double answer of the device information: written when it fits (0), else the size it needs.
int CopyDouble(double value, void* buffer, unsigned size)
{
    if (size < sizeof value)
        return static_cast<int>(sizeof value);
    std::memcpy(buffer, &value, sizeof value);
    return 0;
}

// Degrees per step of a drive (or combined control and drive module), millimetres per step of a
// slide; false for other kinds and while the module has not reported its steps.
bool StepSize(const LentDevice& device, double& size)
{
    const uint64_t driverId = device.DriverId();
    if (IsSlide(driverId)) {
        auto* slide = dynamic_cast<CTrelixDeviceSlide*>(device.get());
        const unsigned long steps = slide ? slide->GetStepsPerMeter() : 0;
        if (steps == 0)
            return false;  // unknown: no step size rather than an infinite one
        size = 1000.0 / static_cast<double>(steps);
        return true;
    }
    if (!IsDrive(driverId) && driverId != DRIVER_ID_CTRLDRV)
        return false;
    CTrelixDeviceDrive* drive = device.Drive();
    const unsigned long steps = drive ? drive->GetStepsPerRound() : 0;
    if (steps == 0)
        return false;
    size = 360.0 / static_cast<double>(steps);
    return true;
}

int ModuleInfo(ControlContext& context, unsigned busId, unsigned type, void* buffer, unsigned size)
{
    LentDevice device(*context.enclosure, static_cast<long>(busId));
    if (!device)
        return -1;
    CTrelixDevice& module = *device.get();
    switch (type) {
    case kInfoAlias:
        return CopyText(reinterpret_cast<const char*>(module.GetStatusDeviceAlias()), buffer, size);
    case kInfoFirmware: {
        const unsigned short version = module.GetStatusVersion();
        if (size >= 2) {
            auto* bytes = static_cast<unsigned char*>(buffer);
            bytes[0] = static_cast<unsigned char>(version >> 8);
            bytes[1] = static_cast<unsigned char>(version & 0xFF);
        }
        return 2;
    }
    case kInfoManufacturer:
        return CopyText(reinterpret_cast<const char*>(module.GetStatusManufacturer()), buffer, size);
    case kInfoStepSize: {
        double stepSize = 0;
        if (!StepSize(device, stepSize))
            return -1;
        return CopyDouble(stepSize, buffer, size);
    }
    case kInfoStepFrequency: {
        CTrelixDeviceDrive* drive = device.Drive();
        if (!drive)
            return -1;
        return CopyDouble(static_cast<double>(drive->GetCurrentStepFreq()), buffer, size);
    }
    default:
        return -1;
    }
}

// One measurement of the laser meter (the caller holds STATUS_BUSY); 0 on failure.
double MeasureDistance(ControlContext& context)
{
    Progress(context, "Remote Control: get distance ");
    const auto failed = [&context]() {
        Progress(context, "(error)");
        Progress(context, "\n");
        return 0.0;
    };
    const long busId = BusIdOf(context, FEATURE_LASER);
    LentDevice device(*context.enclosure, busId);
    CTrelixDeviceLasertracker* laser = LaserOf(device);
    if (!laser)
        return failed();
    // A result counts when it is stamped at or after the request and is not the one that was
    // there before it: a meter that answers within the same millisecond is still heard.
    const uint64_t before = laser->m_nDistanceTick;
    const uint64_t requested = TrelixPacket::GetCurrentTimestamp();
    const bool measuring = laser->Measure(false);
    if (measuring)
        AskIfBusy(*laser);
    device.Release();
    if (!measuring)
        return failed();

    for (;;) {
        if (device.Reacquire(busId)) {
            if (CTrelixDeviceLasertracker* meter = LaserOf(device)) {
                const uint64_t tick = meter->m_nDistanceTick;
                if (tick >= requested && tick != before) {
                    const double distance = meter->m_dDistance;
                    device.Release();
                    // -1 is the meter's error; 0 is no distance either.
                    if (distance == -1.0 || distance == 0.0 || !std::isfinite(distance))
                        return failed();
                    Progress(context, Format("(%lf mm)", distance));
                    Progress(context, "\n");
                    return distance;
                }
                // The request may still wait behind an earlier command of the module.
                AskIfBusy(*meter);
            }
            device.Release();
        }
        if (TrelixPacket::GetCurrentTimestamp() - requested > kDistanceGiveUpMs)
            return failed();
        // The abort event (a deinitialisation, an abort) cuts the wait short.
        if (context.abortEvent->Wait(kDistancePollMs))
            return failed();
    }
}

// Brings an angle into [low, low + 360).
double Wrapped(double degrees, double low)
{
    double wrapped = std::fmod(degrees - low, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped + low;
}

// Time setters keep seconds and speak milliseconds; speed setters keep and speak the factor.
// A value that is no finite number is refused: the setting keeps its value, which is answered.
double ReplaceSetting(VANTORcontrol_context* handle, double CVantorConfigValues::*member, double value, double scale)
{
    ContextUse use(handle);
    if (!use)
        return 0;
    CVantorConfig& settings = *use->settings;
    const double previous = settings.*member;
    if (!std::isfinite(value)) {
        Notice(*use, "A setting that is no finite number was refused.\n");
        return previous * scale;
    }
    settings.*member = value / scale;
    return previous * scale;
}

// Where the laser pointer sits relative to the head's centre (the assembly description).
struct PointerGeometry {
    double orientationH = 0;  // degrees
    double orientationV = 0;  // degrees
    double lateral = 0;
    double vertical = 0;
    double radial = 0;
    double divisor = 1;
};

PointerGeometry PointerGeometryOf(const CVantorAssembly& assembly)
{
    PointerGeometry geometry;
    geometry.orientationH = assembly.pointerOrientationH;
    geometry.orientationV = assembly.pointerOrientationV;
    geometry.lateral = assembly.pointerOffsetLateral;
    geometry.vertical = assembly.pointerOffsetVertical;
    geometry.radial = assembly.pointerOffsetRadial;
    geometry.divisor = assembly.pointerDistanceDivisor;
    return geometry;
}

// The direction (azimuth, elevation in degrees) and the distance from the head's centre of the
// point the laser measured at a distance with the head at (horizontal, vertical) degrees. False
// for numbers that give no point (not finite, a divisor of 0).
bool MeasuredPoint(const PointerGeometry& geometry, double distance, double horizontal, double vertical,
                   double& azimuth, double& elevation, double& range)
{
    if (!std::isfinite(distance) || !std::isfinite(horizontal) || !std::isfinite(vertical))
        return false;
    if (geometry.divisor == 0 || !std::isfinite(geometry.divisor))
        return false;
    // 1. to 3. The direction of the beam, seen from the head's centre: an elevation beyond the
    // zenith or the nadir looks the other way round.
    double v = Wrapped(vertical + geometry.orientationV, -180.0);
    double h = horizontal + geometry.orientationH;
    if (v > 90) {
        h += 180;
        v = 180 - v;
    } else if (v < -90) {
        h += 180;
        v = -180 - v;
    }
    h = Wrapped(h, 0.0);
    const double hr = h * kPi / 180;
    const double vr = v * kPi / 180;
    // 4. and 5. The point: the distance along the beam, plus the beam's offsets from the centre.
    // The vertical offset points up, perpendicular to the beam; the lateral offset points
    // sideways, perpendicular to the beam in the horizontal plane, and turns with the head.
    const double c = distance / geometry.divisor + geometry.radial;
    const double x = c * std::cos(hr) * std::cos(vr) - geometry.lateral * std::sin(hr) -
                     geometry.vertical * std::cos(hr) * std::sin(vr);
    const double y = c * std::sin(hr) * std::cos(vr) + geometry.lateral * std::cos(hr) -
                     geometry.vertical * std::sin(hr) * std::sin(vr);
    const double z = c * std::sin(vr) + geometry.vertical * std::cos(vr);
    // 6. and 7. Direction and distance of the point.
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!std::isfinite(length))
        return false;
    if (length == 0) {
        azimuth = elevation = range = 0;
        return true;
    }
    const double e = std::asin(z / length);
    double a = 0;
    if (e != kPi / 2 && e != -kPi / 2) {
        const double p = std::fmax(-1.0, std::fmin(1.0, x / std::cos(e) / length));
        a = y < 0 ? 2 * kPi - std::acos(p) : std::acos(p);
    }
    azimuth = a * 180 / kPi;
    elevation = e * 180 / kPi;
    range = length;
    return true;
}

}  // namespace

}  // namespace headcontrol

using namespace headcontrol;

extern "C" {

VANTORCONTROL_API int VANTORcontrol_device_feature(VANTORcontrol_context* handle, unsigned feature)
{
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return -1;
    return BusIdOf(*use, feature);
}

VANTORCONTROL_API int VANTORcontrol_device_feature_present(VANTORcontrol_context* handle, unsigned feature)
{
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return -1;
    const int busId = BusIdOf(*use, feature);
    if (busId < 0)
        return -1;
    const LentDevice device(*use->enclosure, busId);
    return device && FitsFeature(feature, device.DriverId()) ? 0 : -1;
}

VANTORCONTROL_API int VANTORcontrol_device_info(VANTORcontrol_context* handle, unsigned bus_id, unsigned type,
                                                void* buffer, unsigned size)
{
    ContextUse use(handle);
    if (!use)
        return -1;
    if (!buffer)
        size = 0;
    if (bus_id & kHeadItself) {
        if (type != kInfoAlias)
            return -1;
        const std::string& name = use->settings->assembly.name;
        if (name.empty())
            return -1;
        return CopyText(name.c_str(), buffer, size);
    }
    return ModuleInfo(*use, bus_id, type, buffer, size);
}

VANTORCONTROL_API int64_t VANTORcontrol_device_busy_state(VANTORcontrol_context* handle)
{
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return -1;
    uint64_t busy = 0;
    for (unsigned long busId = kBusIdCount; busId-- > 0;) {
        busy <<= 1;
        const LentDevice device(*use->enclosure, static_cast<long>(busId));
        if (device && device.get()->GetStatusBusy()) {
            busy |= 1;
            // A module that ended its work may not have said so yet: asked, it shows idle at the
            // next call instead of busy for ever.
            device.get()->UpdateStatusBusy();
        }
    }
    return static_cast<int64_t>(busy);
}

VANTORCONTROL_API int VANTORcontrol_battery_state(VANTORcontrol_context* handle)
{
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return -1;
    double volts = 0;
    {
        const LentDevice device(*use->enclosure, BusIdOf(*use, FEATURE_CONTROL));
        auto* control =
            IsControlModule(device.DriverId()) ? dynamic_cast<CTrelixDeviceControl*>(device.get()) : nullptr;
        if (!control)
            return -1;
        volts = control->GetVoltage();
    }
    const double minimum = use->settings->batteryEmpty;
    const double maximum = use->settings->batteryFull;
    if (maximum == minimum)
        return 100;
    const double percent = (volts - minimum) * 100 / (maximum - minimum);
    if (std::isnan(percent))
        return -1;
    if (percent < 0)
        return 0;
    // Above 100 stays as it is (a charger on the head); beyond an int it cannot be told.
    return percent >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(percent);
}

VANTORCONTROL_API double VANTORcontrol_set_time_recover(VANTORcontrol_context* handle, double ms)
{
    return ReplaceSetting(handle, &CVantorConfigValues::recoverTime, ms, 1000);
}

VANTORCONTROL_API double VANTORcontrol_set_time_preshot(VANTORcontrol_context* handle, double ms)
{
    return ReplaceSetting(handle, &CVantorConfigValues::preShotTime, ms, 1000);
}

VANTORCONTROL_API double VANTORcontrol_set_time_exposure(VANTORcontrol_context* handle, double ms)
{
    return ReplaceSetting(handle, &CVantorConfigValues::exposureTime, ms, 1000);
}

VANTORCONTROL_API double VANTORcontrol_set_global_speed(VANTORcontrol_context* handle, double factor)
{
    return ReplaceSetting(handle, &CVantorConfigValues::globalSpeed, factor, 1);
}

VANTORCONTROL_API double VANTORcontrol_set_h_speed(VANTORcontrol_context* handle, double factor)
{
    return ReplaceSetting(handle, &CVantorConfigValues::horizontalSpeed, factor, 1);
}

VANTORCONTROL_API double VANTORcontrol_set_v_speed(VANTORcontrol_context* handle, double factor)
{
    return ReplaceSetting(handle, &CVantorConfigValues::verticalSpeed, factor, 1);
}

VANTORCONTROL_API double VANTORcontrol_set_x_speed(VANTORcontrol_context* handle, double factor)
{
    return ReplaceSetting(handle, &CVantorConfigValues::xSpeed, factor, 1);
}

VANTORCONTROL_API double VANTORcontrol_set_y_speed(VANTORcontrol_context* handle, double factor)
{
    return ReplaceSetting(handle, &CVantorConfigValues::ySpeed, factor, 1);
}

VANTORCONTROL_API double VANTORcontrol_set_z_speed(VANTORcontrol_context* handle, double factor)
{
    return ReplaceSetting(handle, &CVantorConfigValues::zSpeed, factor, 1);
}

VANTORCONTROL_API double VANTORcontrol_distance(VANTORcontrol_context* handle)
{
    double distance = 0;
    RunFramed(handle, Frame::Exclusive, [&distance](ControlContext& context) {
        distance = MeasureDistance(context);
        return distance != 0;
    });
    return distance;
}

VANTORCONTROL_API int VANTORcontrol_distance_coord(VANTORcontrol_context* handle, double* azimuth,
                                                   double* elevation, double* distance)
{
    PointerGeometry geometry;
    {
        // Released before the calls below, which keep the context themselves.
        ContextUse use(handle);
        if (!use)
            return -1;
        geometry = PointerGeometryOf(use->settings->assembly);
    }
    const double measured = VANTORcontrol_distance(handle);
    const double h = VANTORcontrol_h_pos(handle);
    const double v = VANTORcontrol_v_pos(handle);
    if (measured == 0)
        return -1;
    double a = 0;
    double e = 0;
    double l = 0;
    if (!MeasuredPoint(geometry, measured, h, v, a, e, l))
        return -1;
    if (azimuth)
        *azimuth = a;
    if (elevation)
        *elevation = e;
    if (distance)
        *distance = l;
    return 0;
}

VANTORCONTROL_API int VANTORcontrol_pointer_orientation(VANTORcontrol_context* handle, double* horizontal,
                                                        double* vertical)
{
    ContextUse use(handle);
    if (!use)
        return -1;
    const CVantorAssembly& assembly = use->settings->assembly;
    if (horizontal)
        *horizontal = assembly.pointerOrientationH;
    if (vertical)
        *vertical = assembly.pointerOrientationV;
    return 0;
}

VANTORCONTROL_API int VANTORcontrol_pointer_enable(VANTORcontrol_context* handle, bool on)
{
    return RunFramed(handle, Frame::Exclusive, [on](ControlContext& context) {
        Progress(context, on ? "Remote Control: enable pointer " : "Remote Control: disable pointer ");
        bool switched = false;
        {
            const LentDevice device(*context.enclosure, BusIdOf(context, FEATURE_LASER));
            if (CTrelixDeviceLasertracker* laser = LaserOf(device)) {
                switched = laser->EnableLaser(on);
                if (switched)
                    AskIfBusy(*laser);
            }
        }
        if (!switched)
            Progress(context, "(failed)");
        Progress(context, "\n");
        return switched;
    });
}

VANTORCONTROL_API int VANTORcontrol_pointer_enabled(VANTORcontrol_context* handle)
{
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return -1;
    const LentDevice device(*use->enclosure, BusIdOf(*use, FEATURE_LASER));
    CTrelixDeviceLasertracker* laser = LaserOf(device);
    // 0 for on: the answer hosts rely on.
    return laser && laser->IsLaserEnabled() ? 0 : -1;
}

VANTORCONTROL_API int VANTORcontrol_iris_close(VANTORcontrol_context* handle)
{
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return -1;
    const long busId = BusIdOf(*use, FEATURE_IRIS);
    if (busId < 0)
        return -1;
    return RunFramed(*use, Frame::Shared, [busId](ControlContext& context) {
        LentDevice device(*context.enclosure, busId);
        bool closing = false;
        switch (device.DriverId()) {
        case DRIVER_ID_METRIC:
            if (auto* metric = dynamic_cast<CTrelixDeviceMetric*>(device.get()))
                closing = metric->CloseIris();
            break;
        case DRIVER_ID_METRICIRIS:
            if (auto* iris = dynamic_cast<CTrelixDeviceMetricIris*>(device.get()))
                closing = iris->CloseIris();
            break;
        case DRIVER_ID_BEILENS:
            if (auto* lens = dynamic_cast<CTrelixDeviceBEILens*>(device.get()))
                closing = lens->SetAperture(lens->GetApertureMax());
            break;
        default:
            break;
        }
        if (!closing)
            return false;  // the device (if any) is released on the way out
        return IdleWait(context, device, busId);
    });
}

VANTORCONTROL_API int VANTORcontrol_iris_set(VANTORcontrol_context* handle, double f_number)
{
    return RunFramed(handle, Frame::Shared,
                     [f_number](ControlContext& context) { return setApertureOp(context, f_number); });
}

VANTORCONTROL_API double VANTORcontrol_iris_get(VANTORcontrol_context* handle)
{
    ContextUse use(handle);
    if (!use || !HasStatus(*use, STATUS_INITIALISED))
        return -1;
    const CVantorAssembly& assembly = use->settings->assembly;
    const LentDevice device(*use->enclosure, BusIdOf(*use, FEATURE_IRIS));
    switch (device.DriverId()) {
    case DRIVER_ID_METRIC:
        if (auto* metric = dynamic_cast<CTrelixDeviceMetric*>(device.get()))
            return assembly.Value2FStop(static_cast<double>(metric->GetCurrentIris()));
        break;
    case DRIVER_ID_METRICIRIS:
        if (auto* iris = dynamic_cast<CTrelixDeviceMetricIris*>(device.get()))
            return assembly.Value2FStop(static_cast<double>(iris->GetCurrentIris()));
        break;
    case DRIVER_ID_BEILENS:
        if (auto* lens = dynamic_cast<CTrelixDeviceBEILens*>(device.get())) {
            // 0 while the lens has not reported its apertures: unknown, not an f-number.
            const double aperture = lens->GetAperture();
            return aperture > 0 ? aperture : -1;
        }
        break;
    default:
        break;
    }
    return -1;
}

}  // extern "C"
