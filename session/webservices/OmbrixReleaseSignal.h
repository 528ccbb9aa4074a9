#pragma once
// Lets an owner wait until a partner it has let go of is destroyed. Both hold
// the signal by shared pointer, so the partner never writes into an owner that
// is already gone, and the flag is set under the mutex, so a release that
// comes before the wait is never missed.
#include <condition_variable>
#include <mutex>

namespace ombrix::webservices {

class COmbrixReleaseSignal {
public:
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bReleased = true;
        m_cv.notify_all();
    }

    bool IsReleased() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bReleased;
    }

    void Wait() const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_bReleased; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_bReleased = false;
};

}  // namespace ombrix::webservices
