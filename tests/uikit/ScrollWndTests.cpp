/*
 * Drives a CScrollWnd through its content sizes, scroll messages, mouse wheel and direct
 * positioning, and checks the position it reports after each step. The fixture makes a new window
 * for each test, which then sets the content size before it scrolls, because the furthest position
 * is the content size less the window size. Tables of cases run in order on one window, so an
 * expected position builds on the rows before it.
 */
#include <gtest/gtest.h>

#include "platform/window/OmbrixOffscreenPresentation.h"
#include "uikit/ScrollWnd.h"

using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::GetPresentation;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::CScrollWnd;
using ombrix::uikit::kSbBottom;
using ombrix::uikit::kSbEndScroll;
using ombrix::uikit::kSbLineDown;
using ombrix::uikit::kSbLineUp;
using ombrix::uikit::kSbPageDown;
using ombrix::uikit::kSbPageUp;
using ombrix::uikit::kSbThumbPosition;
using ombrix::uikit::kSbThumbTrack;
using ombrix::uikit::kSbTop;
using namespace ombrix;

namespace {

// A 200 x 100 scroll window over content of 1000 x 2000.
class ScrollWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The offscreen presentation goes in before the window is created, so that the window
        // belongs to it and needs no display.
        ASSERT_NE(UsePresentation(std::make_unique<COffscreenPresentation>()), nullptr);
        ASSERT_TRUE(m_wnd.Create("Static", u"", kWsPopup | kWsVisible, Rect{0, 0, 200, 100}, nullptr));
    }
    CScrollWnd m_wnd;
};

}  // namespace

// A page of zero becomes a tenth of the total, and a line of zero a tenth of the resulting page,
// both rounded down: 19 x 9 gives a page of 1 x 0 and so a line of 0 x 0. Sizes that are not zero
// are kept as given.
TEST_F(ScrollWindows, DefaultPageAndLineAreTenthsOfWhatIsAbove)
{
    struct Case {
        Size total, page, line;
        Size expectedPage, expectedLine;
    };
    const std::vector<Case> cases = {
        {{1000, 2000}, {0, 0}, {0, 0}, {100, 200}, {10, 20}},
        {{1000, 2000}, {50, 70}, {0, 0}, {50, 70}, {5, 7}},
        {{1000, 2000}, {50, 70}, {3, 4}, {50, 70}, {3, 4}},
        {{19, 9}, {0, 0}, {0, 0}, {1, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        m_wnd.SetScrollSizes(c.total, c.page, c.line);
        EXPECT_EQ(m_wnd.GetTotalSize(), c.total);
        EXPECT_EQ(m_wnd.GetPageSize(), c.expectedPage) << c.total.cx << "x" << c.total.cy;
        EXPECT_EQ(m_wnd.GetLineSize(), c.expectedLine) << c.total.cx << "x" << c.total.cy;
    }
}

TEST_F(ScrollWindows, ScrollCodesMoveByLinePageThumbAndEnds)
{
    // No page or line is given, so the defaults apply vertically: a page of 200 and a line of 20.
    m_wnd.SetScrollSizes(Size{1000, 2000});
    struct Case {
        std::uint32_t code;
        std::uint32_t thumb;
        int expectedY;
    };
    // The limit is 2000 - 100 = 1900.
    const std::vector<Case> cases = {
        {kSbLineDown, 0, 20},   {kSbLineDown, 0, 40},      {kSbPageDown, 0, 240},  {kSbLineUp, 0, 220},
        {kSbPageUp, 0, 20},     {kSbPageUp, 0, 0},         {kSbBottom, 0, 1900},   {kSbLineDown, 0, 1900},
        {kSbTop, 0, 0},         {kSbThumbTrack, 777, 777}, {kSbThumbPosition, 5, 777}, {kSbEndScroll, 0, 777},
    };
    for (const auto& c : cases) {
        // The code travels in the low word and the thumb position in the high word. The second
        // page up would go from 20 to -180 and stops at 0; kSbThumbPosition with 5 leaves 777, as
        // only tracking moves the content.
        m_wnd.SendMessage(kWmVScroll, MakeWParam(c.code, c.thumb), 0);
        EXPECT_EQ(m_wnd.GetScrollPosition().y, c.expectedY) << "code " << c.code;
        EXPECT_EQ(m_wnd.GetScrollPosition().x, 0);
    }
}

TEST_F(ScrollWindows, HorizontalScrollingOnlyOnceEnabled)
{
    m_wnd.SetScrollSizes(Size{1000, 2000});
    m_wnd.SendMessage(kWmHScroll, MakeWParam(kSbPageDown, 0), 0);
    EXPECT_EQ(m_wnd.GetScrollPosition().x, 0);
    // The two axes are treated apart: x is dropped while the horizontal bar is off, yet y of the
    // same call is applied.
    m_wnd.ScrollToPosition(Point{300, 50});
    EXPECT_EQ(m_wnd.GetScrollPosition(), (Point{0, 50}));
    m_wnd.EnableHorizontalScrollbar(true);
    m_wnd.SendMessage(kWmHScroll, MakeWParam(kSbPageDown, 0), 0);
    EXPECT_EQ(m_wnd.GetScrollPosition().x, 100);
    m_wnd.ScrollToPosition(Point{5000, -3});
    EXPECT_EQ(m_wnd.GetScrollPosition(), (Point{800, 0})) << "clamped to 1000 - 200 and to 0";
}

TEST_F(ScrollWindows, TheWheelScrollsLinesAtMostAPageAndIgnoresShiftAndControl)
{
    m_wnd.SetScrollSizes(Size{1000, 2000}, Size{100, 50}, Size{10, 20});
    struct Case {
        WParam keys;
        int notches;
        int expectedY;
    };
    const std::vector<Case> cases = {
        {0, -1, 50},          // three lines of 20 is more than the page of 50
        {0, 1, 0},
        {kMkShift, -1, 0},    // ignored
        {kMkControl, -1, 0},  // ignored
    };
    for (const auto& c : cases) {
        // The keys are in the low word and the signed distance in the high word; a negative
        // distance scrolls down. The rows with a key start from 0, where an unwanted scroll would
        // show as 50.
        m_wnd.SendMessage(kWmMouseWheel, MakeWParam(static_cast<std::uint32_t>(c.keys), c.notches * kWheelDelta), 0);
        EXPECT_EQ(m_wnd.GetScrollPosition().y, c.expectedY) << c.notches;
    }
    // With a page of 500 the cap no longer bites, so the full three lines count.
    m_wnd.SetScrollSizes(Size{1000, 2000}, Size{100, 500}, Size{10, 20});
    m_wnd.SendMessage(kWmMouseWheel, MakeWParam(0, static_cast<std::uint32_t>(-kWheelDelta)), 0);
    EXPECT_EQ(m_wnd.GetScrollPosition().y, 60) << "three lines of 20";
}

TEST_F(ScrollWindows, ContentThatFitsHasNoBarAndGoesBackToTheTop)
{
    m_wnd.SetScrollSizes(Size{1000, 2000});
    m_wnd.ScrollToPosition(Point{0, 500});
    EXPECT_TRUE(m_wnd.HasVerticalBar());
    // The content is now smaller than the window both ways, so the old position of 500 is beyond
    // the limit and has to be dropped by the resize itself.
    m_wnd.SetScrollSizes(Size{100, 80});
    EXPECT_FALSE(m_wnd.HasVerticalBar());
    EXPECT_EQ(m_wnd.GetScrollPosition(), (Point{0, 0}));
    EXPECT_FALSE(m_wnd.OnScrollBy(Size{0, 10}, true));
}

TEST_F(ScrollWindows, TheWheelOverAChildThatTakesNoneScrollsTheWindowItIsIn)
{
    auto* screen = dynamic_cast<COffscreenPresentation*>(&GetPresentation());
    ASSERT_NE(screen, nullptr);
    // The page of 90 is larger than three lines of 20, so the wheel is not cut short here.
    m_wnd.SetScrollSizes(Size{200, 2000}, Size{200, 90}, Size{10, 20});
    CWindow label;
    ASSERT_TRUE(label.Create("Static", u"", kWsChild | kWsVisible, Rect{10, 10, 110, 40}, &m_wnd, 1));
    // The point is inside the label, which covers 10 to 110 by 10 to 40, so the wheel meets the
    // child first.
    screen->MovePointer(Point{20, 20});
    screen->Wheel(-1);
    PumpPendingMessages();
    EXPECT_EQ(m_wnd.GetScrollPosition().y, 60);
}
