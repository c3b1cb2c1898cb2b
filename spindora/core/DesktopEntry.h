// A launcher file in the freedesktop Desktop Entry format (a ".desktop" file) that starts
// one program with fixed arguments, followed by the files dropped on it.
//
// Two layers of escaping stand between an argument and the file, and both are applied here so
// that no character of a name (blank, quote, "$", backslash, "%", newline, ...) can change the
// command a launcher runs:
// - the Exec quoting: an argument holding anything beyond a small safe set is put in double
//   quotes, with '"', '`', '$' and '\' inside preceded by a backslash; a literal '%' becomes "%%"
//   in every argument, so that it cannot be taken for a field code;
// - the escaping of the string value type, applied to the whole Exec value afterwards: '\'
//   becomes "\\", newline, tab and carriage return "\n", "\t", "\r", and a leading or trailing
//   blank "\s".
// So a literal backslash inside a quoted argument reads "\\\\" in the file and a dollar "\\$",
// as the Desktop Entry format asks.
//
// Trust: the file is written with the executable bits set, which KDE, Xfce and most file managers
// require before they run a launcher from the Desktop. GNOME's desktop additionally wants the
// user's consent ("Allow Launching", stored as the GIO metadata attribute metadata::trusted);
// the program never grants that itself, so a new droplet asks the user once there.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

class DesktopEntry {
    Q_DECLARE_TR_FUNCTIONS(DesktopEntry)

public:
    // Name shown for the launcher ("Name").
    QString name;
    // The program and its fixed arguments, unquoted; arguments[0] is the program's path.
    QStringList arguments;
    // Field codes appended unquoted after the arguments, "%F" for the dropped files and folders.
    // Only the field codes the Desktop Entry format defines belong here; they are written as given.
    QString fieldCodes = QStringLiteral("%F");
    // Working folder of the started program ("Path"); none when empty.
    QString workingFolder;
    // Icon name of the icon theme, or an absolute path ("Icon"); none when empty.
    QString icon;
    // Media types the launcher accepts as drops ("MimeType"); none when empty.
    QStringList mimeTypes;

    // The file's text, UTF-8.
    QByteArray toUtf8() const;

    // Writes the file through a temporary file that replaces fileName only when complete, with
    // the executable bits set (rwxr-xr-x). An existing file of that name is replaced; a symbolic
    // link there is replaced, not followed. Answers 0, or -1 with a message in *errorMessage,
    // also when a value holds a character the file format cannot carry (see unwritableValue).
    int write(const QString& fileName, QString* errorMessage = nullptr) const;

    // The key of the first value that the format cannot hold ("Name", "Exec", "Path", "Icon",
    // "MimeType"), or an empty string when all can be written. Such a value holds a NUL or a
    // control character other than tab, newline and carriage return, which have no escape.
    QString unwritableValue() const;

    // The Exec value of arguments and fieldCodes, before the string escaping.
    QString execLine() const;

    // One argument of an Exec line: as it stands when it holds only characters of the safe set
    // (ASCII letters and digits and _ - . , / + : @ %), otherwise quoted; '%' doubled in both
    // cases; the empty argument becomes "".
    static QString quoteArgument(const QString& argument);

    // A value of the string or localestring type, escaped.
    static QString escapeValue(const QString& value);
};
