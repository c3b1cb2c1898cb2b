// The lens module end to end: the lens driver registered on the bus master over a
// pseudo-terminal, against the simulated lens module and its lens adapter.
#include "devicebus/TrelixDeviceBEILens.h"
#include "devicebus/TrelixEnclosure.h"
#include "platform/hostwindow.h"
#include "platform/portmap.h"
#include "platform/sync.h"
#include "tools/simhead/frame.h"
#include "tools/simhead/lensmodule.h"
#include "tools/simhead/simulatedhead.h"

#include "BusTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bustest::kDeadlineMs;
using bustest::WaitFor;

constexpr unsigned char kCom = 87;
constexpr unsigned char kBusId = 7;

const auto* const kIdentity = reinterpret_cast<const unsigned char*>("61.740-7000");

class LensOnBus : public bustest::HeadOnBus {
protected:
    LensOnBus() : HeadOnBus(kCom) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ConfigureHead("lens on 7"));
        m_module = m_head.FindModuleAs<simhead::LensModule>(kBusId);
        ASSERT_NE(m_module, nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenBus());
    }

    // Lists the lens driver at its bus id; with init, runs its Init and waits until the lens
    // detection has ended (idle, and the lens known unless the module has none).
    CTrelixDeviceBEILens* AddLens(bool init = true)
    {
        auto* lens = List(new CTrelixDeviceBEILens(kIdentity), kBusId);
        if (!lens)
            return nullptr;
        if (init) {
            EXPECT_TRUE(lens->Init());
            const bool attached = m_module->LensAttached();
            EXPECT_TRUE(WaitFor([&] { return (lens->IsLensPresent() || !attached) && IsIdle(lens); }))
                << "the lens detection never ended";
        }
        return lens;
    }

    // Idle and nothing more on its way to the module for a moment.
    bool IsIdle(CTrelixDeviceBEILens* lens)
    {
        if (lens->GetStatusBusy())
            return false;
        const size_t count = m_module->CommandCount();
        platform::SleepMs(50);
        return !lens->GetStatusBusy() && m_module->CommandCount() == count;
    }

    // The adapter commands from index `first` on.
    std::vector<std::string> AdapterCommandsSince(size_t first)
    {
        const std::vector<std::string> all = m_module->AdapterCommands();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(first, all.size())), all.end());
    }

    // Puts an adapter reply on the line as if the module had sent it by itself.
    bool InjectReply(const std::string& reply)
    {
        return m_head.SendRaw(simhead::MakeFrame(simhead::kKindAnswer | kBusId, "c" + reply));
    }

    simhead::LensModule* m_module = nullptr;
};

// ---- detection ----

TEST_F(LensOnBus, InitDetectsTheLensAndSetsItUp)
{
    CTrelixDeviceBEILens* lens = AddLens();
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->GetDriverId(), DRIVER_ID_BEILENS);
    ASSERT_TRUE(lens->IsLensPresent());
    EXPECT_FALSE(lens->GetStatusError());
    EXPECT_EQ(lens->GetAdapterState(), 0u);
    EXPECT_EQ(lens->GetFocalLength(), 100u);
    EXPECT_DOUBLE_EQ(lens->GetApertureMin(), 4.0);
    EXPECT_DOUBLE_EQ(lens->GetApertureMax(), 32.0);
    EXPECT_EQ(lens->GetApertureStepCount(), 24u);
    EXPECT_EQ(lens->GetFocusSteps(), 1024u);
    EXPECT_EQ(lens->GetCurrentFocus(), 0u);
    EXPECT_DOUBLE_EQ(lens->GetAperture(), 4.0);
    EXPECT_EQ(lens->GetStatusVersion(), 780);

    // Set-up, status, lens report (after the status of a known lens), the lens' own set-up, and
    // the focus position once more after the first report.
    const std::vector<std::string> expected = {"rm1,1", "rm1,1", "sr1", "sm24", "gs", "ls",
                                               "la",    "fp",    "in",  "ma0",  "gs", "fp"};
    EXPECT_EQ(m_module->AdapterCommands(), expected);
    EXPECT_EQ(m_module->ApertureStep(), 0);
}

TEST_F(LensOnBus, WithoutALensNothingIsMoved)
{
    m_module->DetachLens();
    CTrelixDeviceBEILens* lens = AddLens();
    ASSERT_NE(lens, nullptr);
    EXPECT_FALSE(lens->IsLensPresent());
    EXPECT_TRUE(lens->GetStatusError());  // the report of focal length 65535
    EXPECT_EQ(lens->GetFocalLength(), 0u);
    EXPECT_EQ(lens->GetFocusSteps(), 0u);
    EXPECT_DOUBLE_EQ(lens->GetAperture(), 0);
    EXPECT_DOUBLE_EQ(lens->GetApertureMin(), 0);

    const size_t before = m_module->AdapterCommands().size();
    EXPECT_FALSE(lens->SetAperture(5.6));
    EXPECT_FALSE(lens->SetFocus(100));
    platform::SleepMs(100);
    EXPECT_TRUE(AdapterCommandsSince(before).empty());
    EXPECT_EQ(lens->SendQueueCount() + lens->PendingQueueCount(), 0u);
}

TEST_F(LensOnBus, ResumeDetectsTheLensAgain)
{
    // A driver rebuilt from a hibernation block never ran Init; without a new detection it would
    // refuse every aperture and focus of the resumed recording.
    CTrelixDeviceBEILens* lens = AddLens(false);
    ASSERT_NE(lens, nullptr);
    // First on an adapter fresh from power-up, then on one that runs in its answering mode.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        MemBlockDesc state;
        ASSERT_TRUE(lens->Resume(&state));
        EXPECT_FALSE(lens->IsLensPresent());
        ASSERT_TRUE(WaitFor([&] { return lens->IsLensPresent() && IsIdle(lens); }));
        EXPECT_EQ(m_module->ResetCount(), round);
        EXPECT_EQ(lens->GetFocalLength(), 100u);
        const double fNumber = round == 1 ? 8.0 : 5.6;
        ASSERT_TRUE(lens->SetAperture(fNumber));
        ASSERT_TRUE(WaitFor([&] { return m_module->ApertureStep() == (round == 1 ? 8 : 4) && IsIdle(lens); }));
        EXPECT_NEAR(lens->GetAperture(), round == 1 ? 8.0 : 5.657, 0.001);
    }
}

TEST_F(LensOnBus, AdapterErrorsChangeTheLensState)
{
    CTrelixDeviceBEILens* lens = AddLens();
    ASSERT_NE(lens, nullptr);
    ASSERT_TRUE(lens->IsLensPresent());

    // Error 21: the lens changed; the driver reads the new one.
    simhead::LensModule::Lens wide;
    wide.focalLength = 24;
    wide.apertureMinTenths = 28;
    wide.apertureSteps = 56;
    wide.apertureMaxTenths = 220;
    m_module->AttachLens(wide);
    m_module->FailNextAdapterCommand(21);
    ASSERT_TRUE(lens->SetFocus(10));
    ASSERT_TRUE(WaitFor([&] { return lens->GetFocalLength() == 24 && IsIdle(lens); }));
    EXPECT_TRUE(lens->IsLensPresent());
    EXPECT_DOUBLE_EQ(lens->GetApertureMin(), 2.8);
    EXPECT_DOUBLE_EQ(lens->GetApertureMax(), 22.0);
    EXPECT_EQ(lens->GetApertureStepCount(), 56u);

    // Error 3: no lens.
    m_module->FailNextAdapterCommand(3);
    ASSERT_TRUE(lens->SetFocus(20));
    ASSERT_TRUE(WaitFor([&] { return !lens->IsLensPresent() && IsIdle(lens); }));
    EXPECT_TRUE(lens->GetStatusError());
    EXPECT_FALSE(lens->SetAperture(4.0));
}

// ---- operations ----

struct ApertureCase {
    const char* name;
    double fNumber;
    const char* command;  // null: refused, nothing sent
    double aperture;      // what GetAperture reports afterwards
};

void PrintTo(const ApertureCase& c, std::ostream* os) { *os << c.name; }

class LensAperture : public LensOnBus, public testing::WithParamInterface<ApertureCase> {};

TEST_P(LensAperture, SetApertureSendsTheNearestStep)
{
    const ApertureCase& c = GetParam();
    CTrelixDeviceBEILens* lens = AddLens();
    ASSERT_NE(lens, nullptr);
    ASSERT_TRUE(lens->IsLensPresent());
    const size_t before = m_module->AdapterCommands().size();

    EXPECT_EQ(lens->SetAperture(c.fNumber), c.command != nullptr);
    if (c.command) {
        ASSERT_TRUE(WaitFor([&] { return AdapterCommandsSince(before).size() >= 2 && IsIdle(lens); }));
        const std::vector<std::string> expected = {c.command, "gs"};
        EXPECT_EQ(AdapterCommandsSince(before), expected);
    } else {
        platform::SleepMs(100);
        EXPECT_TRUE(AdapterCommandsSince(before).empty());
    }
    EXPECT_NEAR(lens->GetAperture(), c.aperture, 0.001);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The simulated lens: f/4 to f/32 in 24 eighth stops; the aperture stands at f/4 after Init.
const ApertureCase kApertures[] = {
    {"f5_6_is_step_4", 5.6, "ma4", 5.657},
    {"f8_is_step_8", 8.0, "ma8", 8.0},
    {"smallest_f_number_is_step_0", 4.0, "ma0", 4.0},
    {"largest_step", 32.0, "ma24", 32.0},
    {"below_the_smallest_refused", 3.5, nullptr, 4.0},
    {"beyond_the_last_step_refused", 45.0, nullptr, 4.0},
    {"zero_refused", 0.0, nullptr, 4.0},
    {"negative_refused", -2.8, nullptr, 4.0},
    {"not_a_number_refused", kNaN, nullptr, 4.0},
    {"infinite_refused", kInf, nullptr, 4.0},
};

INSTANTIATE_TEST_SUITE_P(Lens, LensAperture, testing::ValuesIn(kApertures), [](const auto& row) {
    return std::string(row.param.name);
});

TEST_F(LensOnBus, SetFocusMovesAndReadsThePositionBack)
{
    CTrelixDeviceBEILens* lens = AddLens();
    ASSERT_NE(lens, nullptr);
    const size_t before = m_module->AdapterCommands().size();
    ASSERT_TRUE(lens->SetFocus(300));
    ASSERT_TRUE(WaitFor([&] { return lens->GetCurrentFocus() == 300 && IsIdle(lens); }));
    EXPECT_EQ(m_module->FocusPosition(), 300);
    const std::vector<std::string> expected = {"fa300", "fp"};
    EXPECT_EQ(AdapterCommandsSince(before), expected);
}

TEST_F(LensOnBus, FocusIsPolledWhileTheAdapterReportsItMoving)
{
    CTrelixDeviceBEILens* lens = AddLens();
    ASSERT_NE(lens, nullptr);
    const size_t before = m_module->AdapterCommands().size();
    // Status bit 0x20: the focus moves. Every position report asks for the next one...
    ASSERT_TRUE(InjectReply("#: 31"));
    ASSERT_TRUE(WaitFor([&] { return AdapterCommandsSince(before).size() >= 3; }));
    for (const std::string& command : AdapterCommandsSince(before))
        EXPECT_EQ(command, "fp");
    // ...until a status says it stands.
    ASSERT_TRUE(InjectReply("#: 11"));
    ASSERT_TRUE(WaitFor([&] { return IsIdle(lens); }));
}

// ---- replies that are short, garbled or out of range ----

TEST_F(LensOnBus, ShortAndGarbledRepliesChangeNothing)
{
    CTrelixDeviceBEILens* lens = AddLens();
    ASSERT_NE(lens, nullptr);
    ASSERT_TRUE(lens->IsLensPresent());

    const char* const replies[] = {
        "",                          // nothing after the c
        "#:",                        // status without a number
        "#: zz",
        "&:",                        // aperture without a number
        "&:?",
        "@:",                        // lens report without fields
        "@: 50",                     // fewer than four fields
        "@: 50,18,",
        "@: 50,18,24,x",
        "@:?,18,24,320",
        "@: -5,18,24,320",           // a negative focal length
        "@: 4294967296,18,24,320",   // beyond 32 bits
        "ERR",                       // an error without its number
        "fmin",                      // the keywords at the very end: no number follows
        "fmaxfmin",
        "fmin fmax",
        "fmin:5 fmax",
        "fmax:9 fmin",
        "fmin:9 fmax:3",             // a range that ends before it begins
        "xcurrentfminfmax",
    };
    for (const char* reply : replies)
        ASSERT_TRUE(InjectReply(reply)) << reply;
    // A well-formed reply last: once it has been taken, so have the ones before it.
    ASSERT_TRUE(InjectReply("fmin: 10 fmax: 20"));
    ASSERT_TRUE(WaitFor([&] { return lens->GetFocusSteps() == 11 && IsIdle(lens); }));

    EXPECT_TRUE(lens->IsLensPresent());
    EXPECT_FALSE(lens->GetStatusError());
    EXPECT_EQ(lens->GetFocalLength(), 100u);
    EXPECT_DOUBLE_EQ(lens->GetApertureMin(), 4.0);
    EXPECT_EQ(lens->GetApertureStepCount(), 24u);
    EXPECT_EQ(lens->GetCurrentFocus(), 0u);
    EXPECT_DOUBLE_EQ(lens->GetAperture(), 4.0);
    // The driver still works.
    ASSERT_TRUE(lens->SetAperture(8.0));
    ASSERT_TRUE(WaitFor([&] { return m_module->ApertureStep() == 8 && IsIdle(lens); }));
    EXPECT_NEAR(lens->GetAperture(), 8.0, 0.001);
}

TEST_F(LensOnBus, AnUnknownSmallestFNumberRefusesApertures)
{
    simhead::LensModule::Lens odd;
    odd.apertureMinTenths = 0;  // the lens reports no smallest f-number
    m_module->AttachLens(odd);
    CTrelixDeviceBEILens* lens = AddLens();
    ASSERT_NE(lens, nullptr);
    ASSERT_TRUE(lens->IsLensPresent());
    EXPECT_DOUBLE_EQ(lens->GetApertureMin(), 0);
    const size_t before = m_module->AdapterCommands().size();
    EXPECT_FALSE(lens->SetAperture(5.6));
    EXPECT_DOUBLE_EQ(lens->GetAperture(), 0);
    platform::SleepMs(100);
    EXPECT_TRUE(AdapterCommandsSince(before).empty());
}

}  // namespace
