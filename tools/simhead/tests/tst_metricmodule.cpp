// The simulated metric and iris modules seen from the master's side of the line: real bytes
// through the pseudo-terminal, plain POSIX I/O.
#include "tools/simhead/lasermodule.h"

#include "tools/simhead/frame.h"
#include "tools/simhead/simulatedhead.h"

#include "moduletest.h"
#include "rowname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace simhead {
namespace {

using testing::kDeadlineMs;
using testing::ModuleTest;

// Runs two modules of the same class on one bus, one with a rangefinder and one with the iris
// alone, and compares their answers over the line. Commands starting with "C" go to the
// rangefinder and its replies come back starting with "c"; "F" moves the iris and "f" asks for its
// position. Settings and recorded state are reached through the module pointers, while Exchange
// carries the bus traffic.
constexpr int kMetricId = 3;
constexpr int kIrisId = 4;

class MetricModuleTest : public ModuleTest {
protected:
    void SetUp() override
    {
        // The ids here must agree with kMetricId and kIrisId. Both kinds yield a MetricModule, so
        // only the id tells the two pointers apart.
        ASSERT_NO_FATAL_FAILURE(StartHead("metric on 3, metric iris on 4"));
        metric = head.FindModuleAs<MetricModule>(kMetricId);
        iris = head.FindModuleAs<MetricModule>(kIrisId);
        ASSERT_NE(metric, nullptr);
        ASSERT_NE(iris, nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenPort());
    }

    MetricModule* metric = nullptr;
    MetricModule* iris = nullptr;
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
    // Waits for one frame per command, which fits the iris moves used here: they are answered by
    // their echo alone.
    for (const std::string& command : c.before)
        Exchange(c.busId, command, 1);
    EXPECT_EQ(Exchange(c.busId, c.command, c.answers.size()), c.answers);
}

// Without a rangefinder "CDM" gets its echo and nothing more, while an unknown command to a fitted
// one gets "cE02". Iris targets beyond the range are clamped: "F09999" ends at 1024.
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
    // Distances are sent with three decimals, rounded: 12.3456 becomes "c12.346".
    metric->SetDistance(12.3456);
    EXPECT_EQ(Exchange(kMetricId, "CDM", 2).back(), "c12.346");
    metric->SetMeasureError(15);
    EXPECT_EQ(Exchange(kMetricId, "CDM", 2).back(), "cE15");
    // The measurement that ended in "cE15" counts too.
    EXPECT_EQ(metric->Measurements(), 2);

    EXPECT_FALSE(metric->LaserOn());
    Exchange(kMetricId, "CLO", 2);
    EXPECT_TRUE(metric->LaserOn());
    Exchange(kMetricId, "CLF", 2);
    EXPECT_FALSE(metric->LaserOn());
    // Recorded in order of arrival and without the leading "C".
    const std::vector<std::string> expected = {"DM", "DM", "LO", "LF"};
    EXPECT_EQ(metric->RangefinderCommands(), expected);
}

TEST_F(MetricModuleTest, IrisIsBusyWhileItMoves)
{
    iris->SetIrisMoveTime(300);
    Exchange(kIrisId, "F00800", 1);
    // The position already shows the target while the move is still running; only the busy flag
    // tells that the iris has not settled.
    EXPECT_EQ(iris->IrisPosition(), 800);
    EXPECT_EQ(Exchange(kIrisId, "b", 2).back(), "b1");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    // Bounded by the deadline, so an iris that never settles fails at the "b0" check below instead
    // of hanging the test.
    while (iris->IrisMoving() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Exchange(kIrisId, "b", 2).back(), "b0");
}

}  // namespace
}  // namespace simhead
