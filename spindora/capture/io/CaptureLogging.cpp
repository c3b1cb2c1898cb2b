/*
 * Defines the category with info as the lowest level on by default.
 */
#include "spindora/capture/io/CaptureLogging.h"

Q_LOGGING_CATEGORY(lcCapture, "spindora.capture", QtInfoMsg)
