#include "spindora/project/TwOutputEncoding.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwImageReaderWriterPng.h"
#include "spindora/project/ProjectLogging.h"

#include <QBuffer>

namespace {

QByteArray encode(TwImageReaderWriter& writer, TwImage* image)
{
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

template <class Tone>
void toneInPlace(QImage& image, Tone tone)
{
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = tone(toneGrey(line[x]));
    }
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
    toneInPlace(image, [](int g) { return qRgba(g, 7 * g / 10, g / 4, 255); });
}
