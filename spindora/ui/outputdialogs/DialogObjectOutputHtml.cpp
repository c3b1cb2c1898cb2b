/*
 * Builds the dialog's tabs from groups of widgets that are bound by name to properties of the
 * output node. The constructor takes the item first, then creates the groups, lays them out and
 * loads the stored state last. Values take two paths: bound widgets go through the base class,
 * while the level rows are loaded and stored by m_levels in the same two update methods. A box
 * that greys out other widgets is connected to them before its starting state is set, so that the
 * signal itself puts them in the matching state.
 */
#include "spindora/ui/outputdialogs/DialogObjectOutputHtml.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObjectOutputHtmlCss.h"
#include "spindora/core/widgets/TwColorButton.h"
#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/outputdialogs/OutputLevelTable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

// Most widgets are created without a parent. Adding them to a layout or to the tab widget puts
// them into the dialog's object tree, which deletes them with the dialog, so a new group must also
// be placed in one of the pages.
DialogObjectOutputHtml::DialogObjectOutputHtml(QWidget* parent, TwObjectProject* project,
                                               RtvConfigObjectOutputItem* item)
    : DialogObjectOutput(parent, project)
{
    // The groups below hand m_html to their bindings as they are built, so the item has to be set
    // before the first of them.
    setOutputItem(item);
    QGroupBox* image = createImageGroup();
    QGroupBox* display = createDisplayGroup();
    createOutputGroup(tr("%1 Config File (*.xml)").arg(QStringLiteral("VANTOR Spindora")));
    m_defaultSuffix = QStringLiteral("xml");
    QGroupBox* zoom = createPlayerZoomGroup(m_html, nullptr);
    QGroupBox* autoPlay = createPlayerAutoPlayGroup(m_html);
    QGroupBox* skin = createSkinGroup();
    QGroupBox* control = createControlGroup();
    // This reads a member of the node, so a null m_html must be caught here; the groups above only
    // pass the pointer on.
    QGroupBox* hotspotText = createHotspotTextGroup(m_html ? m_html->hotspottext : nullptr);
    QGroupBox* polygons = createPolygonGroup(m_html ? m_html->hotspotstyle : nullptr);
    // The next three steps depend on their order: createLevelAdvancedGroup connects
    // m_levelEnabledBox, which createLevelBasicGroup creates, to the group of m_levels.
    m_levels = new OutputLevelTable(this, project, OutputLevelTable::Columns::Cache);
    QGroupBox* basic = createLevelBasicGroup(m_html);
    QGroupBox* advanced = createLevelAdvancedGroup();
    QGroupBox* levelGroup = m_levels->group();
    createHtmlPage(QStringLiteral("html5"));

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &DialogObjectOutputHtml::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &DialogObjectOutputHtml::reject);

    auto* settings = new QWidget;
    auto* settingsLayout = new QVBoxLayout(settings);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(image);
    left->addWidget(display);
    left->addWidget(autoPlay);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(zoom);
    right->addWidget(skin);
    right->addStretch();
    columns->addLayout(left);
    columns->addLayout(right);
    settingsLayout->addLayout(columns);
    settingsLayout->addWidget(m_outputGroup);

    auto* advancedPage = new QWidget;
    auto* advancedColumns = new QHBoxLayout(advancedPage);
    auto* advancedLeft = new QVBoxLayout;
    advancedLeft->addWidget(control);
    advancedLeft->addStretch();
    auto* advancedRight = new QVBoxLayout;
    advancedRight->addWidget(hotspotText);
    advancedRight->addWidget(polygons);
    advancedRight->addStretch();
    advancedColumns->addLayout(advancedLeft);
    advancedColumns->addLayout(advancedRight, 1);

    auto* levelPage = new QWidget;
    auto* levelLayout = new QVBoxLayout(levelPage);
    levelLayout->addWidget(basic);
    levelLayout->addWidget(advanced);
    // The stretch of 1 gives the spare height of the page to the table, while the two groups above
    // keep their natural size.
    levelLayout->addWidget(levelGroup, 1);

    m_tabWidget = new QTabWidget;
    m_tabWidget->addTab(settings, tr("Settings"));
    m_tabWidget->addTab(advancedPage, tr("Advanced Settings"));
    m_tabWidget->addTab(levelPage, tr("Multiresolution"));
    m_tabWidget->addTab(m_htmlPage, tr("HTML"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabWidget);
    layout->addWidget(m_buttonBox);
    setWindowTitle(tr("HTML5 Output"));
    // Runs after every group exists, so the stored values replace the starting states set while
    // building and the toggled connections adjust the dependent widgets.
    updateDataToUI();
    // Connected only now, so that loading the stored state never asks about levels.
    connect(m_levelEnabledBox, &QCheckBox::toggled, this, &DialogObjectOutputHtml::levelEnabledToggled);
}

DialogObjectOutputHtml::~DialogObjectOutputHtml() = default;

void DialogObjectOutputHtml::setOutputItem(RtvConfigObjectOutputItem* item)
{
    DialogObjectOutput::setOutputItem(item);
    // The cast gives null for a null item and for an item of another type, so m_html may be null
    // even when an item was passed.
    m_html = qobject_cast<RtvConfigObjectOutputHtmlCss*>(item);
}

QGroupBox* DialogObjectOutputHtml::createImageGroup()
{
    auto* group = new QGroupBox(tr("Image Settings"));
    auto* grid = new QGridLayout(group);
    addRowLabel(tr("Image Width:"), grid, 0);
    auto* width = new QSpinBox;
    width->setObjectName(QStringLiteral("tileWidth"));
    width->setRange(0, 10000);
    width->setSingleStep(10);
    addBinding(width, m_html, "tileWidth");
    auto* widthAuto = new QCheckBox(tr("auto"));
    widthAuto->setObjectName(QStringLiteral("tileWidthAuto"));
    addBinding(widthAuto, m_html, "tileWidthAuto");
    auto* row = new QHBoxLayout;
    row->addWidget(width);
    row->addWidget(new QLabel(tr("px")));
    row->addWidget(widthAuto);
    row->addStretch();
    grid->addLayout(row, 0, 1);
    // Connected before the box is checked: setChecked(true) then disables the width at once. A
    // stored "true" changes nothing later and emits no signal, so the width must already be
    // disabled by then; a stored "false" enables it.
    connect(widthAuto, &QCheckBox::toggled, width, &QWidget::setDisabled);
    widthAuto->setChecked(true);

    addRowLabel(tr("Format:"), grid, 1);
    // A button group is no widget and no layout takes it over, so it needs the dialog as its
    // parent.
    auto* formats = new QButtonGroup(this);
    auto* jpeg = new QRadioButton(tr("JPEG"));
    auto* png = new QRadioButton(tr("PNG"));
    // The ids tell the formats apart, not the order on screen: PNG is 0 and JPEG is 1, although
    // JPEG is shown first.
    formats->addButton(png, 0);
    formats->addButton(jpeg, 1);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(jpeg);
    formatRow->addWidget(png);
    formatRow->addStretch();
    grid->addLayout(formatRow, 1, 1);
    addBinding(formats, m_html, "imageFormat");
    jpeg->setChecked(true);

    addSliderRow(grid, tr("Image Quality:"), 1, 100, m_html, "quality");
    addDirectoryRow(grid, tr("Image Output Path:"), m_html, "imagePath", tr("Directory for object images"),
                    m_project ? m_project->basePath(true) : QString());
    addCheckBoxRow(grid, tr("Preload:"), tr("preload all images"), m_html, "preloadImages");
    return group;
}

QGroupBox* DialogObjectOutputHtml::createDisplayGroup()
{
    auto* group = new QGroupBox(tr("Display"));
    auto* grid = new QGridLayout(group);
    addWindowSizeRows(grid, tr("Image Window Size:"));
    const int row = grid->rowCount();
    addRowLabel(tr("Background:"), grid, row);
    auto* box = new QHBoxLayout;
    box->addWidget(new QLabel(tr("Visible:")));
    auto* visible = new QCheckBox;
    visible->setAccessibleName(tr("Background visible"));
    visible->setObjectName(QStringLiteral("background"));
    addBinding(visible, m_html, "background");
    box->addWidget(visible);
    box->addSpacing(5);
    box->addWidget(new QLabel(tr("Color:")));
    TwColorButton* colour = colorButton(m_html, "backgroundColor", tr("Background Color"));
    box->addWidget(colour);
    box->addStretch();
    grid->addLayout(box, row, 1);
    connect(visible, &QCheckBox::toggled, colour, &QWidget::setEnabled);
    // A new box is unchecked, so loading a stored "false" into it would emit nothing and leave the
    // colour button enabled. Starting from checked makes that load a real change, which disables
    // the button.
    visible->setChecked(true);
    QComboBox* scaling = addComboBoxRow(grid, tr("Image Scaling:"), m_html, "imageScaling");
    scaling->setObjectName(QStringLiteral("imageScaling"));
    // The number 0 comes last in this list, so an entry's position must not be taken for its
    // number.
    addEnumItems(scaling, imageScalingLabels, {1, 2, 3, 4, 0});
    return group;
}

QGroupBox* DialogObjectOutputHtml::createSkinGroup()
{
    auto* group = new QGroupBox(tr("Skin"));
    auto* grid = new QGridLayout(group);
    addSkinRows(grid, m_html, nullptr, nullptr, nullptr);
    grid->setColumnStretch(1, 1);
    // Needs m_skinBox, which addSkinRows has just created.
    updateSkinList();
    addCheckBoxRow(grid, tr("Image Format:"), tr("Convert SVG to PNG"), m_html, "skinSvgToPng");
    addDirectoryRow(grid, tr("Image Output Path:"), m_html, "skinImagePath", tr("Directory for Skin images"),
                    m_project ? m_project->basePath(true) : QString());
    return group;
}

QGroupBox* DialogObjectOutputHtml::createControlGroup()
{
    auto* group = new QGroupBox(tr("Control"));
    auto* grid = new QGridLayout(group);
    QSpinBox* sensitivity = addSliderRow(grid, tr("Sensitivity:"), 2, 20, m_html, "sensitivity");
    sensitivity->setObjectName(QStringLiteral("sensitivity"));
    addCheckBoxRow(grid, tr("Movement:"), tr("Inertia"), m_html, "massSimulation");
    addCheckBoxRow(grid, tr("Mouse:"), tr("Disable"), m_html, "mouseLocked");
    addCheckBoxRow(grid, tr("Double-click:"), tr("Toggle Fullscreen"), m_html, "dblclickFullscreen");
    addMouseWheelRow(grid, m_html);
    addCheckBoxRow(grid, tr("Keyboard:"), tr("Disable"), m_html, "keyboardLocked");
    return group;
}

// Call only after createLevelBasicGroup and after m_levels is set, since both are used without a
// null check.
QGroupBox* DialogObjectOutputHtml::createLevelAdvancedGroup()
{
    m_levelAdvancedGroup = new QGroupBox(tr("Advanced Settings"));
    auto* grid = new QGridLayout(m_levelAdvancedGroup);
    QCheckBox* overlap = addCheckBoxRow(grid, tr("Overlap:"), tr("1 pixel overlap"), m_html, "levelTileOverlap");
    overlap->setToolTip(tr("Add one pixel overlap to tiles to avoid visible seams."));
    grid->setColumnStretch(2, 1);
    connect(m_levelEnabledBox, &QCheckBox::toggled, m_levelAdvancedGroup, &QWidget::setEnabled);
    connect(m_levelEnabledBox, &QCheckBox::toggled, m_levels->group(), &QWidget::setEnabled);
    // Checked and unchecked, so that everything that follows the box starts disabled.
    m_levelEnabledBox->setChecked(true);
    // A new box is already unchecked, so this call alone would emit no signal; only the change
    // from checked to unchecked reaches the connected widgets, including those of the basic group.
    m_levelEnabledBox->setChecked(false);
    return m_levelAdvancedGroup;
}

void DialogObjectOutputHtml::updateDataToUI()
{
    // Rows are loaded only into an empty table, so a repeated call keeps the rows being edited
    // instead of replacing them with those of the node.
    if (m_levels && m_levels->rows().isEmpty())
        m_levels->load(m_outputItem);
    DialogObjectOutput::updateDataToUI();
}

void DialogObjectOutputHtml::updateUIToData()
{
    DialogObjectOutput::updateUIToData();
    // The null test covers a call made before the constructor has created the table.
    if (m_levels)
        m_levels->store(m_outputItem);
}

void DialogObjectOutputHtml::addLevel()
{
    m_levels->addLevel();
}

void DialogObjectOutputHtml::removeLevel()
{
    // sender() is the object whose signal started this slot and is null on a direct call, so the
    // slot is meant to be reached through a connection.
    m_levels->removeLevel(sender());
}

// Turning the box on passes the tile size now shown in the dialog, which may differ from the one
// stored in the node. Turning it off leaves the rows as they are.
void DialogObjectOutputHtml::levelEnabledToggled(bool on)
{
    if (on)
        m_levels->offerAutomaticLevels(this, m_levelTileSizeBox->value());
}
