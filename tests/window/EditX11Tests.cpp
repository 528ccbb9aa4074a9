// The single-line edit on a real X server: keys pressed through XTest reach
// it as text, a character outside ASCII included.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>

#include "platform/window/OmbrixEdit.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "tests/support/OmbrixXvfb.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using ombrix::platform::window::CEdit;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CreateX11Presentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::PumpMessagesUntil;
using ombrix::platform::window::ReplacePresentation;
using ombrix::platform::window::UsePresentation;

using namespace ombrix;

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

// Counts the pointer moves it gets: the first one tells that it is mapped
// and under the pointer.
class CMovesParent : public CWindow {
public:
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        m_nMoves += message == kWmMouseMove ? 1 : 0;
        return CWindow::WindowProc(message, wParam, lParam);
    }
    int m_nMoves = 0;
};

// Presses a key that gives keysym, mapping it onto a spare key code first
// when the keyboard has none.
void PressKeysym(Display* display, KeySym keysym)
{
    KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0) {
        int low = 0;
        int high = 0;
        XDisplayKeycodes(display, &low, &high);
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perCode);
        for (int k = high; k >= low && code == 0; --k) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i) {
                empty = empty && map[(k - low) * perCode + i] == NoSymbol;
            }
            if (empty) {
                code = static_cast<KeyCode>(k);
            }
        }
        XFree(map);
        KeySym syms[2] = {keysym, keysym};
        XChangeKeyboardMapping(display, code, 2, syms, 1);
        XSync(display, False);
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

}  // namespace

TEST(EditOnX11, KeysPressedThroughXTestArriveAsText)
{
    // The text of a key comes in the locale's encoding: UTF-8 here.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::unique_ptr<ombrix::test::CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "1024x768x24"});
    Display* probe = XOpenDisplay(server->Display().c_str());
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(UsePresentation(CreateX11Presentation(server->Display())), nullptr);
    {
        CMovesParent parent;
        ASSERT_TRUE(parent.Create("Static", u"", kWsPopup | kWsVisible, Rect{100, 100, 400, 200}, nullptr));
        CEdit edit;
        ASSERT_TRUE(edit.Create(kWsVisible, Rect{10, 10, 290, 40}, &parent, 1));
        edit.SetFocus();
        // The keyboard focus follows the pointer into the window when no
        // window manager runs.
        XSetInputFocus(probe, PointerRoot, RevertToPointerRoot, CurrentTime);
        XTestFakeMotionEvent(probe, -1, 150, 170, CurrentTime);  // on the parent, below the edit
        XFlush(probe);
        ASSERT_TRUE(PumpMessagesUntil([&] { return parent.m_nMoves > 0; }, kDeadline));
        for (KeySym key : {XK_a, XK_b, XK_eacute}) {
            PressKeysym(probe, key);
        }
        EXPECT_TRUE(PumpMessagesUntil([&] { return edit.GetText().size() >= 3; }, kDeadline));
        EXPECT_EQ(edit.GetText(), u"ab\u00E9");
    }
    ReplacePresentation(std::make_unique<COffscreenPresentation>());
    XCloseDisplay(probe);
}
