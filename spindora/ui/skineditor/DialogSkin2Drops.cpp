// The skin editor's drop slots for pictures, SVG and SWF from the element tree: in the canvas's
// normal state each becomes a new element at the drop's canvas position inside the element it
// was dropped on (an image, or a button while the button tool is active; an SVG at its view
// box's size; an SWF at its stage's size).
#include "spindora/ui/skineditor/DialogSkin2.h"

#include "spindora/output/swf/SwfFile.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/SkinClipboard.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// The first "<base> <n>" that no element uses, n from 1.
QString newId(const SkinModel2* model, const QString& base)
{
    for (int n = 1;; ++n) {
        const QString id = DialogSkin2::tr("%1 %L2").arg(base).arg(n);
        if (model->isIdFree(id))
            return id;
    }
}

} // namespace

void DialogSkin2::slotAddDragDropImage(SkinElement* parent, const QImage& image, int x, int y)
{
    // The over and pressed pictures of the other states are changed through the canvas.
    if (m_canvas->displayState != SkinEditor2::Normal || image.isNull())
        return;
    SkinElementImage* element;
    if (m_canvas->tool == SkinEditor2::ButtonTool) {
        element = new SkinElementButton(m_model);
        element->setId(newId(m_model, tr("Button")));
    } else {
        element = new SkinElementImage(m_model);
        element->setId(newId(m_model, tr("Image")));
    }
    element->setImage(image);
    pasteNewElement(element, parent ? parent : m_model->rootElement(), x, y, tr("Create Image Element"));
    slotSelectionChanged();
}

void DialogSkin2::slotAddDragDropSvgSwf(SkinElement* parent, const QByteArray& data, int x, int y, bool isSvg)
{
    if (m_canvas->displayState != SkinEditor2::Normal)
        return;
    SkinElementResizable* element;
    QString text;
    int width = 0;
    int height = 0;
    if (isSvg) {
        auto* svg = new SkinElementSvg(m_model);
        svg->setSvgNormal(data);
        svg->setId(newId(m_model, tr("SVG")));
        // The SVG image plugin answers the view box's size (no Qt Svg library in the editor).
        QBuffer buffer;
        buffer.setData(data);
        const QSize box = QImageReader(&buffer).size();
        width = box.width();
        height = box.height();
        element = svg;
        text = tr("Create SVG Element");
    } else {
        auto* swf = new SkinElementSwf(m_model);
        swf->setSwfData(data);
        swf->setId(newId(m_model, tr("SWF")));
        SwfFile movie;
        if (movie.setData(data)) {
            width = movie.width;
            height = movie.height;
        }
        element = swf;
        text = tr("Create SWF Element");
    }
    // A size that cannot be read gives the default box.
    if (width > 0 && height > 0) {
        element->setWidth(width, true);
        element->setHeight(height, true);
    }
    pasteNewElement(element, parent ? parent : m_model->rootElement(), x, y, text);
    slotSelectionChanged();
}
