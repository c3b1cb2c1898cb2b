#include "platform/serialport.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The answers of a device or driver that has no such feature (a pseudo-terminal, a USB adapter
// without modem lines): the request is moot, not an error.
bool IsUnsupported(int error)
{
    return error == ENOTTY || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > INT_MAX ? INT_MAX : int(left);
}

// Rounded up, so that a wait never ends a little before its deadline and spins.
int RemainingMsCeil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    const auto ms = (left + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : int(ms);
}

// An 8250-family entry (/dev/ttyS*) exists for every port the kernel reserved, whether or not a
// UART answers there; such a phantom reports the type PORT_UNKNOWN.
bool IsPlatformSerialPath(const std::string& path)
{
    std::string resolved = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        resolved = real;
        free(real);
    }
    return resolved.rfind("/dev/ttyS", 0) == 0;
}

bool HangUpPending(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) < 0)
        return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

SerialPort::SerialPort() = default;

SerialPort::~SerialPort()
{
    Close();
}

bool SerialPort::Fail(const std::string& what, int error)
{
    m_lastError.Set(m_path + ": " + what + ": " + std::strerror(error));
    Close();
    return false;
}

bool SerialPort::Open(const std::string& path)
{
    Close();
    m_path = path;
    m_lastError.Set({});
    m_woken.store(false);
    m_noLine.store(false);

    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EBUSY) {
            // TIOCEXCL of another opener refuses everybody but root.
            m_lastError.Set(path + ": in use by another program (" + std::strerror(error) + ")");
            return false;
        }
        m_noLine.store(error == ENOENT || error == ENODEV || error == ENXIO);
        return Fail("cannot open", error);
    }
    m_fd.store(fd);

    if (IsPlatformSerialPath(path)) {
        serial_struct info{};
        if (ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN) {
            m_noLine.store(true);
            m_lastError.Set(path + ": no UART behind it (port type unknown)");
            Close();
            return false;
        }
    }

    // A COM port is exclusive. TIOCEXCL keeps other openers out, but not root; the lock is what
    // two instances of the head software (or two probes of one search) really agree on.
    (void)ioctl(fd, TIOCEXCL);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            m_lastError.Set(path + ": in use by another program (" + std::strerror(error) + ")");
            Close();
            return false;
        }
        // A file system without locks: go on with TIOCEXCL alone.
    }

    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        return Fail("not a serial line", error);
    }
    cfmakeraw(&tio);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, B19200) != 0 || cfsetospeed(&tio, B19200) != 0) {
        const int error = errno;
        return Fail("cannot set 19200 baud", error);
    }
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        return Fail("cannot apply the line settings", error);
    }

    // What the line received before it was opened belongs to an earlier owner (the answers a
    // head gave to a bus that has since closed the port): a new bus starts from an empty line.
    (void)tcflush(fd, TCIFLUSH);

    // DTR and RTS held off, as the head's bus interface expects.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &lines) != 0) {
        const int error = errno;
        if (!IsUnsupported(error))
            return Fail("cannot clear DTR and RTS", error);
    }

    // Low latency: received bytes reach the reader at once instead of after a driver tick.
    serial_struct info{};
    if (ioctl(fd, TIOCGSERIAL, &info) == 0 && !(info.flags & ASYNC_LOW_LATENCY)) {
        info.flags |= ASYNC_LOW_LATENCY;
        (void)ioctl(fd, TIOCSSERIAL, &info);
    }

    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        const int error = errno;
        return Fail("cannot create the wake-up handle", error);
    }
    m_wakeFd.store(wakeFd);
    return true;
}

void SerialPort::Close()
{
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        // Lift TIOCEXCL, in case another descriptor keeps the line open after us.
        (void)ioctl(fd, TIOCNXCL);
        (void)flock(fd, LOCK_UN);
        ::close(fd);
    }
    const int wakeFd = m_wakeFd.exchange(-1);
    if (wakeFd >= 0)
        ::close(wakeFd);
}

bool SerialPort::IsOpen() const
{
    return m_fd.load() >= 0;
}

SerialPort::WaitResult SerialPort::WaitReadable(uint32_t timeoutMs)
{
    const int fd = m_fd.load();
    const int wakeFd = m_wakeFd.load();
    if (fd < 0)
        return m_woken.load() ? WaitResult::Woken : WaitResult::Gone;

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int n = poll(fds, wakeFd >= 0 ? 2 : 1, RemainingMsCeil(deadline));
        if (n < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            m_lastError.Set(m_path + ": cannot wait for data: " + std::strerror(error));
            return WaitResult::Gone;
        }
        // The eventfd is left readable: Wake holds for every later wait until the next Open.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN))
            return WaitResult::Woken;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return WaitResult::Gone;
        if (fds[0].revents & POLLIN)
            return WaitResult::Readable;
        if (RemainingMs(deadline) == 0)
            return WaitResult::Timeout;
    }
}

long SerialPort::Read(void* buffer, size_t size)
{
    const int fd = m_fd.load();
    if (fd < 0)
        return -1;
    if (size == 0)
        return 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n > 0)
            return long(n);
        if (n == 0) {
            // With O_NONBLOCK an empty line answers EAGAIN; 0 means the line was hung up.
            if (HangUpPending(fd)) {
                m_lastError.Set(m_path + ": the device has gone (hang-up)");
                return -1;
            }
            return 0;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return 0;
        m_lastError.Set(m_path + ": read failed: " + std::strerror(error));
        return -1;
    }
}

long SerialPort::Write(const void* data, size_t size, uint32_t timeoutMs)
{
    const int fd = m_fd.load();
    const int wakeFd = m_wakeFd.load();
    if (fd < 0) {
        m_lastError.Set(m_path + ": write on a closed port");
        return -1;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t taken = 0;
    while (taken < size) {
        if (m_woken.load())
            break;  // the port is being shut down: give the bytes back to the caller
        const ssize_t n = ::write(fd, bytes + taken, size - taken);
        if (n > 0) {
            taken += size_t(n);
            continue;
        }
        const int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            m_lastError.Set(m_path + ": write failed: " + std::strerror(error));
            return taken > 0 ? long(taken) : -1;
        }
        // The line's output buffer is full: wait for room, a wake-up or the deadline.
        const int waitMs = RemainingMsCeil(deadline);
        if (waitMs == 0)
            break;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(fds, wakeFd >= 0 ? 2 : 1, waitMs);
        if (ready < 0) {
            const int error2 = errno;
            if (error2 == EINTR)
                continue;
            m_lastError.Set(m_path + ": cannot wait for the line: " + std::strerror(error2));
            return taken > 0 ? long(taken) : -1;
        }
        if (wakeFd >= 0 && (fds[1].revents & POLLIN))
            break;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            m_lastError.Set(m_path + ": the device has gone (hang-up)");
            return taken > 0 ? long(taken) : -1;
        }
    }
    return long(taken);
}

bool SerialPort::SetBreak(bool on)
{
    const int fd = m_fd.load();
    if (fd < 0) {
        m_lastError.Set(m_path + ": break on a closed port");
        return false;
    }
    if (ioctl(fd, on ? TIOCSBRK : TIOCCBRK) == 0)
        return true;
    const int error = errno;
    if (IsUnsupported(error))
        return true;  // a pseudo-terminal has no break state
    m_lastError.Set(m_path + ": cannot " + (on ? "set" : "clear") + " the break state: " + std::strerror(error));
    return false;
}

void SerialPort::Wake()
{
    m_woken.store(true);
    const int wakeFd = m_wakeFd.load();
    if (wakeFd >= 0) {
        const uint64_t one = 1;
        // A full counter (never in practice) is still readable, which is all that matters.
        (void)!::write(wakeFd, &one, sizeof one);
    }
}

}  // namespace platform
