// The simulated scan drive and slide seen from the master's side of the line.
#include "tools/simhead/scandrivemodule.h"
#include "tools/simhead/slidemodule.h"

#include "tools/simhead/frame.h"
#include "tools/simhead/simulatedhead.h"

#include "masterport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace simhead {
namespace {

using testing::kDeadlineMs;
using testing::MasterPort;

constexpr int kScanId = 3;
constexpr int kSlideId = 4;

class LinearAndScanModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(ConfigureHead(head, "scan drive on 3, slide on 4", &error)) << error;
        ASSERT_TRUE(head.Start(&error)) << error;
        scan = head.FindModuleAs<ScanDriveModule>(kScanId);
        slide = head.FindModuleAs<SlideModule>(kSlideId);
        ASSERT_NE(scan, nullptr);
        ASSERT_NE(slide, nullptr);
        port = std::make_unique<MasterPort>(head.PortPath());
        ASSERT_TRUE(port->IsOpen()) << head.PortPath();
    }

    // Sends one command and collects the answer payloads until `answers` have come or the line
    // has been quiet for a moment (so that unexpected extra answers show up too).
    std::vector<std::string> Exchange(int busId, const std::string& command, size_t answers)
    {
        const auto commandHeader = static_cast<unsigned char>(kKindCommand | busId);
        EXPECT_TRUE(port->Write(MakeFrame(commandHeader, command)));
        std::vector<std::string> payloads;
        std::string pending;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        bool loopbackSeen = false;
        while (std::chrono::steady_clock::now() < deadline) {
            const bool complete = loopbackSeen && payloads.size() >= answers;
            const std::string bytes = port->ReadOnce(complete ? 100 : testing::MillisecondsLeft(deadline));
            if (bytes.empty() && complete)
                break;
            pending += bytes;
            for (size_t end; (end = pending.find(char(kFrameEnd))) != std::string::npos;) {
                const std::string one = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (one.empty())
                    continue;
                const auto header = static_cast<unsigned char>(one[0]);
                if (!loopbackSeen && header == commandHeader) {
                    loopbackSeen = true;
                    continue;
                }
                EXPECT_EQ(header, kKindAnswer | busId) << DescribeFrame(header, one.substr(1));
                payloads.push_back(one.substr(1));
            }
        }
        return payloads;
    }

    bool WaitUntilStill(DriveModule* module)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        while (module->IsMoving()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    SimulatedHead head;
    ScanDriveModule* scan = nullptr;
    SlideModule* slide = nullptr;
    std::unique_ptr<MasterPort> port;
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
