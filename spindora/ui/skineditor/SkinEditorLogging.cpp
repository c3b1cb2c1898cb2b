#include "spindora/ui/skineditor/SkinEditorLogging.h"

Q_LOGGING_CATEGORY(lcSkinEditor, "spindora.skineditor", QtInfoMsg)
