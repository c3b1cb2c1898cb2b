// Helpers shared by the skin tests and the seed writer of the skin fuzz harness: a small SVG,
// gzip data, pictures with a pattern, and the "kitchen sink" skin that holds every element kind,
// action type, event source, modifier type and source, sounds, hotspot templates and markers.
#pragma once

#include "spindora/core/ZipArchive.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QtEndian>

namespace SkinTest {

// A 10 x 10 SVG: the left half red, the right half transparent.
inline QByteArray halfRedSvg()
{
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" "
                             "viewBox=\"0 0 10 10\"><rect x=\"0\" y=\"0\" width=\"5\" height=\"10\" "
                             "fill=\"#ff0000\"/></svg>");
}

// data as a gzip file (RFC 1952): header, the raw deflate stream of qCompress, CRC-32 and size.
inline QByteArray gzip(const QByteArray& data)
{
    const QByteArray zlib = qCompress(data, 9);
    // qCompress: 4 bytes of length, the 2-byte zlib header, deflate, 4 bytes of Adler-32.
    const QByteArray deflate = zlib.mid(6, zlib.size() - 10);
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out += deflate;
    char trailer[8];
    qToLittleEndian<quint32>(ZipArchive::crc32(data), trailer);
    qToLittleEndian<quint32>(quint32(data.size()), trailer + 4);
    out += QByteArray(trailer, 8);
    return out;
}

// A picture of width x height with every pixel different, half of them half transparent.
inline QImage pattern(int width, int height, int seed = 0)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 37 + seed) % 256, (y * 53 + seed) % 256, (x + y + seed) % 256,
                                       (x + y) % 2 ? 255 : 128));
    return image;
}

// Another SVG: a blue circle on a 16 x 16 canvas.
inline QByteArray blueCircleSvg()
{
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                             "<circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"blue\"/></svg>");
}

// Bytes that are not text.
inline QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

template <class Kind>
Kind* addElement(Skin& skin, SkinElement* parent, const QString& id)
{
    auto* element = new Kind(&skin);
    element->setId(id);
    parent->appendChild(element);
    return element;
}

inline SkinElementAction* addAction(SkinElement* element, int type, int source, const QString& value,
                                    const QString& value2, const QString& target)
{
    auto* action = new SkinElementAction(element);
    action->setActionType(type);
    action->setSource(source);
    action->setValue(value);
    action->setValue2(value2);
    action->setTarget(target);
    element->appendAction(action);
    return action;
}

inline void addModifier(SkinElement* element, int type, int source, float offset, float factor)
{
    auto* modifier = new SkinElementModifier(element);
    modifier->setType(type);
    modifier->setSource(source);
    modifier->setOffset(offset);
    modifier->setFactor(factor);
    element->appendModifier(modifier);
}

// Every element kind that a file can hold, with every field away from its default somewhere;
// every action type with every event source, every modifier type with every source; three
// sounds; nested containers; a hotspot template and a marker with clones.
inline void buildKitchenSink(Skin& skin)
{
    skin.setWidth(800);
    skin.setHeight(600);
    skin.setMarginLeft(1);
    skin.setMarginTop(2);
    skin.setMarginRight(3);
    skin.setMarginBottom(4);
    skin.setGrid(8);
    SkinElement* root = skin.rootElement();

    auto* panel = addElement<SkinElementContainer>(skin, root, QStringLiteral("panel"));
    panel->setWidth(300);
    panel->setHeight(200);
    panel->setAnchor(4);
    panel->setX(-150);
    panel->setY(-100);
    panel->setCenter(0);
    panel->setAlpha(0.75f);
    panel->setAngle(12.5f);
    panel->setScaleX(1.5f);
    panel->setScaleY(0.5f);
    panel->setMask(true);
    panel->setGuiTreeOpen(false);
    panel->setHotspotProxy(QStringLiteral("hs<1>"));

    auto* play = addElement<SkinElementButton>(skin, panel, QStringLiteral("Play"));
    play->setImage(pattern(24, 16, 1));
    play->setOverImage(pattern(24, 16, 2));
    play->setActiveImage(pattern(24, 16, 3));
    play->setImageFormat(1);
    play->setQuality(75);
    play->setFirstFrame(true);
    play->setX(10);
    play->setY(12);
    play->setAnchor(2);
    // Every action type (1 to 53 and "none") with every event source in turn.
    for (int type = 0; type <= 53; ++type)
        addAction(play, type, 1 + type % 18, QStringLiteral("v%1 a<b>&\"'").arg(type),
                  type % 2 ? QStringLiteral("Grüße 😀 %1").arg(type) : QString(),
                  type % 3 == 0 ? QStringLiteral("$parent") : QStringLiteral("caption"));

    auto* inner = addElement<SkinElementContainer>(skin, panel, QStringLiteral("inner"));
    inner->setWidth(120);
    inner->setHeight(80);
    inner->setAnchor(8);
    inner->setX(-130);
    inner->setY(-90);
    auto* innermost = addElement<SkinElementContainer>(skin, inner, QStringLiteral("innermost"));
    innermost->setWidth(60);
    innermost->setHeight(40);
    auto* caption = addElement<SkinElementText>(skin, innermost, QStringLiteral("caption"));
    caption->setText(QStringLiteral("Hello <world> & \"friends\"\nline 2 ✓"));
    caption->setTextAlign(2);
    caption->setTextColor(QColor(10, 20, 30, 128));
    caption->setTextExec(true);
    caption->setWordWrap(true);
    caption->setAutoSize(true);
    caption->setScrollBar(true);
    caption->setBorderWidth(3);
    caption->setBorderRadius(4);
    caption->setBorderColor(QColor(200, 100, 50));
    caption->setBackgroundColor(QColor(1, 2, 3, 4));
    caption->setBackgroundEnabled(false);
    caption->setWidth(50);
    caption->setHeight(30);
    addAction(caption, 43, 18, QStringLiteral("new text"), QString(), QStringLiteral("$self"));

    auto* logo = addElement<SkinElementImage>(skin, root, QStringLiteral("logo"));
    logo->setImage(pattern(31, 7, 4));
    logo->setImageFormat(2);
    logo->setQuality(60);
    logo->setAnchor(6);
    logo->setX(5);
    logo->setY(-12);
    // Every modifier type with every source.
    for (int type = 1; type <= 6; ++type)
        for (int source = 1; source <= 11; ++source)
            addModifier(logo, type, source, float(type) - 3.5f, 0.25f * float(source));
    addModifier(logo, 2, 11, 0.0f, 1e-5f);

    auto* frame = addElement<SkinElementRectangle>(skin, root, QStringLiteral("frame"));
    frame->setBorderWidth(0);
    frame->setBorderRadius(9);
    frame->setWidth(400);
    frame->setHeight(6);
    frame->setNotInFlash(true);

    auto* hotspot = addElement<SkinElementHotspot>(skin, root, QStringLiteral("hotspot template"));
    hotspot->setDistort(true);
    hotspot->setDistortDistance(750.5f);
    hotspot->setHandCursor(true);
    auto* title = addElement<SkinElementText>(skin, hotspot, QStringLiteral("hs title"));
    title->setText(QStringLiteral("$hs"));
    title->setAnchor(1);
    addAction(hotspot, 7, 3, QStringLiteral("$url"), QStringLiteral("_blank"), QString());

    auto* icon = addElement<SkinElementSvg>(skin, root, QStringLiteral("icon"));
    icon->setSvgNormal(halfRedSvg());
    icon->setSvgOver(gzip(blueCircleSvg()));
    icon->setSvgActive(blueCircleSvg());
    icon->setFirstFrame(true);
    icon->setWidth(32);
    icon->setHeight(24);

    auto* movie = addElement<SkinElementSwf>(skin, root, QStringLiteral("movie"));
    movie->setSwfData(QByteArrayLiteral("FWS") + noise(300, 5));
    movie->setUnloadOnHide(false);
    movie->setFirstFrame(true);
    movie->setWidth(64);
    movie->setHeight(48);

    auto* external = addElement<SkinElementExternal>(skin, root, QStringLiteral("ext"));
    external->setUrl(QStringLiteral("http://example.com/a?b=1&c=<2>"));
    external->setUnloadOnHide(false);

    auto* marker = addElement<SkinElementMarker>(skin, root, QStringLiteral("mark"));
    marker->setNormalCloneId(QStringLiteral("caption"));
    marker->setActiveCloneId(QStringLiteral("Play"));
    marker->setNodeId(QStringLiteral("node<1>"));
    marker->setX(300);
    marker->setY(200);

    auto* group = addElement<SkinElement>(skin, root, QStringLiteral("group"));
    group->setGuiLock(true);
    group->setGuiVisible(false);
    group->setVisible(false);
    group->setNotInHTML5(true);
    group->setHandCursor(true);
    auto* first = addElement<SkinElementButton>(skin, group, QStringLiteral("Button"));
    first->setImage(pattern(8, 8, 7));
    first->setHandCursor(false);
    auto* second = addElement<SkinElementButton>(skin, group, QStringLiteral("button"));
    second->setImage(pattern(9, 9, 8));
    addElement<SkinElementHotspot>(skin, group, QString());

    const char* soundIds[] = {"click", "music", "Ping ✓"};
    for (int i = 0; i < 3; ++i) {
        auto* sound = new SkinSound(&skin);
        sound->setId(QString::fromUtf8(soundIds[i]));
        sound->setLevel(0.25f * float(i + 1));
        sound->setLoop(i);
        sound->setFrame(100 * i);
        sound->setData(QByteArrayLiteral("ID3") + noise(50 + i, quint32(i)));
        skin.appendSound(sound);
    }
}

// A skin with margins 1, 2, 3, 4 and one button "Play" with a picture at (10, 12), saved as a
// .twsk file (its folder made); false when it could not be saved.
inline bool writeMarginSkin(const QString& path)
{
    Skin skin;
    skin.setMarginLeft(1);
    skin.setMarginTop(2);
    skin.setMarginRight(3);
    skin.setMarginBottom(4);
    auto* play = addElement<SkinElementButton>(skin, skin.rootElement(), QStringLiteral("Play"));
    play->setImage(pattern(24, 16, 1));
    play->setImageFormat(0);
    play->setX(10);
    play->setY(12);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return skin.save(path) == 0;
}

// Lines of a generated skin script without its date line (the fourth), which differs between two
// runs that fall on either side of a second.
inline QStringList withoutDate(QStringList lines)
{
    if (lines.size() > 3 && lines.at(3).startsWith(QLatin1String("// Generated ")))
        lines.removeAt(3);
    return lines;
}

} // namespace SkinTest
