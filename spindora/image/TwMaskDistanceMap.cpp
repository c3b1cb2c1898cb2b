/*
 * Turns a mask into per-pixel distances and uses them to paint an image with a soft border. The
 * mask's pixels live in the QImage base; the two arrays beside them hold no meaningful values
 * until computeDistanceMap has run. Its column pass is the only reader of the mask, and its row
 * pass works from the column distances alone. applyMask needs just the finished distances, so one
 * map serves many images.
 */
#include "spindora/image/TwMaskDistanceMap.h"

#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImage.h"

#include <QDebug>
#include <QElapsedTimer>

#include <cmath>
#include <new>
#include <vector>

MaskDistanceMap::MaskDistanceMap() = default;

MaskDistanceMap::~MaskDistanceMap() = default;

bool MaskDistanceMap::setMask(const QImage& mask)
{
    // Everything is emptied before the checks, so a failure return leaves null arrays and size 0,
    // which the other methods test. The old arrays are also gone before new ones are requested.
    m_columnDistance.reset();
    m_distance.reset();
    m_width = 0;
    m_height = 0;
    // Goes through the base class because this class deletes its own assignment.
    QImage::operator=(QImage());

    const qint64 pixels = qint64(mask.width()) * mask.height();
    if (pixels >= maxPixelCount) {
        qCWarning(lcImage) << "MaskDistanceMap: mask of" << mask.width() << "x" << mask.height()
                   << "pixels is too large";
        return false;
    }
    // An empty mask skips the allocation and still returns true; applyMask then returns false on
    // the null array.
    if (pixels > 0) {
        m_columnDistance.reset(new (std::nothrow) int[size_t(pixels)]);
        m_distance.reset(new (std::nothrow) float[size_t(pixels)]);
        if (!m_columnDistance || !m_distance) {
            m_columnDistance.reset();
            m_distance.reset();
            qCWarning(lcImage) << "MaskDistanceMap: not enough memory for a mask of" << mask.width() << "x"
                       << mask.height() << "pixels";
            return false;
        }
    }
    // Masks come as indexed or monochrome pictures; anything else is looked at as grey values,
    // so that "not 0" keeps its meaning.
    switch (mask.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: QImage::operator=(mask); break;
    default: QImage::operator=(mask.convertToFormat(QImage::Format_Grayscale8)); break;
    }
    m_width = mask.width();
    m_height = mask.height();
    return true;
}

// x and y must lie inside the mask. Mono keeps the leftmost pixel in the highest bit, MonoLSB in
// the lowest: x = 10 is in byte 1, shifted by 5 or by 2.
bool MaskDistanceMap::isMasked(int x, int y) const
{
    const uchar* line = constScanLine(y);
    switch (format()) {
    case QImage::Format_Mono: return (line[x >> 3] >> (7 - (x & 7))) & 1;
    case QImage::Format_MonoLSB: return (line[x >> 3] >> (x & 7)) & 1;
    default: return line[x] != 0;
    }
}

void MaskDistanceMap::computeDistanceMap()
{
    if (!m_distance || m_width <= 0 || m_height <= 0)
        return;
    QElapsedTimer timer;
    timer.start();
    const int w = m_width;
    const int h = m_height;
    int* g = m_columnDistance.get();

    // Phase 1: the vertical distance to the nearest masked pixel of the column, walked row by
    // row (the same recurrence as column by column, but along memory).
    for (int x = 0; x < w; ++x)
        g[x] = isMasked(x, 0) ? 0 : noMaskedPixel;
    // A column without masked pixels counts on from noMaskedPixel to at most noMaskedPixel + h -
    // 1, which fits an int because setMask bounds the pixel count.
    for (int y = 1; y < h; ++y) {
        int* row = g + qint64(y) * w;
        const int* above = row - w;
        for (int x = 0; x < w; ++x)
            row[x] = isMasked(x, y) ? 0 : above[x] + 1;
    }
    // The upward pass adds the masked pixels below. With only row 2 of 4 masked, a column goes
    // from 100000, 100001, 0, 1 to 2, 1, 0, 1.
    for (int y = h - 2; y >= 0; --y) {
        int* row = g + qint64(y) * w;
        const int* below = row + w;
        for (int x = 0; x < w; ++x) {
            if (below[x] < row[x])
                row[x] = below[x] + 1;
        }
    }

    // Phase 2: per row, the lower envelope of the parabolas (u - i)^2 + g(i)^2.
    std::vector<int> s(size_t(w), 0);
    // Column s[q] is the nearest from pixel t[q] up to the next segment's start. t[0] stays 0.
    std::vector<int> t(size_t(w), 0);
    for (int y = 0; y < h; ++y) {
        const int* gy = g + qint64(y) * w;
        float* out = m_distance.get() + qint64(y) * w;
        // Computed in 64 bits, since the square of noMaskedPixel already overflows an int.
        auto f = [gy](qint64 u, qint64 i) { return (u - i) * (u - i) + qint64(gy[i]) * gy[i]; };
        int q = 0;
        s[0] = 0;
        t[0] = 0;
        for (int u = 1; u < w; ++u) {
            // If column u is closer at a segment's start, it is closer everywhere to the right of
            // it, so that segment can go.
            while (q >= 0 && f(t[q], s[q]) > f(t[q], u))
                --q;
            if (q < 0) {
                q = 0;
                s[0] = u;
            } else {
                const qint64 sq = s[q];
                const qint64 numerator =
                    qint64(u) * u - sq * sq + qint64(gy[u]) * gy[u] - qint64(gy[sq]) * gy[sq];
                // First pixel where u is strictly closer. For sq = 0 with g = 0 and u = 4 with g =
                // 2, 20 / 8 gives 2, so sep = 3: squared distances are 4 against 8 at pixel 2, but
                // 9 against 5 at pixel 3. The loop above leaves the numerator non-negative, so the
                // division rounds down.
                const qint64 sep = 1 + numerator / (2 * (u - sq));
                if (sep < w) {
                    ++q;
                    s[q] = u;
                    t[q] = int(sep);
                }
            }
        }
        for (int u = w - 1; u >= 0; --u) {
            out[u] = std::sqrt(float(f(u, s[q])));
            // The segment's first pixel is done, so the one to its left takes over; q drops below
            // 0 only after u = 0.
            if (u == t[q])
                --q;
        }
    }
    qCDebug(lcImage) << "dist map time: " << timer.elapsed() << " ms"
             << " Threads:" << 0;
}

bool MaskDistanceMap::applyMask(TwImage* image, float feather, float r, float g, float b,
                                float a) const
{
    if (!image || !m_distance)
        return false;
    if (image->width() != m_width || image->height() != m_height) {
        qCWarning(lcImage) << "MaskDistanceMap: mask of" << m_width << "x" << m_height
                   << "does not fit an image of" << image->width() << "x" << image->height();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    const int w = m_width;
    const int h = m_height;
    for (int y = 0; y < h; ++y) {
        // Rows are held in bands of 256 so that a tiled image keeps its tiles for the band; the
        // pixel operations below are the ones that do not lock.
        if (y % 256 == 0)
            image->lockRow(y);
        const float* distances = m_distance.get() + qint64(y) * w;
        for (int x = 0; x < w; ++x) {
            const float d = distances[x];
            if (d > feather)
                continue;
            // Exact comparison works because unmasked pixels are at least 1 away. Masked pixels
            // are replaced, alpha included, not blended.
            if (d == 0.0f) {
                image->setPixelFNoLock(x, y, r, g, b, a);
                continue;
            }
            if (feather <= 0.0f)
                continue;
            const TwRgbaF p = image->TwImage::pixelF(x, y);
            const float weight = 1.0f - d / feather;
            // Mask colour over the pixel: with a = 1, feather 4 and distance 1, e is 0.75, and an
            // opaque pixel keeps k = 0.25.
            const float e = a * weight;
            const float k = (1.0f - e) * p.a;
            float cr = p.r * k + r * e;
            float cg = p.g * k + g * e;
            float cb = p.b * k + b * e;
            const float alpha = e + k;
            // The sums are weighted by alpha, so they are divided back; a fully transparent result
            // skips the division by zero.
            if (alpha > 0.0f) {
                cr /= alpha;
                cg /= alpha;
                cb /= alpha;
            }
            image->setPixelFNoLock(x, y, cr, cg, cb, alpha);
        }
        // The last row also closes a short band: 600 rows lock at 0, 256 and 512 and unlock at
        // 255, 511 and 599.
        if (y % 256 == 255 || y == h - 1) {
            image->unlockRow(y);
            image->releaseMemory();
        }
    }
    qCDebug(lcImage) << "mask image time: " << timer.elapsed() << " ms";
    return true;
}
