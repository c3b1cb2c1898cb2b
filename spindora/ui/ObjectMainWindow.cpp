#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/capture/DialogObjectInput.h"
#include "spindora/capture/DialogObjectLightTable.h"
#include "spindora/capture/TwTurntableScripts.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectOutputItem.h"
#include "spindora/core/TwProductInfo.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/UiLogging.h"
#include "spindora/ui/skineditor/DialogSkin2.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QVBoxLayout>

ObjectMainWindow::ObjectMainWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    m_summary = new QLabel(central);
    m_outputs = new QListWidget(central);
    layout->addWidget(m_summary);
    layout->addWidget(new QLabel(tr("Outputs:"), central));
    layout->addWidget(m_outputs);
    setCentralWidget(central);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), this, &ObjectMainWindow::newProject, QKeySequence::New);
    file->addAction(tr("&Open..."), this, &ObjectMainWindow::openProject, QKeySequence::Open);
    file->addAction(tr("&Save"), this, &ObjectMainWindow::saveProject, QKeySequence::Save);
    file->addSeparator();
    file->addAction(tr("&Close"), this, &QWidget::close, QKeySequence::Close);
    QMenu* projectMenu = menuBar()->addMenu(tr("&Project"));
    projectMenu->addAction(tr("&Input..."), this, &ObjectMainWindow::openInput);
    projectMenu->addAction(tr("&Light Table..."), this, &ObjectMainWindow::openLightTable);
    projectMenu->addAction(tr("&Capture..."), this, &ObjectMainWindow::openControlWindow);
    QMenu* output = menuBar()->addMenu(tr("&Output"));
    output->addAction(tr("&Export All Outputs"), this, &ObjectMainWindow::exportAllOutputs);
    newProject();
    seedUserFolders();
}

void ObjectMainWindow::seedUserFolders()
{
    // The build whose data was last copied into the user's folders; a new build copies again
    // (keeping what the user edited), an emptied folder is filled again whatever the build.
    QSettings settings;
    const bool newBuild = settings.value(QStringLiteral("install/version")).toString() != QLatin1String(installBuild);
    seedTurntableScripts(newBuild);
    // Written only when it changes: every window runs this, and each write rewrites the settings file.
    if (newBuild)
        settings.setValue(QStringLiteral("install/version"), QLatin1String(installBuild));
}

ObjectMainWindow::~ObjectMainWindow()
{
    closeProjectWindows();
}

bool ObjectMainWindow::isModified() const
{
    return m_project->isModified();
}

void ObjectMainWindow::newProject()
{
    closeProjectWindows();
    auto project = std::make_unique<TwObjectProject>();
    if (project->load(QStringLiteral(":/resources/new_project.rtvr"), nullptr) != 0)
        qCWarning(lcUi) << "The new-project template does not load:" << project->errorString();
    project->setProjectFile(QString());
    project->setUnmodified();
    m_project = std::move(project);
    freshProject = true;
    refresh();
}

void ObjectMainWindow::openFileBySuffix(const QString& fileName, bool asTemplate)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("rtvr") || suffix == QLatin1String("obp")) {
        freshProject = false;
        auto project = std::make_unique<TwObjectProject>();
        QString error;
        const int result = suffix == QLatin1String("rtvr") ? project->load(fileName, nullptr)
                                                            : project->importObp(fileName, &error);
        if (result != 0) {
            showError(tr("Open File"), tr("The project '%1' could not be opened: %2")
                                           .arg(QDir::toNativeSeparators(fileName), project->errorString()));
            return;
        }
        if (asTemplate)
            project->setProjectFile(QString());
        closeProjectWindows();
        m_project = std::move(project);
        refresh();
        emit projectOpened(fileName);
        return;
    }
    if (suffix == QLatin1String("twsk")) {
        // A skin editor of its own, over this window; it deletes itself when closed.
        auto* editor = new DialogSkin2(this);
        if (!fileName.isEmpty())
            editor->openSkinFile(fileName);
        editor->show();
        return;
    }
    if (suffix == QLatin1String("twpkg"))
        qCInfo(lcUi) << "Not opened yet:" << fileName;
}

void ObjectMainWindow::openProject()
{
    QSettings settings;
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Open File"), settings.value(QStringLiteral("general/lastpath")).toString(),
        tr("%1 project file (*.rtvr);;Older projects (*.obp)").arg(QStringLiteral("VANTOR Spindora")));
    if (file.isEmpty())
        return;
    settings.setValue(QStringLiteral("general/lastpath"), QFileInfo(file).absolutePath());
    openFileBySuffix(file, false);
}

bool ObjectMainWindow::saveProject()
{
    QString file = m_project->projectFile();
    if (file.isEmpty()) {
        file = QFileDialog::getSaveFileName(this, tr("Save File"), QString(),
                                            tr("%1 project file (*.rtvr)").arg(QStringLiteral("VANTOR Spindora")));
        if (file.isEmpty())
            return false;
    }
    if (m_project->save(file, nullptr) != 0) {
        showError(tr("Save File"), m_project->errorString());
        return false;
    }
    refresh();
    return true;
}

bool ObjectMainWindow::exportAllOutputs()
{
    // The outputs are written beside the project file, so it is saved first.
    if (m_project->projectFile().isEmpty() || m_project->isModified()) {
        if (!saveProject())
            return false;
    }
    TwProgressDialog dialog(this);
    TwProgress* progress = dialog.currentProgress();
    TwOutputExport exporter(m_project.get());
    bool allWritten = true;
    const QList<RtvConfigObjectOutputItem*> items = m_project->configuration()->output->items;
    for (RtvConfigObjectOutputItem* item : items) {
        if (item->filename().isEmpty())
            continue;
        if (exporter.createOutput(item, progress) != 0) {
            allWritten = false;
            showError(tr("Export"), exporter.errorString());
        }
    }
    return allWritten;
}

DialogObjectInput* ObjectMainWindow::inputDialog() const
{
    return m_inputDialog;
}

DialogObjectLightTable* ObjectMainWindow::lightTableDialog() const
{
    return m_lightTableDialog;
}

void ObjectMainWindow::openInput()
{
    if (m_inputDialog) {
        m_inputDialog->show();
        m_inputDialog->raise();
        m_inputDialog->activateWindow();
        return;
    }
    m_inputDialog = new DialogObjectInput(m_project.get(), this);
    m_inputDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_inputDialog, &QDialog::accepted, this, &ObjectMainWindow::openInputAccept);
    connect(m_inputDialog, &QObject::destroyed, this, &ObjectMainWindow::openInputClosed);
    m_inputDialog->show();
}

void ObjectMainWindow::openInputAccept()
{
    reloadGrid(tr("Updating Project"));
}

void ObjectMainWindow::openInputClosed()
{
    m_inputDialog = nullptr;
}

void ObjectMainWindow::openLightTable()
{
    m_project->syncImagesToConfig();
    if (m_lightTableDialog) {
        m_lightTableDialog->show();
        m_lightTableDialog->raise();
        m_lightTableDialog->activateWindow();
        return;
    }
    m_lightTableDialog = new DialogObjectLightTable(m_project.get(), this);
    m_lightTableDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_lightTableDialog, &QDialog::accepted, this, &ObjectMainWindow::openLightTableAccept);
    connect(m_lightTableDialog, &QDialog::rejected, this, &ObjectMainWindow::openLightTableReject);
    connect(m_lightTableDialog, &QObject::destroyed, this, &ObjectMainWindow::openLightTableClosed);
    m_lightTableDialog->show();
}

void ObjectMainWindow::openLightTableAccept()
{
    m_project->syncImagesToConfig();
    refresh();
}

void ObjectMainWindow::openLightTableReject()
{
    // The grid as it was written when the window opened.
    if (m_project->inputType() == 0)
        reloadGrid(tr("Updating Project"));
    refresh();
}

void ObjectMainWindow::openLightTableClosed()
{
    m_lightTableDialog = nullptr;
}

void ObjectMainWindow::reloadGrid(const QString& text)
{
    TwProgressDialog dialog(this);
    TwProgress* progress = dialog.currentProgress();
    progress->start();
    progress->setText(text);
    m_project->loadImagesFromConfig();
    m_project->updateThumbnails(progress->subProgress());
    progress->finish();
    refresh();
}

void ObjectMainWindow::closeProjectWindows()
{
    releaseCaptureProject();
    // Deleted at once: they hold the project, which is about to go.
    delete m_lightTableDialog.data();
    delete m_inputDialog.data();
}

void ObjectMainWindow::refresh()
{
    const QString file = m_project->projectFile();
    setWindowTitle(file.isEmpty() ? productNameAndVersion()
                                  : tr("%1 - %2").arg(QFileInfo(file).fileName(), productNameAndVersion()));
    m_summary->setText(tr("%1 columns, %2 rows, %3 states")
                           .arg(m_project->columns())
                           .arg(m_project->rows())
                           .arg(m_project->states()));
    m_outputs->clear();
    if (!m_project->configuration())
        return;
    for (RtvConfigObjectOutputItem* item : m_project->configuration()->output->items)
        m_outputs->addItem(item->filename());
}

void ObjectMainWindow::showError(const QString& title, const QString& message)
{
    qCWarning(lcUi) << message;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QMessageBox::warning(this, title, message);
}
