/*
 * Defines the category with info as the lowest level enabled by default.
 */
#include "spindora/capture/CaptureLogging.h"

Q_LOGGING_CATEGORY(lcCapture, "spindora.capture", QtInfoMsg)
