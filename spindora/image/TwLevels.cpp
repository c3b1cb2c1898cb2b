/*
 * Turns levels settings into one curve per colour channel, then applies it to runs of four-channel
 * pixels. The constructor does the costly part once: full lookup tables for 1- and 2-byte
 * channels, only the curve's parameters for floats. mapRun just reads that state, so the pixels
 * must have the depth given at construction. The fourth channel is copied unchanged.
 */
#include "spindora/image/TwLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const float kEncodeExponent = 1.0f / 2.2f;
const float kDecodeExponent = 2.2f;

}  // namespace

TwLevelsCurve::TwLevelsCurve(const TwLevelsSettings& settings, int bytesPerChannel)
    : m_depth(bytesPerChannel)
{
    const int black = std::clamp(settings.black, 0, 254);
    // White stays at least 1 and black at most 254, so no divisor in the scales below reaches
    // zero.
    const int white = std::max(settings.white, black + 1);
    float gamma = settings.gamma;
    // std::clamp would let a NaN through, as its comparisons are all false.
    if (std::isnan(gamma))
        gamma = 1.0f;
    gamma = std::clamp(gamma, 0.01f, 100.0f);
    m_exponent = 1.0f / gamma;

    const float neutral[3] = {settings.red, settings.green, settings.blue};
    const float neutralSum = neutral[0] + neutral[1] + neutral[2];
    if (neutralSum > 0.0f) {
        const float k = 3.0f / neutralSum;
        // Neutral 100, 100, 50 gives k = 0.012 and multipliers 0.83, 0.83, 1.67, which bring that
        // colour to equal channels.
        for (int c = 0; c < 3; ++c)
            m_multiplier[c] = neutral[c] != 0.0f ? std::max(0.0f, 1.0f / (neutral[c] * k)) : 0.0f;
    }

    if (m_depth == 1 || m_depth == 2) {
        // Tables on the stored values; the black point is on the 0..255 scale in both depths.
        m_entries = m_depth == 1 ? 256 : 65536;
        const float range = float(m_entries);
        const float blackF = float(black) / 256.0f;
        // White applies after the black stretch: black 64 and white 128 give 2.67, so level 160
        // reaches (0.625 - 0.25) * 2.67 = 1.
        const float scale = 256.0f / float(256 - black) * 256.0f / float(white);
        m_tables.resize(size_t(3) * size_t(m_entries));
        for (int c = 0; c < 3; ++c) {
            quint16* table = m_tables.data() + size_t(c) * size_t(m_entries);
            for (int i = 0; i < m_entries; ++i) {
                const float base = (float(i) / range - blackF) * scale;
                // Keeps negative bases, whose fractional powers are NaN, out of std::pow.
                if (!(base > 0.0f)) {
                    table[i] = 0;
                    continue;
                }
                const float t =
                    std::floor(range * m_multiplier[c] * std::pow(base, m_exponent) + 0.5f);
                // Clamped before the cast, since a base of 1 already gives 256 in the 8-bit table.
                table[i] = quint16(std::clamp(t, 0.0f, range - 1.0f));
            }
        }
    } else {
        // Float pictures hold linear light: the curve works on their display encoding, on the
        // 0..1 scale of which black and white are 255ths (levels 0, 1, 255 change nothing).
        m_blackE = float(black) / 255.0f;
        m_scaleE = 255.0f / float(255 - black) * 255.0f / float(white);
    }
}

void TwLevelsCurve::mapRun(const uchar* in, uchar* out, int count) const
{
    if (m_depth == 1) {
        const quint16* tr = m_tables.data();
        const quint16* tg = tr + m_entries;
        const quint16* tb = tg + m_entries;
        for (int i = 0; i < count; ++i, in += 4, out += 4) {
            const uchar a = in[3];
            out[0] = uchar(tr[in[0]]);
            out[1] = uchar(tg[in[1]]);
            out[2] = uchar(tb[in[2]]);
            out[3] = a;
        }
    } else if (m_depth == 2) {
        const quint16* tr = m_tables.data();
        const quint16* tg = tr + m_entries;
        const quint16* tb = tg + m_entries;
        const quint16* s = reinterpret_cast<const quint16*>(in);
        quint16* d = reinterpret_cast<quint16*>(out);
        for (int i = 0; i < count; ++i, s += 4, d += 4) {
            const quint16 a = s[3];
            d[0] = tr[s[0]];
            d[1] = tg[s[1]];
            d[2] = tb[s[2]];
            d[3] = a;
        }
    } else if (m_depth == 4) {
        const float* s = reinterpret_cast<const float*>(in);
        float* d = reinterpret_cast<float*>(out);
        for (int i = 0; i < count; ++i, s += 4, d += 4) {
            float v[4];
            std::memcpy(v, s, sizeof v);
            for (int c = 0; c < 3; ++c) {
                const float encoded = v[c] > 0.0f ? std::pow(v[c], kEncodeExponent) : 0.0f;
                const float base = (encoded - m_blackE) * m_scaleE;
                // The multiplier acts on the encoded value, before decoding. Nothing caps the
                // result, so values above 1 survive.
                v[c] = base > 0.0f
                           ? std::pow(m_multiplier[c] * std::pow(base, m_exponent), kDecodeExponent)
                           : 0.0f;
            }
            std::memcpy(d, v, sizeof v);
        }
    }
}
