// The logging category of the capture library, "spindora.capture": its code logs through
// qCDebug, qCInfo, qCWarning and qCCritical with lcCapture, never through the uncategorised
// qDebug() and friends. Debug messages are off unless the rules turn them on, as
// QT_LOGGING_RULES="spindora.capture.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCapture)
