// The serial port of the bus: opens and sets up the line, and runs a receiver thread that moves
// incoming bytes into the receive queue and a transmitter thread that writes the transmit queue
// out. It knows nothing of frames; TrelixPacket writes and parses them.
#pragma once

#include "devicebus/TrelixExport.h"
#include "platform/memory.h"
#include "platform/serialport.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// What the port tells its owner (the bus master) about its threads.
class TRELIX_EXPORT CTrelixPortListener {
public:
    virtual ~CTrelixPortListener() = default;
    virtual void NotifyPortRecvOn() = 0;
    virtual void NotifyPortRecvOff() = 0;   // also when the device has vanished
    // The device has vanished (adapter pulled, hang-up); on the receiver thread, before its
    // NotifyPortRecvOff. The port is no longer ready when this comes.
    virtual void NotifyPortLost() {}
    virtual void NotifyPortTransOn() = 0;
    virtual void NotifyPortTransOff() = 0;
};

class TRELIX_EXPORT CTrelixPort {
public:
    // A frame (header and payload) longer than this is garbage on the line and is dropped.
    static constexpr size_t kMaxPartialFrame = 4096;

    CTrelixPort();
    virtual ~CTrelixPort();
    CTrelixPort(const CTrelixPort&) = delete;
    CTrelixPort& operator=(const CTrelixPort&) = delete;

    // Closes the port, stores the number, opens the device the number maps to with the bus's
    // line settings and starts both threads. False when the number maps to no device or the
    // device cannot be opened or set up; the port is then closed.
    virtual bool Init(unsigned char port);
    // Puts the line into the break state, wakes and joins both threads, closes the device and
    // empties both queues. Returns only when both threads have ended, so the port can be opened
    // again at once.
    virtual bool DeInit();
    virtual bool Purge();
    virtual bool IsReady();
    virtual bool IsBusy();
    virtual unsigned char GetCOM_nr();

    // Thread bodies.
    bool Receiver();
    bool Transmitter();

    void SetListener(CTrelixPortListener* listener) { m_pListener = listener; }
    DynamicQueue& TransmitQueue() { return m_qTransmit; }
    DynamicQueue& ReceiveQueue() { return m_qReceive; }
    // Set by the receiver whenever a CR has been queued: a frame is complete.
    platform::Event& CRReceivedEvent() { return m_evCRReceived; }
    // Set by the bus master after it queued a frame.
    platform::Event& TransmitWakeEvent() { return m_evTransmitWake; }
    uint64_t ReceiverThreadId() const { return m_nReceiverThreadId; }
    uint64_t TransmitterThreadId() const { return m_nTransmitterThreadId; }
    // Why the last Init failed, for logs.
    std::string LastError() const { return m_lastError.Get(); }
    // The last Init failed because the number names no serial line at all (it maps to no device,
    // the device does not exist, or it has no UART behind it).
    bool LastInitFoundNoLine() const { return m_bNoLine.load(); }

protected:
    bool InitBluetooth() { return true; }
    static uint64_t CurrentTimestamp();

private:
    void Shutdown();
    void QueueReceived(const uint8_t* bytes, size_t count, std::string& partial);

    std::atomic<bool> m_bReady{false};
    std::atomic<bool> m_bBusy{false};
    DynamicQueue m_qTransmit;
    DynamicQueue m_qReceive;
    std::atomic<unsigned char> m_nPort{0};
    platform::SerialPort m_serial;
    std::atomic<uint64_t> m_nReceiverThreadId{0};
    std::atomic<uint64_t> m_nTransmitterThreadId{0};
    std::atomic<int> m_nThreadsStarted{0};
    platform::Event m_evCRReceived{platform::Event::AutoReset};
    platform::Event m_evTransmitWake{platform::Event::AutoReset};
    CTrelixPortListener* m_pListener = nullptr;
    platform::Thread m_receiverThread;
    platform::Thread m_transmitterThread;
    std::mutex m_lifecycle;        // Init and DeInit from different host threads take turns
    platform::SharedText m_lastError;
    std::atomic<bool> m_bNoLine{false};
};
