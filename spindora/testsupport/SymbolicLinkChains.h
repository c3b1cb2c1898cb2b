// Folders, files and symbolic links laid out from a list, as the tests of path resolution and of
// the writers that go through links make them: chains of links as long as the system follows
// (40) or one longer, loops, links that point to nothing.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace LinkTest {

// The links of a chain of count symbolic links from first to target ("name>target" each): first,
// then "<first>.1", "<first>.2" ... beside it, the last pointing to target.
inline QStringList linkChain(int count, const QString& first, const QString& target)
{
    QStringList links;
    QString name = first;
    const QString folder = first.contains(QLatin1Char('/')) ? first.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/')
                                                             : QString();
    const QString base = first.section(QLatin1Char('/'), -1);
    for (int k = 1; k <= count; ++k) {
        // Relative to the link's own folder, where the system looks for it.
        const QString next = k == count ? target : QStringLiteral("%1.%2").arg(base).arg(k);
        links << name + QLatin1Char('>') + next;
        name = folder + next;
    }
    return links;
}

// Makes each entry below folder, in order: "name>target" a symbolic link (the target as stored,
// "%D" standing for folder), "name/" a folder, else a file holding its own name. Missing folders
// on the way are made. False, with *failed the entry, when one cannot be made.
inline bool makeEntries(const QString& folder, const QStringList& entries, QString* failed = nullptr)
{
    for (const QString& entry : entries) {
        const bool link = entry.contains(QLatin1Char('>'));
        const QString name = folder + QLatin1Char('/') + entry.section(QLatin1Char('>'), 0, 0);
        bool made = QDir().mkpath(QFileInfo(name).absolutePath());
        if (link) {
            QString target = entry.section(QLatin1Char('>'), 1);
            target.replace(QLatin1String("%D"), folder);
            made = made && QFile::link(target, name);
        } else if (entry.endsWith(QLatin1Char('/'))) {
            made = made && QDir().mkpath(name);
        } else {
            QFile file(name);
            made = made && file.open(QIODevice::WriteOnly) && file.write(entry.toUtf8()) == entry.toUtf8().size();
        }
        if (!made) {
            if (failed)
                *failed = entry;
            return false;
        }
    }
    return true;
}

} // namespace LinkTest
