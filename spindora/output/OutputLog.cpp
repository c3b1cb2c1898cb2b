/*
 * Defines the logging category, with info as the lowest default level.
 */
#include "spindora/output/OutputLog.h"

Q_LOGGING_CATEGORY(lcOutput, "spindora.output", QtInfoMsg)
