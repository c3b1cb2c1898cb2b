/*
 * Converts rows of four-channel pixels in place to and from file layouts, and encodes single float
 * channels to bytes. The free functions pick a typed loop from the bytes per channel: one template
 * serves 8 and 16 bits, and floats get their own code where the arithmetic differs. The TwImage
 * methods at the end pass the image's own depth to them. Source and target share one buffer, so
 * the direction of the expanding and packing loops matters.
 */
#include "spindora/image/TwPixelRows.h"

#include "spindora/image/TwImage.h"

#include <cmath>

namespace {

// The exponent of the display encoding, 1/2.2 as a float (0.45454543828964233).
const float kEncodeExponent = 1.0f / 2.2f;

template <typename T>
void expandRgbToRgbaT(T* p, qint64 count, T max)
{
    // From the last pixel down, so that no source channel is overwritten before it is read.
    for (qint64 i = count - 1; i >= 0; --i) {
        // The copies are needed because the ranges overlap: for i = 1 the source is p[3..5] and
        // the target p[4..7], so writing p[4] directly would destroy green before it is read.
        const T r = p[3 * i];
        const T g = p[3 * i + 1];
        const T b = p[3 * i + 2];
        p[4 * i] = r;
        p[4 * i + 1] = g;
        p[4 * i + 2] = b;
        p[4 * i + 3] = max;
    }
}

template <typename T>
void packRgbaToRgbT(T* p, qint64 count)
{
    // Runs upwards, the opposite of expanding: the write position 3i is never ahead of the read
    // position 4i. Values past 3 x count stay as they were.
    for (qint64 i = 0; i < count; ++i) {
        p[3 * i] = p[4 * i];
        p[3 * i + 1] = p[4 * i + 1];
        p[3 * i + 2] = p[4 * i + 2];
    }
}

template <typename T>
void premultiplyIntT(T* p, qint64 count, quint32 max)
{
    for (qint64 i = 0; i < count; ++i, p += 4) {
        const quint32 a = p[3];
        // The product fits 32 bits even at 16-bit depth: 65535 x 65535 = 4294836225. At 8 bits,
        // 200 with alpha 128 gives 25600 / 255 = 100.
        for (int c = 0; c < 3; ++c)
            p[c] = T(quint32(p[c]) * a / max);
    }
}

template <typename T>
void unpremultiplyIntT(T* p, qint64 count, quint32 max)
{
    for (qint64 i = 0; i < count; ++i, p += 4) {
        const quint32 a = p[3];
        // Full alpha would divide back to the same value. Elsewhere truncation makes the round
        // trip lossy: 100 with alpha 128 gives 25500 / 128 = 199, not the 200 it came from.
        if (a == max)
            continue;
        for (int c = 0; c < 3; ++c) {
            // A colour above its alpha is no valid premultiplied value; saturate rather than wrap.
            const quint32 v = a == 0 ? 0 : quint32(p[c]) * max / a;
            p[c] = T(v > max ? max : v);
        }
    }
}

template <typename T>
void invertAlphaIntT(T* p, qint64 count)
{
    // For an unsigned type the complement equals max - a. The ~ works on an int and the cast drops
    // the upper bits: 10 becomes 245 at 8 bits.
    for (qint64 i = 0; i < count; ++i)
        p[4 * i + 3] = T(~p[4 * i + 3]);
}

} // namespace

void expandRgbToRgba(void* buffer, qint64 count, int bytesPerChannel)
{
    switch (bytesPerChannel) {
    case 1: expandRgbToRgbaT(static_cast<quint8*>(buffer), count, quint8(255)); break;
    case 2: expandRgbToRgbaT(static_cast<quint16*>(buffer), count, quint16(65535)); break;
    case 4: expandRgbToRgbaT(static_cast<float*>(buffer), count, 1.0f); break;
    default: break;
    }
}

void packRgbaToRgb(void* buffer, qint64 count, int bytesPerChannel)
{
    switch (bytesPerChannel) {
    case 1: packRgbaToRgbT(static_cast<quint8*>(buffer), count); break;
    case 2: packRgbaToRgbT(static_cast<quint16*>(buffer), count); break;
    case 4: packRgbaToRgbT(static_cast<float*>(buffer), count); break;
    default: break;
    }
}

void premultiplyRow(void* buffer, qint64 count, int bytesPerChannel)
{
    switch (bytesPerChannel) {
    case 1: premultiplyIntT(static_cast<quint8*>(buffer), count, 255); break;
    case 2: premultiplyIntT(static_cast<quint16*>(buffer), count, 65535); break;
    case 4: {
        float* p = static_cast<float*>(buffer);
        for (qint64 i = 0; i < count; ++i, p += 4) {
            p[0] *= p[3];
            p[1] *= p[3];
            p[2] *= p[3];
        }
        break;
    }
    default: break;
    }
}

void unpremultiplyRow(void* buffer, qint64 count, int bytesPerChannel)
{
    switch (bytesPerChannel) {
    case 1: unpremultiplyIntT(static_cast<quint8*>(buffer), count, 255); break;
    case 2: unpremultiplyIntT(static_cast<quint16*>(buffer), count, 65535); break;
    case 4: {
        float* p = static_cast<float*>(buffer);
        for (qint64 i = 0; i < count; ++i, p += 4) {
            const float a = p[3];
            if (a == 1.0f)
                continue;
            // Zero alpha is tested to avoid a division by zero. Unlike the integer loop this has
            // no upper limit, so a colour above its alpha gives a value over 1.
            for (int c = 0; c < 3; ++c)
                p[c] = a == 0.0f ? 0.0f : p[c] / a;
        }
        break;
    }
    default: break;
    }
}

void invertAlphaRow(void* buffer, qint64 count, int bytesPerChannel)
{
    switch (bytesPerChannel) {
    case 1: invertAlphaIntT(static_cast<quint8*>(buffer), count); break;
    case 2: invertAlphaIntT(static_cast<quint16*>(buffer), count); break;
    case 4: {
        float* p = static_cast<float*>(buffer);
        for (qint64 i = 0; i < count; ++i)
            p[4 * i + 3] = 1.0f - p[4 * i + 3];
        break;
    }
    default: break;
    }
}

quint8 floatToByteGamma(float v)
{
    // Written so that NaN and negative values fall to 0 (pow of a negative is NaN).
    const float x = float(std::pow(v, kEncodeExponent)) * 255.0f;
    // Comparing before the cast keeps out values a quint8 cannot hold, infinity included. An input
    // of 0.5 gives about 186.1, stored as 186.
    if (x >= 255.0f)
        return 255;
    if (!(x > 0.0f))
        return 0;
    return quint8(std::floor(x + 0.5f));
}

quint8 floatToByteLinear(float v)
{
    const float x = v * 255.0f;
    if (x >= 255.0f)
        return 255;
    // The negated test also catches NaN, for which x > 0 is false.
    if (!(x > 0.0f))
        return 0;
    return quint8(std::floor(x + 0.5f));
}

// The leading :: is needed: inside the class the plain name finds this member, which hides the
// free function.
void TwImage::expandRgbToRgba(void* buffer, qint64 count) const
{
    ::expandRgbToRgba(buffer, count, m_bytesPerChannel);
}

void TwImage::packRgbaToRgb(void* buffer, qint64 count) const
{
    ::packRgbaToRgb(buffer, count, m_bytesPerChannel);
}

void TwImage::premultiplyRow(void* buffer, qint64 count) const
{
    ::premultiplyRow(buffer, count, m_bytesPerChannel);
}

void TwImage::unpremultiplyRow(void* buffer, qint64 count) const
{
    ::unpremultiplyRow(buffer, count, m_bytesPerChannel);
}

void TwImage::invertAlphaRow(void* buffer, qint64 count) const
{
    ::invertAlphaRow(buffer, count, m_bytesPerChannel);
}
