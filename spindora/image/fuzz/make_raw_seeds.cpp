// Writes the seed corpus of the raw pixel reader fuzzer: files from our own writer at 8, 16 and
// 32 bits, with and without alpha and byte swapping, each behind the three option bytes the
// fuzzer reads (width - 1, height - 1, swap); and one whose size fits no layout.
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterRaw.h"

#include "TwFuzzSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

namespace {

QByteArray ours(int width, int height, int depth, bool alpha, bool swap)
{
    TwImage image;
    if (!image.create(width, height, depth, 0, 0, 0, 1))
        return QByteArray();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelF(x, y, float(x) / width, float(y) / height, 0.5f, float((x + y) % 4) / 4);
    image.setOption("alpha", alpha);
    image.setOption("swap", swap);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TwImageReaderWriterRaw writer(&image);
    if (!writer.write(&buffer, nullptr))
        return QByteArray();
    QByteArray options;
    options.append(char(width - 1));
    options.append(char(height - 1));
    options.append(char(swap ? 1 : 0));
    return options + buffer.data();
}

} // namespace

int main(int argc, char** argv)
{
    return TwFuzz::writeSeedCorpus(argc, argv, "make_raw_seeds", ".bin", [] {
        QList<QByteArray> seeds;
        seeds << ours(1, 1, 1, false, false) << ours(13, 7, 1, true, false) << ours(9, 5, 2, false, true)
              << ours(8, 8, 2, true, false) << ours(5, 3, 4, false, false) << ours(6, 4, 4, true, true);
        QByteArray misfit = ours(4, 5, 1, true, false);
        misfit.chop(7);
        seeds << misfit;
        return seeds;
    });
}
