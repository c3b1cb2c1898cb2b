// The project window's side of the capture window: the one capture window of the process, what
// the capture window asks of its owner, and the owner's helpers it relies on.
#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/capture/DlgObjectControl.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/UiLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// Process-wide: every project window shows this one.
QPointer<DlgObjectControl> sharedCaptureWindow;

} // namespace

// What the capture window asks of the project window that made it.
class ObjectMainWindowCaptureOwner : public QObject, public DlgObjectControlOwner {
public:
    explicit ObjectMainWindowCaptureOwner(ObjectMainWindow* window)
        : QObject(window)
        , window(window)
    {
    }
    TwObjectProject* ownerProject() const override { return window->project(); }
    bool maybeSave() override { return window->maybeSave(); }
    void updateLabels() override { window->updateLabels(); }
    void updateOutputList() override { window->updateOutputList(); }
    void clearFreshProject() override { window->freshProject = false; }
    QString defaultProjectFilePath() override { return ObjectMainWindow::defaultProjectFilePath(); }

private:
    ObjectMainWindow* window;
};

DlgObjectControl* ObjectMainWindow::captureWindow()
{
    return sharedCaptureWindow.data();
}

void ObjectMainWindow::openControlWindow()
{
    if (sharedCaptureWindow) {
        sharedCaptureWindow->show();
        sharedCaptureWindow->raise();
        sharedCaptureWindow->activateWindow();
        return;
    }
    if (!m_captureOwner)
        m_captureOwner = new ObjectMainWindowCaptureOwner(this);
    sharedCaptureWindow = new DlgObjectControl(m_captureOwner, this);
    connect(sharedCaptureWindow, &DlgObjectControl::editUserData, this, &ObjectMainWindow::openUserdata);
    const QString file = project()->projectFile();
    if (!file.isEmpty())
        sharedCaptureWindow->setProjectName(QFileInfo(file).fileName());
    sharedCaptureWindow->show();
}

void ObjectMainWindow::releaseCaptureProject()
{
    // Only the owner's project is the capture window's.
    if (sharedCaptureWindow && sharedCaptureWindow->parent() == this)
        sharedCaptureWindow->releaseProject();
}

// ---- least form until the project window grows it ---------------------------------------------

bool ObjectMainWindow::maybeSave()
{
    if (!isModified())
        return true;
    const QMessageBox::StandardButton answer =
        TwPrompt::question(this, tr("Save changes?"), tr("Save changes?"),
                           QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return saveProject();
    return answer == QMessageBox::Discard;
}

void ObjectMainWindow::updateLabels()
{
    refresh();
    if (sharedCaptureWindow && sharedCaptureWindow->parent() == this)
        sharedCaptureWindow->setProjectName(QFileInfo(project()->projectFile()).fileName());
}

void ObjectMainWindow::updateOutputList()
{
    refresh();
}

QString ObjectMainWindow::defaultProjectFilePath()
{
    QDir folder = applicationDataDir();
    const QString maker = QStringLiteral("Haldor");
    if (!folder.exists(maker))
        folder.mkpath(maker);
    return folder.filePath(maker + QStringLiteral("/new_object_project.rtvr"));
}

void ObjectMainWindow::openUserdata()
{
    qCInfo(lcUi) << "The user-data window is not part of this build yet.";
}

// ---- end of least form ------------------------------------------------------------------------
