#include "spindora/output/flash/FlashLogging.h"

Q_LOGGING_CATEGORY(lcFlash, "spindora.flash", QtInfoMsg)
