// The simulated head seen from the master's side of the line: real bytes through the
// pseudo-terminal, nothing mocked.
#include "tools/simhead/simulatedhead.h"

#include "masterport.h"

#include "rowname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <poll.h>

namespace simhead {
namespace {

using testing::kDeadlineMs;
using testing::MasterPort;
using Clock = std::chrono::steady_clock;

// Compared as hex, so that a failure shows header bytes and carriage returns legibly.
std::string Hex(const std::string& bytes)
{
    return HexBytes(bytes, bytes.size());
}

// Cut down to whole milliseconds, so a lower bound checked with it is not met early by rounding.
// The steady clock does not follow changes of the system time.
long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Answers every command with two frames: the echo, then "x" and the payload.
class TwoAnswerModule : public Module {
public:
    using Module::Module;
    // Payload "p" to module 2 thus comes back as "\xA2p\r\xA2xp\r", which lets a test tell
    // counting frames from counting commands.
    std::vector<std::string> OnCommand(const std::string& payload) override { return {payload, "x" + payload}; }
};

// Keeps what reaches the OnBroadcast() hook, to be compared with Broadcasts(), the module's own
// record. For a silent module the two differ.
class BroadcastCounter : public Module {
public:
    using Module::Module;
    void OnBroadcast(const std::string& payload) override
    {
        // The hook may run on another thread than the test, so both sides lock, and Heard()
        // returns a copy made under the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heard.push_back(payload);
    }
    std::vector<std::string> Heard() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heard;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_heard;
};

// A running head with modules 1 and 2 and the master's port open.
class SimulatedHeadTest : public ::testing::Test {
protected:
    // The order matters: the modules are configured before the head starts, and the port's path is
    // known only after that.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(ConfigureHead(head, "module on 1, module on 2", &error)) << error;
        ASSERT_TRUE(head.Start(&error)) << error;
        port = std::make_unique<MasterPort>(head.PortPath());
        ASSERT_TRUE(port->IsOpen()) << head.PortPath();
    }

    // Sends a command to module 1 and expects exactly its answer next on the line: whatever an
    // earlier frame made the head send has come before it, and nothing else has.
    void ExpectNothingMoreThenSentinel()
    {
        // A read of the expected length cannot show surplus bytes; they would turn up here in
        // place of the sentinel. Module 1 has to be an echoing one without delay or faults for
        // this to work.
        const std::string sentinel = MakeFrame(kKindCommand | 1, "s");
        // Six bytes with loopback, "\xC1s\r\xA1s\r", and only the last three without.
        const std::string expected = (head.Loopback() ? sentinel : "") + MakeFrame(kKindAnswer | 1, "s");
        ASSERT_TRUE(port->Write(sentinel));
        EXPECT_EQ(Hex(port->Read(expected.size())), Hex(expected));
    }

    // Declared before the port, so that the port is closed first and the head goes last.
    SimulatedHead head;
    std::unique_ptr<MasterPort> port;
};

struct ExchangeRow {
    const char* name;
    bool loopback;
    std::string written;
    std::string expected;  // everything the master reads back
};

// The row name, not a byte dump, in test listings and failure messages.
void PrintTo(const ExchangeRow& row, std::ostream* out) { *out << row.name; }

class ExchangeTest : public SimulatedHeadTest, public ::testing::WithParamInterface<ExchangeRow> {};

// Checks both directions: what the master reads back, and that the head received the written bytes
// unaltered, noise and dropped frames included.
TEST_P(ExchangeTest, MasterReadsBackExactly)
{
    const ExchangeRow& row = GetParam();
    head.SetLoopback(row.loopback);
    ASSERT_TRUE(port->Write(row.written));
    EXPECT_EQ(Hex(port->Read(row.expected.size())), Hex(row.expected));
    ExpectNothingMoreThenSentinel();
    // The sentinel was written to the same line, so it stands at the end of the received bytes.
    EXPECT_EQ(Hex(head.ReceivedBytes()), Hex(row.written + MakeFrame(kKindCommand | 1, "s")));
}

// 5002 bytes with header and carriage return: the loopback returns them all, but module 2 gives no
// answer.
const std::string kLongFrame = "\xC2" + std::string(5000, 'x') + "\r";

// Loopback repeats the bytes as written, whether or not they form a frame, so it heads each
// expected text where it is on. In LastHeaderBeforeCrCounts the header 0xC2 discards the
// unfinished "\xC1q", and only module 2 answers. In TwoCommandsInOneWrite the loopback of the
// whole write comes before both answers. Literals are split where a payload begins with a hex
// digit: "\xC1a" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Frames, ExchangeTest,
    ::testing::Values(
        ExchangeRow{"EchoAfterLoopback", true, "\xC2p\r", "\xC2p\r\xA2p\r"},
        ExchangeRow{"NoLoopback", false, "\xC2p\r", "\xA2p\r"},
        ExchangeRow{"AbsentIdGetsLoopbackOnly", true, "\xC5p\r", "\xC5p\r"},
        ExchangeRow{"NoiseBeforeHeaderIgnored", true, "ab\x01\xC2p\r", "ab\x01\xC2p\r\xA2p\r"},
        ExchangeRow{"LastHeaderBeforeCrCounts", true, "\xC1q\xC2p\r", "\xC1q\xC2p\r\xA2p\r"},
        ExchangeRow{"CrWithoutHeaderDropped", true, "abc\r\xC2p\r", "abc\r\xC2p\r\xA2p\r"},
        ExchangeRow{"TwoCommandsInOneWrite", true, "\xC1" "a\r\xC2" "b\r", "\xC1" "a\r\xC2" "b\r\xA1" "a\r\xA2" "b\r"},
        ExchangeRow{"EmptyPayloadEchoed", true, "\xC2\r", "\xC2\r\xA2\r"},
        ExchangeRow{"AnswerFromMasterIgnored", true, "\xA2p\r", "\xA2p\r"},
        ExchangeRow{"BroadcastNotAnswered", true, "\xE0g\r", "\xE0g\r"},
        ExchangeRow{"OtherKindIgnored", true, "\x82p\r", "\x82p\r"},
        ExchangeRow{"OverlongFrameDropped", true, kLongFrame, kLongFrame}),
    testing::RowName());

struct FaultRow {
    const char* name;
    bool twoAnswers;  // module 2 answers each command with two frames
    // Runs on module 2 before the first command is written, so the faults apply from the first
    // payload on.
    std::function<void(Module&)> setUp;
    std::vector<std::string> commands;  // payloads, sent to module 2 in one write
    std::string expected;               // the answers the master reads (loopback off)
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

class FaultTest : public SimulatedHeadTest, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(FaultTest, ModuleAnswersAsConfigured)
{
    const FaultRow& row = GetParam();
    // Adding a module under an id in use replaces the old one. The head takes ownership, and the
    // pointer is only for setting knobs and looking at the record.
    Module* module = row.twoAnswers ? head.AddModule(std::make_unique<TwoAnswerModule>(2)) : head.FindModule(2);
    ASSERT_NE(module, nullptr);
    row.setUp(*module);
    head.SetLoopback(false);

    std::string written;
    for (const std::string& payload : row.commands)
        written += MakeFrame(kKindCommand | 2, payload);
    ASSERT_TRUE(port->Write(written));
    EXPECT_EQ(Hex(port->Read(row.expected.size())), Hex(row.expected));
    ExpectNothingMoreThenSentinel();
    EXPECT_EQ(module->Commands(), row.commands);  // every command is heard, whatever the faults
}

// Dropping counts commands, garbling counts frames that are really sent. With two answers to each
// command, "a" and "b" make the frames a, xa, b and xb; GarbleNext(3) puts "?" in place of the
// first three headers and leaves the fourth whole. In DroppedCommandUsesNoGarble "a" is dropped
// without using up the garbling, so "b" is garbled and "c" comes through.
INSTANTIATE_TEST_SUITE_P(
    Knobs, FaultTest,
    ::testing::Values(
        FaultRow{"SilentAnswersNothing", false, [](Module& m) { m.SetSilent(true); }, {"a", "b"}, ""},
        FaultRow{"DropNextTwo", false, [](Module& m) { m.DropNext(2); }, {"a", "b", "c"}, "\xA2" "c\r"},
        FaultRow{"GarbleNextOneReplacesHeader", false, [](Module& m) { m.GarbleNext(1); }, {"a", "b"},
                 "?a\r\xA2" "b\r"},
        FaultRow{"GarbleCountsFramesNotCommands", true, [](Module& m) { m.GarbleNext(3); }, {"a", "b"},
                 "?a\r?xa\r?b\r\xA2xb\r"},
        FaultRow{"DroppedCommandUsesNoGarble", false, [](Module& m) { m.DropNext(1); m.GarbleNext(1); },
                 {"a", "b", "c"}, "?b\r\xA2" "c\r"},
        FaultRow{"SilentBeatsDrop", false, [](Module& m) { m.SetSilent(true); m.DropNext(1); }, {"a"}, ""}),
    testing::RowName());

TEST_F(SimulatedHeadTest, SilentModuleAnswersAgainWhenWokenUp)
{
    head.FindModule(2)->SetSilent(true);
    ASSERT_TRUE(port->Write("\xC2" "a\r"));
    EXPECT_EQ(Hex(port->Read(3)), Hex("\xC2" "a\r"));
    // Also makes sure that "a" was handled while the module was still silent; woken any sooner, it
    // might have answered it.
    ExpectNothingMoreThenSentinel();
    head.FindModule(2)->SetSilent(false);
    ASSERT_TRUE(port->Write("\xC2" "b\r"));
    EXPECT_EQ(Hex(port->Read(6)), Hex("\xC2" "b\r\xA2" "b\r"));
}

TEST_F(SimulatedHeadTest, DelayedAnswerDoesNotHoldUpTheBus)
{
    head.FindModule(2)->SetAnswerDelay(400);
    // Taken before the write, so the time measured cannot be shorter than the delay itself.
    const auto start = Clock::now();
    ASSERT_TRUE(port->Write("\xC2p\r"));
    EXPECT_EQ(Hex(port->Read(3)), Hex("\xC2p\r"));  // the loopback is not delayed
    // Module 1 answers at once while module 2 takes its time.
    ASSERT_TRUE(port->Write("\xC1q\r"));
    EXPECT_EQ(Hex(port->Read(6)), Hex("\xC1q\r\xA1q\r"));
    // The answer to the first command comes last: a delay holds back its own module's frame and
    // lets later traffic pass.
    EXPECT_EQ(Hex(port->Read(3)), Hex("\xA2p\r"));
    EXPECT_GE(MillisecondsSince(start), 400);
}

TEST_F(SimulatedHeadTest, TwoRawFramesReachTheMasterInOneBurst)
{
    const std::string burst = MakeFrame(kKindAnswer | 1, "x") + MakeFrame(kKindAnswer | 2, "y");
    ASSERT_TRUE(head.SendRaw(burst));
    // ReadOnce() instead of Read(), which could put the six bytes together from several pieces and
    // hide a gap between the frames.
    EXPECT_EQ(Hex(port->ReadOnce()), Hex(burst));
}

TEST_F(SimulatedHeadTest, PacingSendsAtWireSpeed)
{
    head.SetWirePacing(true);
    const std::string bytes(100, 'z');
    // Taken before SendRaw(), since the call itself may last as long as the sending. The exact
    // time is 1000 bits / 19200 = 52.08 ms, and the limit below leaves about 2 ms of slack.
    const auto start = Clock::now();
    ASSERT_TRUE(head.SendRaw(bytes));
    EXPECT_EQ(port->Read(bytes.size()), bytes);
    // 100 bytes of 10 bits at 19200 baud: 52 ms.
    EXPECT_GE(MillisecondsSince(start), 50);

    // Frames still come through whole and in order.
    ASSERT_TRUE(port->Write("\xC2p\r"));
    EXPECT_EQ(Hex(port->Read(6)), Hex("\xC2p\r\xA2p\r"));
}

TEST_F(SimulatedHeadTest, ReceivedBytesAreExact)
{
    // The length is given because the text begins with a NUL byte, at which a plain C string would
    // end. With "noise" it makes 10 bytes.
    const std::string bytes = std::string("\x00\xFF\xC2p\r", 5) + "noise";
    ASSERT_TRUE(port->Write(bytes));
    EXPECT_TRUE(head.WaitForReceived(bytes.size(), kDeadlineMs));
    EXPECT_EQ(Hex(head.ReceivedBytes()), Hex(bytes));
    // One byte more than was written must time out, which shows that the loopback is not counted
    // as received.
    EXPECT_FALSE(head.WaitForReceived(bytes.size() + 1, 50));
}

TEST_F(SimulatedHeadTest, BroadcastReachesEveryModuleButSilentOnesIgnoreIt)
{
    // The cast comes before the null check, which is fine: a null pointer stays null through
    // static_cast.
    auto* listening = static_cast<BroadcastCounter*>(head.AddModule(std::make_unique<BroadcastCounter>(3)));
    auto* silent = static_cast<BroadcastCounter*>(head.AddModule(std::make_unique<BroadcastCounter>(4)));
    ASSERT_NE(listening, nullptr);
    ASSERT_NE(silent, nullptr);
    silent->SetSilent(true);

    ASSERT_TRUE(port->Write("\xE0g\r"));
    EXPECT_EQ(Hex(port->Read(3)), Hex("\xE0g\r"));
    ExpectNothingMoreThenSentinel();  // the broadcast has been handled by now
    EXPECT_EQ(listening->Heard(), std::vector<std::string>{"g"});
    EXPECT_TRUE(silent->Heard().empty());
    // A silent module still records the broadcast, but its hook is not called.
    EXPECT_EQ(silent->Broadcasts(), std::vector<std::string>{"g"});
    EXPECT_EQ(head.FindModule(2)->Broadcasts(), std::vector<std::string>{"g"});
    EXPECT_TRUE(head.FindModule(2)->Commands().empty());
}

TEST_F(SimulatedHeadTest, ModulesCanBeReplacedAndRemovedWhileRunning)
{
    // A refused module gives a null pointer. Ids have five bits of the header, 0 to 31; 32 would
    // turn the command header 0xC0 into the broadcast 0xE0.
    EXPECT_EQ(head.AddModule(nullptr), nullptr);
    EXPECT_EQ(head.AddModule(std::make_unique<Module>(32)), nullptr);
    EXPECT_EQ(head.AddModule(std::make_unique<Module>(-1)), nullptr);

    Module* replacement = head.AddModule(std::make_unique<TwoAnswerModule>(2));
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(head.FindModule(2), replacement);
    // The typed lookup gives null when the id is taken by a module of another type, as with module
    // 1 here.
    EXPECT_NE(head.FindModuleAs<TwoAnswerModule>(2), nullptr);
    EXPECT_EQ(head.FindModuleAs<TwoAnswerModule>(1), nullptr);
    ASSERT_TRUE(port->Write("\xC2p\r"));
    // Ten bytes: three of loopback, three of echo and four of the second answer.
    EXPECT_EQ(Hex(port->Read(10)), Hex("\xC2p\r\xA2p\r\xA2xp\r"));

    EXPECT_TRUE(head.RemoveModule(2));
    EXPECT_FALSE(head.RemoveModule(2));
    EXPECT_EQ(head.FindModule(2), nullptr);
    ASSERT_TRUE(port->Write("\xC2p\r"));
    EXPECT_EQ(Hex(port->Read(3)), Hex("\xC2p\r"));
    ExpectNothingMoreThenSentinel();
}

TEST_F(SimulatedHeadTest, WaitForCommandsSeesCommandsArrive)
{
    Module* module = head.FindModule(2);
    // Nothing has been sent, so this has to run into its 50 ms and say so.
    EXPECT_FALSE(module->WaitForCommands(1, 50));
    ASSERT_TRUE(port->Write("\xC2" "a\r\xC2" "b\r"));
    EXPECT_TRUE(module->WaitForCommands(2, kDeadlineMs));
    EXPECT_EQ(module->CommandCount(), 2u);
    EXPECT_EQ(module->Commands(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SimulatedHeadTest, PortSurvivesCloseAndReopen)
{
    // The old descriptor goes before the path is opened again, so for a moment the test holds no
    // end of the line. The head has to go on serving the same path.
    port->Close();
    port = std::make_unique<MasterPort>(head.PortPath());
    ASSERT_TRUE(port->IsOpen());
    ASSERT_TRUE(port->Write("\xC2p\r"));
    EXPECT_EQ(Hex(port->Read(6)), Hex("\xC2p\r\xA2p\r"));
}

TEST_F(SimulatedHeadTest, HangupLooksLikeTheDeviceVanishing)
{
    head.Hangup();
    EXPECT_FALSE(head.IsRunning());
    pollfd wait{port->Fd(), POLLIN, 0};
    // The result 1 is the number of ready descriptors. poll() reports POLLHUP without being asked
    // for it.
    ASSERT_EQ(::poll(&wait, 1, kDeadlineMs), 1);
    EXPECT_TRUE(wait.revents & POLLHUP);
    char byte = 0;
    EXPECT_LE(::read(port->Fd(), &byte, 1), 0);  // end of file or EIO
    EXPECT_FALSE(head.SendRaw("x"));
}

TEST_F(SimulatedHeadTest, StopReturnsPromptlyWhileAnAnswerWaits)
{
    Module* module = head.FindModule(2);
    module->SetAnswerDelay(10000);
    ASSERT_TRUE(port->Write("\xC2p\r"));
    // Without this the head might be stopped before it has read the command, and no answer would
    // be waiting.
    ASSERT_TRUE(module->WaitForCommands(1, kDeadlineMs));
    const auto start = Clock::now();
    head.Stop();
    EXPECT_LT(MillisecondsSince(start), 1000);
    EXPECT_FALSE(head.IsRunning());
}

TEST_F(SimulatedHeadTest, RestartKeepsThePortAndForgetsWhatCameMeanwhile)
{
    const std::string path = head.PortPath();
    head.Stop();
    // The write succeeds because the terminal outlives Stop(). The bytes lie there until Start(),
    // which has to discard them: neither an answer to "q" nor an entry in Commands() may follow.
    ASSERT_TRUE(port->Write("\xC2q\r"));  // nobody listens
    std::string error;
    ASSERT_TRUE(head.Start(&error)) << error;
    EXPECT_EQ(head.PortPath(), path);
    ASSERT_TRUE(port->Write("\xC2p\r"));
    EXPECT_EQ(Hex(port->Read(6)), Hex("\xC2p\r\xA2p\r"));
    EXPECT_EQ(head.FindModule(2)->Commands(), std::vector<std::string>{"p"});
}

TEST(SimulatedHead, NewPortAfterHangup)
{
    SimulatedHead head;
    EXPECT_EQ(head.PortPath(), "");
    EXPECT_FALSE(head.SendRaw("x"));
    head.Stop();  // harmless when not started
    head.AddModule(std::make_unique<Module>(0));
    std::string error;
    ASSERT_TRUE(head.Start(&error)) << error;
    EXPECT_TRUE(head.Start(&error));  // already running
    head.Hangup();
    ASSERT_TRUE(head.Start(&error)) << error;
    // The path is asked for only now: after a hangup Start() opens a new port, and an earlier path
    // need not lead to it.
    MasterPort port(head.PortPath());
    ASSERT_TRUE(port.IsOpen());
    ASSERT_TRUE(port.Write("\xC0p\r"));
    EXPECT_EQ(Hex(port.Read(6)), Hex("\xC0p\r\xA0p\r"));
}

TEST(SimulatedHead, TraceDescribesFrames)
{
    // Declared before the head, which is thus destroyed first; the trace callback refers to both
    // of them.
    std::mutex mutex;
    std::vector<std::string> lines;
    SimulatedHead head;
    head.AddModule(std::make_unique<Module>(2));
    head.SetTrace([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    });
    std::string error;
    ASSERT_TRUE(head.Start(&error)) << error;
    MasterPort port(head.PortPath());
    ASSERT_TRUE(port.Write("xy\xC2p\r"));
    EXPECT_EQ(Hex(port.Read(8)), Hex("xy\xC2p\r\xA2p\r"));
    ASSERT_TRUE(port.Write("\xC9q\r"));
    EXPECT_EQ(Hex(port.Read(3)), Hex("\xC9q\r"));
    // Stopped first, because the lines are compared below without the lock.
    head.Stop();
    // Loopback is not traced. The noise "xy" is reported as one line ahead of the frame that ended
    // it, and 0xC9 is a command to id 9, where no module was added.
    const std::vector<std::string> expected = {"<- noise: 2 bytes outside any frame", "<- CMD 2 [p]",
                                               "-> ANS 2 [p]", "<- CMD 9 [q] (no module there)"};
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace simhead
