/*
 * Answers the bus commands of a module with an iris drive and, if configured, a rangefinder, from
 * state held in memory. OnCommand sorts payloads by their first letter: iris moves and queries are
 * handled in place, "C" texts go through RangefinderReplies, and the rest falls to DeviceModule.
 * An iris move is not stepped through; the target is stored at once and a deadline decides how
 * long IrisMoving, and through it IsBusy, reports true. Test setters and getters share one mutex
 * with OnCommand.
 */
#include "tools/simhead/lasermodule.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace simhead {

namespace {

// The rangefinder's settings the module knows.
const char* const kSettings[] = {"SA1", "SDd", "ST0", "SF10", "OF0"};

// Skips the first character and accepts the rest only if all of it is a decimal number: "F512"
// gives 512, while "F" and "F12x" return false and leave value untouched. A sign is allowed, so
// "F-5" gives -5 and relies on the caller's clamp.
bool IrisNumber(const std::string& payload, long& value)
{
    if (payload.size() < 2)
        return false;
    const char* begin = payload.c_str() + 1;
    char* end = nullptr;
    // strtol does not clear errno on success, so an old ERANGE would reject a good number.
    errno = 0;
    const long number = std::strtol(begin, &end, 10);
    if (end == begin || *end != '\0' || errno == ERANGE)
        return false;
    value = number;
    return true;
}

}  // namespace

MetricModule::MetricModule(int busId, bool withRangefinder)
    : DeviceModule(busId, withRangefinder ? kIdentity : kIrisIdentity), m_rangefinder(withRangefinder)
{
}

void MetricModule::SetDistance(double metres)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_distance = metres;
}

void MetricModule::SetMeasureError(int code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_measureError = code;
}

void MetricModule::SetIrisMoveTime(int milliseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Read when a move starts, so a move under way keeps its deadline.
    m_irisMoveMs = std::max(0, milliseconds);
}

std::vector<std::string> MetricModule::RangefinderCommands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rangefinderCommands;
}

bool MetricModule::LaserOn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_laserOn;
}

int MetricModule::Measurements() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_measurements;
}

int MetricModule::IrisPosition() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_iris;
}

bool MetricModule::IrisMoving() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Clock::now() < m_irisMoveEnd;
}

std::vector<std::string> MetricModule::OnCommand(const std::string& payload)
{
    if (payload.empty())
        return DeviceModule::OnCommand(payload);

    long number = 0;
    if (payload[0] == 'F' && IrisNumber(payload, number)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Clamped while still a long, so the cast cannot overflow: "F5000" stores 1024.
        m_iris = static_cast<int>(std::clamp<long>(number, 0, kIrisOpen));
        m_irisMoveEnd = Clock::now() + std::chrono::milliseconds(m_irisMoveMs);
    } else if (payload == "f") {
        std::lock_guard<std::mutex> lock(m_mutex);
        return WithEcho(payload, {"f" + std::to_string(m_iris)});
    } else if (payload[0] == 'C' && m_rangefinder) {
        std::vector<std::string> answers;
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string command = payload.substr(1);
        m_rangefinderCommands.push_back(command);
        for (const std::string& reply : RangefinderReplies(command))
            answers.push_back("c" + reply);
        return WithEcho(payload, std::move(answers));
    } else if (payload[0] != 'C') {
        // Called without m_mutex, because IsBusy locks it and the mutex is not recursive. A
        // malformed move such as "F12x" ends up here too.
        return DeviceModule::OnCommand(payload);
    }
    return WithEcho(payload, {});
}

std::vector<std::string> MetricModule::RangefinderReplies(const std::string& command)
{
    if (std::find(std::begin(kSettings), std::end(kSettings), command) != std::end(kSettings))
        return {command};
    if (command == "LO" || command == "LF") {
        m_laserOn = command == "LO";
        return {command};
    }
    if (command == "DM") {
        // Counts failed measurements as well: with error 7 set, the reply is "E07" and the count
        // still rises.
        ++m_measurements;
        char reading[32];
        if (m_measureError != 0)
            std::snprintf(reading, sizeof reading, "E%02d", m_measureError);
        else
            std::snprintf(reading, sizeof reading, "%.3f", m_distance);
        return {reading};
    }
    return {"E02"};
}

}  // namespace simhead
