#include "OmbrixCyclePacer.h"

#include <algorithm>
#include <vector>

namespace ombrix {

namespace {

// How long a wait for drawing goes before it listens for a stop.
constexpr std::chrono::milliseconds kStopSlice{20};

}  // namespace

COmbrixCyclePacer::COmbrixCyclePacer(std::shared_ptr<platform::IOmbrixDamage> watch, Clock clock)
    : m_spWatch(std::move(watch)), m_clock(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now))
{
}

void COmbrixCyclePacer::CycleStarted()
{
    CycleStarted(m_clock());
}

void COmbrixCyclePacer::CycleStarted(std::chrono::steady_clock::time_point start)
{
    m_started = start;
    if (!m_spWatch) {
        return;
    }
    std::vector<platform::OmbrixScreenRect> rects;
    m_bStill = m_spWatch->Take(rects) && rects.empty();
}

COmbrixCyclePacer::Wake COmbrixCyclePacer::WaitNext(std::chrono::milliseconds interval, const StopWait& stopWait)
{
    const auto due = m_started + interval;
    if (!m_spWatch || !m_bStill) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - m_clock());
        return stopWait(std::max(left, std::chrono::milliseconds(0))) ? Wake::Stopped : Wake::Tick;
    }
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - m_clock());
        if (left <= std::chrono::milliseconds(0)) {
            return stopWait(std::chrono::milliseconds(0)) ? Wake::Stopped : Wake::Tick;
        }
        if (m_spWatch->Wait(std::min(left, kStopSlice))) {
            return stopWait(std::chrono::milliseconds(0)) ? Wake::Stopped : Wake::Damage;
        }
        if (stopWait(std::chrono::milliseconds(0))) {
            return Wake::Stopped;
        }
    }
}

}  // namespace ombrix
