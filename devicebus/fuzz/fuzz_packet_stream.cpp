// Feeds arbitrary received bytes, in arbitrary pieces, to the frame parser.
#include "devicebus/TrelixPacket.h"
#include "platform/stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DynStream* sink = dyn_fopen("/dev/null", "w");
    if (size == 0)
        return 0;
    // The first byte chooses how the rest arrives: in pieces of 1 to 16 bytes.
    const size_t piece = (data[0] & 0x0F) + 1;
    ++data;
    --size;

    DynamicQueue queue;
    size_t frames = 0;
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        queue.Push(data + at, n);
        TrelixPacket packet;
        while (packet.StreamIn(&queue)) {
            ++frames;
            if (packet.HasPayload()) {
                for (size_t i = 0; i < packet.m_Payload.m_nLength; ++i) {
                    const uint8_t b = packet.m_Payload.m_pData[i];
                    if ((b & 0x80) != 0 || b == kPacketTerminator)
                        std::abort();  // a header or terminator inside a payload
                }
            }
            if ((packet.m_nKind & 0x1F) != 0 || packet.m_nBusID > 31)
                std::abort();
            packet.LogToStream(sink);
            TrelixPacket copy(packet);
            if (packet.HasPayload() && !(copy == packet))
                std::abort();
        }
    }
    // Every complete frame has been taken: no CR may be left behind.
    const size_t left = queue.GetLength();
    for (size_t i = 0; i < left; ++i) {
        uint8_t b = 0;
        queue.GetAt(&b, i, 1);
        if (b == kPacketTerminator)
            std::abort();
    }
    (void)frames;
    return 0;
}
