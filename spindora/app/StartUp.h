// The program's start-up: names, translations, the tables, then the batch export or the first
// window (runMain, called by main()).
#pragma once

#include "spindora/core/TwSystem.h"  // currentLanguage: "en", or the installed translation's

#include <QString>

// The folder of the translation files: the program's folder's "translations", else the user's
// application-data "TarnwellSoftware/translations", else the embedded ":/translations"; the
// setting "general/languagepath" overrides it.
QString translationDirectory();

// Loads and installs rotavue_, common_ and qt_ of language from folder; the toolkit's own
// translation is taken from the system's Qt folder when folder has none. False when the program's
// own translation is missing (nothing is installed then).
bool installTranslations(const QString& language, const QString& folder);

// Right to left when the translation of "LTR" says "RTL".
void applyLayoutDirection();

int runMain(int argc, char** argv);
