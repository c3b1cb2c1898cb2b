// The project window's output list: one group box per output item, "Add" with default file
// names, removing an output, Create All, and the generic Flash player of the HTML5 templates.
#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/TwProductInfo.h"
#include "spindora/core/widgets/TwMessageBox.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/core/widgets/TwWindowFit.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/outputbase/player/TwPlayerSizes.h"
#include "spindora/outputbase/template/HtmlTemplate.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/ObjectOutputGroupBox.h"
#include "spindora/ui/ObjectOutputProgressDialog.h"
#include "spindora/ui/UiLogging.h"
#include "spindora/ui/outputdialogs/OutputDialogFactory.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The name as the settings dialog completes it: without suffix and not ending with "." it gets
// "." and the suffix.
QString completedName(const QString& name, const QString& suffix)
{
    const QString file = QDir::fromNativeSeparators(name);
    if (file.isEmpty() || !QFileInfo(file).suffix().isEmpty() || file.endsWith(QLatin1Char('.')))
        return file;
    return file + QLatin1Char('.') + suffix;
}

// The busy cursor for the lifetime of the guard, whichever way the scope is left.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

const QString saveFirstNote()
{
    return ObjectMainWindow::tr("The project must be saved before exporting the first file.\nThe project directory is "
                                "used as the base for all exported files.");
}

// Create All starts nothing while another export of the project runs (its window hidden by
// Escape), and says so.
void refuseWhileExporting(ObjectMainWindow* window)
{
    qCInfo(lcUi) << "Create All was refused: another export of the project is under way";
    TwPrompt::information(window, ObjectMainWindow::tr("Create All"), ObjectOutputProgressDialog::exportRunningText());
}

// A box just added to the list of a shown window: the window grows within the screen where the
// list needs the room, and the list scrolls to the box where the screen has too little.
void showNewOutputBox(ObjectMainWindow* window, ObjectOutputGroupBox* box)
{
    if (!window->isVisible())
        return;
    // The layout would show the box at the next turn of the event loop: it counts now.
    box->show();
    TwWindowFit::growToContent(window);
    // The list places the box, and takes its room into the scroll range with the layout request
    // that placing posts; the event loop would deliver it only after the scrolling.
    QScrollArea* list = window->outputScrollArea;
    list->widget()->layout()->activate();
    QCoreApplication::sendPostedEvents(list->viewport(), QEvent::LayoutRequest);
    list->ensureWidgetVisible(box, 0, 0);
}

} // namespace

void ObjectMainWindow::clearOutputList()
{
    // Deleted at once, with their settings dialogs: they point into the configuration.
    while (QLayoutItem* entry = outputListLayout->takeAt(0)) {
        if (QWidget* widget = entry->widget()) {
            widget->close();
            delete widget;
        }
        delete entry;
    }
    outputBoxes.clear();
    outputListLayout->addStretch(1);
}

void ObjectMainWindow::updateOutputList()
{
    QList<RtvConfigObjectOutputItem*> items;
    if (RtvConfigObject* configuration = m_project->configuration())
        items = configuration->output->items;
    // A box whose item is still among the outputs stays, with the settings window the user may
    // have open in it and what was typed there (an output added while a project opens); the
    // others go with theirs. Every replacement of the configuration emptied the list before.
    QHash<RtvConfigObjectOutputItem*, ObjectOutputGroupBox*> kept;
    while (QLayoutItem* entry = outputListLayout->takeAt(0)) {
        auto* box = qobject_cast<ObjectOutputGroupBox*>(entry->widget());
        if (box && items.contains(box->outputItem()) && !kept.contains(box->outputItem())) {
            kept.insert(box->outputItem(), box);
        } else if (QWidget* widget = entry->widget()) {
            widget->close();
            delete widget;
        }
        delete entry;
    }
    outputBoxes.clear();
    outputListLayout->addStretch(1);
    for (RtvConfigObjectOutputItem* item : qAsConst(items)) {
        if (ObjectOutputGroupBox* box = kept.value(item)) {
            outputBoxes.append(box);
            outputListLayout->insertWidget(outputListLayout->count() - 1, box);
            box->updateInfo();
        } else {
            createOutputGroupBox(item);
        }
    }
    updateLabels();
}

ObjectOutputGroupBox* ObjectMainWindow::createOutputGroupBox(RtvConfigObjectOutputItem* item)
{
    ObjectOutputGroupBox* box = nullptr;
    // QuickTime VR and Flash first: the kinds share the player base.
    if (qobject_cast<RtvConfigObjectOutputQtvr*>(item))
        box = new ObjectQtvrOutputGroupBox(item, this);
    else if (qobject_cast<RtvConfigObjectOutputFlash*>(item))
        box = new ObjectFlashOutputGroupBox(item, this);
    else if (qobject_cast<RtvConfigObjectOutputHtmlCss*>(item))
        box = new ObjectHtmlOutputGroupBox(item, this);
    if (!box)
        return nullptr;
    outputBoxes.append(box);
    outputListLayout->insertWidget(outputListLayout->count() - 1, box);
    return box;
}

void ObjectMainWindow::removeOutputItem(RtvConfigObjectOutputItem* item)
{
    for (int i = 0; i < outputListLayout->count();) {
        auto* box = qobject_cast<ObjectOutputGroupBox*>(outputListLayout->itemAt(i)->widget());
        if (box && box->outputItem() == item) {
            box->close();
            outputBoxes.removeAll(box);
            delete outputListLayout->takeAt(i);
            box->hide();
            box->deleteLater();
            continue;
        }
        ++i;
    }
    RtvConfigObject* configuration = m_project->configuration();
    if (configuration && configuration->output->items.removeOne(item)) {
        configuration->output->removeChild(item);
        // The list was its only owner; the box and its dialog, which point to it, go first.
        item->deleteLater();
    }
    updateLabels();
}

void ObjectMainWindow::refreshOutputBoxes()
{
    for (int i = 0; i < outputListLayout->count(); ++i) {
        if (auto* box = qobject_cast<ObjectOutputGroupBox*>(outputListLayout->itemAt(i)->widget()))
            box->updateInfo();
    }
}

void ObjectMainWindow::addFormatClicked()
{
    RtvConfigObject* configuration = m_project->configuration();
    if (formatCombo->currentIndex() < 0 || !configuration)
        return;
    const QString tag = formatCombo->currentData().toString();
    RtvConfigObjectOutput* output = configuration->output;
    QDomElement element = output->ownerDocument().createElement(tag);
    RtvConfigObjectOutputItem* item = nullptr;
    if (tag == QLatin1String("flash"))
        item = new RtvConfigObjectOutputFlash(element);
    else if (tag == QLatin1String("htmlcss"))
        item = new RtvConfigObjectOutputHtmlCss(element);
    else if (tag == QLatin1String("qtvr"))
        item = new RtvConfigObjectOutputQtvr(element);
    if (!item)
        return;

    // Default names: the output folder and the project's name.
    QString folder = QDir::fromNativeSeparators(
        QSettings().value(QStringLiteral("general/outputfolder"), QStringLiteral("output")).toString());
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString name = m_project->projectName(false);
    const QString base = folder + (name.isEmpty() ? QStringLiteral("$n") : name);
    const QString outputFile =
        base + QSettings().value(QStringLiteral("general/outputsuffix"), QStringLiteral("_out")).toString();
    const QString pageFile = base + QStringLiteral(".html");
    item->setFilename(outputFile);
    item->html->setFilename(pageFile);

    // Unique names. The settings dialog completes an output name without suffix with its kind's
    // suffix, so names are compared completed: "x" and "x.xml" are one file for an HTML5 output.
    const QString suffix = outputDefaultSuffix(item);
    const auto outputTaken = [&](const QString& candidate) {
        const QString wanted = completedName(candidate, suffix);
        for (RtvConfigObjectOutputItem* other : qAsConst(output->items)) {
            if (completedName(other->filename(), suffix) == wanted)
                return true;
        }
        return false;
    };
    const auto pageTaken = [&](const QString& candidate) {
        for (RtvConfigObjectOutputItem* other : qAsConst(output->items)) {
            if (other->html && other->html->filename() == candidate)
                return true;
        }
        return false;
    };
    int counter = 0;
    while (outputTaken(item->filename())) {
        ++counter;
        item->setFilename(outputFile + QStringLiteral("_%1").arg(counter));
    }
    // The pictures of one HTML5 output never replace another's: where another HTML5 output of the
    // project keeps its pictures in the same folder, the new one gets an image folder of its own,
    // "images_1", "images_2" ... (an output's image folder lies beside its file).
    if (auto* html5 = qobject_cast<RtvConfigObjectOutputHtmlCss*>(item)) {
        const auto imageFolderOf = [&](const RtvConfigObjectOutputHtmlCss* o) {
            return QDir::cleanPath(QFileInfo(completedName(o->filename(), suffix)).path() + QLatin1Char('/')
                                   + o->imagePath());
        };
        const auto imagesTaken = [&]() {
            for (RtvConfigObjectOutputItem* other : qAsConst(output->items)) {
                auto* otherHtml5 = qobject_cast<RtvConfigObjectOutputHtmlCss*>(other);
                if (otherHtml5 && imageFolderOf(otherHtml5) == imageFolderOf(html5))
                    return true;
            }
            return false;
        };
        const QString images = html5->imagePath();
        for (int n = 1; imagesTaken(); ++n)
            html5->setImagePath(images + QStringLiteral("_%1").arg(n));
    }
    const QFileInfo page(pageFile);
    const QString pageFolder = pageFile.contains(QLatin1Char('/')) ? page.path() : QStringLiteral(".");
    const QString pageBase = page.fileName().section(QLatin1Char('.'), 0, 0);
    const QString pageSuffix = page.fileName().section(QLatin1Char('.'), -1);
    while (pageTaken(item->html->filename())) {
        ++counter;
        item->html->setFilename(pageFolder + QLatin1Char('/') + pageBase + QStringLiteral("_%1.").arg(counter)
                                + pageSuffix);
    }

    // The player window fits the cropped output size, within the default window of the pictures
    // (at most 640 x 480 pixels, in their aspect ratio): pictures smaller than that keep their
    // size. Pictures of 10 pixels or less a side store nothing and get the default window when
    // exported.
    if (auto* player = qobject_cast<RtvConfigObjectOutputPlayer*>(item)) {
        const QSize size = m_project->outputSize(true);
        if (size.width() >= 1 && size.height() >= 1 && (size.width() > 10 || size.height() > 10)) {
            const QSize window = size.boundedTo(TwPlayerSizes::defaultWindow(size));
            player->setInt("windowwidth", window.width());
            player->setInt("windowheight", window.height());
        }
    }

    output->items.append(item);
    output->appendChild(element);
    if (ObjectOutputGroupBox* box = createOutputGroupBox(item)) {
        showNewOutputBox(this, box);
        box->openParameter(true);
    }
    updateLabels();
}

void ObjectMainWindow::exportAll()
{
    if (!m_project || m_project->isNullProject() || !m_project->configuration())
        return;
    // Before any question: nothing would come of the answers.
    if (TwOutputExport::isRunning(m_project.get())) {
        refuseWhileExporting(this);
        return;
    }
    if (!m_project->configuration()->output->items.isEmpty() && m_project->projectFile().isEmpty()) {
        TwMessageBox::showOnce(saveFirstNote(), QStringLiteral("projectsaved"));
        if (saveAsFile() != 0)
            return;
    }
    if (TwPrompt::question(this, tr("Create All"),
                           tr("This will recreate and overwrite all output files! Do you want to continue?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    exportAllProcess();
    refreshOutputBoxes();
}

bool ObjectMainWindow::exportAllProcess()
{
    QStringList failures;
    QString shared;
    int refusal = 0;
    bool cancelled = false;
    int total = 0;
    {
        if (!m_project || m_project->isNullProject() || !m_project->configuration())
            return false;
        // Held over every output and the events processed between them, which start no other
        // export of the project; let go before the boxes below.
        TwOutputExport exporter(m_project.get());
        if (!exporter.hold()) {
            refuseWhileExporting(this);
            return false;
        }
        ObjectOutputProgressDialog dialog(this);
        TwProgress* progress = dialog.currentProgress();
        TwProgress* itemProgress = progress->subProgress();
        BusyCursor busy;
        // Guarded: the items belong to the configuration, which nothing may replace meanwhile.
        QList<QPointer<RtvConfigObjectOutputItem>> items;
        for (RtvConfigObjectOutputItem* item : qAsConst(m_project->configuration()->output->items))
            items.append(item);
        total = items.size();
        progress->start();
        progress->setMaximum(items.size());
        // A project whose cells lack pictures, and outputs that would write one file, other pictures
        // into one folder, or one of the project's own files, are refused before anything of the
        // run is written.
        if (!exporter.checkFiles(nullptr)) {
            refusal = exporter.refusal();
            qCWarning(lcUi) << "Create All was refused before anything was written:" << refusal;
            shared = exporter.errorString();
        }
        for (int i = 0; shared.isEmpty() && i < items.size(); ++i) {
            progress->setValue(i);
            RtvConfigObjectOutputItem* item = items.at(i);
            if (item && !item->filename().isEmpty()) {
                const QString file = m_project->expandPlaceholders(item->filename());
                progress->setText(tr("Creating File %1").arg(QDir::toNativeSeparators(file)));
                qCDebug(lcUi).noquote() << QStringLiteral("Creating File %1").arg(file);
                QCoreApplication::processEvents();
                dialog.takeErrors();
                if (exporter.createOutput(item, itemProgress) != 0 && !dialog.isCancelled())
                    failures << ObjectOutputProgressDialog::failureText(m_project->absoluteFilePath(item->filename(), true),
                                                                        dialog.takeErrors(), exporter.errorString());
            }
            if (progress->isCancelled()) {
                cancelled = true;
                break;
            }
        }
        if (!cancelled && shared.isEmpty())
            progress->setValue(items.size());
        progress->finish();
    }
    if (!shared.isEmpty()) {
        // The heading says what the first of the messages below it refuses.
        const QString heading =
            refusal == TwOutputExport::MissingPictures
                ? tr("Nothing was created: pictures of the project are missing or cannot be read.")
            : refusal == TwOutputExport::UnwritableName
                ? tr("Nothing was created: an output has a name that no file can be written through, a loop of "
                     "symbolic links or more links than the system follows.")
                : tr("Nothing was created: outputs would write the same file or one of the project's own files.");
        TwPrompt::warning(this, tr("Create All"), heading + QStringLiteral("\n\n") + shared);
        return false;
    }
    if (cancelled)
        qCInfo(lcUi) << "Create All was cancelled";
    if (!failures.isEmpty()) {
        qCWarning(lcUi) << failures.size() << "outputs were not created";
        TwPrompt::warning(this, tr("Create All"),
                          tr("Outputs not created: %1 of %2").arg(failures.size()).arg(total) + QStringLiteral("\n\n")
                              + failures.join(QStringLiteral("\n\n")));
    }
    return !cancelled && failures.isEmpty();
}

QString ObjectMainWindow::genericPlayerMetadata()
{
    return QStringLiteral("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                          "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
                          "<dc:source>Generic Rotavue player: </dc:source>\n"
                          "</rdf:Description>\n"
                          "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n")
        + QStringLiteral("<xmp:CreatorTool>%1/%2 </xmp:CreatorTool>\n").arg(productNameAndVersion(), buildNumber())
        + QStringLiteral("</rdf:Description>\n"
                         "</rdf:RDF>\n");
}

void ObjectMainWindow::writeGenericFlashPlayer()
{
    const QString resource = QStringLiteral(":/resources/flashtemplates/object10_empty.swf");
    SwfFile movie;
    if (!movie.load(resource))
        return;
    qCDebug(lcUi).noquote() << QStringLiteral("Open template \"%1\"").arg(resource);
    movie.setMetadata(genericPlayerMetadata());
    const QString target = htmlTemplateDir(QStringLiteral("html5")).filePath(QStringLiteral("rotavue_player.swf"));
    // Only logged: the player is a convenience of the templates, and the saver keeps an older file.
    if (!movie.save(target, true))
        qCWarning(lcUi).noquote() << "The generic Flash player" << target << "was not written:" << movie.errorString();
}
