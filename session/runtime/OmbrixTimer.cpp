#include "session/runtime/OmbrixTimer.h"

#include <algorithm>
#include <mutex>

#include <boost/asio/steady_timer.hpp>

#include "platform/logging/OmbrixLog.h"

namespace ombrix::runtime {

struct COmbrixTimer::CState {
    CState(boost::asio::io_context& ioService, Tick fnTick) : timer(ioService), tick(std::move(fnTick)) {}

    // Guards the Asio timer, which is not safe to use from two threads at once.
    std::mutex mutex;
    boost::asio::steady_timer timer;
    const Tick tick;
    // A wait belongs to the arming that made it: Stop and every new arming
    // leave older waits nothing to do.
    std::uint64_t nGeneration = 0;
    std::chrono::milliseconds period{0};
    bool bArmed = false;
};

COmbrixTimer::COmbrixTimer(boost::asio::io_context& ioService, Tick tick)
    : m_spState(std::make_shared<CState>(ioService, std::move(tick)))
{
}

COmbrixTimer::~COmbrixTimer()
{
    Stop();
}

void COmbrixTimer::Start(std::chrono::milliseconds period)
{
    period = std::max(period, std::chrono::milliseconds(1));
    Arm(period, period);
}

void COmbrixTimer::Once(std::chrono::steady_clock::duration delay)
{
    Arm(std::max(delay, std::chrono::steady_clock::duration(0)), std::chrono::milliseconds(0));
}

namespace {

// Waits for the state's timer as armed in generation nGeneration; on expiry
// arms the next period (when periodic) and then ticks, outside the lock.
template <class StatePtr>
void Wait(const StatePtr& spState, std::uint64_t nGeneration)
{
    std::weak_ptr<typename StatePtr::element_type> wpState = spState;
    spState->timer.async_wait([wpState, nGeneration](const boost::system::error_code& error) {
        if (error) {
            return;
        }
        auto spState = wpState.lock();
        if (!spState) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(spState->mutex);
            if (spState->nGeneration != nGeneration || !spState->bArmed) {
                return;
            }
            if (spState->period.count() > 0) {
                spState->timer.expires_at(spState->timer.expiry() + spState->period);
                Wait(spState, nGeneration);
            } else {
                spState->bArmed = false;
            }
        }
        try {
            if (spState->tick) {
                spState->tick();
            }
        }
        OMBRIX_CATCH_ALL()
    });
}

}  // namespace

void COmbrixTimer::Arm(std::chrono::steady_clock::duration delay, std::chrono::milliseconds period)
{
    try {
        std::lock_guard<std::mutex> lock(m_spState->mutex);
        ++m_spState->nGeneration;
        m_spState->period = period;
        m_spState->bArmed = true;
        m_spState->timer.expires_after(delay);
        Wait(m_spState, m_spState->nGeneration);
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixTimer::Stop()
{
    try {
        std::lock_guard<std::mutex> lock(m_spState->mutex);
        ++m_spState->nGeneration;
        m_spState->bArmed = false;
        m_spState->timer.cancel();
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixTimer::IsArmed() const
{
    std::lock_guard<std::mutex> lock(m_spState->mutex);
    return m_spState->bArmed;
}

}  // namespace ombrix::runtime
