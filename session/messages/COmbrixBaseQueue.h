#pragma once
// A first-in, first-out queue of shared pointers with one worker thread of its
// own: producers on any thread push, the worker hands the items one at a time,
// in order, to the callback given at construction. This is how work leaves the
// network threads.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "OmbrixLog.h"

template <typename T>
class COmbrixBaseQueue {
public:
    using Item = std::shared_ptr<T>;
    // What the callable returns is ignored; it may be empty.
    using Callback = std::function<void(Item)>;

    explicit COmbrixBaseQueue(Callback callback) : m_fnCallback(std::move(callback)) {}

    // Waits for the worker. Run by the worker itself (the owner's last
    // reference went inside a callback), it lets the worker go instead: the
    // worker leaves as soon as that callback returns, without touching the
    // queue again.
    virtual ~COmbrixBaseQueue()
    {
        if (IsWorkerThread()) {
            Abandon();
            return;
        }
        Stop(true);
    }

    COmbrixBaseQueue(const COmbrixBaseQueue&) = delete;
    COmbrixBaseQueue& operator=(const COmbrixBaseQueue&) = delete;

    // Starts the worker unless one is present, which includes one that a Stop
    // without waiting left to end by itself.
    void Start()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bWorkerPresent) {
            return;
        }
        m_bStopped.store(false);
        auto spAbandoned = std::make_shared<std::atomic<bool>>(false);
        m_spAbandoned = spAbandoned;
        m_worker = std::thread([this, spAbandoned, callback = m_fnCallback]() { WorkerLoop(spAbandoned, callback); });
        m_workerId.store(m_worker.get_id());
        m_bWorkerPresent = true;
        m_bStartGate = false;
        m_cvStart.notify_one();
    }

    // False once stopped. Accepted before the first Start; the item waits.
    bool Push(const Item& item)
    {
        if (m_bStopped.load()) {
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bStopped.load()) {
            return false;
        }
        m_items.push_back(item);
        m_cvItems.notify_one();
        return true;
    }

    // Drops every queued item and refuses pushes until the next Start. With
    // wait, returns once the worker, and a callback it may be running, ended.
    void Stop(bool wait)
    {
        if (!m_bStopped.load()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.clear();
            m_bStopped.store(true);
            m_cvItems.notify_one();
        }
        if (wait) {
            WaitForWorker();
        }
    }

    // Waits for a worker that was told to stop (by a Stop without waiting,
    // often made by the worker itself) to end; stops nothing. False on the
    // worker itself, which cannot wait for itself.
    bool Join() { return WaitForWorker(); }

    // A worker thread is present: running, or ended and not yet waited for.
    bool HasWorker() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bWorkerPresent;
    }

    bool IsStopped() const { return m_bStopped.load(); }

    bool IsWorkerThread() const { return m_workerId.load() == std::this_thread::get_id(); }

private:
    bool WaitForWorker()
    {
        if (IsWorkerThread()) {
            return false;
        }
        // One waiter at a time; the thread object stays present until joined,
        // so Start cannot run a second worker beside the ending one.
        std::lock_guard<std::mutex> joinLock(m_joinMutex);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_bWorkerPresent) {
                return true;
            }
        }
        m_worker.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bWorkerPresent = false;
        m_workerId.store(std::thread::id());
        return true;
    }

    // On the worker, inside its callback, while the queue is destroyed.
    void Abandon()
    {
        Stop(false);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spAbandoned->store(true);
        m_worker.detach();
        m_bWorkerPresent = false;
    }

    // Reads the queue's members only while the queue is known to exist:
    // after a callback it first checks that the queue was not abandoned.
    void WorkerLoop(const std::shared_ptr<std::atomic<bool>> spAbandoned, const Callback callback)
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cvStart.wait(lock, [this]() { return !m_bStartGate; });
        }
        for (;;) {
            if (m_bStopped.load()) {
                return;
            }
            Item item;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cvItems.wait(lock, [this]() { return !m_items.empty() || m_bStopped.load(); });
                if (!m_items.empty()) {
                    item = std::move(m_items.front());
                    m_items.pop_front();
                }
            }
            if (item && callback) {
                if (m_bStopped.load()) {
                    return;
                }
                // No lock is held: the callback may push to this queue.
                try {
                    callback(item);
                } OMBRIX_CATCH_ALL()
                item.reset();
                if (spAbandoned->load()) {
                    return;
                }
            }
        }
    }

    mutable std::mutex m_mutex;
    std::atomic<bool> m_bStopped{false};
    std::thread m_worker;
    std::atomic<std::thread::id> m_workerId{};
    std::shared_ptr<std::atomic<bool>> m_spAbandoned;
    bool m_bWorkerPresent = false;
    std::mutex m_joinMutex;
    std::deque<Item> m_items;
    std::condition_variable m_cvItems;
    bool m_bStartGate = true;
    std::condition_variable m_cvStart;
    const Callback m_fnCallback;
};
