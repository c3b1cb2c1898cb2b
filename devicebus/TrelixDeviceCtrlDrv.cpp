/*
 * Adds ten switchable relays to the stepper drive: moves and positions are handled by the drive
 * class, and Init runs that set-up before it queues the relay commands. A relay's state is
 * recorded as requested, without an answer from the module.
 */
#include "devicebus/TrelixDeviceCtrlDrv.h"

#include <cstring>

namespace {

// A list of one article number: the identity must equal it.
const char* const kCtrlDrvIdentity = "08.630-2000";

}  // namespace

CTrelixDeviceCtrlDrv::CTrelixDeviceCtrlDrv()
{
    for (auto& relay : m_bRelay)
        relay = false;
}

CTrelixDeviceCtrlDrv::CTrelixDeviceCtrlDrv(const unsigned char* identity) : CTrelixDeviceDrive(identity)
{
    for (auto& relay : m_bRelay)
        relay = false;
}

CTrelixDeviceCtrlDrv::~CTrelixDeviceCtrlDrv()
{
    // The poll thread works on this object, so it must end before the relay states are destroyed.
    StopPositionPoll();
}

bool CTrelixDeviceCtrlDrv::CompatibleDevice(const unsigned char* identity)
{
    return identity && std::strcmp(reinterpret_cast<const char*>(identity), kCtrlDrvIdentity) == 0;
}

uint64_t CTrelixDeviceCtrlDrv::GetDriverId()
{
    return DRIVER_ID_CTRLDRV;
}

bool CTrelixDeviceCtrlDrv::Init()
{
    if (!IsValid())
        return false;
    bool done = CTrelixDeviceDrive::Init();
    for (unsigned char relay = 0; relay < kRelayCount; ++relay)
        done = SetRelayState(relay, relay == kRelayCount - 1) && done;  // 0 to 8 off, 9 on
    return done;
}

bool CTrelixDeviceCtrlDrv::SetRelayState(unsigned char relay, bool on)
{
    if (!IsValid() || relay >= kRelayCount)
        return false;
    // Relay 9 on becomes "L91"; the range check keeps the number to one digit.
    const char command[] = {'L', static_cast<char>('0' + relay), on ? '1' : '0', '\0'};
    if (!SendCommand(command, false, false, false))
        return false;
    m_bRelay[relay] = on;
    return true;
}

bool CTrelixDeviceCtrlDrv::GetRelayState(unsigned char relay)
{
    if (!IsValid() || relay >= kRelayCount)
        return false;
    return m_bRelay[relay];
}
