// The logging category of the HTML5 output writer, "spindora.html5"; debug messages are off unless
// QT_LOGGING_RULES="spindora.html5.debug=true" turns them on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcHtml5)
