// Helpers of the capture tests: a pseudo-terminal pair standing in for a serial line, and a
// script evaluation that reports uncaught exceptions.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDebug>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Evaluates code in the engine; an uncaught exception is printed as a warning with the code.
inline QScriptValue evaluateScript(QScriptEngine& engine, const QString& code)
{
    const QScriptValue value = engine.evaluate(code);
    if (engine.hasUncaughtException())
        qWarning() << code << engine.uncaughtException().toString();
    return value;
}

// The test holds the master side; the code under test opens the slave by its path. Closing the
// master is the line hanging up: the slave's reads fail from then on.
class PtyPair {
public:
    PtyPair()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        if (const char* name = ::ptsname(m_master))
            m_slavePath = QString::fromLocal8Bit(name);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair() { closeMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return m_master >= 0 && !m_slavePath.isEmpty(); }
    QString slavePath() const { return m_slavePath; }

    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // The line discipline belongs to the slave and is raw once the port under test opened it.
    // Safe from a thread of its own (it processes no events).
    bool write(const QByteArray& bytes, int deadlineMs = 5000)
    {
        qint64 done = 0;
        QDeadlineTimer deadline(deadlineMs);
        while (done < bytes.size() && !deadline.hasExpired()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            else
                QThread::msleep(1);
        }
        return done == bytes.size();
    }

    // What has arrived from the port under test by now, waiting until at least `atLeast` bytes
    // came or the deadline passed.
    QByteArray read(int atLeast = 0, int deadlineMs = 5000)
    {
        QByteArray bytes;
        QDeadlineTimer deadline(deadlineMs);
        for (;;) {
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, int(n));
                continue;
            }
            if (bytes.size() >= atLeast || deadline.hasExpired())
                return bytes;
            QTest::qWait(1);
        }
    }

private:
    int m_master = -1;
    QString m_slavePath;
};
