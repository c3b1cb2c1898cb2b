#include "spindora/core/TwFileIdentity.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

TwFileIdentity identityOf(const QString& path, int flags)
{
    TwFileIdentity identity;
    struct statx status {};
    const QByteArray name = QFile::encodeName(path);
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

bool TwFileIdentity::sameVersion(const TwFileIdentity& other) const
{
    if (!exists || !other.exists)
        return exists == other.exists;
    return sameInode(other) && size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}
