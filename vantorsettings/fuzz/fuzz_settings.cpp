// Feeds arbitrary text to the settings file reader. A refused file changes nothing and says why; an
// accepted one is taken line by line by SetParameter in the same way, its keys work as parameter
// names (push, set, pop), it is written again by Save so that it reads back the same, and it gives
// a recording (or a clear refusal) with and without drives, whose script is written and read back
// the same too.
#include "vantorsettings/VantorSettings.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <cstring>

using namespace vantorfuzz;

namespace {

// Values unlike the defaults, so that a load that changes anything on its way to a refusal shows.
void prepare(CVantorConfig& config)
{
    config.comPort = 9;
    config.edition = "before";
    config.horizontalStops = 5;
    config.preShotTime = 0.25;
    config.workPower[3] = 33;
    config.parkEnabled[31] = true;
}

CVantorConfigValues valuesOf(const CVantorConfig& config)
{
    return config;
}

void checkComputedScript(CVantorConfig& config, bool horizontal, bool vertical)
{
    config.assembly.busIdHorizontal = horizontal ? 1 : -1;
    config.assembly.busIdVertical = vertical ? 2 : -1;
    CVantorScript script;
    require(script.AddOpFromString("message kept"), "a script line is refused");
    const CVantorScript before = script;
    if (!config.ComputeOps(script)) {
        require(script == before, "a refused computation changed the script");
        require(*config.LastError() != 0, "a refused computation gives no reason");
        return;
    }
    require(script.GetOpCnt() <= 200000, "a computed script is longer than the limit");
    bool saved = false;
    const std::string text = savedText([&](DynStream* s) { return script.Save(s); }, &saved);
    require(saved, "a computed script cannot be saved", script.LastError());
    CVantorScript loaded;
    require(loadText(text, [&](DynStream* s) { return loaded.Load(s); }), "a computed script does not load again",
            loaded.LastError());
    require(loaded == script, "a computed script reads back differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    CVantorConfig config;
    prepare(config);
    const CVantorConfigValues before = config;
    if (!loadText(input, [&](DynStream* s) { return config.Load(s); })) {
        require(valuesOf(config) == before, "a refused settings file changed values");
        require(std::strncmp(config.LastError(), "line ", 5) == 0, "a refusal does not name the line",
                config.LastError());
        return 0;
    }
    require(*config.LastError() == 0, "an accepted settings file leaves an error", config.LastError());

    // SetParameter takes what a settings file line holds, so the lines one by one give the same.
    CVantorConfig byLines;
    prepare(byLines);
    for (const Line& line : splitLines(input)) {
        require(!line.tooLong && !line.zeroByte, "a line the reader refuses was accepted");
        if (isBlankOrComment(line.text))
            continue;
        require(byLines.SetParameter(line.text.c_str()), "SetParameter refuses a line the file took",
                line.text + "\n" + byLines.LastError());
    }
    require(valuesOf(byLines) == valuesOf(config), "SetParameter line by line gives other values than Load");

    // The keys of the file are parameter names too (as scripts give them): saved, changed and
    // restored, each gives the values back, and nothing stays saved.
    CVantorConfig parameters;
    static_cast<CVantorConfigValues&>(parameters) = valuesOf(config);
    for (const Line& line : splitLines(input)) {
        if (isBlankOrComment(line.text))
            continue;
        const std::string key = line.text.substr(0, line.text.find('='));
        require(parameters.PushParameter(key.c_str()), "a key of the file cannot be pushed", key);
        parameters.SetReal(key.c_str(), 0.5);
        parameters.SetInt(key.c_str(), -1);
        require(parameters.PopParameter(key.c_str()), "a pushed key cannot be popped", key);
        require(valuesOf(parameters) == valuesOf(config), "a popped key does not give its value back", key);
        require(!parameters.PopParameter(key.c_str()), "a key stays pushed after its pop", key);
    }

    // Saved and read again into fresh settings: the same values, and the same text once more.
    bool saved = false;
    const std::string text = savedText([&](DynStream* s) { return config.Save(s); }, &saved);
    require(saved, "accepted settings cannot be saved", config.LastError());
    CVantorConfig again;
    require(loadText(text, [&](DynStream* s) { return again.Load(s); }), "saved settings do not load",
            text + "\n" + again.LastError());
    require(valuesOf(again) == valuesOf(config), "saved settings read back differently", text);
    require(savedText([&](DynStream* s) { return again.Save(s); }) == text, "a second save writes other text");

    checkComputedScript(config, false, false);
    checkComputedScript(config, true, true);
    checkComputedScript(config, true, false);
    return 0;
}
