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

    // Never from the worker itself (inside the callback): it cannot wait for itself.
    virtual ~COmbrixBaseQueue() { Stop(true); }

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
        m_worker = std::thread([this]() { WorkerLoop(); });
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

private:
    void WaitForWorker()
    {
        // One waiter at a time; the thread object stays present until joined,
        // so Start cannot run a second worker beside the ending one.
        std::lock_guard<std::mutex> joinLock(m_joinMutex);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_bWorkerPresent) {
                return;
            }
        }
        m_worker.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bWorkerPresent = false;
    }

    void WorkerLoop()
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
            if (item && m_fnCallback) {
                if (m_bStopped.load()) {
                    return;
                }
                // No lock is held: the callback may push to this queue.
                try {
                    m_fnCallback(item);
                } OMBRIX_CATCH_ALL()
            }
        }
    }

    std::mutex m_mutex;
    std::atomic<bool> m_bStopped{false};
    std::thread m_worker;
    bool m_bWorkerPresent = false;
    std::mutex m_joinMutex;
    std::deque<Item> m_items;
    std::condition_variable m_cvItems;
    bool m_bStartGate = true;
    std::condition_variable m_cvStart;
    const Callback m_fnCallback;
};
