/*
 * Sets a drive module up as a linear axis, reading its steps-per-round value as steps per metre.
 */
#include "tools/simhead/slidemodule.h"

namespace simhead {

SlideModule::SlideModule(int busId) : DriveModule(busId)
{
    SetIdentity(kIdentity);
    SetStepsPerRound(kDefaultStepsPerMeter);
}

double SlideModule::PositionMillimetres() const
{
    const int64_t steps = StepsPerMeter();
    // A counter of -500 at the default 20000 steps per metre is 25 mm; without a positive step
    // count the result is 0.
    return steps > 0 ? -static_cast<double>(Counter()) * 1000 / static_cast<double>(steps) : 0;
}

}  // namespace simhead
