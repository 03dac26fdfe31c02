#pragma once

// A full disk without root or a special file system: while a FullDisk lives, no file
// of this process grows beyond `bytes` (RLIMIT_FSIZE); a write past it fails with EFBIG,
// as a write onto a full disk fails with ENOSPC. Files already larger stay as they are.

#include <csignal>
#include <sys/resource.h>

class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) {
        m_signal = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_signal)(int) = nullptr;
    bool m_active = false;
};
