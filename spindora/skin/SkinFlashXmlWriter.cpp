/*
 * Turns a loaded skin into one XML string while passing the pictures and SWF data it refers to on
 * to an asset list. skinXml starts a depth-first walk in elementXml, which joins the attributes
 * shared by all kinds, the kind's own attributes, the actions and modifiers, a marker's clones and
 * then the children. Each asset is added at the moment its attribute is written, so text and list
 * agree on the name. The current skin and the clone depth are kept as state between these calls;
 * skinXml sets both before the walk.
 */
#include "spindora/skin/SkinFlashXmlWriter.h"

#include "spindora/outputbase/SkinTextParser.h"
#include "spindora/outputbase/SwfAssetList.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/skin/SkinTextHelpers.h"

namespace {

// key="value" and one blank; the value as it is (numbers and keywords).
QString attribute(const char* key, const QString& value)
{
    // The value is not escaped here, so callers pass free text through htmlEscape first. The
    // closing blank lets attributes be appended one after another with no separator logic.
    return QLatin1String(key) + QLatin1String("=\"") + value + QLatin1String("\" ");
}

QString attribute(const char* key, int value)
{
    return attribute(key, QString::number(value));
}

QString flag(const char* key, bool value)
{
    return attribute(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Six significant digits, not six decimals: 1/3 becomes 0.333333 and 1234567 becomes 1.23457e+06.
// QString::number ignores the locale, so the decimal sign is a point.
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

// "0x" and the six hexadecimal digits of the colour.
QString color(const QColor& value)
{
    // QColor::name() answers "#rrggbb", so mid(1) drops the "#": pure red gives 0xff0000. Alpha is
    // not part of that name, which is why alphaOf writes it separately.
    return QLatin1String("0x") + value.name().mid(1);
}

QString alphaOf(const QColor& value)
{
    // Scales 0..255 to 0..1; an alpha of 128 is written as 0.501961.
    return number(value.alpha() / 255.0);
}

QString keywordOr(const QMap<int, QString>& table, int id)
{
    // An id without a keyword in the table is written as "none", so the attribute is never empty.
    const QString keyword = skinKeyword(table, id);
    return keyword.isEmpty() ? QStringLiteral("none") : keyword;
}

// The picture of one SVG state at the element's size; an empty state gives a transparent one.
QImage svgPicture(const QByteArray& svg, int width, int height)
{
    QImage picture = renderSvgToImage(svg.isNull() ? QByteArray("") : svg, width, height);
    // Replaces a failed rendering, but only for a positive size; with a zero or negative width or
    // height the null picture is returned as it is.
    if (picture.isNull() && width > 0 && height > 0) {
        picture = QImage(width, height, QImage::Format_ARGB32);
        // A new QImage has uninitialised pixels. In ARGB32 the value 0 is fully transparent, so
        // this fill must stay.
        picture.fill(0);
    }
    return picture;
}

} // namespace

SkinFlashXmlWriter::SkinFlashXmlWriter(SwfAssetList* assets)
    : m_assets(assets)
{
}

QString SkinFlashXmlWriter::skinXml(Skin* skin)
{
    // Kept for kindAttributes, which reaches the text parser through it. If elementXml is called
    // before any skinXml, the pointer is null and texts are written unparsed.
    m_skin = skin;
    m_cloneDepth = 0;
    QString xml = QStringLiteral("<skin ");
    xml += attribute("marginleft", skin->marginLeft());
    xml += attribute("marginright", skin->marginRight());
    xml += attribute("margintop", skin->marginTop());
    xml += attribute("marginbottom", skin->marginBottom());
    xml += QLatin1Char('>');
    // The root is only a holder here: with skipSelf its own attributes and actions are left out
    // and its children become the direct content of <skin>.
    xml += elementXml(skin->rootElement(), true, false);
    xml += QLatin1String("</skin>");
    return xml;
}

QString SkinFlashXmlWriter::elementXml(SkinElement* element, bool skipSelf, bool asClone)
{
    QString xml;
    if (!skipSelf) {
        // The kind's attributes must come before the closing ">", because everything after it is
        // child content.
        xml += QLatin1String("<element ") + commonAttributes(element, asClone) + kindAttributes(element)
               + QLatin1String(">\n");
        xml += actionsXml(element);
        if (element->type() == SkinElementType::Marker)
            xml += markerXml(static_cast<SkinElementMarker*>(element));
    }
    // The check is made on children only, so an element handed in directly, such as a marker's
    // clone, is written whatever its own setting. A child left out takes its whole subtree with
    // it. asClone is not passed down: only the top element of a clone loses its position, and its
    // descendants keep theirs.
    for (SkinElement* child : element->children()) {
        if (!child->notInFlash())
            xml += elementXml(child, false, false);
    }
    if (!skipSelf)
        xml += QLatin1String("</element>\n");
    return xml;
}

QString SkinFlashXmlWriter::commonAttributes(SkinElement* element, bool asClone)
{
    QString xml;
    // A clone gives up position and anchor only; size, angle, scale and the rest still come from
    // the element.
    xml += attribute("x", asClone ? 0 : element->x());
    xml += attribute("y", asClone ? 0 : element->y());
    xml += attribute("anchor", asClone ? 0 : element->anchor());
    xml += attribute("width", element->width());
    xml += attribute("height", element->height());
    xml += attribute("id", htmlEscape(element->id()));
    xml += flag("visible", element->visible());
    xml += attribute("alpha", number(element->alpha()));
    xml += attribute("angle", number(element->angle()));
    xml += attribute("scalex", number(element->scaleX()));
    xml += attribute("scaley", number(element->scaleY()));
    xml += attribute("center", element->center());
    xml += flag("handcursor", element->handCursor());
    if (!element->hotspotProxy().isEmpty())
        xml += attribute("hotspotproxy", htmlEscape(element->hotspotProxy()));
    return xml;
}

// Each case casts by the element's type(), so a class and its type value have to match. Pictures
// and SWF data are also added to the asset list here, so calling this twice for one element adds
// them twice.
QString SkinFlashXmlWriter::kindAttributes(SkinElement* element)
{
    const QString name = element->codeName();
    QString xml;
    switch (element->type()) {
    case SkinElementType::Container:
        xml += attribute("type", QStringLiteral("container"));
        xml += flag("mask", static_cast<SkinElementContainer*>(element)->mask());
        break;
    case SkinElementType::Button: {
        const auto* button = static_cast<SkinElementButton*>(element);
        // Frame number handed to the asset list: 0 for an element marked for the first frame, 1
        // for the others.
        const int frame = button->firstFrame() ? 0 : 1;
        xml += attribute("type", QStringLiteral("button"));
        xml += exportImage(name, QStringLiteral("btn"), button->image(), button->imageFormat(), button->quality(),
                           frame);
        // The normal picture is exported unconditionally, the over and down pictures only when
        // they exist; otherwise their attributes are missing altogether. The suffixes keep the
        // three asset names of one element apart.
        if (!button->overImage().isNull())
            xml += exportImage(name + QLatin1String("__o"), QStringLiteral("over"), button->overImage(),
                               button->imageFormat(), button->quality(), frame);
        if (!button->activeImage().isNull())
            xml += exportImage(name + QLatin1String("__a"), QStringLiteral("down"), button->activeImage(),
                               button->imageFormat(), button->quality(), frame);
        break;
    }
    case SkinElementType::Image: {
        const auto* image = static_cast<SkinElementImage*>(element);
        xml += attribute("type", QStringLiteral("image"));
        xml += exportImage(name, QStringLiteral("img"), image->image(), image->imageFormat(), image->quality(),
                           image->firstFrame() ? 0 : 1);
        break;
    }
    case SkinElementType::Text:
    case SkinElementType::Rectangle: {
        // A text element is also a rectangle, so both kinds share the border and background code.
        // The text pointer stays null for a plain rectangle and decides below whether the text
        // flags are written.
        const auto* rectangle = static_cast<SkinElementRectangle*>(element);
        const SkinElementText* text = nullptr;
        if (element->type() == SkinElementType::Text) {
            text = static_cast<const SkinElementText*>(rectangle);
            QString shown = text->text();
            // Parsing comes before escaping, so whatever the parser puts in is escaped as well.
            // Without a skin or parser the text is written as it stands.
            if (text->textExec() && m_skin && m_skin->textParser())
                shown = m_skin->textParser()->parse(shown);
            xml += attribute("type", QStringLiteral("text"));
            xml += attribute("text", htmlEscape(shown));
            xml += attribute("align", text->textAlign());
            xml += attribute("color", color(text->textColor()));
        } else {
            xml += attribute("type", QStringLiteral("rectangle"));
        }
        xml += attribute("bordercolor", color(rectangle->borderColor()));
        xml += attribute("borderalpha", alphaOf(rectangle->borderColor()));
        xml += attribute("backgroundcolor", color(rectangle->backgroundColor()));
        xml += attribute("backgroundalpha", alphaOf(rectangle->backgroundColor()));
        xml += flag("backgroundvisible", rectangle->backgroundEnabled());
        xml += attribute("borderwidth", rectangle->borderWidth());
        // Twice the radius less the border width, not below 0: radius 10 with border 4 gives 16,
        // radius 3 with border 8 gives -2 and is written as 0. The 64-bit type keeps the doubling
        // from overflowing an int.
        const qint64 radius = 2 * qint64(rectangle->borderRadius()) - rectangle->borderWidth();
        xml += attribute("borderradius", QString::number(qMax<qint64>(0, radius)));
        if (text) {
            xml += flag("wordwrap", text->wordWrap());
            xml += flag("scrollbar", text->scrollBar());
            xml += flag("autosize", text->autoSize());
        }
        break;
    }
    case SkinElementType::Svg: {
        const auto* svg = static_cast<SkinElementSvg*>(element);
        const int frame = svg->firstFrame() ? 0 : 1;
        // An SVG is written as a button whose states are bitmaps rendered at the element's size,
        // using the same attribute names as a real button.
        xml += attribute("type", QStringLiteral("button"));
        // Without an asset list exportImage would return nothing, so the rendering is spared too.
        // Format 0 selects the lossless export, which takes no quality.
        if (m_assets) {
            const int width = svg->width();
            const int height = svg->height();
            xml += exportImage(name, QStringLiteral("btn"), svgPicture(svg->svgNormal(), width, height), 0, 0, frame);
            if (!svg->svgOver().isEmpty())
                xml += exportImage(name + QLatin1String("__o"), QStringLiteral("over"),
                                   svgPicture(svg->svgOver(), width, height), 0, 0, frame);
            if (!svg->svgActive().isEmpty())
                xml += exportImage(name + QLatin1String("__a"), QStringLiteral("down"),
                                   svgPicture(svg->svgActive(), width, height), 0, 0, frame);
        }
        break;
    }
    case SkinElementType::Swf: {
        const auto* swf = static_cast<SkinElementSwf*>(element);
        const int frame = swf->firstFrame() ? 0 : 1;
        xml += attribute("type", QStringLiteral("swf"));
        xml += flag("unloadonhide", swf->unloadOnHide());
        // The attribute name tells the two cases apart: "swfurl" holds a file path, "swf" the name
        // of an embedded asset.
        if (m_assets && m_assets->external()) {
            const QString path = m_imagePathPrefix + name + QLatin1String(".swf");
            m_assets->addBinaryData(swf->swfData(), path, frame);
            xml += attribute("swfurl", htmlEscape(path));
        } else if (m_assets) {
            m_assets->addBinaryData(swf->swfData(), name, frame);
            xml += attribute("swf", name);
        }
        break;
    }
    case SkinElementType::External: {
        const auto* external = static_cast<SkinElementExternal*>(element);
        xml += attribute("type", QStringLiteral("external"));
        xml += flag("unloadonhide", external->unloadOnHide());
        // Uses the same attribute as an external SWF file, but the address comes from the skin and
        // nothing is added to the asset list.
        xml += attribute("swfurl", htmlEscape(external->url()));
        break;
    }
    case SkinElementType::Hotspot: {
        const auto* hotspot = static_cast<SkinElementHotspot*>(element);
        xml += attribute("type", QStringLiteral("hotspot"));
        xml += flag("distort", hotspot->distort());
        xml += attribute("distance", number(hotspot->distortDistance()));
        break;
    }
    case SkinElementType::Marker:
        xml += attribute("type", QStringLiteral("marker"));
        xml += attribute("nodeid", htmlEscape(static_cast<SkinElementMarker*>(element)->nodeId()));
        break;
    default:
        // Other kinds get an empty type, yet elementXml still writes their common attributes,
        // actions and children.
        xml += attribute("type", QString());
        break;
    }
    return xml;
}

QString SkinFlashXmlWriter::exportImage(const QString& name, const QString& attributeName, const QImage& picture,
                                        int imageFormat, int quality, int frame)
{
    if (!m_assets)
        return QString();
    if (m_assets->external()) {
        // The prefix is joined without a separator, so it must bring its own slash: "images/" and
        // "logo" give "images/logo.png". Only format 1 becomes a JPEG file; the rest, including
        // format 2, go out as PNG, which can hold alpha.
        QString path;
        if (imageFormat == 1) {
            path = m_imagePathPrefix + name + QLatin1String(".jpg");
            m_assets->addJpegImage(picture, path, quality, frame);
        } else {
            path = m_imagePathPrefix + name + QLatin1String(".png");
            m_assets->addLosslessImage(picture, path, frame);
        }
        return attributeName + QLatin1String("url=\"") + htmlEscape(path) + QLatin1String("\" ");
    }
    // Embedded assets are keyed by the bare name, the same string the attribute returns. Format 2
    // has its own JPEG with alpha here, and any value other than 1 or 2 falls back to lossless.
    if (imageFormat == 1)
        m_assets->addJpegImage(picture, name, quality, frame);
    else if (imageFormat == 2)
        m_assets->addJpegAlphaImage(picture, name, quality, frame);
    else
        m_assets->addLosslessImage(picture, name, frame);
    return attributeName + QLatin1String("=\"") + name + QLatin1String("\" ");
}

QString SkinFlashXmlWriter::actionsXml(SkinElement* element)
{
    QString xml;
    for (const SkinElementAction* action : element->actions()) {
        xml += QLatin1String("<action ");
        // Source and type are ids translated through keyword tables and need no escaping; the
        // values and the target are free text and do.
        xml += attribute("src", keywordOr(skinEventSourceNames, action->source()));
        xml += attribute("type", keywordOr(skinActionTypeNames, action->actionType()));
        xml += attribute("value", htmlEscape(action->value()));
        xml += attribute("value2", htmlEscape(action->value2()));
        xml += attribute("target", htmlEscape(action->target()));
        xml += QLatin1String("/>\n");
    }
    for (const SkinElementModifier* modifier : element->modifiers()) {
        xml += QLatin1String("<modifier ");
        xml += attribute("src", keywordOr(skinModifierSourceNames, modifier->source()));
        xml += attribute("type", keywordOr(skinModifierTypeNames, modifier->type()));
        xml += attribute("offset", number(modifier->offset()));
        xml += attribute("factor", number(modifier->factor()));
        xml += QLatin1String("/>\n");
    }
    return xml;
}

QString SkinFlashXmlWriter::markerXml(SkinElementMarker* marker)
{
    // A marker inside a clone still gets its own element and nodeid, only without <active> and
    // <normal>. If marker A clones a group holding marker B, B is reached at depth 1 and stops
    // here.
    if (m_cloneDepth > 0)
        return QString();
    QString xml;
    // Raised before elementXml, since that call can come back to this method, and lowered after
    // both clones so that the next marker in the tree writes its own again.
    ++m_cloneDepth;
    // When no element is found for the id, the whole <active> block is left out, not written
    // empty; <normal> behaves the same.
    if (SkinElement* active = marker->cloneElement(marker->activeCloneId()))
        xml += QLatin1String("<active>\n") + elementXml(active, false, true) + QLatin1String("</active>\n");
    if (SkinElement* normal = marker->cloneElement(marker->normalCloneId()))
        xml += QLatin1String("<normal>\n") + elementXml(normal, false, true) + QLatin1String("</normal>\n");
    --m_cloneDepth;
    return xml;
}
