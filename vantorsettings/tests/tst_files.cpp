// Settings, assembly and lens files: round trips, the example files, numbers under a German
// locale, and files that must be refused without changing anything.
#include "TestFiles.h"

#include "vantorsettings/VantorSettings.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>

#ifndef VANTORSETTINGS_EXAMPLES
#error "VANTORSETTINGS_EXAMPLES must name the examples folder"
#endif

namespace {

// Sets values that are hard to carry through a text file: quotes, backslashes, blanks, fractions
// and negative numbers. expectRefused uses the same values to show that a refused file left them
// alone, so a value changed here must stay one that Save accepts and that differs from those in
// the bad files.
void fillSettings(CVantorConfig& config)
{
    config.comPort = 7;
    config.maxDeviceId = 12;
    config.simultaneous = true;
    config.packetRate = 1200;
    config.logLevel = -3;
    // The '#' begins a comment at the start of a settings line, so inside a text it must come back
    // as part of the value.
    config.logFile = "/tmp/head log #1.txt";
    config.edition = "kelvar \"pro\"";
    config.hibernationFile = "C:\\Users\\me\\hibernate.bin";
    config.hibernated = true;
    config.lensName = "Tele 70-200 \xc3\xa4\xe2\x82\xac";  // UTF-8 umlaut and euro sign
    config.showStepMessages = false;
    config.horizontalField = 187.5;
    config.horizontalStops = 7;
    config.twistLimit = 360;
    config.twistLowerLimit = -0.1;
    config.optimizeImageCount = true;
    config.quickShot = true;
    config.quickShotPattern = 0.25;
    config.verticalUpperLimit = 72.3;
    config.verticalLowerLimit = -45.25;
    config.verticalStops = 9;
    config.twisterMode = true;
    config.bracketing = 5;
    config.bracketingOrder = 4;
    config.bracketingStep = 2;
    config.repetitions = 3;
    config.aperture = 5.6;
    config.focus = 1234;
    config.preShotTime = 0.1;
    config.exposureTime = -1;
    // One third has no finite binary or decimal form; a double needs up to 17 significant digits
    // to read back as the same value.
    config.recoverTime = 1.0 / 3.0;
    config.globalSpeed = 0.9;
    config.horizontalSpeed = 0.333;
    config.verticalSpeed = 2;
    config.xSpeed = 0.01;
    config.ySpeed = 0.02;
    config.zSpeed = 0.03;
    config.driveSpeed = 0.5;
    config.batteryEmpty = 10;
    config.batteryFull = 14;
    // Keys with a bus id are arrays of 32, and the indexes used here include both ends, 0 and 31.
    config.accelerationTime[3] = 250;
    config.workPower[0] = 100;
    config.sleepPower[31] = 0;
    config.parkEnabled[2] = true;
    config.parkPosition[2] = -90;
    config.parkPosition[17] = 1e-7;
}

void fillAssembly(CVantorAssembly& assembly)
{
    assembly.name = "Kelvar \"XL\"\tzwei";
    assembly.deviceType = 31;
    assembly.busIdHorizontal = 1;
    assembly.busIdVertical = 2;
    assembly.busIdHorizontal2 = 3;
    assembly.busIdZoom = 4;
    assembly.busIdLaser = 6;
    assembly.busIdAperture = 7;
    assembly.busIdFocus = 7;
    // Several functions may share a bus id: 5 serves control, supply, trigger and pre-trigger, 7
    // both aperture and focus.
    assembly.busIdControl = 5;
    assembly.busIdSupply = 5;
    assembly.busIdSlideX = 8;
    assembly.busIdSlideY = 9;
    assembly.busIdSlideZ = 10;
    assembly.busIdTrigger = 5;
    assembly.relayTrigger = -2;
    assembly.busIdPreTrigger = 5;
    assembly.relayPreTrigger = 0;
    assembly.laserOffset = 12.5;
    assembly.laserScale = 0.999;
    assembly.pointerOrientationH = 1.5;
    assembly.pointerOrientationV = -2.25;
    assembly.pointerOffsetLateral = 30;
    assembly.pointerOffsetVertical = -40;
    assembly.pointerOffsetRadial = 0.1;
    assembly.pointerDistanceDivisor = 1000;
    const int32_t x1[] = {0, 1000, 2000, 3000};
    const int32_t y1[] = {-3, 1002, 1998, 3001};
    // The ends of the int32_t range, with x falling from one to the other. The minimum is written
    // as -2147483647 - 1 because 2147483648 does not fit a 32-bit int, and the minus sign is
    // applied only after the literal has been read.
    const int32_t x2[] = {2147483647, -2147483647 - 1};
    const int32_t y2[] = {5, -5};
    ASSERT_TRUE(assembly.SetDriveCalibrationTable(1, x1, y1, 4));
    ASSERT_TRUE(assembly.SetDriveCalibrationTable(31, x2, y2, 2));
    ASSERT_TRUE(assembly.SetFStopTable({{1.4, 14}, {2.8, 28}, {5.6, 56.5}, {22, 220}}));
}

}  // namespace

// Load, save, load again: the same objects, and the second save writes the same bytes.
TEST(SettingsFiles, SettingsRoundTrip)
{
    TempFolder folder;
    CVantorConfig original;
    fillSettings(original);
    // saveTo closes the stream before it returns, so the bytes are in the file before the next
    // load opens it, and an error that only shows at closing fails here too.
    ASSERT_TRUE(saveTo(folder.file("a.cfg"), [&](DynStream* s) { return original.Save(s); })) << original.LastError();

    CVantorConfig loaded;
    ASSERT_TRUE(loadFrom(folder.file("a.cfg"), [&](DynStream* s) { return loaded.Load(s); })) << loaded.LastError();
    // The casts pick the base class, so this comparison covers the CVantorConfigValues part and
    // not the rest of the config.
    EXPECT_EQ(static_cast<const CVantorConfigValues&>(loaded), static_cast<const CVantorConfigValues&>(original));
    EXPECT_EQ(loaded.lensName, original.lensName);
    EXPECT_EQ(loaded.parkPosition[17], 1e-7);
    EXPECT_EQ(loaded.recoverTime, 1.0 / 3.0);  // exact, not rounded to a few digits

    ASSERT_TRUE(saveTo(folder.file("b.cfg"), [&](DynStream* s) { return loaded.Save(s); }));
    EXPECT_EQ(readFile(folder.file("a.cfg")), readFile(folder.file("b.cfg")));
}

TEST(SettingsFiles, AssemblyAndLensRoundTrip)
{
    TempFolder folder;
    CVantorAssembly original;
    fillAssembly(original);
    ASSERT_TRUE(saveTo(folder.file("a.asm"), [&](DynStream* s) { return original.Save(s); }));
    CVantorAssembly loaded;
    ASSERT_TRUE(loadFrom(folder.file("a.asm"), [&](DynStream* s) { return loaded.Load(s); })) << loaded.LastError();
    EXPECT_EQ(loaded, original);
    ASSERT_TRUE(saveTo(folder.file("b.asm"), [&](DynStream* s) { return loaded.Save(s); }));
    EXPECT_EQ(readFile(folder.file("a.asm")), readFile(folder.file("b.asm")));

    CVantorLens lens;
    lens.text1 = "Zoom 24-70 mm";
    lens.text2 = "";
    // The markers are handed over out of order, 70, 24, 50, and one text is empty. The loaded lens
    // has to equal the lens as it stands after SetMarkers.
    ASSERT_TRUE(lens.zoomDrive.SetMarkers({{70, 112.5}, {24, 0}, {50, 62.5}}));
    ASSERT_TRUE(saveTo(folder.file("z.lns"), [&](DynStream* s) { return lens.Save(s); }));
    CVantorLens lensLoaded;
    ASSERT_TRUE(loadFrom(folder.file("z.lns"), [&](DynStream* s) { return lensLoaded.Load(s); })) << lensLoaded.LastError();
    EXPECT_EQ(lensLoaded, lens);

    CVantorConfig config;
    // The same file read through the config: LoadLens puts the first text into lensText1 and the
    // markers into zoomDrive.
    ASSERT_TRUE(loadFrom(folder.file("z.lns"), [&](DynStream* s) { return config.LoadLens(s); }));
    EXPECT_EQ(config.lensText1, "Zoom 24-70 mm");
    EXPECT_EQ(config.zoomDrive, lens.zoomDrive);
}

// The shipped examples load and describe the simulated head "drive on 1, drive on 2,
// control module on 5".
TEST(SettingsFiles, ExampleFilesLoad)
{
    const std::string folder = VANTORSETTINGS_EXAMPLES;
    CVantorConfig config;
    ASSERT_TRUE(loadFrom(folder + "/settings.cfg", [&](DynStream* s) { return config.Load(s); })) << config.LastError();
    ASSERT_TRUE(loadFrom(folder + "/kelvarhead.asm", [&](DynStream* s) { return config.assembly.Load(s); }))
        << config.assembly.LastError();
    EXPECT_EQ(config.edition, "kelvarhead");
    EXPECT_EQ(config.comPort, -1);
    EXPECT_TRUE(config.parkEnabled[2]);
    EXPECT_EQ(config.parkPosition[2], -90);
    EXPECT_EQ(config.assembly.name, "Kelvar head");
    EXPECT_EQ(config.assembly.busIdHorizontal, 1);
    EXPECT_EQ(config.assembly.busIdVertical, 2);
    EXPECT_EQ(config.assembly.busIdTrigger, 5);
    EXPECT_EQ(config.assembly.BusIdOfFeature(CVantorAssembly::FeatureControl), 5);
    // Null arrays with room for 0 points only ask for the number of points: 4 on bus id 1 and none
    // on 2.
    EXPECT_EQ(config.assembly.DriveCalibrationTable(1, nullptr, nullptr, 0), 4u);
    EXPECT_EQ(config.assembly.DriveCalibrationTable(2, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(config.assembly.FStop2Value(8), 80);
    // A recording can be computed from them: 4 rows of 12 stops.
    ASSERT_TRUE(config.ComputeOps(config.script));
    unsigned long shots = 0;
    // The comparison gives 0 or 1 and is added up: 4 rows x 12 stops with one exposure each make
    // 48 shots.
    for (unsigned long i = 0; i < config.script.GetOpCnt(); ++i)
        shots += config.script.GetOp(i)->code == CVantorScript::OpShot;
    EXPECT_EQ(shots, 48u);
}

// Files are written and read with a decimal point even while the process runs in a locale whose
// decimal separator is a comma.
TEST(SettingsFiles, NumbersIgnoreTheLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
    EXPECT_STREQ(buffer, "0,5");  // the locale really is in force

    TempFolder folder;
    CVantorConfig config;
    config.preShotTime = 0.5;
    config.assembly.laserScale = 1.25;
    config.assembly.SetFStopTable({{2.8, 28.5}, {4, 40}});
    ASSERT_TRUE(saveTo(folder.file("de.cfg"), [&](DynStream* s) { return config.Save(s); }));
    ASSERT_TRUE(saveTo(folder.file("de.asm"), [&](DynStream* s) { return config.assembly.Save(s); }));
    const std::string cfg = readFile(folder.file("de.cfg"));
    const std::string asmText = readFile(folder.file("de.asm"));
    // The line end in the search text pins the whole number, as 'preShotTime = 0.5' alone would
    // also match 0.55.
    EXPECT_NE(cfg.find("preShotTime = 0.5\n"), std::string::npos);
    EXPECT_NE(asmText.find("laserScale = 1.25\n"), std::string::npos);
    EXPECT_NE(asmText.find("    2.8 28.5\n"), std::string::npos);

    CVantorConfig loaded;
    ASSERT_TRUE(loadFrom(folder.file("de.cfg"), [&](DynStream* s) { return loaded.Load(s); })) << loaded.LastError();
    EXPECT_EQ(loaded.preShotTime, 0.5);
    EXPECT_TRUE(loaded.SetParameter("exposureTime = 2.25"));
    EXPECT_EQ(loaded.exposureTime, 2.25);
    // The comma is refused instead of the value being cut to 2, and the 2.25 set before stays.
    EXPECT_FALSE(loaded.SetParameter("exposureTime = 2,25"));
    EXPECT_EQ(loaded.exposureTime, 2.25);

    CVantorScript script;
    ASSERT_TRUE(script.AddOpFromString("hmove 12.75"));
    EXPECT_EQ(CVantorScript::OpToString(*script.GetOp(0)), "hmove 12.75");
    EXPECT_EQ(script.GetOp(0)->value1.real, 12.75);
    // The locale belongs to the whole process, so without this line later tests would run with a
    // decimal comma.
    std::setlocale(LC_ALL, saved.c_str());
}

// Files written on the other system (CRLF line ends, no line end after the last line) read the
// same.
TEST(SettingsFiles, LineEnds)
{
    TempFolder folder;
    // writeFile writes in binary, so the CR characters reach the file as given. A reader that kept
    // them would see 8 followed by CR, which is no whole number. The third line holds nothing but
    // a line end, and the last one has none.
    writeFile(folder.file("crlf.cfg"), "# settings\r\nhorizontalStops = 8\r\n\r\nedition = \"x\"\r\nverticalStops = 3");
    CVantorConfig config;
    ASSERT_TRUE(loadFrom(folder.file("crlf.cfg"), [&](DynStream* s) { return config.Load(s); })) << config.LastError();
    EXPECT_EQ(config.horizontalStops, 8);
    EXPECT_EQ(config.edition, "x");
    EXPECT_EQ(config.verticalStops, 3);
}

namespace {

// kind selects the class that loads the file and is also the ending of its name. message needs
// only to occur somewhere in the error text.
struct BadFile {
    const char* name;
    const char* kind;      // "cfg", "asm", "lns" or "txt"
    // A std::string and not a pointer, because some rows hold zero bytes that would end a C string
    // early.
    std::string content;
    const char* message;   // part of LastError
};

// Loads content as a file of its kind into an object prepared with known values and checks
// that the load fails with the message and changes nothing.
void expectRefused(const BadFile& row, const std::string& path)
{
    SCOPED_TRACE(row.name);
    writeFile(path, row.content);
    std::string error;
    if (std::strcmp(row.kind, "cfg") == 0) {
        CVantorConfig config;
        fillSettings(config);
        // This copy takes only the CVantorConfigValues part of config. Some bad files begin with a
        // good line, such as horizontalStops = 8, and equality shows that Load did not apply it on
        // the way to the error: the 7 from fillSettings must still be there.
        CVantorConfigValues before = config;
        EXPECT_FALSE(loadFrom(path, [&](DynStream* s) { return config.Load(s); }));
        EXPECT_EQ(static_cast<const CVantorConfigValues&>(config), before);
        // Kept in a string because the object that gave the message ends with this branch.
        error = config.LastError();
    } else if (std::strcmp(row.kind, "asm") == 0) {
        CVantorAssembly assembly;
        fillAssembly(assembly);
        const CVantorAssembly before = assembly;
        EXPECT_FALSE(loadFrom(path, [&](DynStream* s) { return assembly.Load(s); }));
        EXPECT_EQ(assembly, before);
        error = assembly.LastError();
    } else if (std::strcmp(row.kind, "lns") == 0) {
        CVantorLens lens;
        lens.text1 = "kept";
        const CVantorLens before = lens;
        EXPECT_FALSE(loadFrom(path, [&](DynStream* s) { return lens.Load(s); }));
        EXPECT_EQ(lens, before);
        error = lens.LastError();
    } else {
        CVantorScript script;
        // One operation is there beforehand. In the file with 'hmove 10' before 'fly 3' the first
        // line is valid, and the count must still be 1, not 2: good lines ahead of the bad one are
        // not added.
        ASSERT_TRUE(script.AddOpFromString("shot"));
        EXPECT_FALSE(loadFrom(path, [&](DynStream* s) { return script.Load(s); }));
        EXPECT_EQ(script.GetOpCnt(), 1u);
        error = script.LastError();
    }
    EXPECT_NE(error.find(row.message), std::string::npos) << "LastError: " << error;
}

}  // namespace

TEST(SettingsFiles, BadFilesChangeNothing)
{
    const std::string longLine(5000, 'x');
    const BadFile rows[] = {
        {"text where a whole number belongs", "cfg", "horizontalStops = 8\nverticalStops = four\n",
         "line 2: 'verticalStops': \"four\" is not a whole number"},
        {"text where a number belongs", "cfg", "preShotTime = 0.5s\n", "'preShotTime': \"0.5s\" is not a number"},
        {"decimal comma", "cfg", "preShotTime = 0,5\n", "is not a number"},
        {"value missing", "cfg", "comPort =\n", "'comPort': the value is missing"},
        {"no assignment", "cfg", "horizontalStops 8\n", "line 1: expected \"key = value\""},
        {"unknown key", "cfg", "horizontalStop = 8\n", "unknown key 'horizontalStop'"},
        {"cut inside a key", "cfg", "horizontalStops = 8\nverticalSt", "line 2: expected \"key = value\""},
        {"out of range", "cfg", "workPower[1] = 120\n", "'workPower[1]': 120 is outside 0 to 100"},
        {"bus id out of range", "cfg", "workPower[32] = 50\n", "must be 0 to 31"},
        {"per-bus-id key without id", "cfg", "parkEnabled = true\n", "is set per bus id"},
        {"bad boolean", "cfg", "quickShot = maybe\n", "is not true or false"},
        {"unclosed quote", "cfg", "edition = \"kelvar\n", "not closed"},
        {"table in settings", "cfg", "points {\n}\n", "holds no tables"},
        {"zero byte", "cfg", std::string("comPort = 1\ncomPort = 2\0\n", 25), "zero byte"},
        {"overlong line", "cfg", "edition = " + longLine + "\n", "longer than 4096"},
        {"calibration cut short", "asm", "busIdHorizontal = 1\ncalibration 1 {\n    0 0\n    1000 10",
         "line 2: the table \"calibration\" is not closed"},
        {"calibration with text", "asm", "calibration 1 {\n 0 zero\n}\n", "point 1: expected two whole step counts"},
        {"calibration bus id", "asm", "calibration 40 {\n}\n", "needs one bus id from 0 to 31"},
        {"calibration twice", "asm", "calibration 1 {\n 0 0\n}\ncalibration 1 {\n}\n", "second calibration table"},
        {"bus id text", "asm", "busIdVertical = two\n", "'busIdVertical': \"two\" is not a whole number"},
        {"bus id too high", "asm", "busIdVertical = 32\n", "is outside -1 to 31"},
        {"divisor zero", "asm", "pointerDistanceDivisor = 0\n", "must not be 0"},
        {"f-stops not rising", "asm", "fstops {\n 4 40\n 2.8 28\n}\n", "rising"},
        {"unknown table", "asm", "gears {\n}\n", "unknown table \"gears\""},
        {"empty key", "asm", "= 3\n", "the key before '=' is missing"},
        {"lens markers cut short", "lns", "text1 = \"Zoom\"\nmarkers {\n 24 0\n", "is not closed"},
        {"lens marker text", "lns", "markers {\n 24 wide\n}\n", "expected a focal length"},
        {"script line that does not parse", "txt", "hmove 10\nvmove up\n", "line 2: vmove: \"up\" is not a number"},
        {"script unknown operation", "txt", "hmove 10\nfly 3\n", "line 2: unknown operation \"fly\""},
        {"script binary", "txt", std::string("shot\n\0\0\0", 8), "zero byte"},
        // Texts whose escapes would make the line Save writes longer than a line may be.
        {"settings text too long to save", "cfg", "edition = k" + std::string(1500, '\x01') + "\n",
         "line 1: 'edition': the text is too long"},
        {"assembly name too long to save", "asm", "name = a" + std::string(2100, '\\') + "\n",
         "line 1: 'name': the text is too long"},
        {"lens text too long to save", "lns", "text1 = x" + std::string(2100, '\t') + "y\n",
         "line 1: 'text1': the text is too long"},
        {"script text too long to save", "txt", "shot\nmessage " + std::string(1400, '\x01') + "\n",
         "line 2: message: the text is too long"},
    };
    TempFolder folder;
    for (const BadFile& row : rows)
        expectRefused(row, folder.file(std::string("bad.") + row.kind));
}

TEST(SettingsFiles, MissingFile)
{
    // A null stream is what loadFrom passes on when the file cannot be opened, so this covers the
    // missing file. Save is called directly here, because saveTo returns before calling it when
    // there is no stream.
    CVantorConfig config;
    EXPECT_FALSE(config.Load(nullptr));
    EXPECT_STRNE(config.LastError(), "");
    EXPECT_FALSE(config.assembly.Load(nullptr));
    EXPECT_STRNE(config.assembly.LastError(), "");
    EXPECT_FALSE(config.script.Load(nullptr));
    EXPECT_FALSE(config.Save(nullptr));
    EXPECT_FALSE(config.script.Save(nullptr));
}

TEST(SettingsFiles, Version)
{
    // build starts at -1 because 0 is the expected answer; starting from 0 would hide a call that
    // left it unwritten. The last call checks that all three pointers may be null.
    int major = 0;
    int minor = 0;
    int build = -1;
    VANTORsettings_version(&major, &minor, &build);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 5);
    EXPECT_EQ(build, 0);
    VANTORsettings_version(nullptr, nullptr, nullptr);
}

// A FILE that someone already made wide-oriented is read as wide characters and still loads.
TEST(SettingsFiles, WideOrientedStream)
{
    TempFolder folder;
    writeFile(folder.file("w.cfg"), "horizontalStops = 6\nedition = wide\n");
    FILE* file = std::fopen(folder.file("w.cfg").c_str(), "r");
    ASSERT_NE(file, nullptr);
    // A FILE takes its orientation once, so fwide must come before any read. The positive result
    // confirms that the file is wide now; without that the test would exercise the ordinary path.
    ASSERT_GT(std::fwide(file, 1), 0);
    // The stream only borrows the FILE: dyn_fclose ends the wrapper first, and the test that
    // opened the file closes it afterwards.
    DynStream* stream = dyn_fattach(file);
    CVantorConfig config;
    EXPECT_TRUE(config.Load(stream)) << config.LastError();
    dyn_fclose(stream);
    std::fclose(file);
    EXPECT_EQ(config.horizontalStops, 6);
    EXPECT_EQ(config.edition, "wide");
}

// Save refuses what it could not read back, and the head log opens and closes with the settings.
TEST(SettingsFiles, SaveRefusesWhatCannotLoadAndLogStream)
{
    TempFolder folder;
    CVantorConfig config;
    // The error has to name the key together with its bus id, so that the bad one among 32 entries
    // can be found.
    config.parkPosition[4] = NAN;
    EXPECT_FALSE(saveTo(folder.file("nan.cfg"), [&](DynStream* s) { return config.Save(s); }));
    EXPECT_NE(std::string(config.LastError()).find("'parkPosition[4]' is not a number"), std::string::npos);

    CVantorScript script;
    CVantorScript::op op;
    op.code = CVantorScript::OpHorizontalMove;
    op.value1.SetReal(INFINITY);
    script.AddOp(op);
    EXPECT_FALSE(saveTo(folder.file("inf.txt"), [&](DynStream* s) { return script.Save(s); }));
    EXPECT_NE(std::string(script.LastError()).find("operation 1"), std::string::npos);

    // The NaN has to go first, or the next Save could fail on it and not on the text under test.
    config.parkPosition[4] = 0;
    // A text too long for a line of its file is refused, as it could not be read back.
    const std::string tooLong(5000, 'x');
    config.edition = tooLong;
    EXPECT_FALSE(saveTo(folder.file("long.cfg"), [&](DynStream* s) { return config.Save(s); }));
    EXPECT_NE(std::string(config.LastError()).find("'edition': the text is too long"), std::string::npos)
        << config.LastError();
    EXPECT_FALSE(config.SetParameter(("lensName = " + std::string(1100, '"')).c_str()));
    config.edition.clear();
    config.assembly.name = tooLong;
    EXPECT_FALSE(saveTo(folder.file("long.asm"), [&](DynStream* s) { return config.assembly.Save(s); }));
    EXPECT_NE(std::string(config.assembly.LastError()).find("'name': the text is too long"), std::string::npos);
    CVantorLens lens;
    lens.text2 = tooLong;
    EXPECT_FALSE(saveTo(folder.file("long.lns"), [&](DynStream* s) { return lens.Save(s); }));
    EXPECT_NE(std::string(lens.LastError()).find("'text2': the text is too long"), std::string::npos);
    CVantorScript::op message;
    message.code = CVantorScript::OpMessage;
    message.text = tooLong;
    CVantorScript longScript;
    // AddOp has to take the long message, since the refusal is expected from Save: an empty script
    // would have no operation 1 to complain about.
    longScript.AddOp(message);
    EXPECT_FALSE(saveTo(folder.file("long.txt"), [&](DynStream* s) { return longScript.Save(s); }));
    EXPECT_NE(std::string(longScript.LastError()).find("operation 1: the text is too long"), std::string::npos)
        << longScript.LastError();

    EXPECT_TRUE(config.OpenLogStream());  // no log file: nothing to open
    EXPECT_EQ(config.logStream, nullptr);
    // Opening the log does not create missing folders, and after the failure logStream has to stay
    // null so that nothing writes to it.
    config.logFile = folder.file("no/such/folder/head.log");
    EXPECT_FALSE(config.OpenLogStream());
    EXPECT_EQ(config.logStream, nullptr);
    {
        // The inner block ends logging before the file is read; until the stream is closed,
        // written text may still sit in a buffer.
        CVantorConfig logging;
        logging.logFile = folder.file("head.log");
        ASSERT_TRUE(logging.OpenLogStream()) << logging.LastError();
        ASSERT_NE(logging.logStream, nullptr);
        EXPECT_GT(dyn_fprintf(logging.logStream, "%s\n", "first"), 0);
        // A second call may replace the stream, so logStream is read afresh afterwards. The text
        // 'first' has to survive, which rules out reopening with truncation.
        ASSERT_TRUE(logging.OpenLogStream());  // again: appends
        EXPECT_GT(dyn_fprintf(logging.logStream, "%s\n", "second"), 0);
    }  // the destructor closes the stream
    EXPECT_EQ(readFile(folder.file("head.log")), "first\nsecond\n");
}
