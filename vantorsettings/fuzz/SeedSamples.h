// Samples for the seed corpora of the settings library's fuzz harnesses: settings, assembly
// descriptions, scripts and lenses built here and written by the library's own Save, plus the
// shipped example files. An empty text stands for a writer that failed.
#pragma once

#include "vantorsettings/VantorSettings.h"

#include "FuzzSupport.h"

#include <string>
#include <vector>

#ifndef VANTORSETTINGS_EXAMPLES
#error "VANTORSETTINGS_EXAMPLES must name the examples folder"
#endif

namespace vantorfuzz {

inline std::string examplePath(const char* name)
{
    return std::string(VANTORSETTINGS_EXAMPLES) + "/" + name;
}

// Takes any object whose Save(DynStream*) can be called through a const reference. When Save
// answers false, whatever it had already written is thrown away, so that a half-written file
// cannot pass for a seed and writeSeedCorpus stops at the empty text.
template <typename T>
std::string saved(const T& object)
{
    bool ok = false;
    const std::string text = savedText([&](DynStream* s) { return object.Save(s); }, &ok);
    return ok ? text : std::string();
}

// The example head: a horizontal and a vertical drive and a control module.
inline CVantorAssembly exampleAssembly()
{
    CVantorAssembly assembly;
    loadText(readFile(examplePath("kelvarhead.asm")), [&](DynStream* s) { return assembly.Load(s); });
    return assembly;
}

// Settings that differ from the defaults in every key, texts with characters that need escapes.
inline void fillSettings(CVantorConfig& config)
{
    config.comPort = 7;
    config.maxDeviceId = 12;
    config.simultaneous = true;
    config.packetRate = 1200;
    config.logLevel = -3;
    config.logFile = "/tmp/head log #1.txt";
    config.edition = "kelvar \"pro\"\t\x01";
    config.hibernationFile = "C:\\Users\\me\\hibernate.bin";
    config.hibernated = true;
    // Holds bytes above 0x7f, two UTF-8 characters of two and three bytes, which have to come back
    // from a file byte for byte.
    config.lensName = "Tele 70-200 \xc3\xa4\xe2\x82\xac";
    config.showStepMessages = false;
    config.horizontalField = 187.5;
    config.horizontalStops = 7;
    config.twistLimit = 360;
    config.twistLowerLimit = -0.1;
    config.optimizeImageCount = true;
    config.quickShotPattern = 0.25;
    config.verticalUpperLimit = 72.3;
    config.verticalLowerLimit = -45.25;
    config.verticalStops = 3;
    config.bracketing = 3;
    config.bracketingOrder = 4;
    config.bracketingStep = 2;
    config.repetitions = 1;
    config.aperture = 5.6;
    config.focus = 1234;
    config.preShotTime = 0.1;
    // One third has no exact decimal form, so it compares equal after a reload when Save writes
    // enough digits, up to 17 significant ones for a double.
    config.exposureTime = 1.0 / 3.0;
    config.recoverTime = 2;
    config.globalSpeed = 0.9;
    config.horizontalSpeed = 0.333;
    config.verticalSpeed = 2;
    config.xSpeed = 0.01;
    config.ySpeed = 0.02;
    config.zSpeed = 0.03;
    config.driveSpeed = 0.5;
    config.batteryEmpty = 10;
    config.batteryFull = 14;
    config.accelerationTime[3] = 250;
    config.workPower[0] = 100;
    // An array element is a key of its own in the file, as in "workPower[ 4 ]" below; index 0
    // above and 31 here take in low and high ones.
    config.sleepPower[31] = 0;
    config.parkEnabled[2] = true;
    config.parkPosition[2] = -90;
    config.parkPosition[17] = 1e-7;
}

// Settings of recordings of each kind, small enough for a seed.
inline std::vector<std::string> settingsTexts()
{
    std::vector<std::string> texts;
    CVantorConfig defaults;
    texts.push_back(saved(defaults));
    CVantorConfig filled;
    fillSettings(filled);
    texts.push_back(saved(filled));
    CVantorConfig quick;
    quick.quickShot = true;
    quick.quickShotPattern = 0.5;
    quick.horizontalField = 120;
    quick.twistLimit = 200;
    quick.twistLowerLimit = -200;
    texts.push_back(saved(quick));
    CVantorConfig twister;
    twister.twisterMode = true;
    twister.verticalStops = 3;
    twister.horizontalStops = 24;
    texts.push_back(saved(twister));
    CVantorConfig manual;
    manual.exposureTime = -1;
    manual.recoverTime = -1;
    manual.horizontalStops = 3;
    manual.verticalStops = 1;
    texts.push_back(saved(manual));
    // Goes in byte for byte, without a Load and Save that would bring it to the library's own
    // layout.
    texts.push_back(readFile(examplePath("settings.cfg")));
    // What a person may write: comments, CRLF, other boolean words, hexadecimal, unquoted text.
    texts.push_back("# by hand\r\nhorizontalStops = 0x10   # sixteen\r\nquickShot = yes\r\nsimultaneous = OFF\r\n"
                    "edition = kelvar  # unquoted\r\nlogFile = \"a\\\\b\\x7f\\n\"\r\nworkPower[ 4 ] = +55\r\n"
                    "parkPosition[0x1f] = -1e2\r\n\r\n   \r\nverticalLowerLimit=-0.5");
    return texts;
}

// A refused table ends the function with a list of one empty text. That text matters:
// writeSeedCorpus reports it and answers 1, while a list of no texts would pass as a success with
// no files written.
inline std::vector<std::string> assemblyTexts()
{
    std::vector<std::string> texts;
    texts.push_back(saved(CVantorAssembly()));
    texts.push_back(readFile(examplePath("kelvarhead.asm")));
    CVantorAssembly full;
    full.name = "Kelvar \"XL\"\tzwei # not a comment";
    full.deviceType = 31;
    full.busIdHorizontal = 1;
    full.busIdVertical = 2;
    full.busIdHorizontal2 = 3;
    full.busIdZoom = 4;
    full.busIdLaser = 6;
    full.busIdAperture = 7;
    full.busIdFocus = 7;
    full.busIdControl = 5;
    full.busIdSupply = 5;
    full.busIdSlideX = 8;
    full.busIdSlideY = 9;
    full.busIdSlideZ = 10;
    // Control, supply, trigger and pre-trigger share bus id 5 here, as aperture and focus share 7,
    // so ids need not differ between roles.
    full.busIdTrigger = 5;
    full.relayTrigger = -2;
    full.busIdPreTrigger = 5;
    full.laserOffset = 12.5;
    full.laserScale = 0.999;
    full.pointerOrientationH = 1.5;
    full.pointerOrientationV = -2.25;
    full.pointerOffsetLateral = 30;
    full.pointerOffsetVertical = -40;
    full.pointerOffsetRadial = 0.1;
    full.pointerDistanceDivisor = 1000;
    const int32_t x1[] = {0, 1000, 2000, 3000};
    const int32_t y1[] = {-3, 1002, 1998, 3001};
    // x runs down from the largest to the smallest int32_t. The smallest is written as a
    // subtraction because 2147483648 does not fit an int, so -2147483648 would have a wider type.
    const int32_t x2[] = {2147483647, -2147483647 - 1};
    const int32_t y2[] = {5, -5};
    full.SetDriveCalibrationTable(1, x1, y1, 4);
    full.SetDriveCalibrationTable(31, x2, y2, 2);
    full.SetFStopTable({{1.4, 14}, {2.8, 28}, {5.6, 56.5}, {22, 220}});
    texts.push_back(saved(full));
    CVantorAssembly falling;
    falling.name = "iris counts down";
    falling.busIdAperture = 3;
    // The values fall from 900 to -300 while the f-numbers still rise, the opposite direction to
    // the table above, and they reach 0 at f-number 16.
    if (!falling.SetFStopTable({{2, 900}, {4, 600}, {8, 300}, {16, 0}, {32, -300}}))
        return {std::string()};
    texts.push_back(saved(falling));
    CVantorAssembly extreme;
    // The numbers go near the ends of a double, whose largest is about 1.8e308. Between the last
    // two rows both columns grow by about 1e300, so an interpolation that multiplies the two
    // differences before it divides would overflow.
    if (!extreme.SetFStopTable({{1e-300, -1.5e308}, {1, 0}, {1e300, 1e300}}))
        return {std::string()};
    texts.push_back(saved(extreme));
    return texts;
}

inline std::vector<std::string> lensTexts()
{
    std::vector<std::string> texts;
    CVantorLens rising;
    rising.text1 = "Zoom 24-70 mm";
    rising.text2 = "f/2.8 \"L\"";
    // A marker is a focal length followed by a drive angle. The lengths have to rise from marker
    // to marker; the angles may rise, as here, or fall, as in the next lens.
    if (!rising.zoomDrive.SetMarkers({{24, 0}, {35, 30.25}, {50, 62.5}, {70, 112.5}}))
        return {std::string()};
    texts.push_back(saved(rising));
    CVantorLens falling;
    falling.text1 = "Tele";
    if (!falling.zoomDrive.SetMarkers({{70, 0}, {135, -45.5}, {200, -90}}))
        return {std::string()};
    texts.push_back(saved(falling));
    texts.push_back(saved(CVantorLens()));
    CVantorLens extreme;
    // Between the last two markers the length changes by about 1e300 and the angle by 1.5e308,
    // each finite by itself while their product is not.
    if (!extreme.zoomDrive.SetMarkers({{1e-300, 1e300}, {1, 0}, {1e300, -1.5e308}}))
        return {std::string()};
    texts.push_back(saved(extreme));
    texts.push_back("text1 = \"Zoom 24-70 mm\"\ntext2 = \"f/2.8\"\nmarkers {\n    24  0\n    50  62.5\n    70  112.5\n}\n");
    return texts;
}

// A refused computation and a failed save both give the empty text that stops the generator.
// config is not const: ComputeOps leaves its reason for a refusal in it.
inline std::string computedScript(CVantorConfig& config)
{
    CVantorScript script;
    return config.ComputeOps(script) ? saved(script) : std::string();
}

inline std::vector<std::string> scriptTexts()
{
    std::vector<std::string> texts;
    {
        CVantorConfig config;
        loadText(readFile(examplePath("settings.cfg")), [&](DynStream* s) { return config.Load(s); });
        config.assembly = exampleAssembly();
        config.horizontalStops = 6;
        config.verticalStops = 2;
        texts.push_back(computedScript(config));
        config.quickShot = true;
        config.quickShotPattern = 0.5;
        texts.push_back(computedScript(config));
        // The same config goes through each variant, so the mode of the previous one is switched
        // off before the next is switched on.
        config.quickShot = false;
        config.twisterMode = true;
        texts.push_back(computedScript(config));
        config.twisterMode = false;
        config.horizontalStops = 2;
        config.verticalStops = 1;
        config.aperture = 8;
        config.focus = 300;
        config.bracketing = 3;
        config.bracketingStep = 3;
        config.recoverTime = -1;
        texts.push_back(computedScript(config));
    }
    // Every form, the general form for records no short form holds, and texts that need quotes.
    CVantorScript all;
    // The op lines spell a record out in numbers: a code, five more numbers and, in one of them, a
    // text. A code such as 0xFFFFFFFE needs all 32 bits of an unsigned type.
    const char* lines[] = {
        "aperture 8", "focus 1200", "vmove 60 \"row 1\"", "hmove -0.25", "wait idle", "wait 500", "waitcamera 1000",
        "resume", "resume 30 -15", "resumed 359.99 -89.5", "preshot", "shot", "release", "interrupt",
        "message Row 1 # done", "message \"  padded\\tquoted \\x01\"", "zoom 12.5", "syncpreshot 2 10 1000 250",
        "syncshot 3 1 2 3", "hsync 1", "quickshot 10 360", "twister 2 12 90", "drive 4 90",
        "setint horizontalStops 8", "setreal exposureTime 0.5", "push exposureTime", "pop exposureTime",
        "raw 3 G100", "raw 31 \"S 1 2\"", "op 0x7000 2 1.5 2 3 4 \"note\"", "op 1 5 45 0 0 0",
        "op 0xFFFFFFFE -1 0 0 0 0", "op 128 -1 0 0 0 0", "op 8 -1 2500.5 0 0 0",
    };
    for (const char* line : lines) {
        // A refused line gives up the texts collected so far as well. A blank or comment line
        // would be accepted here without adding a record.
        if (!all.AddOpFromString(line))
            return {std::string()};
    }
    texts.push_back(saved(all));
    // As a person writes a script: names in any case, codes, comments, CRLF, no end of line.
    texts.push_back("# profile\r\nAPERTURE 8\r\n2 60\r\n1 0\r\n4 -1\r\n\r\n   # a comment\r\nresume\r\n"
                    "waitcamera 1000\r\n16\r\nwait 500\r\nShot\r\nwait 0x3e8\r\nrelease\r\nhmove 90 \"second stop\"\r\n"
                    "message Row 1 done\r\n0xFFFFFFFF 5 R1\r\nop 4 -1 1500 0 0 0\r\nop 0x10000002 -1 1 2 3 4\r\n"
                    "0x80000002 bracketing 3");
    return texts;
}

}  // namespace vantorfuzz
