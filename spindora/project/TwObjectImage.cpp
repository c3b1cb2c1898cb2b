/*
 * Loads, turns, crops and scales the picture of one grid cell and keeps its thumbnail. A
 * TwPictureSource is first gathered from the project, then loadPicture decodes from that
 * description alone, and noteLoaded records the file's time on the cell. The thumbnail follows the
 * same path with an optional reduced decode, then cropping, scaling, colour conversion and
 * processing. Encoded output pictures are dropped when the file name changes or the thumbnail is
 * remade. The source identity stored with the thumbnail lets fileChange notice a replaced file.
 */
#include "spindora/project/TwObjectImage.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwImageSettings.h"
#include "spindora/image/TwPictureProbe.h"
#include "spindora/image/TwTiledImage.h"
#include "spindora/project/ProjectLogging.h"
#include "spindora/project/TwObjectProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

// The library's resources are compiled into the static library; referencing their initialiser
// keeps the linker from dropping them. Outside any namespace, as Q_INIT_RESOURCE requires.
static void initProjectResources()
{
    Q_INIT_RESOURCE(spindora_project);
}

namespace {

constexpr int band = 256;
constexpr int tileSize = 512;
// Input type whose pictures are samples inside one movie file instead of separate files.
constexpr int inputTypeQtvr = 2;

// The placeholder tile: the embedded "no image" picture, or a drawn stand-in should the resource
// not be readable.
QImage noImageTile()
{
    // The static local runs the registration once, on the first call, and must come before the
    // resource path is opened.
    static const bool registered = (initProjectResources(), true);
    Q_UNUSED(registered)
    QImage tile(QStringLiteral(":/images/noimage.jpg"));
    if (tile.isNull()) {
        tile = QImage(tileSize, tileSize, QImage::Format_ARGB32);
        tile.fill(Qt::white);
        QPainter painter(&tile);
        painter.setPen(QPen(QColor(200, 200, 200), 8));
        painter.drawLine(0, 0, tileSize - 1, tileSize - 1);
        painter.drawLine(tileSize - 1, 0, 0, tileSize - 1);
    }
    // createMissingImage reads the scan lines as QRgb, which needs this 32-bit format.
    return tile.convertToFormat(QImage::Format_ARGB32);
}

// Writes the 8-bit display pixel argb at the depth of an image: 16-bit as value x 257, float as
// linear light ((v / 255)^2.2) with linear alpha.
void encodePixel(quint32 argb, int bytesPerChannel, uchar* out)
{
    // Channels are stored in the order red, green, blue, alpha, whatever the depth.
    const int channels[4] = {qRed(argb), qGreen(argb), qBlue(argb), qAlpha(argb)};
    for (int c = 0; c < 4; ++c) {
        if (bytesPerChannel == 1) {
            out[c] = uchar(channels[c]);
        } else if (bytesPerChannel == 2) {
            // 255 * 257 = 65535, so the full 8-bit range fills the 16-bit one; 128 becomes 32896.
            // The bytes are copied because out need not be aligned for a wider type.
            const quint16 v = quint16(channels[c] * 257);
            std::memcpy(out + 2 * c, &v, 2);
        } else {
            // A colour value of 128 becomes about 0.22, while an alpha of 128 stays proportional
            // at about 0.5.
            const float linear = c == 3 ? channels[c] / 255.0f : float(std::pow(channels[c] / 255.0, 2.2));
            std::memcpy(out + 4 * c, &linear, 4);
        }
    }
}

// Visits every pixel of image in bands of 256 rows, fetching the pixel address again at every
// 256-pixel run, so that plain and tiled pictures work alike.
template <class Visit>
void forEachPixel(TwImage* image, int x0, int y0, int x1, int y1, bool forWrite, Visit visit)
{
    const int bpp = image->bytesPerPixel();
    // Bands end at multiples of 256 even when y0 is not one: rows 100 to 600 are visited as
    // 100-255, 256-511 and 512-600.
    for (int bandTop = y0; bandTop <= y1; bandTop = (bandTop / band + 1) * band) {
        const int bandBottom = std::min(y1, (bandTop / band + 1) * band - 1);
        image->lockRegion(x0, bandTop, x1, bandBottom);
        for (int y = bandTop; y <= bandBottom; ++y) {
            uchar* p = nullptr;
            for (int x = x0; x <= x1; ++x) {
                // Stepping by the pixel size holds only inside a run; at a multiple of 256 the
                // next pixel may lie in another block of memory.
                if (p == nullptr || x % band == 0)
                    p = image->pixelPointer(x, y, forWrite);
                else
                    p += bpp;
                visit(x, y, p);
            }
        }
        // Each band is unlocked before memory is released, so a large picture is not held locked
        // as a whole.
        image->unlockRegion(x0, bandTop, x1, bandBottom);
        image->releaseMemory();
    }
}

} // namespace

TwObjectImage::TwObjectImage(TwObjectProject* project)
    : m_project(project)
{
}

TwObjectImage::~TwObjectImage() = default;

// The cached encodings belong to the old file. Setting the same name again keeps them, and the
// thumbnail is left alone in either case.
void TwObjectImage::setFileName(const QString& fileName)
{
    if (fileName != m_fileName)
        clearCachedEncodings();
    m_fileName = fileName;
}

QString TwObjectImage::fromStoredName(const QString& stored)
{
    // Project files written on the other system separate folders with "\"; here "/" is the
    // only separator. Case is kept: the file system here tells "A.JPG" from "a.jpg".
    QString name = stored;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

QString TwObjectImage::absoluteFilename() const
{
    if (!m_project)
        return QString();
    return m_project->absoluteFilePath(m_fileName, true);
}

// The position is not stored here: the project is asked on each call, and -1 means that there is
// no project. The same holds for row, state and animation.
int TwObjectImage::column() const
{
    return m_project ? m_project->columnOfImage(this) : -1;
}

int TwObjectImage::row() const
{
    return m_project ? m_project->rowOfImage(this) : -1;
}

int TwObjectImage::state() const
{
    return m_project ? m_project->stateOfImage(this) : -1;
}

int TwObjectImage::animation() const
{
    return m_project ? m_project->animationOfImage(this) : -1;
}

// Goes through setFileName, so a changed name also drops the cached encodings; a null node leaves
// the name as it is.
void TwObjectImage::setFilenameFromConfig(const RtvConfigObjectInputImage* node)
{
    if (node)
        setFileName(fromStoredName(node->filename()));
}

// Needs a letter, a colon and a separator: "C:/a.jpg" and "C:\a.jpg" match, "C:a.jpg" does not.
// The limit of 128 is there because isLetter also accepts letters outside ASCII.
bool TwObjectImage::isDriveLetterPath(const QString& name)
{
    if (name.length() < 3 || name.at(1) != QLatin1Char(':'))
        return false;
    const QChar drive = name.at(0);
    const QChar separator = name.at(2);
    return drive.unicode() < 128 && drive.isLetter() &&
           (separator == QLatin1Char('/') || separator == QLatin1Char('\\'));
}

// For separate files the name follows the cell's picture: "/p/img.01.jpg" gives
// "/p/img.01_hs.png". The cells of a movie share one file, so indices tell them apart, added for
// dimensions larger than 1. With 36 columns, 1 row and 2 states, column 5 in state 1 of
// "/p/shoe.mov" gives "/p/shoe_5_1_hs.png".
QString TwObjectImage::hotspotFilename() const
{
    if (!m_project)
        return QString();
    const bool movie = m_project->inputType() == inputTypeQtvr;
    QString file = absoluteFilename();
    if (movie && m_project->configuration())
        file = m_project->absoluteFilePath(m_project->configuration()->filename(), true);
    const QFileInfo info(file);
    QString result = TwProject::withTrailingSlash(info.path()) + info.completeBaseName();
    if (movie) {
        if (m_project->columns() > 1)
            result += QStringLiteral("_%1").arg(column());
        if (m_project->rows() > 1)
            result += QStringLiteral("_%1").arg(row());
        if (m_project->states() > 1)
            result += QStringLiteral("_%1").arg(state());
    }
    return result + QStringLiteral("_hs.png");
}

// An empty result means that there is no file to load. A drive-letter name counts as missing
// without a look at the disk, and so does a path that names a folder.
QString TwObjectImage::existingPictureFile() const
{
    if (!m_project || m_fileName.isEmpty() || isDriveLetterPath(m_fileName))
        return QString();
    const QString file = absoluteFilename();
    const QFileInfo info(file);
    if (!info.isFile())
        return QString();
    return file;
}

// Movies and missing files give the default identity, the same one pictureSource leaves in its
// result for them, so the two can be compared.
TwFileIdentity TwObjectImage::pictureFileIdentity() const
{
    if (!m_project || m_project->inputType() == inputTypeQtvr)
        return TwFileIdentity();
    const QString file = existingPictureFile();
    return file.isEmpty() ? TwFileIdentity() : TwFileIdentity::ofTarget(file);
}

// An angle such as 45 is not rounded: it gives 0 turns and sets valid to false. The pointer may be
// null. Adding 4 is needed because the remainder of a negative number is negative in C++.
int TwObjectImage::quarterTurns(int orientation, bool* valid)
{
    const bool multiple = orientation % 90 == 0;
    if (valid)
        *valid = multiple;
    if (!multiple)
        return 0;
    // -90 is 3, 450 is 1.
    return ((orientation / 90) % 4 + 4) % 4;
}

// Collects what loadPicture needs, so decoding itself does not have to ask the project. The result
// holds either a movie sample or a file, or neither when the picture is missing.
TwPictureSource TwObjectImage::pictureSource() const
{
    TwPictureSource source;
    if (!m_project)
        return source;
    if (m_project->inputType() == inputTypeQtvr) {
        const TwObjectMovieInput* movie = m_project->movie();
        const int index = m_project->indexOfImage(this);
        if (movie && index >= 0)
            source.movieSample = movie->imageSample(index);
    } else {
        source.file = existingPictureFile();
        // Taken before decoding: if the file is replaced while it is read, the stored identity is
        // the older one and fileChange can report the difference.
        if (!source.file.isEmpty())
            source.identity = TwFileIdentity::ofTarget(source.file);
        source.tiled = imageSetting(QStringLiteral("general/usetiledimage"), false).toBool();
    }
    const RtvConfigObject* config = m_project->configuration();
    const RtvConfigObjectCrop* crop = config && config->imageprocessing ? config->imageprocessing->crop : nullptr;
    // The orientation belongs to the crop settings and has no effect while they are disabled.
    if (crop && crop->enable() && crop->orientation() != 0) {
        bool valid = true;
        source.quarterTurns = quarterTurns(crop->orientation(), &valid);
        if (!valid)
            qCWarning(lcProject, "Orientation %d is not a multiple of 90 degrees; the picture is not turned",
                     crop->orientation());
    }
    return source;
}

namespace {

// The size of a thumbnail whose longer side is size, of a cut of w x h.
QSize thumbnailSizeFor(qint64 w, qint64 h, int size)
{
    // A cut of 3000 x 2000 with size 150 gives 150 x 100. The lower bound of 1 matters for extreme
    // shapes: 10000 x 10 would give a height of 0. Both w and h must be positive, because the
    // larger one is the divisor.
    return QSize(int(std::max<qint64>(1, w > h ? size : size * w / h)),
                 int(std::max<qint64>(1, w > h ? h * size / w : size)));
}

} // namespace

// --- Reduced decoding -------------------------------------------------------------------------
// The region's pixels the filtered resample keeps at least, as a multiple of the target's, when
// a picture is decoded at a reduced size.
constexpr int reducedResampleFactor = 2;

// Turned pictures are left out because loadPicture turns after decoding, and an odd number of
// turns would swap the sides that reductionOf compares. Tiled pictures are loaded at full size
// anyway.
bool TwPictureSource::canReduce() const
{
    return !file.isEmpty() && movieSample.isEmpty() && !tiled && quarterTurns == 0;
}

QSize TwPictureSource::storedJpegSize() const
{
    return TwImageReaderWriterJpeg::pictureSize(file);
}

// If the start value is 8 and the corner is at (12, 8), 12 is not a multiple of 8, so 4 is used. A
// corner with an odd coordinate ends at 1, which means a full decode.
int TwPictureSource::reductionFor(const QRect& region, const QSize& target)
{
    int r = TwImageReaderWriterJpeg::scaleDenominatorFor(region.size(), target, reducedResampleFactor);
    // A corner between two reduced pixels would move the whole output by up to a quarter of its
    // pixels; the far edges round to the nearest reduced pixel, which stretches the output by
    // less than one reduced pixel over its width.
    while (r > 1 && (region.left() % r != 0 || region.top() % r != 0))
        r /= 2;
    return r;
}

// Finds out from the size whether the reduction really took place. For a full size of 4001 x 3000
// and a reduction of 4 the sides round up to 1001 x 750; a picture of another size, such as the
// full one, counts as unreduced.
int TwPictureSource::reductionOf(const QSize& decodedSize) const
{
    if (reduction <= 1 || !fullSize.isValid())
        return 1;
    const QSize reduced((fullSize.width() + reduction - 1) / reduction, (fullSize.height() + reduction - 1) / reduction);
    return decodedSize == reduced ? reduction : 1;
}

// Rounds the edges, not the width, so errors do not add up at the far side. Left 8 and width 1001
// at reduction 4 give edges 2 and 252, so the width is 250. A region never shrinks below one
// pixel.
QRect TwPictureSource::reducedRect(const QRect& region, int reduction)
{
    if (reduction <= 1)
        return region;
    const auto at = [reduction](int v) { return int(std::lround(double(v) / reduction)); };
    const int left = at(region.left());
    const int top = at(region.top());
    return QRect(left, top, std::max(1, at(region.left() + region.width()) - left),
                 std::max(1, at(region.top() + region.height()) - top));
}

// The caller owns the result; null means that nothing was loaded. A movie sample takes precedence
// over a file. No member is used here, so noting the load on the cell is left to the caller.
TwImage* TwObjectImage::loadPicture(const TwPictureSource& source, TwProgress* progress)
{
    std::unique_ptr<TwImage> picture;
    if (!source.movieSample.isEmpty()) {
        picture = std::make_unique<TwImage>();
        if (!picture->loadFromData(source.movieSample, progress))
            return nullptr;
    } else {
        if (source.file.isEmpty())
            return nullptr;
        if (source.tiled)
            picture = std::make_unique<TwTiledImage>();
        else
            picture = std::make_unique<TwImage>();
        // A reduction applies to plain files; a tiled picture ignores it and is read at full size.
        const bool loaded = source.reduction > 1 && !source.tiled
                                ? picture->loadReduced(source.file, source.reduction, progress)
                                : picture->load(source.file, progress);
        if (!loaded) {
            qCWarning(lcProject, "Picture cannot be loaded: %s: %s", qPrintable(source.file),
                     qPrintable(picture->errorString()));
            return nullptr;
        }
    }
    // The turned picture is made first, and then the unturned one is deleted by reset.
    if (source.quarterTurns != 0)
        picture.reset(picture->rotated(source.quarterTurns));
    return picture.release();
}

// Movie samples have no file time of their own and leave the timestamp as it was.
void TwObjectImage::noteLoaded(const TwPictureSource& source)
{
    if (!source.file.isEmpty())
        m_timestamp = QFileInfo(source.file).lastModified();
}

// The caller owns the picture. The timestamp changes only after a successful load.
TwImage* TwObjectImage::loadImage(TwProgress* progress)
{
    if (!m_project)
        return nullptr;
    const TwPictureSource source = pictureSource();
    if (source.isEmpty())
        return nullptr;
    TwImage* picture = loadPicture(source, progress);
    if (picture)
        noteLoaded(source);
    return picture;
}

// Plain JPEG files are decoded straight into the caller's QImage, without a full TwImage in
// between; everything else takes the normal load and a conversion. reuse offers the reader an
// existing image to write into.
QImage TwObjectImage::loadDisplayImage(TwProgress* progress, QImage reuse)
{
    if (!m_project)
        return QImage();
    const TwPictureSource source = pictureSource();
    if (source.isEmpty())
        return QImage();
    // The loader chooses the format by content (a raw suffix by name): only what it would decode
    // as JPEG at full size and unturned goes the short way.
    const bool plainJpeg = !source.file.isEmpty() && source.movieSample.isEmpty() && !source.tiled
                           && source.reduction <= 1 && source.quarterTurns == 0
                           && imageFormatForSuffix(QFileInfo(source.file).suffix()) != TwImageFileFormat::Raw
                           && [&] {
                                  // Comes last in the chain of conditions, so the file is opened
                                  // only when all the cheaper tests have passed. A file that
                                  // cannot be opened takes the normal path, which reports the
                                  // failure.
                                  QFile file(source.file);
                                  return file.open(QIODevice::ReadOnly)
                                         && imageFormatForContent(file.read(imageSignatureLength)) == TwImageFileFormat::Jpeg;
                              }();
    if (!plainJpeg) {
        // Gives up this reference before the full decode, so the old image and the new picture
        // need not be in memory together.
        reuse = QImage();
        std::unique_ptr<TwImage> picture(loadPicture(source, progress));
        if (!picture)
            return QImage();
        noteLoaded(source);
        return picture->toQImage();
    }
    if (progress)
        progress->start();
    TwImage metadata;
    TwImageReaderWriterJpeg reader(&metadata);
    // The reader gets a pointer to the local parameter, which therefore has to stay in place until
    // load has returned.
    reader.setDisplayTarget(&reuse);
    const bool loaded = reader.load(QFileInfo(source.file).absoluteFilePath(), progress);
    // Comes before the result is tested, so that start and finish stay paired on failure too.
    if (progress)
        progress->finish();
    if (!loaded) {
        qCWarning(lcProject, "Picture cannot be loaded: %s: %s", qPrintable(source.file), qPrintable(reader.errorString()));
        return QImage();
    }
    noteLoaded(source);
    return reuse;
}

// A hotspot file beside the picture wins over the hotspot track of a movie. If that file exists
// but cannot be read, the answer is null, and the movie is not tried instead. The caller owns the
// result.
TwImage* TwObjectImage::loadHotspotImage(TwProgress* progress)
{
    if (!m_project)
        return nullptr;
    const QString file = hotspotFilename();
    if (QFileInfo(file).isFile() && !isDriveLetterPath(m_fileName)) {
        auto* picture = new TwImage;
        if (picture->load(file, progress))
            return picture;
        delete picture;
        return nullptr;
    }
    if (m_project->inputType() != inputTypeQtvr)
        return nullptr;
    const TwObjectMovieInput* movie = m_project->movie();
    const int index = m_project->indexOfImage(this);
    const QByteArray sample = movie && index >= 0 ? movie->hotspotSample(index) : QByteArray();
    if (sample.isEmpty())
        return nullptr;
    auto* picture = new TwImage;
    if (!picture->loadFromData(sample, progress)) {
        delete picture;
        return nullptr;
    }
    return picture;
}

TwImage* TwObjectImage::createMissingImage(TwProgress* progress)
{
    int width = tileSize;
    int height = tileSize;
    int bytesPerChannel = 1;
    const TwObjectImagePtr first = m_project ? m_project->image(0, 0, 0, 0) : TwObjectImagePtr();
    // When the missing cell is the first one itself, there is no point in loading it for its size.
    if (first && first.data() != this) {
        if (TwImage* picture = first->loadImage(progress)) {
            if (!picture->isEmpty()) {
                width = picture->width();
                height = picture->height();
                bytesPerChannel = picture->bytesPerChannel();
            }
            delete picture;
        }
    }

    auto* result = new TwImage(width, height, bytesPerChannel, 1, 1, 1, 1);
    // Without pixel memory there is nothing to paint; the caller gets the empty picture, not null.
    if (result->isEmpty())
        return result;
    const QImage tile = noImageTile();
    const int tw = tile.width();
    const int th = tile.height();
    // Copies of the tile from the top-left corner, cut at the right and bottom edges.
    forEachPixel(result, 0, 0, width - 1, height - 1, true, [&](int x, int y, uchar* out) {
        // The remainder repeats the tile: with a tile 512 pixels wide, column 600 reads tile
        // column 88.
        const auto* line = reinterpret_cast<const QRgb*>(tile.constScanLine(y % th));
        encodePixel(line[x % tw], bytesPerChannel, out);
    });
    return result;
}

void TwObjectImage::setImageSize(int width, int height)
{
    m_imageWidth = width;
    m_imageHeight = height;
}

// The identity goes together with the data, so it cannot be taken for that of encodings made
// later.
void TwObjectImage::clearCachedEncodings()
{
    m_cachedJpeg.clear();
    m_cachedPng.clear();
    m_cachedPreview.clear();
    m_encodedFrom = TwFileIdentity();
}

// Tells what is out of date against the file on disk. The thumbnail is checked first, because
// remaking it drops the encodings as well.
TwObjectImage::FileChange TwObjectImage::fileChange() const
{
    const bool encoded = !m_cachedJpeg.isEmpty() || !m_cachedPng.isEmpty() || !m_cachedPreview.isEmpty();
    // A failed attempt counts as well, so a picture that was missing and appears later is noticed.
    // A cancelled one does not, as it says nothing about the file.
    const bool tried = !m_thumbnail.isNull() || (m_thumbnailsMade > 0 && !m_thumbnailCancelled);
    // With nothing made yet nothing can be out of date, and the file need not be looked up.
    if (!tried && !encoded)
        return FileChange::None;
    const TwFileIdentity now = pictureFileIdentity();
    if (tried && !m_thumbnailSource.identity.sameVersion(now)) {
        qCDebug(lcProject) << "The picture" << m_fileName << "changed since its thumbnail was made";
        return FileChange::Thumbnail;
    }
    if (encoded && !m_encodedFrom.sameVersion(now)) {
        qCDebug(lcProject) << "The picture" << m_fileName << "changed since its output pictures were made";
        return FileChange::Encodings;
    }
    return FileChange::None;
}

TwImage* TwObjectImage::loadProcessedImage(TwProgress* progress)
{
    if (!m_project)
        return nullptr;
    TwImage* picture = loadImage(progress);
    if (!picture)
        return nullptr;
    // Frees the loaded picture on return, so processImage has to deliver a separate object.
    std::unique_ptr<TwImage> owned(picture);
    return m_project->processImage(picture, QRect(), 1.0f, column(), row(), state(), QPointF(0, 0));
}

// Applies just the crop to the hotspot picture, without the processing step that
// loadProcessedImage runs. The caller owns the result.
TwImage* TwObjectImage::processedHotspotImage(TwProgress* progress)
{
    if (!m_project)
        return nullptr;
    std::unique_ptr<TwImage> picture(loadHotspotImage(progress));
    if (!picture)
        return nullptr;
    const QRect r = m_project->imageCropRect(picture.get(), column(), row(), state());
    // A crop that covers the whole picture needs no copy.
    if (r == QRect(0, 0, picture->width(), picture->height()))
        return picture.release();
    // Areas of the crop outside the picture are filled with zeros, not with the background colour
    // that thumbnails get.
    TwImage* cut = picture->copy(r.x(), r.y(), r.width(), r.height(), 0, 0, 0, 0);
    // An empty copy of a non-empty rectangle means that the memory ran out. An empty rectangle is
    // passed on as an empty picture without a warning.
    if (cut && cut->isEmpty() && r.width() > 0 && r.height() > 0) {
        qCWarning(lcProject, "The hotspot picture could not be cut to %d x %d pixels: not enough memory", r.width(), r.height());
        delete cut;
        return nullptr;
    }
    return cut;
}

void TwObjectImage::updateThumbnail(TwProgress* progress)
{
    if (!m_project)
        return;
    // The picture may have changed (a reshoot, a replaced file) or its processing: no encoded
    // output picture of the cell may outlive this.
    const TwPictureSource source = thumbnailSource();
    // A missing picture is passed on as null, so that the old thumbnail, size and encodings are
    // cleared as well.
    updateThumbnailFrom(source, std::unique_ptr<TwImage>(source.isEmpty() ? nullptr : loadPicture(source, progress)),
                        progress);
}

// Takes over a picture already decoded from source, which must be the description it was loaded
// with, since reduction and full size are read from it. Null stands for a failed or cancelled
// load. The stored state is reset first, then the thumbnail is made, and the signals come last.
void TwObjectImage::updateThumbnailFrom(const TwPictureSource& source, std::unique_ptr<TwImage> picture,
                                        TwProgress* progress)
{
    if (!m_project)
        return;
    clearCachedEncodings();
    // Stored even when there is no picture: fileChange compares against it to see whether the file
    // has appeared since.
    m_thumbnailSource = source;
    ++m_thumbnailsMade;
    if (picture)
        noteLoaded(source);
    // Noted before the signals below: the windows they reach look at the cell at once.
    m_thumbnailCancelled = false;
    // This path emits no signal; the thumbnail is null and the size -1 x -1 afterwards.
    if (!picture || picture->width() <= 0 || picture->height() <= 0 || picture->isEmpty()) {
        setImageSize(-1, -1);
        if (!m_thumbnail.isNull())
            m_thumbnail = QImage();
        // Keeps a cancelled load apart from a broken picture, so that fileChange does not treat it
        // as a finished attempt.
        m_thumbnailCancelled = progress && progress->isCancelled();
        return;
    }
    // The size noted for the cell is that of the stored picture. A 4000 x 3000 file decoded at a
    // quarter still counts as 4000 x 3000.
    const int reduction = source.reductionOf(QSize(picture->width(), picture->height()));
    if (reduction > 1)
        setImageSize(source.fullSize.width(), source.fullSize.height());
    else
        setImageSize(picture->width(), picture->height());
    const int t = m_project->thumbnailSize();
    // With thumbnails switched off, a transparent pixel takes their place. It is not null, so the
    // cell counts as done in fileChange.
    if (t <= 0) {
        m_thumbnail = QImage(1, 1, QImage::Format_ARGB32);
        m_thumbnail.fill(Qt::transparent);
    } else {
        m_thumbnail = processedThumbnail(std::move(picture), t, progress, reduction, source.fullSize);
        m_thumbnailCancelled = m_thumbnail.isNull() && progress && progress->isCancelled();
    }
    // Sent even when the thumbnail could not be made, so listeners must expect a null image.
    emit newThumbnail();
    emit m_project->imagesUpdated();
}

// Asks the probe for the size instead of loading the picture. Movies and missing files have no
// file name here and give an invalid size.
QSize TwObjectImage::storedPictureSize() const
{
    const TwPictureSource source = pictureSource();
    if (source.file.isEmpty())
        return QSize();
    const QSize stored = TwPictureProbe::pictureSize(source.file);
    // An odd number of quarter turns swaps the sides: 4000 x 3000 becomes 3000 x 4000.
    return source.quarterTurns % 2 == 1 ? stored.transposed() : stored;
}

QImage TwObjectImage::showableThumbnail() const
{
    return m_thumbnail;
}

// Adds to pictureSource the reduction that the thumbnail can bear. Without a project or a
// thumbnail size the source stays unreduced, and the early return also keeps the lambdas below
// from using a null project.
TwPictureSource TwObjectImage::thumbnailSource() const
{
    TwPictureSource source = pictureSource();
    const int size = m_project ? m_project->thumbnailSize() : 0;
    if (size <= 0)
        return source;
    const int c = column();
    const int r = row();
    const int s = state();
    // The cut the thumbnail shows, as processedThumbnail finds it; the reduction goes by its
    // size against the thumbnail's.
    const auto cutFor = [&](const QSize& full) {
        QRect cut = m_project->imageCropRect(full, c, r, s);
        // An empty crop means the whole picture, here as in processedThumbnail; the two must
        // agree, or the reduction would be chosen for another region.
        if (cut.width() <= 0 || cut.height() <= 0)
            cut = QRect(QPoint(0, 0), full);
        return cut;
    };
    source.reduceFor([&](const QSize& full) {
        const QRect cut = cutFor(full);
        return std::make_pair(cut, thumbnailSizeFor(cut.width(), cut.height(), size));
    });
    return source;
}

// Crops, scales, converts the colours and then processes, in that order, so the processing runs on
// the few pixels of the thumbnail. A null image means failure. The picture is handed over so that
// it can be freed along the way.
QImage TwObjectImage::processedThumbnail(std::unique_ptr<TwImage> picture, int size, TwProgress* progress,
                                         int reduction, const QSize& fullSize)
{
    const int c = column();
    const int r = row();
    const int s = state();
    // The crop is worked out in pixels of the stored picture, whatever size was decoded.
    const QSize full = reduction > 1 ? fullSize : QSize(picture->width(), picture->height());
    QRect cut = m_project->imageCropRect(full, c, r, s);
    if (cut.width() <= 0 || cut.height() <= 0)
        cut = QRect(QPoint(0, 0), full);
    const qint64 w = cut.width();
    const qint64 h = cut.height();
    const QSize thumbnailSize = thumbnailSizeFor(w, h, size);
    const int tw = thumbnailSize.width();
    const int th = thumbnailSize.height();

    // The cut gets the background colour where it leaves the picture, as the outputs do.
    const TwRgbaF background = m_project->cropBackground();
    // On a picture decoded at a reduced size, the same cut in its pixels.
    const QRect decodedCut = TwPictureSource::reducedRect(cut, reduction);
    std::unique_ptr<TwImage> cutPicture(picture->copy(decodedCut.x(), decodedCut.y(), decodedCut.width(),
                                                      decodedCut.height(), background.r, background.g, background.b,
                                                      background.a));
    // Frees the full picture before scaling, since the cut is all that is needed from here on.
    picture.reset();
    TwImage scaledPicture;
    if (!cutPicture || cutPicture->isEmpty() || !scaledPicture.scaled(cutPicture.get(), progress, tw, th)) {
        qCWarning(lcProject, "The thumbnail of %s could not be made", qPrintable(m_fileName));
        return QImage();
    }
    // The conversion below needs to know which profile the scaled pixels are in.
    scaledPicture.copyColorProfile(cutPicture.get());
    cutPicture.reset();
    // An empty profile is sRGB already (convertToProfile then answers false for "nothing done").
    if (!scaledPicture.iccProfile().isEmpty() && !scaledPicture.convertToProfile(QByteArray()))
        qCWarning(lcProject, "The thumbnail of %s is shown without colour management", qPrintable(m_fileName));
    // The thumbnail is its own crop; the masks map from the picture through the cut's corner and
    // the thumbnail's scale.
    const float scale = float(tw) / float(w);
    // For a cut of 3000 x 2000 at (200, 100) and a thumbnail 150 wide the scale is 0.05, so a mask
    // vertex at (1200, 600) falls on (50, 25). The scale is taken from the full-size cut because
    // mask vertices are in those pixels too.
    const std::unique_ptr<TwImage> processed(
        m_project->processImage(&scaledPicture, QRect(0, 0, tw, th), scale, c, r, s, QPointF(cut.topLeft())));
    if (!processed)
        return QImage();
    // Brings every depth to the same 32-bit format as the transparent placeholder.
    return processed->toQImage().convertToFormat(QImage::Format_ARGB32);
}
