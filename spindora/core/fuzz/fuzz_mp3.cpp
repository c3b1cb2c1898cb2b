// Feeds arbitrary bytes to the MPEG audio frame parser. The frames it collects must be whole
// frames taken from the input, and parsing them again must give exactly the same frames.
#include "spindora/core/Mp3FrameParser.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

// The longest Layer III frame: MPEG-1, 320 kbit/s, 32000 Hz, padded.
constexpr int longestFrame = 1441;
// The shortest: MPEG-2, 8 kbit/s, 24000 Hz.
constexpr int shortestFrame = 24;

bool knownRate(int rate)
{
    for (int known : {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000})
        if (rate == known)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    Mp3FrameParser parser;
    parser.setData(bytes);
    const int count = parser.frameCount;
    if (count < 0 || parser.frames.size() > bytes.size() || (count == 0) != parser.frames.isEmpty()
        || parser.frames.size() > qint64(count) * longestFrame || parser.frames.size() < qint64(count) * shortestFrame)
        std::abort();
    if (count == 0)
        return 0;
    if (!knownRate(parser.sampleRate) || parser.layer != 1 || parser.channelMode < 0 || parser.channelMode > 3
        || parser.frameLength <= 0)
        std::abort();

    Mp3FrameParser again;
    again.setData(parser.frames);
    if (again.frameCount != count || again.frames != parser.frames)
        std::abort();
    return 0;
}
