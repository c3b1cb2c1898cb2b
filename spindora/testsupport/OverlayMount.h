// An overlay, as a diskless client's root or a container's view of a folder is one: the given
// lower folders (the first on top), under an upper folder and its work folder in a temporary folder
// of the test's own, mounted by mount(2) for the life of the object and unmounted (lazily where
// something still holds a file there) when it goes, however the test ends. An overlay made over
// another object's folders goes first (declare it after them). Where the kernel has no overlay or
// the process may not mount (not root, a container without CAP_SYS_ADMIN), isMounted() is false
// and whyNot() says why.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

class OverlayMount {
public:
    // upperName names the upper folder, so that a test can give it characters the mount options
    // escape.
    explicit OverlayMount(const QStringList& lowerFolders, const QString& upperName = QStringLiteral("upper"))
    {
        mount(lowerFolders, upperName);
    }
    ~OverlayMount()
    {
        if (m_mounted && ::umount2(QFile::encodeName(m_mountPoint).constData(), 0) != 0)
            ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
        // What a failed test left in the upper folder stays there.
        if (QTest::currentTestFailed() && m_dir.isValid()) {
            m_dir.setAutoRemove(false);
            qWarning("The overlay's folders are kept in %s", qPrintable(m_dir.path()));
        }
    }
    OverlayMount(const OverlayMount&) = delete;
    OverlayMount& operator=(const OverlayMount&) = delete;

    bool isMounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    // Where the overlay shows its layers merged.
    QString path() const { return m_mountPoint; }
    // The folder that takes what is written through the overlay.
    QString upper() const { return m_upper; }

private:
    // A name in overlay's options: a backslash keeps a comma, a colon or a backslash in the name.
    static QByteArray escaped(const QString& folder)
    {
        QByteArray name;
        for (const char c : QFile::encodeName(folder)) {
            if (c == '\\' || c == ',' || c == ':')
                name.append('\\');
            name.append(c);
        }
        return name;
    }

    void mount(const QStringList& lowerFolders, const QString& upperName)
    {
        if (!m_dir.isValid()) {
            m_whyNot = QStringLiteral("no temporary folder");
            return;
        }
        m_upper = m_dir.filePath(upperName);
        const QString work = m_dir.filePath(QStringLiteral("work"));
        m_mountPoint = m_dir.filePath(QStringLiteral("merged"));
        if (!QDir().mkpath(m_upper) || !QDir().mkpath(work) || !QDir().mkpath(m_mountPoint)) {
            m_whyNot = QStringLiteral("no room for the overlay's folders");
            return;
        }
        QByteArrayList lower;
        for (const QString& folder : lowerFolders)
            lower.append(escaped(folder));
        const QByteArray options = "lowerdir=" + lower.join(':') + ",upperdir=" + escaped(m_upper)
                                   + ",workdir=" + escaped(work);
        if (::mount("overlay", QFile::encodeName(m_mountPoint).constData(), "overlay", 0, options.constData()) != 0) {
            const int error = errno;
            m_whyNot = QStringLiteral("mount(2) of an overlay failed: %1 (options %2)")
                           .arg(QString::fromLocal8Bit(std::strerror(error)), QString::fromLocal8Bit(options));
            return;
        }
        m_mounted = true;
    }

    QTemporaryDir m_dir;
    QString m_upper;
    QString m_mountPoint;
    QString m_whyNot;
    bool m_mounted = false;
};
