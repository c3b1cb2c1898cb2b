/*
 * Defines the logging category, enabled by default from info level upwards.
 */
#include "spindora/ui/imageprocessing/ImageProcessingLogging.h"

Q_LOGGING_CATEGORY(lcImageProcessing, "spindora.ui.imageprocessing", QtInfoMsg)
