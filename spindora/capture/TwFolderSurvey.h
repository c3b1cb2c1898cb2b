// One look at a watched folder as its file system answers it: the folder's listing and what each
// name holds, asked on a thread of its own (TwWholePictureReader::survey), so that the window's
// thread never waits on the folder's file system. A share answers a stat in a millisecond, in tens
// of them (a VPN, a busy NAS, no attribute cache) or not at all; a look at a folder of thousands of
// files would otherwise keep the window from its events for as long as the share takes.
//
// The cost of a look follows what is to be looked for, not the folder's size: the listing is one
// read of the folder, and the names are asked in an order, those asked first whatever they cost
// (the files the caller waits for), then names the caller has never seen (a new shot shows in the
// listing as a new name), then the others, from where the last look stopped, for as long as the
// budget allows, a few at a time (each ask waits for its own round trip to the share's server).
// Names not asked this time keep what the caller saw of them last; on a folder of this machine's
// own file systems every name is asked at every look. What a look found of a file
// is only that moment's: the caller judges it against what it knew before.
//
// Threads: take() runs on the reader's thread and touches nothing but the request, the answer and
// the file system; on a budget it asks on a few threads of its own, which it joins before it
// returns (each ask ends by itself, as its file system answers). The request's hook is called on
// any of them.
#pragma once

#include "spindora/core/TwFileIdentity.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

struct TwFolderSurvey {
    using InodeKey = QPair<quint64, quint64>;
    static InodeKey keyOf(const TwFileIdentity& identity) { return qMakePair(identity.device, identity.inode); }

    struct Request {
        QString folder;
        // Asked whatever the budget: the names whose files the caller waits for.
        QSet<QString> first;
        // Only the names of first are asked, without a listing (and without the hook): whether the
        // files the caller is about to take are still what it read.
        bool firstOnly = false;
        // The names the caller knows what they held: asked after the names it does not know, in
        // the listing's order from the one after sweptTo (wrapping), as the budget allows.
        QSet<QString> known;
        QString sweptTo;
        // How long a look may go on asking names beyond first, counted from the listing on (one
        // of them is asked at least); negative: every name.
        qint64 budgetMs = -1;
        // The inodes of pictures the capture moved away, with where it stored each: a name that
        // holds one has its content sampled (TwWholePictureReader::digestOf) and the stored
        // picture's identity asked, so that the caller can tell that picture from a new file.
        QHash<InodeKey, QString> movedAway;
        // Tests only: called with each name's path just after the listing and before the name is
        // asked, on the reader's thread.
        std::function<void(const QString& path)> beforeLooking;
    };

    // What one name held when it was asked.
    struct Name {
        TwFileIdentity identity;  // the entry itself (a link is the link)
        // Counted as a file of the folder: a regular file, or a link to anything but a folder that
        // is there (a link to a FIFO or a device is counted, and never opened).
        bool listed = false;
        // After links: a regular file, of this size and modification time.
        bool regular = false;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        // Where it holds the inode of a picture moved away: its content's sample (empty where it
        // could not be read) and the stored picture's identity.
        bool sampled = false;
        QByteArray digest;
        TwFileIdentity storedAt;
    };

    struct Answer {
        quint64 id = 0;
        QString folder;
        // Why the folder could not be listed (strerror), empty where it was.
        QString error;
        // The folder itself, after links: a share unmounted under it leaves another folder there.
        TwFileIdentity folderIdentity;
        // Every file system beneath it is one of this machine's own (TwFileIdentity::onLocalFileSystem).
        bool local = false;
        // Every name of the listing that may be a file (folders and special files left out); for
        // a look at the first names only, those names.
        QStringList names;
        QHash<QString, Name> asked;
        QString sweptTo;
        // Every name of the listing was asked.
        bool whole = false;
        qint64 costMs = 0;
    };

    // The look itself; cancel stops it between two names (the answer is then not whole).
    static Answer take(const Request& request, const std::atomic<bool>& cancel);
    // A name of the folder open as folderDescriptor, asked now.
    static Name ask(int folderDescriptor, const QString& folder, const QString& name,
                    const QHash<InodeKey, QString>& movedAway);
};
