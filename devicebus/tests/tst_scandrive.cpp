// The scan drive and the slide end to end: their drivers registered on the bus master over a
// pseudo-terminal, against the simulated scan drive and slide of the simulated head.
#include "devicebus/TrelixDeviceScanDrive.h"
#include "devicebus/TrelixDeviceSlide.h"
#include "devicebus/TrelixEnclosure.h"
#include "platform/hostwindow.h"
#include "platform/memory.h"
#include "platform/portmap.h"
#include "platform/sync.h"
#include "tools/simhead/frame.h"
#include "tools/simhead/scandrivemodule.h"
#include "tools/simhead/simulatedhead.h"

#include "BusTestSupport.h"
#include "tools/simhead/slidemodule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bustest::kDeadlineMs;
using bustest::WaitFor;

constexpr unsigned char kCom = 86;
constexpr unsigned char kScanId = 3;
constexpr unsigned char kSlideId = 4;
constexpr int64_t kStepsPerRound = 3600;  // ten steps a degree
constexpr int64_t kStepsPerMeter = 20000;  // twenty steps a millimetre
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const auto* const kScanIdentity = reinterpret_cast<const unsigned char*>("61.740-1000/9");
const auto* const kSlideIdentity = reinterpret_cast<const unsigned char*>("08.950-0100");

// The scan drive with its ClearBusy reachable, for the case of a second end of a move.
class OpenScanDrive : public CTrelixDeviceScanDrive {
public:
    using CTrelixDeviceScanDrive::CTrelixDeviceScanDrive;
    using CTrelixDeviceScanDrive::ClearBusy;
};

// A block that frees its bytes whatever way the test leaves.
struct OwnedBlock : MemBlockDesc {
    ~OwnedBlock() { Delete(); }
};

struct Record {
    int32_t index;
    double angle;
};

std::vector<Record> Records(const std::vector<uint8_t>& data)
{
    std::vector<Record> records;
    for (size_t at = 0; at + kTriggerRecordSize <= data.size(); at += kTriggerRecordSize) {
        Record record{};
        std::memcpy(&record.index, data.data() + at, 4);
        std::memcpy(&record.angle, data.data() + at + 4, 8);
        records.push_back(record);
    }
    return records;
}

class AxesOnBus : public bustest::HeadOnBus {
protected:
    AxesOnBus() : HeadOnBus(kCom) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ConfigureHead("scan drive on 3, slide on 4"));
        m_scan = m_head.FindModuleAs<simhead::ScanDriveModule>(kScanId);
        m_slide = m_head.FindModuleAs<simhead::SlideModule>(kSlideId);
        ASSERT_NE(m_scan, nullptr);
        ASSERT_NE(m_slide, nullptr);
        m_scan->SetStepsPerRound(kStepsPerRound);
        m_slide->SetStepsPerMeter(kStepsPerMeter);
        ASSERT_NO_FATAL_FAILURE(OpenBus());
    }

    template <class Driver>
    Driver* Add(const unsigned char* identity, unsigned char busId, bool init)
    {
        auto* driver = List(new Driver(identity), busId);
        if (!driver)
            return nullptr;
        if (init) {
            EXPECT_TRUE(driver->Init());
            EXPECT_TRUE(WaitFor([&] {
                return driver->GetMaxStepFreq() != 0 && driver->GetStatusVersion() != 0
                    && driver->GetStepPosition() != CTrelixDeviceDrive::kPositionUnknown && !driver->GetStatusBusy();
            })) << "the driver never learnt its module";
        }
        return driver;
    }

    OpenScanDrive* AddScanDrive(bool init = true) { return Add<OpenScanDrive>(kScanIdentity, kScanId, init); }
    CTrelixDeviceSlide* AddSlide(bool init = true) { return Add<CTrelixDeviceSlide>(kSlideIdentity, kSlideId, init); }

    // The WM_DEVICE_DATA messages received so far.
    std::vector<platform::HostMessage> DataMessages()
    {
        std::vector<platform::HostMessage> data;
        for (platform::HostMessage message; m_window.Take(message, 0);) {
            if (message.message == platform::WM_DEVICE_DATA)
                data.push_back(std::move(message));
        }
        return data;
    }

    // Commands the module received from `first` on, without the position requests.
    static std::vector<std::string> CommandsSince(const simhead::Module* module, size_t first)
    {
        const std::vector<std::string> all = module->Commands();
        std::vector<std::string> commands;
        for (size_t i = first; i < all.size(); ++i) {
            if (all[i] != "p")
                commands.push_back(all[i]);
        }
        return commands;
    }

    static bool WaitForCommand(const simhead::Module* module, size_t first, const std::string& command)
    {
        return WaitFor([&] {
            const std::vector<std::string> commands = CommandsSince(module, first);
            return std::find(commands.begin(), commands.end(), command) != commands.end();
        });
    }

    void SendAnswer(unsigned char busId, const std::string& payload)
    {
        ASSERT_TRUE(m_head.SendRaw(simhead::MakeFrame(static_cast<unsigned char>(simhead::kKindAnswer | busId), payload)));
    }

    simhead::ScanDriveModule* m_scan = nullptr;
    simhead::SlideModule* m_slide = nullptr;
};

// ---- scan drive ----

TEST_F(AxesOnBus, TriggerPositionsOfAMoveReachTheHostWhenItEnds)
{
    OpenScanDrive* scan = AddScanDrive();
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->GetDriverId(), DRIVER_ID_SCANDRIVE);
    const size_t before = m_scan->CommandCount();
    ASSERT_TRUE(scan->GPIO_Position(1));
    ASSERT_TRUE(WaitFor([&] { return m_scan->ArmedPin() == 1; }));
    EXPECT_EQ(CommandsSince(m_scan, before), (std::vector<std::string>{"P10", "Q153"}));
    m_window.Clear();

    // 900 steps at 500 steps a second: the poll's answers carry the reports on the way.
    ASSERT_TRUE(scan->Goto(90, 0.1));
    ASSERT_TRUE(WaitFor([&] { return m_scan->IsMoving(); }));
    std::vector<int64_t> reported;
    for (int trigger = 0; trigger < 3; ++trigger) {
        const int64_t counter = m_scan->Counter();
        ASSERT_TRUE(WaitFor([&] { return m_scan->Counter() != counter || !m_scan->IsMoving(); }));
        int64_t position = 0;
        ASSERT_TRUE(m_scan->Trigger(&position));
        reported.push_back(position);
    }
    ASSERT_TRUE(WaitFor([&] { return !scan->GetStatusBusy() && !m_scan->IsMoving(); }));

    // One message for the whole move, the records in arrival order.
    std::vector<platform::HostMessage> data;
    ASSERT_TRUE(WaitFor([&] {
        for (platform::HostMessage& message : DataMessages())
            data.push_back(std::move(message));
        return !data.empty();
    }));
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].wParam, kScanId);
    ASSERT_EQ(data[0].data.size(), 36u);
    const std::vector<Record> records = Records(data[0].data);
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].index, static_cast<int32_t>(i + 1));
        EXPECT_DOUBLE_EQ(records[i].angle, static_cast<double>(reported[i]) / 10);
    }
    EXPECT_TRUE(scan->GetTriggerPositions().empty());

    // The list is empty now: a further end of a move hands nothing over (the hand-over is
    // posted within ClearBusy).
    scan->ClearBusy();
    EXPECT_TRUE(DataMessages().empty());
}

TEST_F(AxesOnBus, TriggerReportsNeedTheStepsPerRoundAndBothNumbers)
{
    OpenScanDrive* scan = AddScanDrive(false);
    ASSERT_NE(scan, nullptr);
    // Before the "u" answer the report cannot become an angle: ignored. The answer comes after
    // it on the line, so the report has been taken when the steps per round are known.
    SendAnswer(kScanId, "q1,1/+0000900");
    ASSERT_TRUE(scan->UpdateProperties());
    ASSERT_TRUE(WaitFor([&] { return scan->GetStepsPerRound() == kStepsPerRound; }));
    EXPECT_TRUE(scan->GetTriggerPositions().empty());
    for (const char* broken : {"q", "q1", "q1,", "q1,2", "q1/900", "q1,x/900", "q1,2/", "q1,2/x",
                               "q1,99999999999/900", "q1,2/99999999999999999999"})
        SendAnswer(kScanId, broken);
    // The good report comes last: the broken ones before it have been taken when it is in.
    SendAnswer(kScanId, "q1,7/-0000450");
    ASSERT_TRUE(WaitFor([&] { return !scan->GetTriggerPositions().empty(); }));
    const std::vector<CTrelixDeviceScanDrive::TriggerPosition> positions = scan->GetTriggerPositions();
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].index, 7);
    EXPECT_DOUBLE_EQ(positions[0].angle, -45);
}

TEST_F(AxesOnBus, ScanDriveClosedWithCollectedPositionsHandsThemOver)
{
    OpenScanDrive* scan = AddScanDrive();
    ASSERT_NE(scan, nullptr);
    SendAnswer(kScanId, "q0,1/+0000100");
    SendAnswer(kScanId, "q0,2/+0000200");
    ASSERT_TRUE(WaitFor([&] { return scan->GetTriggerPositions().size() == 2; }));
    m_window.Clear();

    EXPECT_TRUE(m_enclosure.DeInit());  // destroys the driver
    const std::vector<platform::HostMessage> data = DataMessages();
    ASSERT_EQ(data.size(), 1u);
    const std::vector<Record> records = Records(data[0].data);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].index, 1);
    EXPECT_DOUBLE_EQ(records[0].angle, 10);
    EXPECT_EQ(records[1].index, 2);
    EXPECT_DOUBLE_EQ(records[1].angle, 20);
}

TEST_F(AxesOnBus, PositionReportsNeedFirmware2)
{
    m_scan->SetVersion(1, 50);
    OpenScanDrive* scan = AddScanDrive();
    ASSERT_NE(scan, nullptr);
    const size_t before = m_scan->CommandCount();
    EXPECT_FALSE(scan->GPIO_Position(1));
    // A request queued now goes out behind anything the refusal might have queued.
    ASSERT_TRUE(scan->SendCommand("v", false, false, true));
    ASSERT_TRUE(WaitForCommand(m_scan, before, "v"));
    EXPECT_EQ(CommandsSince(m_scan, before), std::vector<std::string>{"v"});
}

// ---- slide ----

TEST_F(AxesOnBus, SlideMovesInMillimetres)
{
    CTrelixDeviceSlide* slide = AddSlide();
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->GetDriverId(), DRIVER_ID_SLIDE);
    EXPECT_EQ(slide->GetStepsPerMeter(), static_cast<unsigned long>(kStepsPerMeter));
    EXPECT_EQ(slide->GetStepsPerRound(), 0u);  // a slide has no turn
    // The drive's "u" request and the slide's went out as one.
    const std::vector<std::string> all = m_slide->Commands();
    EXPECT_EQ(std::count(all.begin(), all.end(), "u"), 1);

    size_t before = m_slide->CommandCount();
    ASSERT_TRUE(slide->Goto(50, 1.0));
    EXPECT_DOUBLE_EQ(slide->GetCurrentPosition(), 50);  // the expected position, right away
    ASSERT_TRUE(WaitFor([&] { return !slide->GetStatusBusy() && !m_slide->IsMoving(); }));
    EXPECT_EQ(CommandsSince(m_slide, before).at(0), "S-0001000");
    EXPECT_DOUBLE_EQ(m_slide->PositionMillimetres(), 50);
    EXPECT_DOUBLE_EQ(slide->GetCurrentPosition(), 50);
    EXPECT_DOUBLE_EQ(slide->GetTargetAngle(), 50);

    before = m_slide->CommandCount();
    ASSERT_TRUE(slide->Go(-12.5, 1.0));
    ASSERT_TRUE(WaitFor([&] { return !slide->GetStatusBusy() && !m_slide->IsMoving(); }));
    EXPECT_EQ(CommandsSince(m_slide, before).at(0), "S+0000250");
    EXPECT_DOUBLE_EQ(slide->GetCurrentPosition(), 37.5);
}

struct SlideLimitCase {
    const char* name;
    double lower;  // NaN: none
    double upper;
    bool endless;
    bool relative;
    double value;
    const char* target;  // the "S" command
    double reached;      // millimetres
};

void PrintTo(const SlideLimitCase& c, std::ostream* os) { *os << c.name; }

class SlideLimits : public AxesOnBus, public testing::WithParamInterface<SlideLimitCase> {};

TEST_P(SlideLimits, MovesStopAtTheLimits)
{
    const SlideLimitCase& c = GetParam();
    CTrelixDeviceSlide* slide = AddSlide();
    ASSERT_NE(slide, nullptr);
    if (!std::isnan(c.lower)) {
        ASSERT_TRUE(slide->SetConstraint(CONSTRAINT_LOWER_LIMIT, &c.lower, sizeof c.lower));
    }
    if (!std::isnan(c.upper)) {
        ASSERT_TRUE(slide->SetConstraint(CONSTRAINT_UPPER_LIMIT, &c.upper, sizeof c.upper));
    }
    if (c.endless) {
        ASSERT_TRUE(slide->SetConstraint(CONSTRAINT_ENDLESS, nullptr, 0));
    }
    const size_t before = m_slide->CommandCount();
    ASSERT_TRUE(c.relative ? slide->Go(c.value, 1.0) : slide->Goto(c.value, 1.0));
    ASSERT_TRUE(WaitFor([&] { return !slide->GetStatusBusy() && !m_slide->IsMoving(); }));
    EXPECT_EQ(CommandsSince(m_slide, before).at(0), c.target);
    EXPECT_DOUBLE_EQ(slide->GetCurrentPosition(), c.reached);
}

const SlideLimitCase kSlideLimitCases[] = {
    {"goto_above_the_upper_limit", kNaN, 55, false, false, 80, "S-0001100", 55},
    {"goto_below_the_lower_limit", -10, kNaN, false, false, -30, "S+0000200", -10},
    {"go_cut_at_the_upper_limit", kNaN, 55, false, true, 400, "S-0001100", 55},
    // A slide has no turn to go round: the endless mark changes nothing.
    {"endless_mark_ignored", kNaN, kNaN, true, false, 400, "S-0008000", 400},
    {"rounds_half_away_from_zero", kNaN, kNaN, false, false, -0.025, "S+0000001", -0.05},
};

INSTANTIATE_TEST_SUITE_P(Slide, SlideLimits, testing::ValuesIn(kSlideLimitCases),
                         [](const testing::TestParamInfo<SlideLimitCase>& row) { return std::string(row.param.name); });

TEST_F(AxesOnBus, SlideMoveBeforeTheStepsPerMetreAsksForThem)
{
    CTrelixDeviceSlide* slide = AddSlide(false);
    ASSERT_NE(slide, nullptr);
    EXPECT_DOUBLE_EQ(slide->GetCurrentPosition(), 0);
    EXPECT_FALSE(slide->Goto(50, 1.0));
    ASSERT_TRUE(WaitFor([&] { return slide->GetStepsPerMeter() == kStepsPerMeter; }));
    EXPECT_EQ(m_slide->Commands().at(0), "u");
    EXPECT_FALSE(slide->Go(5, 1.0));  // the maximum frequency is still unknown
    ASSERT_TRUE(WaitFor([&] { return slide->GetMaxStepFreq() != 0; }));
    EXPECT_TRUE(slide->Goto(50, 1.0));
    ASSERT_TRUE(WaitFor([&] { return m_slide->Counter() == -1000 && !m_slide->IsMoving(); }));
}

TEST_F(AxesOnBus, SlideResumesFromItsStoredPosition)
{
    CTrelixDeviceSlide* slide = AddSlide();
    ASSERT_NE(slide, nullptr);
    ASSERT_TRUE(slide->Goto(200, 1.0));  // step position 4000
    ASSERT_TRUE(WaitFor([&] { return !slide->GetStatusBusy() && !m_slide->IsMoving(); }));
    ASSERT_EQ(slide->GetStepPosition(), 4000);

    OwnedBlock block;
    ASSERT_TRUE(slide->Hibernate(&block));
    ASSERT_EQ(block.m_nLength, 64u);
    size_t offset = 56;
    EXPECT_EQ(block.Read(offset, int64_t(0)), kStepsPerMeter);
    EXPECT_FALSE(slide->Goto(10, 1.0));  // it left the bus with its state

    // A new driver on the same module takes the state back; the module counts from 0 again.
    ASSERT_TRUE(m_enclosure.DeInit());
    ASSERT_TRUE(m_enclosure.Open(kCom));
    auto* resumed = new CTrelixDeviceSlide(kSlideIdentity);
    ASSERT_TRUE(m_enclosure.AddDevice(resumed, kSlideId));
    ASSERT_TRUE(resumed->Resume(&block));
    ASSERT_TRUE(WaitFor([&] { return m_slide->Counter() == 0 && !resumed->GetStatusBusy(); }));
    EXPECT_DOUBLE_EQ(resumed->GetCurrentPosition(), 200);
    const size_t before = m_slide->CommandCount();
    ASSERT_TRUE(resumed->Goto(50, 1.0));
    ASSERT_TRUE(WaitForCommand(m_slide, before, "G0"));
    EXPECT_EQ(CommandsSince(m_slide, before).at(0), "S+0003000");
    ASSERT_TRUE(WaitFor([&] { return !resumed->GetStatusBusy() && !m_slide->IsMoving(); }));
    EXPECT_DOUBLE_EQ(resumed->GetCurrentPosition(), 50);
    EXPECT_DOUBLE_EQ(m_slide->PositionMillimetres(), -150);  // the module counts from where it woke

    // The stored steps per metre count, not the module's (no module answers at bus id 9), and a
    // block too short to hold them makes them 1.
    const int64_t otherStepsPerMeter = 40000;
    std::memcpy(block.m_pData + 56, &otherStepsPerMeter, sizeof otherStepsPerMeter);
    auto* stored = new CTrelixDeviceSlide(kSlideIdentity);
    ASSERT_TRUE(m_enclosure.AddDevice(stored, 9));
    EXPECT_TRUE(stored->Resume(&block));
    EXPECT_EQ(stored->GetStepsPerMeter(), 40000u);
    EXPECT_DOUBLE_EQ(stored->GetCurrentPosition(), 100);

    OwnedBlock shortBlock;
    ASSERT_TRUE(shortBlock.Add(int64_t(0)));
    auto* truncated = new CTrelixDeviceSlide(kSlideIdentity);
    ASSERT_TRUE(m_enclosure.AddDevice(truncated, 10));
    EXPECT_TRUE(truncated->Resume(&shortBlock));
    EXPECT_EQ(truncated->GetStepsPerMeter(), 1u);
}

// ---- identities ----

TEST(ScanDriveAndSlide, CompatibleIdentities)
{
    struct Row {
        const char* identity;
        bool scan;
        bool slide;
    };
    const Row rows[] = {
        {"61.740-1000/9", true, false},   {"61.740-1000/90", false, false}, {"61.740-1000", false, false},
        {"61.740-1000/", false, false},   {"08.950-0100", false, true},     {"08.950-0100/1", false, false},
        {"08.950-010", false, false},     {"", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.identity);
        const auto* identity = reinterpret_cast<const unsigned char*>(row.identity);
        EXPECT_EQ(CTrelixDeviceScanDrive::CompatibleDevice(identity), row.scan);
        EXPECT_EQ(CTrelixDeviceSlide::CompatibleDevice(identity), row.slide);
    }
    EXPECT_FALSE(CTrelixDeviceScanDrive::CompatibleDevice(nullptr));
    EXPECT_FALSE(CTrelixDeviceSlide::CompatibleDevice(nullptr));
}

}  // namespace
