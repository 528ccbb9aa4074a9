#include "session/messages/OmbrixChangedFrame.h"

#include <algorithm>
#include <atomic>

namespace ombrix::messages {

using ombrix::Rect;

namespace {

Rect Around(const Rect& a, const Rect& b)
{
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool Inside(const Rect& inner, const Rect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Together exactly one rectangle: the same rows, touching or overlapping
// columns, or the other way round.
bool MakeOne(const Rect& a, const Rect& b)
{
    return (a.top == b.top && a.bottom == b.bottom && a.left <= b.right && b.left <= a.right) ||
           (a.left == b.left && a.right == b.right && a.top <= b.bottom && b.top <= a.bottom);
}

std::atomic<std::uint64_t> g_nLastSerial{0};

}  // namespace

void COmbrixFrameChanges::Add(const Rect& part)
{
    if (m_bAll || part.IsEmpty()) {
        return;
    }
    // Tiles come row by row: a part grows along its row, then the rows that
    // grew alike join. Each join may allow another, so the grown part is
    // looked at against every other again.
    Rect grown = part;
    for (bool bJoined = true; bJoined;) {
        bJoined = false;
        for (auto it = m_vParts.begin(); it != m_vParts.end(); ++it) {
            if (Inside(grown, *it)) {
                return;
            }
            if (Inside(*it, grown) || MakeOne(*it, grown)) {
                grown = Around(grown, *it);
                m_vParts.erase(it);
                bJoined = true;
                break;
            }
        }
    }
    m_vParts.push_back(grown);
    if (m_vParts.size() > kMaxParts) {
        Rect around = m_vParts.front();
        for (const Rect& r : m_vParts) {
            around = Around(around, r);
        }
        m_vParts.assign(1, around);
    }
}

void COmbrixFrameChanges::Add(const COmbrixFrameChanges& other)
{
    if (other.m_bAll) {
        AddAll();
        return;
    }
    for (const Rect& part : other.m_vParts) {
        Add(part);
    }
}

void COmbrixFrameChanges::AddAll()
{
    m_bAll = true;
    m_vParts.clear();
}

void COmbrixFrameChanges::Clear()
{
    m_bAll = false;
    m_vParts.clear();
}

COmbrixFrameChanges COmbrixFrameChanges::Within(const Rect& area) const
{
    COmbrixFrameChanges within;
    if (m_bAll) {
        within.AddAll();
        return within;
    }
    for (const Rect& part : m_vParts) {
        within.Add(part.Intersect(area).Offset(-area.left, -area.top));
    }
    return within;
}

OmbrixChangedFrame::OmbrixChangedFrame() : OmbrixImage(eRaw), m_nSerial(++g_nLastSerial)
{
    m_changes.AddAll();
}

void OmbrixChangedFrame::SetChanges(std::uint64_t nBase, COmbrixFrameChanges changes)
{
    m_nBase = changes.IsAll() ? 0 : nBase;
    m_changes = std::move(changes);
    if (m_nBase == 0) {
        m_changes.AddAll();
    }
}

void OmbrixChangedFrame::Absorb(const OmbrixChangedFrame& older)
{
    if (m_nBase == 0 || m_nBase != older.m_nSerial) {
        return;
    }
    m_changes.Add(older.m_changes);
    m_nBase = m_changes.IsAll() ? 0 : older.m_nBase;
    if (m_nBase == 0) {
        m_changes.AddAll();
    }
}

}  // namespace ombrix::messages
