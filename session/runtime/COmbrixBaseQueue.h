#pragma once
// The serial work queue every worker uses: a first-in, first-out queue of
// shared pointers with one worker thread of its own. Producers on any thread
// push; the worker hands the items one at a time, in order, to the callback
// given at construction. This is how work leaves the network threads.
//
// Lifetime: an owner that names itself (SetOwner) is held by the worker for
// the length of each item, taken together with the item, so the owner can
// only end between items or inside one on the worker. The worker keeps only
// state it shares with the queue, so a queue that ends where waiting is not
// allowed (on its own worker, or on an I/O thread) hands its worker to the
// thread retirer, which joins it once it has left; elsewhere the owner's
// thread ends and joins it. No worker is ever detached.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/logging/OmbrixLog.h"
#include "platform/threads/OmbrixThreadRetirer.h"

namespace ombrix::runtime {

template <typename T>
class COmbrixBaseQueue {
public:
    using Item = std::shared_ptr<T>;
    // What the callable returns is ignored; it may be empty.
    using Callback = std::function<void(Item)>;
    // Pushes into the queue while it exists, without keeping it or its owner
    // alive: what timer ticks and other threads post through. False once the
    // queue is stopped or gone.
    using Poster = std::function<bool(const Item&)>;

    explicit COmbrixBaseQueue(Callback callback) : m_spState(std::make_shared<CState>(std::move(callback))) {}

    // Ends the worker: waits for it, or, where waiting is not allowed, hands
    // it to the retirer.
    virtual ~COmbrixBaseQueue()
    {
        {
            std::lock_guard<std::mutex> lock(m_spLink->mutex);
            m_spLink->pQueue = nullptr;
        }
        // An unowned queue's callback may use whatever holds the queue, which
        // goes once this returns: its worker is waited for wherever it can be.
        if (!MayJoinWorker() && (IsWorkerThread() || IsOwned())) {
            Abandon();
            return;
        }
        Stop(true);
    }

    COmbrixBaseQueue(const COmbrixBaseQueue&) = delete;
    COmbrixBaseQueue& operator=(const COmbrixBaseQueue&) = delete;

    // The object the callback works on: held for the length of each item,
    // and once it has ended no item reaches the callback.
    void SetOwner(std::weak_ptr<void> wpOwner)
    {
        std::lock_guard<std::mutex> lock(m_spState->mutex);
        m_spState->wpOwner = std::move(wpOwner);
        m_spState->bOwned = true;
    }

    bool IsOwned() const
    {
        std::lock_guard<std::mutex> lock(m_spState->mutex);
        return m_spState->bOwned;
    }

    Poster MakePoster() const
    {
        return [spLink = m_spLink](const Item& item) {
            std::lock_guard<std::mutex> lock(spLink->mutex);
            return spLink->pQueue != nullptr && spLink->pQueue->Push(item);
        };
    }

    // Starts the worker unless one is present, which includes one that a Stop
    // without waiting left to end by itself.
    void Start()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bWorkerPresent) {
            return;
        }
        {
            std::lock_guard<std::mutex> stateLock(m_spState->mutex);
            m_spState->bStopped.store(false);
            m_spState->bClosed.store(false);
        }
        std::shared_ptr<CState> spState = m_spState;
        m_worker = std::thread([spState]() { WorkerLoop(spState); });
        m_workerId.store(m_worker.get_id());
        m_bWorkerPresent = true;
    }

    // False once stopped. Accepted before the first Start; the item waits.
    bool Push(const Item& item)
    {
        if (IsStopped()) {
            return false;
        }
        // Once the item is in, its callback may end this queue before the
        // wake-up below: only the state, kept here, is touched after that.
        const std::shared_ptr<CState> spState = m_spState;
        {
            std::lock_guard<std::mutex> lock(spState->mutex);
            if (spState->bStopped.load() || spState->bClosed.load()) {
                return false;
            }
            spState->items.push_back(item);
        }
        // Outside the lock: a worker woken under it would only block on it
        // again until the pusher lets go, two more hand-offs per item.
        spState->cvItems.notify_one();
        return true;
    }

    // The items in order, at once: the worker wakes once for all of them. False,
    // queueing none, once stopped.
    bool PushAll(const std::vector<Item>& items)
    {
        if (IsStopped()) {
            return false;
        }
        const std::shared_ptr<CState> spState = m_spState;  // as in Push
        {
            std::lock_guard<std::mutex> lock(spState->mutex);
            if (spState->bStopped.load() || spState->bClosed.load()) {
                return false;
            }
            spState->items.insert(spState->items.end(), items.begin(), items.end());
        }
        spState->cvItems.notify_one();
        return true;
    }

    // Drops every queued item and queues this one as the last: pushes are
    // refused from here on (the queue counts as stopped), and the worker
    // ends once it has handled it, or at a Stop. False once stopped.
    bool PushLast(const Item& item)
    {
        std::deque<Item> dropped;
        const std::shared_ptr<CState> spState = m_spState;  // as in Push
        {
            std::lock_guard<std::mutex> lock(spState->mutex);
            if (spState->bStopped.load() || spState->bClosed.load()) {
                return false;
            }
            dropped.swap(spState->items);
            spState->items.push_back(item);
            spState->bClosed.store(true);
        }
        spState->cvItems.notify_one();
        return true;
    }

    // Drops every queued item and refuses pushes until the next Start. With
    // wait, returns once the worker, and a callback it may be running, ended.
    void Stop(bool wait)
    {
        if (!m_spState->bStopped.load()) {
            std::deque<Item> dropped;
            {
                std::lock_guard<std::mutex> lock(m_spState->mutex);
                dropped.swap(m_spState->items);
                m_spState->bStopped.store(true);
                m_spState->cvItems.notify_all();
            }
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

    bool IsStopped() const { return m_spState->bStopped.load() || m_spState->bClosed.load(); }

    bool IsWorkerThread() const { return m_workerId.load() == std::this_thread::get_id(); }
    // Whether the calling thread may wait for the worker to end.
    bool MayJoinWorker() const { return ombrix::platform::threads::MayJoin(m_workerId.load()); }

private:
    // What the worker shares with the queue: it outlives a queue that ended
    // while its worker was still on its way out.
    struct CState {
        explicit CState(Callback fnCallback) : callback(std::move(fnCallback)) {}
        std::mutex mutex;
        std::condition_variable cvItems;
        std::deque<Item> items;
        std::atomic<bool> bStopped{false};
        // After PushLast: pushes are refused, the last item is still to come.
        std::atomic<bool> bClosed{false};
        bool bOwned = false;
        std::weak_ptr<void> wpOwner;
        const Callback callback;
    };
    // What posters reach the queue through; cut as the queue ends.
    struct CLink {
        std::mutex mutex;
        COmbrixBaseQueue* pQueue = nullptr;
    };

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

    // Where waiting is not allowed, while the queue ends: the worker leaves
    // after the item it may be on, touching only the shared state.
    void Abandon()
    {
        Stop(false);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bWorkerPresent) {
            ombrix::platform::threads::COmbrixThreadRetirer::Shared().Retire(std::move(m_worker));
            m_bWorkerPresent = false;
        }
    }

    // Touches nothing but the shared state; the owner only while holding it.
    static void WorkerLoop(const std::shared_ptr<CState> spState)
    {
        std::unique_lock<std::mutex> lock(spState->mutex);
        for (;;) {
            spState->cvItems.wait(lock, [&spState]() {
                return !spState->items.empty() || spState->bStopped.load() || spState->bClosed.load();
            });
            if (spState->bStopped.load() || spState->items.empty()) {
                return;
            }
            Item item = std::move(spState->items.front());
            spState->items.pop_front();
            std::shared_ptr<void> spOwner;
            if (spState->bOwned) {
                spOwner = spState->wpOwner.lock();
                if (!spOwner) {
                    continue;
                }
            }
            lock.unlock();
            // No lock is held: the callback may push to this queue.
            if (item && spState->callback) {
                try {
                    spState->callback(item);
                }
                OMBRIX_CATCH_ALL()
            }
            item.reset();
            // The owner may end right here, on its worker.
            spOwner.reset();
            lock.lock();
        }
    }

    const std::shared_ptr<CState> m_spState;
    const std::shared_ptr<CLink> m_spLink = MakeLink(this);
    // Guards the worker thread object; m_joinMutex lets one waiter join it.
    mutable std::mutex m_mutex;
    std::mutex m_joinMutex;
    std::thread m_worker;
    bool m_bWorkerPresent = false;
    std::atomic<std::thread::id> m_workerId{};

    static std::shared_ptr<CLink> MakeLink(COmbrixBaseQueue* pQueue)
    {
        auto spLink = std::make_shared<CLink>();
        spLink->pQueue = pQueue;
        return spLink;
    }
};

}  // namespace ombrix::runtime
