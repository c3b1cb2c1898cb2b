// Scripts computed from the settings: rows and stops, the exposure series, the timing, the
// quick-shot and twister modes, and settings that describe no recording.
#include "vantorsettings/VantorConfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// The script as its lines joined by "; ", so that a table row can spell it out.
std::string lines(const CVantorScript& script)
{
    // An empty script gives the empty string. The text comes from OpToString, so rows are written
    // in the form AddOpFromString reads.
    std::string out;
    for (unsigned long i = 0; i < script.GetOpCnt(); ++i) {
        if (!out.empty())
            out += "; ";
        out += CVantorScript::OpToString(*script.GetOp(i));
    }
    return out;
}

// Only the moves, for rows that are about positions.
std::string moves(const CVantorScript& script)
{
    std::string out;
    for (unsigned long i = 0; i < script.GetOpCnt(); ++i) {
        const auto* op = script.GetOp(i);
        if (op->code != CVantorScript::OpHorizontalMove && op->code != CVantorScript::OpVerticalMove)
            continue;
        // The separator depends on the text so far and not on i, because operations before the
        // first move may have been skipped: 'aperture 8; hmove 0' must give 'hmove 0' without a
        // leading '; '.
        if (!out.empty())
            out += "; ";
        out += CVantorScript::OpToString(*op);
    }
    return out;
}

// A head with drives at the given bus ids and the timing that keeps the rows short: no waits.
void prepare(CVantorConfig& config, int horizontal, int vertical, const std::vector<const char*>& settings)
{
    // An id of -1 stands for a drive the head lacks, as the rows without one expect.
    config.assembly.busIdHorizontal = horizontal;
    config.assembly.busIdVertical = vertical;
    // The times come before the row's own settings, so that a row can still ask for waits, as
    // 'preShotTime = 0.5' does. A failed ASSERT returns from prepare only; the calling test goes
    // on with the config as it is.
    ASSERT_TRUE(config.SetParameter("preShotTime = 0"));
    ASSERT_TRUE(config.SetParameter("exposureTime = 0"));
    ASSERT_TRUE(config.SetParameter("recoverTime = 0"));
    for (const char* setting : settings)
        ASSERT_TRUE(config.SetParameter(setting)) << setting << ": " << config.LastError();
}

}  // namespace

// A full turn of 4 stops steps by 360 / 4 = 90 and ends at 270, since 360 would repeat 0. Part of
// a turn is divided the same way, 90 / 3 = 30, with the stops spread evenly about 0 from -30 to
// 30. In a twist range that starts at 0 the -30 becomes 330.
TEST(ComputeOps, Positions)
{
    struct Row {
        const char* name;
        int horizontal;
        int vertical;
        std::vector<const char*> settings;
        const char* expected;  // the moves of the script
    };
    // Vertical stops include both limits: 3 stops from 60 to -30 step by 90 / 2 = 45. Limits of
    // -120 and 45 are put in order and cut to the -90 the drive reaches. The optimised count takes
    // one stop at 90, nine at 45 and all twelve at 0; the nine fit 12 x cos 45 = 8.49 rounded up,
    // in steps of 360 / 9 = 40.
    const Row rows[] = {
        {"full turn, no vertical drive", 1, -1, {"horizontalStops = 4"}, "hmove 0; hmove 90; hmove 180; hmove 270"},
        {"rows from the top, every other backwards", 1, 2,
         {"horizontalStops = 3", "verticalStops = 3", "verticalUpperLimit = 60", "verticalLowerLimit = -30"},
         "vmove 60; hmove 0; hmove 120; hmove 240; vmove 15; hmove 240; hmove 120; hmove 0; "
         "vmove -30; hmove 0; hmove 120; hmove 240"},
        {"limits typed the wrong way round and beyond the drive", 1, 2,
         {"horizontalStops = 1", "verticalStops = 2", "verticalUpperLimit = -120", "verticalLowerLimit = 45"},
         "vmove 45; hmove 0; vmove -90; hmove 0"},
        {"one vertical stop takes the middle", 1, 2,
         {"horizontalStops = 2", "verticalStops = 1", "verticalUpperLimit = 60", "verticalLowerLimit = -30"},
         "vmove 15; hmove 0; hmove 180"},
        {"part of a turn is centred on 0", 1, -1, {"horizontalField = 90", "horizontalStops = 3"},
         "hmove -30; hmove 0; hmove 30"},
        {"part of a turn inside a twist limit", 1, -1,
         {"horizontalField = 90", "horizontalStops = 3", "twistLimit = 360", "twistLowerLimit = 0"},
         "hmove 330; hmove 0; hmove 30"},
        {"field 0 is one stop", 1, -1, {"horizontalField = 0", "horizontalStops = 12"}, "hmove 0"},
        {"optimised image count", 1, 2,
         {"horizontalStops = 12", "verticalStops = 3", "verticalUpperLimit = 90", "verticalLowerLimit = 0",
          "optimizeImageCount = true"},
         "vmove 90; hmove 0; vmove 45; hmove 320; hmove 280; hmove 240; hmove 200; hmove 160; hmove 120; "
         "hmove 80; hmove 40; hmove 0; vmove 0; hmove 0; hmove 30; hmove 60; hmove 90; hmove 120; "
         "hmove 150; hmove 180; hmove 210; hmove 240; hmove 270; hmove 300; hmove 330"},
        {"no horizontal drive", -1, 2, {"horizontalStops = 12", "verticalStops = 2"}, "vmove 60; vmove -30"},
        {"no drives at all", -1, -1, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CVantorConfig config;
        prepare(config, row.horizontal, row.vertical, row.settings);
        ASSERT_TRUE(config.ComputeOps(config.script)) << config.LastError();
        EXPECT_EQ(moves(config.script), row.expected);
    }
}

// Times are set in seconds and written in milliseconds, 1.25 as 'wait 1250'; a time of 0 writes no
// wait. Repetitions come on top of the first pass: bracketing = 2 with repetitions = 1 gives 2 x
// (1 + 1) = 4 releases. A time of -1 writes an interrupt: with recoverTime the exposure follows
// it, with exposureTime the shot and release are left out.
TEST(ComputeOps, Sequences)
{
    struct Row {
        const char* name;
        int horizontal;
        int vertical;
        std::vector<const char*> settings;
        const char* expected;
    };
    // A bracketingStep of 3 is one f-stop, a factor of the square root of 2: around 8 it gives
    // 11.31 and 5.66, and 6 gives 16 and 4. Minus means less light, so the larger number. A
    // quickShotPattern of 0.5 shifts the second row by half a step, 360 / 10 x 0.5 = 18. The
    // twister starts at the lower limit, and its last number is the vertical span, 60 + 30 = 90.
    const Row rows[] = {
        {"one stop, camera times", 1, -1,
         {"horizontalStops = 1", "preShotTime = 0.5", "exposureTime = 1.25", "recoverTime = 2"},
         "hmove 0; wait idle; resume; waitcamera 2000; preshot; wait 500; shot; wait 1250; release"},
        {"no head at all still releases once", -1, -1, {}, "wait idle; resume; preshot; shot; release"},
        {"bracketing with repetitions", 1, -1, {"horizontalStops = 1", "bracketing = 2", "repetitions = 1"},
         "hmove 0; wait idle; resume; preshot; shot; release; preshot; shot; release; preshot; shot; release; "
         "preshot; shot; release"},
        {"bracketing 0 still releases", 1, -1, {"horizontalStops = 1", "bracketing = 0"},
         "hmove 0; wait idle; resume; preshot; shot; release"},
        {"stop'n'go interrupts at every stop", 1, -1, {"horizontalStops = 2", "recoverTime = -1"},
         "hmove 0; wait idle; resume; interrupt; preshot; shot; release; "
         "hmove 180; wait idle; resume; interrupt; preshot; shot; release"},
        {"manual exposure lets the user release", 1, -1, {"horizontalStops = 1", "exposureTime = -1"},
         "hmove 0; wait idle; resume; interrupt"},
        {"manual exposure and stop'n'go interrupt once", 1, -1,
         {"horizontalStops = 1", "exposureTime = -1", "recoverTime = -1"}, "hmove 0; wait idle; resume; interrupt"},
        {"aperture and focus first", 1, -1, {"horizontalStops = 1", "aperture = 8", "focus = 120"},
         "aperture 8; focus 120; hmove 0; wait idle; resume; preshot; shot; release"},
        {"aperture series -/0/+ by one stop", 1, -1,
         {"horizontalStops = 1", "aperture = 8", "bracketing = 3", "bracketingStep = 3", "bracketingOrder = 1"},
         "aperture 8; hmove 0; wait idle; resume; aperture 11.313708498984761; preshot; shot; release; "
         "aperture 8; preshot; shot; release; aperture 5.656854249492381; preshot; shot; release; aperture 8"},
        {"aperture series 0/+/-", 1, -1,
         {"horizontalStops = 1", "aperture = 8", "bracketing = 3", "bracketingStep = 6", "bracketingOrder = 4"},
         "aperture 8; hmove 0; wait idle; resume; aperture 8; preshot; shot; release; aperture 4; preshot; shot; "
         "release; aperture 16; preshot; shot; release; aperture 8"},
        {"quick shot rows", 1, 2,
         {"horizontalStops = 10", "verticalStops = 2", "quickShot = true", "quickShotPattern = 0.5"},
         "vmove 60; hmove 0; wait idle; resume; quickshot 10 360; wait idle; release; "
         "vmove -30; hmove 18; wait idle; resume; quickshot 10 360; wait idle; release"},
        {"quick shot over part of a turn", 1, -1,
         {"horizontalField = 90", "horizontalStops = 3", "quickShot = true"},
         "hmove -30; wait idle; resume; quickshot 3 90; wait idle; release"},
        {"twister", 1, 2,
         {"horizontalStops = 12", "verticalStops = 2", "twisterMode = true", "verticalUpperLimit = 60",
          "verticalLowerLimit = -30"},
         "vmove -30; hmove 0; wait idle; resume; twister 2 12 90; wait idle; release"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CVantorConfig config;
        prepare(config, row.horizontal, row.vertical, row.settings);
        ASSERT_TRUE(config.ComputeOps(config.script)) << config.LastError();
        EXPECT_EQ(lines(config.script), row.expected);
    }
}

// Twister mode needs a full turn without twist limit and both drives; otherwise rows are computed.
TEST(ComputeOps, TwisterFallsBackToRows)
{
    // Both drives are present here, so each case breaks just one of the other conditions: the
    // first sets a twist limit, the second narrows the field to 330. ComputeOps must still
    // succeed.
    const std::vector<std::vector<const char*>> cases = {
        {"twisterMode = true", "twistLimit = 360"},
        {"twisterMode = true", "horizontalField = 330"},
    };
    for (const auto& settings : cases) {
        CVantorConfig config;
        prepare(config, 1, 2, settings);
        ASSERT_TRUE(config.ComputeOps(config.script));
        EXPECT_EQ(lines(config.script).find("twister"), std::string::npos) << lines(config.script);
    }
    CVantorConfig noVertical;
    prepare(noVertical, 1, -1, {"twisterMode = true"});
    ASSERT_TRUE(noVertical.ComputeOps(noVertical.script));
    EXPECT_EQ(lines(noVertical.script).find("twister"), std::string::npos);
}

// ComputeOps replaces whatever the script held (the head program recomputes a non-empty script),
// clears changed only for its own script, and leaves the script alone when it fails.
TEST(ComputeOps, ReplacesOrLeavesAlone)
{
    CVantorConfig config;
    prepare(config, 1, -1, {"horizontalStops = 2"});
    ASSERT_TRUE(config.script.AddOpFromString("message old"));
    config.changed = true;
    ASSERT_TRUE(config.ComputeOps(config.script));
    EXPECT_EQ(lines(config.script).find("message"), std::string::npos);
    EXPECT_FALSE(config.changed);

    // A separate script receives the same operations, but changed must stay true: it is about
    // config.script, which this call was not asked to fill.
    CVantorScript other;
    config.changed = true;
    ASSERT_TRUE(config.ComputeOps(other));
    EXPECT_EQ(other, config.script);
    EXPECT_TRUE(config.changed);

    // Values that no page can set but a host can write into the members directly.
    const std::vector<std::function<void(CVantorConfig&)>> broken = {
        [](CVantorConfig& c) { c.horizontalStops = 0; },
        [](CVantorConfig& c) { c.verticalStops = 5000; },
        [](CVantorConfig& c) { c.horizontalField = std::numeric_limits<double>::quiet_NaN(); },
        [](CVantorConfig& c) { c.exposureTime = std::numeric_limits<double>::infinity(); },
        [](CVantorConfig& c) { c.bracketing = -3; },
        // 1000 x 1000 stops of 99 exposures: far more than a head can record.
        [](CVantorConfig& c) { c.horizontalStops = 1000; c.verticalStops = 1000; c.bracketing = 99; c.assembly.busIdVertical = 2; },
    };
    for (size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        CVantorConfig bad;
        // prepare gives no vertical drive, so verticalStops = 5000 has to be refused even where no
        // rows would be recorded. The last case adds the drive itself, so that its 1000 x 1000 x
        // 99 = 99,000,000 exposures really multiply.
        prepare(bad, 1, -1, {});
        ASSERT_TRUE(bad.script.AddOpFromString("message kept"));
        // The bad value is written after prepare, past SetParameter, and changed is set last so
        // that a failing call that cleared it would be caught. The message shows whether the old
        // script survived.
        broken[i](bad);
        bad.changed = true;
        EXPECT_FALSE(bad.ComputeOps(bad.script));
        EXPECT_STRNE(bad.LastError(), "");
        EXPECT_EQ(lines(bad.script), "message kept");
        EXPECT_TRUE(bad.changed);
    }
}
