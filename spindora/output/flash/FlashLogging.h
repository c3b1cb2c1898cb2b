// The logging category of the Flash writers, "spindora.flash": they report nothing to the user
// but the error of an export's result; their diagnostics go here, through qCDebug and friends with
// lcFlash. Debug messages are off unless QT_LOGGING_RULES="spindora.flash.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFlash)
