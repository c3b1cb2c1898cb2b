/*
 * Produces a filtered copy of an image in a second image of equal size, by tone curve, small
 * convolution or unsharp mask. Each operation first checks the destination, then prepares its
 * curve or normalised kernel, and only then walks the rows with the pixels it needs held locked.
 * The two-dimensional filters run on the calling thread through one row loop that takes a
 * per-pixel callback, while levels on large pictures and the separable unsharp mask share out
 * their rows among workers. Workers borrow the curve or kernel from the operation that started
 * them, so it has to outlive their run. A tile failure in either image makes the operation return
 * false, and the destination may then be partly written.
 */
#include "spindora/image/TwImageFilters.h"

#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageRegion.h"
#include "spindora/image/TwLevels.h"
#include "spindora/image/TwResample.h"
#include "spindora/image/TwWeightedRows.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

[[maybe_unused]] const float kEncodeExponent = 1.0f / 2.2f;

// Whether a filter may write destination while reading source: another image of the same size
// (and, when sameDepth, the same depth). Says why not on the debug channel.
bool fitsDestination(const TwImage* source, const TwImage* destination, const char* filter,
                     bool sameDepth)
{
    // Written in place, a neighbourhood filter would read pixels it had already replaced, so the
    // image itself is refused along with null. This test has to stay ahead of the size test, which
    // dereferences destination.
    if (!destination || destination == source) {
        qCWarning(lcImage) << filter << ": needs a destination other than the image itself";
        return false;
    }
    if (destination->width() != source->width() || destination->height() != source->height()
        || (sameDepth && destination->bytesPerChannel() != source->bytesPerChannel())) {
        qCWarning(lcImage) << filter << ": destination of" << destination->width() << "x"
                   << destination->height() << "depth" << destination->bytesPerChannel()
                   << "does not fit an image of" << source->width() << "x" << source->height()
                   << "depth" << source->bytesPerChannel();
        return false;
    }
    return true;
}

float boundedRadius(float radius, float limit, const char* filter)
{
    // The negated comparison sends NaN to 0 together with zero and negative radii, and infinity
    // falls into the limit branch below. The kernel builders therefore receive a finite radius
    // from 0 to limit.
    if (!(radius > 0.0f))
        return 0.0f;
    if (radius > limit) {
        qCWarning(lcImage) << filter << ": radius" << radius << "reduced to" << limit;
        return limit;
    }
    return radius;
}

// Keeps the full-width rows [y0, y1] of an image locked as the window slides down (tiles
// entering are locked, tiles leaving unlocked); everything is unlocked on destruction.
class RowWindowLock {
public:
    explicit RowWindowLock(TwImage* image)
        : m_image(image)
    {
    }
    ~RowWindowLock() { moveTo(-1, -1); }
    // A copy would unlock the same rows a second time when it is destroyed.
    RowWindowLock(const RowWindowLock&) = delete;
    RowWindowLock& operator=(const RowWindowLock&) = delete;

    // Rows outside the image are left out; -1, -1 unlocks everything.
    void moveTo(int y0, int y1)
    {
        int left = 0;
        int right = m_image->width() - 1;
        // Clips the window to the image. With 100 rows and a reach of 2, row 0 asks for -2..2 and
        // gets 0..2, and row 99 asks for 97..101 and gets 97..99. The request -1, -1 skips the
        // clipping, as it would otherwise turn into row 0.
        if (y0 >= 0 || y1 >= 0) {
            y0 = std::max(0, y0);
            y1 = std::min(m_image->height() - 1, y1);
        }
        // An empty window is stored as four times -1, the same state as a new object, so a
        // repeated unlock is caught by the comparison that follows.
        if (y0 < 0 || y1 < y0 || right < 0) {
            left = right = y0 = y1 = -1;
        }
        if (left == m_left && right == m_right && y0 == m_top && y1 == m_bottom)
            return;
        // Old and new bounds go in together, so the members may be updated only after this call.
        // Changed earlier, they would no longer describe the rows that are really locked.
        m_image->moveLockedRegion(m_left, m_right, m_top, m_bottom, left, right, y0, y1);
        m_left = left;
        m_right = right;
        m_top = y0;
        m_bottom = y1;
    }

private:
    TwImage* m_image;
    int m_left = -1;
    int m_right = -1;
    int m_top = -1;
    int m_bottom = -1;
};

// Runs filter(x, y) -> TwRgbaF for every pixel of source, writing the linear-light result into
// destination; the source rows [y - reach, y + reach] are held locked for each row. False on a
// tile failure.
template <typename Filter>
bool filterPixels(TwImage* source, TwImage* destination, int reach, Filter filter)
{
    // Created before the first pixel is touched so that it covers the whole walk.
    const TwTileFailureWatch watch;
    const int width = source->width();
    const int height = source->height();
    const int depth = destination->bytesPerChannel();
    const int bpp = destination->bytesPerPixel();
    // The encoder follows the depth of the destination, because the filters that come through here
    // accept a source of another depth.
    const TwLinearEncoder* encoder = linearEncoderFor(depth);
    {
        // The inner block releases both locks before the final failure checks are made.
        RowWindowLock window(source);
        TwRowBandLocker destinationRows(destination);
        for (int y = 0; y < height; ++y) {
            window.moveTo(y - reach, y + reach);
            destinationRows.enter(y);
            uchar* p = nullptr;
            for (int x = 0; x < width; ++x) {
                // A pixel pointer is good for a run of 256 pixels, since the next run may lie in
                // another tile. A row of 600 pixels fetches it at x = 0, 256 and 512 and steps by
                // bpp in between.
                if (x % 256 == 0)
                    p = destination->pixelPointer(x, y, true);
                const TwRgbaF v = filter(x, y);
                storeLinearPixel(p, depth, encoder, v.r, v.g, v.b, v.a);
                p += bpp;
            }
            // After rows 255, 511 and so on, memory is given back and the watch is polled, so a
            // failure ends the loop at the end of its 256-row band. A shorter image relies on the
            // check after the loop.
            if (y % 256 == 255) {
                source->releaseMemory();
                if (watch.failed())
                    break;
            }
        }
    }
    return !watch.failed() && !hasTileFailure(source) && !hasTileFailure(destination);
}

// A worker that calls run(in, out, count, x, y) for every run of at most 256 pixels of its
// rows, with both images' row bands locked.
template <typename Run>
class PixelRunThread : public TwImageThread {
public:
    explicit PixelRunThread(const Run& run)
        : m_run(run)
    {
    }

protected:
    void processRows() override
    {
        const int width = source->width();
        TwRowBandLocker sourceRows(source);
        TwRowBandLocker destinationRows(destination);
        for (int y = firstRow; continueAt(y); y += rowStep) {
            // Tested before a row is begun, so a row that is given up is not counted by rowDone().
            if (hasTileFailure(source) || hasTileFailure(destination)) {
                fail();
                break;
            }
            sourceRows.enter(y);
            destinationRows.enter(y);
            for (int x = 0; x < width; x += 256) {
                // The last run takes what remains: a width of 600 gives runs of 256, 256 and 88.
                // The callback must stay within n pixels, because both pointers are fetched again
                // for the next run.
                const int n = std::min(256, width - x);
                m_run(source->pixelPointer(x, y, false), destination->pixelPointer(x, y, true), n,
                      x, y);
            }
            rowDone();
        }
    }

private:
    // A reference, not a copy: the callable passed to mapPixelRuns has to live until the workers
    // have finished. They all call the same object at once, so it must not change state of its
    // own.
    const Run& m_run;
};

// forEachPixelRun from source into destination on the workers of the pool, for pictures large
// enough to be worth it. False on a tile failure.
template <typename Run>
bool mapPixelRuns(TwImage* source, TwImage* destination, const Run& run)
{
    // The product is formed in 64 bits so that large dimensions cannot overflow int. The limit is
    // 262144 pixels: 512 x 512 just reaches it and uses workers, 511 x 512 stays on the calling
    // thread.
    if (qint64(source->width()) * source->height() < (qint64(1) << 18))
        return forEachPixelRun(source, destination, run) && !hasTileFailure(source)
               && !hasTileFailure(destination);
    QVector<TwImageThread*> workers;
    for (int k = 0, n = imageThreadCount(); k < n; ++k) {
        auto* worker = new PixelRunThread<Run>(run);
        worker->source = source;
        worker->destination = destination;
        workers.append(worker);
    }
    assignInterleavedRows(workers, source->height(), RowOrder::FirstWorkerFirst);
    return runImageThreads(workers, nullptr) == 0 && !hasTileFailure(source)
           && !hasTileFailure(destination);
}

// The unsharp mask of one pixel: unblurred + amount x (unblurred - blurred) where the mean
// colour difference times amount exceeds the threshold; alpha stays.
inline TwRgbaF maskPixel(const TwRgbaF& blurred, const TwRgbaF& unblurred, float amount,
                         float threshold)
{
    // With all three channels at 0.5 unblurred and 0.4 blurred, d is 0.1. An amount of 2 gives 0.2
    // to compare with the threshold; if that is lower, the channels become 0.5 + 2 x 0.1 = 0.7.
    const float d = (std::fabs(blurred.g - unblurred.g) + std::fabs(blurred.r - unblurred.r)
                     + std::fabs(blurred.b - unblurred.b))
                    / 3.0f;
    // Written as a negation so that NaN and exact equality both keep the pixel. An amount of 0
    // with a threshold of 0 thus changes nothing.
    if (!(threshold < d * amount))
        return unblurred;
    // Nothing is clamped here. Overshoot beyond 0..1 goes on to storeLinearPixel as it is.
    TwRgbaF out;
    out.r = unblurred.r + amount * (unblurred.r - blurred.r);
    out.g = unblurred.g + amount * (unblurred.g - blurred.g);
    out.b = unblurred.b + amount * (unblurred.b - blurred.b);
    out.a = unblurred.a;
    return out;
}

}  // namespace

// --- Kernels ---------------------------------------------------------------------------------

std::vector<float> gaussianKernel(float radius, int* size)
{
    const float sigma = radius / 2.0f;
    // Also taken for NaN. The single weight makes the filters run a 1 x 1 window, and size may be
    // null for callers that do not need it.
    if (!(sigma > 0.0f)) {
        if (size)
            *size = 1;
        return {1.0f};
    }
    // An odd size gives the kernel a centre pixel, and half is at least the radius, which is two
    // sigma. A radius of 1.25 gives ceil(2.5) + 1 = 4, raised to 5, with half = 2. At the largest
    // two-dimensional radius, 100, n is 201 and each pixel costs 40401 weights.
    int n = int(std::ceil(2.0f * radius)) + 1;
    if (n % 2 == 0)
        ++n;
    const int half = n / 2;
    std::vector<float> weights(static_cast<size_t>(n) * size_t(n));
    const float norm = 1.0f / (2.0f * 3.14159265f * sigma * sigma);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float u = float(i - half) / sigma;
            const float v = float(j - half) / sigma;
            const float w = std::exp(-(u * u + v * v) / 2.0f) * norm;
            weights[size_t(i) * size_t(n) + size_t(j)] = w;
            sum += w;
        }
    }
    // A sampled and cut-off Gaussian does not sum to exactly 1, so dividing by the real sum is
    // what fixes the brightness; norm cancels out here. For radius 1 the raw sum is about 1.028,
    // and the weights end up near 0.619 at the centre, 0.084 at the edges and 0.011 in the
    // corners.
    if (sum > 0.0f) {
        for (float& w : weights)
            w /= sum;
    }
    if (size)
        *size = n;
    return weights;
}

std::vector<float> unsharpMaskKernel(float radius)
{
    // Adding 1 keeps b from reaching 0, so even radius 0 yields three weights, about 0.011, 0.978
    // and 0.011. That still blurs slightly, unlike gaussianKernel, which returns a single weight
    // there.
    const float b = std::max(radius, 0.0f) + 1.0f;
    int n = int(std::ceil(2.0f * b)) + 1;
    if (n % 2 == 0)
        ++n;
    const int half = n / 2;
    std::vector<float> weights(static_cast<size_t>(n));
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        // The ends lie at least b from the centre, so t is 3 or more there and the cut-off falls
        // where the weight is at most exp(-4.5), about 0.011 of the centre.
        const float t = 3.0f * float(i - half) / b;
        weights[size_t(i)] = i == half ? 1.0f : std::exp(-(t * t) / 2.0f);
        sum += weights[size_t(i)];
    }
    // No test for zero is needed, because the centre alone contributes 1 to the sum.
    for (float& w : weights)
        w /= sum;
    return weights;
}

// --- Levels -------------------------------------------------------------------------------

bool TwImage::applyLevels(TwImage* destination, int black, float gamma, int white, float r, float g,
                          float b, float /*a: not used*/)
{
    qCDebug(lcImage) << "applyLevels" << m_width << "x" << m_height << "->"
             << (destination ? destination->width() : 0) << "x"
             << (destination ? destination->height() : 0);
    // Equal depth is required because the curve is built for one depth and maps stored values
    // straight to stored values.
    if (!fitsDestination(this, destination, "applyLevels", true))
        return false;

    TwLevelsSettings settings;
    settings.black = black;
    settings.gamma = gamma;
    settings.white = white;
    settings.red = r;
    settings.green = g;
    settings.blue = b;
    const TwLevelsCurve curve(settings, m_bytesPerChannel);
    return mapPixelRuns(this, destination, [&curve](const uchar* in, uchar* out, int n, int, int) {
        curve.mapRun(in, out, n);
    });
}

// --- Sharpening and blur ---------------------------------------------------------------------

bool TwImage::sharpen(TwImage* destination, float amount)
{
    if (!fitsDestination(this, destination, "sharpen", false))
        return false;
    // Four corners and four edges add up to -amount, and the centre adds amount + 1, so flat areas
    // keep their value. For amount 0.6 the weights are -0.05, -0.1 and 1.6. Dividing by the sum
    // merely removes rounding error.
    const float corner = -amount / 12.0f;
    const float edge = -amount / 6.0f;
    float matrix[9] = {corner, edge, corner, edge, amount + 1.0f, edge, corner, edge, corner};
    float sum = 0.0f;
    for (float w : matrix)
        sum += w;
    if (sum > 0.0f) {
        for (float& w : matrix)
            w /= sum;
    }
    return filterPixels(this, destination, 1,
                        [&](int x, int y) { return convolve(x - 1, y - 1, 3, 3, matrix); });
}

bool TwImage::gaussianBlur(TwImage* destination, float radius)
{
    if (!fitsDestination(this, destination, "gaussianBlur", false))
        return false;
    QElapsedTimer timer;
    timer.start();
    int n = 1;
    const std::vector<float> weights =
        gaussianKernel(boundedRadius(radius, maxFilterRadius2D, "gaussianBlur"), &n);
    const int half = n / 2;
    // The same half serves as window offset and as reach: filterPixels locks rows y - half to y +
    // half, exactly those that the n x n window covers.
    const bool ok = filterPixels(this, destination, half, [&](int x, int y) {
        return convolve(x - half, y - half, n, n, weights.data());
    });
    qCDebug(lcImage).noquote() << QString::asprintf("Time to GaussianBlur: %d ms", int(timer.elapsed()));
    return ok;
}

bool TwImage::unsharpMask(TwImage* destination, float amount, float radius, float threshold)
{
    if (!fitsDestination(this, destination, "unsharpMask", false))
        return false;
    QElapsedTimer timer;
    timer.start();
    int n = 1;
    const std::vector<float> weights =
        gaussianKernel(boundedRadius(radius, maxFilterRadius2D, "unsharpMask"), &n);
    const int half = n / 2;
    const bool ok = filterPixels(this, destination, half, [&](int x, int y) {
        // The blurred colour is a temporary for this one pixel, so no second image is needed. The
        // unblurred pixel lies in the middle of the locked rows.
        const TwRgbaF blurred = convolve(x - half, y - half, n, n, weights.data());
        return maskPixel(blurred, TwImage::pixelLinear(x, y), amount, threshold);
    });
    qCDebug(lcImage).noquote() << QString::asprintf("Time to UnsharpMask: %d ms", int(timer.elapsed()));
    return ok;
}

bool TwImage::unsharpMaskThreaded(TwImage* destination, float amount, float radius, float threshold)
{
    if (!fitsDestination(this, destination, "unsharpMaskThreaded", false))
        return false;
    // The workers keep a bare pointer into this vector, so it must neither be resized nor go out
    // of scope before runImageThreads returns. At the largest radius, 500, b is 501 and the kernel
    // has 1003 weights.
    const std::vector<float> weights =
        unsharpMaskKernel(boundedRadius(radius, maxFilterRadius, "unsharpMaskThreaded"));
    QVector<TwImageThread*> workers;
    const int n = imageWorkerCount();
    for (int k = 0; k < n; ++k) {
        auto* worker = new UnsharpMaskThread;
        worker->source = this;
        worker->destination = destination;
        worker->kernelSize = int(weights.size());
        worker->maskKernel = weights.data();
        worker->amount = amount;
        worker->threshold = threshold;
        workers.append(worker);
    }
    assignInterleavedRows(workers, destination->height(), RowOrder::FirstWorkerLast);
    qCDebug(lcImage) << "start UnsharpMask, threads " << n;
    QElapsedTimer timer;
    timer.start();
    const int result = runImageThreads(workers, nullptr);
    qCDebug(lcImage) << "UnsharpMask time " << timer.elapsed() << " ms";
    return result == 0 && !hasTileFailure(this) && !hasTileFailure(destination);
}

// Blurs in two one-dimensional passes, which costs about 2n weights per pixel where the square
// kernel needs n x n. The buffers and the row ring belong to the worker; source, destination and
// kernel are shared.
void UnsharpMaskThread::processRows()
{
    TwImage* src = source;
    TwImage* dst = destination;
    const int width = src->width();
    const int height = src->height();
    if (width <= 0 || height <= 0)
        return;
    const int n = kernelSize;
    const int half = n / 2;
    const float* k = maskKernel;
    const int depth = src->bytesPerChannel();
    const int destinationDepth = dst->bytesPerChannel();
    const TwLinearEncoder* encoder = linearEncoderFor(destinationDepth);
    const int bpp = dst->bytesPerPixel();

    // The vertical blur of the row (the float row picture: linear colour and alpha, as
    // setPixelLinearNoLock stores them in a float image) and the unblurred row.
    std::vector<float> blurredRow(size_t(width) * 4);
    std::vector<TwRgbaF> unblurred(static_cast<size_t>(width));
    const TwScaleSource reader(src);
    twimage_detail::TwLinearRowRing ring(reader, 0, width, n);
    TwRowBandLocker destinationRows(dst);

    for (int y = firstRow; continueAt(y); y += rowStep) {
        if (hasTileFailure(src) || hasTileFailure(dst)) {
            fail();
            break;
        }
        destinationRows.enter(y);
        // y0 may be negative, and the kernel is indexed relative to it. With n = 5 and y = 1, y0
        // is -1, rows 0 to 3 are used and they meet weights k[1] to k[4]. total holds just the
        // weights that found a row.
        const int y0 = y - half;
        const int top = std::max(0, y0);
        const int bottom = std::min(height - 1, y0 + n - 1);
        float total = 0.0f;
        for (int j = top; j <= bottom; ++j)
            total += k[j - y0];

        // Vertical pass over rows converted once to linear light (the ring keeps the window's
        // rows for the worker's next rows), then each pixel's sums become the blurred value.
        ring.sumWindow(top, bottom, k + (top - y0), blurredRow.data());
        {
            // Row y is the centre of the window just summed, so it is taken from the ring without
            // being converted again.
            const twimage_detail::TwLinearRowRing::Row row = ring.row(y);
            // As linearPixel reads the stored pixel: alpha / 256 or / 65536, float as it is.
            const float alphaScale = depth == 1 ? 256.0f : depth == 2 ? 65536.0f : 1.0f;
            for (int i = 0; i < width; ++i) {
                const float* v = row.pixels + size_t(i) * 4;
                unblurred[size_t(i)] = TwRgbaF {v[0], v[1], v[2], depth == 4 ? row.alpha[i] : row.alpha[i] / alphaScale};
            }
        }
        float* sums = blurredRow.data();
        for (int i = 0; i < width; ++i, sums += 4) {
            // A fully transparent column has no colour to recover and would divide by zero. With
            // alpha 0 it adds nothing to the horizontal pass either.
            if (sums[3] == 0.0f) {
                sums[0] = sums[1] = sums[2] = 0.0f;
                continue;
            }
            // Colour was summed weighted by alpha, so dividing by the alpha sum gives plain colour
            // back. Alpha is divided by the weights used instead, so it does not fade at the
            // borders: a sum of 0.4 over weights totalling 0.8 is an alpha of 0.5.
            const float inverse = 1.0f / sums[3];
            const float alpha = total > 0.0f ? sums[3] / total : 0.0f;
            // The row picture is float: stored values below 0 become 0.
            sums[0] = std::max(0.0f, sums[0] * inverse);
            sums[1] = std::max(0.0f, sums[1] * inverse);
            sums[2] = std::max(0.0f, sums[2] * inverse);
            sums[3] = std::max(0.0f, alpha);
        }

        // Horizontal pass over the row, the mask, and the write.
        uchar* p = nullptr;
        for (int x = 0; x < width; ++x) {
            if (x % 256 == 0)
                p = dst->pixelPointer(x, y, true);
            // Cuts the kernel at the row ends. With width 100 and n = 5, x = 0 uses weights 2 to 4
            // on pixels 0 to 2, and x = 99 uses weights 0 to 2 on pixels 97 to 99. The start x -
            // half + i0 is therefore never negative.
            const int i0 = std::max(0, half - x);
            const int i1 = std::min(n, width - x + half);  // exclusive
            // Colour x alpha and alpha itself (lane 3: 1 x alpha), four lanes at once.
            twimage_detail::TwFloat4 sum = twimage_detail::splat4(0.0f);
            float weight = 0.0f;
            const float* v = blurredRow.data() + size_t(x - half + i0) * 4;
            for (int i = i0; i < i1; ++i, v += 4) {
                const float w = k[i];
                if (w == 0.0f)
                    continue;
                twimage_detail::TwFloat4 value = twimage_detail::load4(v);
                // The alpha has to be read before lane 3 is overwritten with 1. After that, the
                // one multiplication adds alpha-weighted colour in lanes 0 to 2 and the weighted
                // alpha in lane 3.
                const float alpha = w * value[3];
                value[3] = 1.0f;
                sum += value * twimage_detail::splat4(alpha);
                weight += w;
            }
            const float sr = sum[0], sg = sum[1], sb = sum[2], sa = sum[3];
            TwRgbaF blurred;
            // With no alpha in reach there is nothing to divide by, and blurred keeps its
            // default-constructed value.
            if (sa != 0.0f) {
                const float inverse = 1.0f / sa;
                blurred.r = sr * inverse;
                blurred.g = sg * inverse;
                blurred.b = sb * inverse;
                blurred.a = weight > 0.0f ? sa / weight : 0.0f;
            }
            const TwRgbaF result = maskPixel(blurred, unblurred[size_t(x)], amount, threshold);
            storeLinearPixel(p, destinationDepth, encoder, result.r, result.g, result.b, result.a);
            p += bpp;
        }
        if (y % 16 == 0)
            releaseMemory();
        rowDone();
    }
}
