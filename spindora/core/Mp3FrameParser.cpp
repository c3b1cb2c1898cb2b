#include "spindora/core/Mp3FrameParser.h"

#include <algorithm>
#include <iterator>

namespace {

// Layer III bitrates in kbit/s by bitrate index 0 to 14; index 0 is the free format.
constexpr int mpeg1Bitrates[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int mpeg2Bitrates[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// Sample rates by version (0 MPEG 2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1) and index 0 to 2.
constexpr int sampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

constexpr int versionReserved = 1;
constexpr int versionMpeg1 = 3;
constexpr int layerIII = 1;
constexpr int id3v2HeaderSize = 10;

int byteAt(const QByteArray& data, qint64 index)
{
    return index < data.size() ? int(uchar(data.at(int(index)))) : 0;
}

// The length of an ID3v2 tag at index (header, body and footer), 0 when none starts there. Its
// size is four 7-bit bytes; a tag that claims more than the stream holds ends the stream.
qint64 id3v2TagLength(const QByteArray& data, qint64 index)
{
    if (index + id3v2HeaderSize > data.size() || data.at(int(index)) != 'I' || data.at(int(index + 1)) != 'D'
        || data.at(int(index + 2)) != '3')
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        const int b = byteAt(data, index + i);
        if (b & 0x80)
            return 0;
        size = (size << 7) | b;
    }
    const bool footer = byteAt(data, index + 5) & 0x10;
    return id3v2HeaderSize + size + (footer ? id3v2HeaderSize : 0);
}

} // namespace

bool Mp3FrameParser::parseHeader()
{
    const qint64 length = data.size();
    // A header starts with the 11-bit frame sync; a lone 0xFF in a tag or in garbage is passed.
    while (qint64(position) + 3 < length
           && !(byteAt(data, position) == 0xFF && (byteAt(data, qint64(position) + 1) & 0xE0) == 0xE0))
        ++position;
    if (qint64(position) + 3 >= length)
        return false;

    const int b1 = byteAt(data, qint64(position) + 1);
    const int b2 = byteAt(data, qint64(position) + 2);
    const int b3 = byteAt(data, qint64(position) + 3);
    version = (b1 >> 3) & 3;
    layer = (b1 >> 1) & 3;
    protection = b1 & 1;
    const int bitrateIndex = (b2 >> 4) & 15;
    const int sampleRateIndex = (b2 >> 2) & 3;
    padding = (b2 >> 1) & 1;
    privateBit = b2 & 1;
    channelMode = (b3 >> 6) & 3;
    modeExtension = (b3 >> 4) & 3;
    flagBits = (b3 >> 2) & 3;
    emphasis = b3 & 3;

    bitrate = 0;
    if (layer == layerIII && version != versionReserved && bitrateIndex < 15)
        bitrate = 1000 * (version == versionMpeg1 ? mpeg1Bitrates : mpeg2Bitrates)[bitrateIndex];
    sampleRate = sampleRateIndex < 3 ? sampleRates[version][sampleRateIndex] : 0;
    if (bitrate == 0 || sampleRate == 0)
        frameLength = -1;
    else
        frameLength = padding + (version == versionMpeg1 ? 144 : 72) * bitrate / sampleRate;
    return true;
}

void Mp3FrameParser::setData(const QByteArray& stream)
{
    data = stream;
    frames.clear();
    frames.reserve(stream.size());
    position = 0;
    frameCount = 0;
    if (data.size() <= 4)
        return;

    // The header fields of the last frame collected; frames keeps growing, so no copy of *this.
    int last[12] = {};
    const auto keep = [this, &last] {
        const int fields[12] = {version, layer, protection, bitrate, sampleRate, padding, privateBit,
                                channelMode, modeExtension, flagBits, emphasis, frameLength};
        std::copy(std::begin(fields), std::end(fields), last);
    };
    const qint64 length = data.size();
    while (qint64(position) + 4 < length) {
        // An ID3v2 tag may hold pictures full of bytes that look like frame headers.
        const qint64 tag = id3v2TagLength(data, position);
        if (tag > 0) {
            if (position + tag >= length)
                break;
            position += int(tag);
            continue;
        }
        if (!parseHeader())
            break;
        if (frameLength <= 0) {
            // Not a frame we can measure; a real header may start right behind this false sync.
            ++position;
            continue;
        }
        if (qint64(position) + frameLength <= length) {
            frames.append(data.constData() + position, frameLength);
            ++frameCount;
            keep();
        }
        position += frameLength;
    }
    if (frameCount > 0) {
        int* fields[12] = {&version, &layer, &protection, &bitrate, &sampleRate, &padding, &privateBit,
                           &channelMode, &modeExtension, &flagBits, &emphasis, &frameLength};
        for (int i = 0; i < 12; ++i)
            *fields[i] = last[i];
    }
}
