#include "spindora/capture/TwFolderSurvey.h"

#include "spindora/capture/TwWholePictureReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many names a look at a share asks at once: each waits for its own round trip to the server.
constexpr int kAsksAtOnce = 4;

// A folder open for the look, closed however the look ends.
class OpenFolder {
public:
    explicit OpenFolder(const QString& path)
        : m_descriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~OpenFolder()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The names of the folder that may be files, sorted as QDir::Name sorts them; false with errno set
// where the folder could not be read to its end.
bool listNames(int folder, QStringList* names)
{
    // fdopendir takes the descriptor it is given: a copy, so that the names are asked through the
    // folder's own.
    const int copy = ::dup(folder);
    if (copy < 0)
        return false;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        const int error = errno;
        ::close(copy);
        errno = error;
        return false;
    }
    errno = 0;
    while (const struct dirent* entry = ::readdir(listing)) {
        switch (entry->d_type) {
        case DT_DIR:
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK:
            continue;
        default:
            break;
        }
        names->append(QFile::decodeName(entry->d_name));
        errno = 0;
    }
    const int error = errno;
    ::closedir(listing);
    errno = error;
    if (error != 0)
        return false;
    std::sort(names->begin(), names->end());
    return true;
}

} // namespace

TwFolderSurvey::Name TwFolderSurvey::ask(int folderDescriptor, const QString& folder, const QString& name,
                                         const QHash<InodeKey, QString>& movedAway)
{
    Name named;
    quint32 mode = 0;
    named.identity = TwFileIdentity::inFolder(folderDescriptor, name, &mode);
    if (!named.identity.exists)
        return named;
    if (S_ISREG(mode)) {
        named.listed = true;
        named.regular = true;
        named.size = named.identity.size;
        named.modifiedNs = named.identity.modifiedNs;
    } else if (S_ISLNK(mode)) {
        // Counted where it leads to something that is there and is no folder.
        struct stat target {};
        if (::fstatat(folderDescriptor, QFile::encodeName(name).constData(), &target, 0) == 0 && !S_ISDIR(target.st_mode)) {
            named.listed = true;
            named.regular = S_ISREG(target.st_mode);
            named.size = qint64(target.st_size);
            named.modifiedNs = qint64(target.st_mtim.tv_sec) * 1000000000 + target.st_mtim.tv_nsec;
        }
    }
    const auto moved = movedAway.constFind(keyOf(named.identity));
    if (named.listed && moved != movedAway.cend()) {
        named.sampled = true;
        named.digest = TwWholePictureReader::digestOf(QDir(folder).filePath(name)).digest;
        if (!moved->isEmpty())
            named.storedAt = TwFileIdentity::of(moved.value());
    }
    return named;
}

TwFolderSurvey::Answer TwFolderSurvey::take(const Request& request, const std::atomic<bool>& cancel)
{
    QElapsedTimer clock;
    clock.start();
    Answer answer;
    answer.folder = request.folder;
    const OpenFolder folder(request.folder);
    if (folder.descriptor() < 0) {
        answer.error = errorText(errno);
        answer.costMs = clock.elapsed();
        return answer;
    }
    answer.folderIdentity = TwFileIdentity::ofDescriptor(folder.descriptor());
    if (request.firstOnly) {
        answer.names = QStringList(request.first.cbegin(), request.first.cend());
        std::sort(answer.names.begin(), answer.names.end());
        for (const QString& name : qAsConst(answer.names)) {
            if (cancel)
                break;
            answer.asked.insert(name, ask(folder.descriptor(), request.folder, name, request.movedAway));
        }
        answer.costMs = clock.elapsed();
        return answer;
    }
    answer.local = TwFileIdentity::onLocalFileSystem(request.folder);
    if (!listNames(folder.descriptor(), &answer.names)) {
        answer.error = errorText(errno);
        answer.names.clear();
        answer.costMs = clock.elapsed();
        return answer;
    }
    const QDir path(request.folder);
    const auto askName = [&](const QString& name) {
        if (request.beforeLooking)
            request.beforeLooking(path.filePath(name));
        return ask(folder.descriptor(), request.folder, name, request.movedAway);
    };

    // The names waited for, whatever they cost.
    for (const QString& name : qAsConst(answer.names)) {
        if (cancel)
            break;
        if (request.first.contains(name))
            answer.asked.insert(name, askName(name));
    }
    // Then the names never seen (a new shot is a new name), then the others, from where the last
    // look stopped.
    QStringList rest;
    for (const QString& name : qAsConst(answer.names)) {
        if (!request.known.contains(name) && !answer.asked.contains(name))
            rest << name;
    }
    const int fresh = rest.size();
    const auto from = std::upper_bound(answer.names.cbegin(), answer.names.cend(), request.sweptTo);
    const int start = request.sweptTo.isEmpty() ? 0 : int(from - answer.names.cbegin());
    for (int i = 0; i < answer.names.size(); ++i) {
        const QString& name = answer.names.at((start + i) % answer.names.size());
        if (request.known.contains(name) && !answer.asked.contains(name))
            rest << name;
    }
    int asked = 0;
    if (request.budgetMs < 0) {
        for (; asked < rest.size() && !cancel; ++asked)
            answer.asked.insert(rest.at(asked), askName(rest.at(asked)));
    } else {
        // A share answers each ask after its own round trip: a few at a time, in order, for as long
        // as the budget allows from the listing on, one at least, so that each look gets on
        // however slowly the share answers. Every name taken is asked to its end: those asked are
        // the first ones of rest.
        QElapsedTimer sinceListed;
        sinceListed.start();
        std::mutex mutex;
        std::vector<Name> found(size_t(rest.size()));
        const auto askSome = [&] {
            for (;;) {
                int index = 0;
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (asked >= rest.size() || cancel || (asked > 0 && sinceListed.elapsed() >= request.budgetMs))
                        return;
                    index = asked++;
                }
                found[size_t(index)] = askName(rest.at(index));
            }
        };
        std::vector<std::thread> askers;
        for (int i = 1; i < kAsksAtOnce; ++i) {
            try {
                askers.emplace_back(askSome);
            } catch (const std::system_error&) {
                break;   // fewer at once
            }
        }
        askSome();
        for (std::thread& asker : askers)
            asker.join();
        for (int i = 0; i < asked; ++i)
            answer.asked.insert(rest.at(i), found[size_t(i)]);
    }
    answer.sweptTo = asked > fresh ? rest.at(asked - 1) : request.sweptTo;
    answer.whole = asked == rest.size() && !cancel;
    if (answer.whole)
        answer.sweptTo.clear();
    answer.costMs = clock.elapsed();
    return answer;
}
