/*
 * Defines the image code's logging category; debug messages are off by default.
 */
#include "spindora/image/ImageLogging.h"

Q_LOGGING_CATEGORY(lcImage, "spindora.image", QtInfoMsg)
