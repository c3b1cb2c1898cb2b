// The log category of the skin model, "spindora.skin"; debug messages are off unless the logging
// rules switch them on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSkin)
