// Walks an MP3 byte stream frame by frame and collects the complete MPEG audio Layer III frames,
// for the Flash output, which embeds the bare frames of a skin's sounds. Bit fields and the
// bitrate and sample-rate tables are those of ISO/IEC 11172-3 and 13818-3 and of MPEG 2.5.
//
// Everything that is not a frame is skipped: an ID3v2 tag by its declared size, other tags and
// garbage byte by byte up to the next frame sync (0xFF followed by three set bits), a header that
// gives no frame length (another layer, free format, a reserved value) by searching on from the
// byte after its sync, and a frame cut short by the end of the stream.
#pragma once

#include <QByteArray>

class Mp3FrameParser {
public:
    // Parses the stream; afterwards frames, frameCount and the header members hold the result.
    // When frames were found, the header members are those of the last frame collected, so that
    // a stray header in trailing garbage cannot change the sample rate or channel mode.
    void setData(const QByteArray& stream);
    // Finds the next header from position and decodes it into the members; false when none is
    // left, the members keeping their values.
    bool parseHeader();

    QByteArray data;         // the whole input stream
    QByteArray frames;       // the complete frames found, concatenated
    int position = 0;        // offset of the current header in data
    int version = 0;         // 0 MPEG 2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    int layer = 0;           // 1 Layer III, 2 Layer II, 3 Layer I, 0 reserved
    int protection = 0;      // 0: a CRC follows the header
    int bitrate = 0;         // bits per second; 0 when unknown
    int sampleRate = 0;      // samples per second; 0 when unknown
    int padding = 0;
    int privateBit = 0;
    int channelMode = 0;     // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int modeExtension = 0;
    int flagBits = 0;        // the rights and original flags as one 2-bit value
    int emphasis = 0;
    int frameLength = -1;    // bytes of the current frame; -1 when it cannot be computed
    int frameCount = 0;      // frames collected
};
