// The stepper drive end to end: a drive registered on the bus master over a pseudo-terminal,
// against the simulated drive module of the simulated head.
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "platform/hostwindow.h"
#include "platform/portmap.h"
#include "platform/sync.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/simulatedhead.h"

#include "BusTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bustest::kDeadlineMs;
using bustest::WaitFor;

constexpr unsigned char kCom = 88;
constexpr unsigned char kBusId = 2;
constexpr int64_t kStepsPerRound = 3600;  // ten steps a degree
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const auto* const kIdentity = reinterpret_cast<const unsigned char*>("61.740-1000");

// The drive with a view of its pending queue, for the cases that depend on what waits there.
class InspectableDrive : public CTrelixDeviceDrive {
public:
    using CTrelixDeviceDrive::CTrelixDeviceDrive;

    std::vector<std::string> PendingPayloads()
    {
        LockQ();
        std::vector<std::string> payloads;
        for (CMemoryItem* item = m_qPending.GetItem(0); item; item = item->GetNextItem()) {
            const auto* packet = static_cast<TrelixPacket*>(item);
            payloads.emplace_back(reinterpret_cast<const char*>(packet->m_Payload.m_pData), packet->m_Payload.m_nLength);
        }
        UnlockQ();
        return payloads;
    }
};

// Sets the limits that are numbers; NaN stands for no limit.
bool SetLimits(CTrelixDeviceDrive* drive, double lower, double upper)
{
    bool set = true;
    if (!std::isnan(lower))
        set = drive->SetConstraint(CONSTRAINT_LOWER_LIMIT, &lower, sizeof lower) && set;
    if (!std::isnan(upper))
        set = drive->SetConstraint(CONSTRAINT_UPPER_LIMIT, &upper, sizeof upper) && set;
    return set;
}

class DriveOnBus : public bustest::HeadOnBus {
protected:
    DriveOnBus() : HeadOnBus(kCom) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ConfigureHead("drive on 2"));
        m_module = m_head.FindModuleAs<simhead::DriveModule>(kBusId);
        ASSERT_NE(m_module, nullptr);
        m_module->SetStepsPerRound(kStepsPerRound);
        ASSERT_NO_FATAL_FAILURE(OpenBus());
    }

    // Lists a drive at bus id 2. With init, runs its Init and waits until it knows its module:
    // steps per round, maximum frequency, firmware version and position, and is idle.
    InspectableDrive* AddDrive(bool init = true)
    {
        auto* drive = List(new InspectableDrive(kIdentity), kBusId);
        if (!drive)
            return nullptr;
        if (init) {
            EXPECT_TRUE(drive->Init());
            EXPECT_TRUE(WaitFor([&] {
                return drive->GetStepsPerRound() != 0 && drive->GetMaxStepFreq() != 0 && drive->GetStatusVersion() != 0
                    && drive->GetStepPosition() != CTrelixDeviceDrive::kPositionUnknown && !drive->GetStatusBusy();
            })) << "the drive never learnt its module";
        }
        return drive;
    }

    // Waits until the move has ended: the drive is idle and the module stands still.
    bool WaitUntilIdle(CTrelixDeviceDrive* drive)
    {
        return WaitFor([&] { return !drive->GetStatusBusy() && !m_module->IsMoving(); });
    }

    // The commands the module received from index `first` on, without the position requests
    // the poll sends all the time.
    std::vector<std::string> CommandsSince(size_t first)
    {
        const std::vector<std::string> all = m_module->Commands();
        std::vector<std::string> commands;
        for (size_t i = first; i < all.size(); ++i) {
            if (all[i] != "p")
                commands.push_back(all[i]);
        }
        return commands;
    }

    // Waits until the module has received `command` since `first`.
    bool WaitForCommand(size_t first, const std::string& command)
    {
        return WaitFor([&] {
            const std::vector<std::string> commands = CommandsSince(first);
            return std::find(commands.begin(), commands.end(), command) != commands.end();
        });
    }

    // Nothing but the poll reached the module since `first`: a version request queued now is
    // the first command to arrive, since it goes out behind anything queued before it.
    void ExpectNothingSentSince(CTrelixDeviceDrive* drive, size_t first)
    {
        ASSERT_TRUE(drive->SendCommand("v", false, false, true));
        ASSERT_TRUE(WaitForCommand(first, "v"));
        EXPECT_EQ(CommandsSince(first), std::vector<std::string>{"v"});
    }

    simhead::DriveModule* m_module = nullptr;
};

// ---- moving ----

TEST_F(DriveOnBus, GotoIsBusyThenReportsItsNewPosition)
{
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->GetDriverId(), DRIVER_ID_DRIVE);
    EXPECT_DOUBLE_EQ(drive->GetCurrentPosition(), 0);
    m_window.Clear();
    const size_t before = m_module->CommandCount();

    // 900 steps at 600 steps a second: long enough for the poll to see the axis on its way.
    ASSERT_TRUE(drive->Goto(90, 0.12));
    EXPECT_TRUE(drive->GetStatusBusy());
    ASSERT_TRUE(WaitUntilIdle(drive));

    EXPECT_EQ(m_module->Counter(), -900);
    EXPECT_DOUBLE_EQ(drive->GetCurrentPosition(), 90);
    EXPECT_DOUBLE_EQ(drive->GetTargetAngle(), 90);
    const std::vector<std::string> expected = {"S-0000900", "F00600", "I9", "J9", "A00010", "G0"};
    EXPECT_EQ(CommandsSince(before), expected);

    // Busy first, then the positions on the way, then idle again.
    std::vector<int64_t> states;
    for (platform::HostMessage message; m_window.Take(message, 0);) {
        if (message.message == platform::WM_DEVICE_STATE && message.wParam == kBusId)
            states.push_back(message.lParam);
    }
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), DEVICE_STATE_BUSY);
    const auto lastChange = std::find(states.rbegin(), states.rend(), int64_t(DEVICE_STATE_CHANGED));
    ASSERT_NE(lastChange, states.rend()) << "no position reached the host";
    EXPECT_NE(std::find(states.rbegin(), lastChange, int64_t(DEVICE_STATE_BUSY)), lastChange)
        << "no busy message after the last position";
}

struct LimitCase {
    const char* name;
    double lower;  // NaN: none
    double upper;
    bool relative;  // Go instead of Goto
    double value;
    const char* target;  // the "S" command
    double reached;      // degrees
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class DriveLimits : public DriveOnBus, public testing::WithParamInterface<LimitCase> {};

TEST_P(DriveLimits, MovesStopAtTheLimits)
{
    const LimitCase& c = GetParam();
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(SetLimits(drive, c.lower, c.upper));
    const size_t before = m_module->CommandCount();

    ASSERT_TRUE(c.relative ? drive->Go(c.value, 1.0) : drive->Goto(c.value, 1.0));
    // Hosts count their relative moves: the target grows by what they asked for.
    EXPECT_DOUBLE_EQ(drive->GetTargetAngle(), c.value);
    ASSERT_TRUE(WaitUntilIdle(drive));
    EXPECT_EQ(CommandsSince(before).at(0), c.target);
    EXPECT_DOUBLE_EQ(drive->GetCurrentPosition(), c.reached);
    // Once idle, the target is where the axis stands.
    EXPECT_DOUBLE_EQ(drive->GetTargetAngle(), c.reached);
}

const LimitCase kLimitCases[] = {
    {"goto_above_the_upper_limit", kNaN, 45, false, 90, "S-0000450", 45},
    {"goto_below_the_lower_limit", -30, kNaN, false, -90, "S+0000300", -30},
    {"go_cut_at_the_lower_limit", -30, 45, true, -100, "S+0000300", -30},
    {"go_within_the_limits", -30, 45, true, 20, "S-0000200", 20},
};

INSTANTIATE_TEST_SUITE_P(Drive, DriveLimits, testing::ValuesIn(kLimitCases),
                         [](const testing::TestParamInfo<LimitCase>& row) { return std::string(row.param.name); });

struct EndlessCase {
    const char* name;
    int64_t startCounter;  // the module's counter: -10 x the angle it stands at
    double lower;          // NaN: none
    double upper;
    const char* target;    // the "S" command of Goto (10); null: refused, nothing sent
    double reached;        // NaN: not waited for
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

class DriveEndless : public DriveOnBus, public testing::WithParamInterface<EndlessCase> {};

TEST_P(DriveEndless, GotoTakesTheWayTheLimitsAllow)
{
    const EndlessCase& c = GetParam();
    m_module->SetCounter(c.startCounter);
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    const double start = -static_cast<double>(c.startCounter) / 10;
    ASSERT_TRUE(WaitFor([&] { return std::fabs(drive->GetTargetAngle() - start) < 1e-9; }));
    ASSERT_TRUE(drive->SetConstraint(CONSTRAINT_ENDLESS, nullptr, 0));
    ASSERT_TRUE(SetLimits(drive, c.lower, c.upper));
    const size_t before = m_module->CommandCount();

    if (!c.target) {
        EXPECT_FALSE(drive->Goto(10, 1.0));
        EXPECT_EQ(drive->SendQueueCount() + drive->PendingQueueCount(), 0u);
        ExpectNothingSentSince(drive, before);
        return;
    }
    ASSERT_TRUE(drive->Goto(10, 1.0));
    ASSERT_TRUE(WaitForCommand(before, "G0"));
    EXPECT_EQ(CommandsSince(before).at(0), c.target);
    if (!std::isnan(c.reached)) {
        ASSERT_TRUE(WaitUntilIdle(drive));
        EXPECT_NEAR(drive->GetCurrentPosition(), c.reached, 1e-9);
    }
}

const EndlessCase kEndlessCases[] = {
    // From 350 to 10: up by 20 across the full turn, ending at 370.
    {"shorter_way_up_across_the_turn", -3500, kNaN, kNaN, "S-0003700", 370},
    {"upper_limit_sends_it_down", -3500, kNaN, 355, "S-0000100", 10},
    {"both_ways_blocked", -3500, 20, 355, nullptr, kNaN},
    // Whole turns count: the way is found within the turn and added to where the axis is.
    {"two_turns_on", -7100, kNaN, kNaN, "S-0007300", kNaN},
    {"below_zero", 100, kNaN, kNaN, "S-0000100", kNaN},
    // A whole number of turns normalises to 360, not 0, so the lower limit lets it go up.
    {"whole_turns_count_as_360", -7200, 355, kNaN, "S-0007300", kNaN},
};

INSTANTIATE_TEST_SUITE_P(Drive, DriveEndless, testing::ValuesIn(kEndlessCases),
                         [](const testing::TestParamInfo<EndlessCase>& row) { return std::string(row.param.name); });

TEST_F(DriveOnBus, PowersAndAccelerationGoOutBeforeTheNextMoveOnly)
{
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    EXPECT_TRUE(drive->SetupSleepPower(0.3));
    EXPECT_TRUE(drive->SetupWorkPower(0.75));
    EXPECT_TRUE(drive->SetupAccelerationTime(1.25));
    size_t before = m_module->CommandCount();
    ASSERT_TRUE(drive->Go(10, 1.0));
    ASSERT_TRUE(WaitUntilIdle(drive));
    std::vector<std::string> expected = {"S-0000100", "F05000", "I3", "J7", "A00012", "G1"};
    EXPECT_EQ(CommandsSince(before), expected);
    EXPECT_EQ(m_module->SleepPower(), 3);
    EXPECT_EQ(m_module->WorkPower(), 7);
    EXPECT_EQ(m_module->AccelerationTime(), 12);

    // Unchanged settings are not sent again, the same acceleration time included.
    EXPECT_TRUE(drive->SetupAccelerationTime(1.25));
    before = m_module->CommandCount();
    ASSERT_TRUE(drive->Go(10, 1.0));
    ASSERT_TRUE(WaitUntilIdle(drive));
    expected = {"S-0000100", "F05000", "G1"};
    EXPECT_EQ(CommandsSince(before), expected);
    EXPECT_DOUBLE_EQ(drive->GetCurrentPosition(), 20);
}

TEST(Drive, PowerAndAccelerationValues)
{
    struct Row {
        const char* name;
        double value;
        int tenths;
    };
    const Row powers[] = {
        {"clamped_to_nine_tenths", 0.95, 9}, {"small_rounds_up_to_one", 0.05, 1}, {"negative_is_off", -0.2, 0},
        {"zero", 0, 0},                      {"truncated", 0.37, 3},
    };
    CTrelixDeviceDrive drive;
    for (const Row& row : powers) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(drive.SetupSleepPower(row.value));
        EXPECT_EQ(drive.GetSleepPower(), row.tenths);
        EXPECT_TRUE(drive.SetupWorkPower(row.value));
        EXPECT_EQ(drive.GetWorkPower(), row.tenths);
    }
    EXPECT_TRUE(drive.SetupAccelerationTime(1.25));
    EXPECT_EQ(drive.GetAccelerationTime(), 12);
}

// ---- what a move needs to know first ----

TEST_F(DriveOnBus, GotoBeforeTheModuleIsKnownAsksAndTheRetryWorks)
{
    InspectableDrive* drive = AddDrive(false);
    ASSERT_NE(drive, nullptr);
    // No steps per round yet: refused, and the request for them goes out.
    EXPECT_FALSE(drive->Goto(10, 1.0));
    ASSERT_TRUE(WaitFor([&] { return drive->GetStepsPerRound() == kStepsPerRound; }));
    // No maximum frequency yet: the same for it.
    EXPECT_FALSE(drive->Goto(10, 1.0));
    ASSERT_TRUE(WaitFor([&] { return drive->GetMaxStepFreq() != 0; }));
    EXPECT_TRUE(drive->Goto(10, 1.0));
    // Without Init nothing polls the position, so only the module tells that the move ended.
    ASSERT_TRUE(WaitFor([&] { return m_module->Counter() == -100 && !m_module->IsMoving(); }));
    const std::vector<std::string> commands = CommandsSince(0);
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "u");
    // The "S" of the first refused move never went out; the second one's did, before its "f".
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "S-0000100"), 2);
    EXPECT_NE(std::find(commands.begin(), commands.end(), "f"), commands.end());
}

struct FirmwareCase {
    const char* name;
    int major;
    int minor;
    int64_t maxFrequency;
    double speed;
    const char* frequency;  // the "F" command
};

void PrintTo(const FirmwareCase& c, std::ostream* os) { *os << c.name; }

class DriveFirmware : public DriveOnBus, public testing::WithParamInterface<FirmwareCase> {};

TEST_P(DriveFirmware, StepFrequencyOfASpeed)
{
    const FirmwareCase& c = GetParam();
    m_module->SetVersion(c.major, c.minor);
    m_module->SetMaxFrequency(c.maxFrequency);
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    const size_t before = m_module->CommandCount();
    ASSERT_TRUE(drive->Goto(5, c.speed));
    ASSERT_TRUE(WaitForCommand(before, "G0"));
    EXPECT_EQ(CommandsSince(before).at(1), c.frequency);
    // Continuous runs need firmware 2.00 (behind the move, the run waits its turn).
    EXPECT_EQ(drive->SERVO_GoUp(0.5), c.major >= 2);
    EXPECT_EQ(drive->GPIO_OutputSteps(0), c.major >= 2);
}

const FirmwareCase kFirmwareCases[] = {
    {"firmware_1_steps_three_quarters", 1, 5, 4000, 1.0, "F03000"},
    {"firmware_2_steps_ninety_two_percent", 2, 10, 5000, 0.5, "F02300"},
    {"firmware_3_steps_at_full_speed", 3, 12, 5000, 1.0, "F05000"},
    {"tiny_speed_steps_at_least_once", 3, 12, 5000, 1e-9, "F00001"},
};

INSTANTIATE_TEST_SUITE_P(Drive, DriveFirmware, testing::ValuesIn(kFirmwareCases),
                         [](const testing::TestParamInfo<FirmwareCase>& row) { return std::string(row.param.name); });

TEST_F(DriveOnBus, PinsTakeTheDriveFunctions)
{
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    const size_t before = m_module->CommandCount();
    EXPECT_TRUE(drive->GPIO_OutputSteps(1));       // step pulses out of pin 1
    EXPECT_TRUE(drive->GPIO_Goto(2, 30, 1.0));     // a trigger on pin 2 starts the move to 30
    EXPECT_FALSE(drive->GPIO_Go(4, 10, 1.0));      // there is no pin 4
    ASSERT_TRUE(WaitForCommand(before, "Q251"));
    const std::vector<std::string> expected = {"P11", "Q110", "P20",    "S-0000300", "F05000",
                                               "I9",  "J9",   "A00010", "P20",       "Q251"};
    EXPECT_EQ(CommandsSince(before), expected);
    // The pin table keeps only the functions every module knows: clearing sends nothing.
    EXPECT_EQ(drive->GetGPIOFunction(1), GPIO_function(GPIO_FUNCTION_NONE));
    EXPECT_TRUE(drive->GPIO_clear_function(1));
}

// ---- refusals ----

TEST_F(DriveOnBus, RefusesWhatCannotBeSentAndQueuesNothing)
{
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    const double nan = kNaN;
    struct Row {
        const char* name;
        std::function<bool()> operation;
    };
    const Row rows[] = {
        {"goto_nan", [&] { return drive->Goto(kNaN, 1.0); }},
        {"goto_infinity", [&] { return drive->Goto(-kInf, 1.0); }},
        {"goto_nan_speed", [&] { return drive->Goto(10, kNaN); }},
        {"go_nan", [&] { return drive->Go(kNaN, 1.0); }},
        {"go_infinite_speed", [&] { return drive->Go(10, kInf); }},
        {"reference_nan_speed", [&] { return drive->GotoReference(kNaN); }},
        {"servo_nan_speed", [&] { return drive->SERVO_GoUp(kNaN); }},
        {"pin_goto_nan", [&] { return drive->GPIO_Goto(1, kNaN, 1.0); }},
        {"sleep_power_nan", [&] { return drive->SetupSleepPower(kNaN); }},
        {"acceleration_infinite", [&] { return drive->SetupAccelerationTime(kInf); }},
        {"limit_nan", [&] { return drive->SetConstraint(CONSTRAINT_UPPER_LIMIT, &nan, sizeof nan); }},
        {"limit_of_wrong_size", [&] { return drive->SetConstraint(CONSTRAINT_LOWER_LIMIT, &nan, 4); }},
        {"unknown_constraint", [&] { return drive->SetConstraint(0x1234, nullptr, 0); }},
        // Ten million steps do not fit the module's seven-digit target.
        {"goto_beyond_the_target_field", [&] { return drive->Goto(1e6, 1.0); }},
        {"go_beyond_any_step_count", [&] { return drive->Go(1e300, 1.0); }},
    };
    const size_t before = m_module->CommandCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.operation());
        EXPECT_EQ(drive->PendingQueueCount(), 0u);
        EXPECT_FALSE(drive->GetStatusBusy());
    }
    EXPECT_FALSE(drive->GetConstraint(CONSTRAINT_UPPER_LIMIT, nullptr, 8));
    ExpectNothingSentSince(drive, before);
    EXPECT_DOUBLE_EQ(drive->GetTargetAngle(), 0);
    // The drive still works.
    ASSERT_TRUE(drive->Goto(10, 1.0));
    ASSERT_TRUE(WaitUntilIdle(drive));
    EXPECT_DOUBLE_EQ(drive->GetCurrentPosition(), 10);
}

TEST_F(DriveOnBus, FrequencyThatDoesNotFitItsFieldStopsTheMove)
{
    m_module->SetMaxFrequency(200000);
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    const size_t before = m_module->CommandCount();
    EXPECT_FALSE(drive->Goto(10, 1.0));  // 200000 steps a second: six digits
    EXPECT_TRUE(drive->Goto(10, 0.25));
    ASSERT_TRUE(WaitUntilIdle(drive));
    const std::vector<std::string> commands = CommandsSince(before);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "G0"), 1);
    EXPECT_NE(std::find(commands.begin(), commands.end(), "F50000"), commands.end());
    EXPECT_DOUBLE_EQ(drive->GetCurrentPosition(), 10);
}

// ---- calibration ----

struct CalibrationCase {
    const char* name;
    std::vector<int32_t> x;
    std::vector<int32_t> y;
    bool periodic;
    const char* target;  // the "S" of Goto (90)
};

void PrintTo(const CalibrationCase& c, std::ostream* os) { *os << c.name; }

class DriveCalibration : public DriveOnBus, public testing::WithParamInterface<CalibrationCase> {};

TEST_P(DriveCalibration, GotoGoesThroughTheTable)
{
    const CalibrationCase& c = GetParam();
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    drive->SetCalibration(c.x.data(), c.y.data(), c.x.size(), c.periodic);
    EXPECT_TRUE(drive->IsCalibrated());
    const size_t before = m_module->CommandCount();
    ASSERT_TRUE(drive->Goto(90, 1.0));
    ASSERT_TRUE(WaitUntilIdle(drive));
    EXPECT_EQ(CommandsSince(before).at(0), c.target);
    EXPECT_NEAR(drive->GetCurrentPosition(), 90, 1e-3);
}

const CalibrationCase kCalibrationCases[] = {
    // x counts from the end of the turn: x 2700 is nominal step 900, which the gear needs 950 for.
    {"gear_table", {0, 900, 1800, 2700}, {0, 950, 1800, 2650}, true, "S-0000950"},
    {"identity_table", {0, 900, 1800, 2700}, {0, 900, 1800, 2700}, true, "S-0000900"},
    // Too short to interpolate: linear, not the end of the turn the plain lookup would give.
    {"two_points_fall_back_to_linear", {0, 3600}, {20, 3620}, false, "S-0000900"},
};

INSTANTIATE_TEST_SUITE_P(Drive, DriveCalibration, testing::ValuesIn(kCalibrationCases),
                         [](const testing::TestParamInfo<CalibrationCase>& row) { return std::string(row.param.name); });

// ---- stopping ----

TEST_F(DriveOnBus, StopEndsAContinuousRun)
{
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(drive->SERVO_GoUp(0.1));
    EXPECT_EQ(drive->SERVO_GetDir(), 1);
    EXPECT_FALSE(drive->SERVO_GoDown(0.1));  // already running
    ASSERT_TRUE(WaitFor([&] { return m_module->Counter() < -20; }));  // up in angle
    EXPECT_NEAR(drive->SERVO_GetSpeed(), 0.1, 1e-9);
    EXPECT_TRUE(drive->SERVO_SetSpeed(0.2));
    ASSERT_TRUE(WaitFor([&] { return m_module->Frequency() == 1000; }));

    const size_t before = m_module->CommandCount();
    EXPECT_TRUE(drive->Stop(false, false));
    EXPECT_EQ(drive->SERVO_GetDir(), 0);
    EXPECT_FALSE(drive->SERVO_SetSpeed(0.3));
    ASSERT_TRUE(WaitUntilIdle(drive));
    EXPECT_EQ(CommandsSince(before).at(0), "O2");
    EXPECT_GT(drive->GetCurrentPosition(), 0);
}

TEST_F(DriveOnBus, AbortDropsTheQueuedMovesBackToAZeroPoint)
{
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(drive->Goto(180, 0.01));  // 36 s: it is still on its way when the test ends
    ASSERT_TRUE(WaitFor([&] { return m_module->IsMoving(); }));
    ASSERT_TRUE(drive->GotoReference(1.0));  // waits: "F", "Y", "N", "p"
    ASSERT_TRUE(drive->Goto(20, 1.0));       // waits too: "S", "F", "G0", "p"

    EXPECT_TRUE(drive->Abort());
    const std::vector<std::string> expected = {"p", "F05000", "Y", "N", "O2"};
    EXPECT_EQ(drive->PendingPayloads(), expected);
}

TEST_F(DriveOnBus, ZeroPointAndReferenceRunMakeTheCurrentPositionZero)
{
    struct Row {
        const char* name;
        std::function<bool(CTrelixDeviceDrive*)> operation;
    };
    const Row rows[] = {
        {"zero_point", [](CTrelixDeviceDrive* d) { return d->SetZeroPoint(false); }},
        {"reference_run", [](CTrelixDeviceDrive* d) { return d->GotoReference(1.0); }},
    };
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    m_module->SetReferenceCounter(-300);  // the switch sits at 30 degrees
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_module->SetCounter(-600);  // turned to 60 degrees by hand; the poll notices
        ASSERT_TRUE(WaitFor([&] { return drive->GetCurrentPosition() == 60; }));
        ASSERT_TRUE(row.operation(drive));
        ASSERT_TRUE(WaitUntilIdle(drive));
        EXPECT_TRUE(WaitFor([&] { return drive->GetCurrentPosition() == 0; }));
        EXPECT_EQ(m_module->Counter(), 0);
        EXPECT_DOUBLE_EQ(drive->GetTargetAngle(), 0);
    }
}

// ---- the position poll ----

TEST_F(DriveOnBus, PositionPollRunsUntilTheBusCloses)
{
    InspectableDrive* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(WaitFor([&] { return drive->IsPositionPollRunning(); }));
    // Two polls at least in a good second and a half.
    const size_t polled = m_module->CommandCount();
    ASSERT_TRUE(m_module->WaitForCommands(polled + 2, 5000));

    const uint64_t start = platform::TickCount();
    EXPECT_TRUE(m_enclosure.DeInit());  // destroys the drive, which stops and joins its poll
    EXPECT_LT(platform::TickCount() - start, 3000u);
    const size_t closed = m_module->CommandCount();
    platform::SleepMs(1200);
    EXPECT_EQ(m_module->CommandCount(), closed);
}

TEST(Drive, CompatibleIdentities)
{
    struct Row {
        const char* identity;
        bool drive;
    };
    const Row rows[] = {
        {"61.740-1000", true},  {"61.740-1000/0", true},   {"61.740-1000/7", true}, {"61.740-1000/8", false},
        {"61.740-1000/9", false}, {"61.740-1000/1x", false}, {"61.740-100", false},  {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CTrelixDeviceDrive::CompatibleDevice(reinterpret_cast<const unsigned char*>(row.identity)), row.drive)
            << row.identity;
    EXPECT_FALSE(CTrelixDeviceDrive::CompatibleDevice(nullptr));
}

}  // namespace
