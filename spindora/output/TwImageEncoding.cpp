/*
 * Converts pictures to PNG bytes or Base64 text and back, reporting failure as an empty array or
 * null image. Base64 input is decoded first, then takes the same path as raw data.
 */
#include "spindora/output/TwImageEncoding.h"

#include "spindora/image/TwImage.h"
#include "spindora/output/OutputLogging.h"

#include <QBuffer>
#include <QImageReader>

QByteArray imageToPngData(const QImage& image)
{
    if (image.isNull())
        return QByteArray();
    // Whatever format comes in, TwImage is given 32-bit pixels with alpha.
    TwImage picture(image.convertToFormat(QImage::Format_ARGB32));
    return twImageToPngData(&picture);
}

QByteArray imageToBase64Png(const QImage& image)
{
    if (image.isNull())
        return QByteArray();
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QByteArray();
    buffer.close();
    return data.toBase64();
}

QImage imageFromData(const QByteArray& data)
{
    if (data.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The bytes carry no file name, so the content alone selects the decoder.
    reader.setDecideFormatFromContent(true);
    // Must precede read(), since size() needs only the header, not decoded pixels.
    const QSize size = reader.size();
    QString reason;
    if (size.isValid() && !TwImage::isSizeAllowed(size.width(), size.height(), 1, &reason)) {
        qCWarning(lcOutput) << "picture not decoded:" << reason;
        return QImage();
    }
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

QImage imageFromBase64(const QByteArray& base64)
{
    return imageFromData(QByteArray::fromBase64(base64));
}
