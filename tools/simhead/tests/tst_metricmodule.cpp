// The simulated metric and iris modules seen from the master's side of the line: real bytes
// through the pseudo-terminal, plain POSIX I/O.
#include "tools/simhead/lasermodule.h"

#include "tools/simhead/frame.h"
#include "tools/simhead/simulatedhead.h"

#include "masterport.h"
#include "rowname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace simhead {
namespace {

using testing::kDeadlineMs;
using testing::MasterPort;

constexpr int kMetricId = 3;
constexpr int kIrisId = 4;

class MetricModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(ConfigureHead(head, "metric on 3, metric iris on 4", &error)) << error;
        ASSERT_TRUE(head.Start(&error)) << error;
        metric = head.FindModuleAs<MetricModule>(kMetricId);
        iris = head.FindModuleAs<MetricModule>(kIrisId);
        ASSERT_NE(metric, nullptr);
        ASSERT_NE(iris, nullptr);
        port = std::make_unique<MasterPort>(head.PortPath());
        ASSERT_TRUE(port->IsOpen()) << head.PortPath();
    }

    // Sends one command to a bus id and returns the payloads of the `answers` frames that come
    // back (the echo included), after the command's own loopback.
    std::vector<std::string> Exchange(int busId, const std::string& command, size_t answers)
    {
        const auto commandHeader = static_cast<unsigned char>(kKindCommand | busId);
        EXPECT_TRUE(port->Write(MakeFrame(commandHeader, command)));
        std::vector<std::string> payloads;
        std::string pending;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        bool loopbackSeen = false;
        while ((!loopbackSeen || payloads.size() < answers) && std::chrono::steady_clock::now() < deadline) {
            pending += port->ReadOnce(testing::MillisecondsLeft(deadline));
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
        EXPECT_TRUE(pending.empty()) << pending;
        return payloads;
    }

    SimulatedHead head;
    MetricModule* metric = nullptr;
    MetricModule* iris = nullptr;
    std::unique_ptr<MasterPort> port;
};

struct MetricCase {
    const char* name;
    int busId;
    std::vector<std::string> before;  // commands sent first, their answers not checked
    const char* command;
    std::vector<std::string> answers;  // module echo first
};

void PrintTo(const MetricCase& c, std::ostream* os) { *os << c.name; }

class MetricRequests : public MetricModuleTest, public ::testing::WithParamInterface<MetricCase> {};

TEST_P(MetricRequests, Answer)
{
    const MetricCase& c = GetParam();
    for (const std::string& command : c.before)
        Exchange(c.busId, command, 1);
    EXPECT_EQ(Exchange(c.busId, c.command, c.answers.size()), c.answers);
}

const MetricCase kMetricCases[] = {
    {"metric_identity", kMetricId, {}, "w", {"w", "w61.740-3000"}},
    {"iris_identity", kIrisId, {}, "w", {"w", "w61.740-3000/1"}},
    {"setting_repeated", kMetricId, {}, "CSF10", {"CSF10", "cSF10"}},
    {"laser_on_repeated", kMetricId, {}, "CLO", {"CLO", "cLO"}},
    {"distance_in_metres", kMetricId, {}, "CDM", {"CDM", "c2.500"}},
    {"unknown_rangefinder_command", kMetricId, {}, "CXX", {"CXX", "cE02"}},
    {"iris_module_has_no_rangefinder", kIrisId, {}, "CDM", {"CDM"}},
    {"iris_move_only_echoed", kMetricId, {}, "F00512", {"F00512"}},
    {"iris_position", kMetricId, {"F00512"}, "f", {"f", "f512"}},
    {"iris_position_clamped", kIrisId, {"F09999"}, "f", {"f", "f1024"}},
    {"iris_still", kIrisId, {"F00100"}, "b", {"b", "b0"}},
};

INSTANTIATE_TEST_SUITE_P(MetricModule, MetricRequests, ::testing::ValuesIn(kMetricCases), testing::RowName());

TEST_F(MetricModuleTest, RangefinderKnobs)
{
    metric->SetDistance(12.3456);
    EXPECT_EQ(Exchange(kMetricId, "CDM", 2).back(), "c12.346");
    metric->SetMeasureError(15);
    EXPECT_EQ(Exchange(kMetricId, "CDM", 2).back(), "cE15");
    EXPECT_EQ(metric->Measurements(), 2);

    EXPECT_FALSE(metric->LaserOn());
    Exchange(kMetricId, "CLO", 2);
    EXPECT_TRUE(metric->LaserOn());
    Exchange(kMetricId, "CLF", 2);
    EXPECT_FALSE(metric->LaserOn());
    const std::vector<std::string> expected = {"DM", "DM", "LO", "LF"};
    EXPECT_EQ(metric->RangefinderCommands(), expected);
}

TEST_F(MetricModuleTest, IrisIsBusyWhileItMoves)
{
    iris->SetIrisMoveTime(300);
    Exchange(kIrisId, "F00800", 1);
    EXPECT_EQ(iris->IrisPosition(), 800);
    EXPECT_EQ(Exchange(kIrisId, "b", 2).back(), "b1");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (iris->IrisMoving() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Exchange(kIrisId, "b", 2).back(), "b0");
}

}  // namespace
}  // namespace simhead
