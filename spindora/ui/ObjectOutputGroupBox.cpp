/*
 * Shows one output item of the project as a box with its file and size, and lets the user change
 * its parameters, create it, open it or remove it. An accepted parameter dialog refreshes the box
 * and the main window and may lead on to an export, which in turn may open the result. While
 * `parameterDialog` is set, no second dialog is made and the remove button has no effect. Three
 * subclasses extend the refresh with a title and an image-width line for their format.
 */
#include "spindora/ui/ObjectOutputGroupBox.h"

#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/widgets/TwFileLabel.h"
#include "spindora/core/widgets/TwMessageBox.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/output/webserver/widgets/TwWebServerDialog.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "spindora/ui/ObjectOutputProgressDialog.h"
#include "spindora/ui/UiLogging.h"
#include "spindora/ui/outputdialogs/DialogObjectOutput.h"
#include "spindora/ui/outputdialogs/OutputDialogFactory.h"


#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString productName = QStringLiteral("VANTOR Spindora");

} // namespace

ObjectOutputGroupBox::ObjectOutputGroupBox(RtvConfigObjectOutputItem* outputItem, ObjectMainWindow* window)
    : item(outputItem), mainWindow(window)
{
    auto* column = new QVBoxLayout(this);
    // Placeholder texts: the refresh below replaces the file line, while the info line is left to
    // the subclasses.
    infoLabel = new QLabel(QStringLiteral("Label Parameters"), this);
    fileLabel = new TwFileLabel(this);
    fileLabel->setText(QStringLiteral("Label File Parameters"));
    column->addWidget(infoLabel);
    column->addWidget(fileLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto makeButton = [this, buttons](QPushButton*& button, const char* icon, const QString& tip) {
        button = new QPushButton(this);
        button->setIcon(QIcon(QString::fromLatin1(icon)));
        button->setToolTip(tip);
        // The button shows only its picture: screen readers read the tip.
        button->setAccessibleName(tip);
        buttons->addWidget(button);
    };
    makeButton(parameterButton, ":/images/actions/tool.png", tr("Parameters"));
    makeButton(createButton, ":/images/actions/gears.png", tr("Create output file"));
    makeButton(openButton, ":/images/actions/display.png", tr("Open output file"));
    makeButton(removeButton, ":/images/actions/remove.png", tr("Remove output format"));
    column->addLayout(buttons);
    // qOverload<>() picks the version without arguments: the name is overloaded, and the `checked`
    // value of clicked() must not end up as `removeOnCancel`.
    connect(parameterButton, &QPushButton::clicked, this, qOverload<>(&ObjectOutputGroupBox::openParameter));
    connect(createButton, &QPushButton::clicked, this, &ObjectOutputGroupBox::exportFile);
    connect(openButton, &QPushButton::clicked, this, &ObjectOutputGroupBox::openFile);
    connect(removeButton, &QPushButton::clicked, this, &ObjectOutputGroupBox::removeItem);

    // Inside a constructor even a virtual call would reach this class's version. The subclasses
    // therefore run their own updateInfo() in their constructors, which also replaces the title
    // set below by the format's name.
    ObjectOutputGroupBox::updateInfo();
    setTitle(tr("Output"));
}

ObjectOutputGroupBox::~ObjectOutputGroupBox()
{
    // The dialog is a child of this box: it goes now, without calling back into a box that is
    // half destroyed.
    if (parameterDialog) {
        disconnect(parameterDialog, nullptr, this, nullptr);
        delete parameterDialog.data();
    }
}

QString ObjectOutputGroupBox::outputFilePath() const
{
    if (!item || !mainWindow || !mainWindow->project() || item->filename().isEmpty())
        return QString();
    return mainWindow->project()->absoluteFilePath(item->filename(), true);
}

// Tells where the HTML page would be, even when the page is switched off; callers ask pageCounts()
// first to learn whether it is the one to open.
QString ObjectOutputGroupBox::pageFilePath() const
{
    if (!item || !item->html || !mainWindow || !mainWindow->project() || item->html->filename().isEmpty())
        return QString();
    return mainWindow->project()->absoluteFilePath(item->html->filename(), true);
}

bool ObjectOutputGroupBox::pageCounts() const
{
    return item && item->html && item->html->enabled();
}

QString ObjectOutputGroupBox::outputFileName() const
{
    return QFileInfo(outputFilePath()).fileName();
}

// Returns -1 for no file, which keeps it apart from an existing file of 0 bytes.
qint64 ObjectOutputGroupBox::outputFileSize()
{
    if (!item)
        return -1;
    // The named file alone: the list of the last export's files is gone after a reopen, and the
    // line must say the same for the same file either way.
    const QString file = outputFilePath();
    return !file.isEmpty() && QFileInfo::exists(file) ? QFileInfo(file).size() : -1;
}

// Decimal units with one digit after the point, padded to ten characters: 1500 bytes give 1.5 kB.
// The switch comes just above 1000000, so exactly this size still reads 1,000.0 kB in an English
// locale, while 1000001 reads 1.0 MB. A negative size, meaning no file, gives a dash.
QString ObjectOutputGroupBox::sizeText(qint64 size)
{
    if (size < 0)
        return QStringLiteral(" - ");
    if (size <= 1000000)
        return tr("%L1 kB").arg(double(size) * 0.001, 10, 'f', 1);
    return tr("%L1 MB").arg(double(size) * 0.000001, 10, 'f', 1);
}

void ObjectOutputGroupBox::updateInfo()
{
    const bool withWindow = mainWindow != nullptr;
    createButton->setEnabled(withWindow && item && !item->filename().isEmpty());
    // The same choice openFile() makes. With the page switched on, its file counts and not the
    // output file: a missing page disables the button even when the output file exists.
    const QString toOpen = pageCounts() ? pageFilePath() : outputFilePath();
    openButton->setEnabled(withWindow && !toOpen.isEmpty() && QFileInfo::exists(toOpen));
    fileLabel->setText(tr("File: %1 (%2)").arg(outputFileName(), sizeText(outputFileSize())));
    fileLabel->setFileName(QDir::toNativeSeparators(outputFilePath()));
}

// Gives the tile width in the locale's format, such as 2,048 for English, or `autoText` when the
// width is automatic. An item that is missing or is no player output also gives `autoText`, since
// the cast then yields null.
QString ObjectOutputGroupBox::imageWidth(const QString& autoText) const
{
    const auto* player = qobject_cast<const RtvConfigObjectOutputPlayer*>(item);
    if (!player || player->tileWidthAuto())
        return autoText;
    return QStringLiteral("%L1").arg(player->tileWidth());
}

int ObjectOutputGroupBox::openParameter()
{
    return openParameter(false);
}

// Success means that the dialog is on screen, not that it was accepted: it is modeless, and its
// outcome arrives later through the signals connected here. With `removeOnCancel`, rejecting it
// also removes the output item.
int ObjectOutputGroupBox::openParameter(bool removeOnCancel)
{
    if (!item)
        return NoItem;
    if (!mainWindow)
        return NoWindow;
    // An open dialog is reused with the connections it was made with, so `removeOnCancel` has no
    // effect on it.
    if (parameterDialog) {
        parameterDialog->show();
        parameterDialog->raise();
        parameterDialog->activateWindow();
        return Success;
    }
    QDialog* dialog = getDialog();
    if (!dialog)
        return NoDialog;
    removeButton->setEnabled(false);
    // Closing deletes the dialog, and its destroyed() signal clears the pointer and turns the
    // remove button back on. Without this the closed dialog would be shown again instead of a new
    // one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, &ObjectOutputGroupBox::parameterDialogAccepted);
    if (removeOnCancel)
        connect(dialog, &QDialog::rejected, this, &ObjectOutputGroupBox::parameterDialogRejectedDelete);
    connect(dialog, &QObject::destroyed, this, &ObjectOutputGroupBox::parameterDialogDestroyed);
    parameterDialog = dialog;
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    return Success;
}

void ObjectOutputGroupBox::duplicate() {}

void ObjectOutputGroupBox::saveTemplate() {}

DialogObjectOutput* ObjectOutputGroupBox::getDialog()
{
    if (!item || !mainWindow)
        return nullptr;
    return createOutputDialog(this, mainWindow->project(), item);
}

void ObjectOutputGroupBox::parameterDialogDestroyed()
{
    parameterDialog = nullptr;
    removeButton->setEnabled(true);
}

// Does not go through removeItem(): the dialog still exists when its rejected() arrives, and
// removeItem() does nothing during that time.
void ObjectOutputGroupBox::parameterDialogRejectedDelete()
{
    if (mainWindow && item)
        mainWindow->removeOutputItem(item);
}

void ObjectOutputGroupBox::removeItem()
{
    if (mainWindow && item && !parameterDialog)
        mainWindow->removeOutputItem(item);
}

void ObjectOutputGroupBox::parameterDialogAccepted()
{
    if (!item || !mainWindow)
        return;
    updateInfo();
    mainWindow->updateLabels();
    TwObjectProject* project = mainWindow->project();
    // The question stands last in the condition, so it appears only for a project with an output
    // wider than one pixel, a named file and the setting left on.
    if (project && !project->isNullProject() && !item->filename().isEmpty() && project->outputSize(true).width() > 1
        && QSettings().value(QStringLiteral("output/immediatecreate"), true).toBool()
        && TwPrompt::question(this, productName,
                              QCoreApplication::translate("QObject", "Create the output file '%1' now?")
                                  .arg(outputFileName()),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            == QMessageBox::Yes) {
        // Later, so that the dialog has closed first; a box deleted meanwhile creates nothing.
        QTimer::singleShot(10, this, &ObjectOutputGroupBox::exportFile);
    }
    updateInfo();
}

// Goes from the checks over saving and the overwrite question to the export itself. Returns 0 on
// success, a code such as NoItem, NotSaved or ExportRunning when it stops before the export, and
// otherwise the result of createOutput().
int ObjectOutputGroupBox::exportFile()
{
    if (!item)
        return NoItem;
    if (!mainWindow)
        return NoWindow;
    TwObjectProject* project = mainWindow->project();
    if (item->filename().isEmpty() || !project || project->isNullProject())
        return NothingWritten;
    // Another export of the project runs below this one (Escape hid its window): the export
    // would refuse, so nothing is asked.
    if (TwOutputExport::isRunning(project)) {
        qCInfo(lcUi).noquote() << "The output" << outputFilePath()
                               << "was not created: another export of the project is under way";
        TwPrompt::information(this, tr("Create Output"), ObjectOutputProgressDialog::exportRunningText());
        return TwOutputExport::ExportRunning;
    }
    if (project->projectFile().isEmpty()) {
        TwMessageBox::showOnce(tr("The project must be saved before exporting the first file.\nThe project directory is "
                                  "used as the base for all exported files."),
                               QStringLiteral("projectsaved"));
        if (mainWindow->saveAsFile() != 0) {
            updateInfo();
            return NotSaved;
        }
    }
    // Resolved after the save, since the folder of the project file is the base for exported files
    // and a new project has none until then.
    const QString target = outputFilePath();
    if (QFileInfo::exists(target) && QSettings().value(QStringLiteral("output/confirmoverwrite"), true).toBool()
        && TwPrompt::question(this, tr("Create Output"),
                              tr("This will recreate and overwrite the file '%1'! Do you want to continue?")
                                  .arg(outputFileName()),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            != QMessageBox::Yes) {
        updateInfo();
        return NothingWritten;
    }

    // The progress window is modal, but Escape hides it while the export goes on (TwProgressDialog):
    // another export of the project is refused meanwhile (TwOutputExport::isRunning).
    QPointer<ObjectOutputGroupBox> self(this);
    // Declared outside the block so that the messages outlive the progress window and the
    // exporter; both are gone before a warning opens.
    QString failure;
    QString missingPictures;
    int result = 0;
    {
        ObjectOutputProgressDialog dialog(mainWindow);
        TwOutputExport exporter(project);
        result = exporter.createOutput(item, dialog.currentProgress());
        // Missing pictures have a heading of their own; a cancel is the user's own doing: no box.
        if (exporter.refusal() == TwOutputExport::MissingPictures)
            missingPictures = exporter.errorString();
        else if (result != 0 && !dialog.isCancelled())
            failure = ObjectOutputProgressDialog::failureText(target, dialog.takeErrors(), exporter.errorString());
    }
    // The box may have been deleted while the export ran, and then its members must not be
    // touched. `result` is a local and can still be returned.
    if (!self)
        return result;
    if (result != 0)
        qCWarning(lcUi).noquote() << "The output" << target << "was not created:" << result;
    if (!missingPictures.isEmpty())
        TwPrompt::warning(this, tr("Create Output"),
                          tr("Nothing was created: pictures of the project are missing or cannot be read.")
                              + QStringLiteral("\n\n") + missingPictures);
    if (!failure.isEmpty())
        TwPrompt::warning(this, tr("Create Output"), tr("The output file could not be created:") + QStringLiteral("\n\n") + failure);
    if (result == 0 && mainWindow->openAfterCreation())
        openFile();
    updateInfo();
    return result;
}

// Opens in one of three ways: a packed page goes to showInExplorer(), another page through the
// integrated web server when that is enabled, and the rest to the desktop's own program for the
// file.
void ObjectOutputGroupBox::openFile()
{
    if (!item || !mainWindow)
        return;
    if (item->filename().isEmpty()) {
        updateInfo();
        return;
    }
    QString target = outputFilePath();
    if (pageCounts()) {
        target = pageFilePath();
        if (QFileInfo(target).suffix().toLower() == QLatin1String("twpkg")) {
            showInExplorer(this, target);
            return;
        }
        if (QSettings().value(QStringLiteral("webserver/enabled"), true).toBool()) {
            TwObjectProject* project = mainWindow->project();
            QString folder = project->basePath(true);
            // Forward slashes, because this becomes part of a URL path: with the project in /proj,
            // the page /proj/out/index.html gives out/index.html, which is requested below the
            // server's prefix.
            QString relative = QDir::fromNativeSeparators(project->relativeFilePath(target));
            // A page outside the project folder is served from its own folder.
            if (QDir::isAbsolutePath(relative) || relative == QLatin1String("..")
                || relative.startsWith(QLatin1String("../"))) {
                // For ../web/index.html the server gets the folder web, and the request names
                // index.html. The test looks for "../" or exactly "..", so a folder called "..old"
                // inside the project still counts as inside.
                folder = QFileInfo(target).absolutePath();
                relative = QFileInfo(target).fileName();
            }
            TwWebServerDialog* server = TwWebServerDialog::shared();
            const QString prefix = server->addBasePath(folder);
            const int port = server->serverPort();
            if (prefix.isEmpty() || port <= 0) {
                TwPrompt::warning(this, tr("Open output file"),
                                  tr("The integrated web server cannot show '%1': it is not running. Its window says "
                                     "why.")
                                      .arg(QDir::toNativeSeparators(target)));
                return;
            }
            QUrl address;
            address.setScheme(QStringLiteral("http"));
            address.setHost(QStringLiteral("127.0.0.1"));
            address.setPort(port);
            // setPath() takes the text as decoded, so a space, '#' or '?' in a file name is
            // encoded where needed and stays part of the path.
            address.setPath(QLatin1Char('/') + prefix + QLatin1Char('/') + relative);
            QDesktopServices::openUrl(address);
            return;
        }
    }
    // Reached by plain output files, and by pages when the web server is disabled. A file that has
    // vanished opens nothing, and the refresh then turns the open button off.
    if (!target.isEmpty() && QFileInfo::exists(target))
        QDesktopServices::openUrl(QUrl::fromLocalFile(target));
    updateInfo();
}

// --- The three kinds -----------------------------------------------------------------------------

ObjectQtvrOutputGroupBox::ObjectQtvrOutputGroupBox(RtvConfigObjectOutputItem* item, ObjectMainWindow* window)
    : ObjectOutputGroupBox(item, window)
{
    ObjectQtvrOutputGroupBox::updateInfo();
}

// The base refresh comes first and handles the file line and the buttons; title and width are this
// format's part. An item of another type, or none, leaves the info line empty.
void ObjectQtvrOutputGroupBox::updateInfo()
{
    ObjectOutputGroupBox::updateInfo();
    setTitle(tr("QTVR"));
    infoLabel->setText(qobject_cast<RtvConfigObjectOutputQtvr*>(outputItem())
                           ? tr("Image width: %1").arg(imageWidth(tr("auto")))
                           : QString());
}

ObjectFlashOutputGroupBox::ObjectFlashOutputGroupBox(RtvConfigObjectOutputItem* item, ObjectMainWindow* window)
    : ObjectOutputGroupBox(item, window)
{
    ObjectFlashOutputGroupBox::updateInfo();
}

void ObjectFlashOutputGroupBox::updateInfo()
{
    ObjectOutputGroupBox::updateInfo();
    setTitle(tr("Flash"));
    auto* flash = qobject_cast<RtvConfigObjectOutputFlash*>(outputItem());
    // For a tile width of 800 and version 9 the line reads "Image width: 800, Flash 9"; with an
    // automatic width, "auto" takes the place of the number.
    infoLabel->setText(flash ? tr("Image width: %1, Flash %2").arg(imageWidth(tr("auto"))).arg(flash->version())
                             : QString());
}

ObjectHtmlOutputGroupBox::ObjectHtmlOutputGroupBox(RtvConfigObjectOutputItem* item, ObjectMainWindow* window)
    : ObjectOutputGroupBox(item, window)
{
    ObjectHtmlOutputGroupBox::updateInfo();
}

void ObjectHtmlOutputGroupBox::updateInfo()
{
    ObjectOutputGroupBox::updateInfo();
    setTitle(tr("HTML5"));
    infoLabel->setText(qobject_cast<RtvConfigObjectOutputHtmlCss*>(outputItem())
                           ? tr("Image width: %1").arg(imageWidth(tr("auto")))
                           : QString());
}
