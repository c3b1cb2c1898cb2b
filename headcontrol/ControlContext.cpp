#include "headcontrol/ControlContext.h"

#include "headcontrol/ControlText.h"

#include "devicebus/TrelixEnclosure.h"
#include "vantorsettings/VantorConfig.h"

#include <cstdio>
#include <new>
#include <unordered_set>
#include <vector>

namespace headcontrol {

namespace {

// Every context this library made. Never destroyed, and the contexts in it are never freed: a
// host may pass a handle after its deinitialisation, or after the process began to run down.
struct Registry {
    std::mutex mutex;
    std::unordered_set<const ControlContext*> known;
    std::vector<std::unique_ptr<ControlContext>> contexts;
};

Registry& Contexts()
{
    static Registry* registry = new Registry;
    return *registry;
}

// One writer at a time on the log file and standard output, so lines of several threads do not
// interleave inside one call.
std::mutex& OutputMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

void Notify(ControlContext& context)
{
    platform::PostToHostWindow(context.hostWindow, platform::WM_CONTROL_STATUS, 0, 0);
}

bool LogFileExists()
{
    FILE* file = std::fopen(kLogFileName, "r");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

void WriteStandardOutputLocked(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

ControlContext* createControlContext()
{
    std::unique_ptr<ControlContext> context(new (std::nothrow) ControlContext);
    if (!context)
        return nullptr;
    try {
        context->settings = std::make_unique<CVantorConfig>();
        context->enclosure = std::make_unique<CTrelixEnclosure>();
        context->breakEvent = std::make_unique<platform::Event>(platform::Event::ManualReset, false);
        context->resumeEvent = std::make_unique<platform::Event>(platform::Event::ManualReset, false);
        context->abortEvent = std::make_unique<platform::Event>(platform::Event::ManualReset, false);
    } catch (const std::exception&) {
        return nullptr;  // the unique_ptrs free what was made
    }
    context->alive = true;
    const bool logFile = LogFileExists();
    context->logToFile = logFile;
    context->output = logFile;

    Registry& registry = Contexts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    try {
        registry.contexts.reserve(registry.contexts.size() + 1);
        registry.known.insert(context.get());
    } catch (const std::exception&) {
        return nullptr;
    }
    registry.contexts.push_back(std::move(context));
    return registry.contexts.back().get();
}

void destroyControlContext(ControlContext* context)
{
    if (!context)
        return;
    context->alive = false;
    context->hostWindow = nullptr;
    // The bus master first: its threads read the settings' log stream and level until it closes.
    context->enclosure.reset();
    context->busLogLevels.clear();
    context->settings.reset();
    context->breakEvent.reset();
    context->resumeEvent.reset();
    context->abortEvent.reset();
    context->stay = false;
    context->noParking = false;
    context->noReference = false;
    context->output = false;
    context->quiet = false;
    context->notify = false;
    context->status = 0;
    context->motion = 0;
    context->servo = 0;
    context->workerRunning = false;
    context->outputFunction = nullptr;
    context->logToFile = false;
    context->lastReleaseTick = 0;
}

ControlContext* Find(VANTORcontrol_context* handle)
{
    if (!handle)
        return nullptr;
    Registry& registry = Contexts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.known.count(handle) ? handle : nullptr;
}

bool IsUsable(const ControlContext* context)
{
    return context && context->settings && context->enclosure;
}

void PublishLogLevel(ControlContext& context)
{
    const int level = context.settings->logLevel;
    if (!context.busLogLevels.empty() && *context.busLogLevels.back() == level)
        return;
    context.busLogLevels.push_back(std::make_unique<int>(level));
    context.enclosure->m_pLogLevel = context.busLogLevels.back().get();
}

uint64_t SetStatus(ControlContext& context, uint64_t bits)
{
    const uint64_t before = context.status.fetch_or(bits);
    if ((before | bits) != before)
        Notify(context);
    return before;
}

void ClearStatus(ControlContext& context, uint64_t bits)
{
    const uint64_t before = context.status.fetch_and(~bits);
    if ((before & ~bits) != before)
        Notify(context);
}

void ReplaceStatus(ControlContext& context, uint64_t word)
{
    if (context.status.exchange(word) != word)
        Notify(context);
}

bool HasStatus(const ControlContext& context, uint64_t bits)
{
    return (context.status.load() & bits) == bits;
}

void Write(ControlContext& context, const std::string& text)
{
    if (text.empty())
        return;
    if (VANTORcontrol_output_function function = context.outputFunction) {
        // The host's function gets finished text as an argument, never as its format.
        const std::wstring wide = Wide(text);
        function(L"%ls", wide.c_str());
        return;
    }
    if (context.logToFile)
        logToFileAndConsole(text);
    else
        WriteStandardOutput(text);
}

void logToFileAndConsole(const std::string& text)
{
    std::lock_guard<std::mutex> lock(OutputMutex());
    // Opened for each text, so that the host may move or empty the log between calls.
    if (FILE* log = std::fopen(kLogFileName, "a+")) {
        std::fwrite(text.data(), 1, text.size(), log);
        std::fclose(log);
    }
    WriteStandardOutputLocked(text);
}

void Progress(ControlContext& context, const std::string& text)
{
    if (context.output)
        Write(context, text);
}

void Notice(ControlContext& context, const std::string& text)
{
    if (!context.quiet)
        Write(context, text);
}

void WriteStandardOutput(const std::string& text)
{
    std::lock_guard<std::mutex> lock(OutputMutex());
    WriteStandardOutputLocked(text);
}

}  // namespace headcontrol
