// The project window: its file commands checked through the files written, the settings file and
// the boxes answered through the prompt seam; the recent files and templates; the side panels'
// texts and thumbnail; the first-start seeding, the update-check schedule (with a local feed), the
// memory and preview-size settings; the menus and the tool bar; the web-server window's preview
// road for a package it refuses.
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/core/TwProductInfo.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/ZipArchive.h"
#include "spindora/core/update/TwAutoUpdater.h"
#include "spindora/core/widgets/TwFileLabel.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/core/widgets/TwWindowFit.h"
#include "spindora/image/TwTileCache.h"
#include "spindora/output/webserver/widgets/TwWebServerDialog.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "TopLevelWindows.h"

#include <QAction>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include <memory>

static void initResources()
{
    Q_INIT_RESOURCE(core);
    Q_INIT_RESOURCE(ui_images);
    Q_INIT_RESOURCE(skineditor);
    Q_INIT_RESOURCE(projectwindow_fixture);
}

namespace {

// Records the URLs handed to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// A project file with columns x states of grid and the given title; the first cell shows picture
// when it is not empty.
QString writeProject(const QString& path, int columns, int states, const QString& title,
                     const QString& picture = QString())
{
    TwObjectProject project;
    const QString image = picture.isEmpty() ? QString()
                                            : QStringLiteral("<images><image><orderid>0,0,0,0</orderid><filename>%1"
                                                             "</filename></image></images>")
                                                  .arg(picture);
    if (project.setXml(QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns>"
                                      "<states>%2</states>%3</input><userdata><title>%4</title></userdata>"
                                      "<control><startstate>0</startstate></control><output/><basepath>.</basepath>"
                                      "</object></rotavueconfig>")
                           .arg(columns)
                           .arg(states)
                           .arg(image, title.toHtmlEscaped()))
        != 0)
        return QString();
    return project.save(path, nullptr) == 0 ? path : QString();
}

QString userTitle(ObjectMainWindow& window)
{
    return window.project()->configuration()->userdata->title();
}

QStringList actionTexts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* action : actions)
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// A one-shot HTTP server that answers every request with an empty feed and counts the requests.
class FeedServer : public QTcpServer {
public:
    int requests = 0;
    FeedServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    ++requests;
                    const QByteArray body = "<?xml version=\"1.0\"?><rss><channel></channel></rss>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nConnection: close\r\n"
                                  "Content-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(serverPort()); }
};

} // namespace

class TestProjectWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saveAs_data();
    void saveAs();
    void recentFiles();
    void vanishedRecentFilesAreDropped();
    void unsavedChanges_data();
    void unsavedChanges();
    void templateNames_data();
    void templateNames();
    void templateReplaceAndNew();
    void defaultProject();
    void openBySuffix_data();
    void openBySuffix();
    void closeAsksFirst_data();
    void closeAsksFirst();

    void panels_data();
    void panels();
    void thumbnailOfTheStartView();

    void seeding_data();
    void seeding();
    void versionSchedule_data();
    void versionSchedule();
    void automaticCheckRunsOncePerRun();
    void memoryBudget_data();
    void memoryBudget();
    void memorySettingReachesTheCache();
    void previewSize_data();
    void previewSize();

    void geometry_data();
    void geometry();
    void menusAndToolBar();
    void hiddenToolBarKeepsTheShortcuts();
    void packagePreview_data();
    void packagePreview();

private:
    // Answers prompts: by m_answer when set, else cancels; every request is recorded.
    std::function<TwPrompt::Answer(const TwPrompt::Request&)> m_answer;
    QList<TwPrompt::Request> m_asked;
    std::unique_ptr<TwPromptHandlerScope> m_prompts;
    std::unique_ptr<QTemporaryDir> m_dir;
    UrlCatcher m_urls;

    QString path(const QString& name) const { return m_dir->filePath(name); }
    int asked(TwPrompt::Kind kind) const
    {
        int count = 0;
        for (const TwPrompt::Request& request : m_asked)
            count += request.kind == kind;
        return count;
    }
};

void TestProjectWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    initResources();
    initProjectEnumTables();
    m_prompts = std::make_unique<TwPromptHandlerScope>([this](const TwPrompt::Request& request) {
        m_asked.append(request);
        return m_answer ? m_answer(request) : TwPrompt::Answer::cancelled();
    });
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
}

void TestProjectWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QSettings().clear();
    QSettings().setValue(QStringLiteral("general/template/dir"), path(QStringLiteral("templates")));
    QDir().mkpath(path(QStringLiteral("templates")));
    QFile::remove(defaultProjectFilePath());
    m_asked.clear();
    m_answer = nullptr;
    m_urls.urls.clear();
}

void TestProjectWindow::cleanup()
{
    if (QTest::currentTestFailed())
        m_dir->setAutoRemove(false);
    deleteTopLevelWindows<ObjectMainWindow>();
    QFile::remove(defaultProjectFilePath());
}

void TestProjectWindow::saveAs_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("result");
    QTest::newRow("plain name gets the suffix") << "demo" << "demo.rtvr" << 0;
    QTest::newRow("another suffix is kept") << "demo.xml" << "demo.xml" << 0;
    QTest::newRow("cancelled") << "" << "" << 1;
    QTest::newRow("missing folder fails") << "missing/sub/demo" << "" << -1;
}

void TestProjectWindow::saveAs()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(int, result);
    ObjectMainWindow window;
    window.project()->configuration()->userdata->setTitle(QStringLiteral("Changed"));
    QVERIFY(window.isModified());
    const QString answer = typed.isEmpty() ? QString() : path(typed);
    m_answer = [&](const TwPrompt::Request& request) {
        return request.kind == TwPrompt::Kind::SaveFile && !answer.isEmpty() ? TwPrompt::Answer::withFiles({answer})
                                                                            : TwPrompt::Answer::cancelled();
    };
    QCOMPARE(window.saveAsFile(), result);
    QCOMPARE(asked(TwPrompt::Kind::SaveFile), 1);
    // A project never saved proposes the documents folder and the translated "new_project".
    QCOMPARE(m_asked.first().folder,
             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/new_project.rtvr"));
    const QStringList recent = QSettings().value(QStringLiteral("general/recentfiles")).toStringList();
    if (result == 0) {
        const QString file = path(written);
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(window.project()->projectFile(), file);
        QCOMPARE(recent, QStringList{file});
        QVERIFY(!window.isModified());
        QCOMPARE(window.windowTitle(), written + QStringLiteral("[*] - VANTOR Spindora"));
        TwObjectProject reread;
        QCOMPARE(reread.load(file, nullptr), 0);
        QCOMPARE(reread.configuration()->userdata->title(), QStringLiteral("Changed"));
    } else {
        // Nothing written, nothing remembered, the changes still to be saved.
        QCOMPARE(QDir(path(QString())).entryList(QDir::Files), QStringList());
        QVERIFY(recent.isEmpty());
        QVERIFY(window.isModified());
        QVERIFY(window.project()->projectFile().isEmpty());
        QCOMPARE(window.windowTitle(), productNameAndVersion());
        QCOMPARE(asked(TwPrompt::Kind::Warning), result == 1 ? 0 : 1);
    }
}

void TestProjectWindow::recentFiles()
{
    QStringList files;
    for (int i = 0; i < 11; ++i)
        files << writeProject(path(QStringLiteral("p%1.rtvr").arg(i)), 1, 1, QString());
    ObjectMainWindow window;
    for (const QString& file : qAsConst(files))
        QCOMPARE(window.loadFile(file, false), 0);
    QStringList expected;
    for (int i = 10; i >= 1; --i)
        expected << files.at(i);
    QCOMPARE(window.recentFiles(), expected);
    QCOMPARE(QSettings().value(QStringLiteral("general/recentfiles")).toStringList(), expected);
    // The menu: one entry per file, then a separator and "Clear Menu".
    QList<QAction*> entries = window.recentFilesMenu->actions();
    QCOMPARE(entries.size(), 12);
    QCOMPARE(entries.first()->text(), QStringLiteral("p10.rtvr"));
    QCOMPARE(entries.first()->statusTip(), QDir::toNativeSeparators(files.at(10)));

    // The oldest one opened again from the menu moves to the front; nothing else goes.
    entries.at(9)->trigger();
    QCOMPARE(window.project()->projectFile(), files.at(1));
    expected.move(9, 0);
    QCOMPARE(window.recentFiles(), expected);

    // A resource is never remembered.
    QCOMPARE(window.loadFile(QStringLiteral(":/resources/new_project.rtvr"), false), 0);
    QCOMPARE(window.recentFiles(), expected);

    window.recentFilesMenu->actions().last()->trigger();
    QVERIFY(window.recentFiles().isEmpty());
    QVERIFY(!window.recentFilesMenu->isEnabled());
    QVERIFY(window.recentFilesMenu->actions().isEmpty());
    QVERIFY(QSettings().value(QStringLiteral("general/recentfiles")).toStringList().isEmpty());
}

void TestProjectWindow::vanishedRecentFilesAreDropped()
{
    const QString a = writeProject(path(QStringLiteral("a.rtvr")), 1, 1, QString());
    const QString c = writeProject(path(QStringLiteral("c.rtvr")), 1, 1, QString());
    const QStringList stored{path(QStringLiteral("gone1.rtvr")), a, path(QStringLiteral("gone2.rtvr")), c};
    QSettings().setValue(QStringLiteral("general/recentfiles"), stored);
    ObjectMainWindow window;
    QCOMPARE(window.recentFiles(), (QStringList{a, c}));
    // The setting waits for the next change of the list.
    QCOMPARE(QSettings().value(QStringLiteral("general/recentfiles")).toStringList(), stored);
}

void TestProjectWindow::unsavedChanges_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("new, cancelled") << "new" << int(QMessageBox::Cancel) << false;
    QTest::newRow("new, box closed") << "new" << int(QMessageBox::NoButton) << false;
    QTest::newRow("new, discarded") << "new" << int(QMessageBox::Discard) << true;
    QTest::newRow("new, save fails") << "new" << int(QMessageBox::Save) << false;
    QTest::newRow("open, cancelled") << "open" << int(QMessageBox::Cancel) << false;
    QTest::newRow("recent file, cancelled") << "recent" << int(QMessageBox::Cancel) << false;
    QTest::newRow("recent file, discarded") << "recent" << int(QMessageBox::Discard) << true;
    QTest::newRow("template, cancelled") << "template" << int(QMessageBox::Cancel) << false;
    QTest::newRow("template, discarded") << "template" << int(QMessageBox::Discard) << true;
}

void TestProjectWindow::unsavedChanges()
{
    QFETCH(QString, command);
    QFETCH(int, answer);
    QFETCH(bool, goesOn);
    const QString other = writeProject(path(QStringLiteral("other.rtvr")), 3, 1, QStringLiteral("Other"));
    writeProject(path(QStringLiteral("templates/tpl.rtvr")), 2, 1, QStringLiteral("Template"));
    const QString mine = writeProject(path(QStringLiteral("mine.rtvr")), 1, 1, QStringLiteral("Mine"));
    ObjectMainWindow window;
    window.addRecentFile(other);
    window.updateTemplateMenu();
    QCOMPARE(window.loadFile(mine, false), 0);
    QVERIFY(!window.freshProject);
    window.project()->configuration()->userdata->setTitle(QStringLiteral("Edited"));
    if (answer == QMessageBox::Save) {
        // Saving cannot work: the project's folder is gone.
        window.project()->setProjectFile(path(QStringLiteral("gone/mine.rtvr")));
    }
    m_answer = [&](const TwPrompt::Request& request) {
        if (request.kind == TwPrompt::Kind::Question) {
            [&] { QCOMPARE(request.title, QStringLiteral("Unsaved changes")); }();
            return TwPrompt::Answer::withButton(QMessageBox::StandardButton(answer));
        }
        return TwPrompt::Answer::cancelled();
    };
    if (command == QLatin1String("new"))
        QCOMPARE(window.newProject(), goesOn);
    else if (command == QLatin1String("open"))
        window.openProject();
    else if (command == QLatin1String("recent"))
        window.recentFilesMenu->actions().at(1)->trigger(); // "mine" came after "other"
    else
        window.templateMenu->actions().first()->trigger();
    QCOMPARE(asked(TwPrompt::Kind::Question), 1);
    // Open asks for the file only after the question allowed it.
    if (command == QLatin1String("open"))
        QCOMPARE(asked(TwPrompt::Kind::OpenFile), 0);
    if (!goesOn) {
        QCOMPARE(userTitle(window), QStringLiteral("Edited"));
        QVERIFY(window.isModified());
        QVERIFY(!window.freshProject);
        return;
    }
    QVERIFY(!window.isModified());
    if (command == QLatin1String("new")) {
        QVERIFY(window.freshProject);
        QVERIFY(window.project()->projectFile().isEmpty());
    } else if (command == QLatin1String("recent")) {
        QCOMPARE(userTitle(window), QStringLiteral("Other"));
        QCOMPARE(window.project()->projectFile(), other);
    } else {
        // A template loads as a new project, without a file name.
        QCOMPARE(userTitle(window), QStringLiteral("Template"));
        QVERIFY(window.project()->projectFile().isEmpty());
        QVERIFY(window.freshProject);
    }
    // The untouched file is still what it was.
    TwObjectProject reread;
    QCOMPARE(reread.load(mine, nullptr), 0);
    QCOMPARE(reread.configuration()->userdata->title(), QStringLiteral("Mine"));
}

void TestProjectWindow::templateNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("written");
    QTest::newRow("plain") << "Studio setup" << true;
    QTest::newRow("hidden file") << ".hidden" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "../escape" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("dots inside") << "a..b" << false;
    QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
    QTest::newRow("empty ends the command") << "" << false;
}

void TestProjectWindow::templateNames()
{
    QFETCH(QString, name);
    QFETCH(bool, written);
    ObjectMainWindow window;
    m_answer = [&](const TwPrompt::Request& request) {
        return request.kind == TwPrompt::Kind::Text ? TwPrompt::Answer::withText(name) : TwPrompt::Answer::cancelled();
    };
    window.saveAsTemplate();
    const QStringList files = QDir(path(QStringLiteral("templates"))).entryList(QDir::Files | QDir::Hidden);
    const QStringList everything = QDir(path(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (written) {
        QCOMPARE(files, QStringList{name + QStringLiteral(".rtvr")});
        QCOMPARE(actionTexts(window.templateMenu->actions()), QStringList{name});
        QVERIFY(window.templateMenu->isEnabled());
    } else {
        QVERIFY(files.isEmpty());
        QCOMPARE(everything, QStringList{QStringLiteral("templates")});
        QVERIFY(!window.templateMenu->isEnabled());
        // A refused name says why; an empty one ends the command silently.
        QCOMPARE(asked(TwPrompt::Kind::Warning), name.isEmpty() ? 0 : 1);
    }
}

void TestProjectWindow::templateReplaceAndNew()
{
    const QString target = path(QStringLiteral("templates/Studio.rtvr"));
    writeProject(target, 2, 1, QStringLiteral("Old"));
    ObjectMainWindow window;
    QCOMPARE(actionTexts(window.templateMenu->actions()), QStringList{QStringLiteral("Studio")});
    window.project()->configuration()->userdata->setTitle(QStringLiteral("New"));
    QMessageBox::StandardButton replace = QMessageBox::Cancel;
    m_answer = [&](const TwPrompt::Request& request) {
        if (request.kind == TwPrompt::Kind::Text)
            return TwPrompt::Answer::withText(QStringLiteral("Studio"));
        if (request.kind == TwPrompt::Kind::Question) {
            [&] {
                QCOMPARE(request.text, QStringLiteral("'Studio' already exists. Do you want to replace it?"));
                QCOMPARE(request.defaultButton, QMessageBox::Cancel);
            }();
            return TwPrompt::Answer::withButton(replace);
        }
        return TwPrompt::Answer::withButton(QMessageBox::Discard);
    };
    window.saveAsTemplate();
    TwObjectProject reread;
    QCOMPARE(reread.load(target, nullptr), 0);
    QCOMPARE(reread.configuration()->userdata->title(), QStringLiteral("Old"));
    replace = QMessageBox::Yes;
    window.saveAsTemplate();
    QCOMPARE(reread.load(target, nullptr), 0);
    QCOMPARE(reread.configuration()->userdata->title(), QStringLiteral("New"));
    // The window's own project is neither renamed nor counted as saved.
    QVERIFY(window.project()->projectFile().isEmpty());
    QVERIFY(window.isModified());

    // A template that does not load leaves the window as it was, not as a new project.
    const QString mine = writeProject(path(QStringLiteral("mine.rtvr")), 1, 1, QStringLiteral("Mine"));
    QCOMPARE(window.loadFile(mine, false), 0);
    QFile broken(target);
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("<rotavueconfig><object>");
    broken.close();
    m_asked.clear();
    window.templateMenu->actions().first()->trigger();
    QCOMPARE(asked(TwPrompt::Kind::Warning), 1);
    QVERIFY(!window.freshProject);
    QCOMPARE(window.project()->projectFile(), mine);
}

void TestProjectWindow::defaultProject()
{
    {
        ObjectMainWindow window;
        window.project()->configuration()->userdata->setTitle(QStringLiteral("My default"));
        window.saveAsDefault();
        QVERIFY(QFileInfo::exists(defaultProjectFilePath()));
        QVERIFY(window.isModified());
        m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Discard); };
    }
    ObjectMainWindow window;
    QCOMPARE(userTitle(window), QStringLiteral("My default"));
    QVERIFY(!window.isModified());
    QVERIFY(window.project()->projectFile().isEmpty());

    m_answer = [](const TwPrompt::Request& request) {
        return TwPrompt::Answer::withButton(request.title == QLatin1String("Reset Default Settings") ? QMessageBox::No
                                                                                                     : QMessageBox::Discard);
    };
    window.deleteDefault();
    QVERIFY(QFileInfo::exists(defaultProjectFilePath()));
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };
    window.deleteDefault();
    QVERIFY(!QFileInfo::exists(defaultProjectFilePath()));
    QVERIFY(window.newProject());
    QCOMPARE(userTitle(window), QString());
    QCOMPARE(window.project()->columns(), 12);
}

void TestProjectWindow::openBySuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("warnings");
    QTest::newRow("suffix in capitals") << "shot.RTVR" << QByteArray() << true << 0;
    QTest::newRow("picture ignored") << "shot.jpg" << QByteArray("\xff\xd8\xff") << false << 0;
    QTest::newRow("movie ignored") << "shot.mov" << QByteArray("moov") << false << 0;
    QTest::newRow("unknown suffix ignored") << "shot.txt" << QByteArray("x") << false << 0;
    QTest::newRow("broken project") << "broken.rtvr" << QByteArray("<rotavueconfig><obj") << false << 1;
    QTest::newRow("missing project") << "missing.rtvr" << QByteArray() << false << 1;
}

void TestProjectWindow::openBySuffix()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    QFETCH(int, warnings);
    const QString file = path(name);
    if (loaded) {
        QVERIFY(!writeProject(file, 4, 1, QStringLiteral("Loaded")).isEmpty());
    } else if (!content.isEmpty()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    ObjectMainWindow window;
    const QString before = window.project()->toXml();
    window.openFileBySuffix(QDir::toNativeSeparators(file), false);
    QCOMPARE(asked(TwPrompt::Kind::Warning), warnings);
    QCOMPARE(window.freshProject, !loaded);
    if (loaded) {
        QCOMPARE(window.project()->projectFile(), file);
        QCOMPARE(userTitle(window), QStringLiteral("Loaded"));
        QCOMPARE(window.recentFiles(), QStringList{file});
        return;
    }
    // Nothing changes, and a failed load says why, naming the file.
    QCOMPARE(window.project()->toXml(), before);
    QVERIFY(window.project()->projectFile().isEmpty());
    QVERIFY(window.recentFiles().isEmpty());
    if (warnings)
        QVERIFY(m_asked.last().text.contains(QDir::toNativeSeparators(file)));
}

void TestProjectWindow::closeAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::newRow("cancel keeps the window") << int(QMessageBox::Cancel) << false;
    QTest::newRow("discard closes it") << int(QMessageBox::Discard) << true;
}

void TestProjectWindow::closeAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QPointer<ObjectMainWindow> window = new ObjectMainWindow;
    window->show();
    window->project()->configuration()->userdata->setTitle(QStringLiteral("Edited"));
    m_answer = [&](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::StandardButton(answer)); };
    QCOMPARE(window->close(), closed);
    QCOMPARE(asked(TwPrompt::Kind::Question), 1);
    QCOMPARE(QSettings().contains(QStringLiteral("mainwindow/size")), closed);
    if (closed)
        QTRY_VERIFY(!window);
    else
        QVERIFY(window->isVisible());
}

void TestProjectWindow::panels_data()
{
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("saved");
    QTest::newRow("new project, short title") << 1 << "Teapot" << false;
    QTest::newRow("saved project, three states, long title")
        << 3 << "A very long title of the project that goes on" << true;
}

void TestProjectWindow::panels()
{
    QFETCH(int, states);
    QFETCH(QString, title);
    QFETCH(bool, saved);
    ObjectMainWindow window;
    const QString file = writeProject(path(QStringLiteral("turntable.rtvr")), 5, states, title);
    if (saved)
        QCOMPARE(window.loadFile(file, false), 0);
    else
        QCOMPARE(window.loadFile(file, true), 0);
    window.project()->configuration()->control->setStartColumn(3);

    window.updateLabels();
    if (saved) {
        QCOMPARE(window.windowTitle(), QStringLiteral("turntable.rtvr[*] - VANTOR Spindora"));
        QCOMPARE(window.windowFilePath(), file);
        QVERIFY(window.isWindowModified());
        QVERIFY(window.fileLabel->text().contains(QStringLiteral(">turntable.rtvr<")));
        QVERIFY(window.fileLabel->toolTip().contains(QDir::toNativeSeparators(file)));
        QCOMPARE(window.fileLabel->fileName, file);
    } else {
        QCOMPARE(window.windowTitle(), QStringLiteral("VANTOR Spindora 1.3.0"));
        QVERIFY(window.fileLabel->text().contains(QStringLiteral(">-<")));
        QVERIFY(window.fileLabel->fileName.isEmpty());
    }
    QVERIFY(window.fileLabel->toolTip().contains(QStringLiteral("Image Size")));
    QVERIFY(window.fileLabel->toolTip().contains(QStringLiteral("5 Columns, 1 Rows")));
    QCOMPARE(window.previewLabel->toolTip(), window.fileLabel->toolTip());

    const QString vp = window.viewingParameterLabel->text();
    QVERIFY(vp.contains(QStringLiteral("Start Column:&nbsp;&nbsp;</td><td align='right'>3<")));
    QCOMPARE(vp.contains(QStringLiteral("Start State")), states > 1);

    // Shortened to 30 characters in the panel, whole in its tool tip.
    const QString shown = window.userDataLabel->text();
    QCOMPARE(shown.contains(title), title.size() <= 30);
    if (title.size() > 30)
        QVERIFY(shown.contains(QStringLiteral("A very long title of the...")));
    QVERIFY(window.userDataLabel->toolTip().contains(title));
    QCOMPARE(window.hotspotLabel->text(), QStringLiteral("0 Hotspots defined"));
    // No picture in the first cell and no output: nothing to convert, no hotspots, nothing to create.
    QVERIFY(!window.hotspotButton->isEnabled());
    QVERIFY(!window.convertButton->isEnabled());
    QVERIFY(!window.createAllButton->isEnabled());
    QVERIFY(window.captureInputButton->isEnabled());
    QVERIFY(window.processImagesButton->isEnabled());
    QVERIFY(window.previewLabel->pixmap(Qt::ReturnByValue).isNull());

    // Right to left, the value comes first.
    window.setLayoutDirection(Qt::RightToLeft);
    window.updateLabels();
    QVERIFY(window.viewingParameterLabel->text().startsWith(QStringLiteral("<table><tr><td align='right'>3</td>")));
}

void TestProjectWindow::thumbnailOfTheStartView()
{
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    QVERIFY(picture.save(path(QStringLiteral("shot.jpg")), "JPEG", 95));
    const QString file =
        writeProject(path(QStringLiteral("pic.rtvr")), 2, 1, QString(), path(QStringLiteral("shot.jpg")));
    ObjectMainWindow window;
    QCOMPARE(window.loadFile(file, false), 0);
    const QImage shown = window.previewLabel->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), QSize(100, 50));
    const QColor centre = shown.pixelColor(50, 25);
    QVERIFY2(qAbs(centre.red() - 200) <= 8 && qAbs(centre.green() - 30) <= 8 && qAbs(centre.blue() - 40) <= 8,
             qPrintable(centre.name()));
    QVERIFY(window.hotspotButton->isEnabled());
    QVERIFY(window.convertButton->isEnabled());
    QVERIFY(window.fileLabel->toolTip().contains(QStringLiteral("400 x 200")));
}

void TestProjectWindow::seeding_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("folderHolds");
    QTest::addColumn<bool>("copied");
    QTest::newRow("this build, skins there") << "10618" << "file" << false;
    QTest::newRow("this build, skin folder empty") << "10618" << "" << true;
    QTest::newRow("this build, only a sub-folder") << "10618" << "folder" << true;
    QTest::newRow("this build, folder missing") << "10618" << "missing" << true;
    QTest::newRow("older build") << "10500" << "file" << true;
    QTest::newRow("first start") << "" << "file" << true;
}

void TestProjectWindow::seeding()
{
    QFETCH(QString, installed);
    QFETCH(QString, folderHolds);
    QFETCH(bool, copied);
    const QString skins = path(QStringLiteral("skins"));
    if (folderHolds != QLatin1String("missing"))
        QVERIFY(QDir().mkpath(skins));
    if (folderHolds == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(skins + QStringLiteral("/sub")));
    if (folderHolds == QLatin1String("file")) {
        QFile other(skins + QStringLiteral("/mine.twsk"));
        QVERIFY(other.open(QIODevice::WriteOnly));
    }
    QSettings().setValue(QStringLiteral("general/skin/dir"), skins);
    // A turntable folder the user filled: only a new build brings the shipped scripts.
    QSettings().setValue(QStringLiteral("general/turntable/dir"), path(QStringLiteral("turntables")));
    QVERIFY(QDir().mkpath(path(QStringLiteral("turntables"))));
    QFile script(path(QStringLiteral("turntables/mine.qs")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.close();
    if (!installed.isEmpty())
        QSettings().setValue(QStringLiteral("install/version"), installed);
    delete new ObjectMainWindow;
    QCOMPARE(QFileInfo::exists(skins + QStringLiteral("/fixture.twsk")), copied);
    QCOMPARE(QSettings().value(QStringLiteral("install/version")).toString(), QStringLiteral("10618"));
    // The turntable scripts come with a new build.
    QCOMPARE(QFileInfo::exists(path(QStringLiteral("turntables/vantor.qs"))), installed != QLatin1String("10618"));
}

void TestProjectWindow::versionSchedule_data()
{
    QTest::addColumn<bool>("beta");
    QTest::addColumn<QVariant>("lastCheck");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("due");
    const qint64 now = 1700000000;
    const qint64 day = 86400;
    QTest::newRow("never checked") << false << QVariant() << true << true;
    QTest::newRow("six days ago") << false << QVariant(now - 6 * day) << true << false;
    QTest::newRow("eight days ago") << false << QVariant(now - 8 * day) << true << true;
    QTest::newRow("beta, two days ago") << true << QVariant(now - 2 * day) << true << true;
    QTest::newRow("beta, twelve hours ago") << true << QVariant(now - day / 2) << true << false;
    QTest::newRow("in the future") << false << QVariant(now + day) << true << false;
    QTest::newRow("beyond 32 bits counts as never") << false << QVariant(Q_INT64_C(0x100000000) + now) << true << true;
    QTest::newRow("not a number counts as never") << false << QVariant(QStringLiteral("soon")) << true << true;
    QTest::newRow("checks off") << false << QVariant(now - 8 * day) << false << false;
}

void TestProjectWindow::versionSchedule()
{
    QFETCH(bool, beta);
    QFETCH(QVariant, lastCheck);
    QFETCH(bool, enabled);
    QFETCH(bool, due);
    const qint64 now = 1700000000;
    QSettings settings;
    settings.setValue(QStringLiteral("versioncheck/enabledbeta"), beta);
    settings.setValue(QStringLiteral("versioncheck/enabled"), enabled);
    if (lastCheck.isValid())
        settings.setValue(QStringLiteral("versioncheck/lastcheck"), lastCheck);
    QCOMPARE(ObjectMainWindow::scheduleVersionCheck(settings, now), due);
    if (due)
        QCOMPARE(settings.value(QStringLiteral("versioncheck/lastcheck")).toLongLong(), now);
    else
        QCOMPARE(settings.value(QStringLiteral("versioncheck/lastcheck")).toString(), lastCheck.toString());
}

void TestProjectWindow::automaticCheckRunsOncePerRun()
{
    FeedServer feed;
    QVERIFY(feed.isListening());
    QSettings().setValue(QStringLiteral("versioncheck/url"), feed.url());
    ObjectMainWindow::setAutomaticUpdateChecks(true);
    auto first = std::make_unique<ObjectMainWindow>();
    auto second = std::make_unique<ObjectMainWindow>();
    QVERIFY(QSettings().value(QStringLiteral("versioncheck/lastcheck")).toLongLong() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(feed.requests, 1, 10000);
    QVERIFY(!ObjectMainWindow::versionCheckDue());
    // An automatic check that finds nothing says nothing.
    QTest::qWait(50);
    QCOMPARE(feed.requests, 1);
    QVERIFY(m_asked.isEmpty());
    ObjectMainWindow::setAutomaticUpdateChecks(false);

    // Asked for, the same feed address serves the beta channel too.
    QSettings().setValue(QStringLiteral("versioncheck/enabledbeta"), true);
    TwAutoUpdater* updater = first->versionCheck(false);
    QCOMPARE(updater->feedUrl(), QUrl(feed.url()));
    QVERIFY(updater->interactive);
    updater->setAutoDelete(false);
    QSignalSpy finished(updater, &TwAutoUpdater::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toInt(), int(TwAutoUpdater::NoUpdate));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(widget))
            widget->deleteLater();
    }
    delete updater;
}

void TestProjectWindow::memoryBudget_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("autoHint");
    QTest::addColumn<int>("tiles");
    QTest::newRow("automatic on 8 GB") << 300 << 4000 << 4000;
    QTest::newRow("automatic rounds to whole MB") << 300 << 401 << 400;
    QTest::newRow("301 MB is taken as it is") << 301 << 4000 << 1204;
    QTest::newRow("100 MB") << 100 << 4000 << 400;
    QTest::newRow("zero") << 0 << 4000 << 100;
    QTest::newRow("negative") << -40 << 4000 << 100;
    QTest::newRow("more than the machine has") << 1000000000 << 4000 << 8192 * 4;
}

void TestProjectWindow::memoryBudget()
{
    QFETCH(int, setting);
    QFETCH(int, autoHint);
    QFETCH(int, tiles);
    QCOMPARE(ObjectMainWindow::memoryBudgetTiles(setting, autoHint, 8192), tiles);
}

void TestProjectWindow::memorySettingReachesTheCache()
{
    QSettings().setValue(QStringLiteral("general/memory"), 100);
    delete new ObjectMainWindow;
    QCOMPARE(TwTileCache::instance().memoryHint(), 400);
    QSettings().setValue(QStringLiteral("general/memory"), 300);
    delete new ObjectMainWindow;
    QCOMPARE(TwTileCache::instance().memoryHint(), TwTileCache::defaultMemoryHint() / 4 * 4);
}

void TestProjectWindow::previewSize_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("size");
    QTest::newRow("missing") << QVariant() << 256;
    QTest::newRow("in range") << QVariant(128) << 128;
    QTest::newRow("zero") << QVariant(0) << 32;
    QTest::newRow("huge") << QVariant(100000) << 1024;
    QTest::newRow("not a number") << QVariant(QStringLiteral("big")) << 256;
}

void TestProjectWindow::previewSize()
{
    QFETCH(QVariant, stored);
    QFETCH(int, size);
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("general/previewsize"), stored);
    QCOMPARE(ObjectMainWindow::previewSizeSetting(QSettings()), size);
    ObjectMainWindow window;
    QCOMPARE(window.project()->thumbnailSize(), size);
}

void TestProjectWindow::geometry_data()
{
    // On a screen of 1280 x 800 (the offscreen one, 800 x 600, is lower than the panels).
    QTest::addColumn<QVariant>("pos");
    QTest::addColumn<QVariant>("size");
    QTest::addColumn<QSize>("expectedSize"); // empty: the size the panels ask for
    QTest::addColumn<QPoint>("expectedPos"); // (-1, -1): the stored one
    const QPoint stored(-1, -1);
    QTest::newRow("first start: the size the panels ask for") << QVariant() << QVariant() << QSize() << stored;
    QTest::newRow("stored") << QVariant(QPoint(40, 30)) << QVariant(QSize(1000, 700)) << QSize(1000, 700) << stored;
    QTest::newRow("on a screen that is gone") << QVariant(QPoint(20000, -9000)) << QVariant(QSize(1000, 700))
                                              << QSize(1000, 700) << QPoint(0, 0);
    // Moved so that its frame (offscreen, TwWindowFit's room for the largest common one: 12
    // pixels across and 44 down) ends at the screen's lower right corner.
    QTest::newRow("fits only elsewhere on the screen: moved onto it")
        << QVariant(QPoint(600, 300)) << QVariant(QSize(1000, 700)) << QSize(1000, 700)
        << QPoint(1280 - 1000 - 12, 800 - 700 - 44);
    QTest::newRow("larger than the screen: the size the panels ask for")
        << QVariant(QPoint(0, 0)) << QVariant(QSize(90000, 90000)) << QSize() << stored;
    QTest::newRow("not a size") << QVariant(QPoint(0, 0)) << QVariant(QStringLiteral("big")) << QSize() << stored;
}

void TestProjectWindow::geometry()
{
    QFETCH(QVariant, pos);
    QFETCH(QVariant, size);
    QFETCH(QSize, expectedSize);
    QFETCH(QPoint, expectedPos);
    if (pos.isValid())
        QSettings().setValue(QStringLiteral("mainwindow/pos"), pos);
    if (size.isValid())
        QSettings().setValue(QStringLiteral("mainwindow/size"), size);
    const QRect screen(0, 0, 1280, 800);
    const TwWindowFit::AreaScope area(screen);
    ObjectMainWindow window;
    if (expectedSize.isValid()) {
        QCOMPARE(window.size(), expectedSize);
    } else {
        // What the panels ask for, within the screen: not the toolkit's guess, and not less than
        // the layout needs.
        ObjectMainWindow measured;
        QCOMPARE(window.size(), TwWindowFit::contentSize(&measured, screen));
        QVERIFY(window.width() >= window.minimumSizeHint().width());
        QVERIFY(window.height() >= window.minimumSizeHint().height());
        QVERIFY2(window.width() > 500 && window.height() > 300,
                 qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
    }
    // Always wholly on the screen, with its frame.
    QVERIFY(TwWindowFit::fits(TwWindowFit::frameGeometry(&window), screen));
    if (expectedPos != QPoint(-1, -1))
        QCOMPARE(window.pos(), expectedPos);
    else if (pos.isValid())
        QCOMPARE(window.pos(), pos.toPoint());
}

void TestProjectWindow::menusAndToolBar()
{
    ObjectMainWindow window;
    const QList<QAction*> menus = window.menuBar()->actions();
    QCOMPARE(actionTexts(menus), (QStringList{QStringLiteral("&File"), QStringLiteral("&Tools"), QStringLiteral("-"),
                                              QStringLiteral("&Help")}));
    QCOMPARE(actionTexts(menus.at(0)->menu()->actions()),
             (QStringList{QStringLiteral("&New"), QStringLiteral("&Open..."), QStringLiteral("&Save"),
                          QStringLiteral("Save as..."), QStringLiteral("-"), QStringLiteral("Recent Files"),
                          QStringLiteral("-"), QStringLiteral("Save as Default"), QStringLiteral("&Reset Default"),
                          QStringLiteral("-"), QStringLiteral("Save as Droplet..."), QStringLiteral("Save as Template..."),
                          QStringLiteral("New from Template"), QStringLiteral("-"), QStringLiteral("Settings..."),
                          QStringLiteral("-"), QStringLiteral("E&xit")}));
    QCOMPARE(actionTexts(menus.at(1)->menu()->actions()),
             (QStringList{QStringLiteral("Skin Editor..."), QStringLiteral("Integrated Web Server..."),
                          QStringLiteral("Camera/Turntable Control...")}));
    QCOMPARE(actionTexts(menus.at(3)->menu()->actions()),
             (QStringList{QStringLiteral("&About VANTOR Spindora"), QStringLiteral("Online &Help"),
                          QStringLiteral("Check for Updates")}));
    QCOMPARE(window.newAct->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    QCOMPARE(window.saveAsAct->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    QCOMPARE(window.skinEditorAct->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    QCOMPARE(window.newAct->toolTip(), QStringLiteral("Create a new project."));
    QCOMPARE(window.newAct->statusTip(), QStringLiteral("Create a new project."));
    QCOMPARE(window.saveAsAct->statusTip(), QStringLiteral("Save project with a different name."));
    QCOMPARE(window.settingsAct->menuRole(), QAction::PreferencesRole);
    QCOMPARE(window.exitAct->menuRole(), QAction::QuitRole);
    QCOMPARE(actionTexts(window.fileToolBar->actions()),
             (QStringList{QStringLiteral("&New"), QStringLiteral("&Open..."), QStringLiteral("&Save")}));
    QVERIFY(!window.fileToolBar->isMovable());
    for (QAction* action : window.fileToolBar->actions())
        QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));

    // F1 opens the help page in the browser.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    QCOMPARE(m_urls.urls, QList<QUrl>{QUrl(ObjectMainWindow::helpPageUrl())});
}

void TestProjectWindow::hiddenToolBarKeepsTheShortcuts()
{
    QSettings().setValue(QStringLiteral("toolbar/hidefiles"), true);
    ObjectMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.fileToolBar->isVisible());
    window.project()->configuration()->userdata->setTitle(QStringLiteral("Edited"));
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::cancelled(); };
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    // Save of a project without a file asks where to.
    QCOMPARE(asked(TwPrompt::Kind::SaveFile), 1);
}

void TestProjectWindow::packagePreview_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("browser");
    QTest::newRow("package opened from the desktop") << "show.TWPKG" << true;
    QTest::newRow("a file the server refuses") << "show.txt" << false;
}

void TestProjectWindow::packagePreview()
{
    QFETCH(QString, name);
    QFETCH(bool, browser);
    const QString package = path(name);
    // A real package: the server reads its directory when it is added.
    ZipArchive archive;
    QCOMPARE(archive.addFile(QByteArrayLiteral("<html></html>"), QStringLiteral("index.html")), 0);
    QCOMPARE(archive.writeFile(package), 0);
    ObjectMainWindow window;
    if (browser)
        window.openFileBySuffix(package, false);
    else
        window.previewPackage(package);
    // The server window shows either way; only a registered package goes to the browser.
    QVERIFY(webServerDialog);
    QVERIFY(webServerDialog->isVisible());
    if (browser) {
        QCOMPARE(m_urls.urls.size(), 1);
        const QUrl url = m_urls.urls.first();
        QCOMPARE(url.host(), QStringLiteral("localhost"));
        QCOMPARE(url.port(), webServerDialog->serverPort());
        QCOMPARE(url.path(), QLatin1Char('/') + TwWebServerDialog::pathPrefix(package) + QLatin1Char('/'));
    } else {
        QVERIFY(m_urls.urls.isEmpty());
    }
    webServerDialog->close();
}

QTEST_MAIN(TestProjectWindow)
#include "tst_projectwindow.moc"
