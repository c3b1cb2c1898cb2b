/*
 * Defines the lcExport category that the header declares.
 */
#include "spindora/output/export/ExportLogging.h"

// Info and more severe messages pass by default.
Q_LOGGING_CATEGORY(lcExport, "spindora.export", QtInfoMsg)
