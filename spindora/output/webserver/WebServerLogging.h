// The logging category of the local web server and its window, "spindora.webserver": its code logs
// through qCDebug, qCInfo, qCWarning and qCCritical with lcWebServer, never through the
// uncategorised qDebug() and friends. Debug messages are off unless the rules turn them on, as
// QT_LOGGING_RULES="spindora.webserver.debug=true", or "spindora.*.debug=true" for every library.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWebServer)
