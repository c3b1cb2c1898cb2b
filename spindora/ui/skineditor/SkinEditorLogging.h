// The logging category of the skin editor, "spindora.skineditor"; debug messages are off unless
// QT_LOGGING_RULES="spindora.skineditor.debug=true" turns them on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSkinEditor)
