// Shooting while an axis moves: the axis puts out its step pulses on a pin, and the control
// module, bound to that pin, fires the camera's relay (or one of its own pins) every interval for
// a share of the interval, without the host in the loop. What the control module is told is a
// step ratio: N / D of an interval per step, and the pulse P of the interval's D.
#pragma once

#include "headcontrol/ControlContext.h"

#include <cstdint>

namespace headcontrol {

// The widest values the control module's binding fields carry: 2 and 7 decimal digits.
constexpr int64_t kMaxRatioNumerator = 99;
constexpr int64_t kMaxRatioDenominator = 9999999;

// Cancels the primes from 2 to 997 that numerator and denominator share (both at least 1), and
// collapses the ratio to 1 / n or n / 1 when one divides the other. Common factors above 997
// stay.
void reduceStepRatio(int64_t* numerator, int64_t* denominator);

struct StepRatio {
    int64_t numerator = 0;
    int64_t denominator = 0;
    int64_t pulse = 0;
};

// The ratio numerator / denominator with its pulse, brought into the control module's fields:
// reduced, then halved (and reduced again) until it fits; the pulse scaled with the denominator,
// and never longer than the interval. False when no ratio can be sent: a value below 1, a pulse
// above the denominator or one that scales to 0, an interval shorter than one step, or one so
// long that halving drives a value to 0.
bool FitStepRatio(int64_t numerator, int64_t denominator, int64_t pulse, StepRatio& fitted);

// Binds the control module at controlBusId to the step pulses the drive or slide at axisBusId
// puts out on pin (0 to 3): relay 0 or 1, or for a negative relay r the module's pin -1 - r, is
// switched every interval of denominator / numerator steps for pulse / numerator steps. Every
// argument, both devices and the ratio are checked before anything goes out; false when any
// check or any device call fails. Sets STATUS_BUSY while it works.
bool programSyncTrigger(ControlContext& context, long axisBusId, int64_t numerator, int64_t denominator,
                        int64_t pulse, int pin, long controlBusId, int relay);

}  // namespace headcontrol
