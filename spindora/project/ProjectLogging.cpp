/*
 * Defines the logging category lcProject, which logs from info level up by default.
 */
#include "spindora/project/ProjectLogging.h"

Q_LOGGING_CATEGORY(lcProject, "spindora.project", QtInfoMsg)
