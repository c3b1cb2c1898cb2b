// A simulated scan drive: the drive module that reports its position every time a pin armed for
// it is triggered.
#pragma once

#include "tools/simhead/drivemodule.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace simhead {

// "Q<p>53" arms pin p (0 to 3): from then on every Trigger() makes a report
//   "q<p>,<index>/<position>"
// with the trigger index counting from 1 since the pin was armed and the position as the bus
// master counts steps (the negated counter, signed seven digits, as in the "p" answer). The bus
// is the master's to speak on, so a report waits and goes out after the answers to the next
// command addressed to the module (the position poll sends one every half second). Any other
// function on the armed pin, or "R", disarms it. Everything else is the drive module's.
class ScanDriveModule : public DriveModule {
public:
    static constexpr const char* kIdentity = "61.740-1000/9";
    static constexpr int kPositionFunction = 53;

    explicit ScanDriveModule(int busId);

    std::vector<std::string> OnCommand(const std::string& payload) override;

    // A trigger on the armed pin, now; false when no pin is armed. *position (when given)
    // receives the reported step position.
    bool Trigger(int64_t* position = nullptr);
    // The armed pin, -1 when none.
    int ArmedPin() const;
    // Reports waiting for the next command.
    std::size_t PendingReports() const;

protected:
    void OnReset() override;

private:
    mutable std::mutex m_mutex;  // guards everything below
    int m_armedPin = -1;
    int m_triggerCount = 0;
    std::vector<std::string> m_reports;
};

}  // namespace simhead
