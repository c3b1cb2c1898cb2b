/*
 * Gives each kind of skin element its id, its size, its hit test and its selection frame. Boxed
 * kinds store a width and height, pictures take theirs from the image, and a marker's frame grows
 * with the elements it clones. A marker holds ids, not pointers, and searches the skin's tree when
 * it needs a clone, so it must belong to a skin with a root element to find one. For SVG elements,
 * renderImages() has to follow a change of the data, because the setters store bytes without
 * rendering them.
 */
#include "spindora/skin/SkinElementKinds.h"

#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinKeywords.h"

// --- Resizable -----------------------------------------------------------------------------------

SkinElementResizable::SkinElementResizable(Skin* skin)
    : SkinElement(skin)
{
}

int SkinElementResizable::type() const
{
    return SkinElementType::Resizable;
}

int SkinElementResizable::setWidth(int width, bool force)
{
    // Without force, 5 or less is dropped and the old width stays: on a new element setWidth(5)
    // leaves 100 and still returns 5. The return value is no proof of what was stored; width()
    // tells. With force, zero and negative values get in too.
    if (width > 5 || force)
        m_width = width;
    return width;
}

int SkinElementResizable::setHeight(int height, bool force)
{
    if (height > 5 || force)
        m_height = height;
    return height;
}

// --- Image and button ----------------------------------------------------------------------------

SkinElementImage::SkinElementImage(Skin* skin)
    : SkinElement(skin)
{
}

int SkinElementImage::width() const
{
    return m_image.width();
}

int SkinElementImage::height() const
{
    return m_image.height();
}

bool SkinElementImage::containsPoint(int x, int y, bool exact) const
{
    if (!SkinElement::containsPoint(x, y, exact))
        return false;
    // A null picture has no pixels to test, so the base class's answer stands.
    if (!exact || m_image.isNull())
        return true;
    // The selection frame reaches one pixel beyond the picture's top left corner.
    const QPoint pixel(x - absoluteX(), y - absoluteY());
    // A hit in that extra pixel gives an offset of -1, which valid() rejects before pixel() would
    // read outside the image. An alpha of 1 already counts as a hit.
    return m_image.valid(pixel) && qAlpha(m_image.pixel(pixel)) > 0;
}

int SkinElementImage::type() const
{
    return SkinElementType::Image;
}

SkinElementButton::SkinElementButton(Skin* skin)
    : SkinElementImage(skin)
{
    setHandCursor(true);
}

SkinElementButton::SkinElementButton(const SkinElementImage& image)
    : SkinElementImage(image)
{
}

int SkinElementButton::type() const
{
    return SkinElementType::Button;
}

// --- Rectangle and text --------------------------------------------------------------------------

SkinElementRectangle::SkinElementRectangle(Skin* skin)
    : SkinElementResizable(skin)
{
}

QRect SkinElementRectangle::selectionRect() const
{
    // The frame lies outside half of the border.
    const int half = (m_borderWidth + 3) / 2;
    const int ax = absoluteX();
    const int ay = absoluteY();
    // Integer division gives half = 2 for borders of 1 and 2, and 3 for a border of 3. A box 100
    // wide at x = 10 with a border of 1 covers 10 to 109 and gets a frame from 7 to 110, since a
    // QRect includes both corner points.
    return QRect(QPoint(ax - half - 1, ay - half - 1), QPoint(ax + width() + half - 2, ay + height() + half - 2));
}

int SkinElementRectangle::type() const
{
    return SkinElementType::Rectangle;
}

SkinElementText::SkinElementText(Skin* skin)
    : SkinElementRectangle(skin)
{
}

int SkinElementText::type() const
{
    return SkinElementType::Text;
}

// --- Container and hotspot -----------------------------------------------------------------------

SkinElementContainer::SkinElementContainer(Skin* skin)
    : SkinElementResizable(skin)
{
}

int SkinElementContainer::type() const
{
    return SkinElementType::Container;
}

SkinElementHotspot::SkinElementHotspot(Skin* skin)
    : SkinElement(skin)
{
}

QRect SkinElementHotspot::selectionRect() const
{
    const int ax = absoluteX();
    const int ay = absoluteY();
    // Both corners belong to the QRect, so this is 20 x 20 pixels: 90 to 109 for a position of
    // 100.
    return QRect(QPoint(ax - 10, ay - 10), QPoint(ax + 9, ay + 9));
}

int SkinElementHotspot::type() const
{
    return SkinElementType::Hotspot;
}

// --- SVG, SWF and external -----------------------------------------------------------------------

SkinElementSvg::SkinElementSvg(Skin* skin)
    : SkinElementResizable(skin)
{
}

int SkinElementSvg::type() const
{
    return SkinElementType::Svg;
}

void SkinElementSvg::renderImages()
{
    m_renderedNormal = renderSvgToImage(m_svgNormal, 0, 0);
    m_renderedOver = renderSvgToImage(m_svgOver, 0, 0);
    m_renderedActive = renderSvgToImage(m_svgActive, 0, 0);
}

SkinElementSwf::SkinElementSwf(Skin* skin)
    : SkinElementResizable(skin)
{
}

int SkinElementSwf::type() const
{
    return SkinElementType::Swf;
}

SkinElementExternal::SkinElementExternal(Skin* skin)
    : SkinElementResizable(skin)
{
}

int SkinElementExternal::type() const
{
    return SkinElementType::External;
}

// --- Marker --------------------------------------------------------------------------------------

SkinElementMarker::SkinElementMarker(Skin* skin)
    : SkinElement(skin)
{
}

SkinElement* SkinElementMarker::cloneElement(const QString& id) const
{
    // An empty id names no clone: without this, a marker without clones would show the first
    // element that has no id.
    if (id.isEmpty() || !skin() || !skin()->rootElement())
        return nullptr;
    return skin()->rootElement()->findDescendant(id, false);
}

QRect SkinElementMarker::selectionRect() const
{
    const int ax = absoluteX();
    const int ay = absoluteY();
    const QRect box(QPoint(ax - 5, ay - 5), QPoint(ax + 19, ay + 19));
    // Without clones the bounding rect is null and united() leaves the 25 x 25 box alone; the
    // margin of 2 makes it 29 x 29.
    return box.united(boundingRectWithChildren(false)).adjusted(-2, -2, 2, 2);
}

QRect SkinElementMarker::boundingRectWithChildren(bool excludeClones) const
{
    const QPoint position = absolutePosition();
    // united() ignores a null rect, so this start adds nothing to the clones' area, and with no
    // clone found the result still carries the marker's position.
    QRect rect(position, QSize(0, 0));
    if (excludeClones)
        return rect;
    for (const QString& id : {m_normalCloneId, m_activeCloneId}) {
        if (const SkinElement* clone = cloneElement(id)) {
            // Passing true keeps a cloned marker from following its own clones, which would never
            // end for markers that clone themselves or each other.
            QRect cloneRect = clone->boundingRectWithChildren(true);
            cloneRect.moveTopLeft(position);
            // Both clones start at the same corner, so sizes of 30 x 20 and 50 x 10 unite to 50 x
            // 20.
            rect = rect.united(cloneRect);
        }
    }
    return rect;
}

int SkinElementMarker::type() const
{
    return SkinElementType::Marker;
}
