// A network share whose server's clock is behind ours, as the program meets one: tools/skewfs
// mirrors a folder of its own through FUSE, every time in whole seconds and the given number of
// seconds earlier than this machine stamps them, nothing cached. Mounted for the life of the
// object; the daemon runs as its child and ends, unmounting, when the test process does, however
// it ends. Where FUSE, the permission to mount or the daemon is missing, isMounted() is false and
// whyNot() says why.
//
// The share also plays a server that answers slowly and one that stops answering, changed while
// mounted through the daemon's control file (in the object's temporary folder, outside the
// mirrored one, so that no listing shows it):
//   setDelay(ms)           every getattr (and so every lookup of each component of a path),
//                          opendir and readdir waits ms before it answers, as over a WAN
//                          without an attribute cache; given at start by the constructor
//   blockReads(pattern)    a read of a file the pattern names waits in the daemon until
//   blockOpens(pattern)    releaseBlocked() (or the share's end), an open alike: a server that
//                          stopped answering; a pattern (fnmatch) without "/" names files by
//                          their name, one with "/" by their path below path(); patterns add up
//   held()                 what waits at a block now: "read NAME", "open NAME", NAME below path()
//   stopServer()           kills the daemon: the mount stays (isMounted() stays true) and
//                          answers ENOTCONN, "Transport endpoint is not connected", as a share
//                          whose server went; the object still unmounts it at its end
//   unmountLazily()        unmounts the share under whoever uses it (umount -l): its path leads
//                          to the folder it was mounted on from now on
// A test that holds a read which the program must not wait for releases it after a while through
// ReleaseHeldReads (below), so that a program that does wait fails the test rather than hangs it.
// Each change returns once the daemon has taken it (it answers in a file beside the control
// file), so that what a test does next meets the new setting; false, with whyNot(), where the
// share is not mounted, its server was stopped or the daemon did not take it within 10 s.
//
// Threads: the object is used on the thread that made it; what it sets holds for every thread's
// requests. A read held at a block holds the thread that made it: make it on a thread of the
// test's own, which the share's end lets go (the held read fails, as does one held when the
// server is stopped). While a read of a file is held, an open of that file waits as well, in the
// kernel: an open drops the file's cached pages and waits for the page the held read fills. The
// daemon answers at most ten requests at once, so hold only a few. A process killed while its
// request waits at a block or a delay gets its answer (an error), so that it ends and lets go of
// the mount.
#pragma once

#include "spindora/core/CheckedSaveFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/mount.h>
#include <unistd.h>

class SkewedClockShare {
public:
    // A share whose server's clock is secondsBehind seconds behind ours and whose server waits
    // delayMs before each answer of getattr, opendir and readdir.
    explicit SkewedClockShare(int secondsBehind, int delayMs = 0)
        : m_delayMs(delayMs)
    {
        mount(secondsBehind);
    }
    ~SkewedClockShare()
    {
        unmount();
        // What a failed test left on the share stays in the folder behind it.
        if (QTest::currentTestFailed() && m_dir.isValid()) {
            m_dir.setAutoRemove(false);
            qWarning("The share's folder is kept in %s", qPrintable(m_folder));
        }
    }
    SkewedClockShare(const SkewedClockShare&) = delete;
    SkewedClockShare& operator=(const SkewedClockShare&) = delete;

    bool isMounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    // The root of the share.
    QString path() const { return m_mountPoint; }
    // The folder the share mirrors, with this machine's times.
    QString folder() const { return m_folder; }
    // The daemon's control file (tools/skewfs/control.h), for the tests of the daemon itself; its
    // answer is beside it, with ".answer".
    QString controlFile() const { return m_controlFile; }

    bool setDelay(int ms)
    {
        const int before = m_delayMs;
        m_delayMs = ms;
        if (changed())
            return true;
        m_delayMs = before;
        return false;
    }
    bool blockReads(const QString& pattern) { return block(m_blockedReads, pattern); }
    bool blockOpens(const QString& pattern) { return block(m_blockedOpens, pattern); }
    // Every read and open waiting at a block goes on.
    bool releaseBlocked()
    {
        const QStringList reads = m_blockedReads;
        const QStringList opens = m_blockedOpens;
        m_blockedReads.clear();
        m_blockedOpens.clear();
        if (changed())
            return true;
        m_blockedReads = reads;
        m_blockedOpens = opens;
        return false;
    }

    QStringList held() const
    {
        QStringList held;
        for (const QString& line : answer().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("held ")))
                held << line.mid(5);
        }
        return held;
    }

    // Kills the daemon, leaving its mount answering ENOTCONN. True once it has ended.
    bool stopServer()
    {
        if (!m_mounted || m_daemon.state() == QProcess::NotRunning) {
            m_whyNot = m_mounted ? QStringLiteral("the share's server was stopped already")
                                 : QStringLiteral("the share is not mounted");
            return false;
        }
        m_daemon.kill();
        if (!m_daemon.waitForFinished(10000)) {
            m_whyNot = QStringLiteral("skewfs did not end within 10 s of being killed");
            return false;
        }
        return true;
    }

    bool unmountLazily()
    {
        if (!m_mounted || !detach(true)) {
            m_whyNot = QStringLiteral("the share could not be unmounted");
            return false;
        }
        return true;
    }

private:
    bool block(QStringList& patterns, const QString& pattern)
    {
        patterns << pattern;
        if (changed())
            return true;
        patterns.removeLast();
        return false;
    }

    QString answer() const
    {
        QFile file(m_controlFile + QStringLiteral(".answer"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    // Writes the settings under a new serial and waits until the daemon says it took them.
    bool changed()
    {
        if (!m_mounted || m_daemon.state() == QProcess::NotRunning) {
            m_whyNot = m_mounted ? QStringLiteral("the share's server was stopped")
                                 : QStringLiteral("the share is not mounted");
            return false;
        }
        const QString serial = QString::number(++m_serial);
        QString text = QStringLiteral("serial %1\ndelay %2\n").arg(serial).arg(m_delayMs);
        for (const QString& pattern : qAsConst(m_blockedReads))
            text += QStringLiteral("block %1\n").arg(pattern);
        for (const QString& pattern : qAsConst(m_blockedOpens))
            text += QStringLiteral("block-open %1\n").arg(pattern);
        // Replaced whole (a rename into place), so that the daemon never reads half of it.
        QString error;
        if (!CheckedSaveFile::writeFile(m_controlFile, text.toLocal8Bit(), &error)) {
            m_whyNot = QStringLiteral("cannot write the control file %1: %2").arg(m_controlFile, error);
            return false;
        }
        const QString taken = QStringLiteral("taken %1\n").arg(serial);
        const QString refused = QStringLiteral("refused %1:").arg(serial);
        const QDeadlineTimer deadline(10000);
        while (true) {
            const QString answered = answer();
            if (answered.startsWith(taken))
                return true;
            if (answered.startsWith(refused)) {
                m_whyNot = QStringLiteral("skewfs refused the settings: %1").arg(answered.section(QLatin1Char('\n'), 0, 0));
                return false;
            }
            // Waits a moment, and hears of a daemon that ended meanwhile.
            if (m_daemon.state() == QProcess::NotRunning || m_daemon.waitForFinished(5)) {
                m_whyNot = QStringLiteral("skewfs ended (exit status %1): %2")
                               .arg(m_daemon.exitCode())
                               .arg(QString::fromLocal8Bit(m_daemon.readAll()).trimmed());
                return false;
            }
            if (deadline.hasExpired()) {
                m_whyNot = QStringLiteral("skewfs did not take the settings within 10 s: %1").arg(answered.trimmed());
                return false;
            }
        }
    }

    void mount(int secondsBehind)
    {
        if (!m_dir.isValid()) {
            m_whyNot = QStringLiteral("no temporary folder");
            return;
        }
#ifndef SKEWFS_PROGRAM
        Q_UNUSED(secondsBehind)
        m_whyNot = QStringLiteral("skewfs was not built (no libfuse3 where the build was configured)");
#else
        const QString program = QStringLiteral(SKEWFS_PROGRAM);
        if (!QFileInfo(program).isExecutable()) {
            m_whyNot = QStringLiteral("the skewfs daemon is missing: %1").arg(program);
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_whyNot = QStringLiteral("/dev/fuse cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (::geteuid() != 0 && QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty()) {
            m_whyNot = QStringLiteral("mounting needs root or fusermount3 (Debian package fuse3)");
            return;
        }
        m_folder = m_dir.filePath(QStringLiteral("folder"));
        m_mountPoint = m_dir.filePath(QStringLiteral("mounted"));
        m_controlFile = m_dir.filePath(QStringLiteral("control"));
        const QString markerName = QStringLiteral(".skewfs-mounted");
        QFile marker(QDir(m_folder).filePath(markerName));
        if (!QDir().mkpath(m_folder) || !QDir().mkpath(m_mountPoint) || !marker.open(QIODevice::WriteOnly)) {
            m_whyNot = QStringLiteral("no room for the share's folders");
            return;
        }
        marker.close();

        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(program, {QStringLiteral("--behind"), QString::number(secondsBehind), QStringLiteral("--delay"),
                                 QString::number(m_delayMs), QStringLiteral("--control"), m_controlFile,
                                 QStringLiteral("--end-with-stdin"), m_folder, m_mountPoint});
        if (!m_daemon.waitForStarted(10000)) {
            m_whyNot = QStringLiteral("skewfs did not start: %1").arg(m_daemon.errorString());
            return;
        }
        // Until the mount point shows the folder, or the daemon gave up.
        const QString shownMarker = QDir(m_mountPoint).filePath(markerName);
        const QDeadlineTimer deadline(30000);
        while (!QFileInfo::exists(shownMarker)) {
            if (m_daemon.state() == QProcess::NotRunning || m_daemon.waitForFinished(20)) {
                m_whyNot = QStringLiteral("skewfs could not mount (exit status %1): %2")
                               .arg(m_daemon.exitCode())
                               .arg(QString::fromLocal8Bit(m_daemon.readAll()).trimmed());
                return;
            }
            if (deadline.hasExpired()) {
                m_whyNot = QStringLiteral("skewfs did not mount within 30 s");
                unmount();
                return;
            }
        }
        m_mounted = true;
#endif
    }

    // Lazily where something still holds a file open there; the daemon ends either way.
    void unmount()
    {
        if (m_daemon.state() == QProcess::NotRunning) {
            // A server stopped (or gone by itself) leaves its mount behind, answering nothing.
            if (m_mounted && !detach(false))
                detach(true);
            m_mounted = false;
            return;
        }
        if (!detach(false))
            detach(true);
        // Without the standard input it waits on, the daemon unmounts (if it is still mounted) and
        // stops.
        m_daemon.closeWriteChannel();
        if (!m_daemon.waitForFinished(10000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
            // A mount whose daemon was killed is there still, answering nothing.
            detach(true);
        }
        m_mounted = false;
    }

    bool detach(bool lazily)
    {
        if (::geteuid() == 0)
            return ::umount2(QFile::encodeName(m_mountPoint).constData(), lazily ? MNT_DETACH : 0) == 0;
        QStringList arguments {QStringLiteral("-u"), QStringLiteral("-q")};
        if (lazily)
            arguments << QStringLiteral("-z");
        return QProcess::execute(QStringLiteral("fusermount3"), arguments << m_mountPoint) == 0;
    }

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_mountPoint;
    QString m_controlFile;
    QString m_whyNot;
    QProcess m_daemon;
    bool m_mounted = false;
    // What the control file says, written whole at each change.
    int m_delayMs = 0;
    QStringList m_blockedReads;
    QStringList m_blockedOpens;
    int m_serial = 0;
};

// Lets go of the share's held reads and opens after limitMs, on a thread of its own, unless the
// test says it is over first: the test holds a read that the program must not wait for, and a
// program that waits for it all the same goes on after limitMs, and fails the test, rather than
// hanging it. Only the watchdog touches the share until over() returned.
class ReleaseHeldReads {
public:
    ReleaseHeldReads(SkewedClockShare* share, int limitMs)
        : m_thread([this, share, limitMs] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_over; }))
                m_released = share->releaseBlocked();
        })
    {
    }
    ~ReleaseHeldReads() { over(); }
    ReleaseHeldReads(const ReleaseHeldReads&) = delete;
    ReleaseHeldReads& operator=(const ReleaseHeldReads&) = delete;

    // The test went on without the held reads: the watchdog ends. Whether it had let them go.
    bool over()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_released;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    bool m_released = false;
    std::thread m_thread;
};
