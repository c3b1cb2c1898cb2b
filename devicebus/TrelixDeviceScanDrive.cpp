#include "devicebus/TrelixDeviceScanDrive.h"

#include "devicebus/TrelixAnswerNumber.h"
#include "devicebus/TrelixEnclosure.h"

#include <climits>
#include <cstring>

namespace {

// A list of one article number: the identity must equal it.
const char* const kScanDriveIdentity = "61.740-1000/9";

constexpr unsigned short kFirmwareTriggerPosition = 512;  // 2.00

// The decimal number right after the first `separator` in text; false when the separator or the
// number is missing or the number does not fit.
bool NumberAfter(const char* text, char separator, int64_t& value)
{
    const char* mark = std::strchr(text, separator);
    // The separator stands where an answer's letter would.
    return mark && trelix_detail::AnswerNumber(mark, value);
}

}  // namespace

CTrelixDeviceScanDrive::CTrelixDeviceScanDrive() = default;

CTrelixDeviceScanDrive::CTrelixDeviceScanDrive(const unsigned char* identity) : CTrelixDeviceDrive(identity) {}

CTrelixDeviceScanDrive::~CTrelixDeviceScanDrive()
{
    StopPositionPoll();
    // Positions collected during a move that never ended still reach the host.
    HandOverTriggerPositions();
}

bool CTrelixDeviceScanDrive::CompatibleDevice(const unsigned char* identity)
{
    return identity && std::strcmp(reinterpret_cast<const char*>(identity), kScanDriveIdentity) == 0;
}

uint64_t CTrelixDeviceScanDrive::GetDriverId()
{
    return DRIVER_ID_SCANDRIVE;
}

bool CTrelixDeviceScanDrive::GPIO_Position(unsigned char pin)
{
    if (!IsValid() || GetStatusVersion() < kFirmwareTriggerPosition)
        return false;
    return GPIO_set_function(pin, GPIO_FUNCTION_TRIGGER_POSITION);
}

std::vector<CTrelixDeviceScanDrive::TriggerPosition> CTrelixDeviceScanDrive::GetTriggerPositions()
{
    platform::CriticalSectionLock lock(m_csQueue);
    return m_triggers;
}

void CTrelixDeviceScanDrive::ClearBusy()
{
    if (!IsValid())
        return;
    CTrelixDevice::ClearBusy();
    HandOverTriggerPositions();
}

void CTrelixDeviceScanDrive::HandOverTriggerPositions()
{
    std::vector<uint8_t> block;
    {
        platform::CriticalSectionLock lock(m_csQueue);
        if (m_triggers.empty())
            return;
        if (m_pEnclosure.load()) {
            block.resize(m_triggers.size() * kTriggerRecordSize);
            uint8_t* record = block.data();
            for (const TriggerPosition& trigger : m_triggers) {
                // The host reads the records as little-endian, which this platform is.
                std::memcpy(record, &trigger.index, sizeof trigger.index);
                std::memcpy(record + sizeof trigger.index, &trigger.angle, sizeof trigger.angle);
                record += kTriggerRecordSize;
            }
        }
        m_triggers.clear();
    }
    CTrelixEnclosure* enclosure = m_pEnclosure;
    if (enclosure && !block.empty())
        enclosure->NotifyDeviceData(m_nBusID, block.data(), static_cast<unsigned long>(block.size()));
}

bool CTrelixDeviceScanDrive::ProcessInput(TrelixPacket* packet)
{
    if (!IsValid() || !packet)
        return false;
    const char* text = AnswerText(*packet);
    if (text[0] != 'q')
        return CTrelixDeviceDrive::ProcessInput(packet);

    // A trigger report: nothing to acknowledge, nothing to post until the move ends.
    int64_t index = 0;
    int64_t steps = 0;
    if (!NumberAfter(text, ',', index) || !NumberAfter(text, '/', steps) || index < INT32_MIN || index > INT32_MAX)
        return true;
    platform::CriticalSectionLock lock(m_csQueue);
    if (m_nStepsPerRound <= 0)
        return true;
    m_triggers.push_back(TriggerPosition{static_cast<int32_t>(index), AngleOfStepPosition(steps)});
    return true;
}
