/*
 * Defines the core logging category, which drops debug messages by default.
 */
#include "spindora/core/CoreLogging.h"

Q_LOGGING_CATEGORY(lcCore, "spindora.core", QtInfoMsg)
