/*
 * Resizes and transforms images by weighted sums or picks of source pixels, worked in linear
 * light. The operations at the end ready the destination, build workers and hand them to
 * runOperation, which deals out the rows and can clear those left unwritten; scaledNoThread runs
 * the two-pass scaler on the calling thread instead. ScaleThread weights colour by alpha and reads
 * through TwScaleSource, while TwTwoPassScaler sums colour and alpha independently. Filtered
 * results are stored with the help of shared TwLinearEncoder tables. Workers look for tile
 * failures between rows, and a row counts as done after its last pixel.
 */
#include "spindora/image/TwResample.h"

#include "spindora/core/TwProgress.h"
#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageRegion.h"
#include "spindora/image/TwLevels.h"
#include "spindora/image/TwScaleRowSource.h"
#include "spindora/image/TwTiledImage.h"
#include "spindora/image/TwWeightedRows.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

const float kEncodeExponent = 1.0f / 2.2f;

// The largest scale factor a transformation filters with: beyond it the window (and the work
// per pixel, which grows with its square) would be out of proportion to any real use.
constexpr float maxTransformScale = 256.0f;

quint32 floatBits(float f)
{
    // Copied with memcpy because reading a float through an integer pointer breaks the aliasing
    // rules.
    quint32 u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float bitsFloat(quint32 u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// What TwImage::setPixelLinearNoLock computes for one colour channel.
quint32 powerEncode(float c, float scale, quint32 limit)
{
    // Negative values and NaN fail the comparison and become 0, so pow gets no negative base. With
    // limit 255, an input of 0.5 gives about 186.1, returned as 186.
    const float t = std::pow(c > 0.0f ? c : 0.0f, kEncodeExponent) * scale;
    // Limited while still a float, since converting a value beyond the range of quint32 is
    // undefined.
    if (t > float(limit))
        return limit;
    return quint32(std::floor(t + 0.5f));
}

// The weighted sums of sampleSeparable and convolve: colour weighted by weight x alpha.
struct WeightedSum {
    // The colour sums and a carry weight x alpha, total the plain weight, so r / a is the mean
    // colour and a / total the mean alpha. An opaque pixel of red 1 and a transparent one, each of
    // weight 0.5, give r = 0.5, a = 0.5 and total = 1: red 1 at alpha 0.5. The colour of the
    // transparent pixel does not bleed in.
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    float total = 0.0f;

    inline void add(const uchar* p, int bytesPerChannel, const float* linear, float w)
    {
        // Besides saving work this keeps an infinite or NaN float pixel out of the sums, since 0
        // times infinity is NaN.
        if (w == 0.0f)
            return;
        float alpha = 0.0f;
        switch (bytesPerChannel) {
        case 1:
            // The opaque case takes w itself, because w x 255 / 255 in single precision may differ
            // from w in the last bit.
            alpha = p[3] == 255 ? w : w * p[3] / 255.0f;
            r += linear[p[0]] * alpha;
            g += linear[p[1]] * alpha;
            b += linear[p[2]] * alpha;
            break;
        case 2: {
            const quint16* s = reinterpret_cast<const quint16*>(p);
            // There is no shortcut for full alpha here; in keeping with that,
            // TwScaleSource::convertRun reports 16-bit runs as not opaque.
            alpha = w * s[3] / 65535.0f;
            r += linear[s[0]] * alpha;
            g += linear[s[1]] * alpha;
            b += linear[s[2]] * alpha;
            break;
        }
        case 4: {
            const float* f = reinterpret_cast<const float*>(p);
            alpha = w * f[3];
            r += f[0] * alpha;
            g += f[1] * alpha;
            b += f[2] * alpha;
            break;
        }
        // Leaves before a and total are touched, so an unsupported depth adds nothing.
        default: return;
        }
        a += alpha;
        total += w;
    }
};

// Adds w x (linear colour, alpha value) of count pixels at p into sums, colour not weighted by
// alpha: the vertical pass of the two-pass scaling. Alpha is the stored value (0..255, 0..65535
// or the float).
template <int Depth>
void accumulatePlain(float* sums, const uchar* p, int count, float w, const float* linear)
{
    // p advances in bytes, four channels of Depth bytes, while s and f are typed views of the same
    // pixel. Depth is a template constant, so the branches can be settled when compiling.
    for (int i = 0; i < count; ++i, sums += 4, p += 4 * Depth) {
        if (Depth == 1) {
            sums[0] += linear[p[0]] * w;
            sums[1] += linear[p[1]] * w;
            sums[2] += linear[p[2]] * w;
            sums[3] += float(p[3]) * w;
        } else if (Depth == 2) {
            const quint16* s = reinterpret_cast<const quint16*>(p);
            sums[0] += linear[s[0]] * w;
            sums[1] += linear[s[1]] * w;
            sums[2] += linear[s[2]] * w;
            sums[3] += float(s[3]) * w;
        } else {
            const float* f = reinterpret_cast<const float*>(p);
            sums[0] += f[0] * w;
            sums[1] += f[1] * w;
            sums[2] += f[2] * w;
            sums[3] += f[3] * w;
        }
    }
}

void accumulatePlain(int depth, float* sums, const uchar* p, int count, float w,
                     const float* linear)
{
    switch (depth) {
    case 1: accumulatePlain<1>(sums, p, count, w, linear); break;
    case 2: accumulatePlain<2>(sums, p, count, w, linear); break;
    case 4: accumulatePlain<4>(sums, p, count, w, linear); break;
    default: break;
    }
}

// Whether v lies strictly between lo and hi (false for NaN), so that it can become an int.
inline bool within(float v, float lo, float hi)
{
    // Converting a float outside the range of int is undefined, so callers test here before they
    // cast.
    return v > lo && v < hi;
}

QString rescalingText()
{
    return QCoreApplication::translate("TwImage", "Image rescaling...");
}

// Reports a failure of the operation through the progress object (or the log without one).
void reportFailure(TwProgress* progress, const QString& text)
{
    qCWarning(lcImage).noquote() << text;
    if (progress)
        progress->error(text);
}

// Recreates the destination at width x height (when width is not 0) with its own depth. The
// workers write every pixel, so a plain destination is not filled here: clearUnfinishedRows
// makes the rows that a cancel or a failure left unwritten transparent black, as if it had been
// (a tiled destination is, for free: untouched tiles hold their fill colour). *deferredFill
// tells whether that is needed. False when that size cannot be had: negative, refused or no
// memory.
bool prepareDestination(TwImage* destination, int width, int height, TwProgress* progress,
                        bool* deferredFill)
{
    *deferredFill = false;
    // A width of 0 keeps the destination with its present size and pixels. No fill is deferred
    // then, so a cancelled run leaves the unwritten rows with their old content.
    if (width == 0)
        return true;
    if (width < 0 || height < 0) {
        reportFailure(progress, QCoreApplication::translate("TwImage", "Invalid image size %1 x %2")
                                    .arg(width)
                                    .arg(height));
        return false;
    }
    const bool tiled = destination->isTiled();
    // The last argument is the fill alpha: -1 leaves a plain picture unfilled, 0 gives a tiled one
    // a transparent fill colour.
    if (!destination->create(width, height, destination->bytesPerChannel(), 0, 0, 0,
                             tiled ? 0.0f : -1.0f)) {
        reportFailure(progress, destination->errorString().isEmpty() ? notEnoughMemoryText()
                                                                     : destination->errorString());
        return false;
    }
    *deferredFill = !tiled;
    return true;
}

// Sets the rows the workers did not finish to transparent black (see prepareDestination).
// Worker k did rows first_k, first_k + step, ... in order; rowsDone[k] of them are written.
void clearUnfinishedRows(TwImage* destination, const QVector<int>& firstRows, int step,
                         const QVector<int>& rowsDone)
{
    const qint64 rowBytes = qint64(destination->width()) * destination->bytesPerPixel();
    for (int k = 0; k < firstRows.size() && k < rowsDone.size(); ++k) {
        // With three workers, the one that starts at row 1 and has done 2 rows wrote rows 1 and 4,
        // so clearing begins at 1 + 2 x 3 = 7. One memset covers a whole row because deferred
        // filling is used for plain destinations, not tiled ones.
        const qint64 first = firstRows[k] + qint64(rowsDone[k]) * step;
        for (qint64 y = first; y < destination->height(); y += step)
            std::memset(destination->pixelPointer(0, int(y), true), 0, size_t(rowBytes));
    }
}

// Whether source and destination can be used by an operation: both there and not the same
// image (the destination is written while the source is read).
bool distinctImages(const TwImage* destination, const TwImage* source, const char* operation)
{
    if (!source) {
        qCWarning(lcImage) << operation << ": no source image";
        return false;
    }
    if (source == destination) {
        qCWarning(lcImage) << operation << ": the source is the destination";
        return false;
    }
    return true;
}

// Steps 3 to 6 of every threaded operation: progress, the workers (rows interleaved in the
// given order), the watch loop, the time log. True when the run reached its end.
bool runOperation(TwImage* source, TwImage* destination, const QString& text, TwProgress* progress,
                  const QVector<TwImageThread*>& workers, RowOrder order, bool deferredFill = false)
{
    if (progress) {
        progress->start();
        progress->setText(text);
        progress->setMaximum(destination->height());
    }
    assignInterleavedRows(workers, destination->height(), order);
    // Noted before the run, because clearUnfinishedRows pairs entry k with rowsDone[k] afterwards.
    QVector<int> firstRows;
    for (const TwImageThread* worker : workers)
        firstRows.append(worker->firstRow);
    QVector<int> rowsDone;
    int result = runImageThreads(workers, progress, &rowsDone);
    // A tile may have failed during the last rows, after the workers looked.
    if (result == 0 && (hasTileFailure(source) || hasTileFailure(destination))) {
        reportFailure(progress, notEnoughMemoryText());
        result = -1;
    }
    // The rows are interleaved, so the distance between two rows of one worker is the number of
    // workers.
    if (result != 0 && deferredFill)
        clearUnfinishedRows(destination, firstRows, std::max(1, int(firstRows.size())), rowsDone);
    if (progress) {
        progress->finish();
        // A cancel makes the result false even when the workers had already written the last row.
        if (progress->isCancelled())
            return false;
    }
    return result == 0;
}

// Sets what the worker types have in common. The reader of ScaleThread and the matrix of
// TransformationThread are filled in by the operation before it calls runOperation.
template <class Worker>
QVector<TwImageThread*> makeWorkers(TwImage* source, TwImage* destination)
{
    QVector<TwImageThread*> workers;
    const int n = imageWorkerCount();
    for (int k = 0; k < n; ++k) {
        auto* worker = new Worker;
        worker->source = source;
        worker->destination = destination;
        workers.append(worker);
    }
    return workers;
}

// The two-pass scaling shared by scaleImage's workers and scaledNoThread. A vertical pass with
// weights normalised to 1 sums source rows into one row of width sw (colour in linear light,
// not weighted by alpha); a horizontal pass sums that row into the destination row. The row
// stands for the float intermediate picture of sw x dh pixels: each destination row needs only
// its own intermediate row, so no picture of that size is ever made.
class TwTwoPassScaler {
public:
    TwTwoPassScaler(TwImage* source, TwImage* destination, ResampleKernel kernel, float support)
        : m_source(source)
        , m_destination(destination)
        , m_kernel(kernel)
        , m_support(support)
    {
        m_sw = source->width();
        m_sh = source->height();
        m_dw = destination->width();
        m_dh = destination->height();
        // Whole-number factors, rounded down: 1000 to 300 pixels gives 3, not 3.33. Enlarging
        // gives 0, raised to 1 so that the kernel keeps its plain width. The inner max avoids a
        // division by zero.
        m_factorX = std::max(1, m_sw / std::max(1, m_dw));
        m_factorY = std::max(1, m_sh / std::max(1, m_dh));
        // A factor of 3 and a support of 2 give a radius of 6 source pixels.
        m_rx = int(std::floor(float(m_factorX) * support));
        m_ry = int(std::floor(support * float(m_factorY)));
        m_row.resize(size_t(m_sw) * 4);
        m_weights.resize(size_t(2 * m_ry + 3));
        m_encoder = linearEncoderFor(destination->bytesPerChannel());

        // The horizontal weights of every destination column, normalised and trimmed.
        m_columnFirst.resize(size_t(m_dw));
        m_columnCount.resize(size_t(m_dw));
        m_columnOffset.resize(size_t(m_dw));
        // Rounding outwards on both sides can take 2 x m_rx + 2 taps: radius 6 around 10.5 covers
        // pixels 4 to 17, which is 14. The buffer has room for one more.
        std::vector<float> weights(static_cast<size_t>(2 * m_rx + 3));
        for (int x = 0; x < m_dw; ++x) {
            // The centre of destination pixel x in source coordinates: for 1000 to 300, x = 0
            // gives 0.5 x 1000 / 300 = 1.67.
            const float cx = (float(x) + 0.5f) * float(m_sw) / float(m_dw);
            int first = std::max(0, int(std::floor(cx - float(m_rx))));
            int last = std::min(m_sw - 1, int(std::ceil(cx + float(m_rx))));
            // first is passed by reference and moves past leading zero weights, so it has to be
            // stored after this call, not before.
            const int count = normalisedWeights(cx, m_factorX, first, last, weights.data());
            m_columnFirst[size_t(x)] = first;
            m_columnCount[size_t(x)] = count;
            // An offset rather than a pointer, because the vector may move its storage while the
            // weights of later columns are appended.
            m_columnOffset[size_t(x)] = m_columnWeights.size();
            m_columnWeights.insert(m_columnWeights.end(), weights.begin(), weights.begin() + count);
        }
    }

    // Scales destination row y.
    void scaleRow(int y)
    {
        const float cy = (float(y) + 0.5f) * float(m_sh) / float(m_dh);
        // Both ends round up, which gives 2 x m_ry + 1 taps before the clamping to the picture;
        // m_weights has room for two more.
        int first = std::max(0, int(std::ceil(cy - float(m_ry))));
        int last = std::min(m_sh - 1, int(std::ceil(cy + float(m_ry))));
        const int count = normalisedWeights(cy, m_factorY, first, last, m_weights.data());
        // Trimming may have dropped weights at both ends, so the last row follows from the count
        // that is left.
        last = first + count - 1;

        // Vertical pass into the row, one tile column of the source at a time.
        const int depth = m_source->bytesPerChannel();
        const float* linear = m_source->linearTable();
        const float alphaScale = depth == 1 ? 1.0f / 256.0f : depth == 2 ? 1.0f / 65536.0f : 1.0f;
        std::fill(m_row.begin(), m_row.end(), 0.0f);
        // Strips of 256 columns keep one tile column of the source locked at a time. The test of
        // count matters when no weight is left: the row range would be empty and there would be
        // nothing to lock.
        for (int x0 = 0; count > 0 && x0 < m_sw; x0 += 256) {
            const int n = std::min(256, m_sw - x0);
            m_source->lockRegion(x0, first, x0 + n - 1, last);
            float* sums = m_row.data() + size_t(x0) * 4;
            for (int m = first; m <= last; ++m)
                accumulatePlain(depth, sums, m_source->pixelPointer(x0, m, false), n,
                                m_weights[size_t(m - first)], linear);
            m_source->unlockRegion(x0, first, x0 + n - 1, last);
            for (int i = 0; i < n; ++i)
                sums[i * 4 + 3] *= alphaScale;
        }

        // Horizontal pass into the destination.
        const int bpp = m_destination->bytesPerPixel();
        const int destinationDepth = m_destination->bytesPerChannel();
        uchar* p = nullptr;
        for (int x = 0; x < m_dw; ++x) {
            // Tiles are 256 pixels wide and not joined in memory, so the pointer is fetched anew
            // at each tile edge and just advanced in between.
            if (x % 256 == 0)
                p = m_destination->pixelPointer(x, y, true);
            const float* w = m_columnWeights.data() + m_columnOffset[size_t(x)];
            const float* v = m_row.data() + size_t(m_columnFirst[size_t(x)]) * 4;
            float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
            // A column whose weights were all zero has a count of 0, so its sums stay 0 and it is
            // stored as transparent black.
            for (int k = 0, n = m_columnCount[size_t(x)]; k < n; ++k, v += 4) {
                r += v[0] * w[k];
                g += v[1] * w[k];
                b += v[2] * w[k];
                a += v[3] * w[k];
            }
            storeLinearPixel(p, destinationDepth, m_encoder, r, g, b, a);
            p += bpp;
        }
    }

private:
    // weights[m - first] = kernel((m - (c - 0.5)) / factor) for m = first .. last, divided by
    // their sum when it is above 0, then leading and trailing zeros dropped (first moves up).
    // Answers the number of weights left; they start at weights[0].
    int normalisedWeights(float c, int factor, int& first, int last, float* weights) const
    {
        if (first > last)
            return 0;
        float sum = 0.0f;
        for (int m = first; m <= last; ++m) {
            // Taking 0.5 off the centre turns a position measured from the picture's edge into a
            // pixel index: for c = 1.67 and factor 3, pixel 1 lies at (1 - 1.17) / 3 = -0.06 in
            // the kernel.
            const float w = m_kernel((float(m) - (c - 0.5f)) / float(factor), m_support);
            weights[m - first] = w;
            sum += w;
        }
        const int count = last - first + 1;
        // Dividing by the sum of the taps inside the picture keeps the brightness level at the
        // borders, where part of the window is cut off. A sum of 0 or less leaves the weights
        // unscaled.
        if (sum > 0.0f) {
            const float scale = 1.0f / sum;
            for (int i = 0; i < count; ++i)
                weights[i] *= scale;
        }
        // Dropping the zero ends saves source rows and columns that would be read for nothing. If
        // the whole window is zero, lead reaches count and the result is 0.
        int lead = 0;
        while (lead < count && weights[lead] == 0.0f)
            ++lead;
        int end = count;
        while (end > lead && weights[end - 1] == 0.0f)
            --end;
        // The two ranges can overlap, which memcpy does not allow.
        if (lead > 0)
            std::memmove(weights, weights + lead, size_t(end - lead) * sizeof(float));
        first += lead;
        return end - lead;
    }

    TwImage* m_source;
    TwImage* m_destination;
    ResampleKernel m_kernel;
    float m_support;
    int m_sw = 0, m_sh = 0, m_dw = 0, m_dh = 0;
    int m_factorX = 1, m_factorY = 1;
    int m_rx = 0, m_ry = 0;
    const TwLinearEncoder* m_encoder = nullptr;
    // Scratch space that scaleRow overwrites, so one scaler serves one thread; each
    // ScaleImageThread makes its own.
    std::vector<float> m_row;
    std::vector<float> m_weights;
    std::vector<int> m_columnFirst;
    std::vector<int> m_columnCount;
    std::vector<size_t> m_columnOffset;
    std::vector<float> m_columnWeights;
};

}  // namespace

// --- Linear-light encoding -------------------------------------------------------------------

TwLinearEncoder::TwLinearEncoder(int bytesPerChannel)
{
    m_max = bytesPerChannel == 2 ? 65535 : 255;
    // Buckets of 2^-8 (8-bit) or 2^-11 (16-bit) relative width: at most one threshold per
    // bucket in 8 bits, a handful in 16 bits.
    m_shift = bytesPerChannel == 2 ? 12 : 15;
    const float scale = float(m_max);
    // m_threshold[v] becomes the smallest linear value whose encoding reaches v. Encoding then
    // means finding the last threshold that is not above the value, without a call to pow.
    m_threshold.assign(size_t(m_max) + 1, 0.0f);
    // Each threshold is found among the float bit patterns between the previous one and 1.0
    // (which encodes to the maximum); non-negative floats order like their bit patterns.
    quint32 low = 0;
    const quint32 one = floatBits(1.0f);
    for (quint32 v = 1; v <= m_max; ++v) {
        quint32 a = low;
        quint32 b = one;
        while (a < b) {
            const quint32 mid = a + (b - a) / 2;
            // Bisection with the real formula as the test: b stays on a pattern that reaches v, a
            // moves past those that do not, and they meet at the first that does. Thresholds rise
            // with v, so the next search can start from this one.
            if (powerEncode(bitsFloat(mid), scale, m_max) >= v)
                b = mid;
            else
                a = mid + 1;
        }
        m_threshold[v] = bitsFloat(a);
        low = a;
    }
    // For 8 bits the pattern of 1.0 shifted by 15 is 32512, which makes 32513 buckets. m_start has
    // one entry more, so that the end of the last bucket is known too.
    const size_t buckets = size_t(one >> m_shift) + 1;
    m_start.assign(buckets + 1, quint16(m_max));
    quint32 v = 0;
    for (size_t k = 0; k <= buckets; ++k) {
        const float c = bitsFloat(quint32(k << m_shift));
        // Bucket edges and thresholds both rise, so v runs through the table once for all buckets
        // together instead of being searched for each. The bound on v keeps the index inside
        // m_threshold.
        while (v < m_max && m_threshold[v + 1] <= c)
            ++v;
        m_start[k] = quint16(v);
    }
    // With at most one threshold inside every bucket, a value is its bucket's start or one more:
    // one comparison instead of a search (the threshold past the maximum is never reached).
    m_oneStep = true;
    // Neighbouring starts that differ by more than 1 mean several thresholds inside one bucket,
    // where a single comparison could stop too early.
    for (size_t k = 0; k + 1 < m_start.size(); ++k)
        m_oneStep = m_oneStep && m_start[k + 1] - m_start[k] <= 1;
    // Appended once the search above is over. At the maximum code there is then still an entry v +
    // 1 to compare with, and no finite value reaches it.
    m_threshold.push_back(std::numeric_limits<float>::infinity());
}

const TwLinearEncoder& TwLinearEncoder::forDepth(int bytesPerChannel)
{
    // A function-local static is built at its first use, and once even if several threads arrive
    // together, so the larger 16-bit table is not made before it is asked for. Depths other than 2
    // get the 8-bit table.
    static const TwLinearEncoder eightBit(1);
    if (bytesPerChannel != 2)
        return eightBit;
    static const TwLinearEncoder sixteenBit(2);
    return sixteenBit;
}

void writeLinearPixel(uchar* p, int bytesPerChannel, float r, float g, float b, float a)
{
    storeLinearPixel(p, bytesPerChannel, linearEncoderFor(bytesPerChannel), r, g, b, a);
}

bool hasTileFailure(const TwImage* image)
{
    // Null counts as no failure, which scaledFromRows relies on because it has no source image.
    // isTiled must be tested before the cast, which is valid for tiled images alone.
    return image && image->isTiled() && static_cast<const TwTiledImage*>(image)->hasFailed();
}

// --- Sampling --------------------------------------------------------------------------------

TwRgbaF TwImage::sampleSeparable(int x0, int y0, int nx, int ny, const float* weightsX,
                                 const float* weightsY, bool normalizeToKernel,
                                 TwTileRect* movingRegion)
{
    TwRgbaF out;
    // A window that misses the picture gives the default pixel without locking a tile. The sums
    // are widened to 64 bits so that an extreme position cannot overflow.
    if (nx <= 0 || ny <= 0 || qint64(x0) + nx <= 0 || x0 >= m_width || qint64(y0) + ny <= 0
        || y0 >= m_height)
        return out;
    // The weight of the whole window has to be summed before the clipping below. With equal
    // weights and half the window outside an opaque picture, dividing by it gives alpha 0.5, a
    // soft edge; dividing by the covered weight in sum.total gives alpha 1.
    float sumY = 0.0f;
    for (int j = 0; j < ny; ++j)
        sumY += weightsY[j];
    float kernelSum = 0.0f;
    for (int i = 0; i < nx; ++i)
        kernelSum += sumY * weightsX[i];

    // x0 is negative here, so subtracting it moves the weights forward: x0 = -2 with 6 taps
    // becomes x0 = 0 with 4 taps, beginning at the third weight.
    if (x0 < 0) {
        weightsX -= x0;
        nx += x0;
        x0 = 0;
    }
    if (x0 + nx > m_width)
        nx = m_width - x0;
    if (y0 < 0) {
        weightsY -= y0;
        ny += y0;
        y0 = 0;
    }
    if (y0 + ny > m_height)
        ny = m_height - y0;
    const int x1 = x0 + nx - 1;
    const int y1 = y0 + ny - 1;

    // With a moving region the previous lock is traded for the new one and is still held on
    // return, so neighbouring samples can share it; the caller has to release the last one.
    // Without a region the lock is taken and given back within this call.
    if (movingRegion) {
        moveLockedRegion(movingRegion->left, movingRegion->right, movingRegion->top,
                         movingRegion->bottom, x0, x1, y0, y1);
        movingRegion->set(x0, y0, x1, y1);
    } else {
        lockRegion(x0, y0, x1, y1);
    }
    WeightedSum sum;
    const int bpp = bytesPerPixel();
    for (int j = 0; j < ny; ++j) {
        const int y = y0 + j;
        const float wy = weightsY[j];
        const uchar* p = nullptr;
        for (int i = 0; i < nx; ++i) {
            const int x = x0 + i;
            if (i == 0 || x % 256 == 0)
                p = pixelPointer(x, y, false);
            sum.add(p, m_bytesPerChannel, m_linearTable, wy * weightsX[i]);
            p += bpp;
        }
    }
    if (!movingRegion)
        unlockRegion(x0, y0, x1, y1);

    // Dividing the colour by the alpha-weighted sum undoes that weighting. Negative kernel weights
    // can bring the sum to 0 or below; the colour then stays at its default and the alpha sum is
    // passed on as it is.
    if (sum.a > 0.0f) {
        float norm;
        if (normalizeToKernel)
            norm = kernelSum > 0.0f ? 1.0f / kernelSum : 0.0f;
        else
            norm = sum.total > 0.0f ? 1.0f / sum.total : 0.0f;
        out.r = sum.r / sum.a;
        out.g = sum.g / sum.a;
        out.b = sum.b / sum.a;
        out.a = sum.a * norm;
    } else {
        out.a = sum.a;
    }
    return out;
}

TwRgbaF TwImage::sampleFiltered(float fx, float fy, bool normalizeToKernel)
{
    // Kernels reach at most 5 pixels; a window of 2 x 5 taps per axis covers them.
    constexpr int maxTaps = 10;
    // A support of 2 gives 4 taps. The cap keeps n within the fixed arrays.
    const int s = std::min(maxTaps / 2, int(std::ceil(m_support)));
    const int n = 2 * s;
    // Turns away NaN and positions too large for the casts to int below.
    if (!within(fx, -1e8f, 1e8f) || !within(fy, -1e8f, 1e8f))
        return TwRgbaF();
    float weightsX[maxTaps];
    float weightsY[maxTaps];
    // For fx = 10.3 and s = 2 the taps run from 11 - 2 = 9 to 12, at distances 1.3, 0.3, -0.7 and
    // -1.7.
    const int x0 = int(std::ceil(fx)) - s;
    const int y0 = int(std::ceil(fy)) - s;
    for (int i = 0; i < n; ++i) {
        weightsX[i] = m_kernel(fx - float(x0 + i), m_support);
        weightsY[i] = m_kernel(fy - float(y0 + i), m_support);
    }
    return sampleSeparable(x0, y0, n, n, weightsX, weightsY, normalizeToKernel, nullptr);
}

TwRgbaF TwImage::convolve(int x0, int y0, int nx, int ny, const float* weights)
{
    WeightedSum sum;
    const int bpp = bytesPerPixel();
    // Clips the columns once for all rows. The weights keep their window index, so x0 = -1 begins
    // with weight 1 of each row. Unlike sampleSeparable this takes no lock.
    const int i0 = std::max(0, -x0);
    const int i1 = int(std::min<qint64>(nx, qint64(m_width) - x0));  // exclusive
    for (int j = 0; j < ny; ++j) {
        const int y = y0 + j;
        if (y < 0 || y >= m_height)
            continue;
        // Indexed by the row of the unclipped window, so rows skipped above the picture do not
        // shift the weights.
        const float* row = weights + qint64(j) * nx;
        const uchar* p = nullptr;
        for (int i = i0; i < i1; ++i) {
            const int x = x0 + i;
            if (i == i0 || x % 256 == 0)
                p = pixelPointer(x, y, false);
            sum.add(p, m_bytesPerChannel, m_linearTable, row[i]);
            p += bpp;
        }
    }
    TwRgbaF out;
    // Guards the divisions below. A negative sum is still divided, while alpha falls to 0 for a
    // kernel whose covered weights do not sum above 0.
    if (sum.a == 0.0f)
        return out;
    out.r = sum.r / sum.a;
    out.g = sum.g / sum.a;
    out.b = sum.b / sum.a;
    out.a = sum.total > 0.0f ? sum.a / sum.total : 0.0f;
    return out;
}

// --- Workers ---------------------------------------------------------------------------------

// --- Scale source ----------------------------------------------------------------------------

TwScaleSource::TwScaleSource(TwImage* image)
    : m_image(image)
    , m_width(image->width())
    , m_height(image->height())
    , m_depth(image->bytesPerChannel())
{
    // The three channels share one table here; the constructor with levels can give each its own.
    for (const float*& table : m_linear)
        table = image->linearTable();
    m_background[3] = 1.0f;
}

TwScaleSource::TwScaleSource(TwImage* image, const QRect& rect, const uchar* background,
                             const TwLevelsSettings* levels)
    : m_image(image)
    , m_left(rect.left())
    , m_top(rect.top())
    , m_width(std::max(0, rect.width()))
    , m_height(std::max(0, rect.height()))
    , m_depth(image->bytesPerChannel())
{
    const float* linear = image->linearTable();
    for (const float*& table : m_linear)
        table = linear;
    // The background as copyWithLevels stores it, levelled, then read like any pixel.
    uchar pixel[16] = {};
    // Without a background the pixel stays zero, transparent black, which the levels below still
    // map.
    if (background)
        std::memcpy(pixel, background, size_t(4 * m_depth));
    std::unique_ptr<TwLevelsCurve> curve;
    if (levels) {
        curve = std::make_unique<TwLevelsCurve>(*levels, m_depth);
        curve->mapRun(pixel, pixel, 1);
    }
    // Has to run before the tables below are replaced: the pixel has already been through the
    // curve, and reading it through the composed tables or m_floatCurve would apply the levels
    // twice.
    m_backgroundOpaque = convertRun(pixel, 1, m_background, &m_backgroundAlpha);

    if (curve && linear) {
        const int entries = m_depth == 1 ? 256 : 65536;
        // Levels and linearisation are folded into one lookup per channel, 3 x 256 or 3 x 65536
        // floats in all. The vector gets its full size before pointers into it go to m_linear,
        // since a later resize could move the data.
        m_composed.resize(size_t(3) * size_t(entries));
        for (int c = 0; c < 3; ++c) {
            const quint16* table = curve->table(c);
            float* composed = m_composed.data() + size_t(c) * size_t(entries);
            for (int v = 0; v < entries; ++v)
                composed[v] = linear[table[v]];
            m_linear[c] = composed;
        }
    } else if (curve) {
        // Float pixels have no table to compose, so the curve itself is kept for convertRun.
        // Ownership passes to the raw pointer, which the destructor deletes.
        m_floatCurve = curve.release();
    }
}

namespace {

// An 8-bit picture of one pixel: the linear table of 8-bit pictures, shared read only.
TwImage* eightBitTables()
{
    // Lives until the program ends, because readers built on it keep pointers to the image and its
    // table.
    static TwImage image(1, 1, 1, 0.0f, 0.0f, 0.0f, 1.0f);
    return &image;
}

} // namespace

TwScaleSource::TwScaleSource(TwScaleRowSource* rows, const QRect& rect, const uchar* background,
                             const TwLevelsSettings* levels)
    : TwScaleSource(eightBitTables(), rect, background, levels)
{
    // From now on readRow takes the path for rows. The one-pixel image supplies the depth and the
    // table, while the size comes from rect. This class does not delete the rows, so they must
    // outlive it.
    m_rows = rows;
}

bool TwScaleSource::readOutside(int py, int width, int height, int x, int count, float* out, float* alpha,
                                int* inside0, int* inside1) const
{
    // The columns of the run inside the picture: [inside0, inside1) in rectangle coordinates.
    *inside0 = x;
    *inside1 = x;
    // If the rectangle starts 10 pixels left of a picture 100 wide, a run of 20 from x = 0 gives
    // inside0 = 10 and inside1 = 20: the first 10 pixels are background. A row above or below the
    // picture leaves both at x, and the whole run is background.
    if (py >= 0 && py < height) {
        *inside0 = int(std::clamp<qint64>(-qint64(m_left), x, qint64(x) + count));
        *inside1 = int(std::clamp<qint64>(qint64(width) - m_left, *inside0, qint64(x) + count));
    }
    // The background takes no part in this run, so it must not affect the opaque result.
    if (*inside0 == x && *inside1 == x + count)
        return true;
    for (int i = x; i < x + count; ++i) {
        // Jumps over the part that the caller fills from the picture. The test after it is needed
        // because the jump can land on the end of the run.
        if (i == *inside0)
            i = *inside1;
        if (i >= x + count)
            break;
        std::memcpy(out + size_t(i - x) * 4, m_background, sizeof m_background);
        alpha[i - x] = m_backgroundAlpha;
    }
    return m_backgroundOpaque;
}

bool TwScaleSource::readRowOfRows(int y, int x, int count, float* out, float* alpha) const
{
    const int py = m_top + y;
    int inside0 = x;
    int inside1 = x;
    bool opaque = readOutside(py, m_rows->width(), m_rows->height(), x, count, out, alpha, &inside0, &inside1);
    if (inside0 < inside1) {
        const uchar* p = m_rows->row(py);
        // A row that cannot be had is read as transparent and makes the run not opaque;
        // scaledFromRows asks hasFailed at the end.
        if (!p) {
            std::fill(out + size_t(inside0 - x) * 4, out + size_t(inside1 - x) * 4, 0.0f);
            std::fill(alpha + (inside0 - x), alpha + (inside1 - x), 0.0f);
            return false;
        }
        // The row starts at the picture's left edge with 4 bytes per pixel, so the rectangle's
        // offset m_left is added first.
        const bool runOpaque = convertRun(p + size_t(m_left + inside0) * 4, inside1 - inside0,
                                          out + size_t(inside0 - x) * 4, alpha + (inside0 - x));
        opaque = opaque && runOpaque;
    }
    return opaque;
}

TwScaleSource::~TwScaleSource()
{
    delete m_floatCurve;
}

bool TwScaleSource::convertRun(const uchar* p, int count, float* out, float* alpha) const
{
    bool opaque = true;
    switch (m_depth) {
    case 1: {
        const float* tr = m_linear[0];
        const float* tg = m_linear[1];
        const float* tb = m_linear[2];
        for (int i = 0; i < count; ++i, p += 4, out += 4) {
            out[0] = tr[p[0]];
            out[1] = tg[p[1]];
            out[2] = tb[p[2]];
            // The fourth float is 1 and alpha goes to an array of its own, in stored units. When
            // all four floats are weighted by alpha, the fourth becomes the alpha sum that
            // ScaleThread divides the colour by.
            out[3] = 1.0f;
            alpha[i] = float(p[3]);
            opaque = opaque && p[3] == 255;
        }
        break;
    }
    case 2: {
        const quint16* s = reinterpret_cast<const quint16*>(p);
        for (int i = 0; i < count; ++i, s += 4, out += 4) {
            out[0] = m_linear[0][s[0]];
            out[1] = m_linear[1][s[1]];
            out[2] = m_linear[2][s[2]];
            out[3] = 1.0f;
            alpha[i] = float(s[3]);
        }
        opaque = false;  // w x a / 65535 need not be w
        break;
    }
    case 4: {
        // Room for 256 pixels on the stack, so longer runs go through in pieces. The curve writes
        // here and not into the source, which other workers may be reading.
        float levelled[256 * 4];
        const float* f = reinterpret_cast<const float*>(p);
        for (int done = 0; done < count;) {
            const int n = std::min(256, count - done);
            const float* in = f + size_t(done) * 4;
            if (m_floatCurve) {
                m_floatCurve->mapRun(reinterpret_cast<const uchar*>(in), reinterpret_cast<uchar*>(levelled), n);
                in = levelled;
            }
            for (int i = 0; i < n; ++i, in += 4, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 1.0f;
                alpha[done + i] = in[3];
                opaque = opaque && in[3] == 1.0f;
            }
            done += n;
        }
        break;
    }
    default:
        std::fill(out, out + size_t(count) * 4, 0.0f);
        std::fill(alpha, alpha + count, 0.0f);
        opaque = false;
        break;
    }
    return opaque;
}

bool TwScaleSource::readRow(int y, int x, int count, float* out, float* alpha) const
{
    if (m_rows)
        return readRowOfRows(y, x, count, out, alpha);
    const int py = m_top + y;
    int inside0 = x;
    int inside1 = x;
    bool opaque = readOutside(py, m_image->width(), m_image->height(), x, count, out, alpha, &inside0, &inside1);
    for (int i = inside0; i < inside1;) {
        const int px = m_left + i;
        // Stops at the next tile edge: from px = 250 the first piece is 256 - 250 = 6 pixels,
        // later ones up to 256. A piece is locked just while it is converted.
        const int n = std::min(256 - (px & 255), inside1 - i);
        m_image->lockRegion(px, py, px + n - 1, py);
        const uchar* p = m_image->pixelPointer(px, py, false);
        // p is tested first, so a tile that cannot be had skips the conversion and makes the run
        // not opaque; zeros are filled in below.
        const bool runOpaque = p && convertRun(p, n, out + size_t(i - x) * 4, alpha + (i - x));
        if (!p) {
            std::fill(out + size_t(i - x) * 4, out + size_t(i - x + n) * 4, 0.0f);
            std::fill(alpha + (i - x), alpha + (i - x + n), 0.0f);
        }
        m_image->unlockRegion(px, py, px + n - 1, py);
        opaque = opaque && runOpaque;
        i += n;
    }
    return opaque;
}


void ScaleThread::processRows()
{
    TwImage* src = source;
    TwImage* dst = destination;
    std::unique_ptr<TwScaleSource> ownSource;
    // scaledFromRegion gives its workers one reader to share, used through a const reference;
    // plain scaling leaves from unset and each worker builds its own over the whole source.
    if (!from)
        ownSource = std::make_unique<TwScaleSource>(src);
    const TwScaleSource& reader = from ? *from : *ownSource;
    const int sw = reader.width();
    const int sh = reader.height();
    const int dw = dst->width();
    const int dh = dst->height();
    if (dw <= 0 || dh <= 0)
        return;

    // Shrinking stretches the kernel, so that the source pixels between two samples count too:
    // 1000 to 300 with support 2 gives a radius of 6.67. Enlarging keeps the plain support.
    const float radiusX = dw < sw ? support * float(sw) / float(dw) : support;
    const float radiusY = dh < sh ? support * float(sh) / float(dh) : support;
    const int rx = int(std::floor(radiusX));
    const int ry = int(std::floor(radiusY));
    // A radius of 6.67 gives rx = 6 and 14 taps.
    const int tapsX = 2 * rx + 2;
    const int tapsY = 2 * ry + 2;
    // Brings source distances back to the kernel's own range, 0.3 in the example above. The cap at
    // 1 goes with the unstretched radius used when enlarging.
    const float scaleX = sw > 0 ? std::min(float(dw) / float(sw), 1.0f) : 1.0f;
    const float scaleY = sh > 0 ? std::min(float(dh) / float(sh), 1.0f) : 1.0f;

    // Column weights, once per worker, and for every column the taps inside the source and
    // their sum (the horizontal share of the divisor).
    std::vector<float> columnWeights(static_cast<size_t>(dw) * size_t(tapsX));
    std::vector<int> columnX0(static_cast<size_t>(dw));
    std::vector<int> columnLow(static_cast<size_t>(dw));
    std::vector<int> columnHigh(static_cast<size_t>(dw));
    std::vector<float> columnSum(static_cast<size_t>(dw));
    for (int i = 0; i < dw; ++i) {
        // Computed in double: i x sw could overflow an int, and a float holds whole numbers
        // exactly only up to 24 bits.
        const float c = float(double(i) * sw / dw);
        const int x0 = int(std::ceil(c - float(rx)));
        float* w = columnWeights.data() + size_t(i) * size_t(tapsX);
        for (int k = 0; k < tapsX; ++k) {
            const float t = std::ceil(float(k) + c - float(rx));
            w[k] = kernel((t - c - 0.5f) * scaleX, support);
        }
        // Leaves out taps beyond the source: a window that starts at -3 begins with tap 3. If none
        // lies inside, low is not below high and the pixel is written as transparent black.
        const int low = std::max(0, -x0);
        const int high = int(std::min<qint64>(tapsX, qint64(sw) - x0));
        // Covers the taps inside the source alone, so dividing by it later does not fade the
        // borders.
        float sum = 0.0f;
        for (int k = low; k < high; ++k)
            sum += w[k];
        columnX0[size_t(i)] = x0;
        columnLow[size_t(i)] = low;
        columnHigh[size_t(i)] = high;
        columnSum[size_t(i)] = sum;
    }
    // Window starts do not fall from one column to the next, so the first and the last column
    // bound the source range that is read, and rows need converting over that range alone.
    const int sourceLeft = std::max(0, columnX0.front());
    const int sourceRight = std::min(sw - 1, columnX0.back() + tapsX - 1);

    const int destinationDepth = dst->bytesPerChannel();
    const int destinationBpp = dst->bytesPerPixel();
    const TwLinearEncoder* encoder = linearEncoderFor(destinationDepth);
    // Indexed by source column, not by distance from sourceLeft, so entries outside the range read
    // are simply unused.
    std::vector<float> sums(size_t(std::max(sw, 0)) * 4);
    std::vector<float> weightsY(static_cast<size_t>(tapsY));
    // Sized for tapsY rows, the largest number that one vertical window asks for.
    twimage_detail::TwLinearRowRing ring(reader, sourceLeft, sourceRight - sourceLeft + 1, tapsY);

    for (int y = firstRow; continueAt(y); y += rowStep) {
        // Tested before the row is begun. The rows from here on are not counted by rowDone, so
        // runOperation can clear them in a plain destination.
        if (hasTileFailure(src) || hasTileFailure(dst)) {
            fail();
            break;
        }
        dst->lockRow(y);
        const float cy = float(double(y) * sh / dh);
        const int y0 = int(std::ceil(cy - float(ry)));
        for (int k = 0; k < tapsY; ++k)
            weightsY[size_t(k)] =
                kernel((std::ceil(float(k) + cy - float(ry)) - cy - 0.5f) * scaleY, support);
        // The rows are clipped like the columns, and sumY covers those inside. The 64-bit sum
        // keeps the window's end from overflowing.
        const int top = std::max(y0, 0);
        const int bottom = int(std::min<qint64>(qint64(y0) + tapsY - 1, sh - 1));
        const bool rowInside = sw > 0 && top <= bottom && sourceLeft <= sourceRight;
        float sumY = 0.0f;

        // The weight pointer is moved on by top - y0 so that its first entry belongs to row top.
        // When nothing is inside, sums still holds an earlier row; the pixel loop tests rowInside
        // as well and does not read it.
        if (rowInside) {
            for (int j = top; j <= bottom; ++j)
                sumY += weightsY[size_t(j - y0)];
            // Vertical pass over the converted rows (each pixel sums its taps top to bottom).
            ring.sumWindow(top, bottom, weightsY.data() + (top - y0), sums.data() + size_t(sourceLeft) * 4);
        }

        // Horizontal pass and the write.
        uchar* p = nullptr;
        for (int i = 0; i < dw; ++i) {
            if (i % 256 == 0)
                p = dst->pixelPointer(i, y, true);
            float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
            const int low = columnLow[size_t(i)];
            const int high = columnHigh[size_t(i)];
            if (rowInside && low < high) {
                const float* w = columnWeights.data() + size_t(i) * size_t(tapsX);
                const float* v = sums.data() + size_t(columnX0[size_t(i)] + low) * 4;
                twimage_detail::TwFloat4 sum = twimage_detail::splat4(0.0f);
                for (int k = low; k < high; ++k, v += 4)
                    sum += twimage_detail::load4(v) * twimage_detail::splat4(w[k]);
                const float sr = sum[0], sg = sum[1], sb = sum[2], sa = sum[3];
                if (sa > 0.0f) {
                    // The weights are products of a row and a column weight, so the covered weight
                    // is the product of the two sums. The colour needs no such divisor: dividing
                    // by sa removes weight and alpha together.
                    const float total = sumY * columnSum[size_t(i)];
                    const float norm = total > 0.0f ? 1.0f / total : 0.0f;
                    r = sr / sa;
                    g = sg / sa;
                    b = sb / sa;
                    a = sa * norm;
                } else {
                    a = sa;
                }
            }
            storeLinearPixel(p, destinationDepth, encoder, r, g, b, a);
            p += destinationBpp;
        }
        dst->unlockRow(y);
        releaseMemory();
        // Comes last because it marks the row as fully written; clearUnfinishedRows skips as many
        // rows as were counted here.
        rowDone();
    }
}

void FastScaleThread::processRows()
{
    TwImage* src = source;
    TwImage* dst = destination;
    // 64 bits wide so that the products with i and y below do not overflow.
    const qint64 sw = src->width();
    const qint64 sh = src->height();
    const int dw = dst->width();
    const int dh = dst->height();
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // Same 8-bit or 16-bit format: the float round trip copies the values exactly, so they are
    // copied. Float goes through the write, which raises negative values to 0.
    const bool copyBytes =
        src->bytesPerChannel() == dst->bytesPerChannel() && src->bytesPerChannel() != 4;
    const int bpp = dst->bytesPerPixel();
    TwRowBandLocker destinationRows(dst);
    TwRowBandLocker sourceRows(src);
    for (int y = firstRow; continueAt(y); y += rowStep) {
        if (hasTileFailure(src) || hasTileFailure(dst)) {
            fail();
            break;
        }
        const int sy = int(qint64(y) * sh / dh);
        destinationRows.enter(y);
        sourceRows.enter(sy);
        uchar* p = nullptr;
        for (int i = 0; i < dw; ++i) {
            if (i % 256 == 0)
                p = dst->pixelPointer(i, y, true);
            // Rounds down: scaling 10 columns to 4 takes source columns 0, 2, 5 and 7.
            const int sx = int(qint64(i) * sw / dw);
            if (copyBytes) {
                std::memcpy(p, src->pixelPointer(sx, sy, false), size_t(bpp));
            } else {
                // The qualified calls bind to TwImage's own versions and bypass an override in a
                // derived class; both rows have already been entered in the lockers.
                const TwRgbaF v = src->TwImage::pixelF(sx, sy);
                dst->TwImage::setPixelFNoLock(i, y, v.r, v.g, v.b, v.a);
            }
            p += bpp;
        }
        if (y % 16 == 0)
            releaseMemory();
        rowDone();
    }
}

void ScaleImageThread::processRows()
{
    if (destination->width() <= 0 || destination->height() <= 0)
        return;
    // Built once per worker and after the size check, since the constructor works out the weights
    // of all destination columns.
    TwTwoPassScaler scaler(source, destination, kernel, support);
    TwRowBandLocker destinationRows(destination);
    for (int y = firstRow; continueAt(y); y += rowStep) {
        if (hasTileFailure(source) || hasTileFailure(destination)) {
            fail();
            break;
        }
        destinationRows.enter(y);
        scaler.scaleRow(y);
        if (y % 16 == 0)
            releaseMemory();
        rowDone();
    }
}

void TransformationThread::processRows()
{
    TwImage* src = source;
    TwImage* dst = destination;
    const int sw = src->width();
    const int sh = src->height();
    const int dw = dst->width();
    if (dw <= 0 || dst->height() <= 0)
        return;

    // How strongly source x changes with the destination position; at least 1, so that enlarging
    // keeps the plain kernel. With m11 = 2 and m21 = 0 the window doubles. In this order of min
    // and max a NaN becomes 1 and infinity 256, so the tap counts below stay finite.
    const float scaleX =
        std::min(maxTransformScale, std::max(1.0f, std::sqrt(m11 * m11 + m21 * m21)));
    const float scaleY =
        std::min(maxTransformScale, std::max(1.0f, std::sqrt(m12 * m12 + m22 * m22)));
    const int rx = int(std::floor(scaleX * support));
    const int ry = int(std::floor(support * scaleY));
    const int tapsX = 2 * rx + 2;
    const int tapsY = 2 * ry + 2;
    std::vector<float> weightsX(static_cast<size_t>(tapsX));
    std::vector<float> weightsY(static_cast<size_t>(tapsY));
    // Sample positions farther out than this lie outside the source with their whole window.
    const float reachX = float(sw + tapsX + 2);
    const float reachY = float(sh + tapsY + 2);

    const int destinationDepth = dst->bytesPerChannel();
    const int bpp = dst->bytesPerPixel();
    const TwLinearEncoder* encoder = linearEncoderFor(destinationDepth);
    TwRowBandLocker destinationRows(dst);
    int lockedX = -1;  // a pixel of the source tile held for nearest sampling
    int lockedY = -1;
    for (int y = firstRow; continueAt(y); y += rowStep) {
        if (hasTileFailure(src) || hasTileFailure(dst)) {
            fail();
            break;
        }
        destinationRows.enter(y);
        uchar* p = nullptr;
        for (int x = 0; x < dw; ++x) {
            if (x % 256 == 0)
                p = dst->pixelPointer(x, y, true);
            // The matrix maps destination to source, so each destination pixel gets a value and no
            // holes appear. With m11 = 2 and dx = 5, the pixel x = 3, y = 0 reads source x 11.
            const float sx = m11 * float(x) + m21 * float(y) + dx;
            const float sy = m12 * float(x) + m22 * float(y) + dy;
            TwRgbaF v;
            if (filtered) {
                // Also turns away NaN and infinity before the casts to int; v then stays at its
                // default.
                if (within(sx, -reachX, reachX) && within(sy, -reachY, reachY)) {
                    const int y0 = int(std::ceil(sy - float(ry)));
                    for (int j = 0; j < tapsY; ++j)
                        weightsY[size_t(j)] = kernel((float(y0 + j) - sy) / scaleY - 0.5f, support);
                    const int x0 = int(std::ceil(sx - float(rx)));
                    for (int i = 0; i < tapsX; ++i)
                        weightsX[size_t(i)] = kernel((float(x0 + i) - sx) / scaleX - 0.5f, support);
                    // Passing region keeps tiles locked from pixel to pixel, since neighbouring
                    // windows overlap or lie close together. The false makes alpha relative to the
                    // weight inside the source, so edge pixels are not faded.
                    v = src->sampleSeparable(x0, y0, tapsX, tapsY, weightsX.data(), weightsY.data(),
                                             false, &region);
                }
                storeLinearPixel(p, destinationDepth, encoder, v.r, v.g, v.b, v.a);
            } else {
                if (within(sx, -1.0f, float(sw)) && within(sy, -1.0f, float(sh))) {
                    const int ix = int(std::floor(sx));
                    const int iy = int(std::floor(sy));
                    // Needed after the range test, which lets -0.5 through: its floor is -1. A
                    // cast without floor would cut it to 0 and widen the edge column.
                    if (ix >= 0 && iy >= 0 && ix < sw && iy < sh) {
                        // Shifting by 8 gives the tile number: 255 lies in tile 0 and 256 in tile
                        // 1. The lock changes when a sample falls into another tile, and the old
                        // tile is given back before the new one is taken.
                        if (lockedX < 0 || (ix >> 8) != (lockedX >> 8)
                            || (iy >> 8) != (lockedY >> 8)) {
                            if (lockedX >= 0)
                                src->unlockTile(lockedX, lockedY);
                            src->lockTile(ix, iy);
                            lockedX = ix;
                            lockedY = iy;
                        }
                        v = src->TwImage::pixelF(ix, iy);
                    }
                }
                dst->TwImage::setPixelFNoLock(x, y, v.r, v.g, v.b, v.a);
            }
            p += bpp;
        }
        if (y % 16 == 0)
            releaseMemory();
        rowDone();
    }
    // The loop can end through a cancel or a failure with locks still held, so the tile of nearest
    // sampling, the destination rows and the filter's region are released here, after the loop,
    // for all of its exits.
    if (lockedX >= 0)
        src->unlockTile(lockedX, lockedY);
    destinationRows.leave();
    // Bounds of -1 stand for no new region, so this call just unlocks the old one. The empty
    // rectangle then records that nothing is held.
    if (!region.isEmpty()) {
        src->moveLockedRegion(region.left, region.right, region.top, region.bottom, -1, -1, -1, -1);
        region = TwTileRect();
    }
}

// --- Operations ------------------------------------------------------------------------------

bool TwImage::scaled(TwImage* source, TwProgress* progress, int width, int height)
{
    bool deferredFill = false;
    // An unusable source is rejected before prepareDestination recreates the picture, so the
    // destination keeps its pixels.
    if (!distinctImages(this, source, "scaled")
        || !prepareDestination(this, width, height, progress, &deferredFill))
        return false;
    m_iccProfile = source->iccProfile();
    const QVector<TwImageThread*> workers = makeWorkers<ScaleThread>(source, this);
    qCDebug(lcImage) << "start scaled, threads " << workers.size();
    QElapsedTimer timer;
    timer.start();
    const bool done = runOperation(source, this, rescalingText(), progress, workers,
                                   RowOrder::FirstWorkerLast, deferredFill);
    qCDebug(lcImage) << "Scaling time " << timer.elapsed() << " ms";
    return done;
}

bool TwImage::scaledFromRegion(TwImage* source, const QRect& region, const TwRgbaF& background,
                               const TwLevelsSettings* levels, TwProgress* progress, int width, int height)
{
    if (region.width() <= 0 || region.height() <= 0) {
        qCWarning(lcImage) << "scaledFromRegion: empty region" << region;
        return false;
    }
    bool deferredFill = false;
    if (!distinctImages(this, source, "scaledFromRegion")
        || !prepareDestination(this, width, height, progress, &deferredFill))
        return false;
    m_iccProfile = source->iccProfile();
    uchar pixel[16];
    encodeFillPixel(source->bytesPerChannel(), background.r, background.g, background.b, background.a, pixel);
    // A negative background alpha means that none is wanted, and the null pointer makes the area
    // outside transparent black. The reader lives in this stack frame and is shared by the
    // workers, so it has to last until runOperation returns.
    const TwScaleSource from(source, region, background.a >= 0.0f ? pixel : nullptr, levels);
    const QVector<TwImageThread*> workers = makeWorkers<ScaleThread>(source, this);
    for (TwImageThread* worker : workers)
        static_cast<ScaleThread*>(worker)->from = &from;
    qCDebug(lcImage) << "start scaledFromRegion, threads " << workers.size();
    return runOperation(source, this, rescalingText(), progress, workers, RowOrder::FirstWorkerLast,
                        deferredFill);
}

bool scaledFromRows(TwImage* destination, TwScaleRowSource* rows, const QRect& region, const TwRgbaF& background,
                    const TwLevelsSettings* levels, TwProgress* progress, int width, int height)
{
    if (!destination || !rows || region.width() <= 0 || region.height() <= 0) {
        qCWarning(lcImage) << "scaledFromRows: no destination, no rows or an empty region" << region;
        return false;
    }
    bool deferredFill = false;
    if (!prepareDestination(destination, width, height, progress, &deferredFill))
        return false;
    // The background as an 8-bit picture stores it.
    TwImage backgroundPixel(1, 1, 1, background.r, background.g, background.b, std::max(background.a, 0.0f));
    // Null with an alpha of 0 or more means that the one-pixel image could not be made; the next
    // test tells this from a background that was not asked for.
    const uchar* pixel =
        background.a >= 0.0f && !backgroundPixel.isEmpty() ? backgroundPixel.pixelPointer(0, 0, false) : nullptr;
    if (background.a >= 0.0f && !pixel)
        return false;
    const TwScaleSource from(rows, region, pixel, levels);
    auto* worker = new ScaleThread;
    // source is not set: when from is given, processRows uses source just to ask for tile
    // failures, and hasTileFailure answers false for null.
    worker->destination = destination;
    worker->from = &from;
    // One worker: the rows come in order.
    const bool done = runOperation(nullptr, destination, rescalingText(), progress, {worker}, RowOrder::FirstWorkerLast,
                                   deferredFill);
    // Rows that could not be had were scaled as transparent and the run still reached its end, so
    // their failure has to be asked for here.
    return done && !rows->hasFailed();
}

bool TwImage::fastScale(TwImage* source, TwProgress* progress, int width, int height)
{
    // The source size is tested before the destination is touched, so an empty source leaves the
    // destination as it was.
    if (!distinctImages(this, source, "fastScale") || source->width() <= 0 || source->height() <= 0)
        return false;
    bool deferredFill = false;
    if (!prepareDestination(this, width, height, progress, &deferredFill))
        return false;
    m_iccProfile = source->iccProfile();
    const QVector<TwImageThread*> workers = makeWorkers<FastScaleThread>(source, this);
    qCDebug(lcImage) << "Start fast image scaling";
    QElapsedTimer timer;
    timer.start();
    const bool done = runOperation(source, this, rescalingText(), progress, workers,
                                   RowOrder::FirstWorkerFirst, deferredFill);
    qCDebug(lcImage) << "Scaling time " << timer.elapsed() << " ms";
    return done;
}

bool TwImage::scaleImage(TwImage* source, TwProgress* progress, int width, int height)
{
    // A cancel that came before the start also returns here, with the destination unchanged.
    if (!distinctImages(this, source, "scaleImage") || source->width() <= 0 || source->height() <= 0
        || (progress && progress->isCancelled()))
        return false;
    bool deferredFill = false;
    // Tests the members and not the arguments, because width = 0 keeps the current size, which may
    // itself be empty.
    if (!prepareDestination(this, width, height, progress, &deferredFill) || m_width <= 0
        || m_height <= 0)
        return false;
    m_iccProfile = source->iccProfile();
    const QVector<TwImageThread*> workers = makeWorkers<ScaleImageThread>(source, this);
    qCDebug(lcImage) << "start scaleImage";
    QElapsedTimer timer;
    timer.start();
    const bool done = runOperation(source, this, rescalingText(), progress, workers,
                                   RowOrder::FirstWorkerFirst, deferredFill);
    qCDebug(lcImage) << "Scaling time " << timer.elapsed() << " ms "
             << " Threads: " << workers.size();
    return done;
}

bool TwImage::scaledNoThread(TwImage* source, TwProgress* progress, int width, int height)
{
    bool deferredFill = false;
    if (!distinctImages(this, source, "scaledNoThread")
        || !prepareDestination(this, width, height, progress, &deferredFill))
        return false;
    if ((progress && progress->isCancelled()) || m_width <= 0 || m_height <= 0
        || source->width() <= 0 || source->height() <= 0) {
        // First row 0, step 1 and no rows done clear the whole picture, which prepareDestination
        // left unfilled.
        if (deferredFill)
            clearUnfinishedRows(this, {0}, 1, {0});
        return false;
    }
    m_iccProfile = source->iccProfile();
    qCDebug(lcImage) << "start scaled_nothread";
    ResampleKernel filter = nullptr;
    float filterSupport = 0.0f;
    resampleFilter(resampleFilterSetting(), filter, filterSupport);
    QElapsedTimer timer;
    timer.start();
    if (progress) {
        progress->setText(rescalingText());
        progress->setMaximum(m_height);
        progress->start();
    }
    bool failed = false;
    int rowsDone = 0;
    {
        // The inner block ends the row locker's life before the clearing below writes to the
        // picture again.
        TwTwoPassScaler scaler(source, this, filter, filterSupport);
        TwRowBandLocker rows(this);
        for (int y = 0; y < m_height; ++y) {
            if (hasTileFailure(source) || hasTileFailure(this)) {
                failed = true;
                break;
            }
            rows.enter(y);
            scaler.scaleRow(y);
            // Counted before the cancel test, so that a cancel does not clear the row just
            // written.
            rowsDone = y + 1;
            if (progress) {
                progress->setValue(y + 1);
                if (progress->isCancelled())
                    break;
            }
        }
    }
    // Asked once more because a tile can fail while the last row is scaled, after the check at the
    // top of the loop.
    failed = failed || hasTileFailure(source) || hasTileFailure(this);
    if (failed)
        reportFailure(progress, notEnoughMemoryText());
    if (deferredFill && (failed || rowsDone < m_height))
        clearUnfinishedRows(this, {0}, 1, {rowsDone});
    qCDebug(lcImage) << "Scaling time " << timer.elapsed() << " ms "
             << " Threads: " << 1;
    if (progress) {
        progress->finish();
        if (progress->isCancelled())
            return false;
    }
    return !failed;
}

bool TwImage::transform(TwImage* source, float m11, float m12, float m13, float m21, float m22,
                        float m23, float dx, float dy, float m33, TwProgress* progress,
                        bool filtered)
{
    // The destination is not recreated here: its size and depth are the caller's choice. No fill
    // is deferred either, so rows skipped by a cancel keep their old pixels.
    if (!distinctImages(this, source, "transform"))
        return false;
    m_iccProfile = source->iccProfile();
    QVector<TwImageThread*> workers = makeWorkers<TransformationThread>(source, this);
    for (TwImageThread* worker : workers) {
        // Valid because makeWorkers built this very type. The fields have to be set before
        // runOperation starts the threads that read them.
        auto* t = static_cast<TransformationThread*>(worker);
        t->filtered = filtered;
        t->m11 = m11;
        t->m12 = m12;
        t->m13 = m13;
        t->m21 = m21;
        t->m22 = m22;
        t->m23 = m23;
        t->dx = dx;
        t->dy = dy;
        t->m33 = m33;
    }
    qCDebug(lcImage) << "start image transform";
    QElapsedTimer timer;
    timer.start();
    const QString text = QCoreApplication::translate("TwImage", "Image transformation...");
    const bool done =
        runOperation(source, this, text, progress, workers, RowOrder::FirstWorkerFirst);
    qCDebug(lcImage) << "Transformation time " << timer.elapsed() << " ms";
    return done;
}
