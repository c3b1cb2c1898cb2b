#include "devicebus/TrelixEnclosure.h"

#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixDeviceBEILens.h"
#include "devicebus/TrelixDeviceControl.h"
#include "devicebus/TrelixDeviceCtrlDrv.h"
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixDeviceMetric.h"
#include "devicebus/TrelixDeviceScanDrive.h"
#include "devicebus/TrelixDeviceSlide.h"
#include "devicebus/TrelixPacket.h"
#include "devicebus/TrelixVersion.h"
#include "platform/portmap.h"
#include "platform/portprobe.h"
#include "platform/stream.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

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
        *major = TRELIX_VERSION_MAJOR;
    if (minor)
        *minor = TRELIX_VERSION_MINOR;
    if (build)
        *build = TRELIX_VERSION_PATCH;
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
    CancelAutoInit();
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
    return OpenLocked(port);
}

bool CTrelixEnclosure::OpenLocked(unsigned char port)
{
    DeInitLocked();
    m_bResumedList = false;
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
    // A running Init sees the request and gives up its probing instead of making us wait.
    ++m_nCloseRequests;
    StopProbing(false);
    std::lock_guard<std::mutex> lifecycle(m_Lifecycle);
    --m_nCloseRequests;
    return DeInitLocked();
}

bool CTrelixEnclosure::DeInitLocked()
{
    m_Port.Purge();
    m_bReady = false;
    // Both bus threads leave their waits at once; their lock waits end within 100 ms.
    m_evOutput.Set();
    m_evAnswer.Set();
    m_Port.CRReceivedEvent().Set();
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
    platform::PostToHostWindow(m_hNotifyWnd, message, wParam, lParam);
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
    // window refuses it (or is gone by now).
    platform::PostToHostWindow(window, std::move(message));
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
    if (!device && m_bResumedList) {
        // A resumed bus holds the modules of its block and no others: a frame from elsewhere is
        // an answer the modules gave to the bus before it (the same line, reopened).
        UnlockDeviceList();
        Trace("--- frame of bus id %d, which the resumed bus does not hold: dropped\r\n",
              static_cast<int>(packet->m_nBusID));
        return false;
    }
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
                    // Spaced from the hand-over to the transmitter, not from the start of the
                    // pass, which the device-list and queue locks may have delayed.
                    lastSend = Now();
                    TracePacket("<==\t", packet);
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
                            // A DeInit whose Set came before that Reset is seen here, not after
                            // the echo's time-out.
                            if (!m_bReady)
                                break;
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

// ---------------------------------------------------------------------------------------------
// Discovery: driver classes

namespace {

template <class Driver>
CTrelixDevice* MakeDriver(const unsigned char* identity)
{
    return new Driver(identity);
}

struct DriverClass {
    bool (*accepts)(const unsigned char* identity);
    CTrelixDevice* (*make)(const unsigned char* identity);
};

// Asked in this order; the first class that accepts an identity makes its driver. A bare laser
// tracker and the generic device are never made from an identity.
const DriverClass kDriverClasses[] = {
    {CTrelixDeviceDrive::CompatibleDevice, MakeDriver<CTrelixDeviceDrive>},
    {CTrelixDeviceScanDrive::CompatibleDevice, MakeDriver<CTrelixDeviceScanDrive>},
    {CTrelixDeviceControl::CompatibleDevice, MakeDriver<CTrelixDeviceControl>},
    {CTrelixDeviceCtrlDrv::CompatibleDevice, MakeDriver<CTrelixDeviceCtrlDrv>},
    {CTrelixDeviceMetric::CompatibleDevice, MakeDriver<CTrelixDeviceMetric>},
    {CTrelixDeviceMetricIris::CompatibleDevice, MakeDriver<CTrelixDeviceMetricIris>},
    {CTrelixDeviceBEILens::CompatibleDevice, MakeDriver<CTrelixDeviceBEILens>},
    {CTrelixDeviceSlide::CompatibleDevice, MakeDriver<CTrelixDeviceSlide>},
};

// Every packet of a queue, taken out in order; the caller owns them afterwards.
std::vector<TrelixPacket*> TakeAll(CMemoryBlock& queue)
{
    std::vector<TrelixPacket*> packets;
    while (CMemoryItem* item = queue.GetItem(0)) {
        queue.RemoveItem(item);
        packets.push_back(static_cast<TrelixPacket*>(item));
    }
    return packets;
}

void Append(CMemoryBlock& queue, TrelixPacket* packet)
{
    if (!queue.InsertItem(packet, queue.GetItemCnt()))
        delete packet;
}

}  // namespace

bool CTrelixEnclosure::IsDriverIdentity(const unsigned char* identity)
{
    if (!identity)
        return false;
    return std::any_of(std::begin(kDriverClasses), std::end(kDriverClasses),
                       [identity](const DriverClass& driver) { return driver.accepts(identity); });
}

CTrelixDevice* CTrelixEnclosure::CreateCompatibleDevice(const unsigned char* identity)
{
    if (!identity)
        return nullptr;
    for (const DriverClass& driver : kDriverClasses) {
        if (!driver.accepts(identity))
            continue;
        try {
            return driver.make(identity);
        } catch (const std::bad_alloc&) {
            return nullptr;
        } catch (const std::system_error&) {
            return nullptr;
        }
    }
    return nullptr;
}

void CTrelixEnclosure::ReplaceGenericDevice(CTrelixDevice* device, TrelixPacket* packet)
{
    CTrelixDevice* driver = CreateCompatibleDevice(device->GetStatusDeviceAlias());
    if (!driver)
        return;
    const unsigned char busId = device->GetStatusDeviceID();
    if (!driver->RegisterDevice(this, busId) || !m_Devices.InsertItem(driver, m_Devices.GetItemCnt())) {
        delete driver;
        return;
    }
    ++m_nDeviceCount;
    driver->Init();
    HandOverQueues(device, driver);
    // Hosts may still hold the generic device: it is retired, not destroyed.
    RetireDevice(device);
    driver->ProcessPacket(packet);
    NotifyDeviceState(busId, DEVICE_STATE_DRIVER_LOADED);
    WakeOutputThread();
}

void CTrelixEnclosure::HandOverQueues(CTrelixDevice* from, CTrelixDevice* to)
{
    std::vector<TrelixPacket*> oldSend;
    std::vector<TrelixPacket*> oldPending;
    {
        platform::CriticalSectionLock lock(from->m_csQueue);
        oldSend = TakeAll(from->m_qSend);
        oldPending = TakeAll(from->m_qPending);
    }
    platform::CriticalSectionLock lock(to->m_csQueue);
    const std::vector<TrelixPacket*> ownSend = TakeAll(to->m_qSend);
    const std::vector<TrelixPacket*> ownPending = TakeAll(to->m_qPending);
    for (TrelixPacket* packet : oldSend)
        Append(to->m_qSend, packet);
    // The old device's waiting commands waited for its identity, which has come: they go out
    // now, in order, as its ClearBusy would have sent them - up to a command that makes the
    // device busy; what follows that one keeps waiting, ahead of the driver's own.
    bool held = false;
    for (TrelixPacket* packet : oldPending) {
        if (held) {
            Append(to->m_qPending, packet);
            continue;
        }
        packet->m_bImmediate = true;
        const bool busyMaking = packet->m_bBusyMaking;
        const bool echo = packet->m_bEcho;
        Append(to->m_qSend, packet);
        if (busyMaking) {
            held = true;
            to->SetBusy();
            to->SetBusyReference(echo ? 0 : 1);
        }
    }
    for (TrelixPacket* packet : ownSend)
        Append(to->m_qSend, packet);
    for (TrelixPacket* packet : ownPending)
        Append(to->m_qPending, packet);
    to->CompressSendQ();
}

// ---------------------------------------------------------------------------------------------
// Discovery: Init

namespace {

// The line settings of the device behind a COM number, read through a descriptor of our own and
// put back the same way, so that a port that turned out to belong to another device is left as
// it was found.
class LineSettings {
public:
    explicit LineSettings(unsigned char port) : m_path(platform::SerialPortPath(port))
    {
        if (m_path.empty())
            return;
        const int fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        m_saved = tcgetattr(fd, &m_settings) == 0;
        ::close(fd);
    }

    void Restore()
    {
        if (!m_saved)
            return;
        const int fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        (void)tcsetattr(fd, TCSANOW, &m_settings);
        ::close(fd);
    }

private:
    std::string m_path;
    termios m_settings{};
    bool m_saved = false;
};

}  // namespace

bool CTrelixEnclosure::Init(unsigned char port)
{
    TrelixPortAttempt attempt;
    return InitPort(port, attempt);
}

bool CTrelixEnclosure::InitPort(unsigned char port, TrelixPortAttempt& attempt)
{
    attempt.port = port;
    attempt.path = platform::SerialPortPath(port);
    attempt.outcome = TrelixPortAttempt::Outcome::Cancelled;
    const uint64_t me = platform::CurrentThreadId();
    if (me == m_nInputThreadId || me == m_nOutputThreadId)
        return false;
    std::lock_guard<std::mutex> lifecycle(m_Lifecycle);
    DeInitLocked();
    LineSettings found(port);
    if (!OpenLocked(port)) {
        attempt.outcome = m_Port.LastInitFoundNoLine() ? TrelixPortAttempt::Outcome::NoLine
                                                       : TrelixPortAttempt::Outcome::CannotOpen;
        attempt.detail = m_Port.LastError();
    } else if (ProbeBus()) {
        attempt.outcome = TrelixPortAttempt::Outcome::Ready;
        return true;
    } else if (!InitAbandoned()) {
        attempt.outcome = TrelixPortAttempt::Outcome::NoAnswer;
    }
    DeInitLocked();
    found.Restore();
    return false;
}

bool CTrelixEnclosure::InitAbandoned()
{
    if (m_nCloseRequests > 0 || !m_Port.IsReady())
        return true;
    return m_bAutoInitCancel && platform::CurrentThreadId() == m_nAutoInitThreadId;
}

bool CTrelixEnclosure::ProbeDevice(CTrelixDevice* device, unsigned long timeoutMs)
{
    {
        std::lock_guard<std::mutex> lock(m_ProbeLock);
        device->AllowPresenceProbe();
        m_pProbing = device;
        m_nProbingThread = platform::CurrentThreadId();
    }
    // A reason to give up that came before this point is seen here; one that comes later
    // cancels the probe while it waits (StopProbing).
    bool present = !InitAbandoned() && device->IsPresent(timeoutMs);
    if (!present && !InitAbandoned())
        present = device->IsPresent(timeoutMs);
    std::lock_guard<std::mutex> lock(m_ProbeLock);
    m_pProbing = nullptr;
    m_nProbingThread = 0;
    device->AllowPresenceProbe();
    return present;
}

void CTrelixEnclosure::StopProbing(bool searchOnly)
{
    std::lock_guard<std::mutex> lock(m_ProbeLock);
    // The device cannot go meanwhile: only DeInit destroys devices, and it waits for Init.
    if (m_pProbing && (!searchOnly || m_nProbingThread == m_nAutoInitThreadId))
        m_pProbing->CancelPresenceProbe();
}

void CTrelixEnclosure::NotifyPortLost()
{
    StopProbing(false);
}

bool CTrelixEnclosure::ProbeBus()
{
    const long rate = m_nPacketRate;
    const unsigned long timeoutMs = rate < 1 ? 500ul : static_cast<unsigned long>(500000 / rate) + 500ul;
    const unsigned maxId = m_nMaxDeviceID;
    bool answered = false;
    for (unsigned busId = 0; busId <= maxId; ++busId) {
        if (InitAbandoned())
            return false;
        if (!LockDeviceList(kHostLockWaitMs))
            return false;
        // A frame from this bus id may have brought its device already; that one is probed.
        CTrelixDevice* device = FindByBusID(busId);
        if (!device) {
            device = static_cast<CTrelixDevice*>(m_Devices.CreateItem());
            if (!device || !device->RegisterDevice(this, static_cast<unsigned char>(busId))
                || !m_Devices.InsertItem(device, m_Devices.GetItemCnt())) {
                delete device;
                UnlockDeviceList();
                return false;
            }
            ++m_nDeviceCount;
        }
        UnlockDeviceList();
        // The device cannot be destroyed meanwhile: only DeInit destroys, and it waits for us.
        if (ProbeDevice(device, timeoutMs)) {
            answered = true;
            continue;
        }
        if (InitAbandoned())
            return false;
        if (!LockDeviceList(kHostLockWaitMs))
            return false;
        RetireDevice(device);
        UnlockDeviceList();
    }
    if (!answered || InitAbandoned())
        return false;
    if (!LockDeviceList(kHostLockWaitMs))
        return false;
    // Each asks its module for its identity and is busy until the answer comes.
    for (CMemoryItem* item = m_Devices.GetItem(0); item; item = item->GetNextItem())
        static_cast<CTrelixDevice*>(item)->Reset();
    UnlockDeviceList();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Discovery: the port search

namespace {

// How long the search waits for its probes (5 steps of a second), and how much longer it
// waits, after their results no longer count, for a probe to end before it leaves it behind.
constexpr uint64_t kProbeWaitMs = 5000;
constexpr uint64_t kProbeEndGraceMs = 5000;
constexpr uint32_t kSearchStepMs = 100;

}  // namespace

bool CTrelixEnclosure::AutoInit(long port)
{
    const uint64_t me = platform::CurrentThreadId();
    // The search cannot cancel and restart itself, nor may a bus thread wait for it.
    if (me == m_nAutoInitThreadId || me == m_nInputThreadId || me == m_nOutputThreadId)
        return false;
    std::lock_guard<std::mutex> lock(m_AutoInitLock);
    m_bAutoInitCancel = true;
    StopProbing(true);
    m_AutoInitThread.Join();
    m_bAutoInitCancel = false;
    return m_AutoInitThread.Start([this, port] { SearchPorts(port); });
}

void CTrelixEnclosure::CancelAutoInit()
{
    std::lock_guard<std::mutex> lock(m_AutoInitLock);
    m_bAutoInitCancel = true;
    StopProbing(true);
    m_AutoInitThread.Join();
    m_bAutoInitCancel = false;
}

std::vector<TrelixPortAttempt> CTrelixEnclosure::LastSearch()
{
    std::lock_guard<std::mutex> lock(m_SearchLock);
    return m_LastSearch;
}

void CTrelixEnclosure::SearchPorts(long port)
{
    m_nAutoInitThreadId = platform::CurrentThreadId();
    std::vector<TrelixPortAttempt> attempts;
    const auto tryPort = [&](unsigned char number) {
        TrelixPortAttempt attempt;
        const bool ready = InitPort(number, attempt);
        attempts.push_back(attempt);
        return ready;
    };
    if (port == -1) {
        // Every port at once, each on a thread of its own.
        platform::ComPortProbe probe;
        const uint64_t start = Now();
        while (probe.Running() && !m_bAutoInitCancel && Now() - start < kProbeWaitMs)
            probe.Wait(kSearchStepMs);
        // The results as they stand: a probe that has not ended by now does not count.
        const std::vector<unsigned> opened = probe.Opened();
        // No probe outlives the search: each has closed its port when it ends. Only one that
        // the system keeps blocked in its open beyond every bound is left behind, writing into
        // its own shared record.
        const uint64_t grace = Now();
        while (probe.Running() && Now() - grace < kProbeEndGraceMs)
            probe.Wait(kSearchStepMs);
        const std::vector<platform::ComPortProbe::Refusal> refused = probe.Refused();
        probe.Finish();
        // From the highest port down, until the bus opens on one.
        for (auto it = opened.rbegin(); it != opened.rend() && !m_bAutoInitCancel; ++it) {
            if (tryPort(static_cast<unsigned char>(*it)))
                break;
        }
        // Numbers without a line at all are most of them: only the lines that are there count.
        attempts.erase(std::remove_if(attempts.begin(), attempts.end(),
                                      [](const TrelixPortAttempt& attempt) {
                                          return attempt.outcome == TrelixPortAttempt::Outcome::NoLine;
                                      }),
                       attempts.end());
        for (const platform::ComPortProbe::Refusal& refusal : refused) {
            TrelixPortAttempt attempt;
            attempt.port = refusal.comNumber;
            attempt.path = refusal.path;
            attempt.outcome = TrelixPortAttempt::Outcome::CannotOpen;
            attempt.detail = refusal.path + ": " + refusal.reason;
            attempts.push_back(attempt);
        }
    } else if (port >= 0 && port <= 255) {
        tryPort(static_cast<unsigned char>(port));
    }
    {
        std::lock_guard<std::mutex> lock(m_SearchLock);
        m_LastSearch = std::move(attempts);
    }
    NotifyDeviceState(BUS_ID_ALL, DEVICE_STATE_CHANGED);
    m_nAutoInitThreadId = 0;
}

// ---------------------------------------------------------------------------------------------
// Hibernation

namespace {

// The block's tag with its NUL (36 bytes) and its format version.
constexpr char kHibernationTag[] = "HALDOR_VANTOR_ENCLOSURE_HIBERNATION";
constexpr size_t kHibernationTagSize = sizeof kHibernationTag;
static_assert(kHibernationTagSize == 36, "the tag takes 36 bytes with its NUL");
constexpr uint32_t kHibernationVersion = 0x20200;

}  // namespace

struct CTrelixEnclosure::ResumeRecord {
    unsigned char busId = 0;
    size_t identityOffset = 0;
    size_t stateOffset = 0;
    size_t stateLength = 0;
};

bool CTrelixEnclosure::Hibernate(MemBlockDesc* block)
{
    if (!block || !m_bReady)
        return false;
    const uint64_t me = platform::CurrentThreadId();
    if (me == m_nInputThreadId || me == m_nOutputThreadId)
        return false;
    std::lock_guard<std::mutex> lifecycle(m_Lifecycle);
    if (!m_bReady || !LockDeviceList(kHostLockWaitMs))
        return false;
    // The records first, counting them, so that the count in the header is the number of
    // records that follow it.
    MemBlockDesc records;
    unsigned count = 0;
    bool written = true;
    for (CMemoryItem* item = m_Devices.GetItem(0); item && written; item = item->GetNextItem()) {
        auto* device = static_cast<CTrelixDevice*>(item);
        // Resume makes devices from their identities: a generic device, a driver without an
        // identity or one whose identity names no driver class could not be made again.
        const unsigned char* identity = device->GetStatusDeviceAlias();
        if (device->GetDriverId() == DRIVER_ID_GENERIC || !IsDriverIdentity(identity))
            continue;
        const size_t identitySize = std::strlen(reinterpret_cast<const char*>(identity)) + 1;
        if (identitySize > UINT16_MAX || count == UINT8_MAX)
            continue;
        // Read before the device writes its state: a driver that has written it leaves the bus
        // and forgets its bus id.
        const unsigned char busId = device->GetStatusDeviceID();
        MemBlockDesc state;
        if (device->Hibernate(&state) && state.m_nLength <= UINT32_MAX) {
            written = records.Add(static_cast<uint8_t>(busId))
                && records.Add(static_cast<uint16_t>(identitySize))
                && records.Add(reinterpret_cast<const char*>(identity))
                && records.Add(static_cast<uint32_t>(state.m_nLength))
                && (state.m_nLength == 0 || records.AddPart(&state));
            if (written)
                ++count;
        }
        state.Delete();
    }
    UnlockDeviceList();

    MemBlockDesc header;
    written = written && header.Add(kHibernationTag) && header.Add(kHibernationVersion)
        && header.Add(static_cast<uint8_t>(count)) && header.AddPart(&records) && block->AddPart(&header);
    header.Delete();
    records.Delete();
    const bool closed = DeInitLocked();
    return written && closed;
}

bool CTrelixEnclosure::ReadHibernationBlock(const MemBlockDesc& block, std::vector<ResumeRecord>& records)
{
    char tag[kHibernationTagSize];
    if (!block.m_pData || !block.Read(tag, 0, sizeof tag) || std::memcmp(tag, kHibernationTag, kHibernationTagSize - 1) != 0)
        return false;
    size_t offset = kHibernationTagSize;
    if (block.Read(offset, uint32_t(UINT32_MAX)) != kHibernationVersion)
        return false;
    const unsigned count = block.Read(offset, uint8_t(0));
    const size_t length = block.m_nLength;
    bool taken[kMaxBusId + 1] = {};
    for (unsigned i = 0; i < count; ++i) {
        // Every length is checked against what the block holds: a truncated or inconsistent
        // record refuses the whole block.
        if (length - offset < 3)
            return false;
        const uint8_t busId = block.Read(offset, uint8_t(0));
        const uint16_t identitySize = block.Read(offset, uint16_t(0));
        if (identitySize == 0)
            continue;  // an empty record: nothing more of it follows
        if (length - offset < identitySize)
            return false;
        const unsigned char* identity = block.m_pData + offset;
        // The identity is its text and the NUL that ends it, nothing more and nothing less.
        if (std::memchr(identity, 0, identitySize) != identity + identitySize - 1 || !IsDriverIdentity(identity))
            return false;
        if (busId > kMaxBusId || taken[busId])
            return false;
        taken[busId] = true;
        ResumeRecord record;
        record.busId = busId;
        record.identityOffset = offset;
        offset += identitySize;
        if (length - offset < 4)
            return false;
        const uint32_t stateSize = block.Read(offset, uint32_t(0));
        if (length - offset < stateSize)
            return false;
        record.stateOffset = offset;
        record.stateLength = stateSize;
        offset += stateSize;
        records.push_back(record);
    }
    return true;
}

bool CTrelixEnclosure::Resume(unsigned char port, MemBlockDesc* block)
{
    if (!block)
        return false;
    const uint64_t me = platform::CurrentThreadId();
    if (me == m_nInputThreadId || me == m_nOutputThreadId)
        return false;
    // The whole block is checked before anything is touched.
    std::vector<ResumeRecord> records;
    try {
        if (!ReadHibernationBlock(*block, records))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }

    std::lock_guard<std::mutex> lifecycle(m_Lifecycle);
    DeInitLocked();
    if (!m_Port.Init(port))
        return false;
    // Every command the drivers queue while they resume waits for its answer before the next
    // goes out.
    const bool simultaneous = m_bSimultaneous.exchange(false);
    const auto fail = [&] {
        DeInitLocked();
        m_bSimultaneous = simultaneous;
        return false;
    };
    if (!LockDeviceList(kHostLockWaitMs))
        return fail();
    for (const ResumeRecord& record : records) {
        CTrelixDevice* device = CreateCompatibleDevice(block->m_pData + record.identityOffset);
        if (!device) {
            UnlockDeviceList();
            return fail();
        }
        if (!device->RegisterDevice(this, record.busId) || !m_Devices.InsertItem(device, m_Devices.GetItemCnt())) {
            delete device;
            UnlockDeviceList();
            return fail();
        }
        ++m_nDeviceCount;
        // The driver reads its state where it lies in the block.
        MemBlockDesc state;
        state.Attach(block->m_pData + record.stateOffset, record.stateLength);
        const bool resumed = device->Resume(&state);
        state.Delete();
        if (!resumed) {
            UnlockDeviceList();
            return fail();
        }
    }
    UnlockDeviceList();
    m_bResumedList = true;
    m_bReady = true;
    if (!StartThreads())
        return fail();
    NotifyDeviceState(BUS_ID_ALL, DEVICE_STATE_CHANGED);
    m_bSimultaneous = simultaneous;
    return true;
}
