// What the canvas and element-creation tests share: a skin with one element of every kind side by
// side at the root, the XML of one element or the whole skin for before-and-after comparisons,
// and a minimal SWF movie with a given stage size.
#pragma once

#include "SkinTestSupport.h"

#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinElementKinds.h"

#include <QVector>
#include <QtEndian>

namespace CanvasTest {

// Ten elements, one per kind, top-level and apart, ids named after their kind.
inline void buildOneOfEach(Skin& skin)
{
    using namespace SkinTest;
    SkinElement* root = skin.rootElement();
    auto* rect = addElement<SkinElementRectangle>(skin, root, QStringLiteral("rect"));
    rect->setX(10);
    rect->setY(10);
    auto* text = addElement<SkinElementText>(skin, root, QStringLiteral("text"));
    text->setX(10);
    text->setY(40);
    auto* box = addElement<SkinElementContainer>(skin, root, QStringLiteral("box"));
    box->setX(10);
    box->setY(70);
    auto* img = addElement<SkinElementImage>(skin, root, QStringLiteral("img"));
    img->setImage(pattern(12, 8, 1));
    img->setX(150);
    img->setY(10);
    auto* btn = addElement<SkinElementButton>(skin, root, QStringLiteral("btn"));
    btn->setImage(pattern(12, 8, 2));
    btn->setX(150);
    btn->setY(40);
    auto* svg = addElement<SkinElementSvg>(skin, root, QStringLiteral("svg"));
    svg->setSvgNormal(halfRedSvg());
    svg->setX(150);
    svg->setY(70);
    auto* swf = addElement<SkinElementSwf>(skin, root, QStringLiteral("swf"));
    swf->setX(300);
    swf->setY(10);
    swf->setUnloadOnHide(false);
    auto* ext = addElement<SkinElementExternal>(skin, root, QStringLiteral("ext"));
    ext->setX(300);
    ext->setY(40);
    ext->setUnloadOnHide(false);
    auto* hot = addElement<SkinElementHotspot>(skin, root, QStringLiteral("hot"));
    hot->setX(300);
    hot->setY(100);
    auto* mark = addElement<SkinElementMarker>(skin, root, QStringLiteral("mark"));
    mark->setX(400);
    mark->setY(100);
}

inline QByteArray elementXml(SkinElement* element)
{
    return Skin::elementsToXml({element});
}

inline QByteArray skinXml(Skin& skin)
{
    skin.prepareCodeIds();
    return skin.writeXml(nullptr);
}

// An uncompressed SWF movie of version 10 with the stage width x height pixels and no tags but
// the End tag.
inline QByteArray swfMovie(int width, int height)
{
    const int bits = 16;
    const quint32 fields[4] = {0, quint32(width * 20), 0, quint32(height * 20)};
    QVector<bool> stream;
    for (int i = 4; i >= 0; --i)
        stream.append((bits >> i) & 1);
    for (quint32 field : fields)
        for (int i = bits - 1; i >= 0; --i)
            stream.append((field >> i) & 1);
    QByteArray rect((stream.size() + 7) / 8, '\0');
    for (int i = 0; i < stream.size(); ++i)
        if (stream.at(i))
            rect[i / 8] = char(rect.at(i / 8) | (0x80 >> (i % 8)));
    QByteArray body = rect;
    body.append(char(0)).append(char(24)); // frame rate 24.0
    body.append(char(1)).append(char(0));  // one frame
    body.append(char(0)).append(char(0));  // End
    QByteArray movie("FWS\x0a", 4);
    char length[4];
    qToLittleEndian<quint32>(quint32(8 + body.size()), length);
    movie.append(length, 4);
    return movie + body;
}

} // namespace CanvasTest
