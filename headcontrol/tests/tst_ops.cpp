// Direct operations end to end against the simulated head: axis moves and the frames they put on
// the wire, the synchronised-start pins, reference runs, the waits (bus idle, fixed, camera
// recovery) and their end at the abort event, the camera relays, focus, log messages, raw
// commands, the composite exports (goto, acquire, park) and the position getters. The simulated
// modules record every command they receive.
#include "controltest.h"

#include "tools/simhead/controlmodule.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/lasermodule.h"
#include "tools/simhead/lensmodule.h"
#include "tools/simhead/slidemodule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace controltest;

constexpr unsigned kCom = 44;

// Control modules on 0 and 7, drives on 1 (horizontal) and 2 (vertical), slides on 3, 4 and 5,
// a lens on 6. Drives: 4000 steps per round, so 90 degrees are 1000 steps (the module counts
// down as the angle grows). Slides: 20 steps per millimetre. Drives and slides step at up to
// kFastSteps a second, so that moves take little time.
constexpr const char* kOpsHead =
    "control module on 0, drive on 1, drive on 2, slide on 3, slide on 4, slide on 5, lens on 6, control module on 7";

constexpr int64_t kFastSteps = 40000;

const Keys& OpsAssembly()
{
    static const Keys keys = {
        {"name", "\"Ops head\""}, {"busIdHorizontal", "1"}, {"busIdVertical", "2"},    {"busIdControl", "0"},
        {"busIdTrigger", "0"},    {"relayTrigger", "1"},    {"busIdPreTrigger", "0"},  {"relayPreTrigger", "0"},
        {"busIdSlideX", "3"},     {"busIdSlideY", "4"},     {"busIdSlideZ", "5"},      {"busIdFocus", "6"},
        {"busIdAperture", "6"},
    };
    return keys;
}

std::string OpsSettings()
{
    return "comPort = " + std::to_string(kCom) +
           "\n"
           "maxDeviceId = 7\n"
           "simultaneous = true\n"
           "edition = \"\"\n"
           "twistLimit = -1\n"
           "verticalUpperLimit = 90\n"
           "verticalLowerLimit = -90\n"
           "parkEnabled[2] = true\n"
           "parkPosition[2] = -20\n"
           "preShotTime = 0.2\n"
           "exposureTime = 0.3\n"
           "recoverTime = 0\n";
}

int64_t StepsOf(double degrees)
{
    return -std::llround(degrees / 360.0 * 4000);
}

// Requests the bus master's own polls send on their own (position, supply, busy state): they say
// nothing about what an operation sent.
bool IsPoll(const std::string& command)
{
    return command == "p" || command == "x" || command == "b";
}

// A command no module acts on, sent behind an operation's commands (see Ops::Fence): "Zfence<n>",
// each one different, since the bus master does not queue a command that equals one still
// waiting in the module's queue.
constexpr const char* kFence = "Zfence";

bool IsFence(const std::string& command)
{
    return command.compare(0, std::strlen(kFence), kFence) == 0;
}

// The commands each module received from a moment on, without the polls.
class Traffic {
public:
    explicit Traffic(const simhead::SimulatedHead& head) : m_head(head)
    {
        for (int busId = 0; busId <= 31; ++busId) {
            if (const simhead::Module* module = head.FindModule(busId))
                m_from[busId] = module->CommandCount();
        }
    }

    std::vector<std::string> Of(int busId) const
    {
        std::vector<std::string> commands;
        const simhead::Module* module = m_head.FindModule(busId);
        if (!module)
            return commands;
        const std::vector<std::string> all = module->Commands();
        const auto from = m_from.count(busId) ? m_from.at(busId) : 0;
        for (size_t i = std::min(from, all.size()); i < all.size(); ++i) {
            if (!IsPoll(all[i]) && !IsFence(all[i]))
                commands.push_back(all[i]);
        }
        return commands;
    }

    // The relay switches ("L" commands) among them.
    std::vector<std::string> Relays(int busId) const
    {
        std::vector<std::string> relays;
        for (const std::string& command : Of(busId)) {
            if (command[0] == 'L')
                relays.push_back(command);
        }
        return relays;
    }

    // "1: S-0001000 G0; 3: ..." for messages.
    std::string Describe() const
    {
        std::string text;
        for (const auto& entry : m_from) {
            const std::vector<std::string> commands = Of(entry.first);
            if (commands.empty())
                continue;
            text += std::to_string(entry.first) + ":";
            for (const std::string& command : commands)
                text += " " + command;
            text += "; ";
        }
        return text.empty() ? "nothing" : text;
    }

    bool None() const
    {
        for (const auto& entry : m_from) {
            if (!Of(entry.first).empty())
                return false;
        }
        return true;
    }

private:
    const simhead::SimulatedHead& m_head;
    std::map<int, size_t> m_from;
};

// Where a command stands in the list; the size when it is not there.
size_t IndexOf(const std::vector<std::string>& commands, const std::string& command)
{
    return static_cast<size_t>(std::find(commands.begin(), commands.end(), command) - commands.begin());
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class Ops : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Ok());
        ClearCaptured();
        m_home.Put("settings.cfg", OpsSettings());
        PutAssembly({});
    }

    void TearDown() override
    {
        if (m_context)
            VANTORcontrol_deinit(m_context);
        m_context = nullptr;
        m_head.reset();
    }

    void PutAssembly(const Keys& changes) { m_home.Put("kelvarhead.asm", KeyLines(OpsAssembly(), changes)); }

    // Starts the simulated head (prepare may set its modules up first) and initialises a verbose
    // context without reference runs that stays where it is at shutdown.
    void Start(const std::function<void(simhead::SimulatedHead&)>& prepare = {},
               std::vector<std::wstring> extra = {})
    {
        m_head = std::make_unique<HeadOnPort>(kCom, kOpsHead);
        ASSERT_TRUE(m_head->Ok()) << m_head->Error();
        for (int busId : {1, 2, 3, 4, 5})
            Module<simhead::DriveModule>(busId)->SetMaxFrequency(kFastSteps);
        if (prepare)
            prepare(Head());
        std::vector<std::wstring> arguments = {L"-v", L"-n", L"-nr"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        m_context = InitCaptured(Arguments(arguments));
        ASSERT_NE(m_context, nullptr) << Captured();
        ASSERT_EQ(VANTORcontrol_op_wait(m_context, 0xFFFFFFFFu), 0);
        ClearCaptured();
    }

    // Loads settings and assembly again (with overrides) on the running head.
    int Reload(std::vector<std::wstring> extra = {})
    {
        std::vector<std::wstring> arguments = {L"-v", L"-n"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        Arguments args(arguments);
        const int result = VANTORcontrol_reload(m_context, args.argc(), args.argv());
        ClearCaptured();
        return result;
    }

    simhead::SimulatedHead& Head() { return m_head->Head(); }
    template <class Kind>
    Kind* Module(int busId)
    {
        return Head().FindModuleAs<Kind>(busId);
    }
    int WaitIdle() { return VANTORcontrol_op_wait(m_context, 0xFFFFFFFFu); }

    // Once this returns, everything queued for the module before has gone out: the bus master
    // sends each module's commands in order, and a raw command goes behind them.
    void Fence(int busId)
    {
        const simhead::Module* module = Head().FindModule(busId);
        ASSERT_NE(module, nullptr);
        const std::string fence = kFence + std::to_string(++m_fences);
        ASSERT_EQ(VANTORcontrol_op_raw_cmd(m_context, busId, fence.c_str()), 0);
        ASSERT_TRUE(Eventually([&] { return Has(module->Commands(), fence); })) << fence;
    }

    // The driver learns the focus range from the adapter after it found the lens ("la").
    static bool LensKnown(const simhead::LensModule* lens)
    {
        return Eventually([lens] { return Has(lens->AdapterCommands(), "la"); });
    }

    // The drive or slide module at busId comes to rest at a counter value.
    bool Arrives(int busId, int64_t counter)
    {
        auto* drive = Module<simhead::DriveModule>(busId);
        return Eventually([&] { return !drive->IsMoving() && drive->Counter() == counter; });
    }

    PortsOutOfReach m_ports;
    HeadHome m_home;
    std::unique_ptr<HeadOnPort> m_head;
    VANTORcontrol_context* m_context = nullptr;
    int m_fences = 0;
};

// An endless axis brings the angle into one turn and goes the shorter way; a twist limit leaves
// the angle alone and the drive stops at its limit.
TEST_F(Ops, HorizontalMovesFollowTheTwistLimit)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto* drive = Module<simhead::DriveModule>(1);
    struct Row {
        const char* name;
        std::vector<std::wstring> overrides;
        double angle;
        const char* line;
        const char* target;  // the goal frame
        int64_t counter;     // where the module stands afterwards
    };
    const Row rows[] = {
        {"endless axis, 725 degrees are 5", {}, 725, "Moving horizontal to 5.00deg\n", "S-0000056", StepsOf(5)},
        {"endless axis, -30 degrees are 330, reached the short way", {}, -30, "Moving horizontal to 330.00deg\n",
         "S+0000333", StepsOf(-30)},
        {"twist limit 0 to 720, 725 degrees go to the drive, which stops at 720",
         {L"-o", L"twistLimit=720", L"-o", L"twistLowerLimit=0"}, 725, "Moving horizontal to 725.00deg\n",
         "S-0008000", StepsOf(720)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(Reload(row.overrides), 0);
        const Traffic traffic(Head());
        EXPECT_EQ(VANTORcontrol_op_h_angle(m_context, row.angle), 0) << Captured();
        EXPECT_TRUE(Contains(Captured(), row.line)) << Captured();
        EXPECT_TRUE(Arrives(1, row.counter)) << drive->Counter();
        const std::vector<std::string> sent = traffic.Of(1);
        EXPECT_LT(IndexOf(sent, row.target), IndexOf(sent, "G0")) << traffic.Describe();
        ClearCaptured();
    }
    EXPECT_TRUE(Eventually([&] { return VANTORcontrol_h_pos(m_context) == 720.0; })) << VANTORcontrol_h_pos(m_context);
}

TEST_F(Ops, SynchronisedMovesPutOutStepsAndWaitForTheirTrigger)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Row {
        const char* name;
        bool vertical;
        int triggerPin;
        int stepPin;
        double angle;
        int result;
        std::vector<std::string> pinFrames;  // in this order, before the move starts
        bool moves;                          // "G0" goes out at once
        const char* line;                    // in the output, or null
    };
    const Row rows[] = {
        {"the same pin twice", false, 2, 2, 90, -1, {}, false, nullptr},
        {"trigger pin beyond 3", false, 4, 0, 90, -1, {}, false, nullptr},
        {"step pin beyond 3", false, 0, 4, 90, -1, {}, false, nullptr},
        {"step pulses on pin 2, the move starts at once", false, 0, 2, 90, 0, {"P21", "Q210"}, true, nullptr},
        {"a negative trigger pin is no pin", false, -3, 2, 120, 0, {"P21", "Q210"}, true, nullptr},
        {"the vertical drive too", true, 0, 3, 45, 0, {"P31", "Q310"}, true, nullptr},
        {"trigger on pin 1 arms the move", false, 1, 0, 200, 0, {"P10", "Q151"}, false,
         "Waiting for starting trigger...\n"},
        {"trigger on pin 1, steps on pin 3", false, 1, 3, 210, 0, {"P31", "Q310", "P10", "Q151"}, false,
         "Waiting for starting trigger...\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double angle = row.angle;
        const int busId = row.vertical ? 2 : 1;
        const Traffic traffic(Head());
        const int result = row.vertical ? VANTORcontrol_op_sync_v_angle(m_context, row.triggerPin, row.stepPin, angle)
                                        : VANTORcontrol_op_sync_h_angle(m_context, row.triggerPin, row.stepPin, angle);
        EXPECT_EQ(result, row.result);
        if (row.moves) {
            EXPECT_TRUE(Arrives(busId, StepsOf(angle)));
        } else {
            ASSERT_NO_FATAL_FAILURE(Fence(busId));
        }
        if (row.result != 0) {
            EXPECT_TRUE(traffic.None()) << traffic.Describe();
            continue;
        }
        const std::vector<std::string> sent = traffic.Of(busId);
        size_t previous = 0;
        for (const std::string& frame : row.pinFrames) {
            const size_t at = IndexOf(sent, frame);
            EXPECT_LT(at, sent.size()) << frame << " in " << traffic.Describe();
            EXPECT_GE(at, previous) << frame << " in order";
            previous = at;
        }
        EXPECT_EQ(Has(sent, "G0"), row.moves) << traffic.Describe();
        if (row.moves) {
            EXPECT_LT(previous, IndexOf(sent, "G0")) << "the pins are set up before the move";
        } else {
            EXPECT_FALSE(Module<simhead::DriveModule>(busId)->IsMoving());
        }
        if (row.line) {
            EXPECT_TRUE(Contains(Captured(), row.line)) << Captured();
        }
        ClearCaptured();
    }
}

// Firmware before 2.00 cannot start a move on a trigger, nor put out its steps: the move is
// refused instead of running without the camera in step.
TEST_F(Ops, OldFirmwareRefusesSynchronisedMoves)
{
    ASSERT_NO_FATAL_FAILURE(Start([](simhead::SimulatedHead& head) {
        head.FindModuleAs<simhead::DriveModule>(1)->SetVersion(1, 99);
    }));
    struct Row {
        const char* name;
        int triggerPin;
        int stepPin;
        int result;
        const char* line;
    };
    const Row rows[] = {
        {"trigger pin", 1, 0, -1, "Synchronized start not supported! (BUS-ID: 01)\n"},
        {"step pin", 0, 2, -1, "Step output not supported! (BUS-ID: 01)\n"},
        {"no pin", 0, 0, 0, "Moving horizontal to 45.00deg\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Traffic traffic(Head());
        EXPECT_EQ(VANTORcontrol_op_sync_h_angle(m_context, row.triggerPin, row.stepPin, 45), row.result);
        ASSERT_NO_FATAL_FAILURE(Fence(1));
        EXPECT_TRUE(Contains(Captured(), row.line)) << Captured();
        const std::vector<std::string> sent = traffic.Of(1);
        EXPECT_EQ(Has(sent, "G0"), row.result == 0) << traffic.Describe();
        EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& c) { return c[0] == 'Q'; }))
            << traffic.Describe();
        ClearCaptured();
    }
}

TEST_F(Ops, SlidesMoveAndEveryAxisRunsItsReference)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Row {
        const char* name;
        int busId;
        int (*move)(VANTORcontrol_context*, double);
        int (*reference)(VANTORcontrol_context*);
        double (*position)(VANTORcontrol_context*);
        const char* line;  // null: the move writes none
    };
    const Row rows[] = {
        {"x", 3, VANTORcontrol_op_x_slide, VANTORcontrol_op_x_reference, VANTORcontrol_x_pos, "Moving x to 25.00mm\n"},
        {"y", 4, VANTORcontrol_op_y_slide, VANTORcontrol_op_y_reference, VANTORcontrol_y_pos, "Moving y to 25.00mm\n"},
        {"z", 5, VANTORcontrol_op_z_slide, VANTORcontrol_op_z_reference, VANTORcontrol_z_pos, nullptr},
    };
    // All axes move at once, then all run their references: the drives too.
    const Traffic moves(Head());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.move(m_context, 25), 0);
        if (row.line) {
            EXPECT_TRUE(Contains(Captured(), row.line)) << Captured();
        } else {
            EXPECT_FALSE(Contains(Captured(), "Moving")) << Captured();
        }
        ClearCaptured();
    }
    ASSERT_EQ(VANTORcontrol_op_h_angle(m_context, 90), 0);
    ASSERT_EQ(VANTORcontrol_op_v_angle(m_context, 30), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(Arrives(row.busId, -500)) << "25 mm";
        EXPECT_TRUE(Has(moves.Of(row.busId), "G0")) << moves.Describe();
        EXPECT_TRUE(Eventually([&] { return std::fabs(row.position(m_context) - 25.0) < 1e-9; }))
            << row.position(m_context);
    }
    EXPECT_TRUE(Arrives(1, StepsOf(90)) && Arrives(2, StepsOf(30)));

    const Traffic references(Head());
    EXPECT_EQ(VANTORcontrol_op_h_reference(m_context), 0);
    EXPECT_EQ(VANTORcontrol_op_v_reference(m_context), 0);
    for (const Row& row : rows)
        EXPECT_EQ(row.reference(m_context), 0) << row.name;
    for (int busId : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(busId);
        EXPECT_TRUE(Arrives(busId, 0));
        EXPECT_TRUE(Has(references.Of(busId), "Y")) << references.Describe();
        ASSERT_NO_FATAL_FAILURE(Fence(busId));  // the counter reset behind the reference run too
    }

    // An axis without a module has nothing to run and nowhere to go.
    PutAssembly({{"busIdSlideZ", "-1"}});
    ASSERT_EQ(Reload(), 0);
    const Traffic none(Head());
    EXPECT_EQ(VANTORcontrol_op_z_reference(m_context), 0);
    EXPECT_EQ(VANTORcontrol_op_z_slide(m_context, 10), -1);
    ASSERT_NO_FATAL_FAILURE(Fence(5));
    EXPECT_TRUE(none.None()) << none.Describe();
}

TEST_F(Ops, WaitsForTheBusForATimeAndForTheCamera)
{
    // 500 steps a second: 90 degrees take two seconds.
    ASSERT_NO_FATAL_FAILURE(Start({}, {L"-o", L"horizontalSpeed=0.0125"}));
    auto* drive = Module<simhead::DriveModule>(1);

    // An idle bus: at once.
    uint64_t start = platform::TickCount();
    EXPECT_EQ(WaitIdle(), 0);
    EXPECT_LT(platform::TickCount() - start, 3000u);
    EXPECT_EQ(Captured(), "Waiting...ready\n");
    ClearCaptured();

    // A fixed time.
    start = platform::TickCount();
    EXPECT_EQ(VANTORcontrol_op_wait(m_context, 400), 0);
    EXPECT_GE(platform::TickCount() - start, 400u);
    EXPECT_EQ(Captured(), "Waiting...400ms\n");
    ClearCaptured();

    // A move of several seconds: the wait ends when the drive stands at its goal, and shows that
    // it goes on once a second.
    ASSERT_EQ(VANTORcontrol_op_h_angle(m_context, 90), 0);
    EXPECT_EQ(WaitIdle(), 0);
    EXPECT_FALSE(drive->IsMoving());
    EXPECT_EQ(drive->Counter(), StepsOf(90));
    const std::string text = Captured();
    const size_t dots = text.find("Waiting....");
    ASSERT_NE(dots, std::string::npos) << "a dot a second: " << text;
    EXPECT_NE(text.find(".ready\n", dots), std::string::npos) << text;
    ClearCaptured();

    // The camera: before any release it has rested long enough.
    start = platform::TickCount();
    EXPECT_EQ(VANTORcontrol_op_wait_recover(m_context, 2000), 0);
    EXPECT_LT(platform::TickCount() - start, 1000u);
    EXPECT_EQ(Captured(), "Camera ready\n");
    ClearCaptured();

    // One second after a release, a recovery of two seconds waits out the rest.
    ASSERT_EQ(VANTORcontrol_op_release(m_context), 0);
    const uint64_t released = platform::TickCount();
    platform::SleepMs(1000);
    start = platform::TickCount();
    EXPECT_EQ(VANTORcontrol_op_wait_recover(m_context, 2000), 0);
    const uint64_t end = platform::TickCount();
    EXPECT_GE(end - released, 1990u) << "two seconds since the release";
    EXPECT_LT(end - start, 1800u) << "not two more seconds";
    EXPECT_TRUE(Contains(Captured(), "Waiting on camera ")) << Captured();
    EXPECT_TRUE(Contains(Captured(), "ms... ready\n")) << Captured();
    ClearCaptured();

    EXPECT_EQ(VANTORcontrol_op_wait_recover(m_context, 500), 0);
    EXPECT_EQ(Captured(), "Camera ready\n");
}

// The deinitialisation signals the abort event: a wait running on another thread ends at once,
// and only the camera wait counts that as a failure.
TEST_F(Ops, AbortCutsWaitsShort)
{
    struct Row {
        const char* name;
        std::function<int(VANTORcontrol_context*)> wait;
        int result;
        const char* closing;  // the output's end
    };
    const Row rows[] = {
        {"fixed time", [](VANTORcontrol_context* c) { return VANTORcontrol_op_wait(c, 60000); }, 0, "Waiting...60000ms\n"},
        {"bus idle while a drive crawls",
         [](VANTORcontrol_context* c) {
             return VANTORcontrol_op_h_angle(c, 180) == 0 ? VANTORcontrol_op_wait(c, 0xFFFFFFFFu) : -2;
         },
         0, "."},  // "Waiting..." and a dot a second, not ready
        {"camera recovery",
         [](VANTORcontrol_context* c) {
             return VANTORcontrol_op_release(c) == 0 ? VANTORcontrol_op_wait_recover(c, 60000) : -2;
         },
         -1, "aborted\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 200 steps a second: 180 degrees take ten seconds.
        ASSERT_NO_FATAL_FAILURE(Start({}, {L"-o", L"horizontalSpeed=0.005"}));
        int result = -3;
        uint64_t took = 0;
        std::thread waiter([&] {
            const uint64_t start = platform::TickCount();
            result = row.wait(m_context);
            took = platform::TickCount() - start;
        });
        EXPECT_TRUE(Eventually([&] {
            const std::string text = Captured();
            return Contains(text, "Waiting...") || Contains(text, "Waiting on camera");
        })) << Captured();
        platform::SleepMs(200);
        EXPECT_EQ(VANTORcontrol_deinit(m_context), 0);
        m_context = nullptr;
        waiter.join();
        EXPECT_EQ(result, row.result);
        EXPECT_LT(took, 20000u);
        const std::string text = Captured();
        const size_t shutdown = text.find("Shutting down device... ");
        ASSERT_NE(shutdown, std::string::npos) << text;
        const std::string before = text.substr(0, shutdown);
        EXPECT_GE(before.size(), std::string(row.closing).size());
        EXPECT_EQ(before.substr(before.size() - std::min(before.size(), std::string(row.closing).size())), row.closing)
            << text;
        EXPECT_FALSE(Contains(before, "ready")) << text;
        m_head.reset();
        ClearCaptured();
    }
}

TEST_F(Ops, CameraRelaysFollowTheAssembly)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Expect {
        int result;
        std::map<int, std::vector<std::string>> frames;  // by bus id: the relay commands, in order
        const char* line;                                // in the output, or null
    };
    struct Row {
        const char* name;
        Keys assembly;
        Expect preshoot, shoot, release;
    };
    const Row rows[] = {
        {"one module holds both relays",
         {},
         {0, {{0, {"L01"}}}, "Preshoot\n"},
         {0, {{0, {"L11"}}}, "Shoot\n"},
         {0, {{0, {"L00", "L10"}}}, "Release\n"}},
        {"a module each",
         {{"busIdPreTrigger", "7"}, {"relayPreTrigger", "2"}},
         {0, {{7, {"L21"}}}, nullptr},
         {0, {{0, {"L11"}}}, nullptr},
         {0, {{7, {"L20"}}, {0, {"L10"}}}, nullptr}},
        {"no pre-trigger module",
         {{"busIdPreTrigger", "9"}},
         {-1, {}, "Pre-Trigger device not present or ready! (BUS-ID: 09)\n"},
         {0, {{0, {"L11"}}}, nullptr},
         {0, {{0, {"L10"}}}, "Pre-Trigger device not present or ready! (BUS-ID: 09)\n"}},
        {"neither module",
         {{"busIdPreTrigger", "9"}, {"busIdTrigger", "9"}},
         {-1, {}, "Pre-Trigger device not present or ready! (BUS-ID: 09)\n"},
         {-1, {}, "Trigger device not present or ready! (BUS-ID: 09)\n"},
         {0, {}, "Trigger and Pre-Trigger device not present or ready! (BUS-ID: 09)\n"}},
        {"pre-trigger bound to a pin",
         {{"relayPreTrigger", "-2"}},
         {-1, {}, "Relay -2 cannot be switched! (BUS-ID: 00)\n"},
         {0, {{0, {"L11"}}}, nullptr},
         {0, {{0, {"L10"}}}, nullptr}},
        {"trigger on a drive", {{"busIdTrigger", "1"}}, {0, {{0, {"L01"}}}, nullptr}, {-1, {}, nullptr},
         {0, {{0, {"L00"}}}, nullptr}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PutAssembly(row.assembly);
        ASSERT_EQ(Reload(), 0);
        const std::pair<const char*, int (*)(VANTORcontrol_context*)> steps[] = {
            {"preshoot", VANTORcontrol_op_preshoot},
            {"shoot", VANTORcontrol_op_shoot},
            {"release", VANTORcontrol_op_release},
        };
        const Expect* expected[] = {&row.preshoot, &row.shoot, &row.release};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(steps[i].first);
            const Traffic traffic(Head());
            EXPECT_EQ(steps[i].second(m_context), expected[i]->result) << Captured();
            EXPECT_EQ(WaitIdle(), 0);
            for (int busId : {0, 7}) {
                const auto frames = expected[i]->frames.find(busId);
                EXPECT_EQ(traffic.Relays(busId), frames == expected[i]->frames.end() ? std::vector<std::string>{} : frames->second)
                    << "module " << busId;
            }
            if (expected[i]->line) {
                EXPECT_TRUE(Contains(Captured(), expected[i]->line)) << Captured();
            }
            ClearCaptured();
        }
        for (int relay = 0; relay < 3; ++relay) {
            EXPECT_FALSE(Module<simhead::ControlModule>(0)->RelayState(relay)) << relay;
            EXPECT_FALSE(Module<simhead::ControlModule>(7)->RelayState(relay)) << relay;
        }
    }
}

TEST_F(Ops, FocusWarnsBeyondTheLensRangeAndStillSends)
{
    ASSERT_NO_FATAL_FAILURE(Start([](simhead::SimulatedHead& head) {
        simhead::LensModule::Lens lens;
        lens.focusMin = 0;
        lens.focusMax = 399;
        head.FindModuleAs<simhead::LensModule>(6)->AttachLens(lens);
    }));
    auto* lens = Module<simhead::LensModule>(6);
    ASSERT_TRUE(LensKnown(lens));
    ASSERT_EQ(WaitIdle(), 0);
    ClearCaptured();
    struct Row {
        unsigned step;
        bool warns;
        int position;  // where the adapter puts the focus
    };
    const Row rows[] = {{100, false, 100}, {399, false, 399}, {500, true, 399}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        EXPECT_EQ(VANTORcontrol_op_focus_pos(m_context, row.step), 0) << Captured();
        EXPECT_TRUE(Has(lens->AdapterCommands(), "fa" + std::to_string(row.step)));
        EXPECT_EQ(lens->FocusPosition(), row.position);
        EXPECT_TRUE(Contains(Captured(), "Focus: " + std::to_string(row.step) + "\n")) << Captured();
        EXPECT_EQ(Contains(Captured(), "ATTENTION: Focus maybe out of Range 0-399\n"), row.warns) << Captured();
        ClearCaptured();
    }
}

// The aperture has no export of its own: a recording script sets it.
TEST_F(Ops, ApertureGoesToTheIrisDeviceOfTheAssembly)
{
    // A metric module (laser meter and iris) on 8 as well.
    ASSERT_NO_FATAL_FAILURE(Start(
        [](simhead::SimulatedHead& head) { head.AddModule(std::make_unique<simhead::MetricModule>(8)); },
        {L"-o", L"maxDeviceId=8"}));
    auto* lens = Module<simhead::LensModule>(6);
    auto* metric = Module<simhead::MetricModule>(8);
    ASSERT_TRUE(LensKnown(lens));
    ASSERT_EQ(WaitIdle(), 0);
    struct Row {
        const char* name;
        const char* irisDevice;  // busIdAperture
        const wchar_t* line;     // the script
        std::vector<std::string> lines;  // in the output, in this order
        const char* lensCommand;  // the adapter command, or null for none
        int irisPosition;         // where the metric module's iris stands afterwards
    };
    const Row rows[] = {
        {"lens, f/8 is a stop above f/4", "6", L"aperture 8\n", {"Aperture: 8.0\n"}, "ma8", 0},
        {"lens, f/2 is beyond it", "6", L"aperture 2\n",
         {"Aperture: 2.0\n", "ATTENTION: Aperture maybe out of Range 4.0-32.0\n"}, nullptr, 0},
        {"metric module, the f-number cut to an iris position", "8", L"aperture 5.69\n", {"Aperture: 5.6\n"}, nullptr,
         5},
        {"no iris device", "9", L"aperture 11\n", {"Iris control device not present or ready! (BUS-ID: 09)\n"}, nullptr,
         5},
        {"a negative f-number does nothing", "8", L"aperture -4\n", {}, nullptr, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PutAssembly({{"busIdAperture", row.irisDevice}});
        ASSERT_EQ(Reload(), 0);
        const size_t lensBefore = lens->AdapterCommands().size();
        ASSERT_EQ(VANTORcontrol_scr_clear(m_context), 0);
        std::wstring script = row.line;
        ASSERT_EQ(VANTORcontrol_scr_add(m_context, script.data()), 0);
        ClearCaptured();
        ASSERT_EQ(VANTORcontrol_cmd_run_sync(m_context), 0);
        const std::string text = Captured();
        ExpectInOrder(text, row.lines);
        if (row.lines.empty()) {
            EXPECT_FALSE(Contains(text, "Aperture")) << text;
        }
        const std::vector<std::string> adapter = lens->AdapterCommands();
        std::vector<std::string> moves;
        for (size_t i = lensBefore; i < adapter.size(); ++i) {
            if (adapter[i].rfind("ma", 0) == 0)
                moves.push_back(adapter[i]);
        }
        EXPECT_EQ(moves, row.lensCommand ? std::vector<std::string>{row.lensCommand} : std::vector<std::string>{});
        EXPECT_EQ(metric->IrisPosition(), row.irisPosition);
    }
}

TEST_F(Ops, RawCommandsKeepTheFraming)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Row {
        const char* name;
        int busId;
        const char* text;
        int result;
        bool sent;
    };
    const Row rows[] = {
        {"a command for the module", 1, "Z17", 0, true},
        {"no module at the id", 9, "Z29", 0, false},
        {"an id beyond the bus", 40, "Z340", 0, false},
        {"a negative id", -1, "Z4", -1, false},
        {"a carriage return", 1, "Z5\rp", -1, false},
        {"a line feed", 1, "Z6\n", -1, false},
        {"a control byte", 1, "Z7\x01", -1, false},
        {"a byte from 0x80 up", 1, "Z8\xC3\xA9", -1, false},
        {"a frame header", 1, "Z9\xA1p", -1, false},
        {"no text", 1, "", -1, false},
        {"a null text", 1, nullptr, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string before = Head().ReceivedBytes();
        const Traffic traffic(Head());
        EXPECT_EQ(VANTORcontrol_op_raw_cmd(m_context, row.busId, row.text), row.result);
        if (row.sent) {
            EXPECT_TRUE(Contains(Captured(), std::string("Sending \"") + row.text + "\" => 1\n")) << Captured();
        } else {
            EXPECT_FALSE(Contains(Captured(), "Sending")) << Captured();
        }
        ASSERT_NO_FATAL_FAILURE(Fence(1));
        if (row.sent) {
            EXPECT_EQ(traffic.Of(row.busId), std::vector<std::string>{row.text});
        } else {
            EXPECT_TRUE(traffic.None()) << traffic.Describe();
            const std::string wire = Head().ReceivedBytes().substr(before.size());
            if (row.text && *row.text) {
                EXPECT_FALSE(Contains(wire, std::string(row.text, 2))) << "nothing of the text went out";
            }
        }
        ClearCaptured();
    }
}

TEST_F(Ops, MessagesGoToTheLogAndTheOutputAsText)
{
    const std::string log = m_home.Work() + "/head.log";
    ASSERT_NO_FATAL_FAILURE(Start({}, {L"-o", L"logFile=\"" + std::wstring(log.begin(), log.end()) + L"\""}));
    const char* text = "Row 3 at 100% %s %n done";
    EXPECT_EQ(VANTORcontrol_op_message(m_context, text), 0);
    EXPECT_EQ(Captured(), std::string(text) + "\n");
    EXPECT_EQ(VANTORcontrol_op_message(m_context, nullptr), -1);

    // Quiet: the log only.
    Arguments quiet({L"-q", L"-n", L"-o", L"logFile=\"" + std::wstring(log.begin(), log.end()) + L"\""});
    ASSERT_EQ(VANTORcontrol_reload(m_context, quiet.argc(), quiet.argv()), 0);
    ClearCaptured();
    EXPECT_EQ(VANTORcontrol_op_message(m_context, "quietly"), 0);
    EXPECT_EQ(Captured(), "");
    const std::string written = ReadFile(log);
    EXPECT_TRUE(Contains(written, std::string("MSG: ") + text + "\r\n")) << written;
    EXPECT_TRUE(Contains(written, "MSG: quietly\r\n")) << written;
}

TEST_F(Ops, GotoParkAndPositions)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* horizontal = Module<simhead::DriveModule>(1);
    auto* vertical = Module<simhead::DriveModule>(2);

    // goto waits for the head to arrive.
    EXPECT_EQ(VANTORcontrol_goto(m_context, 90, 30), 0);
    EXPECT_FALSE(horizontal->IsMoving() || vertical->IsMoving());
    EXPECT_EQ(horizontal->Counter(), StepsOf(90));
    EXPECT_EQ(vertical->Counter(), StepsOf(30));
    EXPECT_NEAR(VANTORcontrol_h_pos(m_context), 90.0, 1e-9);
    EXPECT_NEAR(VANTORcontrol_v_pos(m_context), 30.0, 360.0 / 4000) << "to the step";

    // Only the vertical drive has a parking angle.
    Traffic traffic(Head());
    EXPECT_EQ(VANTORcontrol_cmd_park(m_context), 0);
    EXPECT_TRUE(Arrives(2, StepsOf(-20)));
    ASSERT_NO_FATAL_FAILURE(Fence(1));
    EXPECT_FALSE(Has(traffic.Of(1), "G0")) << traffic.Describe();
    EXPECT_EQ(VANTORcontrol_cmd_park(nullptr), -1);

    // Positions that cannot be read are 0: a drive where a slide should be and the other way
    // round, no module at the id, a context that lost its initialisation.
    ASSERT_EQ(VANTORcontrol_op_x_slide(m_context, 25), 0);
    EXPECT_TRUE(Eventually([&] { return std::fabs(VANTORcontrol_x_pos(m_context) - 25.0) < 1e-9; }));
    PutAssembly({{"busIdSlideX", "1"}, {"busIdSlideY", "9"}, {"busIdVertical", "3"}});
    ASSERT_EQ(Reload(), 0);
    EXPECT_NEAR(VANTORcontrol_h_pos(m_context), 90.0, 1e-9);
    EXPECT_DOUBLE_EQ(VANTORcontrol_x_pos(m_context), 0.0) << "a drive is no slide";
    EXPECT_DOUBLE_EQ(VANTORcontrol_y_pos(m_context), 0.0);
    EXPECT_DOUBLE_EQ(VANTORcontrol_v_pos(m_context), 0.0) << "a slide is no drive";
    Arguments version({L"-V"});
    EXPECT_EQ(VANTORcontrol_reload(m_context, version.argc(), version.argv()), -1);
    EXPECT_DOUBLE_EQ(VANTORcontrol_h_pos(m_context), 0.0);
}

TEST_F(Ops, AcquireFiresTheCameraAndAlwaysReleasesIt)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* control = Module<simhead::ControlModule>(0);

    {
        const Traffic traffic(Head());
        const uint64_t start = platform::TickCount();
        EXPECT_EQ(VANTORcontrol_acquire(m_context), 0) << Captured();
        EXPECT_GE(platform::TickCount() - start, 500u) << "pre-shot time and exposure time";
        EXPECT_EQ(traffic.Relays(0), (std::vector<std::string>{"L01", "L11", "L00", "L10"}));
        EXPECT_TRUE(Contains(Captured(), "Preshoot\nWaiting...200ms\nShoot\nWaiting...300ms\nRelease\n")) << Captured();
        ClearCaptured();
    }
    {
        // The shot cannot fire: the pre-trigger relay still goes off.
        PutAssembly({{"busIdTrigger", "9"}});
        ASSERT_EQ(Reload(), 0);
        const Traffic traffic(Head());
        EXPECT_EQ(VANTORcontrol_acquire(m_context), -1);
        EXPECT_EQ(WaitIdle(), 0);
        EXPECT_EQ(traffic.Relays(0), (std::vector<std::string>{"L01", "L00"}));
        EXPECT_FALSE(control->RelayState(0));
    }
    {
        // A context that is no longer initialised fires nothing.
        PutAssembly({});
        Arguments version({L"-V"});
        EXPECT_EQ(VANTORcontrol_reload(m_context, version.argc(), version.argv()), -1);
        const Traffic traffic(Head());
        EXPECT_EQ(VANTORcontrol_acquire(m_context), -1);
        EXPECT_EQ(VANTORcontrol_goto(m_context, 10, 10), -1);
        EXPECT_EQ(VANTORcontrol_op_h_angle(m_context, 10), -1);
        EXPECT_EQ(VANTORcontrol_op_raw_cmd(m_context, 1, "Z1"), -1);
        EXPECT_EQ(VANTORcontrol_op_message(m_context, "text"), -1);
        platform::SleepMs(300);
        EXPECT_TRUE(traffic.None()) << traffic.Describe();
    }
}

}  // namespace
