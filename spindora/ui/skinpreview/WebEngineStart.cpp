#include "spindora/ui/skinpreview/WebEngineStart.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <cerrno>

#if defined(Q_OS_LINUX)
#include <sched.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

bool g_started = false;

const char helperName[] = "QtWebEngineProcess";

// Whether switches hold the Chromium switch name, as Chromium reads one: "--name" or "-name",
// with or without "=value"; nothing after a lone "--" is a switch.
bool hasSwitch(const QStringList& switches, const QString& name)
{
    for (const QString& entry : switches) {
        if (entry == QLatin1String("--"))
            break;
        QString text = entry;
        if (text.startsWith(QLatin1String("--")))
            text.remove(0, 2);
        else if (text.startsWith(QLatin1Char('-')))
            text.remove(0, 1);
        else
            continue;
        if (text.section(QLatin1Char('='), 0, 0) == name)
            return true;
    }
    return false;
}

#if defined(Q_OS_LINUX)
// Whether a child can enter a new user namespace, which is what Chromium's namespace sandbox
// asks of the system. The child only makes the two system calls, without the C library or a
// sanitizer's wrappers, so forking a threaded program is safe.
bool canEnterUserNamespace()
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const long entered = syscall(SYS_unshare, CLONE_NEWUSER);
        syscall(SYS_exit_group, entered == 0 ? 0 : 1);
    }
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

} // namespace

bool WebEngineStart::userNamespaces()
{
#if defined(Q_OS_LINUX)
    return canEnterUserNamespace();
#else
    return true;
#endif
}

QStringList WebEngineStart::userSwitches()
{
    // The engine reads the program's arguments, unless QTWEBENGINE_CHROMIUM_FLAGS is set: then
    // only its flags, split at spaces and nothing else, so "--no-sandbox<TAB>--disable-gpu" is
    // one switch that switches nothing off.
    if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QCoreApplication::arguments().mid(1);
}

WebEngineStart::Conditions WebEngineStart::current()
{
    Conditions conditions;
    const QStringList switches = userSwitches();
    conditions.sandboxOff =
        qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") || hasSwitch(switches, QStringLiteral("no-sandbox"));
    conditions.namespaceSandboxOff = hasSwitch(switches, QStringLiteral("disable-namespace-sandbox"));
#if defined(Q_OS_LINUX)
    conditions.root = geteuid() == 0;
    // The probe matters only where the sandbox is to run.
    if (!conditions.sandboxOff && !conditions.root && !conditions.namespaceSandboxOff)
        conditions.userNamespaces = userNamespaces();
#endif
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!fromEnvironment.isEmpty()) {
        // Set, it is the only place the engine looks.
        conditions.helperCandidates << fromEnvironment;
    } else {
        conditions.helperCandidates << QLibraryInfo::location(QLibraryInfo::LibraryExecutablesPath) +
                                           QLatin1Char('/') + QLatin1String(helperName);
        conditions.helperCandidates << QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                           QLatin1String(helperName);
    }
    for (const QString& candidate : qAsConst(conditions.helperCandidates)) {
        if (QFileInfo::exists(candidate)) {
            conditions.helper = candidate;
            break;
        }
    }
    return conditions;
}

QString WebEngineStart::refusal(const Conditions& conditions)
{
    if (conditions.helper.isEmpty()) {
        QStringList places;
        for (const QString& candidate : conditions.helperCandidates)
            places << QDir::toNativeSeparators(candidate);
        return tr("The web engine's helper program %1 is missing (looked for: %2). Install Qt WebEngine "
                  "completely, or name the program in the environment variable QTWEBENGINEPROCESS_PATH.")
            .arg(QLatin1String(helperName), places.join(QStringLiteral(", ")));
    }
    if (conditions.sandboxOff)
        return QString();
    if (conditions.root)
        return tr("The web engine does not run for the user root with its sandbox. Start the program as "
                  "another user, or switch the sandbox off yourself (environment variable "
                  "QTWEBENGINE_DISABLE_SANDBOX=1) if you accept the risk.");
    if (conditions.namespaceSandboxOff)
        return tr("The web engine finds no sandbox it can use: its namespace sandbox is switched off by the switch "
                  "--disable-namespace-sandbox (in QTWEBENGINE_CHROMIUM_FLAGS or the program's arguments). Remove "
                  "that switch, or switch the sandbox off altogether yourself (environment variable "
                  "QTWEBENGINE_DISABLE_SANDBOX=1) if you accept the risk.");
    if (!conditions.userNamespaces)
        return tr("The web engine finds no sandbox it can use: this system does not let programs create user "
                  "namespaces. Allow them (for example the setting kernel.unprivileged_userns_clone), or "
                  "switch the sandbox off yourself (environment variable QTWEBENGINE_DISABLE_SANDBOX=1) if "
                  "you accept the risk.");
    return QString();
}

QString WebEngineStart::check()
{
    if (g_started)
        return QString();
    return refusal(current());
}

void WebEngineStart::started()
{
    g_started = true;
}
