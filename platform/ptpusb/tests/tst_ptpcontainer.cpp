// The PTP-USB container codec: round trips of every container kind through the packets a bulk
// endpoint carries, and the reader's answer to containers that do not add up.
#include "platform/ptpusb/ptpcontainer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Feeds the packets one by one as transfers of one packet each; returns the reader's last state.
PtpContainerReader::State FeedPackets(PtpContainerReader& reader, const std::vector<std::vector<uint8_t>>& packets,
                                      size_t packetSize, size_t* used = nullptr)
{
    size_t n = 0;
    for (const auto& packet : packets) {
        // The reader completes on the announced length, so a closing zero-length packet is left
        // unfed: a 64-byte container in packets of 64 makes two packets, of which one is used.
        if (reader.GetState() != PtpContainerReader::State::NeedMore)
            break;
        reader.Feed(packet.data(), packet.size(), packetSize);
        ++n;
    }
    if (used)
        *used = n;
    return reader.GetState();
}

// Runs 3, 10, 17 and so on modulo 256. As 7 is odd, 256 bytes pass before the sequence repeats, so
// lost or shifted bytes show up in a comparison.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

struct ParameterCase {
    PtpContainerType type;
    uint16_t code;
    std::vector<uint32_t> parameters;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type; failures then print the row in words.
void PrintTo(const ParameterCase& c, std::ostream* os)
{
    *os << "type " << int(c.type) << ", code " << c.code << ", " << c.parameters.size() << " parameters";
}

class ParameterContainers : public testing::TestWithParam<ParameterCase> {};

}  // namespace

TEST_P(ParameterContainers, RoundTripAtBothPacketSizes)
{
    const ParameterCase& c = GetParam();
    // The four bytes of the transaction id all differ, so a swapped byte order cannot pass the
    // checks below.
    const std::vector<uint8_t> bytes = EncodePtpContainer(c.type, c.code, 0x01020304, c.parameters);
    // Holds only for rows of at most five parameters, because the encoder drops the rest.
    ASSERT_EQ(bytes.size(), ptpHeaderSize + 4 * c.parameters.size());
    // The header as the class defines it: length, type, code, transaction id, little-endian.
    EXPECT_EQ(bytes[0], uint8_t(bytes.size()));
    EXPECT_EQ(bytes[4], uint8_t(c.type));
    EXPECT_EQ(bytes[6] | (bytes[7] << 8), c.code);
    EXPECT_EQ(bytes[8], 0x04);
    EXPECT_EQ(bytes[11], 0x01);
    // The longest row is 12 + 5 * 4 = 32 bytes, so even at 64 everything fits one short packet and
    // no zero-length packet is due.
    for (size_t packet : {size_t(64), size_t(512)}) {
        const auto packets = SplitIntoPackets(bytes, packet);
        ASSERT_EQ(packets.size(), 1u);
        PtpContainerReader reader(packet, 1024);
        EXPECT_EQ(FeedPackets(reader, packets, packet), PtpContainerReader::State::Complete);
        EXPECT_FALSE(reader.ExpectsZeroLengthPacket());
        const PtpContainer read = reader.Take();
        EXPECT_EQ(read.type, uint16_t(c.type));
        EXPECT_EQ(read.code, c.code);
        EXPECT_EQ(read.transactionId, 0x01020304u);
        EXPECT_EQ(read.parameters, c.parameters);
    }
}

// Commands cover every count from none to five. The values include 0, 0xFFFFFFFF and 0x80000000,
// where a sign slip in the shifts would show.
INSTANTIATE_TEST_SUITE_P(
    Codec, ParameterContainers,
    testing::Values(ParameterCase{PtpContainerType::Command, 0x1001, {}},
                    ParameterCase{PtpContainerType::Command, 0x1002, {1}},
                    ParameterCase{PtpContainerType::Command, 0x100E, {0, 0}},
                    ParameterCase{PtpContainerType::Command, 0x1007, {0xFFFFFFFF, 0, 0xFFFFFFFF}},
                    ParameterCase{PtpContainerType::Command, 0x101B, {7, 0, 4096, 9}},
                    ParameterCase{PtpContainerType::Command, 0x9999, {1, 2, 3, 4, 0x80000000}},
                    ParameterCase{PtpContainerType::Response, 0x2001, {}},
                    ParameterCase{PtpContainerType::Response, 0x2001, {0x00010001, 42}},
                    ParameterCase{PtpContainerType::Response, 0x201E, {1, 2, 3, 4, 5}},
                    ParameterCase{PtpContainerType::Event, 0x4002, {0x12345678}},
                    ParameterCase{PtpContainerType::Event, 0x4006, {0x5007, 0, 0}}));

TEST(PtpContainer, MoreThanFiveParametersKeepFive)
{
    // Six go in and 12 + 5 * 4 = 32 bytes come out.
    const auto bytes = EncodePtpContainer(PtpContainerType::Command, 0x1001, 1, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(bytes.size(), ptpHeaderSize + 20);
}

struct DataCase {
    size_t packet;
    size_t payload;
    // Written out by hand in each row, so NeedsZeroLengthPacket is checked against it and not
    // against itself: true when payload + 12 is a multiple of packet.
    bool zeroLengthPacket;
};

void PrintTo(const DataCase& c, std::ostream* os)
{
    *os << c.payload << " bytes in packets of " << c.packet;
}

class DataPhases : public testing::TestWithParam<DataCase> {};

// Reads the same bytes twice with fresh readers, first in single packets and then in the sizes
// NextReadSize asks for, since the two take different paths through Feed.
TEST_P(DataPhases, SplitAndReadBack)
{
    const DataCase& c = GetParam();
    const std::vector<uint8_t> payload = Pattern(c.payload);
    const std::vector<uint8_t> bytes = EncodePtpData(0x1009, 77, payload.data(), payload.size());
    ASSERT_EQ(bytes.size(), c.payload + ptpHeaderSize);
    EXPECT_EQ(NeedsZeroLengthPacket(bytes.size(), c.packet), c.zeroLengthPacket);
    const auto packets = SplitIntoPackets(bytes, c.packet);
    for (size_t i = 0; i + 1 < packets.size(); ++i)
        EXPECT_EQ(packets[i].size(), c.packet) << "only the last packet may be short";
    EXPECT_EQ(packets.back().empty(), c.zeroLengthPacket);
    // A payload of 1000 makes 1012 bytes, so 16 packets of 64 with 52 bytes in the last; a payload
    // of 116 makes 128 bytes, so two full packets and an empty one.
    EXPECT_EQ(packets.size(), (bytes.size() + c.packet - 1) / c.packet + (c.zeroLengthPacket ? 1 : 0));

    // Packet by packet, as the device side sees them.
    PtpContainerReader reader(c.packet, 1 << 20);
    size_t used = 0;
    EXPECT_EQ(FeedPackets(reader, packets, c.packet, &used), PtpContainerReader::State::Complete);
    EXPECT_EQ(reader.ExpectsZeroLengthPacket(), c.zeroLengthPacket);
    // The one packet left over is the zero-length one, which the reader announces but does not
    // need in order to complete.
    EXPECT_EQ(used + (c.zeroLengthPacket ? 1 : 0), packets.size());
    PtpContainer read = reader.Take();
    EXPECT_EQ(read.type, uint16_t(PtpContainerType::Data));
    EXPECT_EQ(read.transactionId, 77u);
    EXPECT_EQ(read.payload, payload);

    // In the transfers the reader asks for, as the host reads them.
    PtpContainerReader host(c.packet, 1 << 20);
    size_t at = 0;
    // For 5012 bytes in packets of 512 the requests are 512, 4096 and 512, and the last brings
    // only 404. A reader that wanted more after the end would be fed 0 bytes and fail, so the loop
    // ends either way.
    while (host.GetState() == PtpContainerReader::State::NeedMore) {
        const size_t ask = host.NextReadSize(4096);
        // A request that is not whole packets could be overrun by a full packet from the device.
        ASSERT_EQ(ask % c.packet, 0u);
        const size_t n = std::min(ask, bytes.size() - at);
        host.Feed(bytes.data() + at, n, ask);
        at += n;
    }
    EXPECT_EQ(host.GetState(), PtpContainerReader::State::Complete);
    EXPECT_EQ(host.ExpectsZeroLengthPacket(), c.zeroLengthPacket);
    EXPECT_EQ(host.Take().payload, payload);
}

// The rows sit on both sides of the packet boundary: with the header, 52 makes exactly 64 bytes
// and 53 makes 65, while 500 makes 512 and 501 makes 513. The last row fills four packets of 512
// exactly.
INSTANTIATE_TEST_SUITE_P(Codec, DataPhases,
                         testing::Values(DataCase{64, 0, false}, DataCase{64, 1, false}, DataCase{64, 52, true},
                                         DataCase{64, 53, false}, DataCase{64, 116, true}, DataCase{64, 1000, false},
                                         DataCase{512, 0, false}, DataCase{512, 500, true}, DataCase{512, 501, false},
                                         DataCase{512, 1012, true}, DataCase{512, 5000, false},
                                         DataCase{512, 4 * 512 - 12, true}));

TEST(PtpContainer, StrayZeroLengthPacketBeforeAContainerIsSkipped)
{
    const auto bytes = EncodePtpContainer(PtpContainerType::Response, 0x2001, 5, {});
    PtpContainerReader reader(512, 512);
    // Nothing has been received yet, so the empty transfer changes no state; after the first byte
    // it would be an error.
    EXPECT_EQ(reader.Feed(nullptr, 0, 512), PtpContainerReader::State::NeedMore);
    EXPECT_EQ(reader.Feed(bytes.data(), bytes.size(), 512), PtpContainerReader::State::Complete);
    EXPECT_EQ(reader.Take().code, 0x2001);
}

struct BadCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    std::string name;
    std::vector<std::vector<uint8_t>> transfers;   // each read with 64 asked for
    // Kept well above the announced length in the rows about wrong byte counts, so that TooLong
    // does not hide the error they look for.
    uint64_t maxLength;
    PtpStatus expected;
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadContainers : public testing::TestWithParam<BadCase> {};

TEST_P(BadContainers, FailWithACode)
{
    const BadCase& c = GetParam();
    PtpContainerReader reader(64, c.maxLength);
    // Feeding on after a failure is harmless to the result: Feed returns at once and the first
    // error stays.
    for (const auto& t : c.transfers)
        reader.Feed(t.data(), t.size(), 64);
    EXPECT_EQ(reader.GetState(), PtpContainerReader::State::Failed);
    EXPECT_EQ(reader.Error(), c.expected);
    // Take gives a default container unless the reader is Complete.
    EXPECT_TRUE(reader.Take().payload.empty());
}

namespace {

// Takes a copy, so the shared samples below stay unchanged. The vector must hold at least four
// bytes.
std::vector<uint8_t> WithLength(std::vector<uint8_t> bytes, uint32_t length)
{
    bytes[0] = uint8_t(length);
    bytes[1] = uint8_t(length >> 8);
    bytes[2] = uint8_t(length >> 16);
    bytes[3] = uint8_t(length >> 24);
    return bytes;
}

const std::vector<uint8_t> response = EncodePtpContainer(PtpContainerType::Response, 0x2001, 1, {});
// Exactly one full transfer of 64, so it does not end the container by itself and a second
// transfer can follow.
const std::vector<uint8_t> full = Pattern(64);

}  // namespace

// In the two-transfer rows, 64 + 10 bytes fall short of 200, and 64 + 20 pass 70. A length of 40
// is already exceeded by the first 64 bytes, which takes the check made right after the header is
// decoded. The 65 zeros must give Overflow before their length field of 0 is looked at, which
// would be BadLength.
INSTANTIATE_TEST_SUITE_P(
    Reader, BadContainers,
    testing::Values(
        BadCase{"ShorterThanHeader", {std::vector<uint8_t>(response.begin(), response.begin() + 7)}, 512,
                PtpStatus::ShortHeader},
        BadCase{"LengthBelowHeader", {WithLength(response, 8)}, 512, PtpStatus::BadLength},
        BadCase{"LongerThanLimit", {WithLength(full, 0xFFFFFFF0u)}, 1 << 20, PtpStatus::TooLong},
        BadCase{"DataShorterThanAnnounced", {WithLength(full, 200), std::vector<uint8_t>(10, 1)}, 1 << 20,
                PtpStatus::ShortData},
        BadCase{"EndsWithZeroLengthPacket", {WithLength(full, 200), {}}, 1 << 20, PtpStatus::ShortData},
        BadCase{"DataLongerThanAnnounced", {WithLength(full, 70), std::vector<uint8_t>(20, 1)}, 1 << 20,
                PtpStatus::LongData},
        BadCase{"LongerInTheFirstTransfer", {WithLength(full, 40)}, 1 << 20, PtpStatus::LongData},
        BadCase{"MoreThanAskedFor", {std::vector<uint8_t>(65, 0)}, 1 << 20, PtpStatus::Overflow}),
    [](const testing::TestParamInfo<BadCase>& row) { return row.param.name; });

TEST(PtpContainer, HugeLengthAllocatesNothing)
{
    // The limit equals the largest length the field can hold, so TooLong cannot occur here.
    PtpContainerReader reader(512, 0xFFFFFFFFull);
    const auto header = WithLength(Pattern(12), 0xFFFFFFFFu);
    // Only 12 of the 512 bytes asked for arrive, so the transfer ends the container far below its
    // announced length.
    EXPECT_EQ(reader.Feed(header.data(), header.size(), 512), PtpContainerReader::State::Failed);
    EXPECT_EQ(reader.Error(), PtpStatus::ShortData);
    // Asked for the rest in bounded steps.
    PtpContainerReader next(512, 0xFFFFFFFFull);
    std::vector<uint8_t> first = WithLength(Pattern(512), 0xFFFFFFFFu);
    EXPECT_EQ(next.Feed(first.data(), first.size(), 512), PtpContainerReader::State::NeedMore);
    // Almost 4 GiB are still due, yet the request stops at maxTransfer, which is already a
    // multiple of 512.
    EXPECT_EQ(next.NextReadSize(1 << 20), size_t(1) << 20);
}

TEST(PtpStatus, EveryCodeHasAText)
{
    // Relies on the enumerators running without gaps from Ok to NoResponse. One added between them
    // is covered at once; one added after NoResponse needs the bound moved.
    for (int s = int(PtpStatus::Ok); s <= int(PtpStatus::NoResponse); ++s)
        EXPECT_STRNE(PtpStatusText(PtpStatus(s)), "unknown");
    EXPECT_STREQ(PtpStatusText(PtpStatus::NoDevice), "no device");
}
