/*
 * Exports projects from the command line, entry by entry. For an entry, run decides whether it is
 * a project in itself or a picture source for the project given with -t; batchExport then takes it
 * through loading, picture checks, optional dialogs and the writers. The checks come before the
 * first output, so a missing or unreadable picture stops the export early. The dialogs and the
 * page reporter live in static objects and have to be set before run to take effect. Failures
 * travel as text through progress and as a result code, which run turns into the exit status.
 */
#include "spindora/app/BatchExport.h"

#include "spindora/app/AppLogging.h"
#include "spindora/app/CommandLine.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectOutputItem.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QDir>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QSettings>

#include <memory>

namespace {

// Built on the first call, so setDialogs can fill it at whatever point of the start-up; until then
// its hooks are empty.
BatchDialogs& dialogs()
{
    static BatchDialogs instance;
    return instance;
}

// Answers true to go on. A missing dialog is logged at info level, which the category shows by
// default, so a skipped question leaves a trace.
bool ask(const std::function<bool(TwObjectProject*, const QString&)>& dialog, TwObjectProject* project,
         const QString& title)
{
    if (!dialog) {
        qCInfo(lcApp) << "No dialog to ask:" << title;
        return true;
    }
    return dialog(project, title);
}

// Shared by setPageReporter and batchExport; while it is empty, pages are not announced.
std::function<void(const QString&)>& pageReporter()
{
    static std::function<void(const QString&)> instance;
    return instance;
}

// Without a progress object the message is dropped, and the result code alone tells of the
// failure.
void reportError(TwProgress* progress, const QString& message)
{
    if (progress)
        progress->error(message);
}

// Restores the cursor however the export ends.
class BusyCursor {
public:
    // An override cursor needs a QGuiApplication. With a plain QCoreApplication nothing is set,
    // and m_set keeps the destructor from restoring a cursor that was not pushed.
    BusyCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
            m_set = true;
        }
    }
    ~BusyCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_set = false;
};

} // namespace

// Replaces all three hooks at once; one left out of value becomes empty.
void BatchExport::setDialogs(const BatchDialogs& value)
{
    dialogs() = value;
}

void BatchExport::setPageReporter(const std::function<void(const QString&)>& reporter)
{
    pageReporter() = reporter;
}

namespace {

// Loads a project file into project; false, with the reason reported, when it cannot be loaded or
// is not a project (another XML document, such as a page, named like one).
bool loadProject(TwObjectProject* project, const QString& fileName, TwProgress* progress)
{
    if (project->load(fileName, nullptr) != 0) {
        reportError(progress, BatchExport::tr("The project '%1' could not be loaded: %2")
                                  .arg(QDir::toNativeSeparators(fileName), project->errorString()));
        return false;
    }
    const QString root = project->document().documentElement().tagName();
    if (root != QLatin1String("rotavueconfig")) {
        reportError(progress, BatchExport::tr("'%1' is not a project file: it holds a document of the kind <%2>.")
                                  .arg(QDir::toNativeSeparators(fileName), root));
        return false;
    }
    return true;
}

} // namespace

// An empty imageSource exports the project with its own pictures; otherwise it names a folder of
// pictures or another project file. progress may be null. The order matters: pictures are assigned
// before they are checked, and the dialogs run before the project file is saved, so changes
// accepted there can be part of it.
int batchExport(const QString& projectFile, TwProgress* progress, const QString& imageSource, int flags,
                TwProgress* subProgress)
{
    // Owned here, so every early return frees it; the exporter below is declared later and is
    // therefore gone before its project.
    auto project = std::make_unique<TwObjectProject>();
    if (!loadProject(project.get(), projectFile, progress))
        return BatchExport::Failed;
    if (!imageSource.isEmpty()) {
        const QStringList suffixes = readableImageSuffixes();
        const QFileInfo source(imageSource);
        if (source.isDir()) {
            const QDir folder(source.absoluteFilePath());
            // Moves the project into the picture folder: /pics/shoe gives /pics/shoe/shoe.rtvr, so
            // CreateProjectFile writes there and not over the project used as the template.
            project->setProjectFile(folder.absoluteFilePath(folder.dirName() + QStringLiteral(".rtvr")));
            QStringList files;
            // Name order decides which picture goes into which cell, and it compares text:
            // img10.jpg comes before img2.jpg, so numbers need leading zeros.
            const QFileInfoList found = folder.entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo& file : found) {
                // A file with .preview. in its name would raise the count and shift the cells
                // after it.
                if (suffixes.contains(file.suffix().toLower()) && !file.fileName().contains(QLatin1String(".preview.")))
                    files.append(file.absoluteFilePath());
            }
            // One picture per cell: 36 columns, 2 rows, 1 state and 1 animation need exactly 72
            // files.
            const int count = project->columns() * project->rows() * project->states() * project->animations();
            if (files.size() != count) {
                reportError(progress, BatchExport::tr("Number of images in the folder (%L1) doesn't match the "
                                                      "number of images in the project (%L2)!")
                                          .arg(files.size())
                                          .arg(count));
                return BatchExport::Failed;
            }
            if (project->inputType() == 0) {
                // The comparison above made files.size() equal to count, so files.at(i) stays in
                // range.
                for (int i = 0; i < count; ++i)
                    project->imageAt(i)->setFileName(files.at(i));
            } else {
                project->setBasePath(folder.absolutePath());
            }
        } else if (source.suffix().toLower() == QLatin1String("rtvr")) {
            // Loaded into the same object, over the project read from projectFile.
            if (!loadProject(project.get(), imageSource, progress))
                return BatchExport::Failed;
        } else {
            reportError(progress, BatchExport::tr("You need to provide a folder with images (%1)!").arg(imageSource));
            return BatchExport::Failed;
        }
    }
    // A cell without a picture would go out as an empty frame: nothing is exported then. The
    // export asks the same again before it writes, for a picture moved away meanwhile.
    if (!TwOutputExport(project.get()).checkPictures(progress))
        return BatchExport::Failed;

    int result = BatchExport::Done;
    // Used for the dialog titles; it is empty when the project keeps its own pictures.
    const QString sourceName = QFileInfo(imageSource).fileName();
    if (flags & BatchFlags::AskProcess) {
        if (!ask(dialogs().imageProcessing, project.get(),
                 QCoreApplication::translate("Main", "Image Processing %1").arg(sourceName)))
            result = BatchExport::Cancelled;
    }
    // Reading the pictures is work on the pictures: it is shown on the level of the writers.
    project->updateThumbnails(subProgress);
    if (result != BatchExport::Done)
        return result;
    // A picture that does not decode would go out as an empty frame: nothing is exported then.
    // The thumbnails read every picture whole, so this finds what the look at the headers cannot.
    bool unreadable = false;
    const QVector<TwObjectImagePtr>& cells = project->images();
    for (int i = 0; i < cells.size(); ++i) {
        const TwObjectImagePtr& cell = cells.at(i);
        // Must come after updateThumbnails, as a width of zero is taken for a picture that did not
        // decode. The loop goes on after a bad one, so a single run names them all.
        if (cell->imageWidth() > 0)
            continue;
        // The cells of a movie project have no file of their own.
        reportError(progress, cell->isEmpty() ? BatchExport::tr("Frame %1 of the input movie cannot be read.").arg(i + 1)
                                              : BatchExport::tr("The picture '%1' cannot be read.")
                                                    .arg(QDir::toNativeSeparators(cell->absoluteFilename())));
        unreadable = true;
    }
    if (unreadable)
        return BatchExport::Failed;
    if ((flags & BatchFlags::AskViewingParameters)
        && !ask(dialogs().viewingParameters, project.get(),
                QCoreApplication::translate("Main", "Viewing Parameters %1").arg(sourceName)))
        return BatchExport::Cancelled;
    if ((flags & BatchFlags::AskUserData)
        && !ask(dialogs().userData, project.get(), QCoreApplication::translate("Main", "User Data %1").arg(sourceName)))
        return BatchExport::UserDataCancelled;
    if (flags & BatchFlags::CreateProjectFile) {
        // A failed save does not stop the outputs, but the result is kept, so the export cannot
        // end as Done.
        if (project->writeXml(project->projectFile()) != 0) {
            reportError(progress, BatchExport::tr("The project file '%1' could not be written: %2")
                                      .arg(QDir::toNativeSeparators(project->projectFile()), project->errorString()));
            result = BatchExport::OutputFailed;
        }
    }
    // Leaves before the output checks, so NoOutput together with CreateProjectFile only saves the
    // project.
    if (flags & BatchFlags::NoOutput)
        return result;

    const BusyCursor cursor;
    // Without a configuration the list is empty, and the export ends like that of a project
    // without outputs.
    const QList<RtvConfigObjectOutputItem*> items =
        project->configuration() ? project->configuration()->output->items : QList<RtvConfigObjectOutputItem*>();
    // Two outputs that would write one file, or other pictures into one folder, refuse the whole
    // export before anything is written: which of them won would depend on their order. So does an
    // output that would replace one of the project's own files.
    TwOutputExport exporter(project.get());
    if (!exporter.checkFiles(progress))
        return BatchExport::OutputFailed;
    if (progress) {
        progress->start();
        progress->setMaximum(items.size());
    }
    int exported = 0;
    for (int i = 0; i < items.size(); ++i) {
        RtvConfigObjectOutputItem* item = items.at(i);
        if (progress) {
            // Counts the outputs already passed: three items show 0, 1 and 2.
            progress->setValue(i);
            if (progress->isCancelled()) {
                // Replaces an earlier OutputFailed. Leaving by break and not by return lets finish
                // still run.
                result = BatchExport::ProgressCancelled;
                break;
            }
        }
        // An unnamed output is not counted as exported, so a project that has only such outputs
        // does not end as Done.
        if (item->filename().isEmpty())
            continue;
        const QString name = QFileInfo(project->absoluteFilePath(item->filename(), true)).fileName();
        if (progress)
            progress->setText(QCoreApplication::translate("Main", "Exporting %1").arg(name));
        // Lets repaints and input that are waiting be handled before the writer takes over the
        // thread.
        QCoreApplication::processEvents();
        const int written = exporter.createOutput(item, subProgress);
        if (written != 0) {
            // The writer reported the details through subProgress; this line names the output.
            reportError(progress, BatchExport::tr("The output '%1' could not be exported: %2")
                                      .arg(name, exporter.errorString()));
            // The loop goes on with the next output, and a later success does not clear this
            // result.
            if (result == BatchExport::Done)
                result = BatchExport::OutputFailed;
        } else {
            ++exported;
            // Reached only after createOutput succeeded. cleanPath folds the path:
            // /pics/shoe/../web/a.html is reported as /pics/web/a.html.
            if (item->html->enabled() && pageReporter())
                pageReporter()(QDir::cleanPath(project->absoluteFilePath(item->html->filename(), true)));
        }
    }
    if (progress)
        progress->finish();
    // A project without outputs exports nothing, which is no export at all.
    if (result == BatchExport::Done && exported == 0) {
        reportError(progress, BatchExport::tr("The project '%1' has no output to export.")
                                  .arg(QDir::toNativeSeparators(project->projectFile())));
        result = BatchExport::Failed;
    }
    return result;
}

// Entries do not depend on each other: one that fails or is cancelled is counted, and the run goes
// on with the next. An empty list answers 0.
int BatchExport::run(const CommandLine& line, TwProgress* progress, TwProgress* subProgress)
{
    int failures = 0;
    for (const QString& entry : line.files) {
        const QString suffix = QFileInfo(entry).suffix().toLower();
        // Without -t a .mov entry is a movie job; with -t it is one only if the setting is on, and
        // otherwise it goes to batchExport as an image source.
        const bool movieJob = suffix == QLatin1String("mov")
            && (line.projectPath.isEmpty() || QSettings().value(QStringLiteral("dragdrop/qtvr2swf"), false).toBool());
        if (progress)
            progress->setTitle(QDir::toNativeSeparators(entry));
        int result = Done;
        if (movieJob) {
            reportError(progress,
                        tr("'%1' is a QuickTime movie; converting movies is not available.").arg(QDir::toNativeSeparators(entry)));
            result = Failed;
        } else if (suffix == QLatin1String("rtvr")) {
            qCDebug(lcApp) << "Export All:" << entry;
            // The empty image source keeps the project's own pictures; a project given with -t
            // plays no part for such an entry.
            result = batchExport(entry, progress, QString(), line.flags, subProgress);
        } else {
            qCDebug(lcApp) << "Export All : Temp" << line.projectPath;
            if (line.projectPath.isEmpty()) {
                reportError(progress, tr("'%1' needs a project given with -t.").arg(QDir::toNativeSeparators(entry)));
                result = Failed;
            } else {
                // The roles change here: the -t project is what gets loaded, and the entry
                // supplies the pictures.
                result = batchExport(line.projectPath, progress, entry, line.flags, subProgress);
            }
            qCDebug(lcApp) << "Result:" << result;
        }
        if (result != Done)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
