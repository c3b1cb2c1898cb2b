#include "spindora/ui/skineditor/CreateElementUndoCommand.h"

#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/SkinEditor2.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QSet>
#include <QStringList>

CreateElementUndoCommand::CreateElementUndoCommand(SkinModel2* model, int kind, int x, int y, int width, int height,
                                                   SkinElement* parent, QUndoCommand* parentCommand)
    : QUndoCommand(parentCommand)
    , m_model(model)
    , m_kind(kind)
    , m_x(x)
    , m_y(y)
    , m_width(width)
    , m_height(height)
    , m_parent(parent ? parent : model->currentElement ? model->currentElement : model->rootElement())
    , m_savedCurrent(model->currentElement)
{
}

CreateElementUndoCommand::~CreateElementUndoCommand()
{
    if (m_ownsElement)
        delete m_element;
}

QString CreateElementUndoCommand::baseName(int kind)
{
    switch (kind) {
    case SkinEditor2::RectangleTool:
        return QStringLiteral("Rectangle");
    case SkinEditor2::TextTool:
        return QStringLiteral("Text");
    case SkinEditor2::ContainerTool:
        return QStringLiteral("Container");
    case SkinEditor2::ImageTool:
        return QStringLiteral("Image");
    case SkinEditor2::ButtonTool:
        return QStringLiteral("Button");
    case SkinEditor2::SvgTool:
        return QStringLiteral("Svg");
    case SkinEditor2::SwfTool:
        return QStringLiteral("Swf");
    case SkinEditor2::ExternalTool:
        return QStringLiteral("External");
    case SkinEditor2::HotspotTool:
        return QStringLiteral("Hotspot");
    case MarkerKind:
        return QStringLiteral("Marker");
    default:
        return QString();
    }
}

QString CreateElementUndoCommand::uniqueId(const SkinModel2* model, const QString& base)
{
    // The ids once, not per candidate: a skin with a thousand elements asks up to a thousand.
    QStringList list;
    model->rootElement()->collectIds(list);
    const QSet<QString> taken(list.cbegin(), list.cend());
    for (int n = 1;; ++n) {
        const QString candidate = tr("%1 %L2").arg(base).arg(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

SkinElement* CreateElementUndoCommand::makeElement() const
{
    switch (m_kind) {
    case SkinEditor2::RectangleTool:
        return new SkinElementRectangle(m_model);
    case SkinEditor2::TextTool:
        return new SkinElementText(m_model);
    case SkinEditor2::ContainerTool:
        return new SkinElementContainer(m_model);
    case SkinEditor2::ImageTool: {
        auto* image = new SkinElementImage(m_model);
        image->setImage(m_image);
        return image;
    }
    case SkinEditor2::ButtonTool: {
        auto* button = new SkinElementButton(m_model);
        button->setImage(m_image);
        return button;
    }
    case SkinEditor2::SvgTool: {
        auto* svg = new SkinElementSvg(m_model);
        svg->setSvgNormal(m_svgData);
        svg->renderImages();
        return svg;
    }
    case SkinEditor2::SwfTool: {
        auto* swf = new SkinElementSwf(m_model);
        swf->setSwfData(m_swfData);
        return swf;
    }
    case SkinEditor2::ExternalTool:
        return new SkinElementExternal(m_model);
    case SkinEditor2::HotspotTool:
        return new SkinElementHotspot(m_model);
    case MarkerKind:
        return new SkinElementMarker(m_model);
    default:
        return nullptr;
    }
}

void CreateElementUndoCommand::redo()
{
    m_ownsElement = false;
    if (m_element) {
        m_parent->appendChild(m_element);
    } else {
        m_element = makeElement();
        if (!m_element)
            return;
        m_parent->appendChild(m_element);
        m_element->setAbsoluteX(m_x, false);
        m_element->setAbsoluteY(m_y, false);
        if (auto* box = dynamic_cast<SkinElementResizable*>(m_element)) {
            // Unforced: a side of 5 pixels or less (a click) keeps the default.
            box->setWidth(m_width);
            box->setHeight(m_height);
        }
        m_element->setId(uniqueId(m_model, baseName(m_kind)));
    }
    if (!m_model->currentElement)
        m_model->setCurrentElement(m_element);
    m_model->addToSelection(m_element);
    emit m_model->changed();
}

void CreateElementUndoCommand::undo()
{
    if (!m_element)
        return;
    m_ownsElement = true;
    m_element->setParent(nullptr);
    m_model->setCurrentElement(m_savedCurrent);
    m_model->removeFromSelection(m_element);
    if (!m_model->currentElement && !m_model->selectedElements.isEmpty())
        m_model->setCurrentElement(m_model->selectedElements.first());
    // Nothing may point at the element while it is out of the skin.
    if (m_model->highlightedElement == m_element)
        m_model->highlightedElement = nullptr;
    emit m_model->changed();
}
