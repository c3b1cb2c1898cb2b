#include "spindora/ui/ObjectMainWindow.h"

#include "spindora/capture/TwTurntableScripts.h"
#include "spindora/core/TwFileUtils.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/core/widgets/TwWindowFit.h"
#include "spindora/image/TwTileCache.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/outputbase/template/HtmlTemplate.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/skin/Skin.h"
#include "spindora/ui/UiLogging.h"
#include "spindora/ui/hotspots/DialogObjectHotspot.h"
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

// The window's pictures (this library) and the new-project template (the core library) are
// resources of static libraries: naming them keeps the linker from dropping them. Outside any
// namespace, as Q_INIT_RESOURCE requires.
static void initProjectWindowResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(ui_images);
        Q_INIT_RESOURCE(core);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

// Set when a constructed window found the automatic update check due; the first window whose
// timer sees it clears it and runs the check, so one run starts at most one.
bool g_versionCheckDue = false;

// Automatic checks reach out to the network: never from a test or a build machine.
bool automaticChecksAllowedByDefault()
{
    return !QStandardPaths::isTestModeEnabled() && qEnvironmentVariableIsEmpty("CI");
}

// -1 until a caller decides; then the default above is read at the first window.
int g_automaticChecks = -1;

bool automaticChecks()
{
    return g_automaticChecks < 0 ? automaticChecksAllowedByDefault() : g_automaticChecks != 0;
}

// What a user folder counts as empty by: files only (sub-folders do not count), or anything.
enum class Emptiness { NoFiles, NoEntries };

bool folderIsEmpty(const QDir& folder, Emptiness rule)
{
    const QDir::Filters filters = rule == Emptiness::NoFiles ? QDir::Files : (QDir::AllEntries | QDir::NoDotAndDotDot);
    return folder.entryList(filters).isEmpty();
}

} // namespace

ObjectMainWindow::ObjectMainWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    initProjectWindowResources();
    m_project = std::make_unique<TwObjectProject>();
    // Checked by the New that follows, which loads a project again.
    m_project->load(QStringLiteral(":/resources/new_project.rtvr"), nullptr);
    m_project->updateThumbnails(nullptr);
    QSettings settings;
    m_project->setThumbnailSize(previewSizeSetting(settings));

    setAttribute(Qt::WA_DeleteOnClose);
    freshProject = true;
    setStatusBar(new QStatusBar(this));

    createInputBox();
    createViewingParameterBox();
    createUserDataBox();
    createHotspotBox();
    createOutputBox();
    createActions();
    createMenus();
    createToolBar();

    auto* frame = new QFrame(this);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    auto* columns = new QHBoxLayout(frame);
    auto* left = new QVBoxLayout;
    left->addWidget(inputBox);
    left->addWidget(viewingParameterBox);
    left->addWidget(userDataBox);
    left->addWidget(hotspotBox);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(outputBox);
    columns->addLayout(left);
    columns->addLayout(right, 1);
    setCentralWidget(frame);

    // Files that vanished since the last run are dropped; the setting keeps them until the list
    // is stored again.
    m_recentFiles = settings.value(QStringLiteral("general/recentfiles")).toStringList();
    for (int i = m_recentFiles.size() - 1; i >= 0; --i) {
        if (!QFileInfo::exists(m_recentFiles.at(i)))
            m_recentFiles.removeAt(i);
    }
    updateRecentFileMenu();
    updateTemplateMenu();
    newProject();

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &ObjectMainWindow::updatePreviewTimer);
    m_timer->start(20);

    seedUserFolders();
    if (automaticChecks() && scheduleVersionCheck(settings, QDateTime::currentSecsSinceEpoch()))
        g_versionCheckDue = true;
    restoreWindowGeometry();
    applyMemorySetting();
    m_labelRefresh = new QTimer(this);
    m_labelRefresh->setSingleShot(true);
    m_labelRefresh->setInterval(labelRefreshMs);
    connect(m_labelRefresh, &QTimer::timeout, this, &ObjectMainWindow::updateLabels);
    connect(m_project.get(), &TwObjectProject::imagesUpdated, this, [this] {
        if (!m_refreshingLabels && !m_labelRefresh->isActive())
            m_labelRefresh->start();
    });
}

ObjectMainWindow::~ObjectMainWindow()
{
    if (openAfterCreationCheck)
        QSettings().setValue(QStringLiteral("export/openaftercreate"), openAfterCreationCheck->isChecked());
    closeProjectWindows();
}

bool ObjectMainWindow::isModified() const
{
    // The crop the open image-processing window gave an unset crop is no edit of the user's.
    if (m_imageProcessingDialog)
        return m_imageProcessingDialog->projectHasEdits();
    return m_project->isModified();
}

void ObjectMainWindow::closeEvent(QCloseEvent* event)
{
    // Quit and the close box during an operation: it is cancelled, and the window closes once it is
    // over, with the unsaved-changes question then.
    if (postponeWhileOperationsRun(QStringLiteral("close"), [this] { close(); })) {
        event->ignore();
        return;
    }
    if (!askBeforeProjectGoes()) {
        event->ignore();
        return;
    }
    QSettings settings;
    settings.setValue(QStringLiteral("mainwindow/pos"), pos());
    settings.setValue(QStringLiteral("mainwindow/size"), size());
    // Requests still waiting for operations were made of a window that is going now.
    m_postponed.clear();
    m_closeAccepted = true;
    event->accept();
}

QList<TwProgressDialog*> ObjectMainWindow::runningOperations() const
{
    QList<TwProgressDialog*> found;
    for (TwProgressDialog* dialog : TwProgressDialog::running()) {
        // One without parent may be any window's; the hotspot editor is a window without parent.
        if (!dialog->parent() || dialog->belongsTo(this) || dialog->belongsTo(m_hotspotDialog))
            found.append(dialog);
    }
    return found;
}

QList<TwProgressDialog*> ObjectMainWindow::cancelRunningOperations()
{
    const QList<TwProgressDialog*> running = runningOperations();
    // As their Cancel buttons do: a hidden dialog has none the user could press.
    for (TwProgressDialog* dialog : running)
        dialog->cancelPressed();
    return running;
}

bool ObjectMainWindow::postponeWhileOperationsRun(const QString& key, std::function<void()> request)
{
    const QList<TwProgressDialog*> running = cancelRunningOperations();
    if (running.isEmpty())
        return false;
    const bool known = std::any_of(m_postponed.cbegin(), m_postponed.cend(),
                                   [&key](const PostponedRequest& waiting) { return waiting.key == key; });
    if (!known) {
        qCInfo(lcUi) << "Waiting for" << running.size() << "cancelled operations to end before:" << key;
        m_postponed.append({key, std::move(request)});
    }
    if (!m_waitingForOperations) {
        m_waitingForOperations = true;
        TwProgressDialog::whenGone(running, this, [this] {
            m_waitingForOperations = false;
            runPostponedRequests();
        });
    }
    return true;
}

bool ObjectMainWindow::postponeWhileExporting(std::function<void()> refresh)
{
    const QList<TwProgressDialog*> running = runningOperations();
    if (running.isEmpty() || !TwOutputExport::isRunning(m_project.get()))
        return false;
    qCInfo(lcUi) << "The project is refreshed once its export is over";
    TwProgressDialog::whenGone(running, this, std::move(refresh));
    return true;
}

bool ObjectMainWindow::readyToReplaceProject(const QString& key, std::function<void()> request, UnsavedChanges unsaved)
{
    if (postponeWhileOperationsRun(key, std::move(request)))
        return false;
    if (unsaved == UnsavedChanges::Ask && !askBeforeProjectGoes())
        return false;
    // They hold nodes of the configuration, which a load rebuilds.
    closeProjectWindows();
    return true;
}

void ObjectMainWindow::runPostponedRequests()
{
    // Each runs as it would have run from the event loop; one that meets a new operation waits again.
    const QList<PostponedRequest> requests = std::exchange(m_postponed, {});
    QPointer<ObjectMainWindow> self(this);
    for (const PostponedRequest& request : requests) {
        request.run();
        // A close that was accepted ends the window: what came after it is not done.
        if (!self || m_closeAccepted)
            return;
    }
}

void ObjectMainWindow::createActions()
{
    // A shortcut is a translatable text, so that a translation may change it.
    const auto make = [this](QAction*& action, const QString& text, const char* icon, const QString& shortcut,
                             const QString& statusTip, bool toolTip) {
        action = icon ? new QAction(QIcon(QString::fromLatin1(icon)), text, this) : new QAction(text, this);
        if (!shortcut.isEmpty())
            action->setShortcut(QKeySequence(shortcut));
        if (!statusTip.isEmpty()) {
            action->setStatusTip(statusTip);
            if (toolTip)
                action->setToolTip(statusTip);
        }
    };
    make(newAct, tr("&New"), ":/images/filenew.png", tr("Ctrl+N"), tr("Create a new project."), true);
    connect(newAct, &QAction::triggered, this, &ObjectMainWindow::newProject);
    make(openAct, tr("&Open..."), ":/images/project_open.png", tr("Ctrl+O"), tr("Open project."), true);
    connect(openAct, &QAction::triggered, this, &ObjectMainWindow::openProject);
    make(saveAct, tr("&Save"), ":/images/filesave.png", tr("Ctrl+S"), tr("Save project."), true);
    connect(saveAct, &QAction::triggered, this, &ObjectMainWindow::saveProject);
    make(saveAsAct, tr("Save as..."), ":/images/filesaveas.png", tr("Ctrl+Shift+S"),
         tr("Save project with a different name."), false);
    connect(saveAsAct, &QAction::triggered, this, &ObjectMainWindow::saveAsFile);
    make(saveAsDefaultAct, tr("Save as Default"), nullptr, QString(), tr("Save the current settings as default."),
         false);
    connect(saveAsDefaultAct, &QAction::triggered, this, &ObjectMainWindow::saveAsDefault);
    make(resetDefaultAct, tr("&Reset Default"), nullptr, QString(),
         tr("Reset current default settings to the systems default settings."), false);
    connect(resetDefaultAct, &QAction::triggered, this, &ObjectMainWindow::deleteDefault);
    make(saveAsDropletAct, tr("Save as Droplet..."), nullptr, QString(), tr("Save as a Droplet"), false);
    connect(saveAsDropletAct, &QAction::triggered, this, &ObjectMainWindow::saveAsDroplet);
    make(saveAsTemplateAct, tr("Save as Template..."), nullptr, QString(), QString(), false);
    connect(saveAsTemplateAct, &QAction::triggered, this, &ObjectMainWindow::saveAsTemplate);
    make(settingsAct, tr("Settings..."), ":/images/settings.png", QString(), QString(), false);
    settingsAct->setMenuRole(QAction::PreferencesRole);
    connect(settingsAct, &QAction::triggered, this, &ObjectMainWindow::openSettings);
    make(aboutAct, tr("&About %1").arg(QStringLiteral("VANTOR Spindora")), nullptr, QString(), QString(), false);
    aboutAct->setMenuRole(QAction::AboutRole);
    connect(aboutAct, &QAction::triggered, this, &ObjectMainWindow::openAbout);
    make(helpAct, tr("Online &Help"), ":/images/help.png", QString(), QString(), false);
    helpAct->setShortcut(QKeySequence::HelpContents);
    connect(helpAct, &QAction::triggered, this, &ObjectMainWindow::openOnlineHelp);
    make(updateCheckAct, tr("Check for Updates"), nullptr, QString(), QString(), false);
    connect(updateCheckAct, &QAction::triggered, this, qOverload<>(&ObjectMainWindow::versionCheck));
    make(exitAct, tr("E&xit"), nullptr, tr("Ctrl+Q"), tr("Exit the application"), false);
    exitAct->setMenuRole(QAction::QuitRole);
    // Closes this window only; the program ends with its last window.
    connect(exitAct, &QAction::triggered, this, &QWidget::close);
    make(skinEditorAct, tr("Skin Editor..."), nullptr, tr("Ctrl+K"), tr("Launch the Skin Editor."), false);
    connect(skinEditorAct, &QAction::triggered, this, &ObjectMainWindow::openSkinEditor);
    make(webServerAct, tr("Integrated Web Server..."), nullptr, QString(), tr("Show integrated web server window."),
         false);
    connect(webServerAct, &QAction::triggered, this, &ObjectMainWindow::openWebserver);
    make(controlWindowAct, tr("Camera/Turntable Control..."), nullptr, QString(),
         tr("Show camera and turntable control window."), false);
    connect(controlWindowAct, &QAction::triggered, this, &ObjectMainWindow::openControlWindow);
}

void ObjectMainWindow::createMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(newAct);
    file->addAction(openAct);
    file->addAction(saveAct);
    file->addAction(saveAsAct);
    file->addSeparator();
    recentFilesMenu = file->addMenu(tr("Recent Files"));
    file->addSeparator();
    file->addAction(saveAsDefaultAct);
    file->addAction(resetDefaultAct);
    file->addSeparator();
    file->addAction(saveAsDropletAct);
    file->addAction(saveAsTemplateAct);
    templateMenu = file->addMenu(tr("New from Template"));
    file->addSeparator();
    file->addAction(settingsAct);
    file->addSeparator();
    file->addAction(exitAct);

    QMenu* tools = menuBar()->addMenu(tr("&Tools"));
    tools->addAction(skinEditorAct);
    tools->addAction(webServerAct);
    tools->addAction(controlWindowAct);

    menuBar()->addSeparator();
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(aboutAct);
    help->addAction(helpAct);
    help->addAction(updateCheckAct);
}

void ObjectMainWindow::createToolBar()
{
    fileToolBar = addToolBar(tr("File"));
    fileToolBar->setObjectName(QStringLiteral("fileToolBar"));
    fileToolBar->addAction(newAct);
    fileToolBar->addAction(openAct);
    fileToolBar->addAction(saveAct);
    fileToolBar->setMovable(false);
    // The buttons show only their pictures: their names come from the actions, without the "&".
    for (QAction* action : {newAct, openAct, saveAct}) {
        if (QWidget* button = fileToolBar->widgetForAction(action))
            button->setAccessibleName(QString(action->text()).remove(QLatin1Char('&')));
    }
    // Read once: a change shows in windows built afterwards.
    if (QSettings().value(QStringLiteral("toolbar/hidefiles"), false).toBool())
        fileToolBar->hide();
}

void ObjectMainWindow::seedUserFolders()
{
    QSettings settings;
    const bool newBuild = settings.value(QStringLiteral("install/version")).toString() != buildNumber();
    struct Seed {
        const char* source;
        std::function<QDir()> target;
        Emptiness rule;
        // Run whenever the folder is seeded, whether or not there is anything to copy.
        void (ObjectMainWindow::*afterSeeding)();
    };
    const Seed seeds[] = {
        {":/resources/skins", [] { return skinDirectory(); }, Emptiness::NoFiles, nullptr},
        {":/resources/Rotavue/HtmlTemplates", [] { return htmlTemplateDir(QString()); }, Emptiness::NoEntries,
         &ObjectMainWindow::writeGenericFlashPlayer},
        {":/resources/Flash8Controller", [] { return flashControllerDirectory(); }, Emptiness::NoEntries, nullptr},
    };
    for (const Seed& seed : seeds) {
        const QDir source(QString::fromLatin1(seed.source));
        if (!source.exists() && !seed.afterSeeding)
            continue;
        const QDir target = seed.target();
        // Copy failures are on the debug channel; an incomplete folder is seeded again with the
        // next build, or once it is empty.
        if (newBuild || !target.exists() || folderIsEmpty(target, seed.rule)) {
            if (source.exists())
                copyDirectory(source, target);
            if (seed.afterSeeding)
                (this->*seed.afterSeeding)();
        }
    }
    seedTurntableScripts(newBuild);
    // Written only when it changes: every window runs this, and each write rewrites the settings file.
    if (newBuild)
        settings.setValue(QStringLiteral("install/version"), buildNumber());
}

bool ObjectMainWindow::scheduleVersionCheck(QSettings& settings, qint64 now)
{
    const bool beta = settings.value(QStringLiteral("versioncheck/enabledbeta"), false).toBool();
    const quint64 period = beta ? 86400 : 604800;
    // Stored as a 64-bit number, read as a 32-bit one: what does not fit counts as never.
    bool ok = false;
    const quint64 stored = settings.value(QStringLiteral("versioncheck/lastcheck"), 0).toULongLong(&ok);
    const quint64 last = ok && stored <= 0xffffffffULL ? stored : 0;
    if (now < 0 || last + period >= quint64(now))
        return false;
    if (!settings.value(QStringLiteral("versioncheck/enabled"), true).toBool())
        return false;
    settings.setValue(QStringLiteral("versioncheck/lastcheck"), quint64(now));
    return true;
}

int ObjectMainWindow::memoryBudgetTiles(int settingMb, int autoHint, quint64 physicalMb)
{
    constexpr int automatic = 300;
    constexpr int smallest = 25; // the automatic value's lower limit, 100 tiles
    if (settingMb == automatic)
        return (autoHint / 4) * 4;
    const qint64 ceiling = qMax<qint64>(smallest, qint64(qMin<quint64>(physicalMb, quint64(INT_MAX / 4))));
    return int(qBound<qint64>(smallest, settingMb, ceiling)) * 4;
}

int ObjectMainWindow::previewSizeSetting(const QSettings& settings)
{
    bool ok = false;
    const int size = settings.value(QStringLiteral("general/previewsize"), 256).toInt(&ok);
    return ok ? qBound(32, size, 1024) : 256;
}

void ObjectMainWindow::setAutomaticUpdateChecks(bool enabled)
{
    g_automaticChecks = enabled ? 1 : 0;
    if (!enabled)
        g_versionCheckDue = false;
}

bool ObjectMainWindow::versionCheckDue()
{
    return g_versionCheckDue;
}

void ObjectMainWindow::updatePreviewTimer()
{
    if (!g_versionCheckDue)
        return;
    g_versionCheckDue = false;
    versionCheck(true);
}

void ObjectMainWindow::applyMemorySetting()
{
    const quint64 physicalMb = totalPhysicalMemory() / (1024 * 1024);
    const int tiles = memoryBudgetTiles(QSettings().value(QStringLiteral("general/memory"), 300).toInt(),
                                        TwTileCache::defaultMemoryHint(), physicalMb);
    TwTileCache::instance().setMemoryHint(tiles);
    qCDebug(lcUi) << "Total Memory:" << physicalMb << "MB";
    qCDebug(lcUi) << "Memory Hint :" << tiles / 4 << "MB";
}

void ObjectMainWindow::restoreWindowGeometry()
{
    // Shift held while the window is built keeps the toolkit's default place and size.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)
        return;
    QSettings settings;
    QPoint position = settings.value(QStringLiteral("mainwindow/pos"), pos()).toPoint();
    const QSize stored = settings.value(QStringLiteral("mainwindow/size")).toSize();
    // A screen that went away since the last run: the window comes back onto the screen that
    // holds its position, or the primary one.
    if (!QGuiApplication::screenAt(position)) {
        if (QScreen* primary = QGuiApplication::primaryScreen())
            position = primary->availableGeometry().topLeft();
    }
    move(position);
    const QRect area = TwWindowFit::availableArea(this);
    if (!area.isEmpty() && !area.contains(position)) {
        position = area.topLeft();
        move(position);
    }
    // The stored size comes back where it fits the screen with the window's frame (moved onto it
    // where it reaches past an edge); else, and the first time, the window opens at the size its
    // panels ask for, within the screen.
    const bool usable = stored.isValid() && !stored.isEmpty();
    const QSize framed = stored.grownBy(TwWindowFit::frameMargins(this));
    if (usable && TwWindowFit::fits(QRect(TwWindowFit::frameGeometry(this).topLeft(), framed), area)) {
        resize(stored);
        return;
    }
    if (usable && TwWindowFit::fits(QRect(area.topLeft(), framed), area))
        resize(stored);
    TwWindowFit::fitToContent(this, area);
}
