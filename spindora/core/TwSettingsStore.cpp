#include "spindora/core/TwSettingsStore.h"

#include "spindora/core/CoreLogging.h"
#include "spindora/core/TwSystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// Both directions go through Qt's own INI reader and writer on a private temporary copy, so the
// text of the file (escapes, lists, @Variant values) is exactly what Qt writes and reads.

// The one group whose name Qt's INI reader changes: "general" is written as "[%General]" and
// read back as "General".
const QString readBackGroup = QStringLiteral("General/");
const QString programGroup = QStringLiteral("general/");
bool readSettingsFile(QIODevice& device, QSettings::SettingsMap& map)
{
    QTemporaryFile copy;
    if (!copy.open()) {
        qCWarning(lcCore) << "Cannot make a temporary file to read the settings:" << copy.errorString();
        return false;
    }
    const QByteArray text = device.readAll();
    if (copy.write(text) != text.size() || !copy.flush()) {
        qCWarning(lcCore) << "Cannot copy the settings to a temporary file:" << copy.errorString();
        return false;
    }
    QSettings ini(copy.fileName(), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return false;
    const QStringList keys = ini.allKeys();
    for (const QString& key : keys) {
        const QString name = key.startsWith(readBackGroup) ? programGroup + key.mid(readBackGroup.size()) : key;
        map.insert(name, ini.value(key));
    }
    return true;
}

bool writeSettingsFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    QTemporaryFile copy;
    if (!copy.open()) {
        qCWarning(lcCore) << "Cannot make a temporary file to write the settings:" << copy.errorString();
        return false;
    }
    {
        QSettings ini(copy.fileName(), QSettings::IniFormat);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            qCWarning(lcCore) << "Cannot write the settings to a temporary file.";
            return false;
        }
    }
    QFile written(copy.fileName());
    if (!written.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << "Cannot read back the settings written:" << written.errorString();
        return false;
    }
    const QByteArray text = written.readAll();
    // Qt writes the copy through QSaveFile, which answers success for a file a full disk cut
    // short. Its writer ends every line, and every group holds a key: a copy that was cut ends
    // amid a line or lacks keys.
    if ((!text.isEmpty() && !text.endsWith('\n'))
        || QSettings(copy.fileName(), QSettings::IniFormat).allKeys().size() != map.size()) {
        qCWarning(lcCore) << "The settings written to a temporary file are incomplete; the disk may be full.";
        return false;
    }
    // The device is QSettings' own QSaveFile, which would not notice a failed flush either and
    // replace the settings file with a short one: the flush is checked here, and false keeps the
    // old file.
    if (device.write(text) != text.size())
        return false;
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (file && (!file->flush() || file->error() != QFileDevice::NoError)) {
        qCWarning(lcCore) << "Cannot write the settings:" << file->errorString();
        return false;
    }
    return true;
}

} // namespace

QSettings::Format settingsFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readSettingsFile, writeSettingsFile);
    return format;
}

void useSettingsFormat()
{
    QSettings::setDefaultFormat(settingsFormat());
}

QString settingsDirectory()
{
    const QSettings settings(settingsFormat(), QSettings::UserScope, QString::fromLatin1(settingsOrganizationName),
                             QString::fromLatin1(settingsApplicationName));
    QString folder = QFileInfo(settings.fileName()).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
