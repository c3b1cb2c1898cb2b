#include "spindora/outputbase/OutputLogging.h"

Q_LOGGING_CATEGORY(lcOutput, "spindora.output", QtInfoMsg)
