/*
 * Turns an argument list into a CommandLine record and supplies the echo and usage texts. One
 * table serves both directions: ParseCommandLine walks its rows to recognise an argument, and
 * SwitchEcho finds the row of a parsed match again. Row order therefore shapes the parsing but not
 * the echo. Nothing is printed here; faults go back through the error string.
 */
#include "headcontrol/ControlCommandLine.h"

#include "headcontrol/ControlText.h"

namespace headcontrol {

namespace {

struct SwitchInfo {
    Switch which;
    const wchar_t* text;
    bool takesValue;
    const char* echo;  // " - ...", followed by the value for switches that take one
};

// Compared exactly and case-sensitively, in this order.
constexpr SwitchInfo kSwitches[] = {
    {Switch::Help, L"-h", false, " - print usage information"},
    {Switch::Question, L"-?", false, " - print usage information"},
    {Switch::Version, L"-V", false, " - print version information"},
    {Switch::NoBanner, L"-su", false, " - suppress startup banner"},
    {Switch::NoMessages, L"-swm", false, " - suppress HAL notification messages"},
    {Switch::Settings, L"-c", true, " - user defined configuration file "},
    {Switch::Script, L"-s", true, " - user defined script file: "},
    {Switch::Override, L"-o", true, " - configuration overwrite: "},
    {Switch::Quiet, L"-q", false, " - be quiet"},
    {Switch::Verbose, L"-v", false, " - be verbose"},
    {Switch::Stay, L"-n", false, " - stay at the last position"},
    {Switch::NoParking, L"-p", false, " - do not go to parking position"},
    {Switch::NoReference, L"-nr", false, " - do not initially reference gears"},
};

// Each Switch value has a row, so the fallback is not reached today; a new enumerator without a
// row would be echoed as help.
const SwitchInfo& Info(Switch which)
{
    for (const SwitchInfo& info : kSwitches) {
        if (info.which == which)
            return info;
    }
    return kSwitches[0];
}

}  // namespace

// Collects into a local record and moves it out on every return, so the caller's old contents are
// replaced even on failure. The argument that fails is not added to the list, but flags and file
// names set by its earlier matches stay.
bool ParseCommandLine(const std::vector<std::wstring>& arguments, CommandLine& commandLine, std::string& error)
{
    CommandLine parsed;
    for (size_t i = 0; i < arguments.size(); ++i) {
        ArgumentMatches argument;
        // Taken before a value can advance i, so it remains the position of the switch itself.
        argument.index = i;
        argument.argument = arguments[i];
        std::wstring compared = arguments[i];
        // The scan goes on after a match. "-c -V" names the file "-V" and leaves version false,
        // because the -V row lies above -c. In "-s -o a=1" the value "-o" matches the later -o
        // row, which takes "a=1", so one pass uses three arguments.
        for (const SwitchInfo& info : kSwitches) {
            if (compared != info.text)
                continue;
            SwitchMatch match{info.which, std::wstring()};
            if (info.takesValue) {
                // With just "-s -o", -s takes "-o", then the -o row fails here and reports
                // argument 1.
                if (i + 1 >= arguments.size()) {
                    error = Format("The switch %s needs a value (argument %zu).", Utf8(compared).c_str(), i);
                    commandLine = std::move(parsed);
                    return false;
                }
                match.value = arguments[++i];
                compared = match.value;  // compared with the later switches, too
            }
            switch (info.which) {
            case Switch::Help:
            case Switch::Question:
                parsed.usage = true;
                break;
            case Switch::Version:
                parsed.version = true;
                break;
            case Switch::NoBanner:
                parsed.noBanner = true;
                break;
            case Switch::Settings:
                parsed.hasSettingsFile = true;
                parsed.settingsFile = match.value;
                break;
            case Switch::Script:
                parsed.hasScriptFile = true;
                parsed.scriptFile = match.value;
                break;
            case Switch::Override:
                parsed.overrides.push_back(match.value);
                break;
            case Switch::Quiet:
                parsed.quiet = true;
                break;
            // -swm, -v, -n, -p and -nr set no summary field; they are found only in the recorded
            // matches.
            default:
                break;
            }
            argument.matches.push_back(std::move(match));
        }
        if (argument.matches.empty()) {
            error = Format("Unknown command line switch \"%s\" (argument %zu).", Utf8(arguments[i]).c_str(), i);
            commandLine = std::move(parsed);
            return false;
        }
        parsed.arguments.push_back(std::move(argument));
    }
    commandLine = std::move(parsed);
    return true;
}

std::string SwitchEcho(const SwitchMatch& match)
{
    const SwitchInfo& info = Info(match.which);
    std::string echo = info.echo;
    if (info.takesValue)
        echo += Utf8(match.value);
    return echo;
}

const std::vector<std::string>& UsageLines()
{
    // Built on the first call and shared by later ones; the strings carry their own line ends.
    static const std::vector<std::string> lines = {
        "VANTORcontrol_init parameters:\n",
        "\n",
        "-c <file>        Configuration file to be used instead of 'settings.cfg'.\n",
        "-o <cfg>=<value> additional configuration\n",
        "-h               Shows this usage information.\n",
        "-n               Stay at the last position on shutting down.\n",
        "-nr              Do not initially reference gears.\n",
        "-p               Do not go to parking position.\n",
        "-s <file>        Userdefined script-file to be used.\n",
        "-v               Be verbose.\n",
        "-q               Be quiet. Doesn't output anything at all.\n",
        "-V               Print version information.\n",
        "-su              Suppress startup banner.\n",
        "-swm             Suppress HAL notification messages\n",
        "\nParameters are read from left to right and can overwrite each other.\n\n",
    };
    return lines;
}

}  // namespace headcontrol
