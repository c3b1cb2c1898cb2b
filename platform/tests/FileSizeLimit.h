// For tests of writers on a full disk, without root and without a small file system: lowers the
// largest file this process may write (RLIMIT_FSIZE), so that a write beyond it fails with EFBIG
// as a write to a full disk fails with ENOSPC. SIGXFSZ is ignored meanwhile, so the write fails
// instead of the kernel killing the process. Both are restored when the object goes.
//
// The limit holds for the whole process: every thread's writes to regular files (pipes and
// terminals are not files) are bounded while the object lives, so keep its scope to the call.
#pragma once

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set (the test should then fail, not pass vacuously).
    bool isActive() const { return m_active; }

private:
    rlimit m_saved {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};
