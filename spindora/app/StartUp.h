// The program's start-up: names, translations, the tables, then the batch export or the first
// window (runMain, called by main()).
#pragma once

#include "spindora/core/TwSystem.h"  // currentLanguage and translationDirectory

#include <QString>


// Loads and installs rotavue_, common_ and qt_ of language from folder; the toolkit's own
// translation is taken from the system's Qt folder when folder has none. False when the program's
// own translation is missing (nothing is installed then).
bool installTranslations(const QString& language, const QString& folder);

// Right to left when the translation of "LTR" says "RTL".
void applyLayoutDirection();

// Installs the batch export's user-data and viewing-parameters questions (--askud, --askvp): each
// runs its dialog modally, without parent, titled as the export asks, and answers whether the
// user pressed OK.
void installBatchDialogs();

int runMain(int argc, char** argv);
