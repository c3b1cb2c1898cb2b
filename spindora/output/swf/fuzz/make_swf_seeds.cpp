// Writes the seed corpus of the SWF reader fuzzer: the test template movie plain and compressed,
// with metadata and exported bitmaps, and with an asset repository of a picture, a sound and a
// byte array embedded.
#include "../tests/SwfFixtures.h"

#include "spindora/outputbase/SwfAssetList.h"

#include <QFile>
#include <QList>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_swf_seeds <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QList<QByteArray> seeds;
    SwfFile movie = SwfFixtures::templateMovie();
    seeds << movie.toBytes(false) << movie.toBytes(true);
    movie.setMetadata(QStringLiteral("<rdf:RDF>Vase ✓</rdf:RDF>"));
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 100));
    movie.insertExportedLossless(4, 1, image, "bitmap");
    movie.insertExportedJpeg(4, 2, "not really a JPEG", "jpeg");
    seeds << movie.toBytes(false);

    SwfFile withAssets = SwfFixtures::templateMovie();
    SwfAssetList assets;
    assets.addLosslessImage(image, QStringLiteral("picture"), 0);
    assets.addSound(SwfFixtures::mpeg1Frame() + SwfFixtures::mpeg1Frame(), QStringLiteral("click"), 1);
    assets.addBinaryData("payload", QStringLiteral("data"), 3);
    assets.addFrameData(QStringLiteral("alias"), "picture");
    if (!withAssets.addAssetRepository(assets)) {
        std::fprintf(stderr, "make_swf_seeds: %s\n", qPrintable(withAssets.errorString()));
        return 1;
    }
    seeds << withAssets.toBytes(false);

    int index = 0;
    for (const QByteArray& seed : seeds) {
        QFile file(folder + QStringLiteral("/seed%1.swf").arg(index++));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) {
            std::fprintf(stderr, "make_swf_seeds: cannot write into %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
