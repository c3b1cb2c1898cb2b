// Synchronised operations end to end against the simulated head: the step ratios the control
// module is bound with for intervals in degrees and millimetres, what step pulses then make of
// them, the inputs refused before anything goes over the wire, and the scan drive's position
// reports on pin triggers.
#include "controltest.h"

#include "tools/simhead/controlmodule.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/scandrivemodule.h"
#include "tools/simhead/slidemodule.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace {

using namespace controltest;

constexpr unsigned kCom = 43;
constexpr int kControlId = 0;
constexpr int kHorizontalId = 1;
constexpr int kVerticalId = 2;
constexpr int kSlideXId = 3;
constexpr int kSlideYId = 4;
constexpr int kSlideZId = 5;
constexpr int kRelayPreTrigger = 0;
constexpr int kRelayTrigger = 1;

const char* const kHeadModules =
    "control module on 0, drive on 1, drive on 2, slide on 3, slide on 4, slide on 5";

// The assembly keys of the head; a test changes some of them.
const Keys kSyncAssembly = {
    {"busIdHorizontal", "1"}, {"busIdVertical", "2"},  {"busIdControl", "0"},    {"busIdSlideX", "3"},
    {"busIdSlideY", "4"},     {"busIdSlideZ", "5"},    {"busIdTrigger", "0"},    {"relayTrigger", "1"},
    {"busIdPreTrigger", "0"}, {"relayPreTrigger", "0"},
};

using SyncExport = int (*)(VANTORcontrol_context*, int, double, double);

// The axis an export binds, and what one unit of its intervals is in the step ratio.
struct ExportInfo {
    SyncExport call;
    const char* name;
    int axisId;
    double unitsPerStepCount;  // 360 degrees a round, 1000 millimetres a metre
    int relay;                 // of the default assembly
};

const ExportInfo kHShoot{VANTORcontrol_op_sync_h_shoot, "h_shoot", kHorizontalId, 360, kRelayTrigger};
const ExportInfo kHPreshoot{VANTORcontrol_op_sync_h_preshoot, "h_preshoot", kHorizontalId, 360, kRelayPreTrigger};
const ExportInfo kXShoot{VANTORcontrol_op_sync_x_shoot, "x_shoot", kSlideXId, 1000, kRelayTrigger};
const ExportInfo kXPreshoot{VANTORcontrol_op_sync_x_preshoot, "x_preshoot", kSlideXId, 1000, kRelayPreTrigger};
const ExportInfo kYShoot{VANTORcontrol_op_sync_y_shoot, "y_shoot", kSlideYId, 1000, kRelayTrigger};
const ExportInfo kYPreshoot{VANTORcontrol_op_sync_y_preshoot, "y_preshoot", kSlideYId, 1000, kRelayPreTrigger};
const ExportInfo kZShoot{VANTORcontrol_op_sync_z_shoot, "z_shoot", kSlideZId, 1000, kRelayTrigger};
const ExportInfo kZPreshoot{VANTORcontrol_op_sync_z_preshoot, "z_preshoot", kSlideZId, 1000, kRelayPreTrigger};

class SyncHead : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Ok());
        ClearCaptured();
        m_home.Put("settings.cfg", SettingsFor(kCom) + "maxDeviceId = 5\n");
    }
    void TearDown() override { Close(); }

    // Starts the simulated head (the horizontal drive with 20000 steps a round, the slides with
    // 20000, 12800 and 1000 steps a metre, unless `knobs` change them) and initialises a context
    // on it, with these changes to the assembly keys. Call under ASSERT_NO_FATAL_FAILURE.
    void Open(const Keys& assemblyChanges = {}, const std::function<void(simhead::SimulatedHead&)>& knobs = {},
              const char* modules = kHeadModules)
    {
        m_home.Put("kelvarhead.asm", "name = \"Sync head\"\n" + KeyLines(kSyncAssembly, assemblyChanges));
        m_head = std::make_unique<HeadOnPort>(kCom, modules);
        ASSERT_TRUE(m_head->Ok()) << m_head->Error();
        simhead::SimulatedHead& head = m_head->Head();
        if (auto* drive = head.FindModuleAs<simhead::DriveModule>(kHorizontalId))
            drive->SetStepsPerRound(20000);
        if (auto* slide = head.FindModuleAs<simhead::SlideModule>(kSlideYId))
            slide->SetStepsPerMeter(12800);
        if (auto* slide = head.FindModuleAs<simhead::SlideModule>(kSlideZId))
            slide->SetStepsPerMeter(1000);
        if (knobs)
            knobs(head);
        m_context = InitCaptured({L"-nr", L"-n"});
        ASSERT_NE(m_context, nullptr) << Captured();
    }

    void Close()
    {
        if (m_context) {
            EXPECT_EQ(VANTORcontrol_deinit(m_context), 0);
        }
        m_context = nullptr;
        m_head.reset();
    }

    simhead::SimulatedHead& Head() { return m_head->Head(); }
    simhead::ControlModule* Control() { return Head().FindModuleAs<simhead::ControlModule>(kControlId); }
    simhead::DriveModule* Axis(int busId) { return Head().FindModuleAs<simhead::DriveModule>(busId); }

    std::map<int, size_t> CommandCounts() { return controltest::CommandCounts(Head()); }
    std::vector<std::string> ChangesSince(const std::map<int, size_t>& counts)
    {
        return controltest::ChangesSince(Head(), counts);
    }

    PortsOutOfReach m_ports;
    HeadHome m_home;
    std::unique_ptr<HeadOnPort> m_head;
    VANTORcontrol_context* m_context = nullptr;
};

struct RatioRow {
    const char* name;
    const ExportInfo* call;
    int pin;
    double interval;  // degrees or millimetres
    double fraction;
    int64_t numerator;  // what the control module is bound with
    int64_t denominator;
    int64_t pulse;
};

// The bound ratio, and what a unit's worth of step pulses (a round, a metre) makes of it: an
// interval every `interval` units, the relay on for `fraction` of the pulses. Ratios that had to
// be halved into the module's fields (N' <= 99, D' <= 9999999) keep within 1 %.
TEST_F(SyncHead, BindsTheControlModuleWithTheStepRatioOfTheInterval)
{
    const RatioRow rows[] = {
        // 20000 steps a round: D = 20000000, P = 10000000 reduce to 9 / 500, pulse 250.
        {"one_degree_half", &kHShoot, 2, 1, 0.5, 9, 500, 250},
        {"seven_degrees_quarter", &kHPreshoot, 3, 7, 0.25, 9, 3500, 875},
        {"two_and_a_half_degrees_tenth", &kHShoot, 0, 2.5, 0.1, 9, 1250, 125},
        // D = 2469000 = 2^3 3 5^3 823 leaves 120 / 823; halved once, reduced to 20 / 137.
        {"uneven_interval_halved_once", &kHShoot, 1, 0.12345, 0.5, 20, 137, 68},
        // D = 20018000 leaves 180 / 10009; halved down to 5 / 278.
        {"uneven_degree_three_quarters", &kHPreshoot, 2, 1.0009, 0.75, 5, 278, 208},
        {"almost_a_turn", &kHShoot, 3, 359.9, 0.5, 9, 179950, 89975},
        // Slides: N = 1000000 micrometres of a metre.
        {"x_slide_14_steps", &kXShoot, 2, 0.7, 0.5, 1, 14, 7},
        // 1000000 / 20018000 does not reduce into the fields: halved to 62 / 1251 (20.18 steps
        // for 20.018).
        {"x_slide_uneven_halved", &kXPreshoot, 1, 1.0009, 0.5, 62, 1251, 625},
        {"y_slide_128_steps", &kYShoot, 3, 10, 0.3, 1, 128, 38},
        {"z_slide_3.3_steps", &kZPreshoot, 0, 3.3, 0.5, 10, 33, 16},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    simhead::ControlModule* control = Control();
    for (const RatioRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.call->call(m_context, row.pin, row.interval, row.fraction), 0) << Captured();
        EXPECT_EQ(VANTORcontrol_status(m_context), static_cast<int64_t>(VANTORCONTROL_STATUS_INITIALISED))
            << "busy only while it works";
        simhead::DriveModule* axis = Axis(row.call->axisId);
        ASSERT_TRUE(Eventually([&] {
            return control->PinState(row.pin).third == row.pulse && axis->PinFunction(row.pin) != 0;
        })) << "the binding's last command arrives";

        simhead::ControlModule::Pin expected;
        expected.function = simhead::ControlModule::kRelay0Function + row.call->relay;
        expected.first = row.numerator;
        expected.second = row.denominator;
        expected.third = row.pulse;
        EXPECT_EQ(control->PinState(row.pin), expected)
            << "got " << control->PinState(row.pin).function << " " << control->PinState(row.pin).first << "/"
            << control->PinState(row.pin).second << " pulse " << control->PinState(row.pin).third;
        EXPECT_TRUE(axis->PinIsOutput(row.pin));
        EXPECT_EQ(axis->PinFunction(row.pin), simhead::DriveModule::kStepPulseFunction) << "the axis puts out its steps";

        // What the binding does: a unit of travel in step pulses.
        const int64_t stepsPerUnit = axis->StepsPerRound();
        const simhead::ControlModule::PulseCount count = control->FeedStepPulses(row.pin, stepsPerUnit);
        const double intervals = row.call->unitsPerStepCount / row.interval;
        EXPECT_NEAR(static_cast<double>(count.intervals), intervals, std::max(1.0, intervals * 0.01));
        const double onShare = static_cast<double>(count.pulsesOn) / static_cast<double>(stepsPerUnit);
        EXPECT_NEAR(onShare, row.fraction, 0.02 + 1.0 / static_cast<double>(row.denominator));
    }
}

TEST_F(SyncHead, ANegativeRelayBindsAPinOfTheControlModule)
{
    ASSERT_NO_FATAL_FAILURE(Open({{"relayTrigger", "-2"}}));  // pin 1
    simhead::ControlModule* control = Control();
    ASSERT_EQ(VANTORcontrol_op_sync_h_shoot(m_context, 2, 1, 0.5), 0);
    ASSERT_TRUE(Eventually([&] { return control->PinState(2).third == 250; }));
    simhead::ControlModule::Pin expected;
    expected.function = simhead::ControlModule::kFollowPinFunction + 1;
    expected.first = 9;
    expected.second = 500;
    expected.third = 250;
    EXPECT_EQ(control->PinState(2), expected);

    // Pin 1 cannot count the steps and put out the pulses at once.
    const std::map<int, size_t> before = CommandCounts();
    EXPECT_EQ(VANTORcontrol_op_sync_h_shoot(m_context, 1, 1, 0.5), -1);
    EXPECT_EQ(ChangesSince(before), std::vector<std::string>{});
    EXPECT_EQ(control->PinState(2), expected) << "the binding stays";
}

struct RefusedCall {
    const char* name;
    const ExportInfo* call;
    int pin;
    double interval;
    double fraction;
};

// Inputs that give no ratio the module could count with: -1, and nothing goes out.
TEST_F(SyncHead, RefusesInputsWithoutAUsableRatioBeforeAnyTraffic)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const RefusedCall rows[] = {
        {"interval_zero", &kHShoot, 2, 0, 0.5},
        {"interval_negative", &kXShoot, 2, -1, 0.5},
        {"interval_not_a_number", &kHShoot, 2, nan, 0.5},
        {"interval_infinite", &kYShoot, 2, infinity, 0.5},
        {"fraction_zero", &kHShoot, 2, 1, 0},
        {"fraction_negative", &kZShoot, 2, 1, -0.5},
        {"fraction_not_a_number", &kHShoot, 2, 1, nan},
        {"fraction_above_the_interval", &kHShoot, 2, 1, 1.5},
        // P = 20000000 x 1e-9 rounds to 0: the relay would never switch.
        {"pulse_rounds_to_nothing", &kHShoot, 2, 1, 1e-9},
        // 0.95 steps an interval: more intervals than steps.
        {"interval_shorter_than_a_step", &kHShoot, 2, 0.0171, 0.5},
        {"step_count_overflows", &kHShoot, 2, 1e300, 0.5},
        // 20000000 steps an interval: halving to fit the denominator drives the numerator to 0.
        {"interval_beyond_the_fields", &kXShoot, 2, 1e6, 0.5},
        {"pin_negative", &kHShoot, -1, 1, 0.5},
        {"pin_above_3", &kHPreshoot, 4, 1, 0.5},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const RefusedCall& row : rows) {
        SCOPED_TRACE(row.name);
        const std::map<int, size_t> before = CommandCounts();
        EXPECT_EQ(row.call->call(m_context, row.pin, row.interval, row.fraction), -1);
        EXPECT_EQ(ChangesSince(before), std::vector<std::string>{});
        EXPECT_EQ(VANTORcontrol_status(m_context), static_cast<int64_t>(VANTORCONTROL_STATUS_INITIALISED));
    }
    // The context is still good for a binding.
    EXPECT_EQ(VANTORcontrol_op_sync_h_shoot(m_context, 2, 1, 0.5), 0);
}

struct RefusingHead {
    const char* name;
    Keys assemblyChanges;
    std::function<void(simhead::SimulatedHead&)> knobs;
    const ExportInfo* call;
    int pin;
    double interval;
};

// Heads on which a binding cannot be made: -1, and nothing goes out.
TEST_F(SyncHead, RefusesWhatTheHeadCannotDoBeforeAnyTraffic)
{
    const RefusingHead rows[] = {
        // D = 1000 steps x 0.001 degree x 1000 = 1 against N = 360000: the denominator would
        // be halved to 0.
        {"tiny_interval_on_a_coarse_drive", {},
         [](simhead::SimulatedHead& head) { head.FindModuleAs<simhead::DriveModule>(kHorizontalId)->SetStepsPerRound(1000); },
         &kHShoot, 2, 0.001},
        {"slide_without_steps_per_metre", {},
         [](simhead::SimulatedHead& head) { head.FindModuleAs<simhead::SlideModule>(kSlideXId)->SetStepsPerMeter(0); },
         &kXShoot, 2, 1},
        {"pin_of_the_relay_is_the_step_pin", {{"relayTrigger", "-2"}}, {}, &kHShoot, 1, 1},
        {"pin_of_the_relay_above_3", {{"relayPreTrigger", "-5"}}, {}, &kHPreshoot, 1, 1},
        {"relay_that_cannot_be_bound", {{"relayTrigger", "5"}}, {}, &kHShoot, 1, 1},
        {"no_trigger_device", {{"busIdTrigger", "-1"}}, {}, &kHShoot, 1, 1},
        {"trigger_device_absent", {{"busIdTrigger", "7"}}, {}, &kYShoot, 1, 1},
        {"trigger_device_is_a_drive", {{"busIdPreTrigger", "2"}}, {}, &kZPreshoot, 1, 1},
        {"axis_not_configured", {{"busIdSlideX", "-1"}}, {}, &kXShoot, 1, 1},
        {"axis_of_the_wrong_kind", {{"busIdSlideY", "2"}}, {}, &kYShoot, 1, 1},
        {"horizontal_axis_is_a_slide", {{"busIdHorizontal", "3"}}, {}, &kHShoot, 1, 1},
        {"control_module_without_relay_binding", {},
         [](simhead::SimulatedHead& head) { head.FindModuleAs<simhead::ControlModule>(kControlId)->SetVersion(3, 5); },
         &kHShoot, 1, 1},
        // The device call fails: the drive's firmware puts out no steps.
        {"drive_without_step_output", {},
         [](simhead::SimulatedHead& head) { head.FindModuleAs<simhead::DriveModule>(kHorizontalId)->SetVersion(1, 50); },
         &kHShoot, 1, 1},
    };
    for (const RefusingHead& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(Open(row.assemblyChanges, row.knobs));
        const std::map<int, size_t> before = CommandCounts();
        EXPECT_EQ(row.call->call(m_context, row.pin, row.interval, 0.5), -1);
        EXPECT_EQ(ChangesSince(before), std::vector<std::string>{});
        EXPECT_EQ(VANTORcontrol_status(m_context), static_cast<int64_t>(VANTORCONTROL_STATUS_INITIALISED));
        Close();
    }
}

TEST_F(SyncHead, ScanDrivesReportTheirPositionOnPinTriggers)
{
    // Every bus id up to the highest is taken, so that the bus start probes no empty ids.
    const char* const horizontalScan = "control module on 0, scan drive on 1, drive on 2, slide on 3, slide on 4, slide on 5";
    const char* const verticalScan = "control module on 0, drive on 1, scan drive on 2, slide on 3, slide on 4, slide on 5";
    struct Row {
        const char* name;
        const char* modules;
        Keys assemblyChanges;
        int (*call)(VANTORcontrol_context*, unsigned);
        int axisId;
        unsigned pin;
        int expected;
    };
    const Row rows[] = {
        {"horizontal_scan_drive", horizontalScan, {}, VANTORcontrol_sync_h_pos, kHorizontalId, 2, 0},
        {"vertical_scan_drive", verticalScan, {}, VANTORcontrol_sync_v_pos, kVerticalId, 3, 0},
        {"pin_above_3", horizontalScan, {}, VANTORcontrol_sync_h_pos, kHorizontalId, 4, -1},
        {"plain_drive", kHeadModules, {}, VANTORcontrol_sync_h_pos, kHorizontalId, 2, -1},
        {"vertical_plain_drive", horizontalScan, {}, VANTORcontrol_sync_v_pos, kVerticalId, 0, -1},
        {"vertical_axis_is_a_slide", horizontalScan, {{"busIdVertical", "3"}}, VANTORcontrol_sync_v_pos, kSlideXId, 0,
         -1},
        {"no_vertical_drive", verticalScan, {{"busIdVertical", "-1"}}, VANTORcontrol_sync_v_pos, kVerticalId, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(Open(row.assemblyChanges, {}, row.modules));
        const std::map<int, size_t> before = CommandCounts();
        EXPECT_EQ(row.call(m_context, row.pin), row.expected);
        if (row.expected == 0) {
            auto* scan = Head().FindModuleAs<simhead::ScanDriveModule>(row.axisId);
            ASSERT_TRUE(Eventually([&] { return scan->ArmedPin() == static_cast<int>(row.pin); }));
            EXPECT_TRUE(scan->Trigger()) << "a trigger of the pin is reported";
        } else {
            EXPECT_EQ(ChangesSince(before), std::vector<std::string>{});
        }
        Close();
    }
}

TEST_F(SyncHead, AContextThatIsGoneIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    VANTORcontrol_context* gone = m_context;
    Close();
    for (VANTORcontrol_context* context : {static_cast<VANTORcontrol_context*>(nullptr), gone}) {
        for (const ExportInfo* call : {&kHShoot, &kHPreshoot, &kXShoot, &kXPreshoot, &kYShoot, &kYPreshoot, &kZShoot,
                                       &kZPreshoot}) {
            SCOPED_TRACE(call->name);
            EXPECT_EQ(call->call(context, 2, 1, 0.5), -1);
        }
        EXPECT_EQ(VANTORcontrol_sync_h_pos(context, 1), -1);
        EXPECT_EQ(VANTORcontrol_sync_v_pos(context, 1), -1);
    }
}

}  // namespace
