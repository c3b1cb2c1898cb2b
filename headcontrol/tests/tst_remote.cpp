// Remote control and servo jogging end to end against the simulated head: runs started and
// stopped by presses, the twist limits, halt and emergency stop, the horizontal zero, jogs whose
// speed doubles with each press, and the state words that follow the axes.
#include "controltest.h"

#include "tools/simhead/controlmodule.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/slidemodule.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

using namespace controltest;

constexpr unsigned kCom = 44;
constexpr int kHorizontalId = 1;
constexpr int kVerticalId = 2;
constexpr int kSlideXId = 3;

// Servo codes.
constexpr int kStopAll = 1;
constexpr int kLeft = 2;
constexpr int kRight = 4;
constexpr int kUp = 8;
constexpr int kDown = 16;
constexpr int kXUp = 0x100;
constexpr int kXDown = 0x200;

const char* const kHeadModules = "control module on 0, drive on 1, drive on 2, slide on 3";
const char* const kAssemblyText =
    "name = \"Remote head\"\n"
    "busIdHorizontal = 1\n"
    "busIdVertical = 2\n"
    "busIdControl = 0\n"
    "busIdSlideX = 3\n"
    "busIdTrigger = 0\n"
    "relayTrigger = 1\n";

class RemoteHead : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Ok());
        ClearCaptured();
    }
    void TearDown() override { Close(); }

    // Starts the simulated head (drives of 4000 steps a round at up to 5000 steps a second) and
    // initialises a verbose context on it with the settings lines given. Call under
    // ASSERT_NO_FATAL_FAILURE.
    void Open(const std::string& settings = "", const char* modules = kHeadModules,
              const char* assembly = kAssemblyText)
    {
        m_home.Put("settings.cfg", SettingsFor(kCom) + "maxDeviceId = 3\n" + settings);
        m_home.Put("kelvarhead.asm", assembly);
        m_head = std::make_unique<HeadOnPort>(kCom, modules);
        ASSERT_TRUE(m_head->Ok()) << m_head->Error();
        m_context = InitCaptured({L"-nr", L"-n", L"-v"});
        ASSERT_NE(m_context, nullptr) << Captured();
        ClearCaptured();
    }

    void Close()
    {
        if (m_context) {
            VANTORcontrol_servo(m_context, kStopAll);
            EXPECT_EQ(VANTORcontrol_deinit(m_context), 0);
        }
        m_context = nullptr;
        m_head.reset();
    }

    simhead::DriveModule* Axis(int busId) { return m_head->Head().FindModuleAs<simhead::DriveModule>(busId); }

    std::map<int, size_t> CommandCounts() const { return controltest::CommandCounts(m_head->Head()); }
    std::vector<std::string> ChangesSince(const std::map<int, size_t>& counts) const
    {
        return controltest::ChangesSince(m_head->Head(), counts);
    }

    // Both state words are clear again: the runs they marked have ended as the library sees them.
    bool AllStand()
    {
        return Eventually([&] {
            return VANTORcontrol_servo_state(m_context) == 0 && VANTORcontrol_rc_state(m_context) == 0;
        });
    }

    PortsOutOfReach m_ports;
    HeadHome m_home;
    std::unique_ptr<HeadOnPort> m_head;
    VANTORcontrol_context* m_context = nullptr;
};

// Each press of the same jog doubles the speed, up to the full speed after ten doublings.
TEST_F(RemoteHead, JogPressesDoubleTheSpeed)
{
    struct Press {
        const char* line;
        int64_t stepsPerSecond;  // of the 5000 the drive can do
    };
    const Press presses[] = {
        {"SERVO: go left\n", 5},
        {"SERVO: increase speed to 0.2%\n", 10},
        {"SERVO: increase speed to 0.4%\n", 20},
        {"SERVO: increase speed to 0.8%\n", 40},
        {"SERVO: increase speed to 1.6%\n", 80},
        {"SERVO: increase speed to 3.2%\n", 160},
        {"SERVO: increase speed to 6.4%\n", 320},
        {"SERVO: increase speed to 12.8%\n", 640},
        {"SERVO: increase speed to 25.6%\n", 1280},
        {"SERVO: increase speed to 51.2%\n", 2560},
        {"SERVO: increase speed to 100.0%\n", 5000},
        {"SERVO: increase speed to 100.0%\n", 5000},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    simhead::DriveModule* horizontal = Axis(kHorizontalId);
    for (size_t i = 0; i < sizeof presses / sizeof presses[0]; ++i) {
        SCOPED_TRACE("press " + std::to_string(i + 1));
        ClearCaptured();
        ASSERT_EQ(VANTORcontrol_servo(m_context, kLeft), 0);
        EXPECT_EQ(Captured(), presses[i].line);
        EXPECT_TRUE(Eventually([&] { return horizontal->Frequency() == presses[i].stepsPerSecond; }))
            << horizontal->Frequency();
        EXPECT_EQ(VANTORcontrol_servo_state(m_context), kLeft);
    }
    EXPECT_TRUE(horizontal->IsMoving());
    // The simulated drive counts the steps it made since its last start, at the pace of its own
    // thread: the first one may not have come on a loaded machine yet.
    EXPECT_TRUE(Eventually([&] { return horizontal->Counter() > 0; })) << "to the left: the counter counts up";
    EXPECT_TRUE(Has(horizontal->Commands(), "G3"));

    const size_t before = horizontal->CommandCount();
    ClearCaptured();
    ASSERT_EQ(VANTORcontrol_servo(m_context, kRight), 0);
    EXPECT_EQ(Captured(), "SERVO: stop\n");
    EXPECT_TRUE(Eventually([&] { return !horizontal->IsMoving(); }));
    EXPECT_TRUE(Eventually([&] { return Has(CommandsSince(*horizontal, before), "O1"); })) << "an immediate stop";
    EXPECT_TRUE(AllStand());
}

// A press against a jog stops that axis only; code 1 stops every axis, and the servo state word
// holds 1 until the drives stand.
TEST_F(RemoteHead, CounterPressStopsOnlyItsAxis)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    simhead::DriveModule* horizontal = Axis(kHorizontalId);
    simhead::DriveModule* vertical = Axis(kVerticalId);
    simhead::DriveModule* slide = Axis(kSlideXId);
    ASSERT_EQ(VANTORcontrol_servo(m_context, kLeft), 0);
    ASSERT_EQ(VANTORcontrol_servo(m_context, kUp), 0);
    ASSERT_EQ(VANTORcontrol_servo(m_context, kXDown), 0);
    EXPECT_EQ(VANTORcontrol_servo_state(m_context), kLeft | kUp | kXDown);
    ASSERT_TRUE(Eventually([&] { return horizontal->IsMoving() && vertical->IsMoving() && slide->IsMoving(); }));

    ASSERT_EQ(VANTORcontrol_servo(m_context, kRight), 0);
    EXPECT_TRUE(Eventually([&] { return !horizontal->IsMoving(); }));
    EXPECT_EQ(VANTORcontrol_servo_state(m_context), kUp | kXDown) << "the other jogs go on";
    EXPECT_TRUE(vertical->IsMoving());
    EXPECT_TRUE(slide->IsMoving());

    // The slide's own counter-press.
    ASSERT_EQ(VANTORcontrol_servo(m_context, kXUp), 0);
    EXPECT_TRUE(Eventually([&] { return !slide->IsMoving(); }));
    EXPECT_EQ(VANTORcontrol_servo_state(m_context), kUp);

    const size_t verticalBefore = vertical->CommandCount();
    ClearCaptured();
    ASSERT_EQ(VANTORcontrol_servo(m_context, kStopAll), 0);
    EXPECT_EQ(Captured(), "SERVO: stop\n");
    EXPECT_EQ(VANTORcontrol_servo_state(m_context), kStopAll) << "a stop of all is pending while the drive settles";
    EXPECT_TRUE(Eventually([&] { return Has(CommandsSince(*vertical, verticalBefore), "O1"); }));
    EXPECT_TRUE(AllStand());
    EXPECT_FALSE(horizontal->IsMoving() || vertical->IsMoving() || slide->IsMoving());

    // A jog starts again after a stop.
    ASSERT_EQ(VANTORcontrol_servo(m_context, kDown), 0);
    EXPECT_EQ(VANTORcontrol_servo_state(m_context), kDown);
    EXPECT_TRUE(Eventually([&] { return vertical->IsMoving(); }));
}

// Codes of no axis and axes the head lacks move nothing and succeed.
TEST_F(RemoteHead, CodesWithoutAnAxisMoveNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const int codes[] = {0, 3, kLeft | kUp, 32, 0x400, 0x1000, 0x2000, 0x10000, 0x20000, 0x40000, -1};
    for (const int code : codes) {
        SCOPED_TRACE(code);
        const std::map<int, size_t> before = CommandCounts();
        EXPECT_EQ(VANTORcontrol_servo(m_context, code), 0);
        EXPECT_EQ(ChangesSince(before), std::vector<std::string>{});
        EXPECT_EQ(VANTORcontrol_servo_state(m_context), 0);
    }
}

// The remote-control runs: a whole turn of the endless horizontal axis, cut at the twist limits
// when the head has them; the vertical drive to its limits. Each press starts from where the one
// before ended.
TEST_F(RemoteHead, RunsEndAtTheirLimits)
{
    struct Press {
        int (*press)(VANTORcontrol_context*);
        int axisId;
        const char* line;
        int64_t counter;  // where the axis ends (the counter counts against the angle)
    };
    struct Row {
        const char* name;
        std::string settings;
        std::vector<Press> presses;
    };
    const char* const twisting = "Remote Control: (using horizontal twisting limitation) ";
    const Row rows[] = {
        {"endless", "", {{VANTORcontrol_rc_goleft, kHorizontalId, "Remote Control: go left\n", 4000}}},
        {"twist_limits",
         "twistLimit = 90\ntwistLowerLimit = -45\n",
         {{VANTORcontrol_rc_goleft, kHorizontalId, "go left\n", 500},
          {VANTORcontrol_rc_goright, kHorizontalId, "go right\n", -1000}}},
        {"vertical_limits",
         "verticalUpperLimit = 30\nverticalLowerLimit = -60\n",
         {{VANTORcontrol_rc_goup, kVerticalId, "Remote Control: go up\n", -333},
          {VANTORcontrol_rc_godown, kVerticalId, "Remote Control: go down\n", 667}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(Open(row.settings));
        for (const Press& press : row.presses) {
            SCOPED_TRACE(press.line);
            simhead::DriveModule* axis = Axis(press.axisId);
            ClearCaptured();
            ASSERT_EQ(press.press(m_context), 0);
            const bool limited = row.settings.find("twist") != std::string::npos;
            EXPECT_EQ(Captured(), (limited ? twisting : "") + std::string(press.line));
            EXPECT_NE(VANTORcontrol_rc_state(m_context), 0) << "the run shows in the motion word";
            ASSERT_TRUE(AllStand());
            EXPECT_EQ(axis->Counter(), press.counter);
        }
        Close();
    }
}

// A press while the run goes stops it; the motion word follows.
TEST_F(RemoteHead, SecondPressStopsTheRun)
{
    struct Row {
        const char* name;
        int (*press)(VANTORcontrol_context*);
        int axisId;
        const char* stopLine;
        int bits;
    };
    const Row rows[] = {
        {"left", VANTORcontrol_rc_goleft, kHorizontalId, "Remote Control: stop horizontal movement\n", 1 | 2},
        {"right", VANTORcontrol_rc_goright, kHorizontalId, "Remote Control: stop horizontal movement\n", 1 | 4},
        {"up", VANTORcontrol_rc_goup, kVerticalId, "Remote Control: stop vertical movement\n", 1 | 8},
        {"down", VANTORcontrol_rc_godown, kVerticalId, "Remote Control: stop vertical movement\n", 1 | 16},
    };
    // 50 steps a second: a whole turn takes 80 s.
    ASSERT_NO_FATAL_FAILURE(Open("horizontalSpeed = 0.01\nverticalSpeed = 0.01\n"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        simhead::DriveModule* axis = Axis(row.axisId);
        const int64_t start = axis->Counter();
        ASSERT_EQ(row.press(m_context), 0);
        EXPECT_EQ(VANTORcontrol_rc_state(m_context), row.bits);
        ASSERT_TRUE(Eventually([&] { return axis->IsMoving() && axis->Counter() != start; }));
        const size_t before = axis->CommandCount();
        ClearCaptured();
        ASSERT_EQ(row.press(m_context), 0);
        EXPECT_EQ(Captured(), row.stopLine);
        EXPECT_TRUE(Eventually([&] { return Has(CommandsSince(*axis, before), "O2"); }));
        EXPECT_TRUE(Eventually([&] { return !axis->IsMoving(); }));
        EXPECT_EQ(VANTORcontrol_rc_state(m_context) & ~1, 0) << "the axis' bits go with the stop";
        ASSERT_TRUE(AllStand());
    }
}

// Halt and emergency stop end every run at once, the slides' too.
TEST_F(RemoteHead, HaltAndEmergencyStopEndEveryRun)
{
    struct Row {
        const char* name;
        int (*stop)(VANTORcontrol_context*);
        const char* line;
        const char* command;
    };
    const Row rows[] = {
        {"halt", VANTORcontrol_rc_halt, "Remote Control: halt (horizontal)(vertical)(x slide)\n", "O3"},
        {"emergency_abort", VANTORcontrol_rc_abort, "Remote Control: emergency abort (horizontal)(vertical)(x slide)\n",
         "O1"},
    };
    ASSERT_NO_FATAL_FAILURE(Open("horizontalSpeed = 0.01\nverticalSpeed = 0.01\n"));
    simhead::DriveModule* axes[] = {Axis(kHorizontalId), Axis(kVerticalId), Axis(kSlideXId)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(VANTORcontrol_rc_goleft(m_context), 0);
        ASSERT_EQ(VANTORcontrol_rc_godown(m_context), 0);
        ASSERT_EQ(VANTORcontrol_servo(m_context, kXUp), 0);
        ASSERT_TRUE(Eventually([&] { return std::all_of(std::begin(axes), std::end(axes), [](auto* a) { return a->IsMoving(); }); }));
        std::vector<size_t> before;
        for (simhead::DriveModule* axis : axes)
            before.push_back(axis->CommandCount());
        ClearCaptured();
        ASSERT_EQ(row.stop(m_context), 0);
        EXPECT_EQ(Captured(), row.line);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(Eventually([&] { return Has(CommandsSince(*axes[i], before[i]), row.command); })) << i;
        EXPECT_TRUE(Eventually([&] { return std::none_of(std::begin(axes), std::end(axes), [](auto* a) { return a->IsMoving(); }); }));
        EXPECT_TRUE(AllStand());

        // Nothing moves: the line names no axis.
        ClearCaptured();
        ASSERT_EQ(row.stop(m_context), 0);
        EXPECT_EQ(Captured().find('('), std::string::npos) << Captured();
    }
}

TEST_F(RemoteHead, SetZeroMakesTheStandingHorizontalPositionZero)
{
    ASSERT_NO_FATAL_FAILURE(Open("horizontalSpeed = 0.01\n"));
    simhead::DriveModule* horizontal = Axis(kHorizontalId);

    // While it moves, the zero stays where it is.
    ASSERT_EQ(VANTORcontrol_rc_goleft(m_context), 0);
    ASSERT_TRUE(Eventually([&] { return horizontal->Counter() > 0; }));
    size_t before = horizontal->CommandCount();
    ASSERT_EQ(VANTORcontrol_rc_set_zero(m_context), 0);
    ASSERT_EQ(VANTORcontrol_rc_halt(m_context), 0);
    ASSERT_TRUE(AllStand());
    EXPECT_FALSE(Has(CommandsSince(*horizontal, before), "N"));
    EXPECT_NE(horizontal->Counter(), 0);

    horizontal->SetCounter(-1000);  // turned by hand to 90 degrees
    before = horizontal->CommandCount();
    ClearCaptured();
    ASSERT_EQ(VANTORcontrol_rc_set_zero(m_context), 0);
    EXPECT_EQ(Captured(), "Remote Control: set zero \n");
    EXPECT_TRUE(Eventually([&] { return Has(CommandsSince(*horizontal, before), "N"); }));
    EXPECT_TRUE(Eventually([&] { return horizontal->Counter() == 0; }));
}

// Heads without the axis: the presses succeed and nothing goes out.
TEST_F(RemoteHead, AbsentAxesMoveNothing)
{
    struct Row {
        const char* name;
        const char* modules;
        const char* assembly;
    };
    const std::string notConfigured =
        std::string(kAssemblyText) + "busIdVertical = -1\nbusIdHorizontal = -1\nbusIdSlideX = -1\n";
    const std::string slidesAsDrives = std::string(kAssemblyText) + "busIdVertical = 3\nbusIdHorizontal = 3\nbusIdSlideX = 1\n";
    const Row rows[] = {
        {"not_configured", kHeadModules, notConfigured.c_str()},
        {"not_on_the_bus", "control module on 0", kAssemblyText},
        {"of_the_wrong_kind", kHeadModules, slidesAsDrives.c_str()},
    };
    using Press = std::function<int(VANTORcontrol_context*)>;
    const Press presses[] = {
        VANTORcontrol_rc_goup, VANTORcontrol_rc_godown, VANTORcontrol_rc_goleft, VANTORcontrol_rc_goright,
        VANTORcontrol_rc_set_zero, [](VANTORcontrol_context* c) { return VANTORcontrol_servo(c, kLeft); },
        [](VANTORcontrol_context* c) { return VANTORcontrol_servo(c, kDown); },
        [](VANTORcontrol_context* c) { return VANTORcontrol_servo(c, kXUp); },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(Open("", row.modules, row.assembly));
        const std::map<int, size_t> before = CommandCounts();
        for (const Press& press : presses)
            EXPECT_EQ(press(m_context), 0);
        EXPECT_EQ(ChangesSince(before), std::vector<std::string>{});
        EXPECT_EQ(VANTORcontrol_servo_state(m_context), 0);
        EXPECT_EQ(VANTORcontrol_rc_state(m_context), 0);
        Close();
    }
}

TEST_F(RemoteHead, AContextThatIsGoneIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    VANTORcontrol_context* gone = m_context;
    Close();
    using Framed = int (*)(VANTORcontrol_context*);
    const Framed framed[] = {VANTORcontrol_rc_goleft, VANTORcontrol_rc_goright, VANTORcontrol_rc_goup,
                             VANTORcontrol_rc_godown, VANTORcontrol_rc_halt,    VANTORcontrol_rc_abort,
                             VANTORcontrol_rc_set_zero};
    for (VANTORcontrol_context* context : {static_cast<VANTORcontrol_context*>(nullptr), gone}) {
        for (const Framed call : framed)
            EXPECT_EQ(call(context), -1);
        EXPECT_EQ(VANTORcontrol_servo(context, kLeft), -1);
        EXPECT_EQ(VANTORcontrol_servo(context, kStopAll), -1);
        EXPECT_EQ(VANTORcontrol_rc_state(context), 0);
        EXPECT_EQ(VANTORcontrol_servo_state(context), 0);
    }
}

}  // namespace
