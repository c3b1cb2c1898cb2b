// The driver of a head's control module: ten relays (among them the camera's pre-trigger and
// trigger), the supply reading, polled once a second, and four general-purpose pins that can be
// bound to a relay or to another pin, so that the module itself fires the camera in step with a
// drive's step pulses.
//
// Threads: hosts call the operations; the supply poll queues a reading request every second
// while the bus is idle; the bus master's input thread parses the answers. The poll is stopped
// and joined before the object goes away.
#pragma once

#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixExport.h"
#include "devicebus/TrelixPollThread.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// Pin functions of the control module, after the ones every module knows.
enum : GPIO_function {
    GPIO_FUNCTION_FOLLOW_PIN_0 = 80,  // 80 + m: the pin follows general-purpose pin m (0 to 3)
    GPIO_FUNCTION_FOLLOW_PIN_3 = 83,
    GPIO_FUNCTION_RELAY_0 = 90,       // the pin drives relay 0
    GPIO_FUNCTION_RELAY_1 = 91,       // the pin drives relay 1
    GPIO_FUNCTION_BINDING_COUNT = 95,  // the third value of a binding; not kept in the pin table
};

class TRELIX_EXPORT CTrelixDeviceControl : public CTrelixDevice {
public:
    static constexpr unsigned char kRelayCount = 10;
    static constexpr uint32_t kSupplyPollPeriodMs = 1000;
    // Firmware 3.12 binds pins to relays; 3.16 also binds pins to pins and releases them.
    static constexpr unsigned short kFirmwareRelayBinding = 780;
    static constexpr unsigned short kFirmwarePinBinding = 784;

    CTrelixDeviceControl();
    explicit CTrelixDeviceControl(const unsigned char* identity);
    // Stops and joins the supply poll first.
    ~CTrelixDeviceControl() override;

    // The control module's article numbers: "61.740-0100" and every identity that begins with
    // it, or exactly "61.740-1700".
    static bool CompatibleDevice(const unsigned char* identity);

    uint64_t GetDriverId() override;
    // Nothing else waits: both queues emptied, busy and error cleared, echo on, then the module
    // is reset ("R"), which keeps it busy until it reports idle.
    bool Reset() override;
    // The base set-up (which starts the supply poll), then every relay off.
    bool Init() override;
    // The base resume, then every relay off and every pin without a function. The control
    // module keeps no state of its own in a hibernation block.
    bool Resume(MemBlockDesc* block) override;
    // The base requests; starts the supply poll unless it runs.
    bool UpdateProperties() override;
    // Any queued command, sent or waiting; the busy flag is not looked at.
    bool GetStatusBusy() override;

    // Relays 0 to 9. Switching a relay first releases any pin bound to it.
    virtual bool SetRelayState(unsigned char relay, bool on);
    // The state recorded when the switch command was queued; false above relay 9.
    virtual bool GetRelayState(unsigned char relay);

    // A supply reading request, unless the bus is busy or one is already queued.
    virtual bool UpdateVoltage();
    // The last supply reading (1.0 until the first answer).
    virtual double GetVoltage();

    // Binds a pin to relay 0 or 1 (firmware 3.12 and later): the module switches the relay
    // from the pin's pulses. first and second are the step ratio, numerator (up to 99) and
    // denominator (below 10000000), third a further count. Another pin bound to the same relay
    // is released first.
    virtual bool GPIO_SyncRelais(unsigned char relay, unsigned char pin, unsigned long first, unsigned long second,
                                 unsigned long third);
    virtual bool GPIO_ReleaseRelais(unsigned char relay);
    // Binds a pin to follow another pin (source), with the same values. No firmware condition;
    // the release needs firmware 3.16.
    virtual bool GPIO_SyncGPIO(unsigned char source, unsigned char pin, unsigned long first, unsigned long second,
                               unsigned long third);
    virtual bool GPIO_ReleaseGPIO(unsigned char source);

    bool IsSupplyPollRunning() const;

protected:
    bool ProcessInput(TrelixPacket* packet) override;
    // Functions 80 to 83, 90, 91 and 95 take two further unsigned long arguments (first and
    // second) and go out as one "Q" command; a value that does not fit its field (2 and 7
    // digits) is refused. 80 to 83, 90 and 91 are kept in the pin table and make the pin an
    // input. Other functions go to the base.
    bool GPIO_set_function(unsigned char pin, GPIO_function function, ...) override;

    // The supply value of a reading n as the module's firmware reports it.
    static double SupplyOfReading(int64_t reading, unsigned short firmware);

    void StartSupplyPoll();
    void StopSupplyPoll();

    std::atomic<bool> m_bRelay[kRelayCount];
    std::atomic<double> m_dSupply{1.0};

private:
    // Every pin that carries the function gets none.
    bool ReleasePinsWith(GPIO_function function);
    bool BindPin(GPIO_function function, unsigned char pin, unsigned long first, unsigned long second,
                 unsigned long third);
    void SupplyPoll();

    CTrelixPollThread m_poll;
};
