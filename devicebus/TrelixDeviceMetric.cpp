/*
 * Moves an iris for two kinds of module, one of which also carries the laser rangefinder. Both
 * classes pass their own kept position to the same helpers, which send the move, skip a repeated
 * one and parse the answer. Set-up ends by closing the iris; after that the kept position follows
 * the commands and the usable "f" answers. Other answers go on to the base class.
 */
#include "devicebus/TrelixDeviceMetric.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Each identity list has one entry, and the last entry of a list matches only an identity equal
// to it: "61.740-3000/2" is neither module.
constexpr const char* kMetricIdentity = "61.740-3000";
constexpr const char* kIrisIdentity = "61.740-3000/1";

bool IdentityEquals(const unsigned char* identity, const char* entry)
{
    return identity && std::strcmp(reinterpret_cast<const char*>(identity), entry) == 0;
}

// The iris commands of both modules.

bool SendIrisPosition(CTrelixDevice& device, unsigned long position)
{
    return device.SendCommand("F", static_cast<int64_t>(position), 5, false, true, false, false);
}

bool CloseIrisOf(CTrelixDevice& device, std::atomic<uint32_t>& iris)
{
    if (!device.IsValid())
        return false;
    // Set even when the command cannot be queued, unlike in SetIrisOf. The close is sent without
    // comparing, since the initial 0 of a new driver says nothing about where the iris really
    // stands.
    iris = 0;
    return SendIrisPosition(device, 0);
}

bool SetIrisOf(CTrelixDevice& device, std::atomic<uint32_t>& iris, unsigned long value)
{
    if (!device.IsValid() || value > kIrisOpen)
        return false;
    // The kept position is the last one commanded or heard, so a repeat while the iris is still
    // moving also returns true.
    if (value == iris)
        return true;
    if (!SendIrisPosition(device, value))
        return false;
    // Stored only once the command is queued, so that a refused move can be tried again with the
    // same value.
    iris = static_cast<uint32_t>(value);
    return true;
}

// The position in an "f" answer; false when there is none or it is no iris position.
bool ReadIrisAnswer(const char* text, uint32_t& position)
{
    const char* begin = text + 1;
    char* end = nullptr;
    // strtol sets errno only on failure, so an old ERANGE would reject a good answer.
    errno = 0;
    const long number = std::strtol(begin, &end, 10);
    // "f+0512" gives 512, "f" alone has no digits and "f1025" is out of range. Text after the
    // digits is ignored.
    if (end == begin || errno == ERANGE || number < 0 || number > long(kIrisOpen))
        return false;
    position = static_cast<uint32_t>(number);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CTrelixDeviceMetric

CTrelixDeviceMetric::CTrelixDeviceMetric() = default;

CTrelixDeviceMetric::CTrelixDeviceMetric(const unsigned char* identity) : CTrelixDeviceLasertracker(identity) {}

CTrelixDeviceMetric::~CTrelixDeviceMetric() = default;

bool CTrelixDeviceMetric::CompatibleDevice(const unsigned char* identity)
{
    return IdentityEquals(identity, kMetricIdentity);
}

uint64_t CTrelixDeviceMetric::GetDriverId()
{
    return DRIVER_ID_METRIC;
}

bool CTrelixDeviceMetric::Init()
{
    if (!IsValid())
        return false;
    // Both results are taken before they are combined, so the iris is closed even when the laser
    // set-up fails.
    const bool laser = CTrelixDeviceLasertracker::Init();
    const bool iris = CloseIris();
    return laser && iris;
}

bool CTrelixDeviceMetric::CloseIris()
{
    return CloseIrisOf(*this, m_nIris);
}

unsigned long CTrelixDeviceMetric::GetCurrentIris()
{
    return IsValid() ? m_nIris.load() : 0;
}

bool CTrelixDeviceMetric::SetIris(unsigned long value)
{
    return SetIrisOf(*this, m_nIris, value);
}

bool CTrelixDeviceMetric::ProcessInput(TrelixPacket* packet)
{
    if (!IsValid() || !packet)
        return false;
    const char* text = AnswerText(*packet);
    if (text[0] != 'f')
        return CTrelixDeviceLasertracker::ProcessInput(packet);
    // Acknowledged before parsing: an unusable answer still settles the request and leaves the
    // kept position alone.
    AnswerProcessed("f");
    uint32_t position = 0;
    if (ReadIrisAnswer(text, position))
        m_nIris = position;
    return true;
}

// ---------------------------------------------------------------------------------------------
// CTrelixDeviceMetricIris

CTrelixDeviceMetricIris::CTrelixDeviceMetricIris() = default;

CTrelixDeviceMetricIris::CTrelixDeviceMetricIris(const unsigned char* identity) : CTrelixDevice(identity) {}

CTrelixDeviceMetricIris::~CTrelixDeviceMetricIris() = default;

bool CTrelixDeviceMetricIris::CompatibleDevice(const unsigned char* identity)
{
    return IdentityEquals(identity, kIrisIdentity);
}

uint64_t CTrelixDeviceMetricIris::GetDriverId()
{
    return DRIVER_ID_METRICIRIS;
}

bool CTrelixDeviceMetricIris::Init()
{
    if (!IsValid())
        return false;
    const bool base = CTrelixDevice::Init();
    // Ends any busy state left by the base set-up before the busy-making close command is queued.
    ClearBusy();
    const bool iris = CloseIris();
    return base && iris;
}

bool CTrelixDeviceMetricIris::CloseIris()
{
    return CloseIrisOf(*this, m_nIris);
}

unsigned long CTrelixDeviceMetricIris::GetCurrentIris()
{
    return IsValid() ? m_nIris.load() : 0;
}

bool CTrelixDeviceMetricIris::SetIris(unsigned long value)
{
    return SetIrisOf(*this, m_nIris, value);
}

bool CTrelixDeviceMetricIris::ProcessInput(TrelixPacket* packet)
{
    if (!IsValid() || !packet)
        return false;
    const char* text = AnswerText(*packet);
    if (text[0] != 'f')
        return CTrelixDevice::ProcessInput(packet);
    AnswerProcessed("f");
    uint32_t position = 0;
    if (ReadIrisAnswer(text, position))
        m_nIris = position;
    return true;
}
