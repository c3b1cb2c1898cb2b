// The vertical pass that the image filters and the resampling share: weighted sums of pixels in
// linear light, alpha-weighted. Internal to the image library.
#pragma once

#include <QtGlobal>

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

}  // namespace twimage_detail
