#include "headcontrol/ControlPortSearch.h"

#include "platform/portmap.h"
#include "platform/sync.h"

#include <array>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace headcontrol {

namespace {

struct PortProbe {
    unsigned comNumber = 0;
    std::atomic<bool> opened{false};
    std::atomic<bool> ended{false};
};

// Shared by the search and its probes, so that a probe the search had to leave behind writes
// into memory that still exists.
struct ProbeRun {
    std::array<PortProbe, platform::kLastComNumber - platform::kFirstComNumber + 1> probes;
    std::atomic<int> running{0};
    platform::Event allEnded{platform::Event::ManualReset};
};

// Opens without blocking, without becoming the controlling terminal and without touching the
// line settings, so the port of another device is left as it was.
bool PortOpens(unsigned comNumber)
{
    const std::string path = platform::SerialPortPath(comNumber);
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool serialLine = ::isatty(fd) != 0;
    ::close(fd);
    return serialLine;
}

void comPortProbeThread(const std::shared_ptr<ProbeRun>& run, size_t index)
{
    PortProbe& probe = run->probes[index];
    probe.opened = PortOpens(probe.comNumber);
    probe.ended = true;
    if (--run->running == 0)
        run->allEnded.Set();
}

}  // namespace

std::vector<unsigned> ComPortsThatOpen()
{
    auto run = std::make_shared<ProbeRun>();
    std::array<std::thread, std::tuple_size<decltype(run->probes)>::value> threads;
    for (size_t i = 0; i < run->probes.size(); ++i) {
        run->probes[i].comNumber = platform::kFirstComNumber + static_cast<unsigned>(i);
        ++run->running;
        try {
            threads[i] = std::thread(comPortProbeThread, run, i);
        } catch (const std::system_error&) {
            run->probes[i].ended = true;
            if (--run->running == 0)
                run->allEnded.Set();
        }
    }
    // Five steps of a second at most.
    for (uint32_t waited = 0; run->running != 0 && waited < kPortProbeWaitMs; waited += kPortProbeStepMs)
        run->allEnded.Wait(kPortProbeStepMs);
    std::vector<unsigned> opened;
    for (const PortProbe& probe : run->probes) {
        if (probe.ended && probe.opened)
            opened.push_back(probe.comNumber);
    }
    // A late probe's result no longer counts, but it still closes its port; wait for it as long
    // again before leaving it behind.
    run->allEnded.Wait(kPortProbeWaitMs);
    for (size_t i = 0; i < threads.size(); ++i) {
        if (!threads[i].joinable())
            continue;
        if (run->probes[i].ended)
            threads[i].join();
        else
            threads[i].detach();
    }
    return opened;
}

}  // namespace headcontrol
