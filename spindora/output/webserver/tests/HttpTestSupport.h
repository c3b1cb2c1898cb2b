// Running the HTTP clients of http_client.py (Python's http.client and raw sockets) and curl
// against a server of this process, while the event loop keeps running, so that the server can
// accept the connection on this very thread.
#pragma once

#include "ToolAvailability.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace HttpTest {

// Runs a program to its end (at most timeoutMs) with the event loop running; its standard output.
inline QByteArray runProgram(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray(),
                             int timeoutMs = 120000, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return QByteArray();
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QByteArray errors = process.readAllStandardError();
    if (!errors.isEmpty())
        qInfo("%s: %s", qPrintable(program), errors.constData());
    return process.readAllStandardOutput();
}

inline QString python()
{
    return ToolTest::find(QStringLiteral("python3"));
}

// One mode of http_client.py; its JSON answer (empty when it failed).
inline QJsonObject client(int port, const QStringList& arguments, const QByteArray& input = QByteArray(),
                          int timeoutMs = 120000)
{
    const QByteArray output = runProgram(python(), QStringList() << QStringLiteral(HTTP_CLIENT_SCRIPT) << arguments.mid(0, 1)
                                                                  << QString::number(port) << arguments.mid(1),
                                         input, timeoutMs);
    return QJsonDocument::fromJson(output).object();
}

struct Response {
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.toLower() == name.toLower())
                return h.second;
        return QByteArray();
    }
    bool hasHeader(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.toLower() == name.toLower())
                return true;
        return false;
    }
};

// A request through http.client; headers as "Name: value".
inline Response request(int port, const QString& method, const QString& path, const QStringList& headers = QStringList())
{
    const QJsonObject answer = client(port, QStringList() << QStringLiteral("request") << method << path << headers);
    Response response;
    response.status = answer.value(QStringLiteral("status")).toInt();
    response.reason = answer.value(QStringLiteral("reason")).toString().toLatin1();
    for (const QJsonValue& pair : answer.value(QStringLiteral("headers")).toArray())
        response.headers.append({pair.toArray().at(0).toString().toLatin1(), pair.toArray().at(1).toString().toLatin1()});
    response.body = QByteArray::fromBase64(answer.value(QStringLiteral("body")).toString().toLatin1());
    return response;
}

// Bytes sent as they are; everything that came back until the server closed.
inline QByteArray raw(int port, const QByteArray& bytes, bool halfClose = false)
{
    QStringList arguments{QStringLiteral("raw")};
    if (halfClose)
        arguments << QStringLiteral("--half-close");
    const QJsonObject answer = client(port, arguments, bytes);
    return QByteArray::fromBase64(answer.value(QStringLiteral("response")).toString().toLatin1());
}

// The status code of a raw answer's status line, 0 when there is none.
inline int rawStatus(const QByteArray& answer)
{
    if (!answer.startsWith("HTTP/1."))
        return 0;
    return answer.mid(9, 3).toInt();
}

} // namespace HttpTest
