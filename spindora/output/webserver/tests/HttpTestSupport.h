// Running the HTTP clients of http_client.py (Python's http.client and raw sockets) and curl
// against a server of this process, while the event loop keeps running, so that the server can
// accept the connection on this very thread. The Python clients run in one interpreter per test
// program (http_client.py serve), started on first use: starting an interpreter per request
// would cost more than the requests themselves.
#pragma once

#include "ToolAvailability.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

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

// The interpreter of "http_client.py serve", a child of the application object, which ends it by
// closing its input.
class ClientProcess : public QObject {
public:
    static ClientProcess* instance()
    {
        static ClientProcess* client = nullptr;
        if (!client)
            client = new ClientProcess(QCoreApplication::instance());
        return client;
    }

    ~ClientProcess() override { stop(); }

    // One command, {"argv": [...], "stdin": base64}; its answer, empty when the client failed or
    // took longer than timeoutMs (it is started again for the next command).
    QJsonObject call(const QJsonObject& command, int timeoutMs)
    {
        if (m_process.state() != QProcess::Running) {
            m_buffer.clear();
            m_process.start(python(), {QStringLiteral(HTTP_CLIENT_SCRIPT), QStringLiteral("serve")});
            if (!m_process.waitForStarted(30000))
                return QJsonObject();
        }
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        QElapsedTimer clock;
        clock.start();
        int newline = -1;
        while ((newline = m_buffer.indexOf('\n')) < 0) {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0 || m_process.state() != QProcess::Running)
                break;
            // The event loop runs meanwhile: the server under test lives on this thread.
            QEventLoop loop;
            QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
            QObject::connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                             &QEventLoop::quit);
            QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
            m_buffer += m_process.readAllStandardOutput();
            if (m_buffer.contains('\n'))
                break;
            loop.exec();
            m_buffer += m_process.readAllStandardOutput();
        }
        const QByteArray errors = m_process.readAllStandardError();
        if (!errors.isEmpty())
            qInfo("http_client.py: %s", errors.constData());
        if (newline < 0)
            newline = m_buffer.indexOf('\n');
        if (newline < 0) {
            qWarning("http_client.py gave no answer within %d ms", timeoutMs);
            stop();
            return QJsonObject();
        }
        const QJsonObject answer = QJsonDocument::fromJson(m_buffer.left(newline)).object();
        m_buffer.remove(0, newline + 1);
        if (answer.contains(QStringLiteral("error")))
            qWarning("http_client.py: %s", qPrintable(answer.value(QStringLiteral("error")).toString()));
        return answer;
    }

private:
    explicit ClientProcess(QObject* parent) : QObject(parent) {}

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
};

// One mode of http_client.py; its JSON answer (empty when it failed).
inline QJsonObject client(int port, const QStringList& arguments, const QByteArray& input = QByteArray(),
                          int timeoutMs = 120000)
{
    QJsonArray argv{arguments.value(0), QString::number(port)};
    for (const QString& argument : arguments.mid(1))
        argv.append(argument);
    return ClientProcess::instance()->call(
        QJsonObject{{QStringLiteral("argv"), argv}, {QStringLiteral("stdin"), QString::fromLatin1(input.toBase64())}},
        timeoutMs);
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
