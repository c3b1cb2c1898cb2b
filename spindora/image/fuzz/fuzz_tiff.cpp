// Feeds arbitrary bytes to the TIFF reader through a memory buffer. A picture it accepts must lie
// within the pixel limit, must read the same into a tiled image, must be written again by our
// writer, and what was written must read back with the same alpha everywhere and the same colours
// wherever the picture is opaque (the written premultiplied alpha costs colour precision only
// where it is translucent).
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterTiff.h"
#include "spindora/image/TwTiledImage.h"

#include "TwFuzzSupport.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool readInto(TwImage* image, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TwImageReaderWriterTiff reader(image);
    return reader.read(&buffer, nullptr);
}

bool sameBits(const void* a, const void* b, size_t bytes)
{
    return std::memcmp(a, b, bytes) == 0;
}

// Channel c of a pixel equal in both, NaN equal to NaN (premultiplying may quieten one).
bool sameChannel(const uchar* a, const uchar* b, int depth, int c)
{
    if (depth != 4)
        return sameBits(a + c * depth, b + c * depth, size_t(depth));
    float x = 0, y = 0;
    std::memcpy(&x, a + c * 4, 4);
    std::memcpy(&y, b + c * 4, 4);
    return (x != x && y != y) || sameBits(&x, &y, 4);
}

bool opaque(const uchar* p, int depth)
{
    switch (depth) {
    case 1: return p[3] == 255;
    case 2: return reinterpret_cast<const quint16*>(p)[3] == 65535;
    default: {
        float a = 0;
        std::memcpy(&a, p + 12, 4);
        return a == 1.0f;
    }
    }
}

void readAndCheck(const QByteArray& bytes)
{
    // Images for all runs: constructing one reads the application settings.
    static TwImage* image = new TwImage;
    static TwImage* copy = new TwImage;
    static TwTiledImage* tiled = new TwTiledImage;
    if (!readInto(image, bytes))
        return;
    const int depth = image->bytesPerChannel();
    const int width = image->width();
    const int height = image->height();
    const size_t rowBytes = size_t(width) * 4 * size_t(depth);
    if (width <= 0 || height <= 0 || (depth != 1 && depth != 2 && depth != 4)
        || qint64(width) * height > TwFuzz::pixelLimit)
        std::abort();

    // A tiled picture goes through the tile locks; what it holds must be the same.
    if (!readInto(tiled, bytes) || tiled->width() != width || tiled->height() != height
        || tiled->bytesPerChannel() != depth)
        std::abort();
    for (int y = 0; y < height; ++y) {
        tiled->lockRow(y);
        for (int x = 0; x < width; x += 256) {
            const size_t run = size_t(std::min(256, width - x)) * 4 * size_t(depth);
            if (!sameBits(tiled->pixelPointer(x, y, false), image->pixelPointer(x, y, false), run))
                std::abort();
        }
        tiled->unlockRow(y);
        tiled->releaseMemory();
    }
    (void)tiled->create(0, 0, 1, 0, 0, 0, 0);  // an empty size never fails

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TwImageReaderWriterTiff writer(image);
    if (!writer.write(&out, nullptr))
        std::abort();
    if (!readInto(copy, out.data()) || copy->width() != width || copy->height() != height
        || copy->bytesPerChannel() != depth)
        std::abort();
    for (int y = 0; y < height; ++y) {
        const uchar* a = image->pixelPointer(0, y, false);
        const uchar* b = copy->pixelPointer(0, y, false);
        for (size_t i = 0; i < rowBytes; i += 4 * size_t(depth)) {
            if (!sameChannel(a + i, b + i, depth, 3))
                std::abort();
            if (opaque(a + i, depth))
                for (int c = 0; c < 3; ++c)
                    if (!sameChannel(a + i, b + i, depth, c))
                        std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::setUpHarness();
    readAndCheck(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
