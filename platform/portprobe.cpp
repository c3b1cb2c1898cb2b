#include "platform/portprobe.h"

#include "platform/portmap.h"
#include "platform/sync.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// A probe's result: written by its thread before `ended`, read by the search after it.
struct PortProbe {
    unsigned comNumber = 0;
    std::atomic<bool> opened{false};
    std::atomic<bool> ended{false};
    std::string path;    // the device tried
    int error = 0;       // errno of a device that exists but did not open; -1: not a terminal
};

void ProbePort(PortProbe& probe)
{
    probe.path = SerialPortPath(probe.comNumber);
    if (probe.path.empty())
        return;
    const int fd = ::open(probe.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // No device at all is no refusal: most numbers name nothing on a given machine.
        if (error != ENOENT && error != ENODEV && error != ENXIO)
            probe.error = error;
        return;
    }
    const bool serialLine = ::isatty(fd) != 0;
    ::close(fd);
    if (serialLine)
        probe.opened = true;
    else
        probe.error = -1;
}

}  // namespace

// Shared by the search and its probes, so that a probe the search had to leave behind writes
// into memory that still exists.
struct ComPortProbe::Run {
    std::array<PortProbe, kLastComNumber - kFirstComNumber + 1> probes;
    std::atomic<int> running{0};
    Event allEnded{Event::ManualReset};

    void ProbeEnded()
    {
        if (--running == 0)
            allEnded.Set();
    }

    void Probe(size_t index)
    {
        PortProbe& probe = probes[index];
        ProbePort(probe);
        probe.ended = true;
        ProbeEnded();
    }
};

ComPortProbe::ComPortProbe() : m_run(std::make_shared<Run>()), m_threads(m_run->probes.size())
{
    // Every probe counts from the start: a probe that ends before the last one is started must
    // not bring the count to 0 and signal the end of all of them.
    for (size_t i = 0; i < m_run->probes.size(); ++i)
        m_run->probes[i].comNumber = kFirstComNumber + static_cast<unsigned>(i);
    m_run->running = static_cast<int>(m_run->probes.size());
    for (size_t i = 0; i < m_run->probes.size(); ++i) {
        try {
            m_threads[i] = std::thread([run = m_run, i] { run->Probe(i); });
        } catch (const std::system_error&) {
            m_run->probes[i].ended = true;
            m_run->ProbeEnded();
        }
    }
}

ComPortProbe::~ComPortProbe()
{
    Finish();
}

bool ComPortProbe::Running() const
{
    return m_run->running != 0;
}

void ComPortProbe::Wait(uint32_t timeoutMs)
{
    m_run->allEnded.Wait(timeoutMs);
}

std::vector<unsigned> ComPortProbe::Opened() const
{
    std::vector<unsigned> opened;
    for (const PortProbe& probe : m_run->probes) {
        if (probe.ended && probe.opened)
            opened.push_back(probe.comNumber);
    }
    return opened;
}

std::vector<ComPortProbe::Refusal> ComPortProbe::Refused() const
{
    std::vector<Refusal> refused;
    for (const PortProbe& probe : m_run->probes) {
        if (!probe.ended || probe.error == 0)
            continue;
        refused.push_back({probe.comNumber, probe.path,
                           probe.error == -1 ? std::string("not a serial line") : std::string(std::strerror(probe.error))});
    }
    return refused;
}

void ComPortProbe::Finish()
{
    for (size_t i = 0; i < m_threads.size(); ++i) {
        if (!m_threads[i].joinable())
            continue;
        if (m_run->probes[i].ended)
            m_threads[i].join();
        else
            m_threads[i].detach();
    }
}

}  // namespace platform
