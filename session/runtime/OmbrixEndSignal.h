#pragma once
// Raised once, when an object's last work has ended; whoever let the object go
// waits on it with a deadline instead of watching a weak reference.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace ombrix::runtime {

class COmbrixEndSignal {
public:
    void Raise()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bRaised = true;
        }
        m_cv.notify_all();
    }
    bool IsRaised() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bRaised;
    }
    // False when the deadline passed first.
    bool WaitFor(std::chrono::milliseconds deadline) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [this] { return m_bRaised; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_bRaised = false;
};

// A base listed first among an object's bases, so that it is destroyed last:
// the signal goes up once every other part of the object, its worker among
// them, has ended.
class COmbrixRaisesEnd {
public:
    COmbrixRaisesEnd() : m_spEnded(std::make_shared<COmbrixEndSignal>()) {}
    COmbrixRaisesEnd(const COmbrixRaisesEnd&) = delete;
    COmbrixRaisesEnd& operator=(const COmbrixRaisesEnd&) = delete;
    virtual ~COmbrixRaisesEnd() { m_spEnded->Raise(); }

    // Taken before the last reference is let go.
    std::shared_ptr<const COmbrixEndSignal> EndSignal() const { return m_spEnded; }

private:
    const std::shared_ptr<COmbrixEndSignal> m_spEnded;
};

}  // namespace ombrix::runtime
