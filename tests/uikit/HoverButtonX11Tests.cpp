// The hover button on a real X server: enter and leave come from pointer
// motion the server generates (XTest), not from made-up events.
#include <gtest/gtest.h>

#include <memory>

#include "uikit/HoverButton.h"
#include "appmessages/OmbrixAppMessages.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "tests/support/OmbrixXvfb.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using ombrix::appmessages::WM_CLASS_ITEM_HIGHLIGHT;
using ombrix::appmessages::WM_CLASS_ITEM_UNHIGHLIGHT;
using ombrix::platform::graphics::CCanvas;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::CreateX11Presentation;
using ombrix::platform::window::PumpMessagesUntil;
using ombrix::platform::window::ReplacePresentation;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::CHoverButton;
using namespace ombrix;

namespace {

// Bounds each wait, since the server delivers events in its own time and a single pump could run
// too early.
constexpr auto kDeadline = std::chrono::seconds(20);

class CCountingParent : public CWindow {
public:
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        m_nHighlights += message == WM_CLASS_ITEM_HIGHLIGHT ? 1 : 0;
        m_nUnhighlights += message == WM_CLASS_ITEM_UNHIGHLIGHT ? 1 : 0;
        // Counts moves over the dialog itself. The test uses this as its sign that the server's
        // events have arrived.
        if (message == kWmMouseMove) {
            ++m_nOwnMoves;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    void OnPaint(CCanvas& canvas) override { canvas.FillRect(GetClientRect(), MakeColorRef(0xFF, 0xFF, 0xFF)); }
    int m_nHighlights = 0;
    int m_nUnhighlights = 0;
    int m_nOwnMoves = 0;
};

}  // namespace

TEST(HoverButtonOnX11, RealPointerMotionGivesOneHighlightAndOneUnhighlight)
{
    std::unique_ptr<ombrix::test::CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "1024x768x24"});
    // The test's own connection, separate from the presentation's, through which it moves the
    // pointer.
    Display* probe = XOpenDisplay(server->Display().c_str());
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(UsePresentation(CreateX11Presentation(server->Display())), nullptr);
    {
        // The windows live in an inner scope, so they are gone before the presentation they were
        // created on is replaced.
        CCountingParent parent;
        ASSERT_TRUE(parent.Create("Static", u"", kWsPopup | kWsVisible, Rect{100, 100, 400, 300}, nullptr));
        CHoverButton button;
        // Red is in the lowest byte: 0x352A20 is red 0x20, green 0x2A, blue 0x35.
        button.SetColors(0x352A20, 0x101010, 0xFFFFFF);
        ASSERT_TRUE(button.Create(u"Join", kWsVisible | kBsOwnerDraw, Rect{50, 50, 150, 90}, &parent, 1));
        auto move = [&](int x, int y) {
            // Screen -1 means the screen the pointer is on. Xlib buffers requests, so without the
            // flush the server might not see the move while the test waits for it.
            XTestFakeMotionEvent(probe, -1, x, y, CurrentTime);
            XFlush(probe);
        };
        // The window is mapped once the parent sees the pointer on it.
        move(110, 110);
        ASSERT_TRUE(PumpMessagesUntil([&] { return parent.m_nOwnMoves > 0; }, kDeadline));
        // The button's corner is at (150, 150) on the screen, so this lands at (10, 10) inside it.
        move(100 + 60, 100 + 60);
        ASSERT_TRUE(PumpMessagesUntil([&] { return parent.m_nHighlights == 1; }, kDeadline));
        move(100 + 70, 100 + 62);
        move(100 + 90, 100 + 70);
        // Taken before more messages are pumped. The two moves just sent are over the button, so
        // the next rise must come from the move back to the dialog.
        const int before = parent.m_nOwnMoves;
        move(100 + 10, 100 + 10);
        // Handled in order: once the parent has this move, the button's
        // moves before it are handled too.
        ASSERT_TRUE(PumpMessagesUntil([&] { return parent.m_nOwnMoves > before; }, kDeadline));
        ASSERT_TRUE(PumpMessagesUntil([&] { return parent.m_nUnhighlights == 1; }, kDeadline));
        // Checked again at the end, since the further moves inside the button could have raised it
        // to 2.
        EXPECT_EQ(parent.m_nHighlights, 1);
        EXPECT_FALSE(button.IsHovered());
    }
    // Lets go of the X11 presentation while the server still runs; the server object is destroyed
    // when the test returns.
    ReplacePresentation(std::make_unique<COffscreenPresentation>());
    XCloseDisplay(probe);
}
