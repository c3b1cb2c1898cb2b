// The logging category of the live preview, "spindora.skinpreview": the page's console messages
// go to its debug channel (QT_LOGGING_RULES="spindora.skinpreview.debug=true" shows them).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSkinPreview)
