// The logging category of camera control, "spindora.camera": the drivers' debug output (the lines
// such as "Image FN " and "cmd done") goes through qCDebug with lcCamera, so it stays off unless
// QT_LOGGING_RULES="spindora.camera.debug=true" turns it on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCamera)
