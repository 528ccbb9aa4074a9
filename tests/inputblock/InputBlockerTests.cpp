#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/inputblock/OmbrixInputBlocker.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixRunAs.h"
#include "tests/support/OmbrixTempDir.h"
#include "tests/support/OmbrixTestLatch.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "platform/x11/OmbrixX11Connection.h"
#include "platform/inputblock/OmbrixXauthority.h"
#include "tests/support/OmbrixXvfb.h"

// X11 last: its macros must not meet our headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using ombrix::platform::inputblock::CInputBlocker;
using ombrix::platform::inputblock::FindXauthorityCookie;
using ombrix::platform::inputblock::LocalDisplayNumber;
using ombrix::platform::inputblock::ReadXauthorityCookie;
using ombrix::platform::x11::COmbrixX11Connection;
using ombrix::platform::x11::OmbrixX11Cookie;

namespace {

using namespace ombrix::platform;
namespace win32 = ombrix::win32;

constexpr std::uint16_t kFamilyInternet = 0;
constexpr std::uint16_t kFamilyLocal = 256;
constexpr std::uint16_t kFamilyWild = 65535;
constexpr char kCookieName[] = "MIT-MAGIC-COOKIE-1";

std::string Counted(const std::string& text)
{
    return std::string(1, static_cast<char>(text.size() >> 8)) + static_cast<char>(text.size() & 0xFF) + text;
}

std::string Entry(std::uint16_t family, const std::string& number, const std::string& data,
                  const std::string& name = kCookieName)
{
    return std::string(1, static_cast<char>(family >> 8)) + static_cast<char>(family & 0xFF) + Counted("lab-07") +
           Counted(number) + Counted(name) + Counted(data);
}

// ---- display names and the Xauthority file ----

TEST(LocalDisplayNumber, TakesOnlyALocalDisplay)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {":0", "0"},          {":12.1", "12"},      {"host:0", std::nullopt}, {":", std::nullopt},
        {":a", std::nullopt}, {":1.", std::nullopt}, {"unix:0", std::nullopt}, {"/tmp/.X11-unix/X0", std::nullopt},
        {"", std::nullopt},   {":1234567890", std::nullopt}};
    for (const auto& [display, number] : cases) {
        EXPECT_EQ(LocalDisplayNumber(display), number) << display;
    }
}

TEST(XauthorityCookie, IsTheFirstLocalEntryForTheDisplay)
{
    struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> data;  // the cookie found for display 5
    } const cases[] = {
        {"one entry", Entry(kFamilyLocal, "5", "five"), "five"},
        {"another display first", Entry(kFamilyLocal, "3", "three") + Entry(kFamilyLocal, "5", "five"), "five"},
        {"every display", Entry(kFamilyWild, "", "any"), "any"},
        {"another machine", Entry(kFamilyInternet, "5", "net"), std::nullopt},
        {"no entry for it", Entry(kFamilyLocal, "3", "three"), std::nullopt},
        {"empty", "", std::nullopt},
        {"cut short", Entry(kFamilyLocal, "5", "five").substr(0, 20), std::nullopt},
        {"a length beyond the end", std::string("\x01\x00\x00\x01", 4) + "a" + std::string("\xFF\xFF", 2) + "5",
         std::nullopt},
        {"a bad entry before it", std::string("\x01\x00\xFF\xFF", 4) + Entry(kFamilyLocal, "5", "five"),
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto cookie = FindXauthorityCookie(c.bytes, "5");
        EXPECT_EQ(cookie ? std::optional<std::string>(cookie->data) : std::nullopt, c.data) << c.name;
        if (cookie) {
            EXPECT_EQ(cookie->name, kCookieName);
        }
    }
}

TEST(XauthorityCookie, IsReadOnlyFromARegularFileOfTheSessionUser)
{
    ombrix::test::CTempDir dir;
    const std::string path = (dir.Path() / "Xauthority").string();
    std::ofstream(path, std::ios::binary) << Entry(kFamilyLocal, "5", "five");
    const std::string link = (dir.Path() / "link").string();
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    const std::string fifo = (dir.Path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (dir.Path() / "big").string();
    std::ofstream(big, std::ios::binary) << Entry(kFamilyLocal, "5", "five") << std::string(70000, 'x');

    ASSERT_TRUE(ReadXauthorityCookie(path, ::getuid(), "5").has_value());
    EXPECT_EQ(ReadXauthorityCookie(path, ::getuid(), "5")->data, "five");
    EXPECT_FALSE(ReadXauthorityCookie(path, ::getuid() + 1, "5").has_value()) << "another user's file";
    EXPECT_FALSE(ReadXauthorityCookie(link, ::getuid(), "5").has_value()) << "a link";
    EXPECT_FALSE(ReadXauthorityCookie(fifo, ::getuid(), "5").has_value()) << "a FIFO";
    EXPECT_FALSE(ReadXauthorityCookie(big, ::getuid(), "5").has_value()) << "beyond 64 KiB";
    EXPECT_FALSE(ReadXauthorityCookie((dir.Path() / "none").string(), ::getuid(), "5").has_value());
}

// ---- grabs on a private server that asks for a cookie ----

// One X client of the test's own: a focused window that records key presses.
class CObserver {
public:
    CObserver(const std::string& display, const OmbrixX11Cookie& cookie)
        : m_spConnection(COmbrixX11Connection::Open(display, cookie))
    {
        if (!m_spConnection) {
            return;
        }
        Display* d = m_spConnection->Get();
        m_window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, 0, 0);
        XSelectInput(d, m_window, KeyPressMask | ButtonPressMask | StructureNotifyMask);
        XMapWindow(d, m_window);
        XEvent event;
        while (NextEvent(event) && event.type != MapNotify) {
        }
        XSetInputFocus(d, m_window, RevertToParent, CurrentTime);
        XSync(d, False);
    }

    bool Ready() const { return m_spConnection != nullptr && m_window != 0; }
    Display* Get() const { return m_spConnection->Get(); }

    unsigned KeyCode(KeySym symbol) const { return XKeysymToKeycode(Get(), symbol); }

    // Presses and releases a key as if typed, through XTest.
    void Type(KeySym symbol)
    {
        XTestFakeKeyEvent(Get(), KeyCode(symbol), True, CurrentTime);
        XTestFakeKeyEvent(Get(), KeyCode(symbol), False, CurrentTime);
        XSync(Get(), False);
    }

    // Presses or releases the first button over this window, through XTest:
    // while it is down, this client holds the pointer.
    void Button(bool down)
    {
        if (down) {
            XTestFakeMotionEvent(Get(), 0, 50, 50, CurrentTime);
        }
        XTestFakeButtonEvent(Get(), 1, down ? True : False, CurrentTime);
        XSync(Get(), False);
    }

    // The key code of the next key press this window gets; 0 when none came in time.
    unsigned NextKeyPress()
    {
        XEvent event;
        while (NextEvent(event)) {
            if (event.type == KeyPress) {
                return event.xkey.keycode;
            }
        }
        return 0;
    }

    int TryGrab(bool keyboard)
    {
        Display* d = Get();
        const int result = keyboard ? XGrabKeyboard(d, m_window, False, GrabModeAsync, GrabModeAsync, CurrentTime)
                                    : XGrabPointer(d, m_window, False, 0, GrabModeAsync, GrabModeAsync, None,
                                                   None, CurrentTime);
        if (result == GrabSuccess) {
            keyboard ? XUngrabKeyboard(d, CurrentTime) : XUngrabPointer(d, CurrentTime);
            XSync(d, False);
        }
        return result;
    }

private:
    bool NextEvent(XEvent& event)
    {
        Display* d = Get();
        const auto end = std::chrono::steady_clock::now() + ombrix::test::kTestDeadline;
        while (XPending(d) == 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
        }
        XNextEvent(d, &event);
        return true;
    }

    std::unique_ptr<COmbrixX11Connection> m_spConnection;
    Window m_window = 0;
};

class GrabsOnAPrivateDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(AuthPath(), std::ios::binary) << Entry(kFamilyLocal, "", m_cookie.data);
        OMBRIX_START_XVFB(m_spServer, {"-auth", AuthPath(), "-screen", "0", "640x480x24"});
        m_blocker.SetDisplay(m_spServer->Display(), AuthPath(), ::getuid());
    }

    std::string AuthPath() const { return (m_dir.Path() / "Xauthority").string(); }
    std::unique_ptr<CObserver> NewObserver() const
    {
        auto observer = std::make_unique<CObserver>(m_spServer->Display(), m_cookie);
        return observer->Ready() ? std::move(observer) : nullptr;
    }

    ombrix::test::CTempDir m_dir;
    OmbrixX11Cookie m_cookie{kCookieName, "0123456789abcdef"};
    std::unique_ptr<ombrix::test::CXvfb> m_spServer;
    CInputBlocker m_blocker;
};

TEST_F(GrabsOnAPrivateDisplay, AnotherClientGetsNoKeyWhileBlockedAndGetsKeysAfterTheLastBlockGoes)
{
    auto observer = NewObserver();
    ASSERT_NE(observer, nullptr);
    ombrix::platform::logging::CLogCapture log;
    ASSERT_EQ(m_blocker.Start(), win32::kErrorSuccess);
    EXPECT_TRUE(m_blocker.Holds());
    EXPECT_TRUE(log.Has("CInputBlocker - keyboard and pointer grabbed on " + m_spServer->Display(), 2));
    ASSERT_EQ(m_blocker.Start(), win32::kErrorSuccess);
    EXPECT_EQ(m_blocker.Blocks(), 2u);
    EXPECT_EQ(observer->TryGrab(false), AlreadyGrabbed) << "the pointer is held too";
    observer->Type(XK_a);
    EXPECT_EQ(m_blocker.Stop(), win32::kErrorSuccess);
    observer->Type(XK_b);  // one block is left
    EXPECT_EQ(m_blocker.Stop(), win32::kErrorSuccess);
    EXPECT_EQ(m_blocker.Blocks(), 0u);
    observer->Type(XK_c);
    // Only the key typed after the last block went reaches the window.
    EXPECT_EQ(observer->NextKeyPress(), observer->KeyCode(XK_c));
    EXPECT_EQ(observer->TryGrab(false), GrabSuccess);
    EXPECT_EQ(m_blocker.Stop(), win32::kErrorSuccess) << "no block left to remove";
    EXPECT_TRUE(log.Has("CInputBlocker - keyboard and pointer released on " + m_spServer->Display(), 2));
    EXPECT_EQ(log.CountPrefix("CInputBlocker", 3), 0u) << "nothing failed";
}

TEST_F(GrabsOnAPrivateDisplay, StopAllLetsGoOfEveryBlock)
{
    auto observer = NewObserver();
    ASSERT_NE(observer, nullptr);
    ASSERT_EQ(m_blocker.Start(), win32::kErrorSuccess);
    ASSERT_EQ(m_blocker.Start(), win32::kErrorSuccess);
    observer->Type(XK_a);
    EXPECT_EQ(m_blocker.StopAll(), win32::kErrorSuccess);
    observer->Type(XK_b);
    EXPECT_EQ(observer->NextKeyPress(), observer->KeyCode(XK_b));
    EXPECT_EQ(m_blocker.StopAll(), win32::kErrorSuccess) << "none held";
}

// What another client can hold when the block comes: the block answers at
// once, and its grabs are taken as soon as that client lets go.
struct HeldGrab {
    const char* name;
    const char* refused;  // the log line of the grab that must wait
    std::function<void(CObserver&)> take;
    std::function<void(CObserver&)> letGo;
};

const HeldGrab kHeldGrabs[] = {
    {"a mouse button held down on a window", "the pointer grab was refused with 1; trying again",
     [](CObserver& o) { o.Button(true); }, [](CObserver& o) { o.Button(false); }},
    {"another client's pointer grab", "the pointer grab was refused with 1; trying again",
     [](CObserver& o) {
         ASSERT_EQ(XGrabPointer(o.Get(), DefaultRootWindow(o.Get()), False, 0, GrabModeAsync, GrabModeAsync, None,
                                None, CurrentTime),
                   GrabSuccess);
     },
     [](CObserver& o) {
         XUngrabPointer(o.Get(), CurrentTime);
         XSync(o.Get(), False);
     }},
    {"another client's keyboard grab", "the keyboard grab was refused with 1; trying again",
     [](CObserver& o) {
         ASSERT_EQ(XGrabKeyboard(o.Get(), DefaultRootWindow(o.Get()), False, GrabModeAsync, GrabModeAsync,
                                 CurrentTime),
                   GrabSuccess);
     },
     [](CObserver& o) {
         XUngrabKeyboard(o.Get(), CurrentTime);
         XSync(o.Get(), False);
     }},
};

TEST_F(GrabsOnAPrivateDisplay, AGrabAnotherClientHoldsIsTriedAgainUntilItHolds)
{
    for (const auto& c : kHeldGrabs) {
        SCOPED_TRACE(c.name);
        auto observer = NewObserver();
        ASSERT_NE(observer, nullptr);
        c.take(*observer);
        ombrix::platform::logging::CLogCapture log;
        EXPECT_EQ(m_blocker.Start(), win32::kErrorSuccess) << "a pending block is granted";
        EXPECT_EQ(m_blocker.Blocks(), 1u);
        EXPECT_FALSE(m_blocker.Holds());
        EXPECT_TRUE(log.Has(std::string("CInputBlocker::Start - ") + c.refused, 3));
        c.letGo(*observer);
        EXPECT_TRUE(ombrix::test::WaitUntil([&] { return m_blocker.Holds(); }));
        EXPECT_EQ(observer->TryGrab(true), AlreadyGrabbed);
        EXPECT_EQ(observer->TryGrab(false), AlreadyGrabbed);
        observer->Type(XK_a);
        EXPECT_EQ(m_blocker.Stop(), win32::kErrorSuccess);
        observer->Type(XK_b);
        EXPECT_EQ(observer->NextKeyPress(), observer->KeyCode(XK_b));
    }
}

TEST_F(GrabsOnAPrivateDisplay, ABlockReleasedBeforeItsGrabsHeldNeverTakesThem)
{
    for (const auto& c : kHeldGrabs) {
        SCOPED_TRACE(c.name);
        auto observer = NewObserver();
        ASSERT_NE(observer, nullptr);
        c.take(*observer);
        ASSERT_EQ(m_blocker.Start(), win32::kErrorSuccess);
        ASSERT_EQ(m_blocker.StopAll(), win32::kErrorSuccess);
        c.letGo(*observer);
        // Long enough for several tries, had they gone on.
        std::this_thread::sleep_for(4 * CInputBlocker::kRetryInterval);
        EXPECT_FALSE(m_blocker.Holds());
        EXPECT_EQ(observer->TryGrab(true), GrabSuccess);
        EXPECT_EQ(observer->TryGrab(false), GrabSuccess);
    }
}

TEST_F(GrabsOnAPrivateDisplay, WithoutTheRightCookieOrALocalDisplayNothingIsGrabbed)
{
    const std::string wrong = (m_dir.Path() / "wrong").string();
    std::ofstream(wrong, std::ios::binary) << Entry(kFamilyLocal, "", "fedcba9876543210");
    struct {
        const char* name;
        std::string display;
        std::string xauthority;
        std::uint32_t result;
    } const cases[] = {
        {"a wrong cookie", m_spServer->Display(), wrong, win32::kErrorFileNotFound},
        {"no Xauthority file", m_spServer->Display(), (m_dir.Path() / "none").string(), win32::kErrorAccessDenied},
        {"another host", "localhost" + m_spServer->Display(), AuthPath(), win32::kErrorFileNotFound},
    };
    for (const auto& c : cases) {
        ombrix::platform::logging::CLogCapture log;
        CInputBlocker blocker;
        blocker.SetDisplay(c.display, c.xauthority, ::getuid());
        EXPECT_EQ(blocker.Start(), c.result) << c.name;
        EXPECT_EQ(blocker.Blocks(), 0u) << c.name;
        EXPECT_TRUE(log.HasPrefix("CInputBlocker::Start - ", 3)) << c.name << ": a failure is an error";
    }
}

TEST_F(GrabsOnAPrivateDisplay, AProcessKilledWhileBlockingLeavesNoGrab)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        const char started = m_blocker.Start() == win32::kErrorSuccess ? 1 : 0;
        (void)!::write(ready[1], &started, 1);
        while (true) {
            ::pause();  // killed here, still blocking
        }
    }
    ::close(ready[1]);
    char started = 0;
    ASSERT_EQ(::read(ready[0], &started, 1), 1);
    ::close(ready[0]);
    auto observer = NewObserver();
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(observer->TryGrab(true), AlreadyGrabbed);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(started, 1);
    // The server lets go once it sees the connection gone.
    EXPECT_TRUE(ombrix::test::WaitUntil([&] { return observer->TryGrab(true) == GrabSuccess; }));
    observer->Type(XK_a);
    EXPECT_EQ(observer->NextKeyPress(), observer->KeyCode(XK_a));
}

}  // namespace
