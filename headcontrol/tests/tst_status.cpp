// The status word and message 32778: each change of a bit posted to the host window as it
// happens, the window a host hands over (and the ones it may not), the bus messages that "-swm"
// keeps from the host, and the word read from other threads while the context changes.
#include "controltest.h"

#include "platform/hostwindow.h"
#include "tools/simhead/drivemodule.h"

#include <dlfcn.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

using namespace controltest;

constexpr unsigned kCom = 42;
constexpr uint64_t kInitialised = VANTORCONTROL_STATUS_INITIALISED;
constexpr uint64_t kLoaded = VANTORCONTROL_STATUS_LOADED;

// A host window that notes, for every message, the status word at the moment it was posted.
class RecordingWindow : public platform::HostWindow {
public:
    struct Note {
        uint32_t message;
        int64_t word;
    };

    RecordingWindow() { Enlist(); }
    ~RecordingWindow() override { Retire(); }

    bool Post(platform::HostMessage message) override
    {
        VANTORcontrol_context* context = m_context;
        const int64_t word = context ? VANTORcontrol_status(context) : 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notes.push_back({message.message, word});
        return true;
    }
    using platform::HostWindow::Post;

    void Watch(VANTORcontrol_context* context) { m_context = context; }
    std::vector<Note> Notes(uint32_t message) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Note> notes;
        for (const Note& note : m_notes) {
            if (note.message == message)
                notes.push_back(note);
        }
        return notes;
    }
    std::vector<int64_t> StatusWords() const
    {
        std::vector<int64_t> words;
        for (const Note& note : Notes(platform::WM_CONTROL_STATUS))
            words.push_back(note.word);
        return words;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notes.clear();
    }

private:
    std::atomic<VANTORcontrol_context*> m_context{nullptr};
    mutable std::mutex m_mutex;
    std::vector<Note> m_notes;
};

class Status : public SimulatedHeadTest {
protected:
    Status() : SimulatedHeadTest(kCom) {}

    int Reload(VANTORcontrol_context* context, Arguments arguments)
    {
        return VANTORcontrol_reload(context, arguments.argc(), arguments.argv());
    }
};

TEST_F(Status, TheInitialisationPostsEveryChangeOnceItFoundTheWindow)
{
    RecordingWindow window;
    VANTORcontrol_context* context = InitCaptured({L"-n"});
    ASSERT_NE(context, nullptr) << Captured();
    // Busy and loading were set before the reload found the window; from there on: loaded set,
    // loading cleared, initialised set, loaded cleared, busy cleared.
    EXPECT_EQ(window.Notes(platform::WM_CONTROL_STATUS).size(), 5u);
    EXPECT_EQ(VANTORcontrol_status(context), static_cast<int64_t>(kInitialised));
    EXPECT_EQ(VANTORcontrol_set_main_window(context, nullptr), static_cast<VANTORcontrol_HWND>(&window));
    EXPECT_EQ(VANTORcontrol_deinit(context), 0);
}

TEST_F(Status, EachChangeOfTheWordIsPostedAsItHappens)
{
    RecordingWindow window;
    VANTORcontrol_context* context = InitCaptured({L"-n"});
    ASSERT_NE(context, nullptr) << Captured();
    VANTORcontrol_set_main_window(context, nullptr);
    window.Clear();
    window.Watch(context);
    EXPECT_EQ(VANTORcontrol_set_main_window(context, &window), nullptr);

    const std::vector<int64_t> none;
    struct Step {
        const char* name;
        std::vector<std::wstring> arguments;
        int result;
        std::vector<int64_t> words;  // the word at each message the step posts
    };
    const Step steps[] = {
        {"reload sets loaded", {}, 0, {static_cast<int64_t>(kInitialised | kLoaded)}},
        {"a second reload changes nothing", {}, 0, none},
        {"a bad command line changes nothing", {L"-x"}, -1, none},
        {"usage zeroes the word at once", {L"-q", L"-h"}, -1, {0}},
        {"a reload of a context that is not initialised sets loaded", {}, 0, {static_cast<int64_t>(kLoaded)}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        window.Clear();
        EXPECT_EQ(Reload(context, Arguments(step.arguments)), step.result);
        EXPECT_EQ(window.StatusWords(), step.words);
    }
    EXPECT_EQ(VANTORcontrol_deinit(context), -1);
    EXPECT_EQ(window.StatusWords().size(), 1u) << "deinitialisation posts nothing";
}

TEST_F(Status, OnlyALiveWindowIsTaken)
{
    RecordingWindow window;
    VANTORcontrol_context* context = InitCaptured({L"-n"});
    ASSERT_NE(context, nullptr) << Captured();
    VANTORcontrol_HWND const invalid = reinterpret_cast<VANTORcontrol_HWND>(static_cast<intptr_t>(-1));
    VANTORcontrol_set_main_window(context, &window);

    int notAWindow = 0;
    // A window that has been destroyed (its storage still exists, so the test reads nothing freed).
    std::optional<platform::QueuedHostWindow> destroyed;
    destroyed.emplace();
    VANTORcontrol_HWND const gone = &*destroyed;
    destroyed.reset();
    EXPECT_EQ(VANTORcontrol_set_main_window(context, &notAWindow), invalid);
    EXPECT_EQ(VANTORcontrol_set_main_window(context, gone), invalid);
    EXPECT_EQ(VANTORcontrol_set_main_window(nullptr, &window), invalid);
    int notAContext = 0;
    EXPECT_EQ(VANTORcontrol_set_main_window(reinterpret_cast<VANTORcontrol_context*>(&notAContext), &window), invalid);

    // Nothing changed: the window still gets the messages.
    window.Clear();
    EXPECT_EQ(Reload(context, {}), 0);
    EXPECT_EQ(window.StatusWords().size(), 1u);
    // Cleared: the word changes without a message. (A usage request ends the reload before it
    // looks for the process's window again.)
    EXPECT_EQ(VANTORcontrol_set_main_window(context, nullptr), static_cast<VANTORcontrol_HWND>(&window));
    window.Clear();
    EXPECT_EQ(Reload(context, {L"-q", L"-h"}), -1);
    EXPECT_EQ(VANTORcontrol_status(context), 0);
    EXPECT_TRUE(window.StatusWords().empty());
    EXPECT_EQ(VANTORcontrol_deinit(context), -1);
    EXPECT_EQ(VANTORcontrol_set_main_window(context, &window), invalid) << "a deinitialised context";
}

TEST_F(Status, TheBusMessagesFollowTheNotifySwitch)
{
    auto* horizontal = m_head.Head().FindModuleAs<simhead::DriveModule>(1);
    RecordingWindow window;
    VANTORcontrol_context* context = InitCaptured({});
    ASSERT_NE(context, nullptr) << Captured();
    VANTORcontrol_set_main_window(context, &window);
    // A drive that was turned reports its new position (device state messages).
    horizontal->SetCounter(-100);
    EXPECT_TRUE(Eventually([&] { return !window.Notes(platform::WM_DEVICE_STATE).empty(); }));

    EXPECT_EQ(Reload(context, {L"-swm"}), 0);
    window.Clear();
    horizontal->SetCounter(-200);
    platform::SleepMs(2000);  // the drive polls its position every 500 ms
    EXPECT_TRUE(window.Notes(platform::WM_DEVICE_STATE).empty()) << "\"-swm\" keeps the bus messages away";

    // Handing the window over again turns them back on.
    VANTORcontrol_set_main_window(context, &window);
    horizontal->SetCounter(-300);
    EXPECT_TRUE(Eventually([&] { return !window.Notes(platform::WM_DEVICE_STATE).empty(); }));
    VANTORcontrol_set_main_window(context, nullptr);
    EXPECT_EQ(VANTORcontrol_deinit(context), 0);
}

TEST_F(Status, TheWordIsReadWhileOtherThreadsChangeTheContext)
{
    RecordingWindow window;
    VANTORcontrol_context* context = InitCaptured({L"-n"});
    ASSERT_NE(context, nullptr) << Captured();
    std::atomic<bool> stop{false};
    std::atomic<int> strange{0};
    std::thread reader([&] {
        while (!stop) {
            const int64_t word = VANTORcontrol_status(context);
            // Only these bits change here; any other pattern would be a torn or lost update.
            if ((static_cast<uint64_t>(word) & ~(kInitialised | kLoaded)) != 0)
                ++strange;
            VANTORcontrol_set_main_window(context, &window);
            VANTORcontrol_set_main_window(context, nullptr);
        }
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Reload(context, {}), 0);
    stop = true;
    reader.join();
    EXPECT_EQ(strange, 0);
    EXPECT_EQ(VANTORcontrol_status(context), static_cast<int64_t>(kInitialised | kLoaded));
    EXPECT_EQ(VANTORcontrol_deinit(context), 0);
}

}  // namespace
