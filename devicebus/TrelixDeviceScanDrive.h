// The driver of a scan drive: a rotation axis (degrees, as the drive) that reports its position
// every time one of its pins is triggered, a camera's flash signal for example. It collects
// these trigger positions during a move and hands them to the host when the move ends, as one
// WM_DEVICE_DATA message whose bytes are the records below, in arrival order.
#pragma once

#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixExport.h"

#include <cstdint>
#include <vector>

// One trigger position as the host receives it: 12 bytes, little-endian, no padding.
//   offset 0, 4 bytes: trigger index, signed 32-bit
//   offset 4, 8 bytes: angle in degrees, double
constexpr unsigned long kTriggerRecordSize = 12;

class TRELIX_EXPORT CTrelixDeviceScanDrive : public CTrelixDeviceDrive {
public:
    struct TriggerPosition {
        int32_t index = 0;
        double angle = 0;
    };

    CTrelixDeviceScanDrive();
    explicit CTrelixDeviceScanDrive(const unsigned char* identity);
    // Stops the position poll, hands the collected positions to the host like ClearBusy, then
    // the drive's destructor.
    ~CTrelixDeviceScanDrive() override;

    // Exactly "61.740-1000/9".
    static bool CompatibleDevice(const unsigned char* identity);

    uint64_t GetDriverId() override;

    // Every trigger of the pin makes the module report its position (firmware 2.00 and later).
    virtual bool GPIO_Position(unsigned char pin);

    // The positions collected since they were last handed over, for hosts and tests.
    std::vector<TriggerPosition> GetTriggerPositions();

protected:
    // The base's; then the collected positions go to the host (when the device has a bus
    // master) and the list is emptied in either case.
    void ClearBusy() override;
    // "q<...>,<index>/<step position>": a trigger report, collected once the steps per round
    // are known. Other answers go to the drive.
    bool ProcessInput(TrelixPacket* packet) override;

private:
    void HandOverTriggerPositions();

    std::vector<TriggerPosition> m_triggers;  // guarded by the queue lock
};
