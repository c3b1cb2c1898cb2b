// The skin editor's drop slots: pictures, SVG and SWF dropped on the canvas or the tree (or a
// picture pasted), and tour nodes dropped on the canvas. In the canvas's normal state each file
// becomes a new element at its canvas position inside the element it concerns (an image, or a
// button while the button tool is active; an SVG at its view box's size; an SWF at its stage's
// size); in the mouse-over and selected states a picture or SVG becomes that state's picture of
// the button or SVG element it was dropped on. A tour node becomes a clone of the skin's marker
// template. Every change is one undo step.
#include "spindora/ui/skineditor/DialogSkin2.h"

#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/CreateElementUndoCommand.h"
#include "spindora/ui/skineditor/ModifyElementsUndoCommand.h"
#include "spindora/ui/skineditor/SkinClipboard.h"
#include "spindora/ui/skineditor/SkinDropFiles.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QDomDocument>
#include <QQueue>
#include <QUndoStack>

namespace {

// The element with this id exactly, breadth first from the root's children; null when none.
SkinElement* findById(SkinElement* root, const QString& id)
{
    QQueue<SkinElement*> queue;
    for (SkinElement* child : root->children())
        queue.enqueue(child);
    while (!queue.isEmpty()) {
        SkinElement* element = queue.dequeue();
        if (element->id() == id)
            return element;
        for (SkinElement* child : element->children())
            queue.enqueue(child);
    }
    return nullptr;
}

} // namespace

void DialogSkin2::pushStatePicture(SkinElement* templateElement, SkinProperties::PropertiesElements property,
                                   SkinElement* target)
{
    auto* command = new ModifyElementsUndoCommand(m_model, templateElement, property, target);
    command->setText(tr("Modify Element \"%1\"").arg(target->id()));
    m_undoStack->push(command);
}

void DialogSkin2::slotAddDragDropImage(SkinElement* parent, const QImage& image, int x, int y)
{
    if (image.isNull())
        return;
    SkinElement* root = m_model->rootElement();
    if (m_canvas->displayState == SkinEditor2::Normal) {
        const int kind = m_canvas->tool == SkinEditor2::ButtonTool ? SkinEditor2::ButtonTool : SkinEditor2::ImageTool;
        auto* command = new CreateElementUndoCommand(m_model, kind, x, y, 0, 0, parent ? parent : root);
        command->setText(tr("Create Image Element"));
        command->setImage(image);
        m_undoStack->push(command);
        slotSelectionChanged();
        return;
    }
    // The other states give a button its over or pressed picture; other elements keep theirs.
    if (!parent || parent == root || !dynamic_cast<SkinElementButton*>(parent))
        return;
    auto* templateButton = new SkinElementButton(m_model);
    // A deep copy: the command must not share pixels with whoever dropped the picture.
    const QImage picture = image.copy();
    if (m_canvas->displayState == SkinEditor2::MouseOver) {
        templateButton->setOverImage(picture);
        pushStatePicture(templateButton, SkinProperties::PropButtonOverImage, parent);
    } else {
        templateButton->setActiveImage(picture);
        pushStatePicture(templateButton, SkinProperties::PropButtonActiveImage, parent);
    }
}

void DialogSkin2::slotAddDragDropSvgSwf(SkinElement* parent, const QByteArray& data, int x, int y, bool isSvg)
{
    SkinElement* root = m_model->rootElement();
    if (m_canvas->displayState == SkinEditor2::Normal) {
        const QSize size = isSvg ? SkinDropFiles::svgViewBox(data) : SkinDropFiles::swfStageSize(data);
        const int kind = isSvg ? SkinEditor2::SvgTool : SkinEditor2::SwfTool;
        // A size that cannot be read gives the kind's default box.
        auto* command =
            new CreateElementUndoCommand(m_model, kind, x, y, size.width(), size.height(), parent ? parent : root);
        command->setText(isSvg ? tr("Create SVG Element") : tr("Create SWF Element"));
        if (isSvg)
            command->setSvgData(data);
        else
            command->setSwfData(data);
        m_undoStack->push(command);
        slotSelectionChanged();
        return;
    }
    // An SVG gives an SVG element the picture of the shown state; an SWF has no states.
    if (!isSvg || !parent || parent == root || !dynamic_cast<SkinElementSvg*>(parent))
        return;
    auto* templateSvg = new SkinElementSvg(m_model);
    if (m_canvas->displayState == SkinEditor2::MouseOver) {
        templateSvg->setSvgOver(data);
        templateSvg->renderImages();
        pushStatePicture(templateSvg, SkinProperties::PropSvgOver, parent);
    } else {
        templateSvg->setSvgActive(data);
        templateSvg->renderImages();
        pushStatePicture(templateSvg, SkinProperties::PropSvgActive, parent);
    }
}

void DialogSkin2::slotAddDragDropMarker(SkinElement*, const QString& markerId, int x, int y)
{
    SkinElement* root = m_model->rootElement();
    auto* markerTemplate = dynamic_cast<SkinElementMarker*>(findById(root, QStringLiteral("markertemplate")));
    if (!markerTemplate) {
        TwPrompt::warning(this, tr("No Marker Template"),
                          tr("You need to define a marker template with the element id 'markertemplate'!"),
                          QMessageBox::Ok);
        return;
    }
    // The template goes through the clipboard's element form: children, actions, modifiers and
    // pictures all travel with it, so the clone is a deep copy.
    QDomDocument document;
    if (!SkinClipboard::parse(SkinClipboard::elementsText({markerTemplate}), &document))
        return;
    SkinElement* parent = m_model->currentElement ? m_model->currentElement : root;
    m_model->selectedElements.clear();
    if (parent != root)
        m_model->selectedElements.append(parent);
    int nodes = 0;
    const QVector<SkinElement*> clones = SkinClipboard::elementsFromDocument(document, parent, &nodes);
    if (clones.isEmpty())
        return;
    auto* clone = dynamic_cast<SkinElementMarker*>(clones.first());
    if (!clone) {
        delete clones.first();
        return;
    }
    // Placed while in the parent, so that the position is measured from the parent's anchor.
    parent->appendChild(clone);
    clone->setAbsoluteX(x, false);
    clone->setAbsoluteY(y, false);
    clone->setParent(nullptr);
    clone->setNodeId(markerId);
    // The element id takes the node's id without its first and last character.
    clone->setId(QStringLiteral("marker_") + markerId.mid(1, markerId.size() - 2));
    clone->setVisible(true);
    auto* command = new PasteElementUndoCommand(m_model, clone, parent);
    command->setText(tr("Create Marker from Tour Node"));
    m_undoStack->push(command);
    slotSelectionChanged();
}
