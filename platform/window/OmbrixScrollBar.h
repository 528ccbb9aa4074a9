#pragma once
// A vertical scroll bar control: a range, a page and a position, a thumb in
// proportion to the page, and the parent told of every move as kWmVScroll
// (low word the code, high word the thumb position for the thumb codes,
// lParam the bar's handle). Its track is drawn in the colour its parent
// answers to kWmCtlColorScrollBar.
#include <cstdint>

#include "platform/window/OmbrixWindow.h"

namespace ombrix::platform::window {

constexpr std::uint32_t kWmCtlColorScrollBar = 0x0137;

struct ScrollInfo {
    int min = 0;
    int max = 0;
    unsigned page = 0;
    int pos = 0;
};

class CScrollBar : public CWindow {
public:
    bool Create(std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id);

    // The position is kept within the new range. False without the window.
    bool SetScrollInfo(const ScrollInfo& info, bool redraw = true);
    ScrollInfo GetScrollInfo() const { return m_info; }
    void SetScrollRange(int min, int max, bool redraw = true);
    // Clamped to min..GetScrollLimit(); returns the position before.
    int SetScrollPos(int pos, bool redraw = true);
    int GetScrollPos() const { return m_info.pos; }
    // The greatest position: the maximum less the page plus one (with a page),
    // never below the minimum.
    int GetScrollLimit() const;

    // The thumb, in the client area.
    Rect ThumbRect() const;

    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;

protected:
    void OnLButtonDown(WParam keys, Point point) override;
    void OnMouseMove(WParam keys, Point point) override;
    void OnLButtonUp(WParam keys, Point point) override;

private:
    void Notify(std::uint32_t code, int pos = 0);
    int PositionAt(int thumbTop) const;

    ScrollInfo m_info;
    bool m_bDragging = false;
    int m_nGrabOffset = 0;
    int m_nTrackPos = 0;
};

}  // namespace ombrix::platform::window

// Code in every folder names these as the system's own names, from the ombrix:: scope.
namespace ombrix {
using platform::window::kWmCtlColorScrollBar;
using platform::window::ScrollInfo;
}  // namespace ombrix
