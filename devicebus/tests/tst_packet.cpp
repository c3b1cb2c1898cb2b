/*
 * Checks how TrelixPacket turns bytes into frames and back, with a DynamicQueue in place of the
 * serial line. On the wire a frame is one header byte, the payload and a CR (0x0D); the header
 * carries the kind in its upper three bits and the bus id in the lower five. Tests push raw bytes
 * and call StreamIn, or fill a packet and call StreamOut, then compare the queue and payload as
 * strings. The TraceLine fixture checks log lines through a temporary file. Tests that depend on
 * time replace the shared tick source and clear it afterwards, so that later tests do not see a
 * frozen clock.
 */
#include "devicebus/TrelixPacket.h"
#include "platform/stream.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Taking ints lets a table mix characters with values above 0x7F without narrowing errors, and a
// zero byte stays part of the string.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// Copies the queued bytes without taking them out, so a test can look at the queue and go on using
// it. An empty queue skips GetAt.
std::string QueueContent(const DynamicQueue& queue)
{
    std::string s(queue.GetLength(), '\0');
    if (!s.empty())
        queue.GetAt(&s[0], 0, s.size());
    return s;
}

// Goes by the stored length, not by a terminator. A packet without a payload and one with an empty
// payload both give "".
std::string Payload(const TrelixPacket& packet)
{
    if (!packet.HasPayload())
        return {};
    return std::string(reinterpret_cast<const char*>(packet.m_Payload.m_pData), packet.m_Payload.m_nLength);
}

// The expected parts of one parsed frame: header 0xC2 splits into kind 0xC0 and bus id 2, header
// 0xBF into 0xA0 and 31.
struct Frame {
    uint8_t kind;
    uint8_t busId;
    std::string payload;
};

struct StreamInCase {
    const char* name;
    std::string received;
    std::vector<Frame> frames;
    std::string left;  // what stays queued afterwards
};

// GoogleTest finds this overload by argument lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const StreamInCase& c, std::ostream* os) { *os << c.name; }


class StreamIn : public testing::TestWithParam<StreamInCase> {};

TEST_P(StreamIn, TakesOneFramePerCall)
{
    const StreamInCase& c = GetParam();
    DynamicQueue queue;
    queue.Push(c.received.data(), c.received.size());
    for (const Frame& expected : c.frames) {
        TrelixPacket packet;
        ASSERT_TRUE(packet.StreamIn(&queue));
        EXPECT_EQ(packet.m_nKind, expected.kind);
        EXPECT_EQ(packet.m_nBusID, expected.busId);
        EXPECT_EQ(Payload(packet), expected.payload);
        EXPECT_EQ(packet.m_wFormat, kPacketFormat);
    }
    // One call beyond the expected frames must fail, but it may still discard bytes: for
    // "only_a_cr" it returns false and the CR is gone, while an unfinished frame has to stay
    // queued.
    TrelixPacket extra;
    EXPECT_FALSE(extra.StreamIn(&queue));
    EXPECT_EQ(QueueContent(queue), c.left);
}

// A call skips whatever cannot belong to a frame and goes on to the next one. In
// "nearest_header_wins" the bytes C1 'a' C2 'x' CR give only the frame for bus id 2, because the
// header closest before the CR starts the frame and the earlier one is thrown away with its 'a'.
const StreamInCase kStreamInCases[] = {
    {"command_to_module_2", Bytes({0xC2, 'p', 0x0D}), {{0xC0, 2, "p"}}, ""},
    {"two_frames_in_one_burst", Bytes({0xA1, 'b', '0', 0x0D, 0xA2, 'p', '+', '1', '2', 0x0D}),
     {{0xA0, 1, "b0"}, {0xA0, 2, "p+12"}}, ""},
    {"noise_before_header", Bytes({'x', 'y', 0x01, 0xC1, 'v', 0x0D}), {{0xC0, 1, "v"}}, ""},
    {"cr_without_header_is_dropped", Bytes({'a', 'b', 0x0D, 0xA3, 'w', 0x0D}), {{0xA0, 3, "w"}}, ""},
    {"only_a_cr", Bytes({0x0D}), {}, ""},
    {"partial_frame_stays", Bytes({0xA1, 'p', '1'}), {}, Bytes({0xA1, 'p', '1'})},
    {"frame_then_partial", Bytes({0xE0, 'R', 0x0D, 0xA5, 'b'}), {{0xE0, 0, "R"}}, Bytes({0xA5, 'b'})},
    {"header_and_cr_only", Bytes({0xA4, 0x0D}), {{0xA0, 4, ""}}, ""},
    {"nearest_header_wins", Bytes({0xC1, 'a', 0xC2, 'x', 0x0D}), {{0xC0, 2, "x"}}, ""},
    {"undefined_kind", Bytes({0x85, 'q', 0x0D}), {{0x80, 5, "q"}}, ""},
    {"bus_id_31", Bytes({0xBF, 'm', 'H', 0x0D}), {{0xA0, 31, "mH"}}, ""},
    {"empty_queue", "", {}, ""},
};

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Packet, StreamIn, testing::ValuesIn(kStreamInCases),
                         [](const testing::TestParamInfo<StreamInCase>& row) { return std::string(row.param.name); });

// The same packet object is used for the failed and the successful call, so a failed StreamIn must
// leave it fit for another try.
TEST(Packet, PartialFrameIsCompletedByLaterBytes)
{
    DynamicQueue queue;
    const std::string first = Bytes({0xA2, 'p', '+', '0', '0'});
    queue.Push(first.data(), first.size());
    TrelixPacket packet;
    EXPECT_FALSE(packet.StreamIn(&queue));
    EXPECT_EQ(QueueContent(queue), first);  // untouched

    const std::string rest = Bytes({'4', '2', 0x0D});
    queue.Push(rest.data(), rest.size());
    ASSERT_TRUE(packet.StreamIn(&queue));
    EXPECT_EQ(Payload(packet), "p+0042");
    EXPECT_EQ(queue.GetLength(), 0u);
}

// The stamp is the plain tick count at parsing, without the delay that SetTimestamp adds.
TEST(Packet, ReceivedFrameIsStampedWithItsArrival)
{
    platform::SetTickSourceForTesting([]() -> uint64_t { return 123456; });
    DynamicQueue queue;
    const std::string frame = Bytes({0xA1, 'b', '0', 0x0D});
    queue.Push(frame.data(), frame.size());
    TrelixPacket packet;
    ASSERT_TRUE(packet.StreamIn(&queue));
    platform::SetTickSourceForTesting(nullptr);
    EXPECT_EQ(packet.m_nTime, 123456);
}

// Command kind 0xC0 and bus id 2 combine to the header 0xC2; StreamOut adds the CR itself.
TEST(Packet, StreamOutWritesTheWireForm)
{
    TrelixPacket packet;
    packet.m_nKind = PACKET_KIND_COMMAND;
    packet.m_nBusID = 2;
    packet.m_Payload.Set("p", 1, 0);
    DynamicQueue queue;
    ASSERT_TRUE(packet.StreamOut(&queue));
    EXPECT_EQ(QueueContent(queue), Bytes({0xC2, 'p', 0x0D}));

    // Without a payload nothing may be written, not even a header, although StreamIn does accept a
    // frame of header and CR only.
    TrelixPacket empty;
    empty.m_nKind = PACKET_KIND_COMMAND;
    DynamicQueue untouched;
    EXPECT_FALSE(empty.StreamOut(&untouched));
    EXPECT_EQ(untouched.GetLength(), 0u);
}

// Bus ids 0 and 31 are the ends of the five-bit range, giving the headers 0xA0 and 0xBF. All three
// frames are queued before the first is read, so the payload lengths, from "p+0" to "p+31000",
// must not blur the frame borders.
TEST(Packet, WrittenFramesParseBack)
{
    DynamicQueue queue;
    for (int id : {0, 7, 31}) {
        TrelixPacket out;
        out.m_nKind = PACKET_KIND_ANSWER;
        out.m_nBusID = static_cast<uint8_t>(id);
        const std::string text = "p+" + std::to_string(id * 1000);
        out.m_Payload.Set(text.data(), text.size(), 0);
        ASSERT_TRUE(out.StreamOut(&queue));
    }
    for (int id : {0, 7, 31}) {
        TrelixPacket in;
        ASSERT_TRUE(in.StreamIn(&queue));
        EXPECT_EQ(in.m_nKind, PACKET_KIND_ANSWER);
        EXPECT_EQ(in.m_nBusID, id);
        EXPECT_EQ(Payload(in), "p+" + std::to_string(id * 1000));
    }
}

// Kind, bus id and flags differ between command and echo, yet they are equal, which lets an answer
// be matched to the command it repeats. A packet without a payload equals nothing, not even
// itself.
TEST(Packet, EqualityComparesPayloadsOnly)
{
    TrelixPacket command, echo, other, shorter, none;
    command.m_nKind = PACKET_KIND_COMMAND;
    command.m_nBusID = 1;
    command.m_bEcho = true;
    command.m_Payload.Set("S+0001234", 9, 0);
    echo.m_nKind = PACKET_KIND_ANSWER;
    echo.m_nBusID = 3;
    echo.m_Payload.Set("S+0001234", 9, 0);
    other.m_Payload.Set("S+0001235", 9, 0);
    shorter.m_Payload.Set("S+000123", 8, 0);

    EXPECT_TRUE(command == echo);
    EXPECT_TRUE(echo == command);
    EXPECT_FALSE(command == other);
    EXPECT_FALSE(command == shorter);
    EXPECT_FALSE(none == command);
    EXPECT_FALSE(command == none);
    EXPECT_FALSE(none == none);
}

TEST(Packet, CopyIsDeep)
{
    auto original = std::make_unique<TrelixPacket>();
    original->m_nKind = PACKET_KIND_COMMAND;
    original->m_nBusID = 9;
    original->m_Payload.Set("G", 1, 0);
    original->m_bEcho = original->m_bWaitData = original->m_bStopAndWait = true;
    original->m_nTime = 42;
    original->m_nSendCount = 3;

    TrelixPacket copy(*original);
    // Destroying the original first means that a copy sharing its payload buffer would now point
    // to freed memory.
    original.reset();
    EXPECT_EQ(copy.m_nKind, PACKET_KIND_COMMAND);
    EXPECT_EQ(copy.m_nBusID, 9);
    EXPECT_EQ(Payload(copy), "G");
    EXPECT_TRUE(copy.m_bEcho && copy.m_bWaitData && copy.m_bStopAndWait);
    EXPECT_FALSE(copy.m_bBusyMaking || copy.m_bImmediate);
    EXPECT_EQ(copy.m_nTime, 42);
    EXPECT_EQ(copy.m_nSendCount, 3u);
    EXPECT_EQ(copy.GetNextItem(), nullptr);
}

// The factory hands over ownership through the base type, so the test also proves that the item
// really is a TrelixPacket.
TEST(Packet, NewPacketDefaults)
{
    std::unique_ptr<CMemoryItem> item(createPacketItem());
    auto* packet = dynamic_cast<TrelixPacket*>(item.get());
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->m_wFormat, 256);
    EXPECT_EQ(packet->m_nKind, 0);
    EXPECT_EQ(packet->m_nBusID, 0);
    EXPECT_FALSE(packet->HasPayload());
    EXPECT_FALSE(packet->m_bEcho || packet->m_bWaitData || packet->m_bStopAndWait || packet->m_bBusyMaking
                 || packet->m_bImmediate);
    EXPECT_EQ(packet->m_nTime, 0);
    EXPECT_EQ(packet->m_nSendCount, 0u);
}

// The due time is the current tick plus 1000 plus 10 for each bus id step: 5000 + 1000 + 7 * 10 =
// 6070.
TEST(Packet, DueTimeGrowsWithTheBusId)
{
    platform::SetTickSourceForTesting([]() -> uint64_t { return 5000; });
    TrelixPacket packet;
    packet.m_nBusID = 7;
    packet.SetTimestamp();
    platform::SetTickSourceForTesting(nullptr);
    EXPECT_EQ(packet.m_nTime, 5000 + 1000 + 70);
}

// Runs the log writer on a real temporary file with the clock fixed at 7000, so the first column
// of each line is known.
class TraceLine : public testing::Test {
protected:
    void SetUp() override
    {
        m_file = std::tmpfile();
        ASSERT_NE(m_file, nullptr);
        m_stream = dyn_fattach(m_file);
        ASSERT_NE(m_stream, nullptr);
        platform::SetTickSourceForTesting([]() -> uint64_t { return 7000; });
    }
    void TearDown() override
    {
        platform::SetTickSourceForTesting(nullptr);
        // The attached stream goes first, while the FILE beneath it is still open.
        dyn_fclose(m_stream);
        std::fclose(m_file);
    }
    // Flushes before reading, since written text may still sit in the stream's buffer, and then
    // returns the whole file from its start.
    std::string Written()
    {
        dyn_fflush(m_stream);
        std::rewind(m_file);
        std::string s;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            s.append(buffer, n);
        return s;
    }

    FILE* m_file = nullptr;
    DynStream* m_stream = nullptr;
};

// The flag letters stand in fixed places with a blank for each unset flag. The frame clock is the
// packet's own time, still 0 here because nothing has stamped it, whereas the leading 7000 is the
// moment of logging.
TEST_F(TraceLine, PositionRequestBeforeItsFirstTransmission)
{
    TrelixPacket packet;
    packet.m_nKind = PACKET_KIND_COMMAND;
    packet.m_nBusID = 1;
    packet.m_Payload.Set("p", 1, 0);
    packet.m_bEcho = true;
    packet.m_bWaitData = true;
    ASSERT_TRUE(packet.LogToStream(m_stream));
    EXPECT_EQ(Written(), "7000\tCMD\t[E   W]\t1\t\tp\t\t\t(Frame Clock 0)\r\n");
}

// The payload column moves right with the bus id: id + 1 tabs follow the number, so bus id 0 gets
// one tab and bus id 2 gets three. A kind outside the known ones prints as UDF.
TEST_F(TraceLine, KindsFlagsAndColumns)
{
    struct Row {
        uint8_t kind;
        uint8_t busId;
        bool e, d, i, s, w;
        const char* expected;
    };
    const Row rows[] = {
        {PACKET_KIND_ANSWER, 0, false, false, false, false, false, "7000\tANS\t[     ]\t0\tb0\t\t\t(Frame Clock 99)\r\n"},
        {PACKET_KIND_BROADCAST, 2, false, true, true, false, false, "7000\tBRC\t[ DI  ]\t2\t\t\tb0\t\t\t(Frame Clock 99)\r\n"},
        {0x60, 0, true, true, true, true, true, "7000\tUDF\t[EDISW]\t0\tb0\t\t\t(Frame Clock 99)\r\n"},
    };
    for (const Row& row : rows) {
        // Each row overwrites the file from the start. The third line is shorter than the second
        // and leaves its tail behind, which is why only the expected prefix is compared below.
        std::rewind(m_file);
        TrelixPacket packet;
        packet.m_nKind = row.kind;
        packet.m_nBusID = row.busId;
        packet.m_Payload.Set("b0", 2, 0);
        packet.m_bEcho = row.e;
        packet.m_bBusyMaking = row.d;
        packet.m_bImmediate = row.i;
        packet.m_bStopAndWait = row.s;
        packet.m_bWaitData = row.w;
        packet.m_nTime = 99;
        ASSERT_TRUE(packet.LogToStream(m_stream));
        EXPECT_EQ(Written().substr(0, std::string(row.expected).size()), row.expected);
    }
}

// The added zero byte counts in the payload length but must not show up in the line. The frame
// clock reads 7000 because StreamIn stamped the packet from the same fixed clock.
TEST_F(TraceLine, ParsedAnswerPrintsTextBeforeItsNul)
{
    DynamicQueue queue;
    const std::string frame = Bytes({0xA3, 'w', '6', '1', 0x0D});
    queue.Push(frame.data(), frame.size());
    TrelixPacket packet;
    ASSERT_TRUE(packet.StreamIn(&queue));
    packet.m_Payload.Add(static_cast<uint8_t>(0));  // as the devices do before parsing
    ASSERT_TRUE(packet.LogToStream(m_stream));
    EXPECT_EQ(Written(), "7000\tANS\t[     ]\t3\t\t\t\tw61\t\t\t(Frame Clock 7000)\r\n");
}

TEST(Packet, NoStreamNoTrace)
{
    TrelixPacket packet;
    EXPECT_FALSE(packet.LogToStream(nullptr));
}

}  // namespace
