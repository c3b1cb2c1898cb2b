#include "spindora/outputbase/TwImageEncoding.h"

#include "spindora/image/TwImage.h"
#include "spindora/outputbase/OutputLogging.h"

#include <QBuffer>
#include <QImageReader>

QByteArray imageToPngData(const QImage& image)
{
    if (image.isNull())
        return QByteArray();
    TwImage picture(image.convertToFormat(QImage::Format_ARGB32));
    return twImageToPngData(&picture);
}

QByteArray imageToPngDataKeepFormat(const QImage& image)
{
    if (image.isNull())
        return QByteArray();
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        qCWarning(lcOutput, "picture of %d x %d pixels could not be encoded as PNG", image.width(), image.height());
        return QByteArray();
    }
    buffer.close();
    return data;
}

QByteArray imageToBase64Png(const QImage& image)
{
    return imageToPngDataKeepFormat(image).toBase64();
}

QVector<QRgb> macSystemPalette()
{
    static const QVector<QRgb> palette = [] {
        QVector<QRgb> colors;
        colors.reserve(256);
        const int cube[] = {255, 204, 153, 102, 51, 0};
        for (int r : cube)
            for (int g : cube)
                for (int b : cube)
                    colors.append(qRgb(r, g, b));
        colors.removeLast(); // the cube's black; black ends the palette
        const int ramp[] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
        for (int v : ramp)
            colors.append(qRgb(v, 0, 0));
        for (int v : ramp)
            colors.append(qRgb(0, v, 0));
        for (int v : ramp)
            colors.append(qRgb(0, 0, v));
        for (int v : ramp)
            colors.append(qRgb(v, v, v));
        colors.append(qRgb(0, 0, 0));
        return colors;
    }();
    return palette;
}

QImage imageToMacPalette(const QImage& image)
{
    if (image.isNull())
        return QImage();
    return image.convertToFormat(QImage::Format_Indexed8, macSystemPalette());
}

QImage imageFromData(const QByteArray& data)
{
    if (data.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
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
