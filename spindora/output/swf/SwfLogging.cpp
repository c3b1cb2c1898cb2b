/*
 * Defines the shared lcSwf category, with info as its lowest default level.
 */
#include "spindora/output/swf/SwfLogging.h"

Q_LOGGING_CATEGORY(lcSwf, "spindora.swf", QtInfoMsg)
