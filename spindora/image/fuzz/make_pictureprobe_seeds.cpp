// Writes the seed corpus of the picture probe fuzzer with our own writers: a small picture in
// each format the engine reads by its content (JPEG, PNG, TIFF, Photoshop), and each cut short,
// as a file in a watched folder is while its writer is still at work.
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/image/TwImageReaderWriter.h"

#include "TwFuzzSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

#include <memory>

namespace {

QByteArray written(TwImageFileFormat format, const QString& suffix)
{
    TwImage image;
    if (!image.create(13, 9, 1, 0, 0, 0, 1))
        return QByteArray();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelF(x, y, float(x) / image.width(), float(y) / image.height(), 0.25f, 1.0f);
    const std::unique_ptr<TwImageReaderWriter> writer(createImageReaderWriter(format, &image, suffix, 80, true));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return writer && writer->write(&buffer, nullptr) ? buffer.data() : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    return TwFuzz::writeSeedCorpus(argc, argv, "make_pictureprobe_seeds", ".dat", [] {
        QList<QByteArray> seeds;
        const QList<std::pair<TwImageFileFormat, QString>> formats = {
            {TwImageFileFormat::Jpeg, QStringLiteral("jpg")},
            {TwImageFileFormat::Png, QStringLiteral("png")},
            {TwImageFileFormat::Tiff, QStringLiteral("tif")},
            {TwImageFileFormat::Photoshop, QStringLiteral("psd")},
        };
        for (const auto& [format, suffix] : formats) {
            const QByteArray whole = written(format, suffix);
            seeds << whole << whole.left(whole.size() / 2) << whole.left(24);
        }
        return seeds;
    });
}
