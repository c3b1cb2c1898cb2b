// The operation procedures of the direct operations. The exports wrap them in the operation
// frame; the script executor runs them one after the other. Each answers true or false and
// fails without settings object or bus master.
#pragma once

#include "headcontrol/ControlContext.h"

#include <cstdint>

namespace headcontrol {

// Pins 1 to 3 are used; any other value means no pin.
bool moveHorizontal(ControlContext& context, double degrees, int triggerPin, int stepPin);
bool moveVertical(ControlContext& context, double degrees, int triggerPin, int stepPin);
bool moveSlideX(ControlContext& context, double position);
bool moveSlideY(ControlContext& context, double position);
bool moveSlideZ(ControlContext& context, double position);
bool referenceRun(ControlContext& context, long busId);
// 0xFFFFFFFF: until the bus is idle, at most kBusIdleWaitLimitMs (a drive that runs until it is
// stopped keeps the bus busy for ever); the wait then fails. An abort ends either wait early and
// counts as success, so that a release after it still runs.
constexpr uint32_t kWaitUntilIdle = 0xFFFFFFFFu;
constexpr uint32_t kBusIdleWaitLimitMs = 30u * 60u * 1000u;
bool waitIdle(ControlContext& context, uint32_t ms);
bool waitCamera(ControlContext& context, int64_t ms);
bool preshoot(ControlContext& context);
bool shoot(ControlContext& context);
bool releaseShutter(ControlContext& context);
bool setApertureOp(ControlContext& context, double fNumber);
bool setFocusOp(ControlContext& context, unsigned step);
bool logScriptMessage(ControlContext& context, const char* text);
// Refuses (false, nothing sent) a null or empty text and one with a byte below 0x20 or from 0x80
// up, which would break the bus framing; true without sending when no module is at busId.
bool sendRawCommand(ControlContext& context, long busId, const char* text);

}  // namespace headcontrol
