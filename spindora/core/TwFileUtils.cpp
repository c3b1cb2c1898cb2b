#include "spindora/core/TwFileUtils.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/CoreLogging.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <vector>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Manifest = QMap<QString, QByteArray>;

// More than any folder of shipped files needs; a larger file is not ours.
constexpr qint64 maxManifestSize = 1 << 20;
constexpr qint64 copyChunkSize = 1 << 16;

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// The SHA-256 of a file as lower-case hex; empty when it cannot be read.
QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}

// Lines of sha256sum: 64 hex digits, a space, a space or "*", the name. Other lines are ignored.
Manifest readManifest(const QString& folder)
{
    Manifest manifest;
    QFile file(folder + QLatin1Char('/') + QLatin1String(shippedManifestName));
    if (!file.open(QIODevice::ReadOnly))
        return manifest;
    const QList<QByteArray> lines = file.read(maxManifestSize).split('\n');
    for (const QByteArray& line : lines) {
        if (line.size() < 67 || line.at(64) != ' ' || (line.at(65) != ' ' && line.at(65) != '*'))
            continue;
        const QByteArray sum = line.left(64).toLower();
        bool hex = true;
        for (char c : sum)
            hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        if (hex)
            manifest.insert(QString::fromUtf8(line.mid(66)), sum);
    }
    return manifest;
}

bool writeManifest(const QString& folder, const Manifest& manifest)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(shippedManifestName);
    if (manifest.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    QByteArray text;
    for (auto it = manifest.cbegin(); it != manifest.cend(); ++it)
        text += it.value() + "  " + it.key().toUtf8() + '\n';
    QString problem;
    if (!CheckedSaveFile::writeFile(path, text, &problem)) {
        qCDebug(lcCore).noquote() << "copyDirectory:" << problem;
        return false;
    }
    return true;
}

void makeOwnerWritable(const QString& path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Copies through the checked saver, so that an interrupted copy never leaves half a file in place.
bool installCopy(const QString& sourcePath, const QString& destination)
{
    QFile in(sourcePath);
    if (!in.open(QIODevice::ReadOnly)) {
        qCDebug(lcCore).noquote() << "copyDirectory: cannot read" << quoted(sourcePath) << in.errorString();
        return false;
    }
    // The saver refuses to replace a file it may not write.
    if (QFileInfo::exists(destination))
        makeOwnerWritable(destination);
    CheckedSaveFile out(destination);
    bool ok = out.open();
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(copyChunkSize);
        if (chunk.isEmpty()) {
            qCDebug(lcCore).noquote() << "copyDirectory: cannot read" << quoted(sourcePath) << in.errorString();
            return false;
        }
        ok = out.write(chunk);
    }
    if (!ok || !out.commit()) {
        qCDebug(lcCore).noquote() << "copyDirectory:" << out.errorString();
        return false;
    }
    makeOwnerWritable(destination);
    return true;
}

// Installs one shipped file into folder under its name, or beside the user's own version.
bool installFile(const QString& sourcePath, const QString& folder, const QString& name, Manifest& manifest)
{
    const QByteArray shipped = sha256Of(sourcePath);
    if (shipped.isEmpty()) {
        qCDebug(lcCore).noquote() << "copyDirectory: cannot read" << quoted(sourcePath);
        return false;
    }
    // A file may be replaced while it is missing, already the new copy, or untouched since it
    // was installed; anything else at that name is the user's.
    const auto replaceable = [&](const QString& fileName) {
        const QFileInfo info(folder + QLatin1Char('/') + fileName);
        if (info.isSymLink() || (info.exists() && !info.isFile()))
            return false;
        if (!info.exists())
            return true;
        const QByteArray current = sha256Of(info.filePath());
        return !current.isEmpty() && (current == shipped || manifest.value(fileName) == current);
    };

    QString chosen = name;
    if (!replaceable(name)) {
        manifest.remove(name);
        chosen = besideName(name);
        if (!replaceable(chosen)) {
            qCDebug(lcCore).noquote() << "copyDirectory: keeping the user's" << quoted(name) << "and" << quoted(chosen);
            manifest.remove(chosen);
            return true;
        }
        qCDebug(lcCore).noquote() << "copyDirectory: keeping the user's" << quoted(name) << "; the new copy is" << quoted(chosen);
    }
    const QString destination = folder + QLatin1Char('/') + chosen;
    if (QFileInfo::exists(destination) && sha256Of(destination) == shipped) {
        makeOwnerWritable(destination);
    } else if (!installCopy(sourcePath, destination)) {
        return false;
    }
    // A name sha256sum would have to escape is not recorded; the file then counts as the user's.
    if (!chosen.contains(QLatin1Char('\n')) && !chosen.contains(QLatin1Char('\\')))
        manifest.insert(chosen, shipped);
    return true;
}

} // namespace

QString besideName(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    if (suffix.isEmpty() || info.completeBaseName().isEmpty())
        return fileName + QStringLiteral(".new");
    const int dot = fileName.size() - suffix.size() - 1;
    return fileName.left(dot) + QStringLiteral(".new.") + suffix;
}

bool copyDirectory(const QDir& source, const QDir& target)
{
    const QString targetPath = target.absolutePath();
    qCDebug(lcCore).noquote() << "copyDirectory" << quoted(source.canonicalPath()) << "->" << quoted(targetPath);
    if (!target.exists() && !QDir().mkdir(targetPath)) {
        qCDebug(lcCore).noquote() << "copyDirectory: cannot create" << quoted(targetPath);
        return false;
    }
    // A target inside the source would be copied into itself without end.
    const QString sourceCanonical = source.canonicalPath();
    const QString targetCanonical = QDir(targetPath).canonicalPath();
    if (sourceCanonical.isEmpty() || targetCanonical == sourceCanonical
        || targetCanonical.startsWith(sourceCanonical + QLatin1Char('/'))) {
        qCDebug(lcCore).noquote() << "copyDirectory: cannot copy" << quoted(source.path()) << "into" << quoted(targetPath);
        return false;
    }

    bool ok = true;
    Manifest manifest = readManifest(targetPath);
    const Manifest before = manifest;
    const QFileInfoList entries = source.entryInfoList(QStringList(QStringLiteral("*")),
                                                       QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                       QDir::Name);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        if (info.isDir())
            ok = copyDirectory(QDir(source.absoluteFilePath(name)), QDir(targetPath + QLatin1Char('/') + name)) && ok;
        else
            ok = installFile(source.absoluteFilePath(name), targetPath, name, manifest) && ok;
    }

    const QStringList leftovers = QDir(targetPath).entryList(QStringList(QStringLiteral("qt_temp.*")), QDir::Files | QDir::Hidden);
    for (const QString& name : leftovers)
        QFile::remove(targetPath + QLatin1Char('/') + name);
    if (manifest != before)
        ok = writeManifest(targetPath, manifest) && ok;
    return ok;
}

QString freeFilePath(const QString& path, const std::function<bool(const QString&)>& taken)
{
    auto isFree = [&taken](const QString& candidate) {
        const QFileInfo info(candidate);
        return !info.exists() && !info.isSymLink() && !(taken && taken(candidate));
    };
    if (isFree(path))
        return path;
    const QFileInfo info(path);
    const QString folder = path.left(path.size() - info.fileName().size());
    const QString stem = info.completeBaseName();
    const QString suffix = stem.isEmpty() || info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = stem.isEmpty() ? info.fileName() : stem;
    for (qint64 n = 1;; ++n) {
        const QString candidate = folder + base + QLatin1Char('_') + QString::number(n) + suffix;
        if (isFree(candidate))
            return candidate;
    }
}

TwResolvedPath resolvePath(const QString& path)
{
    TwResolvedPath result;
    if (path.isEmpty())
        return result;
    // Not cleaned first: ".." after a link goes up from where the link led, as the system goes.
    QString absolute = QDir::fromNativeSeparators(path);
    if (QDir::isRelativePath(absolute))
        absolute = QDir::currentPath() + QLatin1Char('/') + absolute;
    const auto refuse = [&](TwResolvedPath::Link link, const QString& at) {
        result.file = QDir::cleanPath(absolute);
        result.link = link;
        result.linkPath = at;
        return result;
    };

    // The parts still to go, the next one last; a link's target goes on top of the rest.
    QStringList pending = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    std::reverse(pending.begin(), pending.end());
    // The folder reached, without links ("" for the root).
    QString resolved;
    bool missing = false;
    int links = 0;
    QSet<QString> followed;
    // The links whose targets are being gone along: a part of a target below end (the size of the
    // rest when the link was met) belongs to that link.
    struct Target {
        int end;
        QString link;
    };
    std::vector<Target> targets;
    QByteArray buffer(PATH_MAX + 1, Qt::Uninitialized);
    while (!pending.isEmpty()) {
        const QString part = pending.takeLast();
        while (!targets.empty() && pending.size() < targets.back().end)
            targets.pop_back();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            resolved.truncate(std::max(0, int(resolved.lastIndexOf(QLatin1Char('/')))));
            continue;
        }
        const QString candidate = resolved + QLatin1Char('/') + part;
        if (missing) {
            resolved = candidate;
            continue;
        }
        const QByteArray native = QFile::encodeName(candidate);
        struct stat info;
        if (::lstat(native.constData(), &info) != 0) {
            // Nothing there (or no folder to go into): the rest is written as it is.
            missing = true;
            if (!targets.empty()) {
                result.link = TwResolvedPath::Link::Dangling;
                result.linkPath = targets.back().link;
            }
            resolved = candidate;
            continue;
        }
        if (!S_ISLNK(info.st_mode)) {
            resolved = candidate;
            continue;
        }
        // Where a link is met again with the same rest, the resolution would go round for ever.
        const QString state = candidate + QChar(0) + pending.join(QLatin1Char('/'));
        if (followed.contains(state))
            return refuse(TwResolvedPath::Link::Loop, candidate);
        followed.insert(state);
        if (++links > TwResolvedPath::maxSymbolicLinks)
            return refuse(TwResolvedPath::Link::TooMany, candidate);
        const ssize_t size = ::readlink(native.constData(), buffer.data(), size_t(buffer.size()));
        if (size < 0 || size >= buffer.size()) {
            // A link that cannot be read cannot be followed by the system either.
            missing = true;
            resolved = candidate;
            continue;
        }
        const QString target = QFile::decodeName(QByteArray(buffer.constData(), int(size)));
        targets.push_back(Target{int(pending.size()), candidate});
        QStringList parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        std::reverse(parts.begin(), parts.end());
        pending += parts;
        if (target.startsWith(QLatin1Char('/')))
            resolved.clear();
    }
    result.file = resolved.isEmpty() ? QStringLiteral("/") : resolved;
    return result;
}

QString resolvedFilePath(const QString& path)
{
    return resolvePath(path).file;
}

QString TwResolvedPath::refusal() const
{
    switch (link) {
    case Link::Loop:
        return tr("the symbolic link \"%1\" is part of a loop").arg(QDir::toNativeSeparators(linkPath));
    case Link::TooMany:
        return tr("more than %1 symbolic links lead to it, more than the system follows in one path")
            .arg(maxSymbolicLinks);
    case Link::None:
    case Link::Dangling:
        break;
    }
    return QString();
}
