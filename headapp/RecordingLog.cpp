#include "headapp/RecordingLog.h"

namespace vantormodular {

void RecordingLog::Message(const QString&) const {}

void RecordingLog::Position(const QString&) const {}

void RecordingLog::SetClockForTesting(ClockSource) {}

}  // namespace vantormodular
