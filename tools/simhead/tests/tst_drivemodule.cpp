// The simulated drive module seen from the master's side of the line: real bytes through the
// pseudo-terminal, plain POSIX I/O.
#include "tools/simhead/drivemodule.h"

#include "tools/simhead/frame.h"
#include "tools/simhead/simulatedhead.h"

#include "moduletest.h"
#include "rowname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace simhead {
namespace {

using testing::ModuleTest;
using testing::WaitUntilStill;

// Checks the drive module both by what it answers on the line and by what its accessors report.
// The fixture puts one drive on the bus, and commands go through Exchange, which must be told how
// many answer frames to expect: the echo, plus one if a value or status follows. A target and a
// step frequency are sent first, then a "G" command starts the move. Motion runs in real time, so
// tests either wait until the axis is still or sleep and check against bounds.
constexpr int kBusId = 2;

class DriveModuleTest : public ModuleTest {
protected:
    void SetUp() override
    {
        // The id in this text must agree with kBusId. The macro is needed because a fatal failure
        // inside StartHead returns only from StartHead, and SetUp would otherwise carry on.
        ASSERT_NO_FATAL_FAILURE(StartHead("drive on 2"));
        drive = head.FindModuleAs<DriveModule>(kBusId);
        ASSERT_NE(drive, nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenPort());
    }

    // Sends one command and returns the payloads of the `answers` frames the module sends back
    // (its echo included), after the command's own loopback.
    std::vector<std::string> Exchange(const std::string& command, size_t answers)
    {
        return ModuleTest::Exchange(kBusId, command, answers);
    }

    // The counter as the module reports it.
    std::string Position() { return Exchange("p", 2).back(); }

    // Not owned: the module belongs to the head, so the pointer is good only while the head lives.
    DriveModule* drive = nullptr;
};

struct RequestCase {
    const char* name;
    const char* command;
    std::vector<std::string> answers;  // echo first
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class DriveModuleRequests : public DriveModuleTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(DriveModuleRequests, Answer)
{
    const RequestCase& c = GetParam();
    // Set for every row, though only "p" reports it: -1234 becomes a sign and seven digits,
    // "p-0001234".
    drive->SetCounter(-1234);
    // The length of the expected list also tells Exchange how many frames to collect, so a row
    // must list the echo too.
    EXPECT_EQ(Exchange(c.command, c.answers.size()), c.answers);
}

// Apart from the position, these are the values of a drive nobody has configured; changing a
// default in the module means changing its row.
const RequestCase kRequests[] = {
    {"steps_per_round", "u", {"u", "u4000"}},
    {"max_frequency", "f", {"f", "f5000"}},
    {"acceleration", "a", {"a", "a10"}},
    {"position_signed_seven_digits", "p", {"p", "p-0001234"}},
    {"identity", "w", {"w", "w61.740-1000"}},
    {"version", "v", {"v", "v03.12"}},
    {"idle", "b", {"b", "b0"}},
    {"target_only_echoed", "S+0000100", {"S+0000100"}},
};

INSTANTIATE_TEST_SUITE_P(DriveModule, DriveModuleRequests, ::testing::ValuesIn(kRequests), testing::RowName());

TEST_F(DriveModuleTest, KnobsChangeTheAnswers)
{
    drive->SetStepsPerRound(3600);
    drive->SetMaxFrequency(8000);
    drive->SetAcceleration(25);
    drive->SetCounter(42);
    EXPECT_EQ(Exchange("u", 2).back(), "u3600");
    EXPECT_EQ(Exchange("f", 2).back(), "f8000");
    EXPECT_EQ(Exchange("a", 2).back(), "a25");
    EXPECT_EQ(Position(), "p+0000042");
    // Without echo only the value comes.
    EXPECT_TRUE(Exchange("E0", 0).empty());
    // One answer instead of two, since "E0" has removed the echo.
    EXPECT_EQ(Exchange("u", 1), std::vector<std::string>{"u3600"});
}

TEST_F(DriveModuleTest, AbsoluteMoveIsBusyThenArrives)
{
    Exchange("S-0000500", 1);
    Exchange("F01000", 1);  // 500 steps at 1000 steps/s: half a second
    EXPECT_EQ(drive->Frequency(), 1000);
    // The goal is known as soon as "S" is handled, before "G0" sets the axis going.
    EXPECT_EQ(drive->Goal(), -500);
    Exchange("G0", 1);
    // Has to be asked within the half second the move lasts, or the drive would already answer
    // "b0".
    EXPECT_EQ(Exchange("b", 2).back(), "b1");
    ASSERT_TRUE(WaitUntilStill(drive));
    EXPECT_EQ(Exchange("b", 2).back(), "b0");
    EXPECT_EQ(Position(), "p-0000500");
}

TEST_F(DriveModuleTest, PositionAdvancesAtTheStepFrequency)
{
    Exchange("S+0001000", 1);
    Exchange("F00500", 1);  // two seconds for the whole way
    // Taken before "G0" is sent, and the end is taken after the counter is read, so the elapsed
    // time is never shorter than the time the axis has run.
    const auto start = std::chrono::steady_clock::now();
    Exchange("G0", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int64_t counter = drive->Counter();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(counter, 0);
    // An upper bound, not an exact position: 400 ms at 500 steps/s allows 200 + 1 steps. The extra
    // step covers the fraction of a millisecond cut off by the cast, and a slow machine only
    // raises the bound.
    EXPECT_LE(counter, elapsed * 500 / 1000 + 1);
    EXPECT_TRUE(drive->IsMoving());
}

struct MotionCase {
    const char* name;
    int64_t start;
    std::vector<std::string> commands;  // each answered by its echo alone
    int64_t counter;                    // where the counter ends
};

void PrintTo(const MotionCase& c, std::ostream* os) { *os << c.name; }

class DriveModuleMotion : public DriveModuleTest, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(DriveModuleMotion, EndsAt)
{
    const MotionCase& c = GetParam();
    drive->SetCounter(c.start);
    // Reading each echo before sending the next command keeps the target and frequency ahead of
    // the start.
    for (const std::string& command : c.commands)
        EXPECT_EQ(Exchange(command, 1), std::vector<std::string>{command});
    ASSERT_TRUE(WaitUntilStill(drive));
    EXPECT_EQ(drive->Counter(), c.counter);
}

// The same target tells "G0" and "G1" apart: from 100, "S-0000200" ends at -200 as a position but
// at 100 - 200 = -100 as a distance. A move to where the axis already stands must also come to
// rest, and the reference run "Y" leaves the counter at 0 from -150.
const MotionCase kMotions[] = {
    {"absolute", 100, {"S-0000200", "F09999", "G0"}, -200},
    {"relative_adds_to_the_counter", 100, {"S-0000200", "F09999", "G1"}, -100},
    {"to_where_it_stands", 300, {"S+0000300", "G0"}, 300},
    {"zero_point", 777, {"N"}, 0},
    {"reference_run_ends_at_zero", -150, {"F09999", "Y"}, 0},
};

INSTANTIATE_TEST_SUITE_P(DriveModule, DriveModuleMotion, ::testing::ValuesIn(kMotions), testing::RowName());

TEST_F(DriveModuleTest, ContinuousRunUntilStopped)
{
    struct Row {
        const char* run;
        int sign;  // of the counter's change: up in angle counts the counter down
    };
    for (const Row& row : {Row{"G2", -1}, Row{"G3", 1}}) {
        SCOPED_TRACE(row.run);
        // Starting from 0 makes the stopped counter equal to the change, so its sign is the
        // direction. It also clears what the previous row left.
        drive->SetCounter(0);
        Exchange("F02000", 1);
        Exchange(row.run, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(drive->IsMoving());
        Exchange("O2", 1);
        // No waiting here: the axis must be at rest by the time the echo of "O2" has been read.
        EXPECT_FALSE(drive->IsMoving());
        const int64_t stopped = drive->Counter();
        // One comparison serves both directions: a counter of -200 after "G2" times -1 gives 200,
        // which is above 0.
        EXPECT_GT(stopped * row.sign, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(drive->Counter(), stopped);
    }
}

TEST_F(DriveModuleTest, ResetStopsTheAxis)
{
    // At 1000 steps/s this way takes 100 seconds, so an axis at rest after "R" was stopped and did
    // not simply arrive.
    Exchange("S+0100000", 1);
    Exchange("F01000", 1);
    Exchange("G0", 1);
    EXPECT_TRUE(drive->IsMoving());
    Exchange("R", 1);
    EXPECT_FALSE(drive->IsMoving());
}

TEST_F(DriveModuleTest, ZeroPointAndResetReportTheStatusWhenAsked)
{
    // Today's answers without the knob: the echo alone.
    EXPECT_EQ(Exchange("N", 1), std::vector<std::string>{"N"});
    drive->SetStatusAfterReset(true);
    EXPECT_EQ(Exchange("N", 2), (std::vector<std::string>{"N", "b0"}));
    // "N" while the axis runs: the counting starts again, the move goes on, the drive is busy.
    Exchange("S+0100000", 1);
    Exchange("F01000", 1);
    Exchange("G1", 1);
    EXPECT_EQ(Exchange("N", 2), (std::vector<std::string>{"N", "b1"}));
    EXPECT_TRUE(drive->IsMoving());
    // Unlike "N", the reset ends the move before the status is formed, hence "b0" straight after a
    // "b1".
    EXPECT_EQ(Exchange("R", 2), (std::vector<std::string>{"R", "b0"}));
    EXPECT_FALSE(drive->IsMoving());
}

TEST_F(DriveModuleTest, SettingsAreRecorded)
{
    // -1 stands for a sleep power that no "I" command has set yet.
    EXPECT_EQ(drive->SleepPower(), -1);
    Exchange("I3", 1);
    Exchange("J7", 1);
    // The leading zeros are only padding: the recorded value is 12.
    Exchange("A00012", 1);
    EXPECT_EQ(drive->SleepPower(), 3);
    EXPECT_EQ(drive->WorkPower(), 7);
    EXPECT_EQ(drive->AccelerationTime(), 12);
}

TEST_F(DriveModuleTest, PinsAreRecordedUntilReset)
{
    // The first digit is the pin and the rest its setting: "P21" makes pin 2 an output, "Q153"
    // gives pin 1 function 53. Pin 4 is out of range and "Q2" and "P1" lack a setting, yet these
    // are echoed like the others.
    for (const char* command : {"P21", "Q210", "P10", "Q153", "P41", "Q410", "Q2", "P1"})
        EXPECT_EQ(Exchange(command, 1), std::vector<std::string>{command});
    EXPECT_TRUE(drive->PinIsOutput(2));
    EXPECT_EQ(drive->PinFunction(2), DriveModule::kStepPulseFunction);
    EXPECT_FALSE(drive->PinIsOutput(1));
    EXPECT_EQ(drive->PinFunction(1), 53);
    EXPECT_EQ(drive->PinFunction(0), 0) << "malformed and out-of-range pin commands change nothing";
    EXPECT_FALSE(drive->PinIsOutput(4));

    Exchange("R", 1);
    // A reset returns pins to input with function 0, so a master has to send its pin setup again
    // afterwards.
    EXPECT_FALSE(drive->PinIsOutput(2));
    EXPECT_EQ(drive->PinFunction(2), 0);
    EXPECT_EQ(drive->PinFunction(1), 0);
}

}  // namespace
}  // namespace simhead
