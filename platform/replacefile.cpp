#include "platform/replacefile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

bool ReplaceFile(const std::string& path, const std::function<bool(std::FILE*)>& write, const std::string& keepOldAs,
                 ReplaceFailure* failure)
{
    ReplaceFailure local;
    ReplaceFailure& result = failure ? *failure : local;
    result = ReplaceFailure();
    const std::string temporary = path + ".new";
    result.temporary = temporary;
    const auto fail = [&](ReplaceStep step, int error, bool created) {
        result.step = step;
        result.error = error;
        if (created)
            ::unlink(temporary.c_str());
        return false;
    };

    ::unlink(temporary.c_str());  // a leftover of an earlier run (a folder stays and blocks)
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(ReplaceStep::Create, errno, false);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        return fail(ReplaceStep::Create, error, true);
    }

    // Every step runs, so the file is closed whatever failed; the first failure is the one told.
    errno = 0;
    bool ok = write && write(file);
    // A failed write marks the stream, also for a writer that did not look at what fwrite
    // answered. A writer that failed on its own leaves the stream fine and the reason to the caller.
    int error = 0;
    if (std::ferror(file)) {
        error = errno != 0 ? errno : EIO;
        ok = false;
    }
    if (std::fflush(file) != 0) {
        error = error == 0 ? errno : error;
        ok = false;
    }
    // Some file systems report a lost write only when the data goes to the disk (NFS, a thin
    // pool). A file that cannot be synced at all (EINVAL) has nothing to report.
    if (::fsync(::fileno(file)) != 0 && errno != EINVAL) {
        error = error == 0 ? errno : error;
        ok = false;
    }
    if (std::fclose(file) != 0) {
        error = error == 0 ? errno : error;
        ok = false;
    }
    if (!ok)
        return fail(ReplaceStep::Write, error, true);

    if (!keepOldAs.empty() && Exists(path) && std::rename(path.c_str(), keepOldAs.c_str()) != 0)
        return fail(ReplaceStep::KeepOld, errno, true);
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return fail(ReplaceStep::Rename, errno, true);
    return true;
}

}  // namespace platform
