// Where the turntable scripts live: the user's script folder, listed by the capture window, and
// the scripts shipped inside the program (":/resources/turntables": vantor_direct.qs, vantor.qs),
// copied into that folder by the main window.
#pragma once

#include <QDir>
#include <QString>

// The resource folder of the shipped scripts.
extern const char* const shippedTurntableScripts;

// The texts the shipped scripts give to their panels, marked for the translation files: the
// panels look every label, button and item text up in the context "TurntableScript".
extern const char* const shippedTurntableScriptTexts[];
extern const int shippedTurntableScriptTextCount;

// A script's text for the user, translated in the context "TurntableScript" by its Latin-1 form;
// unchanged when no translation carries it.
QString translatedScriptText(const QString& text);

// The folder of the turntable scripts. A non-empty setting "general/turntable/dir" is used
// unchanged and never created (the user chose it; a missing folder simply lists no scripts).
// Otherwise applicationDataDir()/Haldor/Turntables, each level created when it cannot be entered.
QDir turntableScriptDirectory();

// Copies the shipped scripts into turntableScriptDirectory() when versionChanged (the stored
// installation version differs from the program's build) or when the folder holds nothing. The
// copy is copyDirectory's: scripts the user edited stay, the new copy goes beside them. A chosen
// folder that does not exist is left alone. True when the folder is up to date or was seeded;
// false when it could not be (reasons on the debug channel).
bool seedTurntableScripts(bool versionChanged);
