// The control context: what VANTORcontrol_init hands a host and every other export takes. It
// owns the settings object and the bus master, carries the status word that is posted to the
// host window at every change, and the output through which all progress text goes.
//
// Contexts are never freed: deinitialisation empties one (no settings, no bus master), so a
// host that passes its handle again gets -1 instead of touching freed memory. Every handle a
// host passes is checked against the contexts this library made (Find) before it is read.
#pragma once

#include "headcontrol/VANTORcontrol.h"

#include "platform/hostwindow.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class CTrelixEnclosure;
class CVantorConfig;

namespace headcontrol {

// Status word bits.
constexpr uint64_t STATUS_ERROR = VANTORCONTROL_STATUS_ERROR;
constexpr uint64_t STATUS_BUSY = VANTORCONTROL_STATUS_BUSY;
constexpr uint64_t STATUS_INITIALISED = VANTORCONTROL_STATUS_INITIALISED;
constexpr uint64_t STATUS_INTERRUPTED = VANTORCONTROL_STATUS_INTERRUPTED;
constexpr uint64_t STATUS_SCRIPT_RUNNING = VANTORCONTROL_STATUS_SCRIPT_RUNNING;
constexpr uint64_t STATUS_LOADED = VANTORCONTROL_STATUS_LOADED;
constexpr uint64_t STATUS_LOADING = VANTORCONTROL_STATUS_LOADING;

// Feature codes (the configured bus id of each module kind).
constexpr unsigned FEATURE_H_DRIVE = VANTORCONTROL_FEATURE_H_DRIVE;
constexpr unsigned FEATURE_V_DRIVE = VANTORCONTROL_FEATURE_V_DRIVE;
constexpr unsigned FEATURE_AUX_DRIVE = VANTORCONTROL_FEATURE_AUX_DRIVE;
constexpr unsigned FEATURE_CONTROL = VANTORCONTROL_FEATURE_CONTROL;
constexpr unsigned FEATURE_LASER = VANTORCONTROL_FEATURE_LASER;
constexpr unsigned FEATURE_IRIS = VANTORCONTROL_FEATURE_IRIS;
constexpr unsigned FEATURE_LENS = VANTORCONTROL_FEATURE_LENS;
constexpr unsigned FEATURE_X_SLIDE = VANTORCONTROL_FEATURE_X_SLIDE;
constexpr unsigned FEATURE_Y_SLIDE = VANTORCONTROL_FEATURE_Y_SLIDE;
constexpr unsigned FEATURE_Z_SLIDE = VANTORCONTROL_FEATURE_Z_SLIDE;

// The log file: "VANTORcontrol.log" in the process's current directory. When it exists at
// creation, all text is appended to it as well as written to standard output.
constexpr const char* kLogFileName = "VANTORcontrol.log";

}  // namespace headcontrol

// Fields in the order of the head software's control record. Flags and words are atomic:
// host threads and script workers read and change them at the same time.
struct VANTORcontrol_context {
    // Made and not yet deinitialised; read without the lifecycle lock by VANTORcontrol_status.
    std::atomic<bool> alive{false};
    std::atomic<bool> stay{false};         // "-n": shutdown moves nothing
    std::atomic<bool> noParking{false};    // "-p"
    std::atomic<bool> noReference{false};  // "-nr": the bus start runs no reference moves
    std::atomic<bool> output{false};       // progress text is written
    std::atomic<bool> quiet{false};        // "-q"
    std::atomic<bool> notify{false};       // the bus master posts to the host window too
    std::atomic<uint64_t> status{0};
    std::atomic<uint32_t> motion{0};       // remote-control motion word
    std::atomic<uint32_t> servo{0};        // servo state word
    // Manual-reset events, created not signalled: pause requested, resume, abort.
    std::unique_ptr<platform::Event> breakEvent;
    std::unique_ptr<platform::Event> resumeEvent;
    std::unique_ptr<platform::Event> abortEvent;
    std::atomic<platform::HostWindow*> hostWindow{nullptr};
    // The running marker: taken (compare-exchange) by the run that starts, so one script run at
    // a time, on a worker or on a host's thread; released as the run's very last step.
    std::atomic<bool> workerRunning{false};
    // Null: the library's own output (the log file while it exists at creation, and standard
    // output); else the host's function of VANTORcontrol_init_redirect.
    std::atomic<VANTORcontrol_output_function> outputFunction{nullptr};
    std::atomic<bool> logToFile{false};
    std::atomic<uint64_t> lastReleaseTick{0};  // ms tick of the last camera release, 0 = none
    std::unique_ptr<CVantorConfig> settings;
    std::unique_ptr<CTrelixEnclosure> enclosure;
    // The log level the bus master reads (through m_pLogLevel) while its threads run. A reload
    // that changes the level publishes a new value instead of writing the one they may be
    // reading; the old ones live until the bus master is gone.
    std::vector<std::unique_ptr<int>> busLogLevels;

    // ---- script runs (ControlScript.cpp) ----
    // Set by the deinitialisation before it signals the abort event: a running pass stops, an
    // endless worker ends instead of starting its next pass, a pause ends, nothing resets the
    // abort event any more, and no new run starts.
    std::atomic<bool> stopping{false};
    // The script worker thread, joined by the next run and by the deinitialisation.
    std::mutex workerMutex;  // guards worker
    platform::Thread worker;
    // Break, resume and abort requests against the start and end of a run, so that a request
    // that finds a run also reaches it, and none outlives it in the events.
    std::mutex runControl;
    // Every use of settings->script: the endless worker reads it while hosts add lines.
    // Re-entrant: a host's output function may call a script export while a load reports.
    std::recursive_mutex scriptMutex;

    // Initialisation, reload and deinitialisation of one context take turns.
    std::mutex lifecycle;
    // Held shared by every export while it uses settings object and bus master (ContextUse),
    // and by a script worker for its whole run; held exclusively by the reload and the
    // deinitialisation while they change or free them.
    std::shared_mutex inUse;
};

namespace headcontrol {

using ControlContext = VANTORcontrol_context;

// A new context with its settings object, bus master and events; the output chosen by the log
// file. Null when anything cannot be made.
ControlContext* createControlContext();
// Closes the bus (the bus master's destructor), frees settings object and bus master, drops the
// events and zeroes the record, which stays allocated.
void destroyControlContext(ControlContext* context);
// The context behind a host's handle, or null for null and for a pointer this library never
// handed out.
ControlContext* Find(VANTORcontrol_context* handle);
// A context that still has its settings object and bus master.
bool IsUsable(const ControlContext* context);

// Hands the settings' log level to the bus master (see busLogLevels).
void PublishLogLevel(ControlContext& context);

// Status word changes; each posts WM_CONTROL_STATUS to the host window when the word changed.
// SetStatus answers the word as it was before.
uint64_t SetStatus(ControlContext& context, uint64_t bits);
void ClearStatus(ControlContext& context, uint64_t bits);
void ReplaceStatus(ControlContext& context, uint64_t word);
bool HasStatus(const ControlContext& context, uint64_t bits);

// ---- output ----
// Every text, whatever the flags say.
void Write(ControlContext& context, const std::string& text);
// While the output flag is set.
void Progress(ControlContext& context, const std::string& text);
// Unless the quiet flag is set.
void Notice(ControlContext& context, const std::string& text);
// The library's own output while the log file exists: appended to the log file (opened for each
// text) and written to standard output, as UTF-8.
void logToFileAndConsole(const std::string& text);
// Straight to standard output, whatever the log settings are: the start-up banner, the resume
// notice, and texts written before a context exists while there is no log file.
void WriteStandardOutput(const std::string& text);

}  // namespace headcontrol
