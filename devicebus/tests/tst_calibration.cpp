// Calibration tables of a drive: how a table is built from measured points, the two lookups, and
// the conversions between angles and steps that the drive makes through them.
#include "devicebus/TrelixCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Points {
    std::vector<int32_t> x;
    std::vector<int32_t> y;
};

CCalibrationTable Table(const Points& points, bool periodic, int64_t stepsPerRound)
{
    CCalibrationTable table;
    EXPECT_TRUE(table.Set(points.x.data(), points.y.data(), points.x.size(), periodic, stepsPerRound));
    return table;
}

// ---- building ----

struct BuildCase {
    const char* name;
    Points points;
    bool periodic;
    int64_t stepsPerRound;
    std::vector<double> x;  // the table expected
    std::vector<double> y;
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class CalibrationBuild : public testing::TestWithParam<BuildCase> {};

TEST_P(CalibrationBuild, Table)
{
    const BuildCase& c = GetParam();
    const CCalibrationTable table = Table(c.points, c.periodic, c.stepsPerRound);
    EXPECT_EQ(table.X(), c.x);
    EXPECT_EQ(table.Y(), c.y);
    EXPECT_EQ(table.IsInstalled(), !c.x.empty());
}

const BuildCase kBuildCases[] = {
    {"periodic_four_points_cover_three_turns",
     {{0, 1000, 2000, 3000}, {0, 1050, 2000, 2950}}, true, 4000,
     {-4000, -3000, -2000, -1000, 0, 1000, 2000, 3000, 4000, 5000, 6000, 7000},
     {-4000, -2950, -2000, -1050, 0, 1050, 2000, 2950, 4000, 5050, 6000, 6950}},
    // The copies of 0 and of a full turn coincide: the input point wins over a shifted copy.
    {"periodic_full_turn_duplicates_collapse",
     {{0, 4000}, {10, 4020}}, true, 4000,
     {-4000, 0, 4000, 8000},
     {-3990, 10, 4020, 8020}},
    {"unsorted_input_is_sorted", {{30, 10, 20}, {31, 11, 21}}, false, 0, {10, 20, 30}, {11, 21, 31}},
    {"equal_x_first_given_wins", {{10, 20, 10, 30}, {1, 2, 99, 3}}, false, 0, {10, 20, 30}, {1, 2, 3}},
    {"ten_points_ten_entries",
     {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}}, false, 0,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
    {"empty_removes", {{}, {}}, false, 0, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Calibration, CalibrationBuild, testing::ValuesIn(kBuildCases),
                         [](const testing::TestParamInfo<BuildCase>& row) { return std::string(row.param.name); });

TEST(Calibration, PeriodicTableWaitsForStepsPerRound)
{
    CCalibrationTable table = Table({{0, 1000, 2000}, {0, 1000, 2000}}, false, 0);
    const Points other{{5, 6, 7}, {5, 6, 7}};
    for (int64_t unknown : {int64_t(0), int64_t(-4000)}) {
        EXPECT_FALSE(table.Set(other.x.data(), other.y.data(), 3, true, unknown));
        EXPECT_EQ(table.X(), (std::vector<double>{0, 1000, 2000}));  // untouched
    }
    // Count 0 removes the table whatever the steps per round.
    EXPECT_TRUE(table.Set(nullptr, nullptr, 0, false, 0));
    EXPECT_FALSE(table.IsInstalled());
}

// ---- lookups ----

// x 0..3000, the first segment steeper than the rest.
const std::vector<double> kX = {0, 1000, 2000, 3000};
const std::vector<double> kY = {0, 1100, 2000, 2900};

struct LookupCase {
    const char* name;
    double value;
    double forward;  // calibrationLookup (value)
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class CalibrationLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(CalibrationLookup, Forward)
{
    const LookupCase& c = GetParam();
    EXPECT_DOUBLE_EQ(calibrationLookup(kX.data(), kY.data(), 4, c.value), c.forward);
}

const LookupCase kLookupCases[] = {
    {"first_point", 0, 0},
    {"inner_point", 1000, 1100},
    {"last_point", 3000, 2900},
    // Hermite: h = 1000, t = 0.5, slopes 1.1 (the end segment's secant) and 1.0 (2000 / 2000).
    {"middle_of_first_segment", 500, 0.5 * 0 + 1000 * 1.1 * 0.125 + 0.5 * 1100 - 1000 * 1.0 * 0.125},
    {"below_the_table", -0.5, 0},
    {"above_the_table", 3000.5, 0},
    {"not_a_number", kNaN, 0},
    {"infinity", kInf, 0},
};

INSTANTIATE_TEST_SUITE_P(Calibration, CalibrationLookup, testing::ValuesIn(kLookupCases),
                         [](const testing::TestParamInfo<LookupCase>& row) { return std::string(row.param.name); });

TEST(Calibration, InverseUndoesForwardWithinBisectionResolution)
{
    const double resolution = 1000.0 / (1 << 20);  // segment width over 20 halvings
    for (double x = 0; x < 3000; x += 37.5) {
        SCOPED_TRACE(x);
        const double y = calibrationLookup(kX.data(), kY.data(), 4, x);
        EXPECT_NEAR(calibrationLookupInverse(kX.data(), kY.data(), 4, y), x, 2 * resolution);
    }
    EXPECT_EQ(calibrationLookupInverse(kX.data(), kY.data(), 4, 1100), 1000);  // a table point exactly
    EXPECT_EQ(calibrationLookupInverse(kX.data(), kY.data(), 4, 2900), 3000);  // the last y
    for (double outside : {-1.0, 2901.0, kNaN})
        EXPECT_EQ(calibrationLookupInverse(kX.data(), kY.data(), 4, outside), 0) << outside;
}

TEST(Calibration, LookupsOfShortTablesAnswerZero)
{
    const double x[] = {0, 1000};
    const double y[] = {5, 1005};
    for (long count : {0L, 1L, 2L}) {
        EXPECT_EQ(calibrationLookup(x, y, count, 500), 0) << count;
        EXPECT_EQ(calibrationLookupInverse(x, y, count, 500), 0) << count;
    }
    EXPECT_EQ(calibrationLookup(nullptr, nullptr, 4, 1), 0);
}

// ---- conversions of the drive ----

constexpr int64_t kSteps = 4000;

double Nominal(double angle) { return angle / 360 * kSteps; }

// A gear that runs 50 steps ahead at 90 degrees and 50 behind at 270, measured once per quarter.
const Points kGear{{0, 1000, 2000, 3000}, {0, 1050, 2000, 2950}};

struct ConversionCase {
    const char* name;
    double angle;
    double steps;  // StepsOfNominal, before rounding
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class CalibrationConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(CalibrationConversion, AngleToStepsAndBack)
{
    const ConversionCase& c = GetParam();
    const CCalibrationTable table = Table(kGear, true, kSteps);
    EXPECT_NEAR(table.StepsOfNominal(Nominal(c.angle), kSteps), c.steps, 1e-9);
    // Step positions are whole steps; on whole steps the way back gives the angle again.
    if (c.steps == std::round(c.steps)) {
        EXPECT_NEAR(table.AngleOfSteps(static_cast<int64_t>(c.steps), kSteps), c.angle, 1e-3);
    }
}

// x counts from the end of the turn: x 3000 (y 2950) is 1000 nominal steps, 1050 actual.
const ConversionCase kConversionCases[] = {
    {"zero", 0, 0},
    {"quarter_runs_ahead", 90, 1050},
    {"half", 180, 2000},
    {"three_quarters_runs_behind", 270, 2950},
    {"full_turn", 360, 4000},
    {"second_turn", 450, 5050},
    {"negative_turn", -270, -2950},
    {"many_turns", 360.0 * 1000 + 90, 4000.0 * 1000 + 1050},
};

INSTANTIATE_TEST_SUITE_P(Calibration, CalibrationConversion, testing::ValuesIn(kConversionCases),
                         [](const testing::TestParamInfo<ConversionCase>& row) { return std::string(row.param.name); });

TEST(Calibration, EndlessAxisCrossesTheFullTurnSmoothly)
{
    const CCalibrationTable table = Table(kGear, true, kSteps);
    double previous = table.StepsOfNominal(Nominal(350), kSteps);
    for (double angle = 350.5; angle <= 370; angle += 0.5) {
        SCOPED_TRACE(angle);
        const double steps = table.StepsOfNominal(Nominal(angle), kSteps);
        EXPECT_GT(steps, previous);
        EXPECT_LT(steps - previous, 10);  // half a degree is about 5.6 steps; no jump at 360
        previous = steps;
    }
    // And back: step positions on either side of the turn read just below and just above 360.
    EXPECT_NEAR(table.AngleOfSteps(3999, kSteps), 359.91, 0.01);
    EXPECT_NEAR(table.AngleOfSteps(4001, kSteps), 360.09, 0.01);
}

TEST(Calibration, IdentityTableMapsLinearly)
{
    const CCalibrationTable table = Table({{0, 1000, 2000, 3000}, {0, 1000, 2000, 3000}}, true, kSteps);
    for (double angle : {0.0, 33.3, 90.0, 359.0, 725.0, -45.0}) {
        SCOPED_TRACE(angle);
        EXPECT_NEAR(table.StepsOfNominal(Nominal(angle), kSteps), Nominal(angle), 1e-9);
        const auto steps = static_cast<int64_t>(std::llround(Nominal(angle)));
        EXPECT_NEAR(table.AngleOfSteps(steps, kSteps), static_cast<double>(steps) / kSteps * 360, 1e-3);
    }
}

// Where the plain lookups answer 0, the drive would go to the end of a turn; the conversions keep
// to the linear mapping instead.
TEST(Calibration, ConversionsFallBackToLinearWhereTheTableSaysNothing)
{
    struct Row {
        const char* name;
        Points points;
        double angle;
    };
    const Row rows[] = {
        {"two_points_only", {{0, 4000}, {10, 4010}}, 45},
        // Non-periodic and covering only x 2000..4000, i.e. the first half of the turn.
        {"outside_a_partial_table", {{2000, 3000, 4000}, {2000, 3010, 4000}}, 270},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CCalibrationTable table = Table(row.points, false, kSteps);
        EXPECT_TRUE(table.IsInstalled());
        EXPECT_DOUBLE_EQ(table.StepsOfNominal(Nominal(row.angle), kSteps), Nominal(row.angle));
        const auto steps = static_cast<int64_t>(Nominal(row.angle));
        EXPECT_DOUBLE_EQ(table.AngleOfSteps(steps, kSteps), row.angle);
    }
    // Inside the partial table the table still applies: 45 degrees is x 3500.
    const CCalibrationTable partial = Table(rows[1].points, false, kSteps);
    EXPECT_NE(partial.StepsOfNominal(Nominal(45), kSteps), Nominal(45));
}

TEST(Calibration, ExtremeStepPositionsConvertAtOnce)
{
    const CCalibrationTable table = Table(kGear, true, kSteps);
    const int64_t extremes[] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                                std::numeric_limits<int64_t>::min() + 1};
    for (int64_t steps : extremes) {
        SCOPED_TRACE(steps);
        const double angle = table.AngleOfSteps(steps, kSteps);
        EXPECT_TRUE(std::isfinite(angle));
        EXPECT_NEAR(angle / (static_cast<double>(steps) / kSteps * 360), 1.0, 1e-9);
    }
    const double huge = 1e300;
    EXPECT_TRUE(std::isfinite(table.StepsOfNominal(huge, kSteps)));
    EXPECT_TRUE(std::isnan(table.StepsOfNominal(kNaN, kSteps)));
}

}  // namespace
