#include "spindora/ui/skineditor/SkinDropFiles.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/SkinEditorLogging.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QSvgRenderer>
#include <QUrl>

namespace SkinDropFiles {

namespace {

// SVG and SWF data travel inside the skin file, whose XML the reader takes up to its own bound;
// a larger file could never be saved and read back, so it is not read at all.
constexpr qint64 maxMediaFileSize = 32 * 1024 * 1024;

QString lowerSuffix(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

bool readSmallFile(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (file.size() > maxMediaFileSize) {
        qCInfo(lcSkinEditor) << "dropped file too large:" << path << file.size();
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(lcSkinEditor) << "dropped file cannot be read:" << path << file.errorString();
        return false;
    }
    *bytes = file.read(maxMediaFileSize);
    return true;
}

} // namespace

QString nodeMimeType()
{
    return QStringLiteral("globara/node");
}

bool isAcceptedSuffix(const QString& lowerSuffix)
{
    static const QStringList others = {QStringLiteral("gif"), QStringLiteral("swf"), QStringLiteral("svgz"),
                                       QStringLiteral("svg"), QStringLiteral("mp3")};
    return others.contains(lowerSuffix) || readableImageSuffixes().contains(lowerSuffix);
}

QString firstLocalFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return QString();
    return data->urls().first().toLocalFile();
}

bool hasAcceptedFile(const QMimeData* data)
{
    const QString file = firstLocalFile(data);
    return !file.isEmpty() && isAcceptedSuffix(lowerSuffix(file));
}

Decoded decode(const QMimeData* data)
{
    Decoded decoded;
    if (!data || !data->hasUrls())
        return decoded;
    int number = -1;
    for (const QUrl& url : data->urls()) {
        ++number;
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isFile())
            continue;
        const QString suffix = lowerSuffix(path);
        Media media;
        media.number = number;
        if (suffix == QLatin1String("mp3")) {
            decoded.sounds.append(path);
            continue;
        }
        if (suffix == QLatin1String("svg") || suffix == QLatin1String("svgz")) {
            media.kind = Media::Svg;
            if (!readSmallFile(path, &media.data))
                continue;
        } else if (suffix == QLatin1String("swf")) {
            media.kind = Media::Swf;
            if (!readSmallFile(path, &media.data))
                continue;
        } else if (suffix == QLatin1String("gif") || readableImageSuffixes().contains(suffix)) {
            media.picture = loadPicture(path);
            if (media.picture.isNull() || media.picture.width() == 0 || media.picture.height() == 0)
                continue;
        } else {
            continue;
        }
        decoded.media.append(media);
    }
    return decoded;
}

QImage loadPicture(const QString& path)
{
    const QString suffix = lowerSuffix(path);
    if (suffix == QLatin1String("gif") || suffix == QLatin1String("png")) {
        QImageReader reader(path);
        const QSize size = reader.size();
        QString reason;
        if (!size.isValid() || !TwImage::isSizeAllowed(size.width(), size.height(), 1, &reason)) {
            qCInfo(lcSkinEditor) << "picture not imported:" << path << reason;
            return QImage();
        }
        return reader.read();
    }
    TwImage image;
    if (!image.load(path, nullptr)) {
        qCInfo(lcSkinEditor) << "picture not imported:" << path << image.errorString();
        return QImage();
    }
    return image.toQImage();
}

QSize svgViewBox(const QByteArray& data)
{
    const QByteArray plain = data.startsWith("\x1f\x8b") ? gunzipBounded(data) : data;
    if (plain.isEmpty())
        return QSize();
    QSvgRenderer renderer(plain);
    if (!renderer.isValid())
        return QSize();
    return renderer.viewBox().size();
}

QSize swfStageSize(const QByteArray& data)
{
    SwfFile movie;
    if (!movie.setData(data))
        return QSize();
    return QSize(movie.width, movie.height);
}

} // namespace SkinDropFiles
