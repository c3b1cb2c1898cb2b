#include "spindora/capture/TwTurntableScripts.h"

#include "spindora/capture/io/CaptureLogging.h"
#include "spindora/core/TwFileUtils.h"
#include "spindora/core/TwSystem.h"

#include <QCoreApplication>
#include <QSettings>

// The shipped scripts are compiled into the static library; referencing their initialiser keeps
// the linker from dropping them. Outside any namespace, as Q_INIT_RESOURCE requires.
static void initTurntableResources()
{
    Q_INIT_RESOURCE(turntables);
}

const char* const shippedTurntableScripts = ":/resources/turntables";

const char* const shippedTurntableScriptTexts[] = {
    QT_TRANSLATE_NOOP("TurntableScript", "Serial Port:"),
    QT_TRANSLATE_NOOP("TurntableScript", "Connect"),
    QT_TRANSLATE_NOOP("TurntableScript", "Auto Detect"),
    QT_TRANSLATE_NOOP("TurntableScript", "verbinden"),
    QT_TRANSLATE_NOOP("TurntableScript", "automatisch verbinden"),
    QT_TRANSLATE_NOOP("TurntableScript", "Speed:"),
    QT_TRANSLATE_NOOP("TurntableScript", "Acceleration:"),
    QT_TRANSLATE_NOOP("TurntableScript", "Position:"),
    QT_TRANSLATE_NOOP("TurntableScript", "position"),
    QT_TRANSLATE_NOOP("TurntableScript", "Reset"),
    QT_TRANSLATE_NOOP("TurntableScript", "Move to 0"),
    QT_TRANSLATE_NOOP("TurntableScript", "Stop"),
    QT_TRANSLATE_NOOP("TurntableScript", "Stop Here"),
    QT_TRANSLATE_NOOP("TurntableScript", "Trigger"),
    QT_TRANSLATE_NOOP("TurntableScript", "trigger"),
};
const int shippedTurntableScriptTextCount = int(sizeof shippedTurntableScriptTexts / sizeof shippedTurntableScriptTexts[0]);

QString translatedScriptText(const QString& text)
{
    const QByteArray key = text.toLatin1();
    const QString translated = QCoreApplication::translate("TurntableScript", key.constData());
    // translate() hands back the key read as UTF-8 when no translation carries it, which would
    // garble every character beyond ASCII; the script's own text is shown then.
    return translated == QString::fromUtf8(key) ? text : translated;
}

namespace {

// Enters (creating when needed) one sub-folder of dir; dir stays where it was when that fails.
void enterOrCreate(QDir& dir, const QString& name)
{
    if (dir.cd(name))
        return;
    if (!dir.mkdir(name) || !dir.cd(name))
        qCDebug(lcCapture).noquote() << "Cannot create the folder" << dir.filePath(name);
}

bool holdsNothing(const QDir& dir)
{
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

} // namespace

QDir turntableScriptDirectory()
{
    const QString chosen = QSettings().value(QStringLiteral("general/turntable/dir")).toString();
    if (!chosen.isEmpty())
        return QDir(chosen);
    QDir dir = applicationDataDir();
    enterOrCreate(dir, QStringLiteral("Haldor"));
    enterOrCreate(dir, QStringLiteral("Turntables"));
    return dir;
}

bool seedTurntableScripts(bool versionChanged)
{
    static const bool registered = (initTurntableResources(), true);
    Q_UNUSED(registered)
    const QDir target = turntableScriptDirectory();
    if (!target.exists()) {
        qCDebug(lcCapture).noquote() << "The turntable script folder" << target.path()
                                     << "does not exist; the shipped scripts are not copied";
        return false;
    }
    if (!versionChanged && !holdsNothing(target))
        return true;
    return copyDirectory(QDir(QString::fromLatin1(shippedTurntableScripts)), target);
}
