#include "session/screen/OmbrixDrawingPacer.h"

#include <algorithm>
#include <vector>

namespace ombrix::screen {

COmbrixDrawingPacer::COmbrixDrawingPacer(std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> watch,
                                         std::chrono::milliseconds interval)
    : m_spWatch(std::move(watch)), m_interval(interval)
{
}

bool COmbrixDrawingPacer::Drawn()
{
    return m_bHeld || !m_spWatch || m_spWatch->Wait(std::chrono::milliseconds(0));
}

COmbrixDrawingPacer::TimePoint COmbrixDrawingPacer::Due(TimePoint now, bool drawn)
{
    TimePoint due = now;
    if (!m_bFirst) {
        due = std::max(now, (drawn ? m_lastCapture : m_lastCycle) + m_interval);
        if (drawn && due == now && m_spWatch) {
            due = Settled(now);
        }
    }
    m_due = due;
    return due;
}

COmbrixDrawingPacer::TimePoint COmbrixDrawingPacer::Settled(TimePoint now)
{
    if (!m_settleSince) {
        m_settleSince = now;
    }
    // Asked again before the look (the owner arms its timer after a call of
    // its own): the answer stands.
    if (m_nextLook && now < *m_nextLook) {
        return *m_nextLook;
    }
    if (now - *m_settleSince >= kMaxSettle || !m_spWatch->Wait(std::chrono::milliseconds(0))) {
        return now;
    }
    // Taken now, so that the next look sees only what comes after; the
    // capture reads it all the same.
    std::vector<ombrix::platform::screen::OmbrixScreenRect> rects;
    if (!m_spWatch->Take(rects) || !rects.empty()) {
        m_bHeld = true;
    }
    m_nextLook = std::min(now + kSettle, *m_settleSince + kMaxSettle);
    return *m_nextLook;
}

void COmbrixDrawingPacer::CycleStarted(TimePoint start)
{
    // Late by less than an interval: counted from when it was due. Cycles
    // so counted still lie an interval apart, so the rate keeps its bound.
    const TimePoint counted = m_due && start >= *m_due && start - *m_due < m_interval ? *m_due : start;
    m_due.reset();
    bool captured = true;
    if (m_spWatch) {
        std::vector<ombrix::platform::screen::OmbrixScreenRect> rects;
        const bool reported = m_spWatch->Take(rects);
        captured = m_bFirst || m_bHeld || !reported || !rects.empty();
    }
    m_bHeld = false;
    m_settleSince.reset();
    m_nextLook.reset();
    m_bFirst = false;
    m_lastCycle = counted;
    if (captured) {
        m_lastCapture = counted;
    }
}

}  // namespace ombrix::screen
