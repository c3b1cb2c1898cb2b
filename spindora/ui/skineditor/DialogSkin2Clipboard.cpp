// The skin editor's clipboard slots: cut and copy of the selected actions, modifiers or elements;
// paste of elements, actions, modifiers, pictures and plain text (SkinClipboard.h for the text
// form). Pasted elements keep their ids and canvas positions; pasted actions and modifiers are
// copied to every selected element; a picture or a text that is no XML becomes a new element.
#include "spindora/ui/skineditor/DialogSkin2.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/CreateElementUndoCommand.h"
#include "spindora/ui/skineditor/ModifyElementsUndoCommand.h"
#include "spindora/ui/skineditor/SkinActionCommands.h"
#include "spindora/ui/skineditor/SkinClipboard.h"
#include "spindora/ui/skineditor/SkinElementCommands.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QApplication>
#include <QClipboard>
#include <QDomDocument>
#include <QImage>
#include <QUndoStack>

namespace {

// Cuts delete the items from the current element: one macro (also around a single delete), each
// delete with its own text.
template <typename Command, typename Item>
void cutItems(QUndoStack* stack, SkinModel2* model, const QVector<Item*>& items, const QString& macroText,
              const QString& commandText)
{
    stack->beginMacro(macroText);
    for (Item* item : items) {
        auto* command = new Command(model, model->currentElement, item);
        command->setText(commandText);
        stack->push(command);
    }
    stack->endMacro();
}

} // namespace

void DialogSkin2::slotCutCopy(bool cut)
{
    // Actions selected in the panel's table go first, then elements unless modifiers are selected.
    SkinElement* current = m_model->currentElement;
    const QVector<SkinElementAction*> actions = current ? m_properties->selectedActions() : QVector<SkinElementAction*>();
    const QVector<SkinElementModifier*> modifiers =
        current ? m_properties->selectedModifiers() : QVector<SkinElementModifier*>();
    if (!actions.isEmpty()) {
        const QString text = SkinClipboard::actionsText(actions);
        if (cut) {
            cutItems<DeleteActionUndoCommand>(m_undoStack, m_model, actions,
                                              actions.size() == 1 ? tr("Cut Action") : tr("Cut Actions"),
                                              tr("Delete Action"));
        }
        QApplication::clipboard()->setText(text, QClipboard::Clipboard);
        return;
    }
    if (!modifiers.isEmpty()) {
        const QString text = SkinClipboard::modifiersText(modifiers);
        if (cut) {
            cutItems<DeleteModifierUndoCommand>(m_undoStack, m_model, modifiers,
                                                modifiers.size() == 1 ? tr("Cut Modifier") : tr("Cut Modifiers"),
                                                tr("Delete Modifier"));
        }
        QApplication::clipboard()->setText(text, QClipboard::Clipboard);
        return;
    }

    // The selected elements whose ancestors are not selected, in selection order: a selected
    // child goes with its parent.
    QVector<SkinElement*> copied;
    for (SkinElement* element : qAsConst(m_model->selectedElements)) {
        if (!m_model->hasSelectedAncestor(element))
            copied.append(element);
    }
    if (copied.isEmpty())
        return;
    const QString text = SkinClipboard::elementsText(copied);
    if (cut) {
        const bool macro = copied.size() > 1;
        if (macro)
            m_undoStack->beginMacro(tr("Cut Elements"));
        for (SkinElement* element : qAsConst(copied)) {
            auto* command = new DeleteElementUndoCommand(m_model, element);
            command->setText(tr("Cut Element \"%1\"").arg(element->id()));
            m_undoStack->push(command);
        }
        if (macro)
            m_undoStack->endMacro();
        m_model->clearSelection();
        emit m_model->changed();
        slotSelectionChanged();
    }
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void DialogSkin2::pasteActions(const QDomDocument& document, bool modifiers)
{
    const QList<SkinElement*> targets = m_model->selectedElements;
    if (targets.isEmpty())
        return;
    // Each target reads its own copies from the document: owned by it, with the same type,
    // source, values and target as the clipboard's.
    QVector<QVector<SkinElementAction*>> actionCopies;
    QVector<QVector<SkinElementModifier*>> modifierCopies;
    int nodes = 0;
    int count = 0;
    for (SkinElement* target : targets) {
        if (modifiers) {
            modifierCopies.append(SkinClipboard::modifiersFromDocument(document, target, &nodes));
            count = modifierCopies.last().size();
        } else {
            actionCopies.append(SkinClipboard::actionsFromDocument(document, target, &nodes));
            count = actionCopies.last().size();
        }
    }
    // A single item makes single steps, one per target; more make one step.
    const bool macro = nodes > 1;
    if (macro)
        m_undoStack->beginMacro(modifiers ? tr("Paste Modifiers") : tr("Paste Actions"));
    for (int item = 0; item < count; ++item) {
        for (int t = 0; t < targets.size(); ++t) {
            QUndoCommand* command;
            if (modifiers) {
                command = new CreateModifierUndoCommand(m_model, targets.at(t), modifierCopies.at(t).at(item));
                command->setText(tr("Paste Modifier"));
            } else {
                command = new CreateActionUndoCommand(m_model, targets.at(t), actionCopies.at(t).at(item));
                command->setText(tr("Paste Action"));
            }
            m_undoStack->push(command);
        }
    }
    if (macro)
        m_undoStack->endMacro();
}

void DialogSkin2::paste()
{
    SkinElement* root = m_model->rootElement();
    SkinElement* parent = m_model->currentElement ? m_model->currentElement : root;
    const QClipboard* clipboard = QApplication::clipboard();

    const QImage image = clipboard->image(QClipboard::Clipboard);
    if (!image.isNull()) {
        // A picture wins over any text that comes with it, and goes as a dropped one would.
        slotAddDragDropImage(parent, image, 0, 0);
        return;
    }
    const QString text = clipboard->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return;

    QDomDocument document;
    if (SkinClipboard::parse(text, &document)) {
        const QString tag = document.documentElement().tagName();
        if (tag == QLatin1String("actions") || tag == QLatin1String("modifiers")) {
            pasteActions(document, tag == QLatin1String("modifiers"));
            return;
        }
        // Documents of other roots paste nothing.
        if (tag != QLatin1String("skin"))
            return;
        m_model->selectedElements.clear();
        if (parent != root)
            m_model->selectedElements.append(parent);
        int nodes = 0;
        const QVector<SkinElement*> elements = SkinClipboard::elementsFromDocument(document, parent, &nodes);
        const bool macro = nodes > 1;
        if (macro)
            m_undoStack->beginMacro(tr("Paste Elements"));
        for (SkinElement* element : elements) {
            auto* command = new PasteElementUndoCommand(m_model, element, parent);
            command->setText(tr("Paste Element \"%1\"").arg(element->id()));
            m_undoStack->push(command);
        }
        if (macro)
            m_undoStack->endMacro();
        emit m_model->changed();
        slotSelectionChanged();
        return;
    }

    // Any other text becomes a text element at the current element's place: a new text element,
    // then the text, in one step.
    m_undoStack->beginMacro(tr("Create Text Element via Paste"));
    auto* create =
        new CreateElementUndoCommand(m_model, SkinEditor2::TextTool, parent->absoluteX(), parent->absoluteY(), 0, 0, parent);
    m_undoStack->push(create);
    if (SkinElement* made = create->element()) {
        auto* templateText = new SkinElementText(m_model);
        templateText->setText(text);
        m_undoStack->push(new ModifyElementsUndoCommand(m_model, templateText, SkinProperties::PropText, made));
    }
    m_undoStack->endMacro();
    slotSelectionChanged();
}
