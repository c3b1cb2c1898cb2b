// The master's end of the simulated bus for the tests: plain POSIX I/O on the port path, raw
// mode, every wait bounded.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace simhead::testing {

// Generous: the tests must pass on a loaded two-core machine.
constexpr int kDeadlineMs = 5000;

inline int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

class MasterPort {
public:
    explicit MasterPort(const std::string& path)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios settings{};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &settings) == 0) {
            ::cfmakeraw(&settings);
            ::cfsetispeed(&settings, B19200);
            ::cfsetospeed(&settings, B19200);
            ::tcsetattr(m_fd, TCSANOW, &settings);
        }
    }
    ~MasterPort() { Close(); }
    MasterPort(const MasterPort&) = delete;
    MasterPort& operator=(const MasterPort&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // True when every byte was taken before the deadline.
    bool Write(const std::string& bytes, int timeoutMs = kDeadlineMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (written > 0) {
                done += static_cast<std::size_t>(written);
                continue;
            }
            if (written < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            pollfd wait{m_fd, POLLOUT, 0};
            if (::poll(&wait, 1, MillisecondsLeft(deadline)) <= 0)
                return false;
        }
        return true;
    }

    // Reads until `count` bytes have come or the deadline passed; returns what came.
    std::string Read(std::size_t count, int timeoutMs = kDeadlineMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string bytes;
        while (bytes.size() < count) {
            char buffer[8192];
            const ssize_t got = ::read(m_fd, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got > 0) {
                bytes.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EINTR))
                break;
            pollfd wait{m_fd, POLLIN, 0};
            if (::poll(&wait, 1, MillisecondsLeft(deadline)) <= 0 || (wait.revents & (POLLHUP | POLLERR)))
                break;
        }
        return bytes;
    }

    // Waits for the first bytes and returns what a single read gives.
    std::string ReadOnce(int timeoutMs = kDeadlineMs)
    {
        pollfd wait{m_fd, POLLIN, 0};
        if (::poll(&wait, 1, timeoutMs) <= 0)
            return {};
        char buffer[8192];
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

private:
    int m_fd = -1;
};

}  // namespace simhead::testing
