// The project window: one object project for the window's whole life (New and Open reload it in
// place), its side panels (Input, Viewing Parameters, User Data, Hotspots, Output), the menus and
// the tool bar, the file commands, and the windows opened over the project. Deletes itself when
// closed, after the unsaved-changes question.
//
// The sources split by topic: construction, menus and close here; the side panels in
// ObjectMainWindowPanels.cpp; the file commands in ObjectMainWindowFiles.cpp; the windows and
// tools in ObjectMainWindowTools.cpp; the output list in ObjectMainWindowOutputs.cpp.
//
// Process-wide: the web-server window (TwWebServerDialog::shared(), closed by the application
// when the last project window goes) and the flag of a due automatic update check, which the
// first window whose timer fires clears. Every question and file dialog goes through TwPrompt.
// Lives on the user-interface thread.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QStringList>

#include <functional>
#include <memory>

class DialogImageProcessing;
class DialogObjectConvert;
class DialogObjectInput;
class DlgObjectControl;
class ObjectMainWindowCaptureOwner;
class ObjectOutputGroupBox;
class DialogObjectLightTable;
class DialogObjectUserdata;
class DialogObjectViewingParameter;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolBar;
class QVBoxLayout;
class RtvConfigObjectOutputItem;
class TwAutoUpdater;
class TwFileLabel;
class TwObjectProject;
class TwProgressDialog;

// The file New starts from when it exists: Haldor/new_object_project.rtvr below the per-user
// data folder (the folder is created when missing).
QString defaultProjectFilePath();

class ObjectMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ObjectMainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~ObjectMainWindow() override;

    TwObjectProject* project() const { return m_project.get(); }
    bool isModified() const;
    // "rtvr" and "obp" (any case) load the file, without the unsaved-changes question; "twsk"
    // opens it in a new skin editor; "twpkg" previews the package through the web server;
    // anything else does nothing. With asNew the project keeps no file name.
    void openFileBySuffix(const QString& path, bool asNew);
    // Loads (or for ".obp" imports) a project file into the window's project; a failed load
    // changes nothing and says why. The load's result, 0 on success; loadPostponed when operations
    // of the window's windows ran (see postponeWhileOperationsRun): the load comes once they are over.
    int loadFile(const QString& fileName, bool asNew);
    static constexpr int loadPostponed = -100;
    // The least time between two refreshes of the panels that new thumbnails ask for (updateLabels).
    static constexpr int labelRefreshMs = 100;
    // True when the caller may go on: saved, discarded, or nothing to save.
    bool maybeSave();
    // The questions asked before the project goes, in this order, by Quit, the close box and every
    // replacement of the project: the open hotspot editor's (closeHotspotEditor; Apply writes its
    // changes into the project), then the unsaved changes' (maybeSave). False when the user
    // cancelled one: the project, the editor and its changes stay.
    bool askBeforeProjectGoes();

    // Replacing the project or closing the window deletes the windows over it, which an operation
    // under a progress dialog may have on its stack: Escape hides the dialog without cancelling, and
    // the operation processes events, so this window answers meanwhile. Such a request, made while
    // operations run in this window, in a window over it or under a dialog without parent, cancels
    // them, runs again from the event loop once the last of them is over (request, kept once per
    // key) and answers true: the caller then does nothing now. False when none runs.
    bool postponeWhileOperationsRun(const QString& key, std::function<void()> request);
    // Whether the questions of askBeforeProjectGoes are asked before the project is replaced.
    // AskedAlready: the caller asked them (Open before its file dialog, a recent file, a template,
    // the convert window's project), or a file opened by suffix replaces the project without them.
    enum class UnsavedChanges { Ask, AskedAlready };
    // Every replacement of the project goes this way before it loads: New, Open, a recent file, a
    // template, a file opened by suffix or from the convert window, and the capture window's New
    // Project. False when the project must stay for now: operations ran (they are cancelled, and
    // request runs once they are over, see postponeWhileOperationsRun) or the user cancelled a
    // question of askBeforeProjectGoes (maybeSave counts the edits of the image-processing window).
    // True when the caller replaces the project now: the windows over it are gone and the capture
    // window has let go of it (closeProjectWindows).
    bool readyToReplaceProject(const QString& key, std::function<void()> request, UnsavedChanges unsaved);
    void addRecentFile(const QString& path);
    void updateRecentFileMenu();
    void updateTemplateMenu();
    QStringList recentFiles() const { return m_recentFiles; }

    // True after construction, New and New from Template (a template that loaded); false from the
    // start of every load from a file on. With an unmodified project the application opens the
    // next file in this window instead of a new one.
    bool freshProject = true;

    // The state of "Open after creation".
    bool openAfterCreation() const;

    // --- Process-wide settings and the decisions made from them --------------------------------
    static QString buildNumber() { return QStringLiteral("10618"); }
    // Whether an automatic update check is due at now (seconds since 1970): the last check plus
    // the interval (one day on the beta channel, else seven) lies before now and the checks are
    // on. When due, the time is stored as the last check.
    static bool scheduleVersionCheck(QSettings& settings, qint64 now);
    // The budget of the tile cache, in 256 KB tiles, for the setting "general/memory" in MB: 300
    // is automatic (autoHint tiles, rounded down to whole MB); other values are clamped to
    // 25 MB ... physicalMb.
    static int memoryBudgetTiles(int settingMb, int autoHint, quint64 physicalMb);
    // "general/previewsize" clamped to 32 ... 1024, 256 when missing or not a number.
    static int previewSizeSetting(const QSettings& settings);
    // Turns the automatic update check of constructed windows on or off for this run. Off when
    // the program runs under a test (QStandardPaths test mode) or in continuous integration.
    static void setAutomaticUpdateChecks(bool enabled);
    static bool versionCheckDue();
    // The online help page: "general/helpurl", by default the maker's help page.
    static QString helpPageUrl();

    // --- Panels (tests read them) ------------------------------------------------------------
    QGroupBox* inputBox = nullptr;
    QGroupBox* viewingParameterBox = nullptr;
    QGroupBox* userDataBox = nullptr;
    QGroupBox* hotspotBox = nullptr;
    QGroupBox* outputBox = nullptr;
    QPushButton* viewingParameterButton = nullptr;
    QPushButton* userDataButton = nullptr;
    QPushButton* hotspotButton = nullptr;
    QPushButton* selectInputButton = nullptr;
    QPushButton* processImagesButton = nullptr;
    QPushButton* captureInputButton = nullptr;
    QPushButton* convertButton = nullptr;
    QPushButton* lightTableButton = nullptr;
    QPushButton* createAllButton = nullptr;
    QPushButton* addFormatButton = nullptr;
    QComboBox* formatCombo = nullptr;
    QCheckBox* openAfterCreationCheck = nullptr;
    TwFileLabel* fileLabel = nullptr;
    QLabel* previewLabel = nullptr;
    QLabel* userDataLabel = nullptr;
    QLabel* viewingParameterLabel = nullptr;
    QLabel* hotspotLabel = nullptr;
    QVBoxLayout* outputListLayout = nullptr;
    QScrollArea* outputScrollArea = nullptr;

    QAction* newAct = nullptr;
    QAction* openAct = nullptr;
    QAction* saveAct = nullptr;
    QAction* saveAsAct = nullptr;
    QAction* settingsAct = nullptr;
    QAction* aboutAct = nullptr;
    QAction* helpAct = nullptr;
    QAction* exitAct = nullptr;
    QAction* skinEditorAct = nullptr;
    QAction* webServerAct = nullptr;
    QAction* controlWindowAct = nullptr;
    QAction* saveAsDefaultAct = nullptr;
    QAction* resetDefaultAct = nullptr;
    QAction* saveAsTemplateAct = nullptr;
    QAction* saveAsDropletAct = nullptr;
    QAction* updateCheckAct = nullptr;
    QMenu* recentFilesMenu = nullptr;
    QMenu* templateMenu = nullptr;
    QToolBar* fileToolBar = nullptr;

    // The open input and light-table windows, or null.
    DialogObjectInput* inputDialog() const;
    DialogObjectLightTable* lightTableDialog() const;

public slots:
    // File commands.
    bool newProject();
    void openProject();
    bool saveProject();
    // 0 saved, 1 the file dialog was cancelled, else the save's error.
    int saveAsFile();
    void openRecentFile();
    void newFromTemplateFile();
    void openNewProject(const QString& fileName);
    void saveAsDefault();
    void deleteDefault();
    void saveAsTemplate();
    void saveAsDroplet();

    // Panels. The start view shows the thumbnail that a load made (the placeholder until then).
    // Thumbnails made anew (imagesUpdated: a load, an export's refresh of the changed pictures,
    // one each) refresh the panels at most once per labelRefreshMs, from the event loop: a refresh
    // per picture would set the window's title on the window system thousands of times and take
    // most of the time of a load of small pictures. A refresh may load the first picture's size
    // outside a load, which announces new thumbnails: those that come while a refresh runs are
    // dropped, since the running one reads the project after those loads.
    void updateLabels();

    // --- Output list (ObjectMainWindowOutputs.cpp) --------------------------------------------
    // "Add": a new output of the kind chosen in formatCombo with default file names (unique among
    // the outputs, compared as the settings dialog completes them) and a player window fitted to
    // the cropped output size; then its settings dialog, whose Cancel removes the output again.
    void addFormatClicked();
    // "Create All": the save-first note and Save as for a project never saved, the question, then
    // exportAllProcess and fresh texts in every box. While another export of the project runs
    // (TwOutputExport::isRunning; Escape hid its window), a box says so before anything is asked.
    void exportAll();
    // Writes every output with a file name under a progress window; the busy cursor is restored
    // on every path. One box lists every output that failed. False when cancelled or one failed,
    // and when the export's check (TwOutputExport::checkFiles: missing pictures, shared or own
    // files) refused before anything was written, which one box says under a heading for its kind.
    // The project is held for the whole run (TwOutputExport::hold); false, with a box saying so,
    // when another export of it is under way.
    bool exportAllProcess();
    // Rebuilds the list from the project: after every New and every load. The box of an output
    // already listed stays as it is, with its open settings dialog.
    void updateOutputList();

public:
    // The output group boxes in item order.
    QList<ObjectOutputGroupBox*> outputBoxes;
    // Makes the box of one item and puts it last in the list; null for an item of no known kind.
    ObjectOutputGroupBox* createOutputGroupBox(RtvConfigObjectOutputItem* item);
    // Takes the item out of the project and its box out of the list (both deleted later).
    void removeOutputItem(RtvConfigObjectOutputItem* item);
    // Every box recomputes its texts.
    void refreshOutputBoxes();
    // The Flash 9/10 template movie with the generic player's metadata, saved compressed as
    // rotavue_player.swf in the HTML5 template folder; run right after the templates are seeded.
    void writeGenericFlashPlayer();
    // The metadata text of that movie (RDF with Dublin Core and XMP basic).
    static QString genericPlayerMetadata();

public slots:
    void linkActivated(const QString& link);

    // The input window (one at a time, shown without blocking, deleted when closed). On OK the
    // grid is rebuilt from the configuration and the thumbnails reloaded.
    void openInput();
    void openInputAccept();
    void openInputClosed();
    // The light-table window (one at a time, shown without blocking, deleted when closed), over the
    // grid written into the configuration first. On OK the grid is written into the
    // configuration; on Cancel a project of individual images gets its grid back from there.
    void openLightTable();
    void openLightTableAccept();
    void openLightTableReject();
    void openLightTableClosed();

    // Shared tool windows, the skin editor and the package preview.
    void openWebserver();
    void previewPackage(const QString& fileName);
    void openSkinEditor();
    void openSkinEditorWithFile(const QString& fileName);

    // About box, help and updates.
    void openAbout();
    void openOnlineHelp();
    bool checkForBetaVersions() const;
    // Starts a check of the update feed ("versioncheck/url", else the stable or beta feed); an
    // automatic check stays silent unless it finds something. The checker deletes itself.
    TwAutoUpdater* versionCheck(bool autoCheck);
    void versionCheck();
    void updatePreviewTimer();

    // The hotspot editor (ObjectMainWindowHotspot.cpp): one per window, a top-level window
    // without parent, deleted when closed; its closing refreshes the panels. It goes before its
    // project: closing the window and replacing the project ask whether to apply its changes
    // (Apply, Discard; Cancel keeps both open, askBeforeProjectGoes); a file opened by suffix or
    // the window's destruction discards them.
    void openHotspot();
    void openHotspotClosed();

public:
    class DialogObjectHotspot* hotspotDialog() const;
    // Closes an open hotspot editor, asking first; false when the user chose Cancel.
    bool closeHotspotEditor();
    // Deletes an open hotspot editor without writing and without refreshing the window; with
    // later, hides it and deletes it once the operations in it are over.
    void discardHotspotEditor(bool later = false);

private:
    QPointer<class DialogObjectHotspot> m_hotspotDialog;

public slots:

    // The project dialogs (ObjectMainWindowDialogs.cpp). User data, viewing parameters and
    // convert: one of each at a time, shown without blocking (an open one is only activated),
    // deleted when closed. The preferences run modally; then the labels are refreshed.
    void openUserdata();
    void openUserdataClosed();
    void openViewingParameter();
    void openViewingParameterClosed();
    void openConvert();
    void openConvertClosed();
    void openSettings();

    // The image-processing window (ObjectMainWindowImages.cpp; one at a time, shown without
    // blocking, deleted when closed). Its closing recomputes the thumbnails and forgets the cached
    // output pictures.
    void openImageProcessing();
    void openImageProcessingClosed();
    // What the window's closing refreshes; run after the window is gone, and after an export of
    // the project that runs then (postponeWhileExporting).
    void refreshAfterImageProcessing();

public:
    // The open user-data, viewing-parameters, convert and image-processing windows, or null.
    DialogObjectUserdata* userDataDialog() const;
    DialogObjectViewingParameter* viewingParameterDialog() const;
    DialogObjectConvert* convertDialog() const;
    DialogImageProcessing* imageProcessingDialog() const;

protected:
    void closeEvent(QCloseEvent* event) override;

    // The capture window, one per process: made by the first project window that asks (its owner
    // and parent), shown and raised for every later request (ObjectMainWindowCapture.cpp).
public slots:
    void openControlWindow();

public:
    static DlgObjectControl* captureWindow();

private:
    // Lets the capture window go of the project before this window drops it.
    void releaseCaptureProject();
    ObjectMainWindowCaptureOwner* m_captureOwner = nullptr;

private:
    void createInputBox();
    void createViewingParameterBox();
    void createUserDataBox();
    void createHotspotBox();
    void createOutputBox();
    void createActions();
    void createMenus();
    void createToolBar();
    // Copies the data shipped inside the program into the user's folders on the first start of a
    // build, or when such a folder is empty.
    void seedUserFolders();
    void restoreWindowGeometry();
    void applyMemorySetting();
    // Rebuilds the grid from the configuration and reloads the thumbnails under a progress window;
    // after an export of the project that runs then (postponeWhileExporting).
    void reloadGrid(const QString& text);
    // An export of the project (its window hidden by Escape) writes the cells' output pictures it
    // made, which a rebuild of the grid or a refresh of the thumbnails drops or replaces under it:
    // while one runs in this window, refresh runs once the window's operations are over, and the
    // answer is true (the caller does nothing now). False when none runs.
    bool postponeWhileExporting(std::function<void()> refresh);
    // The windows over the project's configuration go before a load replaces it, and the capture
    // window lets go of the project until the next one is in place. Every caller waits for the
    // operations running in them first (readyToReplaceProject, the destructor after the close);
    // one that still runs (a fault) has its windows deleted once it is over instead, and is logged.
    void closeProjectWindows();
    // The operations that postponeWhileOperationsRun waits for.
    QList<TwProgressDialog*> runningOperations() const;
    // Cancels them as their Cancel buttons do, answering which they are.
    QList<TwProgressDialog*> cancelRunningOperations();
    void runPostponedRequests();
    // The second halves of openRecentFile and newFromTemplateFile, for the path of the action.
    void openRecentPath(const QString& path);
    void newFromTemplatePath(const QString& path);
    // Takes every output box (and its settings dialog) out of the list and deletes it; the list
    // keeps only its closing stretch.
    void clearOutputList();
    // The load warnings of the project, one box.
    void showLoadWarnings();
    // The project dialogs and the image-processing window go before the project does; the
    // latter without its closing work.
    // With later, the windows are hidden and deleted later, once the operations in them are over.
    void closeDialogWindows(bool later = false);
    void closeImageProcessing(bool later = false);
    // Deletes the window now, or with later hides it and deletes it from the event loop, once the
    // operations in it are over; the pointer is null from now on either way.
    template <class Window>
    static void discardWindow(QPointer<Window>& window, bool later)
    {
        if (!window)
            return;
        if (!later) {
            delete window.data();
            return;
        }
        window->hide();
        window->deleteLater();
        window = nullptr;
    }

    std::unique_ptr<TwObjectProject> m_project;
    // Set while updateLabels runs.
    bool m_refreshingLabels = false;
    // The requests that wait for operations to end, in the order they came, one per key.
    struct PostponedRequest {
        QString key;
        std::function<void()> run;
    };
    QList<PostponedRequest> m_postponed;
    // Set while a wait for the end of operations is under way.
    bool m_waitingForOperations = false;
    // Set when a close was accepted: the window is on its way out.
    bool m_closeAccepted = false;
    QStringList m_recentFiles;
    QTimer* m_timer = nullptr;
    // Runs the refresh that new thumbnails ask for (updateLabels); active while one is due.
    QTimer* m_labelRefresh = nullptr;
    QPointer<DialogObjectInput> m_inputDialog;
    QPointer<DialogObjectLightTable> m_lightTableDialog;
    // The grid the project held when the light table opened, as its configuration stores it
    // (order id and file name per picture): its Cancel puts it back. A refresh of the panels while
    // it is open asks whether the project changed, which writes the light table's arranging into
    // the configuration.
    struct StoredGrid {
        int columns = 0, rows = 0, states = 0, animations = 0;
        QList<QPair<QString, QString>> images;
    };
    StoredGrid m_gridBeforeLightTable;
    QPointer<DialogObjectUserdata> m_userDataDialog;
    QPointer<DialogObjectViewingParameter> m_viewingParameterDialog;
    QPointer<DialogObjectConvert> m_convertDialog;
    QPointer<DialogImageProcessing> m_imageProcessingDialog;
};
