// The skin editor's clipboard slots: cut and copy of the selected elements, paste of elements,
// pictures and plain text (SkinClipboard.h for the text form).
#include "spindora/ui/skineditor/DialogSkin2.h"

#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/SkinClipboard.h"
#include "spindora/ui/skineditor/SkinElementCommands.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QApplication>
#include <QClipboard>
#include <QDomDocument>
#include <QImage>
#include <QUndoStack>

namespace {

// The first "<base> <n>" that no element uses, n from 1.
QString freeId(const SkinModel2* model, const QString& base)
{
    for (int n = 1;; ++n) {
        const QString id = DialogSkin2::tr("%1 %L2").arg(base).arg(n);
        if (model->isIdFree(id))
            return id;
    }
}

} // namespace

void DialogSkin2::slotCutCopy(bool cut)
{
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

void DialogSkin2::pasteNewElement(SkinElement* element, SkinElement* parent, int x, int y, const QString& text)
{
    // Placed while in the parent, so that the position is measured from the parent's anchor.
    parent->appendChild(element);
    element->setAbsoluteX(x, false);
    element->setAbsoluteY(y, false);
    element->setParent(nullptr);
    m_model->clearSelection();
    auto* command = new PasteElementUndoCommand(m_model, element, parent);
    command->setText(text);
    m_undoStack->push(command);
}

void DialogSkin2::paste()
{
    SkinElement* root = m_model->rootElement();
    SkinElement* parent = m_model->currentElement ? m_model->currentElement : root;
    const QClipboard* clipboard = QApplication::clipboard();

    const QImage image = clipboard->image(QClipboard::Clipboard);
    if (!image.isNull()) {
        // A picture wins over any text that comes with it.
        auto* element = new SkinElementImage(m_model);
        element->setImage(image);
        element->setId(freeId(m_model, tr("Image")));
        pasteNewElement(element, parent, 0, 0, tr("Create Image Element"));
        slotSelectionChanged();
        return;
    }
    const QString text = clipboard->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return;

    QDomDocument document;
    if (SkinClipboard::parse(text, &document)) {
        // Actions and modifiers go to the selected elements through the panel's commands; other
        // documents paste nothing.
        if (document.documentElement().tagName() != QLatin1String("skin"))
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

    // Any other text becomes a text element at the current element's place.
    auto* element = new SkinElementText(m_model);
    element->setText(text);
    element->setId(freeId(m_model, tr("Text")));
    pasteNewElement(element, parent, parent->absoluteX(), parent->absoluteY(), tr("Create Text Element via Paste"));
    slotSelectionChanged();
}
