#include "spindora/ui/skineditor/ActionEditor.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElement.h"
#include "spindora/ui/skineditor/EditTable.h"
#include "spindora/ui/skineditor/SkinActionVocabulary.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

void fill(QComboBox* box, const QVector<int>& ids, QString (*name)(int))
{
    for (int id : ids)
        box->addItem(name(id), id);
}

// Selects the entry carrying id; an id no entry carries gets an entry of its own.
void selectId(QComboBox* box, int id, QString (*name)(int))
{
    int index = box->findData(id);
    if (index < 0) {
        const QString known = name(id);
        box->addItem(known.isEmpty() ? ActionEditor::tr("Unknown (%1)").arg(id) : known, id);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

} // namespace

ActionEditor::ActionEditor(int row, ActionsTable* table)
    : QDialog(table)
    , m_table(table)
    , m_row(row)
{
    setWindowTitle(tr("Action Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Action"), this);
    auto* grid = new QGridLayout(group);
    m_sourceLabel = new QLabel(tr("Source:"), group);
    m_sourceBox = new QComboBox(group);
    fill(m_sourceBox, eventOrder(), eventName);
    m_actionLabel = new QLabel(tr("Action:"), group);
    m_actionBox = new QComboBox(group);
    fill(m_actionBox, actionTypeOrder(), actionTypeName);
    m_valueLabel = new QLabel(group);
    m_valueEdit = new QLineEdit(group);
    m_value2Label = new QLabel(group);
    m_value2Edit = new QLineEdit(group);
    m_targetLabel = new QLabel(tr("Target:"), group);
    m_targetBox = new QComboBox(group);
    m_targetBox->setEditable(true);
    m_targetBox->addItems(table->elementTargets());
    grid->addWidget(m_sourceLabel, 0, 0);
    grid->addWidget(m_sourceBox, 0, 1);
    grid->addWidget(m_actionLabel, 1, 0);
    grid->addWidget(m_actionBox, 1, 1);
    grid->addWidget(m_valueLabel, 2, 0);
    grid->addWidget(m_valueEdit, 2, 1);
    grid->addWidget(m_value2Label, 3, 0);
    grid->addWidget(m_value2Edit, 3, 1);
    grid->addWidget(m_targetLabel, 4, 0);
    grid->addWidget(m_targetBox, 4, 1);
    grid->setRowStretch(5, 1);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ActionEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ActionEditor::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_actionBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ActionEditor::cbActionChanged);
    cbActionChanged();

    const SkinElement* element = table->currentElement();
    if (element != nullptr && row >= 0 && row < element->actions().size()) {
        m_original = element->actions().at(row);
        selectId(m_actionBox, m_original->actionType(), actionTypeName);
        selectId(m_sourceBox, m_original->source(), eventName);
        m_valueEdit->setText(m_original->value());
        m_value2Edit->setText(m_original->value2());
        m_targetBox->setEditText(m_original->target());
    }
}

void ActionEditor::cbActionChanged()
{
    const int type = m_actionBox->currentData().toInt();
    const ActionParameters parameters = actionParameters(type);
    m_valueLabel->setText(parameters.valueLabel);
    m_value2Label->setText(parameters.value2Label);
    m_targetLabel->setText(parameters.targetLabel);
    const int kind = parameters.mediaTarget ? 1 : 0;
    if (kind != m_targetKind) {
        QString text = m_targetBox->currentText();
        m_targetBox->clear();
        if (kind == 1) {
            m_targetBox->addItems(m_table->mediaTargets());
            if (text == QLatin1String("$self"))
                text = QStringLiteral("_main");
        } else {
            m_targetBox->addItems(m_table->elementTargets());
            if (text == QLatin1String("_main"))
                text = QStringLiteral("$self");
        }
        m_targetKind = kind;
        m_targetBox->setEditText(text);
    }
    m_valueLabel->setVisible(!parameters.valueLabel.isEmpty());
    m_valueEdit->setVisible(!parameters.valueLabel.isEmpty());
    m_value2Label->setVisible(!parameters.value2Label.isEmpty());
    m_value2Edit->setVisible(!parameters.value2Label.isEmpty());
    m_targetLabel->setVisible(!parameters.targetLabel.isEmpty());
    m_targetBox->setVisible(!parameters.targetLabel.isEmpty());
    m_valueEdit->clear();
    m_value2Edit->clear();
}

void ActionEditor::accept()
{
    auto* action = new SkinElementAction(m_table->currentElement());
    action->setSource(m_sourceBox->currentData().toInt());
    action->setActionType(m_actionBox->currentData().toInt());
    action->setValue(m_valueEdit->text());
    const bool offered = actionTypeOrder().contains(action->actionType());
    if (!offered && m_original != nullptr && m_original->actionType() == action->actionType()) {
        // A type the dialog knows no fields of keeps the record's own.
        action->setValue2(m_original->value2());
        action->setTarget(m_original->target());
    } else {
        if (!m_value2Edit->isHidden())
            action->setValue2(m_value2Edit->text());
        action->setTarget(m_targetBox->isHidden() ? m_value2Edit->text() : m_targetBox->currentText());
    }
    emit signalCommitAction(action);
    QDialog::accept();
}
