// The drivers of the metric module (a laser rangefinder and an iris drive) and of the iris module
// (the iris drive alone).
//
// Iris: "F" with 5 digits moves it to a position from 0 (closed) to 1024, a busy-making command;
// the module answers the request "f" with "f" and a signed decimal position. The driver keeps
// the position it last commanded or heard.
#pragma once

#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixDeviceLasertracker.h"
#include "devicebus/TrelixExport.h"

#include <atomic>
#include <cstdint>

// The largest iris position: fully open.
constexpr unsigned long kIrisOpen = 1024;

class TRELIX_EXPORT CTrelixDeviceMetric : public CTrelixDeviceLasertracker {
public:
    CTrelixDeviceMetric();
    explicit CTrelixDeviceMetric(const unsigned char* identity);
    ~CTrelixDeviceMetric() override;

    // Whether a module reporting this identity is a metric module: exactly "61.740-3000".
    static bool CompatibleDevice(const unsigned char* identity);

    uint64_t GetDriverId() override;
    // The laser tracker's set-up, then the iris closes.
    bool Init() override;

    virtual bool CloseIris();
    virtual unsigned long GetCurrentIris();
    // False above 1024; sends nothing when the iris already stands there.
    virtual bool SetIris(unsigned long value);

protected:
    bool ProcessInput(TrelixPacket* packet) override;

private:
    std::atomic<uint32_t> m_nIris{0};
};

class TRELIX_EXPORT CTrelixDeviceMetricIris : public CTrelixDevice {
public:
    CTrelixDeviceMetricIris();
    explicit CTrelixDeviceMetricIris(const unsigned char* identity);
    ~CTrelixDeviceMetricIris() override;

    // Whether a module reporting this identity is an iris module: exactly "61.740-3000/1".
    static bool CompatibleDevice(const unsigned char* identity);

    uint64_t GetDriverId() override;
    // The base set-up, then the iris closes.
    bool Init() override;

    virtual bool CloseIris();
    virtual unsigned long GetCurrentIris();
    // False above 1024; sends nothing when the iris already stands there.
    virtual bool SetIris(unsigned long value);

protected:
    bool ProcessInput(TrelixPacket* packet) override;

private:
    std::atomic<uint32_t> m_nIris{0};
};
