/*
 * Plays the module side of a serial bus on a pseudo-terminal, with one thread that waits in ppoll
 * for master input, wake-up bytes or the next due time. Incoming bytes are recorded, echoed if
 * loopback is on, and cut into frames; a command frame goes to the addressed module, whose answers
 * wait in a time-ordered queue before joining the single output buffer. Callers on other threads
 * share modules, received bytes and injected bytes with it under one mutex and nudge it through a
 * pipe. Start opens the descriptors before the thread exists, and Stop joins it before Hangup
 * closes them.
 */
#include "tools/simhead/simulatedhead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace simhead {

namespace {

using Clock = std::chrono::steady_clock;

// 19200 baud 8N1: start bit, eight data bits, stop bit = 10 bit times per byte.
constexpr std::chrono::nanoseconds kByteTime{10LL * 1000 * 1000 * 1000 / 19200};

std::chrono::nanoseconds WireTime(std::size_t bytes)
{
    return kByteTime * static_cast<long long>(bytes);
}
// A frame longer than this without its CR is line garbage, not a frame: real payloads are a few
// dozen bytes.
constexpr std::size_t kMaxFrameBytes = 4096;

std::string ErrnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Adds to the flags already set instead of replacing them. Close-on-exec keeps child programs from
// inheriting the descriptor and so holding the line open after Hangup.
bool SetFlags(int fd, bool nonBlocking)
{
    const int fdFlags = ::fcntl(fd, F_GETFD);
    const int statusFlags = ::fcntl(fd, F_GETFL);
    return fdFlags >= 0 && statusFlags >= 0 && ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0
           && (!nonBlocking || ::fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK) == 0);
}

// Without raw mode the terminal driver could echo input, hold it back until a line end and turn CR
// into NL, which would break the framing.
bool MakeRaw(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&settings, B19200);
    ::cfsetospeed(&settings, B19200);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

// The bus thread: reads what the master writes, loops it back, parses frames, lets the modules
// answer and writes everything out in order, paced when asked. All its state is its own.
class BusLoop {
public:
    explicit BusLoop(SimulatedHead& head) : m_head(head) {}
    void Run();

private:
    struct Outgoing {
        std::string bytes;
        std::string trace;
    };

    void Trace(const std::string& line) const;
    void ReadMaster();
    void TakeByte(unsigned char byte, Clock::time_point now);
    void ReportNoise();
    void Dispatch(unsigned char header, const std::string& payload, Clock::time_point now);
    void TakeInjected(Clock::time_point now);
    void ReleaseDueAnswers(Clock::time_point now);
    void Send(const std::string& bytes, Clock::time_point now);
    void Flush(Clock::time_point now);
    bool NextWake(Clock::time_point* wake) const;

    SimulatedHead& m_head;
    // Needs m_head declared before it, since members are initialised in declaration order. The
    // copy stays valid because the descriptors are closed only after this loop's thread is joined.
    const int m_fd = m_head.m_masterFd;
    bool m_inputOpen = true;
    bool m_writeBlocked = false;  // the port side's buffer is full; wait for POLLOUT

    // Bytes on their way to the master. They form runs: a run starts when bytes are queued on an
    // idle line, and byte k of a run is due at runStart + (k + 1) byte times, so that a late
    // wake-up catches up instead of shifting everything after it.
    std::string m_out;
    Clock::time_point m_runStart;
    std::size_t m_runSent = 0;
    Clock::time_point m_lineFree;  // when the last paced byte has left the wire

    // Answers waiting for their module's delay; equal times keep their order.
    std::multimap<Clock::time_point, Outgoing> m_scheduled;

    std::string m_frame;      // header and payload of the frame being collected; empty between frames
    std::size_t m_noise = 0;  // bytes outside any frame since the last report
};

void BusLoop::Trace(const std::string& line) const
{
    if (m_head.m_trace)
        m_head.m_trace(line);
}

void BusLoop::Run()
{
    while (!m_head.m_stopRequested) {
        pollfd fds[2] = {{m_head.m_wakeRead, POLLIN, 0}, {m_fd, 0, 0}};
        fds[1].events = static_cast<short>((m_inputOpen ? POLLIN : 0) | (m_writeBlocked ? POLLOUT : 0));
        if (fds[1].events == 0)
            fds[1].fd = -1;  // a hung-up descriptor would report POLLHUP for ever

        Clock::time_point wake;
        timespec timeout{};
        const bool timed = NextWake(&wake);
        if (timed) {
            // An overdue wake-up gives a zero timeout, because ppoll refuses a negative one. A
            // wait of 1500000000 ns splits into 1 s and 500000000 ns.
            const auto wait = std::max(wake - Clock::now(), Clock::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        if (::ppoll(fds, 2, timed ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) {
            Trace("!! poll failed: " + ErrnoText("ppoll"));
            return;
        }
        if (m_head.m_stopRequested)
            return;

        // Empty the pipe before TakeInjected. The other way round, the wake byte for bytes queued
        // in between would be swallowed and they would wait for the next event.
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(m_head.m_wakeRead, drain, sizeof drain) > 0) {
            }
        }
        if (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))
            m_writeBlocked = false;

        TakeInjected(Clock::now());
        if (m_inputOpen && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)))
            ReadMaster();
        // Taken after ReadMaster, so an answer with no delay, scheduled there a moment earlier, is
        // already due in this same pass.
        const auto now = Clock::now();
        ReleaseDueAnswers(now);
        if (!m_writeBlocked)
            Flush(now);
    }
}

void BusLoop::ReadMaster()
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (count <= 0) {
            Trace("!! the line does not deliver any more: " + (count < 0 ? ErrnoText("read") : std::string("end of file")));
            m_inputOpen = false;
            return;
        }
        const std::string bytes(buffer, static_cast<std::size_t>(count));
        const auto now = Clock::now();
        {
            // Recorded before parsing, so a caller woken by WaitForReceived may run before a
            // module has seen these bytes.
            std::lock_guard<std::mutex> lock(m_head.m_mutex);
            m_head.m_received += bytes;
        }
        m_head.m_receivedGrew.notify_all();
        // The loopback goes on the line before anything these bytes make a module answer.
        if (m_head.m_loopback)
            Send(bytes, now);
        for (char c : bytes)
            TakeByte(static_cast<unsigned char>(c), now);
    }
}

void BusLoop::TakeByte(unsigned char byte, Clock::time_point now)
{
    // The top bit marks a header. In C2 'p' C3 the second header makes the first two bytes noise,
    // and collection starts afresh with C3.
    if (byte & 0x80) {
        // Only the last header before the CR counts; an earlier one and its payload are noise.
        m_noise += m_frame.size();
        ReportNoise();
        m_frame.assign(1, static_cast<char>(byte));
    } else if (byte == kFrameEnd) {
        if (m_frame.empty()) {
            ++m_noise;
            ReportNoise();
            return;
        }
        ReportNoise();
        const std::string payload = m_frame.substr(1);
        const auto header = static_cast<unsigned char>(m_frame[0]);
        m_frame.clear();
        Dispatch(header, payload, now);
    } else if (m_frame.empty()) {
        ++m_noise;
    } else if (m_frame.size() >= kMaxFrameBytes) {
        // Reached with 4096 bytes held, header included, and one more arriving. What follows is
        // counted as noise until a header or a CR comes.
        Trace("<- dropped a frame of more than " + std::to_string(kMaxFrameBytes) + " bytes without CR: "
              + HexBytes(m_frame, 8));
        m_frame.clear();
        ++m_noise;
    } else {
        m_frame += static_cast<char>(byte);
    }
}

void BusLoop::ReportNoise()
{
    if (m_noise > 0)
        Trace("<- noise: " + std::to_string(m_noise) + " bytes outside any frame");
    m_noise = 0;
}

void BusLoop::Dispatch(unsigned char header, const std::string& payload, Clock::time_point now)
{
    const std::string frame = DescribeFrame(header, payload);
    switch (header & kKindMask) {
    case kKindCommand: {
        const std::shared_ptr<Module> module = m_head.ModuleAt(header & kBusIdMask);
        if (!module) {
            Trace("<- " + frame + " (no module there)");
            return;
        }
        Module::Response response = module->Respond(payload);
        if (response.fate == Module::Fate::Silent) {
            Trace("<- " + frame + " (silent)");
            return;
        }
        if (response.fate == Module::Fate::Dropped) {
            Trace("<- " + frame + " (dropped)");
            return;
        }
        Trace("<- " + frame);
        for (Module::Answer& answer : response.answers) {
            // All answers to one command share a due time and keep their order. Different delays
            // can reorder commands: one taken at 0 ms with a 20 ms delay is answered after one
            // taken at 5 ms with none.
            m_scheduled.emplace(now + response.delay,
                                Outgoing{std::move(answer.frame),
                                         "-> " + answer.describe + (answer.garbled ? " (garbled)" : "")});
        }
        return;
    }
    case kKindBroadcast:
        Trace("<- " + frame);
        for (const std::shared_ptr<Module>& module : m_head.AllModules())
            module->HearBroadcast(payload);
        return;
    default:
        Trace("<- " + frame + " (ignored)");
        return;
    }
}

void BusLoop::TakeInjected(Clock::time_point now)
{
    std::vector<std::string> injected;
    {
        // Held just for the swap, so SendRaw callers do not wait while the bytes are traced and
        // queued.
        std::lock_guard<std::mutex> lock(m_head.m_mutex);
        injected.swap(m_head.m_injected);
    }
    for (const std::string& bytes : injected) {
        Trace("-> raw " + std::to_string(bytes.size()) + " bytes: " + HexBytes(bytes));
        Send(bytes, now);
    }
}

void BusLoop::ReleaseDueAnswers(Clock::time_point now)
{
    while (!m_scheduled.empty() && m_scheduled.begin()->first <= now) {
        const Outgoing& answer = m_scheduled.begin()->second;
        Trace(answer.trace);
        Send(answer.bytes, now);
        m_scheduled.erase(m_scheduled.begin());
    }
}

void BusLoop::Send(const std::string& bytes, Clock::time_point now)
{
    // Only queues; Flush does the writing. Bytes added to a non-empty buffer extend the current
    // run, while an empty buffer starts a new run, no earlier than the end of the last one.
    if (m_out.empty()) {
        m_runStart = std::max(now, m_lineFree);
        m_runSent = 0;
    }
    m_out += bytes;
}

void BusLoop::Flush(Clock::time_point now)
{
    if (m_out.empty())
        return;
    std::size_t count = m_out.size();
    // Only whole byte times count: 1.6 ms into a run 3 bytes are finished, and with 1 already sent
    // 2 may go now.
    if (m_head.m_pacing) {
        const auto finished = now < m_runStart ? 0 : static_cast<std::size_t>((now - m_runStart) / kByteTime);
        // Pacing can be switched on in the middle of a run that is ahead of the wire; the check
        // then gives 0 instead of wrapping round.
        count = std::min(count, finished > m_runSent ? finished - m_runSent : 0);
        if (count == 0)
            return;
    }
    const ssize_t written = ::write(m_fd, m_out.data(), count);
    if (written < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            m_writeBlocked = true;
        else if (errno != EINTR) {
            // Dropping the buffer keeps a lasting error from waking the loop again and again for
            // the same bytes.
            Trace("!! write failed, " + std::to_string(m_out.size()) + " bytes lost: " + ErrnoText("write"));
            m_out.clear();
        }
        return;
    }
    m_out.erase(0, static_cast<std::size_t>(written));
    m_runSent += static_cast<std::size_t>(written);
    m_lineFree = m_head.m_pacing ? m_runStart + WireTime(m_runSent) : now;
    m_writeBlocked = static_cast<std::size_t>(written) < count;
}

bool BusLoop::NextWake(Clock::time_point* wake) const
{
    bool timed = false;
    if (!m_scheduled.empty()) {
        *wake = m_scheduled.begin()->first;
        timed = true;
    }
    // While the write is blocked, POLLOUT ends the wait; a due time in the past would make the
    // loop spin.
    if (!m_out.empty() && !m_writeBlocked) {
        // Without pacing everything unblocked has been written already; this is a safety net.
        const Clock::time_point due = m_head.m_pacing ? m_runStart + WireTime(m_runSent + 1) : Clock::now();
        *wake = timed ? std::min(*wake, due) : due;
        timed = true;
    }
    return timed;
}

SimulatedHead::SimulatedHead() = default;

SimulatedHead::~SimulatedHead()
{
    Hangup();
}

bool SimulatedHead::Start(std::string* error)
{
    if (m_running)
        return true;
    // Callers build the message before this runs, so errno is read before ClosePort can change it.
    // Closing everything lets the next Start begin afresh.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "simulated head: " + why;
        ClosePort();
        return false;
    };

    // True for the first start and after Hangup or a failed start; after Stop the old pair is
    // kept, and so is the path.
    if (m_masterFd < 0) {
        if (::openpty(&m_masterFd, &m_portFd, nullptr, nullptr, nullptr) != 0)
            return fail(ErrnoText("openpty"));
        char name[256] = {};
        if (::ttyname_r(m_portFd, name, sizeof name) != 0)
            return fail(ErrnoText("ttyname_r"));
        m_portPath = name;
        // Only the head's side is non-blocking, which ReadMaster needs to stop at an empty line
        // and Flush to notice a full one.
        if (!SetFlags(m_masterFd, true) || !SetFlags(m_portFd, false))
            return fail(ErrnoText("fcntl"));
        if (!MakeRaw(m_portFd) || !MakeRaw(m_masterFd))
            return fail(ErrnoText("tcsetattr"));
    } else {
        // What the master wrote while the head was off was never heard.
        char discard[4096];
        while (::read(m_masterFd, discard, sizeof discard) > 0) {
        }
    }
    if (m_wakeRead < 0) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return fail(ErrnoText("pipe"));
        m_wakeRead = pipeFds[0];
        m_wakeWrite = pipeFds[1];
        // Non-blocking reads let the loop drain the pipe to its end; non-blocking writes keep Stop
        // and SendRaw from hanging on a full one.
        if (!SetFlags(m_wakeRead, true) || !SetFlags(m_wakeWrite, true))
            return fail(ErrnoText("fcntl"));
    }

    m_stopRequested = false;
    // Each start gets a new BusLoop, so no half-collected frame, queued output or waiting answer
    // survives a Stop.
    m_thread = std::thread([this] { BusLoop(*this).Run(); });
    m_running = true;
    return true;
}

void SimulatedHead::Stop()
{
    // Tests the thread and not m_running, so a loop that ended by itself after a ppoll error is
    // still joined.
    if (!m_thread.joinable())
        return;
    // Set before the wake byte is written, so that the thread sees it when it wakes.
    m_stopRequested = true;
    const char wake = 's';
    [[maybe_unused]] const ssize_t ignored = ::write(m_wakeWrite, &wake, 1);  // a full pipe wakes as well
    m_thread.join();
    m_running = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_injected.clear();
    }
}

void SimulatedHead::Hangup()
{
    Stop();
    ClosePort();
}

void SimulatedHead::ClosePort()
{
    CloseFd(m_masterFd);
    CloseFd(m_portFd);
    CloseFd(m_wakeRead);
    CloseFd(m_wakeWrite);
}

bool SimulatedHead::IsRunning() const
{
    return m_running;
}

std::string SimulatedHead::PortPath() const
{
    // Keeps the old path after Hangup until the next Start replaces it.
    return m_portPath;
}

Module* SimulatedHead::AddModule(std::unique_ptr<Module> module)
{
    if (!module || module->BusId() < 0 || module->BusId() > kMaxBusId)
        return nullptr;
    Module* added = module.get();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_modules[added->BusId()] = std::move(module);
    return added;
}

bool SimulatedHead::RemoveModule(int busId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_modules.erase(busId) > 0;
}

Module* SimulatedHead::FindModule(int busId) const
{
    return ModuleAt(busId).get();
}

std::shared_ptr<Module> SimulatedHead::ModuleAt(int busId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_modules.find(busId);
    return found == m_modules.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Module>> SimulatedHead::AllModules() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::shared_ptr<Module>> modules;
    for (const auto& entry : m_modules)
        modules.push_back(entry.second);
    return modules;
}

void SimulatedHead::SetTrace(TraceFunction trace)
{
    // Stored without a lock, and the bus thread reads it without one too, hence the rule to set it
    // before Start.
    m_trace = std::move(trace);
}

bool SimulatedHead::SendRaw(const std::string& bytes)
{
    if (!m_running)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_injected.push_back(bytes);
    }
    // Comes after the bytes are queued; a wake before that could be drained while the list is
    // still empty.
    const char wake = 'w';
    [[maybe_unused]] const ssize_t ignored = ::write(m_wakeWrite, &wake, 1);
    return true;
}

std::string SimulatedHead::ReceivedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

bool SimulatedHead::WaitForReceived(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is checked before waiting, so enough earlier bytes give true even with timeout
    // 0. The count is a running total: after one 3-byte frame, waiting for a second takes 6.
    return m_receivedGrew.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                   [&] { return m_received.size() >= count; });
}

}  // namespace simhead
