#include "spindora/output/export/TwOutputExport.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/TwProgress.h"
#include "spindora/output/export/ExportLogging.h"
#include "spindora/output/flash/ExportFlash8.h"
#include "spindora/output/flash/TwFlashAS3Object.h"
#include "spindora/output/html5/TwHtmlObject.h"
#include "spindora/output/quicktime/QuickTimeVrExport.h"
#include "spindora/outputbase/template/HtmlTemplateOutput.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/skin/Skin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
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

} // namespace

TwOutputExport::TwOutputExport(TwObjectProject* project) : m_project(project) {}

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
    QSet<QString> taken;
    for (const RtvConfigObjectOutputItem* item : outputs) {
        taken.insert(pathOf(m_project, item->filename()));
        if (writesPage(item) && pageNamed(item))
            taken.insert(pathOf(m_project, item->html->filename()));
    }
    for (RtvConfigObjectOutputItem* item : outputs) {
        if (!writesPage(item) || pageNamed(item))
            continue;
        const QString first = item->html->filename();
        QString page = first;
        for (int n = 2; taken.contains(pathOf(m_project, page)); ++n)
            page = numberedPage(first, n);
        taken.insert(pathOf(m_project, page));
        // The first keeps its implied default, so a project with one page stays as it was.
        if (page != first)
            item->html->setFilename(page);
    }
}

QStringList TwOutputExport::sharedFiles(const RtvConfigObjectOutputItem* item) const
{
    QStringList messages;
    if (!m_project || !m_project->configuration())
        return messages;
    // An output by its place in the project's list (as the window shows them) and its file.
    const QList<RtvConfigObjectOutputItem*>& all = m_project->configuration()->output->items;
    const auto name = [&](const RtvConfigObjectOutputItem* output) {
        const int place = int(std::find(all.cbegin(), all.cend(), output) - all.cbegin()) + 1;
        return tr("output %1 (\"%2\")")
            .arg(place)
            .arg(QDir::toNativeSeparators(pathOf(m_project, output->filename())));
    };
    struct Writer {
        const RtvConfigObjectOutputItem* output = nullptr;
        bool page = false;
    };
    // The first output to write each file, in the project's order.
    QHash<QString, Writer> first;
    const QList<RtvConfigObjectOutputItem*> outputs = exportedOutputs(m_project);
    for (const RtvConfigObjectOutputItem* output : outputs) {
        std::vector<std::pair<QString, bool>> files{{pathOf(m_project, output->filename()), false}};
        if (writesPage(output))
            files.emplace_back(pathOf(m_project, output->html->filename()), true);
        for (const auto& [file, page] : files) {
            const auto known = first.constFind(file);
            if (known == first.constEnd()) {
                first.insert(file, Writer{output, page});
                continue;
            }
            const Writer other = known.value();
            if (other.output == output || (item && item != output && item != other.output))
                continue;
            const QString path = QDir::toNativeSeparators(file);
            messages << (page && other.page
                             ? tr("Two outputs would write the page \"%1\": %2 and %3. Give one of them a page name "
                                  "of its own.")
                                   .arg(path, name(other.output), name(output))
                             : tr("Two outputs would write the file \"%1\": %2 and %3. Give one of them a file name "
                                  "of its own.")
                                   .arg(path, name(other.output), name(output)));
        }
    }
    return messages;
}

bool TwOutputExport::ownFiles(const RtvConfigObjectOutputItem* item, TwProgress* progress)
{
    assignPages();
    const QStringList shared = sharedFiles(item);
    for (const QString& message : shared)
        fail(message, progress);
    m_errorString = shared.join(QLatin1Char('\n'));
    return shared.isEmpty();
}

bool TwOutputExport::checkFiles(TwProgress* progress)
{
    m_errorString.clear();
    return ownFiles(nullptr, progress);
}

int TwOutputExport::createOutput(RtvConfigObjectOutputItem* item, TwProgress* progress)
{
    m_errorString.clear();
    if (!m_project || !m_project->configuration()) {
        m_errorString = tr("There is no project to export.");
        return UnknownOutput;
    }
    // Refused before the writer starts: it would replace another output's file.
    if (!ownFiles(item, progress))
        return SharedFile;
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
    // The name comes from the project: a bare file name of the controller folder, which (after
    // symbolic links) lies there.
    const QString controllers = flashControllerDirectory().absolutePath();
    const bool bareName = !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
                          && name != QLatin1String(".") && name != QLatin1String("..");
    const QString source = bareName ? HtmlTemplateOutput::sourceFile(controllers, name, nullptr) : QString();
    if (source.isEmpty()) {
        qCWarning(lcExport).noquote() << "the Flash controller" << name << "is not a file of the controller folder"
                                      << controllers << "and is not copied";
        return;
    }
    const QString folder = QFileInfo(m_project->absoluteFilePath(item->filename(), true)).absolutePath();
    const QString target = QDir(folder).filePath(name);
    // A controller the user put there (perhaps changed) stays.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return;
    if (!QDir().mkpath(folder) || !QFile::copy(source, target))
        qCWarning(lcExport).noquote() << "the Flash controller" << source << "could not be copied to" << target;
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
