#include "spindora/core/script/ScriptLogging.h"

Q_LOGGING_CATEGORY(lcScript, "spindora.script", QtInfoMsg)
