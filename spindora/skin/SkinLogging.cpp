/*
 * Defines the lcSkin category with info as its lowest default level.
 */
#include "spindora/skin/SkinLogging.h"

Q_LOGGING_CATEGORY(lcSkin, "spindora.skin", QtInfoMsg)
