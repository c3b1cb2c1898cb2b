// The logging category of the image-processing window, "spindora.ui.imageprocessing"; debug
// messages are off unless QT_LOGGING_RULES="spindora.ui.imageprocessing.debug=true" turns them on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcImageProcessing)
