/*
 * Runs the image editing window: menus and tool bar, a zoomable view with rulers, and beside it
 * one tool panel at a time. View and panels report changes by signal, and the window's slots pass
 * them on to the others. Checking a tool's action swaps the panel and sets the view's mode. A new
 * cell selection only sets flags; a 200 ms timer turns them into loads, so quick steps share one
 * load. The window owns the current and the helper picture while the view borrows them, so a new
 * one is handed over before the old one is deleted.
 */
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/image/TwImage.h"
#include "spindora/project/TwMaskPoly.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/imageprocessing/AddGuideWidget.h"
#include "spindora/ui/imageprocessing/AllParams.h"
#include "spindora/ui/imageprocessing/CropParams.h"
#include "spindora/ui/imageprocessing/EditGuideDialog.h"
#include "spindora/ui/imageprocessing/Guide.h"
#include "spindora/ui/imageprocessing/ImageProcessingLogging.h"
#include "spindora/ui/imageprocessing/ImageWidget.h"
#include "spindora/ui/imageprocessing/LevelsParams.h"
#include "spindora/ui/imageprocessing/MaskParams.h"
#include "spindora/ui/imageprocessing/RulerWidget.h"
#include "spindora/ui/imageprocessing/SharpenParams.h"
#include "spindora/ui/imageprocessing/TransformParams.h"
#include "spindora/ui/imageprocessing/TwObjectImageViewer.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <memory>

// The resources live in static libraries: registered before the first window uses them.
static void initImageProcessingResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, which is why this function is a
    // file-level static and does not sit with the other helpers in the unnamed namespace below.
    Q_INIT_RESOURCE(imageprocessing);
    // The undo and redo icons are the skin editor's.
    Q_INIT_RESOURCE(skineditor);
}

namespace {

// Handed to loadSettings as the window's name. The settings keys read and written directly in this
// class spell out the same prefix as literal text, so changing one means changing the others.
const char* const windowName = "imageprocessing";

// One entry of the zoom box: the text it shows and the factor kept as its item data, which
// slotZoomChanged and fitZoomIndex read back.
struct ZoomStep {
    const char* text;
    double factor;
};
// Must stay in ascending order: slotZoomIn and slotZoomOut move by one index, and fitZoomIndex
// stops at the first step that no longer fits.
const ZoomStep zoomSteps[] = {{"10%", 0.1}, {"15%", 0.15}, {"25%", 0.25}, {"33%", 0.33}, {"50%", 0.5},
                              {"66%", 0.66}, {"100%", 1.0}, {"200%", 2.0}, {"300%", 3.0}, {"400%", 4.0}};
// Position of the 1.0 entry counted from 0, to be moved along when a step is put in before it.
// slotZoom100 looks for the text "100%" instead, so that text has to stay as well.
constexpr int zoom100Index = 6;

// Null when there is no project, no configuration or no image processing node. Callers test the
// result, except where cropOnlyInitialised has just returned true, which already proves the node
// is there.
RtvConfigObjectImageProcessing* processingOf(TwObjectProject* project)
{
    RtvConfigObject* configuration = project ? project->configuration() : nullptr;
    return configuration ? configuration->imageprocessing : nullptr;
}

// The element with everything below it as the document would write it.
QString nodeText(const QDomNode& node)
{
    QString text;
    QTextStream stream(&text);
    node.save(stream, 0);
    return text;
}

} // namespace

// The order of the steps matters. The menus come first because the ruler action decides below
// whether the rulers are visible; the view comes before buildPanels, which connects the panels to
// it; the scroll area must exist by then too, since buildPanels ends by showing the overview panel
// in it. No picture is loaded here, that is left to the timer.
DialogImageProcessing::DialogImageProcessing(TwObjectProject* project, QWidget* parent)
    : TwDialog(parent), m_project(project)
{
    initImageProcessingResources();
    QSettings settings;
    // Tells a first opening from a later one: without stored geometry the window takes its
    // parent's size, and without a parent, as in askImageProcessing, neither applies and sizeHint
    // has its say.
    const bool hasGeometry = settings.contains(QStringLiteral("imageprocessing/geometry"));
    loadSettings(QString::fromLatin1(windowName));
    if (!hasGeometry && parent)
        resize(parent->size());

    auto* layout = new QVBoxLayout(this);
    buildMenusAndToolBar(layout);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    auto* viewArea = new QWidget(m_splitter);
    auto* grid = new QGridLayout(viewArea);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_addGuide = new AddGuideWidget(viewArea);
    m_horizontalRuler = new RulerWidget(project, RulerWidget::HorizontalRuler, viewArea);
    m_verticalRuler = new RulerWidget(project, RulerWidget::VerticalRuler, viewArea);
    m_viewer = new TwObjectImageViewer(new ImageWidget(project, nullptr), project, viewArea);
    m_viewer->setCentred(true);
    m_viewer->installEventFilter(this);
    grid->addWidget(m_addGuide, 0, 0);
    grid->addWidget(m_horizontalRuler, 0, 1);
    grid->addWidget(m_verticalRuler, 1, 0);
    grid->addWidget(m_viewer, 1, 1);
    m_splitter->addWidget(viewArea);
    m_splitter->setCollapsible(0, false);
    // The stored setting was put into the action before its toggled signal was connected, so
    // slotShowRulers has not run and the state is applied by hand here.
    const bool rulers = m_showRulers->isChecked();
    m_horizontalRuler->setVisible(rulers);
    m_verticalRuler->setVisible(rulers);
    m_addGuide->setVisible(rulers);
    m_viewer->slotShowGuides(rulers);

    // View to window.
    connect(m_viewer, &TwObjectImageViewer::signalZoomIn, this, &DialogImageProcessing::slotZoomIn);
    connect(m_viewer, &TwObjectImageViewer::signalZoomOut, this, &DialogImageProcessing::slotZoomOut);
    connect(m_viewer, &TwObjectImageViewer::signalColumnChanged, this, &DialogImageProcessing::slotColumnChanged);
    connect(m_viewer, &TwObjectImageViewer::signalRowChanged, this, &DialogImageProcessing::slotRowChanged);
    connect(m_viewer, &TwObjectImageViewer::signalStateChanged, this, &DialogImageProcessing::slotStateChanged);
    connect(m_viewer, &TwObjectImageViewer::signalCropChanged, this, &DialogImageProcessing::slotCropChanged);
    connect(m_viewer, &TwObjectImageViewer::signalCropFinished, this, &DialogImageProcessing::slotCropFinished);
    connect(m_viewer, &TwObjectImageViewer::signalCreateMaskPoly, this, &DialogImageProcessing::slotMaskPolyCreated);
    connect(m_viewer, &TwObjectImageViewer::signalDeleteMaskPoly, this, &DialogImageProcessing::slotMaskPolyDeleted);
    connect(m_viewer, &TwObjectImageViewer::signalModifyMaskPoly, this,
            &DialogImageProcessing::slotMaskPolyPointsModified);
    // The second receiver of the same signal. Qt calls directly connected slots in the order of
    // connection, so the changed points are handled before the polygon is shown as selected in the
    // mask panel.
    connect(m_viewer, &TwObjectImageViewer::signalModifyMaskPoly, this, &DialogImageProcessing::slotMaskPolySelected);
    connect(m_viewer, &TwObjectImageViewer::signalMaskPolySelected, this,
            &DialogImageProcessing::slotMaskPolySelected);
    connect(m_viewer, &TwObjectImageViewer::signalIndTransChanged, this, &DialogImageProcessing::slotIndTransChanged);
    connect(m_viewer, &TwObjectImageViewer::signalDewobbleTransformChanged, this,
            &DialogImageProcessing::slotDewobbleTransformChanged);
    // View to rulers, rulers to view.
    for (RulerWidget* ruler : {m_horizontalRuler, m_verticalRuler}) {
        // Both rulers follow the view's zoom and crop, while guide changes made on either ruler go
        // back to the view. The limits differ for each direction and are therefore connected
        // separately below.
        connect(m_viewer, &TwObjectImageViewer::signalRulerZoom, ruler, &RulerWidget::slotSetZoom);
        connect(m_viewer, &TwObjectImageViewer::signalCropChanging, ruler, &RulerWidget::slotSetCrop);
        connect(m_viewer, &TwObjectImageViewer::signalRulersCropMode, ruler, &RulerWidget::slotSetCropMode);
        connect(ruler, &RulerWidget::signalNewGuide, m_viewer, &TwObjectImageViewer::slotAddNewGuide);
        connect(ruler, &RulerWidget::signalMoveGuide, m_viewer, &TwObjectImageViewer::slotMoveGuide);
        connect(ruler, &RulerWidget::signalDeleteGuide, m_viewer, &TwObjectImageViewer::slotDeleteGuide);
    }
    connect(m_viewer, &TwObjectImageViewer::signalRulerLimitsHor, m_horizontalRuler,
            [this](int low, int high, int offset) { m_horizontalRuler->slotSetLimits(low, high, offset); });
    connect(m_viewer, &TwObjectImageViewer::signalRulerLimitsVert, m_verticalRuler,
            [this](int low, int high, int offset) { m_verticalRuler->slotSetLimits(low, high, offset); });
    // Guides are loaded only after the rulers' guide signals have a receiver; a signal emitted
    // before its connection is lost.
    m_horizontalRuler->loadGuides();
    m_verticalRuler->loadGuides();

    m_toolGroup = new QGroupBox(tr("Tools"), m_splitter);
    auto* groupLayout = new QVBoxLayout(m_toolGroup);
    m_scrollArea = new QScrollArea(m_toolGroup);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea{border: none;}"));
    m_scrollArea->setWidgetResizable(true);
    groupLayout->addWidget(m_scrollArea);
    m_splitter->addWidget(m_toolGroup);
    // Wide enough for the controls of the widest panel without a horizontal scroll bar.
    m_toolGroup->setMinimumWidth(390);
    // A larger window gives its room to the picture.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    buildPanels();
    layout->addWidget(m_splitter, 1);

    const QByteArray splitterState = settings.value(QStringLiteral("imageprocessing/splittervalue")).toByteArray();
    // restoreState returns false for data it cannot use, so a damaged entry counts as not stored.
    // The flag is kept because showEvent must not overwrite a restored split with the default one.
    m_splitterRestored = !splitterState.isEmpty() && m_splitter->restoreState(splitterState);
    if (!m_splitterRestored)
        m_splitter->setSizes({width() * 3 / 4, width() / 4});

    auto* bottom = new QHBoxLayout;
    m_warningIcon = new QLabel(this);
    m_warningIcon->setPixmap(
        QPixmap(QStringLiteral(":/images/warning.png")).scaledToHeight(16, Qt::SmoothTransformation));
    m_warningIcon->setFixedSize(16, 16);
    m_cropWarning = new QLabel(
        tr("Warning: You need to adjust the crop or use <a href='autocrop'>auto-crop</a> to cut off the background!"),
        this);
    m_dewobbleWarning = new QLabel(tr("Warning: Dewobble may not achieve accurate results. For better results, "
                                      "please adjust the dewobble parameters or <a href='anchorimage'>pick another "
                                      "anchor image!</a>"),
                                   this);
    m_loadWarning = new QLabel(this);
    for (QLabel* label : {m_cropWarning, m_dewobbleWarning, m_loadWarning}) {
        label->setTextFormat(Qt::RichText);
        QFont font = label->font();
        font.setItalic(true);
        label->setFont(font);
        label->hide();
    }
    // Undoes the rich text set in the loop for this one label: its text contains a file name, in
    // which characters such as < or & would otherwise be read as markup. The other two labels need
    // rich text for their links.
    m_loadWarning->setTextFormat(Qt::PlainText);
    m_warningIcon->hide();
    connect(m_cropWarning, &QLabel::linkActivated, this, &DialogImageProcessing::slotAutoCrop);
    connect(m_dewobbleWarning, &QLabel::linkActivated, this, &DialogImageProcessing::slotFocusDewobbleAnchorImage);
    m_closeButton = new QPushButton(tr("Close"), this);
    // A dialog presses its default button on Enter; with both properties off, confirming a number
    // in a panel's field with Enter does not press Close.
    m_closeButton->setDefault(false);
    m_closeButton->setAutoDefault(false);
    connect(m_closeButton, &QPushButton::pressed, this, &QDialog::accept);
    bottom->addWidget(m_warningIcon);
    bottom->addWidget(m_cropWarning);
    bottom->addWidget(m_dewobbleWarning);
    bottom->addWidget(m_loadWarning);
    bottom->addStretch();
    bottom->addWidget(m_closeButton);
    layout->addLayout(bottom);

    setWindowTitle(tr("Image Processing"));
    connect(this, &QDialog::finished, this, &TwDialog::saveSettings);
    // Hooked to finished, which both accept and reject lead to, so the automatic crop is withdrawn
    // when the window ends and not when it is destroyed.
    connect(this, &QDialog::finished, this, &DialogImageProcessing::takeBackCropInitialisation);
    // The first timer tick finds this set and loads the first cell, so the constructor returns
    // without waiting for a file. m_firstShow stays true until a picture has really been shown.
    m_reloadPending = true;
    m_firstShow = true;
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &DialogImageProcessing::slotTimer);
    m_timer->start(200);
}

QSize DialogImageProcessing::sizeHint() const
{
    // The picture is the content: room for one of a few megapixels at a useful zoom beside the
    // tools, within the screen (the window opens at its content's size where it has no stored
    // geometry and its parent is smaller).
    return TwDialog::sizeHint().expandedTo(QSize(1200, 800));
}

// Only the first showing sets the split. When the window is hidden and shown again, m_shownOnce
// keeps the position the user has dragged the splitter to.
void DialogImageProcessing::showEvent(QShowEvent* event)
{
    TwDialog::showEvent(event);
    // The window has its opening size only now: the split follows it unless one was stored.
    if (!m_shownOnce && !m_splitterRestored)
        m_splitter->setSizes({width() * 3 / 4, width() / 4});
    m_shownOnce = true;
}

// The timer is stopped first so that no load can start during the teardown. The splitter and the
// ruler action are read before their owner goes, as both are children of this window and are
// destroyed after this body.
DialogImageProcessing::~DialogImageProcessing()
{
    m_timer->stop();
    QSettings settings;
    settings.setValue(QStringLiteral("imageprocessing/splittervalue"), m_splitter->saveState());
    settings.setValue(QStringLiteral("imageprocessing/showrulers"), m_showRulers->isChecked());
    saveSettings();
    // The view borrows both pictures: it goes first.
    delete m_viewer;
    delete m_currentImage;
    delete m_helperImage;
}

ImageWidget* DialogImageProcessing::canvas() const
{
    return m_viewer->imageWidget();
}

// Runs while the view, rulers and panels do not exist yet. Initial values are therefore set before
// the matching signal is connected; the other way round, a slot would use a null pointer.
void DialogImageProcessing::buildMenusAndToolBar(QVBoxLayout* layout)
{
    auto* menuBar = new QMenuBar(this);
    menuBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->setMenuBar(menuBar);
    QMenu* edit = menuBar->addMenu(tr("&Edit"));
    QMenu* tools = menuBar->addMenu(tr("&Tools"));
    QMenu* view = menuBar->addMenu(tr("&View"));

    m_undoStack = new QUndoStack(this);
    // Qt connects the action it creates to the stack's own undo or redo. The window's slotUndoRedo
    // is connected later to the same triggered signal and so runs when the stack has already
    // moved.
    QAction* undo = m_undoStack->createUndoAction(this, QString());
    QAction* redo = m_undoStack->createRedoAction(this, QString());
    m_undoAction = undo;
    m_redoAction = redo;
    undo->setIcon(QIcon(QStringLiteral(":/images/actions/undo.png")));
    redo->setIcon(QIcon(QStringLiteral(":/images/actions/redo.png")));
    undo->setShortcut(QKeySequence::Undo);
    redo->setShortcut(QKeySequence::Redo);
    edit->addAction(undo);
    edit->addAction(redo);
    connect(undo, &QAction::triggered, this, &DialogImageProcessing::slotUndoRedo);
    connect(redo, &QAction::triggered, this, &DialogImageProcessing::slotUndoRedo);

    m_zoomIn = view->addAction(tr("Zoom In"), this, &DialogImageProcessing::slotZoomIn, QKeySequence(QStringLiteral("Ctrl++")));
    m_zoomOut = view->addAction(tr("Zoom Out"), this, &DialogImageProcessing::slotZoomOut, QKeySequence(QStringLiteral("Ctrl+-")));
    m_zoomFit = view->addAction(tr("Zoom Fit"), this, &DialogImageProcessing::slotZoomFit, QKeySequence(QStringLiteral("Ctrl+0")));
    m_zoom100 = view->addAction(tr("Zoom 100%"), this, &DialogImageProcessing::slotZoom100, QKeySequence(QStringLiteral("Ctrl+1")));
    view->addSeparator();
    m_showRulers = view->addAction(QIcon(QStringLiteral(":/images/rulers.png")), tr("Show Rulers"));
    m_showRulers->setShortcut(QKeySequence(QStringLiteral("Ctrl+U")));
    m_showRulers->setCheckable(true);
    // Has to precede the connect on the next line: slotShowRulers uses both rulers and the view,
    // which the constructor creates later.
    m_showRulers->setChecked(QSettings().value(QStringLiteral("imageprocessing/showrulers"), false).toBool());
    connect(m_showRulers, &QAction::toggled, this, &DialogImageProcessing::slotShowRulers);
    view->addSeparator();
    QMenu* displayMenu = view->addMenu(tr("Display Mode"));
    m_displayNormal = displayMenu->addAction(QIcon(QStringLiteral(":/images/displaymode_normal.png")), tr("Normal"),
                                             this, &DialogImageProcessing::slotDisplayNormal);
    m_displayHighlights = displayMenu->addAction(QIcon(QStringLiteral(":/images/displaymode_highlights.png")),
                                                 tr("Highlights"), this, &DialogImageProcessing::slotDisplayHighlights);

    auto* toolBar = new QToolBar(this);
    // One row for each tool button. The row number becomes the index into m_toolActions, so the
    // rows must follow the order of the Tool values, just like the titles and panels listed in
    // switchPanel.
    struct ToolDefinition {
        const char* icon;
        QString text;
        const char* shortcut;
        QString tip;
        void (DialogImageProcessing::*slot)();
    };
    const ToolDefinition definitions[ToolCount] = {
        {":/images/crop.png", tr("C&rop"), "Ctrl+R", tr("Crop the image."), &DialogImageProcessing::slotCrop},
        {":/images/levels.png", tr("&Levels"), "Ctrl+L", tr("Adjust levels."), &DialogImageProcessing::slotLevels},
        {":/images/sharpen.png", tr("&Sharpen"), "Ctrl+S", tr("Sharpen image."), &DialogImageProcessing::slotSharpen},
        {":/images/mask.png", tr("&Mask"), "Ctrl+M", tr("Draw masks."), &DialogImageProcessing::slotMask},
        {":/images/transform.png", tr("&Transform"), "Ctrl+T", tr("Transform images."),
         &DialogImageProcessing::slotTransform}};
    for (int i = 0; i < ToolCount; ++i) {
        QAction* action = new QAction(QIcon(QString::fromLatin1(definitions[i].icon)), definitions[i].text, this);
        action->setToolTip(definitions[i].tip);
        action->setCheckable(true);
        action->setShortcut(QKeySequence(QString::fromLatin1(definitions[i].shortcut)));
        toolBar->addAction(action);
        tools->addAction(action);
        // QAction emits changed for other properties too, not only for the check mark, so the
        // slots read isChecked instead of assuming a toggle. slotToolChanged is connected first on
        // purpose: it ends a running eyedropper and lays out the view before the tool's own slot
        // swaps the panel.
        connect(action, &QAction::changed, this, &DialogImageProcessing::slotToolChanged);
        connect(action, &QAction::changed, this, definitions[i].slot);
        m_toolActions[i] = action;
    }
    auto* spacer = new QWidget(toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    toolBar->addWidget(spacer);

    // Returns null for a direction with one entry or none, so the matching member stays null and
    // no box appears. selectorValue then gives 0 and stepSelector does nothing. Values count from
    // 0: with 24 columns the box runs from 0 to 23 and wraps from 23 back to 0.
    auto addSelector = [&](const QString& text, int count, bool indent) -> QSpinBox* {
        if (count <= 1)
            return nullptr;
        auto* label = new QLabel(text, toolBar);
        if (indent)
            label->setStyleSheet(QStringLiteral("QLabel{margin-left: 5px;}"));
        toolBar->addWidget(label);
        auto* box = new QSpinBox(toolBar);
        box->setMinimum(0);
        box->setMaximum(count - 1);
        box->setWrapping(true);
        box->setSingleStep(1);
        box->setAccessibleName(text.trimmed());
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &DialogImageProcessing::slotColumnRowStateChanged);
        toolBar->addWidget(box);
        return box;
    };
    m_columnBox = addSelector(tr("Column: "), m_project->columns(), false);
    m_rowBox = addSelector(tr("Row: "), m_project->rows(), true);
    m_stateBox = addSelector(tr("State: "), m_project->states(), true);

    auto* displayLabel = new QLabel(tr("Display Mode:"), toolBar);
    displayLabel->setStyleSheet(QStringLiteral("QLabel{margin-left: 10px;}"));
    toolBar->addWidget(displayLabel);
    m_displayModeButton = new QToolButton(toolBar);
    m_displayModeButton->setPopupMode(QToolButton::InstantPopup);
    auto* displayButtonMenu = new QMenu(m_displayModeButton);
    displayButtonMenu->addAction(m_displayNormal);
    displayButtonMenu->addAction(m_displayHighlights);
    m_displayModeButton->setMenu(displayButtonMenu);
    m_displayModeButton->setIcon(QIcon(QStringLiteral(":/images/displaymode_normal.png")));
    m_displayModeButton->setToolTip(tr("Display Mode"));
    m_displayModeButton->setAccessibleName(tr("Display Mode"));
    toolBar->addWidget(m_displayModeButton);

    auto* zoomLabel = new QLabel(tr("Zoom: "), toolBar);
    zoomLabel->setStyleSheet(QStringLiteral("QLabel{margin-left: 5px;}"));
    toolBar->addWidget(zoomLabel);
    m_zoomCombo = new QComboBox(toolBar);
    for (const ZoomStep& step : zoomSteps)
        m_zoomCombo->addItem(QString::fromLatin1(step.text), step.factor);
    // Chosen before the connect below, because slotZoomChanged passes the factor to a view that
    // does not exist at this point.
    m_zoomCombo->setCurrentIndex(zoom100Index);
    m_zoomCombo->setStyleSheet(QStringLiteral("QComboBox{margin-right: 5px; padding-left: 5px;}"));
    m_zoomCombo->setAccessibleName(tr("Zoom"));
    connect(m_zoomCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogImageProcessing::slotZoomChanged);
    toolBar->addWidget(m_zoomCombo);
    toolBar->addAction(m_showRulers);
    layout->addWidget(toolBar);
}

// Creates every panel once and keeps it for the life of the window, so a panel's values and edit
// modes survive a change of tool. The view, the tool actions and the scroll area must already
// exist.
void DialogImageProcessing::buildPanels()
{
    m_cropParams = new CropParams(m_project, this);
    m_levelsParams = new LevelsParams(m_project, this);
    m_sharpenParams = new SharpenParams(m_project, this);
    m_maskParams = new MaskParams(m_project, this);
    m_transformParams = new TransformParams(m_project, this);
    m_allParams = new AllParams(m_project, this);
    for (QWidget* panel : std::initializer_list<QWidget*> {m_cropParams, m_levelsParams, m_sharpenParams,
                                                           m_maskParams, m_transformParams})
        panel->hide();

    connect(m_cropParams, &CropParams::signalCropChanged, this, &DialogImageProcessing::slotCropChanged);
    connect(m_cropParams, &CropParams::signalOrientationChanged, this, &DialogImageProcessing::slotOrientationChanged);
    connect(m_cropParams, &CropParams::signalBGColorChanged, this, &DialogImageProcessing::slotBGColorChanged);
    connect(m_cropParams, &CropParams::signalResetCrop, this, &DialogImageProcessing::slotResetCrop);
    connect(m_cropParams, &CropParams::signalEnableCropChanged, this, &DialogImageProcessing::slotEnableCropChanged);
    connect(m_cropParams, &CropParams::signalEyedropperMode, this, &DialogImageProcessing::slotEyedropperMode);
    connect(m_levelsParams, &LevelsParams::signalLevelsChanged, this, &DialogImageProcessing::slotLevelsChanged);
    connect(m_levelsParams, &LevelsParams::signalEnableLevelsChanged, this,
            &DialogImageProcessing::slotEnableLevelsChanged);
    connect(m_levelsParams, &LevelsParams::signalEyedropperMode, this, &DialogImageProcessing::slotEyedropperMode);
    connect(m_sharpenParams, &SharpenParams::signalSharpenAmountChanged, this,
            &DialogImageProcessing::slotSharpenAmountChanged);
    connect(m_sharpenParams, &SharpenParams::signalSharpenThresholdChanged, this,
            &DialogImageProcessing::slotSharpenThresholdChanged);
    connect(m_sharpenParams, &SharpenParams::signalSharpenRadiusChanged, this,
            &DialogImageProcessing::slotSharpenRadiusChanged);
    connect(m_sharpenParams, &SharpenParams::signalSharpenValuesChanged, this,
            &DialogImageProcessing::slotSharpenValuesChanged);
    connect(m_sharpenParams, &SharpenParams::signalEnableSharpenChanged, this,
            &DialogImageProcessing::slotEnableSharpenChanged);
    connect(m_maskParams, &MaskParams::signalModifyMaskPoly, this, &DialogImageProcessing::slotMaskPolyParamsModified);
    connect(m_maskParams, &MaskParams::signalEnableMasksChanged, this, &DialogImageProcessing::slotEnableMasksChanged);
    connect(m_maskParams, &MaskParams::signalMaskParamsChanged, this, &DialogImageProcessing::slotMaskParamsChanged);
    connect(m_maskParams, &MaskParams::signalMaskBordersChanged, this, &DialogImageProcessing::slotMaskBordersChanged);
    connect(m_maskParams, &MaskParams::signalCopyMaskColumn, this, &DialogImageProcessing::slotCopyMaskColumn);
    connect(m_maskParams, &MaskParams::signalCopyMaskRow, this, &DialogImageProcessing::slotCopyMaskRow);
    connect(m_maskParams, &MaskParams::signalCopyMaskState, this, &DialogImageProcessing::slotCopyMaskState);
    connect(m_maskParams, &MaskParams::signalEyedropperMode, this, &DialogImageProcessing::slotEyedropperMode);
    connect(m_transformParams, &TransformParams::signalCropChanged, this, &DialogImageProcessing::slotCropChanged);
    connect(m_transformParams, &TransformParams::signalDewobbleAnchorImageChanged, this,
            &DialogImageProcessing::slotDewobbleAnchorImageChanged);
    connect(m_transformParams, &TransformParams::signalIndTransChanged, this,
            &DialogImageProcessing::slotIndTransChanged);
    connect(m_transformParams, &TransformParams::signalDewobbleTransformChanged, this,
            &DialogImageProcessing::slotDewobbleTransformChanged);
    connect(m_transformParams, &TransformParams::signalEnableTransformChanged, this,
            &DialogImageProcessing::slotEnableTransformChanged);
    // The mode switches go to the window as well as to the view: the window schedules the
    // comparison picture and the view changes how it edits. The crop mode further down needs no
    // comparison picture and goes to the view alone.
    connect(m_transformParams, &TransformParams::signalToggleIndividualTransformMode, this,
            &DialogImageProcessing::setIndividualTransformMode);
    connect(m_transformParams, &TransformParams::signalToggleIndividualTransformMode, m_viewer,
            &TwObjectImageViewer::setIndividualTransformMode);
    connect(m_transformParams, &TransformParams::signalToggleDewobbleMode, this,
            &DialogImageProcessing::setDewobbleMode);
    connect(m_transformParams, &TransformParams::signalToggleDewobbleMode, m_viewer,
            &TwObjectImageViewer::setDewobbleMode);
    connect(m_transformParams, &TransformParams::signalToggleCropTransformMode, m_viewer,
            &TwObjectImageViewer::setCropTransformMode);
    connect(m_transformParams, &TransformParams::signalHelperAlphaChanged, m_viewer,
            &TwObjectImageViewer::setHelperAlpha);
    // The view is told only that an eyedropper is on, not whose it is, so a sampled colour is sent
    // to all three panels that offer one.
    connect(m_viewer, &TwObjectImageViewer::signalColorSampled, m_cropParams, &CropParams::setSampledColor);
    connect(m_viewer, &TwObjectImageViewer::signalColorSampled, m_levelsParams, &LevelsParams::setSampledColor);
    connect(m_viewer, &TwObjectImageViewer::signalColorSampled, m_maskParams, &MaskParams::setSampledColor);

    connect(m_allParams, &AllParams::signalCrop, this, &DialogImageProcessing::slotAllParamsCrop);
    connect(m_allParams, &AllParams::signalLevels, this, &DialogImageProcessing::slotAllParamsLevels);
    connect(m_allParams, &AllParams::signalSharpen, this, &DialogImageProcessing::slotALlParamsSharpen);
    connect(m_allParams, &AllParams::signalMasks, this, &DialogImageProcessing::slotAllParamsMasks);
    connect(m_allParams, &AllParams::signalTransform, this, &DialogImageProcessing::slotAllParamsTransform);
    // A switch in the overview first reaches the panel it belongs to, and only then, through the
    // connections below, the window's slot that lays out the view again. Keep this order so that
    // the panel is up to date by the time the layout runs.
    connect(m_allParams, &AllParams::signalEnableCropChanged, m_cropParams, &CropParams::slotUpdateEnable);
    connect(m_allParams, &AllParams::signalEnableLevelsChanged, m_levelsParams, &LevelsParams::slotUpdateEnable);
    connect(m_allParams, &AllParams::signalEnableSharpenChanged, m_sharpenParams, &SharpenParams::slotUpdateEnable);
    connect(m_allParams, &AllParams::signalEnableMasksChanged, m_maskParams, &MaskParams::slotUpdateEnable);
    connect(m_allParams, &AllParams::signalEnableTransformChanged, m_transformParams,
            &TransformParams::slotUpdateEnable);
    // The overview's switches re-lay out the view as the panels' own do.
    connect(m_allParams, &AllParams::signalEnableCropChanged, this, &DialogImageProcessing::slotEnableCropChanged);
    connect(m_allParams, &AllParams::signalEnableLevelsChanged, this, &DialogImageProcessing::slotEnableLevelsChanged);
    connect(m_allParams, &AllParams::signalEnableSharpenChanged, this,
            &DialogImageProcessing::slotEnableSharpenChanged);
    connect(m_allParams, &AllParams::signalEnableMasksChanged, this, &DialogImageProcessing::slotEnableMasksChanged);
    connect(m_allParams, &AllParams::signalEnableTransformChanged, this,
            &DialogImageProcessing::slotEnableTransformChanged);
    showPanel(m_allParams);
}

void DialogImageProcessing::reject()
{
    // Escape and the close box end the window as Close does: its edits are already in the
    // project, and a batch export must not count the window as cancelled.
    accept();
}

// --- Tools ---------------------------------------------------------------------------------------

void DialogImageProcessing::relayout()
{
    m_viewer->updateLayout();
}

// Puts a panel into the scroll area and takes the previous one out undamaged. The group title is
// not touched here; switchPanel and slotToolChanged set it.
void DialogImageProcessing::showPanel(QWidget* panel)
{
    // Also needed for correctness: without it the same panel would be taken out, hidden and put
    // back on every changed signal of an action.
    if (m_scrollArea->widget() == panel)
        return;
    // The scroll area deletes a widget it lets go of through setWidget: taken back first.
    if (QWidget* previous = m_scrollArea->takeWidget()) {
        // takeWidget hands the panel over without a parent. It is hidden so that it cannot appear
        // as a window of its own, and given to this window, which then deletes it in the end if it
        // is not in the scroll area.
        previous->hide();
        previous->setParent(this);
        previous->hide();
    }
    m_scrollArea->setWidget(panel);
    panel->show();
}

// Called from each tool's slot, for checking and for unchecking. With Crop open, checking Levels
// gets here with LevelsTool; unchecking Crop in the loop runs slotCrop and a nested call that
// shows the overview for a moment. The outer call then goes on and shows the levels panel, which
// is why showPanel must stay after the loop.
void DialogImageProcessing::switchPanel(Tool tool)
{
    // The static array is filled once, so the texts are only marked for translation here and
    // translated by tr each time they are used.
    static const char* const titles[ToolCount] = {
        QT_TRANSLATE_NOOP("DialogImageProcessing", "Crop Parameters"),
        QT_TRANSLATE_NOOP("DialogImageProcessing", "Levels Parameters"),
        QT_TRANSLATE_NOOP("DialogImageProcessing", "Sharpen Parameters"),
        QT_TRANSLATE_NOOP("DialogImageProcessing", "Mask Parameters"),
        QT_TRANSLATE_NOOP("DialogImageProcessing", "Transform Parameters")};
    QWidget* const panels[ToolCount] = {m_cropParams, m_levelsParams, m_sharpenParams, m_maskParams,
                                        m_transformParams};
    if (!m_toolActions[tool]->isChecked()) {
        showPanel(m_allParams);
        return;
    }
    m_toolGroup->setTitle(tr(titles[tool]));
    for (int i = 0; i < ToolCount; ++i) {
        // setChecked emits nothing when the state stays the same, so only the tool that was really
        // open gets its slot called.
        if (i != tool)
            m_toolActions[i]->setChecked(false);
    }
    showPanel(panels[tool]);
}

// Runs on a change of any tool action, before that tool's own slot. Colour picking belongs to the
// panel that started it and is therefore ended in the view and in all three panels that offer it.
void DialogImageProcessing::slotToolChanged()
{
    if (m_eyedropperActive) {
        m_eyedropperActive = false;
        canvas()->eyedropperMode = false;
        m_cropParams->cancelEyedropper();
        m_levelsParams->cancelEyedropper();
        m_maskParams->cancelEyedropper();
    }
    relayout();
    // While one tool replaces another the new one is already checked, so the title stays; it
    // returns to the general one only when no tool is left.
    bool any = false;
    for (QAction* action : m_toolActions)
        any = any || action->isChecked();
    if (!any)
        m_toolGroup->setTitle(tr("Tools"));
}

void DialogImageProcessing::slotCrop()
{
    const bool checked = m_toolActions[CropTool]->isChecked();
    // The action may report a change that is not a toggle, and slotCropFinished has already ended
    // the mode before it unchecks the action. The comparison keeps setCropMode from being called a
    // second time in both cases.
    if (checked != m_viewer->isCropMode())
        m_viewer->setCropMode(checked);
    switchPanel(CropTool);
}

void DialogImageProcessing::slotLevels()
{
    switchPanel(LevelsTool);
}

void DialogImageProcessing::slotSharpen()
{
    switchPanel(SharpenTool);
}

void DialogImageProcessing::slotMask()
{
    m_viewer->setMaskMode(m_toolActions[MaskTool]->isChecked());
    switchPanel(MaskTool);
}

// Opens or leaves the transform tool and resumes the edit mode the panel was left in: the panel's
// mode flags are read here but not cleared. Unlike the other tools it leaves through its own path
// at the end instead of through switchPanel.
void DialogImageProcessing::slotTransform()
{
    const bool on = m_toolActions[TransformTool]->isChecked();
    TransformParams* panel = m_transformParams;
    const bool wasActive = panel->isActiveTool;
    // Nothing to leave: the action reported a change while the tool was off before and still is.
    // Without this the code below would load the cell again and bring up the overview for no
    // reason.
    if (on == wasActive && !on)
        return;
    // On leaving, the view is told to end this mode whatever the panel says; on entering, it is
    // told only if the panel has the mode switched on. The next condition follows the same rule.
    if (panel->cropEditMode || !on)
        m_viewer->setCropTransformMode(on && panel->cropEditMode);
    if (panel->indTransEditMode || !on)
        m_viewer->setIndividualTransformMode(on && panel->indTransEditMode);
    const bool dewobble = panel->dewobbleMajorEditMode || panel->dewobbleMinorEditMode || panel->dewobbleRowEditMode;
    if (dewobble) {
        const DewobbleType type = panel->dewobbleMajorEditMode ? DewobbleMajor
            : panel->dewobbleMinorEditMode                      ? DewobbleMinor
                                                                : DewobbleRow;
        m_viewer->setDewobbleMode(on, type);
    }
    if ((on && panel->indTransEditMode) || dewobble) {
        setHelperImages();
        if (dewobble && m_columnBox)
            m_columnBox->setEnabled(false);
    }
    if (on) {
        switchPanel(TransformTool);
        panel->isActiveTool = true;
        return;
    }
    panel->isActiveTool = false;
    if (m_columnBox)
        m_columnBox->setEnabled(true);
    // The dewobble modes put another cell's picture into m_currentImage. The selected cell has to
    // be loaded again, which the next timer tick does.
    m_reloadPending = true;
    m_viewer->setDewobbleMode(false, DewobbleMajor);
    showPanel(m_allParams);
}

void DialogImageProcessing::slotCropFinished()
{
    // The view leaves crop mode before the action is unchecked. Unchecking runs slotCrop, which
    // then finds the view's mode and the action in agreement and only has to bring back the
    // overview.
    m_viewer->setCropMode(false);
    m_toolActions[CropTool]->setChecked(false);
}

void DialogImageProcessing::slotAllParamsCrop()
{
    // The overview opens a tool by checking its action, so it takes the same path as the tool bar
    // and the shortcut: slotToolChanged, then the tool's slot. The four slots below do the same.
    m_toolActions[CropTool]->setChecked(true);
}

void DialogImageProcessing::slotAllParamsLevels()
{
    m_toolActions[LevelsTool]->setChecked(true);
}

void DialogImageProcessing::slotALlParamsSharpen()
{
    m_toolActions[SharpenTool]->setChecked(true);
}

void DialogImageProcessing::slotAllParamsMasks()
{
    m_toolActions[MaskTool]->setChecked(true);
}

void DialogImageProcessing::slotAllParamsTransform()
{
    m_toolActions[TransformTool]->setChecked(true);
}

// Serves the crop panel's own switch and the one in the overview. Updating the overview's check
// boxes keeps the two in step whichever was used; the slots for the other tools work alike.
void DialogImageProcessing::slotEnableCropChanged()
{
    relayout();
    m_allParams->updateCheckboxes();
}

void DialogImageProcessing::slotEnableMasksChanged()
{
    relayout();
    m_allParams->updateCheckboxes();
}

void DialogImageProcessing::slotEnableLevelsChanged()
{
    relayout();
    m_allParams->updateCheckboxes();
}

void DialogImageProcessing::slotEnableSharpenChanged()
{
    relayout();
    m_allParams->updateCheckboxes();
}

void DialogImageProcessing::slotEnableTransformChanged()
{
    relayout();
    m_allParams->updateCheckboxes();
}

void DialogImageProcessing::slotEyedropperMode(bool state)
{
    // Remembered so that slotToolChanged knows there is a picking mode to end when the user turns
    // to another tool.
    m_eyedropperActive = state;
    canvas()->eyedropperMode = state;
}

// --- Zoom and display ----------------------------------------------------------------------------

void DialogImageProcessing::slotZoomChanged(int index)
{
    if (index < 0)
        return;
    // A zoom chosen by the user ends the fitted state, so later resizes leave it alone.
    // slotZoomFit comes through here as well and sets m_fitting around its change so that the
    // state survives.
    if (!m_fitting)
        m_zoomAtFit = false;
    m_viewer->setZoom(float(m_zoomCombo->itemData(index).toDouble()));
}

void DialogImageProcessing::slotZoomIn()
{
    m_zoomCombo->setCurrentIndex(qMin(m_zoomCombo->currentIndex() + 1, m_zoomCombo->count() - 1));
}

void DialogImageProcessing::slotZoomOut()
{
    m_zoomCombo->setCurrentIndex(qMax(m_zoomCombo->currentIndex() - 1, 0));
}

void DialogImageProcessing::slotZoom100()
{
    m_zoomCombo->setCurrentIndex(m_zoomCombo->findText(QStringLiteral("100%")));
}

// Goes through the zoom box so that box and view agree. If the fitted step is already selected the
// box emits nothing and the view keeps its zoom, but m_zoomAtFit is set all the same and the next
// resize fits again.
void DialogImageProcessing::slotZoomFit()
{
    m_zoomAtFit = true;
    const int fitted = fitZoomIndex();
    m_fitting = true;
    m_zoomCombo->setCurrentIndex(fitted);
    m_fitting = false;
}

bool DialogImageProcessing::eventFilter(QObject* watched, QEvent* event)
{
    // Before the view lays itself out at its new size: at fit, it does so at the new fit zoom.
    if (watched == m_viewer && event->type() == QEvent::Resize && m_zoomAtFit && m_currentImage)
        slotZoomFit();
    return TwDialog::eventFilter(watched, event);
}

// Finds the largest step at which the content, the enabled crop or else the whole picture, is
// smaller than the room in the view. For 2000 x 1500 pixels in 800 x 600, 33% needs 660 x 495 and
// fits while 50% needs 1000 x 750, so index 3 is returned. Index 0 is the fallback even when 10%
// is too large.
int DialogImageProcessing::fitZoomIndex() const
{
    QSize content;
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (ip && ip->crop->enable())
        content = QSize(ip->crop->width(), ip->crop->height());
    else if (m_currentImage)
        content = QSize(m_currentImage->width(), m_currentImage->height());
    // The room inside the view's frame, where the picture goes with its margin on every side: a
    // fitted picture needs no scroll bar.
    const int m = canvas()->margin;
    const QRect area = m_viewer->contentsRect();
    const int availableWidth = area.width() - 2 * m, availableHeight = area.height() - 2 * m;
    int fitted = 0;
    for (int i = 1; i < m_zoomCombo->count(); ++i) {
        const double factor = m_zoomCombo->itemData(i).toDouble();
        if (availableWidth > content.width() * factor && availableHeight > content.height() * factor)
            fitted = i;
        else
            break;
    }
    return fitted;
}

void DialogImageProcessing::slotShowRulers(bool show)
{
    m_horizontalRuler->setVisible(show);
    m_verticalRuler->setVisible(show);
    m_addGuide->setVisible(show);
    m_viewer->slotShowGuides(show);
    relayout();
}

void DialogImageProcessing::slotDisplayNormal()
{
    m_displayModeButton->setIcon(QIcon(QStringLiteral(":/images/displaymode_normal.png")));
    m_viewer->setDisplayMode(TwObjectImageViewer::DisplayNormal);
}

void DialogImageProcessing::slotDisplaySeethrough()
{
    m_displayModeButton->setIcon(QIcon(QStringLiteral(":/images/displaymode_seethrough.png")));
    m_viewer->setDisplayMode(TwObjectImageViewer::DisplaySeethrough);
}

void DialogImageProcessing::slotDisplayHighlights()
{
    m_displayModeButton->setIcon(QIcon(QStringLiteral(":/images/displaymode_highlights.png")));
    m_viewer->setDisplayMode(TwObjectImageViewer::DisplayHighlights);
}

void DialogImageProcessing::slotChangeDisplayMode(int) {}

// --- Guides --------------------------------------------------------------------------------------

void DialogImageProcessing::slotAddGuide()
{
    EditGuideDialog dialog(nullptr, this);
    connect(&dialog, &EditGuideDialog::guideEdited, this, &DialogImageProcessing::slotGuideAdded);
    dialog.exec();
}

void DialogImageProcessing::slotGuideAdded(Guide* guide)
{
    // A guide belongs to the ruler across from its own direction: a horizontal one marks a height
    // and is kept by the vertical ruler.
    RulerWidget* ruler = guide->orientation == Guide::Horizontal ? m_verticalRuler : m_horizontalRuler;
    ruler->guides().append(guide);
    ruler->storeGuide(guide);
    // The ruler's signal is emitted on its behalf, so the view learns of the guide by the same
    // connection as for one created on the ruler itself.
    emit ruler->signalNewGuide(guide);
    ruler->update();
}

// --- Navigation ----------------------------------------------------------------------------------

int DialogImageProcessing::selectorValue(QSpinBox* box) const
{
    // A missing box stands for a direction with a single entry, whose only index is 0.
    return box ? box->value() : 0;
}

void DialogImageProcessing::stepSelector(QSpinBox* box, int delta)
{
    if (!box)
        return;
    const int count = box->maximum() + 1;
    // Wraps in both directions. The remainder of a negative number is negative in C++, hence the
    // added count: from 0 with a delta of -1 and 24 columns, -1 becomes 23. If the result equals
    // the old value, the box emits nothing and nothing is loaded.
    box->setValue(((box->value() + delta) % count + count) % count);
}

void DialogImageProcessing::slotColumnChanged(int delta)
{
    // In these two modes the columns shown are worked out from the anchor image in
    // setHelperImages, so a step in the view must not move the selection. This matches the column
    // box being disabled in setDewobbleMode.
    if (m_transformParams->isActiveTool
        && (m_transformParams->dewobbleMajorEditMode || m_transformParams->dewobbleMinorEditMode))
        return;
    stepSelector(m_columnBox, delta);
}

void DialogImageProcessing::slotRowChanged(int delta)
{
    stepSelector(m_rowBox, delta);
}

void DialogImageProcessing::slotStateChanged(int delta)
{
    stepSelector(m_stateBox, delta);
}

// The argument is ignored because any of the three boxes may have sent it; all three are read
// again. View and transform panel switch to the new cell at once, while the pictures follow with
// the next timer tick.
void DialogImageProcessing::slotColumnRowStateChanged(int)
{
    const int column = selectorValue(m_columnBox), row = selectorValue(m_rowBox), state = selectorValue(m_stateBox);
    m_viewer->setCell(row, column, state);
    m_transformParams->currentRow = row;
    m_transformParams->currentColumn = column;
    m_transformParams->currentState = state;
    m_transformParams->updateValues();
    if (m_transformParams->indTransEditMode) {
        m_reloadPending = true;
        m_helperImagesPending = true;
    }
    const bool dewobble = m_transformParams->dewobbleMajorEditMode || m_transformParams->dewobbleMinorEditMode
        || m_transformParams->dewobbleRowEditMode;
    // In a dewobble mode setHelperImages loads both pictures itself, so loading the selected cell
    // as well would be wasted. In the other cases the cell itself is needed, along with its
    // neighbour when individual transforms are edited.
    if (m_transformParams->isActiveTool && dewobble)
        m_helperImagesPending = true;
    else
        m_reloadPending = true;
}

void DialogImageProcessing::setIndividualTransformMode(bool indTransMode)
{
    if (indTransMode)
        m_helperImagesPending = true;
}

// Only the row mode compares pictures of the selected column, so the column box stays usable there
// and is locked for the other two. On leaving, the selected cell is loaded again because the mode
// had put another picture in its place.
void DialogImageProcessing::setDewobbleMode(bool dewobbleMode, DewobbleType dewobbleType)
{
    if (m_columnBox)
        m_columnBox->setEnabled(!(dewobbleMode && dewobbleType != DewobbleRow));
    if (dewobbleMode)
        m_helperImagesPending = true;
    else
        m_reloadPending = true;
}

void DialogImageProcessing::slotFocusDewobbleAnchorImage()
{
    // Checking the action brings up the transform panel through its slot right away, so the field
    // is visible before it is asked to take the focus.
    m_toolActions[TransformTool]->setChecked(true);
    m_transformParams->slotFocusDewobbleAnchorImage();
}

// --- Loading -------------------------------------------------------------------------------------

void DialogImageProcessing::slotTimer()
{
    // Should a load let events through, a further timeout can arrive before it is done. It returns
    // here, so two loads never replace the same pictures at once.
    if (m_timerBusy)
        return;
    m_timerBusy = true;
    if (m_reloadPending) {
        // Cleared first: a request that arrives during the load is kept for the next tick.
        m_reloadPending = false;
        reloadCurrentImage();
    }
    // Comes after the reload on purpose: in the dewobble modes setHelperImages replaces the
    // current picture, and a reload after it would put the selected cell back.
    if (m_helperImagesPending) {
        m_helperImagesPending = false;
        setHelperImages();
    }
    m_timerBusy = false;
}

void DialogImageProcessing::reloadCurrentImage()
{
    showCell(selectorValue(m_rowBox), selectorValue(m_columnBox), selectorValue(m_stateBox));
}

// The caller owns the returned picture and must expect null. With fallback set, a picture that
// cannot be loaded is replaced by a placeholder made by the currently selected cell's image
// object, not by the requested one. Note the order column, row, which is the reverse of
// showCell's.
TwImage* DialogImageProcessing::loadCell(int column, int row, int state, bool fallback, TwProgress* progress)
{
    TwObjectImagePtr cell = m_project->image(column, row, state, 0);
    TwImage* picture = cell ? cell->loadImage(progress) : nullptr;
    // A cancelled load gets no placeholder, which would load the first picture again.
    if (picture || !fallback || (progress && progress->isCancelled()))
        return picture;
    TwObjectImagePtr current = m_project->image(selectorValue(m_columnBox), selectorValue(m_rowBox),
                                                selectorValue(m_stateBox), 0);
    return current ? current->createMissingImage(progress) : nullptr;
}

// Loads a cell and makes it the current picture. There are three outcomes: a cancelled load
// empties the view, a failed one shows a placeholder with a warning, and if there is no
// placeholder either, the old picture stays. The unique_ptr holds the new picture until
// m_currentImage takes it over, so the early returns cannot leak it.
void DialogImageProcessing::showCell(int row, int column, int state)
{
    TwProgressDialog dialog(this);
    TwProgress* progress = dialog.currentProgress();
    progress->start();
    progress->setText(tr("Loading the picture"));
    ++m_cellLoads;
    TwObjectImagePtr cell = m_project->image(column, row, state, 0);
    std::unique_ptr<TwImage> picture(cell ? cell->loadImage(progress->subProgress()) : nullptr);
    if (!picture && cell && dialog.isCancelled()) {
        // Cancelled, by the user or because the window or its project is going: the picture may
        // well be there, so no placeholder (which would load the first picture again) and no
        // warning that it cannot be shown; and no picture of another cell under this cell's number.
        const QString file = QDir::toNativeSeparators(cell->absoluteFilename());
        qCInfo(lcImageProcessing) << "Loading the picture was cancelled:" << file;
        m_loadWarning->setText(tr("Loading the picture '%1' was cancelled.").arg(QFileInfo(file).fileName()));
        m_loadWarning->setVisible(true);
        // The view lets go of the picture before it is deleted, as it only borrows it.
        m_viewer->setImage(nullptr);
        delete m_currentImage;
        m_currentImage = nullptr;
        m_levelsParams->setHistogramImage(nullptr);
        progress->finish();
        return;
    }
    // A cell with no picture assigned is no failure: it gets the placeholder but no warning.
    const bool failed = !picture && cell && !cell->isEmpty();
    if (!picture && cell)
        picture.reset(cell->createMissingImage(progress->subProgress()));
    if (failed) {
        const QString file = QDir::toNativeSeparators(cell->absoluteFilename());
        qCWarning(lcImageProcessing) << "The picture cannot be shown:" << file;
        m_loadWarning->setText(tr("The picture '%1' cannot be shown: it is missing, unreadable or too large.")
                                   .arg(QFileInfo(file).fileName()));
    }
    m_loadWarning->setVisible(failed);
    // A position for which the project returns no image object ends here too, without a warning.
    if (!picture) {
        // Not even the placeholder could be made (memory ran out): the view keeps what it has.
        progress->finish();
        return;
    }
    TwImage* previous = m_currentImage;
    m_currentImage = picture.release();
    m_viewer->setImage(m_currentImage);
    delete previous;

    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (ip && (ip->crop->width() <= 0 || ip->crop->height() <= 0)) {
        // A project without a crop gets the whole picture; this is no edit of the user's, and
        // is taken back when the window closes with the crop as it is now.
        if (m_cropBeforeInitialisation.isNull())
            m_cropBeforeInitialisation = ip->crop->domNode().cloneNode(true);
        ip->crop->setXpos(0);
        ip->crop->setYpos(0);
        ip->crop->setWidth(m_currentImage->width());
        ip->crop->setHeight(m_currentImage->height());
        // Taken after the last setter, as cropOnlyInitialised later compares the node's text with
        // exactly this.
        m_cropAsInitialised = nodeText(ip->crop->domNode());
        m_viewer->slotCropChanged();
        m_cropParams->slotCropChanged();
    }
    // Waits for the first picture and for the crop above, since the fitted zoom and the warning
    // both depend on them. A cancelled first load leaves the flag set, and the next successful one
    // does this instead.
    if (m_firstShow) {
        slotZoomFit();
        updateCropWarning();
        m_firstShow = false;
    }
    m_levelsParams->setHistogramImage(m_currentImage);
    progress->finish();
}

namespace {

// node's children become copies of those of from.
void replaceChildren(QDomNode node, const QDomNode& from)
{
    // Although node is passed by value, a QDomNode is a handle to shared data, so the document
    // itself changes. The element stays in place and only its children are exchanged, which keeps
    // handles to it valid. Its attributes are not touched.
    while (!node.firstChild().isNull())
        node.removeChild(node.firstChild());
    // Appending a node that has a parent would move it out of from and break the walk along the
    // siblings. Copies avoid that and let the same source be used again.
    for (QDomNode n = from.firstChild(); !n.isNull(); n = n.nextSibling())
        node.appendChild(n.cloneNode(true));
}

} // namespace

// True while the crop still reads exactly as showCell filled it in. A crop that the user changed
// and set back to the same values counts as untouched, since only the text is compared.
bool DialogImageProcessing::cropOnlyInitialised() const
{
    const RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    return ip && !m_cropBeforeInitialisation.isNull() && nodeText(ip->crop->domNode()) == m_cropAsInitialised;
}

bool DialogImageProcessing::projectHasEdits()
{
    if (!m_project->isModified())
        return false;
    if (!cropOnlyInitialised())
        return true;
    // Judged as the project will be once the window has taken its crop back.
    QDomNode crop = processingOf(m_project)->crop->domNode();
    // The filled-in crop is copied first and restored before returning: the original children are
    // in the document only while isModified is asked, and the open window goes on working with the
    // crop it shows.
    const QDomNode initialised = crop.cloneNode(true);
    replaceChildren(crop, m_cropBeforeInitialisation);
    const bool edited = m_project->isModified();
    replaceChildren(crop, initialised);
    return edited;
}

void DialogImageProcessing::takeBackCropInitialisation()
{
    // Not where the project was saved with it meanwhile: taking it back would be a change then.
    if (cropOnlyInitialised() && m_project->isModified())
        replaceChildren(processingOf(m_project)->crop->domNode(), m_cropBeforeInitialisation);
    // A null node makes cropOnlyInitialised return false, so a second call changes nothing.
    m_cropBeforeInitialisation.clear();
    m_cropAsInitialised.clear();
}

// Loads the picture laid over the current one and, in the dewobble modes, the current one too. The
// pair depends on the mode: with 24 columns and anchor 20, major compares columns 20 and 8, since
// 12 + 20 = 32 wraps to 8, and minor compares 2 and 14. Row takes the selected cell and the row
// before it.
void DialogImageProcessing::setHelperImages()
{
    TwProgressDialog dialog(this);
    TwProgress* progress = dialog.currentProgress();
    progress->start();
    progress->setText(tr("Loading the comparison pictures"));
    ++m_helperLoads;
    const int c = selectorValue(m_columnBox), r = selectorValue(m_rowBox), s = selectorValue(m_stateBox);
    // At least 1, because wrap divides by these counts.
    const int columns = qMax(1, m_project->columns()), rows = qMax(1, m_project->rows());
    int anchor = 0;
    if (RtvConfigObjectImageProcessing* ip = processingOf(m_project)) {
        if (const RtvConfigObjectTransformDewobble* node = ip->transform->dewobbleTransform(r, s))
            anchor = node->anchorImage();
    }
    // Keeps the result within 0 to count - 1 for negative values too: the column before 0 is the
    // last one.
    auto wrap = [](int value, int count) { return ((value % count) + count) % count; };
    const TransformParams* panel = m_transformParams;
    TwImage* current = nullptr;
    TwImage* helper = nullptr;
    bool replaceCurrent = true;
    if (panel->indTransEditMode) {
        replaceCurrent = false;
        // The individual mode keeps the current picture and loads only its left neighbour. No
        // placeholder is wanted, so the helper may be null here.
        helper = loadCell(wrap(c - 1, columns), r, s, false, progress->subProgress());
    } else if (panel->dewobbleMajorEditMode) {
        current = loadCell(wrap(anchor, columns), r, s, true, progress->subProgress());
        helper = loadCell(wrap(columns / 2 + anchor, columns), r, s, true, progress->subProgress());
    } else if (panel->dewobbleRowEditMode) {
        current = loadCell(c, r, s, true, progress->subProgress());
        helper = loadCell(c, wrap(r - 1, rows), s, true, progress->subProgress());
    } else {
        current = loadCell(wrap(columns / 4 + anchor, columns), r, s, true, progress->subProgress());
        helper = loadCell(wrap(3 * columns / 4 + anchor, columns), r, s, true, progress->subProgress());
    }
    TwImage* previousHelper = m_helperImage;
    m_helperImage = helper;
    // The view gets the new helper, possibly null, before the previous one is deleted; the current
    // picture below is replaced in the same order.
    m_viewer->setHelperImage(m_helperImage);
    delete previousHelper;
    // A cancelled load or a missing placeholder leaves current null. The view then keeps the
    // picture it had instead of going blank.
    if (replaceCurrent && current) {
        TwImage* previous = m_currentImage;
        m_currentImage = current;
        m_viewer->setImage(m_currentImage);
        delete previous;
    } else {
        delete current;
        if (m_currentImage)
            m_viewer->setImage(m_currentImage);
    }
    progress->finish();
}

// --- Crop and offsets ----------------------------------------------------------------------------

QRect DialogImageProcessing::autoCropRect(int left, int top, int right, int bottom) const
{
    const int width = m_currentImage ? m_currentImage->width() : 0;
    const int height = m_currentImage ? m_currentImage->height() : 0;
    for (int state = 0; state < m_project->states(); ++state) {
        for (int column = 0; column < m_project->columns(); ++column) {
            for (int row = 0; row < m_project->rows(); ++row) {
                int dx = 0, dy = 0;
                m_project->imageOffset(dx, dy, row, column, state);
                left = qMax(left, -dx);
                top = qMax(top, -dy);
                right = qMin(right, width - dx - 1);
                bottom = qMin(bottom, height - dy - 1);
            }
        }
    }
    // The constructor with two points treats both corners as inside, which fits the - 1 above: 10
    // to 989 gives a width of 980.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void DialogImageProcessing::slotAutoCrop()
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    const int x = ip->crop->xpos(), y = ip->crop->ypos(), w = ip->crop->width(), h = ip->crop->height();
    // The current crop is the starting point, so auto-crop can shrink it but never enlarge it. The
    // change is passed on as differences, as the crop panel does: a crop from 0 with a width of
    // 1000 that becomes 10 to 989 yields 10 for x and -20 for the width.
    const QRect r = autoCropRect(x, y, x + w - 1, y + h - 1);
    slotCropChanged(r.left() - x, r.top() - y, r.width() - w, r.height() - h);
}

void DialogImageProcessing::slotResetCrop(int currentX, int currentY, int currentWidth, int currentHeight)
{
    if (!m_currentImage)
        return;
    // Expresses "the whole picture from 0, 0" as differences from the values the panel sent. A
    // crop at 30, 20 with 500 x 400 in a picture of 1000 x 800 gives -30, -20, 500 and 400.
    slotCropChanged(-currentX, -currentY, m_currentImage->width() - currentWidth,
                    m_currentImage->height() - currentHeight);
}

void DialogImageProcessing::updateCropWarning()
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    const QRect stored(ip->crop->xpos(), ip->crop->ypos(), ip->crop->width(), ip->crop->height());
    // autoCropRect only narrows, so a different result means that the crop reaches beyond the
    // picture of at least one cell.
    const QRect r = autoCropRect(stored.left(), stored.top(), stored.right(), stored.bottom());
    // The whole rectangle: a crop that differs only in its bottom edge needs the warning too.
    const bool differs = r != stored;
    m_warningIcon->setVisible(differs);
    m_cropWarning->setVisible(differs);
    // Both warnings share one icon and one place, so the crop check takes the other text away;
    // checkDewobbleWarning does the reverse.
    m_dewobbleWarning->hide();
}

void DialogImageProcessing::checkDewobbleWarning(int row, int state)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    const RtvConfigObjectTransformDewobble* node = ip ? ip->transform->dewobbleTransform(row, state) : nullptr;
    if (!node)
        return;
    // Strictly between 0.8 and 1.2: 11 to 10 counts as close, 12 to 10 does not. Offsets of
    // opposite sign give a negative ratio and are not close, and a minor offset of 0 is sorted out
    // first because it cannot be a divisor.
    auto close = [](int major, int minor) {
        if (minor == 0)
            return false;
        const double ratio = double(major) / minor;
        return 0.8 < ratio && ratio < 1.2;
    };
    // One close axis is enough. If neither is, nothing is hidden, so a warning already on screen
    // stays until updateCropWarning runs.
    if (close(node->majorOffX(), node->minorOffX()) || close(node->majorOffY(), node->minorOffY())) {
        m_cropWarning->hide();
        m_warningIcon->show();
        m_dewobbleWarning->show();
    }
}

void DialogImageProcessing::slotMaskPolySelected(TwMaskPoly* maskPoly)
{
    m_maskParams->slotMaskPolySelected(maskPoly);
}

// Shows the window modally without a parent and returns once it is closed. Escape and the close
// box count as accepted because reject calls accept, so a caller working through several projects
// goes on after them.
bool askImageProcessing(TwObjectProject* project, const QString& title)
{
    DialogImageProcessing dialog(project, nullptr);
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}
