#include "spindora/core/widgets/WidgetsLogging.h"

Q_LOGGING_CATEGORY(lcWidgets, "spindora.widgets", QtInfoMsg)
