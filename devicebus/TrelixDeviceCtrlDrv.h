// The driver of a combined control and drive module: a stepper drive (degrees, as the drive)
// with ten relays of its own.
#pragma once

#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixExport.h"

#include <atomic>
#include <cstdint>

class TRELIX_EXPORT CTrelixDeviceCtrlDrv : public CTrelixDeviceDrive {
public:
    static constexpr unsigned char kRelayCount = 10;

    CTrelixDeviceCtrlDrv();
    explicit CTrelixDeviceCtrlDrv(const unsigned char* identity);
    // Stops and joins the position poll first.
    ~CTrelixDeviceCtrlDrv() override;

    // Exactly "08.630-2000".
    static bool CompatibleDevice(const unsigned char* identity);

    uint64_t GetDriverId() override;
    // The drive's set-up, then relays 0 to 8 off and relay 9 on.
    bool Init() override;

    // Relays 0 to 9; the state is recorded when the command was queued.
    virtual bool SetRelayState(unsigned char relay, bool on);
    // False above relay 9.
    virtual bool GetRelayState(unsigned char relay);

protected:
    std::atomic<bool> m_bRelay[kRelayCount];
};
