/*
 * Records what a module hears, applies the switched-on faults and frames the answers. For a
 * command, Respond logs it, settles its fate, asks OnCommand for payloads and turns them into
 * frames; HearBroadcast does the shorter job for broadcasts. The knobs may change from other
 * threads, so they are read under m_mutex, but the virtual hooks run with it released.
 */
#include "tools/simhead/module.h"

#include "tools/simhead/frame.h"

#include <algorithm>

namespace simhead {

Module::Module(int busId) : m_busId(busId) {}

Module::~Module() = default;

std::vector<std::string> Module::OnCommand(const std::string& payload)
{
    return {payload};
}

void Module::OnBroadcast(const std::string&) {}

void Module::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

bool Module::IsSilent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_silent;
}

void Module::DropNext(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces any count still left instead of adding to it, so 0 cancels the drops.
    m_dropNext = std::max(count, 0);
}

void Module::GarbleNext(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_garbleNext = std::max(count, 0);
}

void Module::SetAnswerDelay(int milliseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answerDelayMs = std::max(milliseconds, 0);
}

int Module::AnswerDelay() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answerDelayMs;
}

std::size_t Module::CommandCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands.size();
}

std::vector<std::string> Module::Commands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

bool Module::WaitForCommands(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested before waiting, so commands that came earlier count and a timeout of
    // 0 is a plain check.
    return m_commandArrived.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                     [&] { return m_commands.size() >= count; });
}

std::vector<std::string> Module::Broadcasts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_broadcasts;
}

Module::Response Module::Respond(const std::string& payload)
{
    Response response;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.push_back(payload);
        // Silence is tested first, so a silent module does not use up its pending drops.
        if (m_silent) {
            response.fate = Fate::Silent;
        } else if (m_dropNext > 0) {
            --m_dropNext;
            response.fate = Fate::Dropped;
        }
    }
    // Silent and dropped commands wake waiters too. This happens before OnCommand runs, so a test
    // woken here may not yet see the command's effect on the module's state.
    m_commandArrived.notify_all();
    if (response.fate != Fate::Answered)
        return response;

    // Outside the lock: a subclass may use the knobs from its own OnCommand.
    const std::vector<std::string> payloads = OnCommand(payload);

    const auto header = static_cast<unsigned char>(kKindAnswer | (m_busId & kBusIdMask));
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& answerPayload : payloads) {
        // The description is made before any garbling, so it keeps the intended answer.
        Answer answer{MakeFrame(header, answerPayload), DescribeFrame(header, answerPayload)};
        if (m_garbleNext > 0) {
            --m_garbleNext;
            answer.frame[0] = kGarbledHeader;
            answer.garbled = true;
        }
        response.answers.push_back(std::move(answer));
    }
    // Read after OnCommand, so a delay set from within it already applies to this response.
    response.delay = std::chrono::milliseconds(m_answerDelayMs);
    return response;
}

void Module::HearBroadcast(const std::string& payload)
{
    bool silent = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_broadcasts.push_back(payload);
        silent = m_silent;
    }
    if (!silent)
        OnBroadcast(payload);
}

}  // namespace simhead
