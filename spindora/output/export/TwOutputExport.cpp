#include "spindora/output/export/TwOutputExport.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/TwFileUtils.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwPictureProbe.h"
#include "spindora/output/export/ExportLogging.h"
#include "spindora/output/export/OutputFileNames.h"
#include "spindora/output/flash/ExportFlash8.h"
#include "spindora/output/flash/TwFlashAS3Object.h"
#include "spindora/output/html5/TwHtmlObject.h"
#include "spindora/output/quicktime/QuickTimeVrExport.h"
#include "spindora/outputbase/player/TwXmlVrObject.h"
#include "spindora/outputbase/template/HtmlTemplateOutput.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/skin/Skin.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The outputs an export writes: those with an output file name, in the project's order.
QList<RtvConfigObjectOutputItem*> exportedOutputs(const TwObjectProject* project)
{
    QList<RtvConfigObjectOutputItem*> outputs;
    if (!project || !project->configuration())
        return outputs;
    for (RtvConfigObjectOutputItem* item : qAsConst(project->configuration()->output->items)) {
        if (!item->filename().isEmpty())
            outputs.append(item);
    }
    return outputs;
}

bool writesPage(const RtvConfigObjectOutputItem* item)
{
    return item->html && item->html->enabled();
}

// Whether the page's file name is stored; without it the page reads the default "$n.html".
bool pageNamed(const RtvConfigObjectOutputItem* item)
{
    return !item->html->getString("filename").isEmpty();
}

QString pathOf(const TwObjectProject* project, const QString& name)
{
    return QDir::cleanPath(project->absoluteFilePath(name, true));
}

// Where the file of the name (absolute, or relative to the project's folder) goes (resolvedFilePath).
QString fileOf(const TwObjectProject* project, const QString& name)
{
    return resolvedFilePath(project->absoluteFilePath(name, true));
}

// Whether the item's writer writes level tiles as files (TwXmlVrObject::tileImages): the HTML5
// and the Flash 9/10 writers do; the QuickTime VR and Flash 8 movies hold everything themselves.
bool writesLevelTiles(const RtvConfigObjectOutputItem* item)
{
    if (qobject_cast<const RtvConfigObjectOutputQtvr*>(item))
        return false;
    if (const auto* flash = qobject_cast<const RtvConfigObjectOutputFlash*>(item))
        return flash->version() != 8;
    return qobject_cast<const RtvConfigObjectOutputHtmlCss*>(item) != nullptr;
}

// The Flash 8 controller that the export copies beside the movie of item: the file of the
// controller folder that the item's controller name names, a bare file name that (after symbolic
// links) lies there. Empty for none.
QString flashControllerSource(const RtvConfigObjectOutputFlash* item)
{
    const QString name = item->controllerFile();
    const bool bareName = !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
                          && name != QLatin1String(".") && name != QLatin1String("..");
    return bareName ? HtmlTemplateOutput::sourceFile(flashControllerDirectory().absolutePath(), name, nullptr)
                    : QString();
}

// Where the controller goes: beside the movie, under its own name.
QString flashControllerTarget(const TwObjectProject* project, const RtvConfigObjectOutputFlash* item)
{
    const QString folder = QFileInfo(project->absoluteFilePath(item->filename(), true)).absolutePath();
    return QDir(folder).filePath(item->controllerFile());
}

// Every file the output writes, as its writer and its page would write them now; skinScript is
// the HTML5 output's skin script (TwHtmlObject::skinScriptPath).
QList<TwOutputFiles> filesOf(const TwObjectProject* project, const RtvConfigObjectOutputItem* output,
                             const QString& skinScript)
{
    using Kind = TwOutputFiles::Kind;
    QList<TwOutputFiles> files{TwOutputFiles::oneFile(Kind::File, project->absoluteFilePath(output->filename(), true))};
    if (writesPage(output))
        files.append(TwOutputFiles::oneFile(Kind::Page, project->absoluteFilePath(output->html->filename(), true)));
    if (const auto* html5 = qobject_cast<const RtvConfigObjectOutputHtmlCss*>(output))
        files += TwHtmlObject::outputFiles(project, html5, skinScript);
    if (writesLevelTiles(output))
        files += TwXmlVrObject::levelTileFiles(project, qobject_cast<const RtvConfigObjectOutputPlayer*>(output));
    const auto* flash = qobject_cast<const RtvConfigObjectOutputFlash*>(output);
    if (flash && flash->version() == 8) {
        // The same copy for every Flash 8 output of that controller.
        const QString source = flashControllerSource(flash);
        if (!source.isEmpty())
            files.append(TwOutputFiles::oneFile(Kind::File, flashControllerTarget(project, flash),
                                                QStringLiteral("Flash controller ") + source));
    }
    return files;
}

// The n-th name (from 1) the project window tries for the page of a new output: the name itself,
// then its base name (up to the first ".") with "_n" and its suffix (after the last ".").
QString numberedPage(const QString& first, int n)
{
    if (n == 1)
        return first;
    const int slash = first.lastIndexOf(QLatin1Char('/'));
    const QString folder = first.left(slash + 1);
    const QString name = first.mid(slash + 1);
    if (!name.contains(QLatin1Char('.')))
        return first + QStringLiteral("_%1").arg(n);
    return folder + name.section(QLatin1Char('.'), 0, 0) + QStringLiteral("_%1.").arg(n)
        + name.section(QLatin1Char('.'), -1);
}

// An output by its place in the project's list (as the window shows them) and its file.
QString outputName(const TwObjectProject* project, const RtvConfigObjectOutputItem* output)
{
    const QList<RtvConfigObjectOutputItem*>& all = project->configuration()->output->items;
    const int place = int(std::find(all.cbegin(), all.cend(), output) - all.cbegin()) + 1;
    return TwOutputExport::tr("output %1 (\"%2\")")
        .arg(place)
        .arg(QDir::toNativeSeparators(pathOf(project, output->filename())));
}

// Files of one output where the file system puts them (resolvePath, as the writers resolve their
// names): the folder their names begin with (the whole name of a single file) resolved, the rest as
// written. Or, for a numbered family, the files where a symbolic link among its existing names
// leads (linkedFiles).
struct Writer {
    const RtvConfigObjectOutputItem* output = nullptr;
    TwOutputFiles files;
    QString named;   // the folder or file the names begin with, as the output names it
    QString placed;  // where the file system puts it
    TwFileNames names;
    QString scheme;
    bool numbered = false;
    // Why nothing can be written through named (a loop of links, more than the system follows);
    // such names are compared with nothing.
    QString refusal;
    // Of the files where a link leads: the place of the family's own Writer in the list; -1 for
    // the family itself.
    int family = -1;
    // The family's folder as the output names it, and the scheme of its names below that folder:
    // a file of the family and the file a link of it leads to have one name below it.
    QString familyFolder;
    QString tailScheme;

    bool linked() const { return family >= 0; }
    // The place of the family in the list, for this Writer at place self.
    int familyAt(size_t self) const { return linked() ? family : int(self); }
    // A file of the names, as the output names it.
    QString namedFile(const QString& file) const
    {
        return numbered ? named + file.mid(placed.size()) : linked() ? named : files.path;
    }
    // A file of the names by its name below the family's folder.
    QString nameInFamily(const QString& file) const { return namedFile(file).mid(familyFolder.size()); }
    // The name a message gives: a family's folder, a link among its names, a single file.
    QString shownName() const { return numbered || linked() ? named : files.path; }
};

bool hasNumber(const TwFileNames& names)
{
    return std::any_of(names.cbegin(), names.cend(), [](const TwFileNamePart& part) { return part.digits > 0; });
}

void appendText(TwFileNames* names, const QString& text)
{
    if (!names->isEmpty() && names->last().digits <= 0)
        names->last().text += text;
    else
        names->append(TwFileNamePart(text));
}

Writer placedFiles(const RtvConfigObjectOutputItem* output, const TwOutputFiles& files)
{
    Writer writer;
    writer.output = output;
    writer.files = files;
    const QString lead = OutputFileNames::leadingText(files.names);
    int rest = 0;
    while (rest < files.names.size() && files.names.at(rest).digits <= 0)
        ++rest;
    writer.numbered = rest < files.names.size();
    if (!writer.numbered) {
        writer.named = files.path;
        const TwResolvedPath file = resolvePath(lead);
        writer.placed = file.file;
        writer.refusal = file.refusal();
        writer.names = {TwFileNamePart(writer.placed)};
    } else {
        const int slash = lead.lastIndexOf(QLatin1Char('/'));
        writer.named = lead.left(std::max(slash, 0));
        writer.placed = writer.named;
        if (slash > 0) {
            const TwResolvedPath folder = resolvePath(writer.named);
            writer.placed = folder.file;
            writer.refusal = folder.refusal();
        }
        writer.names = {TwFileNamePart(writer.placed + lead.mid(std::max(slash, 0)))};
        writer.names += files.names.mid(rest);
    }
    writer.scheme = OutputFileNames::scheme(writer.names);
    writer.familyFolder = writer.named;
    writer.tailScheme = writer.numbered ? writer.scheme.mid(writer.placed.size()) : QString();
    return writer;
}

// The names of a numbered family below its folder, one list of names per folder level.
QVector<TwFileNames> levelsOf(const Writer& family)
{
    QVector<TwFileNames> levels(1);
    for (int i = 0; i < family.names.size(); ++i) {
        const TwFileNamePart& part = family.names.at(i);
        if (part.digits > 0) {
            levels.last().append(part);
            continue;
        }
        const QString text = i == 0 ? part.text.mid(family.placed.size()) : part.text;
        const QStringList pieces = text.split(QLatin1Char('/'));
        for (int k = 0; k < pieces.size(); ++k) {
            if (k > 0 && !levels.last().isEmpty())
                levels.append(TwFileNames());
            if (!pieces.at(k).isEmpty())
                appendText(&levels.last(), pieces.at(k));
        }
    }
    if (levels.last().isEmpty())
        levels.removeLast();
    return levels;
}

// The files of a numbered family (writers[index]) that lie elsewhere than their names say: every
// symbolic link among the existing files and folders below the family's folder whose name is one
// of the family's names (a file, or a folder on the way, numbered or not), as the file it leads to,
// or, for a folder, the family's names below the folder it leads to (resolvePath, as the writers
// write through such links). Files that are no links lie where their names say; only a folder of
// the family's names is listed, each once.
std::vector<Writer> linkedFiles(const std::vector<Writer>& writers, int index)
{
    const Writer& family = writers.at(size_t(index));
    std::vector<Writer> linked;
    const QVector<TwFileNames> levels = levelsOf(family);
    if (family.placed.isEmpty() || levels.isEmpty())
        return linked;
    // Folders of the names, as the output names them and where they lie, with their level.
    struct Place {
        QString named;
        QString real;
        int level;
    };
    std::vector<Place> places{Place{family.named, family.placed, 0}};
    for (size_t p = 0; p < places.size(); ++p) {
        const Place place = places.at(p);
        const TwFileNames& names = levels.at(place.level);
        const bool last = place.level + 1 == levels.size();
        QStringList entries;
        if (!hasNumber(names)) {
            entries << names.first().text;
        } else {
            // The type comes with the listing: no file is looked at that is no link and no folder.
            QDirIterator it(place.real, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
            while (it.hasNext()) {
                it.next();
                const QFileInfo info = it.fileInfo();
                if ((info.isSymLink() || (!last && info.isDir()))
                    && OutputFileNames::meet(names, {TwFileNamePart(it.fileName())}, nullptr))
                    entries << it.fileName();
            }
            entries.sort();
        }
        for (const QString& entry : qAsConst(entries)) {
            const QString real = place.real + QLatin1Char('/') + entry;
            const QString named = place.named + QLatin1Char('/') + entry;
            const QFileInfo info(real);
            if (info.isSymLink()) {
                Writer link = family;
                link.family = index;
                link.named = named;
                const TwResolvedPath target = resolvePath(real);
                link.placed = target.file;
                link.refusal = target.refusal();
                link.names = {TwFileNamePart(link.placed)};
                for (int level = place.level + 1; level < levels.size(); ++level) {
                    appendText(&link.names, QStringLiteral("/"));
                    for (const TwFileNamePart& part : levels.at(level)) {
                        if (part.digits > 0)
                            link.names.append(part);
                        else
                            appendText(&link.names, part.text);
                    }
                }
                link.numbered = hasNumber(link.names);
                if (!link.numbered && link.refusal.isEmpty()) {
                    // A folder with one name below it is that one file, wherever the links on the
                    // rest of its way lead.
                    const QString rest = link.names.first().text.mid(link.placed.size());
                    const TwResolvedPath file = resolvePath(real + rest);
                    link.named += rest;
                    link.placed = file.file;
                    link.refusal = file.refusal();
                    link.names = {TwFileNamePart(link.placed)};
                }
                link.scheme = OutputFileNames::scheme(link.names);
                linked.push_back(link);
                if (link.numbered && link.refusal.isEmpty() && !last && QFileInfo(link.placed).isDir())
                    places.push_back(Place{named, link.placed, place.level + 1});
            } else if (!last && info.isDir()) {
                places.push_back(Place{named, real, place.level + 1});
            }
        }
    }
    return linked;
}

// Every file of every exported output, output after output in the project's order. The HTML5 skin
// scripts are named as the exports choose their names: each goes around those of the exports
// before it, item's (may be null) first, the others in the order of Create All.
std::vector<Writer> writersOf(const TwObjectProject* project, const RtvConfigObjectOutputItem* item)
{
    const QList<RtvConfigObjectOutputItem*> outputs = exportedOutputs(project);
    QList<const RtvConfigObjectOutputItem*> order;
    for (const RtvConfigObjectOutputItem* output : outputs) {
        if (output == item)
            order.prepend(output);
        else
            order.append(output);
    }
    QHash<const RtvConfigObjectOutputItem*, QString> skinScripts;
    QSet<QString> takenScripts;
    const auto taken = [&](const QString& script) { return takenScripts.contains(resolvedFilePath(script)); };
    for (const RtvConfigObjectOutputItem* output : qAsConst(order)) {
        if (const auto* html5 = qobject_cast<const RtvConfigObjectOutputHtmlCss*>(output)) {
            const QString script = TwHtmlObject::skinScriptPath(project, html5, taken);
            skinScripts.insert(output, script);
            if (!script.isEmpty())
                takenScripts.insert(resolvedFilePath(script));
        }
    }
    std::vector<Writer> writers;
    for (const RtvConfigObjectOutputItem* output : outputs) {
        for (const TwOutputFiles& written : filesOf(project, output, skinScripts.value(output))) {
            writers.push_back(placedFiles(output, written));
            if (writers.back().numbered && writers.back().refusal.isEmpty()) {
                const std::vector<Writer> linked = linkedFiles(writers, int(writers.size() - 1));
                writers.insert(writers.end(), linked.cbegin(), linked.cend());
            }
        }
    }
    return writers;
}

// The first of the project's files (TwObjectProject::readFiles, sorted by where they lie) that the
// writer's names name; end() for none.
QMap<QString, QString>::const_iterator readFileWritten(const QMap<QString, QString>& read, const Writer& writer)
{
    if (!writer.numbered)
        return read.constFind(writer.placed);
    // Only names that begin with the family's text can be one of its names.
    const QString lead = writer.names.first().text;
    for (auto it = read.lowerBound(lead); it != read.constEnd() && it.key().startsWith(lead); ++it) {
        if (OutputFileNames::meet(writer.names, {TwFileNamePart(it.key())}, nullptr))
            return it;
    }
    return read.constEnd();
}

// What a symbolic link on the way from folder to path (which lies in it by its name), or path itself,
// does that the writers that keep files in folder refuse (HtmlTemplateOutput::linkFault); *link is
// then the link.
HtmlTemplateOutput::LinkFault linkFault(const QString& folder, const QString& path, QString* link)
{
    const QString base = QFileInfo(folder).canonicalFilePath();
    const QString prefix = QDir::cleanPath(folder) + QLatin1Char('/');
    if (base.isEmpty() || !path.startsWith(prefix))
        return HtmlTemplateOutput::LinkFault::None;
    return HtmlTemplateOutput::linkFault(base, path.mid(prefix.size()), link);
}

// The checks of the files an export writes, in the export's translation context.
class FileChecks {
    Q_DECLARE_TR_FUNCTIONS(TwOutputExport)
public:
    // The messages naming each file that item writes together with another output, or that any two
    // outputs write together when item is null; files of equal content only where they differ.
    static QStringList sharedFiles(const TwObjectProject* project, const RtvConfigObjectOutputItem* item,
                                   const std::vector<Writer>& writers);
    // The messages naming each file of item (null: of any output) that is one of the project's own
    // files (TwObjectProject::readFiles), whatever its content.
    static QStringList projectFilesWritten(const TwObjectProject* project, const RtvConfigObjectOutputItem* item,
                                           const std::vector<Writer>& writers);
    // The messages naming each file of item that its writer would refuse to write at its turn,
    // after other files of the output, for a symbolic link that leads out of the folder it keeps
    // the file in (TwOutputFiles::confinedTo) or points to nothing.
    static QStringList linksLeadingOut(const TwObjectProject* project, const RtvConfigObjectOutputItem* item,
                                       const std::vector<Writer>& writers);
    // The messages naming each name of item (null: of any output) that no file can be written
    // through: a loop of symbolic links, or more of them than the system follows.
    static QStringList unwritableNames(const TwObjectProject* project, const RtvConfigObjectOutputItem* item,
                                       const std::vector<Writer>& writers);

private:
    // What to do about an output's files of a kind that another file is in the way of.
    static QString ownNameHint(TwOutputFiles::Kind kind);
};

QString FileChecks::ownNameHint(TwOutputFiles::Kind kind)
{
    using Kind = TwOutputFiles::Kind;
    return kind == Kind::ImageFolder ? tr("Give the output an image folder of its own (Image Output Path).")
           : kind == Kind::LevelTiles ? tr("Give the output a tile name of its own.")
           : kind == Kind::Page       ? tr("Give the output a page name of its own.")
                                      : tr("Give the output a file name of its own.");
}

QStringList FileChecks::sharedFiles(const TwObjectProject* project, const RtvConfigObjectOutputItem* item,
                                    const std::vector<Writer>& writers)
{
    using Kind = TwOutputFiles::Kind;
    QStringList messages;
    const auto name = [project](const RtvConfigObjectOutputItem* output) { return outputName(project, output); };
    const auto message = [&](const Writer& first, const Writer& second, const QString& file) {
        const Kind kind = first.files.kind == second.files.kind ? first.files.kind : Kind::File;
        // Pictures and tiles by their folder or tile name when both outputs write them alike; files
        // that meet through a link of one of them by each file.
        const bool alike = !first.linked() && !second.linked()
                           && (kind == Kind::ImageFolder || kind == Kind::Page
                               || (kind == Kind::LevelTiles && first.scheme == second.scheme));
        const QString a = QDir::toNativeSeparators(alike ? first.files.path : first.namedFile(file));
        const QString b = QDir::toNativeSeparators(alike ? second.files.path : second.namedFile(file));
        // A path of its own for each where they meet through a link.
        const bool samePath = a == b;
        if (alike && kind == Kind::ImageFolder)
            return samePath ? tr("Two HTML5 outputs would write different pictures into the image folder \"%1\": %2 "
                                 "and %3. Give one of them an image folder of its own (Image Output Path), or give "
                                 "both the same picture size, format, quality and level tiles.")
                                  .arg(a, name(first.output), name(second.output))
                            : tr("Two HTML5 outputs would write different pictures into one image folder: \"%1\" of "
                                 "%2 and \"%3\" of %4 are the same folder. Give one of them an image folder of its "
                                 "own (Image Output Path), or give both the same picture size, format, quality and "
                                 "level tiles.")
                                  .arg(a, name(first.output), b, name(second.output));
        if (alike && kind == Kind::LevelTiles)
            return samePath ? tr("Two outputs would write different level tiles under the name \"%1\": %2 and %3. "
                                 "Give one of them a tile name of its own, or give both the same levels, tile size, "
                                 "overlap and quality.")
                                  .arg(a, name(first.output), name(second.output))
                            : tr("Two outputs would write different level tiles under one name: \"%1\" of %2 and "
                                 "\"%3\" of %4 name the same files. Give one of them a tile name of its own, or "
                                 "give both the same levels, tile size, overlap and quality.")
                                  .arg(a, name(first.output), b, name(second.output));
        if (alike && kind == Kind::Page)
            return samePath ? tr("Two outputs would write the page \"%1\": %2 and %3. Give one of them a page name "
                                 "of its own.")
                                  .arg(a, name(first.output), name(second.output))
                            : tr("Two outputs would write one page: \"%1\" of %2 and \"%3\" of %4 are the same "
                                 "file. Give one of them a page name of its own.")
                                  .arg(a, name(first.output), b, name(second.output));
        return samePath ? tr("Two outputs would write the file \"%1\": %2 and %3. Give one of them a file name of "
                             "its own.")
                              .arg(a, name(first.output), name(second.output))
                        : tr("Two outputs would write one file: \"%1\" of %2 and \"%3\" of %4 are the same file. "
                             "Give one of them a file name of its own.")
                              .arg(a, name(first.output), b, name(second.output));
    };
    const auto sameContent = [](const Writer& a, const Writer& b) {
        return !a.files.content.isEmpty() && a.files.content == b.files.content;
    };

    // Two names of one output that are one file: the second would replace what the first wrote.
    const auto ownMessage = [&](const Writer& first, const Writer& second, const QString& file) {
        return tr("Two names of %1 are one file: \"%2\" and \"%3\". The export would write one over the other.")
                   .arg(name(first.output), QDir::toNativeSeparators(first.namedFile(file)),
                        QDir::toNativeSeparators(second.namedFile(file)))
               + QLatin1Char(' ') + ownNameHint(first.files.kind);
    };

    // Every file of every output against every file of the outputs before it, whatever their kind,
    // and against the files of its own output under other names. Equal content of names alike is
    // the same bytes, which outputs may share (as those of older projects do); so is a file that a
    // link leads to where the other output writes the same file of the same family. Any other file
    // they meet in is refused, with the first other output (or own name) there. A single file
    // meets only one of the same place or a family of names: a project whose pictures are links
    // has many. Names that no file can be written through are refused on their own.
    std::vector<size_t> families;
    QHash<QString, std::vector<size_t>> singles;
    QSet<QPair<int, int>> reported;
    for (size_t j = 0; j < writers.size(); ++j) {
        const Writer& writer = writers.at(j);
        if (!writer.refusal.isEmpty())
            continue;
        std::vector<size_t> candidates;
        if (writer.numbered) {
            candidates.resize(j);
            for (size_t i = 0; i < j; ++i)
                candidates[i] = i;
        } else {
            const std::vector<size_t> same = singles.value(writer.placed);
            std::merge(families.cbegin(), families.cend(), same.cbegin(), same.cend(), std::back_inserter(candidates));
        }
        (writer.numbered ? families : singles[writer.placed]).push_back(j);
        for (size_t i : candidates) {
            const Writer& known = writers.at(i);
            if (item && item != writer.output && item != known.output)
                continue;
            const bool own = known.output == writer.output;
            const bool linked = known.linked() || writer.linked();
            if (!linked && sameContent(known, writer) && known.scheme == writer.scheme)
                continue;
            QString file;
            if (!OutputFileNames::meet(known.names, writer.names, &file))
                continue;
            // Of one output only two names that the file system makes one file: one name written
            // twice is the writer's own affair.
            if (own && known.namedFile(file) == writer.namedFile(file))
                continue;
            if (linked && sameContent(known, writer) && known.tailScheme == writer.tailScheme
                && known.nameInFamily(file) == writer.nameInFamily(file))
                continue;
            // Cell and hotspot pictures of two outputs may both differ: one message names them;
            // so does one for the links of a family that meet the other's files.
            const QPair<int, int> pair(known.familyAt(i), writer.familyAt(j));
            if (!reported.contains(pair)) {
                reported.insert(pair);
                const QString text = own ? ownMessage(known, writer, file) : message(known, writer, file);
                if (!messages.contains(text))
                    messages << text;
            }
            break;
        }
    }
    return messages;
}

QStringList FileChecks::projectFilesWritten(const TwObjectProject* project, const RtvConfigObjectOutputItem* item,
                                            const std::vector<Writer>& writers)
{
    QStringList messages;
    if (!project || !project->configuration())
        return messages;
    const QMap<QString, QString> read = project->readFiles(skinDirectory);
    // The first of each family: by its names, else through its links in the order of their names.
    QSet<int> named;
    for (size_t k = 0; k < writers.size(); ++k) {
        const Writer& writer = writers.at(k);
        const int family = writer.familyAt(k);
        if ((item && writer.output != item) || !writer.refusal.isEmpty() || named.contains(family))
            continue;
        const auto own = readFileWritten(read, writer);
        if (own == read.constEnd())
            continue;
        named.insert(family);
        const QString file = QDir::toNativeSeparators(own.value());
        const QString written = QDir::toNativeSeparators(writer.namedFile(own.key()));
        // Equal content is no excuse here: the project would read the output's bytes from now on.
        QString text = written == file
                           ? tr("The export would replace the project's own file \"%1\": %2 writes it.")
                                 .arg(file, outputName(project, writer.output))
                           : tr("The export would replace the project's own file \"%1\": \"%2\" of %3 is the same "
                                "file.")
                                 .arg(file, written, outputName(project, writer.output));
        text += QLatin1Char(' ') + ownNameHint(writer.files.kind);
        if (!messages.contains(text))
            messages << text;
    }
    return messages;
}

QStringList FileChecks::linksLeadingOut(const TwObjectProject* project, const RtvConfigObjectOutputItem* item,
                                        const std::vector<Writer>& writers)
{
    using Fault = HtmlTemplateOutput::LinkFault;
    QStringList messages;
    QSet<int> named;
    for (size_t k = 0; k < writers.size(); ++k) {
        const Writer& writer = writers.at(k);
        const int family = writer.familyAt(k);
        const QString folder = writer.files.confinedTo;
        if (writer.output != item || folder.isEmpty() || !writer.refusal.isEmpty() || named.contains(family))
            continue;
        const QString path = writer.shownName();
        QString link;
        const Fault fault = linkFault(folder, path, &link);
        if (fault == Fault::None)
            continue;
        named.insert(family);
        const QString file = QDir::toNativeSeparators(path);
        const QString output = outputName(project, writer.output);
        // Loops and chains too long are refused with every output's names (unwritableNames).
        const QString text =
            fault == Fault::Dangling
                ? tr("The export would write \"%1\" of %2 through the dangling symbolic link \"%3\", which "
                     "points to nothing.")
                      .arg(file, output, QDir::toNativeSeparators(link))
                : tr("The export would write \"%1\" of %2 through a symbolic link that leads out of the output "
                     "folder \"%3\".")
                      .arg(file, output, QDir::toNativeSeparators(QDir::cleanPath(folder)));
        messages << text + QLatin1Char(' ') + ownNameHint(writer.files.kind);
    }
    return messages;
}

QStringList FileChecks::unwritableNames(const TwObjectProject* project, const RtvConfigObjectOutputItem* item,
                                        const std::vector<Writer>& writers)
{
    QStringList messages;
    // The first of each family: a loop of two of its names is one fault.
    QSet<int> named;
    for (size_t k = 0; k < writers.size(); ++k) {
        const Writer& writer = writers.at(k);
        const int family = writer.familyAt(k);
        if ((item && writer.output != item) || writer.refusal.isEmpty() || named.contains(family))
            continue;
        named.insert(family);
        messages << tr("The export cannot write \"%1\" of %2: %3.")
                            .arg(QDir::toNativeSeparators(writer.shownName()), outputName(project, writer.output),
                                 writer.refusal)
                        + QLatin1Char(' ') + ownNameHint(writer.files.kind);
    }
    return messages;
}

// While it lives, the project's pictures that cannot be read whole fail the writers' runs.
class UnreadablePicturesFail {
public:
    explicit UnreadablePicturesFail(TwObjectProject* project)
        : m_project(project)
        , m_was(project->unreadablePictures())
    {
        project->setUnreadablePictures(TwObjectProject::UnreadablePictures::Fail);
    }
    ~UnreadablePicturesFail() { m_project->setUnreadablePictures(m_was); }
    UnreadablePicturesFail(const UnreadablePicturesFail&) = delete;
    UnreadablePicturesFail& operator=(const UnreadablePicturesFail&) = delete;

private:
    TwObjectProject* m_project;
    TwObjectProject::UnreadablePictures m_was;
};

// The exporter under way for each project (createOutput, hold). Guarded for exports of other
// projects on other threads; one project's exports all run on its thread.
std::mutex runningMutex;
QHash<const TwObjectProject*, const TwOutputExport*>& runningExports()
{
    static QHash<const TwObjectProject*, const TwOutputExport*> running;
    return running;
}

} // namespace

TwOutputExport::TwOutputExport(TwObjectProject* project) : m_project(project) {}

TwOutputExport::~TwOutputExport()
{
    release();
}

bool TwOutputExport::isRunning(const TwObjectProject* project)
{
    const std::lock_guard<std::mutex> lock(runningMutex);
    return project && runningExports().contains(project);
}

bool TwOutputExport::claim()
{
    const std::lock_guard<std::mutex> lock(runningMutex);
    QHash<const TwObjectProject*, const TwOutputExport*>& running = runningExports();
    const auto it = running.constFind(m_project);
    if (it != running.constEnd())
        return it.value() == this;
    running.insert(m_project, this);
    return true;
}

void TwOutputExport::release()
{
    const std::lock_guard<std::mutex> lock(runningMutex);
    QHash<const TwObjectProject*, const TwOutputExport*>& running = runningExports();
    const auto it = running.find(m_project);
    if (it != running.end() && it.value() == this)
        running.erase(it);
}

bool TwOutputExport::hold()
{
    if (!m_project || !claim())
        return false;
    m_held = true;
    return true;
}

void TwOutputExport::fail(const QString& message, TwProgress* progress)
{
    m_errorString = message;
    qCWarning(lcExport).noquote() << message;
    if (progress)
        progress->error(message);
}

void TwOutputExport::assignPages()
{
    const QList<RtvConfigObjectOutputItem*> outputs = exportedOutputs(m_project);
    // Stored names stay as they are: the unnamed pages go around them and every output's file.
    // Compared where the files go, so that a name reaching another output's file through a link is
    // taken too.
    QSet<QString> taken;
    for (const RtvConfigObjectOutputItem* item : outputs) {
        taken.insert(fileOf(m_project, item->filename()));
        if (writesPage(item) && pageNamed(item))
            taken.insert(fileOf(m_project, item->html->filename()));
    }
    for (RtvConfigObjectOutputItem* item : outputs) {
        if (!writesPage(item) || pageNamed(item))
            continue;
        const QString first = item->html->filename();
        QString page = first;
        for (int n = 2; taken.contains(fileOf(m_project, page)); ++n)
            page = numberedPage(first, n);
        taken.insert(fileOf(m_project, page));
        // The first keeps its implied default, so a project with one page stays as it was.
        if (page != first)
            item->html->setFilename(page);
    }
}

int TwOutputExport::ownFiles(const RtvConfigObjectOutputItem* item, TwProgress* progress)
{
    assignPages();
    const std::vector<Writer> writers = writersOf(m_project, item);
    const QStringList own = FileChecks::projectFilesWritten(m_project, item, writers);
    const QStringList shared = FileChecks::sharedFiles(m_project, item, writers);
    const QStringList unwritable = FileChecks::unwritableNames(m_project, item, writers);
    // Asked of one output only: the writer would fail it after files of it were written, but
    // Create All goes on with the next output as before.
    const QStringList out = item && own.isEmpty() && shared.isEmpty() && unwritable.isEmpty()
                                ? FileChecks::linksLeadingOut(m_project, item, writers)
                                : QStringList();
    const QStringList all = own + shared + unwritable + out;
    for (const QString& message : all)
        fail(message, progress);
    m_errorString = all.join(QLatin1Char('\n'));
    m_refusal = !own.isEmpty()          ? ProjectFile
                : !shared.isEmpty()     ? SharedFile
                : !unwritable.isEmpty() ? UnwritableName
                : !out.isEmpty()        ? OutsideFolder
                                        : 0;
    return m_refusal;
}

bool TwOutputExport::checkPictures(TwProgress* progress)
{
    m_errorString.clear();
    m_refusal = 0;
    if (!m_project)
        return true;
    QStringList messages;
    if (!m_project->movieError().isEmpty()) {
        messages << m_project->movieError();
    } else {
        int missing = 0;
        int named = 0;
        const QVector<TwObjectImagePtr>& cells = m_project->images();
        for (const TwObjectImagePtr& cell : cells) {
            if (cell && !cell->isEmpty())
                ++named;
            // The source looks at the file as it is now: a name without a file is no picture.
            const TwPictureSource source = cell ? cell->pictureSource() : TwPictureSource();
            if (source.isEmpty()) {
                ++missing;
                continue;
            }
            // A frame of the input movie is in memory already; only files can have changed.
            if (source.file.isEmpty() || TwPictureProbe::check(source.file) == TwPictureProbe::Result::Picture)
                continue;
            // Gone between the look and the read: missing rather than unreadable.
            if (!QFileInfo(source.file).isFile())
                ++missing;
            else
                messages << tr("The picture '%1' cannot be read.")
                                .arg(QDir::toNativeSeparators(QDir::cleanPath(source.file)));
        }
        if (missing > 0) {
            const QString project = QDir::toNativeSeparators(QDir::cleanPath(m_project->projectFile()));
            // Cells that name pictures whose files are all gone are counted, not "no pictures".
            messages.prepend(missing == cells.size() && named == 0
                                 ? tr("The project '%1' names no pictures.").arg(project)
                                 : tr("%n of the %1 cells of the project '%2' have no picture.", nullptr, missing)
                                       .arg(cells.size())
                                       .arg(project));
        }
    }
    for (const QString& message : qAsConst(messages))
        fail(message, progress);
    m_errorString = messages.join(QLatin1Char('\n'));
    m_refusal = messages.isEmpty() ? 0 : MissingPictures;
    return messages.isEmpty();
}

bool TwOutputExport::checkFiles(TwProgress* progress)
{
    m_errorString.clear();
    if (ownFiles(nullptr, progress) != 0)
        return false;
    // Without an output nothing would be written, so nothing is refused.
    return exportedOutputs(m_project).isEmpty() || checkPictures(progress);
}

int TwOutputExport::createOutput(RtvConfigObjectOutputItem* item, TwProgress* progress)
{
    m_errorString.clear();
    m_refusal = 0;
    if (!m_project || !m_project->configuration()) {
        m_errorString = tr("There is no project to export.");
        return UnknownOutput;
    }
    // Another export of the project below this one on the stack (this one runs in the events it
    // processes) would find the cells' encoded pictures made again, or gone, when it goes on.
    if (m_creating || !claim()) {
        m_refusal = ExportRunning;
        fail(tr("Another export of the project '%1' is under way; this export was not started. Try again once "
                "that export has ended.")
                 .arg(QDir::toNativeSeparators(QDir::cleanPath(m_project->projectFile()))),
             progress);
        return ExportRunning;
    }
    m_creating = true;
    const auto done = qScopeGuard([this] {
        m_creating = false;
        if (!m_held)
            release();
    });
    // Refused before the writer starts: it would replace the project's or another output's file,
    // or write empty frames.
    if (const int refused = ownFiles(item, progress))
        return refused;
    if (!checkPictures(progress))
        return MissingPictures;
    // A header that reads promises nothing about the data after it: the writer's own read decides.
    const UnreadablePicturesFail wholePictures(m_project);
    // QuickTime VR and Flash items are players too: the most derived kinds are asked first.
    if (auto* qtvr = qobject_cast<RtvConfigObjectOutputQtvr*>(item))
        return exportQuickTime(qtvr, progress);
    if (auto* flash = qobject_cast<RtvConfigObjectOutputFlash*>(item))
        return exportFlash(flash, progress);
    if (auto* html5 = qobject_cast<RtvConfigObjectOutputHtmlCss*>(item))
        return exportHtml5(html5, progress);
    m_errorString = tr("The output is of no kind that can be exported.");
    return UnknownOutput;
}

int TwOutputExport::exportQuickTime(RtvConfigObjectOutputQtvr* item, TwProgress* progress)
{
    m_errorString.clear();
    if (progress) {
        progress->setText(tr("QuickTime export"));
        progress->start();
    }
    QString error;
    int result = exportQuickTimeVr(m_project, item, progress, &error);
    switch (result) {
    case 0:
        break;
    case QuickTimeVrExport::Refused:
        // The writer has said why through progress.
        m_errorString = tr("The QuickTime VR movie cannot be made from this project.");
        break;
    case QuickTimeVrExport::Cancelled:
        m_errorString = tr("The export was cancelled; the movie was not written.");
        break;
    default: {
        const QString movie = QDir::toNativeSeparators(m_project->absoluteFilePath(item->filename(), true));
        fail(error.isEmpty() ? tr("The QuickTime VR movie \"%1\" cannot be written.").arg(movie)
                             : tr("The QuickTime VR movie \"%1\" cannot be written: %2").arg(movie, error),
             progress);
        break;
    }
    }
    if (result == 0) {
        if (progress)
            progress->setText(tr("HTML file"));
        // The QuickTime VR page gets no values from its writer.
        QVariantMap formValues;
        result = generateTemplateOutput(item, QStringLiteral("qtvr"), formValues, progress);
    }
    if (progress)
        progress->finish();
    return result;
}

int TwOutputExport::exportFlash(RtvConfigObjectOutputFlash* item, TwProgress* progress)
{
    m_errorString.clear();
    if (progress) {
        progress->setText(tr("Flash export"));
        progress->start();
    }
    // The Flash 8 page gets no values from its writer; the 9/10 writer fills them.
    QVariantMap formValues;
    QString error;
    int result = 0;
    if (item->version() == 8) {
        result = exportFlash8(m_project, item, progress, &error);
        // The controller goes beside the movie whatever the writer answered.
        copyFlashController(item);
    } else {
        result = exportFlashAS3(m_project, item, progress, &formValues, &error);
    }
    // The writers have reported their failure through progress already.
    if (result != 0)
        m_errorString = error;
    if (result == 0) {
        if (progress)
            progress->setText(tr("HTML file"));
        result = generateTemplateOutput(item, QStringLiteral("flash"), formValues, progress);
    }
    if (progress)
        progress->finish();
    return result;
}

void TwOutputExport::copyFlashController(RtvConfigObjectOutputFlash* item)
{
    const QString name = item->controllerFile();
    if (name.isEmpty())
        return;
    const QString source = flashControllerSource(item);
    if (source.isEmpty()) {
        qCWarning(lcExport).noquote() << "the Flash controller" << name << "is not a file of the controller folder"
                                      << flashControllerDirectory().absolutePath() << "and is not copied";
        return;
    }
    const QString target = flashControllerTarget(m_project, item);
    const QString folder = QFileInfo(target).absolutePath();
    // A controller the user put there (perhaps changed) stays.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return;
    // Through the saver like every file of an output: its writes are checked, and it puts the copy
    // where the export's check of the names found it.
    QFile in(source);
    QString problem;
    if (!QDir().mkpath(folder)) {
        problem = QStringLiteral("its folder cannot be made");
    } else if (!in.open(QIODevice::ReadOnly)) {
        problem = in.errorString();
    } else {
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            problem = in.errorString();
        else
            CheckedSaveFile::writeFile(target, bytes, &problem);
    }
    if (!problem.isEmpty())
        qCWarning(lcExport).noquote() << "the Flash controller" << source << "could not be copied to" << target << ":"
                                      << problem;
}

int TwOutputExport::exportHtml5(RtvConfigObjectOutputHtmlCss* item, TwProgress* progress)
{
    m_errorString.clear();
    if (progress) {
        progress->setText(tr("HTML5 export"));
        progress->start();
        const qint64 cells = qint64(m_project->columns()) * m_project->rows() * m_project->states();
        progress->setMaximum(int(qMin<qint64>(cells + 10, std::numeric_limits<int>::max())));
    }
    QVariantMap formValues;
    int result = 0;
    {
        TwHtmlObject writer(m_project, item, &formValues);
        result = writer.createOutput(progress);
        item->writtenFiles = writer.writtenFiles;
        // The writer has reported its failure through progress already.
        if (result != 0)
            m_errorString = writer.errorString();
    }
    if (result == 0) {
        if (progress)
            progress->setText(tr("HTML file"));
        result = generateTemplateOutput(item, QStringLiteral("html5"), formValues, progress);
    }
    if (progress)
        progress->finish();
    return result;
}

int TwOutputExport::generateTemplateOutput(RtvConfigObjectOutputItem* item, const QString& kind,
                                           QVariantMap& formValues, TwProgress* progress)
{
    RtvConfigObjectOutputHtml* page = item->html;
    if (!page || !page->enabled())
        return 0;
    const QVariantMap stored = page->values();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        formValues.insert(it.key(), it.value());

    HtmlTemplateJob job;
    job.kind = kind;
    job.templateName = page->htmlTemplate();
    job.formValues = formValues;
    job.project = m_project;
    job.config = m_project->scriptConfiguration();
    job.outputItem = item;
    job.outputFile = m_project->absoluteFilePath(page->filename(), true);
    // What the writer wrote may go into a package; the skin script (beside the page, named by
    // the writer) is not on its list.
    job.outputFiles = item->writtenFiles;
    const QString skinName = formValues.value(QStringLiteral("_tw_skin_script")).toString();
    const QString skinScript = QFileInfo(job.outputFile).absoluteDir().filePath(skinName);
    if (kind == QLatin1String("html5") && !skinName.isEmpty() && QFileInfo(skinScript).isFile())
        job.outputFiles.append(skinScript);
    QString error;
    const int result = HtmlTemplateOutput::run(job, progress, &error);
    if (result == HtmlTemplateOutput::Cancelled)
        fail(tr("The export was cancelled; the page was not written."), progress);
    else if (result != HtmlTemplateOutput::Ok)
        fail(error, progress);
    return result;
}
