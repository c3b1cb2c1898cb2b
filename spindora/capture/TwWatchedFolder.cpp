#include "spindora/capture/TwWatchedFolder.h"

#include "spindora/capture/io/CaptureLogging.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <iterator>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

TwWatchedFolder::TwWatchedFolder(QObject* parent) : QObject(parent), m_holdTimer(new QTimer(this))
{
    // Held events that nothing followed count as they are.
    m_holdTimer->setSingleShot(true);
    connect(m_holdTimer, &QTimer::timeout, this, [this] {
        QVector<Event> events;
        events.swap(m_held);
        handleEvents(events, false);
    });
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
    m_held.clear();
    m_holdTimer->stop();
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

bool TwWatchedFolder::exists(const QString& name) const
{
#ifdef Q_OS_LINUX
    struct stat status {};
    return ::lstat(QFile::encodeName(m_folder + QLatin1Char('/') + name).constData(), &status) == 0;
#else
    Q_UNUSED(name)
    return false;
#endif
}

void TwWatchedFolder::swapMarks(const QString& first, const QString& second)
{
    for (QSet<QString>* marks : {&m_seen, &m_complete, &m_linked}) {
        const bool firstMarked = marks->remove(first);
        const bool secondMarked = marks->remove(second);
        if (firstMarked)
            marks->insert(second);
        if (secondMarked)
            marks->insert(first);
    }
}

TwWatchedFolder::Exchange TwWatchedFolder::exchangeAt(const QVector<Event>& events, int from, int parts[3])
{
#ifdef Q_OS_LINUX
    // a to b under one cookie, then b to a under another, in this order among the events that
    // name a or b; events of other files may come between.
    const QString& a = events.at(from).name;
    const quint32 cookie = events.at(from).cookie;
    int i = from + 1;
    for (; i < events.size(); ++i) {
        if (events.at(i).name == a)
            return Exchange::No;
        if ((events.at(i).mask & IN_MOVED_TO) && events.at(i).cookie == cookie)
            break;
    }
    if (i >= events.size())
        return Exchange::Incomplete;
    const QString& b = events.at(i).name;
    parts[0] = i;
    // The next event of a or b after index.
    const auto next = [&events, &a, &b](int index) {
        for (++index; index < events.size(); ++index)
            if (events.at(index).name == a || events.at(index).name == b)
                return index;
        return -1;
    };
    i = next(i);
    if (i < 0)
        return Exchange::Incomplete;
    const quint32 back = events.at(i).cookie;
    if (!(events.at(i).mask & IN_MOVED_FROM) || events.at(i).name != b || back == cookie)
        return Exchange::No;
    parts[1] = i;
    i = next(i);
    if (i < 0)
        return Exchange::Incomplete;
    if (!(events.at(i).mask & IN_MOVED_TO) || events.at(i).name != a || events.at(i).cookie != back)
        return Exchange::No;
    parts[2] = i;
    return Exchange::Yes;
#else
    Q_UNUSED(events)
    Q_UNUSED(from)
    Q_UNUSED(parts)
    return Exchange::No;
#endif
}

void TwWatchedFolder::readEvents()
{
#ifdef Q_OS_LINUX
    if (m_notifyFd < 0)
        return;
    // What was held back comes first.
    QVector<Event> events;
    events.swap(m_held);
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
            events.append(Event {event->mask, event->cookie, QFile::decodeName(event->name)});
        }
    }
    if (!handleEvents(events, true))
        return;
    if (m_held.isEmpty())
        m_holdTimer->stop();
    // A first half whose second came neither in its read nor in the next left the folder.
    for (auto moved = m_movedFrom.begin(); moved != m_movedFrom.end();)
        moved = moved->read < m_reads ? m_movedFrom.erase(moved) : std::next(moved);
#endif
}

bool TwWatchedFolder::handleEvents(const QVector<Event>& events, bool mayHold)
{
#ifdef Q_OS_LINUX
    const QPointer<TwWatchedFolder> alive(this);
    // The later parts of exchanges handled with their first.
    QSet<int> handled;
    for (int index = 0; index < events.size(); ++index) {
        if (handled.contains(index))
            continue;
        const Event& event = events.at(index);
        const QString& name = event.name;
        if (event.mask & IN_MOVED_FROM) {
            int parts[3] = {-1, -1, -1};
            const Exchange exchange = exchangeAt(events, index, parts);
            if (exchange == Exchange::Incomplete && mayHold && exists(name)) {
                // The file is there again under its old name: the rename back may follow.
                m_held = events.mid(index);
                // From the first hold on: reads that bring nothing new do not make it longer.
                if (!m_holdTimer->isActive())
                    m_holdTimer->start(holdMs);
                return true;
            }
            const QString other = parts[0] >= 0 ? events.at(parts[0]).name : QString();
            if (exchange == Exchange::Yes && exists(name) && exists(other)) {
                handled << parts[0] << parts[1] << parts[2];
                swapMarks(name, other);
                emit filesExchanged(name, other);
                if (!alive)
                    return false;
                continue;
            }
            // Gone under this name; the marks wait for the second half, if one comes.
            const bool seen = m_seen.remove(name);
            const bool complete = m_complete.remove(name);
            const bool linked = m_linked.remove(name);
            m_movedFrom.insert(event.cookie, MovedFrom {name, seen, complete, linked, m_reads});
        } else if (event.mask & IN_MOVED_TO) {
            const auto from = m_movedFrom.constFind(event.cookie);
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
        } else if (event.mask & IN_CLOSE_WRITE) {
            m_linked.remove(name);
            m_complete.insert(name);
            emit fileCompleted(name);
        } else {
            // Written again (or made anew) after a close: complete only at the next close,
            // unless it was made and not written (a link).
            m_seen.insert(name);
            m_complete.remove(name);
            if (event.mask & IN_CREATE)
                m_linked.insert(name);
            else
                m_linked.remove(name);
        }
        if (!alive)
            return false;
    }
#else
    Q_UNUSED(events)
    Q_UNUSED(mayHold)
#endif
    return true;
}
