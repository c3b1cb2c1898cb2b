// The format of the program's settings file.
//
// The settings keep the key names the program has always used, among them the group "general"
// ("general/language", "general/html/dir", ...). Qt's INI writer stores a group of that name as
// "[%General]" and its reader gives it back as "General", and INI keys are case-sensitive on
// Linux: every "general/..." value written in one run was gone in the next. The program's store
// is the same INI file, written by Qt's writer, whose reader gives that group back under the
// name the program writes. The text of the file is unchanged, so other INI readers and the files
// of earlier runs keep working.
//
// A save that a full disk cuts short fails (QSettings::AccessError) and leaves the settings file
// as it was; Qt's INI format alone would replace it with the part that was written.
//
// useSettingsFormat() makes it the format of every QSettings made without a file name. Programs
// call it first thing in main and tests in their set-up, before any QSettings exists.
#pragma once

#include <QSettings>

// The program's settings format (registered on the first call; safe from any thread).
QSettings::Format settingsFormat();

// Makes settingsFormat() the default format of QSettings.
void useSettingsFormat();

// The folder of the program's settings file ("DrHaldor/Spindora" in the user's configuration
// folder), absolute, ending with "/". Droplets keep their project copies there.
QString settingsDirectory();
