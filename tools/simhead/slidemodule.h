// A simulated slide: the drive module on a linear axis. Its "u" answer is the steps per metre
// (in place of the drive's steps per round); everything else is the drive module's.
#pragma once

#include "tools/simhead/drivemodule.h"

#include <cstdint>

namespace simhead {

class SlideModule : public DriveModule {
public:
    static constexpr const char* kIdentity = "08.950-0100";
    // 50 micrometres a step.
    static constexpr int64_t kDefaultStepsPerMeter = 20000;

    explicit SlideModule(int busId);

    void SetStepsPerMeter(int64_t steps) { SetStepsPerRound(steps); }
    int64_t StepsPerMeter() const { return StepsPerRound(); }
    // Where the carriage stands in millimetres, as the bus master counts from the module's zero
    // (the negated counter).
    double PositionMillimetres() const;
};

}  // namespace simhead
