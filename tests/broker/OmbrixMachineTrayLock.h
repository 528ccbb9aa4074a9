#pragma once
// The lock every run of the broker program tests on this machine takes in
// turn. Each run looks at user 65534's processes in a PID namespace of its
// own, but what else of the machine they share (the web filter's control
// group of that user, the tests of a tree that still runs without a
// namespace) is theirs one at a time. A test that holds the lock for a run it
// starts tells that run so (OMBRIX_TRAY_LOCK_HELD=1).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ombrix::test {

class CMachineTrayLock {
public:
    static constexpr char kPath[] = "/tmp/ombrix_tray_user_65534.lock";
    static constexpr char kHeldByCaller[] = "OMBRIX_TRAY_LOCK_HELD=1";

    CMachineTrayLock() = default;
    CMachineTrayLock(const CMachineTrayLock&) = delete;
    CMachineTrayLock& operator=(const CMachineTrayLock&) = delete;
    ~CMachineTrayLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool Acquire()
    {
        if (const char* held = std::getenv("OMBRIX_TRAY_LOCK_HELD"); held != nullptr && held[0] == '1') {
            return true;
        }
        m_fd = ::open(kPath, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            return false;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                return false;
            }
        }
        return true;
    }

private:
    int m_fd = -1;
};

}  // namespace ombrix::test
