// The "Action Settings" dialog: edits one action of the actions table's element, or a new one.
// It never changes the element: OK emits a new action with the dialog's values
// (signalCommitAction, the receiver owns it); Cancel emits nothing. The fields shown follow the
// chosen action type (actionParameters), the target box offers elements or sounds accordingly.
//
// An existing action whose source or type no list offers (ids kept from files) shows that id as
// an entry of its own, so that OK without a change commits the record as it was.
//
// Created, run modally and deleted by the table. GUI thread only.
#pragma once

#include <QDialog>

class ActionsTable;
class QComboBox;
class QLabel;
class QLineEdit;
class SkinElementAction;

class ActionEditor : public QDialog {
    Q_OBJECT
public:
    ActionEditor(int row, ActionsTable* table);

    QComboBox* sourceBox() const { return m_sourceBox; }
    QComboBox* actionBox() const { return m_actionBox; }
    QLineEdit* valueEdit() const { return m_valueEdit; }
    QLineEdit* value2Edit() const { return m_value2Edit; }
    QComboBox* targetBox() const { return m_targetBox; }
    QLabel* valueLabel() const { return m_valueLabel; }
    QLabel* value2Label() const { return m_value2Label; }
    QLabel* targetLabel() const { return m_targetLabel; }

signals:
    void signalCommitAction(SkinElementAction* action);

public slots:
    void cbActionChanged();
    void accept() override;

private:
    ActionsTable* m_table;
    int m_row;
    QComboBox* m_sourceBox;
    QComboBox* m_actionBox;
    QLabel* m_sourceLabel;
    QLabel* m_actionLabel;
    QLineEdit* m_valueEdit;
    QLineEdit* m_value2Edit;
    QComboBox* m_targetBox;
    QLabel* m_valueLabel;
    QLabel* m_value2Label;
    QLabel* m_targetLabel;
    // 0 the element targets, 1 the media targets.
    int m_targetKind = 0;
    // The record being edited, for the fields of a type no list offers.
    const SkinElementAction* m_original = nullptr;
};
