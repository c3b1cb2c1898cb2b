// The capture window's structure: pages, controls, settings, enable and visibility rules, and the
// floating preview and table-control windows. What the controls do is DlgObjectControlOperations.cpp.
#include "spindora/capture/DlgObjectControl.h"

#include "spindora/camera/TwCameraControl.h"
#include "spindora/camera/TwCameraList.h"
#include "spindora/camera/TwUsbDeviceWatcher.h"
#include "spindora/camera/widgets/TwCameraPropertyWidget.h"
#include "spindora/capture/ClickLabel.h"
#include "spindora/capture/ObjectControlLightTable.h"
#include "spindora/capture/TwTurntableControl.h"
#include "spindora/capture/TwTurntableScripts.h"
#include "spindora/capture/TwTurntableSequence.h"
#include "spindora/capture/io/CaptureLogging.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/core/widgets/TwWindowFit.h"
#include "spindora/output/webserver/TwHttpServerHandler.h"
#include "spindora/output/webserver/widgets/TwWebServerDialog.h"
#include "spindora/project/TwObjectProject.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

// Has to run before the first icon or image is loaded from these resources. Q_INIT_RESOURCE
// declares a function of the global namespace, so this helper stands outside the unnamed namespace
// below.
static void initCaptureWindowResources()
{
    Q_INIT_RESOURCE(capture_window);
    Q_INIT_RESOURCE(lighttable);
    Q_INIT_RESOURCE(core);
}

namespace {

// The window's hook in the local web server. No request is answered yet: a phone or a second
// screen may steer the capture through it one day. Runs on the server's connection threads, so it
// touches nothing of the window.
class CaptureRequestHook : public TwHttpServerHandler {
};

// A page of the upper tabs: asks for the room its page asks for, so that the upper pane is as high
// as its tallest page needs; it scrolls only when the window is too small for that.
class PageScrollArea : public QScrollArea {
public:
    // The scroll area takes ownership of the page. Being resizable, it stretches the page to the
    // viewport instead of leaving it at its hinted size.
    explicit PageScrollArea(QWidget* page)
    {
        setObjectName(QStringLiteral("pageArea"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setWidget(page);
    }
    QSize sizeHint() const override
    {
        // The frame counts on both sides. If the page hints a height of 300 but its wrapped labels
        // need 340 at the given width, 340 is asked for.
        const int frame = 2 * frameWidth();
        QSize hint = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
        // Wrapped labels need more height at the width the page gets than at its hinted one.
        if (widget()->hasHeightForWidth()) {
            // Before the first showing the viewport has no width of its own yet.
            const int width = isVisible() ? viewport()->width() : hint.width();
            hint.setHeight(qMax(hint.height(), widget()->heightForWidth(width)));
        }
        return hint + QSize(frame, frame);
    }

protected:
    // A new width can change how many lines the wrapped labels take, so the layout is told to ask
    // sizeHint again. A change of height alone is left out, because the resize that follows such a
    // request would otherwise trigger the next one.
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        if (widget()->hasHeightForWidth() && event->size().width() != event->oldSize().width())
            updateGeometry();
    }
};

// The lower tabs (preview, images, log) ask for no more than their least size: the panes above
// take the room their pages need first, and the window's spare height goes to the preview.
class ViewTabs : public QTabWidget {
public:
    QSize sizeHint() const override
    {
        const QSize hint = QTabWidget::sizeHint();
        return QSize(hint.width(), minimumSizeHint().height());
    }
};

// The button shows no text, so the tool tip also serves as its name for screen readers. Push
// buttons in a dialog are auto-default unless told otherwise; switching that off keeps Return in
// an edit field from pressing one.
QPushButton* iconButton(const QString& icon, const QString& toolTip)
{
    auto* button = new QPushButton(QIcon(icon), QString());
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// A label for why the turntable is not connected: wrapped, plain text (the script's words), hidden
// while empty.
QLabel* statusLabel()
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

// The minimum of 1 keeps an empty dimension from being entered. The capture boxes made from this
// lower the maximum again.
QSpinBox* countSpinBox()
{
    auto* spin = new QSpinBox;
    spin->setRange(1, 99999);
    return spin;
}

} // namespace

// The order matters: the resources come before anything that loads an icon, the pages before the
// signals that touch their widgets, and the stored settings after both, since loading them sets
// off the handlers. The request hook is registered last, when the window is complete.
DlgObjectControl::DlgObjectControl(DlgObjectControlOwner* owner, QWidget* parent)
    : TwDialog(parent)
    , mainWindow(owner)
    , turntable(new TwTurntableControl)
{
    initCaptureWindowResources();
    twInitCameraWidgetImages();
    arrowRightImage = QImage(QStringLiteral(":/images/arrow_right.png"));
    // Qt's vertical axis points down, so a positive angle turns clockwise; -90 turns the right
    // arrow into one pointing up. showMoreOptions switches between the two.
    arrowUpImage = arrowRightImage.transformed(QTransform().rotate(-90));

    w.buttonBox = new QDialogButtonBox;
    // Neither default nor auto-default, so that Return in an edit field does not close the window.
    // Its click is connected to accept directly, not through the box's accepted signal.
    QPushButton* close = w.buttonBox->addButton(tr("Close"), QDialogButtonBox::AcceptRole);
    close->setDefault(false);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &DlgObjectControl::accept);

    w.leftTabs = new QTabWidget;
    // The pages are built before they are wrapped below, because a PageScrollArea needs its
    // finished page to compute a size hint.
    buildProjectPage();
    buildSettingsPage();
    buildCameraPage();
    buildTurntablePage();
    // Scrolled, so that the tallest page (or a script's many panel rows) does not set the
    // window's least height; at their full height where the screen has room.
    auto scrolled = [](QWidget* page) { return new PageScrollArea(page); };
    w.leftTabs->addTab(scrolled(w.projectPage), tr("Project"));
    settingsTabIndex = w.leftTabs->addTab(scrolled(w.settingsPage), tr("Settings"));
    cameraTabIndex = w.leftTabs->addTab(scrolled(w.cameraPage), tr("Camera"));
    turntableTabIndex = w.leftTabs->addTab(scrolled(w.turntablePage), tr("Turntable"));
    // Both tabs start locked, as no device is connected yet. updateControls unlocks the camera tab
    // while there is a camera.
    w.leftTabs->setTabEnabled(cameraTabIndex, false);
    w.leftTabs->setTabEnabled(turntableTabIndex, false);

    w.rightTabs = new ViewTabs;
    // The preview page comes first: buildImagesPage connects the reshoot action, which is created
    // there.
    buildPreviewPage();
    buildImagesPage();
    w.logPage = w.log = new QTextEdit;
    w.log->setObjectName(QStringLiteral("captureLog"));
    w.log->setReadOnly(true);
    w.log->setFontFamily(QStringLiteral("Courier"));
    w.log->setAcceptRichText(false);
    w.log->setLineWrapMode(QTextEdit::NoWrap);
    w.rightTabs->addTab(w.previewPage, tr("Preview"));
    w.rightTabs->addTab(w.imagesPage, tr("Images"));
    w.rightTabs->addTab(w.logPage, tr("Log"));

    auto* top = new QHBoxLayout;
    top->addWidget(w.leftTabs, 1);
    top->addWidget(buildTurntableBox(), 0);
    auto* layout = new QVBoxLayout(this);
    // The pages above get the height they ask for; the preview and the light table the rest.
    layout->addLayout(top, 0);
    layout->addWidget(w.rightTabs, 1);
    layout->addWidget(w.buttonBox);

    setWindowTitle(tr("Camera/Turntable Control"));
    // Larger than the content asks for, up to the screen's height with the window's frame: the
    // preview gets the room.
    const QRect area = TwWindowFit::availableArea(this);
    // An empty area means no screen size is known, and the plain 1100 x 860 is taken. With room
    // for 1024 x 700 the window starts at 1024 x 700. A stored geometry is loaded after this, so
    // that it can replace the computed size.
    resize(area.isEmpty() ? QSize(1100, 860) : QSize(1100, 860).boundedTo(TwWindowFit::largestSize(this, area)));
    loadSettings(QStringLiteral("controlwindow"));

    // The camera list: once now, 100 ms after every plug or unplug, every 5 s from the tick.
    TwCameraList* list = TwCameraList::instance();
    // Connected before the first refresh, so that its result is not missed. The direct call below
    // fills the list even if the refresh signals nothing.
    connect(list, &TwCameraList::listUpdated, this, &DlgObjectControl::updateCameraList);
    refreshTimer = new TwCameraRefreshTimer(list, this);
    list->refresh();
    updateCameraList();
    updateControls();

    connect(turntable, &TwTurntableControl::debugLog, this, &DlgObjectControl::addDebugLogMsg);
    connect(turntable, &TwTurntableControl::messageLog, this, &DlgObjectControl::addLogMsg);
    connect(turntable, &TwTurntableControl::errorLog, this, &DlgObjectControl::addErrorLogMsg);
    connect(turntable, &TwTurntableControl::connected, this, &DlgObjectControl::updateButtons);
    connect(turntable, &TwTurntableControl::connected, this, &DlgObjectControl::tableConnectionChanged);
    // Besides going to the log, messages and errors are gathered in two lists, so that code can
    // look at what the script said. Naming this as the context ends the connections with the
    // window.
    connect(turntable, &TwTurntableControl::messageLog, this, [this](const QString& line) { tableMessages << line; });
    connect(turntable, &TwTurntableControl::errorLog, this, [this](const QString& line) { tableErrors << line; });
    connect(turntable, &TwTurntableControl::currentTableChanged, w.tableView, &TwTurnTableView::currentTableChanged);

    tickTimer = new QTimer(this);
    // Twenty ticks a second.
    tickTimer->setInterval(50);
    connect(tickTimer, &QTimer::timeout, this, &DlgObjectControl::timer);
    tickTimer->start();

    // Runs once the buttons and pages exist, because changing the boxes calls
    // updateCaptureSettings and updateButtons. The settings are saved whenever the dialog
    // finishes, however it was closed.
    loadCaptureSettings();
    connect(this, &QDialog::finished, this, &DlgObjectControl::saveCaptureSettings);

    followProject();
    initialImagePath();
    updateImagePathNote();
    refreshRowsColumns();
    updateRowsColumns();
    updateSequenceLabel();
    w.tableView->updateRowsColumns();
    w.tableView->update();
    updateButtons();
    updateStateCombo();

    // From here on the server may call the hook from its own threads. The window owns the hook,
    // the server is only given a pointer, and the destructor has to withdraw it.
    requestHook = std::make_unique<CaptureRequestHook>();
    TwWebServerDialog::shared()->addHandler(requestHook.get());
}

DlgObjectControl::~DlgObjectControl()
{
    // Withdrawn first, because the server's threads could otherwise reach the hook while the
    // window is being taken apart; the object itself is freed later, with the members.
    TwWebServerDialog::shared()->removeHandler(requestHook.get());
    // The camera can outlive the window: it is not deleted here. So the live view is stopped, the
    // property widgets are unbound and the signals to this window are cut.
    if (camera && camera->isLiveViewActive())
        camera->stopLiveView();
    bindPropertyWidgets(nullptr);
    if (camera)
        camera->disconnect(this);
    // The sequence refers to the turntable, so it goes first.
    delete sequence.data();
    // The host goes with the window; one still inside a script call goes when the call returns.
    turntable->disconnect(this);
    // Deleting the control in the middle of a script call would pull it from under code still on
    // the stack. deleteLater postpones that until control is back in the event loop.
    if (turntable->isRunningScript())
        turntable->deleteLater();
    else
        delete turntable;
}

// Null without an owner and once projectReleased is set, so callers have to test the result each
// time instead of keeping it.
TwObjectProject* DlgObjectControl::project() const
{
    return mainWindow && !projectReleased ? mainWindow->ownerProject() : nullptr;
}

// Follows the chain from the project to the crop settings and answers 0, no rotation, when a link
// is missing. A caller can therefore pass a null project, as happens when the window opens without
// one.
int DlgObjectControl::projectOrientation(const TwObjectProject* project)
{
    if (!project || !project->configuration() || !project->configuration()->imageprocessing
        || !project->configuration()->imageprocessing->crop)
        return 0;
    return project->configuration()->imageprocessing->crop->orientation();
}

// Lays out the device and project boxes. The device box needs no project; the fields for rows,
// states and capture are created here but stay hidden until updateButtons or showMoreOptions shows
// them.
void DlgObjectControl::buildProjectPage()
{
    w.projectPage = new QWidget;
    auto* page = new QHBoxLayout(w.projectPage);

    auto* devices = new QGroupBox(tr("Devices"));
    auto* grid = new QGridLayout(devices);
    grid->addWidget(new QLabel(tr("Camera:")), 0, 0);
    w.cameraCombo = new QComboBox;
    w.cameraCombo->setMinimumWidth(120);
    grid->addWidget(w.cameraCombo, 0, 1);
    w.cameraButton = iconButton(QStringLiteral("://images/connect.png"), tr("Connect Camera"));
    w.cameraButton->setMinimumWidth(50);
    connect(w.cameraButton, &QPushButton::clicked, this, &DlgObjectControl::connectCamera);
    grid->addWidget(w.cameraButton, 0, 2);
    grid->addWidget(new QLabel(tr("Turntable:")), 1, 0);
    w.scriptCombo = new QComboBox;
    w.scriptCombo->setMinimumWidth(120);
    grid->addWidget(w.scriptCombo, 1, 1);
    w.turntableButton = iconButton(QStringLiteral("://images/connect.png"), tr("Connect Turntable"));
    w.turntableButton->setMinimumWidth(50);
    connect(w.turntableButton, &QPushButton::clicked, this, &DlgObjectControl::doLoadScript);
    grid->addWidget(w.turntableButton, 1, 2);
    w.deviceStatus = statusLabel();
    grid->addWidget(w.deviceStatus, 2, 0, 1, 3);
    grid->setRowStretch(3, 2);
    // Filled after the combo has its place, from the script folder; the entry used last is chosen
    // again.
    fillScriptCombo();

    auto* projectBox = new QGroupBox(tr("Project"));
    auto* p = new QGridLayout(projectBox);
    p->addWidget(new QLabel(tr("Project File:")), 2, 0);
    w.projectLabel = new QLabel(QStringLiteral("-"));
    p->addWidget(w.projectLabel, 2, 1, 1, 2);
    w.editUserDataButton = new QPushButton(tr("Edit User Data"));
    w.editUserDataButton->setAutoDefault(false);
    connect(w.editUserDataButton, &QPushButton::clicked, this, &DlgObjectControl::emitEditUserData);
    p->addWidget(w.editUserDataButton, 2, 3);

    p->addWidget(new QLabel(tr("Template:")), 3, 0);
    auto* templateRow = new QHBoxLayout;
    w.templateCombo = new QComboBox;
    templateRow->addWidget(w.templateCombo);
    w.newProjectButton = new QPushButton(tr("New Project"));
    w.newProjectButton->setAutoDefault(false);
    connect(w.newProjectButton, &QPushButton::clicked, this, &DlgObjectControl::newProject);
    templateRow->addWidget(w.newProjectButton);
    w.numberedFolders = new QCheckBox(tr("Numbered Folders"));
    w.numberedFolders->setToolTip(tr("Automatically chooses a folder name."));
    templateRow->addWidget(w.numberedFolders);
    templateRow->addStretch();
    p->addLayout(templateRow, 3, 1, 1, 3);
    updateTemplateFiles();

    // columnSpan is set just for this row and put back to 1, because the watched folder on the
    // settings page is added through the same function.
    columnSpan = 4;
    w.imagePath = addDirectoryRow(p, tr("Image Path:"), nullptr, QByteArray(), tr("Image Path"));
    columnSpan = 1;
    w.imagePathNote = new QLabel;
    w.imagePathNote->setWordWrap(true);
    w.imagePathNote->setTextFormat(Qt::PlainText);
    w.imagePathNote->hide();
    p->addWidget(w.imagePathNote, 5, 1, 1, 4);

    p->addWidget(new QLabel(tr("Dimensions:")), 6, 0);
    // Builds a label and a spin box in one grid cell. The label is handed back only where it has
    // to be hidden later; the columns are always shown, so they pass null.
    auto addCount = [&](const QString& text, int column, QLabel** label, QSpinBox** spin) {
        auto* cell = new QHBoxLayout;
        auto* shown = new QLabel(text);
        cell->addWidget(shown);
        *spin = countSpinBox();
        cell->addWidget(*spin, 1);
        p->addLayout(cell, 6, column);
        if (label)
            *label = shown;
        // The new size is applied when editing ends, by Return or by leaving the field. Reacting
        // to each digit would pass through 3 columns on the way to 36.
        connect(*spin, &QSpinBox::editingFinished, this, &DlgObjectControl::updateRowsColumns);
    };
    addCount(tr("Columns:"), 1, nullptr, &w.columns);
    addCount(tr("Rows:"), 2, &w.rowsLabel, &w.rows);
    addCount(tr("States:"), 3, &w.statesLabel, &w.states);

    w.captureLabel = new QLabel(tr("Capture:"));
    p->addWidget(w.captureLabel, 7, 0);
    // These boxes choose one row and one state to capture. Their maximum starts at 1, which leaves
    // a single choice until a larger grid raises it.
    auto addCapture = [&](const QString& text, int column, QLabel** label, QSpinBox** spin) {
        auto* cell = new QHBoxLayout;
        *label = new QLabel(text);
        cell->addWidget(*label);
        *spin = countSpinBox();
        (*spin)->setMaximum(1);
        cell->addWidget(*spin, 1);
        p->addLayout(cell, 7, column);
    };
    addCapture(tr("Row:"), 2, &w.captureRowLabel, &w.captureRow);
    addCapture(tr("State:"), 3, &w.captureStateLabel, &w.captureState);

    auto* more = new QHBoxLayout;
    w.moreOptionsButton = new QPushButton;
    w.moreOptionsButton->setFlat(true);
    w.moreOptionsButton->setAutoDefault(false);
    w.moreOptionsButton->setIcon(QIcon(QPixmap::fromImage(arrowRightImage)));
    w.moreOptionsButton->setToolTip(tr("More Options"));
    w.moreOptionsButton->setAccessibleName(tr("More Options"));
    w.moreOptionsButton->setStyleSheet(QStringLiteral("QPushButton{border: none; margin: 0px -5px 0px -5px; padding: 0px;}"));
    connect(w.moreOptionsButton, &QPushButton::pressed, this, &DlgObjectControl::showMoreOptions);
    more->addWidget(w.moreOptionsButton);
    w.moreOptionsLabel = new ClickLabel(tr("More Options"));
    connect(w.moreOptionsLabel, &ClickLabel::pressed, this, &DlgObjectControl::showMoreOptions);
    more->addWidget(w.moreOptionsLabel);
    more->addStretch();
    p->addLayout(more, 8, 0, 1, 4);
    p->setRowStretch(9, 2);
    p->setColumnStretch(4, 2);
    // The array mixes labels and spin boxes, and a braced list needs one type, hence the casts to
    // QWidget. The set matches the widgets showMoreOptions switches, so both lists have to change
    // together.
    for (QWidget* hidden : {static_cast<QWidget*>(w.rowsLabel), static_cast<QWidget*>(w.rows),
                            static_cast<QWidget*>(w.statesLabel), static_cast<QWidget*>(w.states),
                            static_cast<QWidget*>(w.captureLabel), static_cast<QWidget*>(w.captureRowLabel),
                            static_cast<QWidget*>(w.captureRow), static_cast<QWidget*>(w.captureStateLabel),
                            static_cast<QWidget*>(w.captureState)})
        hidden->hide();

    page->addWidget(devices);
    page->addWidget(projectBox, 1);
}

// Fills the boxes and connects their signals only at the end. The handlers reach buttons that
// buildTurntableBox and the other builders make later, so nothing here may set them off.
void DlgObjectControl::buildSettingsPage()
{
    w.settingsPage = new QWidget;
    auto* page = new QHBoxLayout(w.settingsPage);

    auto* triggerBox = new QGroupBox(tr("Trigger"));
    auto* t = new QGridLayout(triggerBox);
    t->setColumnStretch(1, 1);
    t->addWidget(new QLabel(tr("Trigger:")), 0, 0);
    w.trigger = new QComboBox;
    // The numbers are read through currentData in updateButtons and updateCaptureSettings, while
    // the settings store the position in the list. Position and number agree, and a new entry has
    // to keep it that way.
    w.trigger->addItem(tr("USB/PTP"), 0);
    w.trigger->addItem(tr("Turntable"), 1);
    w.trigger->addItem(tr("Manual"), 2);
    t->addWidget(w.trigger, 0, 1, Qt::AlignLeft);
    // The delays are in seconds, from 0 to 1000 with one decimal; saveCaptureSettings stores the
    // same unit.
    auto delay = [&](const QString& text, int row) {
        t->addWidget(new QLabel(text), row, 0);
        auto* spin = new QDoubleSpinBox;
        spin->setRange(0, 1000);
        spin->setDecimals(1);
        spin->setSuffix(QStringLiteral(" s"));
        t->addWidget(spin, row, 1, Qt::AlignLeft);
        return spin;
    };
    w.preTriggerDelay = delay(tr("Delay before Trigger:"), 1);
    w.postTriggerDelay = delay(tr("Delay after Trigger:"), 2);

    auto* sourceBox = new QGroupBox(tr("Image Source"));
    auto* s = new QGridLayout(sourceBox);
    s->setColumnStretch(1, 1);
    s->addWidget(new QLabel(tr("Image Source:")), 0, 0);
    w.imageSource = new QComboBox;
    // Numbered like the trigger: 0 needs a camera, 1 shows the watched folder's rows, 2 hides the
    // download option. updateCaptureSettings decides by these values.
    w.imageSource->addItem(tr("USB/PTP"), 0);
    w.imageSource->addItem(tr("Watched Folder"), 1);
    w.imageSource->addItem(tr("Manual"), 2);
    s->addWidget(w.imageSource, 0, 1, Qt::AlignLeft);
    w.watchedFolder = addDirectoryRow(s, tr("Watched Folder:"), nullptr, QByteArray(), tr("Watched Folder for input images"));
    // Taken straight after the call that added the row, because currentRowLabel stands for the
    // latest one. The label is needed to hide the row when no folder is watched.
    w.watchedFolderLabel = currentRowLabel;
    // rowCount gives the next free row, so the lines below follow on from wherever the folder row
    // was put.
    const int modeRow = s->rowCount();
    w.folderModeLabel = new QLabel(tr("Mode:"));
    s->addWidget(w.folderModeLabel, modeRow, 0);
    w.folderMode = new QComboBox;
    // Here position and number agree too: folderModeChanged receives the position and treats 0 as
    // Link, while the settings store the number.
    w.folderMode->addItem(tr("Link"), 0);
    w.folderMode->addItem(tr("Copy"), 1);
    w.folderMode->addItem(tr("Move"), 2);
    s->addWidget(w.folderMode, modeRow, 1, Qt::AlignLeft);
    // Appends a row with a label and a check box, and hands back both, since rows are shown,
    // hidden or locked with their label.
    auto checkRow = [&](const QString& label, const QString& text, QLabel** shownLabel) {
        const int row = s->rowCount();
        *shownLabel = new QLabel(label);
        s->addWidget(*shownLabel, row, 0);
        auto* check = new QCheckBox(text);
        s->addWidget(check, row, 1);
        return check;
    };
    w.shootToRam = checkRow(tr("Storage:"), tr("Shoot to RAM"), &w.shootToRamLabel);
    w.interleaved = checkRow(tr("Download:"), tr("Interleaved"), &w.interleavedLabel);
    w.renameFiles = checkRow(tr("Rename Image Files:"), QString(), &w.renameLabel);
    w.renameFiles->setAccessibleName(tr("Rename Image Files:"));
    const int patternRow = s->rowCount();
    w.patternLabel = new QLabel(tr("Pattern:"));
    w.patternLabel->setEnabled(false);
    s->addWidget(w.patternLabel, patternRow, 0);
    // Starts with the default pattern, which loadCaptureSettings uses as the fallback and
    // saveCaptureSettings compares against. It stays disabled until renaming is switched on.
    w.pattern = new QLineEdit(defaultRenamePattern());
    w.pattern->setEnabled(false);
    s->addWidget(w.pattern, patternRow, 1);
    w.sequenceLabel = new QLabel;
    // Rich text because the label carries links, whose clicks go to the dialog's linkActivated
    // below. Text put into it from outside has to be escaped.
    w.sequenceLabel->setTextFormat(Qt::RichText);
    w.sequenceLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w.sequenceLabel->setWordWrap(true);
    w.sequenceLabel->setEnabled(false);
    // Under the labels too: the examples and the sentences keep to fewer lines.
    s->addWidget(w.sequenceLabel, patternRow + 1, 0, 1, 2);

    // Connected after the entries were added: adding the first one to an empty combo selects it
    // and would already call the handler, before the buttons it updates exist.
    connect(w.trigger, qOverload<int>(&QComboBox::currentIndexChanged), this, &DlgObjectControl::updateCaptureSettings);
    connect(w.imageSource, qOverload<int>(&QComboBox::currentIndexChanged), this, &DlgObjectControl::updateCaptureSettings);
    connect(w.folderMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &DlgObjectControl::folderModeChanged);
    connect(w.shootToRam, &QCheckBox::stateChanged, this, &DlgObjectControl::shootToRamClicked);
    connect(w.renameFiles, &QCheckBox::stateChanged, this, &DlgObjectControl::renameImagesClicked);
    connect(w.pattern, &QLineEdit::editingFinished, this, &DlgObjectControl::updateSequenceLabel);
    connect(w.sequenceLabel, &QLabel::linkActivated, this, &TwDialog::linkActivated);

    // Side by side: the image source's rows and the pattern's examples make it the tallest page,
    // and the upper pane is as high as its tallest page.
    auto* triggerColumn = new QVBoxLayout;
    triggerColumn->addWidget(triggerBox);
    triggerColumn->addStretch();
    page->addLayout(triggerColumn);
    auto* sourceColumn = new QVBoxLayout;
    sourceColumn->addWidget(sourceBox);
    sourceColumn->addStretch();
    page->addLayout(sourceColumn, 1);
}

void DlgObjectControl::buildCameraPage()
{
    w.cameraPage = new QWidget;
    auto* page = new QHBoxLayout(w.cameraPage);
    auto* settings = new QGroupBox(tr("Camera Settings"));
    auto* g = new QGridLayout(settings);
    g->setRowStretch(4, 1);
    g->setColumnStretch(4, 1);
    // Puts the label in the given column and the widget in the next, so the pairs start at columns
    // 0 and 2 and column 4 takes the spare width. The widget is returned so that it can be stored
    // in the same statement.
    auto place = [&](const QString& label, TwCameraPropertyWidget* widget, int row, int column) {
        g->addWidget(new QLabel(label), row, column);
        g->addWidget(widget, row, column + 1);
        return widget;
    };
    w.propertyWidgets[0] = place(tr("Exposure Program:"), new TwCameraPropertyWidgetProgramMode, 0, 0);
    w.propertyWidgets[1] = place(tr("F-Number:"), new TwCameraPropertyWidgetQuickCombobox, 1, 0);
    w.propertyWidgets[2] = place(tr("Shutter:"), new TwCameraPropertyWidgetQuickCombobox, 2, 0);
    w.propertyWidgets[3] = place(tr("ISO:"), new TwCameraPropertyWidgetQuickCombobox, 3, 0);
    w.propertyWidgets[4] = place(tr("White Balance:"), new TwCameraPropertyWidgetWB(true), 1, 2);
    w.propertyWidgets[5] = place(tr("Image Format:"), new TwCameraPropertyWidget(true), 2, 2);
    w.propertyWidgets[6] = place(tr("Compression:"), new TwCameraPropertyWidget(true), 3, 2);

    auto* information = new QGroupBox(tr("Information"));
    information->setMinimumWidth(150);
    auto* i = new QVBoxLayout(information);
    w.propertyWidgets[7] = new TwCameraPropertyWidgetBattery;
    w.propertyWidgets[8] = new TwCameraPropertyWidgetFocalLength;
    w.propertyWidgets[9] = new TwCameraPropertyWidgetExposureIndicator;
    // The slots filled just above are 7 to 9; a further information widget has to extend the loop
    // as well.
    for (int k = 7; k < 10; ++k)
        i->addWidget(w.propertyWidgets[k]);
    i->addStretch();
    page->addWidget(settings, 1);
    page->addWidget(information);
}

// Prepares two empty group boxes, one for the setup and one for the controls, and hands their grid
// layouts to the turntable object. They have to exist before a script is loaded, as its panel rows
// go there.
void DlgObjectControl::buildTurntablePage()
{
    w.turntablePage = new QWidget;
    w.turntableLayout = new QVBoxLayout(w.turntablePage);
    w.tableSetup = new QGroupBox(tr("Table Setup"));
    auto* setup = new QGridLayout(w.tableSetup);
    w.detachTableButton = iconButton(QStringLiteral(":/images/detach_window.png"), tr("Detach table control to floating window."));
    connect(w.detachTableButton, &QPushButton::clicked, this, &DlgObjectControl::detachAttachTableControl);
    w.tableControl = new QGroupBox(tr("Table Control"));
    auto* control = new QGridLayout(w.tableControl);
    w.turntableLayout->addWidget(w.tableSetup);
    // Under the script's connection controls, so that a failed connect is seen where it was tried.
    w.tableStatus = statusLabel();
    w.turntableLayout->addWidget(w.tableStatus);
    // Stays on the page when the control box moves to its own window, so the way back remains
    // reachable from here.
    w.turntableLayout->addWidget(w.detachTableButton, 0, Qt::AlignRight);
    w.turntableLayout->addWidget(w.tableControl);
    w.turntableLayout->addStretch();
    turntable->setupLayout = setup;
    turntable->controlLayout = control;
}

// Builds the column beside the upper tabs, which stays visible whichever page is chosen. It
// returns a widget without a parent; adding it to the layout gives it one.
QWidget* DlgObjectControl::buildTurntableBox()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(tr("Turntable"));
    auto* inGroup = new QVBoxLayout(group);
    w.tableView = new TwTurnTableView(this);
    inGroup->addWidget(w.tableView);
    column->addWidget(group, 1);
    w.statusLabel = new QLabel;
    column->addWidget(w.statusLabel);
    auto* buttons = new QHBoxLayout;
    w.startButton = iconButton(QStringLiteral("://images/capture_start.png"), tr("Start Capture"));
    w.quickButton = iconButton(QStringLiteral("://images/capture_quick.png"), tr("Start Quick Shoot"));
    w.pauseButton = iconButton(QStringLiteral("://images/capture_pause.png"), tr("Pause"));
    w.stepButton = iconButton(QStringLiteral("://images/capture_singlestep.png"), tr("Single Step"));
    w.abortButton = iconButton(QStringLiteral("://images/capture_abort.png"), tr("Abort Capture"));
    // There is no run to pause or step through yet. Start and Quick Shoot are not set here, as
    // updateButtons works out their state.
    w.pauseButton->setEnabled(false);
    w.stepButton->setEnabled(false);
    connect(w.startButton, &QPushButton::clicked, this, &DlgObjectControl::doSequence);
    connect(w.quickButton, &QPushButton::clicked, this, &DlgObjectControl::doQuickShoot);
    connect(w.pauseButton, &QPushButton::clicked, this, &DlgObjectControl::pauseSequence);
    connect(w.stepButton, &QPushButton::clicked, this, &DlgObjectControl::singleStepSequence);
    connect(w.abortButton, &QPushButton::clicked, this, &DlgObjectControl::sequenceAbort);
    for (QPushButton* button : {w.startButton, w.quickButton, w.pauseButton, w.stepButton, w.abortButton})
        buttons->addWidget(button);
    column->addLayout(buttons);
    return box;
}

void DlgObjectControl::buildPreviewPage()
{
    w.previewPage = new QWidget;
    auto* page = new QVBoxLayout(w.previewPage);
    page->setContentsMargins(0, 0, 0, 0);
    w.toolBar = new QToolBar;
    QToolBar* bar = w.toolBar;
    bar->setIconSize(QSize(32, 32));
    bar->setBackgroundRole(QPalette::Window);
    bar->setAutoFillBackground(true);
    // A style sheet replaces the palette's background, so the window colour is written into it by
    // name. It is read once, when the page is built.
    bar->setStyleSheet(QStringLiteral("QToolBar {border: 1px solid gray; background-color: %1}")
                           .arg(palette().color(QPalette::Window).name()));

    w.captureAction = bar->addAction(QIcon(QStringLiteral(":/images/capture.png")), tr("Ca&pture"), this,
                                     &DlgObjectControl::triggerCamera);
    w.captureAction->setToolTip(tr("Take a test shot."));
    w.captureAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    w.liveViewAction = bar->addAction(QIcon(QStringLiteral(":/images/liveview.png")), tr("Toggle &Liveview"), this,
                                      &DlgObjectControl::toggleLiveView);
    w.liveViewAction->setToolTip(tr("Turn liveview on/off."));
    w.liveViewAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    // Created without a slot: the light table that handles it is made in buildImagesPage, which
    // completes the connection.
    w.reshootAction = bar->addAction(QIcon(QStringLiteral(":/images/reshoot.png")), tr("&Reshoot"));
    w.reshootAction->setToolTip(tr("Reshoot current image."));
    w.reshootAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    w.reshootAction->setEnabled(false);

    // An expanding empty widget pushes everything added after it to the right edge of the tool
    // bar.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    // Returns the action that QToolBar wraps around the label. A tool bar controls its widgets
    // through their actions, so hiding the label itself would not last.
    auto label = [&](const QString& text) {
        auto* shown = new QLabel(text);
        shown->setStyleSheet(QStringLiteral("QLabel{margin-left: 5px;}"));
        return bar->addWidget(shown);
    };
    // Review positions count from 0, unlike the grid's sizes, which start at 1. Wrapping leads
    // from the last picture of a turn back to the first. The box is disabled until there is
    // something to review.
    auto reviewSpin = [&] {
        auto* spin = new QSpinBox;
        spin->setMinimum(0);
        spin->setWrapping(true);
        spin->setSingleStep(1);
        spin->setEnabled(false);
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, &DlgObjectControl::columnRowStateChanged);
        return spin;
    };
    label(tr("Column: "));
    w.reviewColumn = reviewSpin();
    bar->addWidget(w.reviewColumn);
    label(tr("Row: "));
    w.reviewRow = reviewSpin();
    bar->addWidget(w.reviewRow);
    QAction* stateLabelAction = label(tr("State: "));
    w.reviewStateLabel = qobject_cast<QLabel*>(bar->widgetForAction(stateLabelAction));
    w.reviewState = reviewSpin();
    QAction* stateSpinAction = bar->addWidget(w.reviewState);
    // Hidden at first, through the two actions kept for the purpose: the label and the box have to
    // appear and disappear together.
    stateLabelAction->setVisible(false);
    stateSpinAction->setVisible(false);

    label(tr("Zoom: "));
    w.zoom = new QComboBox;
    // The data is the scale factor, with 1.0 for one to one. Fit is stored as 0.0, a value no real
    // factor has, so it can be told apart.
    const std::pair<const char*, double> zooms[] = {{"Fit", 0.0},  {"5%", 0.05},  {"10%", 0.1},  {"25%", 0.25},
                                                    {"50%", 0.5},  {"100%", 1.0}, {"200%", 2.0}, {"400%", 4.0}};
    for (const auto& zoom : zooms)
        w.zoom->addItem(QLatin1String(zoom.first), zoom.second);
    w.zoom->setStyleSheet(QStringLiteral("QComboBox{margin-right: 5px; padding-left: 5px;}"));
    connect(w.zoom, qOverload<int>(&QComboBox::currentIndexChanged), this, &DlgObjectControl::zoomChanged);
    bar->addWidget(w.zoom);

    label(tr("Rotate Images:"));
    w.rotation = new QComboBox;
    for (int degrees : {0, 90, 180, 270})
        w.rotation->addItem(QString::number(degrees), degrees);
    // findData gives -1 for an angle not in the list, such as 45, and qMax turns that into entry
    // 0, no rotation. Set before the signal is connected, so opening the window does not write an
    // orientation back.
    w.rotation->setCurrentIndex(qMax(0, w.rotation->findData(projectOrientation(project()))));
    connect(w.rotation, qOverload<int>(&QComboBox::currentIndexChanged), this, &DlgObjectControl::orientationChanged);
    bar->addWidget(w.rotation);
    auto* degree = new QLabel(QStringLiteral("\u00b0"));
    degree->setStyleSheet(QStringLiteral("QLabel{margin-left: 2px;}"));
    bar->addWidget(degree);

    label(tr("Display Mode:"));
    w.displayMode = new QToolButton;
    w.displayMode->setPopupMode(QToolButton::InstantPopup);
    w.displayMode->setIcon(QIcon(QStringLiteral(":/images/displaymode_normal.png")));
    w.displayMode->setToolTip(tr("Display Mode:"));
    w.displayMode->setAccessibleName(tr("Display Mode:"));
    auto* modes = new QMenu(w.displayMode);
    modes->addAction(QIcon(QStringLiteral(":/images/displaymode_normal.png")), tr("Normal"), this, &DlgObjectControl::displayNormal);
    modes->addAction(QIcon(QStringLiteral(":/images/displaymode_highlights.png")), tr("Highlights"), this,
                     &DlgObjectControl::displayHighlights);
    modes->addAction(QIcon(QStringLiteral(":/images/displaymode_shadows.png")), tr("Shadows"), this,
                     &DlgObjectControl::displayShadows);
    w.displayMode->setMenu(modes);
    bar->addWidget(w.displayMode);

    w.detachPreviewAction = bar->addAction(QIcon(QStringLiteral(":/images/detach_window.png")), tr("Detach Preview"), this,
                                           &DlgObjectControl::detachAttachPreview);
    w.detachPreviewAction->setToolTip(tr("Detach liveview to floating window."));

    // The preview is created here but placed in the scroll area further down, which then owns it.
    preview = new TwCameraPreview;
    // Before the first picture the view is the empty box at the fit zoom: it follows the view's
    // size (up to the preview's 640 x 480) instead of keeping the fixed 640 x 480 it starts with.
    preview->setImage(QImage(), -1, -1, -1);
    w.previewArea = new QScrollArea;
    // A picture or box smaller than the view stands in its middle.
    w.previewArea->setAlignment(Qt::AlignCenter);
    // Lets the preview fill the view when it is smaller, which the fit zoom needs to follow the
    // view's size.
    w.previewArea->setWidgetResizable(true);
    // Room for a useful view when the pages above take most of a small screen.
    w.previewArea->setMinimumHeight(150);
    w.previewArea->setWidget(preview);
    // Zoom and display mode can also be changed in the preview itself; these signals bring the
    // tool bar in line. In the other direction the combo calls zoomChanged.
    connect(preview, &TwCameraPreview::changeZoom, this, &DlgObjectControl::setZoomValue);
    connect(preview, &TwCameraPreview::changeDisplayMode, this, &DlgObjectControl::setDisplayMode);
    connect(preview, &TwCameraPreview::isReviewImage, this, &DlgObjectControl::slotIsReviewImage);
    connect(preview, &TwCameraPreview::changeColumnRowState, this, &DlgObjectControl::slotPreviewRequestImage);

    page->addWidget(bar);
    page->addWidget(w.previewArea, 1);
}

// Builds the light table page with its size slider and state list. It depends on the preview page
// for the reshoot action.
void DlgObjectControl::buildImagesPage()
{
    w.imagesPage = new QWidget;
    auto* page = new QVBoxLayout(w.imagesPage);
    auto* top = new QGroupBox;
    auto* row = new QHBoxLayout(top);
    row->addWidget(new QLabel(tr("Image Size:")));
    row->addSpacing(5);
    auto* sizes = new QHBoxLayout;
    sizes->setSpacing(4);
    const QPixmap icon(QStringLiteral(":/images/image_icon.png"));
    auto* small = new QLabel;
    small->setPixmap(icon.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    sizes->addWidget(small, 0, Qt::AlignVCenter);
    w.imageSize = new QSlider(Qt::Horizontal);
    w.imageSize->setRange(20, 200);
    w.imageSize->setPageStep(10);
    // Set before the slider is connected to the light table, so no signal is sent for it;
    // loadCaptureSettings may replace it with the stored size.
    w.imageSize->setValue(100);
    w.imageSize->setAccessibleName(tr("Image Size:"));
    sizes->addWidget(w.imageSize);
    auto* large = new QLabel;
    large->setPixmap(icon.scaled(26, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    sizes->addWidget(large, 0, Qt::AlignVCenter);
    row->addLayout(sizes);
    row->addSpacing(20);
    w.stateComboLabel = new QLabel(tr("State:"));
    row->addWidget(w.stateComboLabel);
    w.stateCombo = new QComboBox;
    row->addWidget(w.stateCombo);
    row->addStretch();
    connect(w.stateCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &DlgObjectControl::changedViewstate);

    // Has to exist before the two connections below, which name it as their receiver.
    lightTable = new ObjectControlLightTable(this);
    w.lightTableArea = new QScrollArea;
    w.lightTableArea->setObjectName(QStringLiteral("lightTableArea"));
    w.lightTableArea->setWidgetResizable(true);
    w.lightTableArea->setMinimumHeight(130);
    w.lightTableArea->setWidget(lightTable);
    connect(w.imageSize, &QSlider::valueChanged, lightTable, &ObjectLightTable::setImageSize);
    connect(w.reshootAction, &QAction::triggered, lightTable, &ObjectControlLightTable::reshoot);

    page->addWidget(top);
    page->addWidget(w.lightTableArea, 1);
}

// Lists the scripts by name and selects the one whose absolute path equals the stored one. If that
// script is gone, the first entry stays selected, because a combo picks the first item added to
// it.
void DlgObjectControl::fillScriptCombo()
{
    w.scriptCombo->clear();
    const QString current = QSettings().value(QStringLiteral("turntable/currentscript")).toString();
    const QDir folder = turntableScriptDirectory();
    const QFileInfoList scripts = folder.entryInfoList({QStringLiteral("*.qs")}, QDir::Files, QDir::Name);
    for (const QFileInfo& script : scripts) {
        w.scriptCombo->addItem(script.completeBaseName(), script.absoluteFilePath());
        if (script.absoluteFilePath() == current)
            w.scriptCombo->setCurrentIndex(w.scriptCombo->count() - 1);
    }
}

// Clears before filling, so it can be called again without doubling entries. The default entry
// carries # in place of a path, which tells it apart from the template files.
void DlgObjectControl::updateTemplateFiles()
{
    w.templateCombo->clear();
    w.templateCombo->addItem(tr("<default>"), QStringLiteral("#"));
    const QFileInfoList templates =
        projectTemplateDirectory().entryInfoList({QStringLiteral("*.rtvr")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : templates)
        w.templateCombo->addItem(file.completeBaseName(), file.absoluteFilePath());
}

// Tries three sources in turn: the project's base path, the path used last, the user's picture
// folder. A base path that starts with a dot, such as ./images, is relative and names no definite
// folder, so it is dropped and the next source is used.
void DlgObjectControl::initialImagePath()
{
    QString path;
    if (TwObjectProject* current = project()) {
        path = current->basePath(true);
        if (path.startsWith(QLatin1Char('.')))
            path.clear();
    }
    if (path.isEmpty())
        path = QSettings().value(QStringLiteral("capture/lastimagepath")).toString();
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    w.imagePath->setText(QDir::toNativeSeparators(path));
}

// An empty name shows as a dash, the same text the label starts with.
void DlgObjectControl::setProjectName(const QString& name)
{
    w.projectLabel->setText(name.isEmpty() ? QStringLiteral("-") : name);
}

void DlgObjectControl::emitEditUserData()
{
    emit editUserData();
}

// Sets the widgets one after the other, which runs their handlers while later values are still
// missing. What those handlers leave behind is therefore provisional until the final
// updateCaptureSettings call.
void DlgObjectControl::loadCaptureSettings()
{
    QSettings settings;
    // The value is checked against the entries present: a stored 7 in a list of three becomes 0,
    // where setCurrentIndex(7) would leave nothing selected and currentData empty.
    auto index = [&](QComboBox* combo, const char* key) {
        const int value = settings.value(QLatin1String(key), 0).toInt();
        combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : 0);
    };
    index(w.imageSource, "capture/downloadmode");
    index(w.trigger, "capture/triggermode");
    w.imageSize->setValue(settings.value(QStringLiteral("capture/imagesize"), 100).toInt());
    w.watchedFolder->setText(settings.value(QStringLiteral("capture/watchedfolder")).toString());
    w.shootToRam->setChecked(settings.value(QStringLiteral("capture/shoottoram"), false).toBool());
    w.interleaved->setChecked(settings.value(QStringLiteral("capture/interleavedownload"), false).toBool());
    w.preTriggerDelay->setValue(settings.value(QStringLiteral("capture/pretriggerdelay"), 1.0).toDouble());
    w.postTriggerDelay->setValue(settings.value(QStringLiteral("capture/posttriggerdelay"), 0.0).toDouble());
    // Settings from before the key start at Link, as does a value that names no mode.
    const int mode = w.folderMode->findData(settings.value(QStringLiteral("capture/foldermode"), 0).toInt());
    w.folderMode->setCurrentIndex(mode >= 0 ? mode : 0);
    w.numberedFolders->setChecked(settings.value(QStringLiteral("capture/autofolder"), false).toBool());
    w.renameFiles->setChecked(settings.value(QStringLiteral("capture/renamefiles"), false).toBool());
    // Without a stored pattern the default text already in the field is kept.
    w.pattern->setText(settings.value(QStringLiteral("capture/renamepattern"), w.pattern->text()).toString());
    // A widget signals only when its value changes. If the stored values equal the initial ones,
    // no handler has run, so visibility and enabling are worked out here in any case.
    updateCaptureSettings();
}

// Called when the dialog finishes and again from closeEvent; writing the same values twice does no
// harm. The watched folder and the image path are stored as typed.
void DlgObjectControl::saveCaptureSettings()
{
    QSettings settings;
    settings.setValue(QStringLiteral("capture/downloadmode"), w.imageSource->currentIndex());
    settings.setValue(QStringLiteral("capture/triggermode"), w.trigger->currentIndex());
    settings.setValue(QStringLiteral("capture/imagesize"), w.imageSize->value());
    settings.setValue(QStringLiteral("capture/watchedfolder"), w.watchedFolder->text());
    settings.setValue(QStringLiteral("capture/foldermode"), w.folderMode->currentData().toInt());
    settings.setValue(QStringLiteral("capture/shoottoram"), w.shootToRam->isChecked());
    settings.setValue(QStringLiteral("capture/interleavedownload"), w.interleaved->isChecked());
    settings.setValue(QStringLiteral("capture/pretriggerdelay"), w.preTriggerDelay->value());
    settings.setValue(QStringLiteral("capture/posttriggerdelay"), w.postTriggerDelay->value());
    settings.setValue(QStringLiteral("capture/lastimagepath"), w.imagePath->text());
    settings.setValue(QStringLiteral("capture/autofolder"), w.numberedFolders->isChecked());
    settings.setValue(QStringLiteral("capture/renamefiles"), w.renameFiles->isChecked());
    // A pattern equal to the default one follows the grid; a stored one would not.
    if (w.pattern->text() != defaultRenamePattern())
        settings.setValue(QStringLiteral("capture/renamepattern"), w.pattern->text());
    else
        settings.remove(QStringLiteral("capture/renamepattern"));
}

// Works out which rows apply to the chosen image source. For the watched folder, its path and mode
// rows show, the RAM option goes and the interleaved option stays; for Manual, neither option
// shows.
void DlgObjectControl::updateCaptureSettings()
{
    const int source = w.imageSource->currentData().toInt();
    const bool watched = source == 1;
    for (QWidget* widget : {static_cast<QWidget*>(w.watchedFolder), static_cast<QWidget*>(w.watchedFolder->openButton),
                            static_cast<QWidget*>(w.watchedFolderLabel), static_cast<QWidget*>(w.folderMode),
                            static_cast<QWidget*>(w.folderModeLabel)})
        widget->setVisible(watched);
    // For a watched folder the mode decides whether files may be renamed, so the choice is left to
    // folderModeChanged. With the other sources there is no such restriction, and the pattern
    // simply follows the check box.
    if (watched) {
        folderModeChanged(w.folderMode->currentIndex());
    } else {
        w.renameLabel->setEnabled(true);
        w.renameFiles->setEnabled(true);
        const bool rename = w.renameFiles->isChecked();
        w.patternLabel->setEnabled(rename);
        w.pattern->setEnabled(rename);
        w.sequenceLabel->setEnabled(rename);
    }
    w.shootToRam->setVisible(source == 0);
    w.shootToRamLabel->setVisible(source == 0);
    w.interleaved->setVisible(source != 2);
    w.interleavedLabel->setVisible(source != 2);
    updateImagePathNote();
    updateButtons();
}

// Link, mode 0, clears the rename box and locks it; Copy and Move unlock it. Also called directly
// by updateCaptureSettings, so it has to give the right result when the mode has not changed.
void DlgObjectControl::folderModeChanged(int mode)
{
    w.renameLabel->setEnabled(mode > 0);
    w.renameFiles->setEnabled(mode > 0);
    if (mode == 0)
        w.renameFiles->setChecked(false);
    // Read after the box may have been cleared above, so that the pattern is disabled along with
    // it.
    const bool rename = w.renameFiles->isChecked();
    w.patternLabel->setEnabled(rename);
    w.pattern->setEnabled(rename);
    w.sequenceLabel->setEnabled(rename);
    updateImagePathNote();
}

void DlgObjectControl::shootToRamClicked(int state)
{
    if (state == Qt::Checked) {
        // Checking the box sends its signal first, and renameImagesClicked then enables the
        // pattern; only the box and its label are locked afterwards, so the pattern can still be
        // edited.
        w.renameFiles->setChecked(true);
        w.renameFiles->setEnabled(false);
        w.renameLabel->setEnabled(false);
    } else {
        w.renameFiles->setEnabled(true);
        w.renameLabel->setEnabled(true);
    }
}

// The pattern can be edited only while renaming is on. A sequence that already exists takes the
// new setting over at once, so pictures handled from then on follow it.
void DlgObjectControl::renameImagesClicked(int state)
{
    const bool rename = state == Qt::Checked;
    w.patternLabel->setEnabled(rename);
    w.pattern->setEnabled(rename);
    w.sequenceLabel->setEnabled(rename);
    if (sequence)
        sequence->renameImages = rename;
}

// True during a quick shoot, inside a script call, or while a sequence runs. A sequence that has
// lost its turntable no longer counts, even if it still reports running.
bool DlgObjectControl::isBusy() const
{
    if (quickShooting || turntable->isRunningScript())
        return true;
    return sequence && sequence->turntable() && sequence->isRunning();
}

// Recomputes the buttons from the present state and keeps nothing but lastBusy, so it can be
// called after any change. Starting needs a usable trigger and source, a connected turntable and
// no run in progress.
void DlgObjectControl::updateButtons()
{
    const int triggerMode = w.trigger->currentData().toInt();
    const int source = w.imageSource->currentData().toInt();
    // Without a camera, both trigger and source have to be something other than USB/PTP: a manual
    // trigger with a watched folder will do, a manual trigger with a USB/PTP source will not. A
    // connected camera serves any combination.
    bool canStart = (source != 0 && triggerMode != 0) || camera;
    w.quickButton->setVisible(turntable->hasQuickShoot());
    canStart = canStart && turntable->isConnected();
    const bool busy = isBusy();
    lastBusy = busy;
    w.startButton->setEnabled(canStart && !busy);
    w.quickButton->setEnabled(canStart && !busy);

    if (camera) {
        w.cameraButton->setIcon(QIcon(QStringLiteral("://images/disconnect.png")));
        w.cameraButton->setToolTip(tr("Disconnect Camera"));
        w.cameraButton->setAccessibleName(tr("Disconnect Camera"));
        w.cameraCombo->setEnabled(false);
    } else {
        w.cameraButton->setIcon(QIcon(QStringLiteral("://images/connect.png")));
        w.cameraButton->setToolTip(tr("Connect Camera"));
        w.cameraButton->setAccessibleName(tr("Connect Camera"));
        w.cameraCombo->setEnabled(true);
    }
    if (turntable->isConnected()) {
        // A multirow table drives the rows itself, so the number of rows is shown and the choice
        // of a single capture row is not. With a single-row table both appear, but only under More
        // Options.
        const bool multirow = turntable->isMultirow();
        w.turntableButton->setIcon(QIcon(QStringLiteral("://images/disconnect.png")));
        w.turntableButton->setToolTip(tr("Disconnect Turntable"));
        w.turntableButton->setAccessibleName(tr("Disconnect Turntable"));
        w.rowsLabel->setVisible(multirow || moreOptions);
        w.rows->setVisible(multirow || moreOptions);
        w.captureRowLabel->setVisible(!multirow && moreOptions);
        w.captureRow->setVisible(!multirow && moreOptions);
        // The choice of script is locked while its turntable is connected, as is the camera list
        // while a camera is.
        w.scriptCombo->setEnabled(false);
    } else {
        w.turntableButton->setIcon(QIcon(QStringLiteral("://images/connect.png")));
        w.turntableButton->setToolTip(tr("Connect Turntable"));
        w.turntableButton->setAccessibleName(tr("Connect Turntable"));
        w.scriptCombo->setEnabled(true);
    }
    // Whatever could delete the running sequence or script waits until the run or call is over.
    w.cameraButton->setEnabled(!busy);
    w.turntableButton->setEnabled(!busy);
    w.newProjectButton->setEnabled(!busy);
}

// Covers what depends on the camera alone; the start and connect buttons are updateButtons' part.
void DlgObjectControl::updateControls()
{
    const bool connected = camera;
    w.leftTabs->setTabEnabled(cameraTabIndex, connected);
    // Leaves the camera page when the camera goes, so the window does not stay on a locked tab;
    // the project page, index 0, takes its place.
    if (!connected && w.leftTabs->currentIndex() == cameraTabIndex)
        w.leftTabs->setCurrentIndex(0);
    w.captureAction->setEnabled(connected);
    // The order of the test matters: camera may be null, and the && stops before it is used.
    w.liveViewAction->setEnabled(connected && camera->isLiveViewSupported());
}

// Flips the flag first and derives each widget's visibility from it. Rows stay visible for a
// multirow table even when the options are folded away, under the same rule as in updateButtons;
// the two have to agree.
void DlgObjectControl::showMoreOptions()
{
    const bool multirow = turntable->isMultirow();
    moreOptions = !moreOptions;
    w.rowsLabel->setVisible(moreOptions || multirow);
    w.rows->setVisible(moreOptions || multirow);
    for (QWidget* widget : {static_cast<QWidget*>(w.statesLabel), static_cast<QWidget*>(w.states),
                            static_cast<QWidget*>(w.captureLabel), static_cast<QWidget*>(w.captureStateLabel),
                            static_cast<QWidget*>(w.captureState)})
        widget->setVisible(moreOptions);
    w.captureRowLabel->setVisible(moreOptions && !multirow);
    w.captureRow->setVisible(moreOptions && !multirow);
    w.moreOptionsButton->setIcon(QIcon(QPixmap::fromImage(moreOptions ? arrowUpImage : arrowRightImage)));
    w.moreOptionsLabel->setText(moreOptions ? tr("Less Options") : tr("More Options"));
}

// A toggle: a call moves the preview page to its own window, the next one brings it back. The page
// is moved, not copied, so its widgets, connections and picture stay as they are. Callers that
// want it attached have to check first that it is detached.
void DlgObjectControl::detachAttachPreview()
{
    previewDetached = !previewDetached;
    QSettings settings;
    if (previewDetached) {
        if (!previewWindow) {
            previewWindow = new TwDialog(this);
            new QVBoxLayout(previewWindow);
            previewWindow->setWindowTitle(tr("Preview"));
            // Closing the floating window by its own button ends here again and puts the page
            // back, so the preview cannot get lost.
            connect(previewWindow, &QDialog::finished, this, &DlgObjectControl::detachAttachPreview);
        }
        w.detachPreviewAction->setText(tr("Reattach Preview"));
        w.detachPreviewAction->setToolTip(tr("Attach liveview to main window."));
        w.detachPreviewAction->setIcon(QIcon(QStringLiteral(":/images/attach_window.png")));
        const QByteArray geometry = settings.value(QStringLiteral("capture/previewwindow")).toByteArray();
        // Without a stored geometry, or with one that cannot be restored, the window takes the
        // size the tabs have now. It is read before the page is removed.
        if (geometry.isEmpty() || !previewWindow->restoreGeometry(geometry))
            previewWindow->resize(w.rightTabs->size());
        // removeTab does not delete the page. Adding it to the other layout gives it a new parent,
        // and it has to be shown explicitly, because it may be hidden after leaving the tabs.
        w.rightTabs->removeTab(w.rightTabs->indexOf(w.previewPage));
        previewWindow->layout()->addWidget(w.previewPage);
        w.previewPage->show();
        previewWindow->show();
    } else {
        // Saved while the window is still open, so that position and size are those the user left.
        settings.setValue(QStringLiteral("capture/previewwindow"), previewWindow->saveGeometry());
        w.detachPreviewAction->setText(tr("Detach Preview"));
        w.detachPreviewAction->setToolTip(tr("Detach liveview to floating window."));
        w.detachPreviewAction->setIcon(QIcon(QStringLiteral(":/images/detach_window.png")));
        // Hidden, not closed: closing would emit finished, which calls this function again and
        // would detach the page once more. The window is kept for the next time.
        previewWindow->hide();
        // Goes back to the first position, the order the tabs were built in, and is brought to the
        // front.
        w.rightTabs->insertTab(0, w.previewPage, tr("Preview"));
        w.rightTabs->setCurrentIndex(0);
    }
}

// Works like detachAttachPreview, for the group box with the script's controls. The layout the
// turntable object was given belongs to that box and moves with it, so a loaded script keeps its
// controls.
void DlgObjectControl::detachAttachTableControl()
{
    tableDetached = !tableDetached;
    QSettings settings;
    if (tableDetached) {
        if (!tableWindow) {
            tableWindow = new TwDialog(this);
            auto* layout = new QVBoxLayout(tableWindow);
            layout->addStretch();
            tableWindow->setWindowTitle(tr("Table Control"));
            connect(tableWindow, &QDialog::finished, this, &DlgObjectControl::detachAttachTableControl);
        }
        w.detachTableButton->setToolTip(tr("Attach table control to main window."));
        w.detachTableButton->setAccessibleName(tr("Attach table control to main window."));
        w.detachTableButton->setIcon(QIcon(QStringLiteral(":/images/attach_window.png")));
        const QByteArray geometry = settings.value(QStringLiteral("capture/tablewindow")).toByteArray();
        // The box's own size is the fallback here, taken before it leaves the page.
        if (geometry.isEmpty() || !tableWindow->restoreGeometry(geometry))
            tableWindow->resize(w.tableControl->size());
        w.turntableLayout->removeWidget(w.tableControl);
        // Inserted at 0, ahead of the stretch added when the window was made, so the controls stay
        // at the top when the window is enlarged.
        static_cast<QVBoxLayout*>(tableWindow->layout())->insertWidget(0, w.tableControl);
        w.tableControl->show();
        tableWindow->show();
    } else {
        settings.setValue(QStringLiteral("capture/tablewindow"), tableWindow->saveGeometry());
        w.detachTableButton->setToolTip(tr("Detach table control to floating window."));
        w.detachTableButton->setAccessibleName(tr("Detach table control to floating window."));
        w.detachTableButton->setIcon(QIcon(QStringLiteral(":/images/detach_window.png")));
        tableWindow->hide();
        tableWindow->layout()->removeWidget(w.tableControl);
        w.turntableLayout->addWidget(w.tableControl);
        w.tableControl->show();
    }
}

// Covers closing by the window frame. The floating windows are brought back here, which also
// stores their geometry and leaves the main window whole for the next opening.
void DlgObjectControl::closeEvent(QCloseEvent* event)
{
    TwDialog::closeEvent(event);
    saveCaptureSettings();
    // The called function is a toggle, so the visibility test is what makes it attach: called for
    // a window that is hidden, it would open it.
    if (previewWindow && previewWindow->isVisible())
        detachAttachPreview();
    if (tableWindow && tableWindow->isVisible())
        detachAttachTableControl();
}

// The Close button comes through here and not through closeEvent, so the floating windows are
// brought back here too. This happens before the base class hides the dialog.
void DlgObjectControl::accept()
{
    if (previewWindow && previewWindow->isVisible())
        detachAttachPreview();
    if (tableWindow && tableWindow->isVisible())
        detachAttachTableControl();
    TwDialog::accept();
}
