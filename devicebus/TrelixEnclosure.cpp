#include "devicebus/TrelixEnclosure.h"

#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixPacket.h"
#include "platform/stream.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

constexpr unsigned char kMaxBusId = 31;
// Every wait of the bus threads ends within this once ready is cleared.
constexpr uint32_t kBusThreadWaitMs = 100;
constexpr uint32_t kThreadStartLimitMs = 5000;

uint64_t Now()
{
    return platform::TickCount();
}

}  // namespace

void Trelix_version(int* major, int* minor, int* build)
{
    if (major)
        *major = 2;
    if (minor)
        *minor = 2;
    if (build)
        *build = 0;
}

// ---------------------------------------------------------------------------------------------
// The device-list lock

bool CTrelixEnclosure::DeviceListLock::Enter(uint32_t timeoutMs)
{
    const uint64_t me = platform::CurrentThreadId();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_depth > 0 && m_owner == me) {
        ++m_depth;
        return true;
    }
    if (!m_free.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_depth == 0; }))
        return false;
    m_owner = me;
    m_depth = 1;
    return true;
}

bool CTrelixEnclosure::DeviceListLock::Leave()
{
    const uint64_t me = platform::CurrentThreadId();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth == 0 || m_owner != me)
            return false;
        if (--m_depth > 0)
            return true;
        m_owner = 0;
    }
    m_free.notify_one();
    return true;
}

bool CTrelixEnclosure::DeviceListLock::HeldByCaller()
{
    return DepthOfCaller() > 0;
}

unsigned CTrelixEnclosure::DeviceListLock::DepthOfCaller()
{
    const uint64_t me = platform::CurrentThreadId();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_owner == me ? m_depth : 0;
}

bool CTrelixEnclosure::LockDeviceList(uint32_t timeoutMs)
{
    if (!m_DeviceLock.Enter(timeoutMs))
        return false;
    if (m_bDestroyPending && m_DeviceLock.DepthOfCaller() == 1)
        DestroyDevices();
    return true;
}

void CTrelixEnclosure::UnlockDeviceList()
{
    // The last release by a holder that outlasted DeInit's wait carries out the destruction.
    if (m_bDestroyPending && m_DeviceLock.DepthOfCaller() == 1)
        DestroyDevices();
    m_DeviceLock.Leave();
}

bool CTrelixEnclosure::LockForBusThread()
{
    while (m_bReady) {
        if (LockDeviceList(kBusThreadWaitMs))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Construction and lifecycle

CTrelixEnclosure::CTrelixEnclosure()
{
    m_Devices.m_pfnCreateItem = createGenericDeviceItem;
    m_Port.SetListener(this);
}

CTrelixEnclosure::~CTrelixEnclosure()
{
    DeInit();
    if (m_bDestroyPending) {
        // A host still holds the lent lock while the bus master goes away: nothing it holds can
        // outlive the bus master, so the devices go now.
        const bool locked = m_DeviceLock.Enter(kDeInitLockWaitMs);
        DestroyDevices();
        if (locked)
            m_DeviceLock.Leave();
    }
    m_Port.SetListener(nullptr);
    m_ppLogStream = nullptr;
}

bool CTrelixEnclosure::Open(unsigned char port)
{
    const uint64_t me = platform::CurrentThreadId();
    if (me == m_nInputThreadId || me == m_nOutputThreadId)
        return false;
    std::lock_guard<std::mutex> lifecycle(m_Lifecycle);
    DeInitLocked();
    if (!m_Port.Init(port))
        return false;
    m_bReady = true;
    if (!StartThreads()) {
        DeInitLocked();
        return false;
    }
    return true;
}

bool CTrelixEnclosure::StartThreads()
{
    bool started = m_InputThread.Start([this] { ProcessInput(); });
    started = m_OutputThread.Start([this] { ProcessOutput(); }) && started;
    if (!started)
        return false;
    const uint64_t deadline = Now() + kThreadStartLimitMs;
    while ((m_nInputThreadId == 0 || m_nOutputThreadId == 0) && m_bReady) {
        const uint64_t now = Now();
        if (now >= deadline)
            return false;
        m_evThreadStarted.Wait(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kBusThreadWaitMs)));
    }
    return m_bReady;
}

void CTrelixEnclosure::JoinThreads()
{
    m_InputThread.Join();
    m_OutputThread.Join();
    m_nInputThreadId = 0;
    m_nOutputThreadId = 0;
}

bool CTrelixEnclosure::DeInit()
{
    // A bus thread cannot wait for itself to end.
    const uint64_t me = platform::CurrentThreadId();
    if (me == m_nInputThreadId || me == m_nOutputThreadId)
        return false;
    std::lock_guard<std::mutex> lifecycle(m_Lifecycle);
    return DeInitLocked();
}

bool CTrelixEnclosure::DeInitLocked()
{
    m_Port.Purge();
    m_bReady = false;
    // Both bus threads leave their waits at once; their lock waits end within 100 ms.
    m_evOutput.Set();
    m_evAnswer.Set();
    m_Port.DeInit();
    JoinThreads();
    // When an earlier DeInit already left the devices to a holder that has not let go since,
    // there is nothing to wait for.
    if (LockDeviceList(m_bDestroyPending ? 0 : kDeInitLockWaitMs)) {
        DestroyDevices();
        UnlockDeviceList();
    } else {
        // Another thread holds the lent lock and may be using a device right now.
        m_bDestroyPending = true;
    }
    m_evOutput.Reset();
    m_evAnswer.Reset();
    return true;
}

void CTrelixEnclosure::DestroyDevices()
{
    m_bDestroyPending = false;
    m_Devices.Clear();
    m_nDeviceCount = 0;
    std::vector<CTrelixDevice*> retired;
    retired.swap(m_Retired);
    for (CTrelixDevice* device : retired)
        delete device;
}

bool CTrelixEnclosure::IsReady()
{
    return m_bReady;
}

unsigned char CTrelixEnclosure::GetCOM_nr()
{
    return m_bReady ? m_Port.GetCOM_nr() : 255;
}

bool CTrelixEnclosure::SetMaxDeviceID(unsigned char id)
{
    std::lock_guard<std::mutex> lifecycle(m_Lifecycle);
    if (m_bReady)
        return false;
    m_nMaxDeviceID = std::min(id, kMaxBusId);
    return true;
}

unsigned char CTrelixEnclosure::GetMaxDeviceID()
{
    return m_nMaxDeviceID;
}

bool CTrelixEnclosure::SetSimultaneousFlag(bool simultaneous)
{
    std::lock_guard<std::mutex> lifecycle(m_Lifecycle);
    if (m_bReady)
        return false;
    m_bSimultaneous = simultaneous;
    return true;
}

bool CTrelixEnclosure::GetSimultaneousFlag()
{
    return m_bSimultaneous;
}

bool CTrelixEnclosure::SetPacketRate(long packetsPerMinute)
{
    std::lock_guard<std::mutex> lifecycle(m_Lifecycle);
    if (m_bReady)
        return false;
    m_nPacketRate = packetsPerMinute;
    return true;
}

long CTrelixEnclosure::GetPacketRate()
{
    return m_nPacketRate;
}

void CTrelixEnclosure::WakeOutputThread()
{
    // Set, not pulsed: a wake-up while the output thread is busy with a pass is kept for its
    // next wait instead of being lost.
    m_evOutput.Set();
}

void CTrelixEnclosure::SignalAnswer()
{
    m_evAnswer.Set();
}

// ---------------------------------------------------------------------------------------------
// Devices

CTrelixDevice* CTrelixEnclosure::DeviceAt(unsigned long index)
{
    return static_cast<CTrelixDevice*>(m_Devices.GetItem(index));
}

CTrelixDevice* CTrelixEnclosure::FindByBusID(unsigned long busId)
{
    for (CMemoryItem* item = m_Devices.GetItem(0); item; item = item->GetNextItem()) {
        auto* device = static_cast<CTrelixDevice*>(item);
        if (device->GetStatusDeviceID() == busId)
            return device;
    }
    return nullptr;
}

CTrelixDevice* CTrelixEnclosure::Lend(CTrelixDevice* device, bool lock)
{
    // Found and asked to: the caller keeps the lock. A pointer handed out without it stays
    // callable until the bus closes, because devices leaving the list are retired.
    if (!device || !lock)
        UnlockDeviceList();
    return device;
}

unsigned long CTrelixEnclosure::DeviceCount()
{
    return m_nDeviceCount;
}

unsigned long CTrelixEnclosure::DeviceCount(uint64_t driverId)
{
    if (!LockDeviceList(kHostLockWaitMs))
        return 0;
    unsigned long count = 0;
    for (CMemoryItem* item = m_Devices.GetItem(0); item; item = item->GetNextItem()) {
        if (static_cast<CTrelixDevice*>(item)->GetDriverId() == driverId)
            ++count;
    }
    UnlockDeviceList();
    return count;
}

CTrelixDevice* CTrelixEnclosure::GetDevice(uint64_t driverId, unsigned long n, bool lock)
{
    if (!LockDeviceList(kHostLockWaitMs))
        return nullptr;
    CTrelixDevice* found = nullptr;
    for (CMemoryItem* item = m_Devices.GetItem(0); item && !found; item = item->GetNextItem()) {
        auto* device = static_cast<CTrelixDevice*>(item);
        if (device->GetDriverId() == driverId && n-- == 0)
            found = device;
    }
    return Lend(found, lock);
}

CTrelixDevice* CTrelixEnclosure::GetDevice(unsigned long index, bool lock)
{
    if (!LockDeviceList(kHostLockWaitMs))
        return nullptr;
    return Lend(DeviceAt(index), lock);
}

CTrelixDevice* CTrelixEnclosure::GetDeviceByBusID(unsigned long busId, bool lock)
{
    if (!LockDeviceList(kHostLockWaitMs))
        return nullptr;
    return Lend(FindByBusID(busId), lock);
}

void CTrelixEnclosure::ReleaseDeviceLock()
{
    if (m_DeviceLock.HeldByCaller())
        UnlockDeviceList();
}

bool CTrelixEnclosure::AddDevice(CTrelixDevice* device, unsigned char busId)
{
    if (!CMemoryItem::IsLiveItem(device) || busId > kMaxBusId)
        return false;
    if (!LockDeviceList(kHostLockWaitMs))
        return false;
    bool added = false;
    if (!FindByBusID(busId) && device->RegisterDevice(this, busId)) {
        added = m_Devices.InsertItem(device, m_Devices.GetItemCnt());
        if (added)
            ++m_nDeviceCount;
        else
            device->DeRegisterDevice();
    }
    UnlockDeviceList();
    if (added)
        WakeOutputThread();
    return added;
}

bool CTrelixEnclosure::RetireDevice(CTrelixDevice* device)
{
    if (!m_Devices.RemoveItem(device))
        return false;
    --m_nDeviceCount;
    device->Retire();
    m_Retired.push_back(device);
    return true;
}

void CTrelixEnclosure::ReplaceGenericDevice(CTrelixDevice* /*device*/, TrelixPacket* /*packet*/)
{
}

bool CTrelixEnclosure::IsBusy()
{
    // A lock that stays taken for about a second counts as busy.
    if (!LockDeviceList(1000))
        return true;
    bool busy = false;
    for (CMemoryItem* item = m_Devices.GetItem(0); item && !busy; item = item->GetNextItem())
        busy = static_cast<CTrelixDevice*>(item)->GetStatusBusy();
    UnlockDeviceList();
    return busy;
}

// ---------------------------------------------------------------------------------------------
// Messages

void CTrelixEnclosure::Post(uint32_t message, uint64_t wParam, int64_t lParam)
{
    platform::HostWindow* window = m_hNotifyWnd;
    if (platform::IsHostWindow(window))
        window->Post(message, wParam, lParam);
}

void CTrelixEnclosure::NotifyDeviceState(unsigned char busId, unsigned char state)
{
    Post(WM_DEVICE_STATE, busId, state);
}

void CTrelixEnclosure::NotifyDeviceData(unsigned char busId, const void* data, unsigned long length)
{
    platform::HostWindow* window = m_hNotifyWnd;
    if (!platform::IsHostWindow(window) || (length > 0 && !data))
        return;
    platform::HostMessage message;
    message.message = WM_DEVICE_DATA;
    message.wParam = busId;
    try {
        const auto* bytes = static_cast<const uint8_t*>(data);
        message.data.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return;
    } catch (const std::length_error&) {
        return;
    }
    // The message owns the copy: freed with it whether the host handles it, ignores it or the
    // window refuses it.
    window->Post(std::move(message));
}

void CTrelixEnclosure::NotifyPortRecvOn()
{
    Post(WM_PORT_RECV_ON, 0, 0);
}

void CTrelixEnclosure::NotifyPortRecvOff()
{
    Post(WM_PORT_RECV_OFF, 0, 0);
}

void CTrelixEnclosure::NotifyPortTransOn()
{
    Post(WM_PORT_TRANS_ON, 0, 0);
}

void CTrelixEnclosure::NotifyPortTransOff()
{
    Post(WM_PORT_TRANS_OFF, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Log

DynStream* CTrelixEnclosure::LogStream()
{
    DynStream** variable = m_ppLogStream;
    if (!variable)
        return nullptr;
    platform::CriticalSectionLock lock(m_csLog);
    return *variable;
}

DynStream* CTrelixEnclosure::TraceStream()
{
    const int* level = m_pLogLevel;
    if (!level || std::abs(*level) != 3)
        return nullptr;
    return LogStream();
}

void CTrelixEnclosure::Trace(const char* format, ...)
{
    DynStream* stream = TraceStream();
    if (!stream)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    platform::CriticalSectionLock lock(m_csLog);
    dyn_fprintf(stream, "%s", text);
    dyn_fflush(stream);
}

void CTrelixEnclosure::TracePacket(const char* prefix, TrelixPacket* packet)
{
    DynStream* stream = TraceStream();
    if (!stream)
        return;
    platform::CriticalSectionLock lock(m_csLog);
    dyn_fprintf(stream, "%s", prefix);
    packet->LogToStream(stream);
    dyn_fflush(stream);
}

void CTrelixEnclosure::TraceDevices()
{
    DynStream* stream = TraceStream();
    if (!stream || !LockDeviceList(kBusThreadWaitMs))
        return;
    for (CMemoryItem* item = m_Devices.GetItem(0); item; item = item->GetNextItem()) {
        static_cast<CTrelixDevice*>(item)->LogToStream(stream);
        platform::CriticalSectionLock lock(m_csLog);
        dyn_fflush(stream);
    }
    {
        platform::CriticalSectionLock lock(m_csLog);
        dyn_fprintf(stream, "\r\n");
        dyn_fflush(stream);
    }
    UnlockDeviceList();
}

// ---------------------------------------------------------------------------------------------
// Input

unsigned long CTrelixEnclosure::ProcessInput()
{
    m_nInputThreadId = platform::CurrentThreadId();
    m_evThreadStarted.Set();
    while (m_bReady) {
        // Every complete frame is taken; noise and broken frames are dropped by the parser.
        while (m_bReady) {
            TrelixPacket packet;
            if (!packet.StreamIn(&m_Port.ReceiveQueue()))
                break;
            ProcessPacket(&packet);
        }
        m_Port.CRReceivedEvent().Wait(kBusThreadWaitMs);
    }
    m_nInputThreadId = 0;
    return 0;
}

bool CTrelixEnclosure::ProcessPacket(TrelixPacket* packet)
{
    if (!CMemoryItem::IsLiveItem(packet))
        return false;
    packet->m_nTime = static_cast<int64_t>(Now());
    TracePacket("==>\t", packet);
    // The master's own frames, read back from the shared line.
    if (packet->m_nKind == PACKET_KIND_COMMAND)
        return false;
    if (!LockForBusThread())
        return false;
    CTrelixDevice* device = FindByBusID(packet->m_nBusID);
    if (!device) {
        // A module nobody knew about: a generic device stands for it from now on.
        device = static_cast<CTrelixDevice*>(m_Devices.CreateItem());
        if (!device || !device->RegisterDevice(this, packet->m_nBusID)
            || !m_Devices.InsertItem(device, m_Devices.GetItemCnt())) {
            delete device;
            UnlockDeviceList();
            return false;
        }
        ++m_nDeviceCount;
    }
    device->ProcessPacket(packet);
    if (device->IsValid() && device->GetDriverId() == DRIVER_ID_GENERIC)
        ReplaceGenericDevice(device, packet);
    UnlockDeviceList();
    TraceDevices();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Output

void CTrelixEnclosure::DropDevice(CTrelixDevice* device, TrelixPacket* packet)
{
    // Written whenever a log stream is set, whatever the level.
    if (DynStream* stream = LogStream()) {
        const int busId = device->GetStatusDeviceID();
        platform::CriticalSectionLock lock(m_csLog);
        dyn_fprintf(stream, "=== TIMEOUT: Device ID%02d did not respond in forseen time ! ===\r\n", busId);
        packet->LogToStream(stream);
        dyn_fflush(stream);
        dyn_fprintf(stream, "=== Dropping ID%02d ===\r\n", busId);
        packet->LogToStream(stream);
        dyn_fflush(stream);
    }
    RetireDevice(device);
}

unsigned long CTrelixEnclosure::ProcessOutput()
{
    m_nOutputThreadId = platform::CurrentThreadId();
    m_evThreadStarted.Set();

    const long rate = m_nPacketRate;  // fixed while the bus is ready
    const uint64_t spacing = rate >= 1 ? static_cast<uint64_t>(60000 / rate) : 0;
    uint64_t lastSend = 0;
    unsigned long index = 0;
    bool forward = true;

    while (m_bReady) {
        uint64_t wake = 0;
        bool haveWake = false;
        const auto noteWake = [&](uint64_t tick) {
            if (!haveWake || tick < wake)
                wake = tick;
            haveWake = true;
        };

        bool queued = false;
        bool spaced = false;
        do {
            queued = false;
            while (m_bReady && index < m_nDeviceCount) {
                const uint64_t now = Now();
                if (spacing != 0 && now < lastSend + spacing) {
                    // Index and direction stay: the pass goes on at this device.
                    noteWake(lastSend + spacing);
                    spaced = true;
                    break;
                }
                if (!LockForBusThread())
                    break;
                const unsigned long count = m_Devices.GetItemCnt();
                if (index >= count) {
                    UnlockDeviceList();
                    break;
                }
                CTrelixDevice* device = DeviceAt(forward ? index : count - index - 1);
                device->LockQ();
                TrelixPacket* packet = device->GetNextSendPacket();
                if (!packet) {
                    device->UnlockQ();
                } else if (packet->m_nTime > static_cast<int64_t>(now)) {
                    noteWake(static_cast<uint64_t>(packet->m_nTime));
                    device->UnlockQ();
                } else if (packet->m_nSendCount >= kMaxTransmissions) {
                    DropDevice(device, packet);
                    device->UnlockQ();
                    UnlockDeviceList();
                    index = 0;
                    forward = true;
                    continue;
                } else if (!packet->StreamOut(&m_Port.TransmitQueue())) {
                    device->UnlockQ();
                } else {
                    TracePacket("<==\t", packet);
                    lastSend = now;
                    // It stays queued for its echo, or - a W command already echoed - for its
                    // data answer; otherwise PacketSent destroys it.
                    const bool staysQueued = packet->m_bEcho || (packet->m_bWaitData && packet->m_nSendCount > 0);
                    const bool stopAndWait = packet->m_bStopAndWait;
                    device->PacketSent(packet);
                    m_Port.TransmitWakeEvent().Set();
                    if (staysQueued) {
                        const uint64_t due = static_cast<uint64_t>(packet->m_nTime);
                        noteWake(due);
                        device->UnlockQ();
                        if (stopAndWait && due > now) {
                            // Reset while the list lock is held: the answer can only be routed
                            // once it is released.
                            m_evAnswer.Reset();
                            UnlockDeviceList();
                            Trace("--- STOP --- Timeout: %dms\r\n", static_cast<int>(due - now));
                            const bool answered = m_evAnswer.Wait(static_cast<uint32_t>(due - now)) && m_bReady;
                            m_evAnswer.Reset();
                            if (!m_bReady)
                                break;
                            Trace(answered ? "--- RUN ---\r\n" : "--- TIMEOUT ---\r\n");
                            if (!LockForBusThread())
                                break;
                        }
                    } else {
                        device->UnlockQ();
                    }
                    TraceDevices();
                    queued = true;
                }
                UnlockDeviceList();
                ++index;
            }
            if (spaced || !m_bReady)
                break;
            // A pass ends: the next one walks the list the other way.
            index = 0;
            forward = !forward;
        } while (queued);

        if (!m_bReady)
            break;
        const uint64_t now = Now();
        if (!haveWake)
            m_evOutput.Wait(kBusThreadWaitMs);
        else if (now < wake)
            m_evOutput.Wait(static_cast<uint32_t>(std::min<uint64_t>(wake - now, UINT32_MAX)));
    }
    m_nOutputThreadId = 0;
    return 0;
}
