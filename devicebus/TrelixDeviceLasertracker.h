// The driver of a laser rangefinder on the bus (a JENOPTIK LDM4x, reached through its module by
// "C" pass-through commands whose replies come back as answers beginning with "c"): laser pointer
// on and off, distance measurement. It is the base of the metric module's driver; a bare laser
// tracker is never created from an identity.
//
// Laser models: 1 (JENOPTIK LDM4x) for the metric module, whose identity is "61.740-3000";
// 0 for every other module, which gets no rangefinder command at all.
#pragma once

#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixExport.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>

class TRELIX_EXPORT CTrelixDeviceLasertracker : public CTrelixDevice {
public:
    // How long Measure(true) waits for each reply of the rangefinder.
    static constexpr uint32_t kMeasureWaitMs = 7000;

    CTrelixDeviceLasertracker();
    explicit CTrelixDeviceLasertracker(const unsigned char* identity);
    ~CTrelixDeviceLasertracker() override;

    // A bare laser tracker is never created from an identity: always false.
    static bool CompatibleDevice(const unsigned char* identity);

    uint64_t GetDriverId() override;
    // Empties both queues, asks for the module's properties and sets the rangefinder up (model 1).
    bool Init() override;
    // The base resume, then the rangefinder is set up again (model 1): the module was reset, and
    // the distance scale holds only for a rangefinder set up by this driver.
    bool Resume(MemBlockDesc* block) override;

    // Laser pointer on or off (model 1); the state change is posted. Model 0: nothing, true.
    virtual bool EnableLaser(bool on);
    virtual bool IsLaserEnabled();
    // Asks the rangefinder for a distance (model 1). Without wait: true once queued. With wait:
    // true when a result (distance or error) arrived after the call, false when the rangefinder
    // stayed silent for kMeasureWaitMs.
    virtual bool Measure(bool wait);

    // The last distance (the rangefinder's reading times the distance scale), -1.0 for none or
    // an error, and the tick of the last result. Written by the bus master's input thread, read
    // by hosts directly. Each result's tick is later than the one before it (a result within the
    // same millisecond as the last is stamped a millisecond on), so a new tick means a new result.
    std::atomic<double> m_dDistance{-1.0};
    std::atomic<uint64_t> m_nDistanceTick{0};

protected:
    bool ProcessInput(TrelixPacket* packet) override;
    virtual unsigned char GetCurrentLaserModel();
    virtual bool Init_JENOPTIK_LDM4x();
    // One rangefinder reply, the text after the leading "c" (NUL-terminated).
    virtual bool Process_JENOPTIK_LDM4x_Answer(const unsigned char* reply);

    // The rangefinder command: "C" followed by its own command text.
    bool SendRangefinder(const char* text, bool busyMaking, bool waitData);

private:
    std::atomic<double> m_dDistanceScale{1.0};
    std::atomic<bool> m_bLaserOn{false};
    // Results so far; Measure waits for this to move on, so that a result that came before the
    // call never counts, even within the same millisecond.
    std::atomic<uint64_t> m_nResults{0};
    platform::Event m_evMeasured{platform::Event::ManualReset};
};
