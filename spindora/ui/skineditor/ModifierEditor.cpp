#include "spindora/ui/skineditor/ModifierEditor.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElement.h"
#include "spindora/ui/skineditor/EditTable.h"
#include "spindora/ui/skineditor/SkinActionVocabulary.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

void fill(QComboBox* box, const QVector<int>& ids, QString (*name)(int))
{
    for (int id : ids)
        box->addItem(name(id), id);
}

void selectId(QComboBox* box, int id)
{
    int index = box->findData(id);
    if (index < 0) {
        box->addItem(ModifierEditor::tr("Unknown (%1)").arg(id), id);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

} // namespace

ModifierEditor::ModifierEditor(int row, ModifiersTable* table)
    : QDialog(table)
    , m_table(table)
    , m_row(row)
{
    setWindowTitle(tr("Modifier Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Modifier"), this);
    auto* grid = new QGridLayout(group);
    m_typeBox = new QComboBox(group);
    fill(m_typeBox, modifierTypeOrder(), modifierTypeName);
    m_sourceBox = new QComboBox(group);
    fill(m_sourceBox, modifierSourceOrder(), modifierSourceName);
    m_factorBox = new QDoubleSpinBox(group);
    m_factorBox->setRange(-999, 999);
    m_factorBox->setDecimals(3);
    m_factorBox->setValue(1.0);
    m_offsetBox = new QDoubleSpinBox(group);
    m_offsetBox->setRange(-9999, 9999);
    m_offsetBox->setDecimals(1);
    m_offsetBox->setValue(0.0);
    grid->addWidget(new QLabel(tr("Target:"), group), 0, 0);
    grid->addWidget(m_typeBox, 0, 1);
    grid->addWidget(new QLabel(tr("Source:"), group), 1, 0);
    grid->addWidget(m_sourceBox, 1, 1);
    grid->addWidget(new QLabel(tr("Factor:"), group), 2, 0);
    grid->addWidget(m_factorBox, 2, 1);
    grid->addWidget(new QLabel(tr("Offset:"), group), 3, 0);
    grid->addWidget(m_offsetBox, 3, 1);
    grid->setRowStretch(4, 1);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ModifierEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ModifierEditor::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const SkinElement* element = table->currentElement();
    if (element != nullptr && row >= 0 && row < element->modifiers().size()) {
        const SkinElementModifier* modifier = element->modifiers().at(row);
        selectId(m_typeBox, modifier->type());
        selectId(m_sourceBox, modifier->source());
        m_factorBox->setValue(double(modifier->factor()));
        m_offsetBox->setValue(double(modifier->offset()));
    }
}

void ModifierEditor::accept()
{
    auto* modifier = new SkinElementModifier(m_table->currentElement());
    modifier->setType(m_typeBox->currentData().toInt());
    modifier->setSource(m_sourceBox->currentData().toInt());
    modifier->setFactor(float(m_factorBox->value()));
    modifier->setOffset(float(m_offsetBox->value()));
    emit signalCommitModifier(modifier);
    QDialog::accept();
}
