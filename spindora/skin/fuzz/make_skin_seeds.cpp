// Writes the seed corpus of the skin reader fuzzer with our own skin writer: .twsk archives (the
// kitchen sink, an empty skin, one per element kind), skin.xml with Base64 data, the clipboard
// form, and a skin.xml of an old file without version.
#include "spindora/core/ZipArchive.h"
#include "spindora/image/fuzz/TwFuzzSupport.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/tests/SkinTestSupport.h"

#include <QBuffer>

namespace {

QByteArray twsk(Skin& skin)
{
    ZipArchive archive;
    const QByteArray xml = skin.writeXml(&archive);
    archive.addFile(xml, QStringLiteral("skin.xml"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return archive.write(&buffer) == ZipArchive::Ok ? buffer.data() : QByteArray();
}

QList<QByteArray> makeSeeds()
{
    QList<QByteArray> seeds;
    Skin sink;
    SkinTest::buildKitchenSink(sink);
    seeds << twsk(sink);

    Skin empty;
    seeds << twsk(empty);
    seeds << empty.writeXml(nullptr);

    // One skin per element of the kitchen sink, each in both forms.
    for (SkinElement* element : sink.rootElement()->children()) {
        Skin single;
        QString error;
        single.elementsFromXml(Skin::elementsToXml({element}), single.rootElement(), &error);
        seeds << twsk(single);
        seeds << single.writeXml(nullptr);
        seeds << Skin::elementsToXml({element});
    }

    seeds << QByteArrayLiteral(
        "<?xml version='1.0' encoding='utf-8'?>\n<skin><elements>"
        "<element><image>a.png</image><imageover>b.png</imageover><id>old</id>"
        "<action><type>rotatepan</type><actionvalue>10</actionvalue></action>"
        "<action><type>toogleposition</type><actionvalue>1</actionvalue><actionvalue2>2</actionvalue2></action>"
        "<action><type>panleft</type><source>dectivate</source></action></element>"
        "<element><type>resizeable</type><Alpha>0.5</Alpha><anchor>12</anchor></element>"
        "</elements><grid>10</grid></skin>");
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    return TwFuzz::writeSeedCorpus(argc, argv, "make_skin_seeds", ".skin", makeSeeds);
}
