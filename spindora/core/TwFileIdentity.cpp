#include "spindora/core/TwFileIdentity.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace {

constexpr qint64 nsPerSecond = 1000000000;

qint64 nowNs(clockid_t clock)
{
    struct timespec now {};
    ::clock_gettime(clock, &now);
    return qint64(now.tv_sec) * nsPerSecond + now.tv_nsec;
}

// The tick of the coarse clock file times come from; at least a millisecond.
qint64 coarseTickNs()
{
    static const qint64 tick = [] {
        struct timespec resolution {};
        if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0)
            return qint64(10000000);
        return std::max(qint64(resolution.tv_sec) * nsPerSecond + resolution.tv_nsec, qint64(1000000));
    }();
    return tick;
}

TwFileIdentity identityOf(const QString& path, int flags)
{
    TwFileIdentity identity;
    struct statx status {};
    const QByteArray name = QFile::encodeName(path);
    // Before the look: a write that comes during it counts as one after it.
    identity.seenNs = nowNs(CLOCK_REALTIME);
    if (::statx(AT_FDCWD, name.constData(), flags, STATX_BASIC_STATS | STATX_BTIME, &status) != 0
        || !(status.stx_mask & STATX_INO))
        return identity;
    identity.exists = true;
    identity.device = (quint64(status.stx_dev_major) << 32) | status.stx_dev_minor;
    identity.inode = status.stx_ino;
    identity.hasBirth = (status.stx_mask & STATX_BTIME) != 0;
    if (identity.hasBirth)
        identity.birthNs = qint64(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec;
    identity.size = qint64(status.stx_size);
    identity.modifiedNs = qint64(status.stx_mtime.tv_sec) * 1000000000 + status.stx_mtime.tv_nsec;
    identity.changedNs = qint64(status.stx_ctime.tv_sec) * 1000000000 + status.stx_ctime.tv_nsec;
    return identity;
}

} // namespace

TwFileIdentity TwFileIdentity::of(const QString& path)
{
    return identityOf(path, AT_SYMLINK_NOFOLLOW);
}

TwFileIdentity TwFileIdentity::ofTarget(const QString& path)
{
    return identityOf(path, 0);
}

bool TwFileIdentity::sameInode(const TwFileIdentity& other) const
{
    if (!exists || !other.exists || device != other.device || inode != other.inode)
        return false;
    return !(hasBirth && other.hasBirth) || birthNs == other.birthNs;
}

bool TwFileIdentity::sameFile(const TwFileIdentity& other) const
{
    if (!sameInode(other))
        return false;
    return (hasBirth && other.hasBirth) || (size == other.size && modifiedNs == other.modifiedNs);
}

bool TwFileIdentity::sameVersion(const TwFileIdentity& now) const
{
    if (!exists || !now.exists)
        return exists == now.exists;
    return settled() && sameInode(now) && size == now.size && modifiedNs == now.modifiedNs
           && changedNs == now.changedNs;
}

bool TwFileIdentity::settled() const
{
    // A file stamped after the look (a clock set back, a camera card's local time) is not settled
    // either: its next write may get the same stamp.
    return !exists || std::max(modifiedNs, changedNs) + timeGranularityNs() <= seenNs;
}

qint64 TwFileIdentity::timeGranularityNs() const
{
    if (modifiedNs % nsPerSecond == 0 && changedNs % nsPerSecond == 0)
        return 2 * nsPerSecond;
    return coarseTickNs();
}
