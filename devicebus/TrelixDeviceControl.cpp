/*
 * Drives the ten relays, the supply reading and the four pins of a control module by queueing
 * short text commands and interpreting the module's answers. Switching a relay first asks for the
 * release of any pin bound to it. Bindings work through the pin table: BindPin frees other pins
 * that carry the same function, then GPIO_set_function sends the binding and records it for a
 * later release. The poll thread calls UpdateVoltage, and the answer passes through ProcessInput
 * into the atomic supply value that GetVoltage returns.
 */
#include "devicebus/TrelixDeviceControl.h"

#include "devicebus/TrelixAnswerNumber.h"
#include "devicebus/TrelixEnclosure.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using trelix_detail::AnswerNumber;

namespace {

// The control module's article numbers. The last entry must match exactly; the others also
// match identities that begin with them (61.740-0100/2 is a control module too).
const char* const kControlIdentities[] = {"61.740-0100", "61.740-1700"};

// Firmware versions hold the major number in the high byte and the minor number in the low byte:
// 768 is 3 * 256 + 0, and 784 for 3.16 is 3 * 256 + 16.
constexpr unsigned short kFirmware300 = 768;  // 3.00: readings in coarse steps
constexpr unsigned long kMaxRatioNumerator = 99;       // two digits
constexpr unsigned long kMaxRatioDenominator = 9999999;  // seven digits

bool IsBindingFunction(GPIO_function function)
{
    return (function >= GPIO_FUNCTION_FOLLOW_PIN_0 && function <= GPIO_FUNCTION_FOLLOW_PIN_3)
        || function == GPIO_FUNCTION_RELAY_0 || function == GPIO_FUNCTION_RELAY_1;
}

}  // namespace

CTrelixDeviceControl::CTrelixDeviceControl()
{
    for (auto& relay : m_bRelay)
        relay = false;
}

CTrelixDeviceControl::CTrelixDeviceControl(const unsigned char* identity) : CTrelixDevice(identity)
{
    for (auto& relay : m_bRelay)
        relay = false;
}

CTrelixDeviceControl::~CTrelixDeviceControl()
{
    // The poll thread calls the virtual UpdateVoltage on this object, so it has to end while this
    // class's part still exists.
    StopSupplyPoll();
}

bool CTrelixDeviceControl::CompatibleDevice(const unsigned char* identity)
{
    if (!identity)
        return false;
    const char* text = reinterpret_cast<const char*>(identity);
    const size_t count = sizeof kControlIdentities / sizeof kControlIdentities[0];
    for (size_t i = 0; i < count; ++i) {
        const char* entry = kControlIdentities[i];
        // 61.740-0100/2 passes the prefix test, while 61.740-1700/2 fails the exact one. The exact
        // rule is tied to the last position, so an entry appended to the table changes how
        // 61.740-1700 is matched.
        const bool matches = i + 1 == count ? std::strcmp(text, entry) == 0
                                            : std::strncmp(text, entry, std::strlen(entry)) == 0;
        if (matches)
            return true;
    }
    return false;
}

uint64_t CTrelixDeviceControl::GetDriverId()
{
    return DRIVER_ID_CONTROL;
}

// ---- set-up and status ----

bool CTrelixDeviceControl::Reset()
{
    if (!IsValid())
        return false;
    // Emptied before "R" is queued; in the other order the reset itself would be dropped.
    ClearQueues();
    m_nProgress = -1;
    SetBusyFlag(false);
    SetErrorFlag(false);
    SetEchoFlag(true);
    m_bRegistered = true;
    SendCommand("R", true, true, false);
    return true;
}

bool CTrelixDeviceControl::Init()
{
    if (!IsValid())
        return false;
    bool done = CTrelixDevice::Init();
    // The call stands left of && so that a relay that fails does not keep the later ones from
    // being switched off.
    for (unsigned char relay = 0; relay < kRelayCount; ++relay)
        done = SetRelayState(relay, false) && done;
    return done;
}

bool CTrelixDeviceControl::Resume(MemBlockDesc* block)
{
    if (!IsValid())
        return false;
    bool done = CTrelixDevice::Resume(block);
    if (!done)
        return false;
    for (unsigned char relay = 0; relay < kRelayCount; ++relay)
        done = SetRelayState(relay, false) && done;
    for (unsigned char pin = 0; pin < kGPIOPinCount; ++pin)
        GPIO_set_function(pin, GPIO_FUNCTION_NONE);
    return done;
}

bool CTrelixDeviceControl::UpdateProperties()
{
    if (!IsValid())
        return false;
    const bool queued = CTrelixDevice::UpdateProperties();
    StartSupplyPoll();
    return queued;
}

bool CTrelixDeviceControl::GetStatusBusy()
{
    if (!IsValid())
        return false;
    return AnyQueuedPacket([](const TrelixPacket&) { return true; }, true);
}

// ---- relays ----

bool CTrelixDeviceControl::SetRelayState(unsigned char relay, bool on)
{
    if (!IsValid() || relay >= kRelayCount)
        return false;
    // The release is queued ahead of the switch command, so that a bound pin no longer drives the
    // relay when the new state arrives.
    GPIO_ReleaseRelais(relay);
    // One digit is enough since relay is below 10: relay 3 on gives "L31".
    const char command[] = {'L', static_cast<char>('0' + relay), on ? '1' : '0', '\0'};
    if (!SendCommand(command, false, false, false))
        return false;
    m_bRelay[relay] = on;
    return true;
}

bool CTrelixDeviceControl::GetRelayState(unsigned char relay)
{
    if (!IsValid() || relay >= kRelayCount)
        return false;
    return m_bRelay[relay];
}

// ---- supply ----

bool CTrelixDeviceControl::UpdateVoltage()
{
    if (!IsValid())
        return false;
    CTrelixEnclosure* enclosure = m_pEnclosure;
    // A bus that is closing has nothing to read; a busy one gets no extra traffic.
    if (enclosure && (!enclosure->IsReady() || enclosure->IsBusy()))
        return true;
    if (AnyQueuedPacket([](const TrelixPacket& packet) { return PayloadStartsWith(packet, "x"); }, false))
        return true;
    return SendCommand("x", false, false, true);
}

double CTrelixDeviceControl::GetVoltage()
{
    if (!IsValid())
        return 0;
    return m_dSupply;
}

// Below 3.00 a reading of 85 gives (85 - 80) / 20 = 0.25, 100 to 119 give 1 and 120 or more gives
// 10. From 3.00 up to 3.15 the table is used: 45 / 10 - 1 = 3 picks 0.7. From 3.16 the reading is
// in tenths, so 57 gives 5.7, and anything from 101 gives 10.
double CTrelixDeviceControl::SupplyOfReading(int64_t n, unsigned short firmware)
{
    if (firmware < kFirmware300) {
        if (n <= 79)
            return 0;
        if (n <= 99)
            return static_cast<double>(n - 80) / 20;  // n / 20 - 4, without the rounding of 4.95 - 4
        if (n <= 119)
            return 1;
        return 10;
    }
    if (firmware < kFirmwarePinBinding) {
        if (n < 10)
            return 0;
        if (n > 100)
            return 10;
        if (n >= 70)
            return 1;
        static const double kSteps[] = {0.2, 0.4, 0.6, 0.7, 0.8, 0.9};  // 10 to 69, by tens
        return kSteps[n / 10 - 1];
    }
    if (n >= 101)
        return 10;
    return static_cast<double>(n) / 10;
}

// ---- answers ----

bool CTrelixDeviceControl::ProcessInput(TrelixPacket* packet)
{
    if (!IsValid() || !packet)
        return false;
    const char* text = AnswerText(*packet);
    switch (text[0]) {
    case 'x': {
        AnswerProcessed("x");
        int64_t reading = 0;
        // An answer without a usable number acknowledges the request and changes nothing.
        if (AnswerNumber(text, reading)) {
            m_dSupply = SupplyOfReading(reading, GetStatusVersion());
            NotifyStateChanged();
        }
        return true;
    }
    case 'b':
        if (ProcessMotionBusyAnswer(*packet, text))
            return true;
        break;
    default:
        break;
    }
    return CTrelixDevice::ProcessInput(packet);
}

// ---- pins ----

bool CTrelixDeviceControl::GPIO_set_function(unsigned char pin, GPIO_function function, ...)
{
    if (!IsValid() || pin >= kGPIOPinCount)
        return false;
    const bool recorded = IsBindingFunction(function);
    if (!recorded && function != GPIO_FUNCTION_BINDING_COUNT)
        return CTrelixDevice::GPIO_set_function(pin, function);

    // For these functions the caller must pass two further values of type unsigned long, as
    // BindPin does with 0UL; reading a plain int as unsigned long is undefined.
    va_list arguments;
    va_start(arguments, function);
    const unsigned long first = va_arg(arguments, unsigned long);
    const unsigned long second = va_arg(arguments, unsigned long);
    va_end(arguments);
    // Cut to their fields, the values would bind the pin to another ratio than asked for.
    if (first > kMaxRatioNumerator || second > kMaxRatioDenominator)
        return false;

    // Function 95 only adds a value to a pin that is already bound, so it changes neither the
    // pin's direction nor its entry in the pin table.
    if (recorded && !GPIO_configure(pin, false))
        return false;
    // Pin 2 with function 90 and the ratio 5/1600 becomes "Q290,05/0001600". With the limits
    // checked above the text has 15 characters, which the buffer holds easily.
    char command[32];
    std::snprintf(command, sizeof command, "Q%03u,%02lu/%07lu", pin * 100u + function, first, second);
    if (!SendCommand(command, false, false, false))
        return false;
    if (recorded)
        SetGPIOFunction(pin, function);
    return true;
}

bool CTrelixDeviceControl::ReleasePinsWith(GPIO_function function)
{
    bool done = true;
    // GPIO_FUNCTION_NONE goes to the base version, so no further arguments are read for it. A pin
    // that fails does not stop the others.
    for (unsigned char pin = 0; pin < kGPIOPinCount; ++pin) {
        if (GetGPIOFunction(pin) == function)
            done = GPIO_set_function(pin, GPIO_FUNCTION_NONE) && done;
    }
    return done;
}

bool CTrelixDeviceControl::BindPin(GPIO_function function, unsigned char pin, unsigned long first,
                                   unsigned long second, unsigned long third)
{
    // Checked before anything goes out: a refused binding leaves the pins as they were.
    if (pin >= kGPIOPinCount || first > kMaxRatioNumerator || second > kMaxRatioDenominator
        || third > kMaxRatioDenominator)
        return false;
    // Another pin bound the same way lets go first.
    for (unsigned char other = 0; other < kGPIOPinCount; ++other) {
        if (other != pin && GetGPIOFunction(other) == function)
            GPIO_set_function(other, GPIO_FUNCTION_NONE);
    }
    // The binding takes two commands: the ratio with the function itself, then function 95 with
    // the third value in the seven-digit field. If the first is refused, the second is not sent.
    return GPIO_set_function(pin, function, first, second)
        && GPIO_set_function(pin, GPIO_FUNCTION_BINDING_COUNT, 0UL, third);
}

bool CTrelixDeviceControl::GPIO_SyncRelais(unsigned char relay, unsigned char pin, unsigned long first,
                                           unsigned long second, unsigned long third)
{
    if (!IsValid() || GetStatusVersion() < kFirmwareRelayBinding || relay > 1 || pin >= kGPIOPinCount)
        return false;
    return BindPin(relay == 0 ? GPIO_FUNCTION_RELAY_0 : GPIO_FUNCTION_RELAY_1, pin, first, second, third);
}

bool CTrelixDeviceControl::GPIO_ReleaseRelais(unsigned char relay)
{
    if (!IsValid())
        return false;
    // GPIO_SyncRelais refuses these cases, so there is no binding to release, and SetRelayState
    // may call this for any relay.
    if (GetStatusVersion() < kFirmwareRelayBinding || relay > 1)
        return true;
    ReleasePinsWith(relay == 0 ? GPIO_FUNCTION_RELAY_0 : GPIO_FUNCTION_RELAY_1);
    return true;
}

bool CTrelixDeviceControl::GPIO_SyncGPIO(unsigned char source, unsigned char pin, unsigned long first,
                                         unsigned long second, unsigned long third)
{
    if (!IsValid() || source == pin || source >= kGPIOPinCount || pin >= kGPIOPinCount)
        return false;
    return BindPin(GPIO_FUNCTION_FOLLOW_PIN_0 + source, pin, first, second, third);
}

bool CTrelixDeviceControl::GPIO_ReleaseGPIO(unsigned char source)
{
    if (!IsValid())
        return false;
    if (GetStatusVersion() < kFirmwarePinBinding || source >= kGPIOPinCount)
        return true;
    ReleasePinsWith(GPIO_FUNCTION_FOLLOW_PIN_0 + source);
    return true;
}

// ---- supply poll ----

void CTrelixDeviceControl::StartSupplyPoll()
{
    m_poll.Start([this] { SupplyPoll(); });
}

void CTrelixDeviceControl::StopSupplyPoll()
{
    m_poll.Stop();
}

bool CTrelixDeviceControl::IsSupplyPollRunning() const
{
    return m_poll.IsRunning();
}

void CTrelixDeviceControl::SupplyPoll()
{
    m_poll.Run(kSupplyPollPeriodMs, [this] { UpdateVoltage(); });
}
