/*
 * Turns a range, a page and a position into a thumb rectangle, and mouse drags back into
 * positions. The bar does not scroll by itself: a click beside the thumb or a drag sends
 * kWmVScroll to the parent, and the thumb moves when SetScrollPos or SetScrollInfo is called in
 * answer. A drag runs from button down through mouse moves to button up under mouse capture, with
 * the last reported position kept in m_nTrackPos. ThumbRect and PositionAt are inverse mappings
 * over the same free track, so a change to one needs the matching change in the other.
 */
#include "platform/window/OmbrixScrollBar.h"

#include <algorithm>

using ombrix::platform::graphics::CCanvas;

namespace ombrix::platform::window {

namespace {

constexpr ColorRef kDefaultTrack = MakeColorRef(0xE8, 0xE8, 0xE8);
constexpr ColorRef kThumb = MakeColorRef(0x9A, 0x9A, 0x9A);
constexpr ColorRef kThumbDragged = MakeColorRef(0xC0, 0xC0, 0xC0);
constexpr int kMinThumb = 12;
constexpr int kThumbInset = 3;
// Scroll-bar codes (kept here: the toolkit's own list lives above this layer).
constexpr std::uint32_t kCodePageUp = 2;
constexpr std::uint32_t kCodePageDown = 3;
constexpr std::uint32_t kCodeThumbPosition = 4;
constexpr std::uint32_t kCodeThumbTrack = 5;
constexpr std::uint32_t kCodeEndScroll = 8;

}  // namespace

bool CScrollBar::Create(std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id)
{
    return CWindow::Create("Static", u"", style | kWsChild, rect, parent, id);
}

bool CScrollBar::SetScrollInfo(const ScrollInfo& info, bool redraw)
{
    if (GetSafeHwnd() == 0) {
        return false;
    }
    m_info = info;
    if (m_info.max < m_info.min) {
        m_info.max = m_info.min;
    }
    // Must follow the store above and the repair of max, because GetScrollLimit reads m_info.
    m_info.pos = std::clamp(m_info.pos, m_info.min, GetScrollLimit());
    if (redraw) {
        Invalidate();
    }
    return true;
}

void CScrollBar::SetScrollRange(int min, int max, bool redraw)
{
    // Starts from the present values, so the page stays and the position is clamped again to the
    // new range.
    ScrollInfo info = m_info;
    info.min = min;
    info.max = max;
    SetScrollInfo(info, redraw);
}

int CScrollBar::SetScrollPos(int pos, bool redraw)
{
    const int before = m_info.pos;
    m_info.pos = std::clamp(pos, m_info.min, GetScrollLimit());
    if (redraw && before != m_info.pos) {
        Invalidate();
    }
    return before;
}

int CScrollBar::GetScrollLimit() const
{
    // Worked in 64 bits, since an unsigned page can exceed an int. With 0..99 and a page of 10 the
    // limit is 99 - 9 = 90; a page larger than the range gives min.
    const long long page = m_info.page > 0 ? static_cast<long long>(m_info.page) - 1 : 0;
    const long long limit = static_cast<long long>(m_info.max) - page;
    return static_cast<int>(std::max<long long>(limit, m_info.min));
}

Rect CScrollBar::ThumbRect() const
{
    const Rect client = GetClientRect();
    const long long range = static_cast<long long>(m_info.max) - m_info.min + 1;
    const int track = client.Height();
    if (range <= 0 || track <= 0) {
        return Rect{};
    }
    // On a track of 200 with 0..99 and a page of 10 the thumb is 200 * 10 / 100 = 20 high. Short
    // results grow to kMinThumb, but never past the track.
    int thumb = m_info.page == 0 ? kMinThumb
                                 : static_cast<int>(std::min<long long>(track, track * static_cast<long long>(m_info.page) / range));
    thumb = std::min(track, std::max(thumb, kMinThumb));
    const int span = GetScrollLimit() - m_info.min;
    // The thumb travels over the track less its own height: at position 45 of 90 its top is 180 *
    // 45 / 90 = 90.
    const int top = span <= 0 ? 0
                              : static_cast<int>(static_cast<long long>(track - thumb) * (m_info.pos - m_info.min) / span);
    return Rect{client.left + kThumbInset, top, client.right - kThumbInset, top + thumb};
}

int CScrollBar::PositionAt(int thumbTop) const
{
    const Rect thumb = ThumbRect();
    const int room = GetClientRect().Height() - thumb.Height();
    const int span = GetScrollLimit() - m_info.min;
    if (room <= 0 || span <= 0) {
        return m_info.min;
    }
    const int top = std::clamp(thumbTop, 0, room);
    // Half of room is added to round to the nearest position. With room 180 and span 90, a top of
    // 91 gives (8190 + 90) / 180 = 46.
    return m_info.min + static_cast<int>((static_cast<long long>(top) * span + room / 2) / room);
}

void CScrollBar::OnPaint(CCanvas& canvas)
{
    // The parent answers by writing into this query through its address; if it writes nothing, the
    // default track colour stays.
    ColorQuery colors{0, kDefaultTrack, false};
    if (CWindow* parent = GetParent()) {
        parent->SendMessage(kWmCtlColorScrollBar, reinterpret_cast<WParam>(&colors),
                            static_cast<LParam>(GetSafeHwnd()));
    }
    canvas.FillRect(GetClientRect(), colors.background);
    const Rect thumb = ThumbRect();
    if (!thumb.IsEmpty()) {
        canvas.FillRect(thumb, m_bDragging ? kThumbDragged : kThumb);
    }
}

void CScrollBar::Notify(std::uint32_t code, int pos)
{
    if (CWindow* parent = GetParent()) {
        parent->SendMessage(kWmVScroll, MakeWParam(code, static_cast<std::uint32_t>(pos)),
                            static_cast<LParam>(GetSafeHwnd()));
    }
}

void CScrollBar::OnLButtonDown(WParam, Point point)
{
    if (!IsWindowEnabled()) {
        return;
    }
    const Rect thumb = ThumbRect();
    if (point.y < thumb.top) {
        Notify(kCodePageUp);
        Notify(kCodeEndScroll);
        return;
    }
    if (point.y >= thumb.bottom) {
        Notify(kCodePageDown);
        Notify(kCodeEndScroll);
        return;
    }
    m_bDragging = true;
    // Remembering where the thumb was gripped keeps it from jumping its top edge to the pointer on
    // the first move.
    m_nGrabOffset = point.y - thumb.top;
    m_nTrackPos = m_info.pos;
    SetCapture();
    Invalidate();
}

void CScrollBar::OnMouseMove(WParam, Point point)
{
    if (!m_bDragging) {
        return;
    }
    const int pos = PositionAt(point.y - m_nGrabOffset);
    // Several pixels can map to one position, so the parent hears only of changes.
    if (pos != m_nTrackPos) {
        m_nTrackPos = pos;
        Notify(kCodeThumbTrack, pos);
    }
}

void CScrollBar::OnLButtonUp(WParam, Point)
{
    if (!m_bDragging) {
        return;
    }
    // Cleared before the parent is told, so that its handlers find the drag over and a repaint
    // uses the normal thumb colour.
    m_bDragging = false;
    if (GetCapture() == this) {
        ReleaseCapture();
    }
    // Sends the last tracked position, not one worked out from the release point. A press without
    // a move therefore reports the starting position.
    Notify(kCodeThumbPosition, m_nTrackPos);
    Notify(kCodeEndScroll);
    Invalidate();
}

}  // namespace ombrix::platform::window
