// The log category of the object-movie output, "spindora.output"; debug messages are off unless
// the logging rules switch them on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOutput)
