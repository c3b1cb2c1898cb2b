// The logging category of the script host, "spindora.script": the alerts of scripts run without a
// window (batch runs, tests) and scripts that had to be stopped. Debug messages are off unless the
// rules turn them on, as QT_LOGGING_RULES="spindora.script.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcScript)
