// Resampling: the workers of the threaded scaling and transformation operations of TwImage, and
// the pixel arithmetic they share with the filters.
//
// All averaging happens in linear light: stored 8-bit and 16-bit colour goes through the image's
// linearTable, results are encoded back with the power 1/2.2; alpha is averaged linearly and
// colour is weighted by alpha, so a transparent pixel lends no tint. Arithmetic is single
// precision. The operations themselves (scaled, scaledNoThread, scaleImage, fastScale,
// transform, sampleSeparable, sampleFiltered, convolve) are members of TwImage, implemented in
// TwResample.cpp.
//
// Speed: scaled and the two-pass scalers work one destination row at a time through a row of
// vertically weighted sums, so that each source pixel costs one multiply-add per tap rather than
// one per tap squared, and the power law on the way out is a table search instead of a pow().
// scaled and the unsharp mask convert each source row to linear light once (through levels and a
// crop rectangle when scaledFromRegion asks for them) into a ring of rows that the worker's next
// destination rows reuse, and sum a pixel's taps in registers, four channels at a time.
// The results are those of the per-pixel definitions, up to the order of float additions.
#pragma once

#include "spindora/image/TwImageThread.h"

#include "spindora/core/TwTileRect.h"

#include <QRect>

#include <QtGlobal>

#include <cstring>
#include <vector>

class TwImage;
class TwLevelsCurve;
class TwProgress;
class TwScaleRowSource;
struct TwRgbaF;
struct TwLevelsSettings;

// Linear light to stored 8-bit or 16-bit values, giving exactly what setPixelLinearNoLock writes
// (c^(1/2.2) x 255 or x 65535, rounded to nearest, negative and NaN as 0) by searching a table of
// the thresholds between neighbouring values.
class TwLinearEncoder {
public:
    // The encoder of 8-bit (1) or 16-bit (2) images; built on first use, shared by all threads.
    static const TwLinearEncoder& forDepth(int bytesPerChannel);

    quint32 encode(float c) const
    {
        if (!(c > 0.0f))
            return 0;
        if (c >= 1.0f)
            return m_max;
        // The bucket of c by its leading float bits (exponent and first mantissa bits): the
        // buckets are narrow where the values are dense, so each holds few thresholds.
        quint32 bits;
        std::memcpy(&bits, &c, sizeof bits);
        const size_t k = bits >> m_shift;
        if (m_oneStep) {
            const quint32 v = m_start[k];
            return v + quint32(m_threshold[v + 1] <= c);
        }
        int lo = int(m_start[k]);
        int hi = int(m_start[k + 1]);
        while (lo < hi) {
            const int mid = (lo + hi + 1) >> 1;
            if (m_threshold[size_t(mid)] <= c)
                lo = mid;
            else
                hi = mid - 1;
        }
        return quint32(lo);
    }

private:
    explicit TwLinearEncoder(int bytesPerChannel);

    quint32 m_max = 255;
    int m_shift = 15;
    bool m_oneStep = false;  // every bucket holds at most one threshold
    // m_threshold[v]: the smallest c that encodes to v or more; one more entry, infinity.
    std::vector<float> m_threshold;
    // m_start[k]: the value of the float whose bits are k << m_shift.
    std::vector<quint16> m_start;
};

// The encoder of an image depth; null for float images, which store linear light as it is.
inline const TwLinearEncoder* linearEncoderFor(int bytesPerChannel)
{
    if (bytesPerChannel != 1 && bytesPerChannel != 2)
        return nullptr;
    return &TwLinearEncoder::forDepth(bytesPerChannel);
}

// Alpha as setPixelF writes it: a x 256 (or x 65536) rounded, at most the limit, negative as 0.
inline quint32 scaledAlpha(float a, float scale, quint32 limit)
{
    const float t = (a > 0.0f ? a : 0.0f) * scale;
    if (t > float(limit))
        return limit;
    return quint32(t + 0.5f);  // t + 0.5 >= 0: truncation is the floor
}

// Writes (r, g, b, a) in linear light at p, as setPixelLinearNoLock does on an image of that
// depth: colour encoded with the power 1/2.2, alpha scaled by 256 or 65536; float as given, with
// negative values raised to 0. encoder is linearEncoderFor(bytesPerChannel).
inline void storeLinearPixel(uchar* p, int bytesPerChannel, const TwLinearEncoder* encoder, float r,
                             float g, float b, float a)
{
    switch (bytesPerChannel) {
    case 1:
        p[0] = quint8(encoder->encode(r));
        p[1] = quint8(encoder->encode(g));
        p[2] = quint8(encoder->encode(b));
        p[3] = quint8(scaledAlpha(a, 256.0f, 255));
        break;
    case 2: {
        quint16* s = reinterpret_cast<quint16*>(p);
        s[0] = quint16(encoder->encode(r));
        s[1] = quint16(encoder->encode(g));
        s[2] = quint16(encoder->encode(b));
        s[3] = quint16(scaledAlpha(a, 65536.0f, 65535));
        break;
    }
    case 4: {
        const float v[4] = {r > 0.0f ? r : 0.0f, g > 0.0f ? g : 0.0f, b > 0.0f ? b : 0.0f,
                            a > 0.0f ? a : 0.0f};
        std::memcpy(p, v, sizeof v);
        break;
    }
    default: break;
    }
}

// storeLinearPixel with the encoder looked up.
void writeLinearPixel(uchar* p, int bytesPerChannel, float r, float g, float b, float a);

// The source of a scaling, read one row at a time into linear light: a rectangle of a picture
// (which may reach outside it: those pixels are a background pixel), optionally through a levels
// curve, or the whole picture as it is. Each source pixel becomes (r, g, b, 1): its colour
// through the picture's linear table (composed with the curve's tables at 8 and 16 bits, so that
// levelling costs no more than reading), and its stored alpha value beside it. The pixels are
// those that copy or copyWithLevels of the rectangle would hold. Built once per operation, read
// by all its workers.
class TwScaleSource {
public:
    // The whole image as it is.
    explicit TwScaleSource(TwImage* image);
    // rect of image; parts outside image are background (one pixel in the image's stored
    // format; null: transparent black), everything through levels when given.
    TwScaleSource(TwImage* image, const QRect& rect, const uchar* background,
                  const TwLevelsSettings* levels);
    // rect of the 8-bit picture that rows hands out row by row, as the constructor above would
    // read it from the whole picture; rows are read in increasing order (one worker only).
    TwScaleSource(TwScaleRowSource* rows, const QRect& rect, const uchar* background,
                  const TwLevelsSettings* levels);
    ~TwScaleSource();
    TwScaleSource(const TwScaleSource&) = delete;
    TwScaleSource& operator=(const TwScaleSource&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int depth() const { return m_depth; }
    // Pixels x .. x + count - 1 of row y of the rectangle: (r, g, b, 1) at out (4 floats each),
    // the stored alpha values (0..255, 0..65535 or the float) at alpha. True when each of them
    // is opaque in the sense of the alpha rule of the weighted sums (alpha x w is w): 255 at
    // 8 bits, 1.0 in float; never at 16 bits. Locks the tiles it reads while it reads them.
    bool readRow(int y, int x, int count, float* out, float* alpha) const;

private:
    bool convertRun(const uchar* p, int count, float* out, float* alpha) const;
    bool readRowOfRows(int y, int x, int count, float* out, float* alpha) const;
    // Background into the columns of the run [x, x + count) that row py of a picture of width x
    // height leaves out; the columns inside go to [*inside0, *inside1). False where the background
    // is not opaque and was written.
    bool readOutside(int py, int width, int height, int x, int count, float* out, float* alpha, int* inside0,
                     int* inside1) const;

    TwImage* m_image;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    int m_depth = 1;
    const float* m_linear[3] = {nullptr, nullptr, nullptr};
    std::vector<float> m_composed;  // the curve composed with the linear table, per channel
    TwLevelsCurve* m_floatCurve = nullptr;  // float pictures: the curve, run pixel by pixel
    float m_background[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float m_backgroundAlpha = 0.0f;
    bool m_backgroundOpaque = false;
    TwScaleRowSource* m_rows = nullptr;  // where the picture's rows come from, else m_image
};

// What destination->scaledFromRegion(picture, region, background, levels, progress, width,
// height) makes of the 8-bit picture, byte for byte, with the picture's rows read from rows,
// top to bottom, on one worker: the picture itself never exists, only the rows the source holds
// and the worker's ring of linear-light rows. The destination keeps its profile. False when rows
// failed (their errorString says why), on a cancel or when memory ran out.
bool scaledFromRows(TwImage* destination, TwScaleRowSource* rows, const QRect& region, const TwRgbaF& background,
                    const TwLevelsSettings* levels, TwProgress* progress, int width, int height);

// The worker of scaled: kernel-filtered scaling. Each destination row is the separable weighted
// sum of source rows and columns (weights from the kernel, stretched by the scale factor when
// shrinking), with the weight of the taps that fall inside the source as the divisor. The source
// rows, read through a TwScaleSource, are converted to linear light once into a ring of rows
// that the following destination rows of the worker reuse.
class ScaleThread : public TwImageThread {
public:
    // Where the source rows come from; null: the source image as it is.
    const TwScaleSource* from = nullptr;

protected:
    void processRows() override;
};

// The worker of fastScale: nearest pixel by integer arithmetic.
class FastScaleThread : public TwImageThread {
protected:
    void processRows() override;
};

// The worker of scaleImage: the two-pass scaling (a vertical pass with normalised weights, then
// a horizontal one) of scaledNoThread on the worker's rows.
class ScaleImageThread : public TwImageThread {
protected:
    void processRows() override;
};

// The worker of transform: every destination pixel samples the source at the matrix image of
// its position, filtered through the kernel or from the nearest pixel.
class TransformationThread : public TwImageThread {
public:
    // Locked source window of the filtered sampling (pixels); empty between runs.
    TwTileRect region;
    bool filtered = true;
    float m11 = 1.0f, m12 = 0.0f, m13 = 0.0f;
    float m21 = 0.0f, m22 = 1.0f, m23 = 0.0f;
    float dx = 0.0f, dy = 0.0f, m33 = 1.0f;

protected:
    void processRows() override;
};

// Whether a tiled image lost tile memory or swap content since its last create (false for plain
// images): its pixels can no longer be trusted.
bool hasTileFailure(const TwImage* image);
