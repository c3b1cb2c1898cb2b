#include "spindora/image/TwPictureProbe.h"

#include "spindora/image/TwImageFormats.h"
#include "spindora/image/TwImageReaderWriter.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwTiledImage.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <memory>

namespace {

// The signature, the length and type of the first chunk, and the fields of the header chunk up
// to the colour type.
constexpr int kPngHeaderBytes = 8 + 8 + 10;

} // namespace

QStringList TwPictureProbe::cameraRawSuffixes()
{
    return {QStringLiteral("arw"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("crw"),
            QStringLiteral("dng"), QStringLiteral("mrw"), QStringLiteral("nef"), QStringLiteral("nrw"),
            QStringLiteral("orf"), QStringLiteral("pef"), QStringLiteral("raf"), QStringLiteral("raw"),
            QStringLiteral("rw2"), QStringLiteral("srw")};
}

TwPictureProbe::Result TwPictureProbe::check(const QString& fileName, QString* reason)
{
    QString why;
    const auto answer = [&](Result result) {
        if (reason)
            *reason = result == Result::NoPicture || result == Result::Unreadable ? why : QString();
        return result;
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return answer(Result::Unreadable);
    }
    if (file.size() == 0)
        return answer(Result::Empty);
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (imageFormatForSuffix(suffix) == TwImageFileFormat::Raw || cameraRawSuffixes().contains(suffix))
        return answer(Result::Picture);

    const TwImageFileFormat format = imageFormatForContent(file.peek(imageSignatureLength));
    switch (format) {
    case TwImageFileFormat::Jpeg:
        if (TwImageReaderWriterJpeg::pictureSize(&file).isValid())
            return answer(Result::Picture);
        why = tr("No readable JPEG header of a colour picture");
        return answer(Result::NoPicture);
    case TwImageFileFormat::Png: {
        const QByteArray head = file.peek(kPngHeaderBytes);
        const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
        if (head.size() < kPngHeaderBytes || qFromBigEndian<quint32>(bytes + 8) != 13 || head.mid(12, 4) != "IHDR") {
            why = tr("No complete PNG header");
            return answer(Result::NoPicture);
        }
        const quint32 width = qFromBigEndian<quint32>(bytes + 16);
        const quint32 height = qFromBigEndian<quint32>(bytes + 20);
        const int colorType = bytes[25];
        if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
            why = tr("The PNG header gives no picture size");
            return answer(Result::NoPicture);
        }
        // RGB, palette and RGBA; the reader refuses greyscale.
        if (colorType != 2 && colorType != 3 && colorType != 6) {
            why = tr("Greyscale PNG files are not supported");
            return answer(Result::NoPicture);
        }
        return answer(Result::Picture);
    }
    case TwImageFileFormat::Tiff:
    case TwImageFileFormat::Photoshop: {
        // A tiled target: the header is read and checked against the file's size, no pixel
        // memory is taken. Declared first, so that the reader goes before its image.
        TwTiledImage target;
        const std::unique_ptr<TwImageReaderWriter> reader(createImageReaderWriter(format, &target, suffix, 90, true));
        if (!reader) {
            why = tr("Unsupported image format %1").arg(imageFileFormatName(format));
            return answer(Result::NoPicture);
        }
        const bool read = reader->readHeader(&file, nullptr);
        why = reader->errorString();
        reader->close();
        if (read)
            return answer(Result::Picture);
        if (why.isEmpty())
            why = tr("No readable %1 header").arg(imageFileFormatName(format));
        return answer(Result::NoPicture);
    }
    case TwImageFileFormat::Raw:
    case TwImageFileFormat::Unknown:
        break;
    }
    // The toolkit's readers, as the loader falls back to them: by the suffix, then the content.
    file.close();
    QImageReader toolkit(fileName);
    if (toolkit.canRead())
        return answer(Result::Picture);
    why = tr("No picture of a format the program opens");
    return answer(Result::NoPicture);
}
