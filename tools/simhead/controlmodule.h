// Simulated control modules: the control module (ten relays, a supply reading, four pins that can
// be bound to a relay or to another pin) and the combined control and drive module (a drive with
// ten relays of its own).
#pragma once

#include "tools/simhead/devicemodule.h"
#include "tools/simhead/drivemodule.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace simhead {

// Ten relays switched by "L<relay><1|0>" (relay 0 to 9, 1 on, 0 off), all off at power-up.
class RelayBank {
public:
    static constexpr int kRelayCount = 10;

    // Applies the payload when it is a relay command; false (nothing changed) for any other.
    bool Apply(const std::string& payload);
    // False for relays out of range.
    bool State(int relay) const;
    void AllOff();

private:
    mutable std::mutex m_mutex;
    std::array<bool, kRelayCount> m_on{};
};

// The control module. Besides the requests every module answers it acts on
//   "L<r><s>"   relay r on (s 1) or off (s 0)
//   "x"         answers "x<reading>" after the echo: the supply reading as a signed decimal
//   "P<pp>"     pin direction: pin pp / 10 an output when pp % 10 is 1, else an input
//   "Q<nnn>"    pin nnn / 100 takes function nnn % 100 (0 ends any binding of the pin)
//   "Q<nnn>,<ff>/<sssssss>"  a binding: function nnn % 100 with first value ff and second value
//               sssssss; function 95 gives the pin's binding its third value (sssssss) instead
//   "R"         reset: relays off, pins without function
// Every command is echoed (while echo is on); malformed ones are echoed and ignored.
//
// A bound pin counts the step pulses a drive puts out on it (FeedStepPulses): each pulse adds
// the first value to the pin's count; when the count reaches the second value, the second value
// is taken off it and the next interval begins (first / second is the interval's share of a
// step). The output the binding drives (relay 0 or 1 for functions 90 and 91, pin m for 80 + m)
// is on while the count is below the third value, so it is on for third / second of every
// interval, from the interval's first pulse. A new binding starts its count at 0.
class ControlModule : public DeviceModule {
public:
    static constexpr const char* kIdentity = "61.740-0100";
    static constexpr int kPinCount = 4;
    // Firmware 3.12 reports 100 for a good supply, which the bus master reads as 1.0.
    static constexpr int64_t kDefaultSupplyReading = 100;
    static constexpr int kFollowPinFunction = 80;  // 80 + m drives pin m
    static constexpr int kRelay0Function = 90;
    static constexpr int kRelay1Function = 91;
    static constexpr int kBindingCountFunction = 95;

    // What a pin was told, as the module keeps it.
    struct Pin {
        bool output = false;
        int function = 0;
        int64_t first = 0;
        int64_t second = 0;
        int64_t third = 0;
        bool operator==(const Pin& other) const
        {
            return output == other.output && function == other.function && first == other.first
                && second == other.second && third == other.third;
        }
    };

    // What a run of step pulses on a pin did.
    struct PulseCount {
        int64_t intervals = 0;  // intervals that began after the first (the count wrapped)
        int64_t pulsesOn = 0;   // pulses after which the driven output was on
    };

    explicit ControlModule(int busId);

    std::vector<std::string> OnCommand(const std::string& payload) override;

    // Knobs and what the module has been told; safe from any thread while the head runs.
    bool RelayState(int relay) const;
    void SetSupplyReading(int64_t reading);
    int64_t SupplyReading() const;
    // Pins 0 to 3; a default Pin for others.
    Pin PinState(int pin) const;
    // How many "x" requests the module has answered.
    int SupplyRequests() const;
    // `pulses` step pulses arrive on the pin. Nothing happens (zero counts) unless the pin is
    // bound to a relay or a pin with a second value above 0; a relay it drives is left in the
    // state of the last pulse.
    PulseCount FeedStepPulses(int pin, int64_t pulses);

protected:
    void OnReset() override;

private:
    // Applies a pin command; false when the payload is not one.
    bool ApplyPinCommand(const std::string& payload);

    RelayBank m_relays;
    mutable std::mutex m_mutex;  // guards everything below
    int64_t m_supplyReading = kDefaultSupplyReading;
    int m_supplyRequests = 0;
    std::array<Pin, kPinCount> m_pins{};
    std::array<int64_t, kPinCount> m_stepCounts{};  // of the bound pins, see FeedStepPulses
};

// The combined control and drive module: the drive module with the relay command "L<r><s>".
class ControlDriveModule : public DriveModule {
public:
    static constexpr const char* kIdentity = "08.630-2000";

    explicit ControlDriveModule(int busId);

    std::vector<std::string> OnCommand(const std::string& payload) override;

    bool RelayState(int relay) const;

private:
    RelayBank m_relays;
};

}  // namespace simhead
