// The folder a capture watches for pictures that another program (the camera maker's tethering
// tool, a card reader's import) writes. It says when the folder's listing changed and, per file
// name, whether the file the name holds is known to be complete.
//
// On Linux a file that opens for reading and writing may still be written: completion comes from
// inotify, a file is complete once it was closed after writing, moved into the folder, or made by
// a link (symlink(), link(): created and never written through the folder since, so no close
// comes for it). Where no such event comes (a network mount, where another machine writes), the
// watcher sees no event for the file at all (sawEvents tells the two cases apart), nor a change of
// the listing (sharedWithOtherMachines says where that may be). Complete says
// nothing about the content: a program that creates its file first and fills it later closes it
// empty once, one that appends in parts closes it after each, and a link may lead to a file still
// written elsewhere. The caller therefore takes a file only when it is not empty, its size did not
// change across one tick of its own timer and the image engine reads it whole, and, where events
// come, when it is complete too. The watcher opens no file of the folder.
//
// A rename within the folder (the two halves of a move paired by their cookie, also when they
// come in two reads) takes the name's marks along; a file moved out or removed loses its marks, and
// one moved in from elsewhere is complete. The events are a log of what happened to names, not to files: two
// files that swap names in one step (renameat2 with RENAME_EXCHANGE) give the same events as a
// rename there and back, or as a file renamed over another and renamed again. So marks count only
// for the file they were made for: each is bound to the file (TwFileIdentity) its name holds at
// the first look at the folder after the read that saw its writes (bindMarks: the caller's look,
// asked off the window's thread, which never waits on the folder's file system), and a name that
// holds another file since has none; until then they count for whatever file the name holds.
// Marks not bound yet that a rename takes back to a name a file left in the same read are dropped,
// as they may be the other file's. Which file a name holds is the caller's to find by looking at
// the files (the folder's events say when to look); a file without marks is judged as one of a
// folder without events, and its next write or close marks it again. So is every file after the
// kernel's queue of events overflowed (more events came than it holds while they were not read):
// the events dropped may have closed, written or removed any file, so every mark is forgotten and
// the listing is said to have changed. The kernel queues one overflow event and, while it is
// unread, drops what does not fit after it without another, so the events read after it say
// nothing of the drops among them: until a read finds the queue empty (the watcher caught up with
// the kernel), a write or creation read makes no mark, and the file is judged by the looks unless
// its close is read. The listing's signal and the inotify descriptor are read
// apart: a caller that looks at the listing calls readEvents first, so that the marks of the names
// it looks at are those of their latest writes.
//
// Threads: GUI thread only. The inotify descriptor is read through a socket notifier.
#pragma once

#include "spindora/core/TwFileIdentity.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QString>
#include <QVector>

#include <functional>

class QSocketNotifier;

class TwWatchedFolder : public QObject {
    Q_OBJECT
public:
    explicit TwWatchedFolder(QObject* parent = nullptr);
    ~TwWatchedFolder() override;

    // Stops watching the old folder and watches the new one (empty: none). Marks are forgotten.
    void setFolder(const QString& folder);
    QString folder() const { return m_folder; }

    // Off plays a folder without completion events (a network mount): no inotify watch is set.
    // Takes effect at the next setFolder. On by default.
    void setCompletionEvents(bool enabled) { m_completionEvents = enabled; }

    // The file the name holds (file: as the caller's last look found it) was closed after writing,
    // moved into the folder or made by a link since its marks were forgotten, and not written since.
    bool isComplete(const QString& name, const TwFileIdentity& file) const;
    // inotify reported anything for the file the name holds: its completion will be reported too.
    bool sawEvents(const QString& name, const TwFileIdentity& file) const;
    // The files that data was written into (IN_MODIFY: a write or a truncation, not a change of
    // times, permissions or owner, which give IN_ATTRIB) since their marks were made, through any
    // of their names in the folder: each as its name held it at the look after the read that saw
    // it (bound marks only). A proof of a write, but no list of them all: inotify tells nothing of
    // a write by another machine into a share, through a shared mapping or through a name outside
    // the folder.
    QVector<TwFileIdentity> filesWrittenInto() const;
    // The names whose marks are not bound to a file yet, and the count of the reads of events so
    // far: a look asked after the reads up to that count binds the marks those reads made.
    QStringList namesToBind() const;
    quint64 eventReads() const { return m_reads; }
    // Binds the marks made by the reads up to upToRead to the files their names hold at a look
    // taken after those reads (held: what each name held then; a name that held none has no file).
    void bindMarks(const QHash<QString, TwFileIdentity>& held, quint64 upToRead);
    // Every event for the folder since the marks were forgotten reached the marks: inotify watches
    // it and none was dropped since a read found the queue empty (overflows()).
    bool tellsWrites() const { return m_notifyFd >= 0 && !m_catchingUp; }
    void forget(const QString& name);
    // Tests only: the names marks are held for.
    int markedNames() const { return m_marks.size(); }
    // How often the kernel's queue of events overflowed since the folder was set.
    int overflows() const { return m_overflows; }

    // Reads the events that inotify holds now, emitting their signals before it returns.
    void readEvents();
    // Tests only: called inside readEvents once the events of each read of the descriptor were
    // handled, so that a test can write while the queue is drained.
    void setAfterRead(std::function<void()> hook) { m_afterRead = std::move(hook); }

signals:
    void directoryChanged(const QString& path);
    // A file of the folder became complete (see isComplete): closed after writing or moved in.
    void fileCompleted(const QString& name);

private:
    void closeNotify();

    // What the events said of the file a name holds.
    struct Marks {
        bool seen = false;      // any event: its completion will be reported too
        bool complete = false;  // closed after writing, or moved in
        bool linked = false;    // created and not written since: a link (or a file not yet written, which is empty)
        bool dataWritten = false;  // data written into it (IN_MODIFY), not only its times or attributes changed
        bool written = false;   // touched by a read since the last binding: bound at the next look
        quint64 read = 0;       // the read that touched it last
        TwFileIdentity file;    // the file they were made for
    };
    // The marks of name that hold for file, the one it holds now; null for none.
    const Marks* marksOf(const QString& name, const TwFileIdentity& file) const;

    // The first half of a move, waiting for its second by cookie, with the marks it took along.
    struct MovedFrom {
        Marks marks;
        quint64 read;  // the readEvents call that saw it
    };

    QFileSystemWatcher m_watcher;
    QString m_folder;
    bool m_completionEvents = true;
    int m_notifyFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QHash<QString, Marks> m_marks;
    QHash<quint32, MovedFrom> m_movedFrom;
    quint64 m_reads = 0;  // the readEvents calls that read any event
    int m_overflows = 0;
    // From an overflow until a read finds the queue empty: closes may have been dropped unannounced.
    bool m_catchingUp = false;
    std::function<void()> m_afterRead;
};
