// The search for the head's port when the settings name none: which of COM1 to COM99 open.
#pragma once

#include <cstdint>
#include <vector>

namespace headcontrol {

// The probes together get this long (five steps of a second); a probe that has not ended by
// then does not count.
constexpr uint32_t kPortProbeWaitMs = 5000;
constexpr uint32_t kPortProbeStepMs = 1000;

// Opens every mapped port of COM1 to COM99 in parallel, each on a thread of its own, without
// changing anything on it, and closes it again at once. Returns the numbers of the ports that
// opened as serial lines, in ascending order. Every probe has ended and been joined when it
// returns, unless the system keeps one blocked in its open for more than the wait and a grace
// time as long again; that one is left to end on its own, writing only into memory of its own.
std::vector<unsigned> ComPortsThatOpen();

}  // namespace headcontrol
