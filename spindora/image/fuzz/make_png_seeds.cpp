// Writes the seed corpus of the PNG reader fuzzer: small pictures of 8 and 16 bits from our own
// writer, with and without an ICC profile, plus the kinds our writer never makes but the reader
// must take (palette with and without transparency, RGB without alpha, Adam7 interlacing) and
// refuse (greyscale), written with libpng, and one cut short.
#include "spindora/image/TwColorManagement.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterPng.h"

#include "TwFuzzSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

#include <png.h>

#include <cstring>
#include <vector>

namespace {

QByteArray ours(int width, int height, int depth, const QByteArray& profile = QByteArray())
{
    TwImage image;
    if (!image.create(width, height, depth, 0, 0, 0, 1))
        return QByteArray();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelF(x, y, float(x) / width, float(y) / height, 0.5f, float((x + y) % 4) / 4);
    image.setIccProfile(profile);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TwImageReaderWriterPng writer(&image);
    return writer.write(&buffer, nullptr) ? buffer.data() : QByteArray();
}

// libpng's simplified writer, 8-bit samples in the given format.
QByteArray simplified(png_uint_32 format, int width, int height, const QByteArray& pixels,
                      const QByteArray& colormap = QByteArray(), int entries = 0)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = format;
    image.colormap_entries = png_uint_32(entries);
    png_alloc_size_t size = 0;
    const void* map = colormap.isEmpty() ? nullptr : colormap.constData();
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.constData(), 0, map))
        return QByteArray();
    QByteArray out(int(size), 0);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.constData(), 0, map))
        return QByteArray();
    out.resize(int(size));
    return out;
}

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), int(length));
}

// An Adam7-interlaced RGB PNG of 8 or 16 bits through libpng's full interface.
QByteArray interlaced(int width, int height, int bitDepth)
{
    // Everything with a destructor comes before the jump point, which skips destructors.
    QByteArray out;
    const size_t rowBytes = size_t(width) * 3 * size_t(bitDepth / 8);
    std::vector<png_byte> pixels(rowBytes * size_t(height));
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[size_t(y)] = pixels.data() + rowBytes * size_t(y);
        for (size_t i = 0; i < rowBytes; ++i)
            rows[size_t(y)][i] = png_byte(i * 7 + size_t(y) * 13);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return QByteArray();
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    return TwFuzz::writeSeedCorpus(argc, argv, "make_png_seeds", ".png", [] {
        QList<QByteArray> seeds;
        seeds << ours(1, 1, 1) << ours(19, 7, 1) << ours(9, 13, 2) << ours(12, 10, 1, sRgbColorProfile())
              << ours(6, 5, 2, sRgbColorProfile());
        QByteArray indices;
        for (int i = 0; i < 8 * 5; ++i)
            indices += char(i % 3);
        seeds << simplified(PNG_FORMAT_RGBA_COLORMAP, 8, 5, indices,
                            QByteArray("\xff\0\0\x80\0\xff\0\xff\0\0\xff\0", 12), 3)
              << simplified(PNG_FORMAT_RGB_COLORMAP, 8, 5, indices, QByteArray("\xff\0\0\0\xff\0\0\0\xff", 9), 3)
              << simplified(PNG_FORMAT_RGB, 4, 3, QByteArray(36, '\x40'))
              << simplified(PNG_FORMAT_GRAY, 4, 3, QByteArray(12, '\x40'));
        seeds << interlaced(11, 9, 8) << interlaced(5, 3, 16);
        const QByteArray cut = ours(30, 30, 1);
        seeds << cut.left(cut.size() / 2);
        return seeds;
    });
}
