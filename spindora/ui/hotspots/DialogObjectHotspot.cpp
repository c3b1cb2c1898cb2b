/*
 * Runs the hotspot editor dialog, whose three tabs edit point and polygon hotspots, area hotspots,
 * and a table of all of them. The constructor copies the project's hotspot node into editable
 * records: hotspotView holds the points and polygons, areaHotspots the area texts. The current
 * record is shared through hotspotView's currentPointHotspot and currentPolyHotspot.
 * updatePointUIToData() moves the fields into that record and updatePointDataToUI() moves it back
 * into the fields, so the first must run before the current record changes. OK empties the node
 * and rebuilds it from the records. Pictures are loaded from a timer, not from the spin boxes.
 */
#include "spindora/ui/hotspots/DialogObjectHotspot.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/TwPolygonText.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/image/TwImage.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/hotspots/HotspotImageWidget.h"
#include "spindora/ui/hotspots/HotspotModel.h"
#include "spindora/ui/hotspots/HotspotPainter.h"
#include "spindora/ui/hotspots/HotspotTableView.h"
#include "spindora/ui/imageprocessing/TwObjectImageViewer.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDomDocument>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The resources live in a static library: registered before the first editor uses them.
static void initHotspotResources()
{
    Q_INIT_RESOURCE(hotspots);
    // The remove icon is the skin editor's.
    Q_INIT_RESOURCE(skinproperties);
}

namespace {

const char* const editorSettingsName = "hotspoteditor";
// Read by createPointPolyPage() and written by the destructor; both must use the same key or the
// saved layout is never found again.
const char* const splitterKey = "hotspoteditor/splittervalue";

struct ZoomStep {
    const char* text;
    double factor;
};
// The order must stay ascending: fitPointViewZoom() stops at the first step that does not fit, and
// zooming in or out moves by one index. The text "100%" is also looked up by name, so it has to
// stay in the table as written.
const ZoomStep zoomSteps[] = {{"10%", 0.1}, {"15%", 0.15}, {"25%", 0.25}, {"33%", 0.33}, {"50%", 0.5},
                              {"66%", 0.66}, {"100%", 1.0}, {"200%", 2.0}, {"300%", 3.0}, {"400%", 4.0}};

// An id "Door1" with the title "Exit" gives "<Door1> Exit", and with no title just "<Door1>". The
// two-argument arg() replaces both places in one pass, so a "%2" inside an id is left as it is.
QString listText(const QString& id, const QString& title)
{
    return title.isEmpty() ? QStringLiteral("<%1>").arg(id) : QStringLiteral("<%1> %2").arg(id, title);
}

// Tries numbers from 1 upward and returns the first id no record holds, so gaps are filled: with
// Point01 and Point03 present the result is Point02. Numbers are padded to two digits and grow
// beyond that, as in Point100. The loop ends because the number of records is finite.
template <typename Record>
QString nextFreeId(const std::vector<std::unique_ptr<Record>>& records, const char* pattern)
{
    for (int n = 1;; ++n) {
        const QString id = QString::fromLatin1(pattern).arg(n, 2, 10, QLatin1Char('0'));
        if (std::none_of(records.begin(), records.end(), [&id](const std::unique_ptr<Record>& r) { return r->id == id; }))
            return id;
    }
}

// An id must be non-empty and unique within one kind of record. The record itself is skipped by
// address, so keeping its own id is accepted; a null record, used for one not made yet, is
// compared with them all. Points and polygons are checked apart, so one of each may share an id.
template <typename Record>
bool idAcceptable(const std::vector<std::unique_ptr<Record>>& records, const Record* record, const QString& id)
{
    if (id.isEmpty())
        return false;
    return std::none_of(records.begin(), records.end(), [&](const std::unique_ptr<Record>& r) {
        return r.get() != record && r->id == id;
    });
}

// The button shows an icon without text, so the tip also serves as its accessible name. The parent
// owns the button, and an empty key sequence leaves it without a shortcut.
QToolButton* toolButton(const QString& icon, const QKeySequence& shortcut, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon(icon));
    if (!shortcut.isEmpty())
        button->setShortcut(shortcut);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

// Both pointers are borrowed: hotspots points into the project's configuration, so the project
// must have one and must outlive the dialog. The base class gets no parent, so mainWindow does not
// own the dialog.
DialogObjectHotspot::DialogObjectHotspot(TwObjectProject* project, QWidget* mainWindow)
    : TwDialog(nullptr), project(project), hotspots(project->configuration()->hotspots)
{
    Q_UNUSED(mainWindow)
    initHotspotResources();

    // The point page is built first because it creates hotspotView, whose record lists the table
    // model of the list page reads.
    QWidget* pointPage = createPointPolyPage();
    QWidget* areaPage = createAreaTab();
    QWidget* listPage = createListPage();

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &DialogObjectHotspot::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &DialogObjectHotspot::reject);

    tabs = new QTabWidget(this);
    tabs->addTab(pointPage, tr("Point && Polygon Hotspots"));
    tabs->addTab(areaPage, tr("Area Hotspots"));
    tabs->addTab(listPage, tr("Hotspot List"));
    // The list page shows the records: what the fields hold is in them by then.
    connect(tabs, &QTabWidget::currentChanged, this, &DialogObjectHotspot::updatePointUIToData);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttonBox);
    setWindowTitle(tr("Hotspots"));

    currentImageId = -1;
    loadSettings(QString::fromLatin1(editorSettingsName));
    // Needs all three pages, since it fills widgets on each of them.
    updateDataToUI();
    areaEnable->setChecked(hotspots->enabled());
    updatePointDataToUI();
    // Taken from the loaded records rather than from the node itself, so anything that loading and
    // writing alone would alter does not count later as an edit by the user.
    m_hotspotsAsRead = hotspotsDigest();

    // No picture is loaded in the constructor. These flags make the first timer tick load the
    // cell, and then pick a zoom once the picture's size is known.
    cellChanged = true;
    fitZoomPending = true;
    reloadTimer = new QTimer(this);
    connect(reloadTimer, &QTimer::timeout, this, &DialogObjectHotspot::slotTimer);
    // Polling every 200 ms gathers quick steps of the spin boxes into one load: slotTimer() loads
    // the cell they show at that moment, not each one passed on the way.
    reloadTimer->start(200);
}

DialogObjectHotspot::~DialogObjectHotspot()
{
    // Saved here so that the splitter position is kept after Cancel as well as after OK.
    QSettings().setValue(QString::fromLatin1(splitterKey), pointSplitter->saveState());
    // The model reads the view's lists: it and its views go before the pages, whose order of
    // destruction would otherwise leave it reading a deleted view.
    delete hotspotTable;
    // updatePointUIToData() tests this pointer before it commits editors, and resetListModel()
    // tests hotspotModel in the same way, so both must be null once the objects are gone.
    hotspotTable = nullptr;
    delete hotspotSelection;
    delete hotspotModel;
    hotspotModel = nullptr;
    // The viewer shows the picture until it goes; it goes with the dialog's children, after this.
    if (pointViewer)
        pointViewer->setImage(nullptr);
}

// --- The pages -----------------------------------------------------------------------------------

QWidget* DialogObjectHotspot::createAreaTab()
{
    // The check boxes for reuse exist only for dimensions the project has, and the rest of the
    // page follows the "Enable" box.
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    areaEnable = new QCheckBox(tr("Enable"), page);
    grid->addWidget(areaEnable, 0, 0);
    auto* reuseRow = new QHBoxLayout;
    reuseRow->addSpacing(15);
    areaReuseLabel = new QLabel(tr("Reuse Hotspots:"), page);
    areaReuseLabel->setEnabled(false);
    reuseRow->addWidget(areaReuseLabel);
    // Returns null when the project has fewer than two columns, rows or states, as there is
    // nothing to reuse across. The three members may therefore be null, and code that uses them
    // has to test them first.
    auto reuseBox = [&](const QString& text, int count) -> QCheckBox* {
        if (count < 2)
            return nullptr;
        auto* box = new QCheckBox(text, page);
        box->setEnabled(false);
        reuseRow->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { reuseChanged(); });
        return box;
    };
    areaReuseColumns = reuseBox(tr("Columns"), project->columns());
    areaReuseRows = reuseBox(tr("Rows"), project->rows());
    areaReuseStates = reuseBox(tr("States"), project->states());
    reuseRow->addStretch();
    grid->addLayout(reuseRow, 0, 1);
    // The toggled signal also comes from setChecked(), so setting the box in updateDataToUI()
    // enables the page in the same way as a click does.
    connect(areaEnable, &QCheckBox::toggled, this, [this](bool on) {
        areaReuseLabel->setEnabled(on);
        for (QCheckBox* box : {areaReuseColumns, areaReuseRows, areaReuseStates}) {
            if (box)
                box->setEnabled(on);
        }
        areaHotspotEnable();
    });
    areaGroup = createAreaPage();
    // Matches the unchecked "Enable" box; toggled is not emitted for the state a box starts in.
    areaGroup->setEnabled(false);
    grid->addWidget(areaGroup, 1, 0, 1, 2);
    return page;
}

QWidget* DialogObjectHotspot::createPointPolyPage()
{
    // Builds the fields, the picture viewer and the hotspot list, and wires them together. Several
    // connections below depend on the order in which they are made or on the exact signal chosen.
    auto* page = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(page);
    auto* group = new QGroupBox(tr("Point && Polygon Hotspots"), page);
    pageLayout->addWidget(group);
    auto* grid = new QGridLayout(group);
    grid->setColumnStretch(1, 1);

    grid->addWidget(new QLabel(tr("Add hotspot:"), group), 0, 0);
    auto* top = new QHBoxLayout;
    const QKeySequence pointKey(QStringLiteral("Ctrl+Alt+P")), polyKey(QStringLiteral("Ctrl+P"));
    addPointButton = toolButton(QStringLiteral(":/images/draw_pointHS.png"), pointKey,
                                tr("Add Point Hotspot (%1)").arg(pointKey.toString(QKeySequence::NativeText)), group);
    // A new point hotspot has no place yet: the tool tip says how it gets one.
    addPointButton->setToolTip(addPointButton->toolTip() + QLatin1Char('\n') +
                               tr("Then double-click the picture to place it there."));
    addPolyButton = toolButton(QStringLiteral(":/images/draw_polyHS.png"), polyKey,
                               tr("Add Polygon Hotspot (%1)").arg(polyKey.toString(QKeySequence::NativeText)), group);
    connect(addPointButton, &QToolButton::clicked, this, &DialogObjectHotspot::addPointHSClicked);
    connect(addPolyButton, &QToolButton::clicked, this, &DialogObjectHotspot::addPolyHSClicked);
    top->addWidget(addPointButton);
    top->addWidget(addPolyButton);
    top->addStretch();
    showHintsLabel = new QLabel(tr("Show hints:"), group);
    hintColumnsBox = new QCheckBox(tr("columns"), group);
    hintRowsBox = new QCheckBox(tr("rows"), group);
    // The clicked signal is used because it comes from the user only, not from setChecked().
    connect(hintColumnsBox, &QCheckBox::clicked, this, &DialogObjectHotspot::slotShowPointHsHints);
    connect(hintRowsBox, &QCheckBox::clicked, this, &DialogObjectHotspot::slotShowPointHsHints);
    top->addWidget(showHintsLabel);
    top->addWidget(hintColumnsBox);
    top->addWidget(hintRowsBox);
    // Returns null for a dimension with a single cell. loadPointViewImage() then takes index 0 and
    // stepSpin() does nothing.
    auto cellSpin = [&](const QString& label, int count) -> QSpinBox* {
        if (count < 2)
            return nullptr;
        top->addSpacing(10);
        top->addWidget(new QLabel(label, group));
        auto* spin = new QSpinBox(group);
        // Cells count from zero: with 36 columns the range is 0 to 35, and wrapping leads from 35
        // back to 0.
        spin->setRange(0, count - 1);
        spin->setWrapping(true);
        spin->setSingleStep(1);
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &DialogObjectHotspot::slotColumnRowStateChanged);
        top->addWidget(spin);
        return spin;
    };
    columnSpin = cellSpin(tr("Column: "), project->columns());
    rowSpin = cellSpin(tr("Row: "), project->rows());
    stateSpin = cellSpin(tr("State: "), project->states());
    top->addSpacing(10);
    top->addWidget(new QLabel(tr("Zoom: "), group));
    pointZoomList = new QComboBox(group);
    for (const ZoomStep& step : zoomSteps)
        pointZoomList->addItem(QString::fromLatin1(step.text), step.factor);
    pointZoomList->setCurrentIndex(pointZoomList->findText(QStringLiteral("100%")));
    // Connected after the list is filled and 100% is chosen, because slotZoomChanged() uses
    // pointViewer, which is created further down. Earlier, those changes would call it with no
    // viewer.
    connect(pointZoomList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogObjectHotspot::slotZoomChanged);
    top->addWidget(pointZoomList);
    grid->addLayout(top, 0, 1, 1, 3);

    idLabel = new QLabel(tr("ID:"), group);
    grid->addWidget(idLabel, 1, 0);
    auto* idRow = new QHBoxLayout;
    idEdit = new QLineEdit(group);
    skinIdLabel = new QLabel(tr("Skin-ID:"), group);
    skinIdEdit = new QLineEdit(group);
    reuseColumnBox = new QCheckBox(tr("Reuse in all columns"), group);
    reuseRowBox = new QCheckBox(tr("Reuse in all rows"), group);
    reuseStateBox = new QCheckBox(tr("Reuse for state"), group);
    reuseColumnBox->setVisible(project->columns() > 1);
    reuseRowBox->setVisible(project->rows() > 1);
    reuseStateBox->setVisible(project->states() > 1);
    idRow->addWidget(idEdit);
    idRow->addWidget(skinIdLabel);
    idRow->addWidget(skinIdEdit);
    idRow->addWidget(reuseColumnBox);
    idRow->addWidget(reuseRowBox);
    idRow->addWidget(reuseStateBox);
    idRow->addStretch();
    grid->addLayout(idRow, 1, 1, 1, 3);
    titleLabel = new QLabel(tr("Title:"), group);
    grid->addWidget(titleLabel, 2, 0);
    titleEdit = new QLineEdit(group);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(titleEdit, 1);
    grid->addLayout(titleRow, 2, 1, 1, 3);
    urlLabel = new QLabel(tr("URL:"), group);
    grid->addWidget(urlLabel, 3, 0);
    urlEdit = new QLineEdit(group);
    grid->addWidget(urlEdit, 3, 1);
    targetLabel = new QLabel(tr("Target:"), group);
    grid->addWidget(targetLabel, 3, 2);
    targetEdit = new QLineEdit(group);
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(targetEdit);
    grid->addLayout(targetRow, 3, 3);

    // editingFinished comes when the user leaves a field or presses Enter, not from setText(), so
    // filling the fields from a record does not write them back.
    for (QLineEdit* edit : {idEdit, skinIdEdit, titleEdit, urlEdit, targetEdit})
        connect(edit, &QLineEdit::editingFinished, this, &DialogObjectHotspot::updatePointUIToData);
    // With toggled instead of clicked, updatePointDataToUI() would set off a write-back when it
    // clears the boxes, while the fields still held the previous record's texts.
    for (QCheckBox* box : {reuseColumnBox, reuseRowBox, reuseStateBox})
        connect(box, &QCheckBox::clicked, this, &DialogObjectHotspot::updatePointUIToData);
    for (QLabel* label : {idLabel, titleLabel, urlLabel, targetLabel})
        connect(this, &DialogObjectHotspot::setLabelsEnabled, label, &QLabel::setEnabled);

    pointSplitter = new QSplitter(group);
    // Besides drawing, this widget holds the point and polygon records that the whole dialog
    // edits; the list and the table only mirror them.
    hotspotView = new HotspotImageWidget(project);
    hotspotView->setToolTip(
        tr("Point hotspot: double-click to place it in this picture, drag its marker to move it.\n"
           "Polygon hotspot: double-click to start a polygon, click to add corners, right-click to close it."));
    pointViewer = new TwObjectImageViewer(hotspotView, project, pointSplitter);
    pointSplitter->addWidget(pointViewer);
    pointSplitter->setCollapsible(0, false);
    connect(pointViewer, &TwObjectImageViewer::signalZoomIn, this, &DialogObjectHotspot::slotZoomIn);
    connect(pointViewer, &TwObjectImageViewer::signalZoomOut, this, &DialogObjectHotspot::slotZoomOut);
    connect(pointViewer, &TwObjectImageViewer::signalZoom100, this, &DialogObjectHotspot::slotZoom100);
    connect(pointViewer, &TwObjectImageViewer::signalColumnChanged, this, &DialogObjectHotspot::slotColumnChanged);
    connect(pointViewer, &TwObjectImageViewer::signalRowChanged, this, &DialogObjectHotspot::slotRowChanged);
    connect(pointViewer, &TwObjectImageViewer::signalStateChanged, this, &DialogObjectHotspot::slotStateChanged);
    // Comes before the view switches records, so the fields still belong to the old record and are
    // stored there. currentHotspotChanged then refills them from the new one.
    connect(hotspotView, &HotspotImageWidget::currentHotspotAboutToChange, this,
            &DialogObjectHotspot::updatePointUIToData);
    connect(hotspotView, &HotspotImageWidget::currentHotspotChanged, this,
            &DialogObjectHotspot::slotCurrentHotspotChanged);
    connect(hotspotView, &HotspotImageWidget::createPointHotspot, this, &DialogObjectHotspot::addPointHSWithId);
    // Qt calls slots in the order they were connected. The fields are first refilled from the
    // record and then written back, which finds nothing different; the other way round, outdated
    // field texts would be written over the record.
    connect(hotspotView, &HotspotImageWidget::pointHSDataUpdated, this, &DialogObjectHotspot::updatePointDataToUI);
    connect(hotspotView, &HotspotImageWidget::pointHSDataUpdated, this, &DialogObjectHotspot::updatePointUIToData);

    auto* listSide = new QWidget(pointSplitter);
    auto* listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    hotspotList = new QListWidget(listSide);
    // customContextMenuRequested is emitted under this policy only.
    hotspotList->setContextMenuPolicy(Qt::CustomContextMenu);
    // This signal also comes when code changes the current item, which is why the methods that do
    // so for a new or changed selection block the list's signals first.
    connect(hotspotList, &QListWidget::currentItemChanged, this, &DialogObjectHotspot::slotHSListClicked);
    connect(hotspotList, &QListWidget::customContextMenuRequested, this, &DialogObjectHotspot::showHSContextMenu);
    deletePointPolyButton = toolButton(QStringLiteral(":/images/actions/remove.png"), QKeySequence(),
                                       tr("Delete hotspot"), listSide);
    deletePointPolyButton->setEnabled(false);
    connect(deletePointPolyButton, &QToolButton::clicked, this, &DialogObjectHotspot::deletePointPolyHSClicked);
    listLayout->addWidget(hotspotList);
    listLayout->addWidget(deletePointPolyButton);
    pointSplitter->addWidget(listSide);
    // The picture takes what the window gains; the list keeps the width its names need, given
    // when the splitter first shows (fitHotspotListWidth).
    pointSplitter->setStretchFactor(0, 1);
    pointSplitter->setStretchFactor(1, 0);
    pointSplitter->setSizes({400, 100});
    // The saved state replaces the sizes set above. restoreState() returns false when nothing
    // usable was saved, and the flag then lets fitHotspotListWidth() choose a width.
    pointSplitterRestored =
        pointSplitter->restoreState(QSettings().value(QString::fromLatin1(splitterKey)).toByteArray());
    // The splitter has no real width until it is shown, so eventFilter() waits for its Show event
    // before it fits the list.
    pointSplitter->installEventFilter(this);
    grid->addWidget(pointSplitter, 4, 0, 1, 4);
    grid->setRowStretch(4, 1);
    pointHintLabel = new QLabel(group);
    pointHintLabel->setWordWrap(true);
    grid->addWidget(pointHintLabel, 5, 0, 1, 4);
    return page;
}

QWidget* DialogObjectHotspot::createListPage()
{
    // Builds the table over the same records the point page edits, with areas included. Its add
    // buttons create records without making them current, unlike those of the point page.
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    auto* group = new QGroupBox(tr("Hotspot List"), page);
    grid->addWidget(group, 0, 0);
    auto* layout = new QVBoxLayout(group);
    hotspotTable = new HotspotTableView(group);
    hotspotTable->setShowGrid(true);
    hotspotTable->verticalHeader()->hide();
    hotspotTable->setAlternatingRowColors(true);
    hotspotTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    hotspotModel = new HotspotModel(this, project);
    hotspotTable->setModel(hotspotModel);
    hotspotSelection = new QItemSelectionModel(hotspotModel, this);
    // Has to follow setModel(), which installs a selection model of its own and would replace this
    // one. The destructor deletes this selection model by hand, between the table and the model.
    hotspotTable->setSelectionModel(hotspotSelection);
    connect(hotspotSelection, &QItemSelectionModel::selectionChanged, this,
            &DialogObjectHotspot::hotspotListSelectionChanged);
    const int widths[] = {70, 100, 100, 200, 170, 100};
    // The limit must match the number of entries in widths.
    for (int i = 0; i < 6; ++i)
        hotspotTable->setColumnWidth(i, widths[i]);
    // The widest type name stays whole in any font; the last column takes the rest.
    hotspotTable->setColumnWidth(
        0, qMax(widths[0], hotspotTable->fontMetrics().horizontalAdvance(QStringLiteral("Polygon")) + 16));
    hotspotTable->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(hotspotTable);

    auto* buttons = new QHBoxLayout;
    // Ctrl+P is used on the point page too. Qt ignores shortcuts of hidden widgets, so only the
    // button on the shown tab answers.
    const QKeySequence pointKey(QStringLiteral("Ctrl+O")), polyKey(QStringLiteral("Ctrl+P")),
        deleteKey(QKeySequence::Delete);
    listAddPointButton = toolButton(QStringLiteral(":/images/draw_pointHS.png"), pointKey,
                                    tr("Add Point Hotspot (%1)").arg(pointKey.toString(QKeySequence::NativeText)), group);
    listAddPolyButton = toolButton(QStringLiteral(":/images/draw_polyHS.png"), polyKey,
                                   tr("Add Polygon Hotspot (%1)").arg(polyKey.toString(QKeySequence::NativeText)), group);
    listDeleteButton =
        toolButton(QStringLiteral(":/images/actions/remove.png"), deleteKey,
                   tr("Delete selected Hotspots (%1)").arg(deleteKey.toString(QKeySequence::NativeText)), group);
    listDeleteButton->setEnabled(false);
    connect(listAddPointButton, &QToolButton::clicked, this, &DialogObjectHotspot::addPointHotspot);
    connect(listAddPolyButton, &QToolButton::clicked, this, &DialogObjectHotspot::addPolyHotspot);
    connect(listDeleteButton, &QToolButton::clicked, this, &DialogObjectHotspot::deleteHotspots);
    buttons->addWidget(listAddPointButton);
    buttons->addWidget(listAddPolyButton);
    buttons->addWidget(listDeleteButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    return page;
}

// --- Loading and writing -------------------------------------------------------------------------

int DialogObjectHotspot::areaIndexFromId(const QString& id)
{
    // Plain decimal digits are tried first, then the user's locale. A text that neither accepts,
    // such as "abc", gives 0, which is outside the range writeAreaHotspots() writes.
    bool ok = false;
    const int plain = id.trimmed().toInt(&ok, 10);
    if (ok)
        return plain;
    const int localised = QLocale().toInt(id.trimmed(), &ok);
    return ok ? localised : 0;
}

// Takes each item that is neither a point (1) nor a polygon (2) as an area, whatever its type
// number.
void DialogObjectHotspot::loadAreaHotspots()
{
    for (const RtvConfigObjectHotspotItem* item : qAsConst(hotspots->hotspots)) {
        if (item->itemType() == 1 || item->itemType() == 2)
            continue;
        // The index operator creates a missing entry. When two items have ids that give the same
        // index, the later one overwrites the texts of the earlier.
        AreaHotspotInfo& info = areaHotspots[areaIndexFromId(item->id())];
        info.title = item->title();
        info.url = item->url();
        info.target = item->target();
    }
}

// Entries go out in ascending key order with the key as their id, so an id read as " 7 " is
// written back as "7".
void DialogObjectHotspot::writeAreaHotspots(RtvConfigObjectHotspots* target) const
{
    for (auto it = areaHotspots.constBegin(); it != areaHotspots.constEnd(); ++it) {
        // Area indices run from 1 to 255. An entry outside that range, such as the 0 from an
        // unreadable id, stays in memory but is not written.
        if (it.key() < 1 || it.key() > 255)
            continue;
        RtvConfigObjectHotspotItem* item = target->addHotspot();
        item->setItemType(0);
        item->setId(QString::number(it.key()));
        item->setTitle(it->title);
        item->setUrl(it->url);
        item->setTarget(it->target);
    }
}

// Packs the reuse boxes into bits: 0x10 for columns, 0x20 for rows and 0x40 for states, on top of
// 0x08, which is set in each result. Columns and states together give 0x08 + 0x10 + 0x40 = 0x58. A
// box that does not exist leaves its bit clear. updateDataToUI() reads the same bits, so the two
// must change together.
int DialogObjectHotspot::getReuseFlag() const
{
    int flags = 0x08;
    if (areaReuseColumns && areaReuseColumns->isChecked())
        flags |= 0x10;
    if (areaReuseRows && areaReuseRows->isChecked())
        flags |= 0x20;
    if (areaReuseStates && areaReuseStates->isChecked())
        flags |= 0x40;
    return flags;
}

// Appends to hotspotView's lists and to the list widget without clearing them, so it is meant for
// one call on an empty dialog; a second call would double the points and polygons.
void DialogObjectHotspot::updateDataToUI()
{
    areaEnable->setChecked(hotspots->enabled());
    // While hotspots are disabled the reuse boxes stay unchecked. The stored reuse type is not
    // lost by that, since writeHotspots() leaves it alone in this state.
    if (areaEnable->isChecked()) {
        const int reuse = hotspots->reuseType();
        if (areaReuseColumns)
            areaReuseColumns->setChecked(reuse & 0x10);
        if (areaReuseRows)
            areaReuseRows->setChecked(reuse & 0x20);
        if (areaReuseStates)
            areaReuseStates->setChecked(reuse & 0x40);
        // Called directly because the boxes above may be missing or may already have the right
        // state, and then none of them emits toggled.
        reuseChanged();
    }
    for (const RtvConfigObjectHotspotItem* item : qAsConst(hotspots->hotspots)) {
        if (item->itemType() == 1) {
            auto record = std::make_unique<PointHotspot>();
            record->id = item->id();
            record->title = item->title();
            record->url = item->url();
            record->target = item->target();
            record->skinId = item->skinId();
            for (const RtvConfigObjectHotspotPointItem* p : item->pointItems) {
                auto position = std::make_unique<PointHotspotPosition>();
                position->column = p->column();
                position->row = p->row();
                position->state = p->state();
                position->x = p->xPos();
                position->y = p->yPos();
                record->positions.push_back(std::move(position));
            }
            // Comes before the push_back: after std::move the local record pointer is empty and
            // its id and title can no longer be read. The polygon branch keeps the same order.
            appendListItem(PointKind, record->id, record->title);
            hotspotView->pointHotspots.push_back(std::move(record));
        } else if (item->itemType() == 2) {
            auto record = std::make_unique<PolyHotspot>();
            record->id = item->id();
            record->title = item->title();
            record->url = item->url();
            record->target = item->target();
            record->skinId = item->skinId();
            record->reuseColumn = item->reuseColumn();
            record->reuseRow = item->reuseRow();
            record->reuseState = item->reuseState();
            // One polygon hotspot has a cell for each picture it was drawn in, and each cell may
            // hold several polygons, stored as one string each.
            for (const RtvConfigObjectHotspotPolyItem* p : item->polyItems) {
                auto cell = std::make_unique<PolyHotspotCell>();
                cell->column = p->column();
                cell->row = p->row();
                cell->state = p->state();
                for (const QString& text : p->polygons())
                    cell->polygons.push_back(std::make_unique<QPolygon>(stringToPolygon(text)));
                record->cells.push_back(std::move(cell));
            }
            appendListItem(PolygonKind, record->id, record->title);
            hotspotView->polyHotspots.push_back(std::move(record));
        }
    }
    loadAreaHotspots();
    // The painting index is the lowest hotspot the table holds, so that what is painted and the
    // fields shown belong to one listed hotspot.
    int lowest = 0;
    // The map iterates in key order, so the first key within range is the lowest. With the keys 0,
    // 3 and 7 the result is 3; without a usable key it stays 0.
    for (auto it = areaHotspots.constBegin(); it != areaHotspots.constEnd(); ++it) {
        if (it.key() >= 1 && it.key() <= 255) {
            lowest = it.key();
            break;
        }
    }
    setActiveHotspot(lowest);
    updateHotspotCombobox();
    chooseAreaZoom();
    resetListModel();
}

// Writes the dialog's state into the project's configuration; accept() is its caller here. The
// node is rebuilt from the records alone, so everything to be kept must have reached them before
// writeHotspots() runs.
void DialogObjectHotspot::updateUIToData()
{
    initialiseUnsetCrop();
    saveCurrentHotspot();
    updateHotspotFields();
    // writeHotspots() only adds items, so without this the old hotspots would remain beside the
    // new ones.
    hotspots->removeAllHotspots();
    writeHotspots(hotspots);
}

// The target is a parameter because the same code fills both the project's node and the scratch
// node of hotspotsDigest(). Areas are written first, then points, then polygons, and within the
// last two the records keep their list order.
void DialogObjectHotspot::writeHotspots(RtvConfigObjectHotspots* target) const
{
    // Area hotspots keep their texts while "Enable" is off; "enabled" alone says whether they
    // are used, and the reuse set keeps its text. The settings go before the hotspots so that a
    // node that had none reads in the same order as one that had them.
    if (areaEnable->isChecked()) {
        target->setEnabled(true);
        // Written only while enabled: the boxes are not filled from a disabled node, and storing
        // their state would overwrite its reuse type.
        target->setReuseType(getReuseFlag());
    } else {
        target->setEnabled(false);
    }
    writeAreaHotspots(target);
    for (const auto& point : hotspotView->pointHotspots) {
        RtvConfigObjectHotspotItem* item = target->addHotspot();
        item->setItemType(1);
        item->setId(point->id);
        item->setTitle(point->title);
        item->setUrl(point->url);
        item->setTarget(point->target);
        item->setSkinId(point->skinId);
        for (const auto& position : point->positions) {
            RtvConfigObjectHotspotPointItem* p = item->addPointItem();
            p->setColumn(position->column);
            p->setRow(position->row);
            p->setState(position->state);
            p->setXPos(position->x);
            p->setYPos(position->y);
        }
    }
    for (const auto& poly : hotspotView->polyHotspots) {
        RtvConfigObjectHotspotItem* item = target->addHotspot();
        item->setItemType(2);
        item->setId(poly->id);
        item->setTitle(poly->title);
        item->setUrl(poly->url);
        item->setTarget(poly->target);
        item->setSkinId(poly->skinId);
        item->setReuseColumn(poly->reuseColumn);
        item->setReuseRow(poly->reuseRow);
        item->setReuseState(poly->reuseState);
        for (const auto& cell : poly->cells) {
            RtvConfigObjectHotspotPolyItem* p = item->addPolyItem();
            p->setColumn(cell->column);
            p->setRow(cell->row);
            p->setState(cell->state);
            QStringList texts;
            for (const auto& polygon : cell->polygons)
                texts << polygonToString(*polygon);
            // All polygons of one cell go into a single list of strings, which updateDataToUI()
            // turns back with stringToPolygon().
            p->setPolygons(texts);
        }
    }
}

// Writes the hotspots to a throwaway document with the code OK uses and hashes its text, so two
// equal digests mean that OK would write the same hotspots. The project's own node is not touched.
// The inner braces end the node wrapper before the text is taken.
QByteArray DialogObjectHotspot::hotspotsDigest() const
{
    QDomDocument scratch;
    QDomElement root = scratch.createElement(QStringLiteral("hotspots"));
    scratch.appendChild(root);
    {
        RtvConfigObjectHotspots node(root);
        writeHotspots(&node);
    }
    return QCryptographicHash::hash(scratch.toString().toUtf8(), QCryptographicHash::Sha1);
}

// Not a pure query: it stores the fields in the current record first, so it may relabel list items
// or show the warning about a refused id.
bool DialogObjectHotspot::hasUnappliedChanges()
{
    // What the fields hold counts as OK takes it, as leaving a field does.
    updatePointUIToData();
    updateHotspotFields();
    // The mask is asked about separately because the digest covers the hotspot node only. An edit
    // that the user has undone by hand gives the old digest again and so counts as no change.
    return painter->isMaskEdited() || hotspotsDigest() != m_hotspotsAsRead;
}

// The fields come first because the node is written from the records. A refused id does not keep
// the dialog open: the warning is shown, the record keeps its old id, and that one is written.
void DialogObjectHotspot::accept()
{
    updatePointUIToData();
    updateUIToData();
    TwDialog::accept();
}

void DialogObjectHotspot::closeEvent(QCloseEvent* event)
{
    event->accept();
    TwDialog::closeEvent(event);
}

bool DialogObjectHotspot::eventFilter(QObject* watched, QEvent* event)
{
    // While areaZoomAtFit is set, the area zoom is chosen again each time the scroll area is shown
    // or resized.
    if (watched == painterScroll && areaZoomAtFit &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        chooseAreaZoom();
    // The point/polygon page's list gets its width once the splitter has its own.
    if (watched == pointSplitter && event->type() == QEvent::Show) {
        // Removed at the first Show, so the list is fitted once and a width the user drags later
        // is not reset when the tab is shown again.
        pointSplitter->removeEventFilter(this);
        fitHotspotListWidth();
    }
    // The filter only observes: the events go on to the base class and are not swallowed here.
    return TwDialog::eventFilter(watched, event);
}

// --- The list page -------------------------------------------------------------------------------

void DialogObjectHotspot::resetListModel()
{
    if (hotspotModel)
        hotspotModel->reset();
}

void DialogObjectHotspot::fitHotspotListWidth()
{
    // A layout saved earlier wins over the computed width.
    if (pointSplitterRestored)
        return;
    // The widest name with its icon, the list's frame and room for a scroll bar, up to about 40
    // characters (longer names are elided; the tool tip holds each whole) and never more than
    // half the splitter.
    const int names = std::max(0, hotspotList->sizeHintForColumn(0));
    const int wanted = names + 2 * hotspotList->frameWidth() + 2 * hotspotList->spacing() +
                       hotspotList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, hotspotList);
    const int total = pointSplitter->width() - pointSplitter->handleWidth();
    // The wanted width is raised to at least 100 pixels and then capped by 40 average characters
    // and by half the splitter. With a wanted width of 180, characters of 7 pixels and a total of
    // 1000, this is min(180, 280, 500) = 180; a wanted 60 would become 100.
    const int width = std::min({std::max(wanted, 100), 40 * hotspotList->fontMetrics().averageCharWidth(), total / 2});
    // Only ever widens the list; when the layout already gives it more room, the sizes stay as
    // they are.
    if (width > pointSplitter->sizes().value(1))
        pointSplitter->setSizes({total - width, width});
}

// The id and kind are stored as item data, and lookups use these instead of reading the shown
// text. The list widget owns the item, so deleting the item is enough to take it out.
QListWidgetItem* DialogObjectHotspot::appendListItem(int kind, const QString& id, const QString& title)
{
    auto* item = new QListWidgetItem(QIcon(kind == PointKind ? QStringLiteral(":/images/draw_pointHS.png")
                                                             : QStringLiteral(":/images/draw_polyHS.png")),
                                     listText(id, title));
    item->setToolTip(item->text());
    item->setData(IdRole, id);
    item->setData(KindRole, kind);
    hotspotList->addItem(item);
    return item;
}

// Compares the kind as well as the id, since a point and a polygon may have the same id. Returns
// the first match, or null if there is none.
QListWidgetItem* DialogObjectHotspot::listItem(int kind, const QString& id) const
{
    for (int i = 0; i < hotspotList->count(); ++i) {
        QListWidgetItem* item = hotspotList->item(i);
        if (item->data(KindRole).toInt() == kind && item->data(IdRole).toString() == id)
            return item;
    }
    return nullptr;
}

// Adds a record from the table page without making it current, so the fields and the picture stay
// with the hotspot being edited. The new point has no position until it is placed.
void DialogObjectHotspot::addPointHotspot()
{
    // Has to come before resetListModel(), because the reset drops an open cell editor together
    // with its text.
    updatePointUIToData();
    auto record = std::make_unique<PointHotspot>();
    record->id = nextPointId();
    appendListItem(PointKind, record->id, QString());
    hotspotView->pointHotspots.push_back(std::move(record));
    resetListModel();
}

void DialogObjectHotspot::addPolyHotspot()
{
    updatePointUIToData();
    auto record = std::make_unique<PolyHotspot>();
    record->id = nextPolygonId();
    appendListItem(PolygonKind, record->id, QString());
    hotspotView->polyHotspots.push_back(std::move(record));
    resetListModel();
}

void DialogObjectHotspot::hotspotListSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    // Areas, points and polygons can all be selected in the table, so the button depends only on
    // whether a row is.
    listDeleteButton->setEnabled(!hotspotSelection->selectedRows().isEmpty());
}

void DialogObjectHotspot::areaHotspotEditingFinished()
{
    resetListModel();
}

void DialogObjectHotspot::deleteHotspots()
{
    // Before the rows move, and kept whatever the answer: what a cell holds.
    updatePointUIToData();
    if (TwPrompt::warning(this, tr("Delete Hotspot(s)"), tr("Are you sure?"), QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    auto& points = hotspotView->pointHotspots;
    auto& polys = hotspotView->polyHotspots;
    // Table rows run through the points, then the polygons, then the areas by ascending key. With
    // 2 points, 1 polygon and the area keys 1 and 4, rows 0 and 1 are points, row 2 is polygon 0,
    // row 3 is area 1 and row 4 is area 4.
    const int p = int(points.size()), q = int(polys.size());
    QList<int> rows;
    for (const QModelIndex& index : hotspotSelection->selectedRows(0))
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    const QList<int> areaKeys = areaHotspots.keys();
    QList<int> areaIndices;
    bool currentPointGone = false, currentPolyGone = false;
    // Rows are first turned into record pointers and area keys, and only then is anything removed.
    // Removing during the walk would shift the later rows onto other records.
    QList<PointHotspot*> pointsGone;
    QList<PolyHotspot*> polysGone;
    for (int i = rows.size() - 1; i >= 0; --i) {
        const int r = rows.at(i);
        if (r < p) {
            pointsGone << points.at(size_t(r)).get();
        } else if (r < p + q) {
            polysGone << polys.at(size_t(r - p)).get();
        } else if (r - p - q < areaKeys.size()) {
            areaIndices << areaKeys.at(r - p - q);
        }
    }
    for (PointHotspot* record : qAsConst(pointsGone)) {
        // Compared before the removal, because the record and the view's pointer to it cannot be
        // relied on afterwards. The id is copied for the same reason.
        currentPointGone |= record == hotspotView->currentPointHotspot;
        const QString id = record->id;
        hotspotView->removePointHotspot(record);
        // Deleting a QListWidgetItem also takes it out of its list, which is what brings this loop
        // to an end.
        while (QListWidgetItem* item = listItem(PointKind, id))
            delete item;
    }
    for (PolyHotspot* record : qAsConst(polysGone)) {
        currentPolyGone |= record == hotspotView->currentPolyHotspot;
        const QString id = record->id;
        hotspotView->removePolyHotspot(record);
        while (QListWidgetItem* item = listItem(PolygonKind, id))
            delete item;
    }
    for (int index : qAsConst(areaIndices))
        deleteAreaHotspot(index);
    // Only when the current record was among those removed do the picture and the fields need a
    // refresh; otherwise they still show a living record.
    if (currentPointGone || currentPolyGone) {
        hotspotView->update();
        slotCurrentHotspotChanged();
    }
    resetListModel();
    // In Qt a model reset clears the selection without emitting selectionChanged, so the button
    // has to be switched off by hand.
    listDeleteButton->setEnabled(false);
}

// --- The point/polygon page ----------------------------------------------------------------------

QString DialogObjectHotspot::nextPointId() const
{
    return nextFreeId(hotspotView->pointHotspots, "Point%1");
}

QString DialogObjectHotspot::nextPolygonId() const
{
    return nextFreeId(hotspotView->polyHotspots, "Poly%1");
}

bool DialogObjectHotspot::pointIdAcceptable(const PointHotspot* record, const QString& id) const
{
    return idAcceptable(hotspotView->pointHotspots, record, id);
}

bool DialogObjectHotspot::polygonIdAcceptable(const PolyHotspot* record, const QString& id) const
{
    return idAcceptable(hotspotView->polyHotspots, record, id);
}

void DialogObjectHotspot::addPointHSClicked()
{
    addPointHSWithId(nextPointId());
}

// Reached from the page's add button and from the picture's createPointHotspot signal. The new
// record becomes the current one, so the fields are first stored in the record they still belong
// to.
void DialogObjectHotspot::addPointHSWithId(QString id)
{
    updatePointUIToData();
    // The ids rule holds for every way in: an empty or taken id makes no record.
    if (!pointIdAcceptable(nullptr, id))
        return;
    auto record = std::make_unique<PointHotspot>();
    record->id = id;
    // The raw pointer stays valid after the move: the vector owns the record through a unique_ptr,
    // and a growing vector moves those pointers, not the records.
    PointHotspot* made = record.get();
    hotspotView->pointHotspots.push_back(std::move(record));
    QListWidgetItem* item = appendListItem(PointKind, id, QString());
    hotspotView->currentPointHotspot = made;
    hotspotView->currentPolyHotspot = nullptr;
    {
        // Without the blocker, setCurrentItem() would run slotHSListClicked(), which would select
        // the record and announce it a second time.
        const QSignalBlocker blocker(hotspotList);
        hotspotList->setCurrentItem(item);
    }
    hotspotView->update();
    // Emitted on the view's behalf because its pointers were set directly from here. It runs
    // slotCurrentHotspotChanged(), which selects the list item and enables the delete button.
    emit hotspotView->currentHotspotChanged();
    updatePointDataToUI();
}

// Works like addPointHSWithId(), but needs no check of the id because nextPolygonId() returns a
// free one.
void DialogObjectHotspot::addPolyHSClicked()
{
    updatePointUIToData();
    auto record = std::make_unique<PolyHotspot>();
    record->id = nextPolygonId();
    PolyHotspot* made = record.get();
    // Reads record->id, so it has to come before the record is moved into the vector.
    QListWidgetItem* item = appendListItem(PolygonKind, record->id, QString());
    hotspotView->polyHotspots.push_back(std::move(record));
    hotspotView->currentPolyHotspot = made;
    hotspotView->currentPointHotspot = nullptr;
    {
        const QSignalBlocker blocker(hotspotList);
        hotspotList->setCurrentItem(item);
    }
    hotspotView->update();
    emit hotspotView->currentHotspotChanged();
    updatePointDataToUI();
}

void DialogObjectHotspot::deletePointPolyHSClicked()
{
    // Stores pending edits even if the user then answers No.
    updatePointUIToData();
    QListWidgetItem* item = hotspotList->currentItem();
    if (!item)
        return;
    if (TwPrompt::warning(this, tr("Delete Hotspot"), tr("Are you sure?"), QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    const int kind = item->data(KindRole).toInt();
    // The record removed is the view's current one, not one looked up by the item's id. This
    // relies on the list's current item and the view's current record being kept in step by
    // slotHSListClicked() and slotCurrentHotspotChanged().
    if (kind == PointKind && hotspotView->currentPointHotspot)
        hotspotView->removePointHotspot(hotspotView->currentPointHotspot);
    else if (kind == PolygonKind && hotspotView->currentPolyHotspot)
        hotspotView->removePolyHotspot(hotspotView->currentPolyHotspot);
    // The item goes before the announcement, which clears the list's current item.
    {
        // The deletion would otherwise move the list to a neighbouring item, and
        // slotHSListClicked() would make that hotspot current.
        const QSignalBlocker blocker(hotspotList);
        delete item;
    }
    hotspotView->update();
    emit hotspotView->currentHotspotChanged();
}

void DialogObjectHotspot::showHSContextMenu(QPoint pos)
{
    if (!hotspotList->itemAt(pos))
        return;
    QMenu menu(this);
    QAction* remove = menu.addAction(QIcon(QStringLiteral(":/images/actions/remove.png")), tr("Delete hotspot"));
    // exec() returns null when the menu is dismissed, which never equals remove. The deletion
    // works on the list's current item, which the right click has just set.
    if (menu.exec(hotspotList->mapToGlobal(pos)) == remove)
        deletePointPolyHSClicked();
}

void DialogObjectHotspot::refuseId()
{
    TwPrompt::warning(this, tr("Warning"), tr("The hotspot id must be unique and not empty!"));
}

// Finds items by the old id, so it needs the id from before the record changed. The stored id must
// follow the new one, or later lookups from the list would no longer find the record.
void DialogObjectHotspot::relabelListItems(int kind, const QString& oldId, const QString& newId, const QString& title)
{
    for (int i = 0; i < hotspotList->count(); ++i) {
        QListWidgetItem* item = hotspotList->item(i);
        if (item->data(KindRole).toInt() == kind && item->data(IdRole).toString() == oldId) {
            item->setText(listText(newId, title));
            item->setToolTip(item->text());
            item->setData(IdRole, newId);
        }
    }
}

// Stores the fields of the point page in the current record, and does nothing more than commit
// table editors when there is none. Callers run it before they change, add or delete records, so
// that typed text is not lost or given to another hotspot.
void DialogObjectHotspot::updatePointUIToData()
{
    // First: a cell's text for the current hotspot reaches its fields too, and what follows may
    // reset the table, which drops the cell's editor.
    if (hotspotTable)
        hotspotTable->commitOpenEditors();
    PointHotspot* point = hotspotView->currentPointHotspot;
    PolyHotspot* poly = point ? nullptr : hotspotView->currentPolyHotspot;
    if (!point && !poly)
        return;
    const QString oldId = point ? point->id : poly->id;
    // An unchanged id is not checked again. If Point01 is renamed to a Point02 that exists, only
    // the id is refused: the title, URL, target and skin id are still taken over.
    const QString typedId = idEdit->text();
    // The fields' rule holds here too: a refused id never reaches the record.
    const bool idRefused =
        typedId != oldId && !(point ? pointIdAcceptable(point, typedId) : polygonIdAcceptable(poly, typedId));
    bool changed = false;
    // Assigns only when the value differs and remembers that it did. Without this, leaving a field
    // untouched would still repaint the picture and reset the table.
    const auto take = [&changed](auto& field, const auto& value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    };
    // Generic so that it serves both record types, which share these five members.
    const auto takeTexts = [&](auto* record) {
        if (!idRefused)
            take(record->id, typedId);
        take(record->title, titleEdit->text());
        take(record->url, urlEdit->text());
        take(record->target, targetEdit->text());
        take(record->skinId, skinIdEdit->text());
    };
    if (point) {
        takeTexts(point);
    } else {
        takeTexts(poly);
        take(poly->reuseColumn, reuseColumnBox->isChecked());
        take(poly->reuseRow, reuseRowBox->isChecked());
        take(poly->reuseState, reuseStateBox->isChecked());
    }
    if (changed) {
        // Uses the record's id, not the typed text, so a refused id does not reach the list
        // either.
        relabelListItems(point ? PointKind : PolygonKind, oldId, point ? point->id : poly->id,
                         point ? point->title : poly->title);
        hotspotView->update();
        resetListModel();
    }
    // Last: the warning runs the event loop.
    if (idRefused) {
        // The old id goes back into the field before the warning opens. If that takes the focus
        // from the field and brings this method in again, the id equals the record's and no second
        // warning follows.
        idEdit->setText(oldId);
        refuseId();
    }
}

// Fills the fields from the current record, or disables them when there is none. The setters used
// here emit neither clicked nor editingFinished, so nothing is written back on the way.
void DialogObjectHotspot::updatePointDataToUI()
{
    PointHotspot* point = hotspotView->currentPointHotspot;
    PolyHotspot* poly = point ? nullptr : hotspotView->currentPolyHotspot;
    const bool any = point || poly;
    for (QLineEdit* edit : {idEdit, skinIdEdit, titleEdit, urlEdit, targetEdit})
        edit->setEnabled(any);
    emit setLabelsEnabled(any);
    for (QCheckBox* box : {reuseColumnBox, reuseRowBox, reuseStateBox}) {
        // Cleared first so that a point, or no selection, does not keep the ticks of the polygon
        // shown before.
        box->setChecked(false);
        box->setVisible(poly != nullptr);
    }
    skinIdLabel->setVisible(point != nullptr);
    skinIdEdit->setVisible(point != nullptr);
    showHintsLabel->setVisible(point != nullptr);
    hintColumnsBox->setVisible(point != nullptr);
    hintRowsBox->setVisible(point != nullptr && project->rows() > 1);
    if (point) {
        idEdit->setText(point->id);
        titleEdit->setText(point->title);
        urlEdit->setText(point->url);
        targetEdit->setText(point->target);
        skinIdEdit->setText(point->skinId);
    } else if (poly) {
        idEdit->setText(poly->id);
        titleEdit->setText(poly->title);
        urlEdit->setText(poly->url);
        targetEdit->setText(poly->target);
        // Needed although the field is hidden for polygons: updatePointUIToData() takes the skin
        // id from it for both kinds, and would otherwise give the polygon the text left by the
        // last point.
        skinIdEdit->setText(poly->skinId);
        reuseColumnBox->setChecked(poly->reuseColumn);
        reuseRowBox->setChecked(poly->reuseRow);
        reuseStateBox->setChecked(poly->reuseState);
    } else {
        // The dash never reaches a record, because updatePointUIToData() returns early while no
        // hotspot is current.
        for (QLineEdit* edit : {idEdit, skinIdEdit, titleEdit, urlEdit, targetEdit})
            edit->setText(QStringLiteral("-"));
    }
    updatePointHint();
    resetListModel();
}

void DialogObjectHotspot::updatePointHint()
{
    if (PointHotspot* point = hotspotView->currentPointHotspot)
        pointHintLabel->setText(tr("Double-click the picture to place point hotspot %1 in this picture; where it is "
                                   "placed already, a double-click deselects it. Drag its marker to move it.")
                                    .arg(point->id));
    else if (PolyHotspot* poly = hotspotView->currentPolyHotspot)
        pointHintLabel->setText(tr("Double-click the picture to start a polygon of hotspot %1, click to add corners, "
                                   "and right-click or double-click to close it. Drag a corner to move it.")
                                    .arg(poly->id));
    else
        pointHintLabel->setText(tr("Choose a hotspot in the list or add one, then place it on the picture."));
}

// Brings the list and the fields in line with the record the view names as current. It only reads
// that choice, so it can follow a click in the picture, an addition or a deletion alike.
void DialogObjectHotspot::slotCurrentHotspotChanged()
{
    {
        const QSignalBlocker blocker(hotspotList);
        // Cleared first, so that the list shows no current item when the view has no current
        // record.
        hotspotList->setCurrentItem(nullptr);
        PointHotspot* point = hotspotView->currentPointHotspot;
        PolyHotspot* poly = hotspotView->currentPolyHotspot;
        deletePointPolyButton->setEnabled(point || poly);
        for (int i = 0; i < hotspotList->count(); ++i) {
            QListWidgetItem* item = hotspotList->item(i);
            const int kind = item->data(KindRole).toInt();
            const QString id = item->data(IdRole).toString();
            if ((point && kind == PointKind && id == point->id) || (poly && kind == PolygonKind && id == poly->id))
                hotspotList->setCurrentItem(item);
        }
    }
    updatePointDataToUI();
}

// Makes the clicked item's record current. The two pointers are set as a pair, one to the record
// and the other to null, because the fields give a point precedence over a polygon.
void DialogObjectHotspot::slotHSListClicked(QListWidgetItem* current, QListWidgetItem*)
{
    // The current item is null when the list has just lost it or been cleared; there is nothing to
    // select then.
    if (!current)
        return;
    // The view still points at the previous record here, so its fields are stored before the
    // switch.
    updatePointUIToData();
    // The signal emitted below runs slotCurrentHotspotChanged(), which sets the list's current
    // item again; the blocker keeps that from leading back here.
    const QSignalBlocker blocker(hotspotList);
    const QString id = current->data(IdRole).toString();
    const int kind = current->data(KindRole).toInt();
    if (kind == PointKind) {
        for (const auto& record : hotspotView->pointHotspots) {
            if (record->id == id) {
                hotspotView->currentPointHotspot = record.get();
                hotspotView->currentPolyHotspot = nullptr;
                hotspotView->update();
                emit hotspotView->currentHotspotChanged();
            }
        }
    } else if (kind == PolygonKind) {
        for (const auto& record : hotspotView->polyHotspots) {
            if (record->id == id) {
                hotspotView->currentPolyHotspot = record.get();
                hotspotView->currentPointHotspot = nullptr;
                hotspotView->update();
                emit hotspotView->currentHotspotChanged();
            }
        }
    }
    updatePointDataToUI();
}

void DialogObjectHotspot::slotShowPointHsHints()
{
    hotspotView->showColumnHints = hintColumnsBox->isChecked();
    hotspotView->showRowHints = hintRowsBox->isChecked();
    hotspotView->update();
}

namespace {

// Steps with wrapping in both directions. In C++ the remainder keeps the sign of the dividend:
// with 36 columns, 0 and a delta of -1 give -1, which becomes 35, while 35 and +1 give 36 % 36 =
// 0. A null spin box, meaning a dimension with one cell, is ignored.
void stepSpin(QSpinBox* spin, int delta, int count)
{
    if (!spin || count < 1)
        return;
    // A value below the minimum wraps to the maximum: the spin box wraps.
    const int value = (spin->value() + delta) % count;
    spin->setValue(value < 0 ? value + count : value);
}

} // namespace

void DialogObjectHotspot::slotColumnChanged(int delta)
{
    stepSpin(columnSpin, delta, project->columns());
}

void DialogObjectHotspot::slotRowChanged(int delta)
{
    stepSpin(rowSpin, delta, project->rows());
}

void DialogObjectHotspot::slotStateChanged(int delta)
{
    stepSpin(stateSpin, delta, project->states());
}

void DialogObjectHotspot::slotColumnRowStateChanged(int)
{
    // Only marks the cell as changed. The value passed in is not needed, since
    // loadPointViewImage() reads all the spin boxes itself.
    cellChanged = true;
}

void DialogObjectHotspot::slotTimer()
{
    // Loading shows a progress dialog, which may let timer events through; this keeps such a tick
    // from starting a second load inside the first.
    if (reloadBusy)
        return;
    reloadBusy = true;
    if (cellChanged)
        loadPointViewImage();
    cellChanged = false;
    reloadBusy = false;
}

// Returns null when the configuration, its image processing node or the crop node is absent, so
// callers have to test the result.
RtvConfigObjectCrop* DialogObjectHotspot::cropNode() const
{
    RtvConfigObject* root = project->configuration();
    return root && root->imageprocessing ? root->imageprocessing->crop : nullptr;
}

// Loads the cell the spin boxes show and hands it to the viewer. The dialog keeps ownership in
// pointImage, and the viewer only borrows the pointer.
void DialogObjectHotspot::loadPointViewImage()
{
    const int column = columnSpin ? columnSpin->value() : 0;
    const int row = rowSpin ? rowSpin->value() : 0;
    const int state = stateSpin ? stateSpin->value() : 0;
    TwProgressDialog progress(this);
    TwProgress* line = progress.currentProgress();
    // The viewer must let go of the old picture before reset() frees it, or it could paint from
    // deleted memory.
    pointViewer->setImage(nullptr);
    pointImage.reset();
    TwObjectImagePtr cell = project->image(column, row, state, 0);
    if (cell) {
        pointImage.reset(cell->loadImage(line));
        if (!pointImage)
            pointImage.reset(cell->createMissingImage(line));
    }
    // This call takes the row before the column, the reverse of project->image() above.
    pointViewer->setCell(row, column, state);
    pointViewer->setImage(pointImage.get());
    // Done for the first load only, so a zoom the user picks afterwards survives a change of cell.
    if (fitZoomPending) {
        fitPointViewZoom();
        fitZoomPending = false;
    }
    // An unset crop is initialised by OK only: the view shows the whole picture without it.
    RtvConfigObjectCrop* crop = cropNode();
    // Only the size of the first picture loaded while the crop is unset is remembered; the
    // isEmpty() test keeps later cells from replacing it.
    if (crop && pointImage && (crop->width() <= 0 || crop->height() <= 0) && unsetCropPictureSize.isEmpty())
        unsetCropPictureSize = QSize(pointImage->width(), pointImage->height());
}

// Gives a crop without a size the whole picture. After an 800 by 600 picture was shown, a crop of
// 0 by 0 becomes position 0, 0 and size 800 by 600. Nothing changes if no picture was loaded or if
// the crop already has a size.
void DialogObjectHotspot::initialiseUnsetCrop()
{
    RtvConfigObjectCrop* crop = cropNode();
    if (!crop || unsetCropPictureSize.isEmpty() || (crop->width() > 0 && crop->height() > 0))
        return;
    crop->setXpos(0);
    crop->setYpos(0);
    crop->setWidth(unsetCropPictureSize.width());
    crop->setHeight(unsetCropPictureSize.height());
}

// Chooses the largest zoom step at which the picture, or the crop area if the crop is enabled, is
// smaller than the viewer less its margin on both sides.
void DialogObjectHotspot::fitPointViewZoom()
{
    const int m = pointViewer->imageWidget() ? pointViewer->imageWidget()->margin : 0;
    int w = pointImage ? pointImage->width() : 0;
    int h = pointImage ? pointImage->height() : 0;
    RtvConfigObjectCrop* crop = cropNode();
    if (crop && crop->enable()) {
        w = crop->width();
        h = crop->height();
    }
    const int viewW = pointViewer->width() - 2 * m, viewH = pointViewer->height() - 2 * m;
    int count = 0;
    // Starts at 1, so index 0 (10%) remains when nothing larger fits. For a picture of 1000 by 600
    // in a space of 700 by 500, the steps up to 66% fit (660 by 396) and 100% does not, so count
    // ends at 5, the index of 66%.
    for (int i = 1; i < pointZoomList->count(); ++i) {
        const double f = pointZoomList->itemData(i).toDouble();
        if (viewW > w * f && viewH > h * f)
            ++count;
        else
            break;
    }
    // The zoom reaches the viewer through slotZoomChanged(), which Qt calls only if the index
    // really changes.
    pointZoomList->setCurrentIndex(count);
}

void DialogObjectHotspot::slotZoomChanged(int index)
{
    // The index is -1 when the combo box has no current entry, and there is no factor to read
    // then.
    if (index >= 0)
        pointViewer->setZoom(float(pointZoomList->itemData(index).toDouble()));
}

void DialogObjectHotspot::slotZoomIn()
{
    // Stops at the last step instead of wrapping. Changing the index is enough, as
    // slotZoomChanged() passes the factor on; slotZoomOut() does the same at the other end.
    if (pointZoomList->currentIndex() < pointZoomList->count() - 1)
        pointZoomList->setCurrentIndex(pointZoomList->currentIndex() + 1);
}

void DialogObjectHotspot::slotZoomOut()
{
    if (pointZoomList->currentIndex() > 0)
        pointZoomList->setCurrentIndex(pointZoomList->currentIndex() - 1);
}

void DialogObjectHotspot::slotZoom100()
{
    // Looks the step up by its text, so it keeps working if steps are added to the table before
    // it.
    pointZoomList->setCurrentIndex(pointZoomList->findText(QStringLiteral("100%")));
}
