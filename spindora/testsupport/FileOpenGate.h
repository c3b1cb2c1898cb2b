// A gate that holds every open of one file, for reading as well, until the test opens it: the
// program's own reader blocks in its open() on its real path, however fast or slow the machine,
// and goes on once the gate opens. Made of the kernel's file leases: the gate holds a write lease
// on the file (fcntl F_SETLEASE), an open by anyone else waits until the lease is given up, and
// F_GETLEASE answers the type the lease is being broken to while an open waits. The kernel tells
// the lease holder of a waiting open by SIGIO, which is ignored while a gate lives.
//
// The gate opens by itself after limitMs, so that a build whose code waits for the held open ends
// in a failure of the test (openedByItself) rather than a hang; keep limitMs below the kernel's
// own limit (/proc/sys/fs/lease-break-time, 45 s by default), after which an open goes on anyway.
// A lease needs a regular file that nothing else holds open when the gate closes; where leases
// are not to be had, isClosed() is false and the test should skip.
#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class FileOpenGate {
public:
    FileOpenGate(const QString& path, int limitMs)
    {
        m_previousSigio = ::signal(SIGIO, SIG_IGN);
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0 || ::fcntl(m_fd, F_SETLEASE, F_WRLCK) != 0)
            return;
        m_closed = true;
        m_watchdog = std::thread([this, limitMs] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_opened; })) {
                m_openedByItself = true;
                openLocked();
            }
        });
    }
    ~FileOpenGate()
    {
        open();
        if (m_watchdog.joinable())
            m_watchdog.join();
        if (m_fd >= 0)
            ::close(m_fd);
        ::signal(SIGIO, m_previousSigio);
    }
    FileOpenGate(const FileOpenGate&) = delete;
    FileOpenGate& operator=(const FileOpenGate&) = delete;

    // Whether the gate was closed: the lease was taken.
    bool isClosed() const { return m_closed; }
    // Whether an open of the file waits at the closed gate now.
    bool holdsAnOpen() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed && !m_opened && ::fcntl(m_fd, F_GETLEASE) != F_WRLCK;
    }
    // Lets the waiting open and every later one through.
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            openLocked();
        }
        m_done.notify_all();
    }
    // Whether the gate opened by itself, after limitMs, rather than by open().
    bool openedByItself() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_openedByItself;
    }

private:
    void openLocked()
    {
        if (m_closed && !m_opened)
            ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
        m_opened = true;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    int m_fd = -1;
    bool m_closed = false;
    bool m_opened = false;
    bool m_openedByItself = false;
    sighandler_t m_previousSigio = SIG_DFL;
    std::thread m_watchdog;
};
