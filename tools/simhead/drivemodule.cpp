/*
 * Simulates a stepper axis without a thread or timer: the counter is worked out from the clock
 * whenever somebody asks. A move or run is stored as a leg (start time, start counter, and a
 * target or a direction), and Advance turns the time since the leg began into steps. OnCommand
 * parses the payload, changes this state under the drive's own mutex and passes what it does not
 * recognise to DeviceModule. The base class can call back into IsBusy and OnReset, which take that
 * mutex, so it has to be released before such calls.
 */
#include "tools/simhead/drivemodule.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace simhead {

namespace {

// The signed decimal number after the command letters; false when there is none.
bool NumberAfter(const std::string& payload, std::size_t letters, int64_t& value)
{
    if (payload.size() <= letters)
        return false;
    const char* begin = payload.c_str() + letters;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long long number = std::strtoll(begin, &end, 10);
    // The whole rest of the payload must be the number: "S+0000400" gives 400, while "S" followed
    // by letters, "S12x" or a value beyond 64 bits is refused and value stays as it was.
    if (end == begin || *end != '\0' || errno == ERANGE)
        return false;
    value = number;
    return true;
}

std::string ValueAnswer(char letter, int64_t value, bool signedField)
{
    char text[32];
    // The width of 8 includes the sign, so 400 becomes "p+0000400" in the signed form, while the
    // plain form has no padding, as in "u4000".
    if (signedField)
        std::snprintf(text, sizeof text, "%c%+08" PRId64, letter, value);
    else
        std::snprintf(text, sizeof text, "%c%" PRId64, letter, value);
    return text;
}

// A pin command: `letter`, then the pin's digit and `settingDigits` digits of its setting, and
// nothing more; false (outputs untouched) for any other payload and for a pin the module lacks.
bool ParsePinCommand(const std::string& payload, char letter, std::size_t settingDigits, int& pin, int& setting)
{
    // The exact length keeps longer forms out: one setting digit means three characters, so "P21"
    // is pin 2 with setting 1, and "Q310" is pin 3 with setting 10.
    if (payload.size() != 2 + settingDigits || payload[0] != letter)
        return false;
    const int64_t pinDigit = DecimalDigits(payload, 1, 1);
    const int64_t value = DecimalDigits(payload, 2, settingDigits);
    if (pinDigit < 0 || value < 0 || pinDigit >= DriveModule::kPinCount)
        return false;
    pin = static_cast<int>(pinDigit);
    setting = static_cast<int>(value);
    return true;
}

}  // namespace

int64_t DecimalDigits(const std::string& text, std::size_t at, std::size_t count)
{
    // Failure can be told from any parsed number because digits alone, without a sign, do not
    // yield a negative value for the short fields read here.
    if (at + count > text.size())
        return -1;
    int64_t value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool ParsePinDirection(const std::string& payload, int& pin, bool& output)
{
    int direction = 0;
    if (!ParsePinCommand(payload, 'P', 1, pin, direction))
        return false;
    output = direction == 1;
    return true;
}

bool ParsePinFunction(const std::string& payload, int& pin, int& function)
{
    return ParsePinCommand(payload, 'Q', 2, pin, function);
}

DriveModule::DriveModule(int busId) : DeviceModule(busId, kIdentity) {}

void DriveModule::SetStepsPerRound(int64_t steps)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stepsPerRound = steps;
}

int64_t DriveModule::StepsPerRound() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stepsPerRound;
}

void DriveModule::SetMaxFrequency(int64_t stepsPerSecond)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_maxFrequency = stepsPerSecond;
}

int64_t DriveModule::MaxFrequency() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_maxFrequency;
}

void DriveModule::SetAcceleration(int64_t tenths)
{
    // The value is only reported by "a"; Advance does not use it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_acceleration = tenths;
}

void DriveModule::SetCounter(int64_t counter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // No Advance is needed before halting, since the position reached so far is overwritten on the
    // next line.
    Halt();
    m_counter = counter;
}

void DriveModule::OnReset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Advance must come before Halt: once m_moving is false it returns at once, and the counter
    // would stay at its last computed value instead of where the axis is now.
    Advance();
    Halt();
    m_pins.fill(PinSetting{});
}

// Leaves m_counter and the leg fields alone, so callers that want the current position kept call
// Advance first. The caller holds m_mutex.
void DriveModule::Halt() const
{
    m_moving = false;
    m_runDirection = 0;
    m_referencing = false;
}

void DriveModule::SetReferenceCounter(int64_t counter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_referenceCounter = counter;
}

int64_t DriveModule::Counter() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Advance();
    return m_counter;
}

bool DriveModule::IsMoving() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A move ends only when Advance notices that its time is up, so without this call a finished
    // move would still count as moving.
    Advance();
    return m_moving;
}

int64_t DriveModule::Goal() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_goal;
}

int64_t DriveModule::Frequency() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frequency;
}

int DriveModule::SleepPower() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sleepPower;
}

int DriveModule::WorkPower() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_workPower;
}

int64_t DriveModule::AccelerationTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accelerationTime;
}

bool DriveModule::PinIsOutput(int pin) const
{
    if (pin < 0 || pin >= kPinCount)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pins[static_cast<std::size_t>(pin)].output;
}

int DriveModule::PinFunction(int pin) const
{
    if (pin < 0 || pin >= kPinCount)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pins[static_cast<std::size_t>(pin)].function;
}

// Each call computes the counter afresh from the start of the leg instead of adding to the last
// value. At 400 steps per second, adding up calls 1 ms apart would give 400 / 1000 = 0 steps each
// time, and the axis would never move.
void DriveModule::Advance() const
{
    if (!m_moving)
        return;
    const auto now = Clock::now();
    const int64_t elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_legStart).count();
    // Without an "F" the module runs at its maximum frequency.
    const int64_t frequency = m_frequency > 0 ? m_frequency : (m_maxFrequency > 0 ? m_maxFrequency : 1);
    // Whole steps only, rounded down: 1500 ms at 5000 steps per second are 7500 steps.
    const int64_t steps = elapsedMs * frequency / 1000;
    // A continuous run has no target, so it skips the arrival test and goes on until another
    // command or a knob ends it.
    if (m_runDirection != 0) {
        m_counter = m_legStartCounter + m_runDirection * steps;
        return;
    }
    const int64_t distance = m_target > m_legStartCounter ? m_target - m_legStartCounter : m_legStartCounter - m_target;
    // Reaching or passing the target ends the move exactly on it, however late the call comes. A
    // reference run ends with the counter at 0 instead, even when the switch sits at 500.
    if (steps >= distance) {
        m_counter = m_referencing ? 0 : m_target;
        m_moving = false;
        m_referencing = false;
        return;
    }
    m_counter = m_legStartCounter + (m_target > m_legStartCounter ? steps : -steps);
}

void DriveModule::StartMove(int64_t goal)
{
    // Brings the old leg up to now while its fields still stand, so the new leg starts from the
    // position the axis has really reached.
    Advance();
    // A direction left over from "G2" or "G3" would make Advance ignore the new target.
    m_runDirection = 0;
    m_target = goal;
    m_legStart = Clock::now();
    m_legStartCounter = m_counter;
    m_moving = true;
    Advance();  // a move to where the counter stands ends at once
}

std::vector<std::string> DriveModule::OnCommand(const std::string& payload)
{
    if (payload.empty())
        return DeviceModule::OnCommand(payload);

    // A unique_lock rather than a lock_guard, because the branches below release it before they
    // call into the base class.
    std::unique_lock<std::mutex> lock(m_mutex);
    const char letter = payload[0];
    int64_t number = 0;
    const bool oneLetter = payload.size() == 1;

    // Requests: the echo, then the value.
    if (oneLetter && (letter == 'u' || letter == 'f' || letter == 'a' || letter == 'p')) {
        Advance();
        int64_t value = 0;
        switch (letter) {
        case 'u': value = m_stepsPerRound; break;
        case 'f': value = m_maxFrequency; break;
        case 'a': value = m_acceleration; break;
        default: value = m_counter; break;
        }
        lock.unlock();
        return WithEcho(payload, {ValueAnswer(letter, value, letter == 'p')});
    }

    bool handled = true;
    int pin = 0;
    bool output = false;
    int function = 0;
    if (ParsePinDirection(payload, pin, output)) {
        m_pins[static_cast<std::size_t>(pin)].output = output;
    } else if (ParsePinFunction(payload, pin, function)) {
        m_pins[static_cast<std::size_t>(pin)].function = function;
    } else if (letter == 'S' && NumberAfter(payload, 1, number)) {
        m_goal = number;
    } else if (letter == 'F' && NumberAfter(payload, 1, number)) {
        // The steps so far are settled at the old frequency before a new leg begins. Otherwise 2 s
        // at 1000 steps per second, followed by "F500", would be recomputed as 1000 steps and the
        // counter would jump back.
        Advance();
        if (m_moving) {  // the new frequency applies from here on
            m_legStart = Clock::now();
            m_legStartCounter = m_counter;
        }
        m_frequency = number;
    } else if (payload == "G0") {
        m_referencing = false;
        StartMove(m_goal);
    } else if (payload == "G1") {
        // The argument of StartMove is computed before StartMove itself advances, so the counter
        // must be current here: at 300 with a goal of -100 the target is 200.
        Advance();
        m_referencing = false;
        StartMove(m_counter + m_goal);
    } else if (payload == "G2" || payload == "G3") {
        Advance();
        m_referencing = false;
        m_runDirection = payload == "G2" ? -1 : 1;  // up in angle counts the counter down
        m_legStart = Clock::now();
        m_legStartCounter = m_counter;
        m_moving = true;
    } else if (payload == "O1" || payload == "O2" || payload == "O3") {
        Advance();
        Halt();
    } else if (payload == "N") {
        Advance();
        // The axis keeps going where it went; only the counting starts again from 0.
        m_target -= m_counter;
        // Target and leg start shift by the same amount while the start time stays. On a leg from
        // 0 to 1000 that stands at 400, the target becomes 600 and the start -400, so the 400
        // steps already run now give 0. The counter is cleared last because both shifts need its
        // old value.
        m_legStartCounter -= m_counter;
        m_counter = 0;
        // StatusAnswer asks IsBusy, which locks this mutex through IsMoving, so holding it here
        // would deadlock.
        lock.unlock();
        if (StatusAfterReset())
            return WithEcho(payload, {StatusAnswer()});
        return WithEcho(payload, {});
    } else if (payload == "Y") {
        m_referencing = true;
        StartMove(m_referenceCounter);
    } else if (letter == 'I' && NumberAfter(payload, 1, number)) {
        m_sleepPower = static_cast<int>(number);
    } else if (letter == 'J' && NumberAfter(payload, 1, number)) {
        m_workPower = static_cast<int>(number);
    } else if (letter == 'A' && NumberAfter(payload, 1, number)) {
        m_accelerationTime = number;
    } else {
        handled = false;
    }
    // The base class needs the mutex free: "b" reaches IsMoving and "R" reaches OnReset, and both
    // lock it. Malformed drive commands such as "Sx" also go there and are merely echoed.
    lock.unlock();
    return handled ? WithEcho(payload, {}) : DeviceModule::OnCommand(payload);
}

}  // namespace simhead
