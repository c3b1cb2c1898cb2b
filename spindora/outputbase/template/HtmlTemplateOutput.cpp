/*
 * Runs an output template and puts its result on disk, either as loose files beside the page or as
 * one zip package. run finds and loads the template, executes its script and hands the collected
 * document to write. write first turns each record into a checked PlannedFile, with names confined
 * by destinationFile, sourceFile or the package's entry name check, and only then copies or packs
 * the content. The page or the package itself comes last. Errors travel as text through an
 * optional error pointer, and each level adds its own context to the message.
 */
#include "spindora/outputbase/template/HtmlTemplateOutput.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/TwException.h"
#include "spindora/core/TwFileUtils.h"
#include "spindora/core/TwProgress.h"
#include "spindora/core/ZipArchive.h"
#include "spindora/outputbase/OutputLogging.h"
#include "spindora/outputbase/template/HtmlTemplate.h"
#include "spindora/outputbase/template/HtmlTemplateDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace {

// Gives the free functions here a tr() whose texts are looked up in the translation context of
// HtmlTemplate.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(HtmlTemplate)
};

// Returns an empty string, the failure value of the path functions here, so they can report and
// return in one statement. error may be null.
QString fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return QString();
}

// name as a clean relative path ("/" separators, no "." parts); empty with error set for an empty
// name, an absolute one (also a drive letter) or one with a ".." part.
QString relativePath(const QString& name, QString* error)
{
    QString path = name;
    // Backslashes are converted before the checks, so "..\x" and "\x" are caught on every
    // platform.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (path.isEmpty())
        return fail(error, Texts::tr("An empty file name."));
    if (path.startsWith(QLatin1Char('/')) || drive.match(path).hasMatch())
        return fail(error, Texts::tr("%1 is an absolute path.").arg(name));
    QStringList parts;
    // "a/./b//c" becomes "a/b/c". A ".." part is refused even where the path would stay inside, as
    // in "a/../b".
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return fail(error, Texts::tr("%1 leads out of its folder.").arg(name));
        if (part != QLatin1String("."))
            parts << part;
    }
    if (parts.isEmpty())
        return fail(error, Texts::tr("%1 names no file.").arg(name));
    return parts.join(QLatin1Char('/'));
}

// Compares text only, so both paths must already be free of links and "..". The added slash keeps
// "/out" from matching "/output/a"; a root folder such as "/" already ends in one.
bool isInside(const QString& folder, const QString& path)
{
    return !folder.isEmpty() && !path.isEmpty()
           && (path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')));
}

bool readWhole(const QString& fileName, QByteArray* bytes, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, Texts::tr("%1 cannot be read: %2").arg(fileName, file.errorString()));
        return false;
    }
    *bytes = file.readAll();
    // readAll returns what it got even when reading breaks off, so only error() tells a short read
    // from a complete one.
    if (file.error() != QFileDevice::NoError) {
        fail(error, Texts::tr("%1 cannot be read: %2").arg(fileName, file.errorString()));
        return false;
    }
    return true;
}

bool writeWhole(const QString& fileName, const QByteArray& bytes, QString* error)
{
    CheckedSaveFile file(fileName);
    if (!file.open() || !file.write(bytes) || !file.commit()) {
        fail(error, Texts::tr("%1 cannot be written: %2").arg(fileName, file.reason()));
        return false;
    }
    return true;
}

// One file of the output, checked.
struct PlannedFile {
    QString target;  // the path in the output folder, or the entry name in the package
    QString source;  // the file to take over; empty for generated content
    QByteArray data;
};

} // namespace

namespace HtmlTemplateOutput {

// Stricter than sourceFile: "sub/page.twt" is refused here although it may lie inside the folder.
// The rest, existence and links included, is left to sourceFile.
QString templateFile(const QString& folder, const QString& name, QString* error)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return fail(error, Texts::tr("The template name %1 is not a file name in the template folder.").arg(name));
    return sourceFile(folder, name, error);
}

QString sourceFile(const QString& templateFolder, const QString& src, QString* error)
{
    const QString relative = relativePath(src, error);
    if (relative.isEmpty())
        return QString();
    // Both sides of the comparison are canonical. Otherwise a template folder that is itself
    // reached through a link would seem not to contain its own files.
    const QString base = QFileInfo(templateFolder).canonicalFilePath();
    const QFileInfo info(templateFolder + QLatin1Char('/') + relative);
    if (!info.exists() || base.isEmpty())
        return fail(error, Texts::tr("%1 does not exist in the template folder %2.").arg(src, templateFolder));
    const QString canonical = info.canonicalFilePath();
    if (!isInside(base, canonical))
        return fail(error, Texts::tr("%1 leads out of the template folder.").arg(src));
    if (!info.isFile())
        return fail(error, Texts::tr("%1 is not a file.").arg(src));
    // The resolved path is returned, so the caller reads the file that was checked and not the
    // link that led to it.
    return canonical;
}

// The target may not exist yet, and canonicalFilePath is empty for a missing file, so the check of
// sourceFile cannot serve here; linkFault walks the parts that exist instead. The folder itself
// must exist before the call.
QString destinationFile(const QString& outputFolder, const QString& dst, QString* error)
{
    const QString relative = relativePath(dst, error);
    if (relative.isEmpty())
        return QString();
    const QString base = QFileInfo(outputFolder).canonicalFilePath();
    if (base.isEmpty())
        return fail(error, Texts::tr("The output folder %1 does not exist.").arg(outputFolder));
    const QString path = base + QLatin1Char('/') + relative;
    QString link;
    switch (linkFault(base, relative, &link)) {
    case LinkFault::None:
        break;
    case LinkFault::LeadsOut:
        return fail(error, Texts::tr("%1 leads out of the output folder.").arg(dst));
    case LinkFault::Dangling:
        return fail(error, Texts::tr("%1 goes through the dangling symbolic link %2, which points to nothing.")
                               .arg(dst, QDir::toNativeSeparators(link)));
    case LinkFault::Loop:
    case LinkFault::TooMany:
        // In the saver's words: the whole path meets the link on the way.
        return fail(error, Texts::tr("%1 cannot be written: %2").arg(dst, resolvePath(path).refusal()));
    }
    if (QFileInfo(path).isDir())
        return fail(error, Texts::tr("%1 is a folder.").arg(dst));
    return path;
}

// Expects a canonical base and a relative path without ".." parts. For "a/b.js" it looks at base/a
// and then base/a/b.js. link may also be filled when the result is None, by a link that stays
// inside, so it has a meaning only together with a fault.
LinkFault linkFault(const QString& base, const QString& relative, QString* link)
{
    // Every part that exists already is looked at: a link on the way (or the file itself) must
    // lead to a place inside the folder.
    QString path = base;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        // Asked before exists(), which follows links and is false for a dangling one: in the other
        // order such a link would pass as a part that is merely missing.
        if (info.isSymLink()) {
            const TwResolvedPath target = resolvePath(path);
            if (link)
                *link = target.linkPath.isEmpty() ? path : target.linkPath;
            switch (target.link) {
            case TwResolvedPath::Link::Dangling:
                return LinkFault::Dangling;
            case TwResolvedPath::Link::Loop:
                return LinkFault::Loop;
            case TwResolvedPath::Link::TooMany:
                return LinkFault::TooMany;
            case TwResolvedPath::Link::None:
                break;
            }
            // The link resolves, but to a place outside base. The part itself is reported then,
            // since that is the name the user finds in the output folder.
            if (!isInside(base, target.file)) {
                if (link)
                    *link = path;
                return LinkFault::LeadsOut;
            }
        } else if (!info.exists()) {
            // Below a missing part nothing can exist, so there are no further links to look at.
            break;
        }
    }
    return LinkFault::None;
}

// Returns Ok, Failed or Cancelled; error is set for Failed only. The document is only read, and
// progress may be null.
int write(const HtmlTemplateDocument& document, const QString& templateFolder, TwProgress* progress, QString* error,
          const QStringList& outputFiles)
{
    const QString outputFile = document.outputFile();
    if (outputFile.isEmpty()) {
        fail(error, Texts::tr("The output has no file name."));
        return Failed;
    }
    const QString outputFolder = QFileInfo(outputFile).absolutePath();
    const bool zip = document.zipOutput();
    // The folder has to be there before the records are checked, because destinationFile needs its
    // canonical path. A package needs no such check, as its targets are entry names.
    if (!zip && !QDir().mkpath(outputFolder)) {
        fail(error, Texts::tr("The output folder %1 cannot be created.").arg(outputFolder));
        return Failed;
    }

    // Everything is checked before anything is written. A name listed twice goes once, the first
    // time (package readers find the first entry of a name).
    QString documentName;
    if (zip && !document.documentName().isEmpty()) {
        documentName = ZipArchive::safeEntryName(document.documentName());
        if (documentName.isEmpty()) {
            fail(error, Texts::tr("%1 leads out of the package.").arg(document.documentName()));
            return Failed;
        }
    }
    // The writer's files, after symbolic links, that a record may name by their absolute path.
    QSet<QString> writerFiles;
    for (const QString& file : outputFiles) {
        // A file that does not exist gives an empty path and is skipped, so the writer must have
        // produced its files before this call for a record to name them.
        const QString canonical = QFileInfo(file).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical).isFile())
            writerFiles.insert(canonical);
    }
    QVector<PlannedFile> planned;
    QSet<QString> targets;
    // The page's entry name is taken before the loop, so a record with the same name is dropped
    // and the page stays.
    if (!documentName.isEmpty())
        targets.insert(documentName);
    for (const HtmlTemplateFile& file : document.files()) {
        // A refused record names the template line that added it.
        const auto refuse = [&file, error](const QString& reason) {
            fail(error, file.line > 0 ? Texts::tr("Line %1: %2").arg(file.line).arg(reason) : reason);
            return Failed;
        };
        QString reason;
        PlannedFile plan;
        if (zip) {
            plan.target = ZipArchive::safeEntryName(file.dst);
            if (plan.target.isEmpty() || plan.target.endsWith(QLatin1Char('/')))
                return refuse(Texts::tr("%1 leads out of the package.").arg(file.dst));
        } else {
            plan.target = destinationFile(outputFolder, file.dst, &reason);
            if (plan.target.isEmpty())
                return refuse(reason);
        }
        // Only absolute names can match a writer's file. This has to come before sourceFile, which
        // refuses absolute paths.
        const QString writerFile =
            QDir::isAbsolutePath(file.src) ? QFileInfo(file.src).canonicalFilePath() : QString();
        if (!writerFile.isEmpty() && writerFiles.contains(writerFile)) {
            plan.source = writerFile;
        } else if (!file.src.isEmpty()) {
            plan.source = sourceFile(templateFolder, file.src, &reason);
            if (plan.source.isEmpty())
                return refuse(reason);
        } else {
            plan.data = file.data;
        }
        // Compared after the name was cleaned: in folder mode "a.js" and "./a.js" give the same
        // path and count as one. A repeated record has passed the checks above by now, so a bad
        // source in it still ends the run.
        if (targets.contains(plan.target)) {
            qCDebug(lcOutput, "The template lists %s more than once; the first is kept", qPrintable(file.dst));
            continue;
        }
        targets.insert(plan.target);
        planned.append(plan);
    }

    if (progress) {
        progress->setText(Texts::tr("Adding output files"));
        // One step per file and one for the page or package at the end: 3 files make 4 steps.
        progress->setMaximum(planned.size() + 1);
        progress->start();
    }
    const auto cancelled = [progress] { return progress && progress->isCancelled(); };
    ZipArchive archive;
    // Without a document name the package holds only the recorded files, and the page text is left
    // out.
    if (zip && !documentName.isEmpty())
        archive.addFile(document.text().toUtf8(), documentName);
    for (const PlannedFile& plan : qAsConst(planned)) {
        // Asked between files. In package mode nothing is on disk at this point, so cancelling
        // leaves an existing package as it was; in folder mode the files written so far remain.
        if (cancelled())
            return Cancelled;
        if (zip) {
            QByteArray bytes = plan.data;
            // bytes starts as the generated content and is replaced when the record has a source.
            if (!plan.source.isEmpty() && !readWhole(plan.source, &bytes, error))
                return Failed;
            if (archive.addFile(bytes, plan.target) != ZipArchive::Ok) {
                fail(error, Texts::tr("%1 cannot be added to the package.").arg(plan.target));
                return Failed;
            }
        } else {
            // A record such as "js/lib/a.js" may name subfolders that do not exist yet.
            if (!QDir().mkpath(QFileInfo(plan.target).absolutePath())) {
                fail(error, Texts::tr("The folder of %1 cannot be created.").arg(plan.target));
                return Failed;
            }
            // Only files with a source are spared when the target exists; generated content in the
            // other branch replaces it on every run.
            if (!plan.source.isEmpty()) {
                // A file taken over from the template folder does not replace one that is there:
                // the user may have changed it.
                if (!QFileInfo::exists(plan.target)) {
                    QByteArray bytes;
                    if (!readWhole(plan.source, &bytes, error) || !writeWhole(plan.target, bytes, error))
                        return Failed;
                }
            } else if (!writeWhole(plan.target, plan.data, error)) {
                return Failed;
            }
        }
        if (progress)
            progress->increment();
    }
    // The last chance to cancel: from here on the page or package is written without another
    // check.
    if (cancelled())
        return Cancelled;

    // Written after all other files, so a failure among them leaves the previous page or package
    // in place.
    if (zip) {
        if (progress)
            progress->setText(Texts::tr("Writing output"));
        if (archive.writeFile(outputFile) != ZipArchive::Ok) {
            fail(error, Texts::tr("The package %1 cannot be written: %2").arg(outputFile, archive.errorString()));
            return Failed;
        }
    } else if (!writeWhole(outputFile, document.text().toUtf8(), error)) {
        return Failed;
    }
    if (progress) {
        progress->increment();
        progress->finish();
    }
    return Ok;
}

// Template lookup, loading, script and writing follow each other, and the first failure ends the
// run with a message that names the template. A cancelled write returns Cancelled without a
// message.
int run(const HtmlTemplateJob& job, TwProgress* progress, QString* error)
{
    // The same folder later serves write as the place for the files the script adds, so a template
    // and its companions belong together.
    const QString folder =
        job.templateFolder.isEmpty() ? htmlTemplateDir(job.kind).absolutePath() : job.templateFolder;
    QString reason;
    const QString file = templateFile(folder, job.templateName, &reason);
    if (file.isEmpty()) {
        const QString message = Texts::tr("The output template %1 cannot be used: %2").arg(job.templateName, reason);
        qCWarning(lcOutput, "%s", qPrintable(message));
        fail(error, message);
        return Failed;
    }
    HtmlTemplate outputTemplate;
    // Has to be set before runDocument, which runs the script under this limit.
    outputTemplate.timeoutMs = job.timeoutMs;
    if (outputTemplate.load(file) != 0) {
        fail(error, Texts::tr("The output template %1 cannot be read.").arg(job.templateName));
        return Failed;
    }
    // runDocument hands over ownership, and the document must live until write has read its text
    // and records.
    std::unique_ptr<HtmlTemplateDocument> document;
    try {
        document.reset(outputTemplate.runDocument(job.formValues, job.project, job.config, job.outputItem,
                                                  job.outputFile));
    } catch (const TwException& exception) {
        // The line comes from the template object, which keeps it after the throw; the exception's
        // message carries the script line's text.
        fail(error, Texts::tr("Error in the output template %1, line %2:")
                            .arg(job.templateName)
                            .arg(outputTemplate.errorLine())
                        + QLatin1Char('\n') + exception.message());
        return Failed;
    }
    const int result = write(*document, folder, progress, &reason, job.outputFiles);
    // reason may already begin with the template line of the refused record, and the template name
    // is put in front of it here.
    if (result == Failed) {
        const QString message =
            Texts::tr("The output of the template %1 cannot be written: %2").arg(job.templateName, reason);
        qCWarning(lcOutput, "%s", qPrintable(message));
        fail(error, message);
    }
    return result;
}

} // namespace HtmlTemplateOutput
