/*
 * Plays a camera lens adapter behind a bus module. OnCommand strips the leading "C", records the
 * text and hands it to AdapterReplies, which changes the lens state and returns the bare data
 * replies; OnCommand then adds the repeat and "DONE" that the response mode asks for. Other
 * payloads go to DeviceModule. The test knobs change the same state under the same mutex, and the
 * methods ending in Locked expect their caller to hold it.
 */
#include "tools/simhead/lensmodule.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace simhead {

namespace {

constexpr int kNoLensFocalLength = 65535;
constexpr int kErrorUnknownCommand = 1;
constexpr int kErrorNoLens = 3;

constexpr int kStatusLensAttached = 0x01;
constexpr int kStatusApertureReady = 0x10;

// The decimal number after the command's letters; false when there is none.
bool NumberAfter(const std::string& command, std::size_t letters, long& value)
{
    if (command.size() <= letters)
        return false;
    const char* begin = command.c_str() + letters;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(begin, &end, 10);
    // The number must fill the rest of the text: "ma12" gives 12, but "ma12x" fails here and is
    // later answered as an unknown command.
    if (end == begin || *end != '\0' || errno == ERANGE)
        return false;
    value = number;
    return true;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

std::string FocusRange(const LensModule::Lens& lens)
{
    return "fmin:" + std::to_string(lens.focusMin) + " fmax:" + std::to_string(lens.focusMax);
}

}  // namespace

LensModule::LensModule(int busId) : DeviceModule(busId, kIdentity)
{
    m_focus = m_lens.focusMin;
}

void LensModule::AttachLens(const Lens& lens)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_attached = true;
    // Later clamps need apertureSteps of at least 0 and focusMin no greater than focusMax;
    // std::clamp is undefined otherwise. Nothing here checks the values.
    m_lens = lens;
    m_apertureStep = -1;
    m_focus = lens.focusMin;
}

void LensModule::DetachLens()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the attachment and the aperture state change. The response mode, the reports switch and
    // the recorded commands outlive a change of lens.
    m_attached = false;
    m_apertureStep = -1;
}

bool LensModule::LensAttached() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_attached;
}

void LensModule::FailNextAdapterCommand(int errorNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero stands for no pending failure, so passing 0 cancels one.
    m_failNext = errorNumber;
}

void LensModule::SetFocusPosition(int position)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored without clamping, unlike "fa", so "fp" can report a position outside the lens' range.
    m_focus = position;
}

std::vector<std::string> LensModule::AdapterCommands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_adapterCommands;
}

int LensModule::ResponseMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_responseMode;
}

bool LensModule::ReportsOn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports;
}

int LensModule::ApertureStep() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_apertureStep;
}

int LensModule::FocusPosition() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_focus;
}

std::string LensModule::LensReport() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The lock is taken here and not in LensReportLocked, because AdapterReplies calls that one
    // with the mutex already held.
    return LensReportLocked();
}

std::string LensModule::LensReportLocked() const
{
    if (!m_attached)
        return "@: " + std::to_string(kNoLensFocalLength) + ",0,0,0";
    return "@: " + std::to_string(m_lens.focalLength) + "," + std::to_string(m_lens.apertureMinTenths) + ","
        + std::to_string(m_lens.apertureSteps) + "," + std::to_string(m_lens.apertureMaxTenths);
}

int LensModule::StatusLocked() const
{
    if (!m_attached)
        return 0;
    // Step 0 counts as initialised, only -1 does not. "gs" therefore answers "#: 1" for a fresh
    // lens and "#: 11" after "in".
    return kStatusLensAttached | (m_apertureStep >= 0 ? kStatusApertureReady : 0);
}

std::vector<std::string> LensModule::OnCommand(const std::string& payload)
{
    if (payload.empty() || payload[0] != 'C')
        return DeviceModule::OnCommand(payload);

    std::vector<std::string> answers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string command = payload.substr(1);
        m_adapterCommands.push_back(command);
        const int mode = m_responseMode;  // a mode change applies from the next command on
        bool failed = false;
        std::vector<std::string> replies = AdapterReplies(command, failed);
        if (mode >= 1) {
            // In mode 1, "fp" on the default lens yields "fp", "fmin:0 fmax:1023 current:0" and
            // "DONE", each then prefixed with "c". A failure gives the command and its "ERR" line
            // only; in mode 0 the "ERR" line stands alone.
            replies.insert(replies.begin(), command);
            if (!failed)
                replies.push_back("DONE");
        }
        for (const std::string& reply : replies)
            answers.push_back("c" + reply);
    }
    return WithEcho(payload, std::move(answers));
}

std::vector<std::string> LensModule::AdapterReplies(const std::string& command, bool& failed)
{
    const auto fail = [&failed](int number) {
        failed = true;
        return std::vector<std::string>{"ERR " + std::to_string(number)};
    };
    // Tested before the command is parsed, so the failing command, even an unknown one, is
    // recorded but changes no lens state. The number is cleared so that one command alone is hit.
    if (m_failNext != 0) {
        const int number = m_failNext;
        m_failNext = 0;
        return fail(number);
    }

    long number = 0;
    // Only the single digit after "rm" counts: "rm1,0" sets mode 1 and the remainder is ignored.
    // Without a digit the command falls through to the unknown ones.
    if (StartsWith(command, "rm") && command.size() >= 3 && command[2] >= '0' && command[2] <= '9') {
        m_responseMode = command[2] - '0';
        return {};
    }
    if (command == "sr1" || command == "sr0") {
        m_reports = command == "sr1";
        if (m_reports)
            return {LensReportLocked()};
        return {};
    }
    if (StartsWith(command, "sm") && NumberAfter(command, 2, number))
        return {};
    if (command == "gs") {
        char status[16];
        std::snprintf(status, sizeof status, "#: %X", static_cast<unsigned>(StatusLocked()));
        return {status};
    }
    if (command == "ls")
        return {LensReportLocked()};

    // Besides recognising the command, this leaves the parsed argument in number for the "ma" and
    // "fa" steps below.
    const bool lensCommand = command == "la" || command == "fp" || command == "in"
        || (StartsWith(command, "ma") && NumberAfter(command, 2, number))
        || (StartsWith(command, "fa") && NumberAfter(command, 2, number));
    // Syntax is judged before the lens: with none attached, "max" gives "ERR 1" while "ma4" gives
    // "ERR 3".
    if (!lensCommand)
        return fail(kErrorUnknownCommand);
    if (!m_attached)
        return fail(kErrorNoLens);

    if (command == "la")
        return {FocusRange(m_lens)};
    if (command == "fp")
        return {FocusRange(m_lens) + " current:" + std::to_string(m_focus)};
    if (command == "in") {
        m_apertureStep = 0;
        return {"&: 0"};
    }
    if (StartsWith(command, "ma")) {
        // With 24 steps, "ma30" is held at 24 and answered as twice that in hex, "&: 30". This
        // also initialises the aperture, so "in" need not come first.
        m_apertureStep = static_cast<int>(std::clamp<long>(number, 0, m_lens.apertureSteps));
        char aperture[16];
        std::snprintf(aperture, sizeof aperture, "&: %X", static_cast<unsigned>(2 * m_apertureStep));
        return {aperture};
    }
    // Only "fa" can still get here. It has no data reply, so in mode 0 the adapter sends nothing
    // for it.
    m_focus = static_cast<int>(std::clamp<long>(number, m_lens.focusMin, m_lens.focusMax));
    return {};
}

}  // namespace simhead
