// The project window's openers of the project dialogs: user data, viewing parameters, convert
// and the preferences.
#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/ui/DialogObjectSettings.h"
#include "spindora/ui/DialogObjectUserdata.h"
#include "spindora/ui/DialogObjectViewingParameter.h"
#include "spindora/ui/convert/DialogObjectConvert.h"

#include <QFileInfo>

namespace {

// Brings an open modeless dialog to the front.
void activate(QDialog* dialog)
{
    // show() comes first because raise() and activateWindow() do not make a hidden window visible.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

DialogObjectUserdata* ObjectMainWindow::userDataDialog() const
{
    return m_userDataDialog;
}

DialogObjectViewingParameter* ObjectMainWindow::viewingParameterDialog() const
{
    return m_viewingParameterDialog;
}

DialogObjectConvert* ObjectMainWindow::convertDialog() const
{
    return m_convertDialog;
}

// Only the opening call makes a dialog. While one is open, later calls just bring it forward, so
// its unsaved entries stay as they are.
void ObjectMainWindow::openUserdata()
{
    if (m_userDataDialog) {
        activate(m_userDataDialog);
        return;
    }
    m_userDataDialog = new DialogObjectUserdata(project(), this);
    m_userDataDialog->setAttribute(Qt::WA_DeleteOnClose);
    // destroyed comes from the QObject destructor, when the dialog's own part is already gone. The
    // connected slot must therefore not use the dialog, only this window and its pointer.
    connect(m_userDataDialog, &QObject::destroyed, this, &ObjectMainWindow::openUserdataClosed);
    m_userDataDialog->show();
}

void ObjectMainWindow::openUserdataClosed()
{
    m_userDataDialog = nullptr;
    updateLabels();
}

void ObjectMainWindow::openViewingParameter()
{
    if (m_viewingParameterDialog) {
        activate(m_viewingParameterDialog);
        return;
    }
    m_viewingParameterDialog = new DialogObjectViewingParameter(project(), this);
    m_viewingParameterDialog->setAttribute(Qt::WA_DeleteOnClose);
    // Slots run in the order of their connections, so the labels are refreshed first and the
    // pointer is reset after that. openViewingParameterClosed therefore has no refresh of its own.
    connect(m_viewingParameterDialog, &QObject::destroyed, this, &ObjectMainWindow::updateLabels);
    connect(m_viewingParameterDialog, &QObject::destroyed, this, &ObjectMainWindow::openViewingParameterClosed);
    m_viewingParameterDialog->show();
}

void ObjectMainWindow::openViewingParameterClosed()
{
    m_viewingParameterDialog = nullptr;
}

void ObjectMainWindow::openConvert()
{
    if (m_convertDialog) {
        activate(m_convertDialog);
        return;
    }
    m_convertDialog = new DialogObjectConvert(project(), this);
    m_convertDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_convertDialog, &QObject::destroyed, this, &ObjectMainWindow::openConvertClosed);
    // From the event loop: the load closes the convert window, and its accept() emits this before
    // it returns.
    connect(m_convertDialog, &DialogObjectConvert::openNewProject, this, &ObjectMainWindow::openNewProject,
            Qt::QueuedConnection);
    m_convertDialog->show();
}

void ObjectMainWindow::openConvertClosed()
{
    m_convertDialog = nullptr;
    updateLabels();
}

void ObjectMainWindow::openSettings()
{
    DialogObjectSettings dialog(this);
    dialog.exec();
    // The labels are refreshed however the preferences were left, since the result of exec() is
    // not looked at.
    updateLabels();
}

// Because the closed slots no longer run after the disconnect, the pointers must become null
// without them: QPointer does so on deletion, and discardWindow does so itself when later is set.
// In both cases the dialog functions answer null at once, and the next open command makes a new
// dialog.
void ObjectMainWindow::closeDialogWindows(bool later)
{
    // Disconnected first: the window may be on its way out, and the closed slots refresh it.
    for (QDialog* dialog : {static_cast<QDialog*>(m_userDataDialog.data()),
                            static_cast<QDialog*>(m_viewingParameterDialog.data()),
                            static_cast<QDialog*>(m_convertDialog.data())}) {
        if (dialog)
            disconnect(dialog, nullptr, this, nullptr);
    }
    discardWindow(m_userDataDialog, later);
    discardWindow(m_viewingParameterDialog, later);
    discardWindow(m_convertDialog, later);
}
