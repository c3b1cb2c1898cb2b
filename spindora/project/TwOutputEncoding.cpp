/*
 * Turns pictures into JPEG or PNG bytes in memory and recolours or fades QImage pixels. Both
 * encoders end in encode(), which gives an empty array on failure, so callers test for emptiness.
 * The in-place helpers pass through make32Bit() first, because they address scan lines as QRgb
 * words. The clipping views leave their input alone and build a new picture through
 * clippingView(), differing just in the mapping they hand it.
 */
#include "spindora/project/TwOutputEncoding.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwImageReaderWriterPng.h"
#include "spindora/project/ProjectLogging.h"

#include <QBuffer>

#include <algorithm>

namespace {

QByteArray encode(TwImageReaderWriter& writer, TwImage* image)
{
    // Checked before the writer runs, so a picture without pixels yields empty bytes with no
    // warning logged.
    if (!image || image->width() <= 0 || image->height() <= 0 || image->isEmpty())
        return QByteArray();
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !writer.write(&buffer, nullptr)) {
        qCWarning(lcProject, "%s picture of %d x %d pixels could not be encoded: %s", qPrintable(writer.formatName()),
                 image->width(), image->height(), qPrintable(writer.errorString()));
        return QByteArray();
    }
    buffer.close();
    return data;
}

// The grey of makeGrayscale and makeSepia; the weights add up to 255, so white gives 254.
inline int toneGrey(QRgb pixel)
{
    return (80 * qRed(pixel) + 160 * qGreen(pixel) + 15 * qBlue(pixel)) >> 8;
}

// Brings a picture to 32-bit pixels for the in-place helpers; false for a null picture.
bool make32Bit(QImage& image)
{
    if (image.isNull())
        return false;
    // RGB32 stays as it is because its words have the same layout as ARGB32; other formats,
    // premultiplied ones included, would be misread as QRgb.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    return true;
}

// Calls change(pixel) for every pixel of a 32-bit picture, in place.
template <class Change>
void changePixels(QImage& image, Change change)
{
    if (!make32Bit(image))
        return;
    for (int y = 0; y < image.height(); ++y) {
        // The non-const scanLine detaches shared pixel data, so other QImage copies of this
        // picture keep their old pixels.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = change(line[x]);
    }
}

template <class Tone>
void toneInPlace(QImage& image, Tone tone)
{
    changePixels(image, [&tone](QRgb pixel) { return tone(toneGrey(pixel)); });
}

// The false colour of a clipped pixel: the low nibble n of each channel spread over 0..127, red
// lifted by 0x80. Alpha 0; the result is RGB32, which ignores it.
inline QRgb clippingFalseColor(QRgb pixel)
{
    const auto spread = [](int c) {
        const int n = c & 0x0F;
        return 8 * n + n / 2;
    };
    // The largest nibble, 15, spreads to 120 + 7 = 127, and red to 128 + 127 = 255, so no channel
    // spills into its neighbour. For example 0xF3F0FF gives red 128 + 25, green 0 and blue 127,
    // that is 0x99007F.
    return (uint(0x80 + spread(qRed(pixel))) << 16) | (uint(spread(qGreen(pixel))) << 8) | uint(spread(qBlue(pixel)));
}

template <class Map>
QImage clippingView(const QImage& image, Map map)
{
    if (image.isNull())
        return QImage();
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage view(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(view.scanLine(y));
        // Alpha is masked off so that the maps can compare whole words with 0xFFFFFF and 0,
        // whatever the pixel's opacity.
        for (int x = 0; x < source.width(); ++x)
            out[x] = map(in[x] & 0x00FFFFFFu);
    }
    return view;
}

} // namespace

QByteArray twImageToJpegData(TwImage* image, int quality)
{
    TwImageReaderWriterJpeg writer(image, quality, true);
    return encode(writer, image);
}

QByteArray twImageToPngData(TwImage* image)
{
    TwImageReaderWriterPng writer(image);
    return encode(writer, image);
}

QByteArray imageToJpegData(const QImage& image, int quality)
{
    if (image.isNull())
        return QByteArray();
    TwImage picture(image.convertToFormat(QImage::Format_ARGB32));
    return twImageToJpegData(&picture, quality);
}

void makeGrayscale(QImage& image)
{
    toneInPlace(image, [](int g) { return qRgba(g, g, g, 255); });
}

void makeSepia(QImage& image)
{
    // The brightest grey, 254, becomes red 254, green 177, blue 63.
    toneInPlace(image, [](int g) { return qRgba(g, 7 * g / 10, g / 4, 255); });
}

void fillImageRect(QImage& image, int x, int y, int width, int height, QRgb color)
{
    if (!make32Bit(image))
        return;
    // Clipping keeps the raw pointer writes inside the scan lines; a rectangle wholly outside
    // gives an empty one, whose bottom lies above its top, so the loop does not run.
    const QRect rect = QRect(x, y, width, height) & image.rect();
    for (int row = rect.top(); row <= rect.bottom(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        std::fill(line + rect.left(), line + rect.left() + rect.width(), color);
    }
}

void multiplyImageAlpha(QImage& image, float factor)
{
    factor = qBound(0.0f, factor, 1.0f);
    changePixels(image, [factor](QRgb pixel) {
        // Truncation makes 0.5 x 255 = 127.5 into 127.
        const uint alpha = uint(factor * float(qAlpha(pixel)));
        return (pixel & 0x00FFFFFFu) | (alpha << 24);
    });
}

QImage highlightClippingView(const QImage& image)
{
    return clippingView(image, [](QRgb rgb) -> QRgb {
        // Must come before the range test, which white also passes: it would turn into 0xFF7F7F.
        if (rgb == 0xFFFFFFu)
            return 0xFFFFFFu;
        if (qRed(rgb) >= 0xF0 && qGreen(rgb) >= 0xF0 && qBlue(rgb) >= 0xF0)
            return clippingFalseColor(rgb);
        return 0xFF000000u;
    });
}

QImage shadowClippingView(const QImage& image)
{
    return clippingView(image, [](QRgb rgb) -> QRgb {
        // Tested first for the same reason: black would otherwise come out as the false colour
        // 0x800000.
        if (rgb == 0)
            return 0;
        if (qRed(rgb) < 0x10 && qGreen(rgb) < 0x10 && qBlue(rgb) < 0x10)
            return clippingFalseColor(rgb);
        return 0x00FFFFFFu;
    });
}
