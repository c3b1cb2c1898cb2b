// The actions table and the modifiers table of the properties panel, on the painted edit table
// (TwEditTable). Row r is the element's action (modifier) at index r. The tables never change the
// element: every edit leaves them as a signal that the panel relays to the editor window, where
// it becomes an undo command; the model's changed() brings the rows up to date again.
//
// Ownership: a record passed to a create signal or as the new record of a modify signal is made
// by the table or its editor dialog and belongs to the receiver; the records of delete and
// rearrange signals and the replaced record of a modify signal are the element's own.
//
// The selection holds row indices; whenever the element or its list changes it is cleared, so
// selectedActions() never reaches past the list or names records other than those selected.
//
// GUI thread only.
#pragma once

#include "spindora/ui/skineditor/TwEditTable.h"

#include <QStringList>
#include <QVector>

class SkinElement;
class SkinElementAction;
class SkinElementModifier;
class SkinModel2;

class EditTable : public TwEditTable {
    Q_OBJECT
public:
    EditTable(SkinModel2* model, QWidget* parent);

    // The element whose records are shown (null for none); a different element clears the
    // selection. Rebuilds the target lists and the rows.
    void setElement(SkinElement* element);
    SkinElement* currentElement() const { return m_element; }
    SkinModel2* model() const { return m_model; }
    // "$self", "$parent", then the sorted ids of the skin's elements.
    const QStringList& elementTargets() const { return m_elementTargets; }
    // "_main", "_background", then the sorted ids of the skin's sounds.
    const QStringList& mediaTargets() const { return m_mediaTargets; }

signals:
    void signalCutCopy(bool cut);
    void signalPaste();
    void signalDeleteActionsModifiers(bool modifiers);

public slots:
    virtual void slotUpdateEditTable();
    void showContextMenu(QPoint pos) override;

protected:
    // The pointer is over a cell of a record row.
    virtual void hoverCell(int row, int column);
    // The records now in the list: when they differ from those shown, the selection is cleared.
    void showRecords(const QVector<const void*>& records);
    bool isActionsTable() const;

    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QStringList m_elementTargets;
    QStringList m_mediaTargets;
    SkinElement* m_element = nullptr;
    SkinModel2* m_model;
    QVector<const void*> m_shownRecords;
};

class ActionsTable : public EditTable {
    Q_OBJECT
public:
    ActionsTable(SkinModel2* model, QWidget* parent);

    // The selected rows' actions, in selection order.
    QVector<SkinElementAction*> selectedActions() const;
    QString cellText(int row, int column) const override;

signals:
    void signalCreateAction(SkinElement* element, SkinElementAction* action);
    void signalModifyAction(SkinElement* element, SkinElementAction* modifiedAction, SkinElementAction* originalAction);
    void signalRearrangeAction(SkinElement* element, SkinElementAction* action, int index);
    void signalDeleteAction(SkinElement* element, SkinElementAction* action);

public slots:
    void slotUpdateEditTable() override;
    // From the editor dialog, inside its run: the action row says which record it edited.
    void slotSendCommitAction(SkinElementAction* commitAction);

protected:
    void editRow(int row) override;
    void deleteRow(int row) override;
    void moveRow(int from, int to) override;
    void hoverCell(int row, int column) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    SkinElementAction* actionAt(int row) const;
    // The row's action when it takes what the drag carries, else null.
    SkinElementAction* dropTarget(const QPoint& pos, const class QMimeData* data) const;
};

class ModifiersTable : public EditTable {
    Q_OBJECT
public:
    ModifiersTable(SkinModel2* model, QWidget* parent);

    QVector<SkinElementModifier*> selectedModifiers() const;
    QString cellText(int row, int column) const override;

signals:
    void signalCreateModifier(SkinElement* element, SkinElementModifier* modifier);
    void signalModifyModifier(SkinElement* element, SkinElementModifier* modifiedModifier,
                              SkinElementModifier* originalModifier);
    void signalRearrangeModifier(SkinElement* element, SkinElementModifier* modifier, int index);
    void signalDeleteModifier(SkinElement* element, SkinElementModifier* modifier);

public slots:
    void slotUpdateEditTable() override;
    void slotSendCommitModifier(SkinElementModifier* commitModifier);

protected:
    void editRow(int row) override;
    void deleteRow(int row) override;
    void moveRow(int from, int to) override;

private:
    SkinElementModifier* modifierAt(int row) const;
};
