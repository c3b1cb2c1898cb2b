// The logging category of the program's start-up, command line and batch export, "spindora.app";
// debug messages are off unless QT_LOGGING_RULES="spindora.app.debug=true" turns them on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)
