#include "spindora/ui/skineditor/EditTable.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElement.h"
#include "spindora/ui/skineditor/ActionEditor.h"
#include "spindora/ui/skineditor/ModifierEditor.h"
#include "spindora/ui/skineditor/SkinActionVocabulary.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QApplication>
#include <QClipboard>
#include <QDomDocument>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <memory>

namespace {

const QString kElementMime = QStringLiteral("globara/skinelement");
const QString kSoundMime = QStringLiteral("globara/skinsound");

// The document element of the clipboard's XML text; empty when the text is empty or no XML.
QString clipboardDocumentName()
{
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return QString();
    QDomDocument document;
    if (!document.setContent(text))
        return QString();
    return document.documentElement().tagName();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// EditTable

EditTable::EditTable(SkinModel2* model, QWidget* parent)
    : TwEditTable(parent)
    , m_model(model)
{
    setMultiSelection(true);
}

bool EditTable::isActionsTable() const
{
    return qobject_cast<const ActionsTable*>(this) != nullptr;
}

void EditTable::setElement(SkinElement* element)
{
    if (element != m_element) {
        m_element = element;
        clearSelection();
    }
    slotUpdateEditTable();
}

void EditTable::slotUpdateEditTable()
{
    m_elementTargets.clear();
    m_mediaTargets.clear();
    m_model->rootElement()->collectIds(m_elementTargets);
    m_elementTargets.sort();
    m_elementTargets.insert(0, QStringLiteral("$self"));
    m_elementTargets.insert(1, QStringLiteral("$parent"));
    for (const SkinSound* sound : m_model->sounds())
        m_mediaTargets.append(sound->id());
    m_mediaTargets.sort();
    m_mediaTargets.insert(0, QStringLiteral("_main"));
    m_mediaTargets.insert(1, QStringLiteral("_background"));
}

void EditTable::showRecords(const QVector<const void*>& records)
{
    if (records != m_shownRecords)
        clearSelection();
    m_shownRecords = records;
    setRowCount(records.size());
    updateHeight();
}

void EditTable::hoverCell(int, int)
{
}

void EditTable::mouseMoveEvent(QMouseEvent* event)
{
    TwEditTable::mouseMoveEvent(event);
    if (isResizingColumn() || isDraggingRow())
        return;
    m_model->setHighlightedElement(nullptr);
    const int x = event->pos().x();
    const int row = hoverRow();
    if (x > handleWidth() && x < tableWidth() - buttonWidth() && row >= 0 && row < rowCount()) {
        for (int column = 0; column < columnCount(); ++column) {
            if (columnBorder(column) > x) {
                hoverCell(row, column);
                break;
            }
        }
    }
}

void EditTable::leaveEvent(QEvent* event)
{
    m_model->setHighlightedElement(nullptr);
    TwEditTable::leaveEvent(event);
}

void EditTable::showContextMenu(QPoint pos)
{
    const int row = rowAt(pos.y());
    setHoverRow(row);
    if (row < 0 || row > rowCount())
        return;
    const bool record = row < rowCount();
    if (record && !selection().contains(row))
        selectOnly(row);

    QMenu menu(this);
    QAction* copy = nullptr;
    QAction* cut = nullptr;
    QAction* paste = nullptr;
    QAction* deleteAll = nullptr;
    if (record) {
        copy = menu.addAction(QIcon(QStringLiteral(":/images/copy.png")), tr("Copy"));
        cut = menu.addAction(QIcon(QStringLiteral(":/images/cut.png")), tr("Cut"));
    }
    const QString document = clipboardDocumentName();
    if (document == (isActionsTable() ? QLatin1String("actions") : QLatin1String("modifiers"))) {
        if (record)
            menu.addSeparator();
        paste = menu.addAction(QIcon(QStringLiteral(":/images/paste.png")), tr("Paste"));
    }
    if (record) {
        menu.addSeparator();
        deleteAll = menu.addAction(QIcon(QStringLiteral(":/images/actions/remove.png")),
                                   isActionsTable() ? tr("Delete all Actions") : tr("Delete all Modifiers"));
    }
    if (menu.actions().isEmpty())
        return;

    setContextMenuOpen(true);
    QAction* chosen = menu.exec(mapToGlobal(pos));
    setContextMenuOpen(false);
    setFocus(Qt::PopupFocusReason);
    if (chosen == nullptr) {
        update();
        return;
    }
    if (chosen == copy) {
        emit signalCutCopy(false);
    } else if (chosen == cut) {
        emit signalCutCopy(true);
        clearSelection();
    } else if (chosen == paste) {
        emit signalPaste();
    } else if (chosen == deleteAll) {
        emit signalDeleteActionsModifiers(!isActionsTable());
        clearSelection();
    }
    update();
}

// ---------------------------------------------------------------------------------------------
// ActionsTable

ActionsTable::ActionsTable(SkinModel2* model, QWidget* parent)
    : EditTable(model, parent)
{
    setRowLabel(tr("Action"));
    addColumn(tr("Source"), 100);
    addColumn(tr("Action"), 100);
    addColumn(tr("Parameters"), 100);
    addColumn(tr("Target"), 100);
    setAcceptDrops(true);
}

SkinElementAction* ActionsTable::actionAt(int row) const
{
    const SkinElement* element = currentElement();
    if (element == nullptr || row < 0 || row >= element->actions().size())
        return nullptr;
    return element->actions().at(row);
}

void ActionsTable::slotUpdateEditTable()
{
    EditTable::slotUpdateEditTable();
    if (currentElement() == nullptr) {
        showRecords({});
        return;
    }
    QVector<const void*> records;
    for (const SkinElementAction* action : currentElement()->actions())
        records.append(action);
    showRecords(records);
}

QVector<SkinElementAction*> ActionsTable::selectedActions() const
{
    QVector<SkinElementAction*> actions;
    for (int row : selection()) {
        if (SkinElementAction* action = actionAt(row))
            actions.append(action);
    }
    return actions;
}

QString ActionsTable::cellText(int row, int column) const
{
    const SkinElementAction* action = actionAt(row);
    if (action == nullptr)
        return QString();
    switch (column) {
    case 0:
        return eventName(action->source());
    case 1:
        return actionTypeName(action->actionType());
    case 2:
        return action->value2().isEmpty() ? action->value() : action->value() + QStringLiteral(" / ") + action->value2();
    case 3:
        return actionTypeHasTarget(action->actionType()) ? action->target() : QString();
    default:
        return QString();
    }
}

void ActionsTable::editRow(int row)
{
    if (currentElement() == nullptr)
        return;
    std::unique_ptr<ActionEditor> editor(new ActionEditor(row, this));
    connect(editor.get(), &ActionEditor::signalCommitAction, this, &ActionsTable::slotSendCommitAction);
    editor->exec();
}

void ActionsTable::deleteRow(int row)
{
    if (SkinElementAction* action = actionAt(row))
        emit signalDeleteAction(currentElement(), action);
}

void ActionsTable::moveRow(int from, int to)
{
    if (SkinElementAction* action = actionAt(from))
        emit signalRearrangeAction(currentElement(), action, to);
}

void ActionsTable::slotSendCommitAction(SkinElementAction* commitAction)
{
    std::unique_ptr<SkinElementAction> committed(commitAction);
    SkinElement* element = currentElement();
    if (element == nullptr || committed == nullptr)
        return;
    SkinElementAction* original = actionAt(actionRow());
    if (committed->source() != 0 && committed->actionType() != 0) {
        if (original != nullptr)
            emit signalModifyAction(element, committed.release(), original);
        else
            emit signalCreateAction(element, committed.release());
    } else if (original != nullptr) {
        emit signalDeleteAction(element, original);
    }
}

void ActionsTable::hoverCell(int row, int column)
{
    SkinElement* found = nullptr;
    if (column == 3) {
        QString id = cellText(row, column);
        if (id == QLatin1String("$self"))
            id = currentElement()->id();
        else if (id == QLatin1String("$parent"))
            id = currentElement()->parent() ? currentElement()->parent()->id() : QString();
        found = model()->rootElement()->findDescendant(id, false);
    }
    model()->setHighlightedElement(found);
}

SkinElementAction* ActionsTable::dropTarget(const QPoint& pos, const QMimeData* data) const
{
    SkinElementAction* action = actionAt(rowAt(pos.y()));
    if (action == nullptr || data == nullptr)
        return nullptr;
    const int type = action->actionType();
    if ((actionTypeTakesElement(type) && data->hasFormat(kElementMime))
        || (actionTypeTakesMedia(type) && data->hasFormat(kSoundMime)))
        return action;
    return nullptr;
}

void ActionsTable::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kElementMime) || event->mimeData()->hasFormat(kSoundMime)) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    }
}

void ActionsTable::dragMoveEvent(QDragMoveEvent* event)
{
    if (dropTarget(event->pos(), event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ActionsTable::dropEvent(QDropEvent* event)
{
    SkinElementAction* original = dropTarget(event->pos(), event->mimeData());
    if (original == nullptr) {
        event->ignore();
        return;
    }
    const QByteArray payload = event->mimeData()->data(
        event->mimeData()->hasFormat(kElementMime) && actionTypeTakesElement(original->actionType()) ? kElementMime
                                                                                                     : kSoundMime);
    auto* action = new SkinElementAction(original->element());
    action->setActionType(original->actionType());
    action->setSource(original->source());
    action->setValue(original->value());
    action->setValue2(original->value2());
    action->setTarget(QString::fromUtf8(payload));
    event->acceptProposedAction();
    emit signalModifyAction(currentElement(), action, original);
}

// ---------------------------------------------------------------------------------------------
// ModifiersTable

ModifiersTable::ModifiersTable(SkinModel2* model, QWidget* parent)
    : EditTable(model, parent)
{
    setRowLabel(tr("Modifier"));
    addColumn(tr("Target"), 100);
    addColumn(tr("Source"), 100);
    addColumn(tr("Factor"), 100);
    addColumn(tr("Offset"), 100);
}

SkinElementModifier* ModifiersTable::modifierAt(int row) const
{
    const SkinElement* element = currentElement();
    if (element == nullptr || row < 0 || row >= element->modifiers().size())
        return nullptr;
    return element->modifiers().at(row);
}

void ModifiersTable::slotUpdateEditTable()
{
    EditTable::slotUpdateEditTable();
    if (currentElement() == nullptr) {
        showRecords({});
        return;
    }
    QVector<const void*> records;
    for (const SkinElementModifier* modifier : currentElement()->modifiers())
        records.append(modifier);
    showRecords(records);
}

QVector<SkinElementModifier*> ModifiersTable::selectedModifiers() const
{
    QVector<SkinElementModifier*> modifiers;
    for (int row : selection()) {
        if (SkinElementModifier* modifier = modifierAt(row))
            modifiers.append(modifier);
    }
    return modifiers;
}

QString ModifiersTable::cellText(int row, int column) const
{
    const SkinElementModifier* modifier = modifierAt(row);
    if (modifier == nullptr)
        return QString();
    switch (column) {
    case 0:
        return modifierTypeName(modifier->type());
    case 1:
        return modifierSourceName(modifier->source());
    case 2:
        return QString::number(double(modifier->factor()), 'f', 2);
    case 3:
        return QString::number(double(modifier->offset()), 'f', 2);
    default:
        return QString();
    }
}

void ModifiersTable::editRow(int row)
{
    if (currentElement() == nullptr)
        return;
    std::unique_ptr<ModifierEditor> editor(new ModifierEditor(row, this));
    connect(editor.get(), &ModifierEditor::signalCommitModifier, this, &ModifiersTable::slotSendCommitModifier);
    editor->exec();
}

void ModifiersTable::deleteRow(int row)
{
    if (SkinElementModifier* modifier = modifierAt(row))
        emit signalDeleteModifier(currentElement(), modifier);
}

void ModifiersTable::moveRow(int from, int to)
{
    if (SkinElementModifier* modifier = modifierAt(from))
        emit signalRearrangeModifier(currentElement(), modifier, to);
}

void ModifiersTable::slotSendCommitModifier(SkinElementModifier* commitModifier)
{
    std::unique_ptr<SkinElementModifier> committed(commitModifier);
    SkinElement* element = currentElement();
    if (element == nullptr || committed == nullptr)
        return;
    SkinElementModifier* original = modifierAt(actionRow());
    if (committed->source() != 0 && committed->type() != 0) {
        if (original != nullptr)
            emit signalModifyModifier(element, committed.release(), original);
        else
            emit signalCreateModifier(element, committed.release());
    } else if (original != nullptr) {
        emit signalDeleteModifier(element, original);
    }
}
