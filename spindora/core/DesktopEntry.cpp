#include "spindora/core/DesktopEntry.h"

#include "spindora/core/CheckedSaveFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

namespace {

bool isSafeUnquoted(QChar c)
{
    const ushort u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    // Characters no launcher or shell-like splitter gives a meaning outside quotes. '=' is left
    // out because some launchers read a leading NAME=value word as an environment assignment.
    switch (u) {
    case '_': case '-': case '.': case ',': case '/': case '+': case ':': case '@': case '%':
        return true;
    default:
        return false;
    }
}

// A character the format cannot carry: NUL ends a line for most readers, and control characters
// other than tab, newline and carriage return have no escape in the string type.
bool hasUnwritableCharacter(const QString& value)
{
    for (const QChar c : value) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7f)
            return true;
    }
    return false;
}

} // namespace

QString DesktopEntry::quoteArgument(const QString& argument)
{
    bool safe = !argument.isEmpty();
    for (const QChar c : argument) {
        if (!isSafeUnquoted(c)) {
            safe = false;
            break;
        }
    }
    QString text;
    text.reserve(argument.size() + 8);
    if (!safe)
        text += QLatin1Char('"');
    for (const QChar c : argument) {
        const ushort u = c.unicode();
        if (u == '%') {
            // Field codes are expanded after the quotes are undone, inside quotes too.
            text += QLatin1String("%%");
            continue;
        }
        if (!safe && (u == '"' || u == '`' || u == '$' || u == '\\'))
            text += QLatin1Char('\\');
        text += c;
    }
    if (!safe)
        text += QLatin1Char('"');
    return text;
}

QString DesktopEntry::escapeValue(const QString& value)
{
    QString text;
    text.reserve(value.size() + 8);
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case '\\': text += QLatin1String("\\\\"); break;
        case '\n': text += QLatin1String("\\n"); break;
        case '\t': text += QLatin1String("\\t"); break;
        case '\r': text += QLatin1String("\\r"); break;
        case ' ':
            // Readers trim the blanks after "=" (and some those at the line's end), so the
            // outer ones need their escape.
            text += i == 0 || i == value.size() - 1 ? QLatin1String("\\s") : QLatin1String(" ");
            break;
        default: text += c; break;
        }
    }
    return text;
}

QString DesktopEntry::execLine() const
{
    QStringList words;
    words.reserve(arguments.size() + 1);
    for (const QString& argument : arguments)
        words.append(quoteArgument(argument));
    if (!fieldCodes.isEmpty())
        words.append(fieldCodes);
    return words.join(QLatin1Char(' '));
}

QString DesktopEntry::unwritableValue() const
{
    if (hasUnwritableCharacter(name))
        return QStringLiteral("Name");
    for (const QString& argument : arguments) {
        if (hasUnwritableCharacter(argument))
            return QStringLiteral("Exec");
    }
    if (hasUnwritableCharacter(fieldCodes))
        return QStringLiteral("Exec");
    if (hasUnwritableCharacter(workingFolder))
        return QStringLiteral("Path");
    if (hasUnwritableCharacter(icon))
        return QStringLiteral("Icon");
    for (const QString& type : mimeTypes) {
        if (hasUnwritableCharacter(type) || type.contains(QLatin1Char(';')))
            return QStringLiteral("MimeType");
    }
    return QString();
}

QByteArray DesktopEntry::toUtf8() const
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.4\n");
    text += QStringLiteral("Name=") + escapeValue(name) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + escapeValue(execLine()) + QLatin1Char('\n');
    if (!workingFolder.isEmpty())
        text += QStringLiteral("Path=") + escapeValue(workingFolder) + QLatin1Char('\n');
    if (!icon.isEmpty())
        text += QStringLiteral("Icon=") + escapeValue(icon) + QLatin1Char('\n');
    if (!mimeTypes.isEmpty())
        text += QStringLiteral("MimeType=") + mimeTypes.join(QLatin1Char(';')) + QLatin1Char(';') + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    return text.toUtf8();
}

int DesktopEntry::write(const QString& fileName, QString* errorMessage) const
{
    auto fail = [&](const QString& message) {
        if (errorMessage)
            *errorMessage = message;
        return -1;
    };
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return fail(tr("The launcher names no program."));
    const QString badKey = unwritableValue();
    if (!badKey.isEmpty())
        return fail(tr("The value of \"%1\" holds a control character that a desktop entry cannot carry.")
                        .arg(badKey));

    // The saver would write through a symbolic link to wherever it points; the launcher replaces
    // the link instead.
    if (QFileInfo(fileName).isSymLink() && !QFile::remove(fileName))
        return fail(tr("Cannot replace the link \"%1\".").arg(fileName));
    const QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::ExeOther;
    CheckedSaveFile file(fileName);
    if (!file.open() || !file.write(toUtf8()) || !file.setPermissions(executable) || !file.commit())
        return fail(file.errorString());
    return 0;
}
