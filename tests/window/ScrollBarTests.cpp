// The scroll bar control offscreen: its limit and clamping, a click beside
// the thumb pages, a dragged thumb reports its positions, and the track takes
// its parent's colour.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/window/OmbrixScrollBar.h"

using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CScrollBar;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;

using namespace ombrix;

namespace {

constexpr std::uint32_t kPageUp = 2;
constexpr std::uint32_t kPageDown = 3;
constexpr std::uint32_t kThumbPosition = 4;
constexpr std::uint32_t kThumbTrack = 5;
constexpr std::uint32_t kEndScroll = 8;
// All three bytes are equal, so the order of the colour channels plays no part in the comparison.
constexpr ColorRef kTrack = 0x464646;

struct Scroll {
    std::uint32_t code;
    int pos;
    // EXPECT_EQ on two vectors of Scroll needs this comparison.
    bool operator==(const Scroll& o) const { return code == o.code && pos == o.pos; }
};
// Lets a failed comparison print code and position instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Scroll& s)
{
    return out << "{" << s.code << ", " << s.pos << "}";
}

// What the bar tells its parent, and the track colour it answers.
class CBarParent : public CWindow {
public:
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        if (message == kWmVScroll) {
            // The low 16 bits are the code, the next 16 the position: 0x012D0005 becomes {5, 301}.
            // Positions above 65535 would not survive this packing.
            m_scrolls.push_back({static_cast<std::uint32_t>(wParam & 0xFFFF), static_cast<int>((wParam >> 16) & 0xFFFF)});
            m_bars.push_back(static_cast<WindowHandle>(lParam));
            // The parent only takes note and does not move the bar, so a position changes only
            // when a test sets it.
            return 0;
        }
        if (message == kWmCtlColorScrollBar) {
            // wParam is the address of the asker's struct; the 1 returned tells that the colour
            // was filled in.
            reinterpret_cast<ColorQuery*>(wParam)->background = kTrack;
            return 1;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    // Grows in step with m_bars: the same index in both belongs to the same message.
    std::vector<Scroll> m_scrolls;
    std::vector<WindowHandle> m_bars;
};

class ScrollBar : public ::testing::Test {
public:
    void SetUp() override
    {
        // Has to be in use before the windows below are created.
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        ASSERT_TRUE(m_parent.Create("Static", u"", kWsPopup | kWsVisible, Rect{100, 100, 300, 300}, nullptr));
        // 16 wide and 200 high, along the right edge of the 200 wide parent. The tests' pixel sums
        // rest on these sizes.
        ASSERT_TRUE(m_bar.Create(kWsVisible, Rect{184, 0, 200, 200}, &m_parent, 1001));
        PumpPendingMessages();
    }
    // From a height on the bar to a screen point: the parent's origin, the bar's left edge and
    // half its width, so OnBar(10) is {292, 110}.
    Point OnBar(int y) const { return Point{100 + 184 + 8, 100 + y}; }

    COffscreenPresentation* m_pScreen = nullptr;
    CBarParent m_parent;
    // Declared after the parent, so it is destroyed before it.
    CScrollBar m_bar;
};

TEST_F(ScrollBar, TheLimitLeavesTheLastPageInViewAndThePositionStaysWithinIt)
{
    // With a page the limit is max - page + 1, but not below min: 392 - 260 + 1 = 133, and 20 - 5
    // + 1 = 16. A page of 0 leaves the limit at max. The kept position is the asked one clamped to
    // min..limit.
    const struct {
        int min, max;
        unsigned page;
        int limit;
        int asked, kept;
    } cases[] = {
        {0, 100, 0, 100, 150, 100},
        {0, 392, 260, 133, 200, 133},
        {0, 392, 260, 133, -5, 0},
        {0, 200, 260, 0, 10, 0},  // everything in view
        {10, 20, 5, 16, 0, 10},
        {0, 0, 0, 0, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " page " << c.page);
        ASSERT_TRUE(m_bar.SetScrollInfo(ScrollInfo{c.min, c.max, c.page, 0}));
        EXPECT_EQ(m_bar.GetScrollLimit(), c.limit);
        m_bar.SetScrollPos(c.asked);
        EXPECT_EQ(m_bar.GetScrollPos(), c.kept);
    }
    // A range shrunk under the position takes the position along.
    m_bar.SetScrollInfo(ScrollInfo{0, 392, 260, 133});
    m_bar.SetScrollRange(0, 300);
    // 300 - 260 + 1 = 41, which is below the old position of 133.
    EXPECT_EQ(m_bar.GetScrollPos(), 300 - 259);
    CScrollBar unmade;
    EXPECT_FALSE(unmade.SetScrollInfo(ScrollInfo{0, 10, 1, 0})) << "no window";
}

TEST_F(ScrollBar, AClickBesideTheThumbPagesTowardsIt)
{
    m_bar.SetScrollInfo(ScrollInfo{0, 400, 100, 0});
    const Rect thumb = m_bar.ThumbRect();
    EXPECT_EQ(thumb.top, 0);
    // 0..400 holds 401 values, so the thumb is 20000 / 401 = 49 pixels high, rounded down.
    EXPECT_EQ(thumb.Height(), 200 * 100 / 401);
    m_pScreen->Click(OnBar(thumb.bottom + 20));
    PumpPendingMessages();
    // The parent ignored the page message, so the test moves the bar itself; the thumb then
    // touches the bottom and leaves track above it to click on.
    m_bar.SetScrollPos(m_bar.GetScrollLimit());
    EXPECT_EQ(m_bar.ThumbRect().bottom, 200);
    m_pScreen->Click(OnBar(10));
    PumpPendingMessages();
    // Page and end codes carry 0 as position, even for the second click, when the bar stands at
    // 301.
    EXPECT_EQ(m_parent.m_scrolls,
              (std::vector<Scroll>{{kPageDown, 0}, {kEndScroll, 0}, {kPageUp, 0}, {kEndScroll, 0}}));
    EXPECT_EQ(m_parent.m_bars, std::vector<WindowHandle>(4, m_bar.GetSafeHwnd()));
    EXPECT_EQ(m_bar.GetScrollPos(), m_bar.GetScrollLimit()) << "the parent moves the position, not the bar";
}

TEST_F(ScrollBar, ADraggedThumbReportsWhereItIsThenWhereItStopped)
{
    m_bar.SetScrollInfo(ScrollInfo{0, 400, 100, 0});  // limit 301, thumb 49 of 200
    // The thumb can travel 200 - 49 = 151 pixels.
    const int room = 200 - m_bar.ThumbRect().Height();
    // Grabs the thumb 10 pixels below its top; each later target adds the same 10, so what remains
    // is the distance the thumb moves.
    m_pScreen->MovePointer(OnBar(10));
    m_pScreen->PressButton();
    PumpPendingMessages();
    m_pScreen->MovePointer(OnBar(10 + room / 2));
    PumpPendingMessages();
    m_pScreen->MovePointer(OnBar(10 + room + 20));  // past the end: the limit
    PumpPendingMessages();
    m_pScreen->MovePointer(OnBar(10 + room + 30));  // no change, no message
    PumpPendingMessages();
    m_pScreen->ReleaseButton();
    PumpPendingMessages();
    // Pixels to position, rounded to the nearest: (75 * 301 + 75) / 151 = 150.
    const int half = (room / 2 * 301 + room / 2) / room;
    EXPECT_EQ(m_parent.m_scrolls, (std::vector<Scroll>{{kThumbTrack, half},
                                                      {kThumbTrack, 301},
                                                      {kThumbPosition, 301},
                                                      {kEndScroll, 0}}));
}

TEST_F(ScrollBar, TheTrackHasTheParentsColour)
{
    m_bar.SetScrollInfo(ScrollInfo{0, 400, 100, 0});
    PumpPendingMessages();
    // The point is below the 49 pixel thumb, so it shows bare track.
    EXPECT_EQ(m_pScreen->Pixel(m_parent.GetSafeHwnd(), Point{184 + 1, 150}), kTrack);
    EXPECT_NE(m_pScreen->Pixel(m_parent.GetSafeHwnd(), Point{184 + 8, 10}), kTrack) << "the thumb";
}

}  // namespace
