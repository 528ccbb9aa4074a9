#pragma once
// A worker thread whose waits end as soon as it is asked to stop. The owner's
// Stop asks and joins. Called on the thread itself (its owner being destroyed
// by the body's own last reference), or on an I/O thread (the owner's last
// reference dropped in a socket callback), Stop only asks and hands the thread
// to the retirer, which joins it once it has ended: the body then touches
// nothing but what it captured and the shared stop state, so nothing joins
// itself, no I/O thread waits for a worker, and nothing is used after it is
// freed.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/threads/OmbrixThreadRetirer.h"

namespace ombrix::runtime {

class COmbrixStoppableThread {
public:
    // What the body sees of its owner: the stop request.
    class CStopToken {
    public:
        bool StopRequested() const
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_bStop;
        }
        // Waits up to the duration; false when the stop was asked for before
        // or during the wait.
        bool WaitFor(std::chrono::milliseconds duration) const
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            return !m_cv.wait_for(lock, duration, [this]() { return m_bStop; });
        }

    private:
        friend class COmbrixStoppableThread;
        void RequestStop()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
            m_cv.notify_all();
        }

        mutable std::mutex m_mutex;
        mutable std::condition_variable m_cv;
        bool m_bStop = false;
    };
    using Body = std::function<void(const CStopToken&)>;

    COmbrixStoppableThread() = default;
    COmbrixStoppableThread(const COmbrixStoppableThread&) = delete;
    COmbrixStoppableThread& operator=(const COmbrixStoppableThread&) = delete;
    ~COmbrixStoppableThread() { Stop(); }

    // False, starting nothing, while a thread started earlier has not been
    // stopped, even one whose body has already returned.
    bool Start(Body fnBody)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread.joinable()) {
            return false;
        }
        auto spToken = std::make_shared<CStopToken>();
        m_thread = std::thread([spToken, fnBody = std::move(fnBody)]() { fnBody(*spToken); });
        m_spToken = std::move(spToken);
        return true;
    }

    // Asks the thread to end and waits for it; nothing when none was started.
    void Stop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable()) {
            return;
        }
        m_spToken->RequestStop();
        ombrix::JoinOrRetire(std::move(m_thread));
        m_spToken.reset();
    }

    // Started and not yet stopped.
    bool IsStarted() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_thread.joinable();
    }

private:
    mutable std::mutex m_mutex;
    std::thread m_thread;
    std::shared_ptr<CStopToken> m_spToken;
};

}  // namespace ombrix::runtime
