// The levels and white balance curve of TwImage::applyLevels, built once and applied to runs of
// pixels, so that the region copy of the processing chain can level while it copies.
//
// 8-bit and 16-bit images map their stored, gamma-encoded values through one table per colour
// channel; float images (linear light) apply the same curve to their display encoding. Alpha
// passes unchanged. Inputs that would divide by zero are moved to the nearest that does not: the
// black point into 0..254, the white point above the black point, gamma into 0.01..100.
#pragma once

#include <QtGlobal>

#include <vector>

struct TwLevelsSettings {
    int black = 0;  // on the 0..255 scale at every depth
    float gamma = 1.0f;
    int white = 255;
    // The neutral colour, which becomes grey: each channel is multiplied by the mean of the three
    // divided by its own component (a zero component makes the channel 0). (0, 0, 0) or (1, 1, 1)
    // changes nothing.
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
};

class TwLevelsCurve {
public:
    TwLevelsCurve(const TwLevelsSettings& settings, int bytesPerChannel);

    int bytesPerChannel() const { return m_depth; }
    // count pixels at in to out (the same address is allowed), at the curve's depth.
    void mapRun(const uchar* in, uchar* out, int count) const;
    // The table of a colour channel (0 red, 1 green, 2 blue) at 8 or 16 bits: 256 or 65536
    // stored values; null for float images, whose curve is no table.
    const quint16* table(int channel) const
    {
        return m_entries > 0 ? m_tables.data() + size_t(channel) * size_t(m_entries) : nullptr;
    }

private:
    int m_depth;
    float m_multiplier[3] = {1.0f, 1.0f, 1.0f};
    float m_exponent = 1.0f;
    // 8-bit and 16-bit: three tables of 256 or 65536 entries, red, green, blue.
    std::vector<quint16> m_tables;
    int m_entries = 0;
    // Float: the curve on the display encoding.
    float m_blackE = 0.0f;
    float m_scaleE = 1.0f;
};
