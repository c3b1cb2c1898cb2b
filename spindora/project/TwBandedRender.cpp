#include "spindora/project/TwBandedRender.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageFilters.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwJpegRowReader.h"
#include "spindora/image/TwResample.h"
#include "spindora/image/TwLevels.h"
#include "spindora/project/ProjectLogging.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace TwBandedRender {

namespace {

// Rows [firstRow, firstRow + rows) of the crop written into crop at their place: from band
// (whose first row is bandTop on the decoded picture), or the background with bandTop
// backgroundRows (rows above or below the picture; the band may hold stale rows past its end).
constexpr int backgroundRows = -1;

bool cropRowsOfBand(TwImage* band, int bandTop, int firstRow, int rows, const QRect& rect, const TwRgbaF& background,
                    const TwLevelsSettings* levels, TwImage* crop)
{
    if (rows <= 0)
        return true;
    // Background rows are read from above the band: nothing of it lies there.
    const int y = bandTop == backgroundRows ? -rows : firstRow - bandTop;
    std::unique_ptr<TwImage> part(
        levels ? band->copyWithLevels(rect.left(), y, rect.width(), rows, background, *levels)
               : band->copy(rect.left(), y, rect.width(), rows, background.r, background.g, background.b,
                            background.a));
    if (!part || part->isEmpty())
        return false;
    return crop->blit(part.get(), 0, 0, rect.width(), rows, 0, firstRow - rect.top());
}

// The half width of the unsharp mask's kernel in rows, as unsharpMaskThreaded bounds the radius.
int unsharpHalfKernel(float radius)
{
    return int(unsharpMaskKernel(std::clamp(radius, 0.0f, maxFilterRadius)).size() / 2);
}

} // namespace

bool isPlainJpeg(const QString& file)
{
    const QFileInfo info(file);
    if (imageFormatForSuffix(info.suffix().toLower()) == TwImageFileFormat::Raw)
        return false;
    QFile device(file);
    return device.open(QIODevice::ReadOnly)
           && imageFormatForContent(device.read(imageSignatureLength)) == TwImageFileFormat::Jpeg;
}

std::unique_ptr<TwImage> cropJpegByBands(const QString& file, int reduction, const QRect& rect,
                                         const TwRgbaF& background, const TwLevelsSettings* levels,
                                         QSize* decodedSize)
{
    if (rect.width() <= 0 || rect.height() <= 0 || !isPlainJpeg(file))
        return nullptr;
    const QSize stored = TwImageReaderWriterJpeg::pictureSize(file);
    if (!stored.isValid())
        return nullptr;
    const int r = std::max(1, reduction);
    const int height = (stored.height() + r - 1) / r;
    auto crop = std::make_unique<TwImage>(rect.width(), rect.height(), 1, 0.0f, 0.0f, 0.0f, -1.0f);
    if (crop->isEmpty())
        return nullptr;

    TwImage metadata;
    TwImageReaderWriterJpeg reader(&metadata);
    if (r > 1)
        reader.setScaleDenominator(r);
    int width = 0;
    const int cropEnd = rect.top() + rect.height();  // exclusive
    reader.setBandSink(bandRows, [&](TwImage* band, int firstRow, int rows) {
        width = band->width();
        const int bandEnd = firstRow + rows;
        // Rows above the picture with the first band, below it with the last.
        if (firstRow == 0 && !cropRowsOfBand(band, backgroundRows, rect.top(), std::min(0, cropEnd) - rect.top(), rect,
                                             background, levels, crop.get()))
            return false;
        const int from = std::max(firstRow, rect.top());
        const int to = std::min(bandEnd, cropEnd);
        if (!cropRowsOfBand(band, firstRow, from, to - from, rect, background, levels, crop.get()))
            return false;
        if (bandEnd == height) {
            const int below = std::max(height, rect.top());
            if (!cropRowsOfBand(band, backgroundRows, below, cropEnd - below, rect, background, levels, crop.get()))
                return false;
        }
        return true;
    });
    if (!reader.load(QFileInfo(file).absoluteFilePath(), nullptr)) {
        qCDebug(lcProject) << "Reading by bands failed:" << file << reader.errorString();
        return nullptr;
    }
    if (decodedSize)
        *decodedSize = QSize(width, height);
    crop->setIccProfile(metadata.iccProfile());
    return crop;
}

bool scaleJpegByBands(const QString& file, int reduction, const QRect& rect, const TwRgbaF& background,
                      const TwLevelsSettings* levels, int width, int height, TwImage* destination,
                      QSize* decodedSize)
{
    if (!destination || rect.width() <= 0 || rect.height() <= 0 || width <= 0 || height <= 0 || !isPlainJpeg(file))
        return false;
    TwImage metadata;
    TwJpegRowReader rows;
    if (!rows.open(QFileInfo(file).absoluteFilePath(), std::max(1, reduction), &metadata)) {
        qCDebug(lcProject) << "Reading by rows failed:" << file << rows.errorString();
        return false;
    }
    if (!scaledFromRows(destination, &rows, rect, background, levels, nullptr, width, height) || !rows.finish()) {
        qCDebug(lcProject) << "Scaling by rows failed:" << file << rows.errorString();
        return false;
    }
    if (decodedSize)
        *decodedSize = QSize(rows.width(), rows.height());
    destination->setIccProfile(metadata.iccProfile());
    return true;
}

qint64 scaleBandBytes(int decodedWidth, const QSize& crop, const QSize& output)
{
    // The decoder's batch of 16 rows; the ring of rows (4 floats and an alpha a pixel) as deep as
    // the widest filter window the chain's kernels take (4 lobes stretched by the shrink), at most
    // 16 MB.
    const qint64 batch = qint64(16) * decodedWidth * 4;
    const qint64 stretch = output.height() > 0 ? (qint64(crop.height()) + output.height() - 1) / output.height() : 1;
    const qint64 ringRows = 2 * 4 * std::max<qint64>(1, stretch) + 2;
    const qint64 ring = std::min<qint64>(qint64(16) << 20, ringRows * std::max(0, crop.width()) * 5 * 4);
    return batch + ring + qint64(std::max(0, crop.width())) * 4 * 4;
}

bool unsharpMaskByBands(TwImage* image, float amount, float radius, float threshold)
{
    const int width = image->width();
    const int height = image->height();
    if (width <= 0 || height <= 0)
        return true;
    const QByteArray profile = image->iccProfile();
    const int half = unsharpHalfKernel(radius);
    // A band's output may be written back only once the next band has read the rows above it.
    const int rowsPerBand = std::max(2 * bandRows, half);
    std::unique_ptr<TwImage> pending;  // the sharpened rows of the band before, not yet written
    int pendingTop = 0;                // their first row on the image
    int pendingOffset = 0;             // and in pending
    int pendingRows = 0;
    bool ok = true;
    for (int top = 0; top < height && ok; top += rowsPerBand) {
        const int bottom = std::min(height, top + rowsPerBand);
        const int from = std::max(0, top - half);
        const int to = std::min(height, bottom + half);
        std::unique_ptr<TwImage> rows(image->copy(0, from, width, to - from, 0.0f, 0.0f, 0.0f, -1.0f));
        if (!rows || rows->isEmpty())
            return false;
        if (pending)
            ok = image->blit(pending.get(), 0, pendingOffset, width, pendingRows, 0, pendingTop);
        auto sharpened = std::make_unique<TwImage>(width, to - from, image->bytesPerChannel(), 0.0f, 0.0f, 0.0f,
                                                   -1.0f);
        if (sharpened->isEmpty() || !rows->unsharpMaskThreaded(sharpened.get(), amount, radius, threshold))
            return false;
        pending = std::move(sharpened);
        pendingTop = top;
        pendingOffset = top - from;
        pendingRows = bottom - top;
    }
    if (ok && pending)
        ok = image->blit(pending.get(), 0, pendingOffset, width, pendingRows, 0, pendingTop);
    image->setIccProfile(profile);
    return ok;
}

qint64 bandBytes(int decodedWidth, int cropWidth, int outputWidth, float sharpenRadius)
{
    const qint64 decoding = qint64(bandRows) * (decodedWidth + cropWidth) * 4;
    const qint64 sharpening = qint64(2) * (2 * bandRows + 2 * unsharpHalfKernel(sharpenRadius)) * outputWidth * 4;
    return std::max(decoding, sharpening);
}

} // namespace TwBandedRender
