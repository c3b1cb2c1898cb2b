// Region copy, paste, blit and rotation of TwImage, and the tiled image's rotation.
//
// Every copy goes row by row with both images' rows locked in bands, in runs that end where
// either image's x crosses a multiple of 256, so plain and tiled images mix freely. Pixels are
// moved byte for byte; images of different depths are refused rather than mixed.
#include "spindora/image/TwImageRegion.h"

#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwLevels.h"
#include "spindora/image/TwResample.h"
#include "spindora/image/TwTiledImage.h"

#include <QDebug>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Same depth, or a warning and false: a byte copy between depths would read or write past runs.
bool sameDepth(const TwImage* source, const TwImage* destination, const char* operation)
{
    if (source->bytesPerChannel() == destination->bytesPerChannel())
        return true;
    qCWarning(lcImage) << operation << ": images of different depths (" << source->bytesPerChannel()
               << "and" << destination->bytesPerChannel() << "bytes per channel)";
    return false;
}

// Pixel (dx + m, dy + j) of destination, for m < width and j < height, takes pixel (sx + m,
// sy + j) of source, or with rotate180 pixel (sx + width - 1 - m, sy + height - 1 - j). The
// regions must lie inside their images and must not overlap in one image.
void copyBlock(TwImage* source, int sx, int sy, int width, int height, TwImage* destination,
               int dx, int dy, bool rotate180)
{
    const int bpp = source->bytesPerPixel();
    TwRowBandLocker sourceRows(source);
    TwRowBandLocker destinationRows(destination);
    for (int j = 0; j < height; ++j) {
        const int sourceRow = rotate180 ? sy + height - 1 - j : sy + j;
        const int destinationRow = dy + j;
        sourceRows.enter(sourceRow);
        destinationRows.enter(destinationRow);
        int m = 0;
        while (m < width) {
            const int dxm = dx + m;
            if (!rotate180) {
                const int sxm = sx + m;
                const int n = std::min({256 - (dxm & 255), 256 - (sxm & 255), width - m});
                std::memcpy(destination->pixelPointer(dxm, destinationRow, true),
                            source->pixelPointer(sxm, sourceRow, false), size_t(n) * bpp);
                m += n;
            } else {
                // The source walks left: its run ends at the start of its aligned block.
                const int sxm = sx + width - 1 - m;
                const int n = std::min({256 - (dxm & 255), (sxm & 255) + 1, width - m});
                uchar* d = destination->pixelPointer(dxm, destinationRow, true);
                const uchar* s = source->pixelPointer(sxm, sourceRow, false);
                for (int i = 0; i < n; ++i, d += bpp, s -= bpp)
                    std::memcpy(d, s, size_t(bpp));
                m += n;
            }
        }
    }
}

// Clips a copy of a width x height block at (sx, sy) of source to (dx, dy) of destination to
// the part that lies inside both images; false when nothing is left.
bool clipBlock(const TwImage* source, int& sx, int& sy, int& width, int& height,
               const TwImage* destination, int& dx, int& dy)
{
    auto clipAxis = [](int& s, int& d, int& n, int sourceSize, int destinationSize) {
        const int shift = std::max({0, -s, -d});
        s += shift;
        d += shift;
        n -= shift;
        n = std::min({n, sourceSize - s, destinationSize - d});
    };
    clipAxis(sx, dx, width, source->width(), destination->width());
    clipAxis(sy, dy, height, source->height(), destination->height());
    return width > 0 && height > 0;
}

bool blockInside(const TwImage* image, int x, int y, int width, int height)
{
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && qint64(x) + width <= image->width()
           && qint64(y) + height <= image->height();
}

// Turns an image that could not get its pixels into an empty one that says why.
TwImage* failedResult(TwImage* image)
{
    (void)image->create(0, 0, image->bytesPerChannel(), 0, 0, 0, 0);  // an empty size never fails
    image->setErrorString(TwTileCache::failureMessage());
    return image;
}

} // namespace

bool copyRotated(TwImage* source, TwImage* destination, int quarterTurns)
{
    const int w = source->width();
    const int h = source->height();
    if (quarterTurns == 0 || quarterTurns == 2) {
        if (destination->width() != w || destination->height() != h
            || !sameDepth(source, destination, "rotated"))
            return false;
        copyBlock(source, 0, 0, w, h, destination, 0, 0, quarterTurns == 2);
        return true;
    }
    if (quarterTurns != 1 && quarterTurns != 3)
        return true;  // nothing to copy: the result stays transparent black
    if (destination->width() != h || destination->height() != w
        || !sameDepth(source, destination, "rotated"))
        return false;

    // Destination blocks of 256 x 256 aligned to its tiles; the source block behind each spans
    // at most four source tiles. Along a destination row the source walks a column: the
    // address steps by one source row and is fetched again where the source crosses a band.
    const int bpp = source->bytesPerPixel();
    const qint64 stride = pixelRowStride(source);
    const int dw = h;
    const int dh = w;
    for (int by = 0; by < dh; by += 256) {
        const int bh = std::min(256, dh - by);
        for (int bx = 0; bx < dw; bx += 256) {
            const int bw = std::min(256, dw - bx);
            // Quarter turn clockwise: destination (X, Y) takes source (Y, h - 1 - X); counter-
            // clockwise: source (w - 1 - Y, X).
            int sx0, sx1, sy0, sy1;
            if (quarterTurns == 1) {
                sx0 = by;
                sx1 = by + bh - 1;
                sy0 = h - bx - bw;
                sy1 = h - 1 - bx;
            } else {
                sx0 = w - by - bh;
                sx1 = w - 1 - by;
                sy0 = bx;
                sy1 = bx + bw - 1;
            }
            destination->lockRegion(bx, by, bx + bw - 1, by + bh - 1);
            source->lockRegion(sx0, sy0, sx1, sy1);
            for (int Y = by; Y < by + bh; ++Y) {
                uchar* d = destination->pixelPointer(bx, Y, true);
                const int sx = quarterTurns == 1 ? Y : w - 1 - Y;
                int sy = quarterTurns == 1 ? h - 1 - bx : bx;
                const uchar* s = source->pixelPointer(sx, sy, false);
                for (int X = bx; X < bx + bw; ++X) {
                    std::memcpy(d, s, size_t(bpp));
                    d += bpp;
                    if (X + 1 == bx + bw)
                        break;
                    if (quarterTurns == 1) {
                        --sy;
                        s = (sy & 255) == 255 ? source->pixelPointer(sx, sy, false) : s - stride;
                    } else {
                        ++sy;
                        s = (sy & 255) == 0 ? source->pixelPointer(sx, sy, false) : s + stride;
                    }
                }
            }
            source->unlockRegion(sx0, sy0, sx1, sy1);
            destination->unlockRegion(bx, by, bx + bw - 1, by + bh - 1);
            source->releaseMemory();
            destination->releaseMemory();
        }
    }
    return true;
}

namespace {

// The region copy behind copy and copyWithLevels. result is a plain image of the region's size,
// created unfilled; the part of the region at (x, y) that lies inside source is copied into it,
// through curve when there is one, and every other pixel becomes background (a whole pixel at
// the result's depth; none: left as it is). Each pixel is written once, so a fresh buffer is
// touched once. False on a tile failure of the source.
bool copyRegion(TwImage* source, TwImage* result, int x, int y, const uchar* background,
                const TwLevelsCurve* curve)
{
    const int width = result->width();
    const int height = result->height();
    const int bpp = result->bytesPerPixel();
    int sx = x;
    int sy = y;
    int runLength = width;
    int rowCount = height;
    int dx = 0;
    int dy = 0;
    if (!clipBlock(source, sx, sy, runLength, rowCount, result, dx, dy))
        runLength = rowCount = 0;

    // One row of background, to copy the margins from.
    std::vector<uchar> backgroundRow;
    if (background) {
        backgroundRow.resize(size_t(width) * size_t(bpp));
        for (int i = 0; i < width; ++i)
            std::memcpy(backgroundRow.data() + size_t(i) * size_t(bpp), background, size_t(bpp));
    }
    const size_t rightStart = size_t(dx + runLength) * size_t(bpp);
    const TwTileFailureWatch watch;
    const int status = runRows(height, qint64(width) * height, source,
                               [&](int j, TwRowBandLocker& sourceRows) {
        uchar* out = result->scanLine(j);
        if (j < dy || j >= dy + rowCount) {
            if (background)
                std::memcpy(out, backgroundRow.data(), backgroundRow.size());
            return true;
        }
        if (background) {
            std::memcpy(out, backgroundRow.data(), size_t(dx) * size_t(bpp));
            std::memcpy(out + rightStart, backgroundRow.data(), backgroundRow.size() - rightStart);
        }
        const int sourceRow = sy + j - dy;
        sourceRows.enter(sourceRow);
        for (int m = 0; m < runLength;) {
            const int n = std::min(256 - ((sx + m) & 255), runLength - m);
            const uchar* in = source->pixelPointer(sx + m, sourceRow, false);
            uchar* o = out + size_t(dx + m) * size_t(bpp);
            if (curve)
                curve->mapRun(in, o, n);
            else
                std::memcpy(o, in, size_t(n) * size_t(bpp));
            m += n;
        }
        return !hasTileFailure(source);
    });
    return status == 0 && !watch.failed();
}

}  // namespace

TwImage* TwImage::copy(const QRect& rect)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return nullptr;
    return copy(rect.left(), rect.top(), rect.width(), rect.height(), 0, 0, 0, 0);
}

TwImage* TwImage::copy(int x, int y, int width, int height, float r, float g, float b, float a)
{
    // Unfilled: copyRegion writes every pixel that is to have a value.
    TwImage* result = new TwImage(width, height, m_bytesPerChannel, 0, 0, 0, -1);
    bool copied = true;
    if (!result->isEmpty()) {
        uchar background[16];
        encodeFillPixel(m_bytesPerChannel, r, g, b, a, background);
        copied = copyRegion(this, result, x, y, a >= 0.0f ? background : nullptr, nullptr);
    }
    result->copyColorProfile(this);
    return copied ? result : failedResult(result);
}

TwImage* TwImage::copyWithLevels(int x, int y, int width, int height, const TwRgbaF& background,
                                 const TwLevelsSettings& levels)
{
    TwImage* result = new TwImage(width, height, m_bytesPerChannel, 0, 0, 0, -1);
    bool copied = true;
    if (!result->isEmpty()) {
        const TwLevelsCurve curve(levels, m_bytesPerChannel);
        uchar pixel[16];
        encodeFillPixel(m_bytesPerChannel, background.r, background.g, background.b, background.a,
                        pixel);
        curve.mapRun(pixel, pixel, 1);
        copied = copyRegion(this, result, x, y, background.a >= 0.0f ? pixel : nullptr, &curve);
    }
    result->copyColorProfile(this);
    return copied ? result : failedResult(result);
}

bool TwImage::copyFrom(TwImage* source, int x, int y, int width, int height, bool rotate180)
{
    if (!source)
        return false;
    if (width == -1)
        width = source->width();
    if (height == -1)
        height = source->height();
    if (!blockInside(source, x, y, width, height)) {
        qCWarning(lcImage) << "TwImage::copyFrom: region" << x << y << width << height
                   << "outside the source of" << source->width() << "x" << source->height();
        return false;
    }
    std::unique_ptr<TwImage> own;
    if (source == this) {
        // create would drop the pixels to be copied: copy them out first.
        own.reset(copy(x, y, width, height, 0, 0, 0, 0));
        if (own->isEmpty() && width > 0 && height > 0)
            return false;
        source = own.get();
        x = y = 0;
    }
    const TwTileFailureWatch watch;
    const QByteArray profile = source->iccProfile();
    // Unfilled: the copy writes every pixel.
    if (!create(width, height, source->bytesPerChannel(), 0, 0, 0, -1))
        return false;
    copyBlock(source, x, y, width, height, this, 0, 0, rotate180);
    m_iccProfile = profile;
    return !watch.failed();
}

bool TwImage::blit(TwImage* source, int srcX, int srcY, int width, int height, int dstX, int dstY)
{
    if (!source || !sameDepth(source, this, "TwImage::blit"))
        return false;
    if (width == -1)
        width = source->width();
    if (height == -1)
        height = source->height();
    const TwTileFailureWatch watch;
    const QByteArray profile = source->iccProfile();
    if (!blockInside(source, srcX, srcY, width, height) || !blockInside(this, dstX, dstY, width, height))
        qCWarning(lcImage) << "TwImage::blit: region clipped to the images";
    std::unique_ptr<TwImage> own;
    if (clipBlock(source, srcX, srcY, width, height, this, dstX, dstY)) {
        if (source == this) {
            // Overlapping runs of one image would read pixels already overwritten.
            own.reset(copy(srcX, srcY, width, height, 0, 0, 0, 0));
            source = own.get();
            srcX = srcY = 0;
        }
        copyBlock(source, srcX, srcY, width, height, this, dstX, dstY, false);
    }
    m_iccProfile = profile;
    return !watch.failed();
}

bool TwImage::paste(int x, int y, TwImage* source, bool rotate180)
{
    if (!source || !sameDepth(source, this, "TwImage::paste"))
        return false;
    const int width = source->width();
    const int height = source->height();
    if (!blockInside(this, x, y, width, height)) {
        qCWarning(lcImage) << "TwImage::paste: a" << width << "x" << height << "image at" << x << y
                   << "does not fit into" << m_width << "x" << m_height;
        return false;
    }
    const TwTileFailureWatch watch;
    std::unique_ptr<TwImage> own;
    if (source == this) {
        own.reset(copy(0, 0, width, height, 0, 0, 0, 0));
        source = own.get();
    }
    copyBlock(source, 0, 0, width, height, this, x, y, rotate180);
    return !watch.failed();
}

TwImage* TwImage::rotated180()
{
    return rotated(2);
}

TwImage* TwImage::rotated(int quarterTurns)
{
    const TwTileFailureWatch watch;
    const bool odd = quarterTurns % 2 != 0;
    // Quarter turns 0 to 3 write every pixel; any other value leaves the result transparent.
    const bool writesAll = quarterTurns >= 0 && quarterTurns <= 3;
    TwImage* result = new TwImage(odd ? m_height : m_width, odd ? m_width : m_height,
                                  m_bytesPerChannel, 0, 0, 0, writesAll ? -1.0f : 0.0f);
    result->copyColorProfile(this);
    if (result->isEmpty())
        return result;
    const bool copied = copyRotated(this, result, quarterTurns);
    return !copied || watch.failed() ? failedResult(result) : result;
}

TwImage* TwTiledImage::rotated(int quarterTurns)
{
    const TwTileFailureWatch watch;
    const bool odd = quarterTurns % 2 != 0;
    auto* result = new TwTiledImage;
    if (!result->create(odd ? m_height : m_width, odd ? m_width : m_height, m_bytesPerChannel, 0,
                        0, 0, 0))
        return result;  // empty, with the reason in errorString
    result->copyColorProfile(this);
    const bool copied = copyRotated(this, result, quarterTurns);
    return !copied || watch.failed() ? failedResult(result) : result;
}
