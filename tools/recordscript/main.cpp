// Records a short panorama row on a simulated head through the control library's C interface,
// as a host program does, and prints its progress: the library's own lines, the status word as
// it changes, and what the head's modules received.
//
// The simulated head (control module on 0 with the camera's relays, drives on 1 and 2) runs on a
// pseudo-terminal that the library reaches as COM99. The head software's files go into a
// temporary home folder, removed at the end; the user's own settings are not touched.
//
// What the library prints is true of this run: the settings name the camera times that the
// script waits (pre-shot, exposure, no recover wait), and the library's search for the assembly
// file, which looks into its program's folder before the Documents folder, shows a folder
// without the file as "not there" rather than as a failure.
#include "VANTORcontrol.h"

#include "platform/utf8.h"
#include "tools/headsandbox/headsandbox.h"
#include "tools/simhead/controlmodule.h"
#include "tools/simhead/simulatedhead.h"

#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned kCom = headsandbox::kLastFreeCom;
constexpr const char* kHead = "control module on 0, drive on 1, drive on 2";
constexpr int kExposures = 3;
constexpr auto kRunLimit = std::chrono::seconds(60);
constexpr auto kStatusPoll = std::chrono::milliseconds(20);

// The camera times of the script, in milliseconds; the settings carry the same in seconds.
constexpr int kPreShotMs = 200;
constexpr int kExposureMs = 300;

std::string Settings()
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "comPort = %u\n"
                  "maxDeviceId = 2\n"
                  "edition = \"\"\n"
                  "verticalUpperLimit = 90\n"
                  "verticalLowerLimit = -90\n"
                  "preShotTime = %.3f\n"
                  "exposureTime = %.3f\n"
                  "recoverTime = 0\n",
                  kCom, kPreShotMs / 1000.0, kExposureMs / 1000.0);
    return text;
}

// Control module on 0 (pre-trigger relay 0, trigger relay 1), horizontal drive on 1, vertical
// drive on 2.
const char* const kAssembly =
    "name = \"Simulated head\"\n"
    "busIdHorizontal = 1\n"
    "busIdVertical = 2\n"
    "busIdControl = 0\n"
    "busIdTrigger = 0\n"
    "relayTrigger = 1\n"
    "busIdPreTrigger = 0\n"
    "relayPreTrigger = 0\n";

// One row of kExposures stops; the quoted texts are printed as the operations start. Each stop
// waits the pre-shot time after the pre-shot and the exposure time after the shot.
std::wstring Script()
{
    std::wstring script = L"vmove 10 \"Row at 10 degrees\"\n";
    for (int stop = 0; stop < kExposures; ++stop) {
        wchar_t lines[256];
        std::swprintf(lines, sizeof lines / sizeof lines[0],
                      L"hmove %d \"Stop %d of %d\"\nwait idle\npreshot\nwait %d\nshot\nwait %d\nrelease\n",
                      stop * 360 / kExposures, stop + 1, kExposures, kPreShotMs, kExposureMs);
        script += lines;
    }
    return script;
}

void Usage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: recordscript\n"
                 "Runs a short recording script (one row of three exposures) on a simulated head\n"
                 "through the VANTORcontrol library and prints its progress.\n");
}

// The assembly file whose "Opening assembly file <path>... " the library printed last, until
// its outcome follows (the library prints from the thread that initialises it: this one).
std::string g_openingAssembly;

// The library's text as it goes to standard output: a folder of the assembly search that does
// not hold the file at all is "not there", not a failure.
std::string Shown(const std::string& text)
{
    static const std::string opening = "Opening assembly file ";
    if (text.compare(0, opening.size(), opening) == 0 && text.size() > opening.size() + 4
        && text.compare(text.size() - 4, 4, "... ") == 0) {
        g_openingAssembly = text.substr(opening.size(), text.size() - opening.size() - 4);
        return text;
    }
    const std::string path = g_openingAssembly;
    g_openingAssembly.clear();
    if (text == "failed\n" && !path.empty() && ::access(path.c_str(), F_OK) != 0 && errno == ENOENT)
        return "not there\n";
    return text;
}

// The library's output function: its text on standard output as UTF-8.
int PrintLibraryText(const wchar_t* format, ...)
{
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        va_list arguments;
        va_start(arguments, format);
        const int length = std::vswprintf(buffer.data(), buffer.size(), format, arguments);
        va_end(arguments);
        if (length >= 0) {
            std::string text;
            platform::WideToUtf8(buffer.data(), static_cast<size_t>(length), text, false);
            text = Shown(text);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            return length;
        }
        if (buffer.size() >= (1u << 20))
            return -1;
        buffer.resize(buffer.size() * 4);
    }
}

std::string StatusText(uint64_t word)
{
    struct Bit {
        uint64_t mask;
        const char* name;
    };
    const Bit bits[] = {
        {VANTORCONTROL_STATUS_ERROR, "error"},
        {VANTORCONTROL_STATUS_BUSY, "busy"},
        {VANTORCONTROL_STATUS_INITIALISED, "initialised"},
        {VANTORCONTROL_STATUS_INTERRUPTED, "interrupted"},
        {VANTORCONTROL_STATUS_SCRIPT_RUNNING, "script running"},
        {VANTORCONTROL_STATUS_LOADED, "loaded"},
        {VANTORCONTROL_STATUS_LOADING, "loading"},
    };
    std::string text;
    for (const Bit& bit : bits) {
        if (word & bit.mask)
            text += (text.empty() ? "" : ", ") + std::string(bit.name);
    }
    char hex[32];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(word));
    return std::string(hex) + " (" + (text.empty() ? "none" : text) + ")";
}

// Relay commands the control module received since `from`: how often `command` came.
int CountCommand(const simhead::Module& module, size_t from, const std::string& command)
{
    const std::vector<std::string> commands = module.Commands();
    int count = 0;
    for (size_t i = from; i < commands.size(); ++i)
        count += commands[i] == command;
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            Usage(stdout);
            return 0;
        }
        Usage(stderr);
        return 2;
    }

    simhead::SimulatedHead head;
    head.SetWirePacing(true);  // answers arrive as fast as a real line carries them
    std::string error;
    if (!simhead::ConfigureHead(head, kHead, &error) || !head.Start(&error)) {
        std::fprintf(stderr, "recordscript: simulated head: %s\n", error.c_str());
        return 1;
    }
    headsandbox::ThrowawayHome home("recordscript", {{"settings.cfg", Settings()}, {"kelvarhead.asm", kAssembly}});
    if (!home.Ok()) {
        std::fprintf(stderr, "recordscript: cannot make a temporary home folder\n");
        return 1;
    }
    headsandbox::MapComNumber(kCom, head.PortPath());
    std::printf("simulated head \"%s\" on %s as COM%u\n", kHead, head.PortPath().c_str(), kCom);
    std::fflush(stdout);

    wchar_t verbose[] = L"-v";
    wchar_t* arguments[] = {verbose, nullptr};
    VANTORcontrol_context* context = VANTORcontrol_init_redirect(1, arguments, PrintLibraryText);
    if (!context) {
        std::fprintf(stderr, "recordscript: the head did not start\n");
        return 1;
    }

    const simhead::Module* control = head.FindModule(0);
    const size_t before = control->CommandCount();
    std::wstring script = Script();
    bool recorded = VANTORcontrol_scr_clear(context) == 0 && VANTORcontrol_scr_add(context, script.data()) == 0 &&
                    VANTORcontrol_cmd_run(context) == 0;
    if (!recorded)
        std::printf("The recording did not start.\n");

    // The status word as it changes, until the run has ended.
    uint64_t shown = 0;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (recorded) {
        const auto word = static_cast<uint64_t>(VANTORcontrol_status(context));
        if (word != shown) {
            std::printf("[status %s]\n", StatusText(word).c_str());
            std::fflush(stdout);
            shown = word;
        }
        if (!(word & VANTORCONTROL_STATUS_SCRIPT_RUNNING))
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            std::printf("The recording takes too long; aborting it.\n");
            VANTORcontrol_cmd_abort(context);
            recorded = false;
            break;
        }
        std::this_thread::sleep_for(kStatusPoll);
    }

    // What the camera saw: its trigger relay switched on once per exposure.
    const int exposures = CountCommand(*control, before, "L11");
    const int deinit = VANTORcontrol_deinit(context);
    const bool done = recorded && exposures == kExposures && deinit == 0;
    std::printf("Recording %s: %d of %d exposures; head shut down %s.\n", done ? "done" : "FAILED", exposures,
                kExposures, deinit == 0 ? "cleanly" : "with a failure");
    return done ? 0 : 1;
}
