// Runs the independent SWF walker (swfwalk.py) over a movie file and returns what it read.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace SwfWalker {

// The walker's findings; an empty object when it refused the movie (error then says why).
inline QJsonObject walk(const QString& fileName, QString* error)
{
    QProcess process;
    process.start(QStringLiteral(PYTHON3), {QStringLiteral(SWF_WALKER), fileName});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("swfwalk.py did not finish");
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("swfwalk.py refused the movie: ") + QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace SwfWalker
