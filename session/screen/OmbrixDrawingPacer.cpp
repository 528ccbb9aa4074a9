#include "session/screen/OmbrixDrawingPacer.h"

#include <algorithm>
#include <vector>

namespace ombrix {

COmbrixDrawingPacer::COmbrixDrawingPacer(std::shared_ptr<platform::IOmbrixDamage> watch,
                                         std::chrono::milliseconds interval)
    : m_spWatch(std::move(watch)), m_interval(interval)
{
}

bool COmbrixDrawingPacer::Drawn()
{
    return !m_spWatch || m_spWatch->Wait(std::chrono::milliseconds(0));
}

COmbrixDrawingPacer::TimePoint COmbrixDrawingPacer::Due(TimePoint now, bool drawn)
{
    TimePoint due = now;
    if (!m_bFirst) {
        due = std::max(now, (drawn ? m_lastCapture : m_lastCycle) + m_interval);
    }
    m_due = due;
    return due;
}

void COmbrixDrawingPacer::CycleStarted(TimePoint start)
{
    // Late by less than an interval: counted from when it was due. Cycles
    // so counted still lie an interval apart, so the rate keeps its bound.
    const TimePoint counted = m_due && start >= *m_due && start - *m_due < m_interval ? *m_due : start;
    m_due.reset();
    bool captured = true;
    if (m_spWatch) {
        std::vector<platform::OmbrixScreenRect> rects;
        const bool reported = m_spWatch->Take(rects);
        captured = m_bFirst || !reported || !rects.empty();
    }
    m_bFirst = false;
    m_lastCycle = counted;
    if (captured) {
        m_lastCapture = counted;
    }
}

}  // namespace ombrix
