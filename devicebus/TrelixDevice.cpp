/*
 * Drives one module on the device bus by turning calls into short ASCII commands and turning the
 * module's answers into state such as busy, error, version and alias. A command enters as a
 * TrelixPacket and goes to m_qPending while the device is busy, otherwise to m_qSend, from whose
 * head the output thread takes it with GetNextSendPacket and reports back with PacketSent.
 * Incoming packets enter at ProcessPacket, which matches them as echoes of sent commands or hands
 * them to ProcessInput. When the module reports that it is done, ClearBusy moves the waiting
 * commands on. m_csQueue guards both queues and the round trip figures, and the device must be
 * registered before it accepts a packet.
 */
#include "devicebus/TrelixDevice.h"

#include "devicebus/TrelixEnclosure.h"
#include "platform/stream.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr unsigned char kMaxBusId = 31;

// Commands and answers are printable ASCII: a byte below 0x20 (CR above all) would end the frame
// early, and a byte from 0x80 up is a header that addresses another module.
bool IsPayloadText(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte >= 0x80)
            return false;
    }
    return true;
}

// Ticks for the busy reference. They are compared with the m_nTime of received packets, so both
// have to come from the same clock.
uint64_t Now()
{
    return platform::TickCount();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CConstraint

CConstraint::CConstraint(const CConstraint& other) : CMemoryItem(other)
{
    *this = other;
}

// An empty source deletes the old value; otherwise the previous bytes would stay behind under the
// new ID. The copy constructor relies on this too.
CConstraint& CConstraint::operator=(const CConstraint& other)
{
    if (this == &other)
        return *this;
    CMemoryItem::operator=(other);
    m_nID = other.m_nID;
    if (other.m_Value.m_nLength > 0)
        m_Value.Set(other.m_Value.m_pData, other.m_Value.m_nLength, 0);
    else
        m_Value.Delete();
    return *this;
}

CConstraint::~CConstraint()
{
    m_Value.Delete();
}

CMemoryItem* createConstraintItem()
{
    return new CConstraint;
}

CMemoryItem* createGenericDeviceItem()
{
    return new CTrelixDevice;
}

// ---------------------------------------------------------------------------------------------
// Construction

CTrelixDevice::CTrelixDevice()
{
    InitFields();
}

CTrelixDevice::CTrelixDevice(const unsigned char* identity)
{
    InitFields();
    SetAlias(reinterpret_cast<const char*>(identity));
}

// Both constructors come through here, so the lists have their creator functions before anything
// is inserted. The busy reference starts at the current tick because 0 would make ProcessInput
// ignore status answers.
void CTrelixDevice::InitFields()
{
    for (auto& function : m_nGPIOFunction)
        function = GPIO_FUNCTION_NONE;
    m_Constraints.m_pfnCreateItem = createConstraintItem;
    m_qPending.m_pfnCreateItem = createPacketItem;
    m_qSend.m_pfnCreateItem = createPacketItem;
    m_nBusyReference = Now();
}

CTrelixDevice::~CTrelixDevice()
{
    {
        std::lock_guard<std::mutex> lock(m_presentMutex);
        if (platform::Event* event = m_pAnswerEvent.load())
            event->Set();
    }
    m_pEnclosure = nullptr;
    m_nBusID = 0;
    delete[] m_pAlias.exchange(nullptr);
    delete[] m_pManufacturer.exchange(nullptr);
    platform::CriticalSectionLock lock(m_csQueue);
    m_qSend.Clear();
    m_qPending.Clear();
}

// Null and empty text both become nullptr, so "no text" has a single form. The copy includes the
// terminator and is allocated with new[], so it must be released with delete[].
unsigned char* CTrelixDevice::CopyText(const char* text)
{
    if (!text || !*text)
        return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = new unsigned char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Unchanged text returns early, so repeated "w" answers do not pile up entries in m_oldTexts. A
// replaced text is kept there instead of being deleted at once, because GetStatusDeviceAlias hands
// out the bare pointer and a caller may still be reading it.
void CTrelixDevice::SetAlias(const char* text)
{
    std::lock_guard<std::mutex> lock(m_textMutex);
    const unsigned char* current = m_pAlias.load();
    if ((!current && (!text || !*text)) || (current && text && std::strcmp(reinterpret_cast<const char*>(current), text) == 0))
        return;
    if (unsigned char* old = m_pAlias.exchange(CopyText(text)))
        m_oldTexts.emplace_back(old);
}

// Works like SetAlias, with the same mutex and the same list of replaced texts.
void CTrelixDevice::SetManufacturer(const char* text)
{
    std::lock_guard<std::mutex> lock(m_textMutex);
    const unsigned char* current = m_pManufacturer.load();
    if ((!current && (!text || !*text)) || (current && text && std::strcmp(reinterpret_cast<const char*>(current), text) == 0))
        return;
    if (unsigned char* old = m_pManufacturer.exchange(CopyText(text)))
        m_oldTexts.emplace_back(old);
}

// ---------------------------------------------------------------------------------------------
// Registration and state

bool CTrelixDevice::IsReady()
{
    return IsValid() && m_bRegistered;
}

long CTrelixDevice::GetProgress()
{
    return IsValid() ? m_nProgress.load() : -1;
}

// The registered flag goes up last here and comes down first in DeRegisterDevice, since PostState
// reads flag, enclosure and bus ID without the queue lock.
bool CTrelixDevice::RegisterDevice(CTrelixEnclosure* enclosure, unsigned char busId)
{
    if (!IsValid() || busId > kMaxBusId)
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    m_pEnclosure = enclosure;
    m_nBusID = busId;
    m_bRegistered = true;
    return true;
}

bool CTrelixDevice::DeRegisterDevice()
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    m_bRegistered = false;
    m_nBusID = 0;
    m_pEnclosure = nullptr;
    return true;
}

// Unregisters under the queue lock before retiring the item, so a SendCommand that gets the lock
// next finds the device unregistered and deletes its packet.
void CTrelixDevice::Retire()
{
    platform::CriticalSectionLock lock(m_csQueue);
    m_bRegistered = false;
    m_pEnclosure = nullptr;
    RetireItem();
}

bool CTrelixDevice::Hibernate(MemBlockDesc* block)
{
    return IsValid() && m_bRegistered && block;
}

// Nothing is read from the block: the state is fetched from the module again. "R" is immediate and
// goes out even when the device is busy, while the property requests wait in m_qPending in that
// case.
bool CTrelixDevice::Resume(MemBlockDesc* block)
{
    if (!IsValid() || !block || !m_bRegistered)
        return false;
    ClearQueues();
    SendCommand("R", false, true, false);
    EnableEcho();
    UpdateProperties();
    return true;
}

uint64_t CTrelixDevice::GetDriverId()
{
    return DRIVER_ID_GENERIC;
}

bool CTrelixDevice::CompatibleDevice(const unsigned char* /*identity*/)
{
    return false;
}

// The enclosure pointer is copied once, because another thread may clear the member between the
// test and the call.
void CTrelixDevice::PostState(unsigned char state)
{
    CTrelixEnclosure* enclosure = m_pEnclosure;
    if (m_bRegistered && enclosure)
        enclosure->NotifyDeviceState(m_nBusID, state);
}

void CTrelixDevice::NotifyStateChanged()
{
    if (IsValid())
        PostState(DEVICE_STATE_CHANGED);
}

void CTrelixDevice::SetBusy()
{
    if (!IsValid())
        return;
    m_bBusy = true;
    PostState(DEVICE_STATE_BUSY);
}

// Leaves the device busy when a busy-making packet is still in m_qSend. AnyQueuedPacket and
// SendCommand enter m_csQueue again while it is held here, so the section has to allow nested
// entry by one thread.
void CTrelixDevice::ClearBusy()
{
    if (!IsValid())
        return;
    platform::CriticalSectionLock lock(m_csQueue);
    // A busy-making command still queued keeps the device busy.
    if (AnyQueuedPacket([](const TrelixPacket& p) { return p.m_bBusyMaking; }, false))
        return;
    m_nProgress = -1;
    m_bBusy = false;
    PostState(DEVICE_STATE_BUSY);
    // What waited for the device goes out now, one by one, until a command makes it busy again.
    while (m_qPending.GetItemCnt() > 0 && !m_bBusy) {
        // RemoveItem only unlinks the packet; SendCommand then takes it over and either queues or
        // deletes it.
        auto* packet = static_cast<TrelixPacket*>(m_qPending.GetItem(0));
        m_qPending.RemoveItem(packet);
        // Without this flag SendCommand would put the packet back at the end of m_qPending as long
        // as others wait there. With A, B and C pending, A would land behind C and the loop would
        // never finish.
        packet->m_bImmediate = true;
        SendCommand(packet);
    }
}

// Accepts 0 to 1000. Anything larger, such as 1001, is stored as -1, the value that also stands
// for no progress after ClearBusy and Reset.
void CTrelixDevice::SetProgress(unsigned long progress)
{
    if (!IsValid())
        return;
    m_nProgress = progress <= 1000 ? static_cast<long>(progress) : -1;
    NotifyStateChanged();
}

bool CTrelixDevice::GetStatusError()
{
    return IsValid() && m_bError;
}

unsigned short CTrelixDevice::GetStatusVersion()
{
    return IsValid() ? m_nVersion.load() : 0;
}

unsigned char CTrelixDevice::GetStatusDeviceID()
{
    return IsValid() ? m_nBusID.load() : 0;
}

unsigned char* CTrelixDevice::GetStatusDeviceAlias()
{
    return IsValid() ? m_pAlias.load() : nullptr;
}

unsigned char* CTrelixDevice::GetStatusManufacturer()
{
    return IsValid() ? m_pManufacturer.load() : nullptr;
}

// Answers from the driver's own record without asking the module. A pin out of range reads as
// having no function.
GPIO_function CTrelixDevice::GetGPIOFunction(unsigned char pin)
{
    return pin < kGPIOPinCount ? GPIO_function(m_nGPIOFunction[pin].load()) : GPIO_function(GPIO_FUNCTION_NONE);
}

void CTrelixDevice::SetGPIOFunction(unsigned char pin, GPIO_function function)
{
    if (pin < kGPIOPinCount)
        m_nGPIOFunction[pin] = static_cast<uint16_t>(function);
}

// ---------------------------------------------------------------------------------------------
// Queues

void CTrelixDevice::LockQ()
{
    m_csQueue.Enter();
}

void CTrelixDevice::UnlockQ()
{
    m_csQueue.Leave();
}

void CTrelixDevice::ClearQueues()
{
    platform::CriticalSectionLock lock(m_csQueue);
    m_qSend.Clear();
    m_qPending.Clear();
}

unsigned long CTrelixDevice::SendQueueCount()
{
    platform::CriticalSectionLock lock(m_csQueue);
    return m_qSend.GetItemCnt();
}

unsigned long CTrelixDevice::PendingQueueCount()
{
    platform::CriticalSectionLock lock(m_csQueue);
    return m_qPending.GetItemCnt();
}

// Searches m_qSend and, on request, m_qPending. The match function runs with the queue lock held
// and in the middle of the list walk, so it must not add or remove packets.
bool CTrelixDevice::AnyQueuedPacket(const std::function<bool(const TrelixPacket&)>& match, bool pending)
{
    platform::CriticalSectionLock lock(m_csQueue);
    for (CMemoryItem* item = m_qSend.GetItem(0); item; item = item->GetNextItem()) {
        if (match(*static_cast<TrelixPacket*>(item)))
            return true;
    }
    if (pending) {
        for (CMemoryItem* item = m_qPending.GetItem(0); item; item = item->GetNextItem()) {
            if (match(*static_cast<TrelixPacket*>(item)))
                return true;
        }
    }
    return false;
}

// A null prefix matches every packet that has a payload. The length is compared first because
// queued payloads are stored without a terminating zero, so string functions cannot be used on
// them.
bool CTrelixDevice::PayloadStartsWith(const TrelixPacket& packet, const char* prefix)
{
    if (!packet.HasPayload())
        return false;
    if (!prefix)
        return true;
    const size_t length = std::strlen(prefix);
    return packet.m_Payload.m_nLength >= length && std::memcmp(packet.m_Payload.m_pData, prefix, length) == 0;
}

// Gives the payload as a C string only if it contains a zero byte, which ProcessPacket appends
// before calling ProcessInput; otherwise the answer is "". The pointer leads into the packet and
// is valid only as long as its payload is.
const char* CTrelixDevice::AnswerText(const TrelixPacket& packet)
{
    if (!packet.HasPayload() || std::memchr(packet.m_Payload.m_pData, 0, packet.m_Payload.m_nLength) == nullptr)
        return "";
    return reinterpret_cast<const char*>(packet.m_Payload.m_pData);
}

// True means the text was a two-character "b" answer, even if it was too old to count. With a
// reference of 5000, a "b0" stamped 4990 predates the command and changes nothing, while one
// stamped 5010 ends the busy state. Unlike ProcessInput, this leaves m_bError alone.
bool CTrelixDevice::ProcessMotionBusyAnswer(const TrelixPacket& packet, const char* text)
{
    if (text[0] != 'b' || std::strlen(text) != 2)
        return false;
    const uint64_t reference = GetBusyReference();
    if (reference != 0 && static_cast<uint64_t>(packet.m_nTime) >= reference) {
        if (text[1] == '0' || text[1] == '9')
            ClearBusy();
        else if (text[1] == '1')
            SetBusy();
    }
    return true;
}

// The answer differs from its request in the first letter, so "C" is put back before the request
// is looked up: "c12" releases a queue head that starts with "C12". The text must have at least
// one character.
void CTrelixDevice::AcknowledgeRepeatedCommand(const char* text)
{
    std::string request = text;
    request[0] = 'C';
    AnswerProcessed(request.c_str());
}

// Drops repeats only between direct neighbours, since the order of different commands matters: A A
// B A becomes A B A.
bool CTrelixDevice::CompressSendQ()
{
    platform::CriticalSectionLock lock(m_csQueue);
    CMemoryItem* item = m_qSend.GetItem(0);
    while (item) {
        auto* earlier = static_cast<TrelixPacket*>(item);
        auto* later = static_cast<TrelixPacket*>(item->GetNextItem());
        // The flags must agree as well; dropping a packet whose flags differ would lose its busy
        // mark or its wait for data.
        if (later && *later == *earlier && later->m_bBusyMaking == earlier->m_bBusyMaking
            && later->m_bImmediate == earlier->m_bImmediate && later->m_bWaitData == earlier->m_bWaitData
            && later->m_bStopAndWait == earlier->m_bStopAndWait) {
            // The later packet goes because the earlier one may already have been transmitted and
            // then carries the send count and due time.
            m_qSend.DeleteItem(later);
            continue;  // compare the next one with the same earlier packet
        }
        item = later;
    }
    return true;
}

// The packet stays in m_qSend and still belongs to it. Once the queue lock is free another thread
// can delete it, so the caller has to hold LockQ while using the pointer.
TrelixPacket* CTrelixDevice::GetNextSendPacket()
{
    if (!IsValid())
        return nullptr;
    platform::CriticalSectionLock lock(m_csQueue);
    if (m_qSend.GetItemCnt() == 0)
        return nullptr;
    CompressSendQ();
    // A W command already echoed waits at the head for its data answer. It is handed out too:
    // its time is the due time of its last transmission, so the output thread sends it again
    // once that has passed without an answer, and counts it towards the retry limit.
    return static_cast<TrelixPacket*>(m_qSend.GetItem(0));
}

bool CTrelixDevice::PacketSent(TrelixPacket* packet)
{
    if (!IsValid() || !packet)
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    // The echo of a W command clears m_bEcho and sets its count to 1. Without this second
    // condition, repeating the command would delete it here while its data answer is still due.
    const bool awaitingData = packet->m_bWaitData && packet->m_nSendCount > 0;
    if (packet->m_bEcho || awaitingData) {
        // The time set here serves two readers: the output thread as the due time for a repeat,
        // and ProcessPacket for the round trip.
        packet->SetTimestamp();
        ++packet->m_nSendCount;
        return true;
    }
    m_qSend.DeleteItem(packet);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sending

bool CTrelixDevice::SendCommand(const char* prefix, int64_t value, unsigned short digits, bool sign,
                                bool busyMaking, bool immediate, bool waitData)
{
    if (!IsValid())
        return false;
    // The sign takes one place of the field, so with 0 digits the subtraction below would wrap
    // around to a huge width.
    if (sign && digits == 0)
        return false;
    const unsigned places = sign ? digits - 1u : digits;
    // Adding 1 before negating keeps the lowest int64_t from overflowing: -9223372036854775808
    // becomes 9223372036854775807 and then, as unsigned, 9223372036854775808.
    const uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1u : static_cast<uint64_t>(value);
    // A number that does not fit its field would reach the module cut to its lowest digits,
    // sending a drive to a wrong position: refuse it.
    if (places < 20) {
        // For 3 places the limit becomes 1000, so 999 passes and 1000 is refused. From 20 places
        // on the check is skipped, because every 64-bit magnitude fits and 10 to the power of 20
        // would overflow the limit.
        uint64_t limit = 1;
        for (unsigned i = 0; i < places; ++i)
            limit *= 10;
        if (magnitude >= limit)
            return false;
    }
    std::string text = prefix ? prefix : "";
    // The zeros go between sign and number. Prefix "M", value -42 and 5 digits with sign leave 4
    // places and give "M-0042".
    if (sign)
        text += value >= 0 ? '+' : '-';
    const std::string number = std::to_string(magnitude);
    if (places > number.size())
        text.append(places - number.size(), '0');
    text += number;
    return SendCommand(text.c_str(), busyMaking, immediate, waitData);
}

bool CTrelixDevice::SendCommand(const char* text, bool busyMaking, bool immediate, bool waitData)
{
    return SendQueued(text, busyMaking, immediate, waitData, m_bEcho);
}

// Takes the echo expectation as a parameter so that IsPresent and Abort can send without one,
// whatever m_bEcho says.
bool CTrelixDevice::SendQueued(const char* text, bool busyMaking, bool immediate, bool waitData, bool echo)
{
    if (!IsValid() || !text || !*text)
        return false;
    const size_t length = std::strlen(text);
    if (!IsPayloadText(text, length))
        return false;
    auto* packet = new TrelixPacket;
    packet->m_nKind = PACKET_KIND_COMMAND;
    packet->m_nBusID = m_nBusID;
    if (!packet->m_Payload.Set(text, length, 0)) {
        delete packet;
        return false;
    }
    packet->m_bBusyMaking = busyMaking;
    packet->m_bImmediate = immediate;
    packet->m_bWaitData = waitData;
    packet->m_bEcho = echo;
    CTrelixEnclosure* enclosure = m_pEnclosure;
    // Unless the enclosure allows simultaneous traffic, the packet is marked so that its echo or
    // data answer calls SignalAnswer.
    packet->m_bStopAndWait = !enclosure || !enclosure->GetSimultaneousFlag();
    return SendCommand(packet);
}

// Takes over a live packet in every case: it ends up in a queue or is deleted, so the caller must
// not touch it afterwards. A true result may only mean that it waits in m_qPending.
bool CTrelixDevice::SendCommand(TrelixPacket* packet)
{
    if (!CMemoryItem::IsLiveItem(packet))
        return false;
    if (!IsValid() || !packet->HasPayload()
        || !IsPayloadText(reinterpret_cast<const char*>(packet->m_Payload.m_pData), packet->m_Payload.m_nLength)) {
        delete packet;
        return false;
    }
    CTrelixEnclosure* enclosure = nullptr;
    {
        platform::CriticalSectionLock lock(m_csQueue);
        if (!m_bRegistered) {
            delete packet;
            return false;
        }
        // Once anything is pending, later commands line up behind it even if the device is no
        // longer busy, which keeps their order. Immediate packets pass by.
        if (!packet->m_bImmediate && (m_qPending.GetItemCnt() > 0 || m_bBusy)) {
            if (!m_qPending.InsertItem(packet, m_qPending.GetItemCnt())) {
                delete packet;
                return false;
            }
            return true;
        }
        if (packet->m_bBusyMaking) {
            SetBusy();
            // Status answers are ignored until the echo of this command gives the reference tick;
            // without echo only the ones that come from now on count.
            m_nBusyReference = packet->m_bEcho ? 0 : 1;
        }
        if (!m_qSend.InsertItem(packet, m_qSend.GetItemCnt())) {
            delete packet;
            return false;
        }
        // This may delete the packet just inserted if it repeats its neighbour, so it must not be
        // used after this point.
        CompressSendQ();
        enclosure = m_pEnclosure;
    }
    // Woken after the queue lock is released, because the output thread needs that lock to fetch
    // the packet.
    if (enclosure)
        enclosure->WakeOutputThread();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Receiving

bool CTrelixDevice::ProcessPacket(TrelixPacket* packet)
{
    if (!IsValid() || !CMemoryItem::IsLiveItem(packet))
        return false;
    {
        // An echo is an incoming packet equal to one already transmitted. Unsent packets are
        // passed over, so a second identical command further back is not taken for the one echoed.
        platform::CriticalSectionLock lock(m_csQueue);
        TrelixPacket* sent = nullptr;
        for (CMemoryItem* item = m_qSend.GetItem(0); item; item = item->GetNextItem()) {
            auto* candidate = static_cast<TrelixPacket*>(item);
            if (candidate->m_nSendCount > 0 && *candidate == *packet) {
                sent = candidate;
                break;
            }
        }
        if (sent) {
            // Time since the last transmission: the due time lies 1000 + 10 x bus id after it.
            const int64_t roundTrip = packet->m_nTime + 10 * int64_t(packet->m_nBusID) - sent->m_nTime + 1000;
            // With bus ID 3, a transmission at 5000 has the due time 6030; an echo at 5012 gives
            // 5012 + 30 - 6030 + 1000 = 12. A negative result is left out of the statistics.
            if (roundTrip >= 0) {
                const auto rtt = static_cast<uint32_t>(std::min<int64_t>(roundTrip, UINT32_MAX));
                // The first sample always sets the minimum, since no later value could be below an
                // initial 0.
                if (m_nRttCount == 0 || rtt < m_nRttMin)
                    m_nRttMin = rtt;
                if (rtt > m_nRttMax)
                    m_nRttMax = rtt;
                m_nRttSum += rtt;
                ++m_nRttCount;
            }
            if (sent->m_bWaitData) {
                // It stays at the head until its data answer comes. The echo of a repeated
                // transmission leaves the count alone, so the retry limit still holds.
                if (sent->m_bEcho) {
                    sent->m_bEcho = false;
                    sent->m_nSendCount = 1;
                    if (sent->m_bBusyMaking) {
                        SetBusy();
                        m_nBusyReference = static_cast<uint64_t>(packet->m_nTime);
                    }
                }
            } else {
                // Unlinked first and deleted only at the end, because its flags are still needed
                // below.
                m_qSend.RemoveItem(sent);
                CTrelixEnclosure* enclosure = m_pEnclosure;
                if (sent->m_bStopAndWait && enclosure)
                    enclosure->SignalAnswer();
                if (sent->m_bBusyMaking) {
                    SetBusy();
                    // SendCommand set the reference to 0 when it queued this command. The echo's
                    // time opens it again, so only status answers from the echo onwards can end
                    // the busy state.
                    m_nBusyReference = static_cast<uint64_t>(packet->m_nTime);
                }
                delete sent;
                if (m_qSend.GetItemCnt() > 0 && enclosure)
                    enclosure->WakeOutputThread();
            }
            return true;
        }
    }
    // Appended only after the echo comparison: queued payloads carry no terminator, so adding it
    // earlier would make the payloads differ.
    packet->m_Payload.Add(static_cast<uint8_t>(0));
    return ProcessInput(packet);
}

// Looks only at the head of m_qSend, since data answers are expected in the order of their
// requests. The result is true even if nothing matched; it does not tell whether a request was
// released.
bool CTrelixDevice::AnswerProcessed(const char* prefix)
{
    if (!IsValid())
        return false;
    platform::CriticalSectionLock lock(m_csQueue);
    auto* first = static_cast<TrelixPacket*>(m_qSend.GetItem(0));
    // Only a request that went out can have been answered.
    if (first && first->m_bWaitData && first->m_nSendCount > 0 && PayloadStartsWith(*first, prefix)) {
        m_qSend.RemoveItem(first);
        CTrelixEnclosure* enclosure = m_pEnclosure;
        if (first->m_bStopAndWait && enclosure)
            enclosure->SignalAnswer();
        delete first;
        if (m_qSend.GetItemCnt() > 0 && enclosure)
            enclosure->WakeOutputThread();
    }
    return true;
}

bool CTrelixDevice::ProcessInput(TrelixPacket* packet)
{
    if (!IsValid() || !packet)
        return false;
    const char* text = AnswerText(*packet);
    const size_t length = std::strlen(text);
    if (length == 0)
        return false;
    {
        // The event lives on the stack of IsPresent, which clears the pointer under this mutex.
        // Holding it keeps the event alive between reading the pointer and setting it.
        std::lock_guard<std::mutex> lock(m_presentMutex);
        if (platform::Event* event = m_pAnswerEvent.load())
            event->Set();
    }
    switch (text[0]) {
    case 'b': {
        // A reference of 0 means a busy-making command still waits for its echo, so a status
        // answer now would describe the time before it.
        const uint64_t reference = m_nBusyReference;
        if (length != 2 || reference == 0 || static_cast<uint64_t>(packet->m_nTime) < reference)
            return false;
        if (text[1] == '0') {
            m_bError = false;
            ClearBusy();
        } else if (text[1] == '1') {
            m_bError = false;
            SetBusy();
        } else if (text[1] == '9') {
            // The error flag is set before ClearBusy, because that call posts the new state and
            // starts the waiting commands.
            m_bError = true;
            ClearBusy();
        } else {
            return false;
        }
        return true;
    }
    case 'e':
        if (length != 2 || (text[1] != '0' && text[1] != '1'))
            return false;
        m_bEcho = text[1] == '1';
        NotifyStateChanged();
        return true;
    case 'm':
        AnswerProcessed("m");
        // The text after the letter is the name; a bare "m" therefore clears it.
        SetManufacturer(text + 1);
        NotifyStateChanged();
        return true;
    case 'v':
        AnswerProcessed("v");
        // "v12.34" has length 6; the character at index 3 is skipped and the result is 12 << 8 |
        // 34 = 3106, the major part in the high byte. An answer of another length still releases
        // the request but leaves the version as it was.
        if (length == 6) {
            const auto digit = [&](int i) { return static_cast<unsigned>(text[i]) & 0x0Fu; };
            m_nVersion = static_cast<unsigned short>(((10 * digit(1) + digit(2)) << 8) | (10 * digit(4) + digit(5)));
            NotifyStateChanged();
        }
        return true;
    case 'w':
        AnswerProcessed("w");
        SetAlias(text + 1);
        NotifyStateChanged();
        return true;
    default:
        return false;
    }
}

// Blocks until an answer arrives, so ProcessInput has to run on another thread. It can wait up to
// ten times ms: with 200, at most about 2 seconds.
bool CTrelixDevice::IsPresent(unsigned long ms)
{
    if (!IsValid() || !m_bRegistered)
        return false;
    platform::Event answered(platform::Event::AutoReset);
    {
        std::lock_guard<std::mutex> lock(m_presentMutex);
        // Another probe of this device is running, or the bus master has given the probing up.
        if (m_pAnswerEvent.load() || m_bProbeCancelled)
            return false;
        m_pAnswerEvent = &answered;
    }
    // Status answers stamped before the probe no longer count from here on.
    m_nBusyReference = Now();
    // The probe goes out without expecting an echo; any answer of the module counts.
    const bool sent = SendQueued("R", false, true, false, false);
    bool present = false;
    if (sent) {
        const uint32_t wait = static_cast<uint32_t>(std::min<unsigned long>(ms, UINT32_MAX));
        // Each answer of a busy module waits again; ten rounds bound a module that keeps talking.
        for (int round = 0; round < 10 && answered.Wait(wait); ++round) {
            // CancelPresenceProbe sets the same event, so waking up alone does not prove that the
            // module answered.
            if (ProbeCancelled())
                break;
            if (!m_bBusy) {
                present = true;
                break;
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_presentMutex);
    // Cleared under the mutex before the local event is destroyed, so no other thread can reach it
    // afterwards.
    m_pAnswerEvent = nullptr;
    return present;
}

bool CTrelixDevice::ProbeCancelled()
{
    std::lock_guard<std::mutex> lock(m_presentMutex);
    return m_bProbeCancelled;
}

// The flag stays set and refuses further probes until AllowPresenceProbe is called. Setting the
// event ends a wait already in progress at once.
void CTrelixDevice::CancelPresenceProbe()
{
    std::lock_guard<std::mutex> lock(m_presentMutex);
    m_bProbeCancelled = true;
    if (platform::Event* event = m_pAnswerEvent.load())
        event->Set();
}

void CTrelixDevice::AllowPresenceProbe()
{
    std::lock_guard<std::mutex> lock(m_presentMutex);
    m_bProbeCancelled = false;
}

// ---------------------------------------------------------------------------------------------
// Operations

bool CTrelixDevice::Reset()
{
    if (!IsValid())
        return false;
    ClearQueues();
    m_nProgress = -1;
    // With the device marked busy, the "w" request below gets past m_qPending only because it is
    // immediate. It also needs the registered flag, without which SendCommand refuses it, and
    // m_bEcho, from which it takes its echo expectation.
    SetBusy();
    m_bError = false;
    m_bEcho = true;
    m_bRegistered = true;
    SendCommand("w", false, true, true);
    return false;
}

bool CTrelixDevice::Init()
{
    if (!IsValid())
        return false;
    ClearQueues();
    for (auto& function : m_nGPIOFunction)
        function = GPIO_FUNCTION_NONE;
    // The queues are emptied first so that no queued busy-making packet keeps the device busy and
    // no old command is started. The requests that follow can then go straight to m_qSend.
    ClearBusy();
    return UpdateProperties();
}

bool CTrelixDevice::Purge()
{
    if (!IsValid())
        return false;
    // Must come before Abort, or it would remove the "R" command too.
    ClearQueues();
    return Abort();
}

bool CTrelixDevice::Abort()
{
    if (!IsValid())
        return false;
    // Immediate, so it goes out while the device is busy. Without an echo expected, PacketSent
    // drops it after one transmission.
    return SendQueued("R", false, true, false, false);
}

bool CTrelixDevice::EnableEcho()
{
    if (!IsValid())
        return false;
    if (m_bEcho)
        return true;
    // Set before sending so that the "E1" packet itself expects an echo, and taken back if it
    // could not be queued.
    m_bEcho = true;
    if (!SendCommand("E1", false, true, false)) {
        m_bEcho = false;
        return false;
    }
    return true;
}

bool CTrelixDevice::DisableEcho()
{
    if (!IsValid())
        return false;
    if (!m_bEcho)
        return true;
    // Cleared before sending so that "E0" expects no echo and leaves the queue once transmitted.
    m_bEcho = false;
    if (!SendCommand("E0", false, true, false)) {
        m_bEcho = true;
        return false;
    }
    return true;
}

bool CTrelixDevice::UpdateProperties()
{
    if (!IsValid())
        return false;
    // The results are kept separately so that a failed request does not stop the next ones. The
    // values arrive later through the "m", "w" and "v" cases of ProcessInput.
    const bool manufacturer = SendCommand("m", false, false, true);
    const bool identity = SendCommand("w", false, false, true);
    const bool version = SendCommand("v", false, false, true);
    return manufacturer && identity && version;
}

// Counts as busy also while pin commands, busy-making commands or requests awaiting data are in
// either queue, even if the module itself is idle.
bool CTrelixDevice::GetStatusBusy()
{
    if (!IsValid())
        return false;
    if (m_bBusy)
        return true;
    return AnyQueuedPacket(
        [](const TrelixPacket& p) {
            return PayloadStartsWith(p, "P") || PayloadStartsWith(p, "Q") || p.m_bBusyMaking || p.m_bWaitData;
        },
        true);
}

bool CTrelixDevice::UpdateStatusBusy()
{
    if (!IsValid())
        return false;
    // One status request in m_qSend is enough. The new one is immediate, because in m_qPending it
    // would wait for the end of the very busy state it asks about.
    if (AnyQueuedPacket([](const TrelixPacket& p) { return PayloadStartsWith(p, "b"); }, false))
        return true;
    return SendCommand("b", false, true, false);
}

// ---------------------------------------------------------------------------------------------
// Pins

bool CTrelixDevice::GPIO_configure(unsigned char pin, bool output)
{
    if (!IsValid() || pin >= kGPIOPinCount)
        return false;
    // The pin is the first digit and the direction the second: pin 3 as output gives 31 and "P31",
    // pin 0 as input "P00". A pin above 9 would not fit the two digits and is refused by
    // SendCommand.
    return SendCommand("P", pin * 10 + (output ? 1 : 0), 2, false, false, false, false);
}

bool CTrelixDevice::GPIO_set_function(unsigned char pin, GPIO_function function, ...)
{
    if (!IsValid() || pin >= kGPIOPinCount || function > GPIO_FUNCTION_OUTPUT_2)
        return false;
    if (!GPIO_configure(pin, function != GPIO_FUNCTION_NONE))
        return false;
    // Pin 3 with function 2 gives 302 and "Q302". The direction command goes first, and the
    // function is recorded only after both were accepted for sending; the record does not mean the
    // module has confirmed it.
    if (!SendCommand("Q", pin * 100 + function, 3, false, false, false, false))
        return false;
    SetGPIOFunction(pin, function);
    return true;
}

bool CTrelixDevice::GPIO_clear_function(unsigned char pin)
{
    if (!IsValid() || pin >= kGPIOPinCount)
        return false;
    // Decided from the driver's record, so a pin without a recorded function causes no traffic.
    if (m_nGPIOFunction[pin] == GPIO_FUNCTION_NONE)
        return true;
    return GPIO_set_function(pin, GPIO_FUNCTION_NONE);
}

// ---------------------------------------------------------------------------------------------
// Constraints

bool CTrelixDevice::SetConstraint(uint64_t id, const void* value, unsigned long length)
{
    if (!IsValid() || (length != 0 && !value))
        return false;
    // Built completely before the list is touched, so a failure leaves an existing constraint with
    // this ID in place. A length of 0 stores an empty value.
    auto* constraint = new CConstraint;
    constraint->m_nID = id;
    if (length != 0 && !constraint->m_Value.Set(value, length, 0)) {
        delete constraint;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_constraintMutex);
    for (CMemoryItem* item = m_Constraints.GetItem(0); item;) {
        // Read before DeleteItem, which would take the link away with the item.
        CMemoryItem* next = item->GetNextItem();
        if (static_cast<CConstraint*>(item)->m_nID == id)
            m_Constraints.DeleteItem(item);
        item = next;
    }
    m_Constraints.InsertItem(constraint, 0);
    return true;
}

bool CTrelixDevice::GetConstraint(uint64_t id, void* buffer, unsigned long length)
{
    if (!IsValid())
        return false;
    std::lock_guard<std::mutex> lock(m_constraintMutex);
    for (CMemoryItem* item = m_Constraints.GetItem(0); item; item = item->GetNextItem()) {
        auto* constraint = static_cast<CConstraint*>(item);
        if (constraint->m_nID != id)
            continue;
        // The length must match exactly; nothing is cut or partly copied. False therefore means
        // either an unknown ID or a different size.
        if (constraint->m_Value.m_nLength != length)
            return false;
        if (length != 0) {
            if (!buffer)
                return false;
            std::memcpy(buffer, constraint->m_Value.m_pData, length);
        }
        return true;
    }
    return false;
}

bool CTrelixDevice::ClearConstraint(uint64_t id)
{
    if (!IsValid())
        return false;
    std::lock_guard<std::mutex> lock(m_constraintMutex);
    bool removed = false;
    for (CMemoryItem* item = m_Constraints.GetItem(0); item;) {
        CMemoryItem* next = item->GetNextItem();
        if (static_cast<CConstraint*>(item)->m_nID == id) {
            m_Constraints.DeleteItem(item);
            removed = true;
        }
        item = next;
    }
    return removed;
}

// ---------------------------------------------------------------------------------------------
// Statistics and trace

unsigned long CTrelixDevice::GetRoundTripMin()
{
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nRttMin;
}

unsigned long CTrelixDevice::GetRoundTripMax()
{
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nRttMax;
}

unsigned long CTrelixDevice::GetRoundTripAverage()
{
    platform::CriticalSectionLock lock(m_csQueue);
    // Whole milliseconds, rounded down: samples of 10 and 13 give 11. Without samples the answer
    // is 0, which also avoids a division by zero.
    return m_nRttCount ? static_cast<unsigned long>(m_nRttSum / m_nRttCount) : 0;
}

uint64_t CTrelixDevice::GetRoundTripCount()
{
    platform::CriticalSectionLock lock(m_csQueue);
    return m_nRttCount;
}

bool CTrelixDevice::LogToStream(DynStream* stream)
{
    if (!IsValid() || !stream)
        return false;
    // Queue lock before the log lock, as everywhere.
    platform::CriticalSectionLock queueLock(m_csQueue);
    CTrelixEnclosure* enclosure = m_pEnclosure;
    // Entered by hand because there may be no enclosure. Every path from here must reach the Leave
    // below, so no early return belongs in between.
    if (enclosure)
        enclosure->m_csLog.Enter();
    const char flags[5] = {m_bBusy ? 'B' : ' ', m_bRegistered ? 'R' : ' ', m_bEcho ? 'E' : ' ', m_bError ? 'F' : ' ',
                           '\0'};
    const unsigned long average = m_nRttCount ? static_cast<unsigned long>(m_nRttSum / m_nRttCount) : 0;
    bool ok = dyn_fprintf(stream, "*****\tID%02d[%" PRIx64 "]\t[%s]\t(RTT: %lums/%lums/%lums)\r\n",
                          static_cast<int>(m_nBusID), GetDriverId(), flags, static_cast<unsigned long>(m_nRttMin),
                          average, static_cast<unsigned long>(m_nRttMax))
              >= 0;
    for (CMemoryItem* item = m_qSend.GetItem(0); item; item = item->GetNextItem()) {
        dyn_fprintf(stream, "*S*%02d*\t", static_cast<int>(m_nBusID));
        // The call stands left of && so that the remaining packets are still written after one has
        // failed.
        ok = static_cast<TrelixPacket*>(item)->LogToStream(stream) && ok;
    }
    for (CMemoryItem* item = m_qPending.GetItem(0); item; item = item->GetNextItem()) {
        dyn_fprintf(stream, "*P*%02d*\t", static_cast<int>(m_nBusID));
        ok = static_cast<TrelixPacket*>(item)->LogToStream(stream) && ok;
    }
    if (enclosure)
        enclosure->m_csLog.Leave();
    return ok;
}
