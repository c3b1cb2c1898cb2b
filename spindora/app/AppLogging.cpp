/*
 * Defines the spindora.app category, with info as the lowest level shown by default.
 */
#include "spindora/app/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "spindora.app", QtInfoMsg)
