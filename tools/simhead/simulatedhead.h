// A simulated head: the modules of a motorised head on their shared serial bus, played over a
// pseudo-terminal so that the bus master under test does real serial I/O on PortPath().
//
//   simhead::SimulatedHead head;
//   std::string error;
//   ASSERT_TRUE(simhead::ConfigureHead(head, "module on 1, module on 2", &error)) << error;
//   ASSERT_TRUE(head.Start(&error)) << error;
//   ... open head.PortPath() as the bus port, send 0xC2 "p" CR, read back C2 70 0D A2 70 0D ...
#pragma once

#include "tools/simhead/frame.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/module.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace simhead {

class SimulatedHead {
public:
    // One readable line per frame seen or sent ("<- CMD 2 [p]", "-> ANS 2 [p]", ...).
    using TraceFunction = std::function<void(const std::string& line)>;

    SimulatedHead();
    ~SimulatedHead();  // Hangup()
    SimulatedHead(const SimulatedHead&) = delete;
    SimulatedHead& operator=(const SimulatedHead&) = delete;

    // Opens the pseudo-terminal (unless a stopped head still holds one), puts both sides into raw
    // 19200 baud mode and starts the bus thread. The head keeps its own descriptor of the port
    // side open, so the code under test may close and reopen PortPath() while the head runs.
    // Bytes the master wrote while the head was stopped are discarded, as a powered-off head
    // hears nothing. True at once when already running; false with a message on failure.
    bool Start(std::string* error = nullptr);
    // Ends the bus thread (waking it from any wait) and joins it; answers not yet sent are
    // discarded. The port stays: Start() brings the head back on the same path.
    void Stop();
    // The port vanishes: stops the head and closes both sides of the pseudo-terminal, so the
    // code under test that has PortPath() open sees a hang-up (POLLHUP, reads fail or end).
    // A later Start() opens a new pseudo-terminal with a new path.
    void Hangup();
    bool IsRunning() const;
    // The path the code under test opens, e.g. "/dev/pts/7"; empty before the first Start().
    std::string PortPath() const;

    // Adds a module at its bus id (0..31), replacing any module there; may be called while the
    // head runs. Returns the module, or null (and adds nothing) for a null module or a bus id out
    // of range. A module pointer stays valid until its module is replaced or removed or the head
    // is destroyed.
    Module* AddModule(std::unique_ptr<Module> module);
    bool RemoveModule(int busId);
    Module* FindModule(int busId) const;
    template <class Kind>
    Kind* FindModuleAs(int busId) const { return dynamic_cast<Kind*>(FindModule(busId)); }

    // Loopback (default on): like a real shared bus line, every byte the master writes comes
    // back to it, ahead of any answer to it.
    void SetLoopback(bool on) { m_loopback = on; }
    bool Loopback() const { return m_loopback; }
    // Wire pacing (default off): everything sent to the master goes out at 19200 baud 8N1, one
    // byte each 10 bit times (0.521 ms). Off: bytes go out as soon as they are due.
    void SetWirePacing(bool on) { m_pacing = on; }
    bool WirePacing() const { return m_pacing; }
    // Receives the trace lines, on the bus thread. Set it before Start().
    void SetTrace(TraceFunction trace);

    // Puts raw bytes on the line to the master (noise, crafted frames, bursts), after whatever is
    // already on its way. Without pacing they go out in one write, so "two frames in one burst"
    // reach the master together. False when the head is not running.
    bool SendRaw(const std::string& bytes);

    // Every byte the master has written since the head was created, exactly.
    std::string ReceivedBytes() const;
    // True once the master has written at least `count` bytes in all, false after timeoutMs.
    bool WaitForReceived(std::size_t count, int timeoutMs) const;

private:
    friend class BusLoop;

    std::shared_ptr<Module> ModuleAt(int busId) const;
    std::vector<std::shared_ptr<Module>> AllModules() const;
    void ClosePort();

    mutable std::mutex m_mutex;  // guards the modules, the received bytes and the injected bytes
    mutable std::condition_variable m_receivedGrew;
    // Shared so that a module replaced while the bus thread is inside its OnCommand lives on
    // until that call returns.
    std::map<int, std::shared_ptr<Module>> m_modules;
    std::string m_received;
    std::vector<std::string> m_injected;  // SendRaw bytes waiting for the bus thread, in order

    std::atomic<bool> m_loopback{true};
    std::atomic<bool> m_pacing{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_running{false};
    TraceFunction m_trace;

    int m_masterFd = -1;  // the head's side of the pseudo-terminal
    int m_portFd = -1;    // the head's own descriptor of the port side, keeping the line up
    int m_wakeRead = -1;  // self-pipe in the bus thread's poll set: Stop and SendRaw write to it
    int m_wakeWrite = -1;
    std::string m_portPath;
    std::thread m_thread;
};

}  // namespace simhead
