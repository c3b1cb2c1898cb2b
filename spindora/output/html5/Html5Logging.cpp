/*
 * Defines the log category whose info threshold shows addSkin's generator problems by default.
 */
#include "spindora/output/html5/Html5Logging.h"

Q_LOGGING_CATEGORY(lcHtml5, "spindora.html5", QtInfoMsg)
