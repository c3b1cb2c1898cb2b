// Initialisation, reload and shutdown of a control context.
#pragma once

#include "headcontrol/ControlContext.h"
#include "headcontrol/ControlVersion.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class HostWindow;
}

namespace headcontrol {

// The library's own version (set in headcontrol/CMakeLists.txt).
constexpr int kVersionMajor = VANTORCONTROL_VERSION_MAJOR;
constexpr int kVersionMinor = VANTORCONTROL_VERSION_MINOR;
constexpr int kVersionBuild = VANTORCONTROL_VERSION_PATCH;

// How long the bus start waits for the bus to become idle after the discovery (the modules
// answering their identity requests), and how long the shutdown waits for the parking moves.
// A module of unknown identity or an unanswered request can keep the bus busy for ever; after
// these the start or shutdown goes on with a "failed" line. Parking moves that the wait gives
// up on still end: each drive has its goal and finishes the move on its own.
constexpr uint32_t kStartupIdleWaitMs = 15000;
constexpr uint32_t kShutdownIdleWaitMs = 30000;

// Parses the arguments and loads settings, assembly description and script (the reload).
// startup: the reload of the initialisation, which writes the start-up banner. 0 or -1.
int reloadContext(ControlContext& context, const std::vector<std::wstring>& arguments, bool startup);
// Opens the bus (the configured port, or a search of COM1 to COM99), waits for the discovery
// and starts the reference moves.
bool startBus(ControlContext& context);
// Camera relays off, parking moves, bounded wait for the bus, bus closed.
void shutdownDevices(ControlContext& context);

void printVersionInfo(ControlContext& context);
void printUsage(ControlContext& context);
void printConfiguration(ControlContext& context);

// The host window of the process, found by the reload: the oldest live host window, or null.
platform::HostWindow* findHostWindow();

// Text written before a context exists (a LabVIEW array refused by the initialisation): to the
// log file when it exists, and to standard output.
void WriteWithoutContext(const std::string& text);

}  // namespace headcontrol
