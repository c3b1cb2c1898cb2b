#include "headapp/ReplaceFile.h"

#include "platform/stream.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantormodular {

namespace {

QString Path(const std::string& path)
{
    return QString::fromUtf8(path.c_str(), static_cast<int>(path.size()));
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

QString ReplaceFile(const std::string& path, const std::function<bool(DynStream*, QString*)>& write, bool keepOld)
{
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());  // a leftover of an earlier run (a directory stays and blocks)
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return QCoreApplication::translate("CVantorModularApp", "%1 cannot be created: %2")
            .arg(Path(temporary), QString::fromLocal8Bit(std::strerror(errno)));
    FILE* file = ::fdopen(fd, "w");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return QString::fromLocal8Bit(std::strerror(error));
    }
    QString problem;
    DynStream* stream = dyn_fattach(file);
    bool ok = stream && write(stream, &problem);
    ok = dyn_fclose(stream) == 0 && ok;
    ok = std::fflush(file) == 0 && ok;
    ok = ::fsync(fileno(file)) == 0 && ok;
    const int error = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        if (problem.isEmpty())
            problem = QString::fromLocal8Bit(std::strerror(error));
        return QCoreApplication::translate("CVantorModularApp", "%1 cannot be written: %2").arg(Path(path), problem);
    }
    if (keepOld && Exists(path)) {
        const std::string kept = path + ".unreadable";
        if (std::rename(path.c_str(), kept.c_str()) != 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            ::unlink(temporary.c_str());
            return QCoreApplication::translate("CVantorModularApp", "%1 cannot be kept as %2: %3")
                .arg(Path(path), Path(kept), reason);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temporary.c_str());
        return QCoreApplication::translate("CVantorModularApp", "%1 cannot be replaced: %2").arg(Path(path), reason);
    }
    return QString();
}

}  // namespace vantormodular
