/*
 * Runs a linear axis on top of the rotary drive by swapping the scale: millimetres become steps
 * through the steps per metre the module reports. That scale comes from the "u" answer or a
 * hibernation block and is shared under the queue lock. While it is zero or below, an absolute
 * move asks for it and fails, so the caller has to try again after the answer.
 */
#include "devicebus/TrelixDeviceSlide.h"

#include "devicebus/TrelixAnswerNumber.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using trelix_detail::AnswerNumber;

namespace {

// A list of one article number: the identity must equal it.
const char* const kSlideIdentity = "08.950-0100";

// Where the steps per metre follow the drive's eight values in a hibernation block.
constexpr size_t kDriveStateSize = 56;

}  // namespace

CTrelixDeviceSlide::CTrelixDeviceSlide() = default;

CTrelixDeviceSlide::CTrelixDeviceSlide(const unsigned char* identity) : CTrelixDeviceDrive(identity) {}

CTrelixDeviceSlide::~CTrelixDeviceSlide()
{
    // The poll has to end while the slide's overrides and scale still exist; the base destructor
    // runs after they are gone.
    StopPositionPoll();
}

bool CTrelixDeviceSlide::CompatibleDevice(const unsigned char* identity)
{
    return identity && std::strcmp(reinterpret_cast<const char*>(identity), kSlideIdentity) == 0;
}

uint64_t CTrelixDeviceSlide::GetDriverId()
{
    return DRIVER_ID_SLIDE;
}

bool CTrelixDeviceSlide::UpdateProperties()
{
    if (!IsValid())
        return false;
    // The drive's own "u" right behind collapses into this one.
    const bool queued = SendCommand("u", false, false, true);
    // The drive's call stands first so that its requests are made even when "u" could not be
    // queued.
    return CTrelixDeviceDrive::UpdateProperties() && queued;
}

unsigned long CTrelixDeviceSlide::GetStepsPerMeter()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nStepsPerMeter > 0 ? static_cast<unsigned long>(m_nStepsPerMeter) : 0;
}

double CTrelixDeviceSlide::GetCurrentPosition()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    if (m_nStepsPerMeter <= 0 || m_nStepPosition == kPositionUnknown)
        return 0;
    // 5000 steps at 20000 steps per metre are 250 mm.
    return static_cast<double>(m_nStepPosition) * 1000 / static_cast<double>(m_nStepsPerMeter);
}

bool CTrelixDeviceSlide::ProcessInput(TrelixPacket* packet)
{
    if (!IsValid() || !packet)
        return false;
    const char* text = AnswerText(*packet);
    if (text[0] != 'u')
        return CTrelixDeviceDrive::ProcessInput(packet);
    platform::CriticalSectionLock lock(m_csQueue);
    AnswerProcessed("u");
    int64_t number = 0;
    // An answer without a usable number acknowledges the request and changes nothing.
    if (AnswerNumber(text, number)) {
        // A zero or negative number is stored as well; the readers treat it as unknown.
        m_nStepsPerMeter = number;
        NotifyStateChanged();
    }
    return true;
}

// ---- moves in millimetres ----

bool CTrelixDeviceSlide::SetupNewPosition(double position)
{
    if (!std::isfinite(position))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    if (m_nStepsPerMeter <= 0) {
        SendCommand("u", false, true, true);
        return false;
    }
    // 12.34 mm at 20000 steps per metre are 246.8 steps, rounded to 247.
    const double steps = std::round(static_cast<double>(m_nStepsPerMeter) * position / 1000);
    return SendTargetSteps(steps);
}

bool CTrelixDeviceSlide::PrepareGo(double delta, double speed)
{
    platform::CriticalSectionLock lock(m_csQueue);
    return PrepareRelativeMove(delta, speed, m_nStepsPerMeter);
}

bool CTrelixDeviceSlide::PrepareGoto(double position, double speed)
{
    // Infinity is refused here, since the limits below could turn it into an ordinary position.
    if (!std::isfinite(position) || !std::isfinite(speed))
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    if (m_nStepsPerMeter <= 0) {
        SendCommand("u", false, true, false);
        return false;
    }
    double limit = 0;
    if (GetConstraint(CONSTRAINT_LOWER_LIMIT, &limit, sizeof limit) && position < limit)
        position = limit;
    // Checked last, so the upper limit wins should the two cross.
    if (GetConstraint(CONSTRAINT_UPPER_LIMIT, &limit, sizeof limit) && position > limit)
        position = limit;
    // SetupNewPosition takes the queue lock again, so that lock must be re-entrant.
    return SetupNewPosition(position) && SetupNewSpeed(speed) && SendPendingSettings();
}

// ---- hibernation ----

bool CTrelixDeviceSlide::Hibernate(MemBlockDesc* block)
{
    if (!IsValid() || !block)
        return false;
    int64_t stepsPerMeter = 0;
    {
        platform::CriticalSectionLock lock(m_csQueue);
        // Copied before the drive writes its state, because a driver that has done so leaves the
        // bus.
        stepsPerMeter = m_nStepsPerMeter;
    }
    // Resume reads the scale at byte 56, so the block must be empty on entry.
    return CTrelixDeviceDrive::Hibernate(block) && block->Add(stepsPerMeter);
}

bool CTrelixDeviceSlide::Resume(MemBlockDesc* block)
{
    if (!IsValid() || !block || !IsReady())
        return false;
    size_t offset = kDriveStateSize;
    const int64_t stepsPerMeter = block->Read(offset, int64_t(1));
    {
        platform::CriticalSectionLock lock(m_csQueue);
        // Stays changed even when the drive's resume then fails.
        m_nStepsPerMeter = stepsPerMeter;
    }
    return CTrelixDeviceDrive::Resume(block);
}
