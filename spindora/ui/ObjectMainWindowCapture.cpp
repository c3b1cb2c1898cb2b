// The project window's side of the capture window: the one capture window of the process, what
// the capture window asks of its owner, and the owner's helpers it relies on.
#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/capture/DlgObjectControl.h"
#include "spindora/project/TwObjectProject.h"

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
    void updateLabels() override { window->updateLabels(); }
    void updateOutputList() override { window->updateOutputList(); }
    void clearFreshProject() override { window->freshProject = false; }
    QString defaultProjectFilePath() override { return ::defaultProjectFilePath(); }
    bool readyToReplaceProject(const QString& key, std::function<void()> request) override
    {
        return window->readyToReplaceProject(key, std::move(request), ObjectMainWindow::UnsavedChanges::Ask);
    }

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
