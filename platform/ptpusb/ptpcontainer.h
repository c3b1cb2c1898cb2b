// The containers of PTP over USB (the Still Image class): every command, data phase, response and
// event travels as one little-endian container of a 12-byte header (length, type, code,
// transaction id) and its payload. Encoding and reading only; no I/O.
//
// A container goes over a bulk endpoint as packets of the endpoint's packet size; a packet shorter
// than that ends it, so a container whose length is an exact multiple is followed by a zero-length
// packet. The reader takes what each bulk-in transfer brought and never holds more than the bytes
// that arrived: a length field alone allocates nothing.
#pragma once

#include "platform/ptpusb/ptpstatus.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

enum class PtpContainerType : uint16_t {
    Command = 1,
    Data = 2,
    Response = 3,
    Event = 4,
};

constexpr size_t ptpHeaderSize = 12;
// Commands, responses and events carry at most five 32-bit parameters.
constexpr size_t ptpMaxParameters = 5;

struct PtpContainer {
    uint16_t type = 0;
    uint16_t code = 0;
    uint32_t transactionId = 0;
    std::vector<uint32_t> parameters;   // commands, responses and events
    std::vector<uint8_t> payload;       // data phases

    bool operator==(const PtpContainer& other) const
    {
        return type == other.type && code == other.code && transactionId == other.transactionId
            && parameters == other.parameters && payload == other.payload;
    }
};

// A command, response or event container; parameters beyond five are dropped.
std::vector<uint8_t> EncodePtpContainer(PtpContainerType type, uint16_t code, uint32_t transactionId,
                                        const std::vector<uint32_t>& parameters);
// The header of a data phase carrying payloadSize bytes (the payload follows it on the wire).
std::vector<uint8_t> EncodePtpDataHeader(uint16_t code, uint32_t transactionId, uint64_t payloadSize);
// A whole data container: header and payload.
std::vector<uint8_t> EncodePtpData(uint16_t code, uint32_t transactionId, const uint8_t* payload, size_t size);

// The packets a container goes out as: full packets, the rest, and a zero-length packet when the
// length is an exact multiple of the packet size.
std::vector<std::vector<uint8_t>> SplitIntoPackets(const std::vector<uint8_t>& container, size_t packetSize);
// True when a container of this length needs the zero-length packet after it.
inline bool NeedsZeroLengthPacket(uint64_t length, size_t packetSize)
{
    return packetSize > 0 && length > 0 && length % packetSize == 0;
}

// Reads one container from the transfers of a bulk endpoint.
class PtpContainerReader {
public:
    enum class State { NeedMore, Complete, Failed };

    // packetSize: the endpoint's packet size; maxLength: the longest container accepted, header
    // included (a longer one fails before anything is read into memory).
    PtpContainerReader(size_t packetSize, uint64_t maxLength);

    // How many bytes the next bulk-in transfer should ask for: one packet before the header, then
    // the rest of the container rounded up to whole packets, at most maxTransfer.
    size_t NextReadSize(size_t maxTransfer) const;

    // What one transfer brought: size bytes where `requested` were asked for. A transfer that ends
    // short of what was asked for (a short or zero-length packet) ends the container.
    State Feed(const uint8_t* data, size_t size, size_t requested);

    State GetState() const { return m_state; }
    PtpStatus Error() const { return m_error; }
    // The header fields, valid once the first 12 bytes are in.
    bool HasHeader() const { return m_haveHeader; }
    uint32_t Length() const { return m_length; }
    uint16_t Type() const { return m_type; }
    uint16_t Code() const { return m_code; }
    uint32_t TransactionId() const { return m_transactionId; }
    uint64_t Received() const { return m_received; }
    // Complete, and the last transfer was full: the device sends a zero-length packet next.
    bool ExpectsZeroLengthPacket() const { return m_expectZlp; }
    // The container read; parameters are decoded for every type but data (whole 32-bit words only,
    // at most five).
    PtpContainer Take();

private:
    State Fail(PtpStatus status);

    size_t m_packetSize;
    uint64_t m_maxLength;
    State m_state = State::NeedMore;
    PtpStatus m_error = PtpStatus::Ok;
    bool m_haveHeader = false;
    bool m_expectZlp = false;
    uint32_t m_length = 0;
    uint16_t m_type = 0;
    uint16_t m_code = 0;
    uint32_t m_transactionId = 0;
    uint64_t m_received = 0;
    std::vector<uint8_t> m_bytes;
};

}  // namespace platform
