// A network share whose server's clock is behind ours, as the program meets one: tools/skewfs
// mirrors a folder of its own through FUSE, every time in whole seconds and the given number of
// seconds earlier than this machine stamps them, nothing cached. Mounted for the life of the
// object; the daemon runs as its child and ends, unmounting, when the test process does, however
// it ends. Where FUSE, the permission to mount or the daemon is missing, isMounted() is false and
// whyNot() says why.
#pragma once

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
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

class SkewedClockShare {
public:
    explicit SkewedClockShare(int secondsBehind) { mount(secondsBehind); }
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

private:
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
        const QString markerName = QStringLiteral(".skewfs-mounted");
        QFile marker(QDir(m_folder).filePath(markerName));
        if (!QDir().mkpath(m_folder) || !QDir().mkpath(m_mountPoint) || !marker.open(QIODevice::WriteOnly)) {
            m_whyNot = QStringLiteral("no room for the share's folders");
            return;
        }
        marker.close();

        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(program, {QStringLiteral("--behind"), QString::number(secondsBehind),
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
        if (m_daemon.state() == QProcess::NotRunning)
            return;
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
    QString m_whyNot;
    QProcess m_daemon;
    bool m_mounted = false;
};
