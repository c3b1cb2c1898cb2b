// The logging category of the object-movie output, "spindora.output": its code logs through
// qCDebug, qCInfo, qCWarning and qCCritical with lcOutput, never through the uncategorised qDebug()
// and friends. Debug messages are off unless the rules turn them on, as
// QT_LOGGING_RULES="spindora.output.debug=true", or "spindora.*.debug=true" for every library.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOutput)
