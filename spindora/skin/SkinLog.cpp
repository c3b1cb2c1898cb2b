/*
 * Defines lcSkin, which passes messages from info level upwards by default.
 */
#include "spindora/skin/SkinLog.h"

Q_LOGGING_CATEGORY(lcSkin, "spindora.skin", QtInfoMsg)
