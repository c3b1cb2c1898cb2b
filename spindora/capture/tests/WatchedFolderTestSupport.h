// What the tests of the watched folder share: the kernel's queue of a watcher's events made to
// overflow by another program's temporary files, and whole files written while a watcher drains
// such a queue, their closes dropped after the overflow event without one of their own.
#pragma once

#include "spindora/capture/TwWatchedFolder.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace WatchedFolderTest {

// The file a name of the watcher's folder holds now, as a look at the folder finds it.
inline TwFileIdentity fileAt(const TwWatchedFolder& watcher, const QString& name)
{
    return TwFileIdentity::of(watcher.folder() + QLatin1Char('/') + name);
}

// The watcher's marks of the file the name holds now.
inline bool sawEvents(const TwWatchedFolder& watcher, const QString& name)
{
    return watcher.sawEvents(name, fileAt(watcher, name));
}
inline bool isComplete(const TwWatchedFolder& watcher, const QString& name)
{
    return watcher.isComplete(name, fileAt(watcher, name));
}

// What a look at the folder does with its watcher: the events read, and the marks they made bound
// to the files their names hold then.
inline void look(TwWatchedFolder* watcher)
{
    watcher->readEvents();
    const quint64 reads = watcher->eventReads();
    QHash<QString, TwFileIdentity> held;
    for (const QString& name : watcher->namesToBind())
        held.insert(name, fileAt(*watcher, name));
    watcher->bindMarks(held, reads);
}

// How many events the kernel queues for one inotify watcher; 0 when unknown.
inline int queueLimit()
{
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    return limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt() : 0;
}

// Another program's temporary files in folder: each is made, written, closed and removed (four
// events), without processing events. False when a call failed.
inline bool churnTemporaryFiles(const QString& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(folder + QStringLiteral("/.flood_%1.tmp").arg(i));
        const int file = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file < 0)
            return false;
        const bool written = ::write(file, "temporary", 9) == 9;
        ::close(file);
        if (!written || ::unlink(name.constData()) != 0)
            return false;
    }
    return true;
}

// Twice as many events as the kernel's queue holds: a watcher of folder that does not read them
// meanwhile has its queue overflow. False when the limit is unknown or a call failed.
inline bool overflowQueue(const QString& folder)
{
    const int limit = queueLimit();
    return limit > 0 && churnTemporaryFiles(folder, limit / 2 + 1);
}

// Once the watcher's first read of a queue that overflowed made room, before it read the
// overflow event: each file is made and written whole (these events queued after the overflow
// event), the queue is filled again by temporary files, and the files are closed, their closes
// dropped without an overflow event of their own. Written says it happened; failed that the first
// read held the overflow event already or a call failed.
struct WrittenWhileDraining {
    bool written = false;
    bool failed = false;
};

// Arms watcher (its queue overflowed, not read yet) to write files (name in folder, bytes) as
// above when it reads.
inline std::shared_ptr<WrittenWhileDraining> writeWhileDraining(TwWatchedFolder* watcher, const QString& folder,
                                                                const QList<QPair<QString, QByteArray>>& files)
{
    auto state = std::make_shared<WrittenWhileDraining>();
    watcher->setAfterRead([watcher, folder, files, state] {
        if (state->written || state->failed)
            return;
        if (watcher->overflows() != 0) {
            state->failed = true;
            return;
        }
        std::vector<int> open;
        for (const auto& file : files) {
            const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + file.first);
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, file.second.constData(), size_t(file.second.size())) != file.second.size())
                state->failed = true;
            if (fd >= 0)
                open.push_back(fd);
        }
        // Far more events than one read makes room for: the queue is full again.
        if (!churnTemporaryFiles(folder, 1024))
            state->failed = true;
        for (int fd : open)
            ::close(fd);
        state->written = !state->failed;
    });
    return state;
}

} // namespace WatchedFolderTest
