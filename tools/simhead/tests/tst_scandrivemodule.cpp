// The simulated scan drive and slide seen from the master's side of the line.
#include "tools/simhead/scandrivemodule.h"
#include "tools/simhead/slidemodule.h"

#include "tools/simhead/frame.h"
#include "tools/simhead/simulatedhead.h"

#include "moduletest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace simhead {
namespace {

using testing::ModuleTest;
using testing::WaitUntilStill;

constexpr int kScanId = 3;
constexpr int kSlideId = 4;

class LinearAndScanModules : public ModuleTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartHead("scan drive on 3, slide on 4"));
        scan = head.FindModuleAs<ScanDriveModule>(kScanId);
        slide = head.FindModuleAs<SlideModule>(kSlideId);
        ASSERT_NE(scan, nullptr);
        ASSERT_NE(slide, nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenPort());
    }

    // Sends one command and collects the answer payloads until `answers` have come or the line
    // has been quiet for a moment (so that unexpected extra answers show up too).
    std::vector<std::string> Exchange(int busId, const std::string& command, size_t answers)
    {
        return ModuleTest::Exchange(busId, command, answers, AfterAnswers::ListenForExtra);
    }

    ScanDriveModule* scan = nullptr;
    SlideModule* slide = nullptr;
};

TEST_F(LinearAndScanModules, IdentitiesAndSteps)
{
    EXPECT_EQ(Exchange(kScanId, "w", 2), (std::vector<std::string>{"w", "w61.740-1000/9"}));
    EXPECT_EQ(Exchange(kSlideId, "w", 2), (std::vector<std::string>{"w", "w08.950-0100"}));
    EXPECT_EQ(Exchange(kSlideId, "u", 2), (std::vector<std::string>{"u", "u20000"}));
}

TEST_F(LinearAndScanModules, TriggersOfTheArmedPinAreReportedWithTheNextAnswer)
{
    EXPECT_FALSE(scan->Trigger());  // no pin armed yet
    Exchange(kScanId, "P10", 1);
    Exchange(kScanId, "Q153", 1);
    EXPECT_EQ(scan->ArmedPin(), 1);

    scan->SetCounter(-1200);
    EXPECT_TRUE(scan->Trigger());
    scan->SetCounter(-1500);
    EXPECT_TRUE(scan->Trigger());
    EXPECT_EQ(scan->PendingReports(), 2u);
    const std::vector<std::string> expected = {"p", "p-0001500", "q1,1/+0001200", "q1,2/+0001500"};
    EXPECT_EQ(Exchange(kScanId, "p", 4), expected);
    EXPECT_EQ(scan->PendingReports(), 0u);

    // Another function on the pin disarms it; arming again counts from 1.
    Exchange(kScanId, "Q110", 1);
    EXPECT_FALSE(scan->Trigger());
    Exchange(kScanId, "Q053", 1);
    EXPECT_TRUE(scan->Trigger());
    EXPECT_EQ(Exchange(kScanId, "b", 3), (std::vector<std::string>{"b", "b0", "q0,1/+0001500"}));
    Exchange(kScanId, "R", 1);
    EXPECT_EQ(scan->ArmedPin(), -1);
}

TEST_F(LinearAndScanModules, SlideMovesInSteps)
{
    for (const char* command : {"S-0001000", "F09999", "G0"})
        Exchange(kSlideId, command, 1);
    ASSERT_TRUE(WaitUntilStill(slide));
    EXPECT_EQ(slide->Counter(), -1000);
    EXPECT_DOUBLE_EQ(slide->PositionMillimetres(), 50);
    slide->SetStepsPerMeter(40000);
    EXPECT_DOUBLE_EQ(slide->PositionMillimetres(), 25);
}

}  // namespace
}  // namespace simhead
