// A simulated stepper drive module: its step counter moves over time at the commanded step
// frequency, and it answers the drive's requests (steps per round, maximum frequency,
// acceleration, position) besides the requests every module answers.
#pragma once

#include "tools/simhead/devicemodule.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace simhead {

// The pin commands every module kind with pins takes, plain forms only:
//   "P<pp>"   pin pp / 10 becomes an output when pp % 10 is 1, else an input
//   "Q<nnn>"  pin nnn / 100 takes function nnn % 100
// Each parser answers false (and leaves its outputs alone) for any other payload and for pins
// above 3.
bool ParsePinDirection(const std::string& payload, int& pin, bool& output);
bool ParsePinFunction(const std::string& payload, int& pin, int& function);
// Exactly `count` decimal digits of text from `at` as a number; -1 when they are not there.
int64_t DecimalDigits(const std::string& text, std::size_t at, std::size_t count);

// The module keeps its own step counter; the master's step position is its step offset minus
// this counter, so a move up in angle counts the counter down. Commands it acts on:
//   "S±nnnnnnn"  goal of the next move: the counter value for "G0", the counter change for "G1"
//   "Fnnnnn"     step frequency in steps per second (applies at once to a running move)
//   "G0", "G1"   start the absolute, the relative move; "G2" / "G3" run up / down until stopped
//   "O1".."O3"   stop where the counter stands ("R" too)
//   "N"          the counter becomes 0 (followed by the status with SetStatusAfterReset)
//   "Y"          reference run: moves to the reference switch, where the counter becomes 0
//   "In", "Jn", "Annnnn"  sleep power, work power (tenths), acceleration time, recorded
//   "P<pp>", "Q<nnn>"     pin direction and pin function (10: the pin puts out the step pulses),
//                         recorded per pin
// and answers "u", "f", "a" and "p" after their echo with the letter and a signed number.
// Motion is linear at the step frequency, with no ramps; the module is busy while it moves.
// Speeds and limits are the master's business: a move goes exactly where "S" says, and a
// continuous run goes on until it is stopped.
class DriveModule : public DeviceModule {
public:
    static constexpr int kPinCount = 4;
    static constexpr int kStepPulseFunction = 10;

    static constexpr const char* kIdentity = "61.740-1000";
    static constexpr int64_t kDefaultStepsPerRound = 4000;
    static constexpr int64_t kDefaultMaxFrequency = 5000;
    static constexpr int64_t kDefaultAcceleration = 10;  // tenths of a second, the "a" answer

    explicit DriveModule(int busId);

    std::vector<std::string> OnCommand(const std::string& payload) override;

    // Knobs for tests; safe from any thread while the head runs.
    void SetStepsPerRound(int64_t steps);
    int64_t StepsPerRound() const;
    void SetMaxFrequency(int64_t stepsPerSecond);
    int64_t MaxFrequency() const;
    void SetAcceleration(int64_t tenths);
    // Puts the counter at a value, ending any motion (as if the axis had been turned by hand).
    void SetCounter(int64_t counter);
    // The counter where the reference switch sits, reached by "Y" (default 0).
    void SetReferenceCounter(int64_t counter);

    // What the module has been told, for tests.
    int64_t Counter() const;       // now, motion included
    bool IsMoving() const;
    int64_t Goal() const;          // the last "S" number
    int64_t Frequency() const;     // the last "F" number; 0 before the first
    int SleepPower() const;        // last "I", -1 before the first
    int WorkPower() const;         // last "J", -1 before the first
    int64_t AccelerationTime() const;  // last "A", -1 before the first
    // What pin 0 to 3 was told ("P", "Q"); false and 0 for others and before the first command.
    bool PinIsOutput(int pin) const;
    int PinFunction(int pin) const;

protected:
    bool IsBusy() const override { return IsMoving(); }
    // "R" stops the axis where it stands and leaves every pin an input without function.
    void OnReset() override;

private:
    using Clock = std::chrono::steady_clock;

    // Advances the motion to now; the caller holds m_mutex.
    void Advance() const;
    void StartMove(int64_t goal);
    void Halt() const;

    mutable std::mutex m_mutex;  // guards everything below
    int64_t m_stepsPerRound = kDefaultStepsPerRound;
    int64_t m_maxFrequency = kDefaultMaxFrequency;
    int64_t m_acceleration = kDefaultAcceleration;
    int64_t m_referenceCounter = 0;
    int64_t m_goal = 0;
    int64_t m_frequency = 0;
    int m_sleepPower = -1;
    int m_workPower = -1;
    int64_t m_accelerationTime = -1;
    struct PinSetting {
        bool output = false;
        int function = 0;
    };
    std::array<PinSetting, kPinCount> m_pins{};

    // Motion: counter at the start of the current leg, where it goes, and when the leg began.
    // Mutable so that reading the counter can bring it up to date.
    mutable int64_t m_counter = 0;
    mutable bool m_moving = false;
    mutable int m_runDirection = 0;     // continuous run: +1 counts up, -1 down, 0 none
    mutable int64_t m_target = 0;
    mutable bool m_referencing = false;  // the move ends with the counter set to 0
    mutable Clock::time_point m_legStart;
    mutable int64_t m_legStartCounter = 0;
};

}  // namespace simhead
