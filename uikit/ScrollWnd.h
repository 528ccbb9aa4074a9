#pragma once
// A window whose content is larger than its client area and scrolls in
// device pixels, by lines, pages, the thumb and the wheel. Only vertical
// scrolling exists until the horizontal bar is switched on.
#include "platform/graphics/OmbrixCanvas.h"
#include "platform/graphics/OmbrixGeometry.h"
#include "platform/window/OmbrixWindow.h"

namespace ombrix::uikit {

// Scroll-bar codes of kWmHScroll and kWmVScroll (low word of wParam; the
// thumb position in the high word).
constexpr std::uint32_t kSbLineUp = 0;
constexpr std::uint32_t kSbLineDown = 1;
constexpr std::uint32_t kSbPageUp = 2;
constexpr std::uint32_t kSbPageDown = 3;
constexpr std::uint32_t kSbThumbPosition = 4;
constexpr std::uint32_t kSbThumbTrack = 5;
constexpr std::uint32_t kSbTop = 6;
constexpr std::uint32_t kSbBottom = 7;
constexpr std::uint32_t kSbEndScroll = 8;
// No move in that direction (the other byte of OnScroll's code).
constexpr std::uint32_t kSbNone = 0xFF;

class CScrollWnd : public ombrix::platform::window::CWindow {
public:
    static const Size m_sizeDefault;

    // A page of the default is a tenth of the total, a line a tenth of the page.
    void SetScrollSizes(const Size& total, Size page = m_sizeDefault, Size line = m_sizeDefault);
    Size GetTotalSize() const { return m_total; }
    Size GetPageSize() const { return m_page; }
    Size GetLineSize() const { return m_line; }
    Point GetScrollPosition() const { return m_position; }
    void ScrollToPosition(Point position);
    void EnableHorizontalScrollbar(bool enable);
    // Whether a bar is shown: the content is larger than the client area.
    bool HasVerticalBar() const { return m_bVertBar; }
    bool HasHorizontalBar() const { return m_bHorzBar; }

    // code: horizontal code in the low byte, vertical in the high byte.
    virtual bool OnScroll(std::uint32_t code, std::uint32_t pos, bool doScroll);
    virtual bool OnScrollBy(Size size, bool doScroll);

    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;

    // Lines per wheel notch; 3 unless set.
    void SetWheelScrollLines(unsigned lines) { m_nWheelLines = lines; }

    // The vertical bar, drawn by the window over the right edge of its
    // client area while the content is taller: where the view is in the
    // content, its thumb to drag and its track to page with. Empty without.
    Rect GetVerticalBarRect() const;
    Rect GetVerticalThumbRect() const;
    // Its width at the window's DPI, whether shown or not.
    int VerticalBarWidth() const;

protected:
    void OnSize(int width, int height) override;
    void OnMouseWheel(WParam keys, int delta, Point point) override;

    // For the window's painting, last.
    void DrawVerticalBar(ombrix::platform::graphics::CCanvas& canvas) const;
    // The pointer's button on the bar, and the moves of a drag it started:
    // true when the bar took it.
    bool BarButtonDown(Point point);
    bool BarMouseMove(Point point);
    bool BarButtonUp(Point point);

    void UpdateBars();
    // How far each position can go.
    Point ScrollLimit() const;

private:
    void ScrollWindowBy(int dx, int dy);

    bool m_bInUpdateBars = false;
    Size m_total;
    Size m_page;
    Size m_line;
    bool m_bHorzEnabled = false;
    bool m_bVertBar = false;
    bool m_bHorzBar = false;
    Point m_position;
    unsigned m_nWheelLines = 3;
    // Where the thumb was taken, from its top; -1 while not dragged.
    int m_nThumbGrip = -1;
};

}  // namespace ombrix::uikit
