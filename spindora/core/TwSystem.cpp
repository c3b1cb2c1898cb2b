#include "spindora/core/TwSystem.h"

#include "spindora/core/CoreLogging.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <unistd.h>

QString currentLanguage = QStringLiteral("en");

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

void showInExplorer(QWidget* /*parent*/, const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(QDir::fromNativeSeparators(path));
    // Without a D-Bus file-manager interface there is no portable way to select a file, so a
    // file's folder is opened instead.
    const QString folder = QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        qCDebug(lcCore) << "Cannot show" << folder << "in the file manager";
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
