// Script execution: editing the recording script (clear, load, save, add lines), running it once
// or endlessly on a worker thread or once on the host's thread, and pausing, resuming and
// aborting a run.
//
// One run at a time: a run takes the context's running marker with a compare-exchange, so a
// second run is refused (-1) even when a framed operation has cleared STATUS_BUSY meanwhile. A
// run holds the context's use lock for its whole length; the deinitialisation marks the context
// as stopping, signals the abort event and joins the worker before it takes that lock
// exclusively. Every wait of a run ends at the abort event, so the join is short.
#include "headcontrol/ControlScript.h"

#include "platform/folders.h"
#include "platform/replacefile.h"
#include "platform/stream.h"
#include "headcontrol/ControlOperation.h"
#include "headcontrol/ControlOps.h"
#include "headcontrol/ControlStreamFile.h"
#include "headcontrol/ControlText.h"

#include "devicebus/TrelixEnclosure.h"
#include "vantorsettings/VantorConfig.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace headcontrol {

using platform::DocumentsFolder;
using platform::HeadSoftwareFolder;
using platform::JoinPath;
using platform::ProgramFolder;
using platform::SystemFolder;

namespace {

// The endless worker looks for added operations this often (and for an abort meanwhile).
constexpr uint32_t kEndlessIdleMs = 100;
// A paused pass looks for the abort event this often while it waits for the resume event.
constexpr uint32_t kPauseSliceMs = 20;
// Bus ids a module can have; a raw command to any other reaches nobody.
constexpr int32_t kHighestBusId = 31;

// The context whose script the calling thread runs, if any.
thread_local const ControlContext* t_scriptContext = nullptr;

class RunningHere {
public:
    explicit RunningHere(const ControlContext& context) : m_previous(t_scriptContext) { t_scriptContext = &context; }
    ~RunningHere() { t_scriptContext = m_previous; }
    RunningHere(const RunningHere&) = delete;
    RunningHere& operator=(const RunningHere&) = delete;

private:
    const ControlContext* m_previous;
};

enum class RunKind { Once, Endless, Sync };

bool HasOperation(ControlContext& context, unsigned long index)
{
    std::lock_guard<std::recursive_mutex> lock(context.scriptMutex);
    return context.settings->script.GetOp(index) != nullptr;
}

// A copy of the operation at index: hosts may add operations while it runs.
bool TakeOperation(ControlContext& context, unsigned long index, CVantorScript::op& operation)
{
    std::lock_guard<std::recursive_mutex> lock(context.scriptMutex);
    const CVantorScript::op* stored = context.settings->script.GetOp(index);
    if (!stored)
        return false;
    operation = *stored;
    operation.next = nullptr;
    return true;
}

// The value of codes 4, 8 and 0x4000, read as the 32-bit unsigned number it is on the wire of
// the script format ("wait idle" is -1, i.e. 0xFFFFFFFF).
uint32_t UnsignedValue(const CVantorScript::op& operation)
{
    return static_cast<uint32_t>(operation.value1.integer);
}

// Runs one operation; false when its failure ends the pass.
bool RunOperation(ControlContext& context, const CVantorScript::op& operation)
{
    switch (operation.code) {
    case CVantorScript::OpHorizontalMove:
        moveHorizontal(context, operation.value1.real, 0, 0);
        return true;
    case CVantorScript::OpVerticalMove:
        moveVertical(context, operation.value1.real, 0, 0);
        return true;
    case CVantorScript::OpWait:
        waitIdle(context, UnsignedValue(operation));
        return true;
    case CVantorScript::OpWaitCamera:
        return waitCamera(context, static_cast<int64_t>(UnsignedValue(operation)));
    case CVantorScript::OpPreShot:
        return preshoot(context);
    case CVantorScript::OpShot:
        return shoot(context);
    case CVantorScript::OpRelease:
        return releaseShutter(context);
    case CVantorScript::OpMessage:
    case CVantorScript::OpResumePoint:
    case CVantorScript::OpResumePointPassed:
        return true;
    case CVantorScript::OpInterruption:
        context.breakEvent->Set();
        return true;
    case CVantorScript::OpAperture:
        setApertureOp(context, operation.value1.real);
        return true;
    case CVantorScript::OpFocus:
        setFocusOp(context, UnsignedValue(operation));
        return true;
    case CVantorScript::OpRawCommand:
        sendRawCommand(context, operation.busId, operation.text.empty() ? nullptr : operation.text.c_str());
        return true;
    default:
        Progress(context, "Unknown operation\n");
        return true;
    }
}

// A paused pass: true when the resume event came, false when the pass is to stop.
bool WaitForResume(ControlContext& context)
{
    for (;;) {
        if (context.resumeEvent->Wait(kPauseSliceMs))
            return true;
        if (context.stopping || AbortRequested(context))
            return false;
    }
}

// The end of every run: the status bits go, and no request of this run stays behind in the
// events (an abort left signalled would make every later direct move fail). Only the
// deinitialisation's abort stays: its shutdown relies on it.
void EndRun(ControlContext& context)
{
    std::lock_guard<std::mutex> lock(context.runControl);
    if (!context.stopping)
        context.abortEvent->Reset();
    context.breakEvent->Reset();
    context.resumeEvent->Reset();
    ClearStatus(context, STATUS_INTERRUPTED);
    ClearStatus(context, STATUS_SCRIPT_RUNNING);
    ClearStatus(context, STATUS_BUSY);
}

// Before a run: an empty script is computed from the settings (not for the endless worker),
// and a script holding an operation the executor cannot run is refused whole, so that no run
// stops half-way at it. Sets STATUS_SCRIPT_RUNNING on success; the script lock keeps edits that
// are refused during a run from slipping in between.
bool PrepareRun(ControlContext& context, bool compute)
{
    std::string failure;
    {
        std::lock_guard<std::recursive_mutex> lock(context.scriptMutex);
        CVantorScript& script = context.settings->script;
        if (compute && script.GetOpCnt() == 0 && !context.settings->ComputeOps(script)) {
            SetStatus(context, STATUS_ERROR);
            failure = Format("The script cannot be computed from the settings: %s\n", context.settings->LastError());
        }
        for (unsigned long index = 0; failure.empty() && index < script.GetOpCnt(); ++index) {
            std::string reason;
            if (!IsRunnableOperation(*script.GetOp(index), reason))
                failure = Format("The script does not run: operation %lu %s.\n", index + 1, reason.c_str());
        }
        if (failure.empty()) {
            SetStatus(context, STATUS_SCRIPT_RUNNING);
            return true;
        }
    }
    Notice(context, failure);
    return false;
}

void RunOnWorker(ControlContext& context, RunKind kind)
{
    {
        ContextUse use(&context);
        if (use) {
            if (!context.stopping) {
                RunningHere here(context);
                unsigned long index = 0;
                runScript(context, &index);
                // The endless worker keeps its index: later passes run what hosts add.
                while (kind == RunKind::Endless && !context.stopping && !context.abortEvent->Wait(kEndlessIdleMs))
                    runScript(context, &index);
            }
            EndRun(context);
        }
    }
    // The last step: the next run may take the marker and join this thread at once.
    context.workerRunning = false;
}

int StartRun(VANTORcontrol_context* handle, RunKind kind)
{
    ContextUse use(handle);
    if (!use)
        return -1;
    ControlContext& context = *use;
    if (!HasStatus(context, STATUS_INITIALISED) || context.stopping)
        return -1;
    bool idle = false;
    if (!context.workerRunning.compare_exchange_strong(idle, true))
        return -1;
    if (SetStatus(context, STATUS_BUSY) & STATUS_BUSY) {
        context.workerRunning = false;  // somebody else's operation runs; its bit stays
        return -1;
    }
    if (!PrepareRun(context, kind != RunKind::Endless)) {
        ClearStatus(context, STATUS_BUSY);
        context.workerRunning = false;
        return -1;
    }

    if (kind == RunKind::Sync) {
        {
            RunningHere here(context);
            // The bus posts nothing while the host's thread is held here.
            context.enclosure->m_hNotifyWnd = nullptr;
            runScript(context, nullptr);
            if (context.notify)
                context.enclosure->m_hNotifyWnd = context.hostWindow.load();
        }
        EndRun(context);
        context.workerRunning = false;
        return 0;
    }

    std::lock_guard<std::mutex> lock(context.workerMutex);
    // The previous worker released the marker as its last step; joining it is short.
    context.worker.Join();
    if (context.stopping || !context.worker.Start([&context, kind] { RunOnWorker(context, kind); })) {
        EndRun(context);
        context.workerRunning = false;
        return -1;
    }
    return 0;
}

// Break, resume and abort: the event is set only while a run is there to take it.
int Request(VANTORcontrol_context* handle, uint64_t required, uint64_t refused, platform::Event& (*event)(ControlContext&))
{
    ContextUse use(handle);
    if (!use)
        return -1;
    ControlContext& context = *use;
    std::lock_guard<std::mutex> lock(context.runControl);
    if (!HasStatus(context, STATUS_INITIALISED | STATUS_SCRIPT_RUNNING | required) ||
        (context.status.load() & refused))
        return -1;
    event(context).Set();
    return 0;
}

// Loads the opened script file into the script: false with the reason when it does not load or,
// with runnableOnly, holds an operation the executor cannot run; the script is empty then.
bool LoadScriptFile(ControlContext& context, StreamFile& file, bool runnableOnly, std::string& reason)
{
    CVantorScript& script = context.settings->script;
    if (!script.Load(file.get())) {
        reason = script.LastError();
        return false;
    }
    for (unsigned long index = 0; runnableOnly && index < script.GetOpCnt(); ++index) {
        std::string why;
        if (!IsRunnableOperation(*script.GetOp(index), why)) {
            reason = Format("operation %lu %s", index + 1, why.c_str());
            script.ClearOps();
            return false;
        }
    }
    return true;
}

// The lines of a host's text: every character below 32 ends one; what follows the last such
// character is no line. Empty lines are dropped. The host's text is only read.
std::vector<std::wstring> LinesOf(const wchar_t* text)
{
    std::vector<std::wstring> lines;
    std::wstring line;
    for (const wchar_t* at = text; *at; ++at) {
        if (static_cast<uint32_t>(*at) < 32) {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += *at;
        }
    }
    return lines;
}

}  // namespace

void runScript(ControlContext& context, unsigned long* index)
{
    unsigned long at = index ? *index : 0;
    bool stopped = false;
    while (HasOperation(context, at)) {
        if (context.stopping || AbortRequested(context)) {
            Progress(context, "Recording aborted...\n");
            stopped = true;
            break;
        }
        if (context.breakEvent->Wait(0)) {
            SetStatus(context, STATUS_INTERRUPTED);
            Progress(context, "Recording interrupted...\n");
            const bool resumed = WaitForResume(context);
            if (resumed && context.output)
                WriteStandardOutput("Resuming operation...\n");
            {
                // Together, so that a break or resume request sees either the pause or its end.
                std::lock_guard<std::mutex> lock(context.runControl);
                context.resumeEvent->Reset();
                context.breakEvent->Reset();
                ClearStatus(context, STATUS_INTERRUPTED);
            }
            if (context.stopping || AbortRequested(context)) {
                Progress(context, "Recording aborted...\n");
                stopped = true;
                break;
            }
        }
        CVantorScript::op operation;
        if (!TakeOperation(context, at, operation))
            break;
        if (!operation.text.empty())
            logScriptMessage(context, operation.text.c_str());
        const bool goesOn = RunOperation(context, operation);
        ++at;
        if (!goesOn) {
            stopped = true;
            break;
        }
    }
    if (index)
        *index = at;
    if (stopped) {
        std::lock_guard<std::mutex> lock(context.runControl);
        if (!context.stopping)
            context.abortEvent->Reset();
    }
}

bool IsRunnableOperation(const CVantorScript::op& operation, std::string& reason)
{
    const int32_t integer = operation.value1.integer;
    switch (operation.code) {
    case CVantorScript::OpHorizontalMove:
    case CVantorScript::OpVerticalMove:
    case CVantorScript::OpAperture:
        if (!std::isfinite(operation.value1.real)) {
            reason = "has a value that is not a number";
            return false;
        }
        return true;
    case CVantorScript::OpWait:
        if (integer < 0 && integer != -1) {
            reason = Format("waits a negative time (%d ms)", integer);
            return false;
        }
        return true;
    case CVantorScript::OpWaitCamera:
    case CVantorScript::OpFocus:
        if (integer < 0) {
            reason = Format("has the negative value %d", integer);
            return false;
        }
        return true;
    case CVantorScript::OpPreShot:
    case CVantorScript::OpShot:
    case CVantorScript::OpRelease:
    case CVantorScript::OpMessage:
    case CVantorScript::OpInterruption:
    case CVantorScript::OpResumePoint:
    case CVantorScript::OpResumePointPassed:
        return true;
    case CVantorScript::OpRawCommand:
        if (operation.busId < 0 || operation.busId > kHighestBusId) {
            reason = Format("sends to bus id %d, which no module has", operation.busId);
            return false;
        }
        if (operation.text.empty()) {
            reason = "sends no command";
            return false;
        }
        for (const char c : operation.text) {
            // Printable ASCII only: a CR would end the frame early, bytes from 0x80 on are frame
            // headers on the bus.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte >= 0x80) {
                reason = "sends a command that is not printable ASCII";
                return false;
            }
        }
        return true;
    default:
        reason = Format("has the unknown operation code %d", operation.code);
        return false;
    }
}

ScriptFileLoad LoadScriptByName(ControlContext& context, const std::string& name, const std::string& headFolder,
                                bool runnableOnly)
{
    const std::string candidates[] = {
        name,
        JoinPath(headFolder, name),
        JoinPath(headFolder, name + ".txt"),
    };
    for (const std::string& path : candidates) {
        Progress(context, Format("Opening script file %s... ", path.c_str()));
        StreamFile file(path, "r");
        if (!file) {
            Progress(context, "failed\n");
            continue;
        }
        Progress(context, "OK\n");
        Progress(context, "Loading script data...");
        std::string reason;
        if (!LoadScriptFile(context, file, runnableOnly, reason)) {
            Progress(context, "failed\n");
            Notice(context, Format("Script file %s does not load: %s\n", path.c_str(), reason.c_str()));
            return ScriptFileLoad::Refused;
        }
        file.Close();
        Progress(context, "OK\n");
        Notice(context, Format("%lu script commands successfuly loaded.\n", context.settings->script.GetOpCnt()));
        return ScriptFileLoad::Loaded;
    }
    return ScriptFileLoad::NotFound;
}

void StopScriptRuns(ControlContext& context)
{
    {
        std::lock_guard<std::mutex> lock(context.runControl);
        context.stopping = true;
        context.abortEvent->Set();
    }
    std::lock_guard<std::mutex> lock(context.workerMutex);
    context.worker.Join();
}

bool RunsScriptOf(const ControlContext& context)
{
    return t_scriptContext == &context;
}

}  // namespace headcontrol

using namespace headcontrol;

extern "C" {

VANTORCONTROL_API int VANTORcontrol_cmd_run(VANTORcontrol_context* handle)
{
    return StartRun(handle, RunKind::Once);
}

VANTORCONTROL_API int VANTORcontrol_cmd_run_endless(VANTORcontrol_context* handle)
{
    return StartRun(handle, RunKind::Endless);
}

VANTORCONTROL_API int VANTORcontrol_cmd_run_sync(VANTORcontrol_context* handle)
{
    return StartRun(handle, RunKind::Sync);
}

VANTORCONTROL_API int VANTORcontrol_cmd_break(VANTORcontrol_context* handle)
{
    return Request(handle, 0, STATUS_INTERRUPTED, [](ControlContext& c) -> platform::Event& { return *c.breakEvent; });
}

VANTORCONTROL_API int VANTORcontrol_cmd_resume(VANTORcontrol_context* handle)
{
    return Request(handle, STATUS_INTERRUPTED, 0, [](ControlContext& c) -> platform::Event& { return *c.resumeEvent; });
}

VANTORCONTROL_API int VANTORcontrol_cmd_abort(VANTORcontrol_context* handle)
{
    return Request(handle, 0, 0, [](ControlContext& c) -> platform::Event& { return *c.abortEvent; });
}

VANTORCONTROL_API int VANTORcontrol_scr_clear(VANTORcontrol_context* handle)
{
    ContextUse use(handle);
    if (!use)
        return -1;
    std::lock_guard<std::recursive_mutex> lock(use->scriptMutex);
    if (HasStatus(*use, STATUS_SCRIPT_RUNNING))
        return -1;
    use->settings->script.ClearOps();
    return 0;
}

VANTORCONTROL_API int VANTORcontrol_scr_load(VANTORcontrol_context* handle, const wchar_t* file)
{
    ContextUse use(handle);
    if (!use)
        return -1;
    ControlContext& context = *use;
    std::lock_guard<std::recursive_mutex> lock(context.scriptMutex);
    if (HasStatus(context, STATUS_SCRIPT_RUNNING))
        return -1;
    context.settings->script.ClearOps();
    if (!file)
        return -1;
    std::string name;
    if (!Utf8Path(file, name)) {
        Notice(context, "The script file name is not a valid file name.\n");
        return -1;
    }
    const std::string headFolder = HeadSoftwareFolder(DocumentsFolder(true));
    return LoadScriptByName(context, name, headFolder, true) == ScriptFileLoad::Loaded ? 0 : -1;
}

VANTORCONTROL_API int VANTORcontrol_scr_save(VANTORcontrol_context* handle, const wchar_t* file)
{
    ContextUse use(handle);
    if (!use)
        return -1;
    ControlContext& context = *use;
    std::string path;
    if (!file || !Utf8Path(file, path) || path.empty()) {
        Notice(context, "The script file name is not a valid file name.\n");
        return -1;
    }
    Progress(context, Format("Creating script file %s... ", path.c_str()));
    // Written beside the file and renamed over it, every step checked, so a failed save leaves
    // the old file whole.
    std::string failure;
    platform::ReplaceFailure replace;
    const bool saved = platform::ReplaceFile(
        path,
        [&](std::FILE* temporary) {
            DynStream* stream = dyn_fattach(temporary);
            bool written = stream != nullptr;
            if (written) {
                std::lock_guard<std::recursive_mutex> lock(context.scriptMutex);
                written = context.settings->script.Save(stream);
                if (!written)
                    failure = context.settings->script.LastError();
            }
            return dyn_fclose(stream) == 0 && written;  // flushes the attached file
        },
        std::string(), &replace);
    if (!saved) {
        // The system's reason for a failed step; a script that refused to be written says why.
        const std::string reason = replace.error != 0 ? std::strerror(replace.error) : std::string();
        if (replace.step == platform::ReplaceStep::Create)
            failure = "it cannot be created (" + reason + ")";
        else if (replace.step == platform::ReplaceStep::Rename)
            failure = "it cannot replace the file of that name (" + reason + ")";
        else if (!reason.empty())
            failure = "it cannot be written (" + reason + ")";
        else if (failure.empty())
            failure = "it cannot be written";
        Progress(context, "failed\n");
        Notice(context, Format("Script file %s not saved: %s\n", path.c_str(), failure.c_str()));
        return -1;
    }
    Progress(context, "OK\n");
    return 0;
}

VANTORCONTROL_API int VANTORcontrol_scr_add(VANTORcontrol_context* handle, wchar_t* text)
{
    ContextUse use(handle);
    if (!use || !text)
        return -1;
    ControlContext& context = *use;
    Progress(context, "Loading script data...");
    // Parsed apart first, then appended in one step, so a running worker never sees half of it.
    std::vector<CVantorScript::op> accepted;
    std::vector<std::string> refused;
    unsigned long lineNumber = 0;
    for (const std::wstring& line : LinesOf(text)) {
        ++lineNumber;
        CVantorScript parsed;
        std::string reason;
        if (!parsed.AddOpFromString(Utf8(line).c_str()))
            reason = parsed.LastError();
        else if (parsed.GetOpCnt() == 0)
            continue;  // a blank or comment line
        else if (IsRunnableOperation(*parsed.GetOp(0), reason))
            accepted.push_back(*parsed.GetOp(0));
        if (!reason.empty())
            refused.push_back(Format("Script line %lu not added: %s\n", lineNumber, reason.c_str()));
    }
    {
        std::lock_guard<std::recursive_mutex> lock(context.scriptMutex);
        for (const CVantorScript::op& operation : accepted)
            context.settings->script.AddOp(operation);
    }
    Progress(context, "OK\n");
    Notice(context, Format("%zu script commands successfuly loaded.\n", accepted.size()));
    for (const std::string& line : refused)
        Notice(context, line);
    return 0;
}

}  // extern "C"
