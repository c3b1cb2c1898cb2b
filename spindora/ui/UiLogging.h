// The logging category of the windows, "spindora.ui"; debug messages are off unless
// QT_LOGGING_RULES="spindora.ui.debug=true" turns them on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUi)
