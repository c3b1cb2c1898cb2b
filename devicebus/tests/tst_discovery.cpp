// Discovery end to end over pseudo-terminals against the simulated head: probing the bus ids,
// giving every module the driver of its kind, handing a generic device's queued commands to its
// driver, and searching the ports for the head without disturbing the ports of other devices.
#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "platform/hostwindow.h"
#include "platform/portmap.h"
#include "platform/sync.h"
#include "tools/simhead/devicemodule.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/simulatedhead.h"

#include "BusTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr uint32_t kDeadlineMs = 20000;  // generous: a loaded two-core machine

bool Eventually(const std::function<bool()>& condition, uint32_t timeoutMs = kDeadlineMs)
{
    return bustest::Eventually(condition, timeoutMs, 10);
}

using bustest::Text;

std::string Alias(CTrelixDevice* device)
{
    const unsigned char* alias = device ? device->GetStatusDeviceAlias() : nullptr;
    return alias ? reinterpret_cast<const char*>(alias) : "";
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The bus master with its protected driver factory in reach. Only for the factory: a bus that
// runs would have its threads call into this class while it is destroyed.
class TestEnclosure : public CTrelixEnclosure {
public:
    using CTrelixEnclosure::CreateCompatibleDevice;
};

// ---- line settings of a pseudo-terminal, to show that a port is left as it was found ----

bool ReadSettings(const std::string& path, termios& settings)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool read = tcgetattr(fd, &settings) == 0;
    ::close(fd);
    return read;
}

// Gives the port settings no bus would use (9600 baud, even parity, line mode), as the port of
// another device might have; returns them.
bool SetForeignSettings(const std::string& path, termios& settings)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool set = tcgetattr(fd, &settings) == 0;
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    settings.c_cflag |= PARENB;
    settings.c_lflag |= ICANON;
    set = set && tcsetattr(fd, TCSANOW, &settings) == 0 && tcgetattr(fd, &settings) == 0;
    ::close(fd);
    return set;
}

bool SameSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
        && cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// How many descriptors of this process are open on the path.
int OpenDescriptors(const std::string& path)
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (dirent* entry = readdir(dir)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<size_t>(length)) == path)
            ++count;
    }
    closedir(dir);
    return count;
}

// ---- a head on a port ----

struct HeadOnPort {
    simhead::SimulatedHead head;
    unsigned char com = 0;
};

class Discovery : public testing::Test {
protected:
    void SetUp() override { m_enclosure->m_hNotifyWnd = &m_window; }

    void TearDown() override
    {
        m_enclosure.reset();
        for (unsigned com = platform::kFirstComNumber; com <= platform::kLastComNumber; ++com)
            platform::UnregisterSerialPortPath(com);
    }

    // A head on a COM number of the test's own range (80 to 99, away from real devices).
    HeadOnPort& StartHead(unsigned char com, const std::string& description)
    {
        m_heads.push_back(std::make_unique<HeadOnPort>());
        HeadOnPort& port = *m_heads.back();
        port.com = com;
        std::string error;
        EXPECT_TRUE(simhead::ConfigureHead(port.head, description, &error)) << error;
        EXPECT_TRUE(port.head.Start(&error)) << error;
        platform::RegisterSerialPortPath(com, port.head.PortPath());
        return port;
    }

    // Every COM number the test does not use maps to nothing, so that a search over all ports
    // touches no device of the machine.
    void HideOtherPorts(const std::vector<unsigned char>& used)
    {
        for (unsigned com = platform::kFirstComNumber; com <= platform::kLastComNumber; ++com) {
            if (std::find(used.begin(), used.end(), com) == used.end())
                platform::RegisterSerialPortPath(com, "");
        }
    }

    // Waits for the message that ends a search, looking at least once.
    bool WaitForSearchEnd(uint32_t timeoutMs = 60000)
    {
        const uint64_t deadline = platform::TickCount() + timeoutMs;
        platform::HostMessage message;
        for (;;) {
            if (m_window.Take(message, 100)) {
                m_messages.push_back(message);
                if (message.message == WM_DEVICE_STATE && message.wParam == BUS_ID_ALL
                    && message.lParam == DEVICE_STATE_CHANGED)
                    return true;
            } else if (platform::TickCount() >= deadline) {
                return false;
            }
        }
    }

    std::vector<platform::HostMessage> TakeMessages()
    {
        platform::HostMessage message;
        while (m_window.Take(message, 0))
            m_messages.push_back(message);
        return m_messages;
    }

    uint64_t DriverIdAt(unsigned char busId)
    {
        CTrelixDevice* device = m_enclosure->GetDeviceByBusID(busId, false);
        return device ? device->GetDriverId() : ~uint64_t(0);
    }

    platform::QueuedHostWindow m_window;
    std::vector<platform::HostMessage> m_messages;
    std::vector<std::unique_ptr<HeadOnPort>> m_heads;  // destroyed after the bus master
    std::unique_ptr<CTrelixEnclosure> m_enclosure = std::make_unique<CTrelixEnclosure>();
};

// ---------------------------------------------------------------------------------------------
// Identities

TEST(DriverClasses, EachIdentityGetsItsDriverOrNone)
{
    struct Row {
        const char* name;
        const char* identity;
        uint64_t driverId;  // DRIVER_ID_GENERIC: no driver is made
    };
    const Row rows[] = {
        {"drive", "61.740-1000", DRIVER_ID_DRIVE},
        {"drive variant 7", "61.740-1000/7", DRIVER_ID_DRIVE},
        {"drive list wants equality", "61.740-1000/70", DRIVER_ID_GENERIC},
        {"unknown drive variant 8", "61.740-1000/8", DRIVER_ID_GENERIC},
        {"scan drive", "61.740-1000/9", DRIVER_ID_SCANDRIVE},
        {"control module", "61.740-0100", DRIVER_ID_CONTROL},
        {"control module variant by prefix", "61.740-0100/2", DRIVER_ID_CONTROL},
        {"control module, second number", "61.740-1700", DRIVER_ID_CONTROL},
        {"last entry wants equality", "61.740-1700/1", DRIVER_ID_GENERIC},
        {"combined control and drive", "08.630-2000", DRIVER_ID_CTRLDRV},
        {"metric module", "61.740-3000", DRIVER_ID_METRIC},
        {"iris module", "61.740-3000/1", DRIVER_ID_METRICIRIS},
        {"lens module", "61.740-7000", DRIVER_ID_BEILENS},
        {"slide", "08.950-0100", DRIVER_ID_SLIDE},
        {"empty identity", "", DRIVER_ID_GENERIC},
        {"no article number", "HALDOR", DRIVER_ID_GENERIC},
    };
    TestEnclosure enclosure;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<CTrelixDevice> device(enclosure.CreateCompatibleDevice(Text(row.identity)));
        if (row.driverId == DRIVER_ID_GENERIC) {
            EXPECT_EQ(device, nullptr);
            continue;
        }
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetDriverId(), row.driverId);
        EXPECT_EQ(Alias(device.get()), row.identity);
        EXPECT_FALSE(device->IsReady());  // made, not registered
    }
    EXPECT_EQ(enclosure.CreateCompatibleDevice(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Init

TEST_F(Discovery, EveryModuleGetsTheDriverOfItsKind)
{
    struct Row {
        unsigned char busId;
        const char* kind;
        uint64_t driverId;
    };
    const Row rows[] = {
        {0, "drive", DRIVER_ID_DRIVE},
        {1, "scan drive", DRIVER_ID_SCANDRIVE},
        {2, "slide", DRIVER_ID_SLIDE},
        {3, "control module", DRIVER_ID_CONTROL},
        {4, "control and drive module", DRIVER_ID_CTRLDRV},
        {5, "metric", DRIVER_ID_METRIC},
        {6, "metric iris", DRIVER_ID_METRICIRIS},
        {7, "lens", DRIVER_ID_BEILENS},
        // bus id 8: nobody
        {9, "device", DRIVER_ID_GENERIC},  // an identity no driver class takes
    };
    std::string description;
    for (const Row& row : rows)
        description += (description.empty() ? "" : ", ") + std::string(row.kind) + " on " + std::to_string(row.busId);
    HeadOnPort& port = StartHead(81, description);
    ASSERT_TRUE(m_enclosure->SetMaxDeviceID(9));

    ASSERT_TRUE(m_enclosure->Init(81)) << m_enclosure->Port().LastError();
    EXPECT_TRUE(m_enclosure->IsReady());
    EXPECT_EQ(m_enclosure->GetCOM_nr(), 81);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_TRUE(Eventually([&] { return DriverIdAt(row.busId) == row.driverId; }))
            << "driver id " << std::hex << DriverIdAt(row.busId);
    }
    EXPECT_EQ(m_enclosure->GetDeviceByBusID(8, false), nullptr);
    EXPECT_TRUE(Eventually([&] { return Alias(m_enclosure->GetDeviceByBusID(9, false)) == "00.000-0000"; }));
    EXPECT_EQ(m_enclosure->DeviceCount(), 9u);
    // The absent bus id was asked twice, then given up.
    EXPECT_EQ(Count(port.head.ReceivedBytes(), "\xC8R\r"), 2u);

    // One "driver loaded" message per replaced device, none for the generic one.
    std::map<uint64_t, int> loaded;
    for (const platform::HostMessage& message : TakeMessages()) {
        if (message.message == WM_DEVICE_STATE && message.lParam == DEVICE_STATE_DRIVER_LOADED)
            ++loaded[message.wParam];
    }
    for (const Row& row : rows)
        EXPECT_EQ(loaded[row.busId], row.driverId == DRIVER_ID_GENERIC ? 0 : 1) << row.kind;
}

TEST_F(Discovery, InitWithoutAnswersClosesTheBusAndRestoresTheLine)
{
    HeadOnPort& port = StartHead(82, "");  // a line with nothing on it
    termios before{};
    ASSERT_TRUE(SetForeignSettings(port.head.PortPath(), before));
    ASSERT_TRUE(m_enclosure->SetMaxDeviceID(1));

    EXPECT_FALSE(m_enclosure->Init(82));
    EXPECT_FALSE(m_enclosure->IsReady());
    EXPECT_EQ(m_enclosure->GetCOM_nr(), 255);
    EXPECT_EQ(m_enclosure->InputThreadId(), 0u);
    EXPECT_EQ(m_enclosure->OutputThreadId(), 0u);
    EXPECT_EQ(m_enclosure->DeviceCount(), 0u);
    // It did try: both bus ids twice.
    const std::string written = port.head.ReceivedBytes();
    EXPECT_EQ(Count(written, "\xC0R\r"), 2u);
    EXPECT_EQ(Count(written, "\xC1R\r"), 2u);
    termios after{};
    ASSERT_TRUE(ReadSettings(port.head.PortPath(), after));
    EXPECT_TRUE(SameSettings(before, after)) << "the line settings were not put back";

    // A number that maps to no device fails at once.
    platform::RegisterSerialPortPath(83, "");
    EXPECT_FALSE(m_enclosure->Init(83));
    EXPECT_FALSE(m_enclosure->IsReady());
}

TEST_F(Discovery, CommandsQueuedOnTheGenericDeviceGoOutBeforeTheDriversOwn)
{
    // The module first reports an identity nobody knows, so its device stays generic.
    HeadOnPort& port = StartHead(84, "drive on 0");
    auto* module = port.head.FindModuleAs<simhead::DriveModule>(0);
    ASSERT_NE(module, nullptr);
    module->SetIdentity("00.000-0000");
    ASSERT_TRUE(m_enclosure->SetMaxDeviceID(0));
    ASSERT_TRUE(m_enclosure->Init(84));
    CTrelixDevice* generic = m_enclosure->GetDeviceByBusID(0, false);
    ASSERT_NE(generic, nullptr);
    ASSERT_TRUE(Eventually([&] { return Alias(generic) == "00.000-0000"; }));
    EXPECT_EQ(generic->GetDriverId(), DRIVER_ID_GENERIC);

    // Busy since its reset: the host's commands wait.
    ASSERT_TRUE(generic->SendCommand("X1", false, false, false));
    ASSERT_TRUE(generic->SendCommand("X2", false, false, false));
    EXPECT_EQ(generic->PendingQueueCount(), 2u);

    // Now the module tells its real identity.
    module->SetIdentity(simhead::DriveModule::kIdentity);
    const size_t first = module->CommandCount();
    ASSERT_TRUE(generic->SendCommand("w", false, true, true));
    ASSERT_TRUE(Eventually([&] { return DriverIdAt(0) == DRIVER_ID_DRIVE; }));
    EXPECT_FALSE(CMemoryItem::IsLiveItem(generic)) << "the generic device was not retired";

    ASSERT_TRUE(module->WaitForCommands(first + 4, static_cast<int>(kDeadlineMs)));
    const std::vector<std::string> commands = module->Commands();
    const std::vector<std::string> expected = {"w", "X1", "X2", "u"};
    EXPECT_EQ(std::vector<std::string>(commands.begin() + static_cast<long>(first),
                                       commands.begin() + static_cast<long>(first) + 4),
              expected);
    auto* drive = dynamic_cast<CTrelixDeviceDrive*>(m_enclosure->GetDeviceByBusID(0, false));
    ASSERT_NE(drive, nullptr);
    EXPECT_TRUE(Eventually([&] { return drive->GetStepsPerRound() == simhead::DriveModule::kDefaultStepsPerRound; }));
}

// ---------------------------------------------------------------------------------------------
// Giving up the probing

// Well under one probe time-out at the slow rates (50.5 s at 10 packets a minute, 5.5 s at 100)
// and under two rounds of probes at any rate (32 s at rate 0), yet loose enough for a loaded
// machine: giving up is a wake-up, not a wait.
constexpr uint64_t kPromptMs = 3000;

// Init of a bus on its own thread, as a host's start-up thread runs it. A test that fails while
// Init still runs closes the bus, so that the thread ends.
class InitOnThread {
public:
    InitOnThread(CTrelixEnclosure& enclosure, unsigned char com)
        : m_enclosure(enclosure), m_thread([this, com] {
              m_result = m_enclosure.Init(com);
              m_end = platform::TickCount();
              m_done = true;
          })
    {
    }
    ~InitOnThread()
    {
        if (!m_done)
            m_enclosure.DeInit();
        m_thread.join();
    }

    bool WaitForEnd(uint32_t timeoutMs) { return Eventually([this] { return m_done.load(); }, timeoutMs); }
    bool Result() const { return m_result; }
    uint64_t EndTick() const { return m_end; }

private:
    CTrelixEnclosure& m_enclosure;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_result{false};
    std::atomic<uint64_t> m_end{0};
    std::thread m_thread;
};

class DiscoveryAtRate : public Discovery, public testing::WithParamInterface<long> {};

TEST_P(DiscoveryAtRate, DeInitDuringInitEndsTheProbingPromptly)
{
    // A line with nothing on it: every bus id waits out its probe time-outs.
    HeadOnPort& port = StartHead(80, "");
    ASSERT_TRUE(m_enclosure->SetPacketRate(GetParam()));
    InitOnThread init(*m_enclosure, 80);
    // The first probe is out; Init waits for its answer.
    ASSERT_TRUE(port.head.WaitForReceived(3, static_cast<int>(kDeadlineMs)));

    const uint64_t start = platform::TickCount();
    EXPECT_TRUE(m_enclosure->DeInit());
    const uint64_t closed = platform::TickCount();
    ASSERT_TRUE(init.WaitForEnd(kDeadlineMs));
    EXPECT_LT(closed - start, kPromptMs) << "DeInit waited for the probe";
    EXPECT_LT(init.EndTick() - start, kPromptMs) << "Init went on probing";
    EXPECT_FALSE(init.Result());
    EXPECT_FALSE(m_enclosure->IsReady());
    EXPECT_EQ(m_enclosure->InputThreadId(), 0u);
    EXPECT_EQ(m_enclosure->OutputThreadId(), 0u);
    EXPECT_EQ(m_enclosure->DeviceCount(), 0u);
}

TEST_P(DiscoveryAtRate, PortThatVanishesDuringInitEndsItPromptly)
{
    HeadOnPort& port = StartHead(80, "");
    ASSERT_TRUE(m_enclosure->SetPacketRate(GetParam()));
    InitOnThread init(*m_enclosure, 80);
    ASSERT_TRUE(port.head.WaitForReceived(3, static_cast<int>(kDeadlineMs)));

    const uint64_t start = platform::TickCount();
    port.head.Hangup();  // the adapter is pulled
    ASSERT_TRUE(init.WaitForEnd(kDeadlineMs));
    EXPECT_LT(init.EndTick() - start, kPromptMs) << "Init went on probing a port that is gone";
    EXPECT_FALSE(init.Result());
    EXPECT_FALSE(m_enclosure->IsReady());
    EXPECT_EQ(m_enclosure->InputThreadId(), 0u);
    EXPECT_EQ(m_enclosure->OutputThreadId(), 0u);
    EXPECT_EQ(m_enclosure->DeviceCount(), 0u);

    // The adapter comes back, with a head on it this time: the bus opens as ever.
    port.head.AddModule(std::make_unique<simhead::DriveModule>(0));
    ASSERT_TRUE(m_enclosure->SetPacketRate(0));
    std::string error;
    ASSERT_TRUE(port.head.Start(&error)) << error;
    platform::RegisterSerialPortPath(80, port.head.PortPath());
    ASSERT_TRUE(m_enclosure->SetMaxDeviceID(0));
    ASSERT_TRUE(m_enclosure->Init(80)) << m_enclosure->Port().LastError();
    EXPECT_TRUE(Eventually([&] { return DriverIdAt(0) == DRIVER_ID_DRIVE; }));
}

TEST_F(Discovery, CancelOfASearchLeavesTheProbingOfAHostsInitAlone)
{
    // A module that answers its probe late, probed by an Init the host runs itself.
    HeadOnPort& port = StartHead(80, "drive on 0");
    port.head.FindModule(0)->SetAnswerDelay(300);
    ASSERT_TRUE(m_enclosure->SetMaxDeviceID(0));
    InitOnThread init(*m_enclosure, 80);
    ASSERT_TRUE(port.head.WaitForReceived(3, static_cast<int>(kDeadlineMs)));

    // Meanwhile a search starts (it waits for the host's Init) and is cancelled by the next one:
    // the cancel is the search's business, the host's probe goes on and finds the module.
    platform::RegisterSerialPortPath(94, "");
    ASSERT_TRUE(m_enclosure->AutoInit(94));
    ASSERT_TRUE(m_enclosure->AutoInit(94));
    ASSERT_TRUE(init.WaitForEnd(kDeadlineMs));
    EXPECT_TRUE(init.Result()) << "the host's Init lost its module to the search's cancel";
    ASSERT_TRUE(WaitForSearchEnd());
    ASSERT_TRUE(WaitForSearchEnd());
}

// No spacing, the slowest rate a host sets and a common one.
INSTANTIATE_TEST_SUITE_P(Discovery, DiscoveryAtRate, testing::Values(0L, 10L, 100L),
                         [](const testing::TestParamInfo<long>& row) {
                             return "rate_" + std::to_string(row.param);
                         });

// ---------------------------------------------------------------------------------------------
// AutoInit

// A head that talks to somebody else: text lines and stray bytes, never a frame for the bus ids
// a search probes.
class Chatter {
public:
    explicit Chatter(simhead::SimulatedHead& head)
        : m_thread([this, &head] {
              while (m_running) {
                  head.SendRaw("$GPGGA,123519,4807.038,N,01131.000,E*47\r\nOK\r\n\xFFnoise\r\n");
                  platform::SleepMs(20);
              }
          })
    {
    }
    ~Chatter()
    {
        m_running = false;
        m_thread.join();
    }

private:
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

TEST_F(Discovery, SearchFindsTheHeadAmongSilentAndChattyPortsAndLeavesThemAsTheyWere)
{
    HeadOnPort& chatty = StartHead(95, "");
    HeadOnPort& silent = StartHead(90, "");
    HeadOnPort& real = StartHead(85, "drive on 0");
    platform::RegisterSerialPortPath(88, "/nonexistent/tty-of-nobody");
    HideOtherPorts({95, 90, 88, 85});
    termios chattyBefore{}, silentBefore{};
    ASSERT_TRUE(SetForeignSettings(chatty.head.PortPath(), chattyBefore));
    ASSERT_TRUE(SetForeignSettings(silent.head.PortPath(), silentBefore));
    const int chattyOpen = OpenDescriptors(chatty.head.PortPath());
    const int silentOpen = OpenDescriptors(silent.head.PortPath());
    Chatter chatter(chatty.head);
    ASSERT_TRUE(m_enclosure->SetMaxDeviceID(1));

    const uint64_t start = platform::TickCount();
    ASSERT_TRUE(m_enclosure->AutoInit(-1));
    ASSERT_TRUE(WaitForSearchEnd()) << "the search never reported its end";
    EXPECT_TRUE(m_enclosure->IsReady());
    EXPECT_EQ(m_enclosure->GetCOM_nr(), 85);
    EXPECT_LT(platform::TickCount() - start, 30000u);

    // Both other ports were tried (from the highest number down) and left as they were found.
    EXPECT_GT(Count(chatty.head.ReceivedBytes(), "\xC0R\r"), 0u);
    EXPECT_GT(Count(silent.head.ReceivedBytes(), "\xC0R\r"), 0u);
    termios after{};
    ASSERT_TRUE(ReadSettings(chatty.head.PortPath(), after));
    EXPECT_TRUE(SameSettings(chattyBefore, after));
    ASSERT_TRUE(ReadSettings(silent.head.PortPath(), after));
    EXPECT_TRUE(SameSettings(silentBefore, after));
    EXPECT_EQ(OpenDescriptors(chatty.head.PortPath()), chattyOpen);
    EXPECT_EQ(OpenDescriptors(silent.head.PortPath()), silentOpen);

    EXPECT_TRUE(Eventually([&] { return DriverIdAt(0) == DRIVER_ID_DRIVE; }));
    EXPECT_TRUE(Eventually([&] { return m_enclosure->AutoInitThreadId() == 0; }));

    // What the search tells the host: the lines it tried, in order; the number without a device
    // is left out.
    using Outcome = TrelixPortAttempt::Outcome;
    const std::vector<TrelixPortAttempt> search = m_enclosure->LastSearch();
    ASSERT_EQ(search.size(), 3u);
    const struct {
        unsigned port;
        const std::string path;
        Outcome outcome;
    } expected[] = {{95, chatty.head.PortPath(), Outcome::NoAnswer},
                    {90, silent.head.PortPath(), Outcome::NoAnswer},
                    {85, real.head.PortPath(), Outcome::Ready}};
    for (size_t i = 0; i < search.size(); ++i) {
        EXPECT_EQ(search[i].port, expected[i].port);
        EXPECT_EQ(search[i].path, expected[i].path);
        EXPECT_EQ(search[i].outcome, expected[i].outcome) << "COM" << search[i].port;
    }
}

// A search of all ports that finds no head tells which lines exist but would not open, and why,
// besides the lines where nobody answered.
TEST_F(Discovery, FailedSearchTellsWhichLinesWouldNotOpen)
{
    HeadOnPort& silent = StartHead(93, "");
    char plain[] = "/tmp/tst_discovery_plain_XXXXXX";
    const int fd = mkstemp(plain);
    ASSERT_GE(fd, 0);
    close(fd);
    platform::RegisterSerialPortPath(92, plain);
    platform::RegisterSerialPortPath(91, "/nonexistent/tty-of-nobody");
    HideOtherPorts({93, 92, 91});
    ASSERT_TRUE(m_enclosure->SetMaxDeviceID(0));
    ASSERT_TRUE(m_enclosure->AutoInit(-1));
    ASSERT_TRUE(WaitForSearchEnd());
    EXPECT_FALSE(m_enclosure->IsReady());
    std::remove(plain);

    using Outcome = TrelixPortAttempt::Outcome;
    const std::vector<TrelixPortAttempt> search = m_enclosure->LastSearch();
    ASSERT_EQ(search.size(), 2u);
    EXPECT_EQ(search[0].port, 93u);
    EXPECT_EQ(search[0].path, silent.head.PortPath());
    EXPECT_EQ(search[0].outcome, Outcome::NoAnswer);
    EXPECT_EQ(search[1].port, 92u);
    EXPECT_EQ(search[1].path, plain);
    EXPECT_EQ(search[1].outcome, Outcome::CannotOpen);
    EXPECT_EQ(search[1].detail, std::string(plain) + ": not a serial line");
}

TEST_F(Discovery, SearchOnAGivenPortOpensThatPort)
{
    StartHead(86, "drive on 0");
    ASSERT_TRUE(m_enclosure->SetMaxDeviceID(0));
    ASSERT_TRUE(m_enclosure->AutoInit(86));
    ASSERT_TRUE(WaitForSearchEnd());
    EXPECT_TRUE(m_enclosure->IsReady());
    EXPECT_EQ(m_enclosure->GetCOM_nr(), 86);
    std::vector<TrelixPortAttempt> search = m_enclosure->LastSearch();
    ASSERT_EQ(search.size(), 1u);
    EXPECT_EQ(search[0].port, 86u);
    EXPECT_EQ(search[0].outcome, TrelixPortAttempt::Outcome::Ready);

    // A port with nothing behind it: the search ends all the same, with the bus closed, and says
    // that the number names no line.
    platform::RegisterSerialPortPath(87, "");
    ASSERT_TRUE(m_enclosure->AutoInit(87));
    ASSERT_TRUE(WaitForSearchEnd());
    EXPECT_FALSE(m_enclosure->IsReady());
    search = m_enclosure->LastSearch();
    ASSERT_EQ(search.size(), 1u);
    EXPECT_EQ(search[0].port, 87u);
    EXPECT_EQ(search[0].path, "");
    EXPECT_EQ(search[0].outcome, TrelixPortAttempt::Outcome::NoLine);
}

TEST_F(Discovery, CancelledSearchEndsPromptlyAndLeavesNoPortBehind)
{
    // Silent lines with the full range of bus ids: each Init would take half a minute.
    HeadOnPort& first = StartHead(99, "");
    HeadOnPort& second = StartHead(98, "");
    HideOtherPorts({99, 98});
    termios before{};
    ASSERT_TRUE(SetForeignSettings(first.head.PortPath(), before));
    const int open = OpenDescriptors(first.head.PortPath());

    ASSERT_TRUE(m_enclosure->AutoInit(-1));
    // The search is probing the first line.
    ASSERT_TRUE(first.head.WaitForReceived(3, static_cast<int>(kDeadlineMs)));

    const uint64_t start = platform::TickCount();
    m_enclosure.reset();  // cancels the search
    EXPECT_LT(platform::TickCount() - start, 5000u) << "the search did not end promptly";

    EXPECT_TRUE(WaitForSearchEnd(0)) << "the search did not report its end";
    termios after{};
    ASSERT_TRUE(ReadSettings(first.head.PortPath(), after));
    EXPECT_TRUE(SameSettings(before, after));
    EXPECT_EQ(OpenDescriptors(first.head.PortPath()), open);
    EXPECT_TRUE(second.head.ReceivedBytes().empty()) << "the search went on after its cancel";
}

TEST_F(Discovery, SearchGivesUpAPortThatVanishesAndGoesOn)
{
    // The search tries the highest port first: a line with nothing on it, probed at a slow rate
    // (each probe waits 5.5 s), which vanishes while it is probed; the head is on a lower one.
    HeadOnPort& vanishing = StartHead(97, "");
    HeadOnPort& real = StartHead(89, "drive on 0");
    HideOtherPorts({97, 89});
    ASSERT_TRUE(m_enclosure->SetPacketRate(100));
    ASSERT_TRUE(m_enclosure->SetMaxDeviceID(0));

    ASSERT_TRUE(m_enclosure->AutoInit(-1));
    ASSERT_TRUE(vanishing.head.WaitForReceived(3, static_cast<int>(kDeadlineMs)));
    const uint64_t start = platform::TickCount();
    vanishing.head.Hangup();
    // The next port is tried at once, not after the vanished one's probes ran out.
    ASSERT_TRUE(real.head.WaitForReceived(3, static_cast<int>(kDeadlineMs)));
    EXPECT_LT(platform::TickCount() - start, kPromptMs) << "the search went on probing a port that is gone";
    ASSERT_TRUE(WaitForSearchEnd());
    EXPECT_TRUE(m_enclosure->IsReady());
    EXPECT_EQ(m_enclosure->GetCOM_nr(), 89);
}

TEST_F(Discovery, SearchOnAPortThatVanishesEndsPromptly)
{
    HeadOnPort& port = StartHead(96, "");
    ASSERT_TRUE(m_enclosure->SetPacketRate(100));

    ASSERT_TRUE(m_enclosure->AutoInit(96));
    ASSERT_TRUE(port.head.WaitForReceived(3, static_cast<int>(kDeadlineMs)));
    const uint64_t start = platform::TickCount();
    port.head.Hangup();
    ASSERT_TRUE(WaitForSearchEnd(kDeadlineMs));
    EXPECT_LT(platform::TickCount() - start, kPromptMs) << "the search went on probing a port that is gone";
    EXPECT_FALSE(m_enclosure->IsReady());
    EXPECT_EQ(m_enclosure->GetCOM_nr(), 255);
    EXPECT_TRUE(Eventually([&] { return m_enclosure->AutoInitThreadId() == 0; }));
}

TEST_F(Discovery, CancelledSearchAtASlowRateEndsPromptly)
{
    HeadOnPort& port = StartHead(95, "");
    ASSERT_TRUE(m_enclosure->SetPacketRate(10));
    ASSERT_TRUE(m_enclosure->AutoInit(95));
    ASSERT_TRUE(port.head.WaitForReceived(3, static_cast<int>(kDeadlineMs)));

    // A new search cancels the running one first; here it searches a port that is not there.
    platform::RegisterSerialPortPath(94, "");
    const uint64_t start = platform::TickCount();
    ASSERT_TRUE(m_enclosure->AutoInit(94));
    EXPECT_LT(platform::TickCount() - start, kPromptMs) << "the cancel waited for the probe";
    ASSERT_TRUE(WaitForSearchEnd());  // the cancelled one's
    ASSERT_TRUE(WaitForSearchEnd());  // the new one's
    EXPECT_FALSE(m_enclosure->IsReady());
}

}  // namespace
