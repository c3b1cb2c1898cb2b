// Which device path stands behind a COM number. The head software numbers its ports COM1 to COM99
// and keeps that number in its settings and hibernation files; this is the one place that turns
// a number into a path.
//
// Resolution, first match wins:
//   1. a path registered in this process (tests register their pseudo-terminals);
//   2. the environment variable VANTOR_COM<n>, e.g. VANTOR_COM3=/dev/ttyUSB0;
//   3. the line "COM<n>=<path>" of the settings file named by VANTOR_SERIAL_PORTS, or else of
//      $XDG_CONFIG_HOME/vantor/serialports.conf (~/.config/vantor/serialports.conf); the file
//      is read on every call; '#' starts a comment, blank and malformed lines are ignored,
//      "COM" may be in any case, the last line for a number wins;
//   4. the default ranges COM1-32 -> /dev/ttyS0-31, COM33-64 -> /dev/ttyUSB0-31,
//      COM65-96 -> /dev/ttyACM0-31; COM97-99 have no default.
// An empty path at any level maps the number to nothing.
#pragma once

#include "platform/export.h"

#include <string>
#include <utility>
#include <vector>

namespace platform {

constexpr unsigned kFirstComNumber = 1;
constexpr unsigned kLastComNumber = 99;

// The device path of a COM number, or "" when it maps to nothing (unknown numbers included).
PLATFORM_EXPORT std::string SerialPortPath(unsigned comNumber);

// The numbers that a registration, the environment or the settings file maps to a device (the
// first three levels above), with their paths, lowest number first; numbers those levels map to
// nothing, and numbers only the default ranges give, are left out. Port lists add these, since
// the system's own enumeration knows no pseudo-terminals or hand-made links.
PLATFORM_EXPORT std::vector<std::pair<unsigned, std::string>> ExplicitSerialPortPaths();

// Thread-safe; numbers outside 1..99 are ignored. An empty path maps the number to nothing.
PLATFORM_EXPORT void RegisterSerialPortPath(unsigned comNumber, const std::string& path);
PLATFORM_EXPORT void UnregisterSerialPortPath(unsigned comNumber);

}  // namespace platform
