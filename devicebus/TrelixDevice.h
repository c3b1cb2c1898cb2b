// The driver of one module on the bus and the base of every module class. It turns operations
// into command packets, keeps them in a pending queue and a send queue for the bus master's
// output thread, matches the module's echoes and answers against them, parses the answers every
// module gives (busy, echo, manufacturer, version, identity), and keeps the module's status, the
// motion constraints hosts set, the functions of its four general-purpose pins and round-trip
// statistics. A bare CTrelixDevice is also the generic device that stands for a module whose
// class is not known yet.
//
// Threads: hosts (and a driver's own poll thread) queue commands; the bus master's input thread
// matches and parses answers; its output thread takes packets. The queue lock guards both
// queues; it is taken after the bus master's device-list lock and before its log lock.
#pragma once

#include "devicebus/TrelixExport.h"
#include "devicebus/TrelixPacket.h"
#include "platform/memory.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CTrelixEnclosure;
struct DynStream;

// Driver ids (GetDriverId): four 16-bit fields 0x0001, family, variant, 0x0064.
constexpr uint64_t DRIVER_ID_GENERIC = 0;
constexpr uint64_t DRIVER_ID_DRIVE = 0x1000100000064ULL;
constexpr uint64_t DRIVER_ID_SCANDRIVE = 0x1000100010064ULL;
constexpr uint64_t DRIVER_ID_SLIDE = 0x1000100020064ULL;
constexpr uint64_t DRIVER_ID_CONTROL = 0x1000200000064ULL;
constexpr uint64_t DRIVER_ID_CTRLDRV = 0x1000300000064ULL;
constexpr uint64_t DRIVER_ID_LASERTRACKER = 0x1000400000064ULL;
constexpr uint64_t DRIVER_ID_METRIC = 0x1000500000064ULL;
constexpr uint64_t DRIVER_ID_METRICIRIS = 0x1000500010064ULL;
constexpr uint64_t DRIVER_ID_BEILENS = 0x1000600000064ULL;

// Constraint ids of the drive family: the limits hold an 8-byte double (degrees or millimetres),
// the endless-axis mark holds nothing.
constexpr uint64_t CONSTRAINT_LOWER_LIMIT = 0x1000100000001ULL;
constexpr uint64_t CONSTRAINT_UPPER_LIMIT = 0x1000100000002ULL;
constexpr uint64_t CONSTRAINT_ENDLESS = 0x1000100000003ULL;

// Pin function codes. A pin keeps its code in 16 bits; the type is int-sized because
// GPIO_set_function takes further arguments after it (a variadic function's last named
// parameter must not be a type that promotes).
typedef unsigned int GPIO_function;
enum : GPIO_function {
    GPIO_FUNCTION_NONE = 0,
    GPIO_FUNCTION_OUTPUT_1 = 1,        // output functions every module knows
    GPIO_FUNCTION_OUTPUT_2 = 2,
    GPIO_FUNCTION_STEP_PULSE = 10,     // drive: a step pulse on the pin
    GPIO_FUNCTION_TRIGGER_GOTO = 51,   // drive: the prepared absolute move starts on the trigger
    GPIO_FUNCTION_TRIGGER_GO = 52,     // drive: the prepared relative move starts on the trigger
    GPIO_FUNCTION_TRIGGER_POSITION = 53,  // drive: every trigger makes it report its position
};

constexpr unsigned char kGPIOPinCount = 4;

// A motion constraint a host sets on a device: its id and its value bytes (possibly none).
class TRELIX_EXPORT CConstraint : public CMemoryItem {
public:
    CConstraint() = default;
    CConstraint(const CConstraint& other);
    CConstraint& operator=(const CConstraint& other);
    ~CConstraint() override;

    uint64_t m_nID = 0;
    MemBlockDesc m_Value;
};

// Item factory of the constraint list: id 0, no value.
TRELIX_EXPORT CMemoryItem* createConstraintItem();
// Item factory of the bus master's device list: a new, unregistered generic device.
TRELIX_EXPORT CMemoryItem* createGenericDeviceItem();

class TRELIX_EXPORT CTrelixDevice : public CMemoryItem {
public:
    CTrelixDevice();
    // The identity string (a module's "w" answer) becomes the alias.
    explicit CTrelixDevice(const unsigned char* identity);
    ~CTrelixDevice() override;
    CTrelixDevice(const CTrelixDevice&) = delete;
    CTrelixDevice& operator=(const CTrelixDevice&) = delete;

    // Registered with a bus master (and still alive).
    virtual bool IsReady();
    // Per-mille progress of a long operation, -1 = none.
    virtual long GetProgress();
    virtual bool RegisterDevice(CTrelixEnclosure* enclosure, unsigned char busId);
    virtual bool DeRegisterDevice();
    // Writes this device's state for a later Resume; the base writes nothing.
    virtual bool Hibernate(MemBlockDesc* block);
    virtual bool Resume(MemBlockDesc* block);
    // A packet received from this device's bus id: its echo is matched against the send queue,
    // anything else goes to ProcessInput.
    virtual bool ProcessPacket(TrelixPacket* packet);
    // Output thread, under the queue lock: the packet to transmit next, or null.
    virtual TrelixPacket* GetNextSendPacket();
    // Output thread, under the queue lock, after the packet went into the transmit queue.
    virtual bool PacketSent(TrelixPacket* packet);
    // Probes the module: true when it answers within ms while not busy. The bus master's Init
    // cancels its probe when it gives up (false at once).
    virtual bool IsPresent(unsigned long ms);
    virtual uint64_t GetDriverId();
    virtual bool Reset();
    virtual bool Init();
    virtual bool Purge();
    virtual bool Abort();
    virtual bool EnableEcho();
    virtual bool DisableEcho();
    virtual bool GPIO_clear_function(unsigned char pin);
    virtual bool UpdateProperties();
    virtual bool GetStatusBusy();
    virtual bool UpdateStatusBusy();
    virtual bool GetStatusError();
    virtual unsigned short GetStatusVersion();
    virtual unsigned char GetStatusDeviceID();
    // The identity and the manufacturer the module reported, NUL-terminated, or null. A pointer
    // handed out stays readable until the device is destroyed, even when a later answer changes
    // the text.
    virtual unsigned char* GetStatusDeviceAlias();
    virtual unsigned char* GetStatusManufacturer();
    // The device's trace: a status line, then its send and pending queues.
    virtual bool LogToStream(DynStream* stream);
    virtual bool SetConstraint(uint64_t id, const void* value, unsigned long length);
    virtual bool GetConstraint(uint64_t id, void* buffer, unsigned long length);
    virtual bool ClearConstraint(uint64_t id);

protected:
    virtual void SetBusy();
    virtual void ClearBusy();
    virtual void SetProgress(unsigned long progress);
    // The answer parser; the payload carries a NUL after its text.
    virtual bool ProcessInput(TrelixPacket* packet);

public:
    // prefix followed by a number field of exactly `digits` characters: with sign, "+" or "-"
    // and digits - 1 decimal digits of the absolute value, else digits decimal digits of the
    // absolute value, zero-padded on the left. A number that does not fit its field is refused
    // (false, nothing queued).
    virtual bool SendCommand(const char* prefix, int64_t value, unsigned short digits, bool sign, bool busyMaking,
                             bool immediate, bool waitData);
    // A command with this payload. Refused (false) for a null or empty text and for a text with a
    // byte below 0x20 or from 0x80 up, which would end the frame early or address another module.
    virtual bool SendCommand(const char* text, bool busyMaking, bool immediate, bool waitData);
    // Takes ownership of the packet (destroyed when refused).
    virtual bool SendCommand(TrelixPacket* packet);

protected:
    // The caller holds the queue lock.
    virtual bool CompressSendQ();
    virtual bool AnswerProcessed(const char* prefix);
    virtual bool GPIO_configure(unsigned char pin, bool output);
    // Further arguments of a subclass's functions follow the function code.
    virtual bool GPIO_set_function(unsigned char pin, GPIO_function function, ...);

public:
    void NotifyStateChanged();
    void LockQ();
    void UnlockQ();
    // A generic device is never created from an identity.
    static bool CompatibleDevice(const unsigned char* identity);

    // Round-trip statistics in ms (0 before the first echo).
    unsigned long GetRoundTripMin();
    unsigned long GetRoundTripMax();
    unsigned long GetRoundTripAverage();
    uint64_t GetRoundTripCount();
    // The function recorded for a pin (0 for a pin above 3).
    GPIO_function GetGPIOFunction(unsigned char pin);
    bool GetEchoFlag() const { return m_bEcho; }
    uint64_t GetBusyReference() const { return m_nBusyReference; }
    CTrelixEnclosure* GetEnclosure() const { return m_pEnclosure; }
    // Packets in the send queue and the pending queue.
    unsigned long SendQueueCount();
    unsigned long PendingQueueCount();

protected:
    // Both queues emptied, their packets destroyed.
    void ClearQueues();
    // True when a packet of the send queue (and, with pending, of the pending queue) matches.
    bool AnyQueuedPacket(const std::function<bool(const TrelixPacket&)>& match, bool pending);
    // The payload begins with the prefix (a null prefix matches any packet with a payload).
    static bool PayloadStartsWith(const TrelixPacket& packet, const char* prefix);
    // The text of a received answer (its payload up to the NUL), "" without payload.
    static const char* AnswerText(const TrelixPacket& packet);
    // The busy answer of a moving module ("b0", "b1", "b9"), taken only when it is not older than
    // the busy reference; unlike the base parser it leaves the error flag alone. False for any
    // other answer.
    bool ProcessMotionBusyAnswer(const TrelixPacket& packet, const char* text);
    // A module that repeats each command it took with a "c" in front: the repeat acknowledges
    // the request it names ("C" and the rest).
    void AcknowledgeRepeatedCommand(const char* text);
    void SetBusyReference(uint64_t tick) { m_nBusyReference = tick; }
    void SetBusyFlag(bool busy) { m_bBusy = busy; }
    void SetErrorFlag(bool error) { m_bError = error; }
    void SetEchoFlag(bool echo) { m_bEcho = echo; }
    void SetVersion(unsigned short version) { m_nVersion = version; }
    void SetGPIOFunction(unsigned char pin, GPIO_function function);
    bool IsBusyFlag() const { return m_bBusy; }
    // Replaces the alias (or manufacturer) text; old texts live on until the destructor.
    void SetAlias(const char* text);
    void SetManufacturer(const char* text);
    // Posts WM_DEVICE_STATE for this bus id when registered.
    void PostState(unsigned char state);

    std::atomic<bool> m_bRegistered{false};
    std::atomic<long> m_nProgress{-1};
    std::atomic<CTrelixEnclosure*> m_pEnclosure{nullptr};
    std::atomic<unsigned char> m_nBusID{0};
    std::atomic<bool> m_bBusy{false};
    std::atomic<bool> m_bError{false};
    std::atomic<bool> m_bEcho{true};
    std::atomic<unsigned short> m_nVersion{0};
    std::atomic<unsigned char*> m_pAlias{nullptr};
    std::atomic<unsigned char*> m_pManufacturer{nullptr};
    std::atomic<uint16_t> m_nGPIOFunction[kGPIOPinCount];
    CMemoryBlock m_Constraints;               // host threads only
    std::atomic<uint64_t> m_nBusyReference{0};
    CMemoryBlock m_qPending;                  // guarded by m_csQueue
    CMemoryBlock m_qSend;                     // guarded by m_csQueue
    platform::CriticalSection m_csQueue;

private:
    friend class CTrelixEnclosure;

    // The bus master took this device out of its list while hosts may still hold it:
    // unregistered, no longer a live item, every command refused; destroyed when the bus closes.
    void Retire();
    void InitFields();
    static unsigned char* CopyText(const char* text);
    bool SendQueued(const char* text, bool busyMaking, bool immediate, bool waitData, bool echo);

    // The bus master gives up its probe of this device: a running IsPresent wakes and answers
    // false, and so does every later one until AllowPresenceProbe. Sticky, so that a cancel that
    // comes just before the probe starts waiting is not lost.
    void CancelPresenceProbe();
    void AllowPresenceProbe();
    bool ProbeCancelled();

    std::atomic<platform::Event*> m_pAnswerEvent{nullptr};  // only while IsPresent waits
    std::mutex m_presentMutex;                              // one IsPresent at a time
    bool m_bProbeCancelled = false;                         // guarded by m_presentMutex
    // Texts replaced by a later answer; hosts may still read them.
    std::vector<std::unique_ptr<unsigned char[]>> m_oldTexts;
    std::mutex m_textMutex;
    std::mutex m_constraintMutex;  // hosts may set and read constraints from several threads
    // Round-trip statistics, guarded by m_csQueue.
    uint32_t m_nRttMin = 0;
    uint32_t m_nRttMax = 0;
    uint64_t m_nRttSum = 0;
    uint64_t m_nRttCount = 0;
};
