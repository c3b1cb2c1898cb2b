// Script execution end to end against the simulated head: the three run exports, pauses from the
// host and from the script, aborts during waits and pauses (and the direct moves that must work
// afterwards), the endless worker, one run at a time, the deinitialisation during every kind of
// run, editing the script (add, load, save) and the runs that are refused before anything moves.
// What went over the wire is read from the bytes the simulated head received, in order.
//
// A C host (c_panorama.c) records a 3 x 2 panorama through the library's interface alone, and is
// paused, resumed and aborted from here.
#include "controltest.h"
#include "hostprocess.h"

#include "tools/simhead/controlmodule.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/frame.h"

#include "platform/hostwindow.h"
#include "platform/tests/FileSizeLimit.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <memory>
#include <thread>

namespace {

using namespace controltest;

constexpr unsigned kCom = 42;
constexpr uint64_t kInitialised = VANTORCONTROL_STATUS_INITIALISED;
constexpr uint64_t kBusy = VANTORCONTROL_STATUS_BUSY;
constexpr uint64_t kRunning = VANTORCONTROL_STATUS_SCRIPT_RUNNING;
constexpr uint64_t kInterrupted = VANTORCONTROL_STATUS_INTERRUPTED;
constexpr uint64_t kError = VANTORCONTROL_STATUS_ERROR;
// The simulated drives turn 4000 steps per round; a move up in angle counts their goal down.
constexpr double kStepsPerDegree = simhead::DriveModule::kDefaultStepsPerRound / 360.0;

using Tokens = std::vector<std::string>;

// Degrees without a fraction when they have none.
std::string DegreesText(double degrees)
{
    // A step of the drives is 0.09 degrees.
    const double whole = std::round(degrees);
    if (std::fabs(degrees - whole) < 0.1)
        return std::to_string(static_cast<long>(whole));
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", degrees);
    return text;
}

// The moves and relay switches among the frames the master wrote, in order: "H90" and "V-45"
// for the start of a move of the horizontal (bus id 1) and vertical (bus id 2) drive to that
// angle (the goal of the drive's last "S" command; horizontal angles within one turn, as the
// endless axis takes the short way), "L01" for relay 0 of the control module switched on. A
// frame the master sent again (no answer in time) counts once.
Tokens MovesAndRelays(const std::string& bytes)
{
    Tokens tokens;
    long goal[simhead::kMaxBusId + 1] = {};
    size_t at = 0;
    for (size_t end; (end = bytes.find(static_cast<char>(simhead::kFrameEnd), at)) != std::string::npos; at = end + 1) {
        const std::string frame = bytes.substr(at, end - at);
        if (frame.size() < 2 || (static_cast<unsigned char>(frame[0]) & simhead::kKindMask) != simhead::kKindCommand)
            continue;
        const int id = frame[0] & simhead::kBusIdMask;
        const std::string payload = frame.substr(1);
        std::string token;
        if (payload[0] == 'S') {
            goal[id] = std::strtol(payload.c_str() + 1, nullptr, 10);
        } else if (payload == "G0" && (id == 1 || id == 2)) {
            double degrees = -goal[id] / kStepsPerDegree;
            if (id == 1)
                degrees = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
            token = (id == 1 ? "H" : "V") + DegreesText(degrees);
        } else if (id == 0 && payload[0] == 'L') {
            token = payload;
        }
        if (!token.empty() && (tokens.empty() || tokens.back() != token))
            tokens.push_back(token);
    }
    return tokens;
}

// The camera's exposure at one stop: pre-shot relay 0 on, shot relay 1 on, both off.
const Tokens kExposure = {"L01", "L11", "L00", "L10"};

Tokens Join(std::initializer_list<Tokens> parts)
{
    Tokens all;
    for (const Tokens& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Show(const Tokens& tokens)
{
    std::string text;
    for (const std::string& token : tokens)
        text += (text.empty() ? "" : " ") + token;
    return "[" + text + "]";
}

bool HasMove(const Tokens& tokens)
{
    return std::any_of(tokens.begin(), tokens.end(), [](const std::string& t) { return t[0] == 'H' || t[0] == 'V'; });
}

// Runs the call on a thread of its own and answers whether it returned within the deadline. A
// call that hangs is left behind (its thread detached), so that the test fails instead of
// hanging with it.
bool WithinDeadline(std::function<void()> call)
{
    auto done = std::make_shared<platform::Event>(platform::Event::ManualReset, false);
    std::thread thread([call = std::move(call), done] {
        call();
        done->Set();
    });
    if (!done->Wait(kDeadlineMs)) {
        thread.detach();
        return false;
    }
    thread.join();
    return true;
}

// VANTORcontrol_cmd_run_sync on a thread of its own, as a host thread; a run that is still going
// when the test ends is aborted, so the thread can be joined.
class HostThreadRun {
public:
    explicit HostThreadRun(VANTORcontrol_context* context)
        : m_context(context), m_thread([this] { m_result = VANTORcontrol_cmd_run_sync(m_context); })
    {
    }
    ~HostThreadRun()
    {
        if (m_thread.joinable()) {
            VANTORcontrol_cmd_abort(m_context);
            m_thread.join();
        }
    }
    HostThreadRun(const HostThreadRun&) = delete;
    HostThreadRun& operator=(const HostThreadRun&) = delete;

    // The run's answer once it returned.
    int Result()
    {
        m_thread.join();
        return m_result;
    }

private:
    VANTORcontrol_context* m_context;
    std::atomic<int> m_result{-2};
    std::thread m_thread;
};

class ScriptRun : public SimulatedHeadTest {
protected:
    ScriptRun() : SimulatedHeadTest(kCom) {}

    void TearDown() override
    {
        if (m_context)
            VANTORcontrol_deinit(m_context);
    }

    // Verbose, no reference runs (the drives stand at 0), staying where they are at the end.
    VANTORcontrol_context* Init(std::vector<std::wstring> extra = {})
    {
        std::vector<std::wstring> arguments = {L"-nr", L"-n", L"-v"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        m_context = InitCaptured(Arguments(arguments));
        return m_context;
    }
    // Deinitialises the context of Init; its answer.
    int Deinit()
    {
        VANTORcontrol_context* context = m_context;
        m_context = nullptr;
        return VANTORcontrol_deinit(context);
    }

    // Starts a run with one of the run exports, VANTORcontrol_cmd_run_sync on a host thread of its
    // own (`host`); the export's answer, 0 for the host thread's run, which answers at its end.
    int StartRun(int (*start)(VANTORcontrol_context*), std::unique_ptr<HostThreadRun>& host)
    {
        if (start == VANTORcontrol_cmd_run_sync) {
            host = std::make_unique<HostThreadRun>(m_context);
            return 0;
        }
        return start(m_context);
    }

    uint64_t Status() const { return static_cast<uint64_t>(VANTORcontrol_status(m_context)); }
    // Replaces the script by the lines of a text (each line ended).
    bool Use(const wchar_t* text)
    {
        std::wstring copy(text);
        return VANTORcontrol_scr_clear(m_context) == 0 && VANTORcontrol_scr_add(m_context, copy.data()) == 0;
    }
    size_t Mark() { return m_head.Head().ReceivedBytes().size(); }
    Tokens Since(size_t mark) { return MovesAndRelays(m_head.Head().ReceivedBytes().substr(mark)); }
    bool RunEnds() const
    {
        return Eventually([&] { return (Status() & (kRunning | kBusy)) == 0; });
    }
    static bool OutputShows(const std::string& text)
    {
        return Eventually([&] { return Captured().find(text) != std::string::npos; });
    }
    // The script as it would be saved, without comment lines.
    std::vector<std::string> ScriptLines() const
    {
        const std::string path = m_home.Work() + "/saved.txt";
        std::vector<std::string> lines;
        if (VANTORcontrol_scr_save(m_context, Wide(path).c_str()) != 0)
            return {"(not saved)"};
        std::istringstream text(ReadFile(path));
        for (std::string line; std::getline(text, line);) {
            if (!line.empty() && line[0] != '#')
                lines.push_back(line);
        }
        return lines;
    }
    static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

    VANTORcontrol_context* m_context = nullptr;
};

TEST_F(ScriptRun, EveryRunExportRunsTheOperationsInOrder)
{
    struct Row {
        const char* name;
        int (*start)(VANTORcontrol_context*);
        const wchar_t* script;
        const char* move;
    };
    // Move, wait for the idle bus, pre-shot, 500 ms, shot, release.
    const Row rows[] = {
        {"worker", VANTORcontrol_cmd_run, L"hmove 90\nwait idle\npreshot\nwait 500\nshot\nrelease\n", "H90"},
        {"endless worker", VANTORcontrol_cmd_run_endless, L"hmove 180\nwait idle\npreshot\nwait 500\nshot\nrelease\n",
         "H180"},
        {"host's thread", VANTORcontrol_cmd_run_sync, L"hmove 270\nwait idle\npreshot\nwait 500\nshot\nrelease\n", "H270"},
    };
    ASSERT_NE(Init(), nullptr) << Captured();
    auto* drive = m_head.Head().FindModuleAs<simhead::DriveModule>(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Use(row.script));
        const size_t mark = Mark();
        std::unique_ptr<HostThreadRun> host;
        EXPECT_EQ(StartRun(row.start, host), 0);

        // Watch the exposure: the pre-shot must not come while the drive still moves, and the
        // shot must come 500 ms after it.
        bool preShotWhileMoving = false;
        uint64_t preShotSeen = 0;
        uint64_t shotSeen = 0;
        ASSERT_TRUE(Eventually(
            [&] {
                const Tokens tokens = Since(mark);
                const bool preShot = std::find(tokens.begin(), tokens.end(), "L01") != tokens.end();
                const bool shot = std::find(tokens.begin(), tokens.end(), "L11") != tokens.end();
                if (preShot && drive->IsMoving())
                    preShotWhileMoving = true;
                if (preShot && !preShotSeen)
                    preShotSeen = platform::TickCount();
                if (shot && !shotSeen)
                    shotSeen = platform::TickCount();
                return std::find(tokens.begin(), tokens.end(), "L10") != tokens.end();
            }))
            << Show(Since(mark));
        EXPECT_FALSE(preShotWhileMoving) << "the wait for the idle bus lasted until the drive stood";
        EXPECT_GE(shotSeen - preShotSeen, 450u) << "500 ms between pre-shot and shot";

        if (host) {
            EXPECT_EQ(host->Result(), 0);
        }
        if (row.start == VANTORcontrol_cmd_run_endless) {
            // The endless worker idles after its pass until an abort.
            platform::SleepMs(300);
            EXPECT_TRUE(Status() & kRunning);
            EXPECT_EQ(VANTORcontrol_cmd_abort(m_context), 0);
        }
        ASSERT_TRUE(RunEnds());
        EXPECT_EQ(Since(mark), Join({{row.move}, kExposure}));
        EXPECT_EQ(Status(), kInitialised);
    }
}

TEST_F(ScriptRun, APausedPassGoesOnWhereItStopped)
{
    struct Row {
        const char* name;
        const wchar_t* script;
        bool hostBreaks;  // else the script's own interruption pauses the pass
    };
    const Row rows[] = {
        {"break from the host during a wait", L"wait 1500\npreshot\nshot\nrelease\n", true},
        {"interruption in the script", L"interrupt\npreshot\nshot\nrelease\n", false},
    };
    ASSERT_NE(Init(), nullptr) << Captured();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearCaptured();
        ASSERT_TRUE(Use(row.script));
        const size_t mark = Mark();
        const uint64_t start = platform::TickCount();
        ASSERT_EQ(VANTORcontrol_cmd_run(m_context), 0);
        if (row.hostBreaks) {
            ASSERT_TRUE(OutputShows("Waiting...1500ms\n")) << Captured();
            EXPECT_EQ(VANTORcontrol_cmd_break(m_context), 0);
        }
        ASSERT_TRUE(Eventually([&] { return (Status() & kInterrupted) != 0; }));
        if (row.hostBreaks) {
            EXPECT_GE(platform::TickCount() - start, 1400u) << "the wait ran to its end before the pause";
        }
        // The line follows the status bit.
        EXPECT_TRUE(OutputShows("Recording interrupted...\n")) << Captured();
        EXPECT_EQ(VANTORcontrol_cmd_break(m_context), -1) << "already paused";
        platform::SleepMs(300);
        EXPECT_EQ(Since(mark), Tokens{}) << "nothing runs during the pause";
        EXPECT_EQ(Status(), kInitialised | kBusy | kRunning | kInterrupted);

        EXPECT_EQ(VANTORcontrol_cmd_resume(m_context), 0);
        ASSERT_TRUE(RunEnds());
        EXPECT_EQ(Since(mark), kExposure) << "the pass went on with the next operation";
        EXPECT_EQ(VANTORcontrol_cmd_resume(m_context), -1) << "no pause any more";
        EXPECT_EQ(Status(), kInitialised);
    }
}

TEST_F(ScriptRun, AnAbortEndsThePassAndLeavesTheContextUsable)
{
    struct Row {
        const char* name;
        const wchar_t* script;
        const char* abortWhen;  // this output has come; null: when the pass is paused
        bool reported;          // "Recording aborted..." (the executor took the abort)
        double moveAfterwards;
    };
    const Row rows[] = {
        // The wait ends early; no operation follows, so the executor never looks at the event.
        {"during the last operation, a wait", L"wait 20000\n", "Waiting...20000ms\n", false, 45},
        {"during a wait with a move after it", L"wait 20000\nhmove 90\n", "Waiting...20000ms\n", true, 135},
        {"during a pause", L"interrupt\nhmove 90\n", nullptr, true, 225},
    };
    ASSERT_NE(Init(), nullptr) << Captured();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearCaptured();
        ASSERT_TRUE(Use(row.script));
        size_t mark = Mark();
        ASSERT_EQ(VANTORcontrol_cmd_run(m_context), 0);
        if (row.abortWhen) {
            ASSERT_TRUE(OutputShows(row.abortWhen)) << Captured();
        } else {
            ASSERT_TRUE(Eventually([&] { return (Status() & kInterrupted) != 0; }));
        }
        const uint64_t start = platform::TickCount();
        EXPECT_EQ(VANTORcontrol_cmd_abort(m_context), 0);
        ASSERT_TRUE(RunEnds());
        EXPECT_LT(platform::TickCount() - start, 5000u) << "the 20 s wait was cut short";
        EXPECT_EQ(Captured().find("Recording aborted...\n") != std::string::npos, row.reported) << Captured();
        EXPECT_EQ(Since(mark), Tokens{}) << "nothing after the abort";
        EXPECT_EQ(Status(), kInitialised);
        EXPECT_EQ(VANTORcontrol_cmd_abort(m_context), -1) << "no run to abort";

        // The abort is gone with the run: a direct move goes out, and the next run starts at its
        // first operation.
        mark = Mark();
        EXPECT_EQ(VANTORcontrol_op_h_angle(m_context, row.moveAfterwards), 0);
        EXPECT_TRUE(Eventually([&] { return Since(mark) == Tokens{"H" + DegreesText(row.moveAfterwards)}; }))
            << Show(Since(mark));
        // (The release would not come if the pre-shot's wait found the abort still there.)
        ASSERT_TRUE(Use(L"preshot\nrelease\n"));
        mark = Mark();
        EXPECT_EQ(VANTORcontrol_cmd_run_sync(m_context), 0);
        EXPECT_EQ(Since(mark), (Tokens{"L01", "L00", "L10"}));
    }
}

TEST_F(ScriptRun, TheEndlessWorkerRunsAddedLinesUntilAnAbortFindsItIdle)
{
    ASSERT_NE(Init(), nullptr) << Captured();
    ASSERT_EQ(VANTORcontrol_scr_clear(m_context), 0);
    const size_t mark = Mark();
    ASSERT_EQ(VANTORcontrol_cmd_run_endless(m_context), 0) << "an empty script is not computed";
    EXPECT_TRUE(Status() & kRunning);

    // Lines added later run in the worker's next pass.
    std::wstring first = L"hmove 30\n";
    const uint64_t added = platform::TickCount();
    ASSERT_EQ(VANTORcontrol_scr_add(m_context, first.data()), 0);
    ASSERT_TRUE(Eventually([&] { return Since(mark) == Tokens{"H30"}; })) << Show(Since(mark));
    EXPECT_LT(platform::TickCount() - added, 5000u);

    // An abort during a pass ends only that pass: the worker goes on at the operation it stopped at.
    std::wstring second = L"wait 20000\nhmove 60\n";
    ASSERT_EQ(VANTORcontrol_scr_add(m_context, second.data()), 0);
    ASSERT_TRUE(OutputShows("Waiting...20000ms\n")) << Captured();
    EXPECT_EQ(VANTORcontrol_cmd_abort(m_context), 0);
    ASSERT_TRUE(Eventually([&] { return Since(mark) == Tokens{"H30", "H60"}; })) << Show(Since(mark));
    EXPECT_NE(Captured().find("Recording aborted...\n"), std::string::npos);
    EXPECT_TRUE(Status() & kRunning);

    // An abort while it idles ends the worker, and the event goes with it.
    platform::SleepMs(300);
    EXPECT_EQ(VANTORcontrol_cmd_abort(m_context), 0);
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(Status(), kInitialised);
    const size_t after = Mark();
    EXPECT_EQ(VANTORcontrol_op_h_angle(m_context, 10), 0);
    EXPECT_TRUE(Eventually([&] { return Since(after) == Tokens{"H10"}; })) << Show(Since(after));
}

TEST_F(ScriptRun, OneRunAtATime)
{
    struct Row {
        const char* name;
        int (*start)(VANTORcontrol_context*);
    };
    const Row rows[] = {
        {"run", VANTORcontrol_cmd_run},
        {"endless run", VANTORcontrol_cmd_run_endless},
        {"run on the host's thread", VANTORcontrol_cmd_run_sync},
    };
    ASSERT_NE(Init(), nullptr) << Captured();
    ASSERT_TRUE(Use(L"wait 20000\n"));
    const int threads = ThreadCount();
    ASSERT_EQ(VANTORcontrol_cmd_run(m_context), 0);
    ASSERT_TRUE(OutputShows("Waiting...20000ms\n")) << Captured();
    // A direct operation meanwhile clears the busy bit at its end although the worker runs on.
    EXPECT_EQ(VANTORcontrol_op_wait(m_context, 0), 0);
    EXPECT_EQ(Status() & (kBusy | kRunning), kRunning);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.start(m_context), -1);
    }
    EXPECT_EQ(ThreadCount(), threads + 1) << "no second worker";
    EXPECT_EQ(VANTORcontrol_scr_clear(m_context), -1) << "refused during a run";
    EXPECT_EQ(VANTORcontrol_scr_load(m_context, L"other.txt"), -1) << "refused during a run";
    EXPECT_TRUE(Status() & kRunning);
    EXPECT_EQ(VANTORcontrol_cmd_abort(m_context), 0);
    ASSERT_TRUE(RunEnds());

    // The marker went with the run.
    ASSERT_TRUE(Use(L"hmove 15\n"));
    const size_t mark = Mark();
    EXPECT_EQ(VANTORcontrol_cmd_run(m_context), 0);
    ASSERT_TRUE(RunEnds());
    EXPECT_TRUE(Eventually([&] { return Since(mark) == Tokens{"H15"}; })) << Show(Since(mark));
}

TEST_F(ScriptRun, DeinitialisationEndsEveryKindOfRunFirst)
{
    struct Row {
        const char* name;
        int (*start)(VANTORcontrol_context*);
        const wchar_t* script;
        const char* deinitWhen;  // this output has come; null: when the pass is paused
    };
    const Row rows[] = {
        {"worker in a long wait", VANTORcontrol_cmd_run, L"wait 60000\nhmove 90\n", "Waiting...60000ms\n"},
        {"paused worker", VANTORcontrol_cmd_run, L"interrupt\nhmove 90\n", nullptr},
        {"endless worker between passes", VANTORcontrol_cmd_run_endless, L"", ""},
        {"endless worker in a long wait", VANTORcontrol_cmd_run_endless, L"wait 60000\nhmove 90\n", "Waiting...60000ms\n"},
        {"run on a host thread in a long wait", VANTORcontrol_cmd_run_sync, L"wait 60000\nhmove 90\n",
         "Waiting...60000ms\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearCaptured();
        const int threadsBefore = ThreadCount();
        ASSERT_NE(Init(), nullptr) << Captured();
        ASSERT_TRUE(Use(row.script));
        const size_t mark = Mark();
        std::unique_ptr<HostThreadRun> host;
        ASSERT_EQ(StartRun(row.start, host), 0);
        if (row.deinitWhen) {
            ASSERT_TRUE(OutputShows(row.deinitWhen)) << Captured();
        } else {
            ASSERT_TRUE(Eventually([&] { return (Status() & kInterrupted) != 0; }));
        }
        ASSERT_TRUE(Status() & kRunning);

        VANTORcontrol_context* context = m_context;
        m_context = nullptr;
        const uint64_t start = platform::TickCount();
        auto deinit = std::make_shared<std::atomic<int>>(-2);
        ASSERT_TRUE(WithinDeadline([context, deinit] { *deinit = VANTORcontrol_deinit(context); }))
            << "the deinitialisation hangs";
        EXPECT_EQ(*deinit, 0);
        EXPECT_LT(platform::TickCount() - start, 10000u) << "the run ended first, without waiting its wait out";
        if (host) {
            EXPECT_EQ(host->Result(), 0);
        }
        EXPECT_EQ(VANTORcontrol_status(context), -1);
        EXPECT_FALSE(HasMove(Since(mark))) << Show(Since(mark));
        EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threadsBefore; }))
            << ThreadCount() << " threads, " << threadsBefore << " before: the worker was joined";
    }
}

// A host's output function that deinitialises the context from the run's own thread when the
// move is reported.
std::atomic<VANTORcontrol_context*> g_deinitFromOutput{nullptr};
std::atomic<int> g_deinitFromOutputResult{-2};

int DeinitialiseOnMove(const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const wchar_t* text = va_arg(arguments, const wchar_t*);
    va_end(arguments);
    if (std::wcsstr(text, L"Moving horizontal"))
        g_deinitFromOutputResult = VANTORcontrol_deinit(g_deinitFromOutput.load());
    return 0;
}

TEST_F(ScriptRun, TheRunsOwnThreadCannotDeinitialise)
{
    // The library calls the output function as fn(L"%ls", text).
    Arguments command({L"-nr", L"-n", L"-v"});
    m_context = VANTORcontrol_init_redirect(command.argc(), command.argv(), DeinitialiseOnMove);
    ASSERT_NE(m_context, nullptr);
    g_deinitFromOutput = m_context;
    ASSERT_TRUE(Use(L"hmove 30\n"));
    const size_t mark = Mark();
    ASSERT_EQ(VANTORcontrol_cmd_run(m_context), 0);
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(g_deinitFromOutputResult, -1) << "refused instead of waiting for itself";
    EXPECT_TRUE(Eventually([&] { return Since(mark) == Tokens{"H30"}; })) << Show(Since(mark));
    EXPECT_EQ(Deinit(), 0);
}

TEST_F(ScriptRun, ARunOnTheHostsThreadHoldsTheBusMessagesBack)
{
    ASSERT_NE(Init(), nullptr) << Captured();
    platform::QueuedHostWindow window;
    ASSERT_EQ(VANTORcontrol_set_main_window(m_context, &window), nullptr);
    ASSERT_TRUE(Use(L"hmove 90\nwait idle\n"));
    window.Clear();
    ASSERT_EQ(VANTORcontrol_cmd_run_sync(m_context), 0);
    int statusMessages = 0;
    for (platform::HostMessage message; window.Take(message, 0);) {
        EXPECT_EQ(message.message, platform::WM_CONTROL_STATUS) << "no bus message while the host's thread ran the script";
        statusMessages += message.message == platform::WM_CONTROL_STATUS;
    }
    EXPECT_GT(statusMessages, 0);

    // Afterwards the bus posts to the host window again.
    EXPECT_EQ(VANTORcontrol_op_h_angle(m_context, 0), 0);
    EXPECT_TRUE(Eventually([&] {
        platform::HostMessage message;
        return window.Take(message, 0) && message.message != platform::WM_CONTROL_STATUS;
    }));
    EXPECT_EQ(VANTORcontrol_set_main_window(m_context, nullptr), &window);
    // The bus threads may still be inside a post to the window they read just before: they end
    // with the context, before the window goes.
    EXPECT_EQ(Deinit(), 0);
}

TEST_F(ScriptRun, AddedLinesBecomeOperationsAndTheHostsTextStaysAsItWas)
{
    struct Row {
        const char* name;
        const wchar_t* text;  // a literal: writing into it would crash
        std::vector<std::string> operations;
        const char* message;  // in the output, or null
    };
    const Row rows[] = {
        {"two lines, the second without a line end", L"hmove 10\nhmove 20", {"hmove 10"}, "1 script commands"},
        {"CR LF line ends and blank lines", L"hmove 10\r\n\r\n  \nwait idle\r\n", {"hmove 10", "wait idle"},
         "2 script commands"},
        {"a line that does not parse", L"hmove ten\nshot\n", {"shot"}, "Script line 1 not added"},
        {"an unknown operation code", L"op 99 -1 0 0 0 0\nrelease\n", {"release"}, "unknown operation code 99"},
        {"a raw command that cannot be framed", L"raw 3 \"G\\r1\"\nraw 3 G1\n", {"raw 3 G1"},
         "not printable ASCII"},
        {"a raw command to no bus id", L"raw 40 G1\n", {}, "bus id 40"},
    };
    ASSERT_NE(Init(), nullptr) << Captured();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearCaptured();
        ASSERT_EQ(VANTORcontrol_scr_clear(m_context), 0);
        const std::wstring before = row.text;
        EXPECT_EQ(VANTORcontrol_scr_add(m_context, const_cast<wchar_t*>(row.text)), 0);
        EXPECT_EQ(std::wstring(row.text), before) << "the host's text is unchanged";
        EXPECT_EQ(ScriptLines(), row.operations);
        if (row.message) {
            EXPECT_NE(Captured().find(row.message), std::string::npos) << Captured();
        }
    }
    EXPECT_EQ(VANTORcontrol_scr_add(m_context, nullptr), -1);
}

TEST_F(ScriptRun, ALoadReplacesTheScriptWholeOrLeavesItEmpty)
{
    struct Row {
        const char* name;
        const char* file;      // put into the head folder, or null
        const wchar_t* given;  // the name the host passes
        int result;
        std::vector<std::string> operations;
        const char* message;   // in the output, or null
    };
    const Row rows[] = {
        {"in the head folder, with .txt appended", "pano.txt", L"pano", 0, {"hmove 45", "shot"},
         "2 script commands successfuly loaded.\n"},
        {"a name that opens nowhere", nullptr, L"nowhere", -1, {}, "nowhere.txt... failed\n"},
        {"a line that does not parse", "bad.txt", L"bad.txt", -1, {}, "line 2"},
        {"an unknown operation code", "unknown.txt", L"unknown.txt", -1, {}, "operation 2 has the unknown operation code 99"},
    };
    const char* contents[] = {"hmove 45\nshot\n", "hmove 45\nhmove forty\n", "hmove 45\nop 99 -1 0 0 0 0\n"};
    m_home.Put("pano.txt", contents[0]);
    m_home.Put("bad.txt", contents[1]);
    m_home.Put("unknown.txt", contents[2]);
    ASSERT_NE(Init(), nullptr) << Captured();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearCaptured();
        ASSERT_TRUE(Use(L"release\nrelease\nrelease\n"));
        EXPECT_EQ(VANTORcontrol_scr_load(m_context, row.given), row.result);
        EXPECT_EQ(ScriptLines(), row.operations);
        if (row.message) {
            EXPECT_NE(Captured().find(row.message), std::string::npos) << Captured();
        }
    }
    EXPECT_EQ(VANTORcontrol_scr_load(m_context, nullptr), -1);

    // A save that cannot write keeps nothing half-written.
    ClearCaptured();
    EXPECT_EQ(VANTORcontrol_scr_save(m_context, Wide(m_home.Work() + "/no/such/folder/s.txt").c_str()), -1);
    EXPECT_NE(Captured().find("failed\n"), std::string::npos) << Captured();
}

// A save that the disk cannot hold (the file-size limit stands in for a full disk) fails, says
// why, and leaves the earlier script file as it was, with nothing beside it.
TEST_F(ScriptRun, ASaveOnAFullDiskKeepsTheEarlierFile)
{
    ASSERT_NE(Init(), nullptr) << Captured();
    std::wstring lines;
    for (int i = 0; i < 400; ++i)
        lines += L"hmove " + std::to_wstring(i % 90) + L"\n";
    ASSERT_TRUE(Use(lines.c_str()));
    const std::string path = m_home.Work() + "/kept.txt";
    const std::string earlier = "# the earlier script\nhmove 45\nshot\n";
    WriteFile(path, earlier);
    ClearCaptured();
    int result = 0;
    {
        FileSizeLimit full(1024);
        ASSERT_TRUE(full.isActive());
        result = VANTORcontrol_scr_save(m_context, Wide(path).c_str());
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ReadFile(path), earlier);
    EXPECT_NE(Captured().find("Script file " + path + " not saved: it cannot be written (" + std::strerror(EFBIG) + ")"),
              std::string::npos)
        << Captured();
    EXPECT_FALSE(std::ifstream(path + ".new").good());
    // Without the limit the same script replaces it.
    ASSERT_EQ(VANTORcontrol_scr_save(m_context, Wide(path).c_str()), 0);
    EXPECT_NE(ReadFile(path).find("hmove 89"), std::string::npos);
    EXPECT_GT(ReadFile(path).size(), 1024u);
}

TEST_F(ScriptRun, RunsThatCannotStartAreRefusedBeforeAnythingMoves)
{
    struct Row {
        const char* name;
        std::vector<std::wstring> arguments;
        bool clearScript;
        uint64_t errorBit;
        const char* message;
    };
    m_home.Put("unknown.txt", "hmove 90\nop 99 -1 0 0 0 0\n");
    const Row rows[] = {
        {"an empty script the settings cannot compute",
         {L"-o", L"horizontalStops=1000", L"-o", L"verticalStops=1000"}, true, kError,
         "The script cannot be computed from the settings"},
        {"a script with an unknown operation, loaded at the start", {L"-s", L"unknown.txt"}, false, 0,
         "operation 2 has the unknown operation code 99"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearCaptured();
        ASSERT_NE(Init(row.arguments), nullptr) << Captured();
        if (row.clearScript) {
            ASSERT_EQ(VANTORcontrol_scr_clear(m_context), 0);
        }
        const size_t mark = Mark();
        EXPECT_EQ(VANTORcontrol_cmd_run(m_context), -1);
        EXPECT_EQ(VANTORcontrol_cmd_run_sync(m_context), -1);
        EXPECT_EQ(Status(), kInitialised | row.errorBit);
        EXPECT_NE(Captured().find(row.message), std::string::npos) << Captured();
        // Nothing ran, and nothing of the refused run stays behind.
        ASSERT_TRUE(Use(L"hmove 5\n"));
        EXPECT_EQ(VANTORcontrol_cmd_run(m_context), 0);
        ASSERT_TRUE(RunEnds());
        EXPECT_TRUE(Eventually([&] { return Since(mark) == Tokens{"H5"}; })) << Show(Since(mark));
        EXPECT_EQ(Deinit(), 0);
    }
}

TEST_F(ScriptRun, ExportsRefuseHandlesAndStatesWithoutARun)
{
    ASSERT_NE(Init(), nullptr) << Captured();
    auto* bogus = reinterpret_cast<VANTORcontrol_context*>(&m_home);
    std::wstring line = L"shot\n";
    for (VANTORcontrol_context* handle : {static_cast<VANTORcontrol_context*>(nullptr), bogus}) {
        SCOPED_TRACE(handle ? "a pointer the library never made" : "null");
        EXPECT_EQ(VANTORcontrol_cmd_run(handle), -1);
        EXPECT_EQ(VANTORcontrol_cmd_run_endless(handle), -1);
        EXPECT_EQ(VANTORcontrol_cmd_run_sync(handle), -1);
        EXPECT_EQ(VANTORcontrol_cmd_break(handle), -1);
        EXPECT_EQ(VANTORcontrol_cmd_resume(handle), -1);
        EXPECT_EQ(VANTORcontrol_cmd_abort(handle), -1);
        EXPECT_EQ(VANTORcontrol_scr_clear(handle), -1);
        EXPECT_EQ(VANTORcontrol_scr_load(handle, L"pano.txt"), -1);
        EXPECT_EQ(VANTORcontrol_scr_save(handle, L"pano.txt"), -1);
        EXPECT_EQ(VANTORcontrol_scr_add(handle, line.data()), -1);
    }
    // A context without a run: break, resume and abort find nothing to act on.
    EXPECT_EQ(VANTORcontrol_cmd_break(m_context), -1);
    EXPECT_EQ(VANTORcontrol_cmd_resume(m_context), -1);
    EXPECT_EQ(VANTORcontrol_cmd_abort(m_context), -1);
    // A break refused now must not pause the next run.
    ASSERT_TRUE(Use(L"hmove 20\n"));
    const size_t mark = Mark();
    EXPECT_EQ(VANTORcontrol_cmd_run_sync(m_context), 0);
    EXPECT_EQ(Status(), kInitialised) << "ran to its end without a pause";
    EXPECT_TRUE(Eventually([&] { return Since(mark) == Tokens{"H20"}; })) << Show(Since(mark));
}

// ---- the C host ----

// What the panorama of c_panorama.c sends: two rows (+20 and -20 degrees) of three stops (0, 120
// and 240 degrees), an exposure at each.
Tokens PanoramaFrames()
{
    Tokens tokens;
    for (const char* row : {"V20", "V-20"}) {
        tokens.push_back(row);
        for (const char* stop : {"H0", "H120", "H240"})
            tokens = Join({tokens, {stop}, kExposure});
    }
    return tokens;
}

// Moves that the script starts one right after the other (a vertical and a horizontal move with
// no wait between them) go to two drives at once: the bus sends each drive's commands in turn,
// so their order on the wire is the bus's. Sorted within each such group.
Tokens Settled(Tokens tokens)
{
    for (auto group = tokens.begin(); group != tokens.end();) {
        const auto end = std::find_if(group, tokens.end(), [](const std::string& t) { return t[0] != 'H' && t[0] != 'V'; });
        std::sort(group, end);
        group = end == tokens.end() ? end : end + 1;
    }
    return tokens;
}

Tokens Prefix(const Tokens& tokens, size_t count)
{
    return Tokens(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(std::min(count, tokens.size())));
}

TEST_F(ScriptRun, ACHostRecordsAPanoramaAbortsPausesAndResumes)
{
    setenv(("VANTOR_COM" + std::to_string(kCom)).c_str(), m_head.Head().PortPath().c_str(), 1);
    auto* horizontal = m_head.Head().FindModuleAs<simhead::DriveModule>(1);
    auto* vertical = m_head.Head().FindModuleAs<simhead::DriveModule>(2);
    const Tokens panorama = PanoramaFrames();
    // Up to and including the move to the second stop; during its wait for the idle bus the
    // host aborts or breaks.
    const size_t secondMove = 7;
    ASSERT_EQ(panorama[secondMove - 1], "H120");

    HostProcess host(C_PANORAMA_PATH, {"-nr", "-n"});
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.WaitForOutput("ready\n")) << host.Output();

    // Abort: the queued move ends, the drives come to rest and nothing follows.
    size_t mark = Mark();
    ASSERT_TRUE(host.Ask("run", "run 0\n")) << host.Output();
    ASSERT_TRUE(Eventually([&] { return Since(mark).size() >= secondMove; })) << Show(Since(mark));
    ASSERT_TRUE(host.Ask("abort", "abort 0\n")) << host.Output();
    ASSERT_TRUE(host.Ask("wait", "finished\n")) << host.Output();
    EXPECT_TRUE(Eventually([&] { return !horizontal->IsMoving() && !vertical->IsMoving(); }));
    platform::SleepMs(500);
    EXPECT_EQ(Settled(Since(mark)), Settled(Prefix(panorama, secondMove)));

    // The next run starts at the first operation. Break: the pass halts after the operation
    // that runs; resume goes on from there.
    mark = Mark();
    ASSERT_TRUE(host.Ask("run", "run 0\n")) << host.Output();
    ASSERT_TRUE(Eventually([&] { return Since(mark).size() >= secondMove; })) << Show(Since(mark));
    const size_t atBreak = Since(mark).size();
    ASSERT_TRUE(host.Ask("break", "paused\n")) << host.Output();
    const Tokens paused = Since(mark);
    EXPECT_EQ(Settled(paused), Settled(Prefix(panorama, paused.size()))) << "in order, nothing left out";
    EXPECT_LE(paused.size(), atBreak + 1) << "halted after the operation that ran: " << Show(paused);
    platform::SleepMs(500);
    EXPECT_EQ(Since(mark), paused) << "nothing goes out during the pause";
    ASSERT_TRUE(host.Ask("resume", "resume 0\n")) << host.Output();
    ASSERT_TRUE(host.Ask("wait", "finished\n")) << host.Output();
    EXPECT_EQ(Settled(Since(mark)), Settled(panorama));

    ASSERT_TRUE(host.Ask("quit", "deinitialised 0\n")) << host.Output();
    EXPECT_EQ(host.Wait(), 0) << host.Output();
    EXPECT_EQ(host.Output().find("Sanitizer"), std::string::npos) << host.Output();
}

}  // namespace
