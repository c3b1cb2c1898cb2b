// The bus master of one head: owns the serial port, the list of module drivers, an input thread
// that turns received frames into packets and routes them to their devices, and an output thread
// that takes the devices' queued commands round robin, spaces them by the packet rate, retries
// them and drops modules that stay silent. It reports to its host by posting window messages and
// writes a trace into the host's log stream.
//
// Locks, always taken in this order: the device-list lock, a device's queue lock, the log lock
// m_csLog. Hosts call from any thread; a host that holds a device's queue lock (LockQ) does not
// look devices up until it has released it.
//
// Device pointers. A lookup with lock = true lends the host the device-list lock: the device
// stays listed until the host calls ReleaseDeviceLock (on the same thread), and both bus threads
// stand still meanwhile. A pointer taken without the lock stays safe to call until the bus is
// closed: a device that leaves the list (a module dropped for silence, a generic device replaced
// by its driver) is retired, not destroyed - it is unregistered, IsValid() reads false and it
// refuses every command. Retired devices are destroyed by DeInit and by the destructor, so every
// device pointer dies when the bus closes.
//
// A class derived from the bus master cancels a running search (CancelAutoInit) and closes the
// bus (DeInit) in its own destructor: the bus threads call its virtual operations until then.
#pragma once

#include "devicebus/TrelixExport.h"
#include "devicebus/TrelixPort.h"
#include "platform/hostwindow.h"
#include "platform/memory.h"
#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CTrelixDevice;
class TrelixPacket;
struct DynStream;

// The window messages of the bus master (values fixed by the hosts).
using platform::WM_DEVICE_DATA;
using platform::WM_DEVICE_STATE;
using platform::WM_PORT_RECV_OFF;
using platform::WM_PORT_RECV_ON;
using platform::WM_PORT_TRANS_OFF;
using platform::WM_PORT_TRANS_ON;

// lParam of WM_DEVICE_STATE.
enum : unsigned char {
    DEVICE_STATE_CHANGED = 0,         // a property, position or reading of the device changed
    DEVICE_STATE_DRIVER_LOADED = 76,  // the generic device of the bus id was replaced by its driver
    DEVICE_STATE_BUSY = 98,           // the busy flag was set or cleared
};
// wParam of WM_DEVICE_STATE for the whole bus.
constexpr unsigned char BUS_ID_ALL = 255;

// One port a search (AutoInit) tried, and how it went.
struct TrelixPortAttempt {
    enum class Outcome {
        NoLine,      // the number names no serial line (no device, or no UART behind it)
        CannotOpen,  // the line exists but could not be opened or set up (detail: why)
        NoAnswer,    // the line opened, but no module answered on any bus id
        Cancelled,   // the search was cancelled, or the port vanished, while it was tried
        Ready,       // the bus came up here
    };
    unsigned port = 0;
    std::string path;  // the device the number maps to; empty when it maps to none
    Outcome outcome = Outcome::NoLine;
    std::string detail;  // CannotOpen: the system's reason (English)
};

// A command is transmitted at most this often (each time after its due time, 1000 ms plus 10 ms
// per bus id, passed without an answer) before its module is dropped.
constexpr unsigned kMaxTransmissions = 5;

extern "C" {
// The library's version: 2, 2, 0. Null pointers are skipped.
TRELIX_EXPORT void Trelix_version(int* major, int* minor, int* build);
}

class TRELIX_EXPORT CTrelixEnclosure : public CTrelixPortListener {
public:
    // How long a host's lookup waits for the device-list lock before it gives up (null / 0).
    static constexpr uint32_t kHostLockWaitMs = 10000;
    // How long DeInit waits for a host that holds the lent device-list lock on another thread.
    static constexpr uint32_t kDeInitLockWaitMs = 2000;

    CTrelixEnclosure();
    ~CTrelixEnclosure() override;
    CTrelixEnclosure(const CTrelixEnclosure&) = delete;
    CTrelixEnclosure& operator=(const CTrelixEnclosure&) = delete;

    // Set by the host, at any time (plain assignment works); they take effect at the next message
    // or trace line. A host that replaces or closes its log stream does so under m_csLog.
    std::atomic<platform::HostWindow*> m_hNotifyWnd{nullptr};  // null: no messages
    std::atomic<DynStream**> m_ppLogStream{nullptr};           // null, or a null stream: no log
    std::atomic<int*> m_pLogLevel{nullptr};  // the bus trace is written while |level| is 3
    // Serialises every write into the log stream; hosts take it around their own lines.
    platform::CriticalSection m_csLog;

    virtual bool IsReady();
    // True when any device is busy, or when the device-list lock stays taken for about a second.
    virtual bool IsBusy();
    // The port number while ready, else 255.
    virtual unsigned char GetCOM_nr();
    virtual unsigned long DeviceCount(uint64_t driverId);
    virtual unsigned long DeviceCount();
    // The n-th device (from 0, in list order) with that driver id, or null.
    virtual CTrelixDevice* GetDevice(uint64_t driverId, unsigned long n, bool lock);
    virtual CTrelixDevice* GetDevice(unsigned long index, bool lock);
    virtual CTrelixDevice* GetDeviceByBusID(unsigned long busId, bool lock);
    // Leaves the lent device-list lock once. Only the thread that holds it can leave it; a call
    // from any other thread is ignored.
    virtual void ReleaseDeviceLock();
    virtual void NotifyDeviceState(unsigned char busId, unsigned char state);
    // Posts WM_DEVICE_DATA with a copy of the bytes in HostMessage::data; the message owns them.
    virtual void NotifyDeviceData(unsigned char busId, const void* data, unsigned long length);
    void NotifyPortRecvOn() override;
    void NotifyPortRecvOff() override;
    void NotifyPortTransOn() override;
    void NotifyPortTransOff() override;
    // Thread bodies.
    virtual unsigned long ProcessInput();
    virtual unsigned long ProcessOutput();

    // Values of 32 and above become 31. These setters refuse (false) while the bus is ready.
    bool SetMaxDeviceID(unsigned char id);
    unsigned char GetMaxDeviceID();
    bool SetSimultaneousFlag(bool simultaneous);
    bool GetSimultaneousFlag();
    // Packets per minute; 0 or less: no spacing.
    bool SetPacketRate(long packetsPerMinute);
    long GetPacketRate();

    // Opens the bus on a port and probes bus ids 0 to the max device id, each twice at most with
    // a probe time-out of 500 ms (500000 / packet rate + 500 ms with a packet rate set); ids that
    // do not answer are removed, the ones that do are reset and asked for their identity, and
    // each is replaced by the driver of its kind as the identity arrives (WM_DEVICE_STATE, 76).
    // Blocking, on the caller's thread. False when the port cannot be opened or no bus id
    // answered: the bus is closed again and the port's line settings are put back as they were
    // found. A DeInit on another thread, the cancel of the search that called it, or the loss of
    // the port (an adapter pulled) wakes the probe that waits and ends the probing at once
    // (false), whatever the probe time-out. Refused (false) on a bus thread.
    bool Init(unsigned char port);
    // Starts the search for the head on its own thread and returns true at once. Port -1
    // searches COM1 to COM99: every port is probed in parallel (opened and closed again at once,
    // nothing changed), and Init is tried on the ports that opened, from COM99 down, until one
    // succeeds; any other port number is handed to Init. The end of the search, successful or
    // not, is posted as WM_DEVICE_STATE with BUS_ID_ALL and state 0; IsReady and GetCOM_nr
    // then tell the outcome. Every probe has ended and closed its port before that message (only
    // a probe that the system keeps blocked in its open for over ten seconds is left behind). A
    // search still running is cancelled first (its waiting probe wakes at once).
    bool AutoInit(long port);
    uint64_t AutoInitThreadId() const { return m_nAutoInitThreadId; }
    // What the last search that has ended did, port by port, for the host to tell the user why
    // no head was found: the ports it tried with Init in the order it tried them, and, for a
    // search of all ports, the lines that exist but would not open (NoLine numbers are left out
    // of a search of all ports). Complete when WM_DEVICE_STATE with BUS_ID_ALL is posted.
    std::vector<TrelixPortAttempt> LastSearch();

    // Writes the state of the whole bus into the block (appended to what it holds) and closes
    // the bus. Only devices that a later Resume can recreate are written: those with a driver
    // class and an identity that names one; generic devices are left out. False without a
    // block or while the bus is not ready; otherwise DeInit's result.
    bool Hibernate(MemBlockDesc* block);
    // Rebuilds the bus from a hibernation block on a port, without probing: every recorded
    // module gets its driver back with its state, then the bus threads start and
    // WM_DEVICE_STATE with BUS_ID_ALL and state 0 is posted. The whole block is checked first:
    // a wrong tag or version, a truncated or inconsistent record or an identity no driver class
    // takes makes it false with the running bus and the port untouched. False also when the
    // port cannot be opened or a driver refuses its state (the bus is then closed). The
    // simultaneous flag is cleared while the drivers queue their commands (so each carries the
    // stop-and-wait mark) and restored in every case. The resumed bus holds exactly the block's
    // devices, from the moment Resume returns on: frames of other bus ids make no device (on a
    // reopened line they are late answers to the bus that ran there before).
    bool Resume(unsigned char port, MemBlockDesc* block);

    // Opens the bus on a port without probing it: closes a running bus (DeInit), opens the port,
    // sets ready and starts the input and output threads. No device is listed afterwards; frames
    // from a bus id create generic devices, and AddDevice lists drivers. False when the port
    // cannot be opened (the bus stays closed), and when called on a bus thread.
    bool Open(unsigned char port);
    // Registers the device with this bus master and the bus id and appends it to the list; the
    // list owns it from then on. False (the caller keeps the device) for a null or dead device,
    // a bus id above 31, a bus id that already has a device, or a lock that could not be taken.
    bool AddDevice(CTrelixDevice* device, unsigned char busId);
    // Closes the bus: clears ready, wakes and joins both bus threads, closes the port and
    // destroys every device, the retired ones too. Callable at any time, and Open works again at
    // once afterwards. When another thread holds the lent device-list lock, DeInit waits for it
    // up to kDeInitLockWaitMs; after that the listed devices are left to that thread's last
    // ReleaseDeviceLock, which destroys them (the bus is closed either way). A host that holds
    // the lent lock itself and calls DeInit loses the device it holds. False only when called on
    // a bus thread, which cannot wait for itself.
    bool DeInit();

    // For the devices: wake the output thread; signal that a command the output thread waits
    // for has been answered.
    void WakeOutputThread();
    void SignalAnswer();
    CTrelixPort& Port() { return m_Port; }
    uint64_t InputThreadId() const { return m_nInputThreadId; }
    uint64_t OutputThreadId() const { return m_nOutputThreadId; }

protected:
    // Routes one received packet to its device.
    virtual bool ProcessPacket(TrelixPacket* packet);
    // The step after a generic device processed a packet, with the device-list lock held: once
    // the device's identity names a driver class, the driver takes its place (same bus id, Init,
    // the old device's queued commands first, then the driver's own), the old device is
    // retired, the driver processes the packet again and WM_DEVICE_STATE with state 76 is
    // posted. Otherwise the device stays generic and every later packet comes here again.
    virtual void ReplaceGenericDevice(CTrelixDevice* device, TrelixPacket* packet);
    // A new, unregistered driver for the identity (which becomes its alias), or null when no
    // driver class takes it. The classes are asked in a fixed order; the first that accepts
    // the identity is made.
    CTrelixDevice* CreateCompatibleDevice(const unsigned char* identity);
    // Whether CreateCompatibleDevice would make a driver for the identity.
    static bool IsDriverIdentity(const unsigned char* identity);
    // Cancels a running search and waits until it has ended (its waiting probe wakes at once).
    void CancelAutoInit();
    // Takes a device out of the list without destroying it (see the comment at the top); the
    // caller holds the device-list lock. False when the device is not listed.
    bool RetireDevice(CTrelixDevice* device);

    // The device-list lock: re-entrant for its owner, every wait bounded.
    bool LockDeviceList(uint32_t timeoutMs);
    void UnlockDeviceList();

    // Trace helpers: the stream when the trace is on (|level| == 3), else null.
    DynStream* TraceStream();
    DynStream* LogStream();
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void TracePacket(const char* prefix, TrelixPacket* packet);
    void TraceDevices();

private:
    class DeviceListLock {
    public:
        bool Enter(uint32_t timeoutMs);
        // False when the calling thread does not hold the lock.
        bool Leave();
        bool HeldByCaller();
        // Depth of the caller's hold (0 when it does not hold it).
        unsigned DepthOfCaller();

    private:
        std::mutex m_mutex;
        std::condition_variable m_free;
        uint64_t m_owner = 0;
        unsigned m_depth = 0;
    };

    struct ResumeRecord;

    void Post(uint32_t message, uint64_t wParam, int64_t lParam);
    bool StartThreads();
    // Open with m_Lifecycle held.
    bool OpenLocked(unsigned char port);
    // The probing of Init, with m_Lifecycle held and the bus open.
    bool ProbeBus();
    // Init gives up: a DeInit waits on another thread, the search that runs it is cancelled, or
    // the port has vanished.
    bool InitAbandoned();
    // Probes one device for Init (IsPresent, twice at most); a reason to give up wakes it.
    bool ProbeDevice(CTrelixDevice* device, unsigned long timeoutMs);
    // A reason to give up has been set: the probe that waits for it is cancelled. With
    // searchOnly, only a probe that the search's own Init runs.
    void StopProbing(bool searchOnly);
    // The port's receiver found the device gone.
    void NotifyPortLost() override;
    // The search: the AutoInit thread's body.
    void SearchPorts(long port);
    // Init, telling how it went.
    bool InitPort(unsigned char port, TrelixPortAttempt& attempt);
    // Checks a whole hibernation block and lists its records; false when anything is wrong.
    static bool ReadHibernationBlock(const MemBlockDesc& block, std::vector<ResumeRecord>& records);
    // The replacement's hand-over: the old device's queued commands go to the driver, ahead of
    // the ones the driver's Init queued.
    static void HandOverQueues(CTrelixDevice* from, CTrelixDevice* to);
    // DeInit with m_Lifecycle held.
    bool DeInitLocked();
    void JoinThreads();
    // Under the device-list lock: destroy every device, listed and retired (also when DeInit had
    // to leave that to the holder of the lent lock).
    void DestroyDevices();
    CTrelixDevice* DeviceAt(unsigned long index);
    CTrelixDevice* FindByBusID(unsigned long busId);
    CTrelixDevice* Lend(CTrelixDevice* device, bool lock);
    void DropDevice(CTrelixDevice* device, TrelixPacket* packet);
    // Takes the device-list lock for a bus thread: bounded waits for as long as the bus is ready.
    bool LockForBusThread();

    CMemoryBlock m_Devices;                 // guarded by m_DeviceLock
    std::vector<CTrelixDevice*> m_Retired;  // guarded by m_DeviceLock
    // DeInit could not take the lock: the next fresh holder destroys the devices.
    std::atomic<bool> m_bDestroyPending{false};
    std::atomic<unsigned long> m_nDeviceCount{0};
    DeviceListLock m_DeviceLock;
    CTrelixPort m_Port;
    std::atomic<bool> m_bReady{false};
    // The bus was resumed: frames of bus ids it does not hold are dropped (Resume); Open clears it.
    std::atomic<bool> m_bResumedList{false};
    std::atomic<unsigned char> m_nMaxDeviceID{31};
    std::atomic<bool> m_bSimultaneous{false};
    std::atomic<long> m_nPacketRate{0};
    platform::Event m_evOutput{platform::Event::AutoReset};
    platform::Event m_evAnswer{platform::Event::ManualReset};
    platform::Event m_evThreadStarted{platform::Event::AutoReset};
    std::atomic<uint64_t> m_nInputThreadId{0};
    std::atomic<uint64_t> m_nOutputThreadId{0};
    platform::Thread m_InputThread;
    platform::Thread m_OutputThread;
    std::mutex m_Lifecycle;  // Open, Init, Resume and DeInit from different host threads take turns
    // DeInit calls waiting for m_Lifecycle: a running Init gives up its probing for them.
    std::atomic<int> m_nCloseRequests{0};
    // The device Init probes right now and the thread that runs it; whoever sets a reason to give
    // up takes this lock after setting it, Init takes it before it looks at the reasons, so no
    // reason goes unseen.
    std::mutex m_ProbeLock;
    CTrelixDevice* m_pProbing = nullptr;  // guarded by m_ProbeLock
    uint64_t m_nProbingThread = 0;        // guarded by m_ProbeLock

    // The port search: one AutoInit thread at a time.
    std::mutex m_AutoInitLock;  // guards starting and cancelling the search
    platform::Thread m_AutoInitThread;
    std::atomic<uint64_t> m_nAutoInitThreadId{0};
    std::atomic<bool> m_bAutoInitCancel{false};
    std::mutex m_SearchLock;  // guards m_LastSearch
    std::vector<TrelixPortAttempt> m_LastSearch;
};
