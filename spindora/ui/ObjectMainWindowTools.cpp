// The windows and tools opened from the project window: the input and light-table windows, the
// shared web-server window and package previews, skin editors, the about box, the online help and
// the update check. Modeless windows follow one pattern: an open one is brought to the front;
// otherwise a new one is made with the project, deleted when closed, and forgotten through its
// destroyed() signal.
#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/capture/DialogObjectInput.h"
#include "spindora/capture/DialogObjectLightTable.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/update/TwAutoUpdater.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/output/webserver/widgets/TwWebServerDialog.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/DlgObjectAbout.h"
#include "spindora/ui/UiLogging.h"
#include "spindora/ui/skineditor/DialogSkin2.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

void bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

QString ObjectMainWindow::helpPageUrl()
{
    return QSettings().value(QStringLiteral("general/helpurl"), QStringLiteral("https://www.spindora.example/help/"))
        .toString();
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
        bringToFront(m_inputDialog);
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
    updateLabels();
}

void ObjectMainWindow::openLightTable()
{
    m_project->syncImagesToConfig();
    if (m_lightTableDialog) {
        bringToFront(m_lightTableDialog);
        return;
    }
    m_gridBeforeLightTable = StoredGrid();
    if (RtvConfigObject* configuration = m_project->configuration(); configuration && configuration->input) {
        const RtvConfigObjectInput* input = configuration->input;
        m_gridBeforeLightTable = {input->columns(), input->rows(), input->states(), input->animations(), {}};
        if (input->images) {
            for (const RtvConfigObjectInputImage* node : qAsConst(input->images->images))
                m_gridBeforeLightTable.images.append({node->orderId(), node->filename()});
        }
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
    updateLabels();
}

void ObjectMainWindow::openLightTableReject()
{
    // The grid as it was when the window opened, whatever was written into the configuration
    // meanwhile.
    if (m_project->inputType() == 0) {
        RtvConfigObject* configuration = m_project->configuration();
        if (configuration && configuration->input) {
            RtvConfigObjectInput* input = configuration->input;
            input->setColumns(m_gridBeforeLightTable.columns);
            input->setRows(m_gridBeforeLightTable.rows);
            input->setStates(m_gridBeforeLightTable.states);
            input->setAnimations(m_gridBeforeLightTable.animations);
            if (input->images) {
                input->images->removeAllImages();
                for (const auto& [orderId, fileName] : qAsConst(m_gridBeforeLightTable.images)) {
                    RtvConfigObjectInputImage* node = input->images->addImage();
                    node->setOrderId(orderId);
                    node->setFilename(fileName);
                }
            }
            // Into the grid at once, before a refresh that events bring writes the grid over it again.
            m_project->loadImagesFromConfig();
        }
        reloadGrid(QString());
    }
    updateLabels();
}

void ObjectMainWindow::openLightTableClosed()
{
    m_lightTableDialog = nullptr;
}

void ObjectMainWindow::reloadGrid(const QString& text)
{
    if (postponeWhileExporting([this, text] { reloadGrid(text); }))
        return;
    // The grid is read from the configuration before the progress window lets events in: a
    // refresh of the panels among them asks whether the project changed, which writes the grid
    // the project still holds over the configuration.
    m_project->loadImagesFromConfig();
    TwProgressDialog dialog(this);
    TwProgress* progress = dialog.currentProgress();
    progress->start();
    if (!text.isEmpty())
        progress->setText(text);
    m_project->updateThumbnails(progress->subProgress());
    progress->finish();
    updateLabels();
}

void ObjectMainWindow::closeProjectWindows()
{
    // Deleted at once: they hold nodes of the configuration, which a load replaces. Every caller
    // has waited for the operations in them to end (postponeWhileOperationsRun); one that still
    // runs has one of them on its stack, which must not be deleted under it: it is cancelled, and
    // the windows go once it is over.
    const QList<TwProgressDialog*> running = cancelRunningOperations();
    const bool later = !running.isEmpty();
    if (later)
        qCWarning(lcUi) << "The project's windows close while" << running.size()
                        << "operations run in them: they are cancelled, and the windows go once they are over";
    // The capture window lets go of the project's sequence first.
    releaseCaptureProject();
    discardHotspotEditor(later);
    closeDialogWindows(later);
    closeImageProcessing(later);
    // Hidden, not closed, when later: closing rejects, and the light table's rejection rebuilds the
    // grid; and nothing of theirs refreshes this window then.
    if (later) {
        for (QDialog* window :
             {static_cast<QDialog*>(m_lightTableDialog.data()), static_cast<QDialog*>(m_inputDialog.data())}) {
            if (window)
                disconnect(window, nullptr, this, nullptr);
        }
    }
    discardWindow(m_lightTableDialog, later);
    discardWindow(m_inputDialog, later);
    // The output boxes and their settings dialogs too.
    clearOutputList();
}

void ObjectMainWindow::openWebserver()
{
    if (webServerDialog) {
        bringToFront(webServerDialog);
        return;
    }
    TwWebServerDialog* server = TwWebServerDialog::shared();
    server->addBasePath(m_project->basePath(true));
    server->show();
}

void ObjectMainWindow::previewPackage(const QString& fileName)
{
    openWebserver();
    const QString prefix = webServerDialog->addPackage(QFileInfo(fileName).absoluteFilePath());
    // A package the server refuses opens no browser; its window says why.
    if (prefix.isEmpty())
        return;
    QUrl address;
    address.setScheme(QStringLiteral("http"));
    address.setHost(QStringLiteral("localhost"));
    address.setPort(webServerDialog->serverPort());
    address.setPath(QLatin1Char('/') + prefix + QLatin1Char('/'));
    QDesktopServices::openUrl(address);
}

void ObjectMainWindow::openSkinEditor()
{
    auto* editor = new DialogSkin2(this, m_project.get());
    editor->show();
}

void ObjectMainWindow::openSkinEditorWithFile(const QString& fileName)
{
    auto* editor = new DialogSkin2(this, nullptr);
    if (!fileName.isEmpty())
        editor->openSkinFile(fileName);
    editor->show();
}

void ObjectMainWindow::openAbout()
{
    DlgObjectAbout about(nullptr);
    about.exec();
}

void ObjectMainWindow::openOnlineHelp()
{
    QDesktopServices::openUrl(QUrl(helpPageUrl()));
}

bool ObjectMainWindow::checkForBetaVersions() const
{
    return QSettings().value(QStringLiteral("versioncheck/enabledbeta"), false).toBool();
}

TwAutoUpdater* ObjectMainWindow::versionCheck(bool autoCheck)
{
    const QString feed = QSettings()
                             .value(QStringLiteral("versioncheck/url"), TwAutoUpdater::defaultFeedUrl(checkForBetaVersions()))
                             .toString();
    // It deletes itself once its answer is handled.
    auto* updater = new TwAutoUpdater(feed, buildNumber());
    updater->interactive = !autoCheck;
    updater->checkForUpdates();
    return updater;
}

void ObjectMainWindow::versionCheck()
{
    versionCheck(false);
}
