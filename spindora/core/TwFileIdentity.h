// What a file of a watched folder is, whatever its name: the device and inode of its directory
// entry (a symbolic link is the link, which a rename moves as it is), with its birth time where the
// file system gives one, which tells an inode number used again for a new file from the file that
// had it. Where the file system gives no birth time, size and modification time stand in for it:
// a rename changes neither, but a file renamed and written again between two looks is then taken
// for another file.
// What was read from a picture (a thumbnail, an encoded output picture) says by it, too, which
// version of the file it was made from. A time is only as fine as the file system keeps it (whole
// seconds on ext4 with small inodes and many network shares, 2 s on FAT, a clock tick elsewhere):
// a file written again within that time of the look, in place and to the same size, keeps the
// same identity, so a version seen that soon after its last write is not known by its identity.
// That is told by this machine's clock, which only the file systems of the local kernel stamp
// times with: a network share (or anything through FUSE) takes them from its server's clock,
// which may be behind ours by any amount, so that a version written a moment ago looks old. A
// version on a file system not known to take our clock is never known by its identity.
#pragma once

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

struct TwFileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool exists = false;
    bool hasBirth = false;
    // The file system stamps the file's times with this machine's clock (a local one), so that
    // they can be compared with seenNs. Asked by ofTarget only.
    bool stampedByOurClock = false;
    qint64 birthNs = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    // The inode's last change (a write, a rename, a change of its times): no program sets it back.
    qint64 changedNs = 0;
    // When the look was taken, by this machine's wall clock.
    qint64 seenNs = 0;
    // The names the file has (hard links), anywhere on its file system.
    quint64 links = 0;

    // The directory entry at path, not following a link there; one that is not there does not exist.
    // It does not ask which clock stamps the file's times, which would double the cost of a look
    // at a watched folder of many files: its identities never count as settled, and are no
    // versions to keep (sameVersion).
    static TwFileIdentity of(const QString& path);
    // The same for the entry name of the folder open as folderDescriptor: asked of that folder
    // directly, without looking up the folders of a path again (each lookup a question to a
    // share's server). *mode, where given, gets the entry's type and permissions (st_mode; 0 for
    // none).
    static TwFileIdentity inFolder(int folderDescriptor, const QString& name, quint32* mode = nullptr);
    // The file path leads to, through symbolic links: the one a read of path reads. Also asks its
    // file system which clock stamps its times: what a version of a picture is taken with.
    static TwFileIdentity ofTarget(const QString& path);
    // The file open as descriptor, without asking which clock stamps its times (as of()).
    static TwFileIdentity ofDescriptor(int descriptor);
    // Whether path lies on file systems of this machine's own kernel only (a disk, tmpfs), which no
    // other machine writes: a watch of a folder there hears every change made in it. An overlay is
    // as local as each of its layers (the upper folder, every lower and data-only one, an overlay
    // among them looked through in turn, a few deep at most): one over a share (a diskless client's
    // root, a container's view of a share) shows what the server writes without an event. Its
    // layers are told by /proc/self/mountinfo, read once by a call that meets an overlay; an overlay
    // whose layers the table does not tell, or tells by names this process cannot follow (relative
    // ones, another mount namespace's), does not count as local. False for a network share,
    // anything through FUSE and a file system not known here, and for a path that cannot be asked.
    // Meant for a folder: a file of an overlay whose layers lie on several file systems may have a
    // device of its own, which the table does not list, and then does not count. Asked anew at
    // every call (a share may be mounted over a folder, an overlay over a share), on any thread; it
    // waits as long as a stat of the path and of each layer does.
    static bool onLocalFileSystem(const QString& path);

    // The same inode, not one used again (told by the birth time where both have one): what the
    // folder's marks of a file stay valid for while it is written.
    bool sameInode(const TwFileIdentity& other) const;
    // The same file, written or not, where the birth time tells; else also of the same size and
    // time: what a file renamed between two looks is recognised by.
    bool sameFile(const TwFileIdentity& other) const;
    // The same file, neither written nor replaced nor given other times since (size, modification
    // and change times too): what was read from it (at this identity's look) is still what it
    // holds. Never where this look came within the file system's time granularity of the file's
    // last write or change (settled): a later write could have left everything the same. Two
    // identities of no file are the same version of it.
    bool sameVersion(const TwFileIdentity& now) const;
    // The same inode with the same size, modification and change times: nothing told by the file
    // system changed between the two looks, however soon after a write they came (no version:
    // a write within the time granularity leaves them all the same).
    bool sameStamps(const TwFileIdentity& other) const;
    // The file's last write or change is older than the look by more than the file system's time
    // granularity: a later write gives it other times. Never where the file system does not stamp
    // by our clock (a share, FUSE; or not asked, as by of()), nor where the times lie ahead of the
    // look. True for no file.
    bool settled() const;
    // How fine the file's times are: 2 s where both are whole seconds (FAT keeps 2 s, ext4 with
    // small inodes and many network shares whole seconds), else the tick of the coarse clock the
    // kernel stamps times with.
    qint64 timeGranularityNs() const;
};

// By device and inode, so that every identity that may be the same file meets in one bucket.
inline uint qHash(const TwFileIdentity& identity, uint seed = 0)
{
    return ::qHash(identity.inode ^ (identity.device << 32) ^ (identity.device >> 32), seed);
}
