// Feeds arbitrary bytes to the Photoshop reader through a memory buffer. A document it accepts must
// lie within the pixel limit and have a valid depth; the same bytes read lazily into a tiled
// image must give the same samples; and the picture, written again by our writer (raw and
// PackBits, PSD and PSB, chosen by the input), must read back with the same samples.
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterPsd.h"
#include "spindora/image/TwTiledImage.h"

#include "TwFuzzSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool sameSamples(TwImage& a, TwImage& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.bytesPerChannel() != b.bytesPerChannel())
        return false;
    bool same = true;
    for (int y = 0; y < a.height() && same; ++y) {
        a.lockRow(y);
        b.lockRow(y);
        for (int x = 0; x < a.width() && same; x += 256)
            same = std::memcmp(a.pixelPointer(x, y, false), b.pixelPointer(x, y, false),
                               size_t(std::min(256, a.width() - x)) * size_t(a.bytesPerPixel()))
                   == 0;
        a.unlockRow(y);
        b.unlockRow(y);
    }
    return same;
}

bool readInto(QByteArray& bytes, TwImage& image)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TwImageReaderWriterPsb reader(&image, 1);
    return reader.read(&buffer, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::setUpHarness();
    // Images for all runs: constructing one reads the application settings.
    static TwImage* image = new TwImage;
    static TwImage* copy = new TwImage;
    static TwTiledImage* tiled = new TwTiledImage;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    if (!readInto(bytes, *image))
        return 0;
    const int depth = image->bytesPerChannel();
    if (image->width() <= 0 || image->height() <= 0 || (depth != 1 && depth != 2 && depth != 4)
        || qint64(image->width()) * image->height() > TwFuzz::pixelLimit)
        std::abort();

    // The same document band by band on demand. Only a file that load opened stays with a tiled
    // image (a caller's memory buffer is read at once), so this goes through a file.
    {
        static QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("input.psd"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
            || !file.flush()) {
            std::fprintf(stderr, "fuzz_psd: cannot write %s\n", qPrintable(path));
            std::abort();
        }
        file.close();
        tiled->setOption("lazyload", true);
        if (!tiled->load(path, nullptr) || !tiled->lazyReader())
            std::abort();
        if (!sameSamples(*tiled, *image) || tiled->hasFailed())
            std::abort();
        // Deletes the reader, which closes the file before the next input replaces it.
        tiled->setLazyReader(nullptr);
    }

    const uchar choice = size > 0 ? data[size - 1] : 0;
    image->setOption("compress", (choice & 1) ? "packbits" : "none");
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const bool large = std::max(image->width(), image->height()) > TwImageReaderWriterPsb::maxPsdSide;
    TwImageReaderWriterPsb writer(image, (large || (choice & 2)) ? 2 : 1);
    if (!writer.write(&out, nullptr))
        std::abort();
    QByteArray written = out.data();
    if (!readInto(written, *copy) || !sameSamples(*copy, *image))
        std::abort();
    return 0;
}
