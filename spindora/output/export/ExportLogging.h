// The logging category of the output export, "spindora.export"; debug messages are off unless
// QT_LOGGING_RULES="spindora.export.debug=true" turns them on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcExport)
