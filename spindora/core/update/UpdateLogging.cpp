#include "spindora/core/update/UpdateLogging.h"

Q_LOGGING_CATEGORY(lcUpdate, "spindora.update", QtInfoMsg)
