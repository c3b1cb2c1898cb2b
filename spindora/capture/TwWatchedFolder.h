// The folder a capture watches for pictures that another program (the camera maker's tethering
// tool, a card reader's import) writes. It says when the folder's listing changed, when a file was
// renamed within the folder and, per file name, whether the file is known to be complete.
//
// On Linux a file that opens for reading and writing may still be written: completion comes from
// inotify, a file is complete once it was closed after writing, moved into the folder, or made by
// a link (symlink(), link(): created and never written through the folder since, so no close
// comes for it). Where no such event comes (a network mount, where another machine writes), the
// watcher sees no event for the file at all (sawEvents tells the two cases apart). Complete says
// nothing about the content: a program that creates its file first and fills it later closes it
// empty once, one that appends in parts closes it after each, and a link may lead to a file still
// written elsewhere. The caller therefore takes a file only when it is not empty, its size did not
// change across one tick of its own timer and the image engine reads it whole, and, where events
// come, when it is complete too. The watcher opens no file of the folder.
//
// A rename within the folder (the two halves of a move paired by their cookie, also when they
// come in two reads) is reported as fileRenamed, and the name's marks go with it; a file moved out
// loses its marks, and one moved in from elsewhere is complete. Two files that swap names in one
// step (renameat2 with RENAME_EXCHANGE, "mv --exchange") are reported as filesExchanged, once, and
// their marks swap: inotify gives that as two renames, a to b and then b to a, which taken one
// after the other would lose b. Two such renames are one exchange when they follow each other
// (among the events that name a or b) and both names are there when they are read; "mv a b; mv b
// a" leaves no b. The second rename comes a moment after the first, maybe after the read that
// ended: events from a first rename whose old name is there again are held back until the next
// read shows what follows (a rename back is an exchange, anything else is not), or for a short
// while when nothing comes. The listing's signal and the inotify descriptor are read apart: a
// caller that looks at the listing calls readEvents first, so that a rename is known before the
// old name is missed or the new one is taken for a new file; while events are held back
// (holdsEvents) the files they name are in the middle of a change and not to be judged.
//
// Threads: GUI thread only. The inotify descriptor is read through a socket notifier.
#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

class QSocketNotifier;
class QTimer;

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

    // The file was closed after writing, moved into the folder or made by a link since its marks
    // were forgotten, and not written since.
    bool isComplete(const QString& name) const { return m_complete.contains(name) || m_linked.contains(name); }
    // inotify reported anything for the file: its completion will be reported too.
    bool sawEvents(const QString& name) const { return m_seen.contains(name) || m_complete.contains(name); }
    void forget(const QString& name);

    // Reads the events that inotify holds now, emitting their signals before it returns, but for
    // those held back (the start of what may be an exchange).
    void readEvents();
    // Events that may be the first half of an exchange wait for the second.
    bool holdsEvents() const { return !m_held.isEmpty(); }
    // How long held events wait for what follows before they count as they are.
    static constexpr int holdMs = 500;

signals:
    void directoryChanged(const QString& path);
    // A file of the folder became complete (see isComplete): closed after writing or moved in.
    void fileCompleted(const QString& name);
    // The file from was renamed to, both within the folder.
    void fileRenamed(const QString& from, const QString& to);
    // The files first and second swapped names in one step.
    void filesExchanged(const QString& first, const QString& second);

private:
    void closeNotify();

    struct Event {
        quint32 mask;
        quint32 cookie;
        QString name;
    };
    enum class Exchange { No, Yes, Incomplete };
    // Whether the rename whose first half is events[from] begins an exchange, with the indexes of
    // its other three events in *parts.
    static Exchange exchangeAt(const QVector<Event>& events, int from, int parts[3]);
    // Handles the events in order; with mayHold, from the first one that may begin an exchange
    // whose end is not there yet on, they are held back instead. False when the watcher was
    // deleted by a slot.
    bool handleEvents(const QVector<Event>& events, bool mayHold);
    // Whether a file (or a link) of the folder has the name.
    bool exists(const QString& name) const;
    void swapMarks(const QString& first, const QString& second);

    // The first half of a move, waiting for its second by cookie, with the marks it took along.
    struct MovedFrom {
        QString name;
        bool seen;
        bool complete;
        bool linked;
        quint64 read;  // the readEvents call that saw it
    };

    QFileSystemWatcher m_watcher;
    QString m_folder;
    bool m_completionEvents = true;
    int m_notifyFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QSet<QString> m_seen;
    QSet<QString> m_complete;
    // Created and not written since: a link (or a file not yet written, which is empty).
    QSet<QString> m_linked;
    QHash<quint32, MovedFrom> m_movedFrom;
    quint64 m_reads = 0;  // the readEvents calls that read any event
    // Read, not handled yet: they may begin an exchange whose end was not read yet.
    QVector<Event> m_held;
    QTimer* m_holdTimer;
};
