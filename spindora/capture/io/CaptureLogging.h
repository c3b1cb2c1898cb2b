// The logging category of capture and turntable scripting, "spindora.capture": the serial port's,
// the port list's and the script panels' diagnostics go through qCDebug and qCWarning with
// lcCapture, so the debug lines stay off unless QT_LOGGING_RULES="spindora.capture.debug=true"
// turns them on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCapture)
