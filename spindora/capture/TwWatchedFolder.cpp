#include "spindora/capture/TwWatchedFolder.h"

#include "spindora/capture/io/CaptureLogging.h"

#include <QFile>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QStringList>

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
    m_marks.clear();
    m_movedFrom.clear();
    m_overflows = 0;
    m_catchingUp = false;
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
    if (::inotify_add_watch(m_notifyFd, path.constData(),
                            IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE) < 0) {
        closeNotify();
        return;
    }
    m_notifier = new QSocketNotifier(m_notifyFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TwWatchedFolder::readEvents);
#endif
}

const TwWatchedFolder::Marks* TwWatchedFolder::marksOf(const QString& name, const TwFileIdentity& file) const
{
    const auto found = m_marks.constFind(name);
    // Not bound yet: the name's events are the latest news of whatever file it holds.
    if (found == m_marks.cend() || (!found->written && !found->file.sameInode(file)))
        return nullptr;
    return &found.value();
}

bool TwWatchedFolder::isComplete(const QString& name, const TwFileIdentity& file) const
{
    const Marks* marks = marksOf(name, file);
    return marks && (marks->complete || marks->linked);
}

bool TwWatchedFolder::sawEvents(const QString& name, const TwFileIdentity& file) const
{
    const Marks* marks = marksOf(name, file);
    return marks && (marks->seen || marks->complete);
}

QVector<TwFileIdentity> TwWatchedFolder::filesWrittenInto() const
{
    QVector<TwFileIdentity> files;
    for (const Marks& marks : m_marks) {
        if (marks.dataWritten && !marks.written && marks.file.exists)
            files.append(marks.file);
    }
    return files;
}

QStringList TwWatchedFolder::namesToBind() const
{
    QStringList names;
    for (auto marks = m_marks.cbegin(); marks != m_marks.cend(); ++marks) {
        if (marks->written)
            names << marks.key();
    }
    return names;
}

void TwWatchedFolder::bindMarks(const QHash<QString, TwFileIdentity>& held, quint64 upToRead)
{
    for (auto marks = m_marks.begin(); marks != m_marks.end(); ++marks) {
        if (marks->written && marks->read <= upToRead) {
            marks->written = false;
            marks->file = held.value(marks.key());
        }
    }
}

void TwWatchedFolder::forget(const QString& name)
{
    m_marks.remove(name);
}

void TwWatchedFolder::readEvents()
{
#ifdef Q_OS_LINUX
    if (m_notifyFd < 0)
        return;
    // Room for many events at once; each holds its name after the fixed part.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool counted = false;
    bool overflowed = false;
    QStringList completed;
    // The names a rename of this read moved a file away from.
    QSet<QString> left;
    for (;;) {
        const ssize_t size = ::read(m_notifyFd, buffer, sizeof buffer);
        if (size <= 0) {
            // Read empty: an event dropped from now on comes with an overflow event of its own.
            if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                m_catchingUp = false;
            break;
        }
        if (!counted) {
            counted = true;
            ++m_reads;
        }
        for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event)) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                // The kernel dropped events: what they said of any name is lost, a close as well
                // as a removal, so no mark holds. Until its close, or its next event once the
                // queue was read empty, a file is judged by the looks alone, as in a folder
                // without events, and the folder is looked at again whole.
                ++m_overflows;
                overflowed = true;
                m_catchingUp = true;
                m_marks.clear();
                m_movedFrom.clear();
                left.clear();
                completed.clear();
                continue;
            }
            if (event->len == 0 || (event->mask & IN_ISDIR))
                continue;
            const QString name = QFile::decodeName(event->name);
            if (event->mask & IN_MOVED_FROM) {
                // Gone under this name; the marks wait for the second half, if one comes.
                m_movedFrom.insert(event->cookie, MovedFrom {m_marks.take(name), m_reads});
                left.insert(name);
            } else if (event->mask & IN_MOVED_TO) {
                const auto from = m_movedFrom.constFind(event->cookie);
                if (from == m_movedFrom.cend()) {
                    // Moved in from elsewhere: whole as it comes.
                    Marks& marks = m_marks[name];
                    marks = Marks();
                    marks.complete = true;
                    marks.written = true;
                    marks.read = m_reads;
                    completed << name;
                } else if (left.contains(name)) {
                    // Back to a name a file left in this read: a rename there and back and two
                    // files that swapped names give the same events, so these marks may be the
                    // other file's. Bound before, they tell themselves; else they are dropped.
                    if (from->marks.written)
                        m_marks.remove(name);
                    else
                        m_marks.insert(name, from->marks);
                    m_movedFrom.erase(from);
                } else {
                    // The marks stay bound to the file they were made for.
                    m_marks.insert(name, from->marks);
                    m_movedFrom.erase(from);
                }
            } else if (event->mask & IN_DELETE) {
                // The name holds no file: its marks go, so that files that came and went (another
                // program's temporary files) cost nothing afterwards.
                m_marks.remove(name);
            } else if (event->mask & IN_CLOSE_WRITE) {
                Marks& marks = m_marks[name];
                marks.linked = false;
                marks.complete = true;
                marks.written = true;
                marks.read = m_reads;
                completed << name;
            } else if (m_catchingUp) {
                // Written or made while events may still be dropped unannounced after an
                // overflow: its close may be among them, so it is judged by the looks.
                m_marks.remove(name);
            } else {
                // Written again (or made anew) after a close: complete only at the next close,
                // unless it was made and not written (a link).
                Marks& marks = m_marks[name];
                marks.seen = true;
                marks.complete = false;
                marks.linked = (event->mask & IN_CREATE) != 0;
                marks.dataWritten = marks.dataWritten || (event->mask & IN_MODIFY) != 0;
                marks.written = true;
                marks.read = m_reads;
            }
        }
        if (m_afterRead)
            m_afterRead();
    }
    // The marks this read touched are bound at the next look (bindMarks), to the file the name
    // holds then: the one they were written for, as far as the events tell, and the renames
    // among them took them along.
    // A first half whose second came neither in its read nor in the next left the folder.
    for (auto moved = m_movedFrom.begin(); moved != m_movedFrom.end();)
        moved = moved->read < m_reads ? m_movedFrom.erase(moved) : std::next(moved);
    const QPointer<TwWatchedFolder> alive(this);
    if (overflowed) {
        qCInfo(lcCapture).noquote() << "Events of the watched folder " + m_folder
                                           + " were lost (more than the kernel's queue holds): it is looked at again whole";
        emit directoryChanged(m_folder);
        if (!alive)
            return;
    }
    completed.removeDuplicates();
    for (const QString& name : qAsConst(completed)) {
        emit fileCompleted(name);
        if (!alive)
            return;
    }
#endif
}
