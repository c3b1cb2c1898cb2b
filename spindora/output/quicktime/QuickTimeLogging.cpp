/*
 * Defines the category that the header declares, passing info messages and above.
 */
#include "spindora/output/quicktime/QuickTimeLogging.h"

Q_LOGGING_CATEGORY(lcQuickTime, "spindora.quicktime", QtInfoMsg)
