// The auto-complete edit on a real X server: keys typed through XTest open
// the drop-down, a window of its own placed under the edit, read back from
// the server.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>

#include "uikit/controls/AutoCompleteEditCtrl.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "tests/support/OmbrixXvfb.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using ombrix::platform::graphics::CCanvas;
using ombrix::platform::graphics::ToCairoPixel;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::CreateX11Presentation;
using ombrix::platform::window::PumpMessagesUntil;
using ombrix::platform::window::ReplacePresentation;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::controls::CAutoCompleteEditCtrl;
using ombrix::uikit::controls::CAutoCompleteListItem;
using ombrix::uikit::controls::COleDateTime;
using namespace ombrix;

namespace {

// An upper bound for waits on the X server, which delivers input and shows drawing at its own
// pace. The test therefore polls for conditions and does not check right after a request.
constexpr auto kDeadline = std::chrono::seconds(20);

// Counts pointer moves, which tells the test that the server's input reaches this window, and
// paints a dark colour that stands out against the drop-down's white.
class CMovesParent : public CWindow {
public:
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        m_nMoves += message == kWmMouseMove ? 1 : 0;
        return CWindow::WindowProc(message, wParam, lParam);
    }
    void OnPaint(CCanvas& canvas) override { canvas.FillRect(GetClientRect(), MakeColorRef(0x20, 0x2A, 0x35)); }
    int m_nMoves = 0;
};

// Reads from the root window, so the value is what the screen shows there, whichever window drew
// it. A failed read returns 0xFFFFFFFF, which no real pixel can equal because those are masked to
// 24 bits; a failure is thus never taken for white.
unsigned long ScreenPixel(Display* display, int x, int y)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        return 0xFFFFFFFF;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

}  // namespace

TEST(AutoCompleteOnX11, TypedKeysOpenTheDropDownUnderTheEdit)
{
    // Xlib's text input depends on the LC_CTYPE locale, so it is set before any connection is
    // opened.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::unique_ptr<ombrix::test::CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "1024x768x24"});
    // A second connection, apart from the presentation's own. It injects input and reads pixels
    // the way another program would.
    Display* probe = XOpenDisplay(server->Display().c_str());
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(UsePresentation(CreateX11Presentation(server->Display())), nullptr);
    {
        // The block makes the edit and its parent go away before the presentation they live on is
        // replaced below.
        CMovesParent parent;
        ASSERT_TRUE(parent.Create("Static", u"", kWsPopup | kWsVisible, Rect{100, 100, 500, 400}, nullptr));
        CAutoCompleteEditCtrl edit;
        ASSERT_TRUE(edit.Create(kWsVisible | kWsBorder, Rect{20, 20, 320, 52}, &parent, 1));
        edit.AddItem(std::make_shared<CAutoCompleteListItem>(u"Physics", u"https://example.org/physics",
                                                             COleDateTime(1.0)));
        edit.AddItem(std::make_shared<CAutoCompleteListItem>(u"Waves", u"https://physics.example.net",
                                                             COleDateTime(2.0)));
        edit.SetFocus();
        // With PointerRoot, keys go to the window under the pointer, so the pointer has to be on
        // the parent before anything is typed. The point (300, 350) is also clear of the
        // drop-down, which ends at 276, so no row is hovered.
        XSetInputFocus(probe, PointerRoot, RevertToPointerRoot, CurrentTime);
        XTestFakeMotionEvent(probe, -1, 300, 350, CurrentTime);  // on the parent, below the edit
        XFlush(probe);
        // A counted move proves that the parent is on the screen and under the pointer. Keys sent
        // before that could miss it.
        ASSERT_TRUE(PumpMessagesUntil([&] { return parent.m_nMoves > 0; }, kDeadline));
        for (KeySym key : {XK_p, XK_h, XK_y}) {
            XTestFakeKeyEvent(probe, XKeysymToKeycode(probe, key), True, CurrentTime);
            XTestFakeKeyEvent(probe, XKeysymToKeycode(probe, key), False, CurrentTime);
        }
        // Xlib buffers requests, and pumping the presentation's messages does not send what waits
        // on this other connection.
        XFlush(probe);
        ASSERT_TRUE(PumpMessagesUntil([&] { return edit.GetText() == u"phy"; }, kDeadline));
        ASSERT_TRUE(edit.IsDropDownShown());
        const Rect dropDown = edit.GetDropDown()->GetWindowRect();
        // Both addresses contain "phy", so there are two rows: 152 + 120 + 4 puts the bottom at
        // 276.
        EXPECT_EQ(dropDown, (Rect{120, 152, 420, 152 + 2 * 60 + 4}));
        // The list's white shows on the server where the parent's dark was.
        EXPECT_TRUE(PumpMessagesUntil([&] { return ScreenPixel(probe, 400, 200) == 0xFFFFFF; }, kDeadline));
        // At y = 300 the point is below the drop-down's bottom of 276 and above the parent's
        // bottom of 400.
        EXPECT_EQ(ScreenPixel(probe, 400, 300), ToCairoPixel(MakeColorRef(0x20, 0x2A, 0x35))) << "the parent below the drop-down";
        if (const char* dir = std::getenv("OMBRIX_SCREENSHOT_DIR")) {
            const std::string command = "xwd -root -display " + server->Display() + " -silent | convert xwd:- " +
                                        dir + "/autocomplete-x11.png";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "no screenshot\n");
            }
        }
    }
    // The tests that follow in this process get an offscreen presentation instead of one tied to
    // this server.
    ReplacePresentation(std::make_unique<COffscreenPresentation>());
    XCloseDisplay(probe);
}
