// The "Modifier Settings" dialog: edits one modifier of the modifiers table's element, or a new
// one. OK emits a new modifier with the dialog's values (signalCommitModifier, the receiver owns
// it); Cancel emits nothing. A type or source no list offers shows as an entry of its own, so
// that OK without a change keeps it.
//
// Created, run modally and deleted by the table. GUI thread only.
#pragma once

#include <QDialog>

class ModifiersTable;
class QComboBox;
class QDoubleSpinBox;
class SkinElementModifier;

class ModifierEditor : public QDialog {
    Q_OBJECT
public:
    ModifierEditor(int row, ModifiersTable* table);

    QComboBox* typeBox() const { return m_typeBox; }
    QComboBox* sourceBox() const { return m_sourceBox; }
    QDoubleSpinBox* factorBox() const { return m_factorBox; }
    QDoubleSpinBox* offsetBox() const { return m_offsetBox; }

signals:
    void signalCommitModifier(SkinElementModifier* modifier);

public slots:
    void accept() override;

private:
    ModifiersTable* m_table;
    int m_row;
    QComboBox* m_typeBox;
    QComboBox* m_sourceBox;
    QDoubleSpinBox* m_offsetBox;
    QDoubleSpinBox* m_factorBox;
};
