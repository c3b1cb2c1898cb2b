// Threads, events, the tick and the thread ids of the platform layer.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <chrono>
#include <set>
#include <vector>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds with the fraction cut off, so a wait may seem up to one millisecond shorter
// than it was.
long ElapsedMs(Clock::time_point since)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Polls a condition with a bound, for tests that must see another thread reach a point.
template <typename Condition>
bool WaitFor(Condition condition, uint32_t timeoutMs = 5000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so it is tried at least once even with a
    // timeout of 0. It runs on the calling thread, so what it reads from other threads must be
    // atomic or otherwise guarded.
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether the thread is asleep in the kernel (state S), as a thread blocked in a wait is.
bool Sleeping(pid_t tid)
{
    // The entry vanishes with the thread; a thread that has ended thus counts as not sleeping.
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The state follows the command name, which is in parentheses and may hold blanks.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Starts n threads that each wait once on the event and count their release.
struct Waiters {
    // The id list gets its full size here because atomics cannot be moved and the threads write to
    // their slots while others are still being started. The event is held by reference, so it must
    // be declared before this object and outlive it.
    Waiters(Event& event, int n, uint32_t timeoutMs) : tids(static_cast<size_t>(n))
    {
        for (int i = 0; i < n; ++i) {
            threads.emplace_back([this, &event, timeoutMs, i] {
                // The id is stored before the start is counted. Once the count is complete,
                // AllInsideWait can thus rely on every slot being filled.
                tids[static_cast<size_t>(i)] = static_cast<pid_t>(syscall(SYS_gettid));
                ++started;
                if (event.Wait(timeoutMs))
                    ++released;
                else
                    ++timedOut;
            });
        }
    }
    // Joining here lets a test leave early through a failed ASSERT; a std::thread destroyed while
    // still joinable would end the program.
    ~Waiters() { JoinAll(); }
    void JoinAll()
    {
        for (std::thread& t : threads) {
            // A thread can be joined only once, and this check lets the destructor run after a
            // test has already called JoinAll.
            if (t.joinable())
                t.join();
        }
    }
    // Every waiter has started and sleeps in its wait; seen twice, a while apart, so that a
    // thread that only waited a moment for the event's lock on its way in does not count.
    bool AllInsideWait()
    {
        const auto asleep = [this] {
            // Until every thread has started, some ids may still be 0, so no lookup is made before
            // that.
            if (started != static_cast<int>(threads.size()))
                return false;
            for (const std::atomic<pid_t>& tid : tids) {
                if (!Sleeping(tid))
                    return false;
            }
            return true;
        };
        return WaitFor([&] {
            if (!asleep())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return asleep();
        });
    }

    std::vector<std::atomic<pid_t>> tids;
    std::vector<std::thread> threads;
    std::atomic<int> started{0};
    std::atomic<int> released{0};
    std::atomic<int> timedOut{0};
};

uint64_t FixedTick()
{
    return 123456789;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tick, sleep, thread ids

TEST(Tick, IsMonotonicAndCountsMilliseconds)
{
    // The tick is read inside the span the clock measures, so that a pause of this thread
    // between the two readings cannot make the tick's span the longer one.
    const auto start = Clock::now();
    // With the clock started before the first tick and read after the second, the tick's span
    // should not exceed the clock's by more than rounding. The 20 ms allowed below cover a coarse
    // tick.
    const uint64_t first = TickCount();
    SleepMs(50);
    const uint64_t second = TickCount();
    const long elapsed = ElapsedMs(start);
    EXPECT_GE(second, first);
    // A sleep of 50 ms may show as slightly less on a tick that moves in steps, hence the limit of
    // 45.
    EXPECT_GE(second - first, 45u);
    EXPECT_LE(long(second - first), elapsed + 20);
}

TEST(Tick, OverrideForTestingAndRestore)
{
    // The replacement holds for the whole process, so it must be taken back with nullptr before
    // other tests read the tick.
    SetTickSourceForTesting(&FixedTick);
    EXPECT_EQ(TickCount(), 123456789u);
    EXPECT_EQ(TickCount(), 123456789u);
    SetTickSourceForTesting(nullptr);
    const uint64_t real = TickCount();
    EXPECT_NE(real, 123456789u);
    SleepMs(5);
    EXPECT_GE(TickCount(), real);
}

TEST(Sleep, ZeroOnlyYields)
{
    const auto start = Clock::now();
    SleepMs(0);
    YieldThread();
    EXPECT_LT(ElapsedMs(start), 500);
}

TEST(ThreadId, NonZeroStableAndDistinct)
{
    const uint64_t mine = CurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(CurrentThreadId(), mine);

    std::vector<uint64_t> ids(8);
    // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
    // needed. Nothing keeps the eight threads alive at the same time, yet their ids and the
    // caller's must make nine different values.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ids.size(); ++i)
        threads.emplace_back([&ids, i] { ids[i] = CurrentThreadId(); });
    for (std::thread& t : threads)
        t.join();
    std::set<uint64_t> distinct(ids.begin(), ids.end());
    distinct.insert(mine);
    EXPECT_EQ(distinct.size(), ids.size() + 1);
    EXPECT_EQ(distinct.count(0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Critical section

TEST(CriticalSection, IsReentrantForItsOwner)
{
    CriticalSection cs;
    cs.Enter();
    // A second entry by the owner succeeds and counts as a level of its own. The lock below adds a
    // third, which ends with its block, leaving two for the Leave calls.
    EXPECT_TRUE(cs.TryEnter());
    {
        CriticalSectionLock lock(cs);
        bool otherGotIt = true;
        // The attempt has to come from another thread, since the owner would be let in again.
        std::thread([&] { otherGotIt = cs.TryEnter(); }).join();
        EXPECT_FALSE(otherGotIt);
    }
    cs.Leave();
    cs.Leave();
    bool otherGotIt = false;
    std::thread([&] {
        otherGotIt = cs.TryEnter();
        if (otherGotIt)
            cs.Leave();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

// ---------------------------------------------------------------------------------------------
// Event

TEST(Event, InitialStateAndSetReset)
{
    struct Row {
        const char* name;
        Event::Mode mode;
        bool initiallySet;
        bool firstWait;
        bool secondWait;
    };
    const Row rows[] = {
        {"auto, clear", Event::AutoReset, false, false, false},
        {"auto, set: one wait takes it", Event::AutoReset, true, true, false},
        {"manual, clear", Event::ManualReset, false, false, false},
        {"manual, set: stays set", Event::ManualReset, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Event event(row.mode, row.initiallySet);
        // The first wait does not block and shows the initial state. The second shows whether that
        // wait used the signal up, as in auto mode, or left it in place, as in manual mode.
        EXPECT_EQ(event.Wait(0), row.firstWait);
        EXPECT_EQ(event.Wait(10), row.secondWait);
        event.Set();
        EXPECT_TRUE(event.Wait(0));
        // In manual mode the signal is still set at this point and only Reset clears it; in auto
        // mode the wait above has already taken it.
        event.Reset();
        EXPECT_FALSE(event.Wait(0));
    }
}

TEST(Event, WaitTimeoutIsBounded)
{
    for (uint32_t timeoutMs : {0u, 20u, 100u}) {
        SCOPED_TRACE(timeoutMs);
        Event event(Event::AutoReset);
        const auto start = Clock::now();
        EXPECT_FALSE(event.Wait(timeoutMs));
        const long elapsed = ElapsedMs(start);
        // One millisecond of slack covers the cut-off fraction. The conversion to long keeps the
        // limit for a timeout of 0 at -1 and not at a huge unsigned number.
        EXPECT_GE(elapsed, long(timeoutMs) - 1);
        EXPECT_LT(elapsed, long(timeoutMs) + 1000);  // bounded, with room for a loaded machine
    }
}

TEST(Event, AutoResetSetReleasesExactlyOneOfTwoWaiters)
{
    Event event(Event::AutoReset);
    // The thread that is not released must run into its timeout, so 1500 ms sets how long this
    // test takes. It also has to be long enough for both threads to be seen asleep before the
    // signal comes.
    Waiters waiters(event, 2, 1500);
    ASSERT_TRUE(waiters.AllInsideWait());
    event.Set();
    waiters.JoinAll();
    EXPECT_EQ(waiters.released, 1);
    EXPECT_EQ(waiters.timedOut, 1);
    EXPECT_FALSE(event.Wait(0)) << "the released waiter took the signal";
}

TEST(Event, ManualResetSetReleasesAllWaiters)
{
    Event event(Event::ManualReset);
    Waiters waiters(event, 2, 5000);
    ASSERT_TRUE(waiters.AllInsideWait());
    const auto start = Clock::now();
    event.Set();
    waiters.JoinAll();
    EXPECT_EQ(waiters.released, 2);
    // The limit lies well under the waiters' 5000 ms, so they were let go by the signal and not by
    // time.
    EXPECT_LT(ElapsedMs(start), 2000);
    EXPECT_TRUE(event.Wait(0)) << "manual reset stays set";
}

TEST(Event, PulseWithoutWaiterIsLost)
{
    for (Event::Mode mode : {Event::AutoReset, Event::ManualReset}) {
        SCOPED_TRACE(mode == Event::AutoReset ? "auto" : "manual");
        Event event(mode);
        event.Pulse();
        const auto start = Clock::now();
        EXPECT_FALSE(event.Wait(50));
        // The wait must last its full 50 ms, which shows that the pulse left no signal behind in
        // either mode.
        EXPECT_GE(ElapsedMs(start), 49);
    }
}

TEST(Event, PulseClearsASetEvent)
{
    Event event(Event::ManualReset, true);
    // A pulse ends with the event clear, even if it was set before and nobody was waiting.
    event.Pulse();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, PulseWakesAWaitingThread)
{
    Event event(Event::AutoReset);
    Waiters waiters(event, 1, 5000);
    // A pulse reaches only threads already waiting, so without this step it could be lost and the
    // waiter would time out.
    ASSERT_TRUE(waiters.AllInsideWait());
    const auto start = Clock::now();
    event.Pulse();
    waiters.JoinAll();
    EXPECT_EQ(waiters.released, 1);
    EXPECT_LT(ElapsedMs(start), 2000);
    EXPECT_FALSE(event.Wait(0)) << "a pulse leaves the event clear";
}

TEST(Event, AutoResetPulseReleasesOnlyOneWaiter)
{
    Event event(Event::AutoReset);
    Waiters waiters(event, 2, 1500);
    ASSERT_TRUE(waiters.AllInsideWait());
    event.Pulse();
    waiters.JoinAll();
    // Auto reset limits a pulse to one thread just as it limits Set; the other thread gets nothing
    // and times out.
    EXPECT_EQ(waiters.released, 1);
    EXPECT_EQ(waiters.timedOut, 1);
}

TEST(Event, ManualResetPulseReleasesAllWaiters)
{
    Event event(Event::ManualReset);
    Waiters waiters(event, 3, 5000);
    ASSERT_TRUE(waiters.AllInsideWait());
    event.Pulse();
    waiters.JoinAll();
    EXPECT_EQ(waiters.released, 3);
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, PulseDoesNotReleaseALaterWaiter)
{
    // Pulse with one waiter present, then a second thread starts waiting: only the first goes.
    Event event(Event::AutoReset);
    Waiters first(event, 1, 5000);
    ASSERT_TRUE(first.AllInsideWait());
    event.Pulse();
    first.JoinAll();
    EXPECT_EQ(first.released, 1);
    // The later waiter is the test thread itself. A signal left over from the pulse would release
    // it here.
    EXPECT_FALSE(event.Wait(50));
}

// ---------------------------------------------------------------------------------------------
// Thread

TEST(Thread, StartRunsTheBodyAndJoinWaits)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    std::atomic<bool> ran{false};
    std::atomic<uint64_t> id{0};
    ASSERT_TRUE(thread.Start([&] {
        id = CurrentThreadId();
        // The pause makes it likely that a Join which did not wait would return before the flag is
        // set, and so be noticed.
        SleepMs(30);
        ran = true;
    }));
    thread.Join();
    EXPECT_TRUE(ran);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, CurrentThreadId());
    EXPECT_FALSE(thread.IsRunning());
    thread.Join();  // a second join is a no-op
}

TEST(Thread, IsRunningUntilTheBodyReturns)
{
    Thread thread;
    Event go(Event::ManualReset);
    // The wait has a limit, so the body ends by itself even if the signal never reached it.
    ASSERT_TRUE(thread.Start([&] { go.Wait(5000); }));
    // This must be true as soon as Start returns, even if the body has not had its turn yet.
    EXPECT_TRUE(thread.IsRunning());
    go.Set();
    // The state changes when the body returns and does not need a Join, so a caller can poll for
    // the end without blocking.
    EXPECT_TRUE(WaitFor([&] { return !thread.IsRunning(); }));
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, StartRefusedUntilJoinedThenAllowedAgain)
{
    Thread thread;
    std::atomic<int> runs{0};
    ASSERT_TRUE(thread.Start([&] { ++runs; }));
    EXPECT_TRUE(WaitFor([&] { return !thread.IsRunning(); }));
    // A body that has finished is not enough: the object takes a new one only after Join. The
    // final count of 2 shows that the refused body never ran.
    EXPECT_FALSE(thread.Start([&] { ++runs; })) << "not joined yet";
    thread.Join();
    ASSERT_TRUE(thread.Start([&] { ++runs; }));
    thread.Join();
    EXPECT_EQ(runs, 2);
}

TEST(Thread, DestructorJoins)
{
    // Declared outside the inner block because the body still writes to it while the Thread object
    // is being destroyed.
    std::atomic<bool> finished{false};
    {
        Thread thread;
        ASSERT_TRUE(thread.Start([&] {
            SleepMs(50);
            finished = true;
        }));
    }
    EXPECT_TRUE(finished);
}

TEST(Thread, JoinWithoutStartIsANoOp)
{
    Thread thread;
    // Join must return at once when there is no thread to wait for, so cleanup code can call it
    // without first asking whether Start succeeded.
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
}
