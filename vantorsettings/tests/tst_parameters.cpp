// Setting parameters by name, the calibration and f-stop tables, and the zoom lens markers.
#include "vantorsettings/VantorSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Each row goes through SetParameter on its own CVantorConfig and is then read back through
// GetParameter. A refused row must show the default value, which proves that the refusal wrote
// nothing.
TEST(Parameters, SetParameter)
{
    struct Row {
        const char* text;
        bool accepted;
        const char* key;       // read back through GetParameter
        const char* expected;  // its value afterwards (unchanged when refused)
    };
    // The accepted rows fix the syntax. Blanks around the key, the index and the value are
    // dropped, 0x10 reads as 16, and yes and OFF read as true and false whatever their case.
    // Quotes keep outer blanks and allow \" inside, and an unquoted # ends the value. An index
    // must fit the key: workPower needs one, comPort takes none, and -1 is refused.
    const Row rows[] = {
        {"horizontalStops=12", true, "horizontalStops", "12"},
        {"  horizontalStops =  8  ", true, "horizontalStops", "8"},
        {"horizontalStops = 0x10", true, "horizontalStops", "16"},
        {"horizontalStops = 0", false, "horizontalStops", "12"},
        {"horizontalStops = 2.5", false, "horizontalStops", "12"},
        {"horizontalField = 187.5", true, "horizontalField", "187.5"},
        {"horizontalField = 1e2", true, "horizontalField", "100"},
        {"horizontalField = inf", false, "horizontalField", "360"},
        {"horizontalField = nan", false, "horizontalField", "360"},
        {"quickShot = yes", true, "quickShot", "true"},
        {"quickShot = OFF", true, "quickShot", "false"},
        {"edition = my head", true, "edition", "my head"},
        {"edition = \"  spaced \\\"head\\\"  \"", true, "edition", "  spaced \"head\"  "},
        {"edition = a # comment", true, "edition", "a"},
        {"parkPosition[2] = -90", true, "parkPosition[2]", "-90"},
        {"parkPosition[ 2 ] = 45", true, "parkPosition[2]", "45"},
        {"parkPosition[-1] = 45", false, "parkPosition[2]", "0"},
        {"workPower = 50", false, "workPower[0]", "80"},
        {"comPort[1] = 3", false, "comPort", "-1"},
        {"nosuchkey = 1", false, "comPort", "-1"},
        {"comPort", false, "comPort", "-1"},
        {"", false, "comPort", "-1"},
        {"=5", false, "comPort", "-1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The config has to be built inside the loop. With a shared one, "horizontalStops = 0"
        // would read back 16 from the row before it instead of the default 12.
        CVantorConfig config;
        EXPECT_EQ(config.SetParameter(row.text), row.accepted);
        // LastError must agree with the return value: empty after success, filled after a refusal.
        EXPECT_EQ(std::string(config.LastError()).empty(), row.accepted) << config.LastError();
        std::string value;
        // Rows whose text names no usable key read comPort instead, and its -1 shows that an
        // unrelated field was left alone.
        ASSERT_TRUE(config.GetParameter(row.key, value));
        EXPECT_EQ(value, row.expected);
    }
    CVantorConfig config;
    EXPECT_FALSE(config.SetParameter(nullptr));
}

// SetInt and SetReal convert the number to the type of the named field, so the checks read the
// public fields directly.
TEST(Parameters, SetIntSetRealPushPop)
{
    CVantorConfig config;
    EXPECT_TRUE(config.SetInt("horizontalStops", 6));
    EXPECT_EQ(config.horizontalStops, 6);
    EXPECT_TRUE(config.SetReal("horizontalStops", 9.9));  // whole-number keys truncate
    EXPECT_EQ(config.horizontalStops, 9);
    EXPECT_TRUE(config.SetInt("exposureTime", 2));
    EXPECT_EQ(config.exposureTime, 2.0);
    // Any target of type bool takes a number by its truth, so 5 becomes true rather than being
    // refused as out of range.
    EXPECT_TRUE(config.SetInt("quickShot", 5));
    EXPECT_TRUE(config.quickShot);
    EXPECT_TRUE(config.SetReal("parkPosition[1]", 12.5));
    EXPECT_EQ(config.parkPosition[1], 12.5);
    EXPECT_FALSE(config.SetInt("edition", 1));      // a text key
    EXPECT_FALSE(config.SetInt("verticalStops", 0));  // below the range
    // Still the default, because the refused 0 was not stored.
    EXPECT_EQ(config.verticalStops, 4);
    EXPECT_FALSE(config.SetReal("preShotTime", NAN));
    EXPECT_FALSE(config.SetInt(nullptr, 1));
    EXPECT_FALSE(config.SetInt("unknown", 1));

    // Push and pop nest per key, and texts come back exactly.
    config.exposureTime = 1.5;
    config.edition = "first";
    // The saved values of exposureTime build up as 1.5, then 4, while the live value ends at 8.
    // The two pops therefore return 4 and then 1.5.
    EXPECT_TRUE(config.PushParameter("exposureTime"));
    EXPECT_TRUE(config.SetReal("exposureTime", 4));
    EXPECT_TRUE(config.PushParameter("exposureTime"));
    EXPECT_TRUE(config.PushParameter("edition"));
    EXPECT_TRUE(config.SetReal("exposureTime", 8));
    EXPECT_TRUE(config.SetParameter("edition = second"));
    // The edition was pushed after the second exposureTime, so one stack shared by all keys would
    // have the text on top here. This pop succeeds only because each key has its own saved values.
    EXPECT_TRUE(config.PopParameter("exposureTime"));
    EXPECT_EQ(config.exposureTime, 4);
    EXPECT_TRUE(config.PopParameter("edition"));
    EXPECT_EQ(config.edition, "first");
    EXPECT_TRUE(config.PopParameter("exposureTime"));
    EXPECT_EQ(config.exposureTime, 1.5);
    // Both pushes are used up by now. A pop with nothing saved for the key returns false.
    EXPECT_FALSE(config.PopParameter("exposureTime"));
    EXPECT_FALSE(config.PopParameter("edition"));
    EXPECT_FALSE(config.PushParameter("unknown"));
    // Even a text too long to be saved, put in by a host, comes back as it was.
    const std::string longText(5000, 'x');
    config.edition = longText;
    EXPECT_TRUE(config.PushParameter("edition"));
    EXPECT_TRUE(config.SetParameter("edition = short"));
    EXPECT_TRUE(config.PopParameter("edition")) << config.LastError();
    EXPECT_EQ(config.edition, longText);
    // Per bus id entries are separate keys.
    config.workPower[1] = 50;
    EXPECT_TRUE(config.PushParameter("workPower[1]"));
    config.workPower[1] = 60;
    // Nothing was saved under index 2, so this pop fails, and the value saved under index 1 is
    // still there for the next one.
    EXPECT_FALSE(config.PopParameter("workPower[2]"));
    EXPECT_TRUE(config.PopParameter("workPower[1]"));
    EXPECT_EQ(config.workPower[1], 50);
}

// A table is two parallel arrays stored per drive id. A call without buffers returns the number of
// points, so a caller can size its arrays before copying.
TEST(Parameters, DriveCalibrationTable)
{
    CVantorAssembly assembly;
    const int32_t x[] = {0, 1000, 2000, 3000};
    const int32_t y[] = {1, 1001, 2003, 2999};
    EXPECT_TRUE(assembly.SetDriveCalibrationTable(3, x, y, 4));
    // The arrays are the same as in the accepted call, so the id 32 alone causes the refusal.
    EXPECT_FALSE(assembly.SetDriveCalibrationTable(32, x, y, 4));

    EXPECT_EQ(assembly.DriveCalibrationTable(3, nullptr, nullptr, 0), 4u);
    // A drive without a table and an id far out of range both answer 0, so the count cannot tell
    // them apart.
    EXPECT_EQ(assembly.DriveCalibrationTable(4, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(assembly.DriveCalibrationTable(999, nullptr, nullptr, 0), 0u);
    int32_t a[4] = {};
    int32_t b[4] = {};
    EXPECT_EQ(assembly.DriveCalibrationTable(3, a, b, 4), 4u);
    EXPECT_EQ(a[3], 3000);
    EXPECT_EQ(b[2], 2003);
    // A smaller capacity fills only that many; one null array writes nothing.
    int32_t c[2] = {7, 7};
    int32_t d[2] = {7, 7};
    // With both arrays given, the result is the number of points copied, here 1. With one of them
    // null, it is the full count of 4, even though the capacity is 2.
    EXPECT_EQ(assembly.DriveCalibrationTable(3, c, d, 1), 1u);
    EXPECT_EQ(c[1], 7);
    EXPECT_EQ(assembly.DriveCalibrationTable(3, c, nullptr, 2), 4u);
    EXPECT_EQ(c[1], 7);

    // A count of zero with null arrays is valid and removes the table.
    EXPECT_TRUE(assembly.SetDriveCalibrationTable(3, nullptr, nullptr, 0));
    EXPECT_EQ(assembly.DriveCalibrationTable(3, nullptr, nullptr, 0), 0u);
}

TEST(Parameters, FStops)
{
    // With a table, values are interpolated linearly over the logarithm of the f-number, that is,
    // over stops. Value2FStop is the inverse.
    CVantorAssembly assembly;
    // Without a table the f-number is the value.
    EXPECT_EQ(assembly.FStop2Value(5.6), 5.6);
    EXPECT_EQ(assembly.Value2FStop(8), 8);
    // Negative and NaN input gives 0 even when no table would otherwise change the number.
    EXPECT_EQ(assembly.FStop2Value(-1), 0);
    EXPECT_EQ(assembly.FStop2Value(NAN), 0);

    ASSERT_TRUE(assembly.SetFStopTable({{2, 100}, {4, 80}, {8, 60}}));
    struct Row {
        double fNumber;
        double value;
    };
    // In stops, f/2 is 1 and f/4 is 2, so 2 * sqrt(2) is 1.5 and lands midway between 100 and 80,
    // at 90.
    const Row rows[] = {
        {2, 100}, {4, 80}, {8, 60},
        {2 * std::sqrt(2.0), 90},   // half way in stops
        {1.4, 100}, {22, 60},        // beyond the table: the end rows
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fNumber);
        EXPECT_NEAR(assembly.FStop2Value(row.fNumber), row.value, 1e-9);
        // Only f-numbers inside the table can be turned back. 1.4 is held at the end value 100,
        // which maps to 2 and not to 1.4.
        if (row.fNumber >= 2 && row.fNumber <= 8) {
            EXPECT_NEAR(assembly.Value2FStop(row.value), row.fNumber, 1e-9);
        }
    }
    // The inverse is held at the ends too. The values fall here, so 120 lies before the first row
    // and 0 after the last.
    EXPECT_NEAR(assembly.Value2FStop(120), 2, 1e-12);
    EXPECT_NEAR(assembly.Value2FStop(0), 8, 1e-12);

    EXPECT_FALSE(assembly.SetFStopTable({{4, 40}, {2.8, 28}}));     // f-numbers falling
    EXPECT_FALSE(assembly.SetFStopTable({{2, 20}, {4, 40}, {8, 30}}));  // values not one way
    // Both columns rise, so the zero f-number is what gets refused; it has no logarithm.
    EXPECT_FALSE(assembly.SetFStopTable({{0, 20}, {4, 40}}));
    EXPECT_EQ(assembly.FStopTable().size(), 3u);  // unchanged
}

// A table may hold any finite numbers; points further apart than a double reaches still give
// finite answers between them.
TEST(Parameters, FStopsFarApart)
{
    CVantorAssembly assembly;
    // The difference between these two values is 2e308, which overflows a double to infinity, so
    // interpolation cannot rest on a plain subtraction.
    ASSERT_TRUE(assembly.SetFStopTable({{1, -1e308}, {4, 1e308}}));
    EXPECT_EQ(assembly.FStop2Value(2), 0);  // half way in stops
    EXPECT_EQ(assembly.FStop2Value(4), 1e308);
    EXPECT_EQ(assembly.Value2FStop(0), 2);
    // 5e307 lies three quarters of the way from -1e308 to 1e308. Three quarters of the two stops
    // from 1 to 4 is 1.5 stops, hence 2 to the power 1.5.
    EXPECT_DOUBLE_EQ(assembly.Value2FStop(5e307), std::pow(2.0, 1.5));

    ASSERT_TRUE(assembly.SetFStopTable({{1, 0}, {1e300, 1.5e308}, {1e308, 1.7e308}}));
    EXPECT_DOUBLE_EQ(assembly.FStop2Value(1e150), 0.75e308);
    // 1e304 is halfway between 1e300 and 1e308 in stops, so the result should be near 1.6e308. The
    // check only asks that it lies strictly between the two rows.
    const double iris = assembly.FStop2Value(1e304);
    EXPECT_TRUE(iris > 1.5e308 && iris < 1.7e308) << iris;
    // The result is near 1e150, where an absolute tolerance means nothing, so the exponents are
    // compared.
    EXPECT_NEAR(std::log10(assembly.Value2FStop(0.75e308)), 150, 1e-9);
}

// Markers pair a focal length with a drive angle, and both directions interpolate linearly between
// neighbours. Without markers, lookups return 0 or null.
TEST(Parameters, ZoomMarkers)
{
    CVantorLens::ZoomDrive zoom;
    EXPECT_EQ(zoom.GetMarkerCnt(), 0u);
    EXPECT_EQ(zoom.GetMarker(0), nullptr);
    EXPECT_EQ(zoom.GetFocalLength(10), 0);
    EXPECT_EQ(zoom.GetDriveAngle(50), 0);

    ASSERT_TRUE(zoom.SetMarkers({{70, 112.5}, {24, 12.5}, {50, 62.5}}));
    ASSERT_EQ(zoom.GetMarkerCnt(), 3u);
    EXPECT_EQ(zoom.GetMarker(0)->focalLength, 24);  // kept in rising focal length
    EXPECT_EQ(zoom.GetMarker(0)->driveAngle, 12.5);
    EXPECT_EQ(zoom.GetMarker(3), nullptr);
    EXPECT_EQ(zoom.GetFocalLengthMin(), 24);
    EXPECT_EQ(zoom.GetFocalLengthMax(), 70);
    EXPECT_EQ(zoom.GetDriveAngleMin(), 12.5);
    EXPECT_EQ(zoom.GetDriveAngleMax(), 112.5);
    // 37 is halfway from 24 to 50, so the angle is halfway from 12.5 to 62.5, which is 37.5.
    EXPECT_DOUBLE_EQ(zoom.GetDriveAngle(37), 37.5);
    EXPECT_DOUBLE_EQ(zoom.GetFocalLength(37.5), 37);
    EXPECT_DOUBLE_EQ(zoom.GetFocalLength(87.5), 60);
    EXPECT_EQ(zoom.GetDriveAngle(10), 12.5);   // below the first marker
    EXPECT_EQ(zoom.GetFocalLength(500), 70);   // beyond the last

    // A drive that turns the other way round.
    ASSERT_TRUE(zoom.SetMarkers({{24, 100}, {70, 0}}));
    // The smallest angle now belongs to the longest focal length, so minimum and maximum go by the
    // size of the angle and not by marker order.
    EXPECT_EQ(zoom.GetDriveAngleMin(), 0);
    EXPECT_EQ(zoom.GetDriveAngleMax(), 100);
    EXPECT_DOUBLE_EQ(zoom.GetFocalLength(50), 47);

    // Markers further apart than a double reaches still give finite answers between them.
    ASSERT_TRUE(zoom.SetMarkers({{1, -1e308}, {3, 1e308}}));
    EXPECT_DOUBLE_EQ(zoom.GetDriveAngle(2), 0);
    // 2.5 is three quarters of the way from 1 to 3, and three quarters of the 2e308 span above
    // -1e308 is 0.5e308.
    EXPECT_DOUBLE_EQ(zoom.GetDriveAngle(2.5), 0.5e308);
    EXPECT_DOUBLE_EQ(zoom.GetFocalLength(0), 2);
    ASSERT_TRUE(zoom.SetMarkers({{1e-300, 0}, {1e308, 1e308}}));
    EXPECT_DOUBLE_EQ(zoom.GetDriveAngle(0.5e308), 0.5e308);
    EXPECT_DOUBLE_EQ(zoom.GetFocalLength(0.25e308), 0.25e308);

    // Going back to a known two-marker set lets the final count show that the refused sets changed
    // nothing.
    ASSERT_TRUE(zoom.SetMarkers({{24, 100}, {70, 0}}));
    EXPECT_FALSE(zoom.SetMarkers({{24, 0}, {24, 10}}));
    // Angles that turn back would give one angle two focal lengths. The set before it is refused
    // because a focal length occurs twice.
    EXPECT_FALSE(zoom.SetMarkers({{24, 0}, {50, 10}, {70, 5}}));
    EXPECT_EQ(zoom.GetMarkerCnt(), 2u);
}
