/*
 * Turns one command payload into the list of payloads to send back, for the commands that module
 * kinds share. OnCommand lets BaseAnswers apply the command and collect its answers, then WithEcho
 * puts the command itself in front while echo is on. The settings sit behind one non-recursive
 * mutex, so code that holds it must not call the locking accessors or the virtual hooks.
 */
#include "tools/simhead/devicemodule.h"

#include <cstdio>
#include <utility>

namespace simhead {

DeviceModule::DeviceModule(int busId, std::string identity) : Module(busId), m_identity(std::move(identity)) {}

std::vector<std::string> DeviceModule::OnCommand(const std::string& payload)
{
    // BaseAnswers runs first because it may change the echo setting that WithEcho reads: for "E0"
    // echo is already off by then, so the empty list stays empty.
    std::vector<std::string> answers = BaseAnswers(payload);
    return WithEcho(payload, std::move(answers));
}

std::vector<std::string> DeviceModule::WithEcho(const std::string& payload, std::vector<std::string> answers) const
{
    if (!EchoOn())
        return answers;
    answers.insert(answers.begin(), payload);
    return answers;
}

std::vector<std::string> DeviceModule::BaseAnswers(const std::string& payload)
{
    if (payload == "E0" || payload == "E1") {
        SetEcho(payload == "E1");
        return {};
    }
    if (payload == "R") {
        {
            // The inner block releases the lock before the calls below, since StatusAfterReset and
            // HasError lock the same mutex and would deadlock.
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_resets;
        }
        // OnReset comes before the status is taken, so a subclass that stops its motion there
        // reports the state after the stop.
        OnReset();
        if (StatusAfterReset())
            return {StatusAnswer()};
        return {};
    }
    if (payload == "b")
        return {StatusAnswer()};
    if (payload == "e")
        return {EchoOn() ? "e1" : "e0"};
    // The remaining requests read the fields directly under this lock. It cannot be taken earlier,
    // because the branches above use accessors that lock for themselves.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (payload == "w")
        return {"w" + m_identity};
    if (payload == "v")
        return {"v" + m_version};
    if (payload == "m")
        return {"m" + m_manufacturer};
    return {};
}

std::string DeviceModule::StatusAnswer() const
{
    // IsBusy may take a subclass's own lock: ask it before taking ours.
    const bool busy = IsBusy();
    return HasError() ? "b9" : busy ? "b1" : "b0";
}

bool DeviceModule::IsBusy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_busy;
}

void DeviceModule::SetIdentity(const std::string& identity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identity = identity;
}

std::string DeviceModule::Identity() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_identity;
}

void DeviceModule::SetVersionText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_version = text;
}

void DeviceModule::SetVersion(int major, int minor)
{
    char text[16];
    // The remainders keep non-negative parts to two digits: 3 and 12 give "03.12", while a major
    // of 103 is written as "03".
    std::snprintf(text, sizeof text, "%02d.%02d", major % 100, minor % 100);
    SetVersionText(text);
}

std::string DeviceModule::VersionText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_version;
}

void DeviceModule::SetManufacturer(const std::string& manufacturer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_manufacturer = manufacturer;
}

std::string DeviceModule::Manufacturer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_manufacturer;
}

void DeviceModule::SetBusy(bool busy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busy = busy;
}

void DeviceModule::SetError(bool error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = error;
}

bool DeviceModule::HasError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void DeviceModule::SetEcho(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echo = on;
}

bool DeviceModule::EchoOn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_echo;
}

int DeviceModule::ResetCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resets;
}

void DeviceModule::SetStatusAfterReset(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statusAfterReset = on;
}

bool DeviceModule::StatusAfterReset() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statusAfterReset;
}

}  // namespace simhead
