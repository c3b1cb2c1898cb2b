/*
 * Runs a recording script on a worker thread: it fetches the operation at m_opIndex, carries it
 * out on the head's drives, relays and lens, and moves the index on. Start launches Run, which
 * calls Execute for each operation until the script ends, is aborted or the head is lost, and then
 * EndProcedure. The user interface steers the worker through flags in CRecordingState and its wake
 * event, and the worker answers by calls queued with Post. Devices are fetched by bus id, so a
 * module may vanish between two steps. The helpers at the top turn shot counts and drive steps
 * into a ratio that fits the control module.
 */
#include "headapp/RecordingThread.h"

#include "devicebus/TrelixDeviceBEILens.h"
#include "devicebus/TrelixDeviceControl.h"
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "headapp/CameraLibrary.h"
#include "headapp/NumberText.h"
#include "headapp/SoundService.h"
#include "headapp/UiCallQueue.h"
#include "headapp/VantorPage.h"
#include "headapp/VantorLogging.h"
#include "headapp/VantorStrings.h"
#include "vantorsettings/VantorConfig.h"

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vantormodular {

namespace {

// Firmware that knows the pin functions of a drive (2.00).
constexpr unsigned short kDriveFirmwareGPIO = 512;
// The control module's binding fields: the ratio's numerator (2 digits) and denominator and the
// third value (7 digits).
constexpr long kMaxSyncCount = 99;
constexpr long kMaxSyncSteps = 9999999;
// An abortable wait inside a recording that has not ended after this long is given up on (a
// drive that never reports idle); Abort ends it at any time before.
constexpr uint32_t kOperationWaitMs = 3600000;
// MoveZoom uses this fixed speed; the other moves take theirs from the settings.
constexpr double kZoomSpeed = 0.2;

// The primes ReduceRatio tries, in this order.
constexpr long kPrimes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 97};

// Operations at which a paused recording stops.
bool IsPausePoint(int32_t code)
{
    // Shot and release are not listed, so a pause asked for between them takes effect at the next
    // listed operation, with the relays already released.
    switch (code) {
    case CVantorScript::OpHorizontalMove:
    case CVantorScript::OpVerticalMove:
    case CVantorScript::OpWait:
    case CVantorScript::OpWaitCamera:
    case CVantorScript::OpResumePoint:
    case CVantorScript::OpResumePointPassed:
    case CVantorScript::OpQuickShot:
    case CVantorScript::OpTwister:
        return true;
    default:
        return false;
    }
}

QString Degrees(double angle)
{
    return FormatText(" %.02f°", angle);
}

// A binding's third value must switch the relay on at all.
bool FitsBinding(long count, long steps, long third)
{
    // The callers derive the third value by integer division, so a small step number can make it
    // 0: 3 steps give 3 / 4 = 0 for the pre-trigger and are refused here.
    return count >= 1 && count <= kMaxSyncCount && steps >= 1 && steps <= kMaxSyncSteps && third >= 1
        && third <= kMaxSyncSteps;
}

// The relays of a synchronised sweep: the trigger's is 0 or 1 (the pins that follow the steps),
// and so is the pre-trigger's unless it is only switched on (no pre-shot time).
bool FitsRelays(const CVantorAssembly& assembly, bool relayOnly)
{
    return assembly.relayTrigger >= 0 && assembly.relayTrigger <= 1 && assembly.relayPreTrigger >= 0
        && (relayOnly ? assembly.relayPreTrigger < CTrelixDeviceControl::kRelayCount : assembly.relayPreTrigger <= 1);
}

// The passed resume points from the operation at `from` on become resume points again.
void ReopenResumePoints(CVantorScript& script, unsigned long from)
{
    // GetOp returning null ends the loop, so a start index behind the last operation changes
    // nothing.
    for (unsigned long at = from; CVantorScript::op* operation = script.GetOp(at); ++at) {
        if (operation->code == CVantorScript::OpResumePointPassed)
            operation->code = CVantorScript::OpResumePoint;
    }
}

// floor(x + 0.5) as a step number; false when it is not a positive number the fields could hold
// before the reduction.
bool StepNumber(double x, long& steps)
{
    // 0.5 rounds to 1 and is accepted, 0.4 rounds to 0 and is refused. Infinity and NaN are caught
    // before the cast, which could not represent them.
    const double rounded = std::floor(x + 0.5);
    if (!std::isfinite(rounded) || rounded < 1 || rounded > static_cast<double>(std::numeric_limits<int32_t>::max()) * 1e4)
        return false;
    steps = static_cast<long>(rounded);
    return true;
}

}  // namespace

void CRecordingState::RequestGoBack()
{
    // The flag is set before the pulse, so the worker woken in WaitWhilePaused finds the request.
    m_goBackRequested = true;
    m_wakeEvent.Pulse();
}

// Cancels common factors in place. After each change the search restarts at 2, so repeated factors
// go as well: 36:1000 becomes 18:500, then 9:250, where no listed prime divides both. A common
// factor above 97 goes only if one number divides the other, as in 101:505, which becomes 1:5.
bool ReduceRatio(long& count, long& steps)
{
    // Refuses zero and negative numbers, as the remainders below divide by both values.
    if (count <= 0 || steps <= 0)
        return false;
    bool changed = true;
    while (changed && count != 1 && steps != 1) {
        changed = false;
        for (long prime : kPrimes) {
            const long oldCount = count, oldSteps = steps;
            if (count % prime == 0 && steps % prime == 0) {
                count /= prime;
                steps /= prime;
            }
            // Exact multiples are settled at once. Equal numbers become 1:1 here, and the next
            // test then returns.
            if (steps % count == 0) {
                steps /= count;
                count = 1;
            }
            if (count % steps == 0) {
                count /= steps;
                steps = 1;
                return true;
            }
            if (count != oldCount || steps != oldSteps) {
                changed = true;
                break;
            }
        }
    }
    return true;
}

// Reduces exactly first and then halves both numbers until they fit, which trades accuracy for
// size: 250:1999 becomes 125:999 and then 62:499, or 0.1242 in place of 0.1251. 1:20000000 cannot
// be halved and fails. The caller's numbers change only on success.
bool ReduceSyncRatio(long& count, long& steps)
{
    long c = count, s = steps;
    if (!ReduceRatio(c, s))
        return false;
    while (c > kMaxSyncCount || s > kMaxSyncSteps) {
        c /= 2;
        s /= 2;
        // Halving a 1 gives 0: no ratio of these numbers fits the module's fields.
        if (!ReduceRatio(c, s))
            return false;
    }
    count = c;
    steps = s;
    return true;
}

CRecordingThread::CRecordingThread(CRecordingState& state, CRecordingHost& host, QObject* context)
    : m_state(state), m_host(host), m_mailbox(std::make_unique<CUiCallQueue>(context))
{
    // Sleep calls this in slices of at most kWakeWaitMs, so a replacement is called several times
    // for a long wait.
    m_sleep = [](uint32_t ms) { platform::SleepMs(ms); };
}

// m_closing is set before the wait, so calls still queued for the page are dropped when their turn
// comes. The last Join also covers a worker that did not end within kLongestEndMs; the members it
// uses must not go before it.
CRecordingThread::~CRecordingThread()
{
    if (m_thread.IsRunning()) {
        m_state.m_closing = true;
        StopAndWait(kLongestEndMs);
    }
    m_thread.Join();
}

// Refuses to start while a worker runs or without settings; a null enclosure is accepted and makes
// the device lookups return null. m_opIndex is not reset, so the run begins wherever the state's
// index stands. Both pointers are kept and have to stay valid until the worker has ended.
bool CRecordingThread::Start(CTrelixEnclosure* enclosure, CVantorConfig* config)
{
    if (m_thread.IsRunning() || !config)
        return false;
    // A worker that ended by itself still has to be joined before the thread object is used again.
    m_thread.Join();
    m_enclosure = enclosure;
    m_config = config;
    return m_thread.Start([this] { Run(); });
}

// Sets the abort flag and clears the pause, then waits in steps of 10 ms. On false the worker is
// still running and not joined, so nothing it uses may be released yet.
bool CRecordingThread::StopAndWait(uint32_t timeoutMs)
{
    m_state.m_abort = true;
    m_state.m_paused = false;
    m_state.m_wakeEvent.Pulse();
    const uint64_t start = platform::TickCount();
    while (m_thread.IsRunning() && platform::TickCount() - start < timeoutMs) {
        // Pulsed again in each round, because the worker may enter several waits one after the
        // other on its way out.
        m_state.m_wakeEvent.Pulse();
        platform::SleepMs(10);
    }
    if (m_thread.IsRunning())
        return false;
    m_thread.Join();
    return true;
}

// ---- the page ----

void CRecordingThread::Post(std::function<void(CRecordingHost&)> call)
{
    if (Closing())
        return;
    // The queued call gets references to the state and the host instead of this, so it does not
    // touch the thread object when it runs.
    CRecordingState& state = m_state;
    CRecordingHost& host = m_host;
    m_mailbox->Post([&state, &host, call = std::move(call)] {
        // Once the page closes it waits for the worker: nothing more reaches it.
        if (!state.m_closing)
            call(host);
    });
}

// The log line is written at once on the calling thread, while the page gets its copy of the text
// later through the queue.
void CRecordingThread::AddMessage(const QString& text)
{
    if (Closing())
        return;
    RecordingLog(m_config, m_enclosure).Message(text);
    Post([text](CRecordingHost& host) { host.ShowRecordingMessage(text); });
}

// Speaks only when the settings ask for step messages; AlwaysMessage is for texts that must appear
// regardless.
void CRecordingThread::StepMessage(int stringId, const QString& suffix)
{
    if (m_config && m_config->showStepMessages)
        AddMessage(VantorString(stringId) + suffix);
}

void CRecordingThread::AlwaysMessage(int stringId, const QString& suffix)
{
    AddMessage(VantorString(stringId) + suffix);
}

// Logs the commanded angles in m_h and m_v, not measured ones. A move to 30 and -15 degrees gives
// 30.00, -15.00, 1 and 0, separated by tabs.
void CRecordingThread::LogPosition(bool moving, bool shot)
{
    RecordingLog(m_config, m_enclosure).Position(FormatText("%.02f\t%.02f\t%d\t%d", m_h, m_v, moving ? 1 : 0, shot ? 1 : 0));
}

// ---- devices ----

CTrelixDevice* CRecordingThread::Device(int busId) const
{
    // Bus id -1 stands for an axis or module that is not assigned. It has to be caught before the
    // cast, which would turn it into a huge number.
    if (!m_enclosure || busId < 0)
        return nullptr;
    return m_enclosure->GetDeviceByBusID(static_cast<unsigned long>(busId), false);
}

CTrelixDeviceDrive* CRecordingThread::Drive(int busId) const
{
    return DriveAt(m_enclosure, busId);
}

// Accepts a module only if its driver id is that of a drive and its firmware is recent enough; the
// id check is what makes the cast valid. The synchronised operations use this in place of Drive
// because they need the pin functions.
CTrelixDeviceDrive* CRecordingThread::PlainDrive(int busId, unsigned short firmware) const
{
    CTrelixDevice* device = Device(busId);
    if (!device || device->GetDriverId() != DRIVER_ID_DRIVE || device->GetStatusVersion() < firmware)
        return nullptr;
    return static_cast<CTrelixDeviceDrive*>(device);
}

CTrelixDeviceControl* CRecordingThread::ControlModule(int busId, unsigned short firmware) const
{
    CTrelixDevice* device = Device(busId);
    if (!device || device->GetDriverId() != DRIVER_ID_CONTROL || device->GetStatusVersion() < firmware)
        return nullptr;
    return static_cast<CTrelixDeviceControl*>(device);
}

// ---- the head ----

void CRecordingThread::NoteHead()
{
    // Notes which of the assigned modules answer at the start, and HeadLost later compares against
    // that list. A module missing from the beginning is therefore no loss, and a run started
    // without a ready head never reports one.
    m_headLost = false;
    m_headModules.clear();
    m_hadHead = m_enclosure && m_enclosure->IsReady();
    if (!m_hadHead || !m_config)
        return;
    const CVantorAssembly& assembly = m_config->assembly;
    for (int busId : {assembly.busIdHorizontal, assembly.busIdHorizontal2, assembly.busIdVertical, assembly.busIdZoom,
                      assembly.busIdPreTrigger, assembly.busIdTrigger, assembly.busIdAperture, assembly.busIdFocus}) {
        // Several functions may share one module, for example both triggers; its bus id is entered
        // once.
        if (Device(busId) && std::find(m_headModules.begin(), m_headModules.end(), busId) == m_headModules.end())
            m_headModules.push_back(busId);
    }
}

// The result sticks: once the head counts as lost, it stays so until NoteHead starts the next run,
// even if the port comes back. The warning is therefore logged once.
bool CRecordingThread::HeadLost()
{
    if (m_headLost)
        return true;
    // Closing closes the bus on purpose (hibernation): that is no loss.
    if (!m_hadHead || Closing())
        return false;
    const char* why = nullptr;
    if (!m_enclosure->IsReady() || !m_enclosure->Port().IsReady()) {
        why = "the port has gone";
    } else {
        for (int busId : m_headModules) {
            if (!Device(busId)) {
                why = "a module stopped answering and was dropped";
                break;
            }
        }
    }
    if (!why)
        return false;
    m_headLost = true;
    qCWarning(lcVantorModular) << "The head was lost during the recording:" << why;
    return true;
}

// ---- waits ----

void CRecordingThread::WaitDevice(int busId, bool abortable, uint32_t boundMs)
{
    // Waits in slices of kWakeWaitMs, which a pulse of the wake event cuts short. The caller is
    // not told whether the module became idle, the time ran out or the wait was interrupted.
    const uint64_t start = platform::TickCount();
    while (!(abortable && Interrupted()) && platform::TickCount() - start < boundMs) {
        // Looked up again in each round, so a module dropped during the wait ends it and no old
        // pointer is used.
        CTrelixDevice* device = Device(busId);
        if (!device || !device->GetStatusBusy())
            return;
        m_state.m_wakeEvent.Wait(kWakeWaitMs);
    }
}

// Hands on the bus id instead of the pointer, so WaitDevice can look the drive up afresh.
void CRecordingThread::WaitDrive(CTrelixDeviceDrive* drive, bool abortable, uint32_t boundMs)
{
    if (drive)
        WaitDevice(drive->GetStatusDeviceID(), abortable, boundMs);
}

void CRecordingThread::WaitBus(bool abortable, uint32_t boundMs)
{
    if (!m_enclosure)
        return;
    const uint64_t start = platform::TickCount();
    for (int waits = 1; m_enclosure->IsBusy() && !(abortable && Interrupted()); ++waits) {
        if (platform::TickCount() - start >= boundMs) {
            qCWarning(lcVantorModular) << "The bus stayed busy; the recording goes on";
            return;
        }
        m_state.m_wakeEvent.Wait(kWakeWaitMs);
        // From time to time the devices still marked busy are made to update that status, so the
        // loop does not hang on an old one.
        if (waits % kBusyRefreshEvery == 0) {
            const unsigned long count = m_enclosure->DeviceCount();
            for (unsigned long index = 0; index < count; ++index) {
                CTrelixDevice* device = m_enclosure->GetDevice(index, false);
                if (device && device->GetStatusBusy())
                    device->UpdateStatusBusy();
            }
        }
    }
}

void CRecordingThread::Relay(int busId, int relay, bool on, bool abortable)
{
    // A negative relay names a pin of the module, which the relay command cannot switch.
    if (relay < 0 || relay >= CTrelixDeviceControl::kRelayCount)
        return;
    CTrelixDevice* device = Device(busId);
    if (!device)
        return;
    // If the command did not go out, there is nothing to wait for.
    if (!SetRelayState(device, static_cast<unsigned char>(relay), on))
        return;
    // A wait that Abort cannot end gets the short bound, the others the long one.
    WaitDevice(busId, abortable, abortable ? kOperationWaitMs : kCommandWaitMs);
}

// Sleeps in slices so that closing or losing the head ends it early. Abort and pause are not
// tested here; Run sees them after the time has passed.
void CRecordingThread::Sleep(uint32_t ms)
{
    while (ms > 0 && !Closing() && !HeadLost()) {
        const uint32_t slice = std::min(ms, kWakeWaitMs);
        m_sleep(slice);
        ms -= slice;
    }
}

// ---- moves ----

bool CRecordingThread::MoveHorizontal(double angle, bool abortable)
{
    // An axis that is not assigned counts as moved; an assigned one whose drive is missing gives
    // false.
    if (!m_config || m_config->assembly.busIdHorizontal == -1)
        return true;
    CTrelixDeviceDrive* drive = Drive(m_config->assembly.busIdHorizontal);
    if (!drive)
        return false;
    // The move at the end of a recording is not abortable and takes the shorter-lived bound
    // m_endWaitMs instead of the operation bound.
    const uint32_t bound = abortable ? kOperationWaitMs : m_endWaitMs;
    if (CTrelixDeviceDrive* second = Drive(m_config->assembly.busIdHorizontal2)) {
        // The second drive follows the first one's step pulses to the same angle.
        SetHorizontalLimits(second, *m_config);
        // The order matters: the first drive puts out its steps and the second is told to follow
        // them before the first one starts below. Started earlier, the first drive would make
        // steps the second never counts.
        drive->GPIO_OutputSteps(0);
        WaitDrive(drive, abortable, bound);
        second->GPIO_Goto(0, angle, m_config->horizontalSpeed);
        WaitDrive(second, abortable, bound);
    }
    SetHorizontalLimits(drive, *m_config);
    // Callers that need the head at rest follow this with WaitBus.
    return drive->Goto(angle, m_config->horizontalSpeed);
}

bool CRecordingThread::MoveVertical(double angle)
{
    if (!m_config || m_config->assembly.busIdVertical == -1)
        return true;
    CTrelixDeviceDrive* drive = Drive(m_config->assembly.busIdVertical);
    if (!drive)
        return false;
    SetVerticalLimits(drive, *m_config);
    return drive->Goto(angle, m_config->verticalSpeed);
}

bool CRecordingThread::MoveDrive(int busId, double angle)
{
    CTrelixDeviceDrive* drive = m_config ? Drive(busId) : nullptr;
    return drive && drive->Goto(angle, m_config->driveSpeed);
}

bool CRecordingThread::MoveZoom(double angle)
{
    if (!m_config || m_config->assembly.busIdZoom == -1)
        return true;
    CTrelixDeviceDrive* drive = Drive(m_config->assembly.busIdZoom);
    if (!drive)
        return false;
    drive->ClearConstraint(CONSTRAINT_ENDLESS);
    return drive->Goto(angle, kZoomSpeed);
}

// m_h takes the target before the move starts, so the log line, the message and a later resume
// point all carry the commanded angle.
void CRecordingThread::HorizontalStep(double angle)
{
    const auto& assembly = m_config->assembly;
    if (assembly.busIdHorizontal == -1 && assembly.busIdHorizontal2 == -1)
        return;
    m_h = angle;
    LogPosition(true, false);
    StepMessage(208, Degrees(m_h));
    MoveHorizontal(m_h, true);
}

// Without a vertical axis m_v keeps its old value, which is 0 from the start of the run.
void CRecordingThread::VerticalStep(double angle)
{
    if (m_config->assembly.busIdVertical == -1)
        return;
    m_v = angle;
    LogPosition(true, false);
    StepMessage(209, Degrees(m_v));
    MoveVertical(m_v);
}

// ---- the run ----

void CRecordingThread::Run()
{
    m_state.m_workerThreadId = platform::CurrentThreadId();
    m_state.TakeGoBackRequest();  // one left from an earlier recording
    Post([](CRecordingHost& host) { host.RecordingStarted(); });
    // Until the first release, a camera wait counts from the start of the recording.
    m_releaseTick = platform::TickCount();
    m_h = m_v = 0;
    m_jumped = false;
    m_state.m_end = RecordingEnd::None;
    // Has to come before the loop, whose HeadLost test relies on the list of modules made here.
    NoteHead();

    while (m_config) {
        CVantorScript::op* operation = m_config->script.GetOp(m_state.m_opIndex);
        if (!operation)
            break;
        // The pause comes before the tests for loss and abort, so that whatever ended the waiting
        // is noticed before another operation runs.
        if (IsPausePoint(operation->code) && m_state.m_paused)
            PausePoint();
        // Go-back may have moved the index.
        operation = m_config->script.GetOp(m_state.m_opIndex);
        if (!operation)
            break;
        // Nothing more reaches the head: the operation at m_opIndex is left for a continuation.
        if (HeadLost())
            break;
        if (Aborted()) {
            AbortProcedure();
            break;
        }
        // GoBack sets m_jumped together with a new index. A jump during PausePoint is already
        // covered by fetching the operation again, so the mark is cleared here; one made inside
        // Execute keeps the index from moving on. After a jump from 12 to the passed point 5,
        // operation 5 runs next and then 6.
        m_jumped = false;
        Execute(*operation);
        if (!m_jumped)
            ++m_state.m_opIndex;
    }
    EndProcedure();
}

void CRecordingThread::PausePoint()
{
    Post([](CRecordingHost& host) { host.RecordingPausePoint(true); });
    WaitWhilePaused();
    Post([](CRecordingHost& host) { host.RecordingPausePoint(false); });
}

void CRecordingThread::WaitWhilePaused()
{
    // A go-back asked for just before START still runs: the recording continues from the
    // resume point the user went back to. A head lost meanwhile ends the wait as Abort does.
    while (!Interrupted()) {
        // Tested before the pause flag, and the loop then starts over, so an abort during the move
        // back is seen before the worker waits again.
        if (m_state.TakeGoBackRequest()) {
            // The head is about to move, so the worker must not appear to be waiting.
            m_state.m_waitingAtPausePoint = false;
            GoBack();
            continue;
        }
        if (!m_state.m_paused)
            break;
        m_state.m_waitingAtPausePoint = true;
        m_state.m_wakeEvent.Wait(kWakeWaitMs);
    }
    // The loop can also end by abort or loss of the head, so the mark is cleared on the way out in
    // any case.
    m_state.m_waitingAtPausePoint = false;
}

// Searches backwards for the nearest passed resume point, drives to its angles and makes it the
// next operation. False means that no such point exists; nothing has moved and the index is
// unchanged. A second request starts from the point reached and so finds the one before it.
bool CRecordingThread::GoBack()
{
    CVantorScript& script = m_config->script;
    const uint32_t index = m_state.m_opIndex;
    // At the first operation there is nothing to go back to.
    if (index == 0 || index >= script.GetOpCnt())
        return false;
    // The test comes before the decrement, so the body sees index - 1 down to 0 and the unsigned
    // counter does not wrap inside it.
    for (uint32_t at = index; at-- > 0;) {
        CVantorScript::op* point = script.GetOp(at);
        if (point->code != CVantorScript::OpResumePointPassed)
            continue;
        // These are the angles OpResumePoint stored when it was passed. m_h and m_v follow when
        // the operation there runs.
        const double h = point->value1.real, v = point->value2.real;
        AddMessage(VantorString(226) + FormatText(" %.02f° | %.02f°", h, v));
        MoveHorizontal(h, true);
        MoveVertical(v);
        m_state.m_opIndex = at;
        m_jumped = true;
        // The head comes to rest before the worker counts as waiting again.
        WaitBus(true, kOperationWaitMs);
        return true;
    }
    return false;
}

// Carries out one operation. The reference points into the script itself, because a resume point
// is rewritten in place. An unknown code is reported as a step message and skipped; a missing
// module does not end the recording either.
void CRecordingThread::Execute(CVantorScript::op& operation)
{
    const auto& assembly = m_config->assembly;
    switch (operation.code) {
    case CVantorScript::OpHorizontalMove:
        HorizontalStep(operation.value1.real);
        break;
    case CVantorScript::OpVerticalMove:
        VerticalStep(operation.value1.real);
        break;
    case CVantorScript::OpWait: {
        // -1 waits for the bus to become idle, a positive value is a time in milliseconds.
        const int32_t ms = operation.value1.integer;
        if (ms == -1) {
            StepMessage(210);
            WaitBus(true, kOperationWaitMs);
            LogPosition(false, false);
        } else if (ms > 0) {
            Sleep(static_cast<uint32_t>(ms));
        }
        // Other negative times wait for nothing.
        break;
    }
    case CVantorScript::OpWaitCamera: {
        const int32_t ms = operation.value1.integer;
        // Only the rest of the time is waited: with 2000 ms asked for and 500 ms gone since the
        // release, Sleep gets 1500.
        const uint64_t passed = platform::TickCount() - m_releaseTick;
        if (ms > 0 && passed < static_cast<uint64_t>(ms)) {
            StepMessage(211);
            Sleep(static_cast<uint32_t>(static_cast<uint64_t>(ms) - passed));
        }
        break;
    }
    case CVantorScript::OpPreShot:
        StepMessage(212);
        Relay(assembly.busIdPreTrigger, assembly.relayPreTrigger, true, true);
        break;
    case CVantorScript::OpShot:
        Shot();
        break;
    case CVantorScript::OpRelease:
        StepMessage(214);
        // Taken before the relays are switched off, so the time their switching takes counts
        // towards the next camera wait.
        m_releaseTick = platform::TickCount();
        Relay(assembly.busIdPreTrigger, assembly.relayPreTrigger, false, true);
        Relay(assembly.busIdTrigger, assembly.relayTrigger, false, true);
        break;
    case CVantorScript::OpMessage:
        AddMessage(QString::fromUtf8(operation.text.c_str()));  // script files are UTF-8
        break;
    case CVantorScript::OpInterruption:
        PlaySound(QStringLiteral("MenuPop.wav"));
        StepMessage(216);
        // Set before the call is posted, so the page finds the pause in place when it updates its
        // buttons.
        m_state.m_paused = true;
        m_state.m_wakeEvent.Pulse();
        Post([](CRecordingHost& host) {
            host.UpdatePauseButtons();
            host.RecordingPausePoint(true);
        });
        WaitWhilePaused();
        if (Closing())
            break;
        Post([](CRecordingHost& host) { host.RecordingPausePoint(false); });
        break;
    case CVantorScript::OpResumePoint:
        // Keeps the present commanded angles in the operation and marks it as passed, which makes
        // it a target for GoBack.
        operation.value1.SetReal(m_h);
        operation.value2.SetReal(m_v);
        operation.code = CVantorScript::OpResumePointPassed;
        break;
    case CVantorScript::OpResumePointPassed:
        ResumePointPassed(operation);
        break;
    case CVantorScript::OpZoomMove:
        if (assembly.busIdZoom == -1)
            break;
        StepMessage(230, Degrees(operation.value1.real));
        MoveZoom(operation.value1.real);
        break;
    case CVantorScript::OpAperture:
        StepMessage(232, FormatText("F1:%.02f", operation.value1.real));
        // The cast holds only for this lens driver; another module at that bus id is left alone.
        if (CTrelixDevice* lens = Device(assembly.busIdAperture); lens && lens->GetDriverId() == DRIVER_ID_BEILENS)
            static_cast<CTrelixDeviceBEILens*>(lens)->SetAperture(operation.value1.real);
        break;
    case CVantorScript::OpFocus:
        StepMessage(233, FormatText("%d", operation.value1.integer));
        if (CTrelixDevice* lens = Device(assembly.busIdFocus); lens && lens->GetDriverId() == DRIVER_ID_BEILENS)
            static_cast<CTrelixDeviceBEILens*>(lens)->SetFocus(operation.value1.integer);
        break;
    case CVantorScript::OpSyncPreShot:
        SyncRelay(operation, assembly.busIdPreTrigger, assembly.relayPreTrigger, 237);
        break;
    case CVantorScript::OpSyncShot:
        SyncRelay(operation, assembly.busIdTrigger, assembly.relayTrigger, 238);
        break;
    case CVantorScript::OpHSync:
        HSync(operation);
        break;
    case CVantorScript::OpQuickShot:
        QuickShot(operation);
        break;
    case CVantorScript::OpTwister:
        Twister(operation);
        break;
    case CVantorScript::OpDriveMove:
        if (m_config->showStepMessages)
            AddMessage(FormatText(VantorFormat(229).constData(), operation.busId, operation.value1.real));
        MoveDrive(operation.busId, operation.value1.real);
        break;
    case CVantorScript::OpSetInt:
        // Changes the settings in use, so the operations that follow work with the new value.
        m_config->SetInt(operation.text.c_str(), operation.value1.integer);
        break;
    case CVantorScript::OpSetReal:
        m_config->SetReal(operation.text.c_str(), operation.value1.real);
        break;
    case CVantorScript::OpPushParameter:
        m_config->PushParameter(operation.text.c_str());
        break;
    case CVantorScript::OpPopParameter:
        m_config->PopParameter(operation.text.c_str());
        break;
    case CVantorScript::OpRawCommand:
        RawCommand(operation);
        break;
    default:
        StepMessage(207);
        break;
    }
}

// Starts the exposure; the relays switched on here stay on until OpRelease or the end of the
// recording. With a negative exposure time nothing is logged, played or switched.
void CRecordingThread::Shot()
{
    // A manual exposure: the user releases the camera.
    if (m_config->exposureTime < 0)
        return;
    const auto& assembly = m_config->assembly;
    StepMessage(213);
    LogPosition(false, true);
    PlaySound(QStringLiteral("RecEnd.wav"));
    ReleaseCamera();
    Relay(assembly.busIdPreTrigger, assembly.relayPreTrigger, true, true);
    Relay(assembly.busIdTrigger, assembly.relayTrigger, true, true);
}

// Polling a busy camera ends when the page closes, and its pauses go through Sleep, so closing
// shortens those too.
void CRecordingThread::ReleaseCamera()
{
    ReleaseCameraLibrary(m_cameraLibraryFolder, kCameraPollLimit, [this] { return Closing(); },
                         [this](uint32_t ms) { Sleep(ms); });
}

// Reached after a go-back or when a recording continues at a passed point. It repeats the move to
// the stored angles, which also brings m_h and m_v up to date, and waits for rest before the next
// operation runs.
void CRecordingThread::ResumePointPassed(CVantorScript::op& operation)
{
    // Later resume points are ahead again.
    ReopenResumePoints(m_config->script, m_state.m_opIndex + 1UL);
    HorizontalStep(operation.value1.real);
    VerticalStep(operation.value2.real);
    AlwaysMessage(210);
    WaitBus(true, kOperationWaitMs);
    LogPosition(false, false);
}

void CRecordingThread::SyncRelay(const CVantorScript::op& operation, int busId, int relay, int messageId)
{
    StepMessage(messageId);
    if (!Device(busId))
        return;
    CTrelixDeviceControl* control = ControlModule(busId, CTrelixDeviceControl::kFirmwareRelayBinding);
    // An absent module is passed over after the step message; one that is too old, or a negative
    // relay, is reported with string 239.
    if (!control || relay < 0) {
        StepMessage(239);
        return;
    }
    // The control module refuses a relay, pin or ratio its fields cannot hold before sending anything.
    if (!control->GPIO_SyncRelais(static_cast<unsigned char>(relay), static_cast<unsigned char>(operation.value1.integer & 0xFF),
                                  static_cast<unsigned long>(static_cast<uint32_t>(operation.value2.integer)),
                                  static_cast<unsigned long>(static_cast<uint32_t>(operation.value3.integer)),
                                  static_cast<unsigned long>(static_cast<uint32_t>(operation.value4.integer)))) {
        StepMessage(239);
        return;
    }
    WaitDevice(busId, true, kOperationWaitMs);
}

// Makes the horizontal drive put out its steps on the pin given in the low byte of the first
// value, for the relays that OpSyncPreShot and OpSyncShot bind.
void CRecordingThread::HSync(const CVantorScript::op& operation)
{
    StepMessage(240);
    CTrelixDeviceDrive* drive = PlainDrive(m_config->assembly.busIdHorizontal, kDriveFirmwareGPIO);
    if (!drive) {
        StepMessage(239);
        return;
    }
    drive->GPIO_OutputSteps(static_cast<unsigned char>(operation.value1.integer & 0xFF));
    WaitDrive(drive, true, kOperationWaitMs);
}

void CRecordingThread::BindRelays(CTrelixDeviceDrive* horizontal, CTrelixDeviceControl* preTrigger,
                                  CTrelixDeviceControl* trigger, bool relayOnly, long count, long steps, long preThird,
                                  long shotThird)
{
    // Does not check its numbers or the commands' results; QuickShot and Twister test them with
    // FitsBinding and FitsRelays beforehand. The step output is set up on pins 0 and 1 first, then
    // the pre-trigger is bound to pin 0 and the trigger to pin 1. Each module gets time to finish
    // before the next command. With relayOnly the pre-trigger is simply switched on and preThird
    // is not used.
    const auto& assembly = m_config->assembly;
    const auto preRelay = static_cast<unsigned char>(assembly.relayPreTrigger);
    const auto shotRelay = static_cast<unsigned char>(assembly.relayTrigger);
    const auto c = static_cast<unsigned long>(count), s = static_cast<unsigned long>(steps);
    horizontal->GPIO_OutputSteps(0);
    horizontal->GPIO_OutputSteps(1);
    WaitDrive(horizontal, true, kOperationWaitMs);
    if (relayOnly)
        preTrigger->SetRelayState(preRelay, true);
    else
        preTrigger->GPIO_SyncRelais(preRelay, 0, c, s, static_cast<unsigned long>(preThird));
    WaitDevice(assembly.busIdPreTrigger, true, kOperationWaitMs);
    trigger->GPIO_SyncRelais(shotRelay, 1, c, s, static_cast<unsigned long>(shotThird));
    WaitDevice(assembly.busIdTrigger, true, kOperationWaitMs);
}

// Takes a row of shots during one continuous sweep: the second value is the number of shots, the
// third the sweep in degrees. The drive's steps are turned into a ratio for the relays, so the
// shots follow the motion and not a clock.
void CRecordingThread::QuickShot(const CVantorScript::op& operation)
{
    const auto& assembly = m_config->assembly;
    AlwaysMessage(241);
    // Everything is checked before the first command goes out: a sweep that cannot be programmed
    // as a whole leaves the modules as they were.
    CTrelixDeviceDrive* horizontal = PlainDrive(assembly.busIdHorizontal, kDriveFirmwareGPIO);
    const unsigned long stepsPerRound = horizontal ? horizontal->GetStepsPerRound() : 0;
    CTrelixDeviceControl* preTrigger = ControlModule(assembly.busIdPreTrigger, CTrelixDeviceControl::kFirmwareRelayBinding);
    CTrelixDeviceControl* trigger = ControlModule(assembly.busIdTrigger, CTrelixDeviceControl::kFirmwareRelayBinding);
    CTrelixDeviceDrive* second = nullptr;
    bool fits = horizontal && stepsPerRound != 0 && preTrigger && trigger;
    if (fits && assembly.busIdHorizontal2 != -1) {
        second = PlainDrive(assembly.busIdHorizontal2, kDriveFirmwareGPIO);
        fits = second != nullptr;
    }
    long count = operation.value2.integer, steps = 0;
    const double sweep = operation.value3.real;
    const bool relayOnly = m_config->preShotTime <= 0;
    // With 36000 steps per turn, 12 shots over 360 degrees start as 12:36000 and reduce to 1:3000;
    // the third values are then 1500 for the shot and 750 for the pre-trigger. The order of the
    // tests matters, since each works on the numbers the one before has written.
    fits = fits && StepNumber(static_cast<double>(stepsPerRound) * sweep / 360, steps) && ReduceSyncRatio(count, steps)
        && FitsBinding(count, steps, steps / 2) && (relayOnly || FitsBinding(count, steps, steps / 4))
        && FitsRelays(assembly, relayOnly);
    if (!fits) {
        AlwaysMessage(239);
        return;
    }
    BindRelays(horizontal, preTrigger, trigger, relayOnly, count, steps, steps / 4, steps / 2);
    // The second drive has to be waiting for the steps before the first drive starts to put them
    // out.
    if (second) {
        second->GPIO_Go(0, sweep, m_config->horizontalSpeed);
        WaitDrive(second, true, kOperationWaitMs);
    }
    horizontal->Go(sweep, m_config->horizontalSpeed);
}

// Takes shots along a spiral: the horizontal drive makes whole turns while the vertical one
// follows its steps through the vertical sweep. As in QuickShot, all is checked before the modules
// are touched.
void CRecordingThread::Twister(const CVantorScript::op& operation)
{
    const auto& assembly = m_config->assembly;
    AlwaysMessage(243);
    CTrelixDeviceDrive* horizontal = PlainDrive(assembly.busIdHorizontal, kDriveFirmwareGPIO);
    const unsigned long nh = horizontal ? horizontal->GetStepsPerRound() : 0;
    CTrelixDeviceDrive* vertical = PlainDrive(assembly.busIdVertical, kDriveFirmwareGPIO);
    const unsigned long nv = vertical ? vertical->GetStepsPerRound() : 0;
    CTrelixDeviceControl* preTrigger = ControlModule(assembly.busIdPreTrigger, CTrelixDeviceControl::kFirmwareRelayBinding);
    CTrelixDeviceControl* trigger = ControlModule(assembly.busIdTrigger, CTrelixDeviceControl::kFirmwareRelayBinding);
    bool fits = horizontal && nh != 0 && vertical && nv != 0 && preTrigger && trigger;

    const int64_t turns = operation.value2.integer, shotsPerTurn = operation.value3.integer;
    const double verticalSweep = operation.value4.real;
    long count = 0, steps = 0;
    double span = 0;
    // count = turns x shots per turn x 360; both at least 1 and the product within the range of
    // the numbers the reduction works on.
    if (fits && turns >= 1 && shotsPerTurn >= 1 && turns * shotsPerTurn <= std::numeric_limits<long>::max() / 360) {
        count = static_cast<long>(turns * shotsPerTurn * 360);
        span = static_cast<double>(turns) * 360;
        // The turns cancel out against count. With 36000 steps per turn, 2 turns and 12 shots
        // each, 8640:25920000 reduces to 1:3000, which is 12 shots per 36000 steps. The third
        // values are then 2999 for the shot and 1499 for the pre-trigger.
        fits = StepNumber(static_cast<double>(nh) * span, steps);
    } else {
        fits = false;
    }
    const bool relayOnly = m_config->preShotTime <= 0;
    fits = fits && std::isfinite(verticalSweep) && ReduceSyncRatio(count, steps)
        && FitsBinding(count, steps, steps - count) && (relayOnly || FitsBinding(count, steps, steps / 2 - count))
        && FitsRelays(assembly, relayOnly);
    if (!fits) {
        AlwaysMessage(239);
        return;
    }
    double h = m_config->horizontalSpeed;
    // The speed at which the vertical drive covers its sweep in the time of the turns. With equal
    // steps per turn, 90 degrees over 720 give an eighth of the horizontal speed.
    double v = static_cast<double>(nv) * verticalSweep * h / (static_cast<double>(nh) * span);
    if (v > m_config->verticalSpeed) {
        // Both speeds shrink by the same factor, so the shape of the spiral stays: 0.8 and 0.1
        // with a vertical limit of 0.05 become 0.4 and 0.05.
        h = h * m_config->verticalSpeed / v;
        v = m_config->verticalSpeed;
    }
    BindRelays(horizontal, preTrigger, trigger, relayOnly, count, steps, steps / 2 - count, steps - count);
    // The vertical drive is made ready first, for the same reason as the second drive in
    // MoveHorizontal.
    vertical->GPIO_Go(0, verticalSweep, v);
    WaitDrive(vertical, true, kOperationWaitMs);
    // The turns plus two steps, so that the last interval's pulse is put out.
    horizontal->Go(720.0 / static_cast<double>(nh) + span, h);
}

// Sends the operation's text to the module as it stands. A refused command is reported with string
// 239 and not waited for; a missing module is passed over.
void CRecordingThread::RawCommand(const CVantorScript::op& operation)
{
    StepMessage(242);
    CTrelixDevice* device = Device(operation.busId);
    if (!device)
        return;
    if (!device->SendCommand(operation.text.c_str(), false, false, false)) {
        StepMessage(239);
        return;
    }
    WaitDevice(operation.busId, true, kOperationWaitMs);
}

// Stops both horizontal drives and the vertical one, then waits until none of them is busy. Purge
// comes before Stop so that no command still queued sets the drive going again.
void CRecordingThread::AbortProcedure()
{
    const auto& assembly = m_config->assembly;
    const int axes[] = {assembly.busIdHorizontal, assembly.busIdHorizontal2, assembly.busIdVertical};
    for (int busId : axes) {
        if (CTrelixDeviceDrive* drive = Drive(busId)) {
            drive->Purge();
            drive->Stop(false, false);
        }
    }
    // Abort cannot shorten this wait; the bound ends it for a drive that never reports idle.
    const uint64_t start = platform::TickCount();
    while (platform::TickCount() - start < m_stopWaitMs) {
        bool busy = false;
        for (int busId : axes) {
            // A drive that has disappeared counts as stopped.
            CTrelixDeviceDrive* drive = Drive(busId);
            busy = busy || (drive && drive->GetStatusBusy());
        }
        if (!busy)
            return;
        m_state.m_wakeEvent.Wait(kWakeWaitMs);
    }
    qCWarning(lcVantorModular) << "A drive did not stop after the abort; the recording ends anyway";
}

// Brings the head to its rest position, reports the outcome and resets the state for the next run.
// m_opIndex is left alone, as a continuation needs it. While closing, messages, sounds and the
// reset are left out.
void CRecordingThread::EndProcedure()
{
    // Read before the abort flag is cleared further down; the loss of the head, found later, takes
    // precedence.
    RecordingEnd end = Aborted() ? RecordingEnd::Aborted : RecordingEnd::Finished;
    if (m_config) {
        const auto& assembly = m_config->assembly;
        Post([](CRecordingHost& host) { host.RecordingEnding(); });
        if (HeadLost()) {
            // The head is gone: nothing moves, the passed resume points stay as a pause keeps
            // them, and the relays of a module that still answers are switched off without
            // waiting on the rest.
            end = RecordingEnd::HeadLost;
            Relay(assembly.busIdPreTrigger, assembly.relayPreTrigger, false, true);
            Relay(assembly.busIdTrigger, assembly.relayTrigger, false, true);
        } else {
            // A hibernated recording keeps its passed resume points for the resume.
            if (!m_config->hibernated)
                ReopenResumePoints(m_config->script, 0);
            // Not abortable, because after an abort the flag is still set here and an abortable
            // wait would end at once.
            Relay(assembly.busIdPreTrigger, assembly.relayPreTrigger, false, false);
            Relay(assembly.busIdTrigger, assembly.relayTrigger, false, false);
            MoveHorizontal(0, false);
            if (CTrelixDeviceDrive* vertical = Drive(assembly.busIdVertical))
                vertical->GotoReference(m_config->verticalSpeed);
            StepMessage(210);
            WaitBus(false, m_endWaitMs);
        }
        if (!Closing()) {
            switch (end) {
            case RecordingEnd::HeadLost:
                PlaySound(QStringLiteral("type.wav"));
                AddMessage(QCoreApplication::translate(
                    "CRecordingThread", "Recording stopped: the connection to the head was lost"));
                break;
            case RecordingEnd::Aborted:
                PlaySound(QStringLiteral("Alarm2.wav"));
                AddMessage(QCoreApplication::translate("CRecordingThread", "Recording aborted"));
                break;
            default:
                PlaySound(QStringLiteral("Alarm2.wav"));
                AlwaysMessage(215);
                break;
            }
        }
    }
    if (!Closing()) {
        // The outcome and the cleared flags are in place before the call is posted, so the page
        // finds the final state when it handles the end.
        m_state.m_end = end;
        m_state.m_abort = false;
        m_state.m_paused = false;
        Post([](CRecordingHost& host) { host.RecordingFinished(); });
    }
    m_state.m_waitingAtPausePoint = false;
    m_state.m_workerThreadId = 0;
}

}  // namespace vantormodular

