// The project window's opener of the hotspot editor, and the editor's end before its project.
#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/ui/hotspots/DialogObjectHotspot.h"

DialogObjectHotspot* ObjectMainWindow::hotspotDialog() const
{
    return m_hotspotDialog;
}

void ObjectMainWindow::openHotspot()
{
    if (m_hotspotDialog) {
        m_hotspotDialog->show();
        m_hotspotDialog->raise();
        m_hotspotDialog->activateWindow();
        return;
    }
    m_hotspotDialog = new DialogObjectHotspot(project(), this);
    m_hotspotDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_hotspotDialog, &QObject::destroyed, this, &ObjectMainWindow::updateLabels);
    connect(m_hotspotDialog, &QObject::destroyed, this, &ObjectMainWindow::openHotspotClosed);
    m_hotspotDialog->show();
}

void ObjectMainWindow::openHotspotClosed()
{
    m_hotspotDialog = nullptr;
}

bool ObjectMainWindow::closeHotspotEditor()
{
    if (!m_hotspotDialog)
        return true;
    // The editor is a window of its own that writes into this window's project on OK: it must
    // not outlive the project. One without changes to apply goes without a question, and leaves
    // the project as it is.
    if (!m_hotspotDialog->hasUnappliedChanges()) {
        m_hotspotDialog->reject();
    } else {
        const QMessageBox::StandardButton answer =
            TwPrompt::question(m_hotspotDialog, tr("Hotspot Editor"),
                               tr("The hotspot editor of this project is still open. Apply the changes made there?"),
                               QMessageBox::Apply | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Apply);
        if (answer == QMessageBox::Apply)
            m_hotspotDialog->accept();
        else if (answer == QMessageBox::Discard)
            m_hotspotDialog->reject();
        else
            return false;
    }
    // Closing deletes it later; it goes now, while the project is still there.
    delete m_hotspotDialog.data();
    return true;
}

void ObjectMainWindow::discardHotspotEditor(bool later)
{
    if (!m_hotspotDialog)
        return;
    disconnect(m_hotspotDialog, nullptr, this, nullptr);
    discardWindow(m_hotspotDialog, later);
}
