// Hibernation of the bus over pseudo-terminals against the simulated head: the block written for
// a running bus, byte for byte; resuming it from a file on a new line, with every drive going on
// from where it stood; and blocks that must be refused without touching anything.
#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixDeviceSlide.h"
#include "devicebus/TrelixEnclosure.h"
#include "platform/hostwindow.h"
#include "platform/memory.h"
#include "platform/portmap.h"
#include "platform/stream.h"
#include "platform/sync.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/simulatedhead.h"

#include "BusTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr uint32_t kDeadlineMs = 20000;  // generous: a loaded two-core machine
constexpr unsigned char kComBefore = 93;  // the line the bus runs on before it sleeps
constexpr unsigned char kComAfter = 94;   // the new line it wakes up on
constexpr unsigned char kComNowhere = 97;  // maps to no device
constexpr int64_t kSteps = 1000;          // where the axes stand when the bus goes to sleep

bool Eventually(const std::function<bool()>& condition, uint32_t timeoutMs = kDeadlineMs)
{
    return bustest::Eventually(condition, timeoutMs, 10);
}

using bustest::Text;

std::string Bytes(const MemBlockDesc& block)
{
    return block.m_pData ? std::string(reinterpret_cast<const char*>(block.m_pData), block.m_nLength) : std::string();
}

// The block format written out by hand, little-endian, so that the test does not read the
// library's blocks with the library's own reader.
class BlockWriter {
public:
    BlockWriter& Raw(const std::string& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    template <class T>
    BlockWriter& Value(T value)
    {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);  // the test machines are little-endian
        m_bytes.append(bytes, sizeof value);
        return *this;
    }
    BlockWriter& Header(uint8_t count, uint32_t version = 0x20200)
    {
        return Raw(std::string("HALDOR_VANTOR_ENCLOSURE_HIBERNATION", 36)).Value(version).Value(count);
    }
    BlockWriter& Record(uint8_t busId, const std::string& identity, const std::string& state)
    {
        return Value(busId)
            .Value(static_cast<uint16_t>(identity.size() + 1))
            .Raw(identity + '\0')
            .Value(static_cast<uint32_t>(state.size()))
            .Raw(state);
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// The 56 bytes of a drive's state.
std::string DriveState(int64_t position, int64_t stepsPerRound = 4000)
{
    BlockWriter state;
    state.Value(position).Value(stepsPerRound).Value(int64_t(5000)).Value(1.0).Value(90.0);
    state.Value(int64_t(10)).Value(int32_t(9)).Value(int32_t(9));
    return state.Bytes();
}

template <class T>
T ValueAt(const std::string& bytes, size_t offset)
{
    T value{};
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// One transmitted command as the bus trace shows it: its flags (E, D, I, S, W) and payload.
struct TracedCommand {
    std::string flags;
    std::string payload;
};

std::vector<TracedCommand> SentCommands(const std::string& log)
{
    std::vector<TracedCommand> commands;
    std::istringstream stream(log);
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind("<==\t", 0) != 0)
            continue;
        const size_t open = line.find('[');
        const size_t close = line.find(']', open);
        const size_t end = line.find("\t\t\t(Frame Clock");
        if (open == std::string::npos || close == std::string::npos || end == std::string::npos)
            continue;
        size_t at = close + 2;  // "]\t"
        while (at < end && (std::isdigit(static_cast<unsigned char>(line[at])) || line[at] == '\t'))
            ++at;
        commands.push_back({line.substr(open + 1, close - open - 1), line.substr(at, end - at)});
    }
    return commands;
}

class Hibernation : public testing::Test {
protected:
    void SetUp() override
    {
        m_enclosure.m_hNotifyWnd = &m_window;
        platform::RegisterSerialPortPath(kComNowhere, "");
    }

    void TearDown() override
    {
        m_enclosure.DeInit();
        {
            platform::CriticalSectionLock lock(m_enclosure.m_csLog);
            m_enclosure.m_ppLogStream = nullptr;
        }
        if (m_log)
            dyn_fclose(m_log);
        for (const std::string& path : m_files)
            std::remove(path.c_str());
        m_block.Delete();
        platform::UnregisterSerialPortPath(kComBefore);
        platform::UnregisterSerialPortPath(kComAfter);
        platform::UnregisterSerialPortPath(kComNowhere);
    }

    std::string TemporaryFile(const char* name)
    {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/" + name + "_XXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        const int fd = mkstemp(path.data());
        EXPECT_GE(fd, 0);
        if (fd >= 0)
            close(fd);
        m_files.emplace_back(path.data());
        return m_files.back();
    }

    void StartHead(simhead::SimulatedHead& head, unsigned char com, const std::string& description)
    {
        std::string error;
        ASSERT_TRUE(simhead::ConfigureHead(head, description, &error)) << error;
        ASSERT_TRUE(head.Start(&error)) << error;
        platform::RegisterSerialPortPath(com, head.PortPath());
    }

    void TraceTheBus()
    {
        m_logPath = TemporaryFile("tst_hibernation_log");
        m_log = dyn_fopen(m_logPath.c_str(), "w");
        ASSERT_NE(m_log, nullptr);
        m_logLevel = 3;
        m_enclosure.m_pLogLevel = &m_logLevel;
        m_enclosure.m_ppLogStream = &m_log;
    }

    std::string ReadLog()
    {
        {
            platform::CriticalSectionLock lock(m_enclosure.m_csLog);
            dyn_fflush(m_log);
        }
        std::ifstream file(m_logPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Discovers the head on the line and waits until the drive family's axis at bus id 0 knows
    // its module and stands still.
    CTrelixDeviceDrive* DiscoverAxis(uint64_t driverId, unsigned char maxId)
    {
        EXPECT_TRUE(m_enclosure.SetMaxDeviceID(maxId));
        EXPECT_TRUE(m_enclosure.Init(kComBefore)) << m_enclosure.Port().LastError();
        CTrelixDeviceDrive* axis = nullptr;
        EXPECT_TRUE(Eventually([&] {
            CTrelixDevice* device = m_enclosure.GetDeviceByBusID(0, false);
            axis = device && device->GetDriverId() == driverId ? dynamic_cast<CTrelixDeviceDrive*>(device) : nullptr;
            return axis && axis->GetMaxStepFreq() != 0 && axis->GetStepPosition() != CTrelixDeviceDrive::kPositionUnknown
                && !axis->GetStatusBusy();
        })) << "the axis never got its driver";
        return axis;
    }

    static bool StandsAt(CTrelixDeviceDrive* axis, simhead::DriveModule* module, int64_t steps)
    {
        return axis->GetStepPosition() == steps && !axis->GetStatusBusy() && !module->IsMoving();
    }

    // Whether the message that ends a resume has been posted (Resume posts it before it
    // returns); takes every message queued so far.
    bool ResumeMessagePosted()
    {
        bool posted = false;
        platform::HostMessage message;
        while (m_window.Take(message, 0)) {
            posted = posted
                || (message.message == WM_DEVICE_STATE && message.wParam == BUS_ID_ALL
                    && message.lParam == DEVICE_STATE_CHANGED);
        }
        return posted;
    }

    platform::QueuedHostWindow m_window;
    std::vector<std::string> m_files;
    std::string m_logPath;
    DynStream* m_log = nullptr;
    int m_logLevel = 0;
    MemBlockDesc m_block;
    CTrelixEnclosure m_enclosure;
};

// ---------------------------------------------------------------------------------------------
// The block

TEST_F(Hibernation, DriveAndControlModuleSleepIntoAFileAndWakeOnANewLine)
{
    auto before = std::make_unique<simhead::SimulatedHead>();
    StartHead(*before, kComBefore, "drive on 0, control module on 1");
    CTrelixDeviceDrive* drive = DiscoverAxis(DRIVER_ID_DRIVE, 1);
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(Eventually([&] { return m_enclosure.DeviceCount(DRIVER_ID_CONTROL) == 1; }));
    auto* module = before->FindModuleAs<simhead::DriveModule>(0);
    ASSERT_TRUE(drive->SetupSleepPower(0.2));
    ASSERT_TRUE(drive->SetupWorkPower(0.5));
    ASSERT_TRUE(drive->SetupAccelerationTime(2.5));
    ASSERT_TRUE(drive->Goto(90, 1.0));  // 1000 of 4000 steps a round
    ASSERT_TRUE(Eventually([&] { return StandsAt(drive, module, kSteps); }));

    // The recording pauses: the bus goes to sleep into a block.
    ASSERT_TRUE(m_enclosure.Hibernate(&m_block));
    EXPECT_FALSE(m_enclosure.IsReady());
    EXPECT_EQ(m_enclosure.DeviceCount(), 0u);

    const std::string bytes = Bytes(m_block);
    ASSERT_EQ(bytes.size(), 41u + (1 + 2 + 12 + 4 + 56) + (1 + 2 + 12 + 4));
    EXPECT_EQ(bytes.substr(0, 36), std::string("HALDOR_VANTOR_ENCLOSURE_HIBERNATION\0", 36));
    EXPECT_EQ(bytes.substr(36, 5), std::string("\x00\x02\x02\x00\x02", 5));  // version 0x20200, 2 records
    // The records come in list order, which is the order the drivers were loaded in.
    const size_t controlRecordSize = 1 + 2 + 12 + 4;
    const bool driveFirst = bytes[41] == 0;
    const size_t drive0 = driveFirst ? 41 : 41 + controlRecordSize;
    const size_t control0 = driveFirst ? bytes.size() - controlRecordSize : 41;
    // The drive: bus id, identity, 56 bytes of state.
    EXPECT_EQ(bytes.substr(drive0, 19), std::string("\x00\x0C\x00" "61.740-1000\0" "\x38\x00\x00\x00", 19));
    const size_t state = drive0 + 19;
    EXPECT_EQ(ValueAt<int64_t>(bytes, state + 0), kSteps);  // step position
    EXPECT_EQ(ValueAt<int64_t>(bytes, state + 8), 4000);    // steps per round
    EXPECT_EQ(ValueAt<int64_t>(bytes, state + 16), 5000);   // maximum step frequency
    EXPECT_EQ(ValueAt<double>(bytes, state + 24), 1.0);     // reported acceleration
    EXPECT_EQ(ValueAt<double>(bytes, state + 32), 90.0);    // target angle
    EXPECT_EQ(ValueAt<int64_t>(bytes, state + 40), 25);     // acceleration time, tenths
    EXPECT_EQ(ValueAt<int32_t>(bytes, state + 48), 2);      // sleep power, tenths
    EXPECT_EQ(ValueAt<int32_t>(bytes, state + 52), 5);      // work power, tenths
    // The control module: no state of its own.
    EXPECT_EQ(bytes.substr(control0, controlRecordSize),
              std::string("\x01\x0C\x00" "61.740-0100\0" "\x00\x00\x00\x00", controlRecordSize));

    // The host keeps the block in a file; a later run reads it back.
    const std::string file = TemporaryFile("tst_hibernation_block");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    before->Hangup();
    before.reset();

    std::ifstream in(file, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemBlockDesc readBack;
    ASSERT_TRUE(readBack.Set(stored.data(), stored.size(), 0));

    simhead::SimulatedHead after;
    StartHead(after, kComAfter, "drive on 0, control module on 1");
    auto* moduleAfter = after.FindModuleAs<simhead::DriveModule>(0);
    TraceTheBus();
    ASSERT_TRUE(m_enclosure.SetSimultaneousFlag(true));
    const bool resumed = m_enclosure.Resume(kComAfter, &readBack);
    readBack.Delete();
    ASSERT_TRUE(resumed);
    EXPECT_TRUE(ResumeMessagePosted());
    EXPECT_TRUE(m_enclosure.IsReady());
    EXPECT_EQ(m_enclosure.GetCOM_nr(), kComAfter);
    EXPECT_TRUE(m_enclosure.GetSimultaneousFlag());
    EXPECT_EQ(m_enclosure.DeviceCount(DRIVER_ID_CONTROL), 1u);

    drive = dynamic_cast<CTrelixDeviceDrive*>(m_enclosure.GetDevice(DRIVER_ID_DRIVE, 0, false));
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->GetStatusDeviceID(), 0);
    EXPECT_EQ(drive->GetStepPosition(), kSteps);
    // The module's counter is zeroed first; the position answers then confirm the stored one.
    ASSERT_TRUE(moduleAfter->WaitForCommands(1, static_cast<int>(kDeadlineMs)));
    EXPECT_EQ(moduleAfter->Commands().front(), "N");
    ASSERT_TRUE(Eventually([&] { return StandsAt(drive, moduleAfter, kSteps) && drive->GetStepsPerRound() == 4000; }));
    EXPECT_DOUBLE_EQ(drive->GetCurrentPosition(), 90.0);

    // The recording goes on: 90 degrees further, counted from where the axis stood.
    ASSERT_TRUE(drive->Goto(180, 1.0));
    ASSERT_TRUE(Eventually([&] { return StandsAt(drive, moduleAfter, 2 * kSteps); }));
    EXPECT_EQ(moduleAfter->Goal(), -kSteps);  // S-0001000: offset 1000 minus target 2000
    EXPECT_EQ(moduleAfter->SleepPower(), 2);
    EXPECT_EQ(moduleAfter->WorkPower(), 5);
    EXPECT_EQ(moduleAfter->AccelerationTime(), 25);

    // What the drivers queued while resuming waited for its answers; later commands do not.
    bool sawZero = false, sawGoal = false;
    for (const TracedCommand& command : SentCommands(ReadLog())) {
        ASSERT_EQ(command.flags.size(), 5u) << command.payload;
        if (command.payload == "N") {
            sawZero = true;
            EXPECT_EQ(command.flags[3], 'S') << "N";
        }
        if (command.payload == "S-0001000") {
            sawGoal = true;
            EXPECT_EQ(command.flags[3], ' ') << "S-0001000";
        }
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawGoal);
}

TEST_F(Hibernation, EveryAxisKindGoesOnFromWhereItStood)
{
    struct Row {
        const char* kind;
        uint64_t driverId;
        double target;      // degrees, millimetres for the slide
        size_t stateSize;   // the slide adds its steps per metre
    };
    const Row rows[] = {
        {"drive", DRIVER_ID_DRIVE, 90.0, 56},
        {"scan drive", DRIVER_ID_SCANDRIVE, 90.0, 56},
        {"control and drive module", DRIVER_ID_CTRLDRV, 90.0, 56},
        {"slide", DRIVER_ID_SLIDE, 50.0, 64},  // 20000 steps a metre
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        const std::string description = std::string(row.kind) + " on 0";
        simhead::SimulatedHead before;
        StartHead(before, kComBefore, description);
        CTrelixDeviceDrive* axis = DiscoverAxis(row.driverId, 0);
        ASSERT_NE(axis, nullptr);
        auto* module = before.FindModuleAs<simhead::DriveModule>(0);
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(axis->Goto(row.target, 1.0));
        ASSERT_TRUE(Eventually([&] { return StandsAt(axis, module, kSteps); }));
        const double position = axis->GetCurrentPosition();
        const unsigned long stepsPerMeter =
            row.driverId == DRIVER_ID_SLIDE ? static_cast<CTrelixDeviceSlide*>(axis)->GetStepsPerMeter() : 0;

        m_block.Delete();
        ASSERT_TRUE(m_enclosure.Hibernate(&m_block));
        const std::string bytes = Bytes(m_block);
        const size_t identitySize = ValueAt<uint16_t>(bytes, 42);
        EXPECT_EQ(ValueAt<uint32_t>(bytes, 44 + identitySize), row.stateSize);
        EXPECT_EQ(bytes.size(), 44 + identitySize + 4 + row.stateSize);
        EXPECT_EQ(ValueAt<int64_t>(bytes, 48 + identitySize), kSteps);
        before.Hangup();

        simhead::SimulatedHead after;
        StartHead(after, kComAfter, description);
        auto* moduleAfter = after.FindModuleAs<simhead::DriveModule>(0);
        ASSERT_TRUE(m_enclosure.Resume(kComAfter, &m_block));
        axis = dynamic_cast<CTrelixDeviceDrive*>(m_enclosure.GetDeviceByBusID(0, false));
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->GetDriverId(), row.driverId);
        if (row.driverId == DRIVER_ID_SLIDE) {
            EXPECT_EQ(static_cast<CTrelixDeviceSlide*>(axis)->GetStepsPerMeter(), stepsPerMeter);
        }
        ASSERT_TRUE(Eventually([&] { return StandsAt(axis, moduleAfter, kSteps) && moduleAfter->CommandCount() > 2; }));
        EXPECT_DOUBLE_EQ(axis->GetCurrentPosition(), position);

        ASSERT_TRUE(axis->Goto(2 * row.target, 1.0));
        EXPECT_TRUE(Eventually([&] { return StandsAt(axis, moduleAfter, 2 * kSteps); }));
        EXPECT_DOUBLE_EQ(axis->GetCurrentPosition(), 2 * position);
        m_enclosure.DeInit();
    }
}

// Every record carries the bus id its module answers under, whatever kind the module is and
// wherever it sits on the bus: a head sleeps and wakes with every module at its own id.
TEST_F(Hibernation, WholeHeadsSleepAndWakeWithEveryModuleAtItsOwnBusId)
{
    struct Member {
        unsigned char busId;
        const char* kind;
        uint64_t driverId;
        const char* identity;
    };
    struct Row {
        const char* name;
        std::vector<Member> members;
    };
    const Row rows[] = {
        {"two drives and a slide",
         {{1, "drive", DRIVER_ID_DRIVE, "61.740-1000"},
          {2, "drive", DRIVER_ID_DRIVE, "61.740-1000"},
          {3, "slide", DRIVER_ID_SLIDE, "08.950-0100"}}},
        {"scan drive, combined module and control module",
         {{1, "control module", DRIVER_ID_CONTROL, "61.740-0100"},
          {2, "scan drive", DRIVER_ID_SCANDRIVE, "61.740-1000/9"},
          {4, "control and drive module", DRIVER_ID_CTRLDRV, "08.630-2000"}}},
        {"every kind away from id 0",
         {{1, "lens", DRIVER_ID_BEILENS, "61.740-7000"},
          {2, "slide", DRIVER_ID_SLIDE, "08.950-0100"},
          {3, "metric", DRIVER_ID_METRIC, "61.740-3000"},
          {4, "control and drive module", DRIVER_ID_CTRLDRV, "08.630-2000"},
          {5, "metric iris", DRIVER_ID_METRICIRIS, "61.740-3000/1"},
          {6, "drive", DRIVER_ID_DRIVE, "61.740-1000"},
          {7, "scan drive", DRIVER_ID_SCANDRIVE, "61.740-1000/9"},
          {8, "control module", DRIVER_ID_CONTROL, "61.740-0100"}}},
    };
    const auto isAxis = [](uint64_t driverId) {
        return driverId == DRIVER_ID_DRIVE || driverId == DRIVER_ID_SCANDRIVE || driverId == DRIVER_ID_CTRLDRV
            || driverId == DRIVER_ID_SLIDE;
    };
    // Each axis goes to a step position of its own, so that a record given to the wrong bus id
    // would show as a wrong position.
    const auto stepsOf = [](unsigned char busId) { return int64_t(200) * busId; };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string description;
        unsigned char maxId = 0;
        for (const Member& member : row.members) {
            description += (description.empty() ? "" : ", ") + std::string(member.kind) + " on "
                + std::to_string(member.busId);
            maxId = std::max(maxId, member.busId);
        }

        simhead::SimulatedHead before;
        StartHead(before, kComBefore, description);
        ASSERT_TRUE(m_enclosure.SetMaxDeviceID(maxId));
        ASSERT_TRUE(m_enclosure.Init(kComBefore)) << m_enclosure.Port().LastError();
        for (const Member& member : row.members) {
            SCOPED_TRACE(member.kind);
            ASSERT_TRUE(Eventually([&] {
                CTrelixDevice* device = m_enclosure.GetDeviceByBusID(member.busId, false);
                if (!device || device->GetDriverId() != member.driverId)
                    return false;
                auto* axis = dynamic_cast<CTrelixDeviceDrive*>(device);
                return !axis
                    || (axis->GetMaxStepFreq() != 0 && axis->GetStepPosition() != CTrelixDeviceDrive::kPositionUnknown
                        && !axis->GetStatusBusy());
            })) << "bus id " << int(member.busId) << " never got its driver";
        }
        for (const Member& member : row.members) {
            if (!isAxis(member.driverId))
                continue;
            SCOPED_TRACE(member.kind);
            auto* axis = dynamic_cast<CTrelixDeviceDrive*>(m_enclosure.GetDeviceByBusID(member.busId, false));
            ASSERT_NE(axis, nullptr);
            auto* module = before.FindModuleAs<simhead::DriveModule>(member.busId);
            ASSERT_NE(module, nullptr);
            // Degrees for a rotating axis, millimetres for the slide.
            const double steps = double(stepsOf(member.busId));
            const double target = member.driverId == DRIVER_ID_SLIDE
                ? 1000.0 * steps / double(static_cast<CTrelixDeviceSlide*>(axis)->GetStepsPerMeter())
                : 360.0 * steps / double(axis->GetStepsPerRound());
            ASSERT_TRUE(axis->Goto(target, 1.0));
        }
        // All axes move at once.
        for (const Member& member : row.members) {
            if (!isAxis(member.driverId))
                continue;
            SCOPED_TRACE(member.kind);
            auto* axis = dynamic_cast<CTrelixDeviceDrive*>(m_enclosure.GetDeviceByBusID(member.busId, false));
            auto* module = before.FindModuleAs<simhead::DriveModule>(member.busId);
            ASSERT_TRUE(Eventually([&] { return StandsAt(axis, module, stepsOf(member.busId)); }));
        }

        m_block.Delete();
        ASSERT_TRUE(m_enclosure.Hibernate(&m_block));
        before.Hangup();

        // The records, read by hand: each bus id once, with the identity of the module there
        // and, for an axis, its own step position.
        const std::string bytes = Bytes(m_block);
        ASSERT_GE(bytes.size(), 41u);
        ASSERT_EQ(static_cast<uint8_t>(bytes[40]), row.members.size());
        std::map<int, std::string> identities;
        std::map<int, int64_t> positions;
        size_t offset = 41;
        for (size_t i = 0; i < row.members.size(); ++i) {
            ASSERT_LE(offset + 3, bytes.size());
            const int busId = static_cast<uint8_t>(bytes[offset]);
            const size_t identitySize = ValueAt<uint16_t>(bytes, offset + 1);
            ASSERT_GT(identitySize, 0u);
            offset += 3;
            ASSERT_LE(offset + identitySize + 4, bytes.size());
            EXPECT_EQ(identities.count(busId), 0u) << "bus id " << busId << " written twice";
            identities[busId] = bytes.substr(offset, identitySize - 1);
            offset += identitySize;
            const size_t stateSize = ValueAt<uint32_t>(bytes, offset);
            offset += 4;
            ASSERT_LE(offset + stateSize, bytes.size());
            if (stateSize >= 8)
                positions[busId] = ValueAt<int64_t>(bytes, offset);
            offset += stateSize;
        }
        EXPECT_EQ(offset, bytes.size());
        for (const Member& member : row.members) {
            EXPECT_EQ(identities[member.busId], member.identity) << "bus id " << int(member.busId);
            if (isAxis(member.driverId)) {
                EXPECT_EQ(positions[member.busId], stepsOf(member.busId)) << "bus id " << int(member.busId);
            }
        }

        // A new run wakes the head on another line: every module is back at its bus id, and
        // every axis goes on from where it stood.
        simhead::SimulatedHead after;
        StartHead(after, kComAfter, description);
        ASSERT_TRUE(m_enclosure.Resume(kComAfter, &m_block)) << "the head's own block was refused";
        EXPECT_EQ(m_enclosure.DeviceCount(), row.members.size());
        for (const Member& member : row.members) {
            SCOPED_TRACE(member.kind);
            CTrelixDevice* device = m_enclosure.GetDeviceByBusID(member.busId, false);
            ASSERT_NE(device, nullptr) << "bus id " << int(member.busId);
            EXPECT_EQ(device->GetDriverId(), member.driverId);
            // Each driver resumes its own module: a drive zeroes its counter, the others reset.
            simhead::Module* module = after.FindModule(member.busId);
            ASSERT_TRUE(module->WaitForCommands(1, static_cast<int>(kDeadlineMs)));
            EXPECT_EQ(module->Commands().front(), isAxis(member.driverId) ? "N" : "R");
            if (!isAxis(member.driverId))
                continue;
            auto* axis = dynamic_cast<CTrelixDeviceDrive*>(device);
            ASSERT_NE(axis, nullptr);
            auto* driveModule = after.FindModuleAs<simhead::DriveModule>(member.busId);
            ASSERT_TRUE(Eventually([&] {
                return StandsAt(axis, driveModule, stepsOf(member.busId)) && axis->GetMaxStepFreq() != 0
                    && driveModule->CommandCount() > 2;
            }));
            ASSERT_TRUE(axis->Goto(2 * axis->GetCurrentPosition(), 1.0));
        }
        for (const Member& member : row.members) {
            if (!isAxis(member.driverId))
                continue;
            SCOPED_TRACE(member.kind);
            auto* axis = dynamic_cast<CTrelixDeviceDrive*>(m_enclosure.GetDeviceByBusID(member.busId, false));
            auto* driveModule = after.FindModuleAs<simhead::DriveModule>(member.busId);
            const int64_t steps = stepsOf(member.busId);
            EXPECT_TRUE(Eventually([&] { return StandsAt(axis, driveModule, 2 * steps); }));
            EXPECT_EQ(driveModule->Goal(), -steps) << "the move was not counted from the stored position";
        }
        m_enclosure.DeInit();
    }
}

TEST_F(Hibernation, DevicesThatCannotBeMadeAgainAreLeftOut)
{
    simhead::SimulatedHead before;
    StartHead(before, kComBefore, "drive on 0");
    ASSERT_TRUE(m_enclosure.Open(kComBefore));
    auto* drive = new CTrelixDeviceDrive(Text("61.740-1000"));
    ASSERT_TRUE(m_enclosure.AddDevice(drive, 0));
    ASSERT_TRUE(drive->Init());
    ASSERT_TRUE(Eventually([&] { return drive->GetStepPosition() != CTrelixDeviceDrive::kPositionUnknown; }));
    // A generic device whose module named no driver class, one whose module never told its
    // identity, a generic device not yet replaced by its driver, and a driver without identity.
    auto* unknown = new CTrelixDevice(Text("00.000-0000"));
    auto* nameless = new CTrelixDevice;
    auto* notYetReplaced = new CTrelixDevice(Text("61.740-0100"));
    auto* anonymousDrive = new CTrelixDeviceDrive;
    ASSERT_TRUE(m_enclosure.AddDevice(unknown, 2));
    ASSERT_TRUE(m_enclosure.AddDevice(nameless, 3));
    ASSERT_TRUE(m_enclosure.AddDevice(notYetReplaced, 4));
    ASSERT_TRUE(m_enclosure.AddDevice(anonymousDrive, 5));
    ASSERT_EQ(m_enclosure.DeviceCount(), 5u);

    ASSERT_TRUE(m_enclosure.Hibernate(&m_block));
    const std::string bytes = Bytes(m_block);
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[40]), 1) << "the count must match the records";
    EXPECT_EQ(bytes.size(), 41u + 1 + 2 + 12 + 4 + 56);
    EXPECT_EQ(bytes[41], 0);

    simhead::SimulatedHead after;
    StartHead(after, kComAfter, "drive on 0");
    ASSERT_TRUE(m_enclosure.Resume(kComAfter, &m_block)) << "what was written must resume";
    EXPECT_EQ(m_enclosure.DeviceCount(), 1u);
    EXPECT_EQ(m_enclosure.DeviceCount(DRIVER_ID_DRIVE), 1u);
}

TEST_F(Hibernation, EmptyBusResumesAndAPortThatWillNotOpenClosesTheBus)
{
    simhead::SimulatedHead after;
    StartHead(after, kComAfter, "");
    BlockWriter empty;
    empty.Header(0);
    ASSERT_TRUE(m_block.Set(empty.Bytes().data(), empty.Bytes().size(), 0));
    ASSERT_TRUE(m_enclosure.Resume(kComAfter, &m_block));
    EXPECT_TRUE(ResumeMessagePosted());
    EXPECT_TRUE(m_enclosure.IsReady());
    EXPECT_NE(m_enclosure.InputThreadId(), 0u);
    EXPECT_NE(m_enclosure.OutputThreadId(), 0u);
    EXPECT_EQ(m_enclosure.DeviceCount(), 0u);

    // A good block, a port that will not open: the bus is closed and the flag kept.
    m_enclosure.DeInit();
    ASSERT_TRUE(m_enclosure.SetSimultaneousFlag(true));
    BlockWriter one;
    one.Header(1).Record(0, "61.740-1000", DriveState(kSteps));
    ASSERT_TRUE(m_block.Set(one.Bytes().data(), one.Bytes().size(), 0));
    EXPECT_FALSE(m_enclosure.Resume(kComNowhere, &m_block));
    EXPECT_FALSE(m_enclosure.IsReady());
    EXPECT_TRUE(m_enclosure.GetSimultaneousFlag());
    EXPECT_FALSE(m_enclosure.Resume(kComAfter, nullptr));
}

// A bus that runs with its modules talking is replaced by a block without records: when Resume
// returns the bus holds none of the old devices, on the old line (whose head has answered what
// was asked before the bus closed) and on a new one.
TEST_F(Hibernation, AnEmptyBlockOnARunningBusHoldsNoDeviceWhenResumeReturns)
{
    simhead::SimulatedHead running;
    StartHead(running, kComBefore, "drive on 0, control module on 1");
    simhead::SimulatedHead empty;
    StartHead(empty, kComAfter, "");
    BlockWriter writer;
    writer.Header(0);
    const std::string bytes = writer.Bytes();
    ASSERT_TRUE(m_enclosure.SetMaxDeviceID(1));
    for (int round = 0; round < 8; ++round) {
        const unsigned char port = round % 2 == 0 ? kComBefore : kComAfter;
        SCOPED_TRACE("round " + std::to_string(round) + " on COM" + std::to_string(port));
        ASSERT_TRUE(m_enclosure.Init(kComBefore)) << m_enclosure.Port().LastError();
        CTrelixDeviceDrive* drive = nullptr;
        ASSERT_TRUE(Eventually([&] {
            drive = dynamic_cast<CTrelixDeviceDrive*>(m_enclosure.GetDevice(DRIVER_ID_DRIVE, 0, false));
            return drive && drive->GetStepsPerRound() != 0 && m_enclosure.DeviceCount(DRIVER_ID_CONTROL) == 1;
        }));
        // Traffic in flight when the bus goes: a move, position and busy requests.
        drive->Goto(round % 2 == 0 ? 180 : 0, 1.0);
        auto* control = m_enclosure.GetDevice(DRIVER_ID_CONTROL, 0, false);
        ASSERT_NE(control, nullptr);
        control->UpdateStatusBusy();
        drive->UpdateCurrentPosition();
        MemBlockDesc block;
        ASSERT_TRUE(block.Set(bytes.data(), bytes.size(), 0));
        const bool resumed = m_enclosure.Resume(port, &block);
        const unsigned long count = m_enclosure.DeviceCount();
        block.Delete();
        ASSERT_TRUE(resumed);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(m_enclosure.GetCOM_nr(), port);
        m_enclosure.DeInit();
    }
}

// ---------------------------------------------------------------------------------------------
// Refused blocks

TEST_F(Hibernation, BrokenOrForeignBlocksAreRefusedWithoutTouchingAnything)
{
    const std::string state = DriveState(kSteps);
    BlockWriter goodWriter;
    goodWriter.Header(1).Record(0, "61.740-1000", state);
    const std::string good = goodWriter.Bytes();
    const size_t recordStart = 41;

    std::string oneLetter = good;
    oneLetter[7] = 'W';  // HALDOR_WANTOR
    std::string noNul = BlockWriter().Header(1).Bytes();
    noNul += BlockWriter().Value(uint8_t(0)).Value(uint16_t(11)).Raw("61.740-1000").Value(uint32_t(56)).Raw(state).Bytes();
    std::string inlineNul = BlockWriter().Header(1).Bytes();
    inlineNul += BlockWriter().Value(uint8_t(0)).Value(uint16_t(13)).Raw(std::string("61.740\0-1000\0", 13))
                     .Value(uint32_t(56)).Raw(state).Bytes();
    std::string longIdentity = good;
    longIdentity[recordStart + 1] = '\xFF';  // the identity length runs past the end
    longIdentity[recordStart + 2] = '\x7F';

    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"empty block", ""},
        {"tag cut short", good.substr(0, 20)},
        {"tag differs in one letter", oneLetter},
        {"version missing", good.substr(0, 36)},
        {"older version", BlockWriter().Header(1, 0x20100).Record(0, "61.740-1000", state).Bytes()},
        {"count promises a record that is not there", BlockWriter().Header(2).Record(0, "61.740-1000", state).Bytes()},
        {"record cut inside its identity", good.substr(0, recordStart + 3 + 5)},
        {"identity length past the end", longIdentity},
        {"identity without its NUL", noNul},
        {"identity with a NUL inside", inlineNul},
        {"state length missing", good.substr(0, recordStart + 3 + 12)},
        {"state cut short", good.substr(0, good.size() - 20)},
        {"identity no driver class takes", BlockWriter().Header(1).Record(0, "61.740-1000/8", state).Bytes()},
        {"empty identity", BlockWriter().Header(1).Record(0, "", "").Bytes()},
        {"bus id above 31", BlockWriter().Header(1).Record(32, "61.740-1000", state).Bytes()},
        {"one bus id twice",
         BlockWriter().Header(2).Record(3, "61.740-1000", state).Record(3, "61.740-0100", "").Bytes()},
    };

    // A running bus with a working drive, and the line the blocks would open.
    simhead::SimulatedHead running;
    StartHead(running, kComBefore, "drive on 0");
    simhead::SimulatedHead other;
    StartHead(other, kComAfter, "drive on 0");
    ASSERT_TRUE(m_enclosure.Open(kComBefore));
    auto* drive = new CTrelixDeviceDrive(Text("61.740-1000"));
    ASSERT_TRUE(m_enclosure.AddDevice(drive, 0));
    ASSERT_TRUE(drive->Init());
    ASSERT_TRUE(Eventually([&] { return drive->GetStepsPerRound() != 0 && !drive->GetStatusBusy(); }));
    m_window.Clear();

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemBlockDesc block;
        if (!row.bytes.empty()) {
            ASSERT_TRUE(block.Set(row.bytes.data(), row.bytes.size(), 0));
        }
        EXPECT_FALSE(m_enclosure.Resume(kComAfter, &block));
        block.Delete();
        EXPECT_TRUE(m_enclosure.IsReady());
        EXPECT_EQ(m_enclosure.GetCOM_nr(), kComBefore);
        EXPECT_EQ(m_enclosure.GetDeviceByBusID(0, false), drive);
        EXPECT_TRUE(CMemoryItem::IsLiveItem(drive));
    }
    EXPECT_TRUE(other.ReceivedBytes().empty()) << "a refused block opened the line";
    EXPECT_FALSE(ResumeMessagePosted());

    // The bus still works, and the good block is taken.
    ASSERT_TRUE(drive->Goto(90, 1.0));
    EXPECT_TRUE(Eventually([&] { return drive->GetStepPosition() == kSteps && !drive->GetStatusBusy(); }));
    ASSERT_TRUE(m_block.Set(good.data(), good.size(), 0));
    ASSERT_TRUE(m_enclosure.Resume(kComAfter, &m_block));
    EXPECT_EQ(m_enclosure.GetCOM_nr(), kComAfter);
    EXPECT_EQ(m_enclosure.DeviceCount(DRIVER_ID_DRIVE), 1u);
}

}  // namespace
