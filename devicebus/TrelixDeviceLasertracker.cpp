#include "devicebus/TrelixDeviceLasertracker.h"

#include <charconv>
#include <system_error>
#include <cstring>
#include <string>

namespace {

// The module whose rangefinder is a JENOPTIK LDM4x.
constexpr const char* kMetricIdentity = "61.740-3000";
constexpr unsigned char kLaserModelNone = 0;
constexpr unsigned char kLaserModelLDM4x = 1;

// The LDM4x set up by this driver reads in metres; distances are kept in centimetres.
constexpr double kLDM4xScale = 100.0;

}  // namespace

CTrelixDeviceLasertracker::CTrelixDeviceLasertracker() = default;

CTrelixDeviceLasertracker::CTrelixDeviceLasertracker(const unsigned char* identity) : CTrelixDevice(identity) {}

CTrelixDeviceLasertracker::~CTrelixDeviceLasertracker() = default;

bool CTrelixDeviceLasertracker::CompatibleDevice(const unsigned char* /*identity*/)
{
    return false;
}

uint64_t CTrelixDeviceLasertracker::GetDriverId()
{
    return DRIVER_ID_LASERTRACKER;
}

unsigned char CTrelixDeviceLasertracker::GetCurrentLaserModel()
{
    const unsigned char* alias = GetStatusDeviceAlias();
    if (alias && std::strcmp(reinterpret_cast<const char*>(alias), kMetricIdentity) == 0)
        return kLaserModelLDM4x;
    return kLaserModelNone;
}

bool CTrelixDeviceLasertracker::SendRangefinder(const char* text, bool busyMaking, bool waitData)
{
    const std::string command = std::string("C") + text;
    return SendCommand(command.c_str(), busyMaking, false, waitData);
}

// ---- set-up ----

bool CTrelixDeviceLasertracker::Init()
{
    if (!IsValid())
        return false;
    ClearQueues();
    ClearBusy();
    bool queued = UpdateProperties();
    if (GetCurrentLaserModel() == kLaserModelLDM4x)
        queued = Init_JENOPTIK_LDM4x() && queued;
    return queued;
}

bool CTrelixDeviceLasertracker::Init_JENOPTIK_LDM4x()
{
    if (!IsValid())
        return false;
    bool queued = true;
    for (const char* setting : {"SA1", "SDd", "ST0", "SF10", "OF0"})
        queued = SendRangefinder(setting, false, true) && queued;
    m_dDistanceScale = kLDM4xScale;
    queued = SendRangefinder("LF", false, false) && queued;
    m_bLaserOn = false;
    return queued;
}

bool CTrelixDeviceLasertracker::Resume(MemBlockDesc* block)
{
    if (!CTrelixDevice::Resume(block))
        return false;
    if (GetCurrentLaserModel() == kLaserModelLDM4x)
        return Init_JENOPTIK_LDM4x();
    return true;
}

// ---- laser and measurement ----

bool CTrelixDeviceLasertracker::EnableLaser(bool on)
{
    if (!IsValid())
        return false;
    if (GetCurrentLaserModel() != kLaserModelLDM4x)
        return true;
    if (!SendRangefinder(on ? "LO" : "LF", false, false))
        return false;
    if (m_bLaserOn.exchange(on) != on)
        NotifyStateChanged();
    return true;
}

bool CTrelixDeviceLasertracker::IsLaserEnabled()
{
    return IsValid() && m_bLaserOn;
}

bool CTrelixDeviceLasertracker::Measure(bool wait)
{
    if (!IsValid())
        return false;
    // Only a result that comes after this point answers this call.
    const uint64_t resultsBefore = m_nResults;
    if (GetCurrentLaserModel() == kLaserModelLDM4x) {
        m_evMeasured.Reset();
        if (!SendRangefinder("DM", true, true))
            return false;
        // The rangefinder switches its laser off to measure; the pointer comes back as it was.
        EnableLaser(m_bLaserOn);
    }
    if (!wait)
        return true;
    while (m_nResults == resultsBefore) {
        if (!m_evMeasured.Wait(kMeasureWaitMs))
            return m_nResults != resultsBefore;
        // Set by a result that another caller's Reset raced with: wait again for ours.
        if (m_nResults == resultsBefore)
            m_evMeasured.Reset();
    }
    return true;
}

// ---- replies ----

bool CTrelixDeviceLasertracker::ProcessInput(TrelixPacket* packet)
{
    if (!IsValid() || !packet)
        return false;
    const char* text = AnswerText(*packet);
    if (text[0] != 'c')
        return CTrelixDevice::ProcessInput(packet);
    // The rangefinder repeats each setting it took: the repeat acknowledges the request.
    AcknowledgeRepeatedCommand(text);
    if (GetCurrentLaserModel() == kLaserModelLDM4x)
        Process_JENOPTIK_LDM4x_Answer(reinterpret_cast<const unsigned char*>(text + 1));
    NotifyStateChanged();
    return true;
}

bool CTrelixDeviceLasertracker::Process_JENOPTIK_LDM4x_Answer(const unsigned char* replyBytes)
{
    if (!IsValid() || !replyBytes)
        return false;
    const char* reply = reinterpret_cast<const char*>(replyBytes);
    if (reply[0] == 'E' || reply[0] == 'e') {
        m_dDistance = -1.0;
    } else if (reply[0] >= '0' && reply[0] <= '9') {
        // Read without the host's locale: the rangefinder always writes a decimal point.
        double reading = 0;
        const auto parsed = std::from_chars(reply, reply + std::strlen(reply), reading);
        // A reading beyond a double is as useless as an error.
        m_dDistance = parsed.ec == std::errc() ? reading * m_dDistanceScale : -1.0;
    } else {
        return true;
    }
    // Every result gets a tick of its own, later than the last one's, so that a host can tell a
    // new result from the one before by its tick even when both came within one millisecond.
    const uint64_t now = platform::TickCount();
    const uint64_t last = m_nDistanceTick;
    m_nDistanceTick = now > last ? now : last + 1;
    ++m_nResults;
    AnswerProcessed("CDM");
    ClearBusy();
    m_evMeasured.Set();
    return true;
}
