// The processing chain of the object project: crop with background, levels and white balance,
// resampling to the output size, unsharp mask and feathered masks, and the cache of encoded output
// pictures that prepareOutputImages fills for the writers.
//
// Memory: a cell's full-size picture lives only until its output-sized picture is made (the
// resample reads the crop's rows from it and levels them as it reads; a crop of the output's size
// is cropped and levelled in one pass), and every cell is released once its encodings are cached. A pipelined run of
// prepareOutputImages decodes the next one or two pictures meanwhile, so it needs three or four
// full-size pictures at a time, however many cells the grid has; their buffers are reused from
// cell to cell (TwPixelBufferPool), within the tile budget.
//
// Small outputs: with reduced decoding, a JPEG picture whose crop is at least four times the
// output across and down is decoded at 1/2, 1/4 or 1/8 of its size (libjpeg-turbo's scaled
// decoding), so that the crop keeps at least twice the output's pixels across; crop, levels and
// the filtered resample then work on the reduced picture. Only reductions that put the crop's
// corner on a reduced pixel's corner are used; the crop's size is rounded to whole reduced pixels;
// masks and feather keep following the full-size crop. On bench_chain's pictures (6000 x 4000,
// a quarter of a 5600 x 3800 crop, decoded at 1/2) the outputs differ from the whole picture's
// by 3.0 on average and 54 at most (of 255), PSNR 34 dB; tst_processingchain holds the bound.
//
// Whole pictures per worker: with reduced decoding, a pipelined run gives each of as many workers
// as threads whole cells of its own (decode, crop and levels, resample, sharpen, masks, encode),
// the image operations of a cell run one after another on its worker. Decoding is serial, and on
// a reduced picture each operation is too short to keep the pool's threads busy; so every core
// decodes or processes a picture of its own. What the cells read from the project (settings,
// crop, mask picture) is read on the project's thread before a cell is handed out; the pixels are
// the same as on the pool (the same rows per worker). Large outputs keep the pool and the loader
// threads.
//
// Small budgets: when the tile budget cannot hold one cell's whole pictures beside a picture
// decoding ahead and the mask's distance map, a pipelined run works in row bands
// (TwBandedRender): JPEG pictures decode band by band straight into their crops, the unsharp mask
// works in place band by band, and there is no look-ahead decoding. Workers (reduced decoding)
// are as many as the budget holds cells by bands beside one distance map that they share; with
// fewer than two, the cells are rendered by bands on the project's thread with the pool. The
// pixels are byte for byte those of whole pictures. Outside the budget stay: the code, the
// libraries and the threads' stacks, the encoded output pictures the cells keep, the distance map
// of a mask (8 bytes an output pixel), bands below a megabyte, and pictures that are no plain
// JPEG files (loaded whole).
//
// Threads: everything here runs on the project's thread, except the decoding of the next pictures
// (TwPictureLoad) and the cells of the workers (TwCellWorkers), which touch no cell, project or
// progress object.
#include "spindora/project/TwObjectProject.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriter.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/TwLevels.h"
#include "spindora/project/TwBandedRender.h"
#include "spindora/project/TwPictureLoad.h"
#include "spindora/image/TwMaskDistanceMap.h"
#include "spindora/image/TwPixelBufferPool.h"
#include "spindora/project/ProjectLogging.h"
#include "spindora/project/TwOutputEncoding.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <new>
#include <utility>
#include <optional>
#include <system_error>

namespace {

constexpr int inputTypeQtvr = 2;

bool isInverted(const QRect& rect)
{
    return rect.left() > rect.right() || rect.top() > rect.bottom();
}

const RtvConfigObjectImageProcessing* processingNode(const RtvConfigObject* configuration)
{
    return configuration ? configuration->imageprocessing : nullptr;
}

// Whether the one-bit mask has any set (masked) pixel; a mask without one changes nothing.
bool hasMaskedPixel(const QImage& mask)
{
    const QRgb unmasked = mask.color(0);
    const bool oneBit = mask.format() == QImage::Format_Mono || mask.format() == QImage::Format_MonoLSB;
    for (int y = 0; y < mask.height(); ++y) {
        if (oneBit) {
            const uchar* line = mask.constScanLine(y);
            // Whole bytes first, then the bits of the last partial byte one by one.
            const int wholeBytes = mask.width() / 8;
            for (int i = 0; i < wholeBytes; ++i) {
                if (line[i] != 0)
                    return true;
            }
            for (int x = wholeBytes * 8; x < mask.width(); ++x) {
                if (mask.pixelIndex(x, y) != 0)
                    return true;
            }
        } else {
            for (int x = 0; x < mask.width(); ++x) {
                if (mask.pixel(x, y) != unmasked)
                    return true;
            }
        }
    }
    return false;
}

bool isCancelled(TwProgress* progress, TwProgress* loaderProgress)
{
    return TwImageReaderWriter::isCancelled(progress) || TwImageReaderWriter::isCancelled(loaderProgress);
}

} // namespace

// The distance map of the last mask picture of a run: the cells of a grid mostly share their
// masks (a polygon reused over a column, the border masks), and a map depends on nothing but its
// mask picture, so equal pictures share one map.
class TwMaskMapCache {
public:
    // The computed map of mask, or null when it cannot be made (no memory).
    const MaskDistanceMap* mapFor(const QImage& mask)
    {
        if (m_map && sameMask(mask, m_mask))
            return m_map.get();
        m_map.reset();
        m_mask = QImage();
        auto map = std::make_unique<MaskDistanceMap>();
        if (!map->setMask(mask))
            return nullptr;
        map->computeDistanceMap();
        m_mask = mask;
        m_map = std::move(map);
        return m_map.get();
    }

private:
    // Whether two mask pictures mask the same pixels. One-bit pictures are compared a byte at a
    // time (QImage's own comparison reads them pixel by pixel); others as QImage compares them.
    static bool sameMask(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size() || a.format() != b.format())
            return false;
        const bool msb = a.format() == QImage::Format_Mono;
        if (!msb && a.format() != QImage::Format_MonoLSB)
            return a == b;
        const int wholeBytes = a.width() / 8;
        const int restBits = a.width() % 8;
        // The bits of the last byte that belong to the picture.
        const uchar restMask = uchar(msb ? (0xFF00 >> restBits) : ((1 << restBits) - 1));
        for (int y = 0; y < a.height(); ++y) {
            const uchar* p = a.constScanLine(y);
            const uchar* q = b.constScanLine(y);
            if (std::memcmp(p, q, size_t(wholeBytes)) != 0)
                return false;
            if (restBits > 0 && ((p[wholeBytes] ^ q[wholeBytes]) & restMask) != 0)
                return false;
        }
        return true;
    }

    QImage m_mask;
    std::unique_ptr<MaskDistanceMap> m_map;
};

void TwObjectProject::setChainError(const QString& message)
{
    m_errorString = message;
    qCWarning(lcProject, "%s", qPrintable(message));
}

QRect TwObjectProject::stageRect(const TwImage* image, const QRect& rect, int column, int row, int state) const
{
    return isInverted(rect) ? imageCropRect(image, column, row, state) : rect;
}

namespace {

// What the stages of the chain read from the configuration, read once on the project's thread,
// so that the stages themselves touch no project (whole-picture workers run them).
struct TwStageSettings {
    TwRgbaF background;
    bool withLevels = false;
    TwLevelsSettings levels;
    bool sharpen = false;
    float sharpenAmount = 0.0f;
    float sharpenRadius = 0.0f;
    float sharpenThreshold = 0.0f;
    bool masks = false;
    QColor maskColor;
    float maskFeather = 0.0f;  // in source pixels
};

TwStageSettings stageSettings(const RtvConfigObject* configuration, const TwRgbaF& background)
{
    TwStageSettings settings;
    settings.background = background;
    const RtvConfigObjectImageProcessing* processing = processingNode(configuration);
    const RtvConfigObjectLevels* levelsNode = processing ? processing->levels : nullptr;
    settings.withLevels = levelsNode && levelsNode->enable();
    if (settings.withLevels) {
        settings.levels.black = levelsNode->blackPoint();
        settings.levels.gamma = float(levelsNode->gamma());
        settings.levels.white = levelsNode->whitePoint();
        settings.levels.red = float(levelsNode->neutralColorRed());
        settings.levels.green = float(levelsNode->neutralColorGreen());
        settings.levels.blue = float(levelsNode->neutralColorBlue());
    }
    const RtvConfigObjectSharpen* sharpen = processing ? processing->sharpen : nullptr;
    settings.sharpen = sharpen && sharpen->enable() && sharpen->amount() != 0.0 && sharpen->radius() != 0.0;
    if (settings.sharpen) {
        settings.sharpenAmount = float(sharpen->amount() / 100.0);
        settings.sharpenRadius = float(sharpen->radius());
        settings.sharpenThreshold = float(sharpen->threshold() / 256.0);
    }
    const RtvConfigObjectMasks* masks = processing ? processing->masks : nullptr;
    settings.masks = masks && masks->enable();
    if (settings.masks) {
        settings.maskColor = masks->color();
        settings.maskFeather = float(masks->feather());
    }
    return settings;
}

// Crop with background and levels in one pass; with takeImage it owns image and frees it as soon
// as the crop is made. Null with *error set when memory runs out.
TwImage* cropAndLevelsWith(TwImage* image, bool takeImage, const QRect& rect, const TwStageSettings& settings,
                           QString* error)
{
    std::unique_ptr<TwImage> owned(takeImage ? image : nullptr);
    const QByteArray profile = image->iccProfile();
    const TwRgbaF& background = settings.background;

    std::unique_ptr<TwImage> result;
    const bool wholePicture = rect == QRect(0, 0, image->width(), image->height());
    if (takeImage && wholePicture && !image->isTiled() && !settings.withLevels) {
        // The crop would be an exact copy of a picture nobody else holds: use the picture itself.
        result = std::move(owned);
    } else {
        // Crop and levels in one pass over the pixels.
        if (settings.withLevels)
            qCDebug(lcProject) << "Levels on" << rect.width() << "x" << rect.height();
        result.reset(settings.withLevels
                         ? image->copyWithLevels(rect.left(), rect.top(), rect.width(), rect.height(), background,
                                                 settings.levels)
                         : image->copy(rect.left(), rect.top(), rect.width(), rect.height(), background.r,
                                       background.g, background.b, background.a));
        owned.reset();
        if (!result || (result->isEmpty() && rect.width() > 0 && rect.height() > 0)) {
            *error = TwObjectProject::tr("The crop of %1 x %2 pixels could not be made: not enough memory.")
                         .arg(rect.width())
                         .arg(rect.height());
            return nullptr;
        }
    }
    result->setIccProfile(profile);
    return result.release();
}

// Unsharp mask and feathered masks; makeMask gives the mask picture of the image's size (only
// called when masks are on; null when there is none to apply). Null with *error set on failure.
TwImage* sharpenAndMasksWith(TwImage* image, bool takeImage, const TwStageSettings& settings, float scale,
                             const std::function<QImage()>& makeMask, TwMaskMapCache* maskMaps, QString* error)
{
    std::unique_ptr<TwImage> owned(takeImage ? image : nullptr);
    const QByteArray profile = image->iccProfile();
    const int width = image->width();
    const int height = image->height();

    std::unique_ptr<TwImage> result;
    if (image->isTiled()) {
        // Tiled pixels cannot be shared as one buffer: work on a plain copy.
        result.reset(image->copy(0, 0, width, height, 0, 0, 0, 0));
        owned.reset();
        if (result->isEmpty() && width > 0 && height > 0) {
            *error = TwObjectProject::tr("A picture of %1 x %2 pixels could not be copied: not enough memory.")
                         .arg(width)
                         .arg(height);
            return nullptr;
        }
    } else {
        result = std::make_unique<TwImage>();
        result->shareData(image);
        owned.reset();
    }
    // While true, result's pixels are the caller's: they must be copied before anything writes.
    bool sharesCallersPixels = !takeImage && !image->isTiled();

    if (settings.sharpen && !result->isEmpty()) {
        std::unique_ptr<TwImage> destination(new TwImage(width, height, result->bytesPerChannel(), 0, 0, 0, -1));
        if (destination->isEmpty() ||
            !result->unsharpMaskThreaded(destination.get(), settings.sharpenAmount, settings.sharpenRadius,
                                         settings.sharpenThreshold)) {
            *error = TwObjectProject::tr("The picture of %1 x %2 pixels could not be sharpened: not enough memory.")
                         .arg(width)
                         .arg(height);
            return nullptr;
        }
        result->shareData(destination.get());
        sharesCallersPixels = false;
    }

    if (settings.masks && makeMask && !result->isEmpty()) {
        const QImage mask = makeMask();
        if (mask.isNull()) {
            *error = TwObjectProject::tr("The mask of %1 x %2 pixels could not be made: not enough memory.")
                         .arg(width)
                         .arg(height);
            return nullptr;
        }
        if (hasMaskedPixel(mask)) {
            if (sharesCallersPixels) {
                std::unique_ptr<TwImage> copy(result->copy(0, 0, width, height, 0, 0, 0, -1));
                if (copy->isEmpty()) {
                    *error = TwObjectProject::tr("A picture of %1 x %2 pixels could not be copied: not enough memory.")
                                 .arg(width)
                                 .arg(height);
                    return nullptr;
                }
                result = std::move(copy);
            }
            const QColor& color = settings.maskColor;
            TwMaskMapCache ownMaps;
            const MaskDistanceMap* map = (maskMaps ? maskMaps : &ownMaps)->mapFor(mask);
            if (!map) {
                *error = TwObjectProject::tr("The mask of %1 x %2 pixels could not be made: not enough memory.")
                             .arg(width)
                             .arg(height);
                return nullptr;
            }
            if (!map->applyMask(result.get(), settings.maskFeather * scale, float(color.redF()),
                                float(color.greenF()), float(color.blueF()), float(color.alphaF()))) {
                *error = TwObjectProject::tr("The mask could not be applied to a picture of %1 x %2 pixels.")
                             .arg(width)
                             .arg(height);
                return nullptr;
            }
        }
    }
    result->setIccProfile(profile);
    return result.release();
}

// The geometry of one output picture: the crop on the full-size picture and its scale.
struct TwOutputGeometry {
    QRect rect;
    int reduction = 1;
    int width = 0;
    int height = 0;
    // The scale of the crop: the mask polygons follow it, and so does their feather.
    double scale() const { return double(width) / double(rect.width()); }
    QPointF maskOffset() const
    {
        const double s = scale();
        return QPointF((rect.left() * s - rect.left()) / s, (rect.top() * s - rect.top()) / s);
    }
};

// Crop and levels, the resample to the output size, sharpening and masks of a loaded picture,
// which it takes over. Null on failure, with *error set unless progress was cancelled. When the
// output is not the crop's size, the resample reads the crop's rows from the picture and levels
// them as it reads them: the crop is never written as a picture of its own.
TwImage* renderWith(std::unique_ptr<TwImage> picture, const TwOutputGeometry& geometry,
                    const TwStageSettings& settings, const std::function<QImage()>& makeMask,
                    TwMaskMapCache* maskMaps, TwProgress* progress, QString* error)
{
    const QRect rect = TwPictureSource::reducedRect(geometry.rect, geometry.reduction);
    std::unique_ptr<TwImage> resized;
    if (rect.width() == geometry.width && rect.height() == geometry.height) {
        resized.reset(cropAndLevelsWith(picture.release(), true, rect, settings, error));
        if (!resized)
            return nullptr;
    } else {
        // A crop larger than any picture may be is refused, as when it was made as a picture.
        QString reason;
        if (!TwImage::isSizeAllowed(rect.width(), rect.height(), picture->bytesPerChannel(), &reason)) {
            *error = TwObjectProject::tr("The crop of %1 x %2 pixels cannot be made. %3")
                         .arg(rect.width())
                         .arg(rect.height())
                         .arg(reason);
            return nullptr;
        }
        resized = std::make_unique<TwImage>();
        if (settings.withLevels)
            qCDebug(lcProject) << "Levels on" << rect.width() << "x" << rect.height();
        if (!resized->scaledFromRegion(picture.get(), rect, settings.background,
                                       settings.withLevels ? &settings.levels : nullptr, progress, geometry.width,
                                       geometry.height)) {
            if (!TwImageReaderWriter::isCancelled(progress))
                *error = TwObjectProject::tr("The picture could not be resized to %1 x %2 pixels: not enough memory.")
                             .arg(geometry.width)
                             .arg(geometry.height);
            return nullptr;
        }
        picture.reset();
    }
    return sharpenAndMasksWith(resized.release(), true, settings, float(geometry.scale()), makeMask, maskMaps,
                               error);
}

} // namespace

TwImage* TwObjectProject::cropAndLevels(TwImage* image, bool takeImage, const QRect& rect)
{
    QString error;
    TwImage* result =
        cropAndLevelsWith(image, takeImage, rect, stageSettings(m_configuration, cropBackground()), &error);
    if (!result)
        setChainError(error);
    return result;
}

TwImage* TwObjectProject::sharpenAndMasks(TwImage* image, bool takeImage, const QRect& rect, float scale, int column,
                                          int row, int state, const QPointF& offset, TwMaskMapCache* maskMaps)
{
    const QSize size(image->width(), image->height());
    const auto makeMask = [&] { return maskImage(column, row, state, size, rect, scale, offset); };
    QString error;
    TwImage* result = sharpenAndMasksWith(image, takeImage, stageSettings(m_configuration, cropBackground()), scale,
                                          column >= 0 ? std::function<QImage()>(makeMask) : nullptr, maskMaps,
                                          &error);
    if (!result)
        setChainError(error);
    return result;
}

TwImage* TwObjectProject::applyCropAndLevels(TwImage* image, QRect rect, int column, int row, int state)
{
    if (!image)
        return nullptr;
    return cropAndLevels(image, false, stageRect(image, rect, column, row, state));
}

TwImage* TwObjectProject::applySharpenAndMasks(TwImage* image, QRect rect, float scale, int column, int row,
                                               int state, QPointF offset)
{
    if (!image)
        return nullptr;
    return sharpenAndMasks(image, false, stageRect(image, rect, column, row, state), scale, column, row, state,
                           offset, nullptr);
}

TwImage* TwObjectProject::processImage(TwImage* image, QRect rect, float scale, int column, int row, int state,
                                       QPointF offset)
{
    if (!image)
        return nullptr;
    QElapsedTimer timer;
    timer.start();
    // Resolved once against the given picture, so that both stages use the same rectangle.
    const QRect r = stageRect(image, rect, column, row, state);
    TwImage* first = cropAndLevels(image, false, r);
    if (!first)
        return nullptr;
    TwImage* second = sharpenAndMasks(first, true, r, scale, column, row, state, offset, nullptr);
    qCDebug(lcProject) << "Processing Time: " << timer.elapsed() << " ms";
    return second;
}

TwImage* TwObjectProject::processTakenImage(std::unique_ptr<TwImage> image, int column, int row, int state,
                                            const std::function<void()>& afterCrop)
{
    if (!image)
        return nullptr;
    QElapsedTimer timer;
    timer.start();
    const QRect r = stageRect(image.get(), QRect(), column, row, state);
    std::unique_ptr<TwImage> first(cropAndLevels(image.release(), true, r));
    if (afterCrop)
        afterCrop();
    if (!first)
        return nullptr;
    TwImage* second = sharpenAndMasks(first.release(), true, r, 1.0f, column, row, state, QPointF(0, 0), nullptr);
    qCDebug(lcProject) << "Processing Time: " << timer.elapsed() << " ms";
    return second;
}

bool TwObjectProject::checkOutputSize(int width, int height)
{
    QString reason;
    if (width < 1 || height < 1 || !TwImage::isSizeAllowed(width, height, 1, &reason)) {
        setChainError(tr("Output pictures of %1 x %2 pixels cannot be made. %3").arg(width).arg(height).arg(reason));
        return false;
    }
    return true;
}

TwPictureSource TwObjectProject::outputPictureSource(int index, int width, int height, bool reducedDecoding) const
{
    const TwObjectImagePtr cell = imageAt(index);
    TwPictureSource source = cell ? cell->pictureSource() : TwPictureSource();
    if (!reducedDecoding)
        return source;
    const int column = index % m_columns;
    const int row = (index / m_columns) % m_rows;
    const int state = (index / (m_columns * m_rows)) % m_states;
    source.reduceFor([&](const QSize& full) {
        return std::make_pair(imageCropRect(full, column, row, state), QSize(width, height));
    });
    return source;
}

TwImage* TwObjectProject::outputImage(int index, int width, int height, TwProgress* progress, bool* placeholder,
                                      bool reducedDecoding)
{
    TwPictureSource source;
    return loadOutputImage(index, width, height, progress, placeholder, reducedDecoding,
                           UnreadablePictures::Placeholder, &source);
}

TwImage* TwObjectProject::loadOutputImage(int index, int width, int height, TwProgress* progress, bool* placeholder,
                                          bool reducedDecoding, UnreadablePictures unreadable, TwPictureSource* source)
{
    if (placeholder)
        *placeholder = false;
    const TwObjectImagePtr cell = imageAt(index);
    if (!cell) {
        setChainError(tr("There is no picture %1 in the project.").arg(index));
        return nullptr;
    }
    if (!checkOutputSize(width, height))
        return nullptr;
    QElapsedTimer timer;
    timer.start();
    *source = outputPictureSource(index, width, height, reducedDecoding);
    std::unique_ptr<TwImage> picture(source->isEmpty() ? nullptr : TwObjectImage::loadPicture(*source, progress));
    if (picture)
        cell->noteLoaded(*source);
    if (!picture && TwImageReaderWriter::isCancelled(progress))
        return nullptr;
    return renderOutputImage(index, std::move(picture), *source, width, height, progress, placeholder, nullptr,
                             timer, unreadable);
}

QString TwObjectProject::unreadableMessage(int index) const
{
    const TwObjectImagePtr cell = imageAt(index);
    if (inputType() == inputTypeQtvr)
        return tr("Frame %1 of the input movie cannot be read.").arg(index + 1);
    if (!cell || cell->isEmpty()) {
        const int column = index % m_columns;
        const int row = (index / m_columns) % m_rows;
        const int state = (index / (m_columns * m_rows)) % m_states;
        return tr("The cell of column %1, row %2, state %3 has no picture.")
            .arg(column + 1)
            .arg(row + 1)
            .arg(state + 1);
    }
    const QString file = QDir::cleanPath(cell->absoluteFilename());
    const QString shown = QDir::toNativeSeparators(file);
    return QFileInfo(file).isFile() ? tr("The picture '%1' cannot be read.").arg(shown)
                                    : tr("The picture '%1' is missing.").arg(shown);
}

TwImage* TwObjectProject::renderOutputImage(int index, std::unique_ptr<TwImage> picture,
                                            const TwPictureSource& source, int width, int height,
                                            TwProgress* progress, bool* placeholder, TwMaskMapCache* maskMaps,
                                            const QElapsedTimer& timer, UnreadablePictures unreadable)
{
    if (placeholder)
        *placeholder = false;
    if (!checkOutputSize(width, height))
        return nullptr;
    const int column = index % m_columns;
    const int row = (index / m_columns) % m_rows;
    const int state = (index / (m_columns * m_rows)) % m_states;

    if (picture && picture->isEmpty())
        picture.reset();
    if (!picture && unreadable == UnreadablePictures::Fail) {
        setChainError(unreadableMessage(index));
        return nullptr;
    }
    QRect rect;
    // The reduction the picture was decoded at: 1 unless its size is that of the reduced decode
    // (a file replaced since its header was read, or not decoded reduced, counts as full size).
    const int reduction = picture ? source.reductionOf(QSize(picture->width(), picture->height())) : 1;
    if (picture) {
        rect = reduction > 1 ? imageCropRect(source.fullSize, column, row, state)
                             : imageCropRect(picture.get(), column, row, state);
        if (rect.width() <= 0 || rect.height() <= 0) {
            qCWarning(lcProject, "The crop rectangle of %d x %d pixels is empty; picture %d gets the placeholder", rect.width(),
                     rect.height(), index);
            picture.reset();
        }
    }
    if (!picture) {
        // A missing picture still yields one output picture: transparent, of the output size.
        auto* missing = new TwImage(width, height, 1, 0, 0, 0, 0);
        if (missing->isEmpty()) {
            delete missing;
            setChainError(tr("Output pictures of %1 x %2 pixels cannot be made: not enough memory.")
                              .arg(width)
                              .arg(height));
            return nullptr;
        }
        if (placeholder)
            *placeholder = true;
        return missing;
    }

    TwOutputGeometry geometry;
    geometry.rect = rect;
    geometry.reduction = reduction;
    geometry.width = width;
    geometry.height = height;
    const auto makeMask = [&] {
        return maskImage(column, row, state, QSize(width, height), rect, float(geometry.scale()), geometry.maskOffset());
    };
    QString error;
    TwImage* processed = renderWith(std::move(picture), geometry, stageSettings(m_configuration, cropBackground()),
                                    makeMask, maskMaps, progress, &error);
    if (!processed && !error.isEmpty())
        setChainError(error);
    qCDebug(lcProject) << "Processing Time: " << timer.elapsed() << " ms";
    return processed;
}

namespace {

// Whether two mask pictures are the same: their size, format and rows (one-bit rows compared as
// bytes, the bits past the width included: the chain's masks are made alike, so equal masks have
// equal padding; a difference there only costs a map of its own).
bool sameMaskPicture(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    if (a.format() != QImage::Format_Mono && a.format() != QImage::Format_MonoLSB)
        return a == b;
    const size_t bytes = size_t((a.width() + 7) / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0)
            return false;
    }
    return true;
}

// How a cell's output pictures are encoded.
struct TwEncodeParameters {
    bool jpeg = true;
    int quality = 90;
    TwOutputImageOptions::Preview preview = TwOutputImageOptions::Preview::None;
    bool previewWanted = false;
    int previewWidth = 0;
    int previewHeight = 0;
    int previewQuality = 0;
};

enum class TwEncodeOutcome { Done, MainFailed, PreviewResizeFailed, PreviewFailed };

// Encodes the main picture and, when wanted, the preview of a processed picture, which it takes
// over (it is freed before the preview is encoded).
TwEncodeOutcome encodeOutputs(std::unique_ptr<TwImage> processed, const TwEncodeParameters& parameters,
                              TwProgress* progress, QByteArray* main, QByteArray* preview)
{
    *main = parameters.jpeg ? twImageToJpegData(processed.get(), parameters.quality)
                            : twImageToPngData(processed.get());
    if (main->isEmpty())
        return TwEncodeOutcome::MainFailed;
    if (!parameters.previewWanted)
        return TwEncodeOutcome::Done;
    TwImage small;
    if (!small.scaled(processed.get(), progress, parameters.previewWidth, parameters.previewHeight))
        return TwEncodeOutcome::PreviewResizeFailed;
    processed.reset();
    // A toolkit picture carries no profile: its pixels must be sRGB.
    QImage image = small.toQImage(QByteArray());
    if (parameters.preview == TwOutputImageOptions::Preview::Grey)
        makeGrayscale(image);
    else if (parameters.preview == TwOutputImageOptions::Preview::Sepia)
        makeSepia(image);
    *preview = imageToJpegData(image, parameters.previewQuality);
    return preview->isEmpty() ? TwEncodeOutcome::PreviewFailed : TwEncodeOutcome::Done;
}

// What renderWith gives, in row bands: crop and levels straight from the JPEG file band by band,
// the resample, the unsharp mask in place band by band, the masks. Neither the decoded picture
// nor a second picture for the sharpening exists. Null with *fallBack set when the file cannot
// be read by bands or is not of the decoded size planned (the caller loads it the usual way);
// null with *error set on failure.
TwImage* renderByBands(const TwPictureSource& source, const QSize& decodedSize, const TwOutputGeometry& geometry,
                       const TwStageSettings& settings, const std::function<QImage()>& makeMask,
                       TwMaskMapCache* maskMaps, QString* error, bool* fallBack)
{
    *fallBack = false;
    QSize decoded;
    const QRect reducedCrop = TwPictureSource::reducedRect(geometry.rect, geometry.reduction);
    std::unique_ptr<TwImage> resized;
    // On a cell worker (one image worker, in order), a crop of another size than the output is
    // resampled straight from the decoder's rows; with the pool, the crop is made and resampled
    // by all its workers.
    if (reducedCrop.size() != QSize(geometry.width, geometry.height) && imageWorkerCount() == 1) {
        resized = std::make_unique<TwImage>();
        if (!TwBandedRender::scaleJpegByBands(source.file, geometry.reduction, reducedCrop, settings.background,
                                              settings.withLevels ? &settings.levels : nullptr, geometry.width,
                                              geometry.height, resized.get(), &decoded) ||
            decoded != decodedSize) {
            *fallBack = true;
            return nullptr;
        }
    }
    if (!resized) {
        std::unique_ptr<TwImage> crop(TwBandedRender::cropJpegByBands(
            source.file, geometry.reduction, reducedCrop, settings.background,
            settings.withLevels ? &settings.levels : nullptr, &decoded));
        if (!crop || decoded != decodedSize) {
            *fallBack = true;
            return nullptr;
        }
        if (crop->width() == geometry.width && crop->height() == geometry.height) {
            resized = std::move(crop);
        } else {
            resized = std::make_unique<TwImage>();
            if (!resized->scaled(crop.get(), nullptr, geometry.width, geometry.height)) {
                *error = TwObjectProject::tr("The picture could not be resized to %1 x %2 pixels: not enough memory.")
                             .arg(geometry.width)
                             .arg(geometry.height);
                return nullptr;
            }
        }
    }
    if (settings.sharpen
        && !TwBandedRender::unsharpMaskByBands(resized.get(), settings.sharpenAmount, settings.sharpenRadius,
                                               settings.sharpenThreshold)) {
        *error = TwObjectProject::tr("The picture of %1 x %2 pixels could not be sharpened: not enough memory.")
                     .arg(geometry.width)
                     .arg(geometry.height);
        return nullptr;
    }
    TwStageSettings masksOnly = settings;
    masksOnly.sharpen = false;
    return sharpenAndMasksWith(resized.release(), true, masksOnly, float(geometry.scale()), makeMask, maskMaps,
                               error);
}

// One cell rendered and encoded whole by a worker of TwCellWorkers: planned on the project's
// thread (everything read from the project), run on the worker, its results taken back on the
// project's thread.
struct TwCellJob {
    int index = -1;
    TwPictureSource source;
    TwOutputGeometry geometry;
    QImage mask;  // the output's mask; null when masks are off
    // By bands (TwBandedRender) when the decoded picture has this size (invalid: whole).
    QSize bandedSize;
    // The distance maps of the run's first mask, shared by the workers (read only), when mask
    // is that mask; else null and the worker's own cache serves.
    TwMaskMapCache* sharedMaps = nullptr;
    // Results, written by the worker before done.
    // The picture when it is not of the planned size (a file replaced since its header was read)
    // or null when it did not load: the project's thread renders it the usual way.
    bool handBack = false;
    std::unique_ptr<TwImage> picture;
    QString error;
    TwEncodeOutcome outcome = TwEncodeOutcome::Done;
    QByteArray main;
    QByteArray preview;
    qint64 milliseconds = 0;
    bool done = false;
};

// Workers that each take a whole cell (decode, process, encode) on their own thread, the image
// operations run serially on it (TwSerialImageWork): for small outputs, where one picture's
// operations are too short to keep every core busy through the pool and decoding is serial.
class TwCellWorkers {
public:
    TwCellWorkers(int count, const TwStageSettings& settings, const TwEncodeParameters& encoding)
        : m_settings(settings)
        , m_encoding(encoding)
        , m_home(QThread::currentThread())
    {
        for (int k = 0; k < count; ++k) {
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                break;  // fewer workers; with none, jobs are run by wait()
            }
        }
    }
    // Lets the unstarted jobs go and waits for the running ones.
    ~TwCellWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            m_queue.clear();
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    TwCellWorkers(const TwCellWorkers&) = delete;
    TwCellWorkers& operator=(const TwCellWorkers&) = delete;

    void submit(const std::shared_ptr<TwCellJob>& job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(job);
        }
        m_wake.notify_one();
    }
    // Waits until job is done; false when cancelled() said so first (asked every 50 ms).
    bool wait(const std::shared_ptr<TwCellJob>& job, const std::function<bool()>& cancelled)
    {
        if (m_threads.empty()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), job), m_queue.end());
            }
            run(*job, m_ownMaps);
            return true;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!job->done) {
            m_finished.wait_for(lock, std::chrono::milliseconds(50));
            if (!job->done && cancelled()) {
                m_queue.clear();
                return false;
            }
        }
        return true;
    }

private:
    void serve()
    {
        const TwSerialImageWork serial;
        TwMaskMapCache maskMaps;
        for (;;) {
            std::shared_ptr<TwCellJob> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                job = m_queue.front();
                m_queue.pop_front();
            }
            run(*job, maskMaps);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                job->done = true;
            }
            m_finished.notify_all();
        }
    }

    void run(TwCellJob& job, TwMaskMapCache& ownMaps)
    {
        QElapsedTimer timer;
        timer.start();
        TwMaskMapCache& maskMaps = job.sharedMaps ? *job.sharedMaps : ownMaps;
        if (job.bandedSize.isValid()) {
            try {
                const QImage& mask = job.mask;
                bool fallBack = false;
                std::unique_ptr<TwImage> processed(renderByBands(job.source, job.bandedSize, job.geometry, m_settings,
                                                                 [&mask] { return mask; }, &maskMaps, &job.error,
                                                                 &fallBack));
                job.milliseconds = timer.elapsed();
                if (processed) {
                    job.outcome = encodeOutputs(std::move(processed), m_encoding, nullptr, &job.main, &job.preview);
                    return;
                }
                if (!fallBack)
                    return;
            } catch (const std::bad_alloc&) {
                failForMemory(job);
                return;
            }
            // Not readable by bands: the usual way, below.
        }
        std::unique_ptr<TwImage> picture;
        try {
            picture.reset(TwObjectImage::loadPicture(job.source, nullptr));
        } catch (const std::exception& error) {
            // Only memory running out throws on the way: the picture did not load.
            qCWarning(lcProject, "Picture cannot be loaded: %s: %s", qPrintable(job.source.file), error.what());
        }
        if (!picture || picture->isEmpty() ||
            job.source.reductionOf(QSize(picture->width(), picture->height())) != job.geometry.reduction ||
            (job.bandedSize.isValid() && QSize(picture->width(), picture->height()) != job.bandedSize)) {
            if (picture)
                picture->moveToThread(m_home);
            job.picture = std::move(picture);
            job.handBack = true;
            return;
        }
        try {
            const QImage& mask = job.mask;
            std::unique_ptr<TwImage> processed(renderWith(std::move(picture), job.geometry, m_settings,
                                                          [&mask] { return mask; }, &maskMaps, nullptr, &job.error));
            job.milliseconds = timer.elapsed();
            if (!processed)
                return;
            job.outcome = encodeOutputs(std::move(processed), m_encoding, nullptr, &job.main, &job.preview);
        } catch (const std::bad_alloc&) {
            failForMemory(job);
        }
    }

    // Nothing may leave a worker's thread (that would end the program): the cell fails.
    static void failForMemory(TwCellJob& job)
    {
        job.main.clear();
        job.preview.clear();
        job.error = TwObjectProject::tr("Output pictures of %1 x %2 pixels cannot be made: not enough memory.")
                        .arg(job.geometry.width)
                        .arg(job.geometry.height);
    }

    const TwStageSettings m_settings;
    const TwEncodeParameters m_encoding;
    QThread* const m_home;
    TwMaskMapCache m_ownMaps;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<TwCellJob>> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace

bool TwObjectProject::prepareOutputImages(const TwOutputImageOptions& options, TwProgress* progress)
{
    const bool jpeg = options.format == TwOutputImageOptions::Format::Jpeg;
    const int quality = options.quality;
    const int width = options.size.width();
    const int height = options.size.height();
    const int previewMode = int(options.preview);
    const int previewQuality = options.previewQuality;
    const int previewWidth = options.previewSize.width();
    const int previewHeight = options.previewSize.height();

    const TwOutputCacheParameters& stored = m_outputCache;
    const bool mainChanged = quality != stored.quality || width != stored.width || height != stored.height;
    const bool previewChanged = previewMode != 0 &&
                                (previewQuality != stored.previewQuality || previewWidth != stored.previewWidth ||
                                 previewHeight != stored.previewHeight || previewMode != stored.previewMode);
    const bool previewWanted = previewMode != 0 && previewWidth >= 1 && previewHeight >= 1;
    TwProgress* loaderProgress = progress ? progress->subProgress() : nullptr;

    const int cells = m_images.size();
    // Encodings made from another version of a cell's picture file are made again, from the file
    // as it is.
    if (!updateChangedCells(options.stateLimit, progress))
        return false;
    const UnreadablePictures unreadable = m_unreadablePictures;
    // A cell's caches change only when the cell itself is rendered, so this may be asked ahead.
    const int cellsPerState = std::max(1, columns() * rows());
    const auto needsRendering = [&](int i) {
        if (options.stateLimit >= 1 && (i / cellsPerState) % std::max(1, states()) >= options.stateLimit)
            return false;
        const TwObjectImagePtr& cell = m_images.at(i);
        const bool mainMissing = jpeg ? cell->cachedJpeg().isEmpty() : cell->cachedPng().isEmpty();
        const bool previewMissing = previewWanted && cell->cachedPreview().isEmpty();
        return mainChanged || previewChanged || mainMissing || previewMissing;
    };
    const auto nextToRender = [&](int from) {
        for (int j = from; j < cells; ++j) {
            if (needsRendering(j))
                return j;
        }
        return -1;
    };

    // Pipelined: pixel buffers go from cell to cell, the distance map of a mask shared by cells is
    // computed once, and the next pictures decode while the current one is processed. Decoding
    // is serial and takes longer than the processing on all cores, so with four threads or more
    // two pictures decode at once, where the tile budget holds the four full-size pictures that
    // then live at a time (six, to leave room). Declared in this order so that pictures still
    // being decoded are let go before the buffers are.
    const bool pipelined = options.execution == TwOutputImageOptions::Execution::Pipelined;
    const bool reducedDecoding = options.decoding == TwOutputImageOptions::Decoding::Reduced;
    const qint64 budget = TwPixelBufferPool::instance().budgetBytes();
    const auto decodeAhead = [budget](const TwImage* picture) -> size_t {
        const qint64 bytes =
            picture ? qint64(picture->width()) * picture->height() * picture->bytesPerPixel() : 0;
        return imageThreadCount() >= 4 && bytes * 6 <= budget ? 2 : 1;
    };
    std::optional<TwPixelBufferReuse> reuse;
    if (pipelined)
        reuse.emplace();
    TwMaskMapCache maskMaps;
    std::deque<std::unique_ptr<TwPictureLoad>> ahead;  // in cell order

    TwEncodeParameters encoding;
    encoding.jpeg = jpeg;
    encoding.quality = quality;
    encoding.preview = options.preview;
    encoding.previewWanted = previewWanted;
    encoding.previewWidth = previewWidth;
    encoding.previewHeight = previewHeight;
    encoding.previewQuality = previewQuality;

    // Memory, planned from the first cell to render (the cells of a run share their pictures'
    // size): the decoded picture, its crop, the output and the second output of the sharpening,
    // and the mask's distance map (8 bytes an output pixel).
    const TwStageSettings settings = stageSettings(m_configuration, cropBackground());
    const int firstCell = nextToRender(0);
    const bool outputAllowed = width >= 1 && height >= 1 && TwImage::isSizeAllowed(width, height, 1);
    const TwPictureSource firstSource = firstCell >= 0 && outputAllowed
                                            ? outputPictureSource(firstCell, width, height, reducedDecoding)
                                            : TwPictureSource();
    QSize storedSize;  // of the first picture, a plain JPEG file; invalid otherwise
    if (pipelined && firstSource.movieSample.isEmpty() && !firstSource.tiled && firstSource.quarterTurns == 0 &&
        !firstSource.file.isEmpty() && TwBandedRender::isPlainJpeg(firstSource.file))
        storedSize = firstSource.fullSize.isValid() ? firstSource.fullSize
                                                    : TwImageReaderWriterJpeg::pictureSize(firstSource.file);
    const auto decodedSizeOf = [](const QSize& full, int reduction) {
        return QSize((full.width() + reduction - 1) / reduction, (full.height() + reduction - 1) / reduction);
    };
    // Row bands (TwBandedRender) when the budget cannot hold one cell's whole pictures, one picture
    // decoding ahead and the mask's map; whole pictures otherwise.
    bool banded = false;
    qint64 bandedCellBytes = 0;  // one cell's pictures by bands
    const qint64 mapBytes = settings.masks ? qint64(width) * height * 8 : 0;
    if (storedSize.isValid()) {
        const int column = firstCell % m_columns;
        const int row = (firstCell / m_columns) % m_rows;
        const int state = (firstCell / (m_columns * m_rows)) % m_states;
        const int reduction = std::max(1, firstSource.reduction);
        const QSize decoded = decodedSizeOf(storedSize, reduction);
        const QRect crop = TwPictureSource::reducedRect(imageCropRect(storedSize, column, row, state), reduction);
        const qint64 decodedBytes = qint64(decoded.width()) * decoded.height() * 4;
        const qint64 cropBytes = qint64(std::max(0, crop.width())) * std::max(0, crop.height()) * 4;
        const qint64 outputBytes = qint64(width) * height * 4;
        const qint64 wholeCellBytes = decodedBytes + cropBytes + 2 * outputBytes;
        banded = budget < wholeCellBytes + decodedBytes + mapBytes;
        // A crop of the output's size is made whole; any other is resampled from the decoder's rows.
        bandedCellBytes =
            crop.size() == QSize(width, height)
                ? cropBytes + outputBytes +
                      TwBandedRender::bandBytes(decoded.width(), crop.width(), width, settings.sharpenRadius)
                : outputBytes + std::max(TwBandedRender::scaleBandBytes(decoded.width(), crop.size(),
                                                                        QSize(width, height)),
                                         TwBandedRender::bandBytes(0, 0, width, settings.sharpenRadius));
    }

    // Whole pictures per worker: when the first cell's picture is decoded reduced (the output is
    // small), each worker decodes, processes and encodes cells of its own, as many workers as
    // threads where the tile budget holds three reduced pictures per worker (the decoded
    // picture, its crop and the smaller ones), or by bands a cell's banded pictures per worker
    // beside one distance map that the workers share. Cells that cannot be planned ahead (no
    // reduced decoding, an empty crop) are rendered here in turn. By bands with fewer than two
    // workers, the cells are rendered by bands on this thread, with the pool. Declared after the
    // buffers so that the workers end first.
    // The distance maps of the first mask, shared by banded workers: filled here before any job
    // that uses it is handed out, read only afterwards; declared before the workers, which end
    // first.
    TwMaskMapCache sharedMaps;
    QImage sharedMask;
    std::unique_ptr<TwCellWorkers> workers;
    int workerCount = 0;
    if (pipelined && reducedDecoding && outputAllowed && firstSource.reduction > 1) {
        const qint64 bytes = qint64(firstSource.fullSize.width() / firstSource.reduction + 1) *
                             (firstSource.fullSize.height() / firstSource.reduction + 1) * 4;
        workerCount = int(std::min<qint64>(imageThreadCount(), budget / std::max<qint64>(1, bytes * 3)));
        // By bands when that gives more workers than whole pictures do (or the whole pictures
        // would not fit at all).
        const int bandedWorkers =
            storedSize.isValid() ? int(std::min<qint64>(imageThreadCount(), std::max<qint64>(0, budget - mapBytes) /
                                                                                 std::max<qint64>(1, bandedCellBytes)))
                                 : 0;
        if (banded || (bandedWorkers >= 2 && bandedWorkers > workerCount)) {
            banded = true;
            workerCount = bandedWorkers;
        }
    }
    if (banded)
        qCDebug(lcProject) << "By bands:" << bandedCellBytes / 1024 << "KB a cell within a budget of"
                           << budget / 1024 << "KB";
    if (workerCount >= 2) {
        qCDebug(lcProject) << "Whole pictures per worker:" << workerCount << "workers";
        workers = std::make_unique<TwCellWorkers>(workerCount, settings, encoding);
    } else if (banded) {
        workerCount = 0;
        workers = std::make_unique<TwCellWorkers>(0, settings, encoding);
    }
    // Jobs planned in cell order: a job without a source (null job) is a cell for this thread.
    std::deque<std::pair<int, std::shared_ptr<TwCellJob>>> planned;
    int nextToPlan = workers ? nextToRender(0) : -1;
    const auto planJob = [&](int index) -> std::shared_ptr<TwCellJob> {
        const TwPictureSource source = outputPictureSource(index, width, height, reducedDecoding);
        if (source.reduction <= 1 && !banded)
            return nullptr;
        const int column = index % m_columns;
        const int row = (index / m_columns) % m_rows;
        const int state = (index / (m_columns * m_rows)) % m_states;
        auto job = std::make_shared<TwCellJob>();
        job->index = index;
        job->source = source;
        QSize pictureSize = source.fullSize;
        if (banded) {
            if (source.isEmpty() || !source.movieSample.isEmpty() || source.tiled || source.quarterTurns != 0 ||
                !TwBandedRender::isPlainJpeg(source.file))
                return nullptr;
            if (!pictureSize.isValid())
                pictureSize = TwImageReaderWriterJpeg::pictureSize(source.file);
            if (!pictureSize.isValid())
                return nullptr;
            job->bandedSize = decodedSizeOf(pictureSize, std::max(1, source.reduction));
        }
        job->geometry.rect = imageCropRect(pictureSize, column, row, state);
        job->geometry.reduction = std::max(1, source.reduction);
        job->geometry.width = width;
        job->geometry.height = height;
        if (job->geometry.rect.width() <= 0 || job->geometry.rect.height() <= 0)
            return nullptr;
        if (settings.masks) {
            job->mask = maskImage(column, row, state, QSize(width, height), job->geometry.rect,
                                  float(job->geometry.scale()), job->geometry.maskOffset());
            if (job->mask.isNull())
                return nullptr;  // no memory for it: this thread tries again and says so
            if (banded && workerCount >= 2) {
                if (sharedMask.isNull() && sharedMaps.mapFor(job->mask))
                    sharedMask = job->mask;
                if (!sharedMask.isNull() && sameMaskPicture(job->mask, sharedMask))
                    job->sharedMaps = &sharedMaps;
            }
        }
        return job;
    };

    bool cancelled = false;
    bool failed = false;
    for (int i = 0; i < cells; ++i) {
        if (progress) {
            progress->setValue(i + 1);
            if (progress->isCancelled()) {
                cancelled = true;
                break;
            }
        }
        if (!needsRendering(i))
            continue;
        const TwObjectImagePtr cell = m_images.at(i);
        // The source the cell's picture was read from, which says what its encodings are made of.
        TwPictureSource renderedFrom;

        std::unique_ptr<TwImage> processed;
        QByteArray encoded;
        QByteArray previewData;
        TwEncodeOutcome outcome = TwEncodeOutcome::Done;
        bool encodedByWorker = false;
        if (workers) {
            // Twice as many cells planned as there are workers, so that none waits for work.
            while (nextToPlan >= 0 && planned.size() < size_t(std::max(1, 2 * workerCount))) {
                std::shared_ptr<TwCellJob> job = planJob(nextToPlan);
                if (job)
                    workers->submit(job);
                planned.emplace_back(nextToPlan, std::move(job));
                nextToPlan = nextToRender(nextToPlan + 1);
            }
            std::shared_ptr<TwCellJob> job;
            if (!planned.empty() && planned.front().first == i) {
                job = std::move(planned.front().second);
                planned.pop_front();
            }
            if (!job) {
                processed.reset(loadOutputImage(i, width, height, loaderProgress, nullptr, reducedDecoding, unreadable,
                                                &renderedFrom));
            } else if (!workers->wait(job, [&] { return isCancelled(progress, loaderProgress); })) {
                cancelled = true;
                break;
            } else if (job->handBack) {
                renderedFrom = job->source;
                if (job->picture)
                    cell->noteLoaded(job->source);
                QElapsedTimer timer;
                timer.start();
                processed.reset(renderOutputImage(i, std::move(job->picture), job->source, width, height,
                                                  loaderProgress, nullptr, &maskMaps, timer, unreadable));
            } else {
                renderedFrom = job->source;
                cell->noteLoaded(job->source);
                if (!job->error.isEmpty()) {
                    setChainError(job->error);
                    cell->clearCachedEncodings();
                    failed = true;
                    break;
                }
                qCDebug(lcProject) << "Processing Time: " << job->milliseconds << " ms";
                encoded = job->main;
                previewData = job->preview;
                outcome = job->outcome;
                encodedByWorker = true;
            }
        } else if (pipelined) {
            QElapsedTimer timer;
            timer.start();
            TwPictureSource source;
            std::unique_ptr<TwImage> picture;
            if (!ahead.empty() && ahead.front()->index() == i) {
                source = ahead.front()->source();
                picture = ahead.front()->take();
                ahead.pop_front();
            } else {
                ahead.clear();
                source = outputPictureSource(i, width, height, reducedDecoding);
                if (!source.isEmpty())
                    picture.reset(TwObjectImage::loadPicture(source, loaderProgress));
            }
            renderedFrom = source;
            if (picture)
                cell->noteLoaded(source);
            if (picture || !isCancelled(loaderProgress, nullptr)) {
                int next = nextToRender(ahead.empty() ? i + 1 : ahead.back()->index() + 1);
                const size_t depth = decodeAhead(picture.get());
                while (next >= 0 && ahead.size() < depth) {
                    ahead.push_back(std::make_unique<TwPictureLoad>(
                        next, outputPictureSource(next, width, height, reducedDecoding)));
                    next = nextToRender(next + 1);
                }
                processed.reset(renderOutputImage(i, std::move(picture), source, width, height, loaderProgress,
                                                  nullptr, &maskMaps, timer, unreadable));
            }
        } else {
            processed.reset(loadOutputImage(i, width, height, loaderProgress, nullptr, reducedDecoding, unreadable,
                                            &renderedFrom));
        }
        if (!encodedByWorker) {
            if (!processed) {
                // The cell stays without output pictures rather than keeping those of an older picture.
                cell->clearCachedEncodings();
                cancelled = isCancelled(progress, loaderProgress);
                failed = !cancelled;
                break;
            }
            outcome = encodeOutputs(std::move(processed), encoding, loaderProgress, &encoded, &previewData);
        }
        if (outcome == TwEncodeOutcome::MainFailed) {
            cell->clearCachedEncodings();
            setChainError(tr("The output picture %1 could not be encoded.").arg(i + 1));
            failed = true;
            break;
        }
        if (outcome == TwEncodeOutcome::PreviewResizeFailed) {
            cell->clearCachedEncodings();
            cancelled = isCancelled(progress, loaderProgress);
            failed = !cancelled;
            if (failed)
                setChainError(tr("The preview picture could not be resized to %1 x %2 pixels.")
                                  .arg(previewWidth)
                                  .arg(previewHeight));
            break;
        }
        if (outcome == TwEncodeOutcome::PreviewFailed) {
            cell->clearCachedEncodings();
            setChainError(tr("The preview picture %1 could not be encoded.").arg(i + 1));
            failed = true;
            break;
        }
        // The two formats exclude each other: switching the format renders again. An earlier
        // preview kept below is of the same file: a change of it dropped every encoding.
        cell->setCachedJpeg(jpeg ? encoded : QByteArray());
        cell->setCachedPng(jpeg ? QByteArray() : encoded);
        cell->setEncodedFrom(renderedFrom.identity);
        if (previewMode == 0)
            cell->setCachedPreview(QByteArray());
        else if (previewWanted)
            cell->setCachedPreview(previewData);
        // A preview size below 1 leaves the preview cache as it was.
    }
    // The workers' unstarted cells are let go and the running ones finished before the buffers.
    workers.reset();

    if (failed) {
        if (progress)
            progress->error(m_errorString);
        return false;
    }
    if (cancelled || isCancelled(progress, nullptr))
        return false;
    m_outputCache.quality = quality;
    m_outputCache.width = width;
    m_outputCache.height = height;
    if (previewMode != 0) {
        m_outputCache.previewQuality = previewQuality;
        m_outputCache.previewWidth = previewWidth;
        m_outputCache.previewHeight = previewHeight;
        m_outputCache.previewMode = previewMode;
    }
    return true;
}
