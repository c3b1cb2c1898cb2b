/*
 * Defines lcWebServer once, so that users of the header share one category.
 */
#include "spindora/output/webserver/WebServerLogging.h"

Q_LOGGING_CATEGORY(lcWebServer, "spindora.webserver", QtInfoMsg)
