// System functions shared by the whole program: special folders and the per-user data folder, the
// physical memory size, a millisecond sleep, showing a file in the file manager and the cached
// worker-thread count of the image operations.
//
// Where things live on Linux (each decided here, once):
// - Special folders are asked for by their Windows folder numbers (CSIDL), as the callers were
//   written against them; each number maps to an XDG location (see SpecialFolder).
// - The per-user data folder (templates, translations, skins, turntable scripts, auto-backups) is
//   the XDG data folder, e.g. ~/.local/share; every sub-path below it is kept as the program
//   names it ("Haldor/Templates", "TarnwellSoftware/Skins", ...).
// - Data shipped with the program lies in <prefix>/share/spindora (installedDataDir).
// - Application settings are a QSettings made without arguments after main has set the names
//   below; on Linux that is the INI file <XDG config folder>/DrHaldor/Spindora.conf.
// - Temporary files go below QDir::tempPath() ($TMPDIR, else /tmp); no folder number names it.
//
// Tests call QStandardPaths::setTestModeEnabled(true) before touching any of these, so that the
// data and config folders move to ~/.qttest and a real user's files are never read or written.
#pragma once

#include <QDir>
#include <QString>
#include <QtGlobal>

class QByteArray;
class QWidget;

// The user-interface language code: "en" until start-up installs a program translation, then
// that translation's code ("de", "fr_FR", ...). Written only by start-up on the GUI thread.
extern QString currentLanguage;

// The folder of the translation files: the program's folder's "translations" (an installed
// program's shared data folder "../share/spindora/translations"), else the user's
// application-data "TarnwellSoftware/translations", else the embedded ":/translations"; the
// setting "general/languagepath" overrides it. Needs the application object.
QString translationDirectory();

// The per-user settings store of the program.
constexpr char settingsOrganizationName[] = "DrHaldor";
constexpr char settingsApplicationName[] = "Spindora";

// The folder numbers specialFolderPath understands, with their Windows meaning and the folder
// they stand for here.
namespace SpecialFolder {
constexpr int Personal = 5;         // Documents: QStandardPaths::DocumentsLocation
constexpr int Desktop = 16;         // QStandardPaths::DesktopLocation
constexpr int AppData = 26;         // roaming application data: the XDG data folder
constexpr int LocalAppData = 28;    // local application data: also the XDG data folder, since
                                    // nothing roams on Linux
constexpr int CommonAppData = 35;   // data for all users: the first system-wide XDG data folder
                                    // (XDG_DATA_DIRS, usually /usr/local/share)
} // namespace SpecialFolder

// The path of the special folder with that number, with "/" separators and without a trailing
// one; the empty string for a number not listed in SpecialFolder. The folder is not created.
QString specialFolderPath(int csidl);

// The per-user data folder, specialFolderPath(SpecialFolder::AppData). Unlike a bare special
// folder it is created when missing, so that callers can make their subfolders in it one level
// at a time (a fresh account may not have ~/.local/share yet).
QDir applicationDataDir();

// The read-only data installed with the program: <folder of the executable>/../share/spindora.
// Needs the application object.
QDir installedDataDir();

// The physical memory in bytes, bounded by the memory limit of the process's control group when
// one is set (a container or a systemd slice sees less than the machine has). A full 64-bit
// value: no clamp to what a 32-bit process could address.
quint64 totalPhysicalMemory();

// The limit written in a control-group memory file (cgroup v2 "memory.max", v1
// "memory.limit_in_bytes"): the number it holds, or 0 for no limit ("max", an empty or unreadable
// text, 0, or an absurd value of 2^62 and above, which is how v1 writes "unlimited").
quint64 cgroupMemoryLimit(const QByteArray& fileText);

// Blocks the calling thread for ms milliseconds; returns at once when ms <= 0.
void sleepMilliseconds(int ms);

// Shows path in the desktop's file manager. A file is shown selected in its folder when a file
// manager on the session bus offers the freedesktop interface org.freedesktop.FileManager1
// (ShowItems, running or started by the bus); without one, or when it refuses, the file's folder
// is opened. A folder, and the folder of a missing file, are opened. Folders go to the desktop's
// URL handler as file URLs; nothing goes through a shell. Returns before the file manager
// answers. An empty path does nothing; parent is not used.
void showInExplorer(QWidget* parent, const QString& path);

// QThread::idealThreadCount(), at least 1, computed on the first call and kept for the process.
// Safe to call from any thread.
int cachedIdealThreadCount();
