// Writes the seed corpus of the Photoshop reader fuzzer: small documents from our own writer at 8,
// 16 and 32 bits, PSD and PSB, raw and PackBits, opaque and with alpha, with an ICC profile; and
// variants of them with header fields changed to reach the other paths of the reader: greyscale
// (with and without alpha), a layer section with a negative layer count (matted transparency),
// a CMYK document (refused), and one cut short.
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterPsd.h"

#include "TwFuzzSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace {

QByteArray ours(int width, int height, int depth, int version, bool packBits, bool alpha,
                const QByteArray& profile = QByteArray())
{
    TwImage image;
    if (!image.create(width, height, depth, 0, 0, 0, 1))
        return QByteArray();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelF(x, y, float(x) / width, float(y) / height, (x / 4) % 2 ? 0.5f : 0.25f,
                            alpha ? float((x + y) % 4) / 4 : 1.0f);
    image.setIccProfile(profile);
    image.setOption("alpha", alpha);
    if (packBits)
        image.setOption("compress", "packbits");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TwImageReaderWriterPsb writer(&image, version);
    return writer.write(&buffer, nullptr) ? buffer.data() : QByteArray();
}

// The document with channels and colour mode of its header replaced.
QByteArray withHeader(QByteArray psd, int channels, int mode)
{
    qToBigEndian(quint16(channels), psd.data() + 12);
    qToBigEndian(quint16(mode), psd.data() + 24);
    return psd;
}

// A version 1 document of ours whose empty layer section is replaced by one whose layer count
// is negative: its fourth channel is then the merged transparency.
QByteArray withNegativeLayerCount(const QByteArray& psd)
{
    const int resources = 30;
    const int layers = resources + 4 + int(qFromBigEndian<quint32>(psd.constData() + resources));
    QByteArray section(4 + 2 + 4, '\0');
    qToBigEndian(quint32(2), section.data());
    qToBigEndian(quint16(0xFFFF), section.data() + 4);
    QByteArray length(4, '\0');
    qToBigEndian(quint32(section.size()), length.data());
    return psd.left(layers) + length + section + psd.mid(layers + 4);
}

} // namespace

int main(int argc, char** argv)
{
    return TwFuzz::writeSeedCorpus(argc, argv, "make_psd_seeds", ".psd", [] {
        QList<QByteArray> seeds;
        seeds << ours(1, 1, 1, 1, false, false) << ours(19, 7, 1, 1, true, true) << ours(9, 13, 2, 1, false, true)
              << ours(12, 10, 2, 2, true, false, QByteArray(45, 'p')) << ours(6, 5, 4, 1, true, true)
              << ours(7, 3, 4, 2, false, false) << ours(300, 2, 1, 2, true, false);
        const QByteArray four = ours(8, 6, 2, 1, true, true);
        seeds << withHeader(ours(10, 4, 1, 1, true, false), 1, 1) << withHeader(four, 2, 1)
              << withNegativeLayerCount(four) << withNegativeLayerCount(ours(8, 6, 1, 1, false, true))
              << withHeader(four, 4, 4);
        const QByteArray cut = ours(30, 30, 1, 1, true, false);
        seeds << cut.left(cut.size() / 2);
        return seeds;
    });
}
