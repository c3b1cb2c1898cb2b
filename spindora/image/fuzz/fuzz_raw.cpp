// Feeds arbitrary bytes to the raw pixel reader. The first three bytes choose the options (width
// 1 + b0 % 64, height 1 + b1 % 64, "swap" from bit 0 of b2); the rest is the file. A file the
// reader accepts must have exactly the size of its layout; written again with the same options it
// must give the same bytes (integer samples) or read back at the same size and depth (floats,
// whose inverted alpha 1 - a may round).
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterRaw.h"

#include "TwFuzzSupport.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::setUpHarness();
    if (size < 3)
        return 0;
    // Images for all runs: constructing one reads the application settings.
    static TwImage* image = new TwImage;
    static TwImage* copy = new TwImage;
    const int width = 1 + data[0] % 64;
    const int height = 1 + data[1] % 64;
    const bool swap = data[2] & 1;
    for (TwImage* i : {image, copy}) {
        i->setOption("width", width);
        i->setOption("height", height);
        i->setOption("swap", swap);
    }
    QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 3), int(size - 3));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    TwImageReaderWriterRaw reader(image);
    if (!reader.read(&buffer, nullptr))
        return 0;
    const int depth = image->bytesPerChannel();
    if (image->width() != width || image->height() != height || depth != reader.bytesPerChannel()
        || qint64(width) * height * reader.channels() * depth != file.size())
        std::abort();

    image->setOption("alpha", reader.channels() == 4);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TwImageReaderWriterRaw writer(image);
    if (!writer.write(&out, nullptr) || out.data().size() != file.size())
        std::abort();
    if (depth != 4 && out.data() != file)
        std::abort();
    QByteArray written = out.data();
    QBuffer again(&written);
    again.open(QIODevice::ReadOnly);
    TwImageReaderWriterRaw second(copy);
    if (!second.read(&again, nullptr) || copy->bytesPerChannel() != depth || copy->width() != width)
        std::abort();
    return 0;
}
