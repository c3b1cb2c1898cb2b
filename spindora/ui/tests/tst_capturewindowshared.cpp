// The one capture window of the process: made by the first project window that asks, shown again
// for the others, asking its owner for the project every time (also after a new project), and
// gone with its owner.
#include "spindora/capture/DlgObjectControl.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/ObjectMainWindow.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QtTest>

static void initCoreResources()
{
    Q_INIT_RESOURCE(core);
}

class TestCaptureWindowShared : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void oneWindowForAllProjectWindows();
};

void TestCaptureWindowShared::initTestCase()
{
    initCoreResources();
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    QSettings().clear();
    QSettings().setValue(QStringLiteral("webserver/port"), 0);
}

void TestCaptureWindowShared::oneWindowForAllProjectWindows()
{
    auto* first = new ObjectMainWindow;
    auto* second = new ObjectMainWindow;
    QVERIFY(!ObjectMainWindow::captureWindow());
    first->openControlWindow();
    QPointer<DlgObjectControl> capture = ObjectMainWindow::captureWindow();
    QVERIFY(capture);
    QCOMPARE(capture->parent(), first);
    QVERIFY(capture->isVisible());
    QCOMPARE(capture->project(), first->project());
    capture->hide();
    second->openControlWindow();
    QCOMPARE(ObjectMainWindow::captureWindow(), capture.data());
    QVERIFY(capture->isVisible());
    QCOMPARE(capture->project(), first->project());

    // A new project in the owner (the window reloads its one project in place): the capture
    // window follows it.
    QVERIFY(first->newProject());
    QTRY_COMPARE(capture->project(), first->project());
    first->project()->setDimensions(5, 1, 1, 1);
    QCOMPARE(capture->widgets().columns->value(), 5);
    // Another window's new project is none of its business.
    second->newProject();
    QCOMPARE(capture->project(), first->project());

    // The owner's labels name the project file.
    first->project()->setProjectFile(QStringLiteral("/tmp/vase.rtvr"));
    first->updateLabels();
    QCOMPARE(capture->widgets().projectLabel->text(), QStringLiteral("vase.rtvr"));

    // The window goes with its owner.
    delete first;
    QVERIFY(!capture);
    QVERIFY(!ObjectMainWindow::captureWindow());
    delete second;
}

QTEST_MAIN(TestCaptureWindowShared)
#include "tst_capturewindowshared.moc"
