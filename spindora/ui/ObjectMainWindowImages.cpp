// The project window's image-processing window: opened modeless over the project, one at a
// time; closing it recomputes the thumbnails and drops the cached output pictures, which the
// edits made stale.
#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"

DialogImageProcessing* ObjectMainWindow::imageProcessingDialog() const
{
    return m_imageProcessingDialog;
}

void ObjectMainWindow::openImageProcessing()
{
    if (m_imageProcessingDialog) {
        m_imageProcessingDialog->show();
        m_imageProcessingDialog->raise();
        m_imageProcessingDialog->activateWindow();
        return;
    }
    m_imageProcessingDialog = new DialogImageProcessing(m_project.get(), this);
    m_imageProcessingDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_imageProcessingDialog, &QObject::destroyed, this, &ObjectMainWindow::openImageProcessingClosed);
    m_imageProcessingDialog->show();
}

void ObjectMainWindow::openImageProcessingClosed()
{
    m_imageProcessingDialog = nullptr;
    // Called while the window is being destroyed. The refresh processes events, and an event still
    // pending for the window (the release of the Escape that closed it) must not reach it half
    // destroyed: the refresh runs from the event loop once the window is gone.
    QMetaObject::invokeMethod(this, &ObjectMainWindow::refreshAfterImageProcessing, Qt::QueuedConnection);
}

void ObjectMainWindow::refreshAfterImageProcessing()
{
    // The window goes with its project when the project is replaced or this window closes.
    if (!m_project || postponeWhileExporting([this] { refreshAfterImageProcessing(); }))
        return;
    TwProgressDialog dialog(this);
    TwProgress* progress = dialog.currentProgress();
    progress->start();
    progress->setText(tr("Updating Project"));
    m_project->updateThumbnails(progress->subProgress());
    m_project->clearImageCache();
    progress->finish();
    updateLabels();
}

void ObjectMainWindow::closeImageProcessing(bool later)
{
    if (!m_imageProcessingDialog)
        return;
    disconnect(m_imageProcessingDialog, &QObject::destroyed, this, &ObjectMainWindow::openImageProcessingClosed);
    discardWindow(m_imageProcessingDialog, later);
}
