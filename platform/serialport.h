// A serial line over POSIX termios, set up the way the head's bus wants it: raw 19200 baud 8N1,
// no flow control, DTR and RTS off, reads that never block.
#pragma once

#include "platform/export.h"
#include "platform/sync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class PLATFORM_EXPORT SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device for reading and writing without making it the controlling terminal and
    // without blocking, takes it exclusively (TIOCEXCL and a lock, as a COM port is exclusive),
    // applies raw 19200 8N1 with the receiver on, discards what the line received before it was
    // opened, and clears DTR and RTS. Modem-line, break and
    // low-latency requests a pseudo-terminal does not support are tolerated. A /dev/ttyS* entry
    // with no UART behind it is refused. False with LastError() set when anything else fails.
    bool Open(const std::string& path);
    // Closes the device; wakes nobody (call Wake first and let the users of the port finish).
    void Close();
    bool IsOpen() const;
    const std::string& Path() const { return m_path; }

    enum class WaitResult {
        Readable,  // bytes are waiting
        Timeout,
        Woken,     // Wake was called
        Gone,      // hang-up or error: the device has vanished
    };
    // Waits up to timeoutMs for bytes. Gone also when the port is not open (Woken when it was
    // woken before it was closed).
    WaitResult WaitReadable(uint32_t timeoutMs);
    // Reads what is there without waiting: the byte count, 0 when nothing is there, -1 when the
    // device has gone (hang-up, EIO) or the port is closed.
    long Read(void* buffer, size_t size);
    // Writes, waiting up to timeoutMs in all for the line to take the bytes. Returns how many it
    // took (fewer on time-out or Wake; after Wake it takes nothing more), -1 on error or hang-up
    // before any byte was taken.
    long Write(const void* data, size_t size, uint32_t timeoutMs);
    // Puts the line into the break state or takes it out; true on a pseudo-terminal, which has none.
    bool SetBreak(bool on);
    // Makes WaitReadable and Write on other threads return at once, and every later call too
    // until the port is opened again.
    void Wake();

    // Why the last call failed. The port's threads may set it at the same time, hence a copy.
    std::string LastError() const { return m_lastError.Get(); }
    // The last Open failed because the path names no serial line at all (no such device, or a
    // /dev/ttyS* entry without a UART), rather than a line that could not be used.
    bool LastOpenFoundNoLine() const { return m_noLine.load(); }

private:
    bool Fail(const std::string& what, int error);

    // Atomic so that IsOpen, Wake and a waiting thread may look at them while another thread
    // closes the port (after Wake, as Close asks).
    std::atomic<int> m_fd{-1};
    std::atomic<int> m_wakeFd{-1};   // eventfd in the poll set of every wait; sticky once written
    std::atomic<bool> m_woken{false};
    std::atomic<bool> m_noLine{false};
    std::string m_path;
    SharedText m_lastError;
};

}  // namespace platform
