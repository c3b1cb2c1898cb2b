// Simulated metric module (a laser rangefinder and an iris drive) and iris module (the iris drive
// alone).
#pragma once

#include "tools/simhead/devicemodule.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace simhead {

// Iris drive, both kinds:
//   "Fnnnnn"  moves the iris to a position from 0 (closed) to 1024 (wider values are taken as
//             1024); echoed, busy ("b1") while the iris moves
//   "f"       answers "f<position>" after its echo
// Rangefinder (a JENOPTIK LDM4x behind the metric module; the module passes every command that
// begins with "C" on to it and sends its replies back as answers that begin with "c"):
//   "SA1", "SDd", "ST0", "SF10", "OF0"  settings, repeated when taken ("cSA1")
//   "LO", "LF"  laser pointer on / off, repeated
//   "DM"      measures: the distance in metres with three decimals ("c2.500"), or an error
//             "cE<nn>" while one is set
//   anything else: "cE02"
// The iris module has no rangefinder: its "C" commands are only echoed.
class MetricModule : public DeviceModule {
public:
    static constexpr const char* kIdentity = "61.740-3000";
    static constexpr const char* kIrisIdentity = "61.740-3000/1";
    static constexpr int kIrisOpen = 1024;

    // With a rangefinder: the metric module; without: the iris module.
    explicit MetricModule(int busId, bool withRangefinder = true);

    std::vector<std::string> OnCommand(const std::string& payload) override;

    bool HasRangefinder() const { return m_rangefinder; }

    // Knobs for tests; safe from any thread while the head runs.
    void SetDistance(double metres);
    // The next measurements report "E<code>" (0: distances again).
    void SetMeasureError(int code);
    // How long an iris move takes (0, the default: at once).
    void SetIrisMoveTime(int milliseconds);

    // What the module has been told, for tests.
    std::vector<std::string> RangefinderCommands() const;  // the texts after "C", in order
    bool LaserOn() const;
    int Measurements() const;
    int IrisPosition() const;  // where the iris goes (or stands)
    bool IrisMoving() const;

protected:
    bool IsBusy() const override { return IrisMoving(); }

private:
    using Clock = std::chrono::steady_clock;

    // The rangefinder's replies to one command (without the leading "c"); the caller holds
    // m_mutex.
    std::vector<std::string> RangefinderReplies(const std::string& command);

    const bool m_rangefinder;
    mutable std::mutex m_mutex;  // guards everything below
    double m_distance = 2.5;
    int m_measureError = 0;
    bool m_laserOn = false;
    int m_measurements = 0;
    int m_iris = 0;
    int m_irisMoveMs = 0;
    Clock::time_point m_irisMoveEnd;
    std::vector<std::string> m_rangefinderCommands;
};

}  // namespace simhead
