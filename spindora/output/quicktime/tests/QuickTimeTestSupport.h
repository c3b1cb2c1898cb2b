// What the QuickTime tests share: files read and written whole, atoms assembled by hand, and the
// reports of the outside readers (our Python atom walker, ffprobe) as JSON.
#pragma once

#include "ToolAvailability.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

// The whole file; empty when it cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file whole; false when it cannot.
inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A classic atom: its 32-bit size, its type and the payload.
inline QByteArray atom(const char* type, const QByteArray& payload)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(quint32(8 + payload.size()), bytes.data());
    bytes.replace(4, 4, QByteArray(type, 4));
    return bytes + payload;
}

// A big-endian 32-bit word.
inline QByteArray word(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Runs a tool and answers its standard output read as JSON; empty when it failed.
inline QJsonObject runJson(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return QJsonObject();
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// The atom walker's report of a movie file.
inline QJsonObject walk(const QString& path)
{
    return runJson(ToolTest::find(QStringLiteral("python3")), {QStringLiteral(QT_ATOM_WALKER), path});
}
