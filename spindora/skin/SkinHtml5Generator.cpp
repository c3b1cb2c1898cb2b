#include "spindora/skin/SkinHtml5Generator.h"

#include "spindora/output/SkinTextParser.h"
#include "spindora/output/TwImageEncoding.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/skin/SkinLogging.h"
#include "spindora/skin/SkinScriptCode.h"
#include "spindora/skin/SkinTextHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <queue>

namespace {

QString typeKeyword(const SkinElement* element)
{
    return skinKeyword(skinElementTypeNames, element->type());
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString originPercent(int part)
{
    return part == 1 ? QStringLiteral("50") : part == 2 ? QStringLiteral("100") : QStringLiteral("0");
}

QString imageExtension(int imageFormat)
{
    return imageFormat == 1 ? QStringLiteral(".jpg") : QStringLiteral(".png");
}

// A file name for a comment line: Latin-1, and no line break that would end the comment.
QString commentText(const QString& text)
{
    QString line = QString::fromLatin1(text.toLatin1());
    for (QChar& c : line)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return line;
}

// The template with %1 .. %9 filled in one pass, so a value that holds "%1" stays as it is.
QString fill(const QString& pattern, const QStringList& args)
{
    QString out;
    out.reserve(pattern.size() + 32);
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            const int n = pattern.at(i + 1).digitValue();
            if (n >= 1 && n <= args.size()) {
                out += args.at(n - 1);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString num(int value)
{
    return QString::number(value);
}

// Whether data are an XML document whose root element is "svg".
bool isSvgDocument(const QByteArray& data)
{
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name() == QLatin1String("svg");
    }
    return false;
}

} // namespace

SkinHtml5Generator::SkinHtml5Generator(const QString& folder)
{
    imageFolder = QDir::fromNativeSeparators(folder);
    if (imageFolder.endsWith(QLatin1Char('/')))
        imageFolder.chop(1);
}

void SkinHtml5Generator::report(const QString& problem)
{
    qCWarning(lcSkin).noquote() << problem;
    m_problems.append(problem);
}

QString SkinHtml5Generator::conv(const QString& text) const
{
    return hotspotMode == 1 ? hotspotTextToScriptExpression(text) : textToScriptExpression(text);
}

QString SkinHtml5Generator::imagePath(const SkinElement* element, const QString& suffix,
                                      const QString& extension) const
{
    return imageFolder + QLatin1Char('/') + element->codeName() + suffix + extension;
}

// ------------------------------------------------------------------------------------------------
// Element base and styles

void SkinHtml5Generator::appendRectangleStyle(QStringList& style, const SkinElementRectangle* element)
{
    if (element->backgroundEnabled()) {
        style << QStringLiteral("hs+='background: %1;';").arg(element->backgroundColor().name());
        if (element->backgroundColor().alpha() < 255)
            style << QStringLiteral("hs+='background: %1;';").arg(cssRgba(element->backgroundColor()));
    }
    style << QStringLiteral("hs+='border: %1px solid %2;';").arg(element->borderWidth()).arg(element->borderColor().name());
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
    const int pb = parentRect ? parentRect->borderWidth() : 0;
    const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    const QString keyword = typeKeyword(element);

    lines << QStringLiteral("this._%1.twId=\"%2\";").arg(name, QString::fromLatin1(escapeJavaScript(element->id())));
    lines << QStringLiteral("this._%1.twParameter={ rx:%2,ry:%3,a:%4,sx:%5,sy:%6 };")
                 .arg(name)
                 .arg(0)
                 .arg(0)
                 .arg(scriptNumber(element->angle()), scriptNumber(element->scaleX()), scriptNumber(element->scaleY()));
    lines << QStringLiteral("this._%1.twVisible=%2;").arg(name, boolText(element->visible()));
    lines << QStringLiteral("this._%1.className='twskin twskin_%2';").arg(name, keyword);
    lines << QStringLiteral("this._%1.twType='%2';").arg(name, keyword);
    if (anchor > 0 || sizeToText) {
        lines << QStringLiteral("this._%1.twUpdatePosition=function() {").arg(name);
        lines << QStringLiteral("\tthis.style[domTransition]='none';");
        if (text) {
            lines << QStringLiteral("\tthis.style.width=this.twTextDiv.offsetWidth + 'px';")
                  << QStringLiteral("\tthis.style.height=this.twTextDiv.offsetHeight + 'px';");
        }
        if (anchor > 0)
            lines << QStringLiteral("\tif (this.parentNode) {");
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
        if (sizeToText) {
            const int column = text->center() % 3;
            lines << QStringLiteral("\tthis.style.left=(%1 + (%2-this.offsetWidth)%3) + 'px';")
                         .arg(left)
                         .arg(right - left + 1 + 2 * text->borderWidth())
                         .arg(column == 1 ? QStringLiteral("/2") : column == 2 ? QString() : QStringLiteral("*0"));
        }
        lines << QStringLiteral("}");
    }
    lines << QStringLiteral("hs ='position:absolute;';");
    lines << QStringLiteral("hs+='left: %1px;';").arg(left);
    lines << QStringLiteral("hs+='top:  %1px;';").arg(top);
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
    lines << QStringLiteral("hs+='visibility: %1;';")
                 .arg(element->visible() && element->alpha() > 0 ? QStringLiteral("inherit") : QStringLiteral("hidden"));
    if (element->handCursor())
        lines << QStringLiteral("hs+='cursor: pointer;';");
}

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

    QStringList init;
    SkinElement* normal = marker->normalCloneId().isEmpty() ? nullptr : marker->resolveTarget(marker->normalCloneId(), false);
    SkinElement* active = marker->activeCloneId().isEmpty() ? nullptr : marker->resolveTarget(marker->activeCloneId(), false);
    if (normal) {
        const QStringList args {name, normal->codeName()};
        init << fill(QStringLiteral("this._%1__normal=this._%2.cloneNode(true);"), args)
             << fill(QStringLiteral("this._%1__normal.style.visibility='inherit';"), args)
             << fill(QStringLiteral("this._%1__normal.style.left=0;"), args)
             << fill(QStringLiteral("this._%1__normal.style.top=0;"), args)
             << fill(QStringLiteral("this._%1.twMarkerNormal=this._%1__normal;"), args);
    } else {
        init << fill(QStringLiteral("this._%1.twMarkerNormal=null;"), {name});
    }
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

void SkinHtml5Generator::buildText(SkinElement* element)
{
    auto* text = static_cast<SkinElementText*>(element);
    const QString name = element->codeName();
    const QRect rect = borderedCodeRect(text);
    const int inset = text->borderRadius() / 4;
    const bool sizeToText = text->autoSize() && !text->wordWrap();
    QStringList lines;
    lines << fill(QStringLiteral("this._%1=document.createElement('div');"), {name});
    lines << fill(QStringLiteral("this._%1__text=document.createElement('div');"), {name});
    lines << fill(QStringLiteral("this._%1.className='twskin twskin_textdiv';"), {name});
    lines << fill(QStringLiteral("this._%1.twTextDiv=this._%1__text;"), {name});
    appendElementBase(element, lines, QRect(QPoint(rect.left(), rect.top()), QPoint(rect.right() - 2, rect.bottom())),
                      sizeToText, text->autoSize(), inset);
    lines << fill(QStringLiteral("this._%1.setAttribute('style',hs);"), {name});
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

    QString content = text->text();
    if (text->textExec() && element->skin() && element->skin()->textParser())
        content = element->skin()->textParser()->parse(content);
    else
        content.replace(QLatin1String("\n"), QLatin1String("<br/>"));
    QString expression = QLatin1Char('"') + QString::fromLatin1(escapeJavaScript(content)) + QLatin1Char('"');
    if (hotspotMode == 1)
        expression = stripEmptyConcatenation(expandHotspotPlaceholders(expression));
    if (expression.contains(QLatin1Char('$'))) {
        lines << fill(QStringLiteral("this._%1.twUpdateText=function() {"), {name});
        lines << QStringLiteral("\tvar hs=") + stripEmptyConcatenation(expandPlayerPlaceholders(expression)) + QLatin1Char(';');
        lines << QStringLiteral("\tif (hs!=this.twText) {") << QStringLiteral("\t\tthis.twText=hs;")
              << QStringLiteral("\t\tthis.twTextDiv.innerHTML=hs;") << QStringLiteral("\t}");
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
    imageFiles[path] = data;
    if (preload)
        preloadList.append(path);
}

void SkinHtml5Generator::addSvgImage(const QString& path, const QByteArray& svg, int width, int height, bool preload)
{
    QByteArray data = svg;
    if (data.size() >= 2 && uchar(data.at(0)) == 0x1f && uchar(data.at(1)) == 0x8b) {
        data = gunzipData(data);
        if (data.isEmpty())
            report(tr("The compressed SVG data of \"%1\" do not inflate; the picture is drawn empty.").arg(path));
    } else if (!isSvgDocument(data)) {
        report(tr("The SVG data of \"%1\" are no SVG document; the picture is drawn empty.").arg(path));
        data.clear();
    }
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
    addImageFile(pngPath, imageToPngData(picture), svgToPng && preload);
    if (!svgToPng)
        addImageFile(path, data, preload);
}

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

void SkinHtml5Generator::appendButtonStateImages(SkinElementButton* button, EventCodeSet& events)
{
    const QString extension = imageExtension(button->imageFormat());
    const QString normal = imagePath(button, QString(), extension);
    QString over, active;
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

void SkinHtml5Generator::appendMarkerClick(SkinElementMarker* marker, EventCodeSet& events)
{
    if (marker->nodeId().isEmpty())
        return;
    for (const SkinElementAction* action : marker->actions())
        if (action->source() == SkinEventSource::Click)
            return;
    events.click << fill(QStringLiteral("me.player.openNext('%1');"), {escapeSingleQuoted(marker->nodeId())});
}

// ------------------------------------------------------------------------------------------------
// Modifiers

void SkinHtml5Generator::appendModifierCode(SkinElement* element)
{
    static const QMap<int, QString> sources {
        {1, QStringLiteral("%1 * me.player.getPanN() + %2")},
        {2, QStringLiteral("%1 * me.player.getPanNorth() + %2")},
        {3, QStringLiteral("Math.cos(%1*me.player.getPan()*Math.PI/180.0 + %2)")},
        {4, QStringLiteral("%1 * me.player.getTilt() + %2")},
        {5, QStringLiteral("Math.cos(%1*me.player.getTilt()*Math.PI/180.0 + %2)")},
        {6, QStringLiteral("%1 * me.player.getFov() + %2")},
        {7, QStringLiteral("Math.tan(me.player.getFov()/2.0*Math.PI/180.0)*%1 + %2")},
        {8, QStringLiteral("1.0/Math.tan(me.player.getFov()/2.0*Math.PI/180.0)*%1 + %2")},
        {9, QStringLiteral("%1 * me.player.mouse.x + %2")},
        {10, QStringLiteral("%1 * me.player.mouse.y + %2")},
        {11, QStringLiteral("%1 * me.player.getPercentLoaded() + %2")},
    };
    static const QMap<int, QString> pieces {
        {1, QStringLiteral("rotate(' + (-1.0*%1) + 'deg)")},
        {2, QStringLiteral("scale(' + %1 + ')")},
        {3, QStringLiteral("scale(' + %1 + ',1.0)")},
        {4, QStringLiteral("scale(1.0,' + %1 + ')")},
        {5, QStringLiteral("translate(' + %1 + 'px,0px)")},
        {6, QStringLiteral("translate(0px,' + %1 + 'px)")},
    };
    QStringList modifierLines;
    for (const SkinElementModifier* modifier : element->modifiers()) {
        if (!sources.contains(modifier->source()) || !pieces.contains(modifier->type()))
            continue;
        const QString expression =
            fill(sources.value(modifier->source()), {scriptNumber(modifier->factor()), scriptNumber(modifier->offset())});
        const QString piece = fill(pieces.value(modifier->type()), {QLatin1Char('(') + expression + QLatin1Char(')')});
        modifierLines << QStringLiteral("hs+='") + piece + QStringLiteral(" ';");
    }
    if (modifierLines.isEmpty())
        return;
    const QString name = element->codeName();
    QStringList block;
    block << QStringLiteral("var hs='';") << fill(QStringLiteral("if (me._%1.twParameter) {"), {name})
          << fill(QStringLiteral("\ths+=parameterToTransform(me._%1.twParameter) + ' ';"), {name}) << QStringLiteral("}");
    block += modifierLines;
    block << fill(QStringLiteral("me._%1.style[domTransform]=hs;"), {name});
    timerCode += block;
}

// ------------------------------------------------------------------------------------------------
// Events

void SkinHtml5Generator::generateEvents(SkinElement* element, SkinElement* top)
{
    EventCodeSet e;
    const QString name = element->codeName();
    const bool templateRoot = hotspotMode == 1 && element == top;
    if (templateRoot) {
        e.mouseOver << QStringLiteral("me.player.hotspot=me.hotspot;");
        e.mouseOut << QStringLiteral("me.player.hotspot=me.player.emptyHotspot;");
    }
    QStringList* bySource[] = {nullptr,      &e.init,     &e.viewerInit,     &e.click,          &e.doubleClick,
                               &e.pressed,   &e.mouseDown, &e.mouseUp,       &e.mouseOver,      &e.mouseOut,
                               &e.over,      &e.loaded,   &e.reLoaded,       &e.loadedLevels,   &e.reLoadedLevels,
                               &e.enterFullscreen, &e.exitFullscreen, &e.activate, &e.deactivate};
    for (SkinElementAction* action : element->actions()) {
        const int source = action->source();
        if (source < 1 || source > 18)
            continue;
        QStringList lines = playerActionCode(action);
        if (lines.isEmpty())
            lines = elementActionCode(action, element, top);
        *bySource[source] += lines;
    }
    appendElementStateEvents(element, e);
    QStringList timer;
    if (!e.pressed.isEmpty()) {
        const QString flag = QStringLiteral("me.elementMouseDown['") + name + QStringLiteral("']");
        e.mouseDown << flag + QStringLiteral("=true;");
        e.mouseUp << flag + QStringLiteral("=false;");
        e.mouseOut << flag + QStringLiteral("=false;");
        e.touchEnd << flag + QStringLiteral("=false;");
        timer << QStringLiteral("if (") + flag + QStringLiteral(") {");
        timer += indentLines(e.pressed);
        timer << QStringLiteral("}");
    }
    if (!e.over.isEmpty()) {
        const QString flag = QStringLiteral("me.elementMouseOver['") + name + QStringLiteral("']");
        e.mouseOver << flag + QStringLiteral("=true;");
        e.mouseOut << flag + QStringLiteral("=false;");
        e.touchEnd << flag + QStringLiteral("=false;");
        timer << QStringLiteral("if (") + flag + QStringLiteral(") {");
        timer += indentLines(e.over);
        timer << QStringLiteral("}");
    }
    if (templateRoot) {
        e.click << QStringLiteral("me.skin.hotspotProxyClick(me.hotspot.id);");
        e.mouseOver << QStringLiteral("me.skin.hotspotProxyOver(me.hotspot.id);");
        e.mouseOut << QStringLiteral("me.skin.hotspotProxyOut(me.hotspot.id);");
    }
    const QString ref = QStringLiteral("this._") + name;
    const std::pair<const QStringList*, const char*> handlers[] = {
        {&e.click, ".onclick=function () {"},          {&e.doubleClick, ".ondblclick=function () {"},
        {&e.mouseOver, ".onmouseover=function () {"},  {&e.mouseOut, ".onmouseout=function () {"},
        {&e.mouseDown, ".onmousedown=function () {"},  {&e.mouseUp, ".onmouseup=function () {"},
        {&e.touchEnd, ".ontouchend=function () {"},    {&e.activate, ".twActivate=function () {"},
        {&e.deactivate, ".twDeactivate=function () {"},
    };
    QStringList handlerLines;
    for (const auto& handler : handlers) {
        if (handler.first->isEmpty())
            continue;
        handlerLines << ref + QLatin1String(handler.second);
        handlerLines += indentLines(*handler.first);
        handlerLines << QStringLiteral("}");
    }
    const QString proxy = element->hotspotProxy();
    if (!proxy.isEmpty()) {
        if (!e.click.isEmpty())
            hotspotProxyClickCode += idFilterCode(proxy, fill(QStringLiteral("me._%1.onclick();"), {name}));
        if (!e.mouseOver.isEmpty())
            hotspotProxyOverCode += idFilterCode(proxy, fill(QStringLiteral("me._%1.onmouseover();"), {name}));
        if (!e.mouseOut.isEmpty())
            hotspotProxyOutCode += idFilterCode(proxy, fill(QStringLiteral("me._%1.onmouseout();"), {name}));
    }
    initCode += e.init;
    viewerInitCode += e.viewerInit;
    loadedCode += e.loaded;
    reLoadedCode += e.reLoaded;
    loadedLevelsCode += e.loadedLevels;
    reLoadedLevelsCode += e.reLoadedLevels;
    enterFullscreenCode += e.enterFullscreen;
    exitFullscreenCode += e.exitFullscreen;
    code += handlerLines;
    timerCode += timer;
}

// ------------------------------------------------------------------------------------------------
// Actions

QStringList SkinHtml5Generator::playerActionCode(SkinElementAction* action)
{
    const QString v1 = conv(action->value());
    const QString v2 = conv(action->value2());
    const QString tg = conv(action->target());
    const double v = scriptDoubleValue(v1);
    const double speed = v > 0 ? v : 1.0;
    QStringList parts = action->value().split(QLatin1Char('/'));
    for (QString& part : parts)
        part = conv(part).replace(QLatin1Char(','), QLatin1Char('.'));
    const QString joined = parts.join(QLatin1Char(','));
    QString line;
    switch (action->actionType()) {
    case 1: line = fill(QStringLiteral("me.player.changePanLog(%1,true);"), {scriptNumber(speed)}); break;
    case 2: line = fill(QStringLiteral("me.player.changePanLog(%1,true);"), {scriptNumber(-speed)}); break;
    case 3: line = fill(QStringLiteral("me.player.changeTiltLog(%1,true);"), {scriptNumber(speed)}); break;
    case 4: line = fill(QStringLiteral("me.player.changeTiltLog(%1,true);"), {scriptNumber(-speed)}); break;
    case 5: line = fill(QStringLiteral("me.player.changeFovLog(%1,true);"), {scriptNumber(-speed)}); break;
    case 6: line = fill(QStringLiteral("me.player.changeFovLog(%1,true);"), {scriptNumber(speed)}); break;
    case 7:
        if (v1.toLower().startsWith(QLatin1String("\"javascript:"))) {
            QString script = v1.mid(12).trimmed();
            script.chop(1);
            if (!script.endsWith(QLatin1Char(';')))
                script += QLatin1Char(';');
            script.remove(QStringLiteral("'\"+"));
            script.remove(QStringLiteral("+\"'"));
            line = script;
        } else {
            line = QStringLiteral("me.player.openUrl(") + v1 + QLatin1Char(',') + v2 + QStringLiteral(");");
        }
        break;
    case 8: line = QStringLiteral("me.player.openNext(") + v1 + QLatin1Char(',') + v2 + QStringLiteral(");"); break;
    case 9: line = QStringLiteral("me.player.setDefaultView();"); break;
    case 10: line = fill(QStringLiteral("me.player.moveToDefaultView(%1);"), {scriptNumber(v)}); break;
    case 11: line = fill(QStringLiteral("me.player.moveTo(%1,%2);"), {joined, v2}); break;
    case 12: line = QStringLiteral("me.player.toggleFullscreen();"); break;
    case 13: line = QStringLiteral("me.player.enterFullscreen();"); break;
    case 14: line = QStringLiteral("me.player.exitFullscreen();"); break;
    case 23: line = fill(QStringLiteral("me.player.startAutorotate(%1);"), {joined}); break;
    case 24: line = QStringLiteral("me.player.stopAutorotate();"); break;
    case 25: line = QStringLiteral("me.player.toggleAutorotate();"); break;
    case 44: line = fill(QStringLiteral("me.player.playSound(%1,%2);"), {tg, v1}); break;
    case 45: line = fill(QStringLiteral("me.player.stopSound(%1);"), {tg}); break;
    case 46: line = fill(QStringLiteral("me.player.pauseSound(%1);"), {tg}); break;
    case 47: line = fill(QStringLiteral("me.player.playPauseSound(%1,%2);"), {tg, v1}); break;
    case 48: line = fill(QStringLiteral("me.player.activateSound(%1,%2);"), {tg, v1}); break;
    case 49: line = fill(QStringLiteral("me.player.setVolume(%1,%2);"), {tg, scriptNumber(v)}); break;
    case 50: line = fill(QStringLiteral("me.player.changeVolume(%1,%2);"), {tg, scriptNumber(v)}); break;
    case 51: line = fill(QStringLiteral("me.player.changeViewState(%1,%2);"), {v1, scriptNumber(scriptDoubleValue(v2))}); break;
    case 52: line = fill(QStringLiteral("me.player.changeViewMode(%1);"), {num(scriptIntValue(v1))}); break;
    case 53:
        if (parts.size() > 1)
            line = fill(QStringLiteral("me.player.changePolygonMode(%1,%2);"),
                        {num(scriptIntValue(parts.at(0))), num(scriptIntValue(parts.at(1)))});
        else
            line = fill(QStringLiteral("me.player.changePolygonMode(%1);"), {num(scriptIntValue(v1))});
        break;
    default: return {};
    }
    return {line};
}

QStringList SkinHtml5Generator::elementActionCode(SkinElementAction* action, SkinElement* element, SkinElement* top)
{
    const int type = action->actionType();
    const bool hasElementCode = (type >= 15 && type <= 22) || (type >= 26 && type <= 33) || (type >= 41 && type <= 43);
    if (!hasElementCode)
        return {};
    const QString target = action->target();
    if (target.isEmpty())
        return {};
    SkinElement* found = nullptr;
    QString ref;
    bool list = false;
    bool regex = false;
    QString name;
    if (target.startsWith(QLatin1Char('%')) || target.startsWith(QLatin1Char('#'))) {
        list = true;
        regex = target.startsWith(QLatin1Char('#'));
        name = target.mid(1);
        if (regex && !QRegularExpression(name).isValid()) {
            report(tr("The target \"%1\" of an action of the element \"%2\" is no valid regular expression; the action is left out.")
                       .arg(target, element->id()));
            return {};
        }
        found = element->resolveTarget(name, regex);
        ref = QStringLiteral("e");
    } else {
        found = element->resolveTarget(target, false);
        if (found) {
            const bool outside = hotspotMode == 1 && found != top && !top->isAncestorOf(found);
            ref = (outside ? QStringLiteral("me.skin._") : QStringLiteral("me._")) + found->codeName();
        }
    }
    if (!found) {
        report(tr("The target \"%1\" of an action of the element \"%2\" matches no element; the action is left out.")
                   .arg(target, element->id()));
        return {};
    }

    const QString v1 = conv(action->value());
    QStringList parts = action->value().split(QLatin1Char('/'));
    for (QString& part : parts)
        part = conv(part).replace(QLatin1Char(','), QLatin1Char('.'));
    int x = 0, y = 0;
    double sx = 0, sy = 0;
    if (type >= 15 && type <= 19) {
        if (parts.size() >= 2) {
            x = scriptIntValue(parts.at(0));
            y = scriptIntValue(parts.at(1));
        } else if (SkinElement* p = element->resolveTarget(action->value(), false)) {
            x = p->x();
            y = p->y();
        }
    }
    if (type >= 26 && type <= 28) {
        if (SkinElement* p = element->resolveTarget(action->value(), false)) {
            sx = p->scaleX();
            sy = p->scaleY();
        } else if (!parts.isEmpty()) {
            sx = scriptDoubleValue(parts.at(0));
            sy = parts.size() >= 2 ? scriptDoubleValue(parts.at(1)) : sx;
        } else {
            sx = sy = 1;
        }
    }
    const double alpha = scriptDoubleValue(action->value());
    const QString none = fill(QStringLiteral("%1.style[domTransition]='none';"), {ref});
    const QString x_line = fill(QStringLiteral("%1.style[domTransform]=parameterToTransform(%1.twParameter);"), {ref});
    const QString position = QStringLiteral("%1.twParameter.rx=%2;%1.twParameter.ry=%3;");
    const QString scale = QStringLiteral("%1.twParameter.sx=%2;%1.twParameter.sy=%3;");
    QStringList f, m;
    auto relative = [&] {
        m << fill(QStringLiteral("%1.twParameter.rx+=%2;%1.twParameter.ry+=%3;"), {ref, num(x), num(y)});
        if (parts.size() >= 4) {
            const QString lx = parts.at(2).mid(1, parts.at(2).size() - 2);
            if (!lx.isEmpty()) {
                const QString k = num(lx.toInt());
                if (x > 0)
                    m << fill(QStringLiteral("if (%1.twParameter.rx>%2) %1.twParameter.rx=%2;"), {ref, k});
                else if (x < 0)
                    m << fill(QStringLiteral("if (%1.twParameter.rx<%2) %1.twParameter.rx=%2;"), {ref, k});
            }
            const QString ly = parts.at(3).mid(1, parts.at(3).size() - 2);
            if (!ly.isEmpty()) {
                const QString k = num(ly.toInt());
                if (y > 0)
                    m << fill(QStringLiteral("if (%1.twParameter.ry>%2) %1.twParameter.ry=%2;"), {ref, k});
                else if (y < 0)
                    m << fill(QStringLiteral("if (%1.twParameter.ry<%2) %1.twParameter.ry=%2;"), {ref, k});
            }
        }
        m << x_line;
    };
    switch (type) {
    case 15: m << none << fill(position, {ref, num(x), num(y)}) << x_line; break;
    case 16: m << transitionCode(ref, QStringLiteral("1000ms")) << fill(position, {ref, num(x), num(y)}) << x_line; break;
    case 17:
        f << fill(QStringLiteral("flag=%1.twPositonActive;"), {ref});
        m << transitionCode(ref, QStringLiteral("1000ms")) << QStringLiteral("if (flag) {")
          << QLatin1Char('\t') + fill(position, {ref, num(0), num(0)}) << QLatin1Char('\t') + x_line
          << QStringLiteral("} else {") << QLatin1Char('\t') + fill(position, {ref, num(x), num(y)})
          << QLatin1Char('\t') + x_line << QStringLiteral("}") << fill(QStringLiteral("%1.twPositonActive=!flag;"), {ref});
        break;
    case 18: m << none; relative(); break;
    case 19: m << transitionCode(ref, QStringLiteral("1000ms")); relative(); break;
    case 20: m << none << fill(QStringLiteral("%1.twParameter.a=%2;"), {ref, v1}) << x_line; break;
    case 21:
        m << transitionCode(ref, QStringLiteral("1000ms")) << fill(QStringLiteral("%1.twParameter.a=%2;"), {ref, v1}) << x_line;
        break;
    case 22:
        f << fill(QStringLiteral("flag=%1.twAngleActive;"), {ref});
        m << transitionCode(ref, QStringLiteral("1000ms")) << QStringLiteral("if (flag) {")
          << fill(QStringLiteral("\t%1.twParameter.a=%2;"), {ref, scriptNumber(found->angle())}) << QLatin1Char('\t') + x_line
          << QStringLiteral("} else {") << fill(QStringLiteral("\t%1.twParameter.a=%2;"), {ref, v1})
          << QLatin1Char('\t') + x_line << QStringLiteral("}") << fill(QStringLiteral("%1.twAngleActive=!flag;"), {ref});
        break;
    case 26: m << none << fill(scale, {ref, scriptNumber(sx), scriptNumber(sy)}) << x_line; break;
    case 27:
        m << transitionCode(ref, QStringLiteral("500ms")) << fill(scale, {ref, scriptNumber(sx), scriptNumber(sy)}) << x_line;
        break;
    case 28:
        f << fill(QStringLiteral("flag=%1.twScaleActive;"), {ref});
        m << transitionCode(ref, QStringLiteral("500ms")) << QStringLiteral("if (flag) {")
          << QLatin1Char('\t') + fill(scale, {ref, scriptNumber(found->scaleX()), scriptNumber(found->scaleY())})
          << QLatin1Char('\t') + x_line << QStringLiteral("} else {")
          << QLatin1Char('\t') + fill(scale, {ref, scriptNumber(sx), scriptNumber(sy)}) << QLatin1Char('\t') + x_line
          << QStringLiteral("}") << fill(QStringLiteral("%1.twScaleActive=!flag;"), {ref});
        break;
    case 29: m << none << opacityCode(ref, alpha); break;
    case 30: m << transitionCode(ref, QStringLiteral("500ms")) << opacityCode(ref, alpha); break;
    case 31:
        f << fill(QStringLiteral("flag=%1.twOpacitiyActive;"), {ref});
        m << transitionCode(ref, QStringLiteral("500ms")) << QStringLiteral("if (flag) {")
          << indentLines(opacityCode(ref, found->alpha())) << QStringLiteral("} else {")
          << indentLines(opacityCode(ref, alpha)) << QStringLiteral("}")
          << fill(QStringLiteral("%1.twOpacitiyActive=!flag;"), {ref});
        break;
    case 32:
        m << none << fill(QStringLiteral("%1.style.visibility='hidden';"), {ref})
          << fill(QStringLiteral("%1.twVisible=false;"), {ref});
        break;
    case 33:
        m << none << fill(QStringLiteral("%1.style.visibility='inherit';"), {ref})
          << fill(QStringLiteral("%1.twVisible=true;"), {ref});
        break;
    case 41:
        f << fill(QStringLiteral("flag=(%1.style.visibility=='hidden');"), {ref});
        m << none << fill(QStringLiteral("%1.style.visibility=flag?'inherit':'hidden';"), {ref})
          << fill(QStringLiteral("%1.twVisible=flag;"), {ref});
        break;
    case 42:
        // An element without click code has no onclick: calling it would throw and end the
        // handler that triggers it.
        m << fill(QStringLiteral("if (%1.onclick) %1.onclick();"), {ref});
        break;
    case 43: {
        const bool external = dynamic_cast<SkinElementExternal*>(found) != nullptr;
        m << fill(QStringLiteral("%1.twText=%2;"), {ref, v1});
        m << (external ? fill(QStringLiteral("%1__img.src=%1.twText;"), {ref}) : fill(QStringLiteral("%1.innerHTML=%1.twText;"), {ref}));
        m << fill(QStringLiteral("if (%1.twUpdateText) {"), {ref}) << fill(QStringLiteral("\t%1.twUpdateText=function() {"), {ref})
          << fill(QStringLiteral("\t\tvar hs=%1;"), {v1}) << fill(QStringLiteral("\t\tif (hs!=%1.twText) {"), {ref})
          << fill(QStringLiteral("\t\t\t%1.twText=hs;"), {ref})
          << (external ? fill(QStringLiteral("\t\t\t%1__img.src=hs;"), {ref}) : fill(QStringLiteral("\t\t\t%1.innerHTML=hs;"), {ref}))
          << QStringLiteral("\t\t}") << QStringLiteral("\t}") << QStringLiteral("}");
        break;
    }
    default: return {};
    }
    if (!list)
        return f + m;
    QStringList lines;
    lines << QStringLiteral("var list=me.findElements(\"%1\",%2);")
                 .arg(QString::fromLatin1(escapeJavaScript(name)), regex ? QStringLiteral("true") : QStringLiteral("false"));
    if (!f.isEmpty()) {
        lines << QStringLiteral("if (list.length>0) {") << QStringLiteral("\tvar e=list[0];");
        lines += indentLines(f);
        lines << QStringLiteral("}");
    }
    lines << QStringLiteral("while(list.length>0) {") << QStringLiteral("\tvar e=list.pop();");
    lines += indentLines(m);
    lines << QStringLiteral("}");
    return lines;
}

// ------------------------------------------------------------------------------------------------
// The whole script

void SkinHtml5Generator::generateElement(SkinElement* element, SkinElement* top, bool skipSelf)
{
    if (!skipSelf) {
        buildElement(element);
        generateEvents(element, top);
        appendModifierCode(element);
    }
    for (SkinElement* child : element->children()) {
        if (child->notInHTML5() || dynamic_cast<SkinElementHotspot*>(child))
            continue;
        generateElement(child, top, false);
        if (element == top && hotspotMode == 0)
            code << fill(QStringLiteral("this.divSkin.appendChild(this._%1);"), {child->codeName()});
        else if (element == top)
            code << fill(QStringLiteral("this.__div.appendChild(this._%1);"), {child->codeName()});
        else
            code << fill(QStringLiteral("this._%1.appendChild(this._%2);"), {element->codeName(), child->codeName()});
    }
}

QStringList SkinHtml5Generator::generateHotspotClass(Skin* skin)
{
    QVector<SkinElement*> templates;
    std::queue<SkinElement*> queue;
    queue.push(skin->rootElement());
    while (!queue.empty()) {
        SkinElement* element = queue.front();
        queue.pop();
        if (element->notInHTML5())
            continue;
        if (dynamic_cast<SkinElementHotspot*>(element)) {
            templates.append(element);
            continue;
        }
        for (SkinElement* child : element->children())
            queue.push(child);
    }
    if (templates.isEmpty())
        return {};
    QStringList body;
    body << QStringLiteral("this.__div=document.createElement('div');")
         << QStringLiteral("this.__div.setAttribute('style','position:absolute; left:0px;top:0px;visibility: inherit;');")
         << QString() << QStringLiteral("this.findElements=function(id,regex) {")
         << QStringLiteral("\treturn me.skin.findElements(id,regex);") << QStringLiteral("}") << QString();
    const int count = templates.size();
    for (int k = 0; k < count; ++k) {
        SkinElement* hotspot = templates.at(k);
        hotspotMode = 1;
        code.clear();
        initCode.clear();
        timerCode.clear();
        viewerInitCode.clear();
        loadedCode.clear();
        reLoadedCode.clear();
        enterFullscreenCode.clear();
        exitFullscreenCode.clear();
        hotspot->setCodeName(QStringLiteral("_div"));
        generateElement(hotspot, hotspot, false);
        QStringList branch;
        if (k > 0)
            branch << QStringLiteral("} else");
        if (k == count - 1)
            branch << QStringLiteral("{");
        else
            branch << QStringLiteral("if (hotspot.skinid=='") + escapeSingleQuoted(hotspot->id()) + QStringLiteral("') {");
        branch += indentLines(code);
        branch += indentLines(initCode);
        const auto* kind = static_cast<SkinElementHotspot*>(hotspot);
        if (kind->distort()) {
            branch += indentLines({QStringLiteral("this.twUse3d=true;")});
            branch += indentLines({QStringLiteral("this.tw3dDistance=%1;").arg(scriptNumber(kind->distortDistance()))});
        }
        if (!timerCode.isEmpty()) {
            branch << QStringLiteral("\tthis.hotspotTimerEvent=function() {")
                   << QStringLiteral("\t\tsetTimeout(function() { me.hotspotTimerEvent(); }, 10);");
            branch += indentLines(indentLines(timerCode));
            branch << QStringLiteral("\t}") << QStringLiteral("\tthis.hotspotTimerEvent();");
        }
        if (k == count - 1)
            branch << QStringLiteral("}");
        body += branch;
    }
    QStringList result;
    result << QStringLiteral("\tfunction SkinHotspotClass(skinObj,hotspot) {") << QStringLiteral("\t\tvar me=this;")
           << QStringLiteral("\t\tvar flag=false;") << QStringLiteral("\t\tthis.player=skinObj.player;")
           << QStringLiteral("\t\tthis.skin=skinObj;") << QStringLiteral("\t\tthis.hotspot=hotspot;")
           << QStringLiteral("\t\tthis.elementMouseDown=new Array();")
           << QStringLiteral("\t\tthis.elementMouseOver=new Array();");
    result += indentLines(indentLines(body));
    result << QStringLiteral("\t};") << QStringLiteral("\tthis.addSkinHotspot=function(hotspot) {")
           << QStringLiteral("\t\treturn new SkinHotspotClass(me,hotspot);") << QStringLiteral("\t}");
    return result;
}

QStringList SkinHtml5Generator::generate(Skin* skin)
{
    hotspotMode = 0;
    SkinElement* root = skin->rootElement();
    root->setCodeName(QStringLiteral("rootElement"));
    generateElement(root, root, true);

    QStringList b;
    b << QStringLiteral("var me=this;") << QStringLiteral("var flag=false;") << QStringLiteral("var nodeMarker=new Array();")
      << QStringLiteral("var activeNodeMarker=new Array();") << QStringLiteral("this.player=player;")
      << QStringLiteral("this.player.skinObj=this;") << QStringLiteral("this.divSkin=player.divSkin;")
      << QStringLiteral("var basePath=\"\";") << QStringLiteral("// auto detect base path")
      << QStringLiteral("if (base=='?') {") << QStringLiteral("\tvar scripts = document.getElementsByTagName('script');")
      << QStringLiteral("\tfor(var i=0;i<scripts.length;i++) {") << QStringLiteral("\t\tvar src=scripts[i].src;")
      << QStringLiteral("\t\tif (src.indexOf('skin.js')>=0) {") << QStringLiteral("\t\t\tvar p=src.lastIndexOf('/');")
      << QStringLiteral("\t\t\tif (p>=0) {") << QStringLiteral("\t\t\t\tbasePath=src.substr(0,p+1);")
      << QStringLiteral("\t\t\t}") << QStringLiteral("\t\t}") << QStringLiteral("\t}") << QStringLiteral("} else")
      << QStringLiteral("if (base) {") << QStringLiteral("\tbasePath=base;") << QStringLiteral("}")
      << QStringLiteral("this.elementMouseDown=new Array();") << QStringLiteral("this.elementMouseOver=new Array();")
      << QStringLiteral("var cssPrefix='';") << QStringLiteral("var domTransition='transition';")
      << QStringLiteral("var domTransform='transform';") << QStringLiteral("var prefixes='Webkit,Moz,O,ms,Ms'.split(',');")
      << QStringLiteral("var i;") << QStringLiteral("for(i=0;i<prefixes.length;i++) {")
      << QStringLiteral("\tif (typeof document.body.style[prefixes[i] + 'Transform'] !== 'undefined') {")
      << QStringLiteral("\t\tcssPrefix='-' + prefixes[i].toLowerCase() + '-';")
      << QStringLiteral("\t\tdomTransition=prefixes[i] + 'Transition';")
      << QStringLiteral("\t\tdomTransform=prefixes[i] + 'Transform';") << QStringLiteral("\t}") << QStringLiteral("}")
      << QString();
    b << QStringLiteral("this.player.setMargins(%1,%2,%3,%4);")
             .arg(skin->marginLeft())
             .arg(skin->marginTop())
             .arg(skin->marginRight())
             .arg(skin->marginBottom())
      << QString();
    b << QStringLiteral("this.updateSize=function(startElement) {") << QStringLiteral("\tvar stack=new Array();")
      << QStringLiteral("\tstack.push(startElement);") << QStringLiteral("\twhile(stack.length>0) {")
      << QStringLiteral("\t\te=stack.pop();") << QStringLiteral("\t\tif (e.twUpdatePosition) {")
      << QStringLiteral("\t\t\te.twUpdatePosition();") << QStringLiteral("\t\t}")
      << QStringLiteral("\t\tif (e.hasChildNodes()) {") << QStringLiteral("\t\t\tfor(i=0;i<e.childNodes.length;i++) {")
      << QStringLiteral("\t\t\t\tstack.push(e.childNodes[i]);") << QStringLiteral("\t\t\t}") << QStringLiteral("\t\t}")
      << QStringLiteral("\t}") << QStringLiteral("}") << QString();
    b << QStringLiteral("parameterToTransform=function(p) {")
      << QStringLiteral("\tvar hs='translate(' + p.rx + 'px,' + p.ry + 'px) rotate(' + p.a + 'deg) scale(' + p.sx + ',' + p.sy + ')';")
      << QStringLiteral("\treturn hs;") << QStringLiteral("}") << QString();
    // The pattern is compiled only for a regular-expression search: an exact id such as "a(b"
    // is no valid pattern and must not throw.
    b << QStringLiteral("this.findElements=function(id,regex) {") << QStringLiteral("\tvar r=new Array();")
      << QStringLiteral("\tvar stack=new Array();") << QStringLiteral("\tvar pat=regex?new RegExp(id,''):null;")
      << QStringLiteral("\tstack.push(me.divSkin);") << QStringLiteral("\twhile(stack.length>0) {")
      << QStringLiteral("\t\te=stack.pop();") << QStringLiteral("\t\tif (regex) {")
      << QStringLiteral("\t\t\tif (pat.test(e.twId)) r.push(e);") << QStringLiteral("\t\t} else {")
      << QStringLiteral("\t\t\tif (e.twId==id) r.push(e);") << QStringLiteral("\t\t}")
      << QStringLiteral("\t\tif (e.hasChildNodes()) {") << QStringLiteral("\t\t\tfor(i=0;i<e.childNodes.length;i++) {")
      << QStringLiteral("\t\t\t\tstack.push(e.childNodes[i]);") << QStringLiteral("\t\t\t}") << QStringLiteral("\t\t}")
      << QStringLiteral("\t}") << QStringLiteral("\treturn r;") << QStringLiteral("}") << QString();
    if (!preloadList.isEmpty()) {
        b << QStringLiteral("this.preloadImages=function() {") << QStringLiteral("\tvar preLoadImg=new Image();");
        for (const QString& path : qAsConst(preloadList))
            b << QStringLiteral("\tpreLoadImg.src=basePath + '") + escapeSingleQuoted(path) + QStringLiteral("';");
        b << QStringLiteral("}") << QString();
    }
    b << QStringLiteral("this.addSkin=function() {");
    b += indentLines(code);
    b += indentLines(initCode);
    if (!preloadList.isEmpty())
        b << QStringLiteral("\tthis.preloadImages();");
    b << QStringLiteral("\tthis.divSkin.twUpdateSize=function(w,h) {") << QStringLiteral("\t\tme.updateSize(me.divSkin);")
      << QStringLiteral("\t}");
    const std::pair<const char*, const QStringList*> callbacks[] = {
        {"\tthis.divSkin.twViewerInit=function() {", &viewerInitCode},
        {"\tthis.divSkin.twLoaded=function() {", &loadedCode},
        {"\tthis.divSkin.twReLoaded=function() {", &reLoadedCode},
        {"\tthis.divSkin.twLoadedLevels=function() {", &loadedLevelsCode},
        {"\tthis.divSkin.twReLoadedLevels=function() {", &reLoadedLevelsCode},
        {"\tthis.divSkin.twEnterFullscreen=function() {", &enterFullscreenCode},
        {"\tthis.divSkin.twExitFullscreen=function() {", &exitFullscreenCode},
    };
    for (const auto& callback : callbacks) {
        b << QLatin1String(callback.first);
        b += indentLines(indentLines(*callback.second));
        b << QStringLiteral("\t}");
    }
    b << QStringLiteral("\tthis.skinTimerEvent();") << QStringLiteral("};");
    const std::pair<const char*, const QStringList*> proxies[] = {
        {"this.hotspotProxyClick=function(id) {", &hotspotProxyClickCode},
        {"this.hotspotProxyOver=function(id) {", &hotspotProxyOverCode},
        {"this.hotspotProxyOut=function(id) {", &hotspotProxyOutCode},
    };
    for (const auto& proxy : proxies) {
        b << QLatin1String(proxy.first);
        b += indentLines(*proxy.second);
        b << QStringLiteral("}");
    }
    b << QStringLiteral("this.changeActiveNode=function(id) {") << QStringLiteral("\tvar newMarker=new Array();")
      << QStringLiteral("\tvar i,j;") << QStringLiteral("\tvar tags=me.player.userdata.tags;")
      << QStringLiteral("\tfor (i=0;i<nodeMarker.length;i++) {") << QStringLiteral("\t\tvar match=false;")
      << QStringLiteral("\t\tif ((nodeMarker[i].twMarkerNodeId==id) && (id!='')) match=true;")
      << QStringLiteral("\t\tfor(j=0;j<tags.length;j++) {")
      << QStringLiteral("\t\t\tif (nodeMarker[i].twMarkerNodeId==tags[j]) match=true;") << QStringLiteral("\t\t}")
      << QStringLiteral("\t\tif (match) {") << QStringLiteral("\t\t\tnewMarker.push(nodeMarker[i]);")
      << QStringLiteral("\t\t}") << QStringLiteral("\t}") << QStringLiteral("\tfor(i=0;i<activeNodeMarker.length;i++) {")
      << QStringLiteral("\t\tif (newMarker.indexOf(activeNodeMarker[i])<0) {")
      << QStringLiteral("\t\t\tif (activeNodeMarker[i].twMarkerNormal) {")
      << QStringLiteral("\t\t\t\tactiveNodeMarker[i].twMarkerNormal.style.visibility='inherit';") << QStringLiteral("\t\t\t}")
      << QStringLiteral("\t\t\tif (activeNodeMarker[i].twMarkerActive) {")
      << QStringLiteral("\t\t\t\tactiveNodeMarker[i].twMarkerActive.style.visibility='hidden';") << QStringLiteral("\t\t\t}")
      << QStringLiteral("\t\t\tif (activeNodeMarker[i].twDeactivate) {")
      << QStringLiteral("\t\t\t\tactiveNodeMarker[i].twDeactivate();") << QStringLiteral("\t\t\t}")
      << QStringLiteral("\t\t}") << QStringLiteral("\t}") << QStringLiteral("\tfor(i=0;i<newMarker.length;i++) {")
      << QStringLiteral("\t\tif (activeNodeMarker.indexOf(newMarker[i])<0) {")
      << QStringLiteral("\t\t\tif (newMarker[i].twMarkerNormal) {")
      << QStringLiteral("\t\t\t\tnewMarker[i].twMarkerNormal.style.visibility='hidden';") << QStringLiteral("\t\t\t}")
      << QStringLiteral("\t\t\tif (newMarker[i].twMarkerActive) {")
      << QStringLiteral("\t\t\t\tnewMarker[i].twMarkerActive.style.visibility='inherit';") << QStringLiteral("\t\t\t}")
      << QStringLiteral("\t\t\tif (newMarker[i].twActivate) {") << QStringLiteral("\t\t\t\tnewMarker[i].twActivate();")
      << QStringLiteral("\t\t\t}") << QStringLiteral("\t\t}") << QStringLiteral("\t}")
      << QStringLiteral("\tactiveNodeMarker=newMarker;") << QStringLiteral("}");
    b << QStringLiteral("this.skinTimerEvent=function() {")
      << QStringLiteral("\tsetTimeout(function() { me.skinTimerEvent(); }, 10);");
    b += indentLines(timerCode);
    b << QStringLiteral("};");

    const QStringList hotspotClass = generateHotspotClass(skin);

    QStringList r;
    r << QStringLiteral("// Tarnwell Software - Skin") << QStringLiteral("// %1 %2/%3").arg(QStringLiteral("Rotavue"), QStringLiteral("3.0"), QStringLiteral("10616"))
      << QStringLiteral("// Filename: ") + commentText(QFileInfo(skin->fileName()).fileName())
      << QStringLiteral("// Generated ") + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd MMM d hh:mm:ss yyyy"))
      << QString() << QStringLiteral("function rotavueSkin(player,base) {");
    r += indentLines(b);
    r += hotspotClass;
    r << QStringLiteral("\tthis.addSkin();") << QStringLiteral("};");
    return r;
}

bool SkinHtml5Generator::writeImages(const QString& folder, QStringList* writtenFiles)
{
    bool allWritten = true;
    for (auto it = imageFiles.constBegin(); it != imageFiles.constEnd(); ++it) {
        const QString path = QDir(folder).filePath(it.key());
        QSaveFile file(path);
        const bool written = QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
                             && file.write(it.value()) == it.value().size() && file.commit();
        if (!written) {
            report(tr("The skin image \"%1\" could not be written: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
            allWritten = false;
            continue;
        }
        if (writtenFiles)
            writtenFiles->append(path);
    }
    return allWritten;
}

std::unique_ptr<Skin> SkinHtml5Generator::copySkinForGeneration(Skin* skin)
{
    skin->prepareCodeIds();
    auto copy = std::make_unique<Skin>();
    copy->setVersion(skin->version());
    if (copy->readXml(skin->writeXml(nullptr), nullptr) != 0)
        qCWarning(lcSkin) << "the skin could not be copied for the script:" << copy->errorString();
    copy->setWidth(skin->width());
    copy->setHeight(skin->height());
    copy->setMarginLeft(skin->marginLeft());
    copy->setMarginTop(skin->marginTop());
    copy->setMarginRight(skin->marginRight());
    copy->setMarginBottom(skin->marginBottom());
    copy->setFileName(skin->fileName());
    copy->prepareCodeIds();
    return copy;
}
