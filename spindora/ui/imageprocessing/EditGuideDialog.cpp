/*
 * Builds the form for a ruler guide, fills it from an existing guide if one is given, and on OK
 * gathers the widgets' state into a new Guide that leaves through guideEdited. The guide passed in
 * is only read, so Cancel has nothing to restore. The unit box drives the range and decimals of
 * the position box, which makes the order of filling them matter.
 */
#include "spindora/ui/imageprocessing/EditGuideDialog.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/ui/imageprocessing/Guide.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

EditGuideDialog::EditGuideDialog(Guide* guide, QWidget* parent) : QDialog(parent), m_guide(guide)
{
    setWindowTitle(tr("Guide"));
    auto* layout = new QVBoxLayout(this);
    // Ties the dialog to its layout's size, so it shrinks when the orientation buttons are hidden
    // and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* group = new QGroupBox(tr("Guide"), this);
    auto* rows = new QVBoxLayout(group);
    auto addRow = [&](std::initializer_list<QWidget*> widgets) {
        auto* row = new QHBoxLayout;
        for (QWidget* widget : widgets)
            row->addWidget(widget);
        row->addStretch();
        rows->addLayout(row);
    };

    m_horizontal = new QRadioButton(tr("Horizontal"), group);
    m_vertical = new QRadioButton(tr("Vertical"), group);
    m_horizontal->setChecked(true);
    // All four radio buttons share one parent and would exclude each other; the two groups keep
    // choosing Global from clearing Horizontal.
    m_orientationGroup = new QButtonGroup(this);
    m_orientationGroup->addButton(m_horizontal);
    m_orientationGroup->addButton(m_vertical);
    addRow({m_horizontal, m_vertical});

    m_position = new QDoubleSpinBox(group);
    m_position->setRange(-999999, 999999);
    m_position->setDecimals(0);
    m_unit = new QComboBox(group);
    m_unit->addItem(guideUnitLabels.value(Guide::UnitPixels, tr("Pixels")), Guide::UnitPixels);
    m_unit->addItem(guideUnitLabels.value(Guide::UnitPercent, tr("Percent")), Guide::UnitPercent);
    // Connected after the items are added, as adding the first already changes the index. The
    // range and decimals set above fit that first unit, pixels.
    connect(m_unit, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &EditGuideDialog::unitChanged);
    addRow({new QLabel(tr("Position:"), group), m_position, m_unit});

    m_mirrored = new QCheckBox(tr("Mirrored"), group);
    addRow({m_mirrored});

    m_projectButton = new QRadioButton(tr("Project"), group);
    m_global = new QRadioButton(tr("Global"), group);
    m_projectButton->setChecked(true);
    m_storageGroup = new QButtonGroup(this);
    m_storageGroup->addButton(m_projectButton);
    m_storageGroup->addButton(m_global);
    addRow({m_projectButton, m_global});

    m_locked = new QCheckBox(tr("Locked"), group);
    addRow({m_locked});
    layout->addWidget(group);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &EditGuideDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &EditGuideDialog::reject);
    layout->addWidget(buttons);

    if (guide) {
        // The orientation of a guide is that of its ruler.
        m_horizontal->hide();
        m_vertical->hide();
        // The unit first, so that the position's range fits it.
        m_unit->setCurrentIndex(qMax(0, m_unit->findData(guide->unit)));
        // For a percent guide the box now has two decimals; with none, 33.25 would be rounded to
        // 33.
        m_position->setValue(guide->position);
        m_mirrored->setChecked(guide->mirrored == 1);
        (guide->global ? m_global : m_projectButton)->setChecked(true);
        m_locked->setChecked(guide->locked);
    }
}

void EditGuideDialog::unitChanged()
{
    // The number is not converted, only fitted: 250 pixels become 100 percent, and switching back
    // leaves 100.
    if (m_unit->currentData().toInt() == Guide::UnitPercent) {
        m_position->setDecimals(2);
        m_position->setRange(0, 100);
    } else {
        m_position->setRange(-999999, 999999);
        m_position->setDecimals(0);
    }
}

void EditGuideDialog::accept()
{
    auto* record = new Guide;
    if (m_guide) {
        // The hidden orientation buttons were never set from the guide, so its own value is used.
        // The guide must therefore outlive the dialog's OK.
        record->id = m_guide->id;
        record->orientation = m_guide->orientation;
    } else {
        record->id = Guide::newId();
        record->orientation = m_horizontal->isChecked() ? Guide::Horizontal : Guide::Vertical;
    }
    record->position = m_position->value();
    record->unit = m_unit->currentData().toInt();
    record->mirrored = m_mirrored->isChecked() ? 1 : 0;
    record->locked = m_locked->isChecked();
    record->global = m_global->isChecked();
    emit guideEdited(record);
    QDialog::accept();
}

void EditGuideDialog::reject()
{
    QDialog::reject();
}
