// The bus port over a real pseudo-terminal, against the simulated head.
#include "devicebus/TrelixPacket.h"
#include "devicebus/TrelixPort.h"
#include "platform/portmap.h"
#include "platform/sync.h"
#include "tools/simhead/simulatedhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Serves only as a key: the fixture maps this number to the path of the head's pseudo-terminal.
constexpr unsigned char kCom = 90;
// An upper bound for waits that should succeed; they end as soon as the expected data is there.
constexpr uint32_t kDeadlineMs = 5000;

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// A parsed frame reduced to comparable values, so that a test can check a whole sequence,
// including its order and length, with one EXPECT_EQ.
struct Received {
    uint8_t kind;
    uint8_t busId;
    std::string payload;
    bool operator==(const Received& o) const { return kind == o.kind && busId == o.busId && payload == o.payload; }
};

// Used by GoogleTest in failure messages, for example "a0 1 [b0]". Without the int casts the two
// bytes would print as characters.
std::ostream& operator<<(std::ostream& os, const Received& r)
{
    return os << std::hex << int(r.kind) << std::dec << ' ' << int(r.busId) << " [" << r.payload << ']';
}

// Counts the port's notifications. The counters are atomic because the port's threads may raise
// them while the test thread reads them.
class CountingListener : public CTrelixPortListener {
public:
    void NotifyPortRecvOn() override { ++recvOn; }
    void NotifyPortRecvOff() override { ++recvOff; }
    void NotifyPortTransOn() override { ++transOn; }
    void NotifyPortTransOff() override { ++transOff; }
    std::atomic<int> recvOn{0}, recvOff{0}, transOn{0}, transOff{0};
};

// Connects a port to the simulated head with modules on bus ids 1 and 2. Init is left to each
// test, so that tests can also check what happens around opening and closing.
class PortOverPty : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_head.Start(&error)) << error;
        ASSERT_TRUE(simhead::ConfigureHead(m_head, "module on 1, module on 2", &error)) << error;
        // The head must be running by now, since its path is what gets registered. The listener is
        // set before any Init so that it also hears the receiver start.
        platform::RegisterSerialPortPath(kCom, m_head.PortPath());
        m_port.SetListener(&m_listener);
    }
    void TearDown() override
    {
        // Closes the port before its number loses the path and before the members are destroyed; a
        // second DeInit after a test's own one does no harm.
        m_port.DeInit();
        platform::UnregisterSerialPortPath(kCom);
    }

    void Send(uint8_t busId, const char* text)
    {
        TrelixPacket packet;
        packet.m_nKind = PACKET_KIND_COMMAND;
        packet.m_nBusID = busId;
        packet.m_Payload.Set(text, std::string(text).size(), 0);
        ASSERT_TRUE(packet.StreamOut(&m_port.TransmitQueue()));
        // StreamOut only queues the bytes. The event is set afterwards, so that the woken
        // transmitter finds the complete frame.
        m_port.TransmitWakeEvent().Set();
    }

    // Parses frames out of the receive queue as the bus master's input thread does, until
    // `count` have come or the deadline passed.
    std::vector<Received> Receive(size_t count, uint32_t timeoutMs = kDeadlineMs)
    {
        std::vector<Received> frames;
        const uint64_t deadline = platform::TickCount() + timeoutMs;
        while (frames.size() < count && platform::TickCount() < deadline) {
            TrelixPacket packet;
            if (packet.StreamIn(&m_port.ReceiveQueue())) {
                std::string payload;
                if (packet.HasPayload())
                    payload.assign(reinterpret_cast<const char*>(packet.m_Payload.m_pData), packet.m_Payload.m_nLength);
                frames.push_back({packet.m_nKind, packet.m_nBusID, payload});
                // Goes straight back to parsing, because several frames may have arrived behind a
                // single event; only an attempt without a frame leads to a wait.
                continue;
            }
            // The short wait lets the loop look at the deadline again even if no CR comes. On a
            // timeout the caller gets fewer frames than it asked for.
            m_port.CRReceivedEvent().Wait(100);
        }
        return frames;
    }

    // Members are destroyed in reverse order, so the port goes before the listener and the head
    // that it uses.
    simhead::SimulatedHead m_head;
    CountingListener m_listener;
    CTrelixPort m_port;
};

TEST_F(PortOverPty, CommandGoesOutAsItsWireBytesAndItsEchoComesBack)
{
    ASSERT_TRUE(m_port.Init(kCom)) << m_port.LastError();
    EXPECT_TRUE(m_port.IsReady());
    EXPECT_EQ(m_port.GetCOM_nr(), kCom);

    Send(2, "p");
    ASSERT_TRUE(m_head.WaitForReceived(3, kDeadlineMs));
    EXPECT_EQ(m_head.ReceivedBytes(), Bytes({0xC2, 'p', 0x0D}));

    // The shared line returns the master's own command first, then the module's echo.
    const std::vector<Received> expected = {{PACKET_KIND_COMMAND, 2, "p"}, {PACKET_KIND_ANSWER, 2, "p"}};
    EXPECT_EQ(Receive(2), expected);
}

// One scenario on the line: what the head sends and the frames that must come out, in order.
struct LineCase {
    const char* name;
    std::vector<std::string> bursts;  // sent by the head one after another
    std::vector<Received> frames;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }


// PortOverPty already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PortReceives : public PortOverPty, public testing::WithParamInterface<LineCase> {};

TEST_P(PortReceives, FramesFromTheLine)
{
    const LineCase& c = GetParam();
    ASSERT_TRUE(m_port.Init(kCom)) << m_port.LastError();
    for (size_t i = 0; i < c.bursts.size(); ++i) {
        if (i > 0)
            platform::SleepMs(50);  // let the earlier burst arrive on its own
        ASSERT_TRUE(m_head.SendRaw(c.bursts[i]));
    }
    // A missing frame shows up as a short list once the deadline has passed. The further 200 ms
    // then catch a surplus frame, which the first call would not have waited for.
    EXPECT_EQ(Receive(c.frames.size()), c.frames);
    EXPECT_TRUE(Receive(1, 200).empty());  // nothing more
}

// Noise bytes such as '#', 0x7F and 0x00 have the top bit clear and so cannot pass for a header.
// In the last row the frame is split after "p+0", and both bursts must join to "p+007".
const LineCase kLineCases[] = {
    {"two_frames_in_one_burst", {Bytes({0xA1, 'b', '0', 0x0D, 0xA2, 'b', '1', 0x0D})},
     {{PACKET_KIND_ANSWER, 1, "b0"}, {PACKET_KIND_ANSWER, 2, "b1"}}},
    {"noise_before_a_header", {Bytes({'#', 0x7F, 0x00, 0xA1, 'v', '0', '3', '.', '1', '2', 0x0D})},
     {{PACKET_KIND_ANSWER, 1, "v03.12"}}},
    {"cr_without_header", {Bytes({'z', 'z', 0x0D, 0xA2, 'w', 0x0D})}, {{PACKET_KIND_ANSWER, 2, "w"}}},
    {"partial_frame_completed_later", {Bytes({0xA1, 'p', '+', '0'}), Bytes({'0', '7', 0x0D})},
     {{PACKET_KIND_ANSWER, 1, "p+007"}}},
};

INSTANTIATE_TEST_SUITE_P(Port, PortReceives, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

// Sends 4 * 65536 = 262144 bytes with neither header nor CR, followed directly by a valid frame.
// That frame must still come through, and the queue must be empty afterwards, so none of the
// garbage is kept.
TEST_F(PortOverPty, EndlessBytesWithoutCrStayBounded)
{
    ASSERT_TRUE(m_port.Init(kCom)) << m_port.LastError();
    const std::string garbage(64 * 1024, 'x');
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(m_head.SendRaw(garbage));
    ASSERT_TRUE(m_head.SendRaw(Bytes({0xA1, 'b', '0', 0x0D})));
    const std::vector<Received> expected = {{PACKET_KIND_ANSWER, 1, "b0"}};
    EXPECT_EQ(Receive(1), expected);
    EXPECT_EQ(m_port.ReceiveQueue().GetLength(), 0u);
}

TEST_F(PortOverPty, OverlongFrameIsDroppedButTheNextOneArrives)
{
    ASSERT_TRUE(m_port.Init(kCom)) << m_port.LastError();
    std::string overlong = Bytes({0xA1});
    // Together with its header this frame exceeds the limit for unfinished frames before its CR
    // arrives. What is left of it up to the CR must not surface as a frame either, so the first
    // one received is that of bus id 2.
    overlong += std::string(CTrelixPort::kMaxPartialFrame + 10, 'p');
    overlong += Bytes({0x0D, 0xA2, 'b', '0', 0x0D});
    ASSERT_TRUE(m_head.SendRaw(overlong));
    const std::vector<Received> expected = {{PACKET_KIND_ANSWER, 2, "b0"}};
    EXPECT_EQ(Receive(1), expected);
}

// Each round expects exactly its own command and echo, so bytes left over from the round before
// would show up as a wrong frame.
TEST_F(PortOverPty, DeInitThenInitAgainAtOnce)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(m_port.Init(kCom)) << m_port.LastError();
        Send(1, "v");
        const std::vector<Received> expected = {{PACKET_KIND_COMMAND, 1, "v"}, {PACKET_KIND_ANSWER, 1, "v"}};
        EXPECT_EQ(Receive(2), expected);
        const uint64_t before = platform::TickCount();
        EXPECT_TRUE(m_port.DeInit());
        EXPECT_LT(platform::TickCount() - before, 1000u);  // threads woken, not waited out
        EXPECT_FALSE(m_port.IsReady());
        EXPECT_EQ(m_port.ReceiverThreadId(), 0u);
        EXPECT_EQ(m_port.TransmitterThreadId(), 0u);
    }
}

// The receiver must have reported itself by the time Init returns, as its count is checked without
// waiting. How often transmission switches on is left open; after DeInit each start must have its
// matching end.
TEST_F(PortOverPty, ListenerHearsBothThreads)
{
    ASSERT_TRUE(m_port.Init(kCom)) << m_port.LastError();
    EXPECT_EQ(m_listener.recvOn, 1);
    Send(2, "m");
    EXPECT_EQ(Receive(2).size(), 2u);
    EXPECT_GE(m_listener.transOn, 1);
    m_port.DeInit();
    EXPECT_EQ(m_listener.transOn, m_listener.transOff);
    EXPECT_EQ(m_listener.recvOff, 1);
}

// The receiver has to end by itself when the line hangs up, without a DeInit. This happens on
// another thread, hence the polling. The port then counts as not ready, but DeInit must still
// succeed.
TEST_F(PortOverPty, VanishedDeviceEndsTheReceiver)
{
    ASSERT_TRUE(m_port.Init(kCom)) << m_port.LastError();
    m_head.Hangup();
    const uint64_t deadline = platform::TickCount() + kDeadlineMs;
    while (m_listener.recvOff == 0 && platform::TickCount() < deadline)
        platform::SleepMs(10);
    EXPECT_EQ(m_listener.recvOff, 1);
    EXPECT_FALSE(m_port.IsReady());
    EXPECT_TRUE(m_port.DeInit());
}

// The second port fails only while the first holds the device; the same object can open it once
// the first has let go.
TEST_F(PortOverPty, PortIsExclusive)
{
    ASSERT_TRUE(m_port.Init(kCom)) << m_port.LastError();
    CTrelixPort second;
    EXPECT_FALSE(second.Init(kCom));
    EXPECT_FALSE(second.IsReady());
    m_port.DeInit();
    EXPECT_TRUE(second.Init(kCom)) << second.LastError();
}

// Covers numbers with no device behind them, a path that cannot be opened, and /dev/null, which
// opens but is no terminal. Each failure must leave an error text and a port that DeInit still
// accepts.
TEST(Port, InitFailsForPortsThatDoNotExist)
{
    struct Row {
        const char* name;
        unsigned char com;
        const char* path;  // registered for the number; nullptr: leave the number alone
    };
    const Row rows[] = {
        {"number_without_a_device", 97, nullptr},
        {"number_zero", 0, nullptr},
        {"missing_device", 91, "/dev/does-not-exist-vantor"},
        {"not_a_terminal", 92, "/dev/null"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.path)
            platform::RegisterSerialPortPath(row.com, row.path);
        CTrelixPort port;
        EXPECT_FALSE(port.Init(row.com));
        EXPECT_FALSE(port.IsReady());
        EXPECT_EQ(port.GetCOM_nr(), row.com);  // kept even though Init failed
        EXPECT_FALSE(port.LastError().empty());
        EXPECT_TRUE(port.DeInit());
        if (row.path)
            platform::UnregisterSerialPortPath(row.com);
    }
}

// A port that was never opened has no threads to stop, so DeInit succeeds and just throws away
// what both queues hold.
TEST(Port, DeInitOfAClosedPortOnlyPurges)
{
    CTrelixPort port;
    port.TransmitQueue().Push("abc", 3);
    port.ReceiveQueue().Push("de", 2);
    EXPECT_TRUE(port.DeInit());
    EXPECT_EQ(port.TransmitQueue().GetLength(), 0u);
    EXPECT_EQ(port.ReceiveQueue().GetLength(), 0u);
    EXPECT_FALSE(port.IsBusy());
}

}  // namespace
