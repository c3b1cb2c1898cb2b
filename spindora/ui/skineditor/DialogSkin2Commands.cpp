// The skin editor's slots that turn element edits into undo commands: move, resize, delete,
// rearrange, convert to button, align and distribute. A slot with nothing to act on (no
// selection, no current element where it needs one) pushes nothing.
#include "spindora/ui/skineditor/DialogSkin2.h"
#include "spindora/ui/skineditor/MacroScope.h"

#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/ui/skineditor/SkinElementCommands.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QQueue>
#include <QUndoStack>

#include <map>

namespace {

bool isResizable(const SkinElement* element)
{
    return dynamic_cast<const SkinElementResizable*>(element) != nullptr;
}

} // namespace

QVector<SkinElement*> DialogSkin2::selectedInTreeOrder(bool topLevelOnly) const
{
    QVector<SkinElement*> found;
    QQueue<SkinElement*> queue;
    queue.enqueue(m_model->rootElement());
    while (!queue.isEmpty()) {
        SkinElement* element = queue.dequeue();
        const bool selected = m_model->selectedElements.contains(element);
        if (selected)
            found.append(element);
        // Below a selected element every element has a selected ancestor.
        if (selected && topLevelOnly)
            continue;
        for (SkinElement* child : element->children())
            queue.enqueue(child);
    }
    return found;
}

void DialogSkin2::slotMoveSelectedElements(int dx, int dy)
{
    const QList<SkinElement*> selected = m_model->selectedElements;
    if (selected.size() == 1) {
        auto* command = new MoveElementUndoCommand(m_model, selected.first(), dx, dy);
        command->setText(tr("Move Element \"%1\"").arg(selected.first()->id()));
        m_undoStack->push(command);
        return;
    }
    MacroScope macro(m_undoStack, tr("Move Elements"));
    for (SkinElement* element : selected) {
        // An element below a selected one moves with it.
        if (!m_model->hasSelectedAncestor(element))
            macro.push(new MoveElementUndoCommand(m_model, element, dx, dy));
    }
}

void DialogSkin2::slotResizeSelectedElements(int dx, int dy, int dw, int dh)
{
    const QList<SkinElement*> selected = m_model->selectedElements;
    if (selected.isEmpty())
        return;
    MacroScope macro(m_undoStack, selected.size() < 2 ? tr("Resize Element \"%1\"").arg(selected.first()->id())
                                                      : tr("Resize Elements"));
    for (SkinElement* element : selected) {
        if (!isResizable(element))
            continue;
        if ((dx != 0 || dy != 0) && !m_model->hasSelectedAncestor(element))
            macro.push(new MoveElementUndoCommand(m_model, element, dx, dy));
        macro.push(new ResizeElementUndoCommand(m_model, static_cast<SkinElementResizable*>(element), dw, dh));
    }
}

void DialogSkin2::slotDeleteSelectedElements()
{
    const QList<SkinElement*> selected = m_model->selectedElements;
    if (selected.size() == 1) {
        auto* command = new DeleteElementUndoCommand(m_model, selected.first());
        command->setText(tr("Delete Element \"%1\"").arg(selected.first()->id()));
        m_undoStack->push(command);
    } else if (selected.size() > 1) {
        MacroScope macro(m_undoStack, tr("Delete Elements"));
        for (SkinElement* element : selectedInTreeOrder(true))
            macro.push(new DeleteElementUndoCommand(m_model, element));
    }
    m_model->clearSelection();
    slotSelectionChanged();
}

void DialogSkin2::slotRearrangeSelectedElements(SkinElement* parent, int index)
{
    const QList<SkinElement*> selected = m_model->selectedElements;
    if (selected.isEmpty() || !parent)
        return;
    MacroScope macro(m_undoStack, selected.size() == 1
                                      ? tr("Rearrange Element \"%1\"").arg(selected.first()->id())
                                      : tr("Rearrange Elements"));
    // The order is taken before anything moves: a moved element must not be met again below its
    // new parent.
    for (SkinElement* element : selectedInTreeOrder(true)) {
        // An element never goes into itself or below itself.
        if (element == parent || element->isAncestorOf(parent))
            continue;
        if (element->parent() != parent)
            macro.push(new ReparentElementUndoCommand(m_model, element, parent));
        if (index == -1)
            continue;
        macro.push(new RearrangeElementUndoCommand(m_model, element, index));
        // The next element goes right above this one.
        index = parent->children().indexOf(element) + 1;
    }
}

void DialogSkin2::slotConvertSelectedToButton()
{
    const QList<SkinElement*> selected = m_model->selectedElements;
    if (selected.isEmpty())
        return;
    MacroScope macro(m_undoStack, selected.size() < 2
                                      ? tr("Convert Image \"%1\" to Button").arg(selected.first()->id())
                                      : tr("Convert Images to Buttons"));
    for (SkinElement* element : selected) {
        // A button is an image too: it becomes a new button without over and pressed pictures.
        if (auto* image = dynamic_cast<SkinElementImage*>(element))
            macro.push(new ConvertToButtonUndoCommand(m_model, image));
    }
}

int DialogSkin2::getAlignAndDistributeValueForAction(QAction* action, SkinElement* element)
{
    if (!action || !element)
        return 0;
    const QString text = action->text();
    if (text == tr("Left Edges"))
        return element->absoluteX();
    if (text == tr("Horizontal Centers"))
        return element->absoluteX() + element->width() / 2;
    if (text == tr("Right Edges"))
        return element->absoluteX() + element->width();
    if (text == tr("Top Edges"))
        return element->absoluteY();
    if (text == tr("Vertical Centers"))
        return element->absoluteY() + element->height() / 2;
    if (text == tr("Bottom Edges"))
        return element->absoluteY() + element->height();
    return 0;
}

namespace {

// The horizontal edges move elements along x, the others along y.
bool isHorizontalEdge(const QAction* action)
{
    const QString text = action->text();
    return text == DialogSkin2::tr("Left Edges") || text == DialogSkin2::tr("Horizontal Centers") ||
           text == DialogSkin2::tr("Right Edges");
}

} // namespace

void DialogSkin2::slotAlignElements()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || !m_model->currentElement || m_model->selectedElements.isEmpty())
        return;
    const bool horizontal = isHorizontalEdge(action);
    const int reference = getAlignAndDistributeValueForAction(action, m_model->currentElement);
    MacroScope macro(m_undoStack, tr("Align Elements"));
    // Parents come before their children and each command runs when pushed, so a selected child
    // is measured after its selected parent moved.
    for (SkinElement* element : selectedInTreeOrder(false)) {
        const int delta = reference - getAlignAndDistributeValueForAction(action, element);
        if (delta != 0)
            macro.push(new MoveElementUndoCommand(m_model, element, horizontal ? delta : 0, horizontal ? 0 : delta));
    }
}

void DialogSkin2::slotDistributeElements()
{
    auto* action = qobject_cast<QAction*>(sender());
    const QList<SkinElement*> selected = m_model->selectedElements;
    if (!action || selected.size() < 3)
        return;
    const bool horizontal = isHorizontalEdge(action);
    // The elements ordered by their value; of equal values the one selected later comes first.
    std::multimap<int, SkinElement*> byValue;
    for (SkinElement* element : selected) {
        const int value = getAlignAndDistributeValueForAction(action, element);
        byValue.emplace_hint(byValue.lower_bound(value), value, element);
    }
    const int minimum = byValue.begin()->first;
    const int maximum = byValue.rbegin()->first;
    const float step = float(double(maximum - minimum) / double(selected.size() - 1));
    QHash<SkinElement*, int> rank;
    int k = 0;
    for (const auto& entry : byValue)
        rank.insert(entry.second, k++);

    MacroScope macro(m_undoStack, tr("Distribute Elements"));
    for (SkinElement* element : selectedInTreeOrder(false)) {
        const double target = minimum + rank.value(element) * double(step);
        const int delta = int(target - getAlignAndDistributeValueForAction(action, element));
        if (delta != 0)
            macro.push(new MoveElementUndoCommand(m_model, element, horizontal ? delta : 0, horizontal ? 0 : delta));
    }
}
