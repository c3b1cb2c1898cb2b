// The metric module (laser rangefinder and iris) and the iris module end to end: their drivers
// registered on the bus master over a pseudo-terminal, against the simulated modules.
#include "devicebus/TrelixDeviceBEILens.h"
#include "devicebus/TrelixDeviceLasertracker.h"
#include "devicebus/TrelixDeviceMetric.h"
#include "devicebus/TrelixEnclosure.h"
#include "platform/hostwindow.h"
#include "platform/portmap.h"
#include "platform/sync.h"
#include "tools/simhead/frame.h"
#include "tools/simhead/lasermodule.h"
#include "tools/simhead/simulatedhead.h"

#include "BusTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using bustest::kDeadlineMs;
using bustest::WaitFor;

constexpr unsigned char kCom = 86;
constexpr unsigned char kMetricId = 3;
constexpr unsigned char kIrisId = 4;

const auto* const kMetricIdentity = reinterpret_cast<const unsigned char*>("61.740-3000");
const auto* const kIrisIdentity = reinterpret_cast<const unsigned char*>("61.740-3000/1");

// ---- identities ----

struct IdentityCase {
    const char* name;
    const char* identity;  // null: none
    bool lens, metric, iris;
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class Identities : public testing::TestWithParam<IdentityCase> {};

TEST_P(Identities, EachListMatchesOnlyItsOwnIdentity)
{
    const IdentityCase& c = GetParam();
    const auto* identity = reinterpret_cast<const unsigned char*>(c.identity);
    EXPECT_EQ(CTrelixDeviceBEILens::CompatibleDevice(identity), c.lens);
    EXPECT_EQ(CTrelixDeviceMetric::CompatibleDevice(identity), c.metric);
    EXPECT_EQ(CTrelixDeviceMetricIris::CompatibleDevice(identity), c.iris);
    // A bare laser tracker is never created from an identity.
    EXPECT_FALSE(CTrelixDeviceLasertracker::CompatibleDevice(identity));
}

const IdentityCase kIdentities[] = {
    {"lens", "61.740-7000", true, false, false},
    {"metric", "61.740-3000", false, true, false},
    {"iris", "61.740-3000/1", false, false, true},
    // Each list's one entry is its last, which matches only an equal identity.
    {"lens_variant", "61.740-7000/1", false, false, false},
    {"metric_variant", "61.740-3000/2", false, false, false},
    {"iris_longer", "61.740-3000/10", false, false, false},
    {"metric_prefix_only", "61.740-300", false, false, false},
    {"drive", "61.740-1000", false, false, false},
    {"empty", "", false, false, false},
    {"null", nullptr, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Metric, Identities, testing::ValuesIn(kIdentities),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MetricDriverIds, AreTheFamilyIds)
{
    CTrelixDeviceLasertracker laser;
    CTrelixDeviceMetric metric;
    CTrelixDeviceMetricIris iris;
    CTrelixDeviceBEILens lens;
    EXPECT_EQ(laser.GetDriverId(), DRIVER_ID_LASERTRACKER);
    EXPECT_EQ(metric.GetDriverId(), DRIVER_ID_METRIC);
    EXPECT_EQ(iris.GetDriverId(), DRIVER_ID_METRICIRIS);
    EXPECT_EQ(lens.GetDriverId(), DRIVER_ID_BEILENS);
    EXPECT_DOUBLE_EQ(laser.m_dDistance, -1.0);
    EXPECT_EQ(laser.m_nDistanceTick.load(), 0u);
}

// ---- on the bus ----

class MetricOnBus : public bustest::HeadOnBus {
protected:
    MetricOnBus() : HeadOnBus(kCom) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ConfigureHead("metric on 3, metric iris on 4"));
        m_metric = m_head.FindModuleAs<simhead::MetricModule>(kMetricId);
        m_iris = m_head.FindModuleAs<simhead::MetricModule>(kIrisId);
        ASSERT_NE(m_metric, nullptr);
        ASSERT_NE(m_iris, nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenBus());
    }

    // Lists a driver at a bus id; with init, runs its Init and waits until it is idle and has
    // heard its module's version.
    template <class Driver>
    Driver* Add(unsigned char busId, const unsigned char* identity, bool init = true)
    {
        auto* device = List(new Driver(identity), busId);
        if (!device)
            return nullptr;
        if (init) {
            EXPECT_TRUE(device->Init());
            EXPECT_TRUE(WaitForIdle(device)) << "the driver never finished its set-up";
        }
        return device;
    }

    // Waits until the driver knows its module's version and is idle, asking the module for its
    // busy state meanwhile, as hosts do: an iris command keeps the driver busy until the module
    // reports the iris still.
    bool WaitForIdle(CTrelixDevice* device)
    {
        return WaitFor([&] {
            if (device->GetStatusVersion() != 0 && !device->GetStatusBusy() && device->SendQueueCount() == 0)
                return true;
            device->UpdateStatusBusy();
            return false;
        });
    }

    // The commands a module received from index `first` on, without the busy requests "b" that
    // WaitForIdle sends.
    static std::vector<std::string> CommandsSince(simhead::Module* module, size_t first)
    {
        const std::vector<std::string> all = module->Commands();
        std::vector<std::string> commands;
        for (size_t i = first; i < all.size(); ++i) {
            if (all[i] != "b")
                commands.push_back(all[i]);
        }
        return commands;
    }

    // The states posted for a bus id so far.
    std::vector<int64_t> StatesPosted(unsigned char busId)
    {
        std::vector<int64_t> states;
        for (platform::HostMessage message; m_window.Take(message, 0);) {
            if (message.message == platform::WM_DEVICE_STATE && message.wParam == busId)
                states.push_back(message.lParam);
        }
        return states;
    }

    simhead::MetricModule* m_metric = nullptr;
    simhead::MetricModule* m_iris = nullptr;
};

TEST_F(MetricOnBus, InitSetsTheRangefinderUpAndClosesTheIris)
{
    auto* metric = Add<CTrelixDeviceMetric>(kMetricId, kMetricIdentity);
    ASSERT_NE(metric, nullptr);
    const std::vector<std::string> setup = {"SA1", "SDd", "ST0", "SF10", "OF0", "LF"};
    EXPECT_EQ(m_metric->RangefinderCommands(), setup);
    const std::vector<std::string> commands = {"m", "w", "v", "CSA1", "CSDd", "CST0", "CSF10", "COF0", "CLF", "F00000"};
    EXPECT_EQ(CommandsSince(m_metric, 0), commands);
    EXPECT_FALSE(metric->IsLaserEnabled());
    EXPECT_EQ(metric->GetCurrentIris(), 0u);
}

struct MeasureCase {
    const char* name;
    double metres;  // what the rangefinder measures
    int error;      // or the error it reports
    double distance;
};

void PrintTo(const MeasureCase& c, std::ostream* os) { *os << c.name; }

class MetricMeasure : public MetricOnBus, public testing::WithParamInterface<MeasureCase> {};

TEST_P(MetricMeasure, WaitsForTheReading)
{
    const MeasureCase& c = GetParam();
    auto* metric = Add<CTrelixDeviceMetric>(kMetricId, kMetricIdentity);
    ASSERT_NE(metric, nullptr);
    m_metric->SetDistance(c.metres);
    m_metric->SetMeasureError(c.error);
    const uint64_t asked = platform::TickCount();

    EXPECT_TRUE(metric->Measure(true));
    EXPECT_DOUBLE_EQ(metric->m_dDistance, c.distance);
    EXPECT_GE(metric->m_nDistanceTick.load(), asked);
    EXPECT_EQ(m_metric->Measurements(), 1);
    ASSERT_TRUE(WaitForIdle(metric));
}

const MeasureCase kMeasures[] = {
    {"metres_become_centimetres", 2.5, 0, 250.0},
    {"short_distance", 0.123, 0, 12.3},
    {"error_is_minus_one_and_still_stamped", 2.5, 15, -1.0},
};

INSTANTIATE_TEST_SUITE_P(Metric, MetricMeasure, testing::ValuesIn(kMeasures),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(MetricOnBus, MeasureWaitsForItsOwnReadingNotAnEarlierOne)
{
    auto* metric = Add<CTrelixDeviceMetric>(kMetricId, kMetricIdentity);
    ASSERT_NE(metric, nullptr);
    ASSERT_TRUE(metric->Measure(true));
    EXPECT_DOUBLE_EQ(metric->m_dDistance, 250.0);

    // The next reading comes late; the earlier one must not answer the second call.
    m_metric->SetDistance(4.0);
    m_metric->SetAnswerDelay(300);
    EXPECT_TRUE(metric->Measure(true));
    EXPECT_DOUBLE_EQ(metric->m_dDistance, 400.0);
    EXPECT_EQ(m_metric->Measurements(), 2);
}

// The machine's clock in steps of a whole second: readings that come fast share its value, as
// they share a millisecond on a fast bus. It still moves, so that the bus's own deadlines and
// resends come due even when a loaded machine holds a reply back.
uint64_t SecondTick()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u;
}

// A host tells a new reading from the last one by its tick: two readings within one millisecond
// must not share it.
TEST_F(MetricOnBus, EveryReadingHasATickOfItsOwn)
{
    auto* metric = Add<CTrelixDeviceMetric>(kMetricId, kMetricIdentity);
    ASSERT_NE(metric, nullptr);
    ASSERT_TRUE(WaitForIdle(metric));
    platform::SetTickSourceForTesting(&SecondTick);
    const uint64_t first = SecondTick();
    std::vector<uint64_t> ticks;
    for (int reading = 0; reading < 3; ++reading) {
        EXPECT_TRUE(metric->Measure(true));
        ticks.push_back(metric->m_nDistanceTick);
    }
    const uint64_t last = SecondTick();
    platform::SetTickSourceForTesting(nullptr);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_GE(ticks[0], first);
    EXPECT_LT(ticks[0], ticks[1]);
    EXPECT_LT(ticks[1], ticks[2]);
    EXPECT_LE(ticks[2], last + 3) << "a tick stays close to the clock";
    EXPECT_EQ(m_metric->Measurements(), 3);
}

TEST_F(MetricOnBus, MeasureWithoutWaitingReturnsAtOnce)
{
    auto* metric = Add<CTrelixDeviceMetric>(kMetricId, kMetricIdentity);
    ASSERT_NE(metric, nullptr);
    m_metric->SetAnswerDelay(300);
    EXPECT_TRUE(metric->Measure(false));
    EXPECT_EQ(metric->m_nDistanceTick.load(), 0u);  // the reading is still on its way
    EXPECT_TRUE(metric->GetStatusBusy());
    ASSERT_TRUE(WaitFor([&] { return metric->m_nDistanceTick != 0; }));
    EXPECT_DOUBLE_EQ(metric->m_dDistance, 250.0);
    EXPECT_TRUE(WaitForIdle(metric));
}

TEST_F(MetricOnBus, LaserPointerOnAndOff)
{
    auto* metric = Add<CTrelixDeviceMetric>(kMetricId, kMetricIdentity);
    ASSERT_NE(metric, nullptr);
    StatesPosted(kMetricId);

    ASSERT_TRUE(metric->EnableLaser(true));
    EXPECT_TRUE(metric->IsLaserEnabled());
    ASSERT_TRUE(WaitFor([&] { return m_metric->LaserOn(); }));
    const std::vector<int64_t> states = StatesPosted(kMetricId);
    EXPECT_NE(std::find(states.begin(), states.end(), int64_t(DEVICE_STATE_CHANGED)), states.end());

    // A measurement keeps the pointer on.
    ASSERT_TRUE(metric->Measure(true));
    ASSERT_TRUE(WaitForIdle(metric));
    EXPECT_TRUE(m_metric->LaserOn());
    const std::vector<std::string> tail = {"LO", "DM", "LO"};
    const std::vector<std::string> all = m_metric->RangefinderCommands();
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()), tail);

    ASSERT_TRUE(metric->EnableLaser(false));
    EXPECT_FALSE(metric->IsLaserEnabled());
    ASSERT_TRUE(WaitFor([&] { return !m_metric->LaserOn(); }));
}

TEST_F(MetricOnBus, AModuleWithoutTheRangefinderGetsNoRangefinderCommand)
{
    // A laser tracker on a module whose identity is not the metric module's: model 0.
    auto* laser = Add<CTrelixDeviceLasertracker>(kIrisId, kIrisIdentity);
    ASSERT_NE(laser, nullptr);
    const size_t before = m_iris->CommandCount();

    EXPECT_TRUE(laser->EnableLaser(true));
    EXPECT_FALSE(laser->IsLaserEnabled());
    EXPECT_TRUE(laser->Measure(false));
    const uint64_t start = platform::TickCount();
    EXPECT_FALSE(laser->Measure(true));
    EXPECT_GE(platform::TickCount() - start, CTrelixDeviceLasertracker::kMeasureWaitMs - 10);
    EXPECT_TRUE(CommandsSince(m_iris, before).empty());
    EXPECT_DOUBLE_EQ(laser->m_dDistance, -1.0);
}

TEST_F(MetricOnBus, ResumeSetsTheRangefinderUpAgain)
{
    // A driver rebuilt from a hibernation block never ran Init: its distances must still come in
    // the unit of a set-up rangefinder.
    auto* metric = Add<CTrelixDeviceMetric>(kMetricId, kMetricIdentity, false);
    ASSERT_NE(metric, nullptr);
    MemBlockDesc state;
    ASSERT_TRUE(metric->Resume(&state));
    ASSERT_TRUE(WaitForIdle(metric));
    const std::vector<std::string> setup = {"SA1", "SDd", "ST0", "SF10", "OF0", "LF"};
    EXPECT_EQ(m_metric->RangefinderCommands(), setup);
    EXPECT_EQ(m_metric->ResetCount(), 1);
    ASSERT_TRUE(metric->Measure(true));
    EXPECT_DOUBLE_EQ(metric->m_dDistance, 250.0);
}

// ---- iris, on both modules ----

struct IrisCase {
    const char* name;
    unsigned char busId;
    bool metric;  // the metric module's driver, else the iris module's
};

void PrintTo(const IrisCase& c, std::ostream* os) { *os << c.name; }

class MetricIris : public MetricOnBus, public testing::WithParamInterface<IrisCase> {
protected:
    // The driver of the row's module, behind a few calls of the same shape.
    struct Iris {
        CTrelixDevice* device;
        std::function<bool(unsigned long)> set;
        std::function<bool()> close;
        std::function<unsigned long()> current;
    };

    Iris AddIris()
    {
        const IrisCase& c = GetParam();
        if (c.metric) {
            auto* metric = Add<CTrelixDeviceMetric>(c.busId, kMetricIdentity);
            if (!metric)
                return {};
            return {metric, [metric](unsigned long v) { return metric->SetIris(v); }, [metric] { return metric->CloseIris(); },
                    [metric] { return metric->GetCurrentIris(); }};
        }
        auto* iris = Add<CTrelixDeviceMetricIris>(c.busId, kIrisIdentity);
        if (!iris)
            return {};
        return {iris, [iris](unsigned long v) { return iris->SetIris(v); }, [iris] { return iris->CloseIris(); },
                [iris] { return iris->GetCurrentIris(); }};
    }

    simhead::MetricModule* Module() { return GetParam().metric ? m_metric : m_iris; }
};

TEST_P(MetricIris, SetIrisMovesOnlyWhenTheValueChanges)
{
    Iris iris = AddIris();
    ASSERT_NE(iris.device, nullptr);
    EXPECT_EQ(iris.device->GetDriverId(), GetParam().metric ? DRIVER_ID_METRIC : DRIVER_ID_METRICIRIS);
    EXPECT_EQ(CommandsSince(Module(), 0).back(), "F00000");  // Init closes the iris
    const size_t before = Module()->CommandCount();

    ASSERT_TRUE(iris.set(512));
    EXPECT_EQ(iris.current(), 512u);
    EXPECT_TRUE(iris.set(512));   // already there: nothing sent
    EXPECT_FALSE(iris.set(1025)); // beyond fully open
    EXPECT_EQ(iris.current(), 512u);
    ASSERT_TRUE(iris.set(1024));
    ASSERT_TRUE(iris.close());
    EXPECT_EQ(iris.current(), 0u);
    // Each move waits until the module reported the one before it done.
    ASSERT_TRUE(WaitForIdle(iris.device));
    const std::vector<std::string> expected = {"F00512", "F01024", "F00000"};
    EXPECT_EQ(CommandsSince(Module(), before), expected);
    EXPECT_EQ(Module()->IrisPosition(), 0);
}

TEST_P(MetricIris, BusyUntilTheModuleReportsTheIrisStill)
{
    Iris iris = AddIris();
    ASSERT_NE(iris.device, nullptr);
    Module()->SetIrisMoveTime(300);
    ASSERT_TRUE(iris.set(700));
    EXPECT_TRUE(iris.device->GetStatusBusy());
    // The host asks until the module says it stands; "b1" answers keep the driver busy.
    ASSERT_TRUE(WaitFor([&] {
        iris.device->UpdateStatusBusy();
        platform::SleepMs(20);
        return !iris.device->GetStatusBusy();
    }));
    EXPECT_FALSE(Module()->IrisMoving());
}

TEST_P(MetricIris, PositionAnswersAreTakenWhenTheyAreIrisPositions)
{
    Iris iris = AddIris();
    ASSERT_NE(iris.device, nullptr);
    const unsigned char busId = GetParam().busId;
    // Garbled and out-of-range answers first, a good one last: once it counts, all were taken.
    for (const char* answer : {"f", "fxyz", "f-5", "f1025", "f99999999999999999999", "f00300"})
        ASSERT_TRUE(m_head.SendRaw(simhead::MakeFrame(simhead::kKindAnswer | busId, answer)));
    ASSERT_TRUE(WaitFor([&] { return iris.current() == 300; }));

    // The request "f" is acknowledged by its answer, which tells where the iris really stands.
    ASSERT_TRUE(iris.device->SendCommand("f", false, false, true));
    ASSERT_TRUE(WaitForIdle(iris.device));
    EXPECT_EQ(iris.current(), 0u);
    EXPECT_EQ(iris.device->SendQueueCount(), 0u);
}

const IrisCase kIrisCases[] = {
    {"metric_module", kMetricId, true},
    {"iris_module", kIrisId, false},
};

INSTANTIATE_TEST_SUITE_P(Metric, MetricIris, testing::ValuesIn(kIrisCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
