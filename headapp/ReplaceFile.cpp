#include "headapp/ReplaceFile.h"

#include "platform/replacefile.h"
#include "platform/stream.h"

#include <QCoreApplication>
#include <cstring>

namespace vantormodular {

namespace {

QString Path(const std::string& path)
{
    return QString::fromUtf8(path.c_str(), static_cast<int>(path.size()));
}

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

namespace {

// Replaces path with what write puts into the open temporary file, and turns a failure into the
// message the program shows.
QString Replace(const std::string& path, const std::function<bool(std::FILE*, QString*)>& write, bool keepOld)
{
    QString problem;
    const std::string kept = keepOld ? path + ".unreadable" : std::string();
    platform::ReplaceFailure failure;
    if (platform::ReplaceFile(path, [&](std::FILE* file) { return write(file, &problem); }, kept, &failure))
        return QString();
    switch (failure.step) {
    case platform::ReplaceStep::Create:
        return QCoreApplication::translate("CVantorModularApp", "%1 cannot be created: %2")
            .arg(Path(failure.temporary), Reason(failure.error));
    case platform::ReplaceStep::KeepOld:
        return QCoreApplication::translate("CVantorModularApp", "%1 cannot be kept as %2: %3")
            .arg(Path(path), Path(kept), Reason(failure.error));
    case platform::ReplaceStep::Rename:
        return QCoreApplication::translate("CVantorModularApp", "%1 cannot be replaced: %2")
            .arg(Path(path), Reason(failure.error));
    case platform::ReplaceStep::Write:
    case platform::ReplaceStep::None:
        break;
    }
    // The system's reason for a failed write outranks what the writer made of it.
    if (failure.error != 0)
        problem = Reason(failure.error);
    return QCoreApplication::translate("CVantorModularApp", "%1 cannot be written: %2").arg(Path(path), problem);
}

}  // namespace

QString ReplaceFile(const std::string& path, const std::function<bool(DynStream*, QString*)>& write, bool keepOld)
{
    return Replace(
        path,
        [&](std::FILE* file, QString* problem) {
            DynStream* stream = dyn_fattach(file);
            const bool written = stream && write(stream, problem);
            return dyn_fclose(stream) == 0 && written;  // flushes the attached file
        },
        keepOld);
}

}  // namespace vantormodular
