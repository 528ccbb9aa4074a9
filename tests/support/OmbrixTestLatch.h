#pragma once
// A one-shot signal, a counter and a polled condition, each waited for with a
// deadline, for tests that hand-shake with other threads without sleeping.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ombrix::test {

constexpr std::chrono::seconds kTestDeadline{10};

class CLatch {
public:
    void Set()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSet = true;
        m_cv.notify_all();
    }
    bool IsSet() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bSet;
    }
    // True once set; false when the deadline passed first.
    bool Wait(std::chrono::milliseconds deadline = kTestDeadline) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [&] { return m_bSet; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_bSet = false;
};

// Counts events and lets a test wait until a number of them happened.
class CCounter {
public:
    void Add(int n = 1)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nCount += n;
        m_cv.notify_all();
    }
    int Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nCount;
    }
    bool WaitFor(int n, std::chrono::milliseconds deadline = kTestDeadline) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [&] { return m_nCount >= n; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    int m_nCount = 0;
};

// For a state another thread reaches without a signal of its own: true once
// pred holds, false when the deadline passed first. It looks again every
// millisecond rather than spinning: on a machine of two cores a spinning
// wait takes the processor from the threads it waits for, and from the other
// tests running beside it.
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds deadline = kTestDeadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace ombrix::test
