// The logging category of the QuickTime movie code, "spindora.quicktime": its code logs through
// qCDebug, qCInfo, qCWarning and qCCritical with lcQuickTime, never through the uncategorised
// qDebug() and friends. Debug messages (one line per parsed atom) are off unless the rules turn
// them on, as QT_LOGGING_RULES="spindora.quicktime.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcQuickTime)
