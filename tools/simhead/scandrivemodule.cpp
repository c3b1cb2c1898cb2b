/*
 * Adds position reports on a trigger to the drive module. OnCommand arms or disarms a pin, Trigger
 * queues a report for the armed pin, and the next OnCommand appends the queue to the drive's own
 * answers and empties it.
 */
#include "tools/simhead/scandrivemodule.h"

#include <cinttypes>
#include <cstdio>

namespace simhead {

ScanDriveModule::ScanDriveModule(int busId) : DriveModule(busId)
{
    SetIdentity(kIdentity);
}

std::vector<std::string> ScanDriveModule::OnCommand(const std::string& payload)
{
    int pin = 0;
    int function = 0;
    if (ParsePinFunction(payload, pin, function)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (function == kPositionFunction) {
            m_armedPin = pin;
            // Arming again restarts the index, so the next report carries 1; reports already
            // queued stay.
            m_triggerCount = 0;
        } else if (pin == m_armedPin) {
            m_armedPin = -1;
        }
    }
    // Runs with m_mutex released, since OnReset locks it.
    std::vector<std::string> answers = DriveModule::OnCommand(payload);
    std::lock_guard<std::mutex> lock(m_mutex);
    answers.insert(answers.end(), m_reports.begin(), m_reports.end());
    m_reports.clear();
    return answers;
}

bool ScanDriveModule::Trigger(int64_t* reported)
{
    // The counter first: it takes the drive module's lock.
    const int64_t position = -Counter();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_armedPin < 0)
        return false;
    char report[64];
    // A counter of -1234 on pin 2 gives "q2,1/+0001234" for the first trigger: the width of 8
    // includes the sign.
    std::snprintf(report, sizeof report, "q%d,%d/%+08" PRId64, m_armedPin, ++m_triggerCount, position);
    m_reports.emplace_back(report);
    if (reported)
        *reported = position;
    return true;
}

int ScanDriveModule::ArmedPin() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_armedPin;
}

std::size_t ScanDriveModule::PendingReports() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports.size();
}

void ScanDriveModule::OnReset()
{
    DriveModule::OnReset();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the pin is disarmed; queued reports still go out.
    m_armedPin = -1;
}

}  // namespace simhead
