// The project replaced or the project window closed while an operation of one of its windows runs
// under a progress dialog that Escape hid (a picture loading in image processing or in the hotspot
// editor, thumbnails loading in the light table, the input's pattern test, the project window's
// own thumbnails): the operation processes events, so the window answers. The request cancels the
// operation, waits until it is over and then runs as it would have, with its questions: no window
// is deleted and no project replaced under the operation, the program goes on, and a request made
// twice meanwhile runs once. And every way of replacing the project, the capture window's New
// Project among them, closes the windows over the project first, with the question about their
// unsaved changes: none is left on the project that the load frees. The hotspot editor's unapplied
// changes are asked for by every replacement as by Quit, before the project's own question, and
// only when it holds any. And a Quit, the close box or File > Exit while the project window's own
// load runs reaches the window: the load is cancelled, no picture is read again, and the window
// closes once the load is over; an edit made while the project opens is kept and asked about.
#include "BuildPace.h"
#include "FileOpenGate.h"

#include "spindora/capture/DialogObjectInput.h"
#include "spindora/capture/DialogObjectLightTable.h"
#include "spindora/capture/DlgObjectControl.h"
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectOutputItem.h"
#include "spindora/core/TwProgress.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/DialogObjectUserdata.h"
#include "spindora/ui/DialogObjectViewingParameter.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "spindora/ui/ObjectOutputGroupBox.h"
#include "spindora/ui/convert/DialogObjectConvert.h"
#include "spindora/ui/imageprocessing/CropParams.h"
#include "spindora/ui/hotspots/DialogObjectHotspot.h"
#include "spindora/ui/hotspots/HotspotImageWidget.h"
#include "spindora/ui/hotspots/HotspotRecords.h"
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"
#include "spindora/ui/outputdialogs/DialogObjectOutput.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

static void initCoreResources()
{
    Q_INIT_RESOURCE(core);
}

namespace {

// The progress dialog of the operation that runs, or null.
TwProgressDialog* runningOperation()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* dialog = qobject_cast<TwProgressDialog*>(window))
            return dialog;
    }
    return nullptr;
}

// A project file of individual pictures, one per column, with the control and image processing
// settings given.
bool writeProject(const QString& file, const QStringList& pictures, const QString& control = QString(),
                  const QString& processing = QString())
{
    QString images;
    for (int i = 0; i < pictures.size(); ++i)
        images += QStringLiteral("<image><orderid>%1,0,0,0</orderid><filename>%2</filename></image>").arg(i).arg(pictures.at(i));
    const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns>"
                                       "<rows>1</rows><states>1</states><animations>1</animations><images>%2</images>"
                                       "</input><control>%3</control><imageprocessing>%4</imageprocessing></object>"
                                       "</rotavueconfig>")
                            .arg(pictures.size())
                            .arg(images, control, processing);
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(xml.toUtf8()) > 0;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the user did from inside the operation, and what was true then.
struct Seen {
    bool acted = false;
    bool hiddenWithoutCancel = false;
    bool cancelled = false;
    bool windowKept = false;
    bool projectKept = false;
    // The operation's dialog existed when its window was deleted.
    bool deletedUnderOperation = false;
    // A question or file dialog came while an operation ran.
    bool askedDuringOperation = false;
    // The unsaved-changes question came while an operation ran.
    bool savingAskedDuringOperation = false;
    int questions = 0;
    int openDialogs = 0;
    // Every question, in the order asked.
    QStringList asked;
};

const QString hotspotQuestion =
    QStringLiteral("The hotspot editor of this project is still open. Apply the changes made there?");
const QString saveQuestion = QStringLiteral("Save changes?");

} // namespace

class TestClosingDuringOperations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void requestWaitsForTheOperation_data();
    void requestWaitsForTheOperation();
    void convertOpensItsProjectOnceItsWindowIsGone();
    void replacingTheProjectClosesItsWindows_data();
    void replacingTheProjectClosesItsWindows();
    void replacingTheProjectAsksTheHotspotEditor_data();
    void replacingTheProjectAsksTheHotspotEditor();
    void quitWhileAProjectOpens_data();
    void quitWhileAProjectOpens();
    void cancelledLoadReadsNoPictureAgain_data();
    void cancelledLoadReadsNoPictureAgain();
    void windowAnswersWhileAPictureIsHeld_data();
    void windowAnswersWhileAPictureIsHeld();
    void editsWhileAProjectOpens_data();
    void editsWhileAProjectOpens();
    void eachPictureReadOnceWhileAProjectOpens_data();
    void eachPictureReadOnceWhileAProjectOpens();
    void settingsWindowOpenedWhileAProjectOpensStays_data();
    void settingsWindowOpenedWhileAProjectOpensStays();
    void untouchedHotspotEditorGoesWithoutAQuestion_data();
    void untouchedHotspotEditorGoesWithoutAQuestion();

private:
    // Shows window with the first project (or file) loaded, the second among the recent files and
    // the template menu filled.
    void showWithFirstProject(ObjectMainWindow* window, const QString& file = QString());
    // Makes the request as the user does: "new", "open", "recent", "template", "quit" (the project
    // window's menus), "capturenew" (the capture window's New Project) or "convert" (the convert
    // window's "open the new project", with the second project).
    void makeRequest(ObjectMainWindow* window, const QString& request);
    // The project file the request leaves in the window: the opened one, or none for a new project.
    QString projectFileAfter(const QString& request) const;
    // Ends the window while its load runs as a person does, through the window system: "ctrl+q"
    // (to the window with the keyboard), "closebox" (the window system's close request) or
    // "exit" (File > Exit clicked); "cancel" clicks the Cancel of the load's progress window
    // instead. Empty when it was given, else why not.
    QString endTheLoadAsTheUser(ObjectMainWindow* window, TwProgressDialog* progress, const QString& request);
    // Makes a new project window into window, notes the questions in seen and answers the hotspot
    // editor's with hotspot and the unsaved-changes one with save until the guard it gives ends;
    // the guard then deletes the window, also when a check failed.
    QScopeGuard<std::function<void()>> answering(Seen* seen, QMessageBox::StandardButton hotspot,
                                                 QMessageBox::StandardButton save, QPointer<ObjectMainWindow>* window);
    // Opens the hotspot editor of the window's project and waits until it shows its picture with
    // no operation running; null when it does not.
    DialogObjectHotspot* openReadyHotspotEditor(ObjectMainWindow* window);
    // Makes an edit in the window as the user does: "user data title" (User Data, the title given,
    // OK) or "output added" (Add, then OK in the new output's settings window). Empty when it was
    // made, else why not.
    QString editAsTheUser(ObjectMainWindow* window, const QString& edit, const QString& title);
    // Has user, once started, act as a person does when an operation runs: the first time it
    // finds the operation's progress window (with shown: on screen), act is given it, once.
    void actWhenAnOperationRuns(QTimer* user, Seen* seen, bool shown, std::function<void(TwProgressDialog*)> act);
    // A copy of project under name in the test folder (replacing an earlier one); empty when it
    // could not be made.
    QString copyOf(const QString& project, const QString& name);

    QTemporaryDir m_folder;
    QString m_first;
    QString m_second;
    // A project of many cells, whose thumbnails take a while.
    QString m_many;
    QStringList m_pictures;
    Seen* m_seen = nullptr;
    // The answers to the hotspot editor's question and to the unsaved-changes question.
    QMessageBox::StandardButton m_hotspotAnswer = QMessageBox::Discard;
    QMessageBox::StandardButton m_saveAnswer = QMessageBox::Discard;
    std::unique_ptr<TwPromptHandlerScope> m_prompts;
};

void TestClosingDuringOperations::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    QSettings().clear();
    QSettings().setValue(QStringLiteral("webserver/port"), 0);
    initCoreResources();
    initProjectEnumTables();
    ObjectMainWindow::setAutomaticUpdateChecks(false);
    QVERIFY(m_folder.isValid());
    for (int i = 0; i < 4; ++i) {
        QImage picture(900, 600, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 80, 200, 200));
        const QString name = QStringLiteral("shot%1.jpg").arg(i);
        QVERIFY(picture.save(m_folder.filePath(name), "JPEG", 90));
        m_pictures << m_folder.filePath(name);
    }
    m_first = m_folder.filePath(QStringLiteral("first.rtvr"));
    m_second = m_folder.filePath(QStringLiteral("second.rtvr"));
    QVERIFY(writeProject(m_first, {QStringLiteral("shot0.jpg"), QStringLiteral("shot1.jpg"), QStringLiteral("shot2.jpg"),
                                   QStringLiteral("shot3.jpg")}));
    QVERIFY(writeProject(m_second, {QStringLiteral("shot2.jpg"), QStringLiteral("shot3.jpg")}));
    m_many = m_folder.filePath(QStringLiteral("many.rtvr"));
    QStringList cells;
    for (int i = 0; i < 400; ++i)
        cells << QStringLiteral("shot%1.jpg").arg(i % 4);
    QVERIFY(writeProject(m_many, cells));
    QDir templates = projectTemplateDirectory();
    QVERIFY(templates.mkpath(QStringLiteral(".")));
    QFile::remove(templates.filePath(QStringLiteral("pair.rtvr")));
    QVERIFY(QFile::copy(m_second, templates.filePath(QStringLiteral("pair.rtvr"))));

    m_prompts = std::make_unique<TwPromptHandlerScope>([this](const TwPrompt::Request& request) {
        if (m_seen && runningOperation())
            m_seen->askedDuringOperation = true;
        switch (request.kind) {
        case TwPrompt::Kind::Question:
            if (m_seen)
                m_seen->asked << request.text;
            if (request.text == hotspotQuestion)
                return TwPrompt::Answer::withButton(m_hotspotAnswer);
            if (request.text == saveQuestion) {
                if (m_seen) {
                    ++m_seen->questions;
                    m_seen->savingAskedDuringOperation = m_seen->savingAskedDuringOperation || runningOperation();
                }
                return TwPrompt::Answer::withButton(m_saveAnswer);
            }
            return TwPrompt::Answer::withButton(QMessageBox::Discard);
        case TwPrompt::Kind::OpenFile:
            if (m_seen)
                ++m_seen->openDialogs;
            return TwPrompt::Answer::withFiles({m_second});
        case TwPrompt::Kind::OpenFiles:
            return TwPrompt::Answer::withFiles(m_pictures);
        case TwPrompt::Kind::Information:
        case TwPrompt::Kind::Warning:
        case TwPrompt::Kind::Critical:
            return TwPrompt::Answer::withButton(QMessageBox::Ok);
        default:
            return TwPrompt::Answer::cancelled();
        }
    });
}

void TestClosingDuringOperations::showWithFirstProject(ObjectMainWindow* window, const QString& file)
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->loadFile(file.isEmpty() ? m_first : file, false), 0);
    window->addRecentFile(m_second);
    window->updateTemplateMenu();
}

void TestClosingDuringOperations::requestWaitsForTheOperation_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("times");
    const QStringList operations {QStringLiteral("imageprocessing"), QStringLiteral("hotspot"), QStringLiteral("lighttable"),
                                  QStringLiteral("input"), QStringLiteral("projectwindow")};
    for (const QString& operation : operations) {
        for (const char* request : {"new", "open", "recent", "template", "quit"})
            QTest::addRow("%s, %s", qPrintable(operation), request) << operation << QString::fromLatin1(request) << 1;
    }
    QTest::newRow("imageprocessing, capture window's new project")
        << QStringLiteral("imageprocessing") << QStringLiteral("capturenew") << 1;
    QTest::newRow("imageprocessing, open twice") << QStringLiteral("imageprocessing") << QStringLiteral("open") << 2;
    QTest::newRow("projectwindow, quit twice") << QStringLiteral("projectwindow") << QStringLiteral("quit") << 2;
}

void TestClosingDuringOperations::requestWaitsForTheOperation()
{
    QFETCH(QString, operation);
    QFETCH(QString, request);
    QFETCH(int, times);

    Seen seen;
    m_seen = &seen;
    auto* window = new ObjectMainWindow;
    QPointer<ObjectMainWindow> guard(window);
    // Also when a check fails: a capture window left behind would serve the next row's window.
    const auto cleanup = qScopeGuard([this, &guard] {
        m_seen = nullptr;
        delete guard.data();
    });
    showWithFirstProject(window);
    if (QTest::currentTestFailed())
        return;
    if (request == QLatin1String("capturenew"))
        window->openControlWindow();
    // Unsaved changes: the request asks about them, once the operation is over.
    window->project()->markModified();

    // The window whose operation runs (none for the project window's own).
    QPointer<QWidget> operationWindow;
    auto operationDialog = std::make_shared<QPointer<TwProgressDialog>>();
    const auto watch = [&](QWidget* target) {
        operationWindow = target;
        connect(target, &QObject::destroyed, this, [&seen, operationDialog] {
            if (*operationDialog)
                seen.deletedUnderOperation = true;
        });
    };

    // Escape on the progress dialog, then the request, as soon as the operation processes events.
    QTimer user;
    actWhenAnOperationRuns(&user, &seen, false, [&](TwProgressDialog* dialog) {
        *operationDialog = dialog;
        QTest::keyClick(dialog, Qt::Key_Escape);
        seen.hiddenWithoutCancel = !dialog->isVisible() && !dialog->isCancelled();
        const QString before = window->project()->projectFile();
        for (int i = 0; i < times; ++i)
            makeRequest(window, request);
        seen.cancelled = *operationDialog && (*operationDialog)->isCancelled();
        seen.windowKept = guard && (operationWindow || operation == QLatin1String("projectwindow"));
        seen.projectKept = guard && guard->project()->projectFile() == before;
    });
    connect(window, &QObject::destroyed, this, [&seen, operationDialog] {
        if (*operationDialog)
            seen.deletedUnderOperation = true;
    });
    user.start();

    if (operation == QLatin1String("imageprocessing")) {
        window->openImageProcessing();
        watch(window->imageProcessingDialog());
    } else if (operation == QLatin1String("hotspot")) {
        window->openHotspot();
        watch(window->hotspotDialog());
    } else if (operation == QLatin1String("lighttable")) {
        window->openLightTable();
        DialogObjectLightTable* lightTable = window->lightTableDialog();
        watch(lightTable);
        QTimer::singleShot(0, lightTable, [lightTable] { lightTable->addImagesButton()->click(); });
    } else if (operation == QLatin1String("input")) {
        window->openInput();
        DialogObjectInput* input = window->inputDialog();
        watch(input);
        input->typeComboBox()->setCurrentIndex(input->typeComboBox()->findData(3));
        input->basePathEdit()->setText(QDir::toNativeSeparators(m_folder.path()));
        input->patternEdit()->setText(QStringLiteral("'shot' + (column % 4) + '.jpg'"));
        QTimer::singleShot(0, input, [input] { input->testPatternButton()->click(); });
    } else {
        QTimer::singleShot(0, window, [window, this] { window->loadFile(m_first, false); });
    }

    QTRY_VERIFY_WITH_TIMEOUT(seen.acted, 20000);
    QVERIFY(seen.hiddenWithoutCancel);
    // Nothing was replaced or deleted under the operation; it was cancelled, as its Cancel does.
    QVERIFY(seen.cancelled);
    QVERIFY(seen.windowKept);
    QVERIFY(seen.projectKept);

    // Then the request came, as it would have come from the event loop.
    if (request == QLatin1String("quit")) {
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 20000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(window->project()->projectFile(), projectFileAfter(request), 20000);
        if (request == QLatin1String("template"))
            QCOMPARE(window->project()->columns(), 2);
        QTRY_VERIFY(!operationWindow);
        QVERIFY(!window->isModified());
    }
    QTRY_VERIFY(!runningOperation());
    QVERIFY(!seen.deletedUnderOperation);
    QVERIFY(!seen.askedDuringOperation);
    // The unsaved-changes question, once (the project window's own load leaves nothing unsaved);
    // the file dialog once for each Open.
    QCOMPARE(seen.questions, operation == QLatin1String("projectwindow") ? 0 : 1);
    QCOMPARE(seen.openDialogs, request == QLatin1String("open") ? 1 : 0);
}

// Convert with "open the new project": the window's accept() asks for the project, whose load closes
// the window; the load comes once accept() has returned.
void TestClosingDuringOperations::convertOpensItsProjectOnceItsWindowIsGone()
{
    auto window = std::make_unique<ObjectMainWindow>();
    QCOMPARE(window->loadFile(m_first, false), 0);
    window->openConvert();
    QPointer<DialogObjectConvert> convert = window->convertDialog();
    QVERIFY(convert);
    convert->createProjectCheck->setChecked(true);
    convert->openProjectCheck->setChecked(true);
    convert->projectNameEdit->setText(QStringLiteral("converted"));
    convert->imageDirectoryEdit->setText(m_folder.filePath(QStringLiteral("converted")));
    const QString projectFile = m_folder.filePath(QStringLiteral("converted/converted.rtvr"));
    QFile::remove(projectFile);
    QTimer::singleShot(0, convert, [convert] { convert->accept(); });
    QTRY_COMPARE_WITH_TIMEOUT(window->project()->projectFile(), projectFile, 20000);
    QTRY_VERIFY(!convert);
    QCOMPARE(window->project()->columns(), 4);
}

void TestClosingDuringOperations::makeRequest(ObjectMainWindow* window, const QString& request)
{
    if (request == QLatin1String("new")) {
        window->newAct->trigger();
    } else if (request == QLatin1String("open")) {
        window->openAct->trigger();
    } else if (request == QLatin1String("recent")) {
        const QList<QAction*> recent = window->recentFilesMenu->actions();
        for (QAction* action : recent) {
            if (action->data().toString() == m_second) {
                action->trigger();
                return;
            }
        }
        QFAIL("the second project is not among the recent files");
    } else if (request == QLatin1String("template")) {
        window->templateMenu->actions().first()->trigger();
    } else if (request == QLatin1String("quit")) {
        window->exitAct->trigger();
    } else if (request == QLatin1String("capturenew")) {
        ObjectMainWindow::captureWindow()->widgets().newProjectButton->click();
    } else if (request == QLatin1String("convert")) {
        // What the convert window's accept() asks for once it has written the project.
        window->openNewProject(m_second);
    } else {
        QFAIL(qPrintable(QStringLiteral("no request \"%1\"").arg(request)));
    }
}

QString TestClosingDuringOperations::endTheLoadAsTheUser(ObjectMainWindow* window, TwProgressDialog* progress,
                                                        const QString& request)
{
    QWindow* handle = window->windowHandle();
    if (!handle)
        return QStringLiteral("the project window has no window of the window system");
    if (request == QLatin1String("ctrl+q")) {
        // To the project window with the keyboard, as when the keys came before the progress
        // window took it.
        window->activateWindow();
        if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 5000))
            return QStringLiteral("the project window did not get the keyboard");
        QTest::keyClick(handle, Qt::Key_Q, Qt::ControlModifier);
    } else if (request == QLatin1String("closebox")) {
        // As the window manager's close box: a close request of the window system.
        handle->close();
    } else if (request == QLatin1String("exit")) {
        QMenu* file = window->menuBar()->actions().first()->menu();
        const QPoint title = window->menuBar()->actionGeometry(file->menuAction()).center();
        QTest::mouseClick(handle, Qt::LeftButton, {}, window->menuBar()->mapTo(window, title));
        if (!file->isVisible() || !file->windowHandle())
            return QStringLiteral("the File menu did not open");
        QTest::mouseClick(file->windowHandle(), Qt::LeftButton, {}, file->actionGeometry(window->exitAct).center());
    } else if (request == QLatin1String("cancel")) {
        const auto* buttons = progress->findChild<QDialogButtonBox*>();
        QPushButton* cancel = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
        if (!cancel)
            return QStringLiteral("the progress window has no Cancel button");
        cancel->click();
    } else {
        return QStringLiteral("no request \"%1\"").arg(request);
    }
    return QString();
}

QString TestClosingDuringOperations::copyOf(const QString& project, const QString& name)
{
    const QString copy = m_folder.filePath(name);
    QFile::remove(copy);
    return QFile::copy(project, copy) ? copy : QString();
}

QString TestClosingDuringOperations::projectFileAfter(const QString& request) const
{
    return request == QLatin1String("open") || request == QLatin1String("recent") || request == QLatin1String("convert")
               ? m_second
               : QString();
}

void TestClosingDuringOperations::replacingTheProjectClosesItsWindows_data()
{
    QTest::addColumn<QString>("request");
    for (const char* request : {"new", "open", "recent", "template", "capturenew", "convert"})
        QTest::newRow(request) << QString::fromLatin1(request);
}

// Every window over the project open, a crop ticked in image processing, and the project replaced
// with no operation running: the windows go before the load, the question about the unsaved crop
// comes once, and the next project has no crop. The hotspot editor left open wrote into the hotspots
// the load had freed on its OK, and the crop landed in the next project.
void TestClosingDuringOperations::replacingTheProjectClosesItsWindows()
{
    QFETCH(QString, request);

    Seen seen;
    m_seen = &seen;
    auto* window = new ObjectMainWindow;
    QPointer<ObjectMainWindow> guard(window);
    // Also when a check fails: the capture window goes with it, and the next row makes its own.
    const auto cleanup = qScopeGuard([this, &guard] {
        m_seen = nullptr;
        delete guard.data();
    });
    showWithFirstProject(window);
    if (QTest::currentTestFailed())
        return;
    window->openControlWindow();
    QPointer<DlgObjectControl> capture = ObjectMainWindow::captureWindow();
    QVERIFY(capture);

    window->openHotspot();
    window->openImageProcessing();
    window->openLightTable();
    window->openInput();
    window->openUserdata();
    window->openViewingParameter();
    window->openConvert();
    const QMap<QString, QPointer<QWidget>> windows {
        {QStringLiteral("hotspot editor"), window->hotspotDialog()},
        {QStringLiteral("image processing"), window->imageProcessingDialog()},
        {QStringLiteral("light table"), window->lightTableDialog()},
        {QStringLiteral("input"), window->inputDialog()},
        {QStringLiteral("user data"), window->userDataDialog()},
        {QStringLiteral("viewing parameters"), window->viewingParameterDialog()},
        {QStringLiteral("convert"), window->convertDialog()},
    };
    for (auto open = windows.cbegin(); open != windows.cend(); ++open)
        QVERIFY2(open.value(), qPrintable(open.key()));
    QCOMPARE(capture->project(), window->project());
    DialogImageProcessing* processing = window->imageProcessingDialog();
    // Its first picture has loaded: no operation runs.
    QTRY_VERIFY_WITH_TIMEOUT(processing->currentImage() && !runningOperation(), 20000);
    processing->cropParams()->enableBox()->click();
    QVERIFY(window->project()->configuration()->imageprocessing->crop->enable());
    QVERIFY(window->isModified());

    makeRequest(window, request);

    QCOMPARE(window->project()->projectFile(), projectFileAfter(request));
    QStringList left;
    for (auto open = windows.cbegin(); open != windows.cend(); ++open) {
        if (open.value())
            left << open.key();
    }
    QVERIFY2(left.isEmpty(),
             qPrintable(QStringLiteral("still open over the next project: ") + left.join(QStringLiteral(", "))));
    QVERIFY(!window->hotspotDialog());
    QVERIFY(!window->imageProcessingDialog());
    QCOMPARE(seen.questions, 1);
    QVERIFY(!window->project()->configuration()->imageprocessing->crop->enable());
    // The capture window goes on with the next project.
    QVERIFY(capture);
    QTRY_COMPARE(capture->project(), window->project());
    QCOMPARE(capture->widgets().columns->value(), window->project()->columns());
}

void TestClosingDuringOperations::actWhenAnOperationRuns(QTimer* user, Seen* seen, bool shown,
                                                     std::function<void(TwProgressDialog*)> act)
{
    user->setInterval(0);
    connect(user, &QTimer::timeout, this, [user, seen, shown, act] {
        TwProgressDialog* dialog = runningOperation();
        if (seen->acted || !dialog || (shown && !dialog->isVisible()))
            return;
        seen->acted = true;
        user->stop();
        act(dialog);
    });
}

QScopeGuard<std::function<void()>> TestClosingDuringOperations::answering(
    Seen* seen, QMessageBox::StandardButton hotspot, QMessageBox::StandardButton save, QPointer<ObjectMainWindow>* window)
{
    *window = new ObjectMainWindow;
    m_seen = seen;
    m_hotspotAnswer = hotspot;
    m_saveAnswer = save;
    return QScopeGuard<std::function<void()>>([this, window] {
        m_seen = nullptr;
        m_hotspotAnswer = QMessageBox::Discard;
        m_saveAnswer = QMessageBox::Discard;
        delete window->data();
    });
}

DialogObjectHotspot* TestClosingDuringOperations::openReadyHotspotEditor(ObjectMainWindow* window)
{
    window->openHotspot();
    QPointer<DialogObjectHotspot> editor = window->hotspotDialog();
    const bool ready = editor && QTest::qWaitFor([&editor] { return !editor || (editor->pointImage && !runningOperation()); }, 20000);
    return ready && editor ? editor.data() : nullptr;
}

void TestClosingDuringOperations::replacingTheProjectAsksTheHotspotEditor_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("answer");
    const QList<QPair<const char*, QMessageBox::StandardButton>> answers {
        {"apply", QMessageBox::Apply}, {"discard", QMessageBox::Discard}, {"cancel", QMessageBox::Cancel}};
    for (const char* request : {"new", "open", "recent", "template", "capturenew", "convert", "quit"}) {
        for (const auto& answer : answers)
            QTest::addRow("%s, %s", request, answer.first) << QString::fromLatin1(request) << int(answer.second);
    }
}

// A hotspot's title changed in the hotspot editor without applying it, then the project replaced
// or the window closed: the editor's question comes first, as Quit asks it. Apply writes the change
// into the project before the project's own question (whose Save puts it into the file), Discard
// drops it, Cancel keeps the project, the editor and the change. The replacements discarded the
// editor without a question.
void TestClosingDuringOperations::replacingTheProjectAsksTheHotspotEditor()
{
    QFETCH(QString, request);
    QFETCH(int, answer);

    const QString file = m_folder.filePath(QStringLiteral("edited.rtvr"));
    QFile::remove(file);
    QVERIFY(QFile::copy(m_first, file));
    const QString title = QStringLiteral("Title changed in the editor");
    Seen seen;
    QPointer<ObjectMainWindow> window;
    const auto cleanup = answering(&seen, QMessageBox::StandardButton(answer), QMessageBox::Save, &window);
    showWithFirstProject(window, file);
    if (QTest::currentTestFailed())
        return;
    if (request == QLatin1String("capturenew"))
        window->openControlWindow();
    QPointer<DialogObjectHotspot> editor = openReadyHotspotEditor(window);
    QVERIFY(editor);
    editor->addPointHotspot();
    editor->hotspotList->setCurrentRow(editor->hotspotList->count() - 1);
    editor->titleEdit->setText(title);
    emit editor->titleEdit->editingFinished();
    QCOMPARE(editor->hotspotView->pointHotspots.back()->title, title);
    QVERIFY(!window->isModified());

    makeRequest(window, request);

    // Quit's order: the editor's question, and the project's once the editor's changes are in it.
    QStringList expected {hotspotQuestion};
    if (answer == QMessageBox::Apply)
        expected << saveQuestion;
    QCOMPARE(seen.asked, expected);
    QCOMPARE(seen.openDialogs, request == QLatin1String("open") && answer != QMessageBox::Cancel ? 1 : 0);
    if (answer == QMessageBox::Cancel) {
        QVERIFY(window);
        QCOMPARE(window->project()->projectFile(), file);
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QCOMPARE(window->hotspotDialog(), editor.data());
        QCOMPARE(editor->titleEdit->text(), title);
        QCOMPARE(editor->hotspotView->pointHotspots.back()->title, title);
        if (request == QLatin1String("capturenew"))
            QCOMPARE(ObjectMainWindow::captureWindow()->project(), window->project());
        // The change is the editor's still: OK puts it into the project.
        editor->accept();
        QTRY_VERIFY(!editor);
        QVERIFY(window->isModified());
        QVERIFY(window->saveProject());
    } else if (request == QLatin1String("quit")) {
        QTRY_VERIFY(!window);
    } else {
        QCOMPARE(window->project()->projectFile(), projectFileAfter(request));
        QVERIFY(!editor);
        QVERIFY(!window->hotspotDialog());
    }
    // Read back from the file: the change is in the project when it was applied, else not.
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll().contains(title.toUtf8()), answer != QMessageBox::Discard);
}

void TestClosingDuringOperations::quitWhileAProjectOpens_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("ctrl+q") << QStringLiteral("ctrl+q");
    QTest::newRow("close box") << QStringLiteral("closebox");
    QTest::newRow("file menu, exit") << QStringLiteral("exit");
}

// The convert window's project opening in the project window, its thumbnails loading under a
// progress window that has shown: Ctrl+Q, the close box and File > Exit given to the project
// window through the window system, as a person gives them, cancel the load and close the window
// once it is over. The progress window was modal to the project window, and the window system's
// events to a blocked window are dropped: the project opened and the program stayed.
void TestClosingDuringOperations::quitWhileAProjectOpens()
{
    QFETCH(QString, request);

    Seen seen;
    m_seen = &seen;
    auto operation = std::make_shared<QPointer<TwProgressDialog>>();
    auto* window = new ObjectMainWindow;
    QPointer<ObjectMainWindow> guard(window);
    const auto cleanup = qScopeGuard([this, &guard] {
        m_seen = nullptr;
        delete guard.data();
    });
    showWithFirstProject(window);
    if (QTest::currentTestFailed())
        return;
    QWindow* handle = window->windowHandle();
    QVERIFY(handle);
    connect(window, &QObject::destroyed, this, [&seen, operation] {
        if (*operation)
            seen.deletedUnderOperation = true;
    });

    QString failure;
    QTimer user;
    actWhenAnOperationRuns(&user, &seen, true, [&](TwProgressDialog* dialog) {
        *operation = dialog;
        failure = endTheLoadAsTheUser(window, dialog, request);
        seen.cancelled = *operation && (*operation)->isCancelled();
        seen.windowKept = bool(guard);
    });
    user.start();
    QTimer::singleShot(0, window, [window, this] { window->openNewProject(m_many); });

    QTRY_VERIFY_WITH_TIMEOUT(seen.acted, 20000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(seen.cancelled);
    QVERIFY(seen.windowKept);
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 20000);
    QVERIFY(!seen.deletedUnderOperation);
    QVERIFY(!seen.askedDuringOperation);
}

void TestClosingDuringOperations::cancelledLoadReadsNoPictureAgain_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("ctrl+q") << QStringLiteral("ctrl+q");
    QTest::newRow("close box") << QStringLiteral("closebox");
    QTest::newRow("file menu, exit") << QStringLiteral("exit");
    QTest::newRow("the progress window's cancel") << QStringLiteral("cancel");
}

// A project's load ended by the user as its thumbnails begin, before the start picture's is made:
// Ctrl+Q, the close box and File > Exit close the window once the load is over, and the progress
// window's Cancel leaves the window with the project. No picture is read again after the cancel:
// every cell keeps its placeholder, a refresh of the window reads nothing, and the pictures' size
// comes from the file's header; a thumbnail asked for with a progress is made. The window's refresh
// after the load read the start picture whole, without a progress, on the window's thread.
void TestClosingDuringOperations::cancelledLoadReadsNoPictureAgain()
{
    QFETCH(QString, request);

    const QString file = copyOf(m_first, QStringLiteral("cancelled.rtvr"));
    QVERIFY(!file.isEmpty());
    Seen seen;
    QPointer<ObjectMainWindow> window;
    const auto cleanup = answering(&seen, QMessageBox::Discard, QMessageBox::Discard, &window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QVector<TwObjectImagePtr> cells;
    QString failure;
    QTimer user;
    actWhenAnOperationRuns(&user, &seen, false, [&](TwProgressDialog* dialog) {
        cells = window->project()->images();
        for (const TwObjectImagePtr& cell : qAsConst(cells)) {
            if (!cell->thumbnail().isNull())
                failure = QStringLiteral("a thumbnail was made before the request: the row tests nothing");
        }
        if (failure.isEmpty())
            failure = endTheLoadAsTheUser(window, dialog, request);
        seen.cancelled = dialog->isCancelled();
    });
    user.start();
    QTimer::singleShot(0, window, [window, file] { window->loadFile(file, false); });

    QTRY_VERIFY_WITH_TIMEOUT(seen.acted, 20000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(seen.cancelled);
    if (request == QLatin1String("cancel")) {
        QTRY_VERIFY_WITH_TIMEOUT(!runningOperation(), 20000);
        QCOMPARE(window->project()->projectFile(), file);
        QVERIFY(window->previewLabel->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(window->project()->outputSize(false), QSize(900, 600));
        window->updateLabels();
        QVERIFY(window->previewLabel->pixmap(Qt::ReturnByValue).isNull());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!window, 20000);
    }
    QCOMPARE(cells.size(), 4);
    for (int i = 0; i < cells.size(); ++i)
        QVERIFY2(cells.at(i)->thumbnail().isNull(), qPrintable(QStringLiteral("cell %1 was read after the cancel").arg(i)));
    QVERIFY(!seen.askedDuringOperation);
    if (request == QLatin1String("cancel")) {
        TwProgress asked;
        cells.first()->updateThumbnail(&asked);
        QVERIFY(!cells.first()->thumbnail().isNull());
    }
}

void TestClosingDuringOperations::windowAnswersWhileAPictureIsHeld_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("ctrl+q") << QStringLiteral("ctrl+q");
    QTest::newRow("close box") << QStringLiteral("closebox");
    QTest::newRow("file menu, exit") << QStringLiteral("exit");
    QTest::newRow("the progress window's cancel") << QStringLiteral("cancel");
}

// A project opening in the project window while the picture of its third cell is held in the open
// of its file (as a large TIFF keeps its decoding busy for many seconds), the load waiting for it:
// the window goes on delivering its events, and Ctrl+Q, the close box and File > Exit given then
// cancel the load and close the window once it is over; the progress window's Cancel leaves the
// window with the project, the held cell and the later one with their placeholders. The window
// delivered no event until the picture's decoding had ended, and none of them came through.
void TestClosingDuringOperations::windowAnswersWhileAPictureIsHeld()
{
    QFETCH(QString, request);

    const QString held = m_folder.filePath(QStringLiteral("held.jpg"));
    QFile::remove(held);
    QVERIFY(QFile::copy(m_pictures.at(2), held));
    const QString file = m_folder.filePath(QStringLiteral("held.rtvr"));
    // Turned: no header of a picture is read before its decoding (a plain file's is, to know
    // whether it decodes reduced), so the gate holds the decoding alone.
    QVERIFY(writeProject(file,
                         {QStringLiteral("shot0.jpg"), QStringLiteral("shot1.jpg"), QStringLiteral("held.jpg"),
                          QStringLiteral("shot3.jpg")},
                         QString(), QStringLiteral("<crop><enable>1</enable><orientation>90</orientation></crop>")));
    Seen seen;
    QPointer<ObjectMainWindow> window;
    const auto cleanup = answering(&seen, QMessageBox::Discard, QMessageBox::Discard, &window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    FileOpenGate gate(held, BuildPace::limitMs(5000));
    if (!gate.isClosed())
        QSKIP("No file lease to be had here: the picture's decoding cannot be held");

    // The events delivered in the held cell's turn while its picture is held: the first may come
    // before the load waits for it, the later ones only while it waits.
    int deliveredWhileHeld = 0;
    QVector<TwObjectImagePtr> cells;
    QString failure;
    QTimer user;
    user.setInterval(0);
    connect(&user, &QTimer::timeout, this, [&] {
        TwProgressDialog* dialog = runningOperation();
        if (seen.acted || !dialog || dialog->currentProgress()->value() != 3 || !gate.holdsAnOpen()
            || ++deliveredWhileHeld < 3)
            return;
        seen.acted = true;
        user.stop();
        cells = window->project()->images();
        failure = endTheLoadAsTheUser(window, dialog, request);
        seen.cancelled = dialog->isCancelled();
        gate.open();
    });
    user.start();
    QTimer::singleShot(0, window, [window, file] { window->loadFile(file, false); });

    QTRY_VERIFY_WITH_TIMEOUT(seen.acted || gate.openedByItself(), BuildPace::limitMs(20000));
    QVERIFY2(!gate.openedByItself(), "the window delivered no event while the load waited for the held picture");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(seen.cancelled);
    if (request == QLatin1String("cancel")) {
        QTRY_VERIFY_WITH_TIMEOUT(!runningOperation(), BuildPace::limitMs(10000));
        QCOMPARE(window->project()->projectFile(), file);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!window, BuildPace::limitMs(10000));
    }
    QCOMPARE(cells.size(), 4);
    for (int i = 0; i < cells.size(); ++i)
        QCOMPARE(cells.at(i)->thumbnail().isNull(), i >= 2);
    QVERIFY(!seen.askedDuringOperation);
}

void TestClosingDuringOperations::editsWhileAProjectOpens_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("quitWhileOpening");
    for (const char* edit : {"user data title", "output added", "none"}) {
        QTest::addRow("%s, quit once opened", edit) << QString::fromLatin1(edit) << false;
        QTest::addRow("%s, quit while opening", edit) << QString::fromLatin1(edit) << true;
    }
}

// An edit made in the project window while the project's thumbnails load (User Data > Modify with
// a new title and OK, or an output added), then Quit once the project has opened or right after
// the edit, while it opens: the edit counts as a change ("*" in the title bar once opened), Quit
// asks about it, and Save puts it into the file. A project merely opened closes without the
// question and its file stays as it was. The load counted the document as saved after its
// thumbnails, edit and all: no "*", no question, and the edit was lost.
void TestClosingDuringOperations::editsWhileAProjectOpens()
{
    QFETCH(QString, edit);
    QFETCH(bool, quitWhileOpening);

    // Enough cells for the thumbnails to load a while after their progress window has shown.
    const QString file = m_folder.filePath(QStringLiteral("opening.rtvr"));
    QStringList cells;
    for (int i = 0; i < 120; ++i)
        cells << QStringLiteral("shot%1.jpg").arg(i % 4);
    QVERIFY(writeProject(file, cells));
    const QByteArray before = readBytes(file);
    const QString title = QStringLiteral("Title given while the project opens");
    Seen seen;
    QPointer<ObjectMainWindow> window;
    const auto cleanup = answering(&seen, QMessageBox::Discard, QMessageBox::Save, &window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QString outputName;
    QString failure;
    QTimer user;
    actWhenAnOperationRuns(&user, &seen, true, [&](TwProgressDialog* dialog) {
        failure = editAsTheUser(window, edit, title);
        if (!failure.isEmpty())
            return;
        if (edit == QLatin1String("output added"))
            outputName = window->project()->configuration()->output->items.last()->filename();
        seen.cancelled = dialog->isCancelled();
        if (quitWhileOpening)
            window->exitAct->trigger();
    });
    user.start();
    QTimer::singleShot(0, window, [window, file] { window->loadFile(file, false); });

    QTRY_VERIFY_WITH_TIMEOUT(seen.acted, 20000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The edit came while the thumbnails loaded.
    QVERIFY(!seen.cancelled);
    const bool edited = edit != QLatin1String("none");
    if (!quitWhileOpening) {
        QTRY_VERIFY_WITH_TIMEOUT(!runningOperation(), BuildPace::limitMs(30000));
        QCOMPARE(window->isWindowModified(), edited);
        QCOMPARE(window->isModified(), edited);
        window->exitAct->trigger();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window, BuildPace::limitMs(30000));
    // (The new output's settings ask on OK whether to create its file.)
    QVERIFY(!seen.savingAskedDuringOperation);
    QCOMPARE(seen.questions, edited ? 1 : 0);
    const QByteArray saved = readBytes(file);
    if (edit == QLatin1String("user data title"))
        QVERIFY(saved.contains(title.toUtf8()));
    else if (edit == QLatin1String("output added"))
        QVERIFY2(!outputName.isEmpty() && saved.contains(outputName.toUtf8()), qPrintable(outputName));
    else
        QCOMPARE(saved, before);
}

QString TestClosingDuringOperations::editAsTheUser(ObjectMainWindow* window, const QString& edit, const QString& title)
{
    if (edit == QLatin1String("user data title")) {
        window->userDataButton->click();
        DialogObjectUserdata* userData = window->userDataDialog();
        auto* field = userData ? userData->findChild<QLineEdit*>(QStringLiteral("title")) : nullptr;
        if (!field)
            return QStringLiteral("the user data window has no title field");
        field->setText(title);
        userData->accept();
    } else if (edit == QLatin1String("output added")) {
        window->formatCombo->setCurrentIndex(0);
        window->addFormatButton->click();
        DialogObjectOutput* settings = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<DialogObjectOutput*>(top))
                settings = candidate;
        }
        if (!settings)
            return QStringLiteral("the new output's settings did not open");
        settings->accept();
    }
    return QString();
}

void TestClosingDuringOperations::eachPictureReadOnceWhileAProjectOpens_data()
{
    QTest::addColumn<int>("startColumn");
    QTest::addColumn<QString>("edit");
    QTest::newRow("start view in a later cell") << 3 << QString();
    QTest::newRow("start view in a later cell, user data given meanwhile") << 3 << QStringLiteral("user data title");
    QTest::newRow("start view in the first cell, user data given meanwhile") << 0 << QStringLiteral("user data title");
    QTest::newRow("start view in the first cell, output added meanwhile") << 0 << QStringLiteral("output added");
}

// A project opening in the project window, its start view in a later cell or in the first, with
// User Data's OK or an output added as its thumbnails begin: each picture is read once, by the
// load with its progress and Cancel, and the start view shows its placeholder until that read
// made its thumbnail; the start view shows it once the project has opened. The panel's refresh
// after the first thumbnail, and the one after each edit, read the start picture (and the first
// picture, for the output size) whole on the window's thread, and the load read them again.
void TestClosingDuringOperations::eachPictureReadOnceWhileAProjectOpens()
{
    QFETCH(int, startColumn);
    QFETCH(QString, edit);

    const QString file = m_folder.filePath(QStringLiteral("startview.rtvr"));
    QVERIFY(writeProject(file,
                         {QStringLiteral("shot0.jpg"), QStringLiteral("shot1.jpg"), QStringLiteral("shot2.jpg"),
                          QStringLiteral("shot3.jpg")},
                         QStringLiteral("<startcolumn>%1</startcolumn>").arg(startColumn)));
    Seen seen;
    QPointer<ObjectMainWindow> window;
    const auto cleanup = answering(&seen, QMessageBox::Discard, QMessageBox::Discard, &window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // Each cell's thumbnails made from the load's start on: one a read of its picture.
    QVector<int> reads;
    QObject counting;
    QString failure;
    QTimer user;
    actWhenAnOperationRuns(&user, &seen, false, [&](TwProgressDialog* dialog) {
        const QVector<TwObjectImagePtr> cells = window->project()->images();
        reads.fill(0, cells.size());
        for (int i = 0; i < cells.size(); ++i) {
            if (!cells.at(i)->thumbnail().isNull())
                failure = QStringLiteral("a thumbnail was made before the load's first events: the row tests nothing");
            connect(cells.at(i).data(), &TwObjectImage::newThumbnail, &counting, [&reads, i] { ++reads[i]; });
        }
        if (failure.isEmpty())
            failure = editAsTheUser(window, edit, QStringLiteral("Given while the project opens"));
        seen.cancelled = dialog->isCancelled();
    });
    user.start();
    QTimer::singleShot(0, window, [window, file] { window->loadFile(file, false); });

    QTRY_VERIFY_WITH_TIMEOUT(seen.acted, 20000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!seen.cancelled);
    QTRY_VERIFY_WITH_TIMEOUT(!runningOperation(), BuildPace::limitMs(30000));
    QCOMPARE(window->project()->projectFile(), file);
    QCOMPARE(reads, QVector<int>(4, 1));
    QVERIFY(!window->previewLabel->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(window->project()->outputSize(false), QSize(900, 600));
    QCOMPARE(reads, QVector<int>(4, 1));
}

void TestClosingDuringOperations::settingsWindowOpenedWhileAProjectOpensStays_data()
{
    QTest::addColumn<QString>("openedBy");
    QTest::newRow("add") << QStringLiteral("add");
    QTest::newRow("the box's settings button") << QStringLiteral("settings button");
}

// A settings window opened while a project opens (the one Add opens for the new output, or the
// one the new output's box opens with its settings button once that was closed) stays open when
// the load ends, its box in the list, with what was typed in it; its OK puts that into its output.
// The load's end rebuilt the output list, and the window went with its box and what was typed.
void TestClosingDuringOperations::settingsWindowOpenedWhileAProjectOpensStays()
{
    QFETCH(QString, openedBy);

    const QString file = copyOf(m_first, QStringLiteral("settings.rtvr"));
    QVERIFY(!file.isEmpty());
    Seen seen;
    QPointer<ObjectMainWindow> window;
    const auto cleanup = answering(&seen, QMessageBox::Discard, QMessageBox::Discard, &window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    const QString typed = QStringLiteral("typed while the project opens.xml");
    QPointer<ObjectOutputGroupBox> box;
    QPointer<QDialog> settings;
    QString failure;
    QTimer user;
    actWhenAnOperationRuns(&user, &seen, false, [&](TwProgressDialog* dialog) {
        window->formatCombo->setCurrentIndex(0);
        window->addFormatButton->click();
        box = window->outputBoxes.isEmpty() ? nullptr : window->outputBoxes.last();
        settings = box ? box->parameterDialogWindow() : nullptr;
        if (settings && openedBy == QLatin1String("settings button")) {
            settings->accept();
            // The window closed by OK goes with the next round of its thread's events.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (settings) {
                failure = QStringLiteral("the settings window of the new output did not go on OK");
                return;
            }
            box->parameterButton->click();
            settings = box->parameterDialogWindow();
        }
        auto* field = settings ? settings->findChild<QLineEdit*>(QStringLiteral("outputFile")) : nullptr;
        if (!field) {
            failure = QStringLiteral("no settings window with an output file field opened");
            return;
        }
        field->setText(typed);
        seen.cancelled = dialog->isCancelled();
    });
    user.start();
    QTimer::singleShot(0, window, [window, file] { window->loadFile(file, false); });

    QTRY_VERIFY_WITH_TIMEOUT(seen.acted, 20000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!seen.cancelled);
    QTRY_VERIFY_WITH_TIMEOUT(!runningOperation(), BuildPace::limitMs(30000));
    QCOMPARE(window->project()->projectFile(), file);
    QVERIFY2(settings, "the settings window went when the project had opened");
    QVERIFY(settings->isVisible());
    QCOMPARE(settings->findChild<QLineEdit*>(QStringLiteral("outputFile"))->text(), typed);
    const QList<RtvConfigObjectOutputItem*> items = window->project()->configuration()->output->items;
    QCOMPARE(items.size(), 1);
    QCOMPARE(window->outputBoxes.size(), 1);
    QCOMPARE(window->outputBoxes.first(), box.data());
    QCOMPARE(box->outputItem(), items.first());
    QCOMPARE(box->parameterDialogWindow(), settings.data());

    settings->accept();
    QCOMPARE(items.first()->filename(), typed);
    QVERIFY(window->isModified());
}

void TestClosingDuringOperations::untouchedHotspotEditorGoesWithoutAQuestion_data()
{
    QTest::addColumn<QString>("request");
    for (const char* request : {"new", "open", "quit"})
        QTest::newRow(request) << QString::fromLatin1(request);
}

// The hotspot editor open and untouched (its first picture shown, whose size OK would give the
// unset crop), then New, Open or Quit: no question, the editor goes without writing into the
// project, and the project's file stays as it was. The editor's question came, its default
// Apply marked the project changed, and the Save of the question that followed rewrote the file.
void TestClosingDuringOperations::untouchedHotspotEditorGoesWithoutAQuestion()
{
    QFETCH(QString, request);

    const QString file = copyOf(m_first, QStringLiteral("untouched.rtvr"));
    QVERIFY(!file.isEmpty());
    const QByteArray before = readBytes(file);
    Seen seen;
    QPointer<ObjectMainWindow> window;
    const auto cleanup = answering(&seen, QMessageBox::Apply, QMessageBox::Save, &window);
    showWithFirstProject(window, file);
    if (QTest::currentTestFailed())
        return;
    QPointer<DialogObjectHotspot> editor = openReadyHotspotEditor(window);
    QVERIFY(editor);
    QVERIFY(!window->isModified());

    makeRequest(window, request);

    QCOMPARE(seen.asked, QStringList());
    QVERIFY(!editor);
    if (request == QLatin1String("quit"))
        QTRY_VERIFY(!window);
    else
        QCOMPARE(window->project()->projectFile(), projectFileAfter(request));
    QCOMPARE(readBytes(file), before);
}

QTEST_MAIN(TestClosingDuringOperations)
#include "tst_closingduringoperations.moc"
