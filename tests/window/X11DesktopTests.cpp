// What the desktop around our windows does to them and asks of them: a real
// window manager's minimise and activation, a session without one, a server
// that goes away. Each on a private Xvfb.
#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/window/OmbrixOffscreenPresentation.h"
#include "tests/support/OmbrixOpenbox.h"
#include "tests/support/OmbrixTestLatch.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "platform/window/OmbrixWindow.h"
#include "tests/window/OmbrixWindowTestSupport.h"
#include "tests/support/OmbrixXvfb.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CreateX11Presentation;
using ombrix::platform::window::DpiAt;
using ombrix::platform::window::GetPresentation;
using ombrix::platform::window::MonitorInfo;
using ombrix::platform::window::PumpMessagesUntil;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::ReplacePresentation;
using ombrix::platform::window::UsePresentation;

using namespace ombrix;
using ombrix::test::CFilledWindow;

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

// Records the system commands it gets; hides itself on a minimise when asked
// to, as the program's main window does.
class CMinimiseProbe : public CFilledWindow {
public:
    explicit CMinimiseProbe(bool hides) : CFilledWindow(0x352A20), m_bHides(hides) {}
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        if (message == kWmSysCommand && (wParam & 0xFFF0) == kScMinimize) {
            ++m_nMinimises;
            m_bIconicThen = IsIconic();
            if (m_bHides) {
                ShowWindow(kSwHide);
            }
            return 0;
        }
        return CFilledWindow::WindowProc(message, wParam, lParam);
    }
    bool m_bHides;
    int m_nMinimises = 0;
    bool m_bIconicThen = false;
};

class X11Desktop : public ::testing::Test {
protected:
    void StartServer()
    {
        OMBRIX_START_XVFB(m_spServer, {"-screen", "0", "1280x1024x24"});
        m_pProbe = XOpenDisplay(m_spServer->Display().c_str());
        ASSERT_NE(m_pProbe, nullptr);
        // Windows come and go while they are looked at: an error is no end.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        ASSERT_NE(UsePresentation(CreateX11Presentation(m_spServer->Display())), nullptr);
    }
    void TearDown() override
    {
        ReplacePresentation(std::make_unique<COffscreenPresentation>());
        if (m_pProbe) {
            XCloseDisplay(m_pProbe);
        }
    }

    // The X window of ours that carries this title.
    Window Named(const std::string& title)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        std::vector<Window> queue{DefaultRootWindow(m_pProbe)};
        while (!queue.empty() && found == 0) {
            const Window w = queue.back();
            queue.pop_back();
            char* name = nullptr;
            if (XFetchName(m_pProbe, w, &name) && name) {
                found = title == name ? w : 0;
                XFree(name);
            }
            if (XQueryTree(m_pProbe, w, &root, &parent, &children, &count)) {
                queue.insert(queue.end(), children, children + count);
                if (children) {
                    XFree(children);
                }
            }
        }
        return found;
    }

    long WmState(Window w)
    {
        const Atom state = XInternAtom(m_pProbe, "WM_STATE", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        long value = -1;
        if (XGetWindowProperty(m_pProbe, w, state, 0, 2, False, state, &type, &format, &count, &after, &data) ==
                Success &&
            data) {
            value = count > 0 ? reinterpret_cast<long*>(data)[0] : -1;
            XFree(data);
        }
        return value;
    }

    // The window the server gives the keyboard to.
    Window Focused()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_pProbe, &focus, &revert);
        return focus;
    }

    // What a pager or task list sends the window manager.
    void AskWindowManager(Window w, const char* request, long first)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(m_pProbe, request, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        XSendEvent(m_pProbe, DefaultRootWindow(m_pProbe), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(m_pProbe);
    }

    std::unique_ptr<ombrix::test::CXvfb> m_spServer;
    std::unique_ptr<ombrix::test::COpenbox> m_spWm;
    Display* m_pProbe = nullptr;
};

}  // namespace

TEST_F(X11Desktop, TheWindowManagersMinimiseIsTheMinimiseCommandAndIconicFollowsIt)
{
    StartServer();
    OMBRIX_START_OPENBOX(m_spWm, m_spServer->Display());

    // The main window's way: to the tray, out of the task list.
    // Shown without asking to be activated: an activation still on its way
    // to the window manager would give the window back.
    CMinimiseProbe hides(true);
    ASSERT_TRUE(hides.Create("Static", u"hides", kWsPopup, Rect{100, 100, 400, 300}, nullptr));
    hides.ShowWindow(kSwShowNoActivate);
    Window hidden = 0;
    ASSERT_TRUE(PumpMessagesUntil([&] { return (hidden = Named("hides")) != 0 && WmState(hidden) == NormalState; },
                                  kDeadline));
    AskWindowManager(hidden, "WM_CHANGE_STATE", IconicState);
    ASSERT_TRUE(PumpMessagesUntil([&] { return hides.m_nMinimises == 1; }, kDeadline));
    EXPECT_TRUE(hides.m_bIconicThen) << "iconic when the command arrives";
    EXPECT_FALSE(hides.IsWindowVisible());
    EXPECT_FALSE(hides.IsIconic()) << "hidden, no longer iconic";
    EXPECT_TRUE(PumpMessagesUntil([&] { return WmState(hidden) == WithdrawnState || WmState(hidden) == -1; },
                                  kDeadline))
        << "withdrawn: the window manager's task list no longer holds it";

    // A window that leaves minimising to the window manager stays iconic
    // until the window manager gives it back.
    CMinimiseProbe stays(false);
    ASSERT_TRUE(stays.Create("Static", u"stays", kWsPopup, Rect{100, 100, 400, 300}, nullptr));
    stays.ShowWindow(kSwShowNoActivate);
    Window kept = 0;
    ASSERT_TRUE(
        PumpMessagesUntil([&] { return (kept = Named("stays")) != 0 && WmState(kept) == NormalState; }, kDeadline));
    EXPECT_FALSE(stays.IsIconic());
    AskWindowManager(kept, "WM_CHANGE_STATE", IconicState);
    ASSERT_TRUE(PumpMessagesUntil([&] { return stays.m_nMinimises == 1; }, kDeadline));
    EXPECT_TRUE(stays.IsIconic());
    EXPECT_TRUE(stays.IsWindowVisible());
    AskWindowManager(kept, "_NET_ACTIVE_WINDOW", 2);
    EXPECT_TRUE(PumpMessagesUntil([&] { return !stays.IsIconic(); }, kDeadline));
    EXPECT_EQ(stays.m_nMinimises, 1);

    // Minimised by the program itself: iconic, and no command comes back.
    stays.ShowWindow(kSwMinimize);
    EXPECT_TRUE(stays.IsIconic());
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(stays.m_nMinimises, 1);
}

// A later start asks the first to bring its window forward: shown and given
// the keyboard, with a window manager and without one.
TEST_F(X11Desktop, ActivatingAWindowJustShownGivesItTheKeyboard)
{
    StartServer();
    for (const bool withWm : {false, true}) {
        SCOPED_TRACE(withWm ? "openbox" : "no window manager");
        if (withWm) {
            OMBRIX_START_OPENBOX(m_spWm, m_spServer->Display());
        }
        CFilledWindow other(0xFFFFFF);
        ASSERT_TRUE(other.Create("Static", u"other", kWsPopup | kWsVisible, Rect{500, 500, 700, 700}, nullptr));
        Window otherWindow = 0;
        ASSERT_TRUE(PumpMessagesUntil([&] { return (otherWindow = Named("other")) != 0 && Focused() == otherWindow; },
                                      kDeadline));

        CFilledWindow main(0x352A20);
        ASSERT_TRUE(main.Create("Static", u"main", kWsPopup, Rect{100, 100, 400, 300}, nullptr));
        main.ShowWindow(kSwShow);
        main.SetActiveWindow();
        Window mainWindow = 0;
        EXPECT_TRUE(
            PumpMessagesUntil([&] { return (mainWindow = Named("main")) != 0 && Focused() == mainWindow; }, kDeadline))
            << "the keyboard is with " << Focused();
        main.DestroyWindow();
        other.DestroyWindow();
    }
}

// Nothing can be shown any more: the thread's loop ends, as the program
// ends on a signal, instead of waking for ever on the dead connection.
TEST_F(X11Desktop, ALostServerEndsTheLoopWithoutSpinning)
{
    OMBRIX_START_XVFB(m_spServer, {"-screen", "0", "1280x1024x24"});
    const std::string display = m_spServer->Display();
    std::atomic<bool> up{false};
    std::atomic<bool> ended{false};
    std::atomic<long long> cpuAtEnd{0};
    std::atomic<ThreadId> uiThread{0};
    ombrix::test::CLatch leave;
    std::thread ui([&] {
        uiThread = GetCurrentOmbrixThreadId();
        UsePresentation(CreateX11Presentation(display));
        {
            CFilledWindow window(0x352A20);
            if (window.Create("Static", u"ui", kWsPopup | kWsVisible, Rect{10, 10, 200, 200}, nullptr)) {
                PumpPendingMessages();
                up = true;
                RunMessageLoop();
            }
        }
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        cpuAtEnd = cpu.tv_sec * 1000LL + cpu.tv_nsec / 1000000;
        ended = true;
        leave.Wait();
        ReplacePresentation(std::make_unique<COffscreenPresentation>());
    });
    ASSERT_TRUE(ombrix::test::WaitUntil([&] { return up.load(); }, kDeadline));
    clockid_t clock{};
    ASSERT_EQ(pthread_getcpuclockid(ui.native_handle(), &clock), 0);
    timespec before{};
    clock_gettime(clock, &before);

    m_spServer->Kill();
    const bool loopEnded = ombrix::test::WaitUntil([&] { return ended.load(); }, std::chrono::seconds(3));
    EXPECT_TRUE(loopEnded) << "the loop goes on without its display";
    if (loopEnded) {
        EXPECT_LT(cpuAtEnd - (before.tv_sec * 1000LL + before.tv_nsec / 1000000), 200)
            << "milliseconds of CPU from the loss to the loop's end";
    } else {
        timespec after{};
        clock_gettime(clock, &after);
        ADD_FAILURE() << "CPU since the loss: "
                      << (after.tv_sec - before.tv_sec) * 1000LL + (after.tv_nsec - before.tv_nsec) / 1000000
                      << " ms; the thread is left to the process's end";
    }
    // A loop that spins still takes a quit.
    ombrix::PostThreadMessage(uiThread, kWmQuit, 0, 0);
    leave.Set();
    ui.join();
}

// The session's own DPI for text (Xft.dpi, as desktops put it in the
// resource database on the root window) holds over what the monitor's size
// gives; where it is not a DPI, the monitor's holds.
TEST_F(X11Desktop, TheSessionsXftDpiHoldsOverTheMonitors)
{
    StartServer();
    const unsigned monitorDpi = GetPresentation().Monitors().at(0).dpi;
    const struct {
        const char* resources;
        unsigned dpi;
    } cases[] = {
        {"Xft.dpi:\t144\n", 144},
        {"Xft.antialias:\t1\nXft.dpi: 120\nXft.hinting:\t1\n", 120},
        {"Xft.dpi:\t96.4", 96},
        {"Xft.dpi:\tlarge\n", monitorDpi},
        {"Xft.dpi:\t0\n", monitorDpi},
        {"Xterm.dpi:\t144\n", monitorDpi},
        {nullptr, monitorDpi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resources ? c.resources : "no resources");
        const Window root = DefaultRootWindow(m_pProbe);
        if (c.resources) {
            XChangeProperty(m_pProbe, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(c.resources),
                            static_cast<int>(std::strlen(c.resources)));
        } else {
            XDeleteProperty(m_pProbe, root, XA_RESOURCE_MANAGER);
        }
        XSync(m_pProbe, False);
        for (const MonitorInfo& monitor : GetPresentation().Monitors()) {
            EXPECT_EQ(monitor.dpi, c.dpi);
        }
        EXPECT_EQ(DpiAt(Rect{10, 10, 20, 20}), c.dpi);
    }
}
