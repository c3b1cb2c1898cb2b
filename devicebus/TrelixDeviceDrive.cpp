/*
 * Turns angles and speeds into step commands for a stepper drive, and finds out from polled
 * positions when a move has ended. A move queues its step target ("S"), frequency ("F") and
 * pending settings, then the start command, then a position request. The conversions need the
 * steps per round and the highest step frequency, which arrive as answers to "u" and "f"; until
 * then moves are refused. A position is the step offset minus the module's counter. Threads share
 * this state under m_csQueue, which methods take again while holding it, so it must be
 * re-enterable.
 */
#include "devicebus/TrelixDeviceDrive.h"

#include "devicebus/TrelixAnswerNumber.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

using trelix_detail::AnswerNumber;

namespace {

// Identities of the drive module; each must match exactly (61.740-1000/9 is the scan drive).
const char* const kDriveIdentities[] = {
    "61.740-1000",   "61.740-1000/0", "61.740-1000/1", "61.740-1000/2", "61.740-1000/3",
    "61.740-1000/4", "61.740-1000/5", "61.740-1000/6", "61.740-1000/7",
};

constexpr unsigned short kFirmwareServo = 512;  // 2.00: continuous runs and pins
constexpr int64_t kSettledMs = 1000;             // an unchanged position this long ends a move
constexpr int64_t kHistoryWindowMs = 2000;       // older samples say nothing about the move
// Step counts beyond this are refused before they are converted to integers.
const double kMaxSteps = std::ldexp(1.0, 62);

// Matches requests such as "u", "f" and "a". Commands that carry a value, such as "F" with its
// digits, are longer than one byte and do not count.
bool SingleLetterOtherThanP(const TrelixPacket& packet)
{
    return packet.m_Payload.m_pData && packet.m_Payload.m_nLength == 1 && packet.m_Payload.m_pData[0] != 'p';
}

}  // namespace

CTrelixDeviceDrive::CTrelixDeviceDrive() = default;

CTrelixDeviceDrive::CTrelixDeviceDrive(const unsigned char* identity) : CTrelixDevice(identity) {}

CTrelixDeviceDrive::~CTrelixDeviceDrive()
{
    StopPositionPoll();
}

// The result lies between 0 and 360 with both ends possible: 370 gives 10, 720 gives 360, -90
// gives 270 and -360 gives 0. An exact 360 stays 360, so an upper limit of one full turn does not
// collapse to 0.
double CTrelixDeviceDrive::Normalise360(double angle)
{
    // fmod is exact, so the loop's result comes at once.
    if (angle > 360) {
        const double rest = std::fmod(angle, 360.0);
        return rest == 0 ? 360 : rest;
    }
    if (angle < 0) {
        const double rest = std::fmod(angle, 360.0);
        return rest == 0 ? 0 : rest + 360;
    }
    return angle;
}

bool CTrelixDeviceDrive::CompatibleDevice(const unsigned char* identity)
{
    if (!identity)
        return false;
    const char* text = reinterpret_cast<const char*>(identity);
    return std::any_of(std::begin(kDriveIdentities), std::end(kDriveIdentities),
                       [text](const char* entry) { return std::strcmp(entry, text) == 0; });
}

uint64_t CTrelixDeviceDrive::GetDriverId()
{
    return DRIVER_ID_DRIVE;
}

// ---- hibernation ----

bool CTrelixDeviceDrive::Hibernate(MemBlockDesc* block)
{
    if (!IsValid() || !block || !IsReady())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    // Written into a block of its own first, so that a failure leaves the caller's block as it
    // was. The order and the sizes are the block format (56 bytes: six 8-byte values, then the
    // two powers as the 32-bit numbers they are): do not change them.
    MemBlockDesc state;
    // Resume reads the values back in exactly this order. The step offset is not stored, because
    // Resume derives it from the position.
    const bool written = state.Add(m_nStepPosition) && state.Add(m_nStepsPerRound) && state.Add(m_nMaxStepFreq)
        && state.Add(m_dReportedAcceleration) && state.Add(m_dTargetAngle) && state.Add(m_nAccelerationTime)
        && state.Add(static_cast<uint32_t>(m_nSleepPower)) && state.Add(static_cast<uint32_t>(m_nWorkPower))
        && block->AddPart(&state);
    state.Delete();
    if (!written)
        return false;
    // The state now lives in the block; commands sent from here on would make it stale.
    DeRegisterDevice();
    return true;
}

bool CTrelixDeviceDrive::Resume(MemBlockDesc* block)
{
    if (!IsValid() || !block || !IsReady())
        return false;
    // Missing values (a shorter block) read as the defaults.
    size_t offset = 0;
    const int64_t position = block->Read(offset, int64_t(0));
    const int64_t stepsPerRound = block->Read(offset, int64_t(1));
    const int64_t maxStepFreq = block->Read(offset, int64_t(1));
    const double reportedAcceleration = block->Read(offset, 1.0);
    const double targetAngle = block->Read(offset, 1.0);
    const int64_t accelerationTime = block->Read(offset, int64_t(10));
    const auto sleepPower = static_cast<int32_t>(block->Read(offset, uint32_t(9)));
    const auto workPower = static_cast<int32_t>(block->Read(offset, uint32_t(9)));

    platform::CriticalSectionLock lock(m_csQueue);
    // The position was unknown when the bus went to sleep: it stays unknown until the module's
    // first answer, counted from the zero point sent below.
    m_nStepOffset = position == kPositionUnknown ? 0 : position;
    m_nStepPosition = position;
    m_nStepsPerRound = stepsPerRound;
    m_nMaxStepFreq = maxStepFreq;
    // A block read back from a file may hold anything: values the module's command fields
    // cannot carry would make every later move fail, so they are brought into range.
    m_dReportedAcceleration =
        std::isfinite(reportedAcceleration) ? std::min(std::max(reportedAcceleration, 0.0), 99999.0) : 0;
    m_dTargetAngle = std::isfinite(targetAngle) ? targetAngle : 0;
    // 99999 is the most that the five-digit field of "A" holds, and the powers go out as a single
    // digit, 0 to 9.
    m_nAccelerationTime = std::min<int64_t>(std::max<int64_t>(accelerationTime, 0), 99999);
    m_nSleepPower = std::min(std::max(sleepPower, 0), 9);
    m_nWorkPower = std::min(std::max(workPower, 0), 9);
    ClearQueues();
    EnableEcho();
    // The module's counter becomes 0, so the position (offset minus counter) is the stored one.
    const bool zero = SendCommand("N", false, false, false);
    const bool properties = UpdateProperties();
    const bool request = SendCommand("p", false, false, true);
    return zero && properties && request;
}

// ---- set-up and status ----

bool CTrelixDeviceDrive::Init()
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    ClearQueues();
    const bool properties = UpdateProperties();
    const bool position = SendCommand("p", false, false, true);
    // ProcessInput takes the same lock, so the answer to the request above cannot be worked out
    // with the old offset.
    m_nStepOffset = 0;
    m_nStepPosition = kPositionUnknown;
    m_dTargetAngle = 0;
    StartPositionPoll();
    ClearBusy();
    return properties && position;
}

bool CTrelixDeviceDrive::UpdateProperties()
{
    if (!IsValid())
        return false;
    // Each request stands left of &&, so one that fails does not hold back the next.
    bool queued = SendCommand("u", false, false, true);
    queued = SendCommand("f", false, false, true) && queued;
    queued = SendCommand("a", false, false, true) && queued;
    return CTrelixDevice::UpdateProperties() && queued;
}

bool CTrelixDeviceDrive::GetStatusBusy()
{
    if (!IsValid())
        return false;
    if (IsBusyFlag())
        return true;
    return AnyQueuedPacket(
        [](const TrelixPacket& packet) {
            // The poll's own "p" is sent with neither mark and its letter is not in the list
            // below, so polling does not make the drive look busy. The "p" that follows a move is
            // sent with the wait mark and does count.
            if (packet.m_bBusyMaking || packet.m_bWaitData)
                return true;
            if (!packet.m_Payload.m_pData || packet.m_Payload.m_nLength == 0)
                return false;
            return std::strchr("GNPQYu", packet.m_Payload.m_pData[0]) != nullptr;
        },
        true);
}

bool CTrelixDeviceDrive::UpdateStatusBusy()
{
    // The drive learns that a move ended from its polled positions; it never asks "b".
    return true;
}

void CTrelixDeviceDrive::SetBusy()
{
    {
        platform::CriticalSectionLock lock(m_csQueue);
        // Samples from before the move say nothing about it. Zeroed entries are the end mark that
        // ProcessInput looks for when it walks the history. The inner block gives the lock back
        // before the base call.
        std::fill(std::begin(m_history), std::end(m_history), PositionSample{});
    }
    CTrelixDevice::SetBusy();
}

bool CTrelixDeviceDrive::SetConstraint(uint64_t id, const void* value, unsigned long length)
{
    if (id == CONSTRAINT_LOWER_LIMIT || id == CONSTRAINT_UPPER_LIMIT) {
        if (length != sizeof(double) || !value)
            return false;
        double limit = 0;
        std::memcpy(&limit, value, sizeof limit);
        if (!std::isfinite(limit))  // would make every limit check and normalisation meaningless
            return false;
        return CTrelixDevice::SetConstraint(id, value, length);
    }
    if (id == CONSTRAINT_ENDLESS)
        return CTrelixDevice::SetConstraint(id, value, length);
    return false;
}

// ---- moves ----

double CTrelixDeviceDrive::FirmwareFactor()
{
    // The high byte is the major version: 512 >> 8 is 2, which gives 0.92. SERVO_GetSpeed divides
    // by the same factor, so that a speed reads back as it was set, apart from rounding.
    switch (GetStatusVersion() >> 8) {
    case 1: return 0.75;
    case 2: return 0.92;
    default: return 1.0;
    }
}

bool CTrelixDeviceDrive::SetupNewSpeed(double speed)
{
    if (!std::isfinite(speed))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    // Before the first usable "f" answer there is nothing to scale with: the value is asked for
    // again, and the caller has to repeat the move later.
    if (m_nMaxStepFreq <= 0) {
        SendCommand("f", false, true, true);
        return false;
    }
    // The speed is a fraction of the highest step frequency: 0.5 with 10000 on firmware 2.x gives
    // 0.5 * 0.92 * 10000 = 4600. A result of 0 is raised to 1, so that a prepared move still gets
    // a step frequency.
    double frequency = std::round(speed * FirmwareFactor() * static_cast<double>(m_nMaxStepFreq));
    if (frequency == 0)
        frequency = 1;
    // The negated comparison refuses infinity and NaN along with values that are merely too large;
    // the cast below would be undefined for all of them.
    if (!(std::fabs(frequency) <= INT32_MAX))
        return false;
    const auto stepFrequency = static_cast<int32_t>(frequency);
    if (!SendCommand("F", stepFrequency, 5, false, false, false, false))
        return false;
    m_nCurrentStepFreq = stepFrequency;
    return true;
}

bool CTrelixDeviceDrive::SetupNewPosition(double angle)
{
    if (!std::isfinite(angle))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    if (m_nStepsPerRound <= 0) {
        SendCommand("u", false, true, true);
        return false;
    }
    // 90 degrees with 8000 steps per round are 2000 nominal steps, which then pass through the
    // calibration before they are rounded.
    const double nominal = angle / 360 * static_cast<double>(m_nStepsPerRound);
    const double steps = std::round(m_calibration.StepsOfNominal(nominal, m_nStepsPerRound));
    return SendTargetSteps(steps);
}

bool CTrelixDeviceDrive::SendTargetSteps(double steps)
{
    if (!(std::fabs(steps) < kMaxSteps))
        return false;
    const auto targetSteps = static_cast<int64_t>(steps);
    int64_t field = 0;
    // The module counts against the sign of the position: with offset 500 and target 2000 the
    // field is -1500, and an answer of -1500 later gives 500 - (-1500) = 2000.
    if (__builtin_sub_overflow(m_nStepOffset, targetSteps, &field))
        return false;
    if (!SendCommand("S", field, 8, true, false, false, false))
        return false;
    // Holds the expected position until the next "p" answer replaces it. PrepareRelativeMove picks
    // up the step count of its move from here.
    m_nStepPosition = targetSteps;
    return true;
}

bool CTrelixDeviceDrive::SendPendingSettings()
{
    // Each flag is cleared only once its command is queued, so a setting that failed goes out with
    // the next move.
    if (m_bSendSleepPower) {
        if (!SendCommand("I", m_nSleepPower, 1, false, false, true, false))
            return false;
        m_bSendSleepPower = false;
    }
    if (m_bSendWorkPower) {
        if (!SendCommand("J", m_nWorkPower, 1, false, false, true, false))
            return false;
        m_bSendWorkPower = false;
    }
    if (m_bSendAcceleration) {
        const int64_t acceleration =
            std::max(m_nAccelerationTime, static_cast<int64_t>(m_dReportedAcceleration));
        if (!SendCommand("A", acceleration, 5, false, false, false, false))
            return false;
        m_bSendAcceleration = false;
    }
    return true;
}

bool CTrelixDeviceDrive::PrepareGo(double delta, double speed)
{
    platform::CriticalSectionLock lock(m_csQueue);
    return PrepareRelativeMove(delta, speed, m_nStepsPerRound);
}

bool CTrelixDeviceDrive::PrepareRelativeMove(double delta, double speed, int64_t stepScale)
{
    if (!std::isfinite(delta) || !std::isfinite(speed))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    if (!std::isfinite(m_dTargetAngle + delta))
        return false;
    if (stepScale <= 0) {
        SendCommand("u", false, true, false);
        return false;
    }
    // The limits shorten the move rather than refuse it: from target 350 with an upper limit of
    // 360, a delta of 30 becomes 10.
    double limit = 0;
    if (GetConstraint(CONSTRAINT_LOWER_LIMIT, &limit, sizeof limit) && m_dTargetAngle + delta < limit)
        delta = limit - m_dTargetAngle;
    if (GetConstraint(CONSTRAINT_UPPER_LIMIT, &limit, sizeof limit) && m_dTargetAngle + delta > limit)
        delta = limit - m_dTargetAngle;

    // The relative move's steps: its target with the offset taken out.
    const int64_t before = m_nStepPosition;
    const int64_t offset = m_nStepOffset;
    // With the offset at 0, SetupNewPosition sends the bare step count of the move. The offset has
    // to be back in place before the early return, or later positions would be counted from the
    // wrong origin.
    m_nStepOffset = 0;
    const bool prepared = SetupNewPosition(delta);
    m_nStepOffset = offset;
    if (!prepared)
        return false;
    if (before != kPositionUnknown) {
        int64_t expected = 0;
        // SendTargetSteps left the relative count here, so it is added to the old position: 1000
        // plus 500 gives 1500. A sum that does not fit makes the position unknown.
        m_nStepPosition =
            __builtin_add_overflow(before, m_nStepPosition, &expected) ? kPositionUnknown : expected;
    }
    return SetupNewSpeed(speed) && SendPendingSettings();
}

bool CTrelixDeviceDrive::PrepareGoto(double angle, double speed)
{
    if (!std::isfinite(angle) || !std::isfinite(speed))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    if (m_nStepsPerRound <= 0) {
        SendCommand("u", false, true, false);
        return false;
    }
    double lower = 0, upper = 0;
    const bool hasLower = GetConstraint(CONSTRAINT_LOWER_LIMIT, &lower, sizeof lower);
    const bool hasUpper = GetConstraint(CONSTRAINT_UPPER_LIMIT, &upper, sizeof upper);

    if (!GetConstraint(CONSTRAINT_ENDLESS, nullptr, 0)) {
        if (hasLower && angle < lower)
            angle = lower;
        if (hasUpper && angle > upper)
            angle = upper;
    } else {
        // Round the axis: the shorter way of the two that the limits allow.
        const double a = Normalise360(angle);
        const double c = Normalise360(m_dTargetAngle);
        // With the target at 350 and an angle of 10, down is 340 and up is 360 - 350 + 10 = 20. Up
        // is shorter, unless an upper limit of 360 rules out 350 + 20 = 370; then the axis goes
        // down by 340 to 10.
        const double down = c >= a ? c - a : c + 360 - a;
        const double up = a >= c ? a - c : 360 - c + a;
        bool downAllowed = true, upAllowed = true;
        if (hasLower) {
            const double l = Normalise360(lower);
            downAllowed = downAllowed && !(l > c - down);
            upAllowed = upAllowed && !(l > c + up);
        }
        if (hasUpper) {
            const double u = Normalise360(upper);
            downAllowed = downAllowed && !(c - down > u);
            upAllowed = upAllowed && !(c + up > u);
        }
        bool goUp = false;
        // When both ways are 180 degrees the normalised angles decide: 0 to 180 goes up, 270 to 90
        // goes down.
        if (downAllowed && upAllowed)
            goUp = down == up ? a > c : up < down;
        else if (upAllowed)
            goUp = true;
        else if (!downAllowed)
            return false;
        // Counted from the target itself, not from its normalised value, so full turns are kept:
        // 710 with 20 up becomes 730.
        angle = goUp ? m_dTargetAngle + up : m_dTargetAngle - down;
    }
    return SetupNewPosition(angle) && SetupNewSpeed(speed) && SendPendingSettings();
}

bool CTrelixDeviceDrive::Goto(double angle, double speed)
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    if (!PrepareGoto(angle, speed) || !SendCommand("G0", true, false, false))
        return false;
    // PrepareGoto limits its own copy, so the requested angle is recorded here; the first position
    // answer after the move has ended replaces it with the measured one.
    m_dTargetAngle = angle;
    return SendCommand("p", false, false, true);
}

bool CTrelixDeviceDrive::Go(double delta, double speed)
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    if (!PrepareGo(delta, speed) || !SendCommand("G1", true, false, false))
        return false;
    m_dTargetAngle += delta;  // the requested delta, not the one the limits cut
    return SendCommand("p", false, false, true);
}

bool CTrelixDeviceDrive::GotoReference(double speed)
{
    if (!IsValid() || !std::isfinite(speed))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    SetupNewSpeed(speed);  // a reference run goes at the module's own speed when this fails
    if (!SendCommand("Y", true, false, false))
        return false;
    m_dTargetAngle = 0;
    m_nStepOffset = 0;
    // How far the run will travel is not known, so the position stays unknown until a "p" answer.
    // "N" is queued after "Y" so that the counter is zeroed after the run, and "p" follows both.
    m_nStepPosition = kPositionUnknown;
    const bool zero = SendCommand("N", false, false, false);
    return SendCommand("p", false, false, true) && zero;
}

bool CTrelixDeviceDrive::SetZeroPoint(bool keepQueues)
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    if (!keepQueues)
        ClearQueues();
    // The position itself is left alone; the answer to "p" sets it from the zeroed counter.
    m_nStepOffset = 0;
    SetBusyFlag(false);
    const bool zero = SendCommand("N", false, false, false);
    return SendCommand("p", false, false, true) && zero;
}

bool CTrelixDeviceDrive::Stop(bool first, bool second)
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    ClearQueues();
    // Asked only after the queues are emptied, so that moves still waiting there do not call for a
    // stop command.
    if (GetStatusBusy()) {
        // The first flag takes precedence over the second; with neither set "O2" goes out, as in
        // Abort.
        const char* command = first ? "O1" : second ? "O3" : "O2";
        if (!SendCommand(command, true, true, false) || !SendCommand("p", false, false, true))
            return false;
    }
    // A direction of 0 is what allows RunContinuously to start again.
    m_nDirection = 0;
    return true;
}

bool CTrelixDeviceDrive::Abort()
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    if (!IsBusyFlag())
        return true;
    // Drop the queued moves from the back; a zero point and what was queued before it stay.
    for (unsigned long i = m_qPending.GetItemCnt(); i-- > 0;) {
        // With S, F, G0, N, S, F, G0 waiting, the last three are dropped and the first four stay.
        // Going down from the end keeps the indexes still to be visited valid while items are
        // deleted.
        auto* packet = static_cast<TrelixPacket*>(m_qPending.GetItem(i));
        if (PayloadStartsWith(*packet, "N"))
            return SendCommand("O2", true, false, false);
        m_qPending.DeleteItem(packet);
    }
    ClearQueues();
    return SendCommand("O2", true, false, false);
}

// ---- powers and acceleration ----

namespace {

int32_t PowerTenths(double fraction)
{
    // 0.37 gives 3, and 1.0 is cut to 0.9 and gives 9. A small power such as 0.05 is raised to 1,
    // so that only a fraction of 0 or below gives 0.
    const double clamped = std::min(std::max(fraction, 0.0), 0.9);
    const auto tenths = static_cast<int32_t>(clamped * 10);
    return tenths == 0 && clamped != 0 ? 1 : tenths;
}

}  // namespace

bool CTrelixDeviceDrive::SetupSleepPower(double fraction)
{
    if (!IsValid() || !std::isfinite(fraction))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    m_nSleepPower = PowerTenths(fraction);
    // Nothing is sent here; SendPendingSettings queues the value ahead of the next start command.
    m_bSendSleepPower = true;
    return true;
}

bool CTrelixDeviceDrive::SetupWorkPower(double fraction)
{
    if (!IsValid() || !std::isfinite(fraction))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    m_nWorkPower = PowerTenths(fraction);
    m_bSendWorkPower = true;
    return true;
}

bool CTrelixDeviceDrive::SetupAccelerationTime(double seconds)
{
    if (!IsValid() || !std::isfinite(seconds) || !(std::fabs(seconds * 10) < kMaxSteps))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    // Cut to tenths, not rounded: 1.25 seconds give 12. An unchanged time is not marked for
    // sending again.
    const auto tenths = static_cast<int64_t>(seconds * 10);
    if (tenths != m_nAccelerationTime) {
        m_nAccelerationTime = tenths;
        m_bSendAcceleration = true;
    }
    return true;
}

// ---- pins ----

bool CTrelixDeviceDrive::GPIO_set_function(unsigned char pin, GPIO_function function, ...)
{
    if (!IsValid() || pin >= kGPIOPinCount)
        return false;
    // Both groups set the pin's direction first and then send pin * 100 + function: pin 1 with
    // function 51 goes out as 151.
    const bool output = function == 3 || function == 4 || (function >= 10 && function <= 22);
    const bool input = function >= 51 && function <= 53;
    if (!output && !input)
        return CTrelixDevice::GPIO_set_function(pin, function);
    // These functions are not recorded for the pin: clearing the pin later sends nothing.
    return GPIO_configure(pin, output) && SendCommand("Q", pin * 100 + function, 3, false, false, false, false);
}

bool CTrelixDeviceDrive::GPIO_OutputSteps(unsigned char pin)
{
    if (!IsValid() || GetStatusVersion() < kFirmwareServo)
        return false;
    return GPIO_set_function(pin, GPIO_FUNCTION_STEP_PULSE);
}

bool CTrelixDeviceDrive::GPIO_Go(unsigned char pin, double delta, double speed)
{
    if (!IsValid() || GetStatusVersion() < kFirmwareServo || pin >= kGPIOPinCount || !std::isfinite(delta)
        || !std::isfinite(speed))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    // The trigger function comes last, so that target and frequency are queued before the pin can
    // start the move. No start command is sent, and the recorded target angle stays as it was.
    return GPIO_configure(pin, false) && PrepareGo(delta, speed) && GPIO_set_function(pin, GPIO_FUNCTION_TRIGGER_GO);
}

bool CTrelixDeviceDrive::GPIO_Goto(unsigned char pin, double angle, double speed)
{
    if (!IsValid() || GetStatusVersion() < kFirmwareServo || pin >= kGPIOPinCount || !std::isfinite(angle)
        || !std::isfinite(speed))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    return GPIO_configure(pin, false) && PrepareGoto(angle, speed)
        && GPIO_set_function(pin, GPIO_FUNCTION_TRIGGER_GOTO);
}

// ---- continuous runs ----

bool CTrelixDeviceDrive::RunContinuously(int32_t direction, double speed)
{
    if (!IsValid() || GetStatusVersion() < kFirmwareServo || !std::isfinite(speed))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    // A run in progress has to be stopped first; its speed is changed with SERVO_SetSpeed.
    if (m_nDirection != 0 || !SetupNewSpeed(speed) || !SendPendingSettings())
        return false;
    const bool started = SendCommand(direction > 0 ? "G2" : "G3", true, false, false);
    m_nDirection = started ? direction : 0;
    return started;
}

bool CTrelixDeviceDrive::SERVO_GoUp(double speed)
{
    return RunContinuously(1, speed);
}

bool CTrelixDeviceDrive::SERVO_GoDown(double speed)
{
    return RunContinuously(-1, speed);
}

bool CTrelixDeviceDrive::SERVO_SetSpeed(double speed)
{
    if (!IsValid() || !std::isfinite(speed))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    if (m_nDirection == 0)
        return false;
    if (m_nMaxStepFreq <= 0) {
        SendCommand("f", false, true, true);
        return false;
    }
    // Unlike SetupNewSpeed, this leaves a result of 0 as it is, so a running axis can be given
    // frequency 0.
    const double frequency = std::round(speed * FirmwareFactor() * static_cast<double>(m_nMaxStepFreq));
    if (!(std::fabs(frequency) <= INT32_MAX))
        return false;
    const auto stepFrequency = static_cast<int32_t>(frequency);
    if (!SendCommand("F", stepFrequency, 5, false, false, true, false))
        return false;
    m_nCurrentStepFreq = stepFrequency;
    return true;
}

double CTrelixDeviceDrive::SERVO_GetSpeed()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    if (m_nDirection == 0 || m_nMaxStepFreq <= 0)
        return 0;
    // The inverse of the speed conversion: 4600 / 10000 / 0.92 is 0.5.
    return static_cast<double>(m_nCurrentStepFreq) / static_cast<double>(m_nMaxStepFreq) / FirmwareFactor();
}

int CTrelixDeviceDrive::SERVO_GetDir()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nDirection;
}

// ---- position ----

bool CTrelixDeviceDrive::UpdateCurrentPosition()
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    // A request of another property is on its way; its answer comes first.
    if (AnyQueuedPacket(SingleLetterOtherThanP, false))
        return true;
    return SendCommand("p", false, true, false);
}

double CTrelixDeviceDrive::AngleOfStepPosition(int64_t steps)
{
    return m_calibration.AngleOfSteps(steps, m_nStepsPerRound);
}

double CTrelixDeviceDrive::GetCurrentPosition()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    // 0 is also a real angle; GetStepPosition tells an unknown position apart from it.
    if (m_nStepsPerRound <= 0 || m_nStepPosition == kPositionUnknown)
        return 0;
    return AngleOfStepPosition(m_nStepPosition);
}

unsigned long CTrelixDeviceDrive::GetStepsPerRound()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nStepsPerRound > 0 ? static_cast<unsigned long>(m_nStepsPerRound) : 0;
}

unsigned long CTrelixDeviceDrive::GetMaxStepFreq()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nMaxStepFreq > 0 ? static_cast<unsigned long>(m_nMaxStepFreq) : 0;
}

long CTrelixDeviceDrive::GetCurrentStepFreq()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nCurrentStepFreq;
}

int64_t CTrelixDeviceDrive::GetStepPosition()
{
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nStepPosition;
}

double CTrelixDeviceDrive::GetTargetAngle()
{
    platform::CriticalSectionLock lock(m_csQueue);
    return m_dTargetAngle;
}

int CTrelixDeviceDrive::GetSleepPower()
{
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nSleepPower;
}

int CTrelixDeviceDrive::GetWorkPower()
{
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nWorkPower;
}

int64_t CTrelixDeviceDrive::GetAccelerationTime()
{
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nAccelerationTime;
}

// ---- calibration ----

void CTrelixDeviceDrive::SetCalibration(const int32_t* x, const int32_t* y, unsigned long count, bool periodic)
{
    if (!IsValid())
        return;
    platform::CriticalSectionLock lock(m_csQueue);
    m_calibration.Set(x, y, count, periodic, m_nStepsPerRound);
}

bool CTrelixDeviceDrive::IsCalibrated()
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_calibration.IsInstalled();
}

// ---- answers ----

bool CTrelixDeviceDrive::ProcessInput(TrelixPacket* packet)
{
    if (!IsValid() || !packet)
        return false;
    const char* text = AnswerText(*packet);
    int64_t number = 0;
    platform::CriticalSectionLock lock(m_csQueue);
    switch (text[0]) {
    case 'p': {
        AnswerProcessed("p");
        int64_t position = 0;
        // An answer without a usable number acknowledges the request and changes nothing.
        if (!AnswerNumber(text, number) || __builtin_sub_overflow(m_nStepOffset, number, &position))
            return true;
        // Shifts the samples one place towards the end and drops the oldest; moving from the back
        // keeps the overlapping range intact.
        std::move_backward(std::begin(m_history), std::end(m_history) - 1, std::end(m_history));
        m_history[0] = PositionSample{packet->m_nTime, position};

        // The move has ended when the samples of the last two seconds, taken since it began,
        // span a second and agree.
        const PositionSample& newest = m_history[0];
        const auto reference = static_cast<int64_t>(GetBusyReference());
        int64_t oldestTick = newest.tick;
        bool unchanged = true;
        // With a move begun at tick 3500, samples at 5000, 4500 and 4000 that all read 2000 span
        // 1000 and end it. Had the one at 4000 read 1990, the axis would still count as moving.
        for (const PositionSample& sample : m_history) {
            // A zeroed entry has not been filled since the move began, and the ones behind it are
            // older still.
            if (sample.tick == 0 && sample.position == 0)
                break;
            if (sample.tick < reference || newest.tick - sample.tick > kHistoryWindowMs)
                break;
            unchanged = unchanged && sample.position == newest.position;
            oldestTick = sample.tick;
        }
        if (unchanged && newest.tick - oldestTick >= kSettledMs)
            ClearBusy();

        if (position != m_nStepPosition) {
            m_nStepPosition = position;
            NotifyStateChanged();
        }
        // While the axis stands, the target follows the measured position, so the next relative
        // move and its limit checks start from where it really is. During a move the requested
        // target is kept.
        if (!IsBusyFlag())
            m_dTargetAngle = GetCurrentPosition();
        // Resume does not start the poll itself; the answer to its "p" does so here.
        StartPositionPoll();
        return true;
    }
    case 'u':
        AnswerProcessed("u");
        if (AnswerNumber(text, number)) {
            m_nStepsPerRound = number;
            NotifyStateChanged();
        }
        return true;
    case 'f':
        AnswerProcessed("f");
        if (AnswerNumber(text, number)) {
            m_nMaxStepFreq = number;
            NotifyStateChanged();
        }
        return true;
    case 'a':
        AnswerProcessed("a");
        if (AnswerNumber(text, number)) {
            // The answer is divided by ten: 25 is kept as 2.5. The flag makes the next move send
            // "A" even when no host has set a time.
            m_dReportedAcceleration = static_cast<double>(number) / 10;
            m_bSendAcceleration = true;
            NotifyStateChanged();
        }
        return true;
    case 'b':
        if (ProcessMotionBusyAnswer(*packet, text))
            return true;
        break;
    default:
        break;
    }
    return CTrelixDevice::ProcessInput(packet);
}

// ---- position poll ----

void CTrelixDeviceDrive::StartPositionPoll()
{
    m_poll.Start([this] { PositionPoll(); });
}

void CTrelixDeviceDrive::StopPositionPoll()
{
    // Waits for the poll thread, which takes m_csQueue in UpdateCurrentPosition; calling this with
    // that lock held could block both threads for good.
    m_poll.Stop();
}

bool CTrelixDeviceDrive::IsPositionPollRunning() const
{
    return m_poll.IsRunning();
}

void CTrelixDeviceDrive::PositionPoll()
{
    m_poll.Run(kPollPeriodMs, [this] { UpdateCurrentPosition(); });
}
