#include "spindora/camera/CameraLogging.h"

Q_LOGGING_CATEGORY(lcCamera, "spindora.camera", QtInfoMsg)
