/*
 * Defines the lcUi category, enabled from info level upwards by default.
 */
#include "spindora/ui/UiLogging.h"

Q_LOGGING_CATEGORY(lcUi, "spindora.ui", QtInfoMsg)
