#include "spindora/ui/outputdialogs/DialogObjectOutputQtvr.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObjectOutputQtvr.h"
#include "spindora/project/TwObjectProject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

DialogObjectOutputQtvr::DialogObjectOutputQtvr(QWidget* parent, TwObjectProject* project,
                                               RtvConfigObjectOutputItem* item)
    : DialogObjectOutput(parent, project)
{
    setOutputItem(item);
    createImageGroup();
    createDisplayGroup();
    createOutputGroup(tr("QuickTimeVR Movie (*.mov)"));
    createZoomGroup();
    createAutoPlayGroup();
    m_defaultSuffix = QStringLiteral("mov");
    createHtmlPage(QStringLiteral("qtvr"));

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &DialogObjectOutputQtvr::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &DialogObjectOutputQtvr::reject);

    auto* settings = new QWidget;
    auto* settingsLayout = new QVBoxLayout(settings);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(m_imageGroup);
    left->addWidget(m_displayGroup);
    left->addWidget(m_autoPlayGroup);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(m_zoomGroup);
    right->addStretch();
    columns->addLayout(left);
    columns->addLayout(right);
    settingsLayout->addLayout(columns);
    settingsLayout->addWidget(m_outputGroup);

    m_tabWidget = new QTabWidget;
    m_tabWidget->addTab(settings, tr("Settings"));
    m_tabWidget->addTab(m_htmlPage, tr("HTML"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabWidget);
    layout->addWidget(m_buttonBox);
    setWindowTitle(tr("QuickTime Output"));
    updateDataToUI();
}

DialogObjectOutputQtvr::~DialogObjectOutputQtvr() = default;

void DialogObjectOutputQtvr::setOutputItem(RtvConfigObjectOutputItem* item)
{
    DialogObjectOutput::setOutputItem(item);
    m_qtvr = qobject_cast<RtvConfigObjectOutputQtvr*>(item);
}

void DialogObjectOutputQtvr::createImageGroup()
{
    auto* grid = new QGridLayout;
    addRowLabel(tr("Image Width:"), grid, 0);
    m_imageWidthBox = new QSpinBox;
    m_imageWidthBox->setRange(0, 10000);
    m_imageWidthBox->setSingleStep(10);
    addBinding(m_imageWidthBox, m_qtvr, "tileWidth");
    m_imageWidthAutoBox = new QCheckBox(tr("auto"));
    addBinding(m_imageWidthAutoBox, m_qtvr, "tileWidthAuto");
    auto* row = new QHBoxLayout;
    row->addWidget(m_imageWidthBox);
    row->addWidget(new QLabel(tr("px")));
    row->addWidget(m_imageWidthAutoBox);
    row->addStretch();
    grid->addLayout(row, 0, 1);
    connect(m_imageWidthAutoBox, &QCheckBox::toggled, m_imageWidthBox, &QWidget::setDisabled);
    m_imageWidthAutoBox->setChecked(true);
    m_qualityBox = addSliderRow(grid, tr("Image Quality"), 1, 100, m_qtvr, "quality");
    m_imageGroup = new QGroupBox(tr("Image Settings"));
    m_imageGroup->setLayout(grid);
}

void DialogObjectOutputQtvr::createDisplayGroup()
{
    auto* grid = new QGridLayout;
    addWindowSizeRows(grid, tr("Window Size:"));
    const int states = m_project ? m_project->states() : 1;
    if (states > 1) {
        m_mouseDownStateBox = new QComboBox;
        m_mouseDownStateBox->addItem(tr("Default"), -1);
        for (int state = 0; state < states; ++state)
            m_mouseDownStateBox->addItem(tr("State %L1").arg(state), state);
        addWidgetRow(grid, tr("Mouse Down State:"), m_mouseDownStateBox, m_qtvr, "mouseDownState");
    }
    m_displayGroup = new QGroupBox(tr("Display"));
    m_displayGroup->setLayout(grid);
}

void DialogObjectOutputQtvr::createZoomGroup()
{
    auto* grid = new QGridLayout;
    m_zoomBox = addWideCheckBoxRow(grid, tr("Enable zoom"), m_qtvr, "allowZoom");
    m_zoomDefaultBox = addDoubleSpinBoxRow(grid, tr("Default:"), 1.0, 99.0, m_qtvr, "zoomDefault");
    m_zoomMaxBox = addDoubleSpinBoxRow(grid, tr("Maximum:"), 1.0, 99.0, m_qtvr, "zoomMax");
    const int row = grid->rowCount();
    addRowLabel(tr("Center:"), grid, row);
    auto* centre = new QHBoxLayout;
    const auto centreBox = [this, centre](const QByteArray& property) {
        auto* spin = new QSpinBox;
        spin->setRange(0, 9999);
        spin->setSingleStep(10);
        addBinding(spin, m_qtvr, property);
        centre->addWidget(spin);
        return spin;
    };
    m_centerXBox = centreBox("centerX");
    m_centerYBox = centreBox("centerY");
    centre->addStretch();
    grid->addLayout(centre, row, 1);
    for (QWidget* widget : {static_cast<QWidget*>(m_zoomDefaultBox), static_cast<QWidget*>(m_zoomMaxBox),
                            static_cast<QWidget*>(m_centerXBox), static_cast<QWidget*>(m_centerYBox)})
        connect(m_zoomBox, &QCheckBox::toggled, widget, &QWidget::setEnabled);
    m_zoomBox->setChecked(true);
    m_zoomGroup = new QGroupBox(tr("Zoom"));
    m_zoomGroup->setLayout(grid);
}

void DialogObjectOutputQtvr::createAutoPlayGroup()
{
    auto* grid = new QGridLayout;
    m_autoPlayBox = new QComboBox;
    // QuickTime VR movies cannot rotate once.
    addEnumItems(m_autoPlayBox, autoPlayLabels, {0, 1, 2});
    addWidgetRowLeftAligned(grid, tr("Mode:"), m_autoPlayBox, m_qtvr, "autoPlay");
    m_autoPlaySpeedBox = addDoubleSpinBoxRow(grid, tr("Speed:"), 0.0, 100.0, m_qtvr, "autoPlaySpeed");
    m_autoPlayGroup = new QGroupBox(tr("Auto Play"));
    m_autoPlayGroup->setLayout(grid);
}

void DialogObjectOutputQtvr::updateDataToUI()
{
    DialogObjectOutput::updateDataToUI();
}

void DialogObjectOutputQtvr::updateUIToData()
{
    DialogObjectOutput::updateUIToData();
}

void DialogObjectOutputQtvr::openFileOutput()
{
    chooseOutputFile(tr("Output File"), tr("QuickTime VR (*.mov)"));
}
