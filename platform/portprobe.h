// Finding the COM numbers whose device opens as a serial line: every number of the port map is
// probed at once, each on a thread of its own, so that one port the system keeps blocked does
// not hold up the others. A probe opens the device without blocking, without becoming its
// controlling terminal and without setting, reading or writing anything, and closes it again
// at once, so the port of another device is left as it was.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class PLATFORM_EXPORT ComPortProbe {
public:
    // Starts the probes; a probe whose thread cannot start counts as ended without a port.
    ComPortProbe();
    // Finish().
    ~ComPortProbe();
    ComPortProbe(const ComPortProbe&) = delete;
    ComPortProbe& operator=(const ComPortProbe&) = delete;

    // Whether a probe has not ended yet.
    bool Running() const;
    // Until every probe has ended or timeoutMs have passed.
    void Wait(uint32_t timeoutMs);
    // The COM numbers whose probe has ended and found a serial line, lowest first.
    std::vector<unsigned> Opened() const;
    // The COM numbers whose device exists but could not be opened as a serial line (no access,
    // in use, not a terminal), lowest first, with the path and the system's reason. Numbers
    // that map to nothing or to no device are left out.
    struct Refusal {
        unsigned comNumber = 0;
        std::string path;
        std::string reason;
    };
    std::vector<Refusal> Refused() const;
    // Joins the probes that have ended and leaves the rest behind, each writing into the
    // record it shares with this object, which outlives it. Once only; later calls do nothing.
    void Finish();

private:
    struct Run;
    std::shared_ptr<Run> m_run;
    std::vector<std::thread> m_threads;
};

}  // namespace platform
