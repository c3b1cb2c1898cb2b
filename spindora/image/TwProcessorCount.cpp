/*
 * Works out how many processors the process can use at once, as the smaller of its affinity mask
 * and its cgroup CPU quota. usableProcessorCount reads two files under /proc and passes their text
 * to cgroupCpuQuota, which locates the cgroup's mount with findMount, walks its folders upwards
 * with cgroupFolders and keeps the smallest quota. In the intermediate results 0 means unknown or
 * unlimited; the final result is at least 1.
 */
#include "spindora/image/TwProcessorCount.h"

#include <QFile>
#include <QList>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Processors for quota microseconds of every period microseconds, rounded up; 0 for no quota.
int processorsForQuota(qint64 quota, qint64 period)
{
    // cgroup v1 writes -1 for no quota, which ends here as well.
    if (quota <= 0 || period <= 0)
        return 0;
    // 150000 of 100000 gives (150000 + 99999) / 100000 = 2. The limit is applied before the cast
    // to int.
    return int(std::min<qint64>(INT_MAX, (quota + period - 1) / period));
}

struct CgroupMount {
    QString root;  // the part of the hierarchy mounted
    QString mountPoint;
};

// The mount of the cgroup2 hierarchy (controller empty) or of the v1 hierarchy that holds the
// controller; found is false when there is none.
CgroupMount findMount(const QByteArray& mountInfo, const QByteArray& controller, bool* found)
{
    *found = false;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // ID parent major:minor root mount-point options [optional fields] - type source super
        const int dash = line.indexOf(" - ");
        if (dash < 0)
            continue;
        const QList<QByteArray> head = line.left(dash).split(' ');
        const QList<QByteArray> tail = line.mid(dash + 3).split(' ');
        // Makes sure the fields used below exist: head[3] is the root, head[4] the mount point,
        // tail[0] the type and tail[2] the super options.
        if (head.size() < 5 || tail.size() < 3)
            continue;
        const QByteArray type = tail[0];
        if (controller.isEmpty() ? type != "cgroup2" : type != "cgroup")
            continue;
        // A v1 hierarchy names its controllers among the super options, as in rw,cpu,cpuacct.
        // Comparing whole items keeps cpuacct or cpuset from passing for cpu.
        if (!controller.isEmpty() && !tail[2].split(',').contains(controller))
            continue;
        *found = true;
        // Spaces and other characters in mountinfo paths are octal escapes (\040).
        const auto unescape = [](const QByteArray& text) {
            QByteArray out;
            for (int i = 0; i < text.size(); ++i) {
                // The code \040 is octal for 32, a space. The bound makes sure three characters
                // follow; a backslash nearer the end is copied as it is.
                if (text[i] == '\\' && i + 3 < text.size()) {
                    out.append(char(text.mid(i + 1, 3).toInt(nullptr, 8)));
                    i += 3;
                } else {
                    out.append(text[i]);
                }
            }
            return QString::fromLocal8Bit(out);
        };
        return CgroupMount {unescape(head[3]), unescape(head[4])};
    }
    return CgroupMount();
}

// The folders from the process's cgroup up to the mount's root, innermost first.
QStringList cgroupFolders(const CgroupMount& mount, const QString& path)
{
    // With root /a and path /a/b/c the relative part is /b/c, which gives the folders mount/b/c,
    // mount/b and mount.
    QString relative = path;
    if (mount.root != QLatin1String("/") && relative.startsWith(mount.root))
        relative = relative.mid(mount.root.size());
    QStringList folders;
    for (;;) {
        folders << (mount.mountPoint + relative);
        if (relative.isEmpty() || relative == QLatin1String("/"))
            break;
        // Cuts the last component; a text without a slash becomes empty, so the loop ends.
        relative = relative.left(std::max(0, int(relative.lastIndexOf(QLatin1Char('/')))));
    }
    return folders;
}

}  // namespace

int cgroupCpuQuota(const QByteArray& procCgroup, const QByteArray& mountInfo,
                   const std::function<QByteArray(const QString&)>& readFile)
{
    int best = 0;
    // Keeps the smallest positive count; 0 in best means that no quota has been seen yet.
    const auto take = [&best](int processors) {
        if (processors > 0)
            best = best == 0 ? processors : std::min(best, processors);
    };
    for (const QByteArray& line : procCgroup.split('\n')) {
        // hierarchy-ID:controllers:path
        const int first = line.indexOf(':');
        const int second = line.indexOf(':', first + 1);
        if (first < 0 || second < 0)
            continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const QString path = QString::fromLocal8Bit(line.mid(second + 1));
        bool found = false;
        // The v2 entry has ID 0 and no controllers, as in 0::/user.slice. Where both versions are
        // mounted, the v1 line with cpu is looked at too and the smaller quota wins.
        if (controllers.isEmpty() && line.left(first) == "0") {
            const CgroupMount mount = findMount(mountInfo, QByteArray(), &found);
            if (!found)
                continue;
            for (const QString& folder : cgroupFolders(mount, path)) {
                const QList<QByteArray> parts =
                    readFile(folder + QLatin1String("/cpu.max")).trimmed().split(' ');
                // An unreadable file gives a single empty part and is passed over, as is a quota
                // of max.
                if (parts.size() == 2 && parts[0] != "max")
                    take(processorsForQuota(parts[0].toLongLong(), parts[1].toLongLong()));
            }
        } else if (controllers.split(',').contains("cpu")) {
            const CgroupMount mount = findMount(mountInfo, "cpu", &found);
            if (!found)
                continue;
            for (const QString& folder : cgroupFolders(mount, path)) {
                bool quotaOk = false;
                bool periodOk = false;
                const qint64 quota = readFile(folder + QLatin1String("/cpu.cfs_quota_us"))
                                         .trimmed()
                                         .toLongLong(&quotaOk);
                const qint64 period = readFile(folder + QLatin1String("/cpu.cfs_period_us"))
                                          .trimmed()
                                          .toLongLong(&periodOk);
                // An empty text does not parse, so a folder without these files adds no limit.
                if (quotaOk && periodOk)
                    take(processorsForQuota(quota, period));
            }
        }
    }
    return best;
}

int affinityProcessorCount()
{
#if defined(__linux__)
    // Machines with more than CPU_SETSIZE processors need a larger set.
    for (int size = CPU_SETSIZE; size <= CPU_SETSIZE * 64; size *= 4) {
        // A set too small for the kernel's mask makes the call fail with EINVAL, and the loop
        // tries one four times larger; another error ends the search.
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set)
            return 0;
        const size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        const int result = sched_getaffinity(0, bytes, set);
        const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (result == 0)
            return count;
        if (errno != EINVAL)
            return 0;
    }
#endif
    return 0;
}

int usableProcessorCount()
{
    int count = affinityProcessorCount();
    if (count <= 0)
        count = QThread::idealThreadCount();
#if defined(__linux__)
    const int quota =
        cgroupCpuQuota(readWholeFile(QStringLiteral("/proc/self/cgroup")),
                       readWholeFile(QStringLiteral("/proc/self/mountinfo")), readWholeFile);
    // With 8 processors in the mask and a quota worth 1.5, the result is min(8, 2) = 2.
    if (quota > 0)
        count = std::min(count, quota);
#endif
    return std::max(1, count);
}
