// Writes the seed corpus of the ABC reader fuzzer: the test template's code with and without
// metadata, the same with asset classes added, and an empty block.
#include "../tests/SwfFixtures.h"

#include <QFile>
#include <QList>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_abc_seeds <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QList<QByteArray> seeds;
    seeds << SwfFixtures::templateAbcBytes(true) << SwfFixtures::templateAbcBytes(false);
    AbcFile withClasses = SwfFixtures::templateAbc(true);
    withClasses.addBitmapDataClass("TWRPimgpictureClass");
    withClasses.addSoundClass("TWRPsndclickClass");
    withClasses.addByteArrayAssetClass("TWRPbindataClass");
    withClasses.setMethodCode("ImageRepository", "getImage", QByteArray("\xd0\x30\xd1\x2c\x01\x14\x00\x00\x00\x47", 10));
    seeds << withClasses.serialize();
    AbcFile empty;
    seeds << empty.serialize();

    int index = 0;
    for (const QByteArray& seed : seeds) {
        QFile file(folder + QStringLiteral("/seed%1.abc").arg(index++));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) {
            std::fprintf(stderr, "make_abc_seeds: cannot write into %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
