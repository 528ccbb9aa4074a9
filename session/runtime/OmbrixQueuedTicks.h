#pragma once
// Periodic work that runs on its owner's queue: a timer on the I/O service
// posts one tick item into the queue each period, and the owner's handler acts
// on a tick only while it is the current one (IsCurrent). Stop makes every
// tick still queued stale, so no tick is taken once it returns (a handler
// past IsCurrent may still be running; what must not follow a stop goes
// through Finish). The owner's queue is the only thread the work runs on, so
// nothing waits for a thread of its own and nothing joins itself.
//
// A run started stays started until Stop, also once the owner has finished it
// (Finish): a run that ended by itself is not started again before its owner
// has taken note of its end.
//
// Thread-safe: Start, Finish and Stop may come from any thread, a tick's
// handler among them.
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/io_context.hpp>

#include "session/runtime/COmbrixBaseQueue.h"
#include "session/runtime/OmbrixTimer.h"

namespace ombrix::runtime {

template <typename T>
class COmbrixQueuedTicks {
public:
    using Item = std::shared_ptr<T>;
    using Poster = typename COmbrixBaseQueue<T>::Poster;

    COmbrixQueuedTicks() = default;
    COmbrixQueuedTicks(const COmbrixQueuedTicks&) = delete;
    COmbrixQueuedTicks& operator=(const COmbrixQueuedTicks&) = delete;

    // Posts tick through post every period from now on, and once at once
    // with bNow. False, changing nothing, while a run is started.
    bool Start(boost::asio::io_context& ioService, const Poster& post, Item tick, std::chrono::milliseconds period,
               bool bNow)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bStarted) {
            return false;
        }
        m_bStarted = true;
        m_spTick = tick;
        // The tick holds the item and the poster alone: neither keeps the
        // queue nor its owner alive on an I/O thread.
        m_pTimer = std::make_unique<COmbrixTimer>(ioService, [post, tick] { post(tick); });
        m_pTimer->Start(period);
        if (bNow) {
            post(tick);
        }
        return true;
    }

    // The item is the tick of the run under way.
    bool IsCurrent(const Item& item) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return item && item == m_spTick;
    }

    // Ends the ticks of the run whose tick item is, leaving it started, and
    // runs last while no Stop can come between; false, running nothing, for
    // a tick that is not current. last must not block.
    template <typename Last>
    bool Finish(const Item& item, Last&& last)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!item || item != m_spTick) {
            return false;
        }
        m_spTick.reset();
        if (m_pTimer) {
            m_pTimer->Stop();
        }
        std::forward<Last>(last)();
        return true;
    }

    // Ends the run: no tick is taken once this returns. True when a run was
    // still ticking (not finished by its owner).
    bool Stop()
    {
        std::unique_ptr<COmbrixTimer> pTimer;
        bool bTicking = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            bTicking = m_spTick != nullptr;
            m_bStarted = false;
            m_spTick.reset();
            pTimer = std::move(m_pTimer);
        }
        return bTicking;
    }

    bool IsStarted() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bStarted;
    }

private:
    mutable std::mutex m_mutex;
    bool m_bStarted = false;
    Item m_spTick;
    std::unique_ptr<COmbrixTimer> m_pTimer;
};

}  // namespace ombrix::runtime
