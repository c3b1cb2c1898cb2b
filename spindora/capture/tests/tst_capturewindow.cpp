// The capture window on the simulated camera (tools/simcamera) and turntables: the shipped direct
// script driving tools/simhead for a real run, and small scripted tables for the rules. Boxes are
// answered through the prompt seam; everything runs offscreen.
#include "CaptureTestSupport.h"
#include "CaptureWindowTestSupport.h"
#include "VantorTestSupport.h"

#include "spindora/camera/TwUsbDeviceWatcher.h"
#include "spindora/camera/widgets/TwCameraPropertyWidget.h"
#include "spindora/capture/ClickLabel.h"
#include "spindora/capture/ObjectControlLightTable.h"
#include "spindora/capture/TwScriptUI.h"
#include "spindora/capture/TwTurntableScripts.h"
#include "spindora/capture/TwWatchedFiles.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/core/widgets/TwFileLineEdit.h"

#include "spindora/testsupport/BuildPace.h"
#include "spindora/testsupport/EventGapMeter.h"
#include "spindora/testsupport/SkewedClockShare.h"

#include "platform/portmap.h"
#include "tools/simhead/controlmodule.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/simulatedhead.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextDocument>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include <unistd.h>

using namespace CaptureWindowTest;

namespace {

constexpr unsigned comNumber = 96;
constexpr int runTimeout = 60000;

// The state lines of a log ("State: ..."), in order.
QStringList stateLines(const QString& log)
{
    QStringList states;
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("State: ")))
            states << line.mid(7);
    return states;
}

// The simulated head with a turntable drive, reached as COM<comNumber> by the direct script.
bool startDirectHead(simhead::SimulatedHead& head, std::string* error)
{
    if (!simhead::ConfigureTurntable(head, error))
        return false;
    simhead::DriveModule* drive = head.FindModuleAs<simhead::DriveModule>(1);
    if (!drive)
        return false;
    drive->SetStepsPerRound(4800);
    drive->SetMaxFrequency(9600);
    if (!head.Start(error))
        return false;
    platform::RegisterSerialPortPath(comNumber, head.PortPath());
    QSettings().setValue(QStringLiteral("turntable/settings/port"), QStringLiteral("COM%1").arg(comNumber));
    QSettings().setValue(QStringLiteral("turntable/settings/speed"), 1);
    return true;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The n-th shot in folder under the name the camera gives it, which the last object's n-th shot
// had too.
QString earlierShot(const QString& folder, int n)
{
    return folder + QStringLiteral("/IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0'));
}

// What the log says of a file there before the capture began that was only touched.
QString notWrittenLine(const QString& path)
{
    return QStringLiteral("The file '%1' was in the watched folder before the capture began; only its times or "
                          "attributes changed since, nothing was written into it, so it is not taken.")
        .arg(path);
}

// Gives the file at path the modification time of an hour ago, as the last object's shots have:
// on a share, whose times are whole seconds, a write or a touch in the second the file was made
// would leave its times as they were.
bool makeAnHourOld(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
        && file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

// Starts the window's run and waits until it waits for its first picture and has read what each
// file in the watched folder held when it began: only from then on can a file there only touched
// be told from one written into.
bool startAfterAnEarlierObject(DlgObjectControl& window)
{
    QTest::mouseClick(window.widgets().startButton, Qt::LeftButton);
    return QTest::qWaitFor(
        [&window] {
            TwTurntableSequence* sequence = window.currentSequence();
            if (!sequence || sequence->state() != TwTurntableSequence::DownloadImage)
                return false;
            auto* files = sequence->findChild<TwWatchedFiles*>();
            return files && files->listedReadsWaiting() == 0;
        },
        runTimeout);
}

// Holds back the reads of what the files in the watched folder hold, for every run the window
// begins from now on, until open() or the gate's end. A sequence asks for those reads as soon as
// it is given its folder, each with the hook of that moment, and the window gives it the folder
// inside Start: so the hook is set as the window takes the sequence it made as its child, which
// comes first.
class EarlierReadsGate : public QObject {
public:
    explicit EarlierReadsGate(QWidget* window) { window->installEventFilter(this); }
    ~EarlierReadsGate() override { open(); }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_held->mutex);
            m_held->open = true;
        }
        m_held->opened.notify_all();
    }
    // A read waits at the gate.
    bool holds() const
    {
        std::lock_guard<std::mutex> lock(m_held->mutex);
        return m_held->waiting > 0;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto* made = qobject_cast<TwTurntableSequence*>(static_cast<QChildEvent*>(event)->child()))
                made->setBeforeSampling([held = m_held](const QString&) { held->pass(); });
        }
        return false;
    }

private:
    // Shared with the reader's thread, which may call the hook until it is joined.
    struct Held {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        int waiting = 0;
        void pass()
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++waiting;
            // Bounded, so that a test that went wrong before opening cannot keep a join waiting.
            const std::chrono::milliseconds bound(BuildPace::limitMs(5 * runTimeout));
            opened.wait_for(lock, bound, [this] { return open; });
            --waiting;
        }
    };
    std::shared_ptr<Held> m_held = std::make_shared<Held>();
};

} // namespace

class TestCaptureWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultsWithoutStoredSettings();
    void settingsRoundTrip();
    void detachAndReattach_data();
    void detachAndReattach();
    void sourceRules_data();
    void sourceRules();
    void enableAndVisibilityRules_data();
    void enableAndVisibilityRules();
    void patternExamples_data();
    void patternExamples();
    void numberedFolders_data();
    void numberedFolders();
    void newProjectFromTemplate();
    void imagePathRefused_data();
    void imagePathRefused();
    void cameraConnectsShootsAndUnplugs();
    void captureRunOnTheDirectTable();
    void freshHomeConnectsTheVantorTable();
    void pauseSingleStepAndAbort();
    void quickShootGuardsTheControls();
    void quickShootTriggerWarning_data();
    void quickShootTriggerWarning();
    void reshootsFromTheLightTable_data();
    void reshootsFromTheLightTable();
    void lightTableMenuAndPreview();
    void zoomAndRotation();
    void imageSequenceAsksBeforeReplacing_data();
    void imageSequenceAsksBeforeReplacing();
    void failedTurntableConnectionIsShown_data();
    void failedTurntableConnectionIsShown();
    void previewFitsItsView_data();
    void previewFitsItsView();
    void otherFilesInTheImagePathAreAskedAbout_data();
    void otherFilesInTheImagePathAreAskedAbout();
    void relativeImagePathIsOneFolder_data();
    void relativeImagePathIsOneFolder();
    void imagePathFollowsAReplacedProject();
    void earlierFileOnlyTouchedIsNoPicture_data();
    void earlierFileOnlyTouchedIsNoPicture();
    void earlierFileWrittenWithoutAnEventIsANewShot_data();
    void earlierFileWrittenWithoutAnEventIsANewShot();
    void shotsTheShareServerWritesAreTaken_data();
    void shotsTheShareServerWritesAreTaken();
    void runWaitsForTheEarlierFiles_data();
    void runWaitsForTheEarlierFiles();
    void quickShootAndReshootWaitForTheEarlierFiles_data();
    void quickShootAndReshootWaitForTheEarlierFiles();
    void watchedPictureRenamedLaterIsTakenOnce_data();
    void watchedPictureRenamedLaterIsTakenOnce();
    void folderModeIsKept_data();
    void folderModeIsKept();
    void imagePathNoteFollowsTheMode_data();
    void imagePathNoteFollowsTheMode();
    void logLinesArePlainText_data();
    void logLinesArePlainText();
    void windowLetsGoAReadThatDoesNotAnswer_data();
    void windowLetsGoAReadThatDoesNotAnswer();
    void slowShareKeepsTheWindowAnswering();

private:
    std::unique_ptr<DlgObjectControl> makeWindow();
    // makeWindow, shown, its runs without pauses before and after each picture.
    std::unique_ptr<DlgObjectControl> makeRunWindow();
    // makeRunWindow with the table script loaded, taking its pictures from the watched folder in
    // mode (the Mode's item data). The folder holds the last object's shots, one for each column
    // under the name the camera gives it again (earlierShot), written into server (the watched
    // folder itself, or the folder behind the share it is on); earlier gets their bytes in turn.
    // With anHourOld the shots are an hour old. None where the folder could not be set up.
    std::unique_ptr<DlgObjectControl> makeWindowAfterAnEarlierObject(SimulatedCamera* camera, int mode, const QString& watched,
                                                                    const QString& server, QList<QByteArray>* earlier,
                                                                    bool anHourOld = false);
    std::unique_ptr<QTemporaryDir> m_dir;
    Owner m_owner;
};

void TestCaptureWindow::initTestCase()
{
    Q_INIT_RESOURCE(turntables);
    qRegisterMetaType<TwTurntableSequence::States>();
    cameras();
}

void TestCaptureWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(prepareFolders(*m_dir));
    m_owner = Owner();
    m_owner.project = SequenceTest::makeProject(4, 1, 1);
    QVERIFY(m_owner.project);
}

void TestCaptureWindow::cleanup()
{
    if (QTest::currentTestFailed())
        m_dir->setAutoRemove(false);
    m_dir.reset();
    QSettings().clear();
}

std::unique_ptr<DlgObjectControl> TestCaptureWindow::makeWindow()
{
    auto window = std::make_unique<DlgObjectControl>(&m_owner, nullptr);
    window->widgets().imagePath->setText(m_dir->filePath(QStringLiteral("shots")));
    return window;
}

std::unique_ptr<DlgObjectControl> TestCaptureWindow::makeRunWindow()
{
    auto window = makeWindow();
    window->show();
    window->widgets().preTriggerDelay->setValue(0);
    window->widgets().postTriggerDelay->setValue(0);
    return window;
}

std::unique_ptr<DlgObjectControl> TestCaptureWindow::makeWindowAfterAnEarlierObject(SimulatedCamera* camera, int mode,
                                                                                    const QString& watched,
                                                                                    const QString& server,
                                                                                    QList<QByteArray>* earlier,
                                                                                    bool anHourOld)
{
    auto window = makeRunWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    if (!takePicturesFrom(*window, QStringLiteral("copy"), camera, watched))
        return nullptr;
    w.folderMode->setCurrentIndex(w.folderMode->findData(mode));
    for (int n = 0; n < m_owner.project->columns(); ++n) {
        *earlier << camera->makePicture(200.0 + 10.0 * n, 24, 32);
        if (!SequenceTest::writeFile(earlierShot(server, n), earlier->last())
            || (anHourOld && !makeAnHourOld(earlierShot(server, n))))
            return nullptr;
    }
    if (!loadScript(*window, QStringLiteral("table")))
        return nullptr;
    return window;
}

void TestCaptureWindow::defaultsWithoutStoredSettings()
{
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    QCOMPARE(window->windowTitle(), QStringLiteral("Camera/Turntable Control"));
    QCOMPARE(w.trigger->currentData().toInt(), 0);
    QCOMPARE(w.imageSource->currentData().toInt(), 0);
    QCOMPARE(w.imageSize->value(), 100);
    QCOMPARE(w.preTriggerDelay->value(), 1.0);
    QCOMPARE(w.postTriggerDelay->value(), 0.0);
    for (QCheckBox* box : {w.shootToRam, w.interleaved, w.renameFiles, w.numberedFolders})
        QVERIFY2(!box->isChecked(), qPrintable(box->text()));
    QCOMPARE(w.pattern->text(), QStringLiteral("'image_'+ fill(column,3,'0') + '.jpg'"));
    QVERIFY(!w.pattern->isEnabled());
    QCOMPARE(w.projectLabel->text(), QStringLiteral("-"));
    QCOMPARE(w.leftTabs->count(), 4);
    QVERIFY(!w.leftTabs->isTabEnabled(2));
    QVERIFY(!w.leftTabs->isTabEnabled(3));
    QCOMPARE(w.rightTabs->tabText(0), QStringLiteral("Preview"));
    QVERIFY(!w.captureAction->isEnabled());
    QVERIFY(!w.startButton->isEnabled());
    QVERIFY(!w.pauseButton->isEnabled());
    QVERIFY(w.abortButton->isEnabled());
    QCOMPARE(w.templateCombo->itemData(0).toString(), QStringLiteral("#"));
    QCOMPARE(w.zoom->currentText(), QStringLiteral("Fit"));
    QCOMPARE(w.columns->value(), 4);
    // The scripts of the folder, by name.
    QCOMPARE(w.scriptCombo->count(), 3);
    QCOMPARE(w.scriptCombo->itemText(0), QStringLiteral("multirow"));
    // The window's own tool buttons say what they do.
    for (QPushButton* button : {w.cameraButton, w.turntableButton, w.startButton, w.quickButton, w.pauseButton,
                                w.stepButton, w.abortButton, w.detachTableButton})
        QVERIFY(!button->toolTip().isEmpty() && !button->accessibleName().isEmpty() && !button->icon().isNull());
}

void TestCaptureWindow::settingsRoundTrip()
{
    {
        auto window = makeWindow();
        const DlgObjectControl::Widgets& w = window->widgets();
        w.imageSource->setCurrentIndex(1);
        w.trigger->setCurrentIndex(2);
        w.imageSize->setValue(150);
        w.watchedFolder->setText(QStringLiteral("/tmp/watched"));
        w.folderMode->setCurrentIndex(1);
        w.interleaved->setChecked(true);
        w.preTriggerDelay->setValue(2.5);
        w.postTriggerDelay->setValue(0.3);
        w.numberedFolders->setChecked(true);
        w.renameFiles->setChecked(true);
        w.pattern->setText(QStringLiteral("'x' + column + '.jpg'"));
        window->show();
        window->close();
    }
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("capture/downloadmode")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("capture/triggermode")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("capture/imagesize")).toInt(), 150);
    QCOMPARE(settings.value(QStringLiteral("capture/pretriggerdelay")).toDouble(), 2.5);
    QCOMPARE(settings.value(QStringLiteral("capture/lastimagepath")).toString(),
             QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("shots"))));
    QCOMPARE(settings.value(QStringLiteral("capture/renamepattern")).toString(), QStringLiteral("'x' + column + '.jpg'"));
    QVERIFY(settings.contains(QStringLiteral("controlwindow/geometry")));

    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    QCOMPARE(w.imageSource->currentIndex(), 1);
    QCOMPARE(w.trigger->currentIndex(), 2);
    QCOMPARE(w.imageSize->value(), 150);
    QCOMPARE(w.watchedFolder->text(), QStringLiteral("/tmp/watched"));
    QVERIFY(w.interleaved->isChecked());
    QCOMPARE(w.postTriggerDelay->value(), 0.3);
    QVERIFY(w.numberedFolders->isChecked());
    QCOMPARE(w.pattern->text(), QStringLiteral("'x' + column + '.jpg'"));
    QVERIFY(w.watchedFolder->isHidden() == false);
    // The default pattern is not kept: it follows the grid.
    w.pattern->setText(window->defaultRenamePattern());
    window->saveCaptureSettings();
    QVERIFY(!QSettings().contains(QStringLiteral("capture/renamepattern")));
}

void TestCaptureWindow::detachAndReattach_data()
{
    QTest::addColumn<bool>("preview");
    QTest::newRow("preview") << true;
    QTest::newRow("table control") << false;
}

void TestCaptureWindow::detachAndReattach()
{
    QFETCH(bool, preview);
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    window->show();
    const QString key = preview ? QStringLiteral("capture/previewwindow") : QStringLiteral("capture/tablewindow");
    QWidget* content = preview ? w.previewPage : static_cast<QWidget*>(w.tableControl);
    auto toggle = [&] { preview ? window->detachAttachPreview() : window->detachAttachTableControl(); };
    auto floating = [&] { return preview ? window->previewFloatingWindow() : window->tableFloatingWindow(); };

    toggle();
    QVERIFY(floating() && floating()->isVisible());
    QCOMPARE(content->window(), static_cast<QWidget*>(floating()));
    if (preview)
        QCOMPARE(w.detachPreviewAction->text(), QStringLiteral("Reattach Preview"));
    else
        QCOMPARE(w.detachTableButton->toolTip(), QStringLiteral("Attach table control to main window."));
    floating()->setGeometry(QRect(140, 120, 420, 330));
    toggle();
    QVERIFY(!floating()->isVisible());
    QCOMPARE(content->window(), static_cast<QWidget*>(window.get()));
    QVERIFY(!QSettings().value(key).toByteArray().isEmpty());
    if (preview)
        QCOMPARE(w.rightTabs->widget(0), w.previewPage);

    // The stored place is used again; closing the window puts the content back.
    toggle();
    QCOMPARE(floating()->size(), QSize(420, 330));
    window->close();
    QCOMPARE(content->window(), static_cast<QWidget*>(window.get()));
    QVERIFY(preview ? !window->isPreviewDetached() : !window->isTableDetached());
}

void TestCaptureWindow::sourceRules_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("renameBefore");
    QTest::addColumn<bool>("shootToRam");
    QTest::addColumn<bool>("watchedShown");
    QTest::addColumn<bool>("ramShown");
    QTest::addColumn<bool>("interleavedShown");
    QTest::addColumn<bool>("renameEnabled");
    QTest::addColumn<bool>("renameChecked");
    QTest::addColumn<bool>("patternEnabled");
    QTest::newRow("USB, rename off") << 0 << 0 << false << false << false << true << true << true << false << false;
    QTest::newRow("USB, rename on") << 0 << 0 << true << false << false << true << true << true << true << true;
    QTest::newRow("USB, shoot to RAM forces renaming") << 0 << 0 << false << true << false << true << true << false << true << true;
    QTest::newRow("watched, link unchecks renaming") << 1 << 0 << true << false << true << false << true << false << false << false;
    QTest::newRow("watched, copy") << 1 << 1 << true << false << true << false << true << true << true << true;
    QTest::newRow("watched, move") << 1 << 2 << false << false << true << false << true << true << false << false;
    QTest::newRow("manual") << 2 << 0 << true << false << false << false << false << true << true << true;
}

void TestCaptureWindow::sourceRules()
{
    QFETCH(int, source);
    QFETCH(int, mode);
    QFETCH(bool, renameBefore);
    QFETCH(bool, shootToRam);
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    w.renameFiles->setChecked(renameBefore);
    w.folderMode->setCurrentIndex(mode);
    w.imageSource->setCurrentIndex(source);
    w.shootToRam->setChecked(shootToRam);
    QTEST(w.watchedFolder->isHidden() == false, "watchedShown");
    QTEST(w.folderMode->isHidden() == false, "watchedShown");
    QTEST(w.shootToRam->isHidden() == false, "ramShown");
    QTEST(w.interleaved->isHidden() == false, "interleavedShown");
    QTEST(w.renameFiles->isEnabled(), "renameEnabled");
    QTEST(w.renameFiles->isChecked(), "renameChecked");
    QTEST(w.pattern->isEnabled(), "patternEnabled");
    QTEST(w.sequenceLabel->isEnabled(), "patternEnabled");
    if (shootToRam) {
        // Unchecking gives the box back, still checked.
        w.shootToRam->setChecked(false);
        QVERIFY(w.renameFiles->isEnabled());
        QVERIFY(w.renameFiles->isChecked());
    }
}

void TestCaptureWindow::enableAndVisibilityRules_data()
{
    QTest::addColumn<bool>("withCamera");
    QTest::addColumn<QString>("script");   // empty: none loaded
    QTest::addColumn<bool>("more");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("states");
    // What follows: camera page, capture action, camera combo, script combo, turntable page, start,
    // quick shown, rows shown, capture row shown, states shown, state combo shown.
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing connected") << false << QString() << false << 0 << 0 << 1 << 1 << "c- a- cc+ sc+ tp- st- q- r- cr- s- sc-";
    QTest::newRow("camera only") << true << QString() << false << 0 << 0 << 1 << 1 << "c+ a+ cc- sc+ tp- st- q- r- cr- s- sc-";
    QTest::newRow("camera and table") << true << "table" << false << 0 << 0 << 1 << 1 << "c+ a+ cc- sc- tp+ st+ q+ r- cr- s- sc-";
    QTest::newRow("table, USB trigger, no camera") << false << "table" << false << 0 << 0 << 1 << 1 << "c- a- cc+ sc- tp+ st- q+ r- cr- s- sc-";
    QTest::newRow("table, USB source, no camera") << false << "table" << false << 0 << 2 << 1 << 1 << "c- a- cc+ sc- tp+ st- q+ r- cr- s- sc-";
    QTest::newRow("table, folder and manual trigger") << false << "table" << false << 1 << 2 << 1 << 1 << "c- a- cc+ sc- tp+ st+ q+ r- cr- s- sc-";
    QTest::newRow("table, manual source and turntable trigger") << false << "table" << false << 2 << 1 << 1 << 1 << "c- a- cc+ sc- tp+ st+ q+ r- cr- s- sc-";
    QTest::newRow("manual, no table") << false << QString() << false << 2 << 2 << 1 << 1 << "c- a- cc+ sc+ tp- st- q- r- cr- s- sc-";
    QTest::newRow("more options") << false << "table" << true << 0 << 0 << 3 << 2 << "c- a- cc+ sc- tp+ st- q+ r+ cr+ s+ sc+";
    QTest::newRow("multi-row table") << true << "multirow" << false << 0 << 0 << 3 << 1 << "c+ a+ cc- sc- tp+ st+ q+ r+ cr- s- sc-";
    QTest::newRow("multi-row table, more options") << true << "multirow" << true << 0 << 0 << 3 << 2 << "c+ a+ cc- sc- tp+ st+ q+ r+ cr- s+ sc+";
}

void TestCaptureWindow::enableAndVisibilityRules()
{
    QFETCH(bool, withCamera);
    QFETCH(QString, script);
    QFETCH(bool, more);
    QFETCH(int, source);
    QFETCH(int, trigger);
    QFETCH(int, rows);
    QFETCH(int, states);
    QFETCH(QString, expected);
    m_owner.project = SequenceTest::makeProject(4, rows, states);
    PluggedCamera camera;
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    window->show();
    if (withCamera)
        QVERIFY(connectCamera(*window, &camera.device));
    if (!script.isEmpty()) {
        QVERIFY(loadScript(*window, script));
        QVERIFY(window->turntableHost()->isConnected());
    }
    w.imageSource->setCurrentIndex(source);
    w.trigger->setCurrentIndex(trigger);
    if (more)
        window->showMoreOptions();
    auto mark = [](bool on) { return on ? QStringLiteral("+") : QStringLiteral("-"); };
    const QString actual = QStringList{
        QStringLiteral("c") + mark(w.leftTabs->isTabEnabled(2)),
        QStringLiteral("a") + mark(w.captureAction->isEnabled()),
        QStringLiteral("cc") + mark(w.cameraCombo->isEnabled()),
        QStringLiteral("sc") + mark(w.scriptCombo->isEnabled()),
        QStringLiteral("tp") + mark(w.leftTabs->isTabEnabled(3)),
        QStringLiteral("st") + mark(w.startButton->isEnabled() && w.quickButton->isEnabled() == w.startButton->isEnabled()),
        QStringLiteral("q") + mark(w.quickButton->isVisible()),
        QStringLiteral("r") + mark(w.rows->isVisible() && w.rowsLabel->isVisible()),
        QStringLiteral("cr") + mark(w.captureRow->isVisible()),
        QStringLiteral("s") + mark(w.states->isVisible() && w.captureState->isVisible() && w.captureLabel->isVisible()),
        QStringLiteral("sc") + mark(!w.stateCombo->isHidden() && !w.stateComboLabel->isHidden()),
    }.join(QLatin1Char(' '));
    QCOMPARE(actual, expected);
    QCOMPARE(w.liveViewAction->isEnabled(), withCamera);
    if (more) {
        QCOMPARE(w.moreOptionsLabel->text(), QStringLiteral("Less Options"));
        window->showMoreOptions();
        QCOMPARE(w.moreOptionsLabel->text(), QStringLiteral("More Options"));
        QVERIFY(!w.states->isVisible());
    }
}

void TestCaptureWindow::patternExamples_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("pattern");   // empty: the default one
    QTest::addColumn<QString>("defaultPattern");
    QTest::addColumn<QStringList>("examples");
    const QString plain = QStringLiteral("'image_'+ fill(column,3,'0') + '.jpg'");
    const QString full = QStringLiteral("'image_'+ fill(column,3,'0') + '_' + fill(row,3,'0')  + '_' + fill(state,3,'0') + '.jpg'");
    QTest::newRow("one cell") << 1 << 1 << 1 << QString() << plain << QStringList{"Column 0, Row 0:|image_000.jpg"};
    QTest::newRow("36 x 1 x 1") << 36 << 1 << 1 << QString() << plain
                                << QStringList{"Column 0, Row 0:|image_000.jpg", "Column 35, Row 0:|image_035.jpg"};
    QTest::newRow("12 x 3 x 2") << 12 << 3 << 2 << QString() << full
                                << QStringList{"Column 0, Row 0:|image_000_000_000.jpg", "Column 11, Row 0:|image_011_000_000.jpg",
                                               "Column 11, Row 2:|image_011_002_000.jpg",
                                               "Column 11, Row 2, State 1:|image_011_002_001.jpg"};
    QTest::newRow("marks in the names stay text") << 2 << 1 << 1 << QStringLiteral("'<i>&' + column") << plain
                                                  << QStringList{"Column 0, Row 0:|<i>&0", "Column 1, Row 0:|<i>&1"};
}

void TestCaptureWindow::patternExamples()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, states);
    QFETCH(QString, pattern);
    QFETCH(QString, defaultPattern);
    QFETCH(QStringList, examples);
    m_owner.project = SequenceTest::makeProject(columns, rows, states);
    auto window = makeWindow();
    QCOMPARE(window->defaultRenamePattern(), defaultPattern);
    if (!pattern.isEmpty())
        window->widgets().pattern->setText(pattern);
    window->updateSequenceLabel();
    // Read back as a browser would: the examples are the table's rows.
    QTextDocument document;
    document.setHtml(window->widgets().sequenceLabel->text());
    QStringList lines = document.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList shown;
    for (int i = 0; i + 1 < lines.size() && lines.at(i).startsWith(QLatin1String("Column")); i += 2)
        shown << lines.at(i) + QLatin1Char('|') + lines.at(i + 1);
    QCOMPARE(shown, examples);
    QVERIFY(document.toPlainText().contains(QStringLiteral("You can also use user data fields like title or author")));
}

void TestCaptureWindow::numberedFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("next");
    QTest::newRow("trailing slash") << "/data/shots/" << "/data/shots_1";
    QTest::newRow("two digits") << "/data/obj_07" << "/data/obj_08";
    QTest::newRow("padding kept") << "/data/shoot_009" << "/data/shoot_010";
    QTest::newRow("carry grows the run") << "/data/shoot_99" << "/data/shoot_100";
    QTest::newRow("no digits") << "/data/shoot" << "/data/shoot_1";
    QTest::newRow("root") << "/" << "/_1";
    QTest::newRow("digits beyond any integer") << QStringLiteral("/d/x") + QString(40, QLatin1Char('9'))
                                               << QStringLiteral("/d/x1") + QString(40, QLatin1Char('0'));
    QTest::newRow("digits of another script are no digits") << QStringLiteral("/d/x\u0663") << QStringLiteral("/d/x\u0663_1");
}

void TestCaptureWindow::numberedFolders()
{
    QFETCH(QString, path);
    QTEST(DlgObjectControl::nextNumberedFolder(path), "next");
}

void TestCaptureWindow::newProjectFromTemplate()
{
    const QString templateFile = QSettings().value(QStringLiteral("general/template/dir")).toString() + QStringLiteral("/grid.rtvr");
    {
        std::unique_ptr<TwObjectProject> model = SequenceTest::makeProject(6, 2, 1);
        model->configuration()->userdata->setProperty("title", QStringLiteral("Vase"));
        QCOMPARE(model->save(templateFile, nullptr), 0);
    }
    QVERIFY(SequenceTest::writeFile(QFileInfo(templateFile).path() + QStringLiteral("/broken.rtvr"), "<rotavueconfig><object>"));
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    QCOMPARE(w.templateCombo->count(), 3);
    Prompts prompts;
    TwObjectProject* project = m_owner.project.get();

    // Cancelled at the save question: nothing happens.
    m_owner.saveAnswer = false;
    w.templateCombo->setCurrentIndex(w.templateCombo->findText(QStringLiteral("grid")));
    window->newProject();
    QCOMPARE(m_owner.saveQuestions, 1);
    QCOMPARE(project->columns(), 4);
    QVERIFY(m_owner.fresh);

    // A template that does not load changes nothing and says why.
    m_owner.saveAnswer = true;
    w.templateCombo->setCurrentIndex(w.templateCombo->findText(QStringLiteral("broken")));
    window->newProject();
    QCOMPARE(project->columns(), 4);
    QVERIFY(m_owner.fresh);
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(prompts.asked.first().kind, TwPrompt::Kind::Critical);

    // Numbered folders count the image path on.
    w.numberedFolders->setChecked(true);
    w.imagePath->setText(m_dir->filePath(QStringLiteral("shoot_009")));
    w.templateCombo->setCurrentIndex(w.templateCombo->findText(QStringLiteral("grid")));
    window->newProject();
    QCOMPARE(project->columns(), 6);
    QCOMPARE(project->rows(), 2);
    QVERIFY(project->projectFile().isEmpty());
    QVERIFY(!m_owner.fresh);
    QCOMPARE(w.columns->value(), 6);
    QCOMPARE(QDir::fromNativeSeparators(w.imagePath->text()), m_dir->filePath(QStringLiteral("shoot_010")));
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("shoot_010"))).isDir());
    QVERIFY(m_owner.labelUpdates > 0 && m_owner.outputUpdates > 0);
    QCOMPARE(w.pattern->text().isEmpty(), false);

    // A numbered folder that cannot be made is reported; the path stays.
    const QString blocker = m_dir->filePath(QStringLiteral("file"));
    QVERIFY(SequenceTest::writeFile(blocker, "x"));
    w.imagePath->setText(blocker + QStringLiteral("/run"));
    window->newProject();
    QCOMPARE(prompts.asked.size(), 2);
    QVERIFY(prompts.asked.last().text.contains(QStringLiteral("cannot be created")));
    QCOMPARE(QDir::fromNativeSeparators(w.imagePath->text()), blocker + QStringLiteral("/run"));

    // Without numbering the user picks the folder (here: cancels, and the path stays).
    w.numberedFolders->setChecked(false);
    window->newProject();
    QCOMPARE(prompts.asked.last().kind, TwPrompt::Kind::Folder);
}

void TestCaptureWindow::imagePathRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QString() << "No image path is set.";
    QTest::newRow("below a file") << "FILE/shots" << "cannot be created";
    QTest::newRow("not writable") << "/proc" << "is not writable";
}

void TestCaptureWindow::imagePathRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QVERIFY(SequenceTest::writeFile(m_dir->filePath(QStringLiteral("FILE")), "x"));
    if (path.startsWith(QLatin1String("FILE")))
        path = m_dir->filePath(path);
    QSettings().setValue(QStringLiteral("ignoremessage/quickshoottrigger"), true);
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    QVERIFY(loadScript(*window, QStringLiteral("table")));
    // Pictures copied from a watched folder, released by hand: no camera needed.
    w.imageSource->setCurrentIndex(1);
    w.folderMode->setCurrentIndex(1);
    w.trigger->setCurrentIndex(2);
    w.imagePath->setText(path);
    QVERIFY(w.startButton->isEnabled());
    Prompts prompts;
    for (QPushButton* button : {w.startButton, w.quickButton}) {
        prompts.asked.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(prompts.asked.size(), 1);
        QVERIFY2(prompts.asked.first().text.contains(reason), qPrintable(prompts.asked.first().text));
        QVERIFY(!window->currentSequence());
        QVERIFY(w.startButton->isEnabled());
    }
    window->doUnloadScript();
}

void TestCaptureWindow::cameraConnectsShootsAndUnplugs()
{
    PluggedCamera camera;
    SimulatedCamera& device = camera.device;
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    window->show();
    cameras().plug(&device);
    TwCameraList::instance()->refresh();
    TwCameraControl* control = cameras().control(&device);
    QVERIFY(control);
    QCOMPARE(w.cameraCombo->currentText(), QStringLiteral("%1 (%2)").arg(control->model(), control->driverName()));
    QTest::mouseClick(w.cameraButton, Qt::LeftButton);
    QCOMPARE(window->connectedCamera(), control);
    QVERIFY(device.sessionOpen());
    QVERIFY(w.leftTabs->isTabEnabled(2));
    QVERIFY(w.captureAction->isEnabled());
    QVERIFY(!w.cameraCombo->isEnabled());
    QCOMPARE(w.cameraButton->toolTip(), QStringLiteral("Disconnect Camera"));
    QCOMPARE(w.propertyWidgets[1]->cameraProperty(), control->apertureProperty());
    QCOMPARE(w.propertyWidgets[7]->cameraProperty(), control->batteryProperty());
    QVERIFY(window->currentSequence());

    // A test shot reaches the preview.
    QSignalSpy shown(window->previewWidget(), &TwCameraPreview::isReviewImage);
    w.captureAction->trigger();
    QVERIFY(shown.wait(10000));
    QVERIFY(!window->previewWidget()->sourceImage().isNull());
    // Live-view frames arrive through the window's tick.
    QSignalSpy frames(control, &TwCameraControl::newLiveViewImage);
    w.liveViewAction->trigger();
    QVERIFY(control->isLiveViewActive());
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(shown.last().at(0).toInt(), -1, 10000);
    w.liveViewAction->trigger();
    QVERIFY(!control->isLiveViewActive());

    // The owner replaces its project (New, Open, this window's New Project): test shots reach the
    // preview on the next project too.
    window->releaseProject();
    m_owner.project = SequenceTest::makeProject(5, 1, 1);
    QTRY_VERIFY(window->project() == m_owner.project.get());
    QVERIFY(window->currentSequence());
    QCOMPARE(window->currentSequence()->project(), m_owner.project.get());
    QSignalSpy shownAfterReplacement(window->previewWidget(), &TwCameraPreview::isReviewImage);
    w.captureAction->trigger();
    QVERIFY(shownAfterReplacement.wait(10000));

    // Unplugged: one refresh after the device change disconnects it.
    QSignalSpy refreshed(TwCameraList::instance(), &TwCameraList::listUpdated);
    cameras().unplug(&device);
    TwCameraList::instance()->notifyDeviceChange();
    QVERIFY(window->cameraRefreshTimer()->timer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!window->connectedCamera(), 5000);
    QCOMPARE(refreshed.size(), 1);
    QVERIFY(!w.leftTabs->isTabEnabled(2));
    QVERIFY(!w.captureAction->isEnabled());
    QVERIFY(w.cameraCombo->isEnabled());
    QCOMPARE(w.cameraCombo->count(), 0);
    for (TwCameraPropertyWidget* widget : w.propertyWidgets)
        QVERIFY(!widget->cameraProperty());
    // A test shot now only says so.
    w.captureAction->setEnabled(true);
    window->triggerCamera();
    QVERIFY(w.log->toPlainText().contains(QStringLiteral("Trigger: No camera connected!")));
}

void TestCaptureWindow::captureRunOnTheDirectTable()
{
    simhead::SimulatedHead head;
    std::string error;
    QVERIFY2(simhead::ConfigureTurntable(head, &error), error.c_str());
    simhead::DriveModule* drive = head.FindModuleAs<simhead::DriveModule>(1);
    QVERIFY(drive);
    drive->SetStepsPerRound(4800);
    drive->SetMaxFrequency(9600);
    QVERIFY2(head.Start(&error), error.c_str());
    platform::RegisterSerialPortPath(comNumber, head.PortPath());
    QSettings().setValue(QStringLiteral("turntable/settings/port"), QStringLiteral("COM%1").arg(comNumber));
    QSettings().setValue(QStringLiteral("turntable/settings/speed"), 1);

    m_owner.project = SequenceTest::makeProject(3, 2, 1);
    TwObjectProject* project = m_owner.project.get();
    PluggedCamera camera;
    SimulatedCamera& device = camera.device;
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    window->resize(1280, 800);
    window->show();
    w.preTriggerDelay->setValue(0);
    w.postTriggerDelay->setValue(0);
    window->showMoreOptions();
    QVERIFY(connectCamera(*window, &device));

    QVERIFY(!loadScript(*window, QStringLiteral("nothing")));
    QVERIFY(loadScript(*window, QStringLiteral("vantor_direct")));
    QVERIFY2(window->turntableHost()->isConnected(), qPrintable(w.log->toPlainText()));
    QVERIFY(w.leftTabs->isTabEnabled(3));
    QVERIFY(w.tableSetup->layout()->count() > 0);
    QVERIFY(w.tableControl->layout()->count() > 0);
    QCOMPARE(QSettings().value(QStringLiteral("turntable/currentscript")).toString(),
             QSettings().value(QStringLiteral("general/turntable/dir")).toString() + QStringLiteral("/vantor_direct.qs"));
    QVERIFY(w.startButton->isEnabled());
    QCOMPARE(w.captureRow->value(), 1);

    // A complete run stores a picture per column of row 1 and moves the capture on to row 2.
    const QString shots = m_dir->filePath(QStringLiteral("shots"));
    QTest::mouseClick(w.startButton, Qt::LeftButton);
    QVERIFY(!w.startButton->isEnabled());
    QVERIFY(w.pauseButton->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), runTimeout);
    QCOMPARE(entriesOf(shots).size(), 3);
    for (int column = 0; column < 3; ++column) {
        const TwObjectImagePtr cell = project->image(column, 0, 0);
        QVERIFY(QFileInfo(cell->absoluteFilename()).isFile());
        QVERIFY(!cell->thumbnail().isNull());
        QVERIFY(project->image(column, 1, 0)->isEmpty());
    }
    // finished() follows the last state change from the event loop.
    QTRY_COMPARE(w.captureRow->value(), 2);
    QVERIFY(w.startButton->isEnabled());
    QVERIFY(!w.pauseButton->isEnabled());
    QVERIFY(m_owner.labelUpdates > 0);
    // The light table shows the thumbnails.
    w.rightTabs->setCurrentWidget(w.imagesPage);
    ObjectControlLightTable* table = window->lightTableWidget();
    const QImage grab = table->grab().toImage();
    const QPoint origin = table->cellOrigin(0, 0) + QPoint(table->imageSize() / 2, table->imageSize() / 2);
    const QColor middle = grab.pixelColor(origin * grab.devicePixelRatio());
    QVERIFY2(middle != table->palette().color(QPalette::Window), qPrintable(middle.name()));

    window->doUnloadScript();
    QVERIFY(!w.leftTabs->isTabEnabled(3));
    QCOMPARE(w.tableSetup->layout()->count(), 0);
    platform::UnregisterSerialPortPath(comNumber);
}

// A fresh home lists the shipped scripts, "vantor" first, which opens the table through the head
// control library; its trigger button releases the camera through the table's control module,
// and a capture run turns the table cell by cell.
void TestCaptureWindow::freshHomeConnectsTheVantorTable()
{
    simhead::SimulatedHead head;
    std::string error;
    QVERIFY2(startDirectHead(head, &error), error.c_str());
    simhead::ControlModule* control = head.FindModuleAs<simhead::ControlModule>(0);
    QVERIFY(control);
    VantorTest::Home home(VantorTest::turntableSettings(comNumber));
    QVERIFY(home.isValid());
    const QString scripts = m_dir->filePath(QStringLiteral("fresh scripts"));
    QVERIFY(QDir().mkpath(scripts));
    QSettings().setValue(QStringLiteral("general/turntable/dir"), scripts);
    QVERIFY(seedTurntableScripts(false));

    m_owner.project = SequenceTest::makeProject(3, 1, 1);
    TwObjectProject* project = m_owner.project.get();
    PluggedCamera camera;
    auto window = makeRunWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    QVERIFY(connectCamera(*window, &camera.device));
    QCOMPARE(w.scriptCombo->currentText(), QStringLiteral("vantor"));
    QTest::mouseClick(w.turntableButton, Qt::LeftButton);
    QVERIFY2(window->turntableHost()->isConnected(), qPrintable(w.log->toPlainText()));
    QVERIFY(w.tableStatus->text().isEmpty());
    QVERIFY(w.startButton->isEnabled());

    QPushButton* trigger = nullptr;
    for (QPushButton* button : w.tableControl->findChildren<QPushButton*>())
        if (button->text() == QLatin1String("trigger"))
            trigger = button;
    QVERIFY(trigger && trigger->isEnabled());
    const std::size_t before = control->CommandCount();
    QTest::mouseClick(trigger, Qt::LeftButton);
    const std::vector<std::string> commands = control->Commands();
    QVERIFY(std::find(commands.begin() + std::ptrdiff_t(before), commands.end(), "L11") != commands.end());
    QVERIFY(!control->RelayState(1));

    // The buttons come back when the window sees that the release is over.
    QTRY_VERIFY(w.startButton->isEnabled());
    const QString shots = m_dir->filePath(QStringLiteral("shots"));
    QTest::mouseClick(w.startButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), runTimeout);
    QCOMPARE(entriesOf(shots).size(), 3);
    for (int column = 0; column < 3; ++column)
        QVERIFY(QFileInfo(project->image(column, 0, 0)->absoluteFilename()).isFile());
    // The table went once round, three cells and back to the first: 4800 steps, the drive
    // counting down.
    simhead::DriveModule* drive = head.FindModuleAs<simhead::DriveModule>(1);
    QTRY_VERIFY(!drive->IsMoving());
    QCOMPARE(drive->Counter(), -4800);

    window->doUnloadScript();
    QVERIFY(!w.leftTabs->isTabEnabled(3));
    platform::UnregisterSerialPortPath(comNumber);
}

void TestCaptureWindow::pauseSingleStepAndAbort()
{
    m_owner.project = SequenceTest::makeProject(3, 2, 1);
    TwObjectProject* project = m_owner.project.get();
    PluggedCamera camera;
    auto window = makeRunWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    QVERIFY(connectCamera(*window, &camera.device));
    QVERIFY(loadScript(*window, QStringLiteral("table")));
    window->showMoreOptions();

    w.captureRow->setValue(2);

    // Paused at once, then one single step, then aborted: the capture row stays.
    QTest::mouseClick(w.startButton, Qt::LeftButton);
    QTest::mouseClick(w.pauseButton, Qt::LeftButton);
    QCOMPARE(w.pauseButton->toolTip(), QStringLiteral("Resume"));
    QVERIFY(w.stepButton->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(window->currentSequence()->state(), TwTurntableSequence::Paused, runTimeout);
    QTest::mouseClick(w.stepButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(project->image(0, 1, 0)->absoluteFilename()).isFile(), runTimeout);
    QTest::mouseClick(w.abortButton, Qt::LeftButton);
    QVERIFY(window->currentSequence()->isStopped());
    QTRY_VERIFY(!w.pauseButton->isEnabled());
    QCOMPARE(w.captureRow->value(), 2);
    QVERIFY(!w.pauseButton->isEnabled());
    QVERIFY(!w.stepButton->isEnabled());
    QTRY_VERIFY(w.startButton->isEnabled());

    // The table's menu reshoots the chosen cell through the kept sequence.
    ObjectControlLightTable* table = window->lightTableWidget();
    w.rightTabs->setCurrentWidget(w.imagesPage);
    QTest::mouseDClick(table, Qt::LeftButton, {}, table->cellOrigin(1, 1) + QPoint(5, 5));
    QCOMPARE(table->anchorImage(), project->image(1, 1, 0));
    QSignalSpy states(window->currentSequence(), &TwTurntableSequence::stateChanged);
    std::unique_ptr<QMenu> menu(table->createContextMenu(table->anchorImage()));
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Reshoot"));
    menu->actions().first()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), runTimeout);
    QVERIFY(!window->currentSequence()->isStopped());
    window->sequenceAbort();
    QVERIFY(window->currentSequence()->isStopped());
}

void TestCaptureWindow::quickShootGuardsTheControls()
{
    QSettings().setValue(QStringLiteral("ignoremessage/quickshoottrigger"), true);
    PluggedCamera camera;
    SimulatedCamera& device = camera.device;
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    window->show();
    TwCameraControl* control = connectCamera(*window, &device);
    QVERIFY(control);
    QVERIFY(loadScript(*window, QStringLiteral("table")));
    Prompts prompts;
    // The table releases the camera at each cell; meanwhile the user presses everything that
    // could pull the run or the script away.
    int pressed = 0;
    QPointer<TwTurntableSequence> running;
    connect(window->turntableHost(), &TwTurntableControl::currentTableChanged, this, [&](int column, int, int) {
        device.capture();
        if (column != 1)
            return;
        running = window->currentSequence();
        QVERIFY(window->isBusy());
        for (QPushButton* button : {w.cameraButton, w.turntableButton, w.newProjectButton, w.startButton, w.quickButton}) {
            QVERIFY2(!button->isEnabled(), qPrintable(button->toolTip() + button->text()));
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Called directly, as a shortcut or a nested handler might.
        window->connectCamera();
        window->doLoadScript();
        window->newProject();
        window->doSequence();
        pressed = 1;
    });
    QTest::mouseClick(w.quickButton, Qt::LeftButton);
    QCOMPARE(pressed, 1);
    QVERIFY(running);
    QCOMPARE(window->currentSequence(), running.data());
    QCOMPARE(running->state(), TwTurntableSequence::Finished);
    QCOMPARE(window->connectedCamera(), control);
    QVERIFY(window->turntableHost()->isConnected());
    QCOMPARE(m_owner.saveQuestions, 0);
    QVERIFY(prompts.asked.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!m_owner.project->image(3, 0, 0)->isEmpty(), 10000);
    QVERIFY(w.startButton->isEnabled());
    QVERIFY(w.cameraButton->isEnabled());
    QVERIFY(w.newProjectButton->isEnabled());
    window->doUnloadScript();
}

void TestCaptureWindow::reshootsFromTheLightTable_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("direct table on the simulated head") << QStringLiteral("vantor_direct");
    QTest::newRow("scripted table") << QStringLiteral("table");
}

// Reshoot after reshoot from the table's menu each ends in Paused with Finished next and a new
// picture in the chosen cell; an abort at any state of a reshoot is the last state, and the
// reshoot after it works again.
void TestCaptureWindow::reshootsFromTheLightTable()
{
    QFETCH(QString, script);
    simhead::SimulatedHead head;
    if (script == QLatin1String("vantor_direct")) {
        std::string error;
        QVERIFY2(startDirectHead(head, &error), error.c_str());
    }
    m_owner.project = SequenceTest::makeProject(3, 1, 1);
    TwObjectProject* project = m_owner.project.get();
    PluggedCamera camera;
    auto window = makeRunWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    QVERIFY(connectCamera(*window, &camera.device));
    QVERIFY(loadScript(*window, script));
    QVERIFY2(window->turntableHost()->isConnected(), qPrintable(w.log->toPlainText()));
    QTest::mouseClick(w.startButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), runTimeout);
    QPointer<TwTurntableSequence> sequence = window->currentSequence();
    QVERIFY(sequence);

    ObjectControlLightTable* table = window->lightTableWidget();
    w.rightTabs->setCurrentWidget(w.imagesPage);
    const auto reshoot = [&](int column) {
        table->showImageAt(column, 0, 0);
        std::unique_ptr<QMenu> menu(table->createContextMenu(table->anchorImage()));
        menu->actions().first()->trigger();
    };
    const auto reshootEnded = [&] {
        return sequence->state() == TwTurntableSequence::Paused && sequence->nextState() == TwTurntableSequence::Finished;
    };
    const auto history = [&] { return qPrintable(stateLines(w.log->toPlainText()).join(QStringLiteral(", "))); };

    // Twice the same cell, then the others, back and forth.
    for (const int column : {1, 1, 0, 2, 0, 1}) {
        const QString before = project->image(column, 0, 0)->absoluteFilename();
        reshoot(column);
        QTRY_VERIFY2_WITH_TIMEOUT(reshootEnded(), history(), runTimeout);
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Paused"));
        // Over: the window's controls are free again.
        QTRY_VERIFY(w.startButton->isEnabled());
        QVERIFY(w.newProjectButton->isEnabled());
        const QString after = project->image(column, 0, 0)->absoluteFilename();
        QVERIFY2(after != before && QFileInfo(after).isFile(), qPrintable(after));
        QCOMPARE(window->currentSequence(), sequence.data());
    }

    // A reshoot asked for while one runs is refused; the running one ends in its own cell.
    {
        const QString first = project->image(1, 0, 0)->absoluteFilename();
        const QString second = project->image(2, 0, 0)->absoluteFilename();
        w.preTriggerDelay->setValue(0.3);
        sequence->preTriggerPause = 300;
        reshoot(1);
        QTRY_COMPARE_WITH_TIMEOUT(sequence->state(), TwTurntableSequence::MovePause, runTimeout);
        reshoot(2);
        QVERIFY(w.log->toPlainText().endsWith(QStringLiteral("Not possible while a capture or a turntable command is running.")));
        QTRY_VERIFY2_WITH_TIMEOUT(reshootEnded(), history(), runTimeout);
        QVERIFY(project->image(1, 0, 0)->absoluteFilename() != first);
        QCOMPARE(project->image(2, 0, 0)->absoluteFilename(), second);
    }

    // Aborted as each state of a reshoot is entered, with both pauses running, and reshot again
    // at once: what the aborted one had started (its timers, a posted trigger, a picture on its
    // way) changes nothing, and the next reshoot runs its own states into its own cell.
    sequence->preTriggerPause = 200;
    sequence->postTriggerPause = 200;
    const QStringList ownStates = {QStringLiteral("Move Pause"), QStringLiteral("Capturing Image (1/1)"),
                                   QStringLiteral("Download Image (1/1)"), QStringLiteral("Capture Pause"),
                                   QStringLiteral("Finished")};
    for (const TwTurntableSequence::States at :
         {TwTurntableSequence::MovePause, TwTurntableSequence::CapturingImage, TwTurntableSequence::DownloadImage,
          TwTurntableSequence::CapturePause}) {
        QString aborted;
        const QString before = project->image(0, 0, 0)->absoluteFilename();
        bool again = false;
        const QMetaObject::Connection aborter =
            connect(sequence.data(), &TwTurntableSequence::stateChanged, window.get(), [&](TwTurntableSequence::States state) {
                if (state != at || again)
                    return;
                again = true;
                window->sequenceAbort();
                aborted = project->image(2, 0, 0)->absoluteFilename();
                QCOMPARE(w.statusLabel->text(), QStringLiteral("Aborted"));
                w.log->clear();
                // Reshot from the event loop, as the user's next click comes.
                QTimer::singleShot(0, window.get(), [&] { reshoot(0); });
            });
        reshoot(2);
        QTRY_VERIFY_WITH_TIMEOUT(again, runTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(reshootEnded() && project->image(0, 0, 0)->absoluteFilename() != before, history(),
                                  runTimeout);
        disconnect(aborter);
        // Nothing of the aborted reshoot reaches a cell after the abort.
        QTRY_VERIFY(camera.device.pendingEvents.isEmpty());
        QCOMPARE(project->image(2, 0, 0)->absoluteFilename(), aborted);
        QCOMPARE(stateLines(w.log->toPlainText()), ownStates);
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Paused"));
    }
    window->doUnloadScript();
    if (script == QLatin1String("vantor_direct"))
        platform::UnregisterSerialPortPath(comNumber);
}

void TestCaptureWindow::quickShootTriggerWarning_data()
{
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("remembered");
    // Two quick shoots in a row.
    QTest::newRow("camera releases, Ok: asked again") << 0 << int(QMessageBox::Ok) << 2 << false;
    QTest::newRow("camera releases, Ignore: never again") << 0 << int(QMessageBox::Ignore) << 1 << true;
    QTest::newRow("closed with Escape: asked again") << 2 << int(QMessageBox::NoButton) << 2 << false;
    QTest::newRow("table releases: no warning") << 1 << int(QMessageBox::Ok) << 0 << false;
}

void TestCaptureWindow::quickShootTriggerWarning()
{
    QFETCH(int, trigger);
    QFETCH(int, answer);
    QFETCH(int, asked);
    QFETCH(bool, remembered);
    PluggedCamera camera;
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    window->show();
    QVERIFY(connectCamera(*window, &camera.device));
    QVERIFY(loadScript(*window, QStringLiteral("table")));
    w.trigger->setCurrentIndex(w.trigger->findData(trigger));
    // The table releases the camera at each cell.
    connect(window->turntableHost(), &TwTurntableControl::currentTableChanged, this,
            [&camera](int, int, int) { camera.device.capture(); });
    Prompts prompts{QMessageBox::StandardButton(answer)};
    for (int run = 0; run < 2; ++run) {
        QVERIFY(w.quickButton->isEnabled());
        QTest::mouseClick(w.quickButton, Qt::LeftButton);
        QCOMPARE(window->currentSequence()->state(), TwTurntableSequence::Finished);
    }
    QCOMPARE(prompts.asked.size(), asked);
    for (const TwPrompt::Request& request : qAsConst(prompts.asked)) {
        QCOMPARE(request.kind, TwPrompt::Kind::Warning);
        QCOMPARE(request.title, QStringLiteral("Start Quick Shoot"));
        QVERIFY(request.text.startsWith(QStringLiteral("In Quickshoot mode the camera is triggered from your turntable.")));
        QCOMPARE(request.buttons, QMessageBox::Ok | QMessageBox::Ignore);
    }
    QCOMPARE(QSettings().value(QStringLiteral("ignoremessage/quickshoottrigger"), false).toBool(), remembered);
    // Every cell got its picture both times.
    QTRY_VERIFY_WITH_TIMEOUT(!m_owner.project->image(3, 0, 0)->isEmpty(), 10000);
    window->doUnloadScript();
}

void TestCaptureWindow::lightTableMenuAndPreview()
{
    const QString file = m_dir->filePath(QStringLiteral("cell.png"));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    QVERIFY(picture.save(file));
    m_owner.project->image(0, 0, 0)->setFileName(file);
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    window->show();
    w.rightTabs->setCurrentWidget(w.imagesPage);
    ObjectControlLightTable* table = window->lightTableWidget();
    QVERIFY(table->isReadOnly());

    auto enabled = [&](const TwObjectImagePtr& cell) {
        std::unique_ptr<QMenu> menu(table->createContextMenu(cell));
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << action->text() + (action->isEnabled() ? QStringLiteral("+") : QStringLiteral("-"));
        return entries.join(QLatin1Char(' '));
    };
    QCOMPARE(enabled(m_owner.project->image(0, 0, 0)), QStringLiteral("Reshoot+ Show in Preview Window+ Show in Explorer+"));
    QCOMPARE(enabled(m_owner.project->image(1, 0, 0)), QStringLiteral("Reshoot+ Show in Preview Window- Show in Explorer-"));
    QCOMPARE(enabled(TwObjectImagePtr()), QString());

    // An empty cell becomes the anchor but shows nothing.
    QSignalSpy shown(window->previewWidget(), &TwCameraPreview::isReviewImage);
    QTest::mouseDClick(table, Qt::LeftButton, {}, table->cellOrigin(1, 0) + QPoint(5, 5));
    QCOMPARE(table->anchorImage(), m_owner.project->image(1, 0, 0));
    QCOMPARE(shown.size(), 0);
    // Without a sequence there is nothing to reshoot with.
    Prompts prompts;
    table->reshoot();
    QCOMPARE(prompts.texts(), QStringList{QStringLiteral("Reshooting not possible!")});
    // A cell with a picture goes to the preview, which comes to the front.
    QTest::mouseDClick(table, Qt::LeftButton, {}, table->cellOrigin(0, 0) + QPoint(5, 5));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first(), (QList<QVariant>{0, 0, 0}));
    QCOMPARE(window->previewWidget()->sourceImage().size(), QSize(40, 20));
    QCOMPARE(w.rightTabs->currentIndex(), 0);
    QVERIFY(w.reshootAction->isEnabled());
    QVERIFY(w.reviewColumn->isEnabled());
    QCOMPARE(w.reviewColumn->maximum(), 3);
    // The tool bar's column box shows another cell (empty: the preview keeps its picture).
    w.reviewColumn->setValue(1);
    QCOMPARE(table->anchorImage(), m_owner.project->image(1, 0, 0));
    // Live view takes the review controls away.
    window->previewWidget()->setImage(picture, -1, -1, -1);
    QVERIFY(!w.reshootAction->isEnabled());
    QVERIFY(!w.reviewColumn->isEnabled());

    // The owner's next project is shown without rebuilding anything.
    window->releaseProject();
    m_owner.project = SequenceTest::makeProject(7, 1, 1);
    QTRY_COMPARE(table->project(), m_owner.project.get());
    QTRY_COMPARE(w.columns->value(), 7);
    m_owner.project->setDimensions(9, 1, 1, 1);
    QCOMPARE(w.columns->value(), 9);
}

void TestCaptureWindow::zoomAndRotation()
{
    QImage thumbnail(20, 10, QImage::Format_ARGB32);
    thumbnail.fill(Qt::white);
    thumbnail.setPixelColor(0, 0, Qt::red);
    m_owner.project->image(0, 0, 0)->setThumbnail(thumbnail);
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    window->setZoomValue(0.333);
    QCOMPARE(w.zoom->currentIndex(), -1);
    window->setZoomValue(0.5);
    QCOMPARE(w.zoom->currentText(), QStringLiteral("50%"));
    window->setZoomValue(0.509);
    QCOMPARE(w.zoom->currentText(), QStringLiteral("50%"));

    w.rotation->setCurrentIndex(w.rotation->findText(QStringLiteral("90")));
    QCOMPARE(DlgObjectControl::projectOrientation(m_owner.project.get()), 90);
    QImage turned = m_owner.project->image(0, 0, 0)->thumbnail();
    QCOMPARE(turned.size(), QSize(10, 20));
    QCOMPARE(turned.pixelColor(9, 0), QColor(Qt::red));
    // Back to 0: a further 270 degrees.
    w.rotation->setCurrentIndex(w.rotation->findText(QStringLiteral("0")));
    QCOMPARE(DlgObjectControl::projectOrientation(m_owner.project.get()), 0);
    turned = m_owner.project->image(0, 0, 0)->thumbnail();
    QCOMPARE(turned.size(), QSize(20, 10));
    QCOMPARE(turned.pixelColor(0, 0), QColor(Qt::red));

    window->displayShadows();
    QCOMPARE(window->previewWidget()->displayMode(), TwCameraPreview::Shadows);
}

void TestCaptureWindow::imageSequenceAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("source");   // "camera" or "copy" (a watched folder, copied)
    QTest::addColumn<int>("answer");       // the button pressed; NoButton: asked before
    QTest::addColumn<bool>("replaced");
    QTest::newRow("camera, declined") << "camera" << int(QMessageBox::No) << false;
    QTest::newRow("camera, box closed") << "camera" << int(QMessageBox::NoButton) << false;
    QTest::newRow("camera, replaced") << "camera" << int(QMessageBox::Yes) << true;
    QTest::newRow("camera, replaced without asking again") << "camera" << int(QMessageBox::YesToAll) << true;
    QTest::newRow("camera, not asked again") << "camera" << -1 << true;
    QTest::newRow("copied from a watched folder, declined") << "copy" << int(QMessageBox::No) << false;
    QTest::newRow("copied from a watched folder, replaced") << "copy" << int(QMessageBox::Yes) << true;
}

// An image-sequence project's pictures replace its images' own files, whatever the Image Path
// says: the window says so, and a run asks once before it replaces existing pictures. Declined,
// nothing is written, the run ends as aborted and the capture row stays.
void TestCaptureWindow::imageSequenceAsksBeforeReplacing()
{
    QFETCH(QString, source);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    if (answer == -1)
        QSettings().setValue(QStringLiteral("ignoremessage/capturereplacepictures"), true);
    m_owner.project = SequenceTest::makeProject(2, 2, 1, QStringLiteral("sequence"));
    TwObjectProject* project = m_owner.project.get();
    const QString frames = m_dir->filePath(QStringLiteral("frames"));
    QVERIFY(QDir().mkpath(frames));
    QStringList own;
    for (int column = 0; column < 2; ++column) {
        own << frames + QStringLiteral("/seq_%1.jpg").arg(column);
        QVERIFY(SequenceTest::writeFile(own.last(), "old frame"));
        project->image(column, 0, 0)->setFileName(own.last());
    }
    // The second row's files do not exist yet: nothing of them is in the question.
    project->image(0, 1, 0)->setFileName(frames + QStringLiteral("/seq_2.jpg"));
    project->image(1, 1, 0)->setFileName(frames + QStringLiteral("/seq_3.jpg"));

    PluggedCamera camera;
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    window->show();
    const QString shots = m_dir->filePath(QStringLiteral("shots"));
    QTRY_VERIFY(w.imagePathNote->isVisible());
    QVERIFY2(w.imagePathNote->text().contains(QDir::toNativeSeparators(frames)), qPrintable(w.imagePathNote->text()));
    QVERIFY(!w.imagePath->isEnabled());
    w.preTriggerDelay->setValue(0);
    w.postTriggerDelay->setValue(0);
    const QString watched = m_dir->filePath(QStringLiteral("watched"));
    QVERIFY(takePicturesFrom(*window, source, &camera.device, watched));
    QVERIFY(loadScript(*window, QStringLiteral("table")));
    window->showMoreOptions();

    QList<TwPrompt::Request> asked;
    TwPromptHandlerScope prompts([&](const TwPrompt::Request& request) {
        asked.append(request);
        return TwPrompt::Answer::withButton(QMessageBox::StandardButton(answer));
    });
    // The pictures that come through the watched folder, one for each picture the run waits for
    // (a file is taken only after it stayed unchanged for a while).
    std::unique_ptr<WatchedFeeder> feeder;
    if (source == QLatin1String("copy"))
        feeder = std::make_unique<WatchedFeeder>(*window, watched, m_dir->path(),
                                                 [&](int n) { return camera.device.makePicture(30.0 * n, 32, 24); });

    QTest::mouseClick(w.startButton, Qt::LeftButton);
    if (answer == -1) {
        QVERIFY(asked.isEmpty());
    } else {
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().kind, TwPrompt::Kind::Question);
        for (const QString& file : own)
            QVERIFY2(asked.first().text.contains(QDir::toNativeSeparators(file)), qPrintable(asked.first().text));
        QVERIFY(!asked.first().text.contains(QStringLiteral("seq_2.jpg")));
        QCOMPARE(asked.first().defaultButton, QMessageBox::No);
    }
    if (replaced) {
        QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), runTimeout);
        for (const QString& file : own) {
            const QByteArray now = SequenceTest::readFile(file);
            QVERIFY2(!now.isEmpty() && now != "old frame", qPrintable(file));
        }
        QTRY_COMPARE(w.captureRow->value(), 2);
    } else {
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Aborted"));
        QVERIFY(window->currentSequence()->isStopped());
        QVERIFY(!w.pauseButton->isEnabled());
        QVERIFY(w.startButton->isEnabled());
        QCOMPARE(w.captureRow->value(), 1);
        QVERIFY(w.log->toPlainText().contains(QStringLiteral("The existing pictures are kept")));
        // A camera picture or a watched file that comes anyway is not stored.
        if (source == QLatin1String("camera"))
            camera.device.capture();
        else
            QVERIFY(SequenceTest::writeFile(watched + QStringLiteral("/late.jpg"), "late frame"));
        QTRY_VERIFY_WITH_TIMEOUT(w.log->toPlainText().contains(QStringLiteral("not stored")) || source != QLatin1String("camera"),
                                 10000);
        for (const QString& file : own)
            QCOMPARE(SequenceTest::readFile(file), QByteArray("old frame"));
    }
    QVERIFY(!QFileInfo::exists(shots));
    QCOMPARE(QSettings().value(QStringLiteral("ignoremessage/capturereplacepictures"), false).toBool(),
             answer == -1 || answer == int(QMessageBox::YesToAll));
    // The next run over the same row asks again, unless the answer was "Yes to All".
    if (replaced) {
        asked.clear();
        w.captureRow->setValue(1);
        QTest::mouseClick(w.startButton, Qt::LeftButton);
        QCOMPARE(asked.size(), answer == int(QMessageBox::Yes) ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), runTimeout);
    }
    QVERIFY(!feeder || !feeder->failed);
    feeder.reset();
    window->doUnloadScript();

    // A project of individual images uses the Image Path again.
    m_owner.project = SequenceTest::makeProject(2, 1, 1);
    QTRY_VERIFY(!w.imagePathNote->isVisible());
    QVERIFY(w.imagePath->isEnabled());
}

void TestCaptureWindow::failedTurntableConnectionIsShown_data()
{
    QTest::addColumn<QString>("port");   // "silent": a line nobody answers on; "file": no serial port
    QTest::addColumn<QString>("said");
    QTest::newRow("no table answers") << "silent" << "No table found.";
    QTest::newRow("the port does not open") << "file" << "cannot be opened";
}

// A connect that fails says why beside the connection controls, on the Project page and under the
// script's own controls; a successful connect clears it.
void TestCaptureWindow::failedTurntableConnectionIsShown()
{
    QFETCH(QString, port);
    QFETCH(QString, said);
    PtyPair line;
    QVERIFY(line.isValid());
    const QString path = port == QLatin1String("silent") ? line.slavePath() : m_dir->filePath(QStringLiteral("ttyNone"));
    QVERIFY(port == QLatin1String("silent") || SequenceTest::writeFile(path, "not a port"));
    platform::RegisterSerialPortPath(comNumber, path.toStdString());
    QSettings().setValue(QStringLiteral("turntable/settings/port"), QStringLiteral("COM%1").arg(comNumber));
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    window->show();
    QVERIFY(w.deviceStatus->text().isEmpty() && !w.deviceStatus->isVisible());
    // The script connects as it loads; the window then shows the Turntable page.
    QVERIFY(loadScript(*window, QStringLiteral("vantor_direct")));
    QVERIFY(!window->turntableHost()->isConnected());
    QCOMPARE(w.leftTabs->currentIndex(), 3);
    QVERIFY(w.tableStatus->isVisible());
    QVERIFY2(w.tableStatus->text().contains(said), qPrintable(w.tableStatus->text()));
    QCOMPARE(w.deviceStatus->text(), w.tableStatus->text());
    w.leftTabs->setCurrentIndex(0);
    QVERIFY(w.deviceStatus->isVisible());

    // Connected with the script's own button to the simulated table: the text goes.
    simhead::SimulatedHead head;
    std::string error;
    QVERIFY2(startDirectHead(head, &error), error.c_str());
    QPushButton* connectButton = nullptr;
    for (QPushButton* button : w.tableSetup->findChildren<QPushButton*>())
        if (button->text() == QLatin1String("Connect"))
            connectButton = button;
    QVERIFY(connectButton);
    w.leftTabs->setCurrentIndex(3);
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window->turntableHost()->isConnected(), runTimeout);
    QVERIFY(w.tableStatus->text().isEmpty() && !w.tableStatus->isVisible());
    QVERIFY(w.deviceStatus->text().isEmpty());
    // The log's last word on the table is no longer the failed attempt's: once, that it connected.
    const QStringList logLines = w.log->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(logLines.last(), QStringLiteral("Turntable connected: vantor_direct"));
    QCOMPARE(logLines.count(QStringLiteral("Turntable connected: vantor_direct")), 1);
    // A disconnect the user asks for is no failure.
    window->doUnloadScript();
    QVERIFY(w.tableStatus->text().isEmpty() && w.deviceStatus->text().isEmpty());
    platform::UnregisterSerialPortPath(comNumber);
}

void TestCaptureWindow::previewFitsItsView_data()
{
    QTest::addColumn<QSize>("picture");   // empty: none yet
    QTest::newRow("before the first picture") << QSize();
    QTest::newRow("4:3 picture") << QSize(640, 480);
    QTest::newRow("wide picture") << QSize(1600, 400);
    QTest::newRow("tall picture") << QSize(300, 900);
    QTest::newRow("small live-view frame") << QSize(80, 60);
}

// At the fit zoom the preview shows its picture (or the empty box) whole and centred in its view,
// nothing scrolled, with the guides inside; also after the window is resized and after another
// zoom and back.
void TestCaptureWindow::previewFitsItsView()
{
    QFETCH(QSize, picture);
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    TwCameraPreview* preview = window->previewWidget();
    window->resize(900, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (picture.isValid()) {
        QImage image(picture, QImage::Format_RGB32);
        image.fill(QColor(90, 120, 160));
        preview->setImage(image, 0, 0, 0);
    }
    auto fitted = [&](QString* why) {
        QWidget* view = w.previewArea->viewport();
        const QRect shown = QRect(preview->mapTo(view, QPoint(0, 0)), preview->size());
        const QRect drawn = preview->imageRect().translated(shown.topLeft());
        const QPoint offset = drawn.center() - view->rect().center();
        *why = QStringLiteral("view %1x%2, preview at %3,%4 %5x%6, picture at %7,%8 %9x%10")
                   .arg(view->width()).arg(view->height()).arg(shown.x()).arg(shown.y()).arg(shown.width())
                   .arg(shown.height()).arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height());
        return w.zoom->currentText() == QLatin1String("Fit") && preview->zoom() == 0
               && !w.previewArea->verticalScrollBar()->isVisible() && !w.previewArea->horizontalScrollBar()->isVisible()
               && w.previewArea->verticalScrollBar()->value() == 0 && w.previewArea->horizontalScrollBar()->value() == 0
               && view->rect().contains(shown) && view->rect().contains(drawn) && qAbs(offset.x()) <= 1
               && qAbs(offset.y()) <= 1 && drawn.width() > 50 && drawn.height() > 50;
    };
    QString why;
    for (const QSize& size : {QSize(900, 700), QSize(1250, 780), QSize(820, 640)}) {
        window->resize(size);
        QTRY_VERIFY2(fitted(&why), qPrintable(why));
        // The picture fills the view in one direction, unless it is too small to.
        const QRect drawn = preview->imageRect();
        QWidget* view = w.previewArea->viewport();
        if (picture.isValid() && picture.width() * 4 >= view->width())
            QVERIFY2(drawn.width() >= view->width() - 2 || drawn.height() >= view->height() - 2, qPrintable(why));
    }
    // Another zoom, then Fit again.
    w.zoom->setCurrentIndex(w.zoom->findText(QStringLiteral("400%")));
    w.zoom->setCurrentIndex(w.zoom->findText(QStringLiteral("Fit")));
    QTRY_VERIFY2(fitted(&why), qPrintable(why));
}

void TestCaptureWindow::otherFilesInTheImagePathAreAskedAbout_data()
{
    QTest::addColumn<QString>("source");   // "camera", or "copy" (a watched folder, copied)
    QTest::addColumn<bool>("rename");      // the default pattern: image_000.jpg, image_001.jpg
    QTest::addColumn<int>("answer");       // the button pressed
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("stored");   // the first image's file afterwards; empty: aborted
    QTest::newRow("renamed, declined") << "camera" << true << int(QMessageBox::No) << true << "";
    QTest::newRow("renamed, box closed") << "camera" << true << int(QMessageBox::NoButton) << true << "";
    QTest::newRow("renamed, replaced") << "camera" << true << int(QMessageBox::Yes) << true << "image_000.jpg";
    QTest::newRow("the camera's names") << "camera" << false << int(QMessageBox::Yes) << false << "DSC_0001_1.JPG";
    QTest::newRow("copied and renamed, declined") << "copy" << true << int(QMessageBox::No) << true << "";
    QTest::newRow("copied and renamed, replaced") << "copy" << true << int(QMessageBox::Yes) << true << "image_000.jpg";
}

// The Image Path remembered from an earlier project holds that project's pictures: a run whose
// pictures would replace them asks first, naming the folder and the files; declined, nothing is
// written and the run ends as aborted. Names that only the camera knows get free names instead.
void TestCaptureWindow::otherFilesInTheImagePathAreAskedAbout()
{
    QFETCH(QString, source);
    QFETCH(bool, rename);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QString, stored);
    m_owner.project = SequenceTest::makeProject(2, 1, 1);
    TwObjectProject* project = m_owner.project.get();
    const QString shots = m_dir->filePath(QStringLiteral("shots"));
    QVERIFY(QDir().mkpath(shots));
    const QStringList earlier = rename ? QStringList {QStringLiteral("image_000.jpg"), QStringLiteral("image_001.jpg")}
                                       : QStringList {QStringLiteral("DSC_0001.JPG"), QStringLiteral("DSC_0002.JPG")};
    for (const QString& name : earlier)
        QVERIFY(SequenceTest::writeFile(shots + QLatin1Char('/') + name, "an earlier project's " + name.toUtf8()));

    PluggedCamera camera;
    auto window = makeRunWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    const QString watched = m_dir->filePath(QStringLiteral("watched"));
    std::unique_ptr<WatchedFeeder> feeder;
    QVERIFY(takePicturesFrom(*window, source, &camera.device, watched));
    if (source != QLatin1String("camera"))
        feeder = std::make_unique<WatchedFeeder>(*window, watched, m_dir->path(),
                                                 [&](int n) { return camera.device.makePicture(30.0 * n, 32, 24); });
    w.renameFiles->setChecked(rename);
    QVERIFY(loadScript(*window, QStringLiteral("table")));
    Prompts prompts {QMessageBox::StandardButton(answer)};

    QTest::mouseClick(w.startButton, Qt::LeftButton);
    QCOMPARE(prompts.asked.size(), asked ? 1 : 0);
    if (asked) {
        const TwPrompt::Request& question = prompts.asked.first();
        QCOMPARE(question.kind, TwPrompt::Kind::Question);
        QCOMPARE(question.title, QStringLiteral("Replace Files"));
        QCOMPARE(question.defaultButton, QMessageBox::No);
        for (const QString& said : QStringList {QDir::toNativeSeparators(shots), earlier.at(0), earlier.at(1),
                                                QStringLiteral("2 file(s)"), QStringLiteral("Numbered Folders")})
            QVERIFY2(question.text.contains(said), qPrintable(said + QLatin1Char('\n') + question.text));
    }
    if (stored.isEmpty()) {
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Aborted"));
        QVERIFY(w.startButton->isEnabled());
        QVERIFY(w.log->toPlainText().contains(QStringLiteral("The existing pictures are kept")));
        QVERIFY(project->image(0, 0, 0)->isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), runTimeout);
        QCOMPARE(project->image(0, 0, 0)->fileName(), shots + QLatin1Char('/') + stored);
    }
    const bool replaced = stored == earlier.first();
    for (const QString& name : earlier) {
        const QByteArray now = SequenceTest::readFile(shots + QLatin1Char('/') + name);
        QVERIFY2((now == "an earlier project's " + name.toUtf8()) != replaced, qPrintable(name));
    }
    if (stored.isEmpty())
        QCOMPARE(entriesOf(shots), earlier);
    QVERIFY(!feeder || !feeder->failed);
    feeder.reset();
    window->doUnloadScript();
}

void TestCaptureWindow::relativeImagePathIsOneFolder_data()
{
    QTest::addColumn<QString>("typed");    // the Image Path; "<dir>" stands for the working folder
    QTest::addColumn<QString>("folder");   // where every picture goes, below the working folder
    QTest::newRow("relative") << "shots" << "shots";
    QTest::newRow("another relative name") << "cap2" << "cap2";
    QTest::newRow("absolute") << "<dir>/elsewhere/shots" << "elsewhere/shots";
}

// An Image Path typed relative is resolved when the capture starts, for a project without a file
// below the working folder, and the field shows that folder from then on: every picture of the
// run goes there, although the first one stored gives the project the base path the path was
// resolved against. An absolute path stays as typed.
void TestCaptureWindow::relativeImagePathIsOneFolder()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    const QString working = QDir::currentPath();
    const auto restore = qScopeGuard([working] { QDir::setCurrent(working); });
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // As the system names the working folder.
    const QDir base(QDir::currentPath());
    typed.replace(QLatin1String("<dir>"), base.path());
    const QString expected = base.filePath(folder);

    TwObjectProject* project = m_owner.project.get();
    const int columns = project->columns();
    QVERIFY(columns > 2);
    PluggedCamera camera;
    auto window = makeRunWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    const QString watched = m_dir->filePath(QStringLiteral("watched"));
    QVERIFY(takePicturesFrom(*window, QStringLiteral("copy"), &camera.device, watched));
    const auto picture = [&](int n) { return camera.device.makePicture(30.0 * n, 32, 24); };
    WatchedFeeder feeder(*window, watched, m_dir->path(), picture);
    QVERIFY(loadScript(*window, QStringLiteral("table")));
    w.imagePath->setText(QDir::toNativeSeparators(typed));

    QTest::mouseClick(w.startButton, Qt::LeftButton);
    QCOMPARE(w.imagePath->text(), QDir::toNativeSeparators(expected));
    QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), runTimeout);
    QVERIFY(!feeder.failed);
    QCOMPARE(feeder.fed, columns);
    QStringList names;
    for (int column = 0; column < columns; ++column) {
        const QString file = project->image(column, 0, 0)->fileName();
        QCOMPARE(QFileInfo(file).path(), expected);
        names << QFileInfo(file).fileName();
        QVERIFY2(SequenceTest::readFile(file) == picture(column), qPrintable(file));
    }
    QCOMPARE(entriesOf(expected), names);
    QCOMPARE(QDir(expected).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(w.imagePath->text(), QDir::toNativeSeparators(expected));
    window->doUnloadScript();
}

// With the window open on project A, the owner opens project B (Open, Recent Files): the Image
// Path shows B's folder, as a window opened then shows it, and a Start stores B's pictures there,
// none in A's folder.
void TestCaptureWindow::imagePathFollowsAReplacedProject()
{
    const QString folderA = m_dir->filePath(QStringLiteral("object_a"));
    const QString folderB = m_dir->filePath(QStringLiteral("object_b"));
    QVERIFY(QDir().mkpath(folderA) && QDir().mkpath(folderB));
    m_owner.project = SequenceTest::makeProject(3, 1, 1);
    m_owner.project->setProjectFile(folderA + QStringLiteral("/a.rtvr"));
    PluggedCamera camera;
    auto window = std::make_unique<DlgObjectControl>(&m_owner, nullptr);
    const DlgObjectControl::Widgets& w = window->widgets();
    window->show();
    w.preTriggerDelay->setValue(0);
    w.postTriggerDelay->setValue(0);
    const auto shown = [&w] { return QDir::cleanPath(QDir::fromNativeSeparators(w.imagePath->text())); };
    QCOMPARE(shown(), folderA);

    window->releaseProject();
    m_owner.project = SequenceTest::makeProject(4, 1, 1);
    m_owner.project->setProjectFile(folderB + QStringLiteral("/b.rtvr"));
    TwObjectProject* project = m_owner.project.get();
    QTRY_COMPARE(window->project(), project);
    QCOMPARE(w.columns->value(), 4);
    QCOMPARE(shown(), folderB);

    const QString watched = m_dir->filePath(QStringLiteral("watched"));
    QVERIFY(takePicturesFrom(*window, QStringLiteral("copy"), &camera.device, watched));
    const auto picture = [&](int n) { return camera.device.makePicture(30.0 * n, 32, 24); };
    WatchedFeeder feeder(*window, watched, m_dir->path(), picture);
    QVERIFY(loadScript(*window, QStringLiteral("table")));
    QTest::mouseClick(w.startButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), runTimeout);
    QVERIFY(!feeder.failed);
    for (int column = 0; column < 4; ++column) {
        const QString file = project->image(column, 0, 0)->absoluteFilename();
        QCOMPARE(QFileInfo(file).path(), folderB);
        QVERIFY2(SequenceTest::readFile(file) == picture(column), qPrintable(file));
    }
    QCOMPARE(entriesOf(folderA), QStringList());
    window->doUnloadScript();
}

void TestCaptureWindow::earlierFileOnlyTouchedIsNoPicture_data()
{
    QTest::addColumn<int>("mode");   // the watched folder's Mode, as its item data
    QTest::newRow("link") << 0;
    QTest::newRow("copy") << 1;
    QTest::newRow("move") << 2;
}

// The watched folder holds the last object's shots, and one of them is touched while the run
// waits for its first picture: nothing was written into it, so every image gets the next new shot,
// the earlier files stay as they were, the log says once why the touched one was passed over, and
// the run finishes.
void TestCaptureWindow::earlierFileOnlyTouchedIsNoPicture()
{
    QFETCH(int, mode);
    TwObjectProject* project = m_owner.project.get();
    const int columns = project->columns();
    PluggedCamera camera;
    const QString watched = m_dir->filePath(QStringLiteral("watched"));
    QList<QByteArray> earlier;
    auto window = makeWindowAfterAnEarlierObject(&camera.device, mode, watched, watched, &earlier);
    QVERIFY(window);
    const DlgObjectControl::Widgets& w = window->widgets();
    QVERIFY(startAfterAnEarlierObject(*window));
    QCOMPARE(QProcess::execute(QStringLiteral("touch"), {earlierShot(watched, 2)}), 0);
    const QString notWritten = notWrittenLine(earlierShot(watched, 2));
    QTRY_VERIFY2_WITH_TIMEOUT(w.log->toPlainText().contains(notWritten), qPrintable(w.log->toPlainText()), runTimeout);

    const auto picture = [&](int n) { return camera.device.makePicture(30.0 * n, 32, 24); };
    WatchedFeeder feeder(*window, watched, m_dir->path(), picture);
    QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), runTimeout);
    QVERIFY(!feeder.failed);
    QCOMPARE(feeder.fed, columns);
    const QString stored = mode == 0 ? watched : m_dir->filePath(QStringLiteral("shots"));
    for (int column = 0; column < columns; ++column) {
        const QString file = project->image(column, 0, 0)->absoluteFilename();
        QCOMPARE(file, stored + QStringLiteral("/shot_%1.jpg").arg(column));
        QVERIFY2(SequenceTest::readFile(file) == picture(column), qPrintable(file));
    }
    for (int n = 0; n < columns; ++n)
        QVERIFY2(SequenceTest::readFile(earlierShot(watched, n)) == earlier.at(n), qPrintable(earlierShot(watched, n)));
    QCOMPARE(w.log->toPlainText().count(notWritten), 1);
    window->doUnloadScript();
}

void TestCaptureWindow::earlierFileWrittenWithoutAnEventIsANewShot_data()
{
    QTest::addColumn<int>("mode");      // the watched folder's Mode, as its item data
    QTest::addColumn<QString>("how");   // how the new shot gets into the earlier file, see below
    const QList<QPair<int, QString>> modes {{0, QStringLiteral("link")}, {1, QStringLiteral("copy")}, {2, QStringLiteral("move")}};
    const QList<QPair<QString, QString>> hows {
        {QStringLiteral("mapping"), QStringLiteral("through a shared mapping")},
        {QStringLiteral("outside name"), QStringLiteral("through its name outside the folder")},
        {QStringLiteral("share"), QStringLiteral("on a share, by the server")},
        {QStringLiteral("share, touch"), QStringLiteral("only touched on a share, by the server")},
    };
    for (const auto& mode : modes) {
        for (const auto& how : hows)
            QTest::newRow(qPrintable(mode.second + QStringLiteral(", ") + how.second)) << mode.first << how.first;
    }
}

// The watched folder holds the last object's shots, and while the run waits for its first picture
// a new shot of the same size is written into one of them where the folder tells of no write:
// through a shared mapping of it ("mapping"), through a hard link to it outside the folder ("outside
// name"), or, on a share, by the share's server into its copy ("share"). What the file holds tells
// the write, so the new shot is the first image's picture (in Link the earlier file itself), the
// next shots fill the other images, the other earlier files stay as they were and the log calls the
// new shot neither a picture saved again nor a file only touched. A file the server only touches
// ("share, touch") holds what it held, so it stays no picture and the log says so once.
void TestCaptureWindow::earlierFileWrittenWithoutAnEventIsANewShot()
{
    QFETCH(int, mode);
    QFETCH(QString, how);
    const bool onShare = how.startsWith(QLatin1String("share"));
    const bool written = how != QLatin1String("share, touch");
    std::unique_ptr<SkewedClockShare> share;
    if (onShare) {
        share = std::make_unique<SkewedClockShare>(0);
        if (!share->isMounted())
            QSKIP(qPrintable(share->whyNot()));
    }
    // The watched folder; the folder its files are written into (on a share, the server's folder
    // behind it); where the next shots are written before they are renamed into it (on a share, the
    // share itself, so that the rename stays on it).
    const QString watched = onShare ? share->path() + QStringLiteral("/watched") : m_dir->filePath(QStringLiteral("watched"));
    const QString server = onShare ? share->folder() + QStringLiteral("/watched") : watched;
    const QString scratch = onShare ? share->path() : m_dir->path();
    // Three images, as few as reach the earlier IMG_0002.JPG: each picture that comes through the
    // watched folder takes the run a couple of file ticks.
    m_owner.project = SequenceTest::makeProject(3, 1, 1);
    TwObjectProject* project = m_owner.project.get();
    const int columns = project->columns();
    PluggedCamera camera;
    QList<QByteArray> earlier;
    auto window = makeWindowAfterAnEarlierObject(&camera.device, mode, watched, server, &earlier, true);
    QVERIFY(window);
    const DlgObjectControl::Widgets& w = window->widgets();
    // A file there before, renamed later through the watched folder: something for the folder's
    // next look to see, as no event says to look at the file written into.
    QVERIFY(SequenceTest::writeFile(server + QStringLiteral("/nudge_0.txt"), "nudge"));
    const QString target = earlierShot(watched, 2);
    const QString outsideName = m_dir->filePath(QStringLiteral("outside/IMG_0002.JPG"));
    if (how == QLatin1String("outside name")) {
        QVERIFY(QDir().mkpath(QFileInfo(outsideName).path()));
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(outsideName).constData()), 0);
    }
    QVERIFY(startAfterAnEarlierObject(*window));

    const QByteArray shot = SequenceTest::paddedPicture(camera.device.makePicture(15.0, 16, 12), earlier.at(2).size());
    QVERIFY(!shot.isEmpty() && shot != earlier.at(2));
    if (how == QLatin1String("mapping")) {
        QVERIFY(SequenceTest::writeThroughMapping(target, shot));
        // Where the file keeps its times of an hour ago (tmpfs), nothing that the capture could
        // look at tells the write from none.
        if (QFileInfo(target).lastModified().secsTo(QDateTime::currentDateTime()) > 600)
            QSKIP("The watched folder's file system gives a file written through a mapping no new times (tmpfs)");
    } else if (how == QLatin1String("outside name")) {
        QVERIFY(SequenceTest::writeFile(outsideName, shot));
    } else if (how == QLatin1String("share")) {
        QVERIFY(SequenceTest::writeFile(earlierShot(server, 2), shot));
    } else {
        QCOMPARE(QProcess::execute(QStringLiteral("touch"), {earlierShot(server, 2)}), 0);
    }
    QVERIFY(QFile::rename(watched + QStringLiteral("/nudge_0.txt"), watched + QStringLiteral("/nudge_1.txt")));
    const QString notWritten = notWrittenLine(target);
    if (written)
        QTRY_VERIFY2_WITH_TIMEOUT(!project->image(0, 0, 0)->isEmpty(), qPrintable(w.log->toPlainText()), runTimeout);
    else
        QTRY_VERIFY2_WITH_TIMEOUT(w.log->toPlainText().contains(notWritten), qPrintable(w.log->toPlainText()), runTimeout);

    const auto picture = [&](int n) { return camera.device.makePicture(30.0 * n, 32, 24); };
    WatchedFeeder feeder(*window, watched, scratch, picture);
    QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), runTimeout);
    QVERIFY(!feeder.failed);
    const int first = written ? 1 : 0;   // the first image the feeder's shots went to
    QCOMPARE(feeder.fed, columns - first);
    const QString stored = mode == 0 ? watched : m_dir->filePath(QStringLiteral("shots"));
    if (written) {
        const QString file = project->image(0, 0, 0)->absoluteFilename();
        QCOMPARE(file, mode == 0 ? target : stored + QStringLiteral("/IMG_0002.JPG"));
        QVERIFY2(SequenceTest::readFile(file) == shot, qPrintable(file));
        // Copied, the shot stays where it was written; moved, it is gone from there.
        if (mode == 2)
            QVERIFY(!QFileInfo::exists(target));
        else
            QVERIFY(SequenceTest::readFile(target) == shot);
    }
    for (int column = first; column < columns; ++column) {
        const QString file = project->image(column, 0, 0)->absoluteFilename();
        QCOMPARE(file, stored + QStringLiteral("/shot_%1.jpg").arg(column - first));
        QVERIFY2(SequenceTest::readFile(file) == picture(column - first), qPrintable(file));
    }
    for (int n = 0; n < columns; ++n) {
        if (n != 2 || !written)
            QVERIFY2(SequenceTest::readFile(earlierShot(watched, n)) == earlier.at(n), qPrintable(earlierShot(watched, n)));
    }
    const QString log = w.log->toPlainText();
    QVERIFY2(!log.contains(QStringLiteral("saved again")), qPrintable(log));
    if (written) {
        QVERIFY2(!log.contains(QStringLiteral("nothing was written into it")), qPrintable(log));
        // Nor was the new shot passed over for any other reason before it was taken.
        QVERIFY2(log.split(QLatin1Char('\n')).filter(target).filter(QStringLiteral("not taken")).isEmpty(), qPrintable(log));
    } else {
        QCOMPARE(log.count(notWritten), 1);
    }
    window->doUnloadScript();
}

void TestCaptureWindow::shotsTheShareServerWritesAreTaken_data()
{
    QTest::addColumn<int>("mode");            // the watched folder's Mode, as its item data
    QTest::addColumn<QStringList>("shots");   // how each image's shot comes, and its name: see below
    const QList<QPair<int, QString>> modes {
        {0, QStringLiteral("link")}, {1, QStringLiteral("copy")}, {2, QStringLiteral("move")}};
    const QList<QPair<QString, QStringList>> sessions {
        {QStringLiteral("new names"),
         {QStringLiteral("new A.JPG"), QStringLiteral("new B.JPG"), QStringLiteral("new C.JPG")}},
        {QStringLiteral("a new shot into an earlier file"),
         {QStringLiteral("new A.JPG"), QStringLiteral("into IMG_0000.JPG"), QStringLiteral("new C.JPG")}},
        {QStringLiteral("a shot renamed over an earlier file"),
         {QStringLiteral("new A.JPG"), QStringLiteral("over IMG_0001.JPG"), QStringLiteral("new C.JPG")}},
        {QStringLiteral("downloaded under temporary names"),
         {QStringLiteral("download A.JPG"), QStringLiteral("download B.JPG"), QStringLiteral("download C.JPG")}},
    };
    for (const auto& mode : modes) {
        for (const auto& session : sessions)
            QTest::newRow(qPrintable(mode.second + QStringLiteral(", ") + session.first))
                << mode.first << session.second;
    }
}

// The watched folder lies on a share, holding the last object's shots, and only the share's server
// writes the new ones (a camera tethered to another computer): the folder's events tell of none.
// Each shot comes once the image before holds its picture: under a new name ("new"), written into a
// file of the last object ("into"), written beside the folder and renamed over such a file
// ("over"), or written into the folder under a temporary name and renamed to its own once the
// capture has seen it there, as a download tool does ("download"). Once the run has begun, the test
// does nothing through the mount. The capture looks at the folder by itself: each image gets its
// shot within a few checks of its write, in order, and the run finishes by itself; no shot is
// called a picture saved again or passed over.
void TestCaptureWindow::shotsTheShareServerWritesAreTaken()
{
    QFETCH(int, mode);
    QFETCH(QStringList, shots);
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(share.whyNot()));
    const QString watched = share.path() + QStringLiteral("/watched");
    const QString server = share.folder() + QStringLiteral("/watched");
    m_owner.project = SequenceTest::makeProject(shots.size(), 1, 1);
    TwObjectProject* project = m_owner.project.get();
    const int columns = project->columns();
    PluggedCamera camera;
    QList<QByteArray> earlier;
    auto window = makeWindowAfterAnEarlierObject(&camera.device, mode, watched, server, &earlier, true);
    QVERIFY(window);
    const DlgObjectControl::Widgets& w = window->widgets();
    QVERIFY(startAfterAnEarlierObject(*window));
    const auto* files = window->currentSequence()->findChild<TwWatchedFiles*>();
    QVERIFY(files);

    // A shot is whole once a check finds it unchanged since the one before; the share's times of
    // whole seconds may take one check more.
    const int withinMs = BuildPace::limitMs(10 * TwTurntableSequence::defaultFileTick);
    const QString stored = mode == 0 ? watched : m_dir->filePath(QStringLiteral("shots"));
    QList<QByteArray> taken;
    for (int column = 0; column < columns; ++column) {
        const QString how = shots.at(column).section(QLatin1Char(' '), 0, 0);
        const QString name = shots.at(column).section(QLatin1Char(' '), 1);
        const QString onServer = server + QLatin1Char('/') + name;
        const double degrees = 15.0 + 30.0 * column;
        QByteArray shot = camera.device.makePicture(degrees, 32, 24);
        // Of the earlier file's size, so that only what it holds tells the new shot.
        if (how == QLatin1String("into"))
            shot = SequenceTest::paddedPicture(camera.device.makePicture(degrees, 16, 12), QFileInfo(onServer).size());
        QVERIFY(!shot.isEmpty() && !earlier.contains(shot));
        const QDeadlineTimer deadline(withinMs);
        if (how == QLatin1String("new") || how == QLatin1String("into")) {
            QVERIFY(SequenceTest::writeFile(onServer, shot));
        } else if (how == QLatin1String("over")) {
            const QString beside = share.folder() + QStringLiteral("/incoming_") + name;
            QVERIFY(SequenceTest::writeFile(beside, shot));
            QCOMPARE(std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(onServer).constData()), 0);
        } else {
            const QString temporary = server + QStringLiteral("/.") + name + QStringLiteral(".part");
            QVERIFY(SequenceTest::writeFile(temporary, shot));
            QVERIFY2(QTest::qWaitFor([files] { return files->hasPendingFiles(); }, int(deadline.remainingTime())),
                     qPrintable(QStringLiteral("The capture did not find %1 within %2 ms.\n%3")
                                    .arg(temporary).arg(withinMs).arg(w.log->toPlainText())));
            QCOMPARE(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(onServer).constData()), 0);
        }
        const QString file = stored + QLatin1Char('/') + name;
        const TwObjectImagePtr cell = project->image(column, 0, 0);
        QVERIFY2(QTest::qWaitFor([&] { return cell->absoluteFilename() == file; }, int(deadline.remainingTime())),
                 qPrintable(QStringLiteral("Image %1 does not hold %2 within %3 ms of its write, but '%4'.\n%5")
                                .arg(column)
                                .arg(file)
                                .arg(withinMs)
                                .arg(cell->absoluteFilename(), w.log->toPlainText())));
        // What the image shows, read where the server wrote it in mode Link.
        QVERIFY2(SequenceTest::readFile(mode == 0 ? onServer : file) == shot, qPrintable(file));
        for (int later = column + 1; later < columns; ++later) {
            const TwObjectImagePtr next = project->image(later, 0, 0);
            QVERIFY2(next->isEmpty(), qPrintable(next->absoluteFilename()));
        }
        taken << shot;
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), withinMs);
    // The buttons go back once the run says it finished, which comes after its state does.
    QTRY_VERIFY_WITH_TIMEOUT(w.startButton->isEnabled() && !w.pauseButton->isEnabled(), withinMs);

    for (int column = 0; column < columns; ++column) {
        const QString name = shots.at(column).section(QLatin1Char(' '), 1);
        QCOMPARE(project->image(column, 0, 0)->absoluteFilename(), stored + QLatin1Char('/') + name);
        if (mode != 0)
            QVERIFY2(SequenceTest::readFile(stored + QLatin1Char('/') + name) == taken.at(column), qPrintable(name));
        // Copied or linked, the shot stays where the server wrote it; moved, it is gone from there.
        const QString onServer = server + QLatin1Char('/') + name;
        if (mode == 2)
            QVERIFY2(!QFileInfo::exists(onServer), qPrintable(onServer));
        else
            QVERIFY2(SequenceTest::readFile(onServer) == taken.at(column), qPrintable(onServer));
    }
    for (int n = 0; n < columns; ++n) {
        if (!shots.filter(QFileInfo(earlierShot(server, n)).fileName()).isEmpty())
            continue;
        QVERIFY2(SequenceTest::readFile(earlierShot(server, n)) == earlier.at(n), qPrintable(earlierShot(server, n)));
    }
    const QString log = w.log->toPlainText();
    QVERIFY2(!log.contains(QStringLiteral("saved again")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("disappeared")), qPrintable(log));
    for (const QString& how : shots) {
        const QString name = watched + QLatin1Char('/') + how.section(QLatin1Char(' '), 1);
        const QStringList passedOver = log.split(QLatin1Char('\n')).filter(name).filter(QStringLiteral("not taken"));
        QVERIFY2(passedOver.isEmpty(), qPrintable(log));
    }
    window->doUnloadScript();
}

void TestCaptureWindow::runWaitsForTheEarlierFiles_data()
{
    QTest::addColumn<QString>("then");   // what comes while the run waits: see below
    QTest::newRow("read, the run begins") << "read";
    QTest::newRow("Abort clicked") << "abort";
    QTest::newRow("closed with the close box, then gone") << "close";
}

// The watched folder holds the last object's shots, and what they hold is read before the run
// begins; here the reading is held back until the test lets it go. Meanwhile the window shows a
// running capture in the state "Start", the log says after a second that the capture waits for the
// reading, and no picture is asked for. Once the files are read ("read"), the log says so, the first
// picture is asked for and the run takes the next shots. Abort clicked meanwhile ends the run
// Aborted, and the reading that ends after it begins nothing: a shot that comes then is no picture.
// The window closed with its close box keeps its run as it does any run; gone then (as with the
// project window that owns it), it takes the run and its reading along.
void TestCaptureWindow::runWaitsForTheEarlierFiles()
{
    QFETCH(QString, then);
    m_owner.project = SequenceTest::makeProject(2, 1, 1);
    TwObjectProject* project = m_owner.project.get();
    const int columns = project->columns();
    PluggedCamera camera;
    const QString watched = m_dir->filePath(QStringLiteral("watched"));
    QList<QByteArray> earlier;
    auto window = makeWindowAfterAnEarlierObject(&camera.device, 1, watched, watched, &earlier);
    QVERIFY(window);
    const DlgObjectControl::Widgets& w = window->widgets();
    EarlierReadsGate gate(window.get());

    QTest::mouseClick(w.startButton, Qt::LeftButton);
    const QPointer<TwTurntableSequence> sequence = window->currentSequence();
    QVERIFY(sequence);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Start"));
    QTRY_VERIFY_WITH_TIMEOUT(gate.holds(), runTimeout);
    const QString reading =
        QStringLiteral("Reading what the files that were in the watched folder before the capture hold "
                       "(%1 still to read): the capture begins once they are read.")
            .arg(columns);
    QTRY_VERIFY2_WITH_TIMEOUT(w.log->toPlainText().contains(reading), qPrintable(w.log->toPlainText()), runTimeout);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Start"));
    QCOMPARE(stateLines(w.log->toPlainText()), QStringList {QStringLiteral("Start")});
    QVERIFY(!w.startButton->isEnabled());
    QVERIFY(!w.quickButton->isEnabled());
    QVERIFY(w.pauseButton->isEnabled());
    QVERIFY(w.abortButton->isEnabled());
    auto* files = sequence->findChild<TwWatchedFiles*>();
    QVERIFY(files);
    const QString read = QStringLiteral("The files that were in the watched folder before the capture are read.");
    // The file of the first image that has one; none where no picture was taken.
    const auto firstTaken = [project, columns] {
        for (int column = 0; column < columns; ++column) {
            if (!project->image(column, 0, 0)->isEmpty())
                return project->image(column, 0, 0)->absoluteFilename();
        }
        return QString();
    };

    if (then == QLatin1String("read")) {
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Download Image (1/1)"), runTimeout);
        const QString log = w.log->toPlainText();
        QCOMPARE(stateLines(log), (QStringList {QStringLiteral("Start"), QStringLiteral("Capturing Image (1/1)"),
                                                QStringLiteral("Download Image (1/1)")}));
        QCOMPARE(log.count(reading), 1);
        QCOMPARE(log.count(read), 1);
        const int asked = log.indexOf(QStringLiteral("State: Capturing Image"));
        QVERIFY2(log.indexOf(reading) < log.indexOf(read) && log.indexOf(read) < asked, qPrintable(log));
        const auto picture = [&](int n) { return camera.device.makePicture(30.0 * n, 32, 24); };
        WatchedFeeder feeder(*window, watched, m_dir->path(), picture);
        QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), runTimeout);
        QVERIFY(!feeder.failed);
        QCOMPARE(feeder.fed, columns);
        for (int column = 0; column < columns; ++column) {
            const QString file = m_dir->filePath(QStringLiteral("shots/shot_%1.jpg").arg(column));
            QCOMPARE(project->image(column, 0, 0)->absoluteFilename(), file);
            QVERIFY2(SequenceTest::readFile(file) == picture(column), qPrintable(file));
        }
    } else if (then == QLatin1String("abort")) {
        QTest::mouseClick(w.abortButton, Qt::LeftButton);
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Aborted"));
        QVERIFY(w.startButton->isEnabled());
        QVERIFY(!w.pauseButton->isEnabled());
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(files->listedReadsWaiting(), 0, runTimeout);
        // A shot that comes once they are read is let go as outside a run, and said so.
        const QString shot = watched + QStringLiteral("/shot_0.jpg");
        const QString beside = m_dir->filePath(QStringLiteral("shot_0.jpg"));
        QVERIFY(SequenceTest::writeFile(beside, camera.device.makePicture(30.0, 32, 24)));
        QVERIFY(QFile::rename(beside, shot));
        const QString outside =
            QStringLiteral("The file '%1' came while no capture run wants a picture; it is not taken.").arg(shot);
        QTRY_VERIFY2_WITH_TIMEOUT(w.log->toPlainText().contains(outside), qPrintable(w.log->toPlainText()), runTimeout);
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Aborted"));
        QCOMPARE(stateLines(w.log->toPlainText()), (QStringList {QStringLiteral("Start"), QStringLiteral("Aborted")}));
        QVERIFY(w.startButton->isEnabled());
        QCOMPARE(firstTaken(), QString());
    } else {
        window->close();
        QVERIFY(window->isHidden());
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Start"));
        // The reads may go on or stop as the window goes: the gate only has to let the reader end.
        gate.open();
        window.reset();
        QVERIFY(!sequence);
        QCoreApplication::processEvents();
        QCOMPARE(firstTaken(), QString());
        return;
    }
    window->doUnloadScript();
}

void TestCaptureWindow::quickShootAndReshootWaitForTheEarlierFiles_data()
{
    QTest::addColumn<QString>("cycle");   // "quick shoot" (its button), "reshoot" (of image 1 from the light table,
                                          // after a run that waited for the reading was aborted)
    QTest::addColumn<QString>("then");    // what comes while it waits for the held reading: "read" (the reading goes
                                          // on), "quit" (the application's quit, as File > Exit reaches it), "last
                                          // window closed" (the window's close box, the last window of the running
                                          // program: its quit), "closed, then gone" (the close box; then the window
                                          // goes, as with the project window that owns it), "another project" (the
                                          // owner replaces the project), "abort" (Abort clicked)
    for (const QString cycle : {"quick shoot", "reshoot"}) {
        for (const QString then : {"read", "quit", "last window closed", "closed, then gone", "another project", "abort"})
            QTest::newRow(qPrintable(cycle + QStringLiteral(", ") + then)) << cycle << then;
    }
}

// The watched folder holds the last object's shots, whose reading is held back. A quick shoot, or
// a reshoot asked of the window's sequence after Abort ended a run that waited, waits in "Start":
// the window is busy meanwhile (its Start, Quick Shoot and New Project buttons off), the log says
// after a second that the capture waits, and the table does not turn. Read, the cycle begins and
// takes the next shots, the window busy while the quick shoot runs and free once it is over. The
// application's quit (File > Exit, the last window closed) and Abort end the wait, another project
// and the window gone take the sequence along: nothing begins, also once the reading ends, no
// picture is taken, the table never turns, and the log promises no capture.
void TestCaptureWindow::quickShootAndReshootWaitForTheEarlierFiles()
{
    QFETCH(QString, cycle);
    QFETCH(QString, then);
    QSettings().setValue(QStringLiteral("ignoremessage/quickshoottrigger"), true);
    m_owner.project = SequenceTest::makeProject(2, 1, 1);
    TwObjectProject* project = m_owner.project.get();
    const int columns = project->columns();
    PluggedCamera camera;
    const QString watched = m_dir->filePath(QStringLiteral("watched"));
    QList<QByteArray> earlier;
    auto window = makeWindowAfterAnEarlierObject(&camera.device, 1, watched, watched, &earlier);
    QVERIFY(window);
    const DlgObjectControl::Widgets& w = window->widgets();
    auto gate = std::make_unique<EarlierReadsGate>(window.get());
    const QString reading =
        QStringLiteral("Reading what the files that were in the watched folder before the capture hold "
                       "(%1 still to read): the capture begins once they are read.")
            .arg(columns);
    const QString read = QStringLiteral("The files that were in the watched folder before the capture are read.");
    const bool reshoot = cycle == QLatin1String("reshoot");
    QStringList statesBefore;
    if (reshoot) {
        // A run that waits for the reading, aborted once it said so: the window keeps its sequence.
        QTest::mouseClick(w.startButton, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(w.log->toPlainText().contains(reading), qPrintable(w.log->toPlainText()), runTimeout);
        QTest::mouseClick(w.abortButton, Qt::LeftButton);
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Aborted"));
        QVERIFY(w.startButton->isEnabled());
        statesBefore = QStringList {QStringLiteral("Start"), QStringLiteral("Aborted")};
        w.rightTabs->setCurrentWidget(w.imagesPage);
    }
    const int readingsBefore = reshoot ? 1 : 0;
    QObject scope;
    int tableMoves = 0;
    bool busyWhileRunning = true;
    connect(window->turntableHost(), &TwTurntableControl::currentTableChanged, &scope, [&] {
        ++tableMoves;
        busyWhileRunning = busyWhileRunning && window->isBusy() && !w.startButton->isEnabled() && !w.quickButton->isEnabled()
                           && !w.newProjectButton->isEnabled();
    });
    const auto ask = [&] {
        if (!reshoot) {
            QTest::mouseClick(w.quickButton, Qt::LeftButton);
            return;
        }
        ObjectControlLightTable* table = window->lightTableWidget();
        table->showImageAt(0, 0, 0);
        std::unique_ptr<QMenu> menu(table->createContextMenu(table->anchorImage()));
        menu->actions().first()->trigger();
    };
    const auto firstTaken = [&project, columns] {
        for (int column = 0; column < columns; ++column) {
            if (!project->image(column, 0, 0)->isEmpty())
                return project->image(column, 0, 0)->absoluteFilename();
        }
        return QString();
    };
    // The shots once the cycle waits for a picture (a quick shoot's run inside the call that begins
    // it, once read).
    std::unique_ptr<WatchedFeeder> feeder;
    if (then == QLatin1String("read"))
        feeder = std::make_unique<WatchedFeeder>(*window, watched, m_dir->path(),
                                                 [&](int n) { return camera.device.makePicture(30.0 * n, 32, 24); });

    // Once the capture said that it waits, as the user's next action comes: the wait may be inside
    // the call that asked for the cycle.
    QString statusWhileWaiting;
    bool busyWhileWaiting = false;
    int movesWhileWaiting = -1;
    QPointer<TwTurntableSequence> sequence;
    std::unique_ptr<TwObjectProject> replaced;
    SequenceTest::WhenThen ending([&] { return w.log->toPlainText().count(reading) == readingsBefore + 1; }, [&] {
        sequence = window->currentSequence();
        statusWhileWaiting = w.statusLabel->text();
        busyWhileWaiting = window->isBusy() && !w.startButton->isEnabled() && !w.quickButton->isEnabled()
                           && !w.newProjectButton->isEnabled() && !w.cameraButton->isEnabled();
        movesWhileWaiting = tableMoves;
        if (then == QLatin1String("read")) {
            gate->open();
        } else if (then == QLatin1String("quit")) {
            QCoreApplication::quit();
        } else if (then == QLatin1String("last window closed") || then == QLatin1String("closed, then gone")) {
            window->close();
        } else if (then == QLatin1String("another project")) {
            // As the project window does when it opens another project. The dropped sequence goes
            // from the event loop, and its reader with it: the gate only has to let the reader end.
            window->releaseProject();
            gate->open();
            replaced = std::move(m_owner.project);
            m_owner.project = SequenceTest::makeProject(2, 1, 1);
        } else {
            QTest::mouseClick(w.abortButton, Qt::LeftButton);
        }
    });
    if (then == QLatin1String("quit") || then == QLatin1String("last window closed")) {
        // The program's main loop, with its quit once the last window closed (as the program's start
        // connects it); the cycle is asked for in it, as a click asks for it.
        const QMetaObject::Connection quitting = connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit);
        const bool bounded = SequenceTest::runMainLoop(ask, runTimeout);
        disconnect(quitting);
        QVERIFY2(!bounded, qPrintable(w.log->toPlainText()));
    } else {
        ask();
    }
    QTRY_VERIFY2_WITH_TIMEOUT(ending.done(), qPrintable(w.log->toPlainText()), runTimeout);
    QVERIFY2(statusWhileWaiting == QLatin1String("Start"), qPrintable(statusWhileWaiting + QLatin1Char('\n') + w.log->toPlainText()));
    QVERIFY(busyWhileWaiting);
    QCOMPARE(movesWhileWaiting, 0);

    if (then == QLatin1String("read")) {
        const QStringList begun = reshoot ? QStringList {QStringLiteral("Start"), QStringLiteral("Move Pause"),
                                                         QStringLiteral("Capturing Image (1/1)"),
                                                         QStringLiteral("Download Image (1/1)"),
                                                         QStringLiteral("Capture Pause"), QStringLiteral("Finished")}
                                          : QStringList {QStringLiteral("Start"), QStringLiteral("Download Image (1/1)"),
                                                         QStringLiteral("Finished")};
        QTRY_VERIFY2_WITH_TIMEOUT(stateLines(w.log->toPlainText()) == statesBefore + begun,
                                  qPrintable(w.log->toPlainText()), runTimeout);
        QVERIFY(!feeder->failed);
        for (int column = 0; column < (reshoot ? 1 : columns); ++column) {
            const QString file = m_dir->filePath(QStringLiteral("shots/shot_%1.jpg").arg(column));
            QTRY_COMPARE_WITH_TIMEOUT(project->image(column, 0, 0)->absoluteFilename(), file, runTimeout);
            QVERIFY2(SequenceTest::readFile(file) == camera.device.makePicture(30.0 * column, 32, 24), qPrintable(file));
        }
        const QString log = w.log->toPlainText();
        QCOMPARE(log.count(read), 1);
        QVERIFY2(log.lastIndexOf(reading) < log.indexOf(read)
                     && log.indexOf(read) < log.lastIndexOf(QStringLiteral("State: ") + begun.at(1)),
                 qPrintable(log));
        // Busy while it ran, free once it is over.
        if (!reshoot)
            QVERIFY(tableMoves >= columns && busyWhileRunning);
        QTRY_VERIFY_WITH_TIMEOUT(w.startButton->isEnabled(), runTimeout);
        QVERIFY(w.quickButton->isEnabled() && w.newProjectButton->isEnabled());
        QVERIFY(!window->isBusy());
        window->doUnloadScript();
        return;
    }

    if (then == QLatin1String("closed, then gone")) {
        QVERIFY(window->isHidden());
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Start"));
        // The reads may go on or stop as the window goes: the gate only has to let the reader end.
        gate->open();
        window.reset();
        QVERIFY(!sequence);
        QCoreApplication::processEvents();
        QCOMPARE(firstTaken(), QString());
        QCOMPARE(tableMoves, 0);
        return;
    }

    if (then == QLatin1String("another project")) {
        QTRY_VERIFY_WITH_TIMEOUT(!sequence, runTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(window->project() == m_owner.project.get(), runTimeout);
        QCOMPARE(stateLines(w.log->toPlainText()), (statesBefore + QStringList {QStringLiteral("Start")}));
        // The window is free for the next project's capture.
        QVERIFY(!window->isBusy());
        QVERIFY(w.startButton->isEnabled() && w.quickButton->isEnabled() && w.newProjectButton->isEnabled());
        QVERIFY(!w.pauseButton->isEnabled());
        project = replaced.get();
        QCOMPARE(firstTaken(), QString());
        QCOMPARE(tableMoves, 0);
        QVERIFY(!w.log->toPlainText().contains(read));
        window->doUnloadScript();
        return;
    }

    // Ended by the quit or the abort.
    QVERIFY(sequence);
    auto* files = sequence->findChild<TwWatchedFiles*>();
    QVERIFY(files);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Aborted"));
    QCOMPARE(stateLines(w.log->toPlainText()), (statesBefore + QStringList {QStringLiteral("Start"), QStringLiteral("Aborted")}));
    QVERIFY(!window->isBusy());
    QVERIFY(w.startButton->isEnabled() && w.quickButton->isEnabled() && w.newProjectButton->isEnabled());
    gate->open();
    QTRY_COMPARE_WITH_TIMEOUT(files->listedReadsWaiting(), 0, runTimeout);
    // A shot that comes once they are read is let go as outside a run, and said so.
    const QString shot = watched + QStringLiteral("/shot_0.jpg");
    const QString beside = m_dir->filePath(QStringLiteral("shot_0.jpg"));
    QVERIFY(SequenceTest::writeFile(beside, camera.device.makePicture(30.0, 32, 24)));
    QVERIFY(QFile::rename(beside, shot));
    const QString outside = QStringLiteral("The file '%1' came while no capture run wants a picture; it is not taken.").arg(shot);
    QTRY_VERIFY2_WITH_TIMEOUT(w.log->toPlainText().contains(outside), qPrintable(w.log->toPlainText()), runTimeout);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Aborted"));
    QCOMPARE(stateLines(w.log->toPlainText()), (statesBefore + QStringList {QStringLiteral("Start"), QStringLiteral("Aborted")}));
    QCOMPARE(firstTaken(), QString());
    QCOMPARE(tableMoves, 0);
    // The log promises no capture after the end.
    QCOMPARE(w.log->toPlainText().count(reading), readingsBefore + 1);
    QVERIFY2(!w.log->toPlainText().contains(read), qPrintable(w.log->toPlainText()));
    window->doUnloadScript();
}

void TestCaptureWindow::watchedPictureRenamedLaterIsTakenOnce_data()
{
    QTest::addColumn<int>("renameAfter");       // see WatchedFeeder; -1: not
    QTest::addColumn<int>("savedAgainAfter");
    QTest::newRow("renamed to its name later") << 1500 << -1;
    QTest::newRow("saved again in place after it was taken") << -1 << 300;
}

// A picture saved into the watched folder under a temporary name and renamed a second and a half
// after it was closed, or saved again in place through a temporary file renamed over it after it
// was taken, is taken once: each image gets its own picture, linked under its final name, and the
// log says of no file that it disappeared or has no image.
void TestCaptureWindow::watchedPictureRenamedLaterIsTakenOnce()
{
    QFETCH(int, renameAfter);
    QFETCH(int, savedAgainAfter);
    m_owner.project = SequenceTest::makeProject(2, 1, 1);
    TwObjectProject* project = m_owner.project.get();
    PluggedCamera camera;
    auto window = makeRunWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    const QString watched = m_dir->filePath(QStringLiteral("watched"));
    QVERIFY(takePicturesFrom(*window, QStringLiteral("link"), &camera.device, watched));
    w.folderMode->setCurrentIndex(w.folderMode->findData(0));
    const auto picture = [&](int n) { return camera.device.makePicture(30.0 * n, 32, 24); };
    WatchedFeeder feeder(*window, watched, m_dir->path(), picture);
    feeder.renameAfter = renameAfter;
    feeder.savedAgainAfter = savedAgainAfter;
    QVERIFY(loadScript(*window, QStringLiteral("table")));

    QTest::mouseClick(w.startButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text(), QStringLiteral("Finished"), runTimeout);
    // The last picture may be renamed after the run finished.
    const QString last = watched + QStringLiteral("/shot_1.jpg");
    QTRY_COMPARE_WITH_TIMEOUT(project->image(1, 0, 0)->fileName(), last, runTimeout);
    QCOMPARE(feeder.fed, 2);
    QVERIFY(!feeder.failed);
    for (int column = 0; column < 2; ++column) {
        const QString file = watched + QStringLiteral("/shot_%1.jpg").arg(column);
        QCOMPARE(project->image(column, 0, 0)->fileName(), file);
        QVERIFY2(SequenceTest::readFile(file) == picture(column), qPrintable(file));
    }
    const QString log = w.log->toPlainText();
    for (const QString& fault : {QStringLiteral("disappeared"), QStringLiteral("No current image!")})
        QVERIFY2(!log.contains(fault), qPrintable(log));
    window->doUnloadScript();
}

void TestCaptureWindow::windowLetsGoAReadThatDoesNotAnswer_data()
{
    QTest::addColumn<QString>("then");   // "gone" (closed with its close box, then deleted, as the project
                                         // window's end takes it along), "another project" (the owner opens
                                         // another project)
    QTest::newRow("closed, then gone") << "gone";
    QTest::newRow("another project opened") << "another project";
}

// A run waits in "Start" for what the files already in the watched folder hold, and the read of
// one of them does not answer (a share whose server stopped answering reads). The window goes, or
// the owner opens another project, at once all the same: nothing waits for that read, which fails
// or goes on by itself once the share answers.
void TestCaptureWindow::windowLetsGoAReadThatDoesNotAnswer()
{
    QFETCH(QString, then);
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(share.whyNot()));
    const QString watched = share.path() + QStringLiteral("/watched");
    const QString server = share.folder() + QStringLiteral("/watched");
    m_owner.project = SequenceTest::makeProject(2, 1, 1);
    PluggedCamera camera;
    QList<QByteArray> earlier;
    auto window = makeWindowAfterAnEarlierObject(&camera.device, 1, watched, server, &earlier);
    QVERIFY(window);
    const DlgObjectControl::Widgets& w = window->widgets();
    const QString held = QFileInfo(earlierShot(watched, 0)).fileName();
    QVERIFY2(share.blockReads(held), qPrintable(share.whyNot()));

    QTest::mouseClick(w.startButton, Qt::LeftButton);
    const QPointer<TwTurntableSequence> sequence = window->currentSequence();
    QVERIFY(sequence);
    QTRY_VERIFY_WITH_TIMEOUT(share.held().contains(QStringLiteral("read watched/") + held), runTimeout);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Start"));

    // Where the window waited for the read, the share answers after a while, and the test fails
    // rather than hangs.
    ReleaseHeldReads watchdog(&share, BuildPace::limitMs(20000));
    QElapsedTimer goes;
    goes.start();
    if (then == QLatin1String("gone")) {
        window->close();
        window.reset();
    } else {
        window->releaseProject();
        m_owner.project = SequenceTest::makeProject(3, 1, 1);
        // As long as it takes, up to a while: the watchdog's time decides.
        (void)QTest::qWaitFor([&] { return window->project() == m_owner.project.get() && !sequence; },
                              BuildPace::limitMs(30000));
    }
    const qint64 tookMs = goes.elapsed();
    QVERIFY2(!watchdog.over(), "the window waited for the held read until the share answered");
    QVERIFY(!sequence);
    QVERIFY2(tookMs < 3000, qPrintable(QStringLiteral("it took %1 ms").arg(tookMs)));
    QVERIFY2(share.releaseBlocked(), qPrintable(share.whyNot()));
    if (window)
        window->doUnloadScript();
}

// The watched folder is on a share whose server answers each stat, listing and lookup in 20 ms
// and holds hundreds of files from before. While the run waits, the window keeps answering, and a
// shot the server writes under a new name is in its cell within a few checks of its write.
void TestCaptureWindow::slowShareKeepsTheWindowAnswering()
{
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(share.whyNot()));
    const QString watched = share.path() + QStringLiteral("/watched");
    const QString server = share.folder() + QStringLiteral("/watched");
    m_owner.project = SequenceTest::makeProject(1, 1, 1);
    TwObjectProject* project = m_owner.project.get();
    PluggedCamera camera;
    QList<QByteArray> earlier;
    auto window = makeWindowAfterAnEarlierObject(&camera.device, 1, watched, server, &earlier);
    QVERIFY(window);
    const QByteArray filler(2048, 'x');
    for (int i = 0; i < 300; ++i)
        QVERIFY(SequenceTest::writeFile(server + QStringLiteral("/OLD_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), filler));
    QVERIFY(startAfterAnEarlierObject(*window));
    QVERIFY2(share.setDelay(20), qPrintable(share.whyNot()));
    const auto fast = qScopeGuard([&share] { share.setDelay(0); });

    EventGapMeter gaps;
    const QByteArray shot = camera.device.makePicture(40, 32, 24);
    QVERIFY(SequenceTest::writeFile(server + QStringLiteral("/.S.JPG.part"), shot));
    QVERIFY(QFile::rename(server + QStringLiteral("/.S.JPG.part"), server + QStringLiteral("/S.JPG")));
    const QString stored = m_dir->filePath(QStringLiteral("shots/S.JPG"));
    // A few checks (one to see the new name, one to find it unchanged, a read, a take), each
    // asking the share: well within 15 seconds.
    const int withinMs = BuildPace::limitMs(15 * TwTurntableSequence::defaultFileTick);
    QVERIFY2(QTest::qWaitFor([&] { return project->image(0, 0, 0)->absoluteFilename() == stored; }, withinMs),
             qPrintable(QStringLiteral("not taken within %1 ms\n").arg(withinMs) + window->widgets().log->toPlainText()));
    QVERIFY2(gaps.longestMs() < BuildPace::limitMs(1000), qPrintable(QStringLiteral("the window did not get to its events for %1 ms").arg(gaps.longestMs())));
    QVERIFY(SequenceTest::readFile(stored) == shot);
    QTRY_COMPARE_WITH_TIMEOUT(window->widgets().statusLabel->text(), QStringLiteral("Finished"), withinMs);
    window->doUnloadScript();
}

void TestCaptureWindow::folderModeIsKept_data()
{
    QTest::addColumn<QVariant>("stored");   // under "capture/foldermode"; invalid: no such key
    QTest::addColumn<bool>("chosen");       // the mode was chosen in a window that closed
    QTest::addColumn<int>("mode");          // the Mode's item data in the next window
    QTest::newRow("copy") << QVariant(1) << true << 1;
    QTest::newRow("move") << QVariant(2) << true << 2;
    QTest::newRow("link") << QVariant(0) << true << 0;
    QTest::newRow("settings from before the key") << QVariant() << false << 0;
    QTest::newRow("no such mode") << QVariant(7) << false << 0;
    QTest::newRow("negative") << QVariant(-1) << false << 0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("Copy")) << false << 0;
}

// The watched folder's Mode is kept with the other capture settings; a setting that names no mode
// starts at Link. Renaming, which Link does not offer, stays on with Copy and Move.
void TestCaptureWindow::folderModeIsKept()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, chosen);
    QFETCH(int, mode);
    if (chosen) {
        auto window = makeWindow();
        const DlgObjectControl::Widgets& w = window->widgets();
        w.imageSource->setCurrentIndex(1);
        w.folderMode->setCurrentIndex(w.folderMode->findData(stored));
        w.renameFiles->setChecked(true);
        window->show();
        window->close();
        QCOMPARE(QSettings().value(QStringLiteral("capture/foldermode")).toInt(), mode);
    } else {
        QSettings().setValue(QStringLiteral("capture/downloadmode"), 1);
        QSettings().setValue(QStringLiteral("capture/renamefiles"), true);
        if (stored.isValid())
            QSettings().setValue(QStringLiteral("capture/foldermode"), stored);
    }
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    QCOMPARE(w.imageSource->currentData().toInt(), 1);
    QCOMPARE(w.folderMode->currentData().toInt(), mode);
    QCOMPARE(w.renameFiles->isChecked(), mode != 0);
    QCOMPARE(w.renameFiles->isEnabled(), mode != 0);
}

void TestCaptureWindow::imagePathNoteFollowsTheMode_data()
{
    QTest::addColumn<int>("source");   // the Image Source's item data
    QTest::addColumn<int>("mode");     // the Mode's item data
    QTest::addColumn<QString>("note"); // "%1": the image sequence's folder
    const QString replaced = QStringLiteral("This project is an image sequence: captured pictures replace its images' own files "
                                            "in '%1'. The Image Path is not used.");
    QTest::newRow("camera") << 0 << 0 << replaced;
    QTest::newRow("watched, link")
        << 1 << 0
        << "This project is an image sequence: in Link mode its images point at the pictures where they are in the "
           "watched folder, nothing is written, and its input becomes Individual Images, so that saving keeps them. "
           "The Image Path is not used.";
    QTest::newRow("watched, copy") << 1 << 1 << replaced;
    QTest::newRow("watched, move") << 1 << 2 << replaced;
    QTest::newRow("manual") << 2 << 0
                            << "This project is an image sequence: with the image source Manual the capture stores no "
                               "pictures. The Image Path is not used.";
}

// The note under the Image Path of an image-sequence project says where the pictures go in the
// chosen image source and mode, also after the mode changed.
void TestCaptureWindow::imagePathNoteFollowsTheMode()
{
    QFETCH(int, source);
    QFETCH(int, mode);
    QFETCH(QString, note);
    m_owner.project = SequenceTest::makeProject(2, 1, 1, QStringLiteral("sequence"));
    const QString frames = m_dir->filePath(QStringLiteral("frames"));
    m_owner.project->image(0, 0, 0)->setFileName(frames + QStringLiteral("/seq_0.jpg"));
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    window->show();
    // From another mode, so that the note has to follow the change.
    w.imageSource->setCurrentIndex(w.imageSource->findData(source == 1 ? 0 : 1));
    w.folderMode->setCurrentIndex(w.folderMode->findData(mode == 0 ? 1 : 0));
    w.imageSource->setCurrentIndex(w.imageSource->findData(source));
    w.folderMode->setCurrentIndex(w.folderMode->findData(mode));
    QCOMPARE(w.imagePathNote->text(), QString(note).replace(QLatin1String("%1"), QDir::toNativeSeparators(frames)));
    QVERIFY(w.imagePathNote->isVisible());
}

void TestCaptureWindow::logLinesArePlainText_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("markup") << "<b>x</b>";
    QTest::newRow("entity") << "&amp; &lt;";
    QTest::newRow("path with <") << "Run 'vantor' from the folder '/home/a<b/shots' first.";
    QTest::newRow("watched file") << "The file '/drop/<i>x</i> &amp; y.jpg' is empty; it is not taken as a picture.";
}

// Every log line shows as the text it is: a path that looks like markup is not taken as markup.
void TestCaptureWindow::logLinesArePlainText()
{
    QFETCH(QString, line);
    QSettings().setValue(QStringLiteral("capture/showdebuglog"), true);
    auto window = makeWindow();
    const DlgObjectControl::Widgets& w = window->widgets();
    window->addLogMsg(QStringLiteral("first"));
    window->addLogMsg(line);
    window->addErrorLogMsg(line);
    window->addDebugLogMsg(line);
    const QStringList lines = w.log->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(lines.size() - 4), (QStringList {QStringLiteral("first"), line, line, line}));
    QCOMPARE(w.rightTabs->currentWidget(), w.logPage);
}

QTEST_MAIN(TestCaptureWindow)
#include "tst_capturewindow.moc"
