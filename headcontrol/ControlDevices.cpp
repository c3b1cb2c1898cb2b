/*
 * Finds modules on the bus by their configured id and readies an axis for a move. LentDevice keeps
 * the device list locked while it holds a device, so pointers taken from it are good only until it
 * releases. AxisBusId gives the id to look up, AxisDrive checks that the device found fits the
 * axis, and PrepareAxis writes limits, powers and calibration from the settings to that drive.
 */
#include "headcontrol/ControlDevices.h"

#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "vantorsettings/VantorConfig.h"

#include <vector>

namespace headcontrol {

namespace {

constexpr long kHighestBusId = 31;

bool ConfiguredBusId(long busId)
{
    return busId >= 0 && busId <= kHighestBusId;
}

}  // namespace

LentDevice::LentDevice(CTrelixEnclosure& enclosure, long busId) : m_enclosure(enclosure)
{
    Reacquire(busId);
}

bool LentDevice::Reacquire(long busId)
{
    // Releasing first keeps one object from holding two locks, and a failed lookup leaves it empty
    // with driver id 0.
    Release();
    // Must come before the cast to unsigned long, which would turn -1 into a huge id.
    if (!ConfiguredBusId(busId))
        return false;
    m_device = m_enclosure.GetDeviceByBusID(static_cast<unsigned long>(busId), true);
    if (m_device)
        m_driverId = m_device->GetDriverId();
    return m_device != nullptr;
}

CTrelixDeviceDrive* LentDevice::Drive() const
{
    // Widening IsReferenced also widens which devices are offered to the cast here.
    if (!IsReferenced(m_driverId))
        return nullptr;
    return dynamic_cast<CTrelixDeviceDrive*>(m_device);
}

void LentDevice::Release()
{
    if (m_device) {
        m_device = nullptr;
        m_driverId = 0;
        m_enclosure.ReleaseDeviceLock();
    }
}

void RefreshBusyDevices(CTrelixEnclosure& enclosure)
{
    // The lock is taken afresh for each device, not held over the whole walk. A null device ends
    // the walk with no lock to give back.
    for (unsigned long index = 0;; ++index) {
        CTrelixDevice* device = enclosure.GetDevice(index, true);
        if (!device)
            break;
        if (device->GetStatusBusy())
            device->UpdateStatusBusy();
        enclosure.ReleaseDeviceLock();
    }
}

bool IsDrive(uint64_t driverId)
{
    return driverId == DRIVER_ID_DRIVE || driverId == DRIVER_ID_SCANDRIVE;
}

bool IsSlide(uint64_t driverId)
{
    return driverId == DRIVER_ID_SLIDE;
}

bool IsControlModule(uint64_t driverId)
{
    return driverId == DRIVER_ID_CONTROL;
}

bool IsReferenced(uint64_t driverId)
{
    return IsDrive(driverId) || IsSlide(driverId) || driverId == DRIVER_ID_CTRLDRV;
}

int AxisBusId(const CVantorConfig& settings, Axis axis)
{
    switch (axis) {
    case Axis::Horizontal:
        return settings.assembly.busIdHorizontal;
    case Axis::Vertical:
        return settings.assembly.busIdVertical;
    case Axis::X:
        return settings.assembly.busIdSlideX;
    case Axis::Y:
        return settings.assembly.busIdSlideY;
    case Axis::Z:
        return settings.assembly.busIdSlideZ;
    }
    return -1;
}

double AxisSpeed(const CVantorConfig& settings, Axis axis)
{
    switch (axis) {
    case Axis::Horizontal:
        return settings.horizontalSpeed;
    case Axis::Vertical:
        return settings.verticalSpeed;
    case Axis::X:
        return settings.xSpeed;
    case Axis::Y:
        return settings.ySpeed;
    case Axis::Z:
        return settings.zSpeed;
    }
    return 1.0;
}

double MoveSpeed(const CVantorConfig& settings, Axis axis)
{
    return AxisSpeed(settings, axis) * settings.globalSpeed;
}

CTrelixDeviceDrive* AxisDrive(const LentDevice& device, Axis axis)
{
    // Stricter than Drive() alone: a slide found at the horizontal id, or a DRIVER_ID_CTRLDRV
    // module on any axis, gives null here.
    const uint64_t driverId = device.DriverId();
    return (IsRotation(axis) ? IsDrive(driverId) : IsSlide(driverId)) ? device.Drive() : nullptr;
}

void PrepareAxis(const CVantorConfig& settings, CTrelixDeviceDrive& drive, uint64_t driverId, int busId, Axis axis,
                 unsigned steps)
{
    if (steps & PREPARE_CONSTRAINTS) {
        if (axis == Axis::Horizontal) {
            drive.SetConstraint(CONSTRAINT_ENDLESS, nullptr, 0);
            drive.ClearConstraint(CONSTRAINT_LOWER_LIMIT);
            drive.ClearConstraint(CONSTRAINT_UPPER_LIMIT);
            // A twistLimit of -1 leaves the axis endless. With limits of -180 and 180, the endless
            // mark just set is cleared again and both limits are written.
            if (settings.twistLimit != -1.0) {
                const double lower = settings.twistLowerLimit;
                const double upper = settings.twistLimit;
                drive.ClearConstraint(CONSTRAINT_ENDLESS);
                drive.SetConstraint(CONSTRAINT_LOWER_LIMIT, &lower, sizeof lower);
                drive.SetConstraint(CONSTRAINT_UPPER_LIMIT, &upper, sizeof upper);
            }
        } else if (axis == Axis::Vertical) {
            const double lower = settings.verticalLowerLimit;
            const double upper = settings.verticalUpperLimit;
            drive.ClearConstraint(CONSTRAINT_ENDLESS);
            drive.SetConstraint(CONSTRAINT_LOWER_LIMIT, &lower, sizeof lower);
            drive.SetConstraint(CONSTRAINT_UPPER_LIMIT, &upper, sizeof upper);
        } else {
            // Slides get no limits from the settings, and their endless mark is left as it is.
            drive.ClearConstraint(CONSTRAINT_LOWER_LIMIT);
            drive.ClearConstraint(CONSTRAINT_UPPER_LIMIT);
        }
    }
    // busId indexes the settings arrays, so an id outside them skips powers and calibration but
    // not the constraints.
    const bool configured = busId >= 0 && busId < CVantorConfigValues::kBusIds;
    if ((steps & PREPARE_POWERS) && configured) {
        // Zero leaves the drive's acceleration time as it is. Values are scaled on the way: a time
        // of 500 becomes 0.5, a power of 25 becomes 0.25.
        if (settings.accelerationTime[busId] != 0)
            drive.SetupAccelerationTime(settings.accelerationTime[busId] * 0.001);
        drive.SetupSleepPower(settings.sleepPower[busId] * 0.01);
        drive.SetupWorkPower(settings.workPower[busId] * 0.01);
    }
    if ((steps & PREPARE_CALIBRATION) && configured && IsDrive(driverId) && drive.GetStepsPerRound() != 0 &&
        !drive.IsCalibrated()) {
        const auto id = static_cast<unsigned short>(busId);
        // The call with null buffers only asks for the number of points; the second fills vectors
        // of that size, and its own count is passed on.
        const unsigned long count = settings.assembly.DriveCalibrationTable(id, nullptr, nullptr, 0);
        if (count != 0) {
            std::vector<int32_t> x(count);
            std::vector<int32_t> y(count);
            const unsigned long filled = settings.assembly.DriveCalibrationTable(id, x.data(), y.data(), count);
            drive.SetCalibration(x.data(), y.data(), filled, true);
        }
    }
}

}  // namespace headcontrol
