// The pupil program as a user starts it on a display: the tray application,
// on an X server of the test's own, with its settings, run-time and data
// folders of its own. What the user sees is read back from the X server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/OmbrixChildProcess.h"
#include "tests/support/screen_peer/OmbrixDemoStream.h"
#include "tests/support/fake_teacher/OmbrixFakeTeacher.h"
#include "tests/support/OmbrixLogFiles.h"
#include "tests/support/OmbrixOpenbox.h"
#include "tests/support/screen_peer/OmbrixScreenPeer.h"
#include "tests/support/OmbrixTeacherDiscovery.h"
#include "tests/support/fake_teacher/OmbrixTeacherSession.h"
#include "tests/support/OmbrixTempDir.h"
#include "tests/support/OmbrixUdpTestPeer.h"
#include "tests/support/OmbrixXvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>

using namespace ombrix::test;
namespace fs = std::filesystem;

namespace {

const std::string kSettingsKey = "Software\\Zuvid\\OmbrixStudent\\Settings";
// The main window's title: the product and edition in upper case.
const std::string kMainTitle = "OMBRIX STUDENT";

// The resident set of a process, in KiB (0 when unknown).
long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// The program under test: the one built with the tests, or another build of
// it named in OMBRIX_TRAY_PROGRAM (to measure a release build, say).
std::string Program()
{
    const char* other = std::getenv("OMBRIX_TRAY_PROGRAM");
    return other != nullptr && *other != '\0' ? other : OMBRIX_STUDENT_PROGRAM;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The test's own look at the X server.
class CXProbe {
public:
    explicit CXProbe(const std::string& display) : m_pDisplay(XOpenDisplay(display.c_str()))
    {
        // Windows come and go while they are looked at: an error is no end.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~CXProbe()
    {
        if (m_pDisplay) {
            XCloseDisplay(m_pDisplay);
        }
    }
    CXProbe(const CXProbe&) = delete;
    CXProbe& operator=(const CXProbe&) = delete;

    bool Open() const { return m_pDisplay != nullptr; }

    // The window the server gives the keyboard to.
    Window Focused()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_pDisplay, &focus, &revert);
        return focus;
    }
    // The state a window manager keeps of the window (WM_STATE); -1 without one.
    long WmState(Window window)
    {
        const Atom state = XInternAtom(m_pDisplay, "WM_STATE", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        long value = -1;
        if (XGetWindowProperty(m_pDisplay, window, state, 0, 2, False, state, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
            value = count > 0 ? reinterpret_cast<long*>(data)[0] : -1;
            XFree(data);
        }
        return value;
    }
    // What a task list sends the window manager.
    void AskWindowManager(Window window, const char* request, long first)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_pDisplay, request, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        XSendEvent(m_pDisplay, DefaultRootWindow(m_pDisplay), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(m_pDisplay);
    }

    // Every window (at any depth) whose name is exactly `title`.
    std::vector<Window> WindowsNamed(const std::string& title)
    {
        std::vector<Window> found;
        Collect(DefaultRootWindow(m_pDisplay), title, found);
        return found;
    }

    bool Shown(Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_pDisplay, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Box& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    };
    // Where a window is on the screen.
    Box Where(Window window)
    {
        XWindowAttributes attributes{};
        Window child = 0;
        Box box;
        if (XGetWindowAttributes(m_pDisplay, window, &attributes) != 0 &&
            XTranslateCoordinates(m_pDisplay, window, DefaultRootWindow(m_pDisplay), 0, 0, &box.x, &box.y, &child)) {
            box.width = attributes.width;
            box.height = attributes.height;
        }
        return box;
    }
    // The shown top-level windows, where they are.
    std::vector<Box> ShownTopLevels()
    {
        std::vector<Box> boxes;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_pDisplay, DefaultRootWindow(m_pDisplay), &root, &parent, &children, &count) == 0) {
            return boxes;
        }
        for (unsigned i = 0; i < count; ++i) {
            if (Shown(children[i])) {
                boxes.push_back(Where(children[i]));
            }
        }
        if (children) {
            XFree(children);
        }
        return boxes;
    }

    // The colour the server shows at a point, as 0xRRGGBB; -1 when unknown.
    long Pixel(int x, int y)
    {
        XImage* image = XGetImage(m_pDisplay, DefaultRootWindow(m_pDisplay), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            return -1;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0);
        const long rgb = static_cast<long>(((pixel & image->red_mask) >> 16 & 0xFF) << 16 |
                                           ((pixel & image->green_mask) >> 8 & 0xFF) << 8 | (pixel & image->blue_mask));
        XDestroyImage(image);
        return rgb;
    }

    // A part of the screen as a PNG file.
    bool Save(const Box& box, const std::string& path)
    {
        XImage* image = XGetImage(m_pDisplay, DefaultRootWindow(m_pDisplay), box.x, box.y, box.width, box.height,
                                  AllPlanes, ZPixmap);
        if (!image) {
            return false;
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, box.width, box.height);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < box.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < box.width; ++x) {
                row[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
            }
        }
        cairo_surface_mark_dirty(surface);
        const bool saved = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        XDestroyImage(image);
        return saved;
    }

    // The user's hands, through XTest.
    void Click(int x, int y)
    {
        // As a hand does it: onto the control, then down and up.
        XTestFakeMotionEvent(m_pDisplay, -1, x, y, CurrentTime);
        XFlush(m_pDisplay);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        XTestFakeButtonEvent(m_pDisplay, 1, True, CurrentTime);
        XFlush(m_pDisplay);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        XTestFakeButtonEvent(m_pDisplay, 1, False, CurrentTime);
        XFlush(m_pDisplay);
    }
    void Type(const std::string& text)
    {
        for (const char c : text) {
            const KeyCode code = XKeysymToKeycode(m_pDisplay, XStringToKeysym(std::string(1, c).c_str()));
            XTestFakeKeyEvent(m_pDisplay, code, True, CurrentTime);
            XTestFakeKeyEvent(m_pDisplay, code, False, CurrentTime);
            XFlush(m_pDisplay);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    std::string NameOf(Window window)
    {
        std::string name;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const Atom netName = XInternAtom(m_pDisplay, "_NET_WM_NAME", False);
        if (XGetWindowProperty(m_pDisplay, window, netName, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr) {
            if (format == 8) {
                name.assign(reinterpret_cast<const char*>(data), count);
            }
            XFree(data);
        }
        if (name.empty()) {
            char* plain = nullptr;
            if (XFetchName(m_pDisplay, window, &plain) != 0 && plain != nullptr) {
                name = plain;
                XFree(plain);
            }
        }
        return name;
    }

    void Collect(Window window, const std::string& title, std::vector<Window>& found)
    {
        if (NameOf(window) == title) {
            found.push_back(window);
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_pDisplay, window, &root, &parent, &children, &count) == 0) {
            return;
        }
        for (unsigned i = 0; i < count; ++i) {
            Collect(children[i], title, found);
        }
        if (children) {
            XFree(children);
        }
    }

    Display* m_pDisplay;
};

// A user's session for the program: its own X server and folders.
class TrayProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        OMBRIX_START_XVFB(m_spServer, {"-screen", "0", "1280x1024x24"});
        for (const char* folder : {"home", "runtime", "data", "pipes", "log"}) {
            fs::create_directories(m_dir.Path() / folder);
        }
        chmod((m_dir.Path() / "runtime").c_str(), 0700);
        Seed("machine", "DiscoveryPort", FreeUdpPort());
        Seed("machine", "ConnectorPort", 1);  // nobody listens: nothing is joined here
        m_spProbe = std::make_unique<CXProbe>(m_spServer->Display());
        ASSERT_TRUE(m_spProbe->Open());
    }

    std::vector<std::string> Environment() const
    {
        return {"DISPLAY=" + m_spServer->Display(),
                "HOME=" + (m_dir.Path() / "home").string(),
                "XDG_RUNTIME_DIR=" + (m_dir.Path() / "runtime").string(),
                "XDG_DATA_HOME=" + (m_dir.Path() / "data").string(),
                "OMBRIX_RUNTIME_DIR=" + (m_dir.Path() / "pipes").string(),
                "OMBRIX_MACHINE_HIVE=" + (m_dir.Path() / "machine").string(),
                "OMBRIX_USER_HIVE=" + (m_dir.Path() / "user").string(),
                "OMBRIX_LOG_DIR=" + (m_dir.Path() / "log").string(),
                // No session bus: the icon and the notifications find their own way.
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (m_dir.Path() / "no-bus").string()};
    }

    void Seed(const std::string& hive, const std::string& name, std::uint32_t value)
    {
        std::string output;
        ASSERT_EQ(RunProgram({OMBRIX_REG_TOOL, "add", hive, kSettingsKey, name, "REG_DWORD", std::to_string(value)},
                             &output, Environment()),
                  0)
            << output;
    }

    // The program's log lines at the warning and error levels.
    std::vector<std::string> WarningsAndErrors(const std::vector<std::string>& allowed = {}) const
    {
        return ombrix::test::WarningsAndErrors(m_dir.Path() / "data", allowed);
    }

    CTempDir m_dir;
    std::unique_ptr<CXvfb> m_spServer;
    std::unique_ptr<CXProbe> m_spProbe;
};

// What a normal day's log may say at those levels here: that there is no
// session bus for the notifications (the tests give none), and that no
// broker runs (they start none), once. The icon waits for a notification
// area, as at a login where the panel comes later: no warning.
const std::string kNoSessionBus = "ombrix::tray::CreateNotifier - no session bus";
const std::string kNoBroker = "ombrix::bridge::SendBrokerRequest - no broker runs for this session";

TEST_F(TrayProgram, ASecondStartShowsTheFirstOnesWindowAndEnds)
{
    CChildProcess first;
    ASSERT_TRUE(first.Start({Program()}, Environment()));
    std::vector<Window> windows;
    ASSERT_TRUE(WaitFor([&] { return !(windows = m_spProbe->WindowsNamed(kMainTitle)).empty(); }))
        << "the main window, titled in upper case, was never made";
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_FALSE(m_spProbe->Shown(windows[0])) << "hidden until asked";

    CChildProcess second;
    ASSERT_TRUE(second.Start({Program()}, Environment()));
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(WaitFor([&] { return m_spProbe->Shown(windows[0]); })) << "the first one's window is shown";
    EXPECT_TRUE(WaitFor([&] { return m_spProbe->Focused() == windows[0]; })) << "and has the keyboard";
    EXPECT_EQ(m_spProbe->WindowsNamed(kMainTitle).size(), 1u) << "the second made no window of its own";
    EXPECT_EQ(first.Wait(std::chrono::milliseconds(0)), CChildProcess::kNotEnded) << "the first one runs on";

    // A signal ends it as closing its window does.
    ASSERT_EQ(::kill(first.Pid(), SIGTERM), 0);
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_TRUE(m_spProbe->WindowsNamed(kMainTitle).empty());
    // A start, a second start and an exit are no failures.
    EXPECT_EQ(WarningsAndErrors({kNoSessionBus}), std::vector<std::string>());
}

// A start that cannot go on says why where whoever started it looks (a
// terminal, a session's journal) and exits non-zero, not silently with 0: a
// log folder it cannot make, or another instance (holding the lock) that does
// not answer, so nothing is shown.
TEST_F(TrayProgram, AStartThatFailsSaysWhyOnStandardErrorAndExitsNonZero)
{
    const fs::path notAFolder = m_dir.Path() / "data-is-a-file";
    std::ofstream(notAFolder) << "\n";
    const fs::path instances = m_dir.Path() / "runtime" / ("ombrix-" + std::to_string(::geteuid()));
    fs::create_directories(instances);
    chmod(instances.c_str(), 0700);
    const struct {
        const char* name;
        const char* variable;  // replaced in the environment; nullptr: none
        std::string value;
        bool lockHeld;
        std::string said;
    } cases[] = {
        {"unusable log folder", "XDG_DATA_HOME=", notAFolder.string(), false,
         "OmbrixStudent: the log folder " + notAFolder.string() +
             "/Zuvid/OmbrixStudent/Log/ cannot be made or written"},
        {"another instance that does not answer", nullptr, "", true,
         "OmbrixStudent: another instance runs but did not show its window"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> environment = Environment();
        for (std::string& variable : environment) {
            if (c.variable != nullptr && variable.rfind(c.variable, 0) == 0) {
                variable = c.variable + c.value;
            }
        }
        // The lock alone: its holder never listens.
        const int lock = c.lockHeld ? ::open((instances / "{56DDE5D6-2DA1-4E69-B29F-8CE004ECF28F}.lock").c_str(),
                                             O_RDWR | O_CREAT | O_CLOEXEC, 0600)
                                    : -1;
        if (c.lockHeld) {
            ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0) << c.name;
        }
        CChildProcess program;
        ASSERT_TRUE(program.Start({Program()}, environment, true)) << c.name;
        std::string printed;
        for (std::string line; program.ReadLine(line, std::chrono::seconds(30));) {
            printed += line + "\n";
        }
        EXPECT_EQ(program.Wait(), 1) << c.name;
        EXPECT_NE(printed.find(c.said), std::string::npos) << c.name << ":\n" << printed;
        EXPECT_TRUE(m_spProbe->WindowsNamed(kMainTitle).empty()) << c.name;
        if (lock >= 0) {
            ::close(lock);
        }
    }
}

// The activation socket is made before the log opens: where it cannot listen
// (here its name is taken by a folder), the program runs on as the first
// instance and says so in its log once that is open, not only to a log that
// was not there yet.
TEST_F(TrayProgram, AnActivationSocketThatCannotListenIsLoggedOnceTheLogOpens)
{
    const fs::path instances = m_dir.Path() / "runtime" / ("ombrix-" + std::to_string(::geteuid()));
    fs::create_directories(instances / "{56DDE5D6-2DA1-4E69-B29F-8CE004ECF28F}.sock");
    chmod(instances.c_str(), 0700);
    CChildProcess program;
    ASSERT_TRUE(program.Start({Program()}, Environment()));
    ASSERT_TRUE(WaitFor([&] { return !m_spProbe->WindowsNamed(kMainTitle).empty(); }));
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    EXPECT_EQ(program.Wait(), 0);
    const auto logged = WarningsAndErrors({kNoSessionBus});
    ASSERT_EQ(logged.size(), 1u) << ::testing::PrintToString(logged);
    EXPECT_NE(logged[0].find("COmbrixWinApp::InitInstance - the activation socket does not listen : " +
                             std::to_string(EADDRINUSE) + "; a later start cannot show this one's window"),
              std::string::npos)
        << logged[0];
}

// A day in class, end to end: two monitors side by side, the scripted
// teacher at 127.0.0.2, and a stand-in for the browser that writes down the
// address it was asked to open.
const std::uint32_t kTeacher = LoopbackAddress(2);
const char kTeacherCode[] = "x00jz6v3";
// The teacher's removal of a pupil.
constexpr std::int32_t kDismissed = static_cast<std::int32_t>(0xC065007E);  // 127.0.0.2, typed as a pupil might: in lower case
constexpr int kMonitorWidth = 1280;
constexpr int kMonitorHeight = 1024;
// Where the main window's parts are, from its templates: the join-code
// panel's edit and button, and the joined row's leave button. The buttons
// keep to the window's right edge (x from there).
constexpr int kCodeEditX = 16 + 112, kCodeEditY = 79 + 40 + 16;
constexpr int kJoinButtonRight = 16 + 48, kJoinButtonY = 79 + 40 + 16;
constexpr int kPanelPointX = 430, kPanelPointY = 79 + 106;  // beside the message box that says why

class TrayProgramInClass : public TrayProgram {
protected:
    void SetUp() override
    {
        OMBRIX_START_XVFB_TWO_MONITORS(m_spServer, 2 * kMonitorWidth, kMonitorHeight);
        for (const char* folder : {"home", "runtime", "data", "pipes", "log", "bin"}) {
            fs::create_directories(m_dir.Path() / folder);
        }
        chmod((m_dir.Path() / "runtime").c_str(), 0700);
        // The browser: the address it is handed, as one argument, and nothing else.
        const fs::path opener = m_dir.Path() / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << OpenedFile().string() << "'\n";
        chmod(opener.c_str(), 0755);
        Seed("machine", "ConnectorPort", m_teacher.Port());
        Seed("machine", "DiscoveryPort", m_nDiscoveryPort);
        Seed("machine", "ThumbnailPort", m_thumbnails.Port());
        m_spProbe = std::make_unique<CXProbe>(m_spServer->Display());
        ASSERT_TRUE(m_spProbe->Open());
    }

    std::vector<std::string> Environment() const
    {
        std::vector<std::string> environment = TrayProgram::Environment();
        const char* path = std::getenv("PATH");
        environment.push_back("PATH=" + (m_dir.Path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
        return environment;
    }

    fs::path OpenedFile() const { return m_dir.Path() / "opened.txt"; }
    std::string Opened() const
    {
        std::ifstream in(OpenedFile());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The screenshots the README shows, when asked for.
    void Screenshot(const CXProbe::Box& box, const std::string& name)
    {
        if (const char* folder = std::getenv("OMBRIX_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0') {
            EXPECT_TRUE(m_spProbe->Save(box, std::string(folder) + "/" + name)) << name;
        }
    }

    // The pupil types the teacher's code into the panel of the shown main
    // window and presses join; the teacher invites and takes the pupil in.
    void JoinByCode(const CXProbe::Box& window)
    {
        m_spProbe->Click(window.x + kCodeEditX, window.y + kCodeEditY);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the edit takes the focus
        m_spProbe->Type(kTeacherCode);
        m_spProbe->Click(window.x + window.width - kJoinButtonRight, window.y + kJoinButtonY);
        Bytes request;
        // The code goes out as typed; the teacher's side reads it in either case.
        ASSERT_TRUE(m_discovery.WaitConnectRequest(kTeacherCode, request)) << "the code never reached the teacher";
        ASSERT_TRUE(m_discovery.Invite("Physics", ""));
        ASSERT_TRUE(m_session.JoinReadingStudentData()) << m_session.Failure();
    }

    // How many shown top-level windows cover exactly a monitor.
    int MonitorsCovered()
    {
        int covered = 0;
        for (const CXProbe::Box& monitor : {CXProbe::Box{0, 0, kMonitorWidth, kMonitorHeight},
                                            CXProbe::Box{kMonitorWidth, 0, kMonitorWidth, kMonitorHeight}}) {
            for (const CXProbe::Box& box : m_spProbe->ShownTopLevels()) {
                if (box == monitor) {
                    ++covered;
                    break;
                }
            }
        }
        return covered;
    }

    static bool Near(long rgb, int red, int green, int blue)
    {
        return rgb >= 0 && std::abs(static_cast<int>(rgb >> 16 & 0xFF) - red) <= 24 &&
               std::abs(static_cast<int>(rgb >> 8 & 0xFF) - green) <= 24 &&
               std::abs(static_cast<int>(rgb & 0xFF) - blue) <= 24;
    }

    CFakeTeacher m_teacher{kTeacher};
    CTeacherSession m_session{m_teacher};
    std::uint16_t m_nDiscoveryPort = FreeUdpPort();
    CTeacherDiscovery m_discovery{kTeacher, m_nDiscoveryPort};
    screen::CScreenPeerListener m_thumbnails{kTeacher};
};

TEST_F(TrayProgramInClass, JoinsByCodeFollowsTheTeacherOnBothMonitorsAndIsLetGo)
{
    CChildProcess program;
    ASSERT_TRUE(program.Start({Program()}, Environment()));
    std::vector<Window> windows;
    ASSERT_TRUE(WaitFor([&] { return !(windows = m_spProbe->WindowsNamed(kMainTitle)).empty(); }));
    const Window main = windows[0];
    // The pupil opens the window (a second start does what the tray icon does).
    CChildProcess opener;
    ASSERT_TRUE(opener.Start({Program()}, Environment()));
    EXPECT_EQ(opener.Wait(), 0);
    ASSERT_TRUE(WaitFor([&] { return m_spProbe->Shown(main); }));
    const CXProbe::Box window = m_spProbe->Where(main);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Screenshot(window, "main-window-not-joined.png");
    // A plain part of the join-code panel, below its texts.
    const int panelX = window.x + kPanelPointX, panelY = window.y + kPanelPointY;
    const long panel = m_spProbe->Pixel(panelX, panelY);

    ASSERT_NO_FATAL_FAILURE(JoinByCode(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Screenshot(m_spProbe->Where(main), "main-window-joined.png");
    // Joined, no feature: what the program holds while the pupil waits.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long resident = ResidentKiB(program.Pid());
    RecordProperty("IdleResidentKiB", std::to_string(resident));
    std::printf("idle resident set, joined: %ld KiB\n", resident);

    // The attention screen covers both monitors, and goes.
    cmd::TextScreen text;
    text.text = u"Pens down";
    m_teacher.Send(m_session.Command(cmd::BlankScreenText(text)), "attention")
        .Expect(m_session.Confirm(32), "its confirmation");
    ASSERT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    EXPECT_TRUE(WaitFor([&] { return MonitorsCovered() == 2; })) << "the attention screen is not on both monitors";
    m_teacher.Send(m_session.Command(cmd::Empty(34)), "attention stop")
        .Expect(m_session.Confirm(34), "its confirmation");
    ASSERT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    EXPECT_TRUE(WaitFor([&] { return MonitorsCovered() == 0; })) << "the attention screen stayed";

    // The teacher's demo, full screen: its frames are what the first monitor shows.
    screen::CScreenPeerListener demoSender{kTeacher};
    m_teacher.Send(m_session.Command(cmd::DemoStart(0, 0, demoSender.Port(), 0xD3A0)), "demo start")
        .Expect(m_session.Confirm(50, kTeacherUserId), "its confirmation");
    ASSERT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    auto spDemo = demoSender.Accept();
    ASSERT_TRUE(spDemo);
    screen::CPixels picture(256, 192);
    for (int y = 0; y < picture.nHeight; ++y) {
        for (int x = 0; x < picture.nWidth; ++x) {
            std::uint8_t* p = picture.At(x, y);
            p[0] = 40, p[1] = 30, p[2] = 200, p[3] = 255;  // BGRA: a red the desktop never shows
        }
    }
    ASSERT_TRUE(spDemo->Send(screen::DemoUpdate(picture, {10, 10})));
    EXPECT_TRUE(WaitFor([&] { return Near(m_spProbe->Pixel(kMonitorWidth / 2, kMonitorHeight / 2), 200, 30, 40); }))
        << "the teacher's frame is not shown";
    EXPECT_TRUE(WaitFor([&] { return MonitorsCovered() == 2; })) << "the demo is not on both monitors";
    m_teacher.Send(m_session.Command(cmd::Empty(51)), "demo stop")
        .Expect(m_session.Confirm(51, m_session.UserId()), "its confirmation");
    ASSERT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    EXPECT_TRUE(WaitFor([&] { return MonitorsCovered() == 0; })) << "the demo stayed";

    // The teacher's web address reaches the browser, exactly as sent.
    m_teacher.Send(m_session.Command(cmd::DataContainer(2, cmd::Utf16(u"https://example.org/lesson?unit=3"))),
                   "web address");
    ASSERT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    EXPECT_TRUE(WaitFor([&] { return !Opened().empty(); }));
    EXPECT_EQ(Opened(), "1|https://example.org/lesson?unit=3\n");

    // A class joined at the teacher's invitation is left when the teacher lets
    // the pupil go (its row has no leave button): the panel comes back.
    EXPECT_NE(m_spProbe->Pixel(panelX, panelY), panel) << "the panel stayed while joined";
    m_teacher.Send(pdu::DomainDisconnect(kTeacherNodeId, kClassDomain, kDismissed), "dismissal");
    m_session.ExpectLeave(kDismissed);
    EXPECT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    EXPECT_TRUE(WaitFor([&] { return m_spProbe->Pixel(panelX, panelY) == panel; })) << "the panel did not come back";

    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    EXPECT_EQ(program.Wait(), 0);
    // A day in class without a broker: said once, and nothing else at the
    // warning and error levels.
    EXPECT_EQ(WarningsAndErrors({kNoSessionBus, kNoBroker}), std::vector<std::string>());
    EXPECT_EQ(WarningsAndErrors({kNoSessionBus}).size(), 1u);
}

TEST_F(TrayProgram, ItsWindowsCarryItsClassAndPictureAndNotificationsFindTheirs)
{
    CChildProcess program;
    ASSERT_TRUE(program.Start({Program()}, Environment()));
    std::vector<Window> windows;
    ASSERT_TRUE(WaitFor([&] { return !(windows = m_spProbe->WindowsNamed(kMainTitle)).empty(); }));
    std::string output;
    ASSERT_EQ(RunProgram({"/usr/bin/xprop", "-display", m_spServer->Display(), "-id", std::to_string(windows[0]),
                          "WM_CLASS", "_NET_WM_ICON"},
                         &output),
              0)
        << output;
    EXPECT_NE(output.find("WM_CLASS(STRING) = \"OmbrixStudent\", \"OmbrixStudent\""), std::string::npos) << output;
    EXPECT_NE(output.find("_NET_WM_ICON(CARDINAL) = \tIcon (64 x 64):"), std::string::npos)
        << output.substr(0, 400);

    // The picture notifications name lies beside the program.
    const std::string picture = fs::path(Program()).replace_filename("OmbrixStudent.png").string();
    cairo_surface_t* surface = cairo_image_surface_create_from_png(picture.c_str());
    EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS) << picture;
    EXPECT_EQ(cairo_image_surface_get_width(surface), 64);
    cairo_surface_destroy(surface);

    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    EXPECT_EQ(program.Wait(), 0);
}

// Under a real window manager: a second start gives the window the keyboard,
// and minimising it from the window manager hides it to the tray, out of the
// task list, from where it comes back as before.
TEST_F(TrayProgram, UnderAWindowManagerMinimisingHidesTheWindowToTheTray)
{
    std::unique_ptr<COpenbox> wm;
    OMBRIX_START_OPENBOX(wm, m_spServer->Display());
    CChildProcess program;
    ASSERT_TRUE(program.Start({Program()}, Environment()));
    std::vector<Window> windows;
    ASSERT_TRUE(WaitFor([&] { return !(windows = m_spProbe->WindowsNamed(kMainTitle)).empty(); }));
    const Window main = windows[0];
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first showing" : "shown again");
        CChildProcess opener;
        ASSERT_TRUE(opener.Start({Program()}, Environment()));
        EXPECT_EQ(opener.Wait(), 0);
        ASSERT_TRUE(WaitFor([&] { return m_spProbe->Shown(main) && m_spProbe->WmState(main) == NormalState; }));
        EXPECT_TRUE(WaitFor([&] { return m_spProbe->Focused() == main; })) << "the keyboard is elsewhere";

        // Asked again while it is not yet withdrawn: an activation of its own
        // still on its way to the window manager gives a window back.
        const bool withdrawn = WaitFor([&] {
            if (m_spProbe->WmState(main) == NormalState) {
                m_spProbe->AskWindowManager(main, "WM_CHANGE_STATE", IconicState);
            }
            const long state = m_spProbe->WmState(main);
            return !m_spProbe->Shown(main) && (state == WithdrawnState || state == -1);
        });
        EXPECT_TRUE(withdrawn) << "WM_STATE " << m_spProbe->WmState(main);
        EXPECT_EQ(program.Wait(std::chrono::milliseconds(0)), CChildProcess::kNotEnded) << "the program runs on";
    }
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    EXPECT_EQ(program.Wait(), 0);
}

// The X server goes away: the program ends as on a signal. A loop woken for
// ever by the dead connection would keep it running (the window system's and
// the features' tests bound the processor time of their threads themselves;
// here the program's own tear-down, leak check included, takes its share).
TEST_F(TrayProgram, ALostDisplayEndsTheProgram)
{
    CChildProcess program;
    ASSERT_TRUE(program.Start({Program()}, Environment()));
    ASSERT_TRUE(WaitFor([&] { return !m_spProbe->WindowsNamed(kMainTitle).empty(); }));
    CChildProcess opener;
    ASSERT_TRUE(opener.Start({Program()}, Environment()));
    EXPECT_EQ(opener.Wait(), 0);
    // The test's own connection goes first: Xlib would end this process on its loss.
    m_spProbe.reset();

    m_spServer->Kill();
    EXPECT_EQ(program.Wait(std::chrono::seconds(20)), 0);
}

}  // namespace
