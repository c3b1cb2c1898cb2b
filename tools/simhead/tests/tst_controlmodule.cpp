// The simulated control modules seen from the master's side of the line: real bytes through the
// pseudo-terminal, plain POSIX I/O.
#include "tools/simhead/controlmodule.h"

#include "tools/simhead/frame.h"
#include "tools/simhead/simulatedhead.h"

#include "masterport.h"
#include "rowname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace simhead {
namespace {

using testing::kDeadlineMs;
using testing::MasterPort;

constexpr int kControlId = 5;
constexpr int kCombinedId = 6;

class ControlModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(ConfigureHead(head, "control module on 5, control and drive module on 6", &error)) << error;
        ASSERT_TRUE(head.Start(&error)) << error;
        control = head.FindModuleAs<ControlModule>(kControlId);
        combined = head.FindModuleAs<ControlDriveModule>(kCombinedId);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(combined, nullptr);
        port = std::make_unique<MasterPort>(head.PortPath());
        ASSERT_TRUE(port->IsOpen()) << head.PortPath();
    }

    // Sends one command to a bus id and returns the payloads of the `answers` frames that come
    // back (the echo included), after the command's own loopback.
    std::vector<std::string> Exchange(int busId, const std::string& command, size_t answers)
    {
        const auto commandHeader = static_cast<unsigned char>(kKindCommand | busId);
        EXPECT_TRUE(port->Write(MakeFrame(commandHeader, command)));
        std::vector<std::string> payloads;
        std::string pending;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        bool loopbackSeen = false;
        while ((!loopbackSeen || payloads.size() < answers) && std::chrono::steady_clock::now() < deadline) {
            pending += port->ReadOnce(testing::MillisecondsLeft(deadline));
            for (size_t end; (end = pending.find(char(kFrameEnd))) != std::string::npos;) {
                const std::string one = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (one.empty())
                    continue;
                const auto header = static_cast<unsigned char>(one[0]);
                if (!loopbackSeen && header == commandHeader) {
                    loopbackSeen = true;
                    continue;
                }
                EXPECT_EQ(header, kKindAnswer | busId) << DescribeFrame(header, one.substr(1));
                payloads.push_back(one.substr(1));
            }
        }
        EXPECT_TRUE(pending.empty()) << pending;
        return payloads;
    }

    SimulatedHead head;
    ControlModule* control = nullptr;
    ControlDriveModule* combined = nullptr;
    std::unique_ptr<MasterPort> port;
};

struct RequestCase {
    const char* name;
    int busId;
    const char* command;
    std::vector<std::string> answers;  // echo first
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class ControlModuleRequests : public ControlModuleTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ControlModuleRequests, Answer)
{
    const RequestCase& c = GetParam();
    EXPECT_EQ(Exchange(c.busId, c.command, c.answers.size()), c.answers);
}

const RequestCase kRequests[] = {
    {"control_identity", kControlId, "w", {"w", "w61.740-0100"}},
    {"control_version", kControlId, "v", {"v", "v03.12"}},
    {"control_manufacturer", kControlId, "m", {"m", "mHALDOR"}},
    {"supply_reading", kControlId, "x", {"x", "x100"}},
    {"relay_echoed", kControlId, "L31", {"L31"}},
    {"binding_echoed", kControlId, "Q290,05/0000300", {"Q290,05/0000300"}},
    {"combined_identity", kCombinedId, "w", {"w", "w08.630-2000"}},
    {"combined_steps_per_round", kCombinedId, "u", {"u", "u4000"}},
    {"combined_relay_echoed", kCombinedId, "L91", {"L91"}},
};

INSTANTIATE_TEST_SUITE_P(ControlModule, ControlModuleRequests, ::testing::ValuesIn(kRequests), testing::RowName());

TEST_F(ControlModuleTest, RelaysFollowTheirCommandsAndResetSwitchesThemOff)
{
    for (const char* command : {"L31", "L01", "L91", "L30"})
        Exchange(kControlId, command, 1);
    EXPECT_TRUE(control->RelayState(0));
    EXPECT_FALSE(control->RelayState(3));
    EXPECT_TRUE(control->RelayState(9));
    EXPECT_FALSE(control->RelayState(10));

    Exchange(kControlId, "R", 1);
    for (int relay = 0; relay < RelayBank::kRelayCount; ++relay)
        EXPECT_FALSE(control->RelayState(relay)) << relay;

    // The combined module's relays are its own.
    Exchange(kCombinedId, "L41", 1);
    EXPECT_TRUE(combined->RelayState(4));
    EXPECT_FALSE(control->RelayState(4));
}

TEST_F(ControlModuleTest, SupplyReadingIsAKnob)
{
    control->SetSupplyReading(55);
    EXPECT_EQ(Exchange(kControlId, "x", 2).back(), "x55");
    control->SetSupplyReading(-3);
    EXPECT_EQ(Exchange(kControlId, "x", 2).back(), "x-3");
    EXPECT_EQ(control->SupplyRequests(), 2);
}

TEST_F(ControlModuleTest, PinsKeepTheirBindings)
{
    for (const char* command : {"P20", "Q290,05/0000300", "Q295,00/0000007", "P31", "Q302"})
        Exchange(kControlId, command, 1);
    ControlModule::Pin bound;
    bound.function = 90;
    bound.first = 5;
    bound.second = 300;
    bound.third = 7;
    EXPECT_EQ(control->PinState(2), bound);
    ControlModule::Pin output;
    output.output = true;
    output.function = 2;
    EXPECT_EQ(control->PinState(3), output);

    // Function 0 ends the binding; malformed pin commands change nothing.
    Exchange(kControlId, "Q200", 1);
    EXPECT_EQ(control->PinState(2), ControlModule::Pin{});
    for (const char* command : {"Q2", "Q290,5/300", "Q490,05/0000300", "P9", "L", "LA1", "L12"})
        EXPECT_EQ(Exchange(kControlId, command, 1), std::vector<std::string>{command});
    EXPECT_EQ(control->PinState(2), ControlModule::Pin{});
    EXPECT_FALSE(control->RelayState(1));
}

}  // namespace
}  // namespace simhead
