// The project window's file commands: New, Open, Save, Save as, the unsaved-changes question,
// recent files, templates, the default project, droplets and files handed over by suffix.
#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/core/ObpImport.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/widgets/DlgCreateObjectDroplet.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/output/webserver/widgets/TwWebServerDialog.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/UiLogging.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>

namespace {

const QString productName = QStringLiteral("VANTOR Spindora");
// A path beginning with ":/" names a resource built into the program, so this fallback does not
// depend on a file in the user's folders.
const QString builtInProject = QStringLiteral(":/resources/new_project.rtvr");

// The droplet dialog open in this process, if any: one at a time for all windows.
QPointer<DlgCreateObjectDroplet> g_dropletDialog;

} // namespace

QString defaultProjectFilePath()
{
    // cd() fails on a missing folder and leaves the QDir where it was, so the folder is made and
    // entered in a second attempt. Callers get a path only and must test themselves whether the
    // file exists.
    QDir folder = applicationDataDir();
    if (!folder.cd(QStringLiteral("Haldor"))) {
        folder.mkdir(QStringLiteral("Haldor"));
        folder.cd(QStringLiteral("Haldor"));
    }
    return folder.filePath(QStringLiteral("new_object_project.rtvr"));
}

// Save answers with the result of saveProject, so a cancelled file dialog or a failed write counts
// like Cancel: the caller must not drop the project. An unmodified project is answered without a
// question.
bool ObjectMainWindow::maybeSave()
{
    if (!isModified())
        return true;
    switch (TwPrompt::question(this, tr("Unsaved changes"), tr("Save changes?"),
                               QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel)) {
    case QMessageBox::Save:
        return saveProject();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

// When the editor's question is cancelled, the && stops there and the unsaved-changes question is
// not asked.
bool ObjectMainWindow::askBeforeProjectGoes()
{
    // Quit's order: what the editor applies is in the project before its own question.
    return closeHotspotEditor() && maybeSave();
}

// Tries the user's default first, then the built-in project. If both fail, that is only logged and
// the steps below still run on whatever the project holds. False means that the project was kept
// for now, either cancelled or postponed; a postponed call runs the whole method again.
bool ObjectMainWindow::newProject()
{
    if (!readyToReplaceProject(QStringLiteral("new"), [this] { newProject(); }, UnsavedChanges::Ask))
        return false;
    const QString userDefault = defaultProjectFilePath();
    if (!QFileInfo::exists(userDefault) || m_project->load(userDefault, nullptr) != 0) {
        // A default that does not load is no reason to have no project.
        if (QFileInfo::exists(userDefault))
            qCWarning(lcUi) << "The default project does not load:" << m_project->errorString();
        if (m_project->load(builtInProject, nullptr) != 0)
            qCWarning(lcUi) << "The new-project template does not load:" << m_project->errorString();
    }
    // The order matters for what follows: without a file name, the next Save goes through
    // saveAsFile instead of writing to the default file, and setUnmodified comes last so that
    // neither the thumbnails nor the cleared name make the new project look edited.
    m_project->updateThumbnails(nullptr);
    m_project->setProjectFile(QString());
    m_project->setUnmodified();
    freshProject = true;
    formatCombo->setCurrentIndex(0);
    updateLabels();
    updateOutputList();
    return true;
}

void ObjectMainWindow::openProject()
{
    // Waits before anything is asked, so the questions and the file dialog come only once no
    // operation runs. The request is this whole command, started afresh.
    if (postponeWhileOperationsRun(QStringLiteral("open"), [this] { openProject(); }))
        return;
    // The dialog starts at the project's own file, else at the stored last path, else in the
    // user's documents folder.
    QString folder = m_project->projectFile();
    if (folder.isEmpty())
        folder = QSettings().value(QStringLiteral("general/lastpath")).toString();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Asked before the file dialog, because loadFile replaces the project without asking. A user
    // who then cancels the file dialog keeps the project, including what the hotspot editor
    // applied.
    if (!askBeforeProjectGoes())
        return;
    const QString file = TwPrompt::openFileName(
        this, tr("Open File"), folder,
        tr("%1 project file (*.rtvr)").arg(productName) + QStringLiteral(";;") + tr("Orbicam project file (*.obp)"));
    if (!file.isEmpty())
        loadFile(file, false);
}

int ObjectMainWindow::loadFile(const QString& fileName, bool asNew)
{
    // asNew is part of the key, so opening a file and opening it as a new project count as two
    // different requests.
    const QString key = (asNew ? QStringLiteral("load as new:") : QStringLiteral("load:")) + fileName;
    // Captures copies: the request may run from the event loop long after the caller's string is
    // gone.
    const auto again = [this, fileName, asNew] { loadFile(fileName, asNew); };
    if (!readyToReplaceProject(key, again, UnsavedChanges::AskedAlready))
        return loadPostponed;
    int result = 0;
    // The part after the last dot decides, in any case: "chair.OBP" is imported, and everything
    // else is loaded as a project.
    if (QFileInfo(fileName).suffix().toLower() == QLatin1String("obp")) {
        QString reason;
        result = m_project->importObp(fileName, &reason);
        if (result != 0)
            TwPrompt::critical(this, ObpImport::openErrorTitle(), ObpImport::openErrorText() + QLatin1Char('\n') + reason);
    } else {
        result = m_project->load(fileName, nullptr);
        if (result != 0)
            TwPrompt::warning(this, productName,
                              tr("The project '%1' could not be opened: %2")
                                  .arg(QDir::toNativeSeparators(fileName), m_project->errorString()));
    }
    // A failed load skips all of this, so freshProject, the file name and the recent list stay as
    // they were. The panels and the output list are refreshed either way, below.
    if (result == 0) {
        freshProject = false;
        // Without a file name, Save asks for one, and the file that served as the starting point
        // is not overwritten.
        if (asNew)
            m_project->setProjectFile(QString());
        // A built-in path such as ":/a.rtvr" with asNew false loads without a progress window and
        // stays out of the recent list. With asNew true it gets the progress window, but
        // addRecentFile still refuses it because of its ":/" prefix. A template from disk does
        // enter the list.
        const bool fromDisk = asNew || !fileName.startsWith(QLatin1String(":/"));
        std::unique_ptr<TwProgressDialog> progressDialog;
        if (fromDisk) {
            progressDialog = std::make_unique<TwProgressDialog>(this);
            // Not modal: Qt drops the close box, the keys and the clicks of a window that a modal
            // window blocks, and the first picture's read may hold back every event until the
            // dialog has shown. So Quit, the close box, File > Exit and another project reach this
            // window while the thumbnails load, cancel the load and come once it is over
            // (postponeWhileOperationsRun), as for the operations of the windows over the project.
            progressDialog->setWindowModality(Qt::NonModal);
            addRecentFile(fileName);
            if (webServerDialog)
                webServerDialog->addBasePath(m_project->basePath(true));
        }
        // The load's own writes into the document (the grid, the expanded user-data fields) are
        // done before the thumbnails, and the document as they leave it counts as saved: a
        // project just opened closes without the unsaved-changes question, and an edit made in
        // the window while the thumbnails load is the user's, kept and asked about.
        m_project->takeTimestampFromFirstPicture();
        m_project->expandUserdataPlaceholders();
        m_project->setUnmodified();
        m_project->updateThumbnails(progressDialog ? progressDialog->currentProgress() : nullptr);
        // The progress window goes before the warnings are shown, so their box does not open
        // beside a finished progress display.
        progressDialog.reset();
        showLoadWarnings();
    }
    updateLabels();
    updateOutputList();
    return result;
}

void ObjectMainWindow::showLoadWarnings()
{
    const QStringList warnings = m_project->loadWarnings();
    if (!warnings.isEmpty())
        TwPrompt::warning(this, productName, warnings.join(QLatin1Char('\n')));
}

// Separators are unified first, since the path may come in the platform's own notation. Only the
// last suffix counts: "a.rtvr.twpkg" is previewed as a package.
void ObjectMainWindow::openFileBySuffix(const QString& path, bool asNew)
{
    const QString file = QDir::fromNativeSeparators(path);
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("rtvr") || suffix == QLatin1String("obp"))
        loadFile(file, asNew);
    else if (suffix == QLatin1String("twsk"))
        openSkinEditorWithFile(file);
    else if (suffix == QLatin1String("twpkg"))
        previewPackage(file);
}

// A project without a file name goes through saveAsFile, which reports its own errors, so this
// method shows a message only in the other branch. maybeSave relies on the result: true means that
// the project was written.
bool ObjectMainWindow::saveProject()
{
    bool saved = false;
    if (!m_project->projectFile().isEmpty()) {
        saved = m_project->save(QString(), nullptr) == 0;
        if (!saved)
            TwPrompt::warning(this, tr("Warning"), m_project->errorString());
    } else {
        saved = saveAsFile() == 0;
    }
    updateLabels();
    return saved;
}

int ObjectMainWindow::saveAsFile()
{
    QString proposal = m_project->projectFile();
    // Only a project without a file gets a composed proposal. With the name "shoe" and the base
    // path "/data/set" it becomes "/data/set/shoe.rtvr". A base path of "./" names no useful
    // folder, so the last import folder takes its place, and the documents folder is used when the
    // result is empty.
    if (proposal.isEmpty()) {
        QString name = m_project->projectName(false);
        if (name.isEmpty())
            name = tr("new_project");
        const QString base = m_project->basePath(true);
        QString folder = base == QLatin1String("./") ? m_project->lastImportFolder() : base;
        folder = QDir::fromNativeSeparators(folder);
        if (folder.isEmpty())
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        proposal = folder + name + QStringLiteral(".rtvr");
    }
    QString path = TwPrompt::saveFileName(this, tr("Save %1 project file").arg(productName), proposal,
                                          tr("%1 project file (*.rtvr)").arg(productName));
    if (path.isEmpty())
        return 1;
    // Added only when the name has no suffix at all: "shoe" becomes "shoe.rtvr", while "shoe.v2"
    // already has the suffix "v2" and is saved under that name.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".rtvr");
    const int result = m_project->save(path, nullptr);
    // Only a file that was written belongs in the recent list.
    if (result == 0)
        addRecentFile(path);
    else
        TwPrompt::warning(this, tr("Warning"), m_project->errorString());
    updateLabels();
    return result;
}

// The list is newest first and free of duplicates. An empty path adds nothing but still stores the
// list and rebuilds the menu, which Clear Menu uses to make its emptied list take effect. Built-in
// projects are refused, as they are not files the user could find again.
void ObjectMainWindow::addRecentFile(const QString& path)
{
    if (path.startsWith(QLatin1String(":/")))
        return;
    // Removing before prepending moves a known file to the front instead of listing it twice.
    // Paths are compared as exact strings, so two spellings of one file are two entries.
    m_recentFiles.removeAll(path);
    if (!path.isEmpty())
        m_recentFiles.prepend(path);
    // Keeps ten entries: when an eleventh file is added, the one opened longest ago falls off the
    // end.
    while (m_recentFiles.size() > 10)
        m_recentFiles.removeLast();
    QSettings().setValue(QStringLiteral("general/recentfiles"), m_recentFiles);
    updateRecentFileMenu();
}

namespace {

// Empties a menu whose action may be the one triggering the caller: deleted later, not now.
void clearMenuLater(QMenu* menu)
{
    // A copy of the list, because removeAction changes the menu's own list during the loop.
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        menu->removeAction(action);
        // Actions made by the menu's addAction(text) belong to the menu and are deleted here; an
        // action owned by something else is only taken out.
        if (action->parent() == menu)
            action->deleteLater();
    }
}

} // namespace

void ObjectMainWindow::updateRecentFileMenu()
{
    clearMenuLater(recentFilesMenu);
    for (const QString& file : qAsConst(m_recentFiles)) {
        QAction* action = recentFilesMenu->addAction(QFileInfo(file).fileName());
        action->setStatusTip(QDir::toNativeSeparators(file));
        // The text shows just the file name, so the full path travels in the action's data, where
        // openRecentFile reads it.
        action->setData(file);
        connect(action, &QAction::triggered, this, &ObjectMainWindow::openRecentFile);
    }
    recentFilesMenu->setEnabled(!m_recentFiles.isEmpty());
    if (m_recentFiles.isEmpty())
        return;
    recentFilesMenu->addSeparator();
    QAction* clear = recentFilesMenu->addAction(tr("Clear Menu"));
    // "#" marks the entry that is a command and not a path; openRecentFile tests for it before it
    // opens anything.
    clear->setData(QStringLiteral("#"));
    connect(clear, &QAction::triggered, this, &ObjectMainWindow::openRecentFile);
}

// sender() is valid only while the action's signal is being delivered. The path is therefore read
// here and handed to openRecentPath, which can be repeated from the event loop, when there is no
// sending action.
void ObjectMainWindow::openRecentFile()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString path = action->data().toString();
    if (path == QLatin1String("#")) {
        m_recentFiles.clear();
        addRecentFile(QString());
        return;
    }
    openRecentPath(path);
}

// Waits first, asks second, loads third: loadFile itself does not ask, so the questions must be
// answered here.
void ObjectMainWindow::openRecentPath(const QString& path)
{
    if (postponeWhileOperationsRun(QStringLiteral("recent:") + path, [this, path] { openRecentPath(path); }))
        return;
    if (askBeforeProjectGoes())
        loadFile(path, false);
}

// The questions come before the test for the file, so a file that has vanished leaves the project
// loaded without a message. The key holds the file name and so differs from the plain "open" of
// openProject.
void ObjectMainWindow::openNewProject(const QString& fileName)
{
    if (postponeWhileOperationsRun(QStringLiteral("open:") + fileName, [this, fileName] { openNewProject(fileName); }))
        return;
    if (askBeforeProjectGoes() && QFileInfo::exists(fileName))
        loadFile(fileName, false);
}

// Rebuilt from the folder's contents, sorted by name; an empty folder leaves the menu disabled.
void ObjectMainWindow::updateTemplateMenu()
{
    clearMenuLater(templateMenu);
    const QDir folder = projectTemplateDirectory();
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*.rtvr")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& file : files) {
        QAction* action = templateMenu->addAction(QDir::toNativeSeparators(file.baseName()));
        action->setData(file.absoluteFilePath());
        connect(action, &QAction::triggered, this, &ObjectMainWindow::newFromTemplateFile);
    }
    templateMenu->setEnabled(!files.isEmpty());
}

void ObjectMainWindow::newFromTemplateFile()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || action->data().toString() == QLatin1String("#"))
        return;
    newFromTemplatePath(action->data().toString());
}

// loadFile clears freshProject on success, so it is set again only afterwards. Any other result, a
// postponed load included, leaves it alone.
void ObjectMainWindow::newFromTemplatePath(const QString& path)
{
    if (postponeWhileOperationsRun(QStringLiteral("template:") + path, [this, path] { newFromTemplatePath(path); }))
        return;
    // The window holds a new project only when the template loaded.
    if (askBeforeProjectGoes() && loadFile(path, true) == 0)
        freshProject = true;
}

void ObjectMainWindow::saveAsTemplate()
{
    bool ok = false;
    const QString name = TwPrompt::textInput(this, tr("Save as Template"), tr("Template name"), QString(), &ok);
    if (!ok || name.isEmpty())
        return;
    // The name is a file name in the template folder, never a path out of it.
    if (name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")) || name.contains(QChar(0))) {
        TwPrompt::warning(this, tr("Save as Template"),
                          tr("'%1' cannot be the name of a template: it must not begin with a dot or hold "
                             "\"/\", \"\\\" or \"..\".")
                              .arg(name));
        return;
    }
    const QString target = projectTemplateDirectory().filePath(name + QStringLiteral(".rtvr"));
    // Cancel is the default button, so pressing Enter by reflex does not replace an existing
    // template.
    if (QFileInfo::exists(target)
        && TwPrompt::question(this, tr("Save as Template"),
                              tr("'%1' already exists. Do you want to replace it?").arg(name),
                              QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
            != QMessageBox::Yes)
        return;
    if (m_project->writeXml(target) != 0) {
        TwPrompt::warning(this, tr("Save as Template"), m_project->errorString());
        return;
    }
    // The new template can be chosen at once, without a restart. A failed write returns above and
    // leaves the menu as it is.
    updateTemplateMenu();
}

// Replaces an earlier default without asking. The file is the one newProject tries first, so the
// change shows from the next New on, not in the open project.
void ObjectMainWindow::saveAsDefault()
{
    if (m_project->writeXml(defaultProjectFilePath()) != 0)
        TwPrompt::warning(this, tr("Save as Default"), m_project->errorString());
}

// With the file gone, newProject falls back to the built-in project. The project now open is not
// touched.
void ObjectMainWindow::deleteDefault()
{
    if (TwPrompt::question(this, tr("Reset Default Settings"),
                           tr("Do you really want to reset your default settings to the system default settings?"),
                           QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        QFile::remove(defaultProjectFilePath());
}

void ObjectMainWindow::saveAsDroplet()
{
    // exec() runs its own event loop, so the command can arrive again while the dialog is open,
    // also from another project window. The second request is ignored.
    if (g_dropletDialog)
        return;
    auto* dialog = new DlgCreateObjectDroplet(m_project.get(), this);
    dialog->setProjectWriter(m_project->projectWriter());
    g_dropletDialog = dialog;
    dialog->exec();
    // The QPointer becomes null with the deletion, which allows the next droplet dialog.
    delete dialog;
}
