/*
 * Runs the commands of both simulated modules and works out what bound pins do with step pulses.
 * ControlModule tries a payload as supply request, relay command and pin command in turn and hands
 * the rest to DeviceModule; ControlDriveModule tries its relays, then DriveModule. Pin commands
 * fill m_pins, which FeedStepPulses reads later. The relay bank has its own mutex, and no path
 * here holds it together with the module's.
 */
#include "tools/simhead/controlmodule.h"

#include <string>
#include <cinttypes>
#include <cstdio>

namespace simhead {

// ---- relays ----

bool RelayBank::Apply(const std::string& payload)
{
    if (payload.size() != 3 || payload[0] != 'L')
        return false;
    // A single digit gives 0 to 9, which fits the ten relays without a further range check: "L31"
    // switches relay 3 on.
    const int64_t relay = DecimalDigits(payload, 1, 1);
    if (relay < 0 || (payload[2] != '0' && payload[2] != '1'))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_on[static_cast<std::size_t>(relay)] = payload[2] == '1';
    return true;
}

bool RelayBank::State(int relay) const
{
    if (relay < 0 || relay >= kRelayCount)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_on[static_cast<std::size_t>(relay)];
}

void RelayBank::AllOff()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_on.fill(false);
}

// ---- control module ----

ControlModule::ControlModule(int busId) : DeviceModule(busId, kIdentity) {}

std::vector<std::string> ControlModule::OnCommand(const std::string& payload)
{
    if (payload == "x") {
        int64_t reading = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            reading = m_supplyReading;
            ++m_supplyRequests;
        }
        char answer[32];
        std::snprintf(answer, sizeof answer, "x%" PRId64, reading);
        return WithEcho(payload, {answer});
    }
    // Both calls carry the command out as they test it, so a relay command never reaches the pin
    // parser.
    if (m_relays.Apply(payload) || ApplyPinCommand(payload))
        return WithEcho(payload, {});
    return DeviceModule::OnCommand(payload);
}

bool ControlModule::ApplyPinCommand(const std::string& payload)
{
    int pin = 0;
    bool output = false;
    int function = 0;
    if (ParsePinDirection(payload, pin, output)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pins[static_cast<std::size_t>(pin)].output = output;
        return true;
    }
    if (ParsePinFunction(payload, pin, function)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Pin& state = m_pins[static_cast<std::size_t>(pin)];
        // Only the direction survives a change of function. With the second value back at 0,
        // FeedStepPulses ignores the pin until a full binding arrives.
        const bool keepOutput = state.output;
        state = Pin{};
        state.output = keepOutput;
        state.function = function;
        m_stepCounts[static_cast<std::size_t>(pin)] = 0;
        return true;
    }
    // "Qnnn,ff/sssssss"
    if (payload.size() != 15 || payload[4] != ',' || payload[7] != '/'
        || !ParsePinFunction(payload.substr(0, 4), pin, function))
        return false;
    // In "Q190,08/0000400" pin 1 gets function 90, first value 8 and second value 400. Both
    // numbers are checked before anything is stored, so a malformed command changes nothing.
    const int64_t first = DecimalDigits(payload, 5, 2);
    const int64_t second = DecimalDigits(payload, 8, 7);
    if (first < 0 || second < 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    Pin& state = m_pins[static_cast<std::size_t>(pin)];
    if (function == kBindingCountFunction) {
        state.third = second;
    } else {
        state.function = function;
        state.first = first;
        state.second = second;
        // The third value has to be sent after the binding, since this clears it. Until then the
        // output stays off, as no count is below 0.
        state.third = 0;
        m_stepCounts[static_cast<std::size_t>(pin)] = 0;
    }
    return true;
}

ControlModule::PulseCount ControlModule::FeedStepPulses(int pin, int64_t pulses)
{
    PulseCount result;
    if (pin < 0 || pin >= kPinCount)
        return result;
    int relay = -1;
    bool on = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Pin& state = m_pins[static_cast<std::size_t>(pin)];
        const bool drivesRelay = state.function == kRelay0Function || state.function == kRelay1Function;
        const bool drivesPin = state.function >= kFollowPinFunction && state.function < kFollowPinFunction + kPinCount;
        // A second value of 0 would keep the while loop below from ending.
        if ((!drivesRelay && !drivesPin) || state.second <= 0)
            return result;
        int64_t& count = m_stepCounts[static_cast<std::size_t>(pin)];
        for (int64_t i = 0; i < pulses; ++i) {
            count += state.first;
            // A loop, because the first value may exceed the second: 50 against 20 completes two
            // intervals in one pulse and leaves 10. With values 40, 100 and 50, five pulses give
            // counts 40, 80, 20, 60 and 0, so three are on and two intervals begin.
            while (count >= state.second) {
                count -= state.second;
                ++result.intervals;
            }
            on = count < state.third;
            result.pulsesOn += on ? 1 : 0;
        }
        if (drivesRelay)
            relay = state.function - kRelay0Function;
    }
    // Runs after the module's lock is released. Without the test for pulses, a call with none
    // would switch the relay off, as `on` starts false.
    if (relay >= 0 && pulses > 0)
        m_relays.Apply(std::string("L") + static_cast<char>('0' + relay) + (on ? '1' : '0'));
    return result;
}

void ControlModule::OnReset()
{
    // The supply reading and its request count are left alone by a reset.
    m_relays.AllOff();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pins.fill(Pin{});
    m_stepCounts.fill(0);
}

bool ControlModule::RelayState(int relay) const
{
    return m_relays.State(relay);
}

void ControlModule::SetSupplyReading(int64_t reading)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_supplyReading = reading;
}

int64_t ControlModule::SupplyReading() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_supplyReading;
}

ControlModule::Pin ControlModule::PinState(int pin) const
{
    if (pin < 0 || pin >= kPinCount)
        return Pin{};
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pins[static_cast<std::size_t>(pin)];
}

int ControlModule::SupplyRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_supplyRequests;
}

// ---- combined control and drive module ----

ControlDriveModule::ControlDriveModule(int busId) : DriveModule(busId)
{
    SetIdentity(kIdentity);
}

std::vector<std::string> ControlDriveModule::OnCommand(const std::string& payload)
{
    // Relay commands are taken here first, so DriveModule sees only the other payloads.
    if (m_relays.Apply(payload))
        return WithEcho(payload, {});
    return DriveModule::OnCommand(payload);
}

bool ControlDriveModule::RelayState(int relay) const
{
    return m_relays.State(relay);
}

}  // namespace simhead
