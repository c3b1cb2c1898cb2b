// The simulated device module seen from the master's side of the line: what it answers to the
// requests every module knows, through the real pseudo-terminal.
#include "tools/simhead/devicemodule.h"
#include "tools/simhead/simulatedhead.h"

#include "masterport.h"
#include "rowname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <atomic>
#include <functional>

namespace simhead {
namespace {

using testing::kDeadlineMs;
using testing::MasterPort;

// Drives a simulated head through its pseudo-terminal and compares the raw bytes that come back
// with frames built here. The fixture starts a head with a device module on bus id 3 and opens the
// master's port on the path the running head gives. Table rows configure the module by direct
// calls, send their commands one at a time and check one continuous run of answer frames. Commands
// are handled on the head's own thread, so a test that looks at module state has to wait for it
// first. The last tests cover a kind derived from the device module and the "device" kind in head
// descriptions.
std::string Hex(const std::string& bytes)
{
    return HexBytes(bytes, bytes.size());
}

// Frames each payload as an answer from this bus id and joins the frames without a gap: {"w",
// "w00.000-0000"} becomes two frames back to back, echo first. The module's answers must match in
// order as well as in content.
std::string Answers(int busId, const std::vector<std::string>& payloads)
{
    std::string bytes;
    for (const std::string& payload : payloads)
        bytes += MakeFrame(static_cast<unsigned char>(kKindAnswer | busId), payload);
    return bytes;
}

struct AnswerRow {
    const char* name;
    // May be null, for rows that test the module as it is after construction.
    std::function<void(DeviceModule&)> setUp;
    std::vector<std::string> commands;  // sent one after another to module 3
    std::vector<std::string> answers;   // every answer payload, in order
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type.
void PrintTo(const AnswerRow& row, std::ostream* out) { *out << row.name; }

// A running head with a device module on bus id 3 and the master's port open, loopback off.
class DeviceModuleOnLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(ConfigureHead(head, "device on 3", &error)) << error;
        // With loopback on, the master would read its own command ahead of the answers, and the
        // expected bytes hold answers only.
        head.SetLoopback(false);
        ASSERT_TRUE(head.Start(&error)) << error;
        // The path is asked for only after Start has succeeded, and a failed assertion here keeps
        // the test body from running.
        port = std::make_unique<MasterPort>(head.PortPath());
        ASSERT_TRUE(port->IsOpen()) << head.PortPath();
    }

    SimulatedHead head;
    // Declared after the head, so it is destroyed first: the master's side closes while the head
    // still exists.
    std::unique_ptr<MasterPort> port;
};

class DeviceModuleAnswers : public DeviceModuleOnLine, public ::testing::WithParamInterface<AnswerRow> {};

TEST_P(DeviceModuleAnswers, AnswersLikeAModule)
{
    const AnswerRow& row = GetParam();
    auto* module = head.FindModuleAs<DeviceModule>(3);
    ASSERT_NE(module, nullptr);
    // Runs before the first command is sent, so the settings already hold for every answer. Direct
    // calls are not bus commands and do not add to the count waited for below.
    if (row.setUp)
        row.setUp(*module);
    // One command at a time, so that the answers' order is the commands' order.
    for (std::size_t i = 0; i < row.commands.size(); ++i) {
        ASSERT_TRUE(port->Write(MakeFrame(kKindCommand | 3, row.commands[i])));
        // The count is cumulative: after the second command (i = 1) the module must have recorded
        // 2.
        ASSERT_TRUE(module->WaitForCommands(i + 1, kDeadlineMs));
    }
    const std::string expected = Answers(3, row.answers);
    EXPECT_EQ(Hex(port->Read(expected.size())), Hex(expected));
    // Then nothing more: the next thing on the line is the echo of "E1", which is echoed whatever
    // the echo was before.
    ASSERT_TRUE(port->Write(MakeFrame(kKindCommand | 3, "E1")));
    const std::string echo = Answers(3, {"E1"});
    // A surplus answer would stand ahead of this echo. If "b" drew a second "b0", this read would
    // start with that frame instead of "E1" and the comparison would fail.
    EXPECT_EQ(Hex(port->Read(echo.size())), Hex(echo));
}

// With echo on, a command's first answer is the command itself, and a value follows only for
// requests. In EchoOffIsNotEchoed the three commands give just two answers: "E0" silences its own
// echo, "w" gives the bare identity and "e" reports "e0".
INSTANTIATE_TEST_SUITE_P(
    Requests, DeviceModuleAnswers,
    ::testing::Values(
        AnswerRow{"IdentityAfterEcho", nullptr, {"w"}, {"w", "w00.000-0000"}},
        AnswerRow{"ConfiguredIdentity", [](DeviceModule& m) { m.SetIdentity("61.740-1000"); }, {"w"},
                  {"w", "w61.740-1000"}},
        AnswerRow{"Version", [](DeviceModule& m) { m.SetVersion(2, 5); }, {"v"}, {"v", "v02.05"}},
        AnswerRow{"MalformedVersionAsConfigured", [](DeviceModule& m) { m.SetVersionText("2.5"); }, {"v"},
                  {"v", "v2.5"}},
        AnswerRow{"Manufacturer", [](DeviceModule& m) { m.SetManufacturer("ACME"); }, {"m"}, {"m", "mACME"}},
        AnswerRow{"Idle", nullptr, {"b"}, {"b", "b0"}},
        AnswerRow{"Busy", [](DeviceModule& m) { m.SetBusy(true); }, {"b"}, {"b", "b1"}},
        AnswerRow{"ErrorWinsOverBusy",
                  [](DeviceModule& m) {
                      // Both flags are set on purpose: busy alone would give "b1", so "b9" shows
                      // which of the two decides.
                      m.SetBusy(true);
                      m.SetError(true);
                  },
                  {"b"}, {"b", "b9"}},
        AnswerRow{"EchoOffIsNotEchoed", nullptr, {"E0", "w", "e"}, {"w00.000-0000", "e0"}},
        AnswerRow{"EchoOnAgainIsEchoed", [](DeviceModule& m) { m.SetEcho(false); }, {"E1", "e"}, {"E1", "e", "e1"}},
        AnswerRow{"ResetAndPinsEchoed", nullptr, {"R", "P11", "Q101"}, {"R", "P11", "Q101"}},
        AnswerRow{"UnknownCommandEchoedOnly", nullptr, {"G0"}, {"G0"}},
        AnswerRow{"StatusAfterResetFollowsTheEcho", [](DeviceModule& m) { m.SetStatusAfterReset(true); }, {"R"},
                  {"R", "b0"}},
        AnswerRow{"StatusAfterResetReportsAnError",
                  [](DeviceModule& m) {
                      m.SetStatusAfterReset(true);
                      // The error outlives the reset: the status sent after "R" is still "b9", not
                      // "b0".
                      m.SetError(true);
                  },
                  {"R"}, {"R", "b9"}},
        AnswerRow{"StatusAfterResetWithoutEcho",
                  [](DeviceModule& m) {
                      m.SetStatusAfterReset(true);
                      // The status is not part of the echo, so "b0" still comes when the echo of
                      // "R" is suppressed.
                      m.SetEcho(false);
                  },
                  {"R"}, {"b0"}},
        AnswerRow{"StatusAfterResetOnlyAfterReset", [](DeviceModule& m) { m.SetStatusAfterReset(true); },
                  {"N", "P11"}, {"N", "P11"}}),
    testing::RowName());

TEST_F(DeviceModuleOnLine, ResetIsCountedAndEchoOffSilencesPlainCommands)
{
    auto* module = head.FindModuleAs<DeviceModule>(3);
    ASSERT_NE(module, nullptr);
    module->SetEcho(false);
    ASSERT_TRUE(port->Write(MakeFrame(kKindCommand | 3, "R")));
    ASSERT_TRUE(module->WaitForCommands(1, kDeadlineMs));
    // The command is recorded before the module acts on it: give the bus thread its turn.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (module->ResetCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above also ends at the deadline, so this is what turns a reset that never came into
    // a failure.
    EXPECT_EQ(module->ResetCount(), 1);
    // Read only once the reset has been counted, so that silence is not merely a command still
    // waiting its turn.
    EXPECT_TRUE(port->ReadOnce(200).empty());
}

// A module kind built on the device module: its own command, and the base answers for the rest.
class Counter : public DeviceModule {
public:
    explicit Counter(int busId) : DeviceModule(busId, "61.740-9999") {}
    // Takes "c" for itself and hands everything else to the base, which keeps "b" and "w" working.
    // WithEcho puts the echo in front, so the first "c" yields "c", "c1".
    std::vector<std::string> OnCommand(const std::string& payload) override
    {
        if (payload == "c")
            return WithEcho(payload, {"c" + std::to_string(++m_count)});
        return DeviceModule::OnCommand(payload);
    }

protected:
    // The base asks this virtual when it answers "b", so the reply is "b1" without any SetBusy
    // call.
    bool IsBusy() const override { return true; }

private:
    std::atomic<int> m_count{0};
};

TEST(DeviceModuleKind, DerivedKindsAddCommandsAndKeepTheBaseAnswers)
{
    SimulatedHead head;
    head.SetLoopback(false);
    std::string error;
    ASSERT_TRUE(head.Start(&error)) << error;
    // The module joins a head that is already running.
    head.AddModule(std::make_unique<Counter>(4));
    MasterPort port(head.PortPath());
    ASSERT_TRUE(port.IsOpen());
    // Three frames go out in one write. The six expected payloads hold only if each command's echo
    // and value both come before those of the next command.
    ASSERT_TRUE(port.Write(MakeFrame(kKindCommand | 4, "c") + MakeFrame(kKindCommand | 4, "b")
                           + MakeFrame(kKindCommand | 4, "w")));
    const std::string expected = Answers(4, {"c", "c1", "b", "b1", "w", "w61.740-9999"});
    EXPECT_EQ(Hex(port.Read(expected.size())), Hex(expected));
}

TEST(DeviceModuleKind, HeadDescriptionNamesIt)
{
    SimulatedHead head;
    std::string error;
    ASSERT_TRUE(ConfigureHead(head, "device on 0, module on 1", &error)) << error;
    EXPECT_NE(head.FindModuleAs<DeviceModule>(0), nullptr);
    // A module does exist on id 1, but it is a plain one: the typed lookup gives null for another
    // kind as well as for an empty id.
    EXPECT_EQ(head.FindModuleAs<DeviceModule>(1), nullptr);
}

}  // namespace
}  // namespace simhead
