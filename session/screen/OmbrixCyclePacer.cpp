#include "session/screen/OmbrixCyclePacer.h"

#include <algorithm>
#include <vector>

namespace ombrix::screen {

namespace {

// How long a wait for drawing goes before it listens for a stop.
constexpr std::chrono::milliseconds kStopSlice{20};

}  // namespace

COmbrixCyclePacer::COmbrixCyclePacer(std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> watch, Clock clock)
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
    std::vector<ombrix::platform::screen::OmbrixScreenRect> rects;
    const bool reported = m_spWatch->Take(rects);
    // The first cycle reads everything whatever was drawn before it.
    m_bStill = (reported && rects.empty()) || m_bFirst;
    m_bFirst = false;
}

COmbrixCyclePacer::Wake COmbrixCyclePacer::WaitNext(std::chrono::milliseconds interval, const StopWait& stopWait)
{
    // One read of the clock: an owner's clock may count its reads.
    auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(m_started + interval - m_clock()),
                         std::chrono::milliseconds(0));
    if (!m_spWatch || !m_bStill) {
        return stopWait(left) ? Wake::Stopped : Wake::Tick;
    }
    while (left > std::chrono::milliseconds(0)) {
        const auto slice = std::min(left, kStopSlice);
        if (m_spWatch->Wait(slice)) {
            return stopWait(std::chrono::milliseconds(0)) ? Wake::Stopped : Wake::Damage;
        }
        if (stopWait(std::chrono::milliseconds(0))) {
            return Wake::Stopped;
        }
        left -= slice;
    }
    return Wake::Tick;
}

std::chrono::steady_clock::duration COmbrixCyclePacer::BeginWait(std::chrono::milliseconds interval)
{
    const auto left = std::max(m_started + interval - m_clock(), std::chrono::steady_clock::duration(0));
    m_left = std::chrono::ceil<std::chrono::milliseconds>(left);
    m_bWatching = m_spWatch && m_bStill;
    return m_bWatching ? std::chrono::steady_clock::duration(0) : left;
}

std::optional<COmbrixCyclePacer::Wake> COmbrixCyclePacer::Look(std::chrono::milliseconds& next)
{
    if (!m_bWatching || m_left <= std::chrono::milliseconds(0)) {
        return Wake::Tick;
    }
    if (m_spWatch->Wait(std::chrono::milliseconds(0))) {
        return Wake::Damage;
    }
    next = std::min(m_left, kLookSlice);
    m_left -= next;
    return std::nullopt;
}

}  // namespace ombrix::screen
