/*
 * Converts bus packets to and from their wire bytes, compares and copies them, and writes their
 * trace lines. StreamOut builds a whole frame for a queue of outgoing bytes, and StreamIn cuts the
 * next complete frame out of a queue of received ones. StreamIn does not wait: without a complete
 * frame it returns false, and the caller tries again once more bytes have come in. The time field
 * has two uses on one clock: StreamIn stores when it took the frame, SetTimestamp stores a time in
 * the future.
 */
#include "devicebus/TrelixPacket.h"

#include "platform/stream.h"
#include "platform/sync.h"

#include <cinttypes>
#include <cstring>
#include <string>

namespace {

const char* KindText(uint8_t kind)
{
    switch (kind) {
    case PACKET_KIND_ANSWER: return "ANS";
    case PACKET_KIND_COMMAND: return "CMD";
    case PACKET_KIND_BROADCAST: return "BRC";
    default: return "UDF";
    }
}

// Bit 7 alone decides, so 0x80 also passes as a header although no named kind has that value;
// KindText then shows UDF.
bool IsHeader(uint8_t byte) { return (byte & 0x80) != 0; }

}  // namespace

TrelixPacket::TrelixPacket() = default;

// The members start at their defaults and the assignment fills them, so a new field needs copying
// in operator= only.
TrelixPacket::TrelixPacket(const TrelixPacket& other) : CMemoryItem(other)
{
    *this = other;
}

TrelixPacket& TrelixPacket::operator=(const TrelixPacket& other)
{
    // Without this test Set would get this packet's own payload block as its source.
    if (this == &other)
        return *this;
    CMemoryItem::operator=(other);
    m_wFormat = other.m_wFormat;
    m_nKind = other.m_nKind;
    m_nBusID = other.m_nBusID;
    if (other.HasPayload())
        m_Payload.Set(other.m_Payload.m_pData, other.m_Payload.m_nLength, 0);
    else
        m_Payload.Delete();
    m_bEcho = other.m_bEcho;
    m_bBusyMaking = other.m_bBusyMaking;
    m_bImmediate = other.m_bImmediate;
    m_bStopAndWait = other.m_bStopAndWait;
    m_bWaitData = other.m_bWaitData;
    // Due time and transmission count are copied too, so a copy goes on counting where the
    // original stood.
    m_nTime = other.m_nTime;
    m_nSendCount = other.m_nSendCount;
    return *this;
}

TrelixPacket::~TrelixPacket()
{
    m_Payload.Delete();
}

bool TrelixPacket::operator==(const TrelixPacket& other) const
{
    if (!IsValid() || !HasPayload() || !other.HasPayload())
        return false;
    return m_Payload.m_nLength == other.m_Payload.m_nLength
        && std::memcmp(m_Payload.m_pData, other.m_Payload.m_pData, m_Payload.m_nLength) == 0;
}

bool TrelixPacket::StreamOut(DynamicQueue* queue)
{
    if (!IsValid() || !queue || !HasPayload())
        return false;
    m_wFormat = kPacketFormat;
    std::string frame;
    frame.reserve(m_Payload.m_nLength + 2);
    // The mask keeps a large bus id out of the kind bits: a command (0xC0) for id 33 goes out with
    // header 0xC1, as if for id 1.
    frame.push_back(static_cast<char>(m_nKind | (m_nBusID & 0x1F)));
    frame.append(reinterpret_cast<const char*>(m_Payload.m_pData), m_Payload.m_nLength);
    frame.push_back(static_cast<char>(kPacketTerminator));
    return queue->Push(frame.data(), frame.size());
}

bool TrelixPacket::StreamIn(DynamicQueue* queue)
{
    if (!IsValid() || !queue)
        return false;
    m_wFormat = kPacketFormat;
    for (;;) {
        // Another thread may be appending meanwhile; it never removes, so what we scan stays put.
        const size_t length = queue->GetLength();
        if (length == 0)
            return false;
        std::string bytes(length, '\0');
        if (!queue->GetAt(&bytes[0], 0, length))
            return false;
        const size_t cr = bytes.find(static_cast<char>(kPacketTerminator));
        if (cr == std::string::npos)
            return false;
        // Searching back from the CR makes the last header win, so the remains of a cut-off frame
        // are skipped. For C2 70 A2 70 31 0D, cr is 5, the loop stops with header at 3, the
        // decrement below gives 2, and the payload is 5 - 2 - 1 = 2 bytes.
        size_t header = cr;
        while (header > 0 && !IsHeader(static_cast<uint8_t>(bytes[header - 1])))
            --header;
        if (header == 0) {
            // A CR with no header before it: a broken frame. Drop it and look at the rest.
            queue->Pop(nullptr, cr + 1);
            continue;
        }
        --header;
        const size_t payloadLength = cr - header - 1;
        queue->Pop(nullptr, header + 1);
        m_Payload.Delete();
        if (payloadLength > 0)
            m_Payload.Set(bytes.data() + header + 1, payloadLength, 0);
        queue->Pop(nullptr, payloadLength + 1);
        // Read from the local copy, as the frame has already left the queue.
        const uint8_t headerByte = static_cast<uint8_t>(bytes[header]);
        // The flags and the send count are not touched, so a reused packet keeps its old ones.
        m_nKind = headerByte & 0xE0;
        m_nBusID = headerByte & 0x1F;
        m_nTime = static_cast<int64_t>(GetCurrentTimestamp());
        return true;
    }
}

bool TrelixPacket::LogToStream(DynStream* stream)
{
    if (!IsValid() || !stream)
        return false;
    // A cleared flag prints as a space, which keeps the field five characters wide.
    const char flags[6] = {
        m_bEcho ? 'E' : ' ',
        m_bBusyMaking ? 'D' : ' ',
        m_bImmediate ? 'I' : ' ',
        m_bStopAndWait ? 'S' : ' ',
        m_bWaitData ? 'W' : ' ',
        '\0',
    };
    // One column per module, so that each module's payloads line up in the trace.
    const std::string columns(static_cast<size_t>(m_nBusID) + 1, '\t');
    // Received payloads carry a NUL once parsed; print the text before it.
    const size_t payloadLength =
        HasPayload() ? strnlen(reinterpret_cast<const char*>(m_Payload.m_pData), m_Payload.m_nLength) : 0;
    const char* payload = HasPayload() ? reinterpret_cast<const char*>(m_Payload.m_pData) : "";
    return dyn_fprintf(stream, "%" PRId64 "\t%s\t[%s]\t%d%s%.*s\t\t\t(Frame Clock %" PRId64 ")\r\n",
                       static_cast<int64_t>(GetCurrentTimestamp()), KindText(m_nKind), flags,
                       static_cast<int>(m_nBusID), columns.c_str(), static_cast<int>(payloadLength),
                       payload, m_nTime) >= 0;
}

void TrelixPacket::SetTimestamp()
{
    if (!IsValid())
        return;
    // Bus id 5, for example, is due 1050 ms from now.
    m_nTime = static_cast<int64_t>(GetCurrentTimestamp()) + 1000 + 10 * static_cast<int64_t>(m_nBusID);
}

uint64_t TrelixPacket::GetCurrentTimestamp()
{
    return platform::TickCount();
}

CMemoryItem* createPacketItem()
{
    return new TrelixPacket;
}
