/*
 * Defines the category behind qCWarning(lcOutput), enabled from info level upwards.
 */
#include "spindora/output/OutputLogging.h"

Q_LOGGING_CATEGORY(lcOutput, "spindora.output", QtInfoMsg)
