#include "devicebus/TrelixPort.h"

#include "platform/portmap.h"

#include <algorithm>

namespace {

constexpr uint32_t kThreadWaitMs = 100;
// Write time-out: 10 ms per byte plus 1000 ms.
constexpr uint32_t kWriteMsPerByte = 10;
constexpr uint32_t kWriteConstantMs = 1000;
constexpr size_t kChunk = 256;
constexpr uint32_t kThreadStartLimitMs = 5000;
constexpr uint8_t kCR = 0x0D;

}  // namespace

CTrelixPort::CTrelixPort() = default;

CTrelixPort::~CTrelixPort()
{
    DeInit();
}

bool CTrelixPort::Init(unsigned char port)
{
    std::lock_guard<std::mutex> lifecycle(m_lifecycle);
    Shutdown();
    m_nPort = port;
    m_lastError.Set({});
    m_bNoLine = false;
    const std::string path = platform::SerialPortPath(port);
    if (path.empty()) {
        m_lastError.Set("COM" + std::to_string(port) + " maps to no serial device");
        m_bNoLine = true;
        return false;
    }
    if (!m_serial.Open(path)) {
        m_lastError.Set(m_serial.LastError());
        m_bNoLine = m_serial.LastOpenFoundNoLine();
        return false;
    }
    m_nThreadsStarted = 0;
    m_bReady = true;
    bool started = m_receiverThread.Start([this] { Receiver(); });
    started = started && m_transmitterThread.Start([this] { Transmitter(); });
    const uint64_t limit = platform::TickCount() + kThreadStartLimitMs;
    while (started && m_nThreadsStarted < 2 && platform::TickCount() < limit)
        platform::SleepMs(1);
    if (!started || m_nThreadsStarted < 2) {
        m_lastError.Set("the port threads of " + path + " did not start");
        Shutdown();
        return false;
    }
    return true;
}

bool CTrelixPort::DeInit()
{
    std::lock_guard<std::mutex> lifecycle(m_lifecycle);
    Shutdown();
    return true;
}

void CTrelixPort::Shutdown()
{
    m_bReady = false;
    if (m_serial.IsOpen()) {
        m_serial.SetBreak(true);
        // Wake both threads out of their waits and let them end before the device goes.
        m_serial.Wake();
    }
    m_evTransmitWake.Set();
    m_receiverThread.Join();
    m_transmitterThread.Join();
    m_serial.Close();
    m_nReceiverThreadId = 0;
    m_nTransmitterThreadId = 0;
    Purge();
    m_bBusy = false;
}

bool CTrelixPort::Purge()
{
    m_qTransmit.Delete();
    m_qReceive.Delete();
    return true;
}

bool CTrelixPort::IsReady()
{
    return m_bReady;
}

bool CTrelixPort::IsBusy()
{
    return m_bBusy;
}

unsigned char CTrelixPort::GetCOM_nr()
{
    return m_nPort;
}

uint64_t CTrelixPort::CurrentTimestamp()
{
    return platform::TickCount();
}

namespace {

// A frame longer than the limit is garbage on the line: keep only its part from the last header
// byte on (earlier bytes can never belong to a frame), or nothing when that part is too long too.
void TrimOverlong(std::string& bytes, size_t limit)
{
    if (bytes.size() <= limit)
        return;
    const auto lastHeader = std::find_if(bytes.rbegin(), bytes.rend(),
                                         [](char c) { return (static_cast<uint8_t>(c) & 0x80) != 0; });
    if (lastHeader == bytes.rend()) {
        bytes.clear();
        return;
    }
    bytes.erase(0, static_cast<size_t>(bytes.rend() - lastHeader) - 1);
    if (bytes.size() > limit)
        bytes.clear();
}

}  // namespace

// Complete frames (everything up to and including a CR) go into the receive queue; the bytes
// after the last CR wait in `partial`, so the queue only ever holds what the parser can take
// and a line that never sends a CR cannot make it grow.
void CTrelixPort::QueueReceived(const uint8_t* bytes, size_t count, std::string& partial)
{
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != kCR)
            continue;
        partial.append(reinterpret_cast<const char*>(bytes + start), i - start);
        start = i + 1;
        TrimOverlong(partial, kMaxPartialFrame);
        partial.push_back(static_cast<char>(kCR));
        m_qReceive.Push(partial.data(), partial.size());
        partial.clear();
        m_evCRReceived.Set();
    }
    partial.append(reinterpret_cast<const char*>(bytes + start), count - start);
    TrimOverlong(partial, kMaxPartialFrame);
}

bool CTrelixPort::Receiver()
{
    m_nReceiverThreadId = platform::CurrentThreadId();
    if (!m_bReady) {
        ++m_nThreadsStarted;
        m_nReceiverThreadId = 0;
        return false;
    }
    // Counted as started once the listener heard it: Init returns only after that.
    if (m_pListener)
        m_pListener->NotifyPortRecvOn();
    ++m_nThreadsStarted;

    std::string partial;
    uint8_t buffer[kChunk];
    bool vanished = false;
    while (m_bReady && !vanished) {
        const auto result = m_serial.WaitReadable(kThreadWaitMs);
        if (result == platform::SerialPort::WaitResult::Woken)
            break;
        if (result == platform::SerialPort::WaitResult::Gone) {
            vanished = true;
            break;
        }
        if (result == platform::SerialPort::WaitResult::Timeout)
            continue;
        for (;;) {
            const long n = m_serial.Read(buffer, sizeof buffer);
            if (n < 0) {
                vanished = true;
                break;
            }
            if (n == 0)
                break;
            QueueReceived(buffer, static_cast<size_t>(n), partial);
        }
    }
    if (vanished) {
        // The device is gone (unplugged adapter, hang-up): nothing more can be read or written.
        m_lastError.Set(m_serial.Path() + " has gone away");
        m_bReady = false;
        m_serial.Wake();
        m_evTransmitWake.Set();
        if (m_pListener)
            m_pListener->NotifyPortLost();
    }
    if (m_pListener)
        m_pListener->NotifyPortRecvOff();
    m_nReceiverThreadId = 0;
    return true;
}

bool CTrelixPort::Transmitter()
{
    m_nTransmitterThreadId = platform::CurrentThreadId();
    ++m_nThreadsStarted;
    if (!m_bReady) {
        m_nTransmitterThreadId = 0;
        return false;
    }
    uint8_t buffer[kChunk];
    while (m_bReady) {
        bool failed = false;
        if (m_qTransmit.GetLength() > 0) {
            if (m_pListener)
                m_pListener->NotifyPortTransOn();
            while (m_bReady) {
                const size_t n = std::min(m_qTransmit.GetLength(), sizeof buffer);
                if (n == 0 || !m_qTransmit.GetAt(buffer, 0, n))
                    break;
                const long written =
                    m_serial.Write(buffer, n, kWriteConstantMs + kWriteMsPerByte * static_cast<uint32_t>(n));
                if (written > 0)
                    m_qTransmit.Pop(nullptr, static_cast<size_t>(written));
                if (written < static_cast<long>(n)) {
                    // The rest stays queued and is tried again after the next wake-up.
                    failed = true;
                    break;
                }
            }
            if (m_pListener)
                m_pListener->NotifyPortTransOff();
        }
        if (failed || m_qTransmit.GetLength() == 0)
            m_evTransmitWake.Wait(kThreadWaitMs);
    }
    m_nTransmitterThreadId = 0;
    return true;
}
