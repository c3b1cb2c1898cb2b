// Running command line tools from the tests.
#pragma once

#include "ToolAvailability.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ToolTest {

// Runs a tool for at most a minute, in folder when given; its exit code, or -1 when it did not
// end normally. With output, its standard output is kept there and its errors are dropped.
inline int run(const QString& program, const QStringList& arguments, const QString& folder = QString(),
               QByteArray* output = nullptr)
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    else
        process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The type the file tool finds in the bytes of fileName, never in its name ("image/png",
// "image/jpeg"); a link at the name is not followed. Empty when the tool did not run.
inline QString contentType(const QString& fileName)
{
    QByteArray type;
    if (run(QStringLiteral("file"), {QStringLiteral("--brief"), QStringLiteral("--mime-type"), fileName}, QString(),
            &type)
        != 0)
        return QString();
    return QString::fromUtf8(type.trimmed());
}

} // namespace ToolTest
