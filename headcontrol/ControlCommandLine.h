// The command line of VANTORcontrol_init and VANTORcontrol_reload.
#pragma once

#include <string>
#include <vector>

namespace headcontrol {

// The switches, in the order each argument is compared with them.
enum class Switch { Help, Question, Version, NoBanner, NoMessages, Settings, Script, Override, Quiet, Verbose, Stay,
                    NoParking, NoReference };

// One argument and the switches it matched: a switch that takes a value takes the next
// argument, which is then compared with the switches later in the table as well (so "-c -q"
// reads the settings from a file named "-q" and is quiet).
struct SwitchMatch {
    Switch which;
    std::wstring value;  // for -c, -s and -o
};
struct ArgumentMatches {
    size_t index = 0;  // of the argument, from 0
    std::wstring argument;
    std::vector<SwitchMatch> matches;
};

struct CommandLine {
    std::vector<ArgumentMatches> arguments;
    // What the switches ask for, in sum.
    bool usage = false;     // -h or -?
    bool version = false;   // -V
    bool noBanner = false;  // -su
    bool quiet = false;     // -q anywhere
    bool hasSettingsFile = false;
    std::wstring settingsFile;  // the last -c
    bool hasScriptFile = false;
    std::wstring scriptFile;    // the last -s
    std::vector<std::wstring> overrides;  // every -o, in order
};

// Parses the arguments. False with error set for an argument that is no switch and for a switch
// whose value is missing; the command line then does nothing at all, and commandLine holds what
// was read up to the fault (whether it asked to be quiet).
bool ParseCommandLine(const std::vector<std::wstring>& arguments, CommandLine& commandLine, std::string& error);

// The text written after an argument's echo (UTF-8, with the value).
std::string SwitchEcho(const SwitchMatch& match);

// The usage text, one string per output call.
const std::vector<std::string>& UsageLines();

}  // namespace headcontrol
