#include "spindora/core/TwFileUtils.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/CoreLogging.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMap>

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

QString resolvedFilePath(const QString& path)
{
    if (path.isEmpty())
        return path;
    // As many links as the system follows in one path before it gives up.
    constexpr int maxLinks = 40;
    int links = 0;
    // The path of this round: the one given, then a link's target with the rest after the link.
    QString current = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    QString existing = current;
    QStringList rest;
    for (;;) {
        const QFileInfo info(existing);
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty()) {
            rest.prepend(canonical);
            return QDir::cleanPath(rest.join(QLatin1Char('/')));
        }
        if (info.isSymLink() && links < maxLinks) {
            ++links;
            rest.prepend(info.symLinkTarget());
            current = QDir::fromNativeSeparators(rest.join(QLatin1Char('/')));
            existing = current;
            rest.clear();
            continue;
        }
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(current);
        rest.prepend(existing.mid(slash + 1));
        existing = existing.left(slash);
    }
}
