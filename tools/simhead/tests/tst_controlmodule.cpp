// The simulated control modules seen from the master's side of the line: real bytes through the
// pseudo-terminal, plain POSIX I/O.
#include "tools/simhead/controlmodule.h"

#include "tools/simhead/frame.h"
#include "tools/simhead/simulatedhead.h"

#include "moduletest.h"
#include "rowname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace simhead {
namespace {

using testing::ModuleTest;

constexpr int kControlId = 5;
constexpr int kCombinedId = 6;

// The module pointers belong to the head and hold as long as no module is replaced. SetUp runs
// before each test, so every test and table row gets a fresh head.
class ControlModuleTest : public ModuleTest {
protected:
    void SetUp() override
    {
        // A fatal assertion in StartHead only leaves StartHead; the wrapper makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(StartHead("control module on 5, control and drive module on 6"));
        // FindModuleAs gives null for a missing module and for one of another kind, so the checks
        // below catch both.
        control = head.FindModuleAs<ControlModule>(kControlId);
        combined = head.FindModuleAs<ControlDriveModule>(kCombinedId);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(combined, nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenPort());
    }

    ControlModule* control = nullptr;
    ControlDriveModule* combined = nullptr;
};

struct RequestCase {
    const char* name;
    int busId;
    const char* command;
    std::vector<std::string> answers;  // echo first
};

// googletest calls this to show a parameter by name instead of as raw bytes.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class ControlModuleRequests : public ControlModuleTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ControlModuleRequests, Answer)
{
    const RequestCase& c = GetParam();
    // The expected list also sets how many frames to wait for, so a missing answer runs into
    // Exchange's deadline and then fails the comparison.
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
    // The first digit names the relay and the second its state: L31 and then L30 leave relay 3
    // off, while 0 and 9 stay on.
    for (const char* command : {"L31", "L01", "L91", "L30"})
        Exchange(kControlId, command, 1);
    EXPECT_TRUE(control->RelayState(0));
    EXPECT_FALSE(control->RelayState(3));
    EXPECT_TRUE(control->RelayState(9));
    EXPECT_FALSE(control->RelayState(10));

    // Waiting for the echo means the module has already handled the command when its state is read
    // directly.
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
    // The first payload is the echo "x", so back() is the reading.
    EXPECT_EQ(Exchange(kControlId, "x", 2).back(), "x55");
    control->SetSupplyReading(-3);
    EXPECT_EQ(Exchange(kControlId, "x", 2).back(), "x-3");
    EXPECT_EQ(control->SupplyRequests(), 2);
}

TEST_F(ControlModuleTest, PinsKeepTheirBindings)
{
    // Q290,05/0000300 sets pin 2 to function 90 with 5 and 300; Q295,00/0000007 adds the 7 as
    // third and leaves those alone. P31 makes pin 3 an output.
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
    // Malformed commands are still echoed, so only the state checks after the loop show that they
    // were not carried out. L12 names relay 1 with a state other than 0 or 1.
    for (const char* command : {"Q2", "Q290,5/300", "Q490,05/0000300", "P9", "L", "LA1", "L12"})
        EXPECT_EQ(Exchange(kControlId, command, 1), std::vector<std::string>{command});
    EXPECT_EQ(control->PinState(2), ControlModule::Pin{});
    EXPECT_FALSE(control->RelayState(1));
}

struct PulseCase {
    const char* name;
    std::vector<std::string> commands;  // to the control module
    int pin;
    int64_t pulses;
    int64_t intervals;
    int64_t pulsesOn;
    bool relay1;  // relay 1 after the pulses
};

void PrintTo(const PulseCase& c, std::ostream* os) { *os << c.name; }

class ControlModulePulses : public ControlModuleTest, public ::testing::WithParamInterface<PulseCase> {};

TEST_P(ControlModulePulses, BoundPinsCountStepPulses)
{
    const PulseCase& c = GetParam();
    for (const std::string& command : c.commands)
        Exchange(kControlId, command, 1);
    // Called straight on the module, not over the line; the exchanges before it have already set
    // the pins.
    const ControlModule::PulseCount count = control->FeedStepPulses(c.pin, c.pulses);
    EXPECT_EQ(count.intervals, c.intervals);
    EXPECT_EQ(count.pulsesOn, c.pulsesOn);
    EXPECT_EQ(control->RelayState(1), c.relay1);
}

// In the first row 20000 x 9 / 500 gives 360 intervals, and 250 of 500 keeps the relay on for half
// the pulses, 10000. A zero denominator yields no intervals.
const PulseCase kPulses[] = {
    // 9 / 500: an interval every 55.6 pulses, on for half of it; 20000 pulses end on a boundary.
    {"relay_half_of_each_interval", {"Q291,09/0000500", "Q295,00/0000250"}, 2, 20000, 360, 10000, true},
    // Pin 0 drives pin 1 every fourth pulse for one pulse: counts 1 2 3 0 1 2 3 0 1 2.
    {"pin_every_fourth_pulse", {"Q081,01/0000004", "Q095,00/0000001"}, 0, 10, 2, 2, false},
    {"unbound_pin_counts_nothing", {"Q210"}, 2, 100, 0, 0, false},
    {"binding_without_denominator", {"Q291,01/0000000", "Q295,00/0000001"}, 2, 100, 0, 0, false},
    {"plain_function_ends_the_binding", {"Q291,01/0000002", "Q295,00/0000002", "Q200"}, 2, 10, 0, 0, false},
};

INSTANTIATE_TEST_SUITE_P(ControlModule, ControlModulePulses, ::testing::ValuesIn(kPulses), testing::RowName());

}  // namespace
}  // namespace simhead
