// The driver of a slide: a linear axis whose positions, limits and moves are millimetres instead
// of degrees. The module reports its steps per metre in place of the drive's steps per round;
// everything else (speeds, powers, the position poll, the end of a move) is the drive's. A slide
// has no endless axis.
#pragma once

#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixExport.h"

#include <cstdint>

class TRELIX_EXPORT CTrelixDeviceSlide : public CTrelixDeviceDrive {
public:
    CTrelixDeviceSlide();
    explicit CTrelixDeviceSlide(const unsigned char* identity);
    // Stops and joins the position poll first.
    ~CTrelixDeviceSlide() override;

    // Exactly "08.950-0100".
    static bool CompatibleDevice(const unsigned char* identity);

    // The drive's state, then the steps per metre (signed 64-bit).
    bool Hibernate(MemBlockDesc* block) override;
    // Reads the steps per metre after the drive's state (1 when missing), then the drive's
    // resume.
    bool Resume(MemBlockDesc* block) override;
    uint64_t GetDriverId() override;
    // "u" (the steps per metre), then the drive's requests.
    bool UpdateProperties() override;
    // Millimetres; 0 while the steps per metre or the position are unknown.
    double GetCurrentPosition() override;
    // 0 while unknown.
    virtual unsigned long GetStepsPerMeter();

protected:
    bool ProcessInput(TrelixPacket* packet) override;
    bool PrepareGo(double delta, double speed) override;
    bool PrepareGoto(double position, double speed) override;
    bool SetupNewPosition(double position) override;

    // Guarded by the queue lock, as the drive's state.
    int64_t m_nStepsPerMeter = 0;
};
