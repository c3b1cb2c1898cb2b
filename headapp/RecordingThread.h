// The recording worker: the thread that walks the recording script of the settings, from the
// Auto page's m_opIndex to the end, one operation at a time (moves, waits, the camera's pre-shot,
// shot and release, lens, messages, interruptions, resume points, the synchronised quick-shot
// and twister sweeps, settings changes and raw bus commands), and always ends by switching the
// relays off, turning the horizontal axis back to 0 and referencing the vertical axis.
//
// Threads. The Auto page owns a CRecordingState and one CRecordingThread; both live on the
// user-interface thread. The worker runs on its own platform::Thread and shares only the atomics
// of CRecordingState with the page; the page changes a flag and then pulses m_wakeEvent, and the
// worker looks at the flags again after every wait of at most kWakeWaitMs. The worker reaches the
// page only through CRecordingHost, whose operations it queues to the user-interface thread (a
// queue under a std::mutex, drained there by a queued call); once m_closing is set it queues
// nothing more, and a call queued before is dropped on arrival, since the page is then waiting
// for the worker. The worker never waits for the user-interface thread.
//
// The script is the worker's while it runs: it changes the codes of the resume points in place.
// The page does not read or change the script while a worker runs; go-back therefore is a
// request (RequestGoBack) that the worker carries out at its pause point, with the moves and
// waits on its own thread.
//
// Every wait is bounded: waits on a drive or on the bus end when Abort is set (where the
// recording allows), and the waits of the abort and end procedures, which Abort cannot shorten,
// end after kStopWaitMs and kEndWaitMs. The sleeps of the wait operations (4 and 8) are not
// shortened by Abort, but closing the page ends them.
//
// A lost head ends the recording too: when the port has gone, or a module the recording started
// with has been dropped from the bus (it stopped answering), the worker stops before the next
// operation (a wait or sleep ends at once), switches off what relays still answer, moves
// nothing, keeps the passed resume points and says so. The page can continue from the last
// passed resume point once the head is back.
#pragma once

#include "headapp/RecordingLog.h"
#include "vantorsettings/VantorScript.h"
#include "platform/sync.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CTrelixDevice;
class CTrelixDeviceControl;
class CTrelixDeviceDrive;
class CTrelixEnclosure;
class CVantorConfig;
class QObject;

namespace vantormodular {

// How a recording ended.
enum class RecordingEnd {
    None,      // no recording has ended yet, or a new one runs
    Finished,  // the script ran to its end
    Aborted,   // Abort stopped it
    // The head was lost (the port went, or the modules it recorded with stopped answering and
    // were dropped): the worker stopped where it was, the passed resume points were kept as a
    // pause keeps them, and m_opIndex names the operation that did not run.
    HeadLost,
};

// The state the Auto page shares with its recording worker. Owned by the page; the worker holds a
// reference while it runs.
struct CRecordingState {
    static constexpr int kBusIds = 32;

    // Index of the script operation that runs next. The page sets it before it starts a worker
    // (0, or the hibernated index); the worker advances it and sets it on go-back.
    std::atomic<uint32_t> m_opIndex{0};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_abort{false};
    // The page is shutting down: the worker makes no more calls into the page.
    std::atomic<bool> m_closing{false};
    // platform::CurrentThreadId of the running worker, 0 when none runs; written by the worker
    // (set first thing, cleared last thing). Whether a worker runs is CRecordingThread::IsRunning,
    // true from Start on, before the new thread has written its id.
    std::atomic<uint64_t> m_workerThreadId{0};
    // True while the worker waits at a pause point (or in an interruption) for m_paused to be
    // cleared: nothing of the recording is moving on its behalf then. Hibernation waits for it.
    std::atomic<bool> m_waitingAtPausePoint{false};
    // Pulsed after a flag changed, and by the page whenever the bus is idle.
    platform::Event m_wakeEvent{platform::Event::AutoReset};
    // Per bus id: 0 no reference run yet, 1 started, 2 done (the page's drive preparation).
    std::array<std::atomic<int>, kBusIds> m_referenceState{};
    // How the last recording ended; written by the worker before it queues RecordingFinished.
    std::atomic<RecordingEnd> m_end{RecordingEnd::None};

    // Go-back while paused: the worker, at its pause point, moves the head to the last passed
    // resume point before m_opIndex and continues from it. Nothing happens at index 0 or without
    // a passed resume point before the index. Pulses m_wakeEvent.
    void RequestGoBack();
    // Taken (cleared) by the worker.
    bool TakeGoBackRequest() { return m_goBackRequested.exchange(false); }

private:
    std::atomic<bool> m_goBackRequested{false};
};

// What the worker asks of the page. Every operation is called on the user-interface thread
// (queued), never while or after the page closes.
class CRecordingHost {
public:
    virtual ~CRecordingHost() = default;

    // A line for the message box. The worker has already written the message log line
    // ("MSG: ...", RecordingLog) on its own thread, so that it keeps its place among the
    // position lines; the page only shows the text.
    virtual void ShowRecordingMessage(const QString& text) = 0;
    // Close and Pause show the pictures for the current m_paused.
    virtual void UpdatePauseButtons() = 0;
    // The worker started: START, the profile list and Browse off; Pause and Abort on; the Man
    // pages hide their manual controls.
    virtual void RecordingStarted() = 0;
    // waiting true: the worker waits at a pause point; START on (it continues), the Man pages
    // restored. waiting false: it goes on; START off, the Man pages hidden again.
    virtual void RecordingPausePoint(bool waiting) = 0;
    // The end procedure began: START, Pause and Abort off.
    virtual void RecordingEnding() = 0;
    // The recording has ended (after the message that says how: finished, aborted, or the head
    // lost; CRecordingState::m_end): START, the profile list and Browse on; Pause and Abort off;
    // the Man pages restored. The worker thread is ending or has ended; the page joins it with
    // CRecordingThread::Join.
    virtual void RecordingFinished() = 0;
};

// Reduces the ratio count:steps of a synchronised sweep by the primes 2 to 97, dividing out
// common factors and collapsing to 1 when one number divides the other. Both numbers must be
// positive; answers false (nothing changed) otherwise.
bool ReduceRatio(long& count, long& steps);
// ReduceRatio, then halving both while count is above 99 or steps above 9,999,999 (what the
// control module's fields hold), reducing again after each halving. False, when an input is 0 or
// negative or when halving makes a number 0: the sweep cannot be programmed.
bool ReduceSyncRatio(long& count, long& steps);

class CUiCallQueue;

class CRecordingThread {
public:
    // Waits on a drive or on the bus, cut short by m_wakeEvent.
    static constexpr uint32_t kWakeWaitMs = 100;
    // The abort procedure's wait for the drives to stop; Abort cannot shorten it.
    static constexpr uint32_t kStopWaitMs = 30000;
    // Each wait of the end procedure on a drive or the bus (the return to 0 and the vertical
    // reference run); Abort cannot shorten them.
    static constexpr uint32_t kEndWaitMs = 120000;
    // A relay or device command's wait that Abort cannot shorten.
    static constexpr uint32_t kCommandWaitMs = 10000;
    // The longest a worker takes to end once m_closing and m_abort are set and m_wakeEvent
    // pulsed: the abort procedure, the relays, the end's waits for the second horizontal drive
    // and for the bus, and a slice of a sleep. For the page's StopAndWait when it closes.
    static constexpr uint32_t kLongestEndMs = kStopWaitMs + 2 * kCommandWaitMs + 3 * kEndWaitMs + 1000;
    // How often the worker asks a busy camera (100 ms apart) before it gives up on it.
    static constexpr int kCameraPollLimit = 300;
    // Bus waits ask busy devices for their state at every 10th wait.
    static constexpr int kBusyRefreshEvery = 10;

    // state and host belong to the page, which outlives the worker; context is the page's QObject
    // (the queued calls go to its thread). Made and destroyed on the user-interface thread.
    CRecordingThread(CRecordingState& state, CRecordingHost& host, QObject* context);
    // Joins a worker that still runs; the page stops it first (m_abort, m_closing).
    ~CRecordingThread();
    CRecordingThread(const CRecordingThread&) = delete;
    CRecordingThread& operator=(const CRecordingThread&) = delete;

    // Starts the worker at m_opIndex (the page sets the index, and m_paused for a resumed
    // recording). False when a worker still runs or no thread could be started. A worker that
    // has ended is joined first.
    bool Start(CTrelixEnclosure* enclosure, CVantorConfig* config);
    // The thread's body has not returned yet.
    bool IsRunning() const { return m_thread.IsRunning(); }
    // Sets m_abort, clears m_paused, pulses m_wakeEvent and waits up to timeoutMs (in 10-ms
    // steps) for the worker to end; true when it did (then it is joined).
    bool StopAndWait(uint32_t timeoutMs);
    // Waits for an ended (or ending) worker; never call while it may still be waiting for a flag.
    void Join() { m_thread.Join(); }

    // The sleeps of operations 4 and 8 and the camera poll; tests put in one that advances the
    // platform tick instead of waiting.
    std::function<void(uint32_t ms)> m_sleep;
    // Where the camera library is looked for: the program's folder unless set.
    QString m_cameraLibraryFolder;
    // The bounds of the waits that Abort cannot shorten (kStopWaitMs, kEndWaitMs); tests shorten
    // them. Set them before Start.
    uint32_t m_stopWaitMs = kStopWaitMs;
    uint32_t m_endWaitMs = kEndWaitMs;

    // The moves, on the worker's thread. Public for the worker's tests.
    bool MoveHorizontal(double angle, bool abortable);
    bool MoveVertical(double angle);
    bool MoveDrive(int busId, double angle);
    bool MoveZoom(double angle);

private:
    // A script's move of an axis the assembly has: the position log line, the step message and
    // the move. Nothing for an axis it lacks.
    void HorizontalStep(double angle);
    void VerticalStep(double angle);
    void Run();
    // Main loop steps.
    void PausePoint();
    void WaitWhilePaused();
    bool GoBack();
    void Execute(CVantorScript::op& operation);
    void AbortProcedure();
    void EndProcedure();
    // Operations with more than a few lines.
    void Shot();
    void ResumePointPassed(CVantorScript::op& operation);
    void SyncRelay(const CVantorScript::op& operation, int busId, int relay, int messageId);
    void HSync(const CVantorScript::op& operation);
    void QuickShot(const CVantorScript::op& operation);
    void Twister(const CVantorScript::op& operation);
    // Quick shot and twister, once everything was checked: the horizontal drive puts out its step
    // pulses, the pre-trigger relay is switched on (relayOnly: no pre-shot time) or bound with
    // preThird, the trigger relay bound with shotThird, both to the ratio count:steps.
    void BindRelays(CTrelixDeviceDrive* horizontal, CTrelixDeviceControl* preTrigger, CTrelixDeviceControl* trigger,
                    bool relayOnly, long count, long steps, long preThird, long shotThird);
    void RawCommand(const CVantorScript::op& operation);
    void ReleaseCamera();

    // Devices, looked up at every use.
    CTrelixDevice* Device(int busId) const;
    CTrelixDeviceDrive* Drive(int busId) const;
    CTrelixDeviceDrive* PlainDrive(int busId, unsigned short firmware) const;
    CTrelixDeviceControl* ControlModule(int busId, unsigned short firmware) const;

    // Waits. A device wait and a bus wait end when the device or the bus is idle, when Abort is
    // set (abortable) or after boundMs.
    void WaitDevice(int busId, bool abortable, uint32_t boundMs);
    void WaitDrive(CTrelixDeviceDrive* drive, bool abortable, uint32_t boundMs);
    void WaitBus(bool abortable, uint32_t boundMs);
    // Abort, or the head lost: what ends the waits of the recording.
    bool Interrupted() { return Aborted() || HeadLost(); }
    // Whether the head the recording started with has gone (see the top); false while closing.
    bool HeadLost();
    // The bus and the modules of the assembly that are there when the recording starts.
    void NoteHead();
    void Relay(int busId, int relay, bool on, bool abortable);
    // Sleeps in slices of at most kWakeWaitMs; only closing the page shortens it.
    void Sleep(uint32_t ms);

    // The page: messages (step messages only when showStepMessages), the log, queued calls.
    void AddMessage(const QString& text);
    void StepMessage(int stringId, const QString& suffix = QString());
    void AlwaysMessage(int stringId, const QString& suffix = QString());
    void LogPosition(bool moving, bool shot);
    void Post(std::function<void(CRecordingHost&)> call);
    bool Closing() const { return m_state.m_closing.load(); }
    bool Aborted() const { return m_state.m_abort.load(); }

    CRecordingState& m_state;
    CRecordingHost& m_host;
    // The queued calls to the page (UiCallQueue.h).
    std::unique_ptr<CUiCallQueue> m_mailbox;
    CTrelixEnclosure* m_enclosure = nullptr;
    CVantorConfig* m_config = nullptr;
    platform::Thread m_thread;

    // State of a run, the worker's own.
    double m_h = 0;                // last commanded horizontal angle
    double m_v = 0;                // last commanded vertical angle
    uint64_t m_releaseTick = 0;    // platform tick of the last release
    bool m_jumped = false;         // go-back set m_opIndex: the operation there runs next
    bool m_hadHead = false;        // the bus was up when the recording started
    std::vector<int> m_headModules;  // bus ids of the assembly's modules there at the start
    bool m_headLost = false;
};

}  // namespace vantormodular
