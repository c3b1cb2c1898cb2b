/*
 * Turns PTP containers into little-endian bytes and back, and gives each PtpStatus its log text.
 * On the way out the encoders build a container and SplitIntoPackets cuts it up as the endpoint
 * would carry it. On the way in a caller alternates NextReadSize and Feed while the state is
 * NeedMore, then calls Take once it is Complete. The reader gathers the transfers in m_bytes,
 * learns the announced length from the first 12 and measures m_received against it. One reader
 * serves one container, since neither Complete nor Failed is ever left.
 */
#include "platform/ptpusb/ptpcontainer.h"

#include <algorithm>

namespace platform {

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
}

uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift: as an int, p[3] << 24 would run into the sign bit from
// 0x80 up.
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// packet must not be zero. With 512, a size of 500 gives 512, 513 gives 1024 and 0 stays 0.
size_t RoundUp(uint64_t size, size_t packet)
{
    return size_t((size + packet - 1) / packet * packet);
}

}  // namespace

// A status without a case of its own ends at "unknown".
const char* PtpStatusText(PtpStatus status)
{
    switch (status) {
    case PtpStatus::Ok: return "ok";
    case PtpStatus::Timeout: return "timeout";
    case PtpStatus::Stall: return "endpoint stalled";
    case PtpStatus::NoDevice: return "no device";
    case PtpStatus::Busy: return "device busy (claimed by another program)";
    case PtpStatus::Access: return "access denied";
    case PtpStatus::Io: return "transfer error";
    case PtpStatus::Overflow: return "the device sent more than asked for";
    case PtpStatus::NotOpen: return "device not open";
    case PtpStatus::ShortHeader: return "container shorter than its header";
    case PtpStatus::BadLength: return "container length below the header size";
    case PtpStatus::TooLong: return "container longer than the data limit";
    case PtpStatus::ShortData: return "fewer bytes than the container announced";
    case PtpStatus::LongData: return "more bytes than the container announced";
    case PtpStatus::WrongType: return "unexpected container type";
    case PtpStatus::WrongTransaction: return "container of another transaction";
    case PtpStatus::NoResponse: return "no response from the device";
    }
    return "unknown";
}

std::vector<uint8_t> EncodePtpContainer(PtpContainerType type, uint16_t code, uint32_t transactionId,
                                        const std::vector<uint32_t>& parameters)
{
    // Cut before the length is computed, so the length field agrees with what follows: six
    // parameters give a count of 5 and a length of 32.
    const size_t count = std::min(parameters.size(), ptpMaxParameters);
    std::vector<uint8_t> b;
    b.reserve(ptpHeaderSize + 4 * count);
    Put32(b, uint32_t(ptpHeaderSize + 4 * count));
    Put16(b, uint16_t(type));
    Put16(b, code);
    Put32(b, transactionId);
    for (size_t i = 0; i < count; ++i)
        Put32(b, parameters[i]);
    return b;
}

std::vector<uint8_t> EncodePtpDataHeader(uint16_t code, uint32_t transactionId, uint64_t payloadSize)
{
    std::vector<uint8_t> b;
    b.reserve(ptpHeaderSize);
    // Summed in 64 bits: a payload of 0xFFFFFFF4 bytes makes 0x100000000, which would wrap to 0 in
    // 32.
    const uint64_t length = payloadSize + ptpHeaderSize;
    // A length beyond 32 bits is sent as 0xFFFFFFFF, as the class asks; nothing here sends one.
    Put32(b, length > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(length));
    Put16(b, uint16_t(PtpContainerType::Data));
    Put16(b, code);
    Put32(b, transactionId);
    return b;
}

std::vector<uint8_t> EncodePtpData(uint16_t code, uint32_t transactionId, const uint8_t* payload, size_t size)
{
    std::vector<uint8_t> b = EncodePtpDataHeader(code, transactionId, size);
    // With a size of 0 the payload pointer is not touched and the container is the bare header.
    if (size > 0)
        b.insert(b.end(), payload, payload + size);
    return b;
}

std::vector<std::vector<uint8_t>> SplitIntoPackets(const std::vector<uint8_t>& container, size_t packetSize)
{
    std::vector<std::vector<uint8_t>> packets;
    // A step of zero would never advance the loop below.
    if (packetSize == 0)
        return packets;
    for (size_t at = 0; at < container.size(); at += packetSize) {
        const size_t n = std::min(packetSize, container.size() - at);
        packets.emplace_back(container.begin() + long(at), container.begin() + long(at + n));
    }
    if (NeedsZeroLengthPacket(container.size(), packetSize))
        packets.emplace_back();
    return packets;
}

// Zero would break the divisions by the packet size, so 512 replaces it; a limit below 12 is
// raised so that a bare header still passes.
PtpContainerReader::PtpContainerReader(size_t packetSize, uint64_t maxLength)
    : m_packetSize(packetSize == 0 ? 512 : packetSize)
    , m_maxLength(std::max<uint64_t>(maxLength, ptpHeaderSize))
{
}

size_t PtpContainerReader::NextReadSize(size_t maxTransfer) const
{
    // Cut down to whole packets (1000 becomes 512 for packets of 512), but never below one packet,
    // even when maxTransfer is smaller.
    const size_t limit = std::max(m_packetSize, maxTransfer / m_packetSize * m_packetSize);
    if (!m_haveHeader)
        return RoundUp(ptpHeaderSize - std::min<uint64_t>(m_received, ptpHeaderSize), m_packetSize);
    // With 5012 announced, 512 received and a limit of 4096, the 4500 left round up to 4608 and
    // are cut to 4096; the next call asks for 512 to fetch the last 404.
    const uint64_t rest = m_length > m_received ? m_length - m_received : 0;
    return std::min(limit, std::max(m_packetSize, RoundUp(rest, m_packetSize)));
}

// Drops the bytes but leaves the header fields and m_received, so a caller can still report what
// was announced.
PtpContainerReader::State PtpContainerReader::Fail(PtpStatus status)
{
    m_state = State::Failed;
    m_error = status;
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    return m_state;
}

PtpContainerReader::State PtpContainerReader::Feed(const uint8_t* data, size_t size, size_t requested)
{
    if (m_state != State::NeedMore)
        return m_state;
    if (size > requested)
        return Fail(PtpStatus::Overflow);
    // The second test matters when whole packets were not asked for: 100 of 100 bytes in packets
    // of 64 end with a packet of 36.
    const bool endsShort = size < requested || size % m_packetSize != 0;
    if (size == 0) {
        // A zero-length packet before anything else is the tail of an earlier container.
        if (m_received == 0)
            return m_state;
        return Fail(m_haveHeader ? PtpStatus::ShortData : PtpStatus::ShortHeader);
    }
    // Tested before the insert, so the surplus is never stored.
    if (m_haveHeader && m_received + size > m_length)
        return Fail(PtpStatus::LongData);
    m_bytes.insert(m_bytes.end(), data, data + size);
    m_received += size;
    // With packets smaller than 12 bytes the header arrives in pieces.
    if (!m_haveHeader && m_received >= ptpHeaderSize) {
        m_length = Get32(m_bytes.data());
        m_type = Get16(m_bytes.data() + 4);
        m_code = Get16(m_bytes.data() + 6);
        m_transactionId = Get32(m_bytes.data() + 8);
        m_haveHeader = true;
        // Tested before the received count, or 12 bytes announcing 8 would be reported as
        // LongData.
        if (m_length < ptpHeaderSize)
            return Fail(PtpStatus::BadLength);
        if (m_length > m_maxLength)
            return Fail(PtpStatus::TooLong);
        if (m_received > m_length)
            return Fail(PtpStatus::LongData);
        // Room for what is announced, but never more than a bounded first step: a length field
        // alone must not allocate.
        m_bytes.reserve(std::min<size_t>(m_length, 1u << 20));
    }
    // Must precede the endsShort test: a short last packet is no error once the count is right.
    if (m_haveHeader && m_received == m_length) {
        m_state = State::Complete;
        // If 64 bytes came where 128 were asked for, the zero-length packet has already ended that
        // transfer; only a filled one leaves it to be read.
        m_expectZlp = !endsShort && NeedsZeroLengthPacket(m_length, m_packetSize);
        return m_state;
    }
    if (endsShort)
        return Fail(m_haveHeader ? PtpStatus::ShortData : PtpStatus::ShortHeader);
    return m_state;
}

PtpContainer PtpContainerReader::Take()
{
    PtpContainer c;
    if (m_state != State::Complete)
        return c;
    c.type = m_type;
    c.code = m_code;
    c.transactionId = m_transactionId;
    if (m_type == uint16_t(PtpContainerType::Data)) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + ptpHeaderSize);
        c.payload.swap(m_bytes);
    } else {
        // Complete guarantees at least 12 bytes, so the subtraction cannot wrap. A container of 18
        // bytes yields one word and its last two bytes are ignored.
        const size_t words = std::min((m_bytes.size() - ptpHeaderSize) / 4, ptpMaxParameters);
        for (size_t i = 0; i < words; ++i)
            c.parameters.push_back(Get32(m_bytes.data() + ptpHeaderSize + 4 * i));
    }
    m_bytes.clear();
    return c;
}

}  // namespace platform
