// Initialisation, reload and deinitialisation: the exports and the loading of settings,
// assembly description and script.
#include "headcontrol/ControlInit.h"

#include "headcontrol/ControlCommandLine.h"
#include "platform/folders.h"
#include "headcontrol/ControlLabView.h"
#include "headcontrol/ControlOperation.h"
#include "headcontrol/ControlScript.h"
#include "headcontrol/ControlStreamFile.h"
#include "headcontrol/ControlText.h"

#include "devicebus/TrelixEnclosure.h"
#include "vantorsettings/VantorSettings.h"

#include <cstdio>
#include <shared_mutex>
#include <string>
#include <vector>

namespace headcontrol {

using platform::DocumentsFolder;
using platform::HeadSoftwareFolder;
using platform::JoinPath;
using platform::ProgramFolder;
using platform::SystemFolder;

namespace {

bool SettingsVersionFits(int major, int minor)
{
    return major == 1 && minor == 5;
}

bool TrelixVersionFits(int major, int minor)
{
    return major == 2 && minor == 2;
}

void LibraryVersions(int (&settings)[3], int (&trelix)[3])
{
    VANTORsettings_version(&settings[0], &settings[1], &settings[2]);
    Trelix_version(&trelix[0], &trelix[1], &trelix[2]);
}

// The start-up banner: straight to standard output, also when a host redirected the output.
void printBanner()
{
    int settings[3] = {};
    int trelix[3] = {};
    LibraryVersions(settings, trelix);
    WriteStandardOutput(Format("VANTORcontrol library %d.%d.%d\n", kVersionMajor, kVersionMinor, kVersionBuild));
    WriteStandardOutput(Format("Control of modular panoramic heads (Trelix %d.%d.%d, VANTORsettings %d.%d.%d)\n",
                               trelix[0], trelix[1], trelix[2], settings[0], settings[1], settings[2]));
}

bool HasFolder(const std::string& path)
{
    return path.find('/') != std::string::npos;
}

// Step 3 of the reload: the echo of every argument and what its switches set. A command line
// that asks to be quiet writes no echo at all, wherever its "-q" stands.
void ApplySwitches(ControlContext& context, const CommandLine& commandLine)
{
    const auto echo = [&](const std::string& text) {
        if (!commandLine.quiet)
            Progress(context, text);
    };
    echo("Parsing command line switches...\n");
    for (const ArgumentMatches& argument : commandLine.arguments) {
        echo(Format("%02zu: %s", argument.index, Utf8(argument.argument).c_str()));
        for (const SwitchMatch& match : argument.matches) {
            switch (match.which) {
            case Switch::NoMessages:
                context.notify = false;
                break;
            case Switch::Quiet:
                context.quiet = true;
                break;
            case Switch::Verbose:
                context.output = true;
                break;
            case Switch::Stay:
                context.stay = true;
                break;
            case Switch::NoParking:
                context.noParking = true;
                break;
            case Switch::NoReference:
                context.noReference = true;
                break;
            default:
                break;
            }
            echo(SwitchEcho(match));
        }
        echo("\n");
    }
    echo("...end of command line\n");
}

// Step 8: the settings file. False when a file that opened does not load, or when the file that
// "-c" names does not open.
bool LoadSettings(ControlContext& context, const CommandLine& commandLine, const std::string& headFolder)
{
    CVantorConfig& settings = *context.settings;
    std::string path;
    bool named = false;
    if (commandLine.hasSettingsFile) {
        named = true;
        std::string value;
        if (!Utf8Path(commandLine.settingsFile, value)) {
            Notice(context, "The settings file name is not a valid file name.\n");
            return false;
        }
        path = HasFolder(value) ? value : JoinPath(headFolder, value);
    } else {
        path = JoinPath(headFolder, "settings.cfg");
    }
    Progress(context, Format("Loading configuration from %s... ", path.c_str()));
    StreamFile file(path, "r");
    if (!file) {
        Progress(context, "failed\n");
        if (named) {
            // A file the host named and that is not there is a mistake, not a fresh start.
            Notice(context, Format("Settings file %s not found.\n", path.c_str()));
            return false;
        }
        return true;  // the settings the object holds stay
    }
    if (!settings.Load(file.get())) {
        Progress(context, "failed\n");
        Notice(context, Format("Settings file %s does not load: %s\n", path.c_str(), settings.LastError()));
        return false;
    }
    file.Close();
    Progress(context, "OK\n");
    return true;
}

// Step 9: the overrides, in command-line order. A rejected one does not fail the reload.
void ApplyOverrides(ControlContext& context, const CommandLine& commandLine)
{
    if (commandLine.overrides.empty())
        return;
    Progress(context, "Overwriting configuration parameters by:\n");
    for (const std::wstring& override : commandLine.overrides) {
        const std::string text = Utf8(override);
        Progress(context, text);
        const bool applied = context.settings->SetParameter(text.c_str());
        Progress(context, applied ? "   OK\n" : "   failed\n");
    }
}

// The head log of the settings: opened (or closed) as the settings now say. The bus master
// writes its trace into it, so it is replaced under the bus master's log lock.
void OpenHeadLog(ControlContext& context)
{
    CVantorConfig& settings = *context.settings;
    if (settings.logFile.empty() && !settings.logStream)
        return;
    platform::CriticalSectionLock lock(context.enclosure->m_csLog);
    if (!settings.OpenLogStream())
        Notice(context, Format("Log file %s cannot be opened.\n", settings.logFile.c_str()));
}

// Step 10: the assembly description.
bool LoadAssembly(ControlContext& context, const std::string& headFolder)
{
    CVantorConfig& settings = *context.settings;
    if (HasFolder(settings.edition) || settings.edition == "." || settings.edition == "..") {
        Notice(context, Format("The edition name \"%s\" is no file name.\n", settings.edition.c_str()));
        return false;
    }
    const std::string name = settings.edition.empty() ? std::string("kelvarhead.asm") : settings.edition + ".asm";
    const std::string candidates[] = {
        JoinPath(ProgramFolder(), name),
        JoinPath(headFolder, name),
        JoinPath(SystemFolder(), name),
    };
    for (const std::string& path : candidates) {
        if (!HasFolder(path))
            continue;  // a folder that could not be determined
        Progress(context, Format("Opening assembly file %s... ", path.c_str()));
        StreamFile file(path, "r");
        if (!file) {
            Progress(context, "failed\n");
            continue;
        }
        Progress(context, "OK\n");
        Progress(context, "Loading assembly data...");
        if (!settings.assembly.Load(file.get())) {
            Progress(context, "failed\n");
            Notice(context, Format("Assembly file %s does not load: %s\n", path.c_str(), settings.assembly.LastError()));
            return false;
        }
        file.Close();
        Progress(context, "OK\n");
        printConfiguration(context);
        return true;
    }
    Notice(context, "No suitable assembly file found. Please reinstall the application.\n");
    return false;
}

// Step 11: the script that "-s" names. A file that opens nowhere is no failure.
bool LoadScript(ControlContext& context, const CommandLine& commandLine, const std::string& headFolder)
{
    if (!commandLine.hasScriptFile)
        return true;
    std::string name;
    if (!Utf8Path(commandLine.scriptFile, name)) {
        Notice(context, "The script file name is not a valid file name.\n");
        return false;
    }
    return LoadScriptByName(context, name, headFolder, false) != ScriptFileLoad::Refused;
}

// The host's arguments. A null entry ends them early, as argv ends with one: a count larger than
// the vector is not followed past it.
std::vector<std::wstring> ArgumentsOf(int argc, wchar_t** argv)
{
    std::vector<std::wstring> arguments;
    for (int i = 0; argv && i < argc && argv[i]; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

VANTORcontrol_context* initialise(const std::vector<std::wstring>& arguments, VANTORcontrol_output_function output)
{
    ControlContext* context = createControlContext();
    if (!context) {
        const char* failed = "The control context cannot be created.\n";
        if (output)
            output(L"%ls", Wide(failed).c_str());
        else
            WriteWithoutContext(failed);
        return nullptr;
    }
    context->outputFunction = output;
    SetStatus(*context, STATUS_BUSY);
    SetStatus(*context, STATUS_LOADING);
    if (reloadContext(*context, arguments, true) != 0 || !startBus(*context)) {
        destroyControlContext(context);
        return nullptr;
    }
    SetStatus(*context, STATUS_INITIALISED);
    ClearStatus(*context, STATUS_LOADED);
    ClearStatus(*context, STATUS_BUSY);
    return context;
}

}  // namespace

int reloadContext(ControlContext& context, const std::vector<std::wstring>& arguments, bool startup)
{
    if (!IsUsable(&context) || HasStatus(context, STATUS_SCRIPT_RUNNING))
        return -1;

    CommandLine commandLine;
    std::string error;
    if (!ParseCommandLine(arguments, commandLine, error)) {
        if (!context.quiet && !commandLine.quiet)
            Write(context, error + "\n");
        return -1;
    }

    const std::string documents = DocumentsFolder(true);
    const std::string headFolder = HeadSoftwareFolder(documents);

    context.notify = true;
    ApplySwitches(context, commandLine);
    if (context.quiet)
        context.output = false;

    if (startup && !commandLine.noBanner && !context.quiet)
        printBanner();

    if (commandLine.usage) {
        printUsage(context);
        ReplaceStatus(context, 0);
        return -1;
    }
    if (commandLine.version) {
        printVersionInfo(context);
        ReplaceStatus(context, 0);
        return -1;
    }

    int settingsVersion[3] = {};
    int trelixVersion[3] = {};
    LibraryVersions(settingsVersion, trelixVersion);
    if (!SettingsVersionFits(settingsVersion[0], settingsVersion[1]) ||
        !TrelixVersionFits(trelixVersion[0], trelixVersion[1])) {
        Notice(context, "Library dependency fault...\n");
        printVersionInfo(context);
        return -1;
    }

    if (!LoadSettings(context, commandLine, headFolder))
        return -1;
    ApplyOverrides(context, commandLine);
    PublishLogLevel(context);
    OpenHeadLog(context);
    if (!LoadAssembly(context, headFolder))
        return -1;
    if (!LoadScript(context, commandLine, headFolder))
        return -1;

    if (platform::HostWindow* window = findHostWindow())
        context.hostWindow = window;
    context.enclosure->m_hNotifyWnd = context.notify ? context.hostWindow.load() : nullptr;

    SetStatus(context, STATUS_LOADED);
    ClearStatus(context, STATUS_LOADING);
    return 0;
}

void printVersionInfo(ControlContext& context)
{
    if (context.quiet)
        return;
    int settings[3] = {};
    int trelix[3] = {};
    LibraryVersions(settings, trelix);
    Write(context, Format("VANTORcontrol library %d.%d.%d\n", kVersionMajor, kVersionMinor, kVersionBuild));
    Write(context, Format("VANTORsettings library %d.%d.%d ", settings[0], settings[1], settings[2]));
    Write(context, SettingsVersionFits(settings[0], settings[1]) ? "[OK]\n" : "[!!]\n");
    Write(context, Format("Trelix library %d.%d.%d ", trelix[0], trelix[1], trelix[2]));
    Write(context, TrelixVersionFits(trelix[0], trelix[1]) ? "[OK]\n" : "[!!]\n");
}

void printUsage(ControlContext& context)
{
    if (context.quiet)
        return;
    for (const std::string& line : UsageLines())
        Write(context, line);
}

void printConfiguration(ControlContext& context)
{
    if (!context.output)
        return;
    const CVantorConfig& settings = *context.settings;
    Progress(context, Format("Edition: %s\n", settings.edition.c_str()));
    Progress(context, Format("Port: %d\n", settings.comPort));
    Progress(context, Format("Max. device count: %d\n", static_cast<int>(settings.maxDeviceId)));
    Progress(context, settings.simultaneous ? "Simultaneous: true\n" : "Simultaneous: false\n");
    Progress(context, settings.packetRate == 0 ? std::string("Packetrate: infinite\n")
                                               : Format("Packetrate: %d ppm\n", settings.packetRate));
    Progress(context, Format("Bracketing: %d\n", settings.bracketing));
    Progress(context, Format("Repetitions: %d\n", settings.repetitions));
    Progress(context, Format("Pre-shot time: %.02fs\n", settings.preShotTime));
    Progress(context, Format("Exposure time: %.02fs\n", settings.exposureTime));
    Progress(context, Format("Recover time: %.02fs\n", settings.recoverTime));
    Progress(context, Format("Horizontal acceleration: %.02f%%\n", settings.horizontalSpeed * 100));
    Progress(context, Format("Vertical acceleration: %.02f%%\n", settings.verticalSpeed * 100));
    Progress(context, Format("Global acceleration: %.02f%%\n", settings.globalSpeed * 100));
    Progress(context, "\n");
}

void WriteWithoutContext(const std::string& text)
{
    FILE* log = std::fopen(kLogFileName, "r");
    if (!log) {
        WriteStandardOutput(text);
        return;
    }
    std::fclose(log);
    logToFileAndConsole(text);
}

}  // namespace headcontrol

using namespace headcontrol;

namespace {

// Takes the context's use lock exclusively for a reload, which is refused while a script runs
// (a running script holds the lock for its whole run). Other exports hold it only briefly.
bool LockForReload(ControlContext& context, std::unique_lock<std::shared_mutex>& use)
{
    for (;;) {
        if (!IsUsable(&context) || context.workerRunning || HasStatus(context, STATUS_SCRIPT_RUNNING))
            return false;
        use = std::unique_lock<std::shared_mutex>(context.inUse, std::try_to_lock);
        if (use.owns_lock())
            return IsUsable(&context);
        platform::SleepMs(5);
    }
}

}  // namespace

extern "C" {

VANTORCONTROL_API VANTORcontrol_context* VANTORcontrol_init(int argc, wchar_t** argv)
{
    return initialise(ArgumentsOf(argc, argv), nullptr);
}

VANTORCONTROL_API VANTORcontrol_context* VANTORcontrol_init_redirect(int argc, wchar_t** argv,
                                                                     VANTORcontrol_output_function output)
{
    return initialise(ArgumentsOf(argc, argv), output);
}

VANTORCONTROL_API VANTORcontrol_context* VANTORcontrol_init_LabView(VANTORcontrol_LStrArrayHandle args)
{
    if (!args)
        return nullptr;
    std::vector<std::wstring> arguments;
    std::string error;
    if (!ArgumentsOfLabViewArray(args, arguments, error)) {
        WriteWithoutContext(error + "\n");
        return nullptr;
    }
    return initialise(arguments, nullptr);
}

VANTORCONTROL_API int VANTORcontrol_reload(VANTORcontrol_context* handle, int argc, wchar_t** argv)
{
    ControlContext* context = Find(handle);
    if (!context)
        return -1;
    std::lock_guard<std::mutex> lock(context->lifecycle);
    std::unique_lock<std::shared_mutex> use;
    if (!LockForReload(*context, use))
        return -1;
    return reloadContext(*context, ArgumentsOf(argc, argv), false);
}

VANTORCONTROL_API int VANTORcontrol_reload_LabView(VANTORcontrol_context* handle, VANTORcontrol_LStrArrayHandle args)
{
    ControlContext* context = Find(handle);
    if (!context)
        return -1;
    if (!args)
        return 0;
    std::lock_guard<std::mutex> lock(context->lifecycle);
    std::unique_lock<std::shared_mutex> use;
    if (!LockForReload(*context, use))
        return -1;
    std::vector<std::wstring> arguments;
    std::string error;
    if (!ArgumentsOfLabViewArray(args, arguments, error)) {
        Notice(*context, error + "\n");
        return -1;
    }
    return reloadContext(*context, arguments, false);
}

VANTORCONTROL_API int VANTORcontrol_deinit(VANTORcontrol_context* handle)
{
    ControlContext* context = Find(handle);
    // A script's own thread (a host's output function called from it) cannot wait for its end.
    if (!context || RunsScriptOf(*context))
        return -1;
    {
        // The script run ends first, before the lifecycle lock that a host's output function,
        // called on the worker, may still take.
        ContextUse use(handle);
        if (use)
            StopScriptRuns(*use);
    }
    std::lock_guard<std::mutex> lock(context->lifecycle);
    if (!IsUsable(context)) {
        destroyControlContext(context);
        return -1;
    }
    const bool initialised = HasStatus(*context, STATUS_INITIALISED);
    // Running operations end at the abort event (signalled again: nothing of this context resets
    // it after the script run was stopped), and the shutdown waits until every use (a synchronous
    // run included) has ended.
    StopScriptRuns(*context);
    std::unique_lock<std::shared_mutex> use(context->inUse);
    if (initialised)
        shutdownDevices(*context);
    destroyControlContext(context);
    return initialised ? 0 : -1;
}

}  // extern "C"
