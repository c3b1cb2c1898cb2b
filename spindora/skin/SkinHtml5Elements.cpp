// The element code of the HTML5 skin script: the base block every element shares, the builders
// of the element kinds, the picture and SVG files and the hover, press and marker-click code.
#include "spindora/skin/SkinHtml5Generator.h"

#include "spindora/outputbase/SkinTextParser.h"
#include "spindora/outputbase/TwImageEncoding.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinHtml5Internal.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/skin/SkinLogging.h"
#include "spindora/skin/SkinScriptCode.h"
#include "spindora/skin/SkinTextHelpers.h"

#include <QXmlStreamReader>

using namespace SkinHtml5Code;

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Turns one axis of a position on a grid of three by three into a percentage. Callers pass the
// number modulo 3 for the column and divided by 3 for the row: position 5 is column 2 and row 1,
// which gives 100 and 50.
QString originPercent(int part)
{
    return part == 1 ? QStringLiteral("50") : part == 2 ? QStringLiteral("100") : QStringLiteral("0");
}

// Whether data are an XML document whose root element is "svg".
bool isSvgDocument(const QByteArray& data)
{
    // Reads no further than the first start tag, so a prolog or comments before the root do no
    // harm and errors after it go unnoticed. Data that are empty or break off earlier put the
    // reader into its error state, which ends the loop, and the answer is false.
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name() == QLatin1String("svg");
    }
    return false;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Element base and styles

void SkinHtml5Generator::appendRectangleStyle(QStringList& style, const SkinElementRectangle* element)
{
    // The opaque colour is written first and the rgba form after it. A browser that does not know
    // rgba drops the second declaration and keeps the first; others let the later one win.
    if (element->backgroundEnabled()) {
        style << QStringLiteral("hs+='background: %1;';").arg(element->backgroundColor().name());
        if (element->backgroundColor().alpha() < 255)
            style << QStringLiteral("hs+='background: %1;';").arg(cssRgba(element->backgroundColor()));
    }
    style << QStringLiteral("hs+='border: %1px solid %2;';").arg(element->borderWidth()).arg(element->borderColor().name());
    // A background normally reaches under the border and would show through a translucent one.
    // Clipping it to the padding box prevents that.
    if (element->borderColor().alpha() < 255) {
        style << QStringLiteral("hs+='border: %1px solid %2;';").arg(element->borderWidth()).arg(cssRgba(element->borderColor()));
        style << QStringLiteral("hs+=cssPrefix + 'background-clip: padding-box;';")
              << QStringLiteral("hs+='background-clip: padding-box;';");
    }
    if (element->borderRadius() > 0) {
        style << QStringLiteral("hs+='border-radius: %1px;';").arg(element->borderRadius())
              << QStringLiteral("hs+=cssPrefix + 'border-radius: %1px;';").arg(element->borderRadius());
    }
}

// Writes the properties and the style text that the element kinds share. The caller must have
// written the line that creates this._ plus the name, and it must write the setAttribute line
// itself afterwards: hs is left open here so that each builder can append its own styles first. A
// null rect stands for the element's own rectangle. The inset is taken off both sides of a fixed
// width and height, which makes room for padding the caller adds.
void SkinHtml5Generator::appendElementBase(SkinElement* element, QStringList& lines, QRect rect, bool autoWidth,
                                           bool autoHeight, int inset)
{
    if (rect.isNull())
        rect = elementCodeRect(element);
    const QString name = element->codeName();
    const auto* text = dynamic_cast<const SkinElementText*>(element);
    const bool sizeToText = text && text->autoSize() && !text->wordWrap();
    const int anchor = element->anchor();
    const auto* parentRect = element->parent() ? dynamic_cast<const SkinElementRectangle*>(element->parent()) : nullptr;
    // offsetWidth and offsetHeight of the parent include its border, while left and top of a child
    // count from the inner edge of that border. Taking off the border width converts one to the
    // other: with an outer width of 204 and a border of 2, the middle is 102 - 2 = 100, the centre
    // of the 200 pixels inside.
    const int pb = parentRect ? parentRect->borderWidth() : 0;
    const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    const QString keyword = typeKeyword(element);

    lines << QStringLiteral("this._%1.twId=\"%2\";").arg(name, QString::fromLatin1(escapeJavaScript(element->id())));
    // The shift starts at 0 because left and top in the style already hold the position. Element
    // actions change these fields, and parameterToTransform turns them into the transform.
    lines << QStringLiteral("this._%1.twParameter={ rx:%2,ry:%3,a:%4,sx:%5,sy:%6 };")
                 .arg(name)
                 .arg(0)
                 .arg(0)
                 .arg(scriptNumber(element->angle()), scriptNumber(element->scaleX()), scriptNumber(element->scaleY()));
    // Holds the visible setting alone and not the opacity. An element that starts visible with an
    // opacity of 0 is hidden by its style but appears as soon as an action raises the opacity.
    lines << QStringLiteral("this._%1.twVisible=%2;").arg(name, boolText(element->visible()));
    lines << QStringLiteral("this._%1.className='twskin twskin_%2';").arg(name, keyword);
    lines << QStringLiteral("this._%1.twType='%2';").arg(name, keyword);
    if (anchor > 0 || sizeToText) {
        lines << QStringLiteral("this._%1.twUpdatePosition=function() {").arg(name);
        lines << QStringLiteral("\tthis.style[domTransition]='none';");
        // The text div is positioned absolutely and so does not stretch the div around it. The
        // outer size is therefore copied from it, and this has to come before the lines below that
        // read offsetWidth.
        if (text) {
            lines << QStringLiteral("\tthis.style.width=this.twTextDiv.offsetWidth + 'px';")
                  << QStringLiteral("\tthis.style.height=this.twTextDiv.offsetHeight + 'px';");
        }
        if (anchor > 0)
            lines << QStringLiteral("\tif (this.parentNode) {");
        // The anchor is a number on a grid of three by three: the remainder is the column, the
        // quotient the row, and 0 needs no code because left and top then fit as they are. Anchor
        // 5 is column 2 and row 1, so left counts from the parent's full width and top from half
        // its height. With a left of -60 and a parent 400 wide, the element lands at 340.
        if (anchor % 3 > 0) {
            lines << QStringLiteral("\t\tw=this.parentNode.offsetWidth;")
                  << QStringLiteral("\t\tthis.style.left=(%1 + %2) + 'px';")
                         .arg(left - pb)
                         .arg(anchor % 3 == 1 ? QStringLiteral("w/2") : QStringLiteral("w"));
        }
        if (anchor / 3 > 0) {
            lines << QStringLiteral("\t\th=this.parentNode.offsetHeight;")
                  << QStringLiteral("\t\tthis.style.top=(%1 + %2) + 'px';")
                         .arg(top - pb)
                         .arg(anchor / 3 == 1 ? QStringLiteral("h/2") : QStringLiteral("h"));
        }
        if (anchor > 0)
            lines << QStringLiteral("\t}");
        // Places the fitted box within the width the skin gave it, by the column of its centre:
        // column 0 leaves it at the left, 1 adds half of the spare width and 2 all of it. With 100
        // pixels available and a text 60 wide, column 1 moves it by 20.
        if (sizeToText) {
            const int column = text->center() % 3;
            lines << QStringLiteral("\tthis.style.left=(%1 + (%2-this.offsetWidth)%3) + 'px';")
                         .arg(left)
                         .arg(right - left + 1 + 2 * text->borderWidth())
                         .arg(column == 1 ? QStringLiteral("/2") : column == 2 ? QString() : QStringLiteral("*0"));
        }
        lines << QStringLiteral("}");
    }
    // The plain assignment starts the style anew; the lines after it append. Without it the style
    // of the element before would run on into this one.
    lines << QStringLiteral("hs ='position:absolute;';");
    lines << QStringLiteral("hs+='left: %1px;';").arg(left);
    lines << QStringLiteral("hs+='top:  %1px;';").arg(top);
    // QRect counts its right edge inside the rectangle, hence the + 1: left 0 and right 99 are 100
    // pixels. With an inset of 5 this leaves a width of 90.
    lines << (autoWidth ? QStringLiteral("hs+='width: auto;';")
                        : QStringLiteral("hs+='width: %1px;';").arg(right - left + 1 - 2 * inset));
    lines << (autoHeight ? QStringLiteral("hs+='height: auto;';")
                         : QStringLiteral("hs+='height: %1px;';").arg(bottom - top + 1 - 2 * inset));
    lines << QStringLiteral("hs+=cssPrefix + 'transform-origin: %1% %2%;';")
                 .arg(originPercent(element->center() % 3), originPercent(element->center() / 3));
    if (element->angle() != 0.0f || element->scaleX() != 1.0f || element->scaleY() != 1.0f)
        lines << QStringLiteral("hs+=cssPrefix + 'transform: ' + parameterToTransform(this._%1.twParameter) + ';';").arg(name);
    if (element->alpha() != 1.0f)
        lines << QStringLiteral("hs+='opacity: %1;';").arg(scriptNumber(element->alpha()));
    // An opacity of 0 hides the element as well, because a transparent but visible element would
    // still catch the mouse. inherit keeps a child hidden along with its parent.
    lines << QStringLiteral("hs+='visibility: %1;';")
                 .arg(element->visible() && element->alpha() > 0 ? QStringLiteral("inherit") : QStringLiteral("hidden"));
    if (element->handCursor())
        lines << QStringLiteral("hs+='cursor: pointer;';");
}

// Sets the opacity and the visibility that goes with it. Above 0 the element shows only if
// twVisible allows it, so raising the opacity to 0.5 does not bring back an element that an action
// has hidden; at 0 or below it is hidden, and twVisible stays as it is for the next change.
QStringList SkinHtml5Generator::opacityCode(const QString& target, double alpha)
{
    QStringList lines;
    lines << QStringLiteral("%1.style.opacity='%2';").arg(target, scriptNumber(alpha));
    if (alpha > 0)
        lines << QStringLiteral("%1.style.visibility=%1.twVisible?'inherit':'hidden';").arg(target);
    else
        lines << QStringLiteral("%1.style.visibility='hidden';").arg(target);
    return lines;
}

// ------------------------------------------------------------------------------------------------
// Builders

void SkinHtml5Generator::buildElement(SkinElement* element)
{
    // The order of the tests matters: a text element is also a rectangle and would be built
    // without its text if the rectangle came first. A kind that none of the tests matches becomes
    // a plain div.
    if (dynamic_cast<SkinElementImage*>(element))
        buildImage(element);
    else if (dynamic_cast<SkinElementSvg*>(element))
        buildSvg(element);
    else if (dynamic_cast<SkinElementText*>(element))
        buildText(element);
    else if (dynamic_cast<SkinElementRectangle*>(element))
        buildRectangle(element);
    else if (dynamic_cast<SkinElementHotspot*>(element))
        buildPlainElement(element);
    else if (dynamic_cast<SkinElementContainer*>(element))
        buildContainer(element);
    else if (dynamic_cast<SkinElementExternal*>(element))
        buildExternal(element);
    else if (dynamic_cast<SkinElementMarker*>(element))
        buildMarker(element);
    else
        buildPlainElement(element);
}

void SkinHtml5Generator::buildPlainElement(SkinElement* element)
{
    const QString name = element->codeName();
    QStringList lines;
    lines << fill(QStringLiteral("this._%1=document.createElement('div');"), {name});
    appendElementBase(element, lines);
    lines << fill(QStringLiteral("this._%1.setAttribute('style',hs);"), {name});
    code += lines;
}

void SkinHtml5Generator::buildContainer(SkinElement* element)
{
    const QString name = element->codeName();
    QStringList lines;
    lines << fill(QStringLiteral("this._%1=document.createElement('div');"), {name});
    appendElementBase(element, lines);
    // Has to come between the base and the setAttribute line, because hs is read there and later
    // additions would be lost.
    if (static_cast<SkinElementContainer*>(element)->mask())
        lines << QStringLiteral("hs+='overflow: hidden;';");
    lines << fill(QStringLiteral("this._%1.setAttribute('style',hs);"), {name});
    code += lines;
}

void SkinHtml5Generator::buildRectangle(SkinElement* element)
{
    auto* rectangle = static_cast<SkinElementRectangle*>(element);
    const QString name = element->codeName();
    QStringList lines;
    lines << fill(QStringLiteral("this._%1=document.createElement('div');"), {name});
    appendElementBase(element, lines, borderedCodeRect(rectangle));
    appendRectangleStyle(lines, rectangle);
    lines << fill(QStringLiteral("this._%1.setAttribute('style',hs);"), {name});
    code += lines;
}

// Format 1 gives JPEG data at the given quality; any other number gives PNG, where the quality is
// not used. The result is data even for a missing picture, so the path in the script has a file
// behind it.
QByteArray SkinHtml5Generator::encodedPicture(SkinElement* element, const QImage& picture, int imageFormat,
                                              int quality)
{
    QImage source = picture;
    if (source.isNull()) {
        // Drawn empty: a transparent picture keeps the image reference valid.
        report(tr("The picture of the element \"%1\" is missing or does not decode; it is drawn empty.").arg(element->id()));
        source = QImage(1, 1, QImage::Format_ARGB32);
        source.fill(Qt::transparent);
    }
    return imageFormat == 1 ? imageToJpegData(source, quality) : imageToPngData(source);
}

void SkinHtml5Generator::buildImage(SkinElement* element)
{
    auto* image = static_cast<SkinElementImage*>(element);
    const QString name = element->codeName();
    const QString keyword = typeKeyword(element);
    QStringList lines;
    lines << fill(QStringLiteral("this._%1=document.createElement('div');"), {name});
    appendElementBase(element, lines);
    lines << fill(QStringLiteral("this._%1.setAttribute('style',hs);"), {name});
    const QString path = imagePath(element, QString(), imageExtension(image->imageFormat()));
    // Not preloaded, since the img element written below loads the picture by itself. File and
    // script line must use the same path; basePath is put in front when the script runs.
    addImageFile(path, encodedPicture(element, image->image(), image->imageFormat(), image->quality()), false);
    lines << fill(QStringLiteral("this._%1__img=document.createElement('img');"), {name});
    lines << fill(QStringLiteral("this._%1__img.className='twskin twskin_%2';"), {name, keyword});
    lines << fill(QStringLiteral("this._%1__img.setAttribute('src',basePath + '%2');"), {name, escapeSingleQuoted(path)});
    lines << fill(QStringLiteral("this._%1__img.setAttribute('style','position: absolute;top: 0px;left: 0px;-webkit-user-drag:none;');"), {name});
    lines << fill(QStringLiteral("this._%1__img.className='twskin twskin_%2';"), {name, keyword});
    lines << fill(QStringLiteral("this._%1__img['ondragstart']=function() { return false; };"), {name});
    lines << fill(QStringLiteral("me.player.checkLoaded.push(this._%1__img);"), {name});
    lines << fill(QStringLiteral("this._%1.appendChild(this._%1__img);"), {name});
    code += lines;
}

void SkinHtml5Generator::buildExternal(SkinElement* element)
{
    const QString url = static_cast<SkinElementExternal*>(element)->url();
    const QString name = element->codeName();
    QStringList lines;
    lines << fill(QStringLiteral("this._%1=document.createElement('div');"), {name});
    appendElementBase(element, lines);
    lines << fill(QStringLiteral("this._%1.setAttribute('style',hs);"), {name});
    lines << fill(QStringLiteral("this._%1__img=document.createElement('img');"), {name});
    lines << fill(QStringLiteral("this._%1__img.className='twskin twskin_%2';"), {name, typeKeyword(element)});
    // A colon marks an address with a scheme and a leading slash one from the root of the server,
    // and both are used unchanged. Anything else, such as pics/a.png, is looked up below basePath.
    if (url.contains(QLatin1Char(':')) || url.startsWith(QLatin1Char('/')))
        lines << fill(QStringLiteral("this._%1__img.setAttribute('src','%2');"), {name, escapeSingleQuoted(url)});
    else
        lines << fill(QStringLiteral("this._%1__img.setAttribute('src',basePath + '%2');"), {name, escapeSingleQuoted(url)});
    lines << fill(QStringLiteral("this._%1__img.setAttribute('style','position: absolute;top: 0px;left: 0px;-webkit-user-drag:none;');"), {name});
    lines << fill(QStringLiteral("this._%1__img['ondragstart']=function() { return false; };"), {name});
    lines << fill(QStringLiteral("me.player.checkLoaded.push(this._%1__img);"), {name});
    lines << fill(QStringLiteral("this._%1.appendChild(this._%1__img);"), {name});
    code += lines;
}

void SkinHtml5Generator::buildSvg(SkinElement* element)
{
    auto* svg = static_cast<SkinElementSvg*>(element);
    const QString name = element->codeName();
    QStringList lines;
    lines << fill(QStringLiteral("this._%1=document.createElement('div');"), {name});
    appendElementBase(element, lines);
    lines << fill(QStringLiteral("this._%1.setAttribute('style',hs);"), {name});
    // The extension must match what addSvgImage stores: with svgToPng set there is just the PNG
    // file, otherwise the script refers to the SVG.
    const QString path = imagePath(element, QString(), svgToPng ? QStringLiteral(".png") : QStringLiteral(".svg"));
    addSvgImage(path, svg->svgNormal(), element->width(), element->height(), false);
    lines << fill(QStringLiteral("this._%1__img=document.createElement('img');"), {name});
    lines << fill(QStringLiteral("this._%1__img.className='twskin twskin_%2';"), {name, typeKeyword(element)});
    lines << fill(QStringLiteral("this._%1__img.setAttribute('src',basePath + '%2');"), {name, escapeSingleQuoted(path)});
    lines << fill(QStringLiteral("this._%1__img.setAttribute('style','position: absolute;top: 0px;left: 0px;width: %2px;height: %3px;-webkit-user-drag:none;');"),
                  {name, num(element->width()), num(element->height())});
    lines << fill(QStringLiteral("this._%1__img['ondragstart']=function() { return false; };"), {name});
    lines << fill(QStringLiteral("this._%1.appendChild(this._%1__img);"), {name});
    code += lines;
}

void SkinHtml5Generator::buildMarker(SkinElement* element)
{
    auto* marker = static_cast<SkinElementMarker*>(element);
    const QString name = element->codeName();
    QStringList lines;
    lines << fill(QStringLiteral("this._%1=document.createElement('div');"), {name});
    appendElementBase(element, lines);
    lines << fill(QStringLiteral("this._%1.setAttribute('style',hs);"), {name});
    lines << fill(QStringLiteral("this._%1.twMarkerNodeId='%2';"), {name, escapeSingleQuoted(marker->nodeId())});
    lines << fill(QStringLiteral("nodeMarker.push(this._%1);"), {name});
    code += lines;

    // The clones are made in initCode and not in code, because an element to be cloned may come
    // later in code than the marker and would not exist yet. An empty or unknown clone id leads to
    // null here and to a null property in the script, so both properties are set in any case.
    QStringList init;
    SkinElement* normal = marker->normalCloneId().isEmpty() ? nullptr : marker->resolveTarget(marker->normalCloneId(), false);
    SkinElement* active = marker->activeCloneId().isEmpty() ? nullptr : marker->resolveTarget(marker->activeCloneId(), false);
    if (normal) {
        // The copy carries the style of its source, so visibility and position are set again: the
        // normal state starts shown, the active one hidden, and both sit in the marker's top left
        // corner. cloneNode copies the children but no handlers that were set as properties.
        const QStringList args {name, normal->codeName()};
        init << fill(QStringLiteral("this._%1__normal=this._%2.cloneNode(true);"), args)
             << fill(QStringLiteral("this._%1__normal.style.visibility='inherit';"), args)
             << fill(QStringLiteral("this._%1__normal.style.left=0;"), args)
             << fill(QStringLiteral("this._%1__normal.style.top=0;"), args)
             << fill(QStringLiteral("this._%1.twMarkerNormal=this._%1__normal;"), args);
    } else {
        init << fill(QStringLiteral("this._%1.twMarkerNormal=null;"), {name});
    }
    // Both states are put in front of the marker's children, the active one first and the normal
    // one after it. The final order is normal, active, children, so without a z-index the active
    // state is drawn over the normal one and the children over both.
    if (active) {
        const QStringList args {name, active->codeName()};
        init << fill(QStringLiteral("this._%1__active=this._%2.cloneNode(true);"), args)
             << fill(QStringLiteral("this._%1__active.style.visibility='hidden';"), args)
             << fill(QStringLiteral("this._%1__active.style.left=0;"), args)
             << fill(QStringLiteral("this._%1__active.style.top=0;"), args)
             << fill(QStringLiteral("this._%1.twMarkerActive=this._%1__active;"), args)
             << fill(QStringLiteral("if (this._%1.firstChild) {"), args)
             << fill(QStringLiteral("\tthis._%1.insertBefore(this._%1__active,this._%1.firstChild);"), args)
             << QStringLiteral("} else {") << fill(QStringLiteral("\tthis._%1.appendChild(this._%1__active);"), args)
             << QStringLiteral("}");
    } else {
        init << fill(QStringLiteral("this._%1.twMarkerActive=null;"), {name});
    }
    if (normal) {
        init << fill(QStringLiteral("if (this._%1.firstChild) {"), {name})
             << fill(QStringLiteral("\tthis._%1.insertBefore(this._%1__normal,this._%1.firstChild);"), {name})
             << QStringLiteral("} else {") << fill(QStringLiteral("\tthis._%1.appendChild(this._%1__normal);"), {name})
             << QStringLiteral("}");
    }
    initCode += init;
}

// Builds two nested divs. The outer one takes position, transform and events, the inner one
// background, border, padding and the text. twTextDiv links them, so that twUpdatePosition can fit
// the outer size to the text and twUpdateText can replace the content.
void SkinHtml5Generator::buildText(SkinElement* element)
{
    auto* text = static_cast<SkinElementText*>(element);
    const QString name = element->codeName();
    const QRect rect = borderedCodeRect(text);
    // Keeps the text clear of rounded corners. The division drops the rest: a radius of 20 gives
    // 5, a radius of 3 gives 0.
    const int inset = text->borderRadius() / 4;
    const bool sizeToText = text->autoSize() && !text->wordWrap();
    QStringList lines;
    lines << fill(QStringLiteral("this._%1=document.createElement('div');"), {name});
    lines << fill(QStringLiteral("this._%1__text=document.createElement('div');"), {name});
    lines << fill(QStringLiteral("this._%1.className='twskin twskin_textdiv';"), {name});
    lines << fill(QStringLiteral("this._%1.twTextDiv=this._%1__text;"), {name});
    // The right edge moves in by 2 so that the outer width equals the width written for the inner
    // div below. The padding of inset + 1 on each side brings the inner one back to the full size:
    // from 0 to 99 with an inset of 5, the content is 88 wide, and 2 * 6 more makes 100.
    appendElementBase(element, lines, QRect(QPoint(rect.left(), rect.top()), QPoint(rect.right() - 2, rect.bottom())),
                      sizeToText, text->autoSize(), inset);
    lines << fill(QStringLiteral("this._%1.setAttribute('style',hs);"), {name});
    // Begins the style of the inner div. The line that gives hs to the outer div must already
    // stand before this one.
    lines << QStringLiteral("hs ='position:absolute;';") << QStringLiteral("hs+='left: 0px;';")
          << QStringLiteral("hs+='top:  0px;';");
    lines << (sizeToText ? QStringLiteral("hs+='width: auto;';")
                         : QStringLiteral("hs+='width: %1px;';").arg(rect.right() - rect.left() - 1 - 2 * inset));
    lines << (text->autoSize() ? QStringLiteral("hs+='height: auto;';")
                               : QStringLiteral("hs+='height: %1px;';").arg(rect.bottom() - rect.top() + 1 - 2 * inset));
    appendRectangleStyle(lines, text);
    lines << QStringLiteral("hs+='color: %1;';").arg(text->textColor().name());
    static const char* const aligns[] = {"left", "center", "right", "justify"};
    const int align = text->textAlign();
    lines << QStringLiteral("hs+='text-align: %1;';").arg(align >= 0 && align <= 3 ? QLatin1String(aligns[align]) : QLatin1String(""));
    lines << QStringLiteral("hs+='white-space: %1;';")
                 .arg(!text->wordWrap() ? QStringLiteral("nowrap") : align == 3 ? QStringLiteral("normal") : QStringLiteral("pre-wrap"));
    lines << fill(QStringLiteral("hs+='padding: %1px %2px %1px %2px;';"), {num(inset), num(inset + 1)});
    lines << QStringLiteral("hs+='overflow: hidden;';");
    if (text->scrollBar())
        lines << QStringLiteral("hs+='overflow-y: auto;';");
    lines << fill(QStringLiteral("this._%1__text.setAttribute('style',hs);"), {name});

    // Text to be parsed keeps its line breaks for the parser to deal with. Otherwise, and also
    // when the element has no skin or the skin no parser, each break becomes a br tag.
    QString content = text->text();
    if (text->textExec() && element->skin() && element->skin()->textParser())
        content = element->skin()->textParser()->parse(content);
    else
        content.replace(QLatin1String("\n"), QLatin1String("<br/>"));
    // Escaping comes before the placeholders are expanded. The expansion puts script code between
    // pieces of the literal, and escaping afterwards would damage its quotes.
    QString expression = QLatin1Char('"') + QString::fromLatin1(escapeJavaScript(content)) + QLatin1Char('"');
    // The text is HTML; the project's values in it are escaped.
    if (hotspotMode == 1)
        expression = stripEmptyConcatenation(expandHotspotPlaceholders(expression, SkinTextTarget::Html));
    // A remaining dollar sign may belong to a value that changes while the player runs, so the
    // text becomes a function. It is called once here and again by the timer code, and it compares
    // with the last text to leave the page alone when nothing has changed. Text without the sign
    // is written once.
    if (expression.contains(QLatin1Char('$'))) {
        lines << fill(QStringLiteral("this._%1.twUpdateText=function() {"), {name});
        lines << QStringLiteral("\tvar hs=") + stripEmptyConcatenation(expandPlayerPlaceholders(expression, SkinTextTarget::Html))
                     + QLatin1Char(';');
        lines << QStringLiteral("\tif (hs!=this.twText) {") << QStringLiteral("\t\tthis.twText=hs;")
              << QStringLiteral("\t\tthis.twTextDiv.innerHTML=hs;") << QStringLiteral("\t}");
        // The new text may have another width. twUpdatePosition is sure to exist here, because
        // appendElementBase writes it under the same sizeToText condition.
        if (sizeToText)
            lines << QStringLiteral("this.twUpdatePosition();");
        lines << QStringLiteral("}");
        lines << fill(QStringLiteral("this._%1.twUpdateText();"), {name});
        timerCode += fill(QStringLiteral("this._%1.twUpdateText();"), {name});
    } else {
        lines << fill(QStringLiteral("this._%1__text.innerHTML=%2;"), {name, expression});
    }
    lines << fill(QStringLiteral("this._%1.appendChild(this._%1__text);"), {name});
    code += lines;
}

// ------------------------------------------------------------------------------------------------
// Images and state events

void SkinHtml5Generator::addImageFile(const QString& path, const QByteArray& data, bool preload)
{
    // The path is the key, so a second call with the same path replaces the data. Preloading is
    // meant for pictures that no element shows at the start, such as the hover state.
    imageFiles[path] = data;
    if (preload)
        preloadList.append(path);
}

void SkinHtml5Generator::addSvgImage(const QString& path, const QByteArray& svg, int width, int height, bool preload)
{
    QByteArray data = svg;
    // The first two bytes mark gzip data, which are inflated before use. The size test keeps the
    // access to the second byte within the data.
    if (data.size() >= 2 && uchar(data.at(0)) == 0x1f && uchar(data.at(1)) == 0x8b) {
        data = gunzipData(data);
        if (data.isEmpty())
            report(tr("The compressed SVG data of \"%1\" do not inflate; the picture is drawn empty.").arg(path));
    } else if (!isSvgDocument(data)) {
        report(tr("The SVG data of \"%1\" are no SVG document; the picture is drawn empty.").arg(path));
        data.clear();
    }
    // Both failures above end here with empty data. The limits also hold for the rendering below,
    // since width and height themselves are changed: a width of 0 becomes 1.
    if (data.isEmpty()) {
        // Drawn empty: a valid, empty SVG document and a transparent picture of the element's size.
        width = qBound(1, width, 4096);
        height = qBound(1, height, 4096);
        data = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\"/>").arg(width).arg(height).toUtf8();
    }
    QImage picture = renderSvgToImage(data, width, height);
    if (picture.isNull()) {
        picture = QImage(qBound(1, width, 4096), qBound(1, height, 4096), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
    }
    QString pngPath = path;
    pngPath.replace(QLatin1String(".svg"), QLatin1String(".png"));
    // The PNG is stored in either mode, and the SVG beside it unless svgToPng is set. Preloading
    // goes to the file the script shows: with svgToPng off, a__o.svg is preloaded and a__o.png is
    // not. With it on, the path already ends in .png and the replacement changes nothing.
    addImageFile(pngPath, imageToPngData(picture), svgToPng && preload);
    if (!svgToPng)
        addImageFile(path, data, preload);
}

// Adds what an element does without any action in the skin. generateEvents calls it before writing
// the handlers, so the lines share a handler with the action code. The tests are independent of
// one another, not a chain.
void SkinHtml5Generator::appendElementStateEvents(SkinElement* element, EventCodeSet& events)
{
    if (auto* button = dynamic_cast<SkinElementButton*>(element))
        appendButtonStateImages(button, events);
    if (auto* svg = dynamic_cast<SkinElementSvg*>(element))
        appendSvgStateImages(svg, events);
    if (auto* marker = dynamic_cast<SkinElementMarker*>(element))
        appendMarkerClick(marker, events);
}

namespace {

// The swap lines shared by buttons and SVG elements; normal, over and active are escaped paths,
// over or active empty when the state has no picture.
void appendSwapLines(const QString& name, const QString& normal, const QString& over, const QString& active,
                     SkinHtml5Generator::EventCodeSet& events)
{
    const QString swap = QStringLiteral("me._%1__img.src=basePath + '%2';");
    if (!over.isEmpty()) {
        events.mouseOver << fill(swap, {name, over});
        events.mouseOut << fill(swap, {name, normal});
    }
    // Pressing shows the active picture, and releasing must know which one to go back to. With a
    // hover picture, twIsOver records whether the pointer is still there: released on the element
    // it returns to the hover picture, otherwise to the normal one. Without a hover picture the
    // normal one is right in both cases.
    if (!active.isEmpty()) {
        events.mouseDown << fill(swap, {name, active});
        if (over.isEmpty()) {
            events.mouseUp << fill(swap, {name, normal});
        } else {
            events.mouseOver << fill(QStringLiteral("me._%1.twIsOver=true;"), {name});
            events.mouseOut << fill(QStringLiteral("me._%1.twIsOver=false;"), {name});
            events.mouseUp << fill(QStringLiteral("if (me._%1.twIsOver) {"), {name})
                           << fill(QLatin1Char('\t') + swap, {name, over}) << QStringLiteral("} else {")
                           << fill(QLatin1Char('\t') + swap, {name, normal}) << QStringLiteral("}");
        }
    }
}

} // namespace

// Stores the hover and pressed pictures and writes the code that swaps them in. The normal picture
// is not stored here; its path is formed with the same empty suffix and extension as in
// buildImage, and the two must stay alike, or leaving the button would load a file that does not
// exist.
void SkinHtml5Generator::appendButtonStateImages(SkinElementButton* button, EventCodeSet& events)
{
    const QString extension = imageExtension(button->imageFormat());
    const QString normal = imagePath(button, QString(), extension);
    QString over, active;
    // A missing state picture leaves its path empty, and appendSwapLines then writes no code for
    // that state. A present one is preloaded, so that the first hover does not wait for the
    // download.
    if (!button->overImage().isNull()) {
        over = imagePath(button, QStringLiteral("__o"), extension);
        addImageFile(over, encodedPicture(button, button->overImage(), button->imageFormat(), button->quality()), true);
    }
    if (!button->activeImage().isNull()) {
        active = imagePath(button, QStringLiteral("__a"), extension);
        addImageFile(active, encodedPicture(button, button->activeImage(), button->imageFormat(), button->quality()), true);
    }
    appendSwapLines(button->codeName(), escapeSingleQuoted(normal), escapeSingleQuoted(over), escapeSingleQuoted(active), events);
}

void SkinHtml5Generator::appendSvgStateImages(SkinElementSvg* svg, EventCodeSet& events)
{
    const QString extension = svgToPng ? QStringLiteral(".png") : QStringLiteral(".svg");
    const QString normal = imagePath(svg, QString(), extension);
    QString over, active;
    // Works as for buttons, with addSvgImage choosing which files to store. The extension comes
    // from svgToPng here and in buildSvg, so both name the same normal picture.
    if (!svg->svgOver().isEmpty()) {
        over = imagePath(svg, QStringLiteral("__o"), extension);
        addSvgImage(over, svg->svgOver(), svg->width(), svg->height(), true);
    }
    if (!svg->svgActive().isEmpty()) {
        active = imagePath(svg, QStringLiteral("__a"), extension);
        addSvgImage(active, svg->svgActive(), svg->width(), svg->height(), true);
    }
    appendSwapLines(svg->codeName(), escapeSingleQuoted(normal), escapeSingleQuoted(over), escapeSingleQuoted(active), events);
}

// Gives a marker a click that opens its node. The line goes into the click list like action code,
// so it also makes the marker's proxy calls work.
void SkinHtml5Generator::appendMarkerClick(SkinElementMarker* marker, EventCodeSet& events)
{
    if (marker->nodeId().isEmpty())
        return;
    // A click action of the marker's own replaces the default, which keeps one click from doing
    // both. Its event source alone decides, even if the action yields no code.
    for (const SkinElementAction* action : marker->actions())
        if (action->source() == SkinEventSource::Click)
            return;
    events.click << fill(QStringLiteral("me.player.openNext('%1');"), {escapeSingleQuoted(marker->nodeId())});
}
