#include "uikit/ScrollWnd.h"

#include <algorithm>
#include <climits>

using ombrix::platform::graphics::CCanvas;
using ombrix::platform::window::CWindow;

namespace ombrix::uikit {

namespace {
// Lines per notch that mean "a page per notch".
constexpr unsigned kWheelPageScroll = UINT_MAX;
// The bar at 96 DPI, and the shortest its thumb gets.
constexpr int kBarWidth = 12;
constexpr int kMinThumb = 16;
constexpr ColorRef kBarTrack = 0xD4D4D4;
constexpr ColorRef kBarThumb = 0x8C8C8C;
constexpr ColorRef kBarThumbDragged = 0x5F5F5F;
}  // namespace

const Size CScrollWnd::m_sizeDefault{0, 0};

void CScrollWnd::SetScrollSizes(const Size& total, Size page, Size line)
{
    m_total = total;
    m_page = page == m_sizeDefault ? Size{total.cx / 10, total.cy / 10} : page;
    m_line = line == m_sizeDefault ? Size{m_page.cx / 10, m_page.cy / 10} : line;
    UpdateBars();
    if (IsWindowVisible()) {
        Invalidate();
    }
}

void CScrollWnd::EnableHorizontalScrollbar(bool enable)
{
    m_bHorzEnabled = enable;
    UpdateBars();
}

Point CScrollWnd::ScrollLimit() const
{
    const Rect client = GetClientRect();
    return Point{m_bHorzBar ? std::max(0, m_total.cx - client.Width()) : 0,
                 m_bVertBar ? std::max(0, m_total.cy - client.Height()) : 0};
}

void CScrollWnd::UpdateBars()
{
    if (m_bInUpdateBars) {
        return;
    }
    m_bInUpdateBars = true;
    const Rect client = GetClientRect();
    m_bVertBar = m_total.cy > client.Height();
    m_bHorzBar = m_bHorzEnabled && m_total.cx > client.Width();
    // A bar that goes, or a larger client area, brings the content back in.
    const Point limit = ScrollLimit();
    const Point clamped{std::clamp(m_position.x, 0, limit.x), std::clamp(m_position.y, 0, limit.y)};
    if (!(clamped == m_position)) {
        ScrollWindowBy(m_position.x - clamped.x, m_position.y - clamped.y);
        m_position = clamped;
    }
    m_bInUpdateBars = false;
}

void CScrollWnd::ScrollToPosition(Point position)
{
    const Point limit = ScrollLimit();
    const Point target{std::clamp(position.x, 0, limit.x), std::clamp(position.y, 0, limit.y)};
    ScrollWindowBy(m_position.x - target.x, m_position.y - target.y);
    m_position = target;
}

void CScrollWnd::ScrollWindowBy(int dx, int dy)
{
    if (dx == 0 && dy == 0) {
        return;
    }
    // The children move with the content.
    for (CWindow* child : Children()) {
        const Rect r = child->GetWindowRect();
        const Point origin = ClientToScreen(Point{0, 0});
        child->MoveWindow(r.Offset(dx - origin.x, dy - origin.y));
    }
    Invalidate();
}

bool CScrollWnd::OnScroll(std::uint32_t code, std::uint32_t pos, bool doScroll)
{
    auto step = [&](std::uint32_t part, int current, int line, int page) {
        switch (part) {
        case kSbTop: return 0;
        case kSbBottom: return INT_MAX;
        case kSbLineUp: return current - line;
        case kSbLineDown: return current + line;
        case kSbPageUp: return current - page;
        case kSbPageDown: return current + page;
        case kSbThumbTrack: return static_cast<int>(pos);
        default: return current;
        }
    };
    const int x = step(code & 0xFF, m_position.x, m_line.cx, m_page.cx);
    const int y = step((code >> 8) & 0xFF, m_position.y, m_line.cy, m_page.cy);
    // Differences in 64 bits: a jump to the bottom is INT_MAX away.
    const long long dx = static_cast<long long>(x) - m_position.x;
    const long long dy = static_cast<long long>(y) - m_position.y;
    return OnScrollBy(Size{static_cast<int>(std::clamp<long long>(dx, INT_MIN, INT_MAX)),
                           static_cast<int>(std::clamp<long long>(dy, INT_MIN, INT_MAX))},
                      doScroll);
}

bool CScrollWnd::OnScrollBy(Size size, bool doScroll)
{
    if (!m_bVertBar) {
        size.cy = 0;
    }
    if (!m_bHorzBar) {
        size.cx = 0;
    }
    const Point limit = ScrollLimit();
    const Point target{
        static_cast<int>(std::clamp<long long>(static_cast<long long>(m_position.x) + size.cx, 0, limit.x)),
        static_cast<int>(std::clamp<long long>(static_cast<long long>(m_position.y) + size.cy, 0, limit.y))};
    if (target == m_position) {
        return false;
    }
    if (doScroll) {
        ScrollWindowBy(m_position.x - target.x, m_position.y - target.y);
        m_position = target;
    }
    return true;
}

LResult CScrollWnd::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == kWmVScroll || message == kWmHScroll) {
        const std::uint32_t part = static_cast<std::uint32_t>(wParam & 0xFFFF);
        // The thumb's position as the bar reports it: 16 bits.
        const std::uint32_t pos = static_cast<std::uint32_t>((wParam >> 16) & 0xFFFF);
        if (message == kWmVScroll) {
            OnScroll((part << 8) | kSbNone, pos, true);
        } else {
            OnScroll((kSbNone << 8) | (part & 0xFF), pos, true);
        }
        return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

void CScrollWnd::OnSize(int, int)
{
    UpdateBars();
}

void CScrollWnd::OnMouseWheel(WParam keys, int delta, Point)
{
    if (keys & (kMkShift | kMkControl)) {
        return;
    }
    const bool vertical = m_bVertBar;
    if (!vertical && !m_bHorzBar) {
        return;
    }
    const int page = vertical ? m_page.cy : m_page.cx;
    const int line = vertical ? m_line.cy : m_line.cx;
    int displacement;
    if (m_nWheelLines == kWheelPageScroll) {
        displacement = delta > 0 ? -page : page;
    } else {
        const long long lines = -static_cast<long long>(delta) * m_nWheelLines / kWheelDelta;
        displacement = static_cast<int>(std::clamp<long long>(lines * line, -page, page));
    }
    OnScrollBy(vertical ? Size{0, displacement} : Size{displacement, 0}, true);
}

int CScrollWnd::VerticalBarWidth() const
{
    return static_cast<int>((kBarWidth * static_cast<long long>(GetDpi()) + 48) / 96);
}

Rect CScrollWnd::GetVerticalBarRect() const
{
    if (!m_bVertBar) {
        return Rect{};
    }
    const Rect client = GetClientRect();
    return Rect{client.right - VerticalBarWidth(), client.top, client.right, client.bottom};
}

Rect CScrollWnd::GetVerticalThumbRect() const
{
    const Rect bar = GetVerticalBarRect();
    if (bar.IsEmpty() || m_total.cy <= 0) {
        return Rect{};
    }
    // As long against the bar as the view is against the content.
    const long long track = bar.Height();
    const long long shortest = std::min<long long>(kMinThumb, track);
    const int length =
        static_cast<int>(std::clamp<long long>(track * GetClientRect().Height() / m_total.cy, shortest, track));
    const int span = bar.Height() - length;
    const int limit = ScrollLimit().y;
    const int top = limit > 0 ? static_cast<int>(static_cast<long long>(span) * m_position.y / limit) : 0;
    return Rect{bar.left, bar.top + top, bar.right, bar.top + top + length};
}

void CScrollWnd::DrawVerticalBar(CCanvas& canvas) const
{
    const Rect bar = GetVerticalBarRect();
    if (bar.IsEmpty()) {
        return;
    }
    canvas.FillRect(bar, kBarTrack);
    const Rect thumb = GetVerticalThumbRect();
    const int inset = bar.Width() / 4;
    canvas.FillRect(Rect{thumb.left + inset, thumb.top + 1, thumb.right - inset, thumb.bottom - 1},
                    m_nThumbGrip >= 0 ? kBarThumbDragged : kBarThumb);
}

bool CScrollWnd::BarButtonDown(Point point)
{
    if (!GetVerticalBarRect().Contains(point)) {
        return false;
    }
    const Rect thumb = GetVerticalThumbRect();
    if (thumb.Contains(point)) {
        m_nThumbGrip = point.y - thumb.top;
        SetCapture();
        Invalidate();
    } else {
        OnScroll(((point.y < thumb.top ? kSbPageUp : kSbPageDown) << 8) | kSbNone, 0, true);
    }
    return true;
}

bool CScrollWnd::BarMouseMove(Point point)
{
    if (m_nThumbGrip < 0) {
        return false;
    }
    const Rect bar = GetVerticalBarRect();
    const Rect thumb = GetVerticalThumbRect();
    const int span = bar.Height() - thumb.Height();
    if (span > 0) {
        const int top = std::clamp(point.y - m_nThumbGrip - bar.top, 0, span);
        ScrollToPosition(Point{m_position.x, static_cast<int>(static_cast<long long>(top) * ScrollLimit().y / span)});
    }
    return true;
}

bool CScrollWnd::BarButtonUp(Point point)
{
    if (m_nThumbGrip < 0) {
        return GetVerticalBarRect().Contains(point);
    }
    m_nThumbGrip = -1;
    if (GetCapture() == this) {
        ReleaseCapture();
    }
    Invalidate();
    return true;
}

}  // namespace ombrix::uikit
