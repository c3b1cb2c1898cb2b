// The application object's windows: the fresh first window reused, a project found in the window
// that has it open, new windows placed 30 pixels apart, a window leaving the list when closed,
// and the desktop's file-open requests; the batch export's user-data and viewing-parameters
// questions, answered by accepting or rejecting the dialog they show, and pictures that go while
// they are asked.
#include "spindora/core/TwSettingsStore.h"
#include "spindora/app/RotavueApplication.h"
#include "spindora/app/BatchExport.h"
#include "spindora/app/CommandLine.h"
#include "spindora/app/StartUp.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/core/TwProgress.h"
#include "spindora/ui/DialogObjectUserdata.h"
#include "spindora/ui/DialogObjectViewingParameter.h"
#include "spindora/core/ProjectEnums.h"
#include "spindora/output/webserver/widgets/TwWebServerDialog.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "TopLevelWindows.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QFileOpenEvent>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Drives one RotavueApplication, created in main and kept for the whole run, through the calls and
// events that open, reuse and close project windows, and drives batchExport with its questions
// answered by code. QtTest runs initTestCase once, then the slots in the order declared here, each
// once per row of its _data function, with cleanup after every row. Windows and settings therefore
// start empty for a row, while the files in m_dir and an installed translation carry over. That
// makes the order matter: the batch tests look up their expected texts through the translator,
// because translationsByLanguage has put German in place before them.
class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void freshWindowIsReused();
    void openProjectIsFoundAgain();
    void openFileAsksThroughThePrompt_data();
    void openFileAsksThroughThePrompt();
    void newWindowsAreOffset();
    void fileOpenEvents_data();
    void fileOpenEvents();
    void translationsByLanguage();
    void firstStartSeedsTheTurntableScripts();
    void batchAsksTheProjectDialogs_data();
    void batchAsksTheProjectDialogs();
    void batchLooksAtThePicturesWhenItWrites_data();
    void batchLooksAtThePicturesWhenItWrites();
    void webServerWindowGoesWithTheLastWindow_data();
    void webServerWindowGoesWithTheLastWindow();

private:
    // The cast is unchecked and holds only because main creates a RotavueApplication and not a
    // plain QApplication.
    RotavueApplication* app() const { return static_cast<RotavueApplication*>(qApp); }
    QString writeProject(const QString& name);

    // Shared by all tests and removed with its contents when the test object is destroyed at the
    // end of main. Files from one test are still there in the next, so tests use names of their
    // own.
    QTemporaryDir m_dir;
};

// A failed check here makes QtTest skip the test functions.
void TestApplication::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    // setPath affects only QSettings objects made afterwards, so it has to come before the first
    // QSettings(). It covers IniFormat alone, and QSettings() without arguments follows it only
    // while that is the default format.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    initProjectEnumTables();
    QVERIFY(m_dir.isValid());
}

// Deletes the windows first, then waits in the event loop until the application's list has
// emptied, and clears the settings last, so that nothing a window stores on its way out reaches
// the next row.
void TestApplication::cleanup()
{
    deleteTopLevelWindows<ObjectMainWindow>();
    QTRY_VERIFY(app()->windows().isEmpty());
    QVERIFY(!app()->mainWindow());
    // Drops what tests set, such as general/lastpath and dragdrop/qtvr2swf, and also
    // install/version, which firstStartSeedsTheTurntableScripts needs to be absent.
    QSettings().clear();
}

// Saves a project of two columns without pictures under name in m_dir and returns its full path.
// The path is empty when the XML is refused or the save fails; both calls report success as 0.
QString TestApplication::writeProject(const QString& name)
{
    TwObjectProject project;
    if (project.setXml(QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>2</columns>"
                                      "</input></object></rotavueconfig>")) != 0)
        return QString();
    const QString path = m_dir.filePath(name);
    return project.save(path, nullptr) == 0 ? path : QString();
}

void TestApplication::freshWindowIsReused()
{
    auto* first = new ObjectMainWindow(nullptr);
    app()->setMainWindow(first);
    // The window still has freshProject set, so it is handed back instead of a second one being
    // made.
    QCOMPARE(app()->newObjectWindow(QString(), false), first);
    // The first window is one of the windows too.
    QCOMPARE(app()->windows(), QList<QObject*>{first});

    const QString project = writeProject(QStringLiteral("a.rtvr"));
    QVERIFY(!project.isEmpty());
    // Loading a project clears freshProject, which is what ends the reuse.
    first->openFileBySuffix(project, false);
    QVERIFY(!first->freshProject);
    // A window with a project is not reused.
    ObjectMainWindow* second = app()->newObjectWindow(QString(), false);
    QVERIFY(second != first);
    QCOMPARE(app()->windows(), (QList<QObject*>{first, second}));

    // Deleting the main window leaves the application without one even though second is still
    // open: an existing window is not promoted, only the next one made takes the place.
    delete first;
    QVERIFY(!app()->mainWindow());
    QCOMPARE(app()->windows(), QList<QObject*>{second});
    // The next window made becomes the main window.
    ObjectMainWindow* third = app()->newObjectWindow(QString(), false);
    QCOMPARE(app()->mainWindow(), third);
    delete second;
    QCOMPARE(app()->windows(), QList<QObject*>{third});
}

void TestApplication::openProjectIsFoundAgain()
{
    const QString project = writeProject(QStringLiteral("b.rtvr"));
    ObjectMainWindow* window = app()->newObjectWindow(project, false);
    QCOMPARE(window->project()->projectFile(), project);
    // The two columns come from the XML in writeProject, so the file was really read and not just
    // its name noted.
    QCOMPARE(window->project()->columns(), 2);
    // Asking for the same path again returns the window that has it, without adding one to the
    // list.
    QCOMPARE(app()->newObjectWindow(project, false), window);
    QCOMPARE(app()->windows(), QList<QObject*>{window});
}

void TestApplication::openFileAsksThroughThePrompt_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::newRow("a project chosen") << true;
    QTest::newRow("cancelled") << false;
}

// The desktop's "Open" without a window asks for the project through the one dialog seam, starting
// in the last folder used.
void TestApplication::openFileAsksThroughThePrompt()
{
    QFETCH(bool, chosen);
    const QString project = writeProject(QStringLiteral("asked.rtvr"));
    QVERIFY(!project.isEmpty());
    // Must be set before openFile, which is expected to hand this folder to the prompt.
    QSettings().setValue(QStringLiteral("general/lastpath"), m_dir.path());
    // Declared before the handler scope so that it is destroyed after it; the handler holds a
    // reference to this list.
    QList<TwPrompt::Request> asked;
    const TwPromptHandlerScope answers([&](const TwPrompt::Request& request) {
        asked.append(request);
        return chosen ? TwPrompt::Answer::withFiles({project}) : TwPrompt::Answer::cancelled();
    });
    app()->openFile();
    // Exactly one question is asked, also when it is cancelled: there is no second try.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().kind, TwPrompt::Kind::OpenFile);
    QCOMPARE(asked.first().folder, m_dir.path());
    QVERIFY(asked.first().filter.contains(QLatin1String("*.rtvr")));
    const QList<QObject*> windows = app()->windows();
    // cleanup left no windows behind, so the count is what openFile made: one for a chosen
    // project, none after cancelling.
    QCOMPARE(windows.size(), chosen ? 1 : 0);
    if (chosen)
        QCOMPARE(qobject_cast<ObjectMainWindow*>(windows.first())->project()->projectFile(), project);
}

void TestApplication::newWindowsAreOffset()
{
    auto* first = new ObjectMainWindow(nullptr);
    app()->setMainWindow(first);
    // Cleared by hand, without loading a project, so that newObjectWindow makes a new window
    // instead of returning first.
    first->freshProject = false;
    ObjectMainWindow* a = app()->newObjectWindow(QString(), false);
    a->move(100, 80);
    ObjectMainWindow* b = app()->newObjectWindow(QString(), false);
    // 100 + 30 and 80 + 30: the offset counts from where a stands after the move, the window made
    // last, and not from first.
    QCOMPARE(b->pos(), QPoint(130, 110));
}

void TestApplication::fileOpenEvents_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("qtvr2swf");
    QTest::addColumn<bool>("opened");
    QTest::newRow("project") << "c.rtvr" << false << true;
    // The upper-case suffix checks that the movie is recognised whatever its case. With qtvr2swf
    // on, it must not end up as the window's project.
    QTest::newRow("movie taken for a conversion") << "x.MOV" << true << false;
    // The setting concerns movies only, so a project opens as usual while it is on.
    QTest::newRow("project while converting movies") << "c.rtvr" << true << true;
}

void TestApplication::fileOpenEvents()
{
    QFETCH(QString, file);
    QFETCH(bool, qtvr2swf);
    QFETCH(bool, opened);
    QSettings().setValue(QStringLiteral("dragdrop/qtvr2swf"), qtvr2swf);
    // Only the project rows get a file on disk; the movie row passes just a path.
    const QString path = file.endsWith(QLatin1String(".rtvr")) ? writeProject(file) : m_dir.filePath(file);
    auto* first = new ObjectMainWindow(nullptr);
    app()->setMainWindow(first);
    QFileOpenEvent event(path);
    // sendEvent delivers at once and returns the handler's result, so the event has to be reported
    // as handled in the movie row too, where no project opens.
    QVERIFY(QCoreApplication::sendEvent(app(), &event));
    // The fresh first window takes the file.
    QCOMPARE(first->project()->projectFile() == path, opened);
    QCOMPARE(!first->freshProject, opened);
    // Neither outcome may add a window beside the first.
    QCOMPARE(app()->windows(), QList<QObject*>{first});
}

// The program's, the shared and the toolkit's translations load together, or none of them.
void TestApplication::translationsByLanguage()
{
    // A known value to start from, so that the check after the failed call shows the language was
    // left alone.
    currentLanguage = QStringLiteral("en");
    // No translation exists for this language, so the call fails and the lookup below still
    // returns its source text.
    QVERIFY(!installTranslations(QStringLiteral("xx_YY"), QStringLiteral(":/translations")));
    QCOMPARE(currentLanguage, QStringLiteral("en"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // Stays installed for the rest of the run, since cleanup does not remove translators.
    QVERIFY(installTranslations(QStringLiteral("de_DE"), QStringLiteral(":/translations")));
    QCOMPARE(currentLanguage, QStringLiteral("de_DE"));
    // The text belongs to Qt's own translation, so this shows that the toolkit's part was
    // installed along with the program's.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    applyLayoutDirection();
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

// The first window of a new build copies the shipped turntable scripts into the script folder;
// a later one leaves the user's folder as the user left it.
void TestApplication::firstStartSeedsTheTurntableScripts()
{
    const QString folder = m_dir.filePath(QStringLiteral("turntables"));
    QVERIFY(QDir().mkpath(folder));
    QSettings().setValue(QStringLiteral("general/turntable/dir"), folder);
    // Earlier tests made windows too; the key is absent because cleanup cleared the settings after
    // them.
    QVERIFY(!QSettings().contains(QStringLiteral("install/version")));
    // Making and deleting the window is enough: the scripts and the version are checked without
    // running the event loop.
    delete new ObjectMainWindow(nullptr);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/vantor_direct.qs")));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/vantor.qs")));
    QCOMPARE(QSettings().value(QStringLiteral("install/version")).toString(), QStringLiteral("10618"));

    // One script is removed and the other kept. The second window, finding the version recorded,
    // must neither bring back the first nor touch the other.
    QVERIFY(QFile::remove(folder + QStringLiteral("/vantor.qs")));
    delete new ObjectMainWindow(nullptr);
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/vantor.qs")));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/vantor_direct.qs")));
}

// The viewing parameters are asked before the user data, so cancelling them ends the run with one
// title shown and acceptUserData is never consulted in that row. The two cancellations have
// different answers. The titles are source texts that the test translates and fills in itself.
void TestApplication::batchAsksTheProjectDialogs_data()
{
    // Which dialogs are accepted, the export's answer, and the titles of the dialogs shown.
    QTest::addColumn<bool>("acceptViewing");
    QTest::addColumn<bool>("acceptUserData");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("both accepted") << true << true << int(BatchExport::Done)
                                   << QStringList({"Viewing Parameters %1", "User Data %1"});
    QTest::newRow("viewing parameters cancelled") << false << true << int(BatchExport::Cancelled)
                                                  << QStringList({"Viewing Parameters %1"});
    QTest::newRow("user data cancelled") << true << false << int(BatchExport::UserDataCancelled)
                                         << QStringList({"Viewing Parameters %1", "User Data %1"});
}

void TestApplication::batchAsksTheProjectDialogs()
{
    QFETCH(bool, acceptViewing);
    QFETCH(bool, acceptUserData);
    QFETCH(int, result);
    QFETCH(QStringList, shown);
    // A project of two readable pictures, written back by the batch run (--createprojectfile).
    TwObjectProject project;
    QCOMPARE(project.setXml(QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>2</columns>"
                                           "</input></object></rotavueconfig>")),
             0);
    for (int i = 0; i < 2; ++i) {
        QImage picture(16, 12, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString name = m_dir.filePath(QStringLiteral("batch%1.png").arg(i));
        QVERIFY(picture.save(name));
        project.imageAt(i)->setFileName(name);
    }
    const QString file = m_dir.filePath(QStringLiteral("batch.rtvr"));
    QCOMPARE(project.save(file, nullptr), 0);

    installBatchDialogs();
    // The dialogs run modally: each is answered when it shows, the viewing parameters after
    // moving the default view, the user data after typing a title.
    QStringList titles;
    QTimer answer;
    // The dialogs block batchExport in their own event loop, where this timer keeps firing. Each
    // tick answers at most one dialog, and a tick without a modal widget does nothing, as
    // qobject_cast of null gives null.
    connect(&answer, &QTimer::timeout, [&]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* viewing = qobject_cast<DialogObjectViewingParameter*>(modal)) {
            titles << viewing->windowTitle();
            viewing->columnSpin()->setValue(1);
            viewing->gotoStart();
            acceptViewing ? viewing->accept() : viewing->reject();
        } else if (auto* userData = qobject_cast<DialogObjectUserdata*>(modal)) {
            titles << userData->windowTitle();
            userData->findChildren<QLineEdit*>().at(0)->setText(QStringLiteral("From the batch"));
            acceptUserData ? userData->accept() : userData->reject();
        }
    });
    answer.start(20);
    TwProgress progress;
    // The project file is also the file to write back, so an accepted run replaces it with the
    // answers; NoOutput leaves that as the result to check.
    const int answered = batchExport(file, &progress, file,
                                     BatchFlags::AskViewingParameters | BatchFlags::AskUserData
                                         | BatchFlags::CreateProjectFile | BatchFlags::NoOutput,
                                     nullptr);
    // The timer and the dialogs are put back before the first comparison, because a failing
    // QCOMPARE returns from the function and would leave the dialogs installed for later tests.
    answer.stop();
    BatchExport::setDialogs(BatchDialogs());
    QCOMPARE(answered, result);
    // The titles as the batch run gives them, in the language an earlier test installed.
    QStringList expected;
    for (const QString& title : qAsConst(shown))
        expected << QCoreApplication::translate("Main", qPrintable(title)).arg(QStringLiteral("batch.rtvr"));
    QCOMPARE(titles, expected);
    // The cancelled rows end here; only a finished run is expected to have written the answers.
    if (result != BatchExport::Done)
        return;
    // Read into a new object, so the values come from the file and not from the project set up
    // above.
    TwObjectProject written;
    QCOMPARE(written.load(file, nullptr), 0);
    QCOMPARE(written.configuration()->control->startColumn(), 1);
    QCOMPARE(written.configuration()->userdata->title(), QStringLiteral("From the batch"));
}

void TestApplication::batchLooksAtThePicturesWhenItWrites_data()
{
    QTest::addColumn<QStringList>("gone"); // pictures moved away while the viewing parameters are asked
    QTest::newRow("every picture") << QStringList{"late0.png", "late1.png"};
    QTest::newRow("one of two") << QStringList{"late1.png"};
}

// Pictures that go while the batch export asks its questions, after it found them all, are missed
// when it writes: the export is refused with the batch's answer for a refused output, naming what
// is missing, and the movie an earlier run wrote stays as it was instead of taking empty frames.
void TestApplication::batchLooksAtThePicturesWhenItWrites()
{
    QFETCH(QStringList, gone);
    TwObjectProject project;
    QCOMPARE(project.setXml(QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>2</columns>"
                                           "</input><output><qtvr><filename>late.mov</filename><html><enabled>0"
                                           "</enabled></html></qtvr></output></object></rotavueconfig>")),
             0);
    for (int i = 0; i < 2; ++i) {
        QImage picture(16, 12, QImage::Format_RGB32);
        // Each picture has its own colour, (0, 160, 90) and (40, 160, 90), so the two frames
        // differ.
        picture.fill(QColor(40 * i, 160, 90));
        const QString name = m_dir.filePath(QStringLiteral("late%1.png").arg(i));
        QVERIFY(picture.save(name));
        project.imageAt(i)->setFileName(name);
    }
    const QString file = m_dir.filePath(QStringLiteral("late.rtvr"));
    QCOMPARE(project.save(file, nullptr), 0);
    struct Errors : TwProgress {
        void error(const QString& text) override { messages << text; }
        QStringList messages;
    } first;
    // A run without questions while both pictures exist. It shows that the project exports without
    // errors and leaves the movie that the refused run must not change.
    QCOMPARE(batchExport(file, &first, QString(), 0, nullptr), int(BatchExport::Done));
    QCOMPARE(first.messages, QStringList());
    QFile movie(m_dir.filePath(QStringLiteral("late.mov")));
    QVERIFY(movie.open(QIODevice::ReadOnly));
    const QByteArray written = movie.readAll();
    movie.close();
    QVERIFY(!written.isEmpty());

    BatchDialogs dialogs;
    // Stands in for the dialog: it removes the pictures in the middle of the export and answers
    // true, as OK would, so the run goes on to writing.
    dialogs.viewingParameters = [&](TwObjectProject*, const QString&) {
        for (const QString& name : qAsConst(gone))
            QFile::remove(m_dir.filePath(name));
        return true;
    };
    BatchExport::setDialogs(dialogs);
    Errors progress;
    const int answered = batchExport(file, &progress, QString(), BatchFlags::AskViewingParameters, nullptr);
    // Reset before the comparisons, which return on failure; the handler refers to locals of this
    // function.
    BatchExport::setDialogs(BatchDialogs());
    QCOMPARE(answered, int(BatchExport::OutputFailed));
    // In the language an earlier test installed.
    const QString named = QDir::toNativeSeparators(file);
    // translate fills %n with the number of missing pictures and picks the plural form by it; arg
    // then fills %1 with the two cells and %2 with the project's path. The second row, in its
    // source wording, gives 1 of the 2 cells.
    const QString message = QCoreApplication::translate("TwOutputExport",
                                                        "%n of the %1 cells of the project '%2' have no picture.",
                                                        nullptr, gone.size())
                                 .arg(2)
                                 .arg(named);
    QCOMPARE(progress.messages, QStringList{message});
    QVERIFY(movie.open(QIODevice::ReadOnly));
    QVERIFY(movie.readAll() == written);
    for (const QString& name : qAsConst(gone))
        QVERIFY(!QFileInfo::exists(m_dir.filePath(name)));
}

void TestApplication::webServerWindowGoesWithTheLastWindow_data()
{
    QTest::addColumn<bool>("firstClosesFirst");
    QTest::newRow("the first window closes first") << true;
    QTest::newRow("the second window closes first") << false;
}

// The web-server window stays while any project window is open, whichever closes first.
void TestApplication::webServerWindowGoesWithTheLastWindow()
{
    QFETCH(bool, firstClosesFirst);
    // QPointer turns null when its window is destroyed, which is how the test sees that a closed
    // window is really gone.
    QPointer<ObjectMainWindow> first = new ObjectMainWindow(nullptr);
    app()->setMainWindow(first);
    // Without this, newObjectWindow would return first and there would be no second window.
    first->freshProject = false;
    first->show();
    QPointer<ObjectMainWindow> second = app()->newObjectWindow(QString(), true);
    QVERIFY(second && second != first);
    QCOMPARE(app()->windows(), (QList<QObject*>{first.data(), second.data()}));
    second->openWebserver();
    QVERIFY(webServerDialog && webServerDialog->isVisible());
    // Both windows share the one server window.
    TwWebServerDialog* server = webServerDialog;
    first->openWebserver();
    QCOMPARE(webServerDialog, server);

    QPointer<ObjectMainWindow> leaving = firstClosesFirst ? first : second;
    QPointer<ObjectMainWindow> staying = firstClosesFirst ? second : first;
    // close only tells that the window agreed to close; its deletion follows from the event loop,
    // so the next check waits for it.
    QVERIFY(leaving->close());
    QTRY_VERIFY(!leaving);
    QVERIFY(webServerDialog->isVisible());
    QVERIFY(staying->close());
    QTRY_VERIFY(!staying);
    // The dialog is read after both windows are gone, so it is expected to be hidden but still to
    // exist.
    QTRY_VERIFY(!webServerDialog->isVisible());
}

// Written out instead of using QTEST_MAIN, because the tests need a RotavueApplication as qApp. It
// is created before the test object and so outlives it.
int main(int argc, char** argv)
{
    RotavueApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
