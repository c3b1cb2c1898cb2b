// The bus master over a real pseudo-terminal against the simulated head: its threads, retries
// and drops, answer routing, packet spacing, the lent device-list lock, its trace and its window
// messages.
#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixEnclosure.h"
#include "devicebus/TrelixPacket.h"
#include "platform/hostwindow.h"
#include "platform/portmap.h"
#include "platform/stream.h"
#include "platform/sync.h"
#include "tools/simhead/devicemodule.h"
#include "tools/simhead/simulatedhead.h"

#include "BusTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned char kCom = 92;
constexpr uint32_t kDeadlineMs = 10000;

// Polls with a deadline until the condition holds.
bool Eventually(const std::function<bool()>& condition, uint32_t timeoutMs = kDeadlineMs)
{
    return bustest::Eventually(condition, timeoutMs, 5);
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class Bus : public testing::Test {
protected:
    void SetUp() override
    {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tst_enclosure_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        ASSERT_GE(fd, 0);
        close(fd);
        logPath = name.data();
        bus.m_hNotifyWnd = &window;
    }
    void TearDown() override
    {
        bus.DeInit();
        {
            platform::CriticalSectionLock lock(bus.m_csLog);
            bus.m_ppLogStream = nullptr;
        }
        if (log)
            dyn_fclose(log);
        platform::UnregisterSerialPortPath(kCom);
        std::remove(logPath.c_str());
    }

    void StartHead(const std::string& description)
    {
        head.SetTrace([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(traceMutex);
            headTrace.emplace_back(platform::TickCount(), line);
        });
        std::string error;
        ASSERT_TRUE(simhead::ConfigureHead(head, description, &error)) << error;
        ASSERT_TRUE(head.Start(&error)) << error;
        platform::RegisterSerialPortPath(kCom, head.PortPath());
    }

    void OpenLog(int level)
    {
        logLevel = level;
        log = dyn_fopen(logPath.c_str(), "w");
        ASSERT_NE(log, nullptr);
        bus.m_pLogLevel = &logLevel;
        bus.m_ppLogStream = &log;
    }

    std::string ReadLog()
    {
        {
            platform::CriticalSectionLock lock(bus.m_csLog);
            dyn_fflush(log);
        }
        std::ifstream file(logPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    CTrelixDevice* Add(unsigned char busId)
    {
        auto* device = new CTrelixDevice;
        if (!bus.AddDevice(device, busId)) {
            delete device;
            return nullptr;
        }
        return device;
    }

    // When the head's lines beginning with `start` were traced.
    std::vector<uint64_t> TraceTimes(const std::string& start)
    {
        std::lock_guard<std::mutex> lock(traceMutex);
        std::vector<uint64_t> times;
        for (const auto& entry : headTrace) {
            if (entry.second.compare(0, start.size(), start) == 0)
                times.push_back(entry.first);
        }
        return times;
    }
    std::vector<std::string> TraceLines()
    {
        std::lock_guard<std::mutex> lock(traceMutex);
        std::vector<std::string> lines;
        for (const auto& entry : headTrace)
            lines.push_back(entry.second);
        return lines;
    }

    // The messages taken from the window so far.
    std::vector<platform::HostMessage> TakeMessages()
    {
        std::vector<platform::HostMessage> messages;
        platform::HostMessage message;
        while (window.Take(message, 0))
            messages.push_back(std::move(message));
        return messages;
    }

    // The trace outlives the head, whose thread writes it until the head is destroyed.
    std::mutex traceMutex;
    std::vector<std::pair<uint64_t, std::string>> headTrace;
    simhead::SimulatedHead head;
    platform::QueuedHostWindow window;
    std::string logPath;
    DynStream* log = nullptr;
    int logLevel = 0;
    CTrelixEnclosure bus;
};

// ---------------------------------------------------------------------------------------------
// Opening and closing

TEST_F(Bus, OpensClosesAndReopensWithItsPortMessagesInOrder)
{
    StartHead("device on 1");
    ASSERT_TRUE(bus.Open(kCom)) << bus.Port().LastError();
    EXPECT_TRUE(bus.IsReady());
    EXPECT_EQ(bus.GetCOM_nr(), kCom);
    EXPECT_NE(bus.InputThreadId(), 0u);
    EXPECT_NE(bus.OutputThreadId(), 0u);
    CTrelixDevice* device = Add(1);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->SendCommand("G0", true, false, false));
    ASSERT_TRUE(Eventually([&] { return device->SendQueueCount() == 0; }));
    ASSERT_TRUE(bus.DeInit());
    EXPECT_FALSE(bus.IsReady());
    EXPECT_EQ(bus.GetCOM_nr(), 255);
    EXPECT_EQ(bus.InputThreadId(), 0u);
    EXPECT_EQ(bus.OutputThreadId(), 0u);
    EXPECT_EQ(bus.DeviceCount(), 0u);

    // Receiver on first and off last; the command's transmission; busy from queuing the
    // command and again from its echo (which may overtake the transmitter's last message).
    std::vector<uint32_t> seen;
    std::vector<int64_t> states;
    for (const auto& message : TakeMessages()) {
        seen.push_back(message.message);
        if (message.message == WM_DEVICE_STATE)
            states.push_back(message.lParam);
    }
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen.front(), WM_PORT_RECV_ON);
    EXPECT_EQ(seen.back(), WM_PORT_RECV_OFF);
    EXPECT_EQ(seen[1], WM_DEVICE_STATE);
    EXPECT_EQ(seen[2], WM_PORT_TRANS_ON);
    const auto off = std::find(seen.begin(), seen.end(), WM_PORT_TRANS_OFF);
    EXPECT_GT(off - seen.begin(), 2);
    EXPECT_EQ(states, (std::vector<int64_t>{DEVICE_STATE_BUSY, DEVICE_STATE_BUSY}));

    // At once again.
    ASSERT_TRUE(bus.Open(kCom)) << bus.Port().LastError();
    device = Add(1);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->UpdateProperties());
    EXPECT_TRUE(Eventually([&] { return device->GetStatusVersion() == 780; }));
}

TEST_F(Bus, ClosingWithQueuedCommandsEndsEveryThread)
{
    StartHead("device on 1, device on 2");
    head.FindModule(1)->SetSilent(true);
    head.FindModule(2)->SetAnswerDelay(400);
    ASSERT_TRUE(bus.Open(kCom));
    CTrelixDevice* first = Add(1);
    CTrelixDevice* second = Add(2);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(first->SendCommand("S", i, 3, false, false, false, false));
        ASSERT_TRUE(second->SendCommand("S", i, 3, false, false, false, false));
    }
    ASSERT_TRUE(head.WaitForReceived(1, kDeadlineMs));  // the bus is waiting for an echo now
    const uint64_t start = platform::TickCount();
    ASSERT_TRUE(bus.DeInit());
    EXPECT_LT(platform::TickCount() - start, 1000u);
    EXPECT_EQ(bus.InputThreadId(), 0u);
    EXPECT_EQ(bus.OutputThreadId(), 0u);
    EXPECT_EQ(bus.Port().ReceiverThreadId(), 0u);
    EXPECT_EQ(bus.Port().TransmitterThreadId(), 0u);
    ASSERT_TRUE(bus.Open(kCom));
    EXPECT_TRUE(bus.IsReady());
}

TEST_F(Bus, SettingsChangeOnlyWhileClosed)
{
    StartHead("device on 1");
    EXPECT_TRUE(bus.SetPacketRate(600));
    EXPECT_TRUE(bus.SetMaxDeviceID(40));
    EXPECT_EQ(bus.GetMaxDeviceID(), 31);
    ASSERT_TRUE(bus.Open(kCom));
    EXPECT_FALSE(bus.SetPacketRate(120));
    EXPECT_FALSE(bus.SetSimultaneousFlag(true));
    EXPECT_FALSE(bus.SetMaxDeviceID(3));
    EXPECT_EQ(bus.GetPacketRate(), 600);
    EXPECT_FALSE(bus.GetSimultaneousFlag());
    EXPECT_EQ(bus.GetMaxDeviceID(), 31);
    bus.DeInit();
    EXPECT_TRUE(bus.SetPacketRate(120));
    EXPECT_EQ(bus.GetPacketRate(), 120);
}

TEST_F(Bus, OpenFailsOnAPortThatIsNotThere)
{
    platform::RegisterSerialPortPath(kCom, "/nonexistent/tty");
    EXPECT_FALSE(bus.Open(kCom));
    EXPECT_FALSE(bus.IsReady());
    EXPECT_EQ(bus.InputThreadId(), 0u);
}

TEST_F(Bus, VanishedPortStopsNothingButTheLine)
{
    StartHead("device on 1");
    ASSERT_TRUE(bus.Open(kCom));
    CTrelixDevice* device = Add(1);
    head.Hangup();
    ASSERT_TRUE(device->SendCommand("b", false, false, false));
    // The port's receiver notices and ends; the bus threads go on.
    ASSERT_TRUE(Eventually([&] { return bus.Port().ReceiverThreadId() == 0; }));
    EXPECT_FALSE(bus.Port().IsReady());
    EXPECT_TRUE(bus.IsReady());
    EXPECT_NE(bus.InputThreadId(), 0u);
    EXPECT_NE(bus.OutputThreadId(), 0u);
    const uint64_t start = platform::TickCount();
    EXPECT_TRUE(bus.DeInit());
    EXPECT_LT(platform::TickCount() - start, 1000u);
}

// A DeInit that comes while the output thread hands a stop-and-wait packet over (after the
// hand-over, before it waits for the echo) ends at once, not when the echo would be due. The log
// lock, held here, stops the output thread in its trace of that packet, between the two.
TEST_F(Bus, DeInitDuringAStopAndWaitHandOverDoesNotWaitForTheEcho)
{
    StartHead("device on 1");
    OpenLog(3);
    ASSERT_TRUE(bus.Open(kCom));
    CTrelixDevice* device = Add(1);
    ASSERT_NE(device, nullptr);
    ASSERT_FALSE(bus.GetSimultaneousFlag());
    ASSERT_TRUE(Eventually([&] { return bus.Port().IsReady(); }));

    const std::string frame = "\xC1" "b\r";
    std::thread closer;
    bool portClosed = false;
    uint64_t released = 0;
    {
        platform::CriticalSectionLock gate(bus.m_csLog);
        // Sent from another thread: the log lock comes after a device's queue lock.
        bool sent = false;
        std::thread([&] { sent = device->SendCommand("b", false, false, false); }).join();
        ASSERT_TRUE(sent);
        // The frame on the line: the output thread has handed it over and waits for this lock.
        ASSERT_TRUE(Eventually([&] { return head.ReceivedBytes().find(frame) != std::string::npos; }));
        closer = std::thread([&] { bus.DeInit(); });
        // The port closes after DeInit has told the bus threads to end.
        portClosed = Eventually([&] { return !bus.Port().IsReady(); });
        released = platform::TickCount();
    }
    closer.join();
    ASSERT_TRUE(portClosed);
    EXPECT_LT(platform::TickCount() - released, 500u);
    EXPECT_FALSE(bus.IsReady());
    EXPECT_EQ(bus.OutputThreadId(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Retries and drops

struct DropRow {
    const char* name;
    const char* head;
    const char* command;
    bool waitData;
    int level;
};

void PrintTo(const DropRow& row, std::ostream* os) { *os << row.name; }

class Drop : public Bus, public testing::WithParamInterface<DropRow> {};

TEST_P(Drop, UnansweredCommandIsSentFiveTimesThenItsModuleIsRetired)
{
    const DropRow& row = GetParam();
    StartHead(row.head);
    head.FindModule(1)->SetSilent(std::string(row.head).find("device") != std::string::npos);
    OpenLog(row.level);
    ASSERT_TRUE(bus.Open(kCom));
    CTrelixDevice* device = Add(1);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->SendCommand(row.command, false, false, row.waitData));

    ASSERT_TRUE(Eventually([&] { return bus.GetDeviceByBusID(1, false) == nullptr; }, 15000));
    const std::string frame = std::string("\xC1") + row.command + "\r";
    EXPECT_EQ(Count(head.ReceivedBytes(), frame), 5u);

    // 1000 + 10 x bus id ms apart. The head sees each frame only once its thread gets to read
    // it, which a loaded machine delays by any amount: its times bound the spacing loosely. The
    // master's own trace, where there is one, holds the ticks of the hand-overs, which are at
    // least the due time apart.
    const std::vector<uint64_t> times = TraceTimes(std::string("<- CMD 1 [") + row.command + "]");
    ASSERT_EQ(times.size(), 5u);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 500u) << i;
        EXPECT_LE(times[i] - times[i - 1], 2500u) << i;
    }
    EXPECT_GE(times.back() - times.front(), 4 * 1010u - 500u);

    // The held pointer: alive, but retired.
    EXPECT_FALSE(device->IsValid());
    EXPECT_FALSE(device->IsReady());
    EXPECT_FALSE(device->SendCommand("b", false, false, false));
    EXPECT_FALSE(device->UpdateProperties());
    EXPECT_EQ(bus.DeviceCount(), 0u);
    EXPECT_EQ(bus.GetDevice(0ul, false), nullptr);

    const std::string text = ReadLog();
    const std::vector<std::string> lines = Lines(text);
    const auto timeout = std::find(lines.begin(), lines.end(),
                                   "=== TIMEOUT: Device ID01 did not respond in forseen time ! ===");
    ASSERT_NE(timeout, lines.end()) << text;
    ASSERT_GE(lines.end() - timeout, 4);
    EXPECT_NE(timeout[1].find("CMD"), std::string::npos);
    EXPECT_EQ(timeout[2], "=== Dropping ID01 ===");
    EXPECT_NE(timeout[3].find("CMD"), std::string::npos);
    if (std::abs(row.level) == 3) {
        std::vector<uint64_t> sent;
        for (const std::string& line : lines) {
            if (line.compare(0, 4, "<==\t") == 0)
                sent.push_back(std::strtoull(line.c_str() + 4, nullptr, 10));
        }
        ASSERT_EQ(sent.size(), 5u) << text;
        for (size_t i = 1; i < sent.size(); ++i) {
            EXPECT_GE(sent[i] - sent[i - 1], 1010u) << i;
            EXPECT_LE(sent[i] - sent[i - 1], 2000u) << i;
        }
        EXPECT_EQ(Count(text, "--- STOP --- Timeout: "), 5u);
        EXPECT_EQ(Count(text, "--- TIMEOUT ---"), 5u);
    } else {
        EXPECT_EQ(lines.size(), 4u) << text;  // only the drop lines
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bus, Drop,
    testing::Values(DropRow{"silent_module_log_level_1", "device on 1", "b", false, 1},
                    DropRow{"echo_but_never_the_data_answer", "module on 1", "v", true, 3}),
    [](const testing::TestParamInfo<DropRow>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------------------------
// Answers

TEST_F(Bus, InterleavedAnswersReachTheirOwnDevices)
{
    StartHead("device on 1, device on 2");
    auto* slow = head.FindModuleAs<simhead::DeviceModule>(1);
    auto* quick = head.FindModuleAs<simhead::DeviceModule>(2);
    // Identities no driver class takes, so both devices stay generic.
    slow->SetIdentity("12.345-6789");
    slow->SetVersion(2, 5);
    slow->SetAnswerDelay(300);
    quick->SetIdentity("12.345-6780");
    quick->SetVersion(3, 12);
    ASSERT_TRUE(bus.SetSimultaneousFlag(true));
    ASSERT_TRUE(bus.Open(kCom));
    CTrelixDevice* first = Add(1);
    CTrelixDevice* second = Add(2);
    ASSERT_TRUE(first->UpdateProperties());
    ASSERT_TRUE(second->UpdateProperties());
    ASSERT_TRUE(Eventually([&] { return first->SendQueueCount() == 0 && second->SendQueueCount() == 0; }));
    EXPECT_STREQ(reinterpret_cast<const char*>(first->GetStatusDeviceAlias()), "12.345-6789");
    EXPECT_STREQ(reinterpret_cast<const char*>(second->GetStatusDeviceAlias()), "12.345-6780");
    EXPECT_EQ(first->GetStatusVersion(), 517);
    EXPECT_EQ(second->GetStatusVersion(), 780);

    // The quick module's answers overtook the slow one's on the line.
    const std::vector<uint64_t> slowAnswers = TraceTimes("-> ANS 1 [m]");
    const std::vector<uint64_t> quickAnswers = TraceTimes("-> ANS 2 [m]");
    ASSERT_EQ(slowAnswers.size(), 1u);
    ASSERT_EQ(quickAnswers.size(), 1u);
    EXPECT_LT(quickAnswers[0], slowAnswers[0]);
}

TEST_F(Bus, WithoutSimultaneousFlagTheBusWaitsForEachEcho)
{
    StartHead("device on 1, device on 2");
    head.FindModule(1)->SetAnswerDelay(200);
    head.FindModule(2)->SetAnswerDelay(200);
    OpenLog(3);
    ASSERT_TRUE(bus.Open(kCom));
    CTrelixDevice* first = Add(1);
    CTrelixDevice* second = Add(2);
    ASSERT_TRUE(first->SendCommand("b", false, false, false));
    ASSERT_TRUE(second->SendCommand("b", false, false, false));
    ASSERT_TRUE(Eventually([&] { return first->SendQueueCount() == 0 && second->SendQueueCount() == 0; }));

    // On the line: the second module's command only after the first one's echo (which of the
    // two goes first depends on the direction of the output thread's pass).
    const std::vector<std::string> lines = TraceLines();
    const auto firstCommand = std::find_if(lines.begin(), lines.end(),
                                           [](const std::string& l) { return l.compare(0, 6, "<- CMD") == 0; });
    ASSERT_NE(firstCommand, lines.end());
    const char earlier = (*firstCommand)[7];
    const char later = earlier == '1' ? '2' : '1';
    const auto echo = std::find(lines.begin(), lines.end(), std::string("-> ANS ") + earlier + " [b]");
    const auto command = std::find(lines.begin(), lines.end(), std::string("<- CMD ") + later + " [b]");
    ASSERT_NE(echo, lines.end());
    ASSERT_NE(command, lines.end());
    EXPECT_LT(echo - lines.begin(), command - lines.begin());

    // In the trace: sent, stop, run, sent.
    const std::string text = ReadLog();
    const size_t sent1 = text.find("<==\t");
    const size_t stop = text.find("--- STOP --- Timeout: 10", sent1);
    const size_t run = text.find("--- RUN ---", stop);
    const size_t sent2 = text.find("<==\t", run);
    EXPECT_NE(sent1, std::string::npos) << text;
    EXPECT_NE(stop, std::string::npos) << text;
    EXPECT_NE(run, std::string::npos) << text;
    EXPECT_NE(sent2, std::string::npos) << text;
    EXPECT_NE(text.find("CMD\t[E  S ]\t", sent1), std::string::npos) << text;
}

// ---------------------------------------------------------------------------------------------
// Packet rate

struct RateRow {
    const char* name;
    long rate;
    uint64_t minGap;
    uint64_t maxGap;
};

void PrintTo(const RateRow& row, std::ostream* os) { *os << row.name; }

class PacketRate : public Bus, public testing::WithParamInterface<RateRow> {};

TEST_P(PacketRate, SpacesTheFrames)
{
    const RateRow& row = GetParam();
    StartHead("device on 1, device on 2, device on 3");
    OpenLog(3);
    ASSERT_TRUE(bus.SetSimultaneousFlag(true));
    ASSERT_TRUE(bus.SetPacketRate(row.rate));
    ASSERT_TRUE(bus.Open(kCom));
    CTrelixDevice* devices[] = {Add(1), Add(2), Add(3)};
    for (CTrelixDevice* device : devices)
        ASSERT_TRUE(device->SendCommand("b", false, false, false));
    ASSERT_TRUE(Eventually([&] {
        return std::all_of(std::begin(devices), std::end(devices), [](CTrelixDevice* d) { return d->SendQueueCount() == 0; });
    }));

    // The ticks of the trace lines of the three frames sent.
    std::vector<uint64_t> ticks;
    for (const std::string& line : Lines(ReadLog())) {
        if (line.compare(0, 4, "<==\t") == 0)
            ticks.push_back(std::strtoull(line.c_str() + 4, nullptr, 10));
    }
    ASSERT_EQ(ticks.size(), 3u);
    for (size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i] - ticks[i - 1], row.minGap) << i;
        EXPECT_LE(ticks[i] - ticks[i - 1], row.maxGap) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Bus, PacketRate,
                         testing::Values(RateRow{"unlimited", 0, 0, 400}, RateRow{"negative_is_unlimited", -5, 0, 400},
                                         // 500 ms apart. The trace line reads the tick again,
                                         // after the hand-over and under the log lock, which a
                                         // loaded machine may delay by some milliseconds; the
                                         // upper bound only catches a stall.
                                         RateRow{"rate_120", 120, 480, 2500}),
                         [](const testing::TestParamInfo<RateRow>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------------------------
// Lookups and the lent lock

TEST_F(Bus, LentLockHoldsTheOutputThread)
{
    StartHead("device on 1");
    ASSERT_TRUE(bus.Open(kCom));
    ASSERT_NE(Add(1), nullptr);

    CTrelixDevice* device = bus.GetDeviceByBusID(1, true);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->SendCommand("b", false, false, false));
    platform::SleepMs(300);
    EXPECT_TRUE(head.ReceivedBytes().empty());

    // Another thread cannot release it for us.
    std::thread([&] { bus.ReleaseDeviceLock(); }).join();
    platform::SleepMs(100);
    EXPECT_TRUE(head.ReceivedBytes().empty());

    bus.ReleaseDeviceLock();
    EXPECT_TRUE(head.WaitForReceived(3, kDeadlineMs));
}

TEST_F(Bus, LookupOfAnAbsentIdReleasesTheLock)
{
    StartHead("device on 1");
    ASSERT_TRUE(bus.Open(kCom));
    ASSERT_NE(Add(1), nullptr);
    EXPECT_EQ(bus.GetDeviceByBusID(5, true), nullptr);
    EXPECT_EQ(bus.GetDevice(3ul, true), nullptr);
    EXPECT_EQ(bus.GetDevice(DRIVER_ID_DRIVE, 0, true), nullptr);

    bool tookIt = false;
    std::thread([&] {
        CTrelixDevice* device = bus.GetDeviceByBusID(1, true);
        tookIt = device != nullptr;
        if (device)
            bus.ReleaseDeviceLock();
    }).join();
    EXPECT_TRUE(tookIt);
}

TEST_F(Bus, LookupsByIndexDriverAndBusId)
{
    CTrelixDevice* a = Add(3);
    CTrelixDevice* b = Add(7);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Add(3), nullptr);   // taken
    EXPECT_EQ(Add(32), nullptr);  // no such bus id
    EXPECT_EQ(bus.DeviceCount(), 2u);
    EXPECT_EQ(bus.DeviceCount(DRIVER_ID_GENERIC), 2u);
    EXPECT_EQ(bus.DeviceCount(DRIVER_ID_DRIVE), 0u);
    EXPECT_EQ(bus.GetDevice(1ul, false), b);
    EXPECT_EQ(bus.GetDevice(DRIVER_ID_GENERIC, 1, false), b);
    EXPECT_EQ(bus.GetDevice(DRIVER_ID_GENERIC, 2, false), nullptr);
    EXPECT_EQ(bus.GetDeviceByBusID(3, false), a);
    EXPECT_EQ(a->GetStatusDeviceID(), 3);
    EXPECT_TRUE(a->IsReady());
    EXPECT_FALSE(bus.IsBusy());
}

TEST_F(Bus, DeInitDoesNotWaitForeverForALockHolder)
{
    StartHead("device on 1");
    ASSERT_TRUE(bus.Open(kCom));
    ASSERT_NE(Add(1), nullptr);

    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    CTrelixDevice* held = nullptr;
    std::thread host([&] {
        held = bus.GetDeviceByBusID(1, true);
        holding = true;
        while (!release)
            platform::SleepMs(5);
        // The bus is closed, but the device it holds is still there until it lets go.
        EXPECT_TRUE(CMemoryItem::IsLiveItem(held));
        EXPECT_EQ(held->GetStatusDeviceID(), 1);
        bus.ReleaseDeviceLock();
        EXPECT_FALSE(CMemoryItem::IsLiveItem(held));
    });
    ASSERT_TRUE(Eventually([&] { return holding.load(); }));
    const uint64_t start = platform::TickCount();
    EXPECT_TRUE(bus.DeInit());
    EXPECT_LT(platform::TickCount() - start, CTrelixEnclosure::kDeInitLockWaitMs + 2000);
    EXPECT_FALSE(bus.IsReady());
    EXPECT_EQ(bus.OutputThreadId(), 0u);

    // Open works while the holder still holds; the bus threads wait for the lock.
    ASSERT_TRUE(bus.Open(kCom));
    release = true;
    host.join();
    CTrelixDevice* fresh = Add(1);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(fresh->UpdateProperties());
    EXPECT_TRUE(Eventually([&] { return fresh->GetStatusVersion() == 780; }));
}

// ---------------------------------------------------------------------------------------------
// Input

TEST_F(Bus, CommandFramesAreTracedButReachNoDevice)
{
    StartHead("device on 1");
    OpenLog(3);
    ASSERT_TRUE(bus.Open(kCom));
    ASSERT_TRUE(head.SendRaw("\xC5x\r"));
    ASSERT_TRUE(head.SendRaw("\xA7w61.740-1000\r"));
    ASSERT_TRUE(Eventually([&] { return bus.GetDeviceByBusID(7, false) != nullptr; }));
    EXPECT_EQ(bus.GetDeviceByBusID(5, false), nullptr);
    EXPECT_EQ(bus.DeviceCount(), 1u);
    const std::string text = ReadLog();
    EXPECT_NE(text.find("==>\t"), std::string::npos);
    EXPECT_NE(text.find("CMD\t[     ]\t5\t\t\t\t\t\tx"), std::string::npos) << text;
    // A generic device now stands for bus id 7, with the identity it reported.
    EXPECT_STREQ(reinterpret_cast<const char*>(bus.GetDeviceByBusID(7, false)->GetStatusDeviceAlias()), "61.740-1000");
}

TEST_F(Bus, NoiseAndGarbledFramesDoNotStopTheInput)
{
    StartHead("device on 1");
    ASSERT_TRUE(bus.SetSimultaneousFlag(true));
    ASSERT_TRUE(bus.Open(kCom));
    CTrelixDevice* device = Add(1);
    ASSERT_TRUE(head.SendRaw(std::string("\x00\x01zz\r\x7f\xA1", 7) + std::string(6000, 'q') + "\r"));
    ASSERT_TRUE(head.SendRaw("\xFF\xFF\xFF\r\r\r"));
    head.FindModule(1)->GarbleNext(2);  // the echo and the answer of the first "v"
    ASSERT_TRUE(device->SendCommand("v", false, false, true));
    // The garbled echo is lost; the request goes out again when due and is answered then.
    ASSERT_TRUE(Eventually([&] { return device->GetStatusVersion() == 780; }));
    EXPECT_EQ(head.FindModule(1)->Commands(), (std::vector<std::string>{"v", "v"}));
    EXPECT_NE(bus.InputThreadId(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Log levels

struct LevelRow {
    const char* name;
    int level;
    bool traced;
};

void PrintTo(const LevelRow& row, std::ostream* os) { *os << row.name; }

class LogLevel : public Bus, public testing::WithParamInterface<LevelRow> {};

TEST_P(LogLevel, TracesOnlyAtThree)
{
    const LevelRow& row = GetParam();
    StartHead("device on 1");
    OpenLog(row.level);
    // The device trace after the frame went out shows it in the send queue, awaiting its echo.
    ASSERT_TRUE(bus.SetSimultaneousFlag(true));
    ASSERT_TRUE(bus.Open(kCom));
    CTrelixDevice* device = Add(1);
    ASSERT_TRUE(device->SendCommand("b", false, false, false));
    ASSERT_TRUE(Eventually([&] { return device->SendQueueCount() == 0; }));
    if (row.traced) {
        // The echo has been matched; its trace line and the device trace after it are written
        // by the input thread around that, and read here once they are there.
        std::string text;
        EXPECT_TRUE(Eventually([&] {
            text = ReadLog();
            return Count(text, "==>\t") >= 2;  // the loopback and the echo
        })) << text;
        EXPECT_EQ(Count(text, "<==\t"), 1u) << text;
        EXPECT_NE(text.find("*****\tID01[0]\t["), std::string::npos) << text;
        EXPECT_NE(text.find("*S*01*\t"), std::string::npos) << text;
    } else {
        // Nothing to wait for: the echo has been matched, and a trace would have begun with the
        // frame going out, long before.
        EXPECT_TRUE(ReadLog().empty()) << ReadLog();
    }
}

INSTANTIATE_TEST_SUITE_P(Bus, LogLevel,
                         testing::Values(LevelRow{"three", 3, true}, LevelRow{"minus_three", -3, true},
                                         LevelRow{"one", 1, false}, LevelRow{"zero", 0, false}),
                         [](const testing::TestParamInfo<LevelRow>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------------------------
// Messages and version

TEST_F(Bus, DeviceDataTravelsInTheMessage)
{
    const unsigned char bytes[] = {1, 2, 3, 0, 255};
    bus.NotifyDeviceData(3, bytes, sizeof bytes);
    platform::HostMessage message;
    ASSERT_TRUE(window.Take(message, 0));
    EXPECT_EQ(message.message, 32774u);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_EQ(message.data, std::vector<uint8_t>(bytes, bytes + sizeof bytes));

    // A host that never takes it: the message (and its bytes) go with the window's queue.
    bus.NotifyDeviceData(4, bytes, sizeof bytes);
    window.Clear();
    bus.NotifyDeviceData(5, nullptr, 3);  // nothing to copy: nothing posted
    EXPECT_EQ(window.Pending(), 0u);

    bus.m_hNotifyWnd = nullptr;
    bus.NotifyDeviceData(3, bytes, sizeof bytes);
    bus.NotifyDeviceState(3, DEVICE_STATE_CHANGED);
    EXPECT_EQ(window.Pending(), 0u);
}

TEST(Trelix, VersionIsTwoTwoZero)
{
    int major = -1, minor = -1, build = -1;
    Trelix_version(&major, &minor, &build);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 2);
    EXPECT_EQ(build, 0);
    int only = -1;
    Trelix_version(nullptr, &only, nullptr);
    EXPECT_EQ(only, 2);
}

}  // namespace
