// What a file of a watched folder is, whatever its name: the device and inode of its directory
// entry (a symbolic link is the link, which a rename moves as it is), with its birth time where the
// file system gives one, which tells an inode number used again for a new file from the file that
// had it. Where the file system gives no birth time, size and modification time stand in for it:
// a rename changes neither, but a file renamed and written again between two looks is then taken
// for another file.
// What was read from a picture (a thumbnail, an encoded output picture) says by it, too, which
// version of the file it was made from.
#pragma once

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

struct TwFileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool exists = false;
    bool hasBirth = false;
    qint64 birthNs = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    // The inode's last change (a write, a rename, a change of its times): no program sets it back.
    qint64 changedNs = 0;

    // The directory entry at path, not following a link there; one that is not there does not exist.
    static TwFileIdentity of(const QString& path);
    // The file path leads to, through symbolic links: the one a read of path reads.
    static TwFileIdentity ofTarget(const QString& path);

    // The same inode, not one used again (told by the birth time where both have one): what the
    // folder's marks of a file stay valid for while it is written.
    bool sameInode(const TwFileIdentity& other) const;
    // The same file, written or not, where the birth time tells; else also of the same size and
    // time: what a file renamed between two looks is recognised by.
    bool sameFile(const TwFileIdentity& other) const;
    // The same file, neither written nor replaced nor given other times since (size, modification
    // and change times too): what was read from it is still what it holds. Two identities of no
    // file are the same version of it.
    bool sameVersion(const TwFileIdentity& other) const;
};

// By device and inode, so that every identity that may be the same file meets in one bucket.
inline uint qHash(const TwFileIdentity& identity, uint seed = 0)
{
    return ::qHash(identity.inode ^ (identity.device << 32) ^ (identity.device >> 32), seed);
}
