#include "spindora/core/TwSystem.h"

#include "spindora/core/CoreLogging.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <unistd.h>

QString currentLanguage = QStringLiteral("en");

QString translationDirectory()
{
    QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    // An installed program finds its translations in the shared data folder beside its own.
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/spindora/translations");
    if (!QDir(folder).exists() && QDir(installed).exists())
        folder = QDir::cleanPath(installed);
    if (!QDir(folder).exists()) {
        const QString alternative = applicationDataDir().absolutePath() + QStringLiteral("/TarnwellSoftware/translations");
        qCDebug(lcCore) << "Alternative language dir '" + alternative + "'";
        folder = QDir(alternative).exists() ? alternative : QStringLiteral(":/translations");
    }
    return QSettings().value(QStringLiteral("general/languagepath"), folder).toString();
}

namespace {

QString writable(QStandardPaths::StandardLocation location)
{
    return QDir::cleanPath(QStandardPaths::writableLocation(location));
}

quint64 machineMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return quint64(pages) * quint64(pageSize);
}

quint64 cgroupLimitInFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // A few bytes suffice for any number; these files are small but report no size.
    return cgroupMemoryLimit(file.read(64));
}

} // namespace

QString specialFolderPath(int csidl)
{
    switch (csidl) {
    case SpecialFolder::Personal:
        return writable(QStandardPaths::DocumentsLocation);
    case SpecialFolder::Desktop:
        return writable(QStandardPaths::DesktopLocation);
    case SpecialFolder::AppData:
    case SpecialFolder::LocalAppData:
        return writable(QStandardPaths::GenericDataLocation);
    case SpecialFolder::CommonAppData: {
        // The list starts with the user's own folder; the system-wide ones follow.
        const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        return all.size() > 1 ? QDir::cleanPath(all.at(1)) : QString();
    }
    default:
        return QString();
    }
}

QDir applicationDataDir()
{
    const QString path = QDir::fromNativeSeparators(specialFolderPath(SpecialFolder::AppData));
    if (!path.isEmpty() && !QDir().mkpath(path))
        qCDebug(lcCore) << "Cannot create the application data folder" << path;
    return QDir(path);
}

QDir installedDataDir()
{
    return QDir(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/spindora")));
}

quint64 cgroupMemoryLimit(const QByteArray& fileText)
{
    bool ok = false;
    const quint64 limit = fileText.trimmed().toULongLong(&ok);
    if (!ok || limit >= (quint64(1) << 62))
        return 0;
    return limit;
}

quint64 totalPhysicalMemory()
{
    quint64 memory = machineMemory();
    const QString limitFiles[] = {
        QStringLiteral("/sys/fs/cgroup/memory.max"),
        QStringLiteral("/sys/fs/cgroup/memory/memory.limit_in_bytes"),
    };
    for (const QString& path : limitFiles) {
        const quint64 limit = cgroupLimitInFile(path);
        if (limit > 0 && (memory == 0 || limit < memory))
            memory = limit;
    }
    return memory;
}

void sleepMilliseconds(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

namespace {

const char fileManagerService[] = "org.freedesktop.FileManager1";

void openFolder(const QString& folder)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        qCDebug(lcCore) << "Cannot show" << folder << "in the file manager";
}

// Whether a file manager on the session bus offers the freedesktop interface, running or to be
// started by the bus.
bool fileManagerOffered(const QDBusConnection& bus)
{
    // The bus daemon answers at once; the bound only guards against a hung one.
    constexpr int daemonTimeoutMs = 2000;
    const auto askDaemon = [&bus](const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("/org/freedesktop/DBus"),
                                                              QStringLiteral("org.freedesktop.DBus"), method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, daemonTimeoutMs);
    };
    const QString service = QLatin1String(fileManagerService);
    const QDBusReply<bool> running = askDaemon(QStringLiteral("NameHasOwner"), {service});
    if (running.isValid() && running.value())
        return true;
    const QDBusReply<QStringList> activatable = askDaemon(QStringLiteral("ListActivatableNames"), {});
    return activatable.isValid() && activatable.value().contains(service);
}

// Asks the file manager to show file selected; false when none offers it. The answer comes
// later: the call does not wait for a file manager the bus first has to start, and when the
// file manager refuses, folder is opened then.
bool showItemInFileManager(const QString& file, const QString& folder)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !fileManagerOffered(bus))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(fileManagerService), QStringLiteral("/org/freedesktop/FileManager1"),
                                       QLatin1String(fileManagerService), QStringLiteral("ShowItems"));
    call << QStringList(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)) << QString();
    // Long enough for the bus to start a file manager first.
    constexpr int showTimeoutMs = 25000;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, showTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* finished) {
        if (finished->isError()) {
            qCDebug(lcCore) << "The file manager did not show the file:" << finished->error().message();
            openFolder(folder);
        }
        finished->deleteLater();
    });
    return true;
}

} // namespace

void showInExplorer(QWidget* /*parent*/, const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(QDir::fromNativeSeparators(path));
    if (info.isDir()) {
        openFolder(QDir::cleanPath(info.absoluteFilePath()));
        return;
    }
    const QString folder = QDir::cleanPath(info.absolutePath());
    if (!info.exists() || !showItemInFileManager(QDir::cleanPath(info.absoluteFilePath()), folder))
        openFolder(folder);
}

int cachedIdealThreadCount()
{
    // Concurrent first calls may each compute the count; they all store the same number.
    static std::atomic<int> cached{0};
    int count = cached.load(std::memory_order_relaxed);
    if (count > 0)
        return count;
    count = std::max(1, QThread::idealThreadCount());
    cached.store(count, std::memory_order_relaxed);
    return count;
}
