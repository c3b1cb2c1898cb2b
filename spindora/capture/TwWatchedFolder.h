// The folder a capture watches for pictures that another program (the camera maker's tethering
// tool, a card reader's import) writes. It says when the folder's listing changed and, per file
// name, whether the file is known to be complete.
//
// On Linux a file that opens for reading and writing may still be written: completion comes from
// inotify, a file is complete once it was closed after writing or moved into the folder. Where no
// such event comes (a network mount, where another machine writes), the watcher sees no event for
// the file at all (sawEvents tells the two cases apart). Complete says nothing about the content:
// a program that creates its file first and fills it later closes it empty once, and one that
// appends in parts closes it after each. The caller therefore takes a file only when it is not
// empty, its size did not change across one tick of its own timer and the image engine reads it
// whole, and, where events come, when it is complete too. The watcher opens no file of the folder.
//
// Threads: GUI thread only. The inotify descriptor is read through a socket notifier.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QString>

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

    // The file was closed after writing or moved into the folder since its marks were forgotten.
    bool isComplete(const QString& name) const { return m_complete.contains(name); }
    // inotify reported anything for the file: its completion will be reported too.
    bool sawEvents(const QString& name) const { return m_seen.contains(name) || m_complete.contains(name); }
    void forget(const QString& name);

signals:
    void directoryChanged(const QString& path);
    // A file of the folder became complete (see isComplete).
    void fileCompleted(const QString& name);

private:
    void readEvents();
    void closeNotify();

    QFileSystemWatcher m_watcher;
    QString m_folder;
    bool m_completionEvents = true;
    int m_notifyFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QSet<QString> m_seen;
    QSet<QString> m_complete;
};
