// The one capture window of the process: made by the first project window that asks, shown again
// for the others, asking its owner for the project every time (also after a new project), and
// gone with its owner; what it captures into the project shows in the project window's title.
#include "CaptureWindowTestSupport.h"

#include "spindora/capture/DlgObjectControl.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/ObjectMainWindow.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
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
    void captureMarksTheSavedProjectModified();
    void imagePathFollowsAProjectOpenedWhileOpen();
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

// A capture into a saved image-sequence project, linked to the pictures where they are in the
// watched folder, changes what the project's images are: the title shows the change, closing
// asks about it, and the project, now one of individual images, saves the linked pictures.
void TestCaptureWindowShared::captureMarksTheSavedProjectModified()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(CaptureWindowTest::prepareFolders(dir));
    const QString projectFile = dir.filePath(QStringLiteral("vase.rtvr"));
    {
        const std::unique_ptr<TwObjectProject> saved = SequenceTest::makeProject(2, 1, 1, QStringLiteral("sequence"));
        QVERIFY(saved);
        QCOMPARE(saved->save(projectFile, nullptr), 0);
    }
    const std::unique_ptr<ObjectMainWindow> window = std::make_unique<ObjectMainWindow>();
    QCOMPARE(window->loadFile(projectFile, false), 0);
    QVERIFY(!window->isModified());
    QVERIFY(!window->isWindowModified());
    window->openControlWindow();
    DlgObjectControl* capture = ObjectMainWindow::captureWindow();
    QVERIFY(capture);
    const DlgObjectControl::Widgets& w = capture->widgets();
    const QString drop = dir.filePath(QStringLiteral("drop"));
    QVERIFY(QDir().mkpath(drop));
    w.trigger->setCurrentIndex(w.trigger->findData(2));
    w.imageSource->setCurrentIndex(w.imageSource->findData(1));
    w.folderMode->setCurrentIndex(w.folderMode->findData(0));
    w.watchedFolder->setText(drop);
    w.preTriggerDelay->setValue(0);
    w.postTriggerDelay->setValue(0);
    QVERIFY(CaptureWindowTest::loadScript(*capture, QStringLiteral("table")));
    const SimulatedCamera camera(SimulatedCamera::Personality::Nikon);
    CaptureWindowTest::WatchedFeeder feeder(*capture, drop, dir.path(), [&](int n) { return camera.makePicture(90.0 * n, 32, 24); });

    QTest::mouseClick(w.startButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), 60000);
    QVERIFY(!feeder.failed);
    QCOMPARE(window->project()->image(1, 0, 0)->fileName(), drop + QStringLiteral("/shot_1.jpg"));
    QVERIFY(window->isModified());
    QTRY_VERIFY(window->isWindowModified());
    QVERIFY(window->windowTitle().startsWith(QLatin1String("vase.rtvr[*]")));

    // Closing asks whether to save the changes; cancelled, the window stays.
    CaptureWindowTest::Prompts prompts(QMessageBox::Cancel);
    window->show();
    QVERIFY(!window->close());
    QCOMPARE(prompts.texts(), QStringList {QStringLiteral("Save changes?")});
    capture->doUnloadScript();

    // Saved and opened again, the images are the linked pictures, not the pattern's names.
    QCOMPARE(window->project()->inputType(), 0);
    QCOMPARE(window->project()->save(projectFile, nullptr), 0);
    TwObjectProject reopened;
    QCOMPARE(reopened.load(projectFile, nullptr), 0);
    QCOMPARE(reopened.inputType(), 0);
    for (int column = 0; column < 2; ++column)
        QCOMPARE(reopened.image(column, 0, 0)->absoluteFilename(),
                 window->project()->image(column, 0, 0)->absoluteFilename());
    QCOMPARE(reopened.image(1, 0, 0)->absoluteFilename(), drop + QStringLiteral("/shot_1.jpg"));
}

// The capture window open on project A, File > Recent Files opens project B: the capture window
// shows B's columns and B's folder as its Image Path, as a capture window opened then shows them.
void TestCaptureWindowShared::imagePathFollowsAProjectOpenedWhileOpen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folderA = dir.filePath(QStringLiteral("object_a"));
    const QString folderB = dir.filePath(QStringLiteral("object_b"));
    QVERIFY(QDir().mkpath(folderA) && QDir().mkpath(folderB));
    const QString fileA = folderA + QStringLiteral("/a.rtvr");
    const QString fileB = folderB + QStringLiteral("/b.rtvr");
    QCOMPARE(SequenceTest::makeProject(3, 1, 1)->save(fileA, nullptr), 0);
    QCOMPARE(SequenceTest::makeProject(5, 1, 1)->save(fileB, nullptr), 0);
    const std::unique_ptr<ObjectMainWindow> window = std::make_unique<ObjectMainWindow>();
    QCOMPARE(window->loadFile(fileB, false), 0);
    QCOMPARE(window->loadFile(fileA, false), 0);
    window->openControlWindow();
    QPointer<DlgObjectControl> capture = ObjectMainWindow::captureWindow();
    QVERIFY(capture);
    const DlgObjectControl::Widgets& w = capture->widgets();
    const auto shown = [&w] { return QDir::cleanPath(QDir::fromNativeSeparators(w.imagePath->text())); };
    QCOMPARE(shown(), folderA);
    QCOMPARE(w.columns->value(), 3);

    QMenu* recent = nullptr;
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        if (menu->title() == QStringLiteral("Recent Files"))
            recent = menu;
    }
    QVERIFY(recent);
    QAction* openB = nullptr;
    for (QAction* action : recent->actions()) {
        if (action->data().toString() == fileB)
            openB = action;
    }
    QVERIFY(openB);
    openB->trigger();
    QTRY_COMPARE(capture->project(), window->project());
    QCOMPARE(window->project()->projectFile(), fileB);
    QTRY_COMPARE(w.columns->value(), 5);
    QTRY_COMPARE(shown(), folderB);
    QCOMPARE(capture->widgets().projectLabel->text(), QStringLiteral("b.rtvr"));
}

QTEST_MAIN(TestCaptureWindowShared)
#include "tst_capturewindowshared.moc"
