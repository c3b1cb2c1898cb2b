#include "spindora/core/TwFileIdentity.h"

#include "spindora/core/CoreLogging.h"
#include "spindora/core/TwEscapeControls.h"
#include "spindora/core/TwMountInfo.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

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

// The file systems that the local kernel stamps with this machine's clock (statfs(2)). Everything
// else may take its times from another machine's: NFS, SMB, 9p, Ceph, AFS, cluster file systems
// from their servers', anything through FUSE from wherever its daemon has them, and a file system
// not known here from anywhere.
bool stampsByOurClock(quint32 type)
{
    switch (type) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case MSDOS_SUPER_MAGIC: // vfat and msdos
    case EXFAT_SUPER_MAGIC:
    case 0x7366746e: // ntfs3
    case 0x5346544e: // the older ntfs driver
    case F2FS_SUPER_MAGIC:
    case 0x482b: // hfsplus
    case 0x3153464a: // jfs
    case REISERFS_SUPER_MAGIC:
    case NILFS_SUPER_MAGIC:
    case 0x2fc12fc1: // zfs
    case 0xca451a4e: // bcachefs
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// How many overlays deep the layers are followed. The kernel stacks two at most
// (FILESYSTEM_MAX_STACK_DEPTH); a layer that leads back to an overlay above it (one mounted over its
// own lower folder, which it hides) ends here, not known to be local.
constexpr int overlayDepthBound = 4;

// The text of /proc/self/mountinfo, read when first asked: at most once per question, and only
// where an overlay is met.
class MountTable {
public:
    const QByteArray& text()
    {
        if (!m_read) {
            m_text = ownMountInfo();
            m_read = true;
        }
        return m_text;
    }

private:
    QByteArray m_text;
    bool m_read = false;
};

// Whether the file system at name and every one beneath it (an overlay's layers, depth overlays
// down already) are the local kernel's own.
bool everyFileSystemLocal(const QByteArray& name, MountTable& mounts, int depth)
{
    // statfs and stat follow links and trigger an automount as the watch of the folder does.
    struct statfs fileSystem {};
    if (::statfs(name.constData(), &fileSystem) != 0 || !stampsByOurClock(quint32(fileSystem.f_type)))
        return false;
    if (quint32(fileSystem.f_type) != OVERLAYFS_SUPER_MAGIC)
        return true;
    // A folder of an overlay has the overlay's device, which its line in the table has.
    struct stat status {};
    if (depth >= overlayDepthBound || ::stat(name.constData(), &status) != 0)
        return false;
    const QByteArrayList layers = overlayLayers(mounts.text(), major(status.st_dev), minor(status.st_dev));
    if (layers.isEmpty()) {
        qCDebug(lcCore).noquote() << "The overlay at" << twEscapeControls(QFile::decodeName(name))
                                  << "counts as shared: /proc/self/mountinfo does not tell its layers";
        return false;
    }
    return std::all_of(layers.cbegin(), layers.cend(),
                       [&](const QByteArray& layer) { return everyFileSystemLocal(layer, mounts, depth + 1); });
}

void fill(TwFileIdentity& identity, const struct statx& status)
{
    identity.exists = true;
    identity.device = (quint64(status.stx_dev_major) << 32) | status.stx_dev_minor;
    identity.inode = status.stx_ino;
    identity.hasBirth = (status.stx_mask & STATX_BTIME) != 0;
    if (identity.hasBirth)
        identity.birthNs = qint64(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec;
    identity.size = qint64(status.stx_size);
    identity.modifiedNs = qint64(status.stx_mtime.tv_sec) * 1000000000 + status.stx_mtime.tv_nsec;
    identity.changedNs = qint64(status.stx_ctime.tv_sec) * 1000000000 + status.stx_ctime.tv_nsec;
    identity.links = status.stx_nlink;
}

TwFileIdentity entryIdentityOf(int folder, const QString& path, quint32* mode = nullptr)
{
    TwFileIdentity identity;
    struct statx status {};
    const QByteArray name = QFile::encodeName(path);
    // Before the look: a write that comes during it counts as one after it.
    identity.seenNs = nowNs(CLOCK_REALTIME);
    if (::statx(folder, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) == 0
        && (status.stx_mask & STATX_INO))
        fill(identity, status);
    if (mode)
        *mode = identity.exists ? status.stx_mode : 0;
    return identity;
}

TwFileIdentity descriptorIdentityOf(int descriptor)
{
    TwFileIdentity identity;
    identity.seenNs = nowNs(CLOCK_REALTIME);
    struct statx status {};
    if (::statx(descriptor, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &status) == 0
        && (status.stx_mask & STATX_INO))
        fill(identity, status);
    return identity;
}

// The file and its file system asked through one descriptor, so that both answers are of the
// same file even where a link on the way is changed meanwhile.
TwFileIdentity targetIdentityOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int file = ::open(name.constData(), O_PATH | O_CLOEXEC);
    if (file < 0) {
        TwFileIdentity none;
        none.seenNs = nowNs(CLOCK_REALTIME);
        return none;
    }
    TwFileIdentity identity = descriptorIdentityOf(file);
    if (identity.exists) {
        struct statfs fileSystem {};
        identity.stampedByOurClock =
            ::fstatfs(file, &fileSystem) == 0 && stampsByOurClock(quint32(fileSystem.f_type));
    }
    ::close(file);
    return identity;
}

} // namespace

TwFileIdentity TwFileIdentity::of(const QString& path)
{
    return entryIdentityOf(AT_FDCWD, path);
}

TwFileIdentity TwFileIdentity::inFolder(int folderDescriptor, const QString& name, quint32* mode)
{
    return entryIdentityOf(folderDescriptor, name, mode);
}

TwFileIdentity TwFileIdentity::ofTarget(const QString& path)
{
    return targetIdentityOf(path);
}

TwFileIdentity TwFileIdentity::ofDescriptor(int descriptor)
{
    return descriptorIdentityOf(descriptor);
}

bool TwFileIdentity::onLocalFileSystem(const QString& path)
{
    // The file systems that only the local kernel writes are those it stamps with its own clock;
    // an overlay is written through its layers.
    MountTable mounts;
    return everyFileSystemLocal(QFile::encodeName(path), mounts, 0);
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
    return settled() && sameStamps(now);
}

bool TwFileIdentity::sameStamps(const TwFileIdentity& other) const
{
    return sameInode(other) && size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

bool TwFileIdentity::settled() const
{
    // Times stamped by another machine's clock tell nothing against our look. A file stamped after
    // the look (a clock set back, a camera card's local time) is not settled either: its next
    // write may get the same stamp.
    return !exists || (stampedByOurClock && std::max(modifiedNs, changedNs) + timeGranularityNs() <= seenNs);
}

qint64 TwFileIdentity::timeGranularityNs() const
{
    if (modifiedNs % nsPerSecond == 0 && changedNs % nsPerSecond == 0)
        return 2 * nsPerSecond;
    return coarseTickNs();
}
