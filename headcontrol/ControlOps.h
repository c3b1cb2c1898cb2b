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
// 0xFFFFFFFF: until the bus is idle.
constexpr uint32_t kWaitUntilIdle = 0xFFFFFFFFu;
bool waitIdle(ControlContext& context, uint32_t ms);
bool waitCamera(ControlContext& context, int64_t ms);
bool preshoot(ControlContext& context);
bool shoot(ControlContext& context);
bool releaseShutter(ControlContext& context);
bool setApertureOp(ControlContext& context, double fNumber);
bool setFocusOp(ControlContext& context, unsigned step);
bool logScriptMessage(ControlContext& context, const char* text);
bool sendRawCommand(ControlContext& context, long busId, const char* text);

}  // namespace headcontrol
