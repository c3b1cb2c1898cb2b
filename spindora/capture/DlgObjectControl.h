// The capture window: the one window from which the user connects a tethered camera and a
// turntable script, sets how pictures are triggered, received and named, starts and steers
// capture runs (start, quick shoot, pause, single step, abort), watches the live view and reviews
// the captured pictures in a preview and a light table.
//
// One window per process, made by the project window that needs it first (its owner and Qt
// parent); closing only hides it. It always works on its owner's current project, which it asks
// for every time (DlgObjectControlOwner), so it follows a project the owner loaded or created.
// The owner calls releaseProject() before it replaces or drops a project, also when this window
// asked for the replacement (its New Project goes the owner's way, readyToReplaceProject).
//
// Settings (the application's settings store): "capture/..." for every control of the Settings
// page (the watched folder's Mode as its item data under "capture/foldermode"), the image path,
// the thumbnail size and the floating windows' geometries, and
// "turntable/currentscript"; the window geometry under "controlwindow/geometry";
// "ignoremessage/capturereplacepictures" once the user let an image sequence's pictures be
// replaced without asking (the preferences' "Reset warnings" removes it).
//
// Size: the upper pages get the height their tallest page asks for and scroll only where the
// screen is too small; the preview, light table and log below take the rest.
//
// Lifetimes: the turntable host is made here without parent and lives as long as the window. The
// window owns at most one capture sequence: connecting a camera makes a camera-only one (it passes
// test shots to the preview), every run replaces it, and a released project takes it along (the
// next project gets a camera-only one again). A replaced sequence is stopped at once and
// deleted from the event loop, since the replacement may happen nested inside one of its calls.
// The camera belongs to the camera list and may vanish at any time.
//
// Threads: GUI thread only. Script calls and the quick shoot process events while they run, so
// the window's slots run nested inside them; while a run or a script call is active the controls
// that would pull the sequence or the script from under it are disabled and refuse to act.
#pragma once

#include "spindora/camera/TwCameraControl.h"
#include "spindora/camera/widgets/TwCameraPreview.h"
#include "spindora/capture/TwTurnTableView.h"
#include "spindora/capture/TwTurntableSequence.h"
#include "spindora/core/widgets/TwDialog.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ClickLabel;
class ObjectControlLightTable;
class QAction;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TwCameraControl;
class TwCameraPropertyWidget;
class TwCameraRefreshTimer;
class TwFileLineEdit;
class TwHttpServerHandler;
class TwObjectProject;
class TwTurntableControl;
class TwTurntableSequence;

// What the capture window needs of the project window that owns it.
class DlgObjectControlOwner {
public:
    virtual ~DlgObjectControlOwner() = default;
    // The current project; null when there is none.
    virtual TwObjectProject* ownerProject() const = 0;
    // Asked before this window replaces the project, which goes the owner's one way for every
    // replacement. False when the project must stay for now: operations of the owner's windows run
    // (they are cancelled, and request runs again from the event loop once they are over) or the
    // user cancelled the unsaved-changes question. True when the caller replaces it now: the
    // owner's windows over the project are gone, and the owner has had this window let go of the
    // project (releaseProject), as for any replacement; the caller takes it again once it is done.
    virtual bool readyToReplaceProject(const QString& key, std::function<void()> request) = 0;
    // The project information and the output list after the capture window changed the project.
    virtual void updateLabels() = 0;
    virtual void updateOutputList() = 0;
    // The owner no longer holds its initial, untouched project.
    virtual void clearFreshProject() = 0;
    // The user's default project file (may not exist).
    virtual QString defaultProjectFilePath() = 0;
};

class DlgObjectControl : public TwDialog, public TwTurnTableViewSource {
    Q_OBJECT
public:
    // mainWindow may be null (no project). Not owned.
    DlgObjectControl(DlgObjectControlOwner* mainWindow, QWidget* parent);
    ~DlgObjectControl() override;

    // The widgets, for the owner and the tests.
    struct Widgets {
        QTabWidget* leftTabs = nullptr;
        QTabWidget* rightTabs = nullptr;
        QWidget* projectPage = nullptr;
        QWidget* settingsPage = nullptr;
        QWidget* cameraPage = nullptr;
        QWidget* turntablePage = nullptr;
        QWidget* previewPage = nullptr;
        QWidget* imagesPage = nullptr;
        QWidget* logPage = nullptr;
        QDialogButtonBox* buttonBox = nullptr;
        // Project page.
        QComboBox* cameraCombo = nullptr;
        QPushButton* cameraButton = nullptr;
        QComboBox* scriptCombo = nullptr;
        QPushButton* turntableButton = nullptr;
        // Why the turntable did not connect (or lost its connection); empty and hidden otherwise.
        QLabel* deviceStatus = nullptr;
        QLabel* projectLabel = nullptr;
        QPushButton* editUserDataButton = nullptr;
        QComboBox* templateCombo = nullptr;
        QPushButton* newProjectButton = nullptr;
        QCheckBox* numberedFolders = nullptr;
        TwFileLineEdit* imagePath = nullptr;
        // Says where the pictures of an image-sequence project go (the Image Path is not used).
        QLabel* imagePathNote = nullptr;
        QSpinBox* columns = nullptr;
        QLabel* rowsLabel = nullptr;
        QSpinBox* rows = nullptr;
        QLabel* statesLabel = nullptr;
        QSpinBox* states = nullptr;
        QLabel* captureLabel = nullptr;
        QLabel* captureRowLabel = nullptr;
        QSpinBox* captureRow = nullptr;
        QLabel* captureStateLabel = nullptr;
        QSpinBox* captureState = nullptr;
        QPushButton* moreOptionsButton = nullptr;
        ClickLabel* moreOptionsLabel = nullptr;
        // Settings page.
        QComboBox* trigger = nullptr;
        QDoubleSpinBox* preTriggerDelay = nullptr;
        QDoubleSpinBox* postTriggerDelay = nullptr;
        QComboBox* imageSource = nullptr;
        QLabel* watchedFolderLabel = nullptr;
        TwFileLineEdit* watchedFolder = nullptr;
        QLabel* folderModeLabel = nullptr;
        QComboBox* folderMode = nullptr;
        QLabel* shootToRamLabel = nullptr;
        QCheckBox* shootToRam = nullptr;
        QLabel* interleavedLabel = nullptr;
        QCheckBox* interleaved = nullptr;
        QLabel* renameLabel = nullptr;
        QCheckBox* renameFiles = nullptr;
        QLabel* patternLabel = nullptr;
        QLineEdit* pattern = nullptr;
        QLabel* sequenceLabel = nullptr;
        // Camera page: program mode, aperture, shutter, ISO, white balance, image format,
        // compression, battery, focal length, exposure indicator.
        TwCameraPropertyWidget* propertyWidgets[10] = {};
        // Turntable page and box.
        QGroupBox* tableSetup = nullptr;
        // As deviceStatus, beside the script's connection controls in "Table Setup".
        QLabel* tableStatus = nullptr;
        QGroupBox* tableControl = nullptr;
        QVBoxLayout* turntableLayout = nullptr;
        QPushButton* detachTableButton = nullptr;
        TwTurnTableView* tableView = nullptr;
        QLabel* statusLabel = nullptr;
        QPushButton* startButton = nullptr;
        QPushButton* quickButton = nullptr;
        QPushButton* pauseButton = nullptr;
        QPushButton* stepButton = nullptr;
        QPushButton* abortButton = nullptr;
        // Preview page.
        QToolBar* toolBar = nullptr;
        QAction* captureAction = nullptr;
        QAction* liveViewAction = nullptr;
        QAction* reshootAction = nullptr;
        QSpinBox* reviewColumn = nullptr;
        QSpinBox* reviewRow = nullptr;
        QLabel* reviewStateLabel = nullptr;
        QSpinBox* reviewState = nullptr;
        QComboBox* zoom = nullptr;
        QComboBox* rotation = nullptr;
        QToolButton* displayMode = nullptr;
        QAction* detachPreviewAction = nullptr;
        QScrollArea* previewArea = nullptr;
        // Images page.
        QSlider* imageSize = nullptr;
        QLabel* stateComboLabel = nullptr;
        QComboBox* stateCombo = nullptr;
        QScrollArea* lightTableArea = nullptr;
        // Log page.
        QTextEdit* log = nullptr;
    };
    const Widgets& widgets() const { return w; }

    // The owner's project, or null.
    TwObjectProject* project() const;
    TwCameraControl* connectedCamera() const { return camera; }
    TwTurntableControl* turntableHost() const { return turntable; }
    TwCameraPreview* previewWidget() const { return preview; }
    ObjectControlLightTable* lightTableWidget() const { return lightTable; }
    QTabWidget* rightTabWidget() const { return w.rightTabs; }
    TwDialog* previewFloatingWindow() const { return previewWindow; }
    TwDialog* tableFloatingWindow() const { return tableWindow; }
    bool isPreviewDetached() const { return previewDetached; }
    bool isTableDetached() const { return tableDetached; }
    bool hasMoreOptions() const { return moreOptions; }
    TwCameraRefreshTimer* cameraRefreshTimer() const { return refreshTimer; }
    // True while a run started here, a quick shoot, a reshoot or a script call is in progress.
    bool isBusy() const;
    // True (and says so in the log) while busy: for the controls that could delete a running
    // sequence or script, or start a second cycle on it.
    bool refuseWhileBusy();

    // The rename pattern for the current project's grid and the default file format.
    QString defaultRenamePattern() const;
    // The project's crop orientation in degrees (0 without project).
    static int projectOrientation(const TwObjectProject* project);
    // The next numbered folder after path: its trailing digits counted up as text (padded to
    // their number), or "_1" appended when it ends in none. A trailing "/" is dropped first.
    static QString nextNumberedFolder(const QString& path);
    // Why pictures cannot be stored into folder (created when missing); empty when they can.
    static QString imageFolderProblem(const QString& folder);
    // Whether the project is an image sequence, whose pictures replace its cells' own files.
    static bool isImageSequence(const TwObjectProject* project);
    // The folder of an image-sequence project's pictures (that of its first image with a file);
    // empty when it has none.
    static QString sequenceFolder(const TwObjectProject* project);
    // Asks (once per run) whether the existing files may be replaced; true to replace them.
    // Remembered under "ignoremessage/capturereplacepictures" when the user answers "Yes to All".
    bool confirmReplacingPictures(const QStringList& files);
    // Asks (every run) whether files that belong to no image of the project (an earlier project's
    // pictures in the Image Path) may be replaced by the run's renamed pictures; true to replace.
    bool confirmReplacingOtherFiles(const QStringList& files);

    // Builds and configures a new sequence for a run from the controls; false (with the reason
    // shown) when none could be made.
    bool createSequence();
    void updateStateCombo();
    // Stops and lets go of everything that refers to the current project; the owner calls it
    // before it replaces or drops the project, and the window takes the next one from the event
    // loop (takeProject), once the owner has put it in place, with the Image Path that project
    // gives a window opened then (initialImagePath).
    void releaseProject();

    // TwTurnTableViewSource
    TwObjectProject* currentProject() const override { return project(); }
    TwTurntableSequence* currentSequence() const override { return sequence; }

signals:
    void editUserData();

public slots:
    void setProjectName(const QString& name);
    void emitEditUserData();
    void saveCaptureSettings();
    void updateCaptureSettings();
    void updateButtons();
    void updateControls();
    void showMoreOptions();
    void shootToRamClicked(int state);
    void renameImagesClicked(int state);
    void folderModeChanged(int mode);
    void detachAttachPreview();
    void detachAttachTableControl();
    void accept() override;

    void connectCamera();
    void disconnectCamera();
    void updateCameraList();
    void triggerCamera();
    void toggleLiveView();
    void newLiveViewImage(QByteArray ba);
    void newImage(QByteArray data, QString fileName, int column, int row, int state);
    void timer();
    void doLoadScript();
    void doUnloadScript();
    void moveTable();
    void refreshRowsColumns();
    void updateRowsColumns();
    void newProject();
    void updateSequenceLabel();
    void doSequence();
    void doQuickShoot();
    void pauseSequence();
    void singleStepSequence();
    void sequenceAbort();
    void sequenceFinished();
    void sequenceStateChanged();
    void currentImageChanged(int column, int row, int state);
    void currentTableChanged(int column, int row, int state);
    void imageUpdate();
    void changedViewstate(int index);
    void columnRowStateChanged(int value);
    void slotIsReviewImage(int column, int row, int state);
    void slotPreviewRequestImage(int deltacolumn, int deltarow, int deltastate);
    void zoomChanged(int index);
    void setZoomValue(double value);
    void displayNormal();
    void displayHighlights();
    void displayShadows();
    void setDisplayMode(TwCameraPreview::DisplayMode mode);
    void orientationChanged(int index);
    void addLogMsg(QString msg);
    void addDebugLogMsg(QString msg);
    void addErrorLogMsg(QString msg);
    // The host's connected(bool): shows why a connection failed beside the connection controls.
    void tableConnectionChanged(bool status);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildProjectPage();
    void buildSettingsPage();
    void buildCameraPage();
    void buildTurntablePage();
    QWidget* buildTurntableBox();
    void buildPreviewPage();
    void buildImagesPage();
    void loadCaptureSettings();
    void fillScriptCombo();
    void updateTemplateFiles();
    // The Image Path a window opened now shows: the project's folder, else the last one used, else
    // the user's pictures.
    void initialImagePath();
    // Connects to the owner's project when it is another one than the last (none: nothing).
    void followProject();
    // After releaseProject: follows the owner's project again and shows it; a connected camera
    // gets its camera-only sequence on it again.
    void takeProject();
    // The camera-only sequence of the connected camera, in place of the current one.
    void makeCameraSequence();
    // Binds the Camera page's widgets to camera's properties (null: unbinds them).
    void bindPropertyWidgets(TwCameraControl* bound);
    // Stops and lets go of the current sequence (see the header comment).
    void dropSequence();
    // Applies the controls every sequence takes (rename, pauses).
    void configureSequence(TwTurntableSequence* made);
    void closeCamera();
    void setDisplayModeIcon(int mode);
    // The Image Path field and its note follow the project (an image sequence does not use it).
    void updateImagePathNote();
    // The two connection status labels; empty text hides them.
    void setTableStatus(const QString& text);
    // The run's buttons back to idle (Pause and Single Step off).
    void resetRunButtons();
    // One line at the end of the log, as plain text (paths may hold "<" or "&").
    void appendLogLine(const QString& line);

    Widgets w;
    QImage arrowRightImage;
    QImage arrowUpImage;
    bool moreOptions = false;
    TwDialog* previewWindow = nullptr;
    bool previewDetached = false;
    TwDialog* tableWindow = nullptr;
    bool tableDetached = false;
    int cameraTabIndex = 2;
    int turntableTabIndex = 3;
    int settingsTabIndex = 1;
    DlgObjectControlOwner* mainWindow;
    QPointer<TwTurntableSequence> sequence;
    QPointer<TwCameraControl> camera;
    TwTurntableControl* turntable;
    TwCameraPreview* preview = nullptr;
    ObjectControlLightTable* lightTable = nullptr;

    TwCameraRefreshTimer* refreshTimer = nullptr;
    QTimer* tickTimer = nullptr;
    QPointer<TwObjectProject> followedProject;
    QList<QMetaObject::Connection> projectConnections;
    bool quickShooting = false;
    // A camera was connected and has not been closed (it may have been deleted meanwhile).
    bool cameraOpen = false;
    // The owner is dropping its project: none is shown until it has put the next one in place.
    bool projectReleased = false;
    bool lastBusy = false;
    // The host's log lines since its last connected() signal, and whether it was connected then.
    QStringList tableErrors;
    QStringList tableMessages;
    bool tableWasConnected = false;
    // The name of the loaded turntable script, for the log.
    QString loadedScript;
    std::unique_ptr<TwHttpServerHandler> requestHook;
};
