// The head's modules as the control library sees them: devices looked up by their configured
// bus id with the device-list lock lent for as long as they are used, the five axes, and the
// preparation of an axis before it moves.
#pragma once

#include "headcontrol/ControlContext.h"

#include <cstdint>

class CTrelixDevice;
class CTrelixDeviceDrive;
class CTrelixEnclosure;
class CVantorConfig;

namespace headcontrol {

// A device looked up by bus id with the device-list lock lent (GetDeviceByBusID with lock):
// the lock is released exactly once, by Release or the destructor, and only when a device was
// found. An id of -1 (or any id outside 0 to 31) finds nothing.
class LentDevice {
public:
    LentDevice(CTrelixEnclosure& enclosure, long busId);
    ~LentDevice() { Release(); }
    LentDevice(const LentDevice&) = delete;
    LentDevice& operator=(const LentDevice&) = delete;

    CTrelixDevice* get() const { return m_device; }
    explicit operator bool() const { return m_device != nullptr; }
    // The driver id; 0 when nothing was found.
    uint64_t DriverId() const { return m_driverId; }
    // The device as a stepper drive (drive, scan drive, slide, combined control and drive
    // module), else null.
    CTrelixDeviceDrive* Drive() const;
    void Release();
    // Releases what it holds and looks the device at busId up again; true when found.
    bool Reacquire(long busId);

private:
    CTrelixEnclosure& m_enclosure;
    CTrelixDevice* m_device = nullptr;
    uint64_t m_driverId = 0;
};

// Kinds by driver id: a drive (DRIVER_ID_DRIVE or DRIVER_ID_SCANDRIVE), a slide, a control
// module, and what the bus start sends to its reference position.
bool IsDrive(uint64_t driverId);
bool IsSlide(uint64_t driverId);
bool IsControlModule(uint64_t driverId);
bool IsReferenced(uint64_t driverId);

// Asks every device that reports busy for its state again: a module whose busy state nobody
// asks for would keep the bus busy.
void RefreshBusyDevices(CTrelixEnclosure& enclosure);
// The waits for the bus or one device look this often, and every kBusyRefreshPolls-th time ask
// the busy devices for their state again.
constexpr uint32_t kIdlePollMs = 100;
constexpr unsigned kBusyRefreshPolls = 10;

enum class Axis { Horizontal, Vertical, X, Y, Z };
constexpr Axis kAxes[] = {Axis::Horizontal, Axis::Vertical, Axis::X, Axis::Y, Axis::Z};

// The horizontal and vertical axes turn (a drive, in degrees); the others are slides (in
// millimetres).
constexpr bool IsRotation(Axis axis)
{
    return axis == Axis::Horizontal || axis == Axis::Vertical;
}

// The configured bus id of an axis (-1 = none) and its speed factor (not multiplied by the
// global factor).
int AxisBusId(const CVantorConfig& settings, Axis axis);
double AxisSpeed(const CVantorConfig& settings, Axis axis);
// The speed an axis moves at: its speed factor times the global factor.
double MoveSpeed(const CVantorConfig& settings, Axis axis);
// The device held through `device` (looked up at the axis' bus id) when it is of the axis' kind,
// a drive for a rotation and a slide otherwise; else null.
CTrelixDeviceDrive* AxisDrive(const LentDevice& device, Axis axis);

// Steps of the preparation of an axis before it moves.
enum PrepareStep : unsigned {
    PREPARE_CONSTRAINTS = 1,  // limits and the endless-axis mark of the axis
    PREPARE_POWERS = 2,       // acceleration time (when configured), sleep and work power
    PREPARE_CALIBRATION = 4,  // the calibration table of a drive, when not installed yet
    PREPARE_ALL = 7,
};
// Prepares the drive (held through a LentDevice) at busId for a move of the axis.
void PrepareAxis(const CVantorConfig& settings, CTrelixDeviceDrive& drive, uint64_t driverId, int busId, Axis axis,
                 unsigned steps);

}  // namespace headcontrol
