// One module of the simulated head: what it answers to the master's commands, and the faults a
// test can switch on while the head runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace simhead {

class BusLoop;

// The plain module answers every command with its echo: one answer frame whose payload equals
// the command's payload. Module kinds with more behaviour (position, state, version and identity
// answers) derive from it and override OnCommand / OnBroadcast.
//
// OnCommand and OnBroadcast run on the head's bus thread, one call at a time; a subclass that
// lets a test change its state while the head runs guards that state itself. Every other member
// function is safe to call from any thread at any time.
class Module {
public:
    explicit Module(int busId);
    virtual ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    int BusId() const { return m_busId; }

    // The payloads of the answer frames to send for one command, in order; the head frames each
    // as 0xA0|bus id, payload, CR. Default: the echo.
    virtual std::vector<std::string> OnCommand(const std::string& payload);
    // A broadcast frame; nothing is answered. Default: nothing.
    virtual void OnBroadcast(const std::string& payload);

    // Fault knobs. Every command addressed to the module is recorded (Commands) whatever the
    // knobs say; then, in this order:
    // - silent: the module does nothing more, neither OnCommand nor, for broadcasts, OnBroadcast
    //   (as if unplugged);
    // - DropNext(n): the next n commands are ignored (no OnCommand, no answer);
    // - GarbleNext(n): the next n answer frames (counted per frame, not per command) go out with
    //   their header byte replaced by kGarbledHeader ('?'), so the master sees a frame without a
    //   header and drops it;
    // - SetAnswerDelay(ms): the answers to a command go out that long after the command's CR was
    //   read (other traffic, including loopback and other modules' answers, flows meanwhile).
    void SetSilent(bool silent);
    bool IsSilent() const;
    void DropNext(int count);
    void GarbleNext(int count);
    void SetAnswerDelay(int milliseconds);
    int AnswerDelay() const;

    // The payloads of the commands addressed to this module so far, in order.
    std::size_t CommandCount() const;
    std::vector<std::string> Commands() const;
    // True once at least `count` commands arrived, false after timeoutMs without.
    bool WaitForCommands(std::size_t count, int timeoutMs) const;
    // The payloads of the broadcasts heard so far, in order (recorded even when silent).
    std::vector<std::string> Broadcasts() const;

private:
    friend class BusLoop;

    struct Answer {
        std::string frame;     // the bytes to write, possibly garbled
        std::string describe;  // the answer as it was meant, for the trace
        bool garbled = false;
    };
    enum class Fate { Answered, Silent, Dropped };
    struct Response {
        Fate fate = Fate::Answered;
        std::vector<Answer> answers;
        std::chrono::milliseconds delay{0};
    };
    // Called by the bus thread for every command frame addressed to this module.
    Response Respond(const std::string& payload);
    // Called by the bus thread for every broadcast frame.
    void HearBroadcast(const std::string& payload);

    const int m_busId;
    mutable std::mutex m_mutex;  // guards everything below
    mutable std::condition_variable m_commandArrived;
    bool m_silent = false;
    int m_dropNext = 0;
    int m_garbleNext = 0;
    int m_answerDelayMs = 0;
    std::vector<std::string> m_commands;
    std::vector<std::string> m_broadcasts;
};

}  // namespace simhead
