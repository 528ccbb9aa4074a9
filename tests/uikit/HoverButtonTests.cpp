/*
 * Drives a hover button inside a small dialog on an offscreen screen, feeding it pointer and key
 * input and reading back what it painted and what it told its parent. The fixture installs the
 * screen before it creates the windows, because the tests send input and read pixels through that
 * same screen object. A test feeds input, pumps the pending messages so that they are handled and
 * painted, and then looks at a pixel or at the parent's counters. The counters add up over a whole
 * test, so expected values include earlier steps.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "uikit/HoverButton.h"
#include "appmessages/OmbrixAppMessages.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "tests/support/OmbrixTempDir.h"

using ombrix::appmessages::WM_CLASS_ITEM_HIGHLIGHT;
using ombrix::appmessages::WM_CLASS_ITEM_UNHIGHLIGHT;
using ombrix::platform::graphics::CCanvas;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::CHoverButton;
using namespace ombrix;

namespace {

// The fills and focus colours are all different, so a single pixel tells which look was painted.
// The border colour is shared by the looks, so it must come out the same in each case.
constexpr ColorRef kNormalFill = MakeColorRef(0x20, 0x2A, 0x35);
constexpr ColorRef kNormalBorder = MakeColorRef(0x10, 0x10, 0x10);
constexpr ColorRef kHoverFill = MakeColorRef(0x40, 0x80, 0xC0);
constexpr ColorRef kPushedFill = MakeColorRef(0x00, 0x40, 0x80);
constexpr ColorRef kDisabledFill = MakeColorRef(0x90, 0x90, 0x90);
constexpr ColorRef kFocusNormal = MakeColorRef(0xFF, 0x00, 0x00);
constexpr ColorRef kFocusHover = MakeColorRef(0x00, 0xFF, 0x00);
constexpr ColorRef kFocusPushed = MakeColorRef(0xFF, 0xFF, 0x00);
constexpr ColorRef kText = MakeColorRef(0xFF, 0xFF, 0xFF);
constexpr ColorRef kBackground = MakeColorRef(0xF0, 0xF0, 0xF0);

// The dialog a hover button sits in: counts what the button tells it.
class CParent : public CWindow {
public:
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        if (message == WM_CLASS_ITEM_HIGHLIGHT) {
            ++m_nHighlights;
        } else if (message == WM_CLASS_ITEM_UNHIGHLIGHT) {
            ++m_nUnhighlights;
        } else if (message == kWmCommand && ((wParam >> 16) & 0xFFFF) == kBnClicked) {
            // The notification code sits in the high 16 bits of wParam, so other commands from the
            // button are not counted as clicks.
            ++m_nClicks;
        }
        // Counted messages still go on to the base class, so counting does not change how the
        // dialog behaves.
        return CWindow::WindowProc(message, wParam, lParam);
    }
    void OnPaint(CCanvas& canvas) override { canvas.FillRect(GetClientRect(), kBackground); }
    int m_nHighlights = 0;
    int m_nUnhighlights = 0;
    int m_nClicks = 0;
};

// A dialog at (100, 100) with a hover button at (20, 20)-(140, 60) in it.
class HoverButtons : public ::testing::Test {
public:
    // Must match the top left corner passed to Create in SetUp, since OnButton and OffButton add
    // it to get screen coordinates.
    static constexpr Point kOrigin{100, 100};
    // In the dialog's client coordinates: 120 pixels wide and 40 high.
    static constexpr Rect kButton{20, 20, 140, 60};

    void SetUp() override
    {
        // The screen object is handed over here; m_pScreen is a plain pointer for the tests' use
        // and must not be deleted.
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        ASSERT_TRUE(m_parent.Create("Static", u"", kWsPopup | kWsVisible, Rect{100, 100, 300, 200}, nullptr));
        // Set before the window exists, so the first paint, done by the pump below, already has
        // these colours.
        m_button.SetColors(kNormalFill, kNormalBorder, kText);
        ASSERT_TRUE(m_button.Create(u"Join", kWsVisible | kBsOwnerDraw | kWsTabStop, kButton, &m_parent, 42));
        PumpPendingMessages();
    }

    // Turns a point on the button into a screen point for MovePointer: (10, 10) becomes 100 + 20 +
    // 10 = 130 in both directions.
    Point OnButton(int x, int y) const { return Point{kOrigin.x + kButton.left + x, kOrigin.y + kButton.top + y}; }
    // Screen point (105, 105): still on the dialog, but outside the button, which starts at (120,
    // 120).
    Point OffButton() const { return Point{kOrigin.x + 5, kOrigin.y + 5}; }
    // Reads from the dialog's picture, so the dialog's own screen position is left out: At(5, 5)
    // reads pixel (25, 25).
    ColorRef At(int x, int y) const
    {
        return m_pScreen->Pixel(m_parent.GetSafeHwnd(), Point{kButton.left + x, kButton.top + y});
    }
    // Well inside the fill: clear of the border, the focus frame and the text.
    ColorRef Fill() const { return At(5, 5); }
    ColorRef Border() const { return At(0, 0); }
    // The focus frame's first pixel, which is set.
    ColorRef FocusDot() const { return At(2, 2); }
    void Pump() { PumpPendingMessages(); }

    COffscreenPresentation* m_pScreen = nullptr;
    // Declared before the button, so the button is destroyed first, while its parent still exists.
    CParent m_parent;
    CHoverButton m_button;
};

}  // namespace

TEST_F(HoverButtons, EachLookByPriority)
{
    m_button.SetColorsHover(kHoverFill, kNormalBorder, kText);
    m_button.SetColorsPushed(kPushedFill, kNormalBorder, kText);
    m_button.SetColorsDisabled(kDisabledFill, kNormalBorder, kText);
    struct Case {
        const char* name;
        std::function<void(HoverButtons&)> act;
        ColorRef fill;
    };
    const std::vector<Case> cases = {
        {"normal", [](HoverButtons&) {}, kNormalFill},
        {"hovered", [](HoverButtons& t) { t.m_pScreen->MovePointer(t.OnButton(10, 10)); }, kHoverFill},
        {"pressed under the pointer",
         [](HoverButtons& t) {
             t.m_pScreen->MovePointer(t.OnButton(10, 10));
             // The hover is handled before the press arrives, so the case really goes from hovered
             // to pushed.
             t.Pump();
             t.m_pScreen->PressButton();
         },
         kPushedFill},
        {"space with the pointer elsewhere",
         [](HoverButtons& t) {
             t.m_pScreen->MovePointer(t.OffButton());
             t.m_button.SetFocus();
             // Space is still held when the pixel is read. The normal fill shows that the pushed
             // look needs the pointer on the button.
             t.m_pScreen->PressKey(kVkSpace);
         },
         kNormalFill},
        {"disabled under the pointer",
         [](HoverButtons& t) {
             t.m_pScreen->MovePointer(t.OnButton(10, 10));
             t.Pump();
             // The pointer stays on the button, so this shows the disabled look winning over the
             // hover look.
             t.m_button.EnableWindow(false);
         },
         kDisabledFill},
    };
    for (const auto& c : cases) {
        c.act(*this);
        Pump();
        EXPECT_EQ(Fill(), c.fill) << c.name;
        EXPECT_EQ(Border(), kNormalBorder) << c.name;
        // Back to rest for the next case.
        m_pScreen->ReleaseButton();
        // Both releases run after each case, whether or not it pressed something, so no held key
        // or button reaches the next case.
        m_pScreen->ReleaseKey(kVkSpace);
        m_button.EnableWindow(true);
        m_pScreen->MovePointer(OffButton());
        Pump();
    }
}

TEST_F(HoverButtons, WithoutHoverColoursTheLookStaysButBothNotificationsAreSent)
{
    // No hover colours were set in this test, so the button must keep its normal fill while it
    // still tracks the pointer.
    m_pScreen->MovePointer(OnButton(10, 10));
    Pump();
    EXPECT_TRUE(m_button.IsHovered());
    EXPECT_EQ(Fill(), kNormalFill);
    EXPECT_EQ(m_parent.m_nHighlights, 1);
    m_pScreen->MovePointer(OffButton());
    Pump();
    EXPECT_EQ(m_parent.m_nUnhighlights, 1);
}

TEST_F(HoverButtons, ExactlyOneEnterAndOneLeaveNotification)
{
    // Fifteen moves, x from 1 to 99 in steps of 7, stay within the 120 pixel wide button, so they
    // must count as one entry.
    for (int x = 1; x < 100; x += 7) {
        m_pScreen->MovePointer(OnButton(x, 10));
        Pump();
    }
    EXPECT_EQ(m_parent.m_nHighlights, 1);
    EXPECT_EQ(m_parent.m_nUnhighlights, 0);
    m_pScreen->MovePointer(OffButton());
    Pump();
    m_pScreen->MovePointer(Point{OffButton().x + 3, OffButton().y});
    m_pScreen->MovePointer(Point{10, 10});  // off the dialog too
    Pump();
    EXPECT_EQ(m_parent.m_nHighlights, 1);
    EXPECT_EQ(m_parent.m_nUnhighlights, 1);

    // In and out again: one more of each.
    m_pScreen->MovePointer(OnButton(3, 3));
    Pump();
    // This time the pointer jumps from the button straight off the dialog, so the leave must be
    // noticed without a move over the parent.
    m_pScreen->MovePointer(Point{10, 10});
    Pump();
    EXPECT_EQ(m_parent.m_nHighlights, 2);
    EXPECT_EQ(m_parent.m_nUnhighlights, 2);
}

TEST_F(HoverButtons, ReturnWithTheFocusClicksOnce)
{
    m_button.SetFocus();
    m_pScreen->PressKey(kVkReturn);
    m_pScreen->ReleaseKey(kVkReturn);
    Pump();
    EXPECT_EQ(m_parent.m_nClicks, 1);
    // Space clicks on release, once as well.
    m_pScreen->PressKey(kVkSpace);
    m_pScreen->ReleaseKey(kVkSpace);
    Pump();
    EXPECT_EQ(m_parent.m_nClicks, 2);
}

TEST_F(HoverButtons, TheFocusFrameIsDottedInTheLooksColour)
{
    m_button.SetColorsHover(kHoverFill, kNormalBorder, kText);
    m_button.SetColorsPushed(kPushedFill, kNormalBorder, kText);
    m_button.SetColorsDisabled(kDisabledFill, kNormalBorder, kText);
    Pump();
    EXPECT_EQ(FocusDot(), kNormalFill) << "no frame without the focus";
    m_button.SetFocus();
    Pump();
    EXPECT_EQ(FocusDot(), kNormalFill) << "no frame without focus colours";

    m_button.SetColorsFocus(kFocusNormal, kFocusHover, kFocusPushed);
    // Asks for a repaint, so that the pixels read next are drawn with the new focus colours.
    m_button.Invalidate();
    Pump();
    EXPECT_EQ(FocusDot(), kFocusNormal);
    // Along row 2 the frame colours x = 2 and x = 4 and leaves the fill at x = 3.
    EXPECT_EQ(At(3, 2), kNormalFill) << "dotted: every other pixel";
    EXPECT_EQ(At(4, 2), kFocusNormal);
    EXPECT_EQ(At(1, 1), kNormalFill) << "two pixels in from the edge";

    m_pScreen->MovePointer(OnButton(60, 5));
    Pump();
    EXPECT_EQ(FocusDot(), kFocusHover);
    m_pScreen->PressButton();
    Pump();
    EXPECT_EQ(FocusDot(), kFocusPushed);
    m_pScreen->ReleaseButton();
    // The button still has the pointer on it when it is disabled, so neither the hover frame nor
    // the hover fill may show.
    m_button.EnableWindow(false);
    Pump();
    EXPECT_EQ(FocusDot(), kDisabledFill) << "no frame in the disabled look";
    m_button.EnableWindow(true);
    Pump();

    ombrix::test::CTempDir dir;
    // With the variable set, the picture is kept in that directory; otherwise it goes to the
    // temporary one. It shows the button enabled again, focused and under the pointer.
    const char* keep = std::getenv("OMBRIX_SCREENSHOT_DIR");
    EXPECT_TRUE(m_pScreen->WritePng(m_parent.GetSafeHwnd(),
                                    (keep ? std::string(keep) : dir.Path().string()) + "/hover-button.png"));
}
