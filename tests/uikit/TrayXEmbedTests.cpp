// The tray icon in an XEmbed system tray on a private X server: a small tray
// manager in the test owns the selection and takes the dock request; a real
// click (XTest) on the docked icon shows the target window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/OmbrixOffscreenPresentation.h"
#include "tests/support/OmbrixPngBytes.h"
#include "tests/support/OmbrixXvfb.h"
#include "uikit/ShellNotifyIconWnd.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::CreateX11Presentation;
using ombrix::platform::window::PumpMessagesUntil;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::CGdiplusWrapper;
using ombrix::uikit::CMenu;
using ombrix::uikit::CShellNotifyIconWnd;
using ombrix::uikit::PopupMenuRequest;
using ombrix::uikit::SetPopupMenuHook;
using ombrix::uikit::kTpmReturnCmd;
using namespace ombrix;

namespace {

// The limit of one LoopUntil call, not of a whole test: each wait starts its own 20 seconds.
constexpr auto kDeadline = std::chrono::seconds(20);
// Root coordinates of the tray window. The fake click is aimed from them, so moving the tray moves
// the click as well.
constexpr int kTrayX = 200;
constexpr int kTrayY = 150;

// A 16 x 16 picture of one colour, through PNG as the toolkit reads pictures.
std::unique_ptr<CGdiplusWrapper> SolidIcon(double r, double g, double b)
{
    // A picture that does not decode gives a null pointer, which the caller asserts on before it
    // makes the icon.
    const std::vector<std::uint8_t> png = ombrix::test::SolidPng(16, 16, r, g, b);
    auto icon = std::make_unique<CGdiplusWrapper>();
    return icon->LoadBitmapFromBuffer(png.data(), png.size()) ? std::move(icon) : nullptr;
}

// The tray manager: owns _NET_SYSTEM_TRAY_S0 and embeds what asks to dock.
class CTrayManager {
public:
    // The manager has a connection of its own, as a desktop's tray would. A display that cannot be
    // opened leaves a null pointer, and Start() then reports false.
    explicit CTrayManager(const std::string& display) : m_pDisplay(XOpenDisplay(display.c_str())) {}
    // The descriptor leaves the loop before the display is closed: ConnectionNumber needs an open
    // display, and the loop must not go on watching a closed descriptor with a callback into a
    // destroyed object.
    ~CTrayManager()
    {
        if (m_pDisplay) {
            RemoveLoopDescriptor(ConnectionNumber(m_pDisplay));
            XCloseDisplay(m_pDisplay);
        }
    }
    bool Start()
    {
        if (!m_pDisplay) {
            return false;
        }
        Display* d = m_pDisplay;
        m_tray = XCreateSimpleWindow(d, DefaultRootWindow(d), kTrayX, kTrayY, 32, 32, 0, 0, 0x808080);
        XMapWindow(d, m_tray);
        m_opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
        // An icon looks for a tray through the owner of this selection. The XSync after it makes
        // sure the server has handled the request before Start() returns, so an icon made next on
        // another connection finds the owner.
        XSetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False), m_tray, CurrentTime);
        XSync(d, False);
        // The callback holds this object's address, so the manager must stay where it is until its
        // destructor takes the descriptor out. Serve() then runs whenever the test runs the
        // message loop.
        AddLoopDescriptor(ConnectionNumber(d), [this] { Serve(); });
        return true;
    }
    void Serve()
    {
        Display* d = m_pDisplay;
        // Xlib may read several events from the socket at once and queue them. The loop empties
        // that queue, because a descriptor with nothing left to read would not wake the message
        // loop for events already taken in. It also picks up events that arrive during the XSync
        // below.
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            // In a tray opcode message l[1] is the opcode, 0 for a dock request, and l[2] the
            // window that asks. Other messages are dropped, and a later request replaces the
            // docked window.
            if (event.type == ClientMessage && event.xclient.message_type == m_opcode &&
                event.xclient.data.l[1] == 0) {
                m_docked = static_cast<::Window>(event.xclient.data.l[2]);
                // Moved into the tray before it is mapped, so it never shows up as a window of its
                // own on the root. At 32 x 32 it covers the tray fully, which puts (16, 16) in its
                // middle.
                XReparentWindow(d, m_docked, m_tray, 0, 0);
                XResizeWindow(d, m_docked, 32, 32);
                XMapWindow(d, m_docked);
                XSync(d, False);
            }
        }
    }
    bool Viewable() const
    {
        XWindowAttributes attributes{};
        // Zero means nothing has docked yet, and asking the server about window 0 would raise an X
        // error. IsViewable holds just when the window and all its ancestors are mapped, so it
        // proves more than that the dock request came.
        return m_docked != 0 && XGetWindowAttributes(m_pDisplay, m_docked, &attributes) &&
               attributes.map_state == IsViewable;
    }
    // The docked window's XEmbed flags (1: mapped), -1 without the property.
    long EmbedFlags() const
    {
        Atom info = XInternAtom(m_pDisplay, "_XEMBED_INFO", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long flags = -1;
        // Two 32-bit items are asked for, the version and the flags. Xlib hands out format 32 data
        // as an array of long, even where long has 64 bits, hence the cast below.
        if (XGetWindowProperty(m_pDisplay, m_docked, info, 0, 2, False, info, &type, &format, &count, &after, &data) ==
                Success &&
            data && count == 2 && format == 32) {
            flags = reinterpret_cast<long*>(data)[1];
        }
        // Freed whenever Xlib gave a buffer, also when the property had another shape and the
        // result stays -1.
        if (data) {
            XFree(data);
        }
        return flags;
    }
    // What a tray reads of the docked window before it embeds it: its class,
    // and the smallest size it asks for (0 x 0 without normal hints).
    std::string ClassName() const
    {
        XClassHint hint{};
        std::string name;
        // Gives "name/class", or an empty string when the window has no class property. Xlib
        // allocates both strings, and the caller has to free them.
        if (XGetClassHint(m_pDisplay, m_docked, &hint)) {
            name = std::string(hint.res_name ? hint.res_name : "") + "/" + (hint.res_class ? hint.res_class : "");
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        return name;
    }
    std::pair<int, int> MinimumSize() const
    {
        XSizeHints hints{};
        long supplied = 0;
        // A window may have hints without a minimum size; its fields then mean nothing, so the
        // flag is tested as well as the call.
        if (!XGetWMNormalHints(m_pDisplay, m_docked, &hints, &supplied) || !(hints.flags & PMinSize)) {
            return {0, 0};
        }
        return {hints.min_width, hints.min_height};
    }
    // The window must be viewable, or XGetImage raises an X error; the test therefore waits for
    // Viewable() first. The colour is cut to 24 bits, so the failure value 0xFFFFFFFF can never
    // equal a real pixel.
    unsigned long PixelAt(int x, int y) const
    {
        XImage* image = XGetImage(m_pDisplay, m_docked, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            return 0xFFFFFFFF;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }
    ::Window Docked() const { return m_docked; }

private:
    Display* m_pDisplay;
    ::Window m_tray = 0;
    ::Window m_docked = 0;
    Atom m_opcode = 0;
};

// Runs the message loop until the condition holds or the deadline passes. The 10 ms timer keeps
// messages coming, so both are looked at again even when nothing else happens. The condition is
// asked once more at the end, so a timeout gives false unless it has just come true.
bool LoopUntil(const std::function<bool()>& done)
{
    CWindow ticker;
    ticker.CreateMessageOnly();
    ticker.SetTimer(1, 10);
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    RunModalLoop([&] { return done() || std::chrono::steady_clock::now() > end; });
    return done();
}

}  // namespace

TEST(TrayOnXEmbed, TheIconDocksAndAClickShowsTheTarget)
{
    std::unique_ptr<ombrix::test::CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "800x600x24"});
    ASSERT_NE(UsePresentation(std::make_unique<COffscreenPresentation>()), nullptr);
    // The manager has to own the selection before the icon is created: without an owner no XEmbed
    // icon is made, as the next test shows.
    CTrayManager manager(server->Display());
    ASSERT_TRUE(manager.Start());
    const std::string display = server->Display();
    // The factory keeps its own copy of the display name, so the icon docks on the private server
    // whatever DISPLAY says.
    ombrix::platform::tray::SetTrayIconFactory(
        [display](const ombrix::platform::tray::TrayIconOptions& options, ombrix::platform::tray::TrayEventSink sink) {
            return ombrix::platform::tray::CreateXEmbedTrayIcon(display, options, std::move(sink));
        });
    ombrix::platform::tray::SetNotifierFactory(
        [](const std::string&) { return std::make_unique<ombrix::platform::tray::CNotificationRecorder>(); });
    {
        // The icon is given pointers to the picture and the target, so it is declared last and
        // destroyed first. The block ends all three before the factories are reset.
        CWindow target;
        ASSERT_TRUE(target.Create("Static", u"Main", kWsPopup, Rect{300, 300, 500, 400}, nullptr));
        // Cyan differs from the tray's grey background, and it shows swapped channels: with red
        // and blue exchanged it would read 0xFFFF00 instead of 0x00FFFF.
        auto picture = SolidIcon(0.0, 1.0, 1.0);
        ASSERT_NE(picture, nullptr);
        CShellNotifyIconWnd icon;
        ASSERT_TRUE(icon.Create(picture.get(), nullptr, &target));
        ASSERT_NE(icon.GetTrayIcon(), nullptr);
        EXPECT_STREQ(icon.GetTrayIcon()->Name(), "XEmbed");
        ASSERT_TRUE(LoopUntil([&] { return manager.Viewable(); })) << "the icon docks";
        EXPECT_EQ(manager.EmbedFlags(), 1);
        EXPECT_EQ(manager.ClassName(), "OmbrixStudent/OmbrixStudent");
        EXPECT_EQ(manager.MinimumSize(), (std::pair<int, int>{22, 22})) << "trays built on GtkSocket size it from this";
        // Drawn: the icon's colour (red 0, green and blue 0xFF), scaled to the tray's size.
        ASSERT_TRUE(LoopUntil([&] { return manager.PixelAt(16, 16) == 0x00FFFFu; })) << std::hex << manager.PixelAt(16, 16);

        Display* probe = XOpenDisplay(display.c_str());
        ASSERT_NE(probe, nullptr);
        // The pointer goes to root position (210, 160), inside the tray, which covers 200 to 231
        // across and 150 to 181 down. The server then delivers the click to the docked window as
        // it would a person's.
        XTestFakeMotionEvent(probe, -1, kTrayX + 10, kTrayY + 10, CurrentTime);
        XTestFakeButtonEvent(probe, 1, True, CurrentTime);
        XTestFakeButtonEvent(probe, 1, False, CurrentTime);
        // Xlib only buffers the three requests, and the message loop does not serve this
        // connection, so without the flush the click might never be sent.
        XFlush(probe);
        EXPECT_TRUE(LoopUntil([&] { return target.IsWindowVisible(); })) << "a click shows the target";

        EXPECT_TRUE(icon.ShowNotifyIcon(false));
        // This manager does not act on property changes, so the window may stay mapped; the flag
        // going from 1 to 0 is what the icon itself has to do.
        EXPECT_TRUE(LoopUntil([&] { return manager.EmbedFlags() == 0; })) << "hidden through the XEmbed flags";
        XCloseDisplay(probe);
    }
    // The factories are global to the process; null takes the test's own out again, so that later
    // tests do not get them.
    ombrix::platform::tray::SetTrayIconFactory(nullptr);
    ombrix::platform::tray::SetNotifierFactory(nullptr);
}

// No CTrayManager is started here, so nobody owns the selection. The caller gets a null icon and a
// reason that names the selection it looked for.
TEST(TrayOnXEmbed, WithoutATrayManagerThereIsNoIcon)
{
    std::unique_ptr<ombrix::test::CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "320x240x24"});
    std::string why;
    EXPECT_EQ(ombrix::platform::tray::CreateXEmbedTrayIcon(server->Display(), ombrix::platform::tray::TrayIconOptions(),
                                                           nullptr, &why),
              nullptr);
    EXPECT_NE(why.find("_NET_SYSTEM_TRAY_S0"), std::string::npos) << why;
}

// A guard that closes a popup left open, so that a failing test ends; it
// records that it had to.
class CGuard : public CWindow {
public:
    // Called from the popup hook with the popup to watch. The 5 seconds are well above the 400 ms
    // the hook waits, so in a passing round the guard does not fire.
    void Arm(WindowHandle popup)
    {
        m_popup = popup;
        CreateMessageOnly();
        SetTimer(1, 5000);
    }
    void OnTimer(std::uintptr_t) override
    {
        m_bFired = true;
        // Posted, not sent: the popup's own loop takes the message and ends, and TrackPopupMenu
        // returns to the test, which then fails on m_bFired instead of hanging.
        ombrix::PostMessage(m_popup, kWmClose, 0, 0);
    }
    WindowHandle m_popup = 0;
    bool m_bFired = false;
};

TEST(PopupMenuOnX11, TakesTheKeyboardAndTheClick)
{
    std::unique_ptr<ombrix::test::CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "800x600x24"});
    Display* probe = XOpenDisplay(server->Display().c_str());
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(UsePresentation(CreateX11Presentation(server->Display())), nullptr);
    {
        // The texts made, then moved in: GCC 12 at -O3 takes a literal assigned
        // to a fresh string for an over-read (a false stringop-overread).
        ombrix::platform::resources::MenuItem open;
        open.id = 100;
        open.text = ombrix::wstring(u"&Open");
        ombrix::platform::resources::MenuItem quit;
        quit.id = 101;
        quit.text = ombrix::wstring(u"&Quit");
        CMenu menu({open, quit});
        // One round: what is done to the open popup, and the id TrackPopupMenu must return. 0
        // stands for a menu left without a choice, so no item may have that id.
        struct Case {
            const char* name;
            std::function<void(const PopupMenuRequest&)> act;
            std::uint32_t chosen;
        };
        const std::vector<Case> cases = {
            {"Escape",
             [&](const PopupMenuRequest&) {
                 XTestFakeKeyEvent(probe, XKeysymToKeycode(probe, XK_Escape), True, CurrentTime);
                 XTestFakeKeyEvent(probe, XKeysymToKeycode(probe, XK_Escape), False, CurrentTime);
             },
             0},
            {"a click on the second row",
             [&](const PopupMenuRequest& request) {
                 // The second row is "Quit", id 101. Its place is taken from the request, so the
                 // click follows the real layout of the menu.
                 const Rect row = request.rows[1];
                 XTestFakeMotionEvent(probe, -1, row.left + 10, row.top + 5, CurrentTime);
                 XTestFakeButtonEvent(probe, 1, True, CurrentTime);
                 XTestFakeButtonEvent(probe, 1, False, CurrentTime);
             },
             101},
        };
        for (const auto& c : cases) {
            CGuard guard;
            // The hook refers to this round's guard and case. That holds because TrackPopupMenu
            // calls it within the same round, and the next round sets a new hook.
            SetPopupMenuHook([&](const PopupMenuRequest& request) {
                guard.Arm(request.popup);
                // Shown and given the keyboard first, as a person would see it.
                PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(400));
                c.act(request);
                XFlush(probe);
                // An empty answer leaves the choice to the popup, so the returned id must come
                // from the X events and not from the hook.
                return std::optional<std::uint32_t>();
            });
            EXPECT_EQ(menu.TrackPopupMenu(kTpmReturnCmd, 100, 100, nullptr), c.chosen) << c.name;
            EXPECT_FALSE(guard.m_bFired) << c.name << ": the popup had to be closed for the test";
        }
        // The last hook still refers to a guard that is gone, so it is taken out before another
        // menu can be tracked.
        SetPopupMenuHook(nullptr);
    }
    XCloseDisplay(probe);
}
