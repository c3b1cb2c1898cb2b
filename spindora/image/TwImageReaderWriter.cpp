#include "spindora/image/TwImageReaderWriter.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageSettings.h"
#include "spindora/image/TwTiffIFD.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <climits>

TwImageReaderWriter::TwImageReaderWriter(TwImage* image)
    : m_image(image)
{
}

TwImageReaderWriter::~TwImageReaderWriter()
{
    closeFile();
}

void TwImageReaderWriter::closeFile()
{
    if (!m_file)
        return;
    m_file->close();
    delete m_file;
    m_file = nullptr;
}

QString TwImageReaderWriter::formatName() const
{
    return QString();
}

bool TwImageReaderWriter::isCancelled(TwProgress* progress)
{
    return progress && progress->isCancelled();
}

qint64 TwImageReaderWriter::readFully(QIODevice* device, void* data, qint64 n)
{
    qint64 done = 0;
    auto* out = static_cast<char*>(data);
    while (done < n) {
        const qint64 got = device->read(out + done, n - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

bool TwImageReaderWriter::checkImageSize(qint64 width, qint64 height, int bytesPerChannel, bool tiledUnbounded)
{
    QString reason;
    if (tiledUnbounded && m_image && m_image->isTiled()) {
        // A tiled image holds only the tiles in use in memory and pages the rest out (or leaves
        // them in the file, for a lazy reader): the pixel limit, which bounds one block of
        // memory, does not apply. The size must still fit its int coordinates; the tile table
        // refuses what it cannot hold when it is created.
        if (TwImage::isSizeAllowed(0, 0, bytesPerChannel, &reason)) {
            if (width >= 0 && height >= 0 && width <= INT_MAX && height <= INT_MAX)
                return true;
            reason = tr("Image size %1 x %2 is too large").arg(width).arg(height);
        }
    } else if (TwImage::isSizeAllowed(width, height, bytesPerChannel, &reason)) {
        return true;
    }
    setErrorString(reason);
    qCWarning(lcImage).noquote() << formatName() << "reader:" << reason;
    return false;
}

bool TwImageReaderWriter::load(const QString& fileName, TwProgress* progress)
{
    m_errorString.clear();
    const QString shortName = QFileInfo(fileName).fileName();
    if (progress)
        progress->setText(tr("Loading %1 '%2'").arg(formatName(), shortName));

    closeFile();
    auto* file = new QFile(fileName);
    m_file = file;
    bool result = false;
    if (!file->open(QIODevice::ReadOnly)) {
        setErrorString(tr("Cannot open '%1': %2").arg(shortName, file->errorString()));
    } else {
        result = read(file, progress);
        // A format may stop early on a cancel or on a failing device and still answer true;
        // neither is a loaded picture.
        if (isCancelled(progress)) {
            result = false;
            setErrorString(tr("Loading '%1' was cancelled").arg(shortName));
        } else if (result && file->error() != QFileDevice::NoError) {
            result = false;
            setErrorString(tr("Cannot read '%1': %2").arg(shortName, file->errorString()));
        }
        if (!result && m_errorString.isEmpty())
            setErrorString(tr("Cannot read %1 file '%2'").arg(formatName(), shortName));
    }
    // A lazy reader keeps its file open for readRows; a failed one has nothing left to read.
    if (!result || !isLazyLoading())
        closeFile();
    if (!result)
        qCWarning(lcImage).noquote() << m_errorString;
    return result;
}

bool TwImageReaderWriter::save(const QString& fileName, TwProgress* progress)
{
    m_errorString.clear();
    const QString shortName = QFileInfo(fileName).fileName();

    closeFile();
    // The picture goes to a temporary file beside the target, which replaces the target only
    // when everything was written: a failure never leaves a partial file in place of a good one.
    CheckedSaveFile file(fileName);
    bool result = false;
    if (!file.open()) {
        setErrorString(file.errorString());
    } else {
        if (progress)
            progress->setText(tr("Saving %1 '%2'").arg(formatName(), shortName));
        result = write(file.device(), progress);
        if (isCancelled(progress)) {
            // Also when the format stopped early and still answered true.
            result = false;
            setErrorString(tr("Saving '%1' was cancelled").arg(shortName));
        } else if (file.failed() || (result && !file.commit())) {
            // A failed write (a full disk, a lost device), also one the format did not notice:
            // the saver names the file and the cause, which the format's own message lacks.
            result = false;
            setErrorString(file.errorString());
        }
        if (!result && m_errorString.isEmpty())
            setErrorString(tr("Cannot write %1 file '%2'").arg(formatName(), fileName));
    }
    if (!result)
        qCWarning(lcImage).noquote() << m_errorString;
    return result;
}

bool TwImageReaderWriter::read(QIODevice*, TwProgress*)
{
    return false;
}

bool TwImageReaderWriter::write(QIODevice*, TwProgress*)
{
    return false;
}

bool TwImageReaderWriter::readRows(int)
{
    return false;
}

bool TwImageReaderWriter::readHeader(QIODevice*, TwProgress*)
{
    return false;
}

void TwImageReaderWriter::close() {}

bool TwImageReaderWriter::isLazyLoading() const
{
    return false;
}

void TwImage::setExifData(const QByteArray& exif)
{
    QBuffer buffer;
    buffer.setData(exif);
    if (!buffer.open(QIODevice::ReadOnly))
        return;
    auto* ifd = new TwTiffIFD(&buffer);
    if (!ifd->readHeader()) {
        // Not a TIFF structure: the picture keeps no directory and its texts stay.
        delete ifd;
        setIfd0(nullptr);
        return;
    }
    setIfd0(ifd);

    auto enabled = [](const char* key) { return imageSetting(QLatin1String(key), true).toBool(); };
    auto take = [](const QString& text, QString& member) {
        if (!text.isEmpty())
            member = text;
    };
    if (enabled("twimage/exif/readtitle"))
        take(ifd->documentName(), m_title);
    if (enabled("twimage/exif/readdescription"))
        take(ifd->imageDescription(), m_description);
    if (enabled("twimage/exif/readartist"))
        take(ifd->artist(), m_artist);
    if (enabled("twimage/exif/readcopyright"))
        take(ifd->copyright(), m_copyright);
    if (enabled("twimage/exif/readdatetime"))
        take(ifd->dateTime(), m_dateTime);

    // The sub-directories are read now, while the buffer they point into still exists.
    if (enabled("twimage/exif/keepall"))
        setExifIfd(ifd->exifDirectory());
    if (enabled("twimage/exif/readgps")) {
        setGpsIfd(ifd->gpsDirectory());
        if (m_gpsIfd) {
            qCDebug(lcImage) << "Lat/Lon:" << m_gpsIfd->latitude() << "," << m_gpsIfd->longitude();
            qCDebug(lcImage) << "Direction:" << m_gpsIfd->imageDirection();
            qCDebug(lcImage) << "Timestamp:" << m_gpsIfd->gpsTimeStamp();
        }
    }
}
