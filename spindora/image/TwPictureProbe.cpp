#include "spindora/image/TwPictureProbe.h"

#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/image/TwImageReaderWriter.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwTiledImage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Result = TwPictureProbe::Result;

// The signature, the length and type of the first chunk, and the fields of the header chunk up
// to the colour type.
constexpr int kPngHeaderBytes = 8 + 8 + 10;
// A JPEG stream is read whole at 1/8 of its size: the decoder still reads and decodes every coded
// block (a stream cut short or damaged fails as at full size), with 1/64 of the pixel memory.
constexpr int kJpegReduction = 8;
// The kept bytes are read in pieces of this size, asking for a cancel between them.
constexpr qint64 kReadPiece = qint64(1) << 20;

bool countsUnread(const QString& suffix)
{
    return imageFormatForSuffix(suffix) == TwImageFileFormat::Raw || TwPictureProbe::cameraRawSuffixes().contains(suffix);
}

bool isCancelled(const TwPictureProbe::WholeReadOptions& options)
{
    return TwImageReaderWriter::isCancelled(options.progress);
}

// The toolkit's reader of the picture on device as QImageReader(fileName) chooses it: the
// suffix's reader when it can read the content, else the one the content names.
std::unique_ptr<QImageReader> toolkitReader(QIODevice* device, const QString& suffix)
{
    const qint64 start = device->pos();
    auto bySuffix = std::make_unique<QImageReader>(device, suffix.toLatin1());
    if (!suffix.isEmpty() && bySuffix->canRead())
        return bySuffix;
    bySuffix.reset();
    device->seek(start);
    return std::make_unique<QImageReader>(device);
}

// The header of the picture on device, from its start (check's rule for a file with bytes that
// is neither raw nor camera raw), and the size it gives into *size (when given; left as it is
// when the header does not tell it). Leaves the device anywhere.
Result probeHeader(QIODevice* device, const QString& suffix, QString* why, QSize* size = nullptr)
{
    QSize found;
    const auto picture = [&found, size] {
        if (size && found.isValid())
            *size = found;
        return Result::Picture;
    };
    const TwImageFileFormat format = imageFormatForContent(device->peek(imageSignatureLength));
    switch (format) {
    case TwImageFileFormat::Jpeg:
        found = TwImageReaderWriterJpeg::pictureSize(device);
        if (found.isValid())
            return picture();
        *why = TwPictureProbe::tr("No readable JPEG header of a colour picture");
        return Result::NoPicture;
    case TwImageFileFormat::Png: {
        const QByteArray head = device->peek(kPngHeaderBytes);
        const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
        if (head.size() < kPngHeaderBytes || qFromBigEndian<quint32>(bytes + 8) != 13 || head.mid(12, 4) != "IHDR") {
            *why = TwPictureProbe::tr("No complete PNG header");
            return Result::NoPicture;
        }
        const quint32 width = qFromBigEndian<quint32>(bytes + 16);
        const quint32 height = qFromBigEndian<quint32>(bytes + 20);
        const int colorType = bytes[25];
        if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
            *why = TwPictureProbe::tr("The PNG header gives no picture size");
            return Result::NoPicture;
        }
        // RGB, palette and RGBA; the reader refuses greyscale.
        if (colorType != 2 && colorType != 3 && colorType != 6) {
            *why = TwPictureProbe::tr("Greyscale PNG files are not supported");
            return Result::NoPicture;
        }
        found = QSize(int(width), int(height));
        return picture();
    }
    case TwImageFileFormat::Tiff:
    case TwImageFileFormat::Photoshop: {
        // A tiled target: the header is read and checked against the file's size, no pixel
        // memory is taken. Declared first, so that the reader goes before its image.
        TwTiledImage target;
        const std::unique_ptr<TwImageReaderWriter> reader(createImageReaderWriter(format, &target, suffix, 90, true));
        if (!reader) {
            *why = TwPictureProbe::tr("Unsupported image format %1").arg(imageFileFormatName(format));
            return Result::NoPicture;
        }
        const bool read = reader->readHeader(device, nullptr);
        *why = reader->errorString();
        reader->close();
        if (read) {
            found = QSize(target.width(), target.height());
            return picture();
        }
        if (why->isEmpty())
            *why = TwPictureProbe::tr("No readable %1 header").arg(imageFileFormatName(format));
        return Result::NoPicture;
    }
    case TwImageFileFormat::Raw:
    case TwImageFileFormat::Unknown:
        break;
    }
    // The toolkit's readers, as the loader falls back to them: by the suffix, then the content.
    const std::unique_ptr<QImageReader> toolkit = toolkitReader(device, suffix);
    if (toolkit->canRead()) {
        found = toolkit->size();
        return picture();
    }
    *why = TwPictureProbe::tr("No picture of a format the program opens");
    return Result::NoPicture;
}

// Reads all of the picture's data from the start of device, whose header probeHeader found to be
// a picture, as the loader reads it (TwImage::loadReduced).
Result readPicture(QIODevice* device, const QString& suffix, const TwPictureProbe::WholeReadOptions& options,
                   QString* why)
{
    const auto refused = [why](const QString& reason, TwImageFileFormat format) {
        *why = !reason.isEmpty() ? reason : TwPictureProbe::tr("Cannot read %1 data").arg(imageFileFormatName(format));
        return Result::NoPicture;
    };
    const TwImageFileFormat format = imageFormatForContent(device->peek(imageSignatureLength));
    if (format != TwImageFileFormat::Unknown && format != TwImageFileFormat::Raw) {
        const bool jpeg = format == TwImageFileFormat::Jpeg;
        if (jpeg) {
            // The loader decodes at full size: a size it refuses is no picture, whatever a reduced
            // decode could hold.
            const QSize full = TwImageReaderWriterJpeg::pictureSize(device);
            QString reason;
            if (full.isValid() && !TwImage::isSizeAllowed(full.width(), full.height(), 1, &reason))
                return refused(reason, format);
            if (!device->seek(0))
                return refused(device->errorString(), format);
        }
        // A JPEG stream into a plain picture at 1/8 of its size, every other format into a tiled
        // image: memory stays bounded for large pictures. Declared first, so that the reader goes
        // before its image.
        const std::unique_ptr<TwImage> target = jpeg ? std::make_unique<TwImage>() : std::make_unique<TwTiledImage>();
        // The format's reader as the loader makes it (TwImageFormats.h).
        const auto makeReader = [&] {
            return std::unique_ptr<TwImageReaderWriter>(createImageReaderWriter(format, target.get(), suffix, 90, true));
        };
        std::unique_ptr<TwImageReaderWriter> reader = makeReader();
        if (!reader)
            return refused(TwPictureProbe::tr("Unsupported image format %1").arg(imageFileFormatName(format)), format);
        if (auto* jpegReader = dynamic_cast<TwImageReaderWriterJpeg*>(reader.get()))
            jpegReader->setScaleDenominator(kJpegReduction);
        // A tiled target takes TIFF and Photoshop pictures above the pixel limit, which a project
        // of plain images refuses: the header says which, before any pixel is read.
        if (!options.tiled && (format == TwImageFileFormat::Tiff || format == TwImageFileFormat::Photoshop)) {
            const bool header = reader->readHeader(device, nullptr);
            QString reason = reader->errorString();
            reader->close();
            if (!header)
                return refused(reason, format);
            if (!TwImage::isSizeAllowed(target->width(), target->height(), target->bytesPerChannel(), &reason))
                return refused(reason, format);
            if (!device->seek(0))
                return refused(device->errorString(), format);
            reader = makeReader();
        }
        const bool read = reader->read(device, options.progress);
        const QString reason = reader->errorString();
        reader->close();
        // A tile that could not get memory holds no data: not read whole.
        if (!read || (target->isTiled() && static_cast<TwTiledImage*>(target.get())->hasFailed()))
            return refused(reason, format);
        return Result::Picture;
    }
    // As the loader reads with the toolkit: sizes above the pixel limit are refused first.
    const std::unique_ptr<QImageReader> toolkit = toolkitReader(device, suffix);
    const QSize size = toolkit->size();
    QString reason;
    if (size.isValid() && !TwImage::isSizeAllowed(size.width(), size.height(), 1, &reason))
        return refused(reason, format);
    QImage image;
    if (!toolkit->read(&image))
        return refused(toolkit->errorString(), format);
    return Result::Picture;
}

// The whole read of a device holding size bytes, from its start.
Result readWholeDevice(QIODevice* device, qint64 size, const QString& suffix, const TwPictureProbe::WholeReadOptions& options,
                       QString* why)
{
    if (size == 0)
        return Result::Empty;
    if (countsUnread(suffix))
        return Result::Picture;
    const Result header = probeHeader(device, suffix, why);
    if (header != Result::Picture)
        return header;
    if (!device->seek(0)) {
        *why = device->errorString();
        return Result::Unreadable;
    }
    const Result whole = readPicture(device, suffix, options, why);
    if (isCancelled(options)) {
        *why = TwPictureProbe::tr("Reading was cancelled");
        return Result::Unreadable;
    }
    return whole;
}

// What identifies the content of an open file between two looks at it.
struct Stamp {
    qint64 size = -1;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;

    bool operator==(const Stamp& other) const
    {
        return size == other.size && seconds == other.seconds && nanoseconds == other.nanoseconds;
    }
    bool operator!=(const Stamp& other) const { return !(*this == other); }
    // The modification time to the millisecond, as the file system's other readers give it.
    QDateTime modified() const { return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1000000); }
};

Stamp stampOf(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return Stamp();
    return Stamp {qint64(status.st_size), qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec)};
}

} // namespace

QStringList TwPictureProbe::cameraRawSuffixes()
{
    return {QStringLiteral("arw"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("crw"),
            QStringLiteral("dng"), QStringLiteral("mrw"), QStringLiteral("nef"), QStringLiteral("nrw"),
            QStringLiteral("orf"), QStringLiteral("pef"), QStringLiteral("raf"), QStringLiteral("raw"),
            QStringLiteral("rw2"), QStringLiteral("srw")};
}

bool TwPictureProbe::openRegularFile(QFile* file, const QString& path, QString* reason, bool* notAFile, bool* noFile)
{
    if (notAFile)
        *notAFile = false;
    if (noFile)
        *noFile = false;
    const auto failed = [&](int error) {
        if (noFile)
            *noFile = error == ENOENT || error == ENOTDIR;
        *reason = qt_error_string(error);
        return false;
    };
    const auto notRegular = [&] {
        if (notAFile)
            *notAFile = true;
        *reason = tr("No regular file");
        return false;
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    // Opening a FIFO without a writer would wait, and opening a device may act on it: only a
    // regular file is opened.
    if (::stat(name.constData(), &status) != 0)
        return failed(errno);
    if (!S_ISREG(status.st_mode))
        return notRegular();
    // Swapped for a FIFO since it was looked at: the open does not wait, and the descriptor says.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return failed(errno);
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return notRegular();
    }
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        *reason = file->errorString();
        ::close(descriptor);
        return false;
    }
    // The descriptor is closed here, where it was opened, when the file closes (also when it is
    // destroyed), rather than inside QtCore: a thread sanitiser leaves QtCore's calls out, and a
    // number it did not see closed, taken again by another thread's open, looks like a race.
    auto closing = std::make_shared<QMetaObject::Connection>();
    *closing = QObject::connect(file, &QIODevice::aboutToClose, [descriptor, closing] {
        QObject::disconnect(*closing);
        ::close(descriptor);
    });
    return true;
}

namespace {

// check's answer for the file, with why it is no picture, and the header's size into *size (when
// given and the header tells it).
TwPictureProbe::Result probeFile(const QString& fileName, QString* why, QSize* size)
{
    QFile file;
    bool notAFile = false;
    if (!TwPictureProbe::openRegularFile(&file, fileName, why, &notAFile))
        return notAFile ? Result::NotAFile : Result::Unreadable;
    if (file.size() == 0)
        return Result::Empty;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (countsUnread(suffix))
        return Result::Picture;
    return probeHeader(&file, suffix, why, size);
}

} // namespace

TwPictureProbe::Result TwPictureProbe::check(const QString& fileName, QString* reason)
{
    QString why;
    const Result result = probeFile(fileName, &why, nullptr);
    if (reason)
        *reason = result == Result::NoPicture || result == Result::Unreadable || result == Result::NotAFile ? why : QString();
    return result;
}

QSize TwPictureProbe::pictureSize(const QString& fileName)
{
    QString why;
    QSize size;
    return probeFile(fileName, &why, &size) == Result::Picture ? size : QSize();
}

TwPictureProbe::Result TwPictureProbe::readWholeData(const QByteArray& data, const QString& fileName,
                                                     const WholeReadOptions& options, QString* reason)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString why;
    const Result result = readWholeDevice(&buffer, bytes.size(), QFileInfo(fileName).suffix().toLower(), options, &why);
    if (reason)
        *reason = result == Result::Picture || result == Result::Empty ? QString() : why;
    return result;
}

TwPictureProbe::WholeRead TwPictureProbe::readWhole(const QString& fileName, const WholeReadOptions& options)
{
    WholeRead read;
    QFile file;
    bool notAFile = false;
    if (!openRegularFile(&file, fileName, &read.reason, &notAFile, &read.noFile)) {
        read.result = notAFile ? Result::NotAFile : Result::Unreadable;
        return read;
    }
    const int descriptor = file.handle();
    const Stamp before = stampOf(descriptor);
    read.size = before.size;
    read.modified = before.modified();
    const QString suffix = QFileInfo(fileName).suffix().toLower();

    QByteArray data;
    bool kept = false;
    if (options.keepDataUpTo >= 0 && before.size > options.keepDataUpTo) {
        read.dataError =
            tr("The file has %1 bytes; files of more than %2 bytes are not copied").arg(before.size).arg(options.keepDataUpTo);
    } else if (options.keepDataUpTo >= 0) {
        // Read once: the picture is judged from these bytes, and these bytes are what the caller
        // copies.
        while (!file.atEnd() && data.size() <= before.size && !isCancelled(options)) {
            const QByteArray piece = file.read(kReadPiece);
            if (piece.isEmpty())
                break;
            data += piece;
        }
        if (file.error() != QFileDevice::NoError || isCancelled(options)) {
            read.reason = file.error() != QFileDevice::NoError ? file.errorString() : tr("Reading was cancelled");
            read.result = Result::Unreadable;
            return read;
        }
        kept = true;
    }

    QString why;
    if (kept) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        read.result = readWholeDevice(&buffer, data.size(), suffix, options, &why);
    } else {
        read.result = readWholeDevice(&file, before.size, suffix, options, &why);
        if (read.result != Result::Unreadable && file.error() != QFileDevice::NoError) {
            why = file.errorString();
            read.result = Result::Unreadable;
        }
    }
    // Written meanwhile: what was read may be part old, part new.
    const Stamp after = stampOf(descriptor);
    if (after != before || (kept && data.size() != before.size)) {
        read.size = after.size;
        read.modified = after.modified();
        read.result = Result::NoPicture;
        why = tr("The file changed while it was read");
    }
    read.reason = read.result == Result::Picture || read.result == Result::Empty ? QString() : why;
    if (read.result == Result::Picture && kept)
        read.data = data;
    return read;
}
