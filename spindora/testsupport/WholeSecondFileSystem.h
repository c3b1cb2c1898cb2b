// A file system that keeps file times in whole seconds, as ext4 does with 128-byte inodes (and FAT
// with 2 s, many network shares with whole seconds): an ext4 image of its own, mounted through a
// loop device for the life of the object. Mounting needs root and a loop device; where either is
// missing, isMounted() is false and whyNot() says why.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

class WholeSecondFileSystem {
public:
    WholeSecondFileSystem()
    {
        if (!m_dir.isValid()) {
            m_whyNot = QStringLiteral("no temporary folder");
            return;
        }
        if (::geteuid() != 0) {
            m_whyNot = QStringLiteral("mounting needs root");
            return;
        }
        const QString image = m_dir.filePath(QStringLiteral("whole-seconds.ext4"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(32 * 1024 * 1024)) {
            m_whyNot = QStringLiteral("no room for the image");
            return;
        }
        file.close();
        m_mountPoint = m_dir.filePath(QStringLiteral("mounted"));
        QDir().mkpath(m_mountPoint);
        if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"),
                                                QStringLiteral("128"), image})
            || !run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, m_mountPoint}))
            return;
        m_mounted = true;
    }
    ~WholeSecondFileSystem()
    {
        // Lazily where something still holds a file open there: the image goes with the folder.
        if (m_mounted && !run(QStringLiteral("umount"), {m_mountPoint}))
            run(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountPoint});
    }
    WholeSecondFileSystem(const WholeSecondFileSystem&) = delete;
    WholeSecondFileSystem& operator=(const WholeSecondFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    // The root of the mounted file system.
    QString path() const { return m_mountPoint; }

private:
    bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        m_whyNot = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }

    QTemporaryDir m_dir;
    QString m_mountPoint;
    QString m_whyNot;
    bool m_mounted = false;
};
