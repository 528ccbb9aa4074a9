/*
 * Drives windows, edits and buttons on an offscreen screen and compares what they draw, receive
 * and report; a few tests at the end check text ranges, DPI scaling and the canvas without any
 * screen. The fixture puts a new presentation in use before a test creates its windows. A test
 * then feeds input into that screen or calls the windows directly, pumps so that queued messages
 * and paints are handled, and reads pixels from the screen or counts from the windows' own logs.
 * Checking queued work before the pump would see the old state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/window/OmbrixButton.h"
#include "platform/window/OmbrixEdit.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/graphics/OmbrixTextRanges.h"
#include "tests/window/OmbrixWindowTestSupport.h"

using ombrix::platform::graphics::ByteIndexToUtf16;
using ombrix::platform::graphics::CCanvas;
using ombrix::platform::graphics::ScaleForDpi;
using ombrix::platform::graphics::Utf16RangeToByteRange;
using ombrix::platform::graphics::Utf16ToDisplayUtf8;
using ombrix::platform::window::CButton;
using ombrix::platform::window::CEdit;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::MonitorInfo;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;

using namespace ombrix;
using ombrix::test::CFilledWindow;
using ombrix::test::CLimitedWindow;

namespace {

// The three channels differ, so a swap of red and blue would show in the pixel checks.
constexpr ColorRef kBlue = MakeColorRef(0x20, 0x2A, 0x35);  // 0x352A20
constexpr ColorRef kRed = MakeColorRef(0xFF, 0, 0);
constexpr ColorRef kGreen = MakeColorRef(0, 0xFF, 0);

// Each test on a fresh offscreen presentation of its own.
class OffscreenWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ownership goes to the window system; the test keeps only a borrowed pointer for feeding
        // input and reading pixels.
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
    }
    void Pump() { PumpPendingMessages(); }

    COffscreenPresentation* m_pScreen = nullptr;
};

// A top-level window with two children side by side.
struct CTwoChildren {
    // Expectations rather than assertions, since gtest's fatal assertions cannot be used in a
    // constructor.
    CTwoChildren()
    {
        EXPECT_TRUE(top.Create("Static", u"top", kWsPopup | kWsVisible, Rect{100, 100, 300, 200}, nullptr));
        EXPECT_TRUE(left.Create("Static", u"", kWsChild | kWsVisible, Rect{10, 10, 90, 90}, &top, 1));
        EXPECT_TRUE(right.Create("Static", u"", kWsChild | kWsVisible, Rect{110, 10, 190, 90}, &top, 2));
    }
    // Declared first, so both children are destroyed before their parent.
    CFilledWindow top{kBlue};
    CFilledWindow left{kRed};
    CFilledWindow right{kGreen};
};

}  // namespace

TEST_F(OffscreenWindows, ATreeIsPaintedParentFirstEachChildClippedToItsRectangle)
{
    CTwoChildren w;
    Pump();
    struct Probe {
        Point at;
        ColorRef expected;
    };
    // Rectangles leave out their right and bottom edge: with {10, 10, 90, 90} the pixel at 89 is
    // still red and the one at 90 is the parent's again.
    for (const Probe& p : {Probe{{5, 5}, kBlue}, Probe{{10, 10}, kRed}, Probe{{89, 89}, kRed}, Probe{{90, 90}, kBlue},
                           Probe{{150, 50}, kGreen}, Probe{{195, 95}, kBlue}}) {
        EXPECT_EQ(m_pScreen->Pixel(w.top.GetSafeHwnd(), p.at), p.expected) << p.at.x << "," << p.at.y;
    }
    // 0x00BBGGRR arrives as red 0x20, green 0x2A, blue 0x35.
    const ColorRef pixel = m_pScreen->Pixel(w.top.GetSafeHwnd(), Point{1, 1});
    EXPECT_EQ(RedOf(pixel), 0x20);
    EXPECT_EQ(GreenOf(pixel), 0x2A);
    EXPECT_EQ(BlueOf(pixel), 0x35);
    // The whole window in one look is the same, row by row.
    const std::vector<ColorRef> pixels = m_pScreen->Pixels(w.top.GetSafeHwnd());
    ASSERT_EQ(pixels.size(), 200u * 100u);
    for (const Probe& p : {Probe{{5, 5}, kBlue}, Probe{{89, 89}, kRed}, Probe{{150, 50}, kGreen},
                           Probe{{199, 99}, kBlue}}) {
        // Rows follow each other without padding, 200 pixels each: {150, 50} is at 50 * 200 + 150
        // = 10150.
        EXPECT_EQ(pixels[static_cast<std::size_t>(p.at.y) * 200 + static_cast<std::size_t>(p.at.x)], p.expected)
            << p.at.x << "," << p.at.y;
    }

    // A hidden child is not drawn; its parent shows through.
    w.left.ShowWindow(kSwHide);
    // Taken after the hide and before the pump, so a paint of the hidden child during the pump
    // would raise it.
    const int paints = w.left.m_nPaints;
    Pump();
    EXPECT_EQ(m_pScreen->Pixel(w.top.GetSafeHwnd(), Point{50, 50}), kBlue);
    EXPECT_EQ(w.left.m_nPaints, paints);
}

TEST_F(OffscreenWindows, AChildMovesUnderAnotherParentAndIsDrawnThere)
{
    CTwoChildren w;
    CFilledWindow grandchild{kBlue};
    ASSERT_TRUE(grandchild.Create("Static", u"", kWsChild | kWsVisible, Rect{5, 5, 25, 25}, &w.left, 3));
    CFilledWindow other;
    ASSERT_TRUE(other.Create("Static", u"other", kWsPopup, Rect{0, 0, 50, 50}, nullptr));

    // Refused: a top-level window, no parent, the window itself or one inside it.
    EXPECT_EQ(w.top.SetParent(&w.right), nullptr);
    // A refusal returns null and changes nothing, as the GetParent check below confirms.
    EXPECT_EQ(w.left.SetParent(nullptr), nullptr);
    EXPECT_EQ(w.left.SetParent(&w.left), nullptr);
    EXPECT_EQ(w.left.SetParent(&grandchild), nullptr);
    EXPECT_EQ(grandchild.GetParent(), &w.left);

    // The grandchild goes under `right`, at the same place in its client area.
    EXPECT_EQ(grandchild.SetParent(&w.right), &w.left);
    EXPECT_EQ(grandchild.GetParent(), &w.right);
    // The lookup by id moves along as well: 3 is now found under the new parent and no longer
    // under the old one.
    EXPECT_EQ(w.right.GetDlgItem(3), &grandchild);
    EXPECT_EQ(w.left.GetDlgItem(3), nullptr);
    Pump();
    // Under `right` the grandchild starts at 110 + 5, 10 + 5, so {120, 20} lies in it. {20, 20} is
    // where it was before, and `left` has to show there again.
    EXPECT_EQ(m_pScreen->Pixel(w.top.GetSafeHwnd(), Point{120, 20}), kBlue);
    EXPECT_EQ(m_pScreen->Pixel(w.top.GetSafeHwnd(), Point{20, 20}), kRed);
    // Destroying its new parent takes it along.
    w.right.DestroyWindow();
    // Only the window is gone; the C++ object is a local of this test and lives on with a handle
    // of 0.
    EXPECT_EQ(grandchild.GetSafeHwnd(), 0u);
}

TEST_F(OffscreenWindows, ATopLevelWindowKeepsWithinTheSizesItAnswered)
{
    // Minimum and maximum width are both 100, so the width is fixed while the height may vary from
    // 50 to 400.
    CLimitedWindow top(0, Size{100, 50}, Size{100, 400});
    ASSERT_TRUE(top.Create("Static", u"top", kWsPopup | kWsVisible, Rect{10, 10, 30, 30}, nullptr));
    // 20 by 20 was asked for, so the limits apply at creation too: 10 + 100 = 110 and 10 + 50 =
    // 60.
    EXPECT_EQ(top.GetWindowRect(), (Rect{10, 10, 110, 60}));
    const struct {
        // The left top corner stays and the right and bottom edges give way: 495 by 494 at {5, 6}
        // becomes 100 by 400, ending at {105, 406}.
        Rect asked;
        Rect kept;
    } cases[] = {
        {Rect{0, 0, 100, 200}, Rect{0, 0, 100, 200}},
        {Rect{5, 6, 500, 500}, Rect{5, 6, 105, 406}},
        {Rect{-20, 0, 0, 10}, Rect{-20, 0, 80, 50}},
    };
    for (const auto& c : cases) {
        top.MoveWindow(c.asked);
        EXPECT_EQ(top.GetWindowRect(), c.kept);
        // The window's own idea of its rectangle and the screen's have to agree.
        EXPECT_EQ(m_pScreen->RectOf(top.GetSafeHwnd()), c.kept);
    }
    // Children are placed as asked.
    CFilledWindow child;
    ASSERT_TRUE(child.Create("Static", u"", kWsChild | kWsVisible, Rect{0, 0, 2, 2}, &top, 1));
    // Wider than the 100 pixel parent and less high than a top-level window may be here, yet kept
    // as it is.
    child.MoveWindow(Rect{0, 0, 500, 1});
    EXPECT_EQ(child.GetClientRect(), (Rect{0, 0, 500, 1}));
}

TEST_F(OffscreenWindows, InvalidatesFromOtherThreadsPaintOnTheOwnerOnce)
{
    CTwoChildren w;
    Pump();
    // Read after a first pump, so the paints caused by creation are not counted below.
    const int before = w.top.m_nPaints;
    // The threads get a copy of the handle, not the window object, which stays with the thread
    // that created it.
    const WindowHandle child = w.right.GetSafeHwnd();
    std::vector<std::thread> painters;
    for (int i = 0; i < 4; ++i) {
        painters.emplace_back([child] {
            for (int n = 0; n < 50; ++n) {
                // 200 requests in all, from four threads at once.
                InvalidateWindowHandle(child);
            }
        });
    }
    // All requests are made before the pump below, so none can arrive after the count is read.
    for (auto& t : painters) {
        t.join();
    }
    Pump();
    // Invalidating the child repaints from the top-level window down, so its counter is the one to
    // watch.
    EXPECT_GE(w.top.m_nPaints, before + 1);
    EXPECT_LE(w.top.m_nPaints, before + 2) << "requests merge while one is pending";
}

TEST_F(OffscreenWindows, MouseGoesToTheDeepestChildAndLeaveTrackingSendsOneLeave)
{
    CTwoChildren w;
    Pump();
    // Screen {120, 130} is {20, 30} in the top-level window and {10, 20} in `left`, which starts
    // at {10, 10}.
    m_pScreen->MovePointer(Point{100 + 20, 100 + 30});
    Pump();
    ASSERT_EQ(w.left.Count(kWmMouseMove), 1);
    EXPECT_EQ(w.left.m_lastPoint, (Point{10, 20})) << "in the child's own client area";
    // The move goes to the child alone; the parent does not see it as well.
    EXPECT_EQ(w.top.Count(kWmMouseMove), 0);

    ASSERT_TRUE(w.left.TrackMouseLeave());
    m_pScreen->MovePointer(Point{100 + 30, 100 + 30});  // still inside
    Pump();
    EXPECT_EQ(w.left.Count(kWmMouseLeave), 0);
    // Two moves in the sibling: the first ends the tracking of `left`, and the second must not
    // send another leave.
    m_pScreen->MovePointer(Point{100 + 150, 100 + 50});  // into the sibling
    m_pScreen->MovePointer(Point{100 + 160, 100 + 50});
    Pump();
    EXPECT_EQ(w.left.Count(kWmMouseLeave), 1);
    EXPECT_EQ(w.right.Count(kWmMouseMove), 2);

    // Leaving the top-level window altogether ends tracking as well.
    ASSERT_TRUE(w.right.TrackMouseLeave());
    // The window starts at {100, 100}, so this point is outside it.
    m_pScreen->MovePointer(Point{10, 10});
    Pump();
    EXPECT_EQ(w.right.Count(kWmMouseLeave), 1);
    // Tracking asked for while the pointer is elsewhere leaves at once.
    ASSERT_TRUE(w.left.TrackMouseLeave());
    Pump();
    // The pointer still stands at {10, 10}, so this is the second leave in total for `left`.
    EXPECT_EQ(w.left.Count(kWmMouseLeave), 2);
    // A cancelled tracking sends nothing.
    m_pScreen->MovePointer(Point{100 + 150, 100 + 50});
    Pump();
    ASSERT_TRUE(w.right.TrackMouseLeave());
    // The argument true withdraws the request made just before.
    ASSERT_TRUE(w.right.TrackMouseLeave(true));
    m_pScreen->MovePointer(Point{10, 10});
    Pump();
    EXPECT_EQ(w.right.Count(kWmMouseLeave), 1);
}

TEST_F(OffscreenWindows, CursorFollowsTheWindowUnderThePointer)
{
    CTwoChildren w;
    w.right.SetCursor(PointerShape::Hand);
    m_pScreen->MovePointer(Point{100 + 150, 100 + 50});
    // The cursor is asked of the top-level window, though it was set on a child. It follows the
    // move without a pump.
    EXPECT_EQ(m_pScreen->CursorOf(w.top.GetSafeHwnd()), PointerShape::Hand);
    m_pScreen->MovePointer(Point{100 + 20, 100 + 20});
    EXPECT_EQ(m_pScreen->CursorOf(w.top.GetSafeHwnd()), PointerShape::Arrow);
}

TEST_F(OffscreenWindows, FocusAndActivationAreReportedToBothSides)
{
    CFilledWindow first;
    CFilledWindow second;
    ASSERT_TRUE(first.Create("Static", u"", kWsPopup | kWsVisible, Rect{0, 0, 50, 50}, nullptr));
    ASSERT_TRUE(second.Create("Static", u"", kWsPopup | kWsVisible, Rect{60, 0, 110, 50}, nullptr));
    // Nothing activated it explicitly: showing a new top-level window was enough.
    EXPECT_EQ(m_pScreen->ActiveWindow(), second.GetSafeHwnd()) << "shown last, activated";
    EXPECT_GE(first.Count(kWmActivate), 2) << "activated, then deactivated";
    CFilledWindow child;
    ASSERT_TRUE(child.Create("Static", u"", kWsChild | kWsVisible, Rect{0, 0, 10, 10}, &first, 5));
    child.SetFocus();
    EXPECT_EQ(CWindow::GetFocus(), &child);
    EXPECT_EQ(child.Count(kWmSetFocus), 1);
    // `second` was active until now, so focus on a child reaches up to its top-level window.
    EXPECT_EQ(m_pScreen->ActiveWindow(), first.GetSafeHwnd()) << "focus activates the window it is in";
    second.SetFocus();
    EXPECT_EQ(child.Count(kWmKillFocus), 1);
    // The child has lost the focus by now, so destroying it must leave the focus with `second`.
    child.DestroyWindow();
    EXPECT_EQ(CWindow::GetFocus(), &second);
}

// Read from the display in one batch, as a busy thread reads them: the click
// is handled before the keys typed after it, which go to the edit it focused,
// not to the one that had the focus when they were read.
TEST_F(OffscreenWindows, KeysTypedRightAfterAClickGoToTheControlItFocused)
{
    CFilledWindow top{kBlue};
    ASSERT_TRUE(top.Create("Static", u"top", kWsPopup | kWsVisible, Rect{0, 0, 300, 100}, nullptr));
    CEdit first;
    CEdit second;
    ASSERT_TRUE(first.Create(kWsChild | kWsVisible | kWsTabStop, Rect{10, 10, 140, 40}, &top, 1));
    ASSERT_TRUE(second.Create(kWsChild | kWsVisible | kWsTabStop, Rect{160, 10, 290, 40}, &top, 2));
    // The wrong receiver has the focus when the input is queued; if keys were addressed at reading
    // time, the text would end up here.
    first.SetFocus();
    Pump();

    // There must be no pump between the click and the typing: both have to wait in the queue
    // together for this test to mean anything.
    m_pScreen->Click(Point{200, 25});
    m_pScreen->TypeText(u"x00j");
    Pump();
    EXPECT_EQ(CWindow::GetFocus(), &second);
    EXPECT_EQ(second.GetText(), u"x00j");
    EXPECT_EQ(first.GetText(), u"");
}

TEST_F(OffscreenWindows, ACloseRequestDestroysUnlessTheWindowKeepsItself)
{
    class CKeeps : public CFilledWindow {
        // Replaces the default answer to a close request, which destroys the window, with hiding
        // it.
        void OnClose() override { ShowWindow(kSwHide); }
    };
    CFilledWindow closes;
    CKeeps keeps;
    ASSERT_TRUE(closes.Create("Static", u"", kWsPopup | kWsVisible, Rect{0, 0, 50, 50}, nullptr));
    ASSERT_TRUE(keeps.Create("Static", u"", kWsPopup | kWsVisible, Rect{0, 0, 50, 50}, nullptr));
    // Kept because the object reports 0 once its window is destroyed, and the old handle is needed
    // for the check below.
    const WindowHandle closed = closes.GetSafeHwnd();
    m_pScreen->RequestClose(closed);
    m_pScreen->RequestClose(keeps.GetSafeHwnd());
    Pump();
    EXPECT_EQ(closes.GetSafeHwnd(), 0u);
    EXPECT_FALSE(IsWindowHandle(closed));
    EXPECT_NE(keeps.GetSafeHwnd(), 0u);
    EXPECT_FALSE(keeps.IsWindowVisible());
}

TEST_F(OffscreenWindows, MessageOnlyWindowsTakeMessagesAndNeverShow)
{
    CFilledWindow hidden;
    ASSERT_TRUE(hidden.CreateMessageOnly());
    // Posting only queues the message; it is counted after the pump.
    EXPECT_TRUE(hidden.PostMessage(kWmUser + 1));
    // Has no effect on a message-only window, as IsWindowVisible shows below.
    hidden.ShowWindow(kSwShow);
    Pump();
    EXPECT_EQ(hidden.Count(kWmUser + 1), 1);
    EXPECT_FALSE(hidden.IsWindowVisible());
    CFilledWindow child;
    EXPECT_FALSE(child.Create("Static", u"", kWsChild, Rect{0, 0, 1, 1}, &hidden)) << "no children";
}

TEST_F(OffscreenWindows, TopmostWindowsGetThePointerFirst)
{
    CFilledWindow topmost;
    CFilledWindow later;
    ASSERT_TRUE(topmost.Create("Static", u"", kWsPopup | kWsVisible, Rect{0, 0, 100, 100}, nullptr, 0, kWsExTopmost));
    // Covers the same rectangle and was shown later, so without the topmost flag it would be the
    // one to get the pointer.
    ASSERT_TRUE(later.Create("Static", u"", kWsPopup | kWsVisible, Rect{0, 0, 100, 100}, nullptr));
    EXPECT_TRUE(m_pScreen->IsTopmost(topmost.GetSafeHwnd()));
    m_pScreen->MovePointer(Point{50, 50});
    Pump();
    EXPECT_EQ(topmost.Count(kWmMouseMove), 1);
    EXPECT_EQ(later.Count(kWmMouseMove), 0);
    topmost.SetTopmost(false);
    // One pixel further, so that there is a new move to deliver after the order has changed.
    m_pScreen->MovePointer(Point{51, 50});
    Pump();
    EXPECT_EQ(later.Count(kWmMouseMove), 1);
}

TEST_F(OffscreenWindows, MonitorsGiveEachWindowItsDpi)
{
    // Two monitors side by side that meet at x = 960. They are set before the windows are created,
    // and each window lies wholly on one of them.
    m_pScreen->SetMonitors({MonitorInfo{Rect{0, 0, 960, 1080}, 96, true, "L"},
                            MonitorInfo{Rect{960, 0, 1920, 1080}, 144, false, "R"}});
    CFilledWindow left;
    CFilledWindow right;
    ASSERT_TRUE(left.Create("Static", u"", kWsPopup, Rect{100, 100, 200, 200}, nullptr));
    ASSERT_TRUE(right.Create("Static", u"", kWsPopup, Rect{1000, 100, 1100, 200}, nullptr));
    EXPECT_EQ(left.GetDpi(), 96u);
    EXPECT_EQ(right.GetDpi(), 144u);
    // 10 * 144 / 96 = 15.
    EXPECT_EQ(ScaleForDpi(10, right.GetDpi()), 15);
}

// A parent that draws its owner-drawn button and answers colour queries.
class CButtonParent : public CFilledWindow {
public:
    // White, so neither the green of the drawn button nor the red of the answered colour can come
    // from the parent's own background.
    CButtonParent() : CFilledWindow(MakeColorRef(0xFF, 0xFF, 0xFF)) {}
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        if (message == kWmDrawItem) {
            // lParam is the address of the draw request. Its canvas belongs to the sender, so it
            // is used here and not kept.
            auto* item = reinterpret_cast<DrawItemStruct*>(lParam);
            m_states.push_back(item->itemState);
            item->canvas->FillRect(item->rect, kGreen);
            // The 1 tells that the message was handled. Returning here bypasses the base class, so
            // drawing and colour requests are missing from m_received.
            return 1;
        }
        if (message == kWmCtlColorBtn) {
            auto* colors = reinterpret_cast<ColorQuery*>(wParam);
            colors->background = kRed;
            return 1;
        }
        if (message == kWmCommand) {
            // The low word is the id of the control. Commands are noted and still passed on to the
            // base class.
            m_clicks.push_back(static_cast<std::uint32_t>(wParam & 0xFFFF));
        }
        return CFilledWindow::WindowProc(message, wParam, lParam);
    }
    std::vector<std::uint32_t> m_states;
    std::vector<std::uint32_t> m_clicks;
};

TEST_F(OffscreenWindows, ButtonsDrawThroughTheirParentAndReportClicks)
{
    CButtonParent parent;
    ASSERT_TRUE(parent.Create("Static", u"", kWsPopup | kWsVisible, Rect{0, 0, 200, 100}, nullptr));
    CButton ownerDrawn;
    CButton plain;
    // The ids 7 and 8 tell the buttons apart in m_clicks.
    ASSERT_TRUE(ownerDrawn.Create(u"A", kWsVisible | kBsOwnerDraw, Rect{10, 10, 60, 40}, &parent, 7));
    ASSERT_TRUE(plain.Create(u"B", kWsVisible, Rect{100, 10, 150, 40}, &parent, 8));
    Pump();
    EXPECT_EQ(m_pScreen->Pixel(parent.GetSafeHwnd(), Point{30, 25}), kGreen) << "drawn by the parent";
    // The plain button is drawn by itself and only asks the parent for its colour; the point is 3
    // pixels in from its corner.
    EXPECT_EQ(m_pScreen->Pixel(parent.GetSafeHwnd(), Point{103, 13}), kRed) << "in the colour the parent answered";

    m_pScreen->MovePointer(Point{30, 25});
    m_pScreen->PressButton();
    Pump();
    ASSERT_FALSE(parent.m_states.empty());
    // Each draw adds a state, so the last entry is the one after the latest change; earlier ones
    // are left from creation.
    EXPECT_EQ(parent.m_states.back(), kOdsSelected | kOdsFocus);
    m_pScreen->ReleaseButton();
    Pump();
    EXPECT_EQ(parent.m_clicks, std::vector<std::uint32_t>{7});

    // Released away from the button: no click.
    m_pScreen->PressButton();
    Pump();
    // Inside the parent but off both buttons. The button still follows the pointer here, because
    // the press began on it.
    m_pScreen->MovePointer(Point{190, 90});
    Pump();
    EXPECT_EQ(parent.m_states.back(), kOdsFocus) << "not pushed while the pointer is off it";
    m_pScreen->ReleaseButton();
    Pump();
    EXPECT_EQ(parent.m_clicks.size(), 1u);

    // A click by message, without the pointer, counts like a real one and makes it two.
    ownerDrawn.SendMessage(kBmClick);
    ownerDrawn.EnableWindow(false);
    Pump();
    EXPECT_EQ(parent.m_clicks.size(), 2u);
    // Disabling does not take the focus away: both bits are set.
    EXPECT_EQ(parent.m_states.back(), kOdsDisabled | kOdsFocus);
}

TEST(TextRanges, Utf16RangesMapToPangoByteIndexes)
{
    // Six UTF-16 units, since the emoji takes units 3 and 4. The characters start at bytes 0, 1,
    // 3, 6 and 10, and the text ends at 11.
    const wstring text = u"a\u00e9\u20ac\U0001F600z";  // 1, 2, 3 and 4 bytes, then 1
    struct Case {
        std::size_t start, count;
        int byteStart, byteEnd;
    };
    // A count past the end is cut to the text, so {0, 100} ends at byte 11. Start 6 equals the
    // length and is accepted as an empty range.
    const std::vector<Case> cases = {
        {0, 1, 0, 1},    {1, 1, 1, 3},     {2, 1, 3, 6}, {3, 2, 6, 10}, {3, 1, 6, 10} /* half a pair: all of it */,
        {5, 1, 10, 11},  {0, 100, 0, 11}, {6, 0, 11, 11},
    };
    for (const auto& c : cases) {
        // -1 cannot be a byte index, so a result that was not written stands out.
        int s = -1;
        int e = -1;
        ASSERT_TRUE(Utf16RangeToByteRange(text, c.start, c.count, &s, &e)) << c.start;
        EXPECT_EQ(s, c.byteStart) << c.start << "+" << c.count;
        EXPECT_EQ(e, c.byteEnd) << c.start << "+" << c.count;
    }
    int s = 0;
    int e = 0;
    // 7 is beyond the length of 6, and unlike a count that is too large this is refused.
    EXPECT_FALSE(Utf16RangeToByteRange(text, 7, 1, &s, &e));
    // Bytes 6 to 9 all belong to the emoji, so byte 7 gives its first unit, 3. Byte 10 below skips
    // both units and gives 5.
    EXPECT_EQ(ByteIndexToUtf16(text, 7), 3u) << "inside the pair's character";
    EXPECT_EQ(ByteIndexToUtf16(text, 10), 5u);
    // EF BF BD is the UTF-8 form of the replacement character U+FFFD; the text after the bad unit
    // is kept.
    EXPECT_EQ(Utf16ToDisplayUtf8(u"\xD800x"), "\xEF\xBF\xBDx") << "a lone surrogate";
}

TEST(TextRanges, DesignPixelsScaleByDpi)
{
    struct Case {
        int value;
        unsigned dpi;
        int expected;
    };
    // 96 is the base and results round to the nearest: 10 * 120 / 96 = 12.5 gives 13, and 3 * 120
    // / 96 = 3.75 gives 4. A DPI of 0 leaves the value unscaled.
    for (const Case& c : {Case{10, 96, 10}, Case{10, 120, 13}, Case{10, 144, 15}, Case{3, 120, 4}, Case{10, 0, 10}}) {
        EXPECT_EQ(ScaleForDpi(c.value, c.dpi), c.expected) << c.value << "@" << c.dpi;
    }
}

TEST(Canvas, FramesWithoutAlphaAreDrawnOpaque)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    cairo_t* cr = cairo_create(surface);
    {
        // The canvas draws through cr, which is released by hand below; the block ends the canvas
        // before that.
        CCanvas canvas(cr);
        // A black ground: if the frame were taken as transparent, the pixels checked below would
        // stay 0.
        canvas.FillRect(Rect{0, 0, 4, 4}, 0);
        // B, G, R and an alpha byte of 0 that must not make it transparent.
        std::vector<std::uint8_t> frame = {0x35, 0x2A, 0x20, 0x00, 0x35, 0x2A, 0x20, 0x00,
                                           0x35, 0x2A, 0x20, 0x00, 0x35, 0x2A, 0x20, 0x00};
        // Two by two pixels with 8 bytes a row, stretched to four by four.
        canvas.DrawFrameRgb24(frame.data(), 2, 2, 8, Rect{0, 0, 4, 4});
        canvas.DottedFrame(Rect{0, 0, 4, 4}, kRed);
    }
    // Cairo requires a flush before the pixels are read directly, or drawing could still be
    // pending.
    cairo_surface_flush(surface);
    const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
    // The stride is in bytes and may include padding, so it is turned into 32-bit pixels for
    // indexing.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    // Row 1, column 1 lies inside the dotted frame. The mask drops the top byte, which has no
    // meaning in this surface format.
    EXPECT_EQ(data[1 * stride + 1] & 0xFFFFFF, 0x202A35u) << "cairo's 0x00RRGGBB";
    EXPECT_EQ(data[0] & 0xFFFFFF, 0xFF0000u) << "the dotted frame starts on";
    EXPECT_EQ(data[1] & 0xFFFFFF, 0x202A35u) << "and skips every other pixel";
    EXPECT_EQ(data[2] & 0xFFFFFF, 0xFF0000u);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
