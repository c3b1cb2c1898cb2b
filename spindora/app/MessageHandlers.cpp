#include "spindora/app/MessageHandlers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString stateFolder()
{
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    const QString base = state.startsWith('/') ? QString::fromLocal8Bit(state)
                                                : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Spindora");
}

QByteArray lineFor(QtMsgType type, const QString& message)
{
    const char* prefix = "Debug: ";
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        break;
    case QtWarningMsg:
        prefix = "Warning: ";
        break;
    case QtCriticalMsg:
        prefix = "Critical: ";
        break;
    case QtFatalMsg:
        prefix = "Fatal: ";
        break;
    }
    return prefix + message.toLocal8Bit() + '\n';
}

} // namespace

QString debugLogPath()
{
    static const QString path = [] {
        if (QFileInfo(QDir::currentPath()).isWritable())
            return QStringLiteral("./rotavue.log");
        const QString folder = stateFolder();
        QDir().mkpath(folder);
        return folder + QStringLiteral("/rotavue.log");
    }();
    return path;
}

void quietMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context);
    Q_UNUSED(message);
    if (type == QtFatalMsg)
        std::abort();
}

void fileLogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context);
    static QMutex lock;
    const QByteArray line = lineFor(type, message);
    {
        QMutexLocker locker(&lock);
        const int fd = ::open(QFile::encodeName(debugLogPath()).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                              0644);
        if (fd < 0)
            return;
        qsizetype written = 0;
        while (written < line.size()) {
            const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
            if (n < 0)
                break;
            written += n;
        }
        ::close(fd);
    }
    if (type == QtFatalMsg)
        std::abort();
}
