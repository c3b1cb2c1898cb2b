// Feeds arbitrary bytes to the JPEG reader through a memory buffer. A picture it accepts must lie
// within the pixel limit, must be written again by our writer, and what was written must read
// back at the same size.
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"

#include "TwFuzzSupport.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

TwImage& sharedImage()
{
    TwFuzz::setUpHarness();
    // One image for all runs: constructing one reads the application settings.
    static TwImage* image = new TwImage;
    return *image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwImage& image = sharedImage();
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    TwImageReaderWriterJpeg reader(&image);
    if (!reader.read(&buffer, nullptr))
        return 0;
    if (image.width() <= 0 || image.height() <= 0 || image.bytesPerChannel() != 1
        || qint64(image.width()) * image.height() > TwFuzz::pixelLimit)
        std::abort();

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TwImageReaderWriterJpeg writer(&image, 50, true);
    if (!writer.write(&out, nullptr))
        std::abort();
    const int width = image.width();
    const int height = image.height();
    const QByteArray profile = image.iccProfile();
    out.close();
    out.open(QIODevice::ReadOnly);
    TwImageReaderWriterJpeg again(&image);
    if (!again.read(&out, nullptr) || image.width() != width || image.height() != height)
        std::abort();
    // A profile that was read is written whole and read back the same (up to the chunk limit).
    if (profile.size() <= 255 * TwImageReaderWriterJpeg::iccChunkSize && !profile.isEmpty()
        && image.iccProfile() != profile)
        std::abort();
    return 0;
}
