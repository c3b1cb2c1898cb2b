#include "spindora/ui/skinpreview/SkinPreviewLogging.h"

Q_LOGGING_CATEGORY(lcSkinPreview, "spindora.skinpreview", QtInfoMsg)
