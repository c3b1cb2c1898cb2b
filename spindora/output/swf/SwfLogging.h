// The logging category of the SWF library, "spindora.swf": the library reports nothing to the
// user; what it refuses and why goes here and into the error texts of its classes. Debug
// messages (the tag walk of a movie being read) are off unless the rules turn them on, as
// QT_LOGGING_RULES="spindora.swf.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSwf)
