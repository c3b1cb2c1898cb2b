// The host window: message numbers, the queued window and the registry of live windows.
#include "platform/hostwindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;

// Cuts to whole milliseconds, so a wait of 99.9 ms reads as 99. The lower bound of 99 in
// TakeTimesOut leaves room for that.
long ElapsedMs(Clock::time_point since)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Each byte of the data repeats the low byte of busId, so DataMessage(7, 3) carries 7, 7, 7 and
// the receiver can tell whose data it got. lParam keeps its default.
HostMessage DataMessage(uint64_t busId, size_t bytes)
{
    HostMessage m;
    m.message = WM_DEVICE_DATA;
    m.wParam = busId;
    m.data.assign(bytes, uint8_t(busId));
    return m;
}

}  // namespace

TEST(HostWindow, MessageNumbersAreThoseHostsSwitchOn)
{
    struct Row {
        const char* name;
        uint32_t value;
        uint32_t expected;
    };
    // The expected numbers are written out as literals so that renumbering a constant in the
    // header fails here. They are not contiguous: 32775 to 32777 are skipped before
    // WM_CONTROL_STATUS.
    const Row rows[] = {
        {"WM_DEVICE_STATE", WM_DEVICE_STATE, 32769},   {"WM_PORT_RECV_ON", WM_PORT_RECV_ON, 32770},
        {"WM_PORT_RECV_OFF", WM_PORT_RECV_OFF, 32771}, {"WM_PORT_TRANS_ON", WM_PORT_TRANS_ON, 32772},
        {"WM_PORT_TRANS_OFF", WM_PORT_TRANS_OFF, 32773}, {"WM_DEVICE_DATA", WM_DEVICE_DATA, 32774},
        {"WM_CONTROL_STATUS", WM_CONTROL_STATUS, 32778},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.value, row.expected) << row.name;
}

TEST(QueuedHostWindow, DeliversInOrder)
{
    QueuedHostWindow window;
    // From the second message on, wParam and lParam differ (message 3 carries 3 and 30), so
    // swapping them would show.
    for (int64_t i = 0; i < 5; ++i)
        ASSERT_TRUE(window.Post(WM_DEVICE_STATE, uint64_t(i), i * 10));
    ASSERT_TRUE(window.Post(DataMessage(7, 3)));
    // Five plain messages and one with data: both forms of Post feed the same queue and count
    // alike.
    EXPECT_EQ(window.Pending(), 6u);
    for (int64_t i = 0; i < 5; ++i) {
        HostMessage m;
        ASSERT_TRUE(window.Take(m, 0));
        EXPECT_EQ(m.message, uint32_t(WM_DEVICE_STATE));
        EXPECT_EQ(m.wParam, uint64_t(i));
        EXPECT_EQ(m.lParam, i * 10);
        EXPECT_TRUE(m.data.empty());
    }
    HostMessage m;
    ASSERT_TRUE(window.Take(m, 0));
    EXPECT_EQ(m.message, uint32_t(WM_DEVICE_DATA));
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.data, std::vector<uint8_t>(3, 7));
    EXPECT_EQ(window.Pending(), 0u);
}

TEST(QueuedHostWindow, FullQueueRefusesAndDropsTheData)
{
    QueuedHostWindow window;
    for (size_t i = 0; i < QueuedHostWindow::kCapacity; ++i)
        ASSERT_TRUE(window.Post(WM_PORT_RECV_ON, 0, 0));
    EXPECT_EQ(window.Pending(), QueuedHostWindow::kCapacity);
    // Refused with its data: the bytes are freed with the message (the asan build sees a leak
    // otherwise).
    EXPECT_FALSE(window.Post(DataMessage(3, 4096)));
    EXPECT_FALSE(window.Post(WM_PORT_RECV_OFF, 0, 0));
    // Neither refused message pushed out a queued one: the count is unchanged, and the Take below
    // still gets a WM_PORT_RECV_ON.
    EXPECT_EQ(window.Pending(), QueuedHostWindow::kCapacity);

    HostMessage m;
    ASSERT_TRUE(window.Take(m, 0));
    EXPECT_EQ(m.message, uint32_t(WM_PORT_RECV_ON));
    EXPECT_TRUE(window.Post(DataMessage(4, 16))) << "room again after one was taken";

    window.Clear();
    EXPECT_EQ(window.Pending(), 0u);
}

TEST(QueuedHostWindow, TakeTimesOut)
{
    QueuedHostWindow window;
    HostMessage m;
    auto start = Clock::now();
    EXPECT_FALSE(window.Take(m, 0));
    EXPECT_LT(ElapsedMs(start), 500);
    // The clock is restarted so that the second wait is measured alone. The upper bounds are
    // generous to allow for a busy machine.
    start = Clock::now();
    EXPECT_FALSE(window.Take(m, 100));
    const long elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, 99);
    EXPECT_LT(elapsed, 1000);
}

TEST(QueuedHostWindow, TakeWakesWhenAnotherThreadPosts)
{
    QueuedHostWindow window;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window.Post(WM_DEVICE_STATE, 255, 0);
    });
    // The poster sleeps 50 ms, so Take is normally blocked by the time the message comes.
    // Returning within 2000 ms shows that the post woke it, not the 5000 ms timeout.
    HostMessage m;
    const auto start = Clock::now();
    EXPECT_TRUE(window.Take(m, 5000));
    EXPECT_LT(ElapsedMs(start), 2000);
    EXPECT_EQ(m.wParam, 255u);
    poster.join();
}

TEST(QueuedHostWindow, ClearFreesQueuedData)
{
    QueuedHostWindow window;
    for (int i = 0; i < 10; ++i)
        window.Post(DataMessage(uint64_t(i), 1024));
    window.Clear();
    EXPECT_EQ(window.Pending(), 0u);
    // Messages left in a destroyed window are freed with it (asan checks).
    window.Post(DataMessage(1, 1024));
}

TEST(HostWindow, IsHostWindowKnowsLiveWindowsOnly)
{
    EXPECT_FALSE(IsHostWindow(nullptr));
    auto window = std::make_unique<QueuedHostWindow>();
    // This raw address outlives the window. After the reset it dangles, so IsHostWindow has to
    // answer from the address alone, without reading through it.
    const HostWindow* address = window.get();
    EXPECT_TRUE(IsHostWindow(address));

    QueuedHostWindow other;
    EXPECT_TRUE(IsHostWindow(&other));

    window.reset();
    EXPECT_FALSE(IsHostWindow(address)) << "a stale window is refused";
    EXPECT_TRUE(IsHostWindow(&other));

    int notAWindow = 0;
    EXPECT_FALSE(IsHostWindow(reinterpret_cast<const HostWindow*>(&notAWindow)));
}

TEST(HostWindow, ConcurrentPostersLoseNothing)
{
    QueuedHostWindow window;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&window, t] {
            for (int i = 0; i < kEach; ++i)
                window.Post(WM_DEVICE_STATE, uint64_t(t), i);
        });
    }
    int taken = 0;
    // next[t] is the lParam expected next from poster t. Messages of different posters may
    // interleave freely; only the order within one poster is checked.
    int64_t next[kThreads] = {};
    HostMessage m;
    while (taken < kThreads * kEach && window.Take(m, 5000)) {
        // Must come before wParam is used as an index into next.
        ASSERT_LT(m.wParam, uint64_t(kThreads));
        EXPECT_EQ(m.lParam, next[m.wParam]) << "each poster's messages stay in order";
        // Taken from the received number, not counted up, so one lost message is reported once and
        // not for every later one.
        next[m.wParam] = m.lParam + 1;
        ++taken;
    }
    for (std::thread& t : posters)
        t.join();
    EXPECT_EQ(taken, kThreads * kEach);
}

// A bus thread posts to whatever window it was handed while the host destroys windows: each post
// reaches a live window or none, never one whose destruction has begun (run under tsan/asan).
TEST(HostWindow, PostsRaceWindowDestructionSafely)
{
    constexpr int kWindows = 200;
    std::atomic<HostWindow*> current{nullptr};
    std::atomic<bool> done{false};
    std::thread poster([&] {
        while (!done) {
            // current is loaded anew for each post, so the pointer may be null, live or already
            // stale, and the two posts may go to different windows.
            PostToHostWindow(current.load(), WM_DEVICE_DATA, 1, 2);
            PostToHostWindow(current.load(), DataMessage(3, 64));
        }
    });
    for (int i = 0; i < kWindows; ++i) {
        auto window = std::make_unique<QueuedHostWindow>();
        current = window.get();
        std::this_thread::yield();
        // The host forgets the window only after destroying it, as a careless host would.
        window.reset();
        current = nullptr;
    }
    // Must be set before the join, or the poster would loop forever.
    done = true;
    poster.join();
    EXPECT_FALSE(PostToHostWindow(nullptr, WM_DEVICE_STATE, 0, 0));
    // After the race, posting to a live window must still work.
    QueuedHostWindow live;
    EXPECT_TRUE(PostToHostWindow(&live, WM_DEVICE_STATE, 4, 5));
    HostMessage m;
    ASSERT_TRUE(live.Take(m, 1000));
    EXPECT_EQ(m.wParam, 4u);
}
