/*
 * Translates between the file names a project stores and absolute paths, and tracks whether its
 * XML document has changed. Almost every conversion passes through basePath(true), which resolves
 * the stored base folder against the folder of the project file. setProjectFile therefore has to
 * come before setBasePath: the base is shortened against the file known at that moment and is not
 * rewritten when the file changes. Names more than one level above the reference folder stay
 * absolute. Subclasses supply the project name, loading and saving through the virtual methods.
 */
#include "spindora/project/TwProject.h"

#include "spindora/core/TwFileUtils.h"
#include "spindora/core/TwSystem.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <utility>

namespace {

// Enters the subfolder name of dir, creating it when it cannot be entered. A folder that can
// neither be entered nor created leaves dir where it was.
void enterOrCreate(QDir& dir, const QString& name)
{
    if (!dir.cd(name)) {
        dir.mkdir(name);
        dir.cd(name);
    }
}

} // namespace

TwProject::TwProject() = default;

QString TwProject::withTrailingSlash(const QString& path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        return path + QLatin1Char('/');
    return path;
}

QString TwProject::storedFolderPath(const QString& projectFile, const QString& folder)
{
    const QString target = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    if (projectFile.isEmpty() || QDir::isRelativePath(target) || target.startsWith(QLatin1Char(':')))
        return target;
    const QString spelled = QDir::cleanPath(QFileInfo(projectFile).absolutePath());
    const QString real = resolvedFilePath(spelled);
    const QString where = resolvedFilePath(target);
    // Example: the project folder /home/l is a link to /data/p and the target is /home/img.
    // "../img" is right from /home/l but gives /data/img from /data/p, so it is refused; the
    // second pair gives "../../home/img", which is skipped, and the absolute path is stored.
    const auto leadsThere = [&where](const QString& from, const QString& relative) {
        return resolvedFilePath(QDir::cleanPath(from + QLatin1Char('/') + relative)) == where;
    };
    // As the user spells both first; then between where both really lie.
    for (const auto& [from, to] : {std::make_pair(spelled, target), std::make_pair(real, where)}) {
        QString relative = QDir(from).relativeFilePath(to);
        if (relative.isEmpty())
            relative = QStringLiteral(".");
        // Two or more levels up a relative path says less than the absolute one.
        if (relative.startsWith(QLatin1String("../..")))
            continue;
        if (leadsThere(spelled, relative) && leadsThere(real, relative))
            return relative;
    }
    return target;
}

TwProject::~TwProject() = default;

void TwProject::setBasePath(const QString& path)
{
    QString stored = withTrailingSlash(path);
    if (!m_projectFile.isEmpty()) {
        const QFileInfo projectInfo(m_projectFile);
        // The project file's name is appended as a dummy last part, so that path() below can cut
        // it off again. For /a/p/x.xml, base /a/p gives "x.xml", then "." and finally ""; base
        // /a/img gives "../img/x.xml" and then "../img".
        const QString relative = QDir(projectInfo.path()).relativeFilePath(stored + projectInfo.fileName());
        if (!relative.startsWith(QLatin1String("../.."))) {
            stored = QFileInfo(relative).path();
            if (stored == QLatin1String("."))
                stored.clear();
        }
    }
    m_basePath = stored;
}

QString TwProject::absoluteBasePath(const QString& stored) const
{
    const QString path = withTrailingSlash(stored);
    // An empty stored path counts as relative too, so it yields the project file's own folder.
    if (QDir::isRelativePath(path) && !m_projectFile.isEmpty())
        return withTrailingSlash(QFileInfo(m_projectFile).absolutePath()) + path;
    return path;
}

QString TwProject::basePath(bool absolute) const
{
    if (!absolute)
        return m_basePath;
    return absoluteBasePath(m_basePath);
}

int TwProject::load(const QString& /*fileName*/, TwProgress* /*progress*/)
{
    return 1;
}

int TwProject::save(const QString& /*fileName*/, TwProgress* /*progress*/)
{
    return 1;
}

QString TwProject::expandPlaceholders(const QString& text) const
{
    QString result = text;
    const QString folder = withTrailingSlash(basePath(true));
    const QString name = projectName(false);
    // projectName is empty in this class, so only "$t" is replaced unless a subclass overrides it.
    if (!name.isEmpty()) {
        result.replace(QLatin1String("$n"), name);
        result.replace(QLatin1String("$p"), name);
        // "$d/" first, so that a written "$d/" yields exactly one separator.
        result.replace(QLatin1String("$d/"), folder);
        result.replace(QLatin1String("$d"), folder);
        result.replace(QLatin1String("$f"), folder + name);
    }
    const QString time =
        m_timestamp.isNull() ? QString() : QLocale::system().toString(m_timestamp, QLocale::ShortFormat);
    result.replace(QLatin1String("$t"), time);
    return result;
}

QString TwProject::absoluteFilePath(const QString& name, bool expand) const
{
    const QString expanded = expand ? expandPlaceholders(name) : name;
    if (expanded.isEmpty() || !QDir::isRelativePath(expanded))
        return expanded;
    // With expand false the stored base is used as it is, so a relative one is resolved against
    // the process's current folder, not the project file's.
    const QString folder = withTrailingSlash(QDir(basePath(expand)).absolutePath());
    return QDir::cleanPath(QFileInfo(folder + expanded).absoluteFilePath());
}

QString TwProject::projectName(bool /*withPath*/) const
{
    return QString();
}

QString TwProject::relativeFilePath(const QString& path) const
{
    const QString base = basePath(true);
    // Such a base gives no fixed folder to measure from, as happens before a project file is set.
    if (base.isEmpty() || base.startsWith(QLatin1Char(':')) || base == QLatin1String(".") ||
        QDir::isRelativePath(base))
        return path;
    const QString relative = QDir(base).relativeFilePath(path);
    if (relative.startsWith(QLatin1String("../..")))
        return path;
    return relative;
}

void TwProject::setUnmodified()
{
    // Both fields change together: a mark left standing would keep isModified true despite the new
    // snapshot.
    m_savedText = documentText();
    m_modifiedMark = false;
}

bool TwProject::isModified()
{
    // An empty snapshot means there is nothing to compare with yet. Otherwise each call without
    // the mark serialises the whole document.
    return m_modifiedMark || (!m_savedText.isEmpty() && m_savedText != documentText());
}

bool TwProject::isNullProject() const
{
    return true;
}

QImage TwProject::previewImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // QImage leaves new pixels uninitialised, so they must be filled.
    image.fill(Qt::transparent);
    return image;
}

QDir projectTemplateDirectory()
{
    const QString configured = QSettings().value(QStringLiteral("general/template/dir")).toString();
    // A configured folder is returned as it is, without being created.
    if (!configured.isEmpty())
        return QDir(configured);
    QDir dir = applicationDataDir();
    enterOrCreate(dir, QStringLiteral("Haldor"));
    enterOrCreate(dir, QStringLiteral("Templates"));
    return dir;
}

QDir autobackupDirectory()
{
    QDir dir = applicationDataDir();
    // The order nests the folders; if the first cannot be made, the second is tried directly in
    // the data folder.
    enterOrCreate(dir, QStringLiteral("TarnwellSoftware"));
    enterOrCreate(dir, QStringLiteral("Autobackup"));
    return dir;
}
