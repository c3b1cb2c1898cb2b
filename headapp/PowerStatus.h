// The power of the PC and of the head as the Auto page shows them: the system's power supplies
// read from sysfs, and the battery gauges' picture numbers.
#pragma once

#include <QString>

namespace vantormodular {

// As the desktop's power status reports it: the mains line (0 off, 1 on, 255 unknown) and the
// battery life in percent (0 to 100, 255 unknown).
struct SystemPowerStatus {
    int acLineStatus = 255;
    int batteryLifePercent = 255;
};

// Reads the supplies under root (normally /sys/class/power_supply): an online supply of type
// Mains or USB means mains power, a battery's capacity gives the life (the mean of several); no
// battery means an unknown life. A folder that cannot be read gives unknown for both.
SystemPowerStatus ReadSystemPowerStatus(const QString& root = QStringLiteral("/sys/class/power_supply"));

// Index into the gauge pictures 600 to 611 for the PC: 11 on mains power; otherwise a battery
// below 100 % shows its tenths, a full or unknown one 10.
int PcPowerIconIndex(const SystemPowerStatus& status);

// Index for the head's battery from its supply voltage and the configured empty and full
// voltages: 10 when both are equal, else 0 below empty, the tenths in between (1 to 9), 10 from
// full up to 20 % above it, and 11 from there on.
int HeadBatteryIconIndex(double value, double empty, double full);

}  // namespace vantormodular
