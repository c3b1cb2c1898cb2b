#include "devicebus/TrelixDeviceBEILens.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The lens module's identity list has one entry, and the last entry of a list matches only an
// identity equal to it.
constexpr const char* kLensIdentity = "61.740-7000";

// A lens report with this focal length says that no lens is attached.
constexpr long long kNoLensFocalLength = 65535;

// Adapter errors that change the lens state.
constexpr long kErrorNoLens = 3;
constexpr long kErrorLensChanged = 21;

// Status bits of the adapter's "#:" reply.
constexpr unsigned long kStatusApertureReady = 0x10;
constexpr unsigned long kStatusFocusMoving = 0x20;

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

const char* SkipBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A hexadecimal number after optional blanks, ended by the first character that is no
// hexadecimal digit; false when there is no digit. Digits beyond 32 bits keep the low bits, which
// hold the flags the driver reads.
bool ReadHex(const char* text, unsigned long& value)
{
    text = SkipBlanks(text);
    if (HexDigit(*text) < 0)
        return false;
    uint32_t number = 0;
    for (int digit; (digit = HexDigit(*text)) >= 0; ++text)
        number = (number << 4) | static_cast<uint32_t>(digit);
    value = number;
    return true;
}

// A signed decimal number after optional blanks; false when there is none or it does not fit.
// `end` (when given) receives where the number ended.
bool ReadDecimal(const char* text, long long& value, const char** end = nullptr)
{
    char* stop = nullptr;
    errno = 0;
    const long long number = std::strtoll(text, &stop, 10);
    if (stop == text || errno == ERANGE)
        return false;
    // strtoll skips blanks and other white space; the adapter puts only blanks before numbers.
    const char* first = SkipBlanks(text);
    if (*first != '+' && *first != '-' && (*first < '0' || *first > '9'))
        return false;
    value = number;
    if (end)
        *end = stop;
    return true;
}

// The number that starts `offset` characters after the keyword in the reply; false when the
// reply lacks the keyword, ends before the number or has no number there.
bool NumberAfterKeyword(const char* reply, const char* keyword, size_t offset, long long& value)
{
    const char* found = std::strstr(reply, keyword);
    if (!found)
        return false;
    const size_t position = static_cast<size_t>(found - reply) + offset;
    if (position > std::strlen(reply))
        return false;
    return ReadDecimal(reply + position, value);
}

// The four comma-separated fields of a lens report: focal length, smallest f-number x 10,
// aperture step count, largest f-number x 10. False when a field is missing or outside what the
// driver can hold (0 to 2^32 - 1).
bool ReadLensReport(const char* text, long long fields[4])
{
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            text = SkipBlanks(text);
            if (*text != ',')
                return false;
            ++text;
        }
        const char* end = nullptr;
        if (!ReadDecimal(text, fields[i], &end) || fields[i] < 0 || fields[i] > static_cast<long long>(UINT32_MAX))
            return false;
        text = end;
    }
    return true;
}

}  // namespace

CTrelixDeviceBEILens::CTrelixDeviceBEILens() = default;

CTrelixDeviceBEILens::CTrelixDeviceBEILens(const unsigned char* identity) : CTrelixDevice(identity) {}

CTrelixDeviceBEILens::~CTrelixDeviceBEILens() = default;

bool CTrelixDeviceBEILens::CompatibleDevice(const unsigned char* identity)
{
    return identity && std::strcmp(reinterpret_cast<const char*>(identity), kLensIdentity) == 0;
}

uint64_t CTrelixDeviceBEILens::GetDriverId()
{
    return DRIVER_ID_BEILENS;
}

bool CTrelixDeviceBEILens::SendAdapter(const char* text, bool busyMaking, bool immediate, bool waitData)
{
    const std::string command = std::string("C") + text;
    return SendCommand(command.c_str(), busyMaking, immediate, waitData);
}

// ---- set-up and status ----

bool CTrelixDeviceBEILens::Init()
{
    if (!IsValid())
        return false;
    const bool base = CTrelixDevice::Init();
    StartDetection(false);
    return base;
}

bool CTrelixDeviceBEILens::Resume(MemBlockDesc* block)
{
    if (!CTrelixDevice::Resume(block))
        return false;
    // The module was reset and the driver knows no lens: without a new detection every aperture
    // and focus operation of the resumed recording would be refused.
    return StartDetection(true);
}

bool CTrelixDeviceBEILens::StartDetection(bool fromScratch)
{
    {
        platform::CriticalSectionLock lock(m_csQueue);
        m_bLensPresent = false;
        if (fromScratch) {
            m_nAdapterState = 0;
            m_bFocusRequest = false;
        }
    }
    // The first "rm1,1" switches the adapter to the mode in which it repeats each command and
    // ends it with "DONE"; only the second one can wait for such a reply.
    bool queued = SendAdapter("rm1,1", false, false, false);
    queued = SendAdapter("rm1,1", false, false, true) && queued;
    queued = SendAdapter("sr1", false, false, true) && queued;
    queued = SendAdapter("sm24", true, false, true) && queued;
    queued = SendAdapter("gs", true, false, true) && queued;
    return queued;
}

bool CTrelixDeviceBEILens::InitLens()
{
    platform::CriticalSectionLock lock(m_csQueue);
    if (!IsValid() || !m_bLensPresent)
        return false;
    SendAdapter("la", true, false, true);
    SendAdapter("fp", false, false, true);
    SendAdapter("in", true, false, true);
    SendAdapter("ma0", true, false, true);
    SendAdapter("gs", false, false, true);
    m_nApertureOffset = 0;
    return true;
}

bool CTrelixDeviceBEILens::GetStatusBusy()
{
    if (!IsValid())
        return false;
    return IsBusyFlag() || SendQueueCount() > 0 || PendingQueueCount() > 0;
}

bool CTrelixDeviceBEILens::UpdateStatusBusy()
{
    return true;
}

// ---- replies ----

bool CTrelixDeviceBEILens::ProcessInput(TrelixPacket* packet)
{
    if (!IsValid() || !packet)
        return false;
    const char* text = AnswerText(*packet);
    if (text[0] != 'c')
        return CTrelixDevice::ProcessInput(packet);
    // The adapter repeats each command it took: the repeat acknowledges the request it names.
    AcknowledgeRepeatedCommand(text);
    ProcessReceived(reinterpret_cast<const unsigned char*>(text + 1));
    NotifyStateChanged();
    return true;
}

bool CTrelixDeviceBEILens::ProcessReceived(const unsigned char* replyBytes)
{
    if (!IsValid() || !replyBytes)
        return false;
    const char* reply = reinterpret_cast<const char*>(replyBytes);
    platform::CriticalSectionLock lock(m_csQueue);

    if (StartsWith(reply, "DONE"))
        ClearBusy();

    if (StartsWith(reply, "#:")) {
        unsigned long status = 0;
        if (!ReadHex(reply + 2, status))
            return true;
        if (m_bLensPresent) {
            if (!(status & kStatusApertureReady)) {
                SendAdapter("in", false, false, true);
                SendAdapter("ma0", false, false, true);
            }
            // A standing focus ends the focus poll; a moving one starts it, and every position
            // report then asks for the next (ProcessFocusRange).
            if (!(status & kStatusFocusMoving)) {
                m_bFocusRequest = true;
            } else if (m_bFocusRequest) {
                m_bFocusRequest = false;
                SendAdapter("fp", false, false, true);
            }
        } else if (m_nAdapterState == 1) {
            m_nAdapterState = 2;
            SetBusy();
            SendAdapter("ls", false, true, false);
        }
        return true;
    }
    if (StartsWith(reply, "%:"))
        return true;
    if (StartsWith(reply, "&:")) {
        unsigned long value = 0;
        if (reply[2] != '?' && ReadHex(reply + 2, value))
            m_nApertureOffset = static_cast<uint32_t>(value >> 1);
        return true;
    }
    if (StartsWith(reply, "@:")) {
        long long fields[4] = {};
        if (reply[2] == '?' || !ReadLensReport(reply + 2, fields))
            return true;
        if (fields[0] == kNoLensFocalLength) {
            m_bLensPresent = false;
            SetErrorFlag(true);
            return true;
        }
        m_nFocalLength = static_cast<uint32_t>(fields[0]);
        m_nApertureSteps = static_cast<uint32_t>(fields[2]);
        m_dApertureMin = static_cast<double>(fields[1]) / 10;
        m_dApertureMax = static_cast<double>(fields[3]) / 10;
        if (!m_bLensPresent) {
            if (m_nAdapterState == 0) {
                m_nAdapterState = 1;
                SetErrorFlag(false);
            } else if (m_nAdapterState == 2) {
                m_bLensPresent = true;
                m_nAdapterState = 0;
                SetErrorFlag(false);
                ClearBusy();
                InitLens();
            }
        }
        return true;
    }

    if (StartsWith(reply, "ERR")) {
        long long error = 0;
        const bool numbered = ReadDecimal(reply + 3, error);
        if (numbered && error == kErrorNoLens) {
            m_bLensPresent = false;
            SetErrorFlag(true);
            ClearBusy();
        } else if (numbered && error == kErrorLensChanged) {
            SetErrorFlag(m_nAdapterState != 2);
            SetBusy();
            SendAdapter("ls", false, true, false);
        } else {
            ClearBusy();
        }
    }

    if (std::strlen(reply) >= 5 && std::strstr(reply, "fmin") && std::strstr(reply, "fmax"))
        ProcessFocusRange(reply);
    return true;
}

void CTrelixDeviceBEILens::ProcessFocusRange(const char* reply)
{
    // The caller holds the queue lock. A number the reply lacks leaves its value as it was.
    long long fmin = 0;
    long long fmax = 0;
    const bool haveMin = NumberAfterKeyword(reply, "fmin", 5, fmin);
    if (haveMin && NumberAfterKeyword(reply, "fmax", 5, fmax) && fmax >= fmin && fmax - fmin < UINT32_MAX)
        m_nFocusSteps = static_cast<uint32_t>(fmax - fmin + 1);
    if (!std::strstr(reply, "current"))
        return;
    long long current = 0;
    if (haveMin && NumberAfterKeyword(reply, "current", 8, current) && current >= fmin
        && current - fmin <= UINT32_MAX)
        m_nCurrentFocus = static_cast<uint32_t>(current - fmin);
    // While the focus moves, its position is asked again after every report.
    if (!m_bFocusRequest)
        SendAdapter("fp", false, false, true);
}

// ---- operations ----

bool CTrelixDeviceBEILens::SetAperture(double fNumber)
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    // A logarithm of 0 or of a negative number would make a meaningless step.
    if (!m_bLensPresent || !std::isfinite(fNumber) || fNumber <= 0 || !std::isfinite(m_dApertureMin)
        || m_dApertureMin <= 0)
        return false;
    const double step = std::trunc(8 * std::log2(fNumber) + 0.5 - 8 * std::log2(m_dApertureMin));
    if (step < 0 || step > static_cast<double>(m_nApertureSteps))
        return false;
    char text[32];
    std::snprintf(text, sizeof text, "ma%ld", static_cast<long>(step));
    const bool moved = SendAdapter(text, true, false, true);
    const bool status = SendAdapter("gs", false, false, true);
    return moved && status;
}

bool CTrelixDeviceBEILens::SetFocus(long focusStep)
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    if (!m_bLensPresent)
        return false;
    char text[32];
    std::snprintf(text, sizeof text, "fa%ld", focusStep);
    const bool moved = SendAdapter(text, true, false, true);
    const bool position = SendAdapter("fp", false, false, true);
    return moved && position;
}

// ---- getters ----

bool CTrelixDeviceBEILens::IsLensPresent()
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_bLensPresent;
}

unsigned long CTrelixDeviceBEILens::GetFocalLength()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_bLensPresent ? m_nFocalLength : 0;
}

unsigned long CTrelixDeviceBEILens::GetCurrentFocus()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_bLensPresent ? m_nCurrentFocus : 0;
}

unsigned long CTrelixDeviceBEILens::GetFocusSteps()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_bLensPresent ? m_nFocusSteps : 0;
}

double CTrelixDeviceBEILens::GetAperture()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    if (!m_bLensPresent || !std::isfinite(m_dApertureMin) || m_dApertureMin <= 0)
        return 0;
    const double first = std::trunc(8 * std::log2(m_dApertureMin) + 0.5);
    return std::pow(2.0, (first + m_nApertureOffset) / 8);
}

double CTrelixDeviceBEILens::GetApertureMin()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_bLensPresent ? m_dApertureMin : 0;
}

double CTrelixDeviceBEILens::GetApertureMax()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_bLensPresent ? m_dApertureMax : 0;
}

unsigned long CTrelixDeviceBEILens::GetAdapterState()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nAdapterState;
}

unsigned long CTrelixDeviceBEILens::GetApertureStepCount()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nApertureSteps;
}

unsigned long CTrelixDeviceBEILens::GetApertureStepOffset()
{
    if (!IsValid())
        return 0;
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nApertureOffset;
}
