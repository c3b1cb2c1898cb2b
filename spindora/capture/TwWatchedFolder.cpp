#include "spindora/capture/TwWatchedFolder.h"

#include "spindora/capture/io/CaptureLogging.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <iterator>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <unistd.h>
#endif

TwWatchedFolder::TwWatchedFolder(QObject* parent) : QObject(parent)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &TwWatchedFolder::directoryChanged);
}

TwWatchedFolder::~TwWatchedFolder()
{
    closeNotify();
}

void TwWatchedFolder::closeNotify()
{
    delete m_notifier;
    m_notifier = nullptr;
#ifdef Q_OS_LINUX
    if (m_notifyFd >= 0)
        ::close(m_notifyFd);
#endif
    m_notifyFd = -1;
}

void TwWatchedFolder::setFolder(const QString& folder)
{
    if (!m_folder.isEmpty())
        m_watcher.removePath(m_folder);
    closeNotify();
    m_seen.clear();
    m_complete.clear();
    m_linked.clear();
    m_movedFrom.clear();
    m_folder = folder;
    if (folder.isEmpty())
        return;
    if (!m_watcher.addPath(folder))
        qCDebug(lcCapture).noquote() << "Cannot watch" << folder;
#ifdef Q_OS_LINUX
    if (!m_completionEvents)
        return;
    m_notifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_notifyFd < 0)
        return;
    const QByteArray path = QFile::encodeName(folder);
    if (::inotify_add_watch(m_notifyFd, path.constData(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        closeNotify();
        return;
    }
    m_notifier = new QSocketNotifier(m_notifyFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TwWatchedFolder::readEvents);
#endif
}

void TwWatchedFolder::forget(const QString& name)
{
    m_seen.remove(name);
    m_complete.remove(name);
    m_linked.remove(name);
}

void TwWatchedFolder::readEvents()
{
#ifdef Q_OS_LINUX
    if (m_notifyFd < 0)
        return;
    const QPointer<TwWatchedFolder> alive(this);
    // Room for many events at once; each holds its name after the fixed part.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool counted = false;
    for (;;) {
        const ssize_t size = ::read(m_notifyFd, buffer, sizeof buffer);
        if (size <= 0)
            break;
        if (!counted) {
            counted = true;
            ++m_reads;
        }
        for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event)) + event->len;
            if (event->len == 0 || (event->mask & IN_ISDIR))
                continue;
            const QString name = QFile::decodeName(event->name);
            if (event->mask & IN_MOVED_FROM) {
                // Gone under this name; the marks wait for the second half, if one comes.
                const bool seen = m_seen.remove(name);
                const bool complete = m_complete.remove(name);
                const bool linked = m_linked.remove(name);
                m_movedFrom.insert(event->cookie, MovedFrom {name, seen, complete, linked, m_reads});
            } else if (event->mask & IN_MOVED_TO) {
                const auto from = m_movedFrom.constFind(event->cookie);
                if (from == m_movedFrom.cend()) {
                    // Moved in from elsewhere: whole as it comes.
                    m_linked.remove(name);
                    m_complete.insert(name);
                    emit fileCompleted(name);
                } else {
                    const MovedFrom moved = from.value();
                    m_movedFrom.erase(from);
                    forget(name);
                    if (moved.seen)
                        m_seen.insert(name);
                    if (moved.complete)
                        m_complete.insert(name);
                    if (moved.linked)
                        m_linked.insert(name);
                    emit fileRenamed(moved.name, name);
                }
            } else if (event->mask & IN_CLOSE_WRITE) {
                m_linked.remove(name);
                m_complete.insert(name);
                emit fileCompleted(name);
            } else {
                // Written again (or made anew) after a close: complete only at the next close,
                // unless it was made and not written (a link).
                m_seen.insert(name);
                m_complete.remove(name);
                if (event->mask & IN_CREATE)
                    m_linked.insert(name);
                else
                    m_linked.remove(name);
            }
            if (!alive)
                return;
        }
    }
    // A first half whose second came neither in its read nor in the next left the folder.
    for (auto moved = m_movedFrom.begin(); moved != m_movedFrom.end();)
        moved = moved->read < m_reads ? m_movedFrom.erase(moved) : std::next(moved);
#endif
}
