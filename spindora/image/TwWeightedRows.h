// The vertical pass that the image filters and the resampling share: weighted sums of pixels in
// linear light, alpha-weighted, from the stored pixels or from rows converted once to linear
// light and kept in a ring. Internal to the image library.
#pragma once

#include "spindora/image/TwResample.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <vector>

namespace twimage_detail {

// Adds w x (alpha-weighted linear colour, alpha) of count pixels at p into sums (4 floats each),
// with the alpha rule of TwImage::convolve. linear maps 8- and 16-bit values to linear light.
template <int Depth>
void accumulateWeighted(float* sums, const uchar* p, int count, float w, const float* linear)
{
    for (int i = 0; i < count; ++i, sums += 4, p += 4 * Depth) {
        float alpha;
        float r, g, b;
        if (Depth == 1) {
            alpha = p[3] == 255 ? w : w * p[3] / 255.0f;
            r = linear[p[0]];
            g = linear[p[1]];
            b = linear[p[2]];
        } else if (Depth == 2) {
            const quint16* s = reinterpret_cast<const quint16*>(p);
            alpha = w * s[3] / 65535.0f;
            r = linear[s[0]];
            g = linear[s[1]];
            b = linear[s[2]];
        } else {
            const float* f = reinterpret_cast<const float*>(p);
            alpha = w * f[3];
            r = f[0];
            g = f[1];
            b = f[2];
        }
        sums[0] += r * alpha;
        sums[1] += g * alpha;
        sums[2] += b * alpha;
        sums[3] += alpha;
    }
}

// The same at a depth known only at run time (1, 2 or 4 bytes a channel; any other does nothing).
inline void accumulateWeighted(int depth, float* sums, const uchar* p, int count, float w, const float* linear)
{
    switch (depth) {
    case 1: accumulateWeighted<1>(sums, p, count, w, linear); break;
    case 2: accumulateWeighted<2>(sums, p, count, w, linear); break;
    case 4: accumulateWeighted<4>(sums, p, count, w, linear); break;
    default: break;
    }
}

// Four floats as one value of the processor's vector unit: elementwise arithmetic, so each
// channel gets exactly the operations of the scalar code.
typedef float TwFloat4 __attribute__((vector_size(16)));

inline TwFloat4 load4(const float* p)
{
    TwFloat4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, TwFloat4 v)
{
    std::memcpy(p, &v, sizeof v);
}

inline TwFloat4 splat4(float w)
{
    return TwFloat4 {w, w, w, w};
}

// A pixel's weight w scaled by its alpha a, as stored at depth (1: 8 bits, 2: 16 bits, else float).
inline float alphaWeighted(int depth, float w, float a)
{
    if (depth == 1)
        return a == 255.0f ? w : w * a / 255.0f;
    if (depth == 2)
        return w * a / 65535.0f;
    return w * a;
}

// Adds the row converted by TwScaleSource::readRow, weighted by w, into sums: the arithmetic of
// twimage_detail::accumulateWeighted (colour x (w x alpha rule), alpha rule added), on
// pixels already in linear light. An opaque row has w as every pixel's weight.
inline void accumulateLinearRow(int depth, float* sums, const float* row, const float* alpha, int count,
                                float w, bool opaque)
{
    if (opaque) {
        const TwFloat4 weight = splat4(w);
        for (int i = 0; i < count; ++i, sums += 4, row += 4)
            store4(sums, load4(sums) + load4(row) * weight);
        return;
    }
    for (int i = 0; i < count; ++i, sums += 4, row += 4)
        store4(sums, load4(sums) + load4(row) * splat4(alphaWeighted(depth, w, alpha[i])));
}

// Rows of the source in linear light, kept for the destination rows that need them again: a ring
// of as many rows as the filter's window, or fewer when that would take too much memory (rows
// are then read again).
class TwLinearRowRing {
public:
    TwLinearRowRing(const TwScaleSource& source, int left, int count, int windowRows)
        : m_source(source)
        , m_left(left)
        , m_count(std::max(0, count))
    {
        constexpr qint64 maxBytes = qint64(16) << 20;
        const qint64 rowBytes = std::max<qint64>(1, qint64(m_count) * 5 * qint64(sizeof(float)));
        m_slots = int(std::clamp<qint64>(maxBytes / rowBytes, 1, std::max(1, windowRows)));
        m_rows.resize(size_t(m_slots) * size_t(m_count) * 4);
        m_alpha.resize(size_t(m_slots) * size_t(m_count));
        m_rowOf.assign(size_t(m_slots), -1);
        m_opaque.assign(size_t(m_slots), 0);
    }

    // Source row y as TwScaleSource::readRow gives it, read now unless the ring holds it.
    struct Row {
        const float* pixels;
        const float* alpha;
        bool opaque;
    };
    Row row(int y)
    {
        const size_t slot = size_t(y % m_slots);
        float* pixels = m_rows.data() + slot * size_t(m_count) * 4;
        float* alpha = m_alpha.data() + slot * size_t(m_count);
        if (m_rowOf[slot] != y) {
            m_opaque[slot] = m_source.readRow(y, m_left, m_count, pixels, alpha) ? 1 : 0;
            m_rowOf[slot] = y;
        }
        return Row {pixels, alpha, m_opaque[slot] != 0};
    }

    // Adds source row y x w into sums (which start at the ring's left column).
    void accumulate(int y, float* sums, float w)
    {
        const Row r = row(y);
        accumulateLinearRow(m_source.depth(), sums, r.pixels, r.alpha, m_count, w, r.opaque);
    }

    // Writes into sums (which start at the ring's left column) the weighted sum of the source
    // rows top .. bottom, row j weighted by weights[j - top] (rows of weight 0 left out): the
    // same sums as accumulate row after row into zeros, each pixel's taps added top to bottom,
    // but with the sum held in registers across the rows.
    void sumWindow(int top, int bottom, const float* weights, float* sums)
    {
        if (bottom - top + 1 > m_slots) {
            // The window does not fit the ring: its rows one after another.
            std::fill(sums, sums + size_t(m_count) * 4, 0.0f);
            for (int j = top; j <= bottom; ++j) {
                if (weights[j - top] != 0.0f)
                    accumulate(j, sums, weights[j - top]);
            }
            return;
        }
        m_window.clear();
        bool allOpaque = true;
        for (int j = top; j <= bottom; ++j) {
            const float w = weights[j - top];
            if (w == 0.0f)
                continue;
            const Row r = row(j);
            m_window.push_back({r, w});
            allOpaque = allOpaque && r.opaque;
        }
        const int taps = int(m_window.size());
        const WindowRow* rows = m_window.data();
        if (allOpaque) {
            for (int i = 0; i < m_count; ++i) {
                TwFloat4 sum = splat4(0.0f);
                for (int t = 0; t < taps; ++t)
                    sum += load4(rows[t].row.pixels + size_t(i) * 4) * splat4(rows[t].weight);
                store4(sums + size_t(i) * 4, sum);
            }
            return;
        }
        const int depth = m_source.depth();
        for (int i = 0; i < m_count; ++i) {
            TwFloat4 sum = splat4(0.0f);
            for (int t = 0; t < taps; ++t) {
                const float w = rows[t].weight;
                const float f = rows[t].row.opaque ? w : alphaWeighted(depth, w, rows[t].row.alpha[i]);
                sum += load4(rows[t].row.pixels + size_t(i) * 4) * splat4(f);
            }
            store4(sums + size_t(i) * 4, sum);
        }
    }

private:
    const TwScaleSource& m_source;
    int m_left;
    int m_count;
    int m_slots = 1;
    std::vector<float> m_rows;
    std::vector<float> m_alpha;
    std::vector<int> m_rowOf;
    std::vector<char> m_opaque;
    struct WindowRow {
        Row row;
        float weight;
    };
    std::vector<WindowRow> m_window;
};

}  // namespace twimage_detail
