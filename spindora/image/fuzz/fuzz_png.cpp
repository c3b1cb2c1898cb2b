// Feeds arbitrary bytes to the PNG reader through a memory buffer. A picture it accepts must lie
// within the pixel limit, must be written again by our writer, and what was written must read
// back with the same samples.
//
// Almost every mutation breaks a chunk checksum, which the reader rightly refuses at once; so each
// input is also read with its checksums made right, which lets the fuzzer reach past them.
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterPng.h"

#include "TwFuzzSupport.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

namespace {

// The bytes with the checksum of every complete chunk recomputed.
QByteArray withGoodChecksums(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    qint64 pos = 8;
    while (pos + 12 <= bytes.size()) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + pos);
        const qint64 length = (qint64(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        if (length > bytes.size() - pos - 12)
            break;
        const uLong crc = crc32(0, p + 4, uInt(length + 4));
        char* out = bytes.data() + pos + 8 + length;
        out[0] = char(crc >> 24), out[1] = char(crc >> 16), out[2] = char(crc >> 8), out[3] = char(crc);
        pos += 12 + length;
    }
    return bytes;
}

void readAndCheck(QByteArray bytes)
{
    // Two images for all runs: constructing one reads the application settings.
    static TwImage* image = new TwImage;
    static TwImage* copy = new TwImage;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    TwImageReaderWriterPng reader(image);
    if (!reader.read(&buffer, nullptr))
        return;
    const int depth = image->bytesPerChannel();
    if (image->width() <= 0 || image->height() <= 0 || (depth != 1 && depth != 2)
        || qint64(image->width()) * image->height() > TwFuzz::pixelLimit)
        std::abort();

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TwImageReaderWriterPng writer(image);
    if (!writer.write(&out, nullptr))
        std::abort();
    out.close();
    out.open(QIODevice::ReadOnly);
    TwImageReaderWriterPng again(copy);
    if (!again.read(&out, nullptr) || copy->width() != image->width() || copy->height() != image->height()
        || copy->bytesPerChannel() != depth)
        std::abort();
    // Lossless: every sample survives.
    for (int y = 0; y < image->height(); ++y)
        if (std::memcmp(image->scanLine(y), copy->scanLine(y), size_t(image->width()) * 4 * size_t(depth)) != 0)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::setUpHarness();
    readAndCheck(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    readAndCheck(withGoodChecksums(data, size));
    return 0;
}
