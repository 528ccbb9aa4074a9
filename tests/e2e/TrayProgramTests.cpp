// The pupil program as a user starts it on a display: the tray application,
// on an X server of the test's own, with its settings, run-time and data
// folders of its own. What the user sees is read back from the X server.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "OmbrixChildProcess.h"
#include "OmbrixTempDir.h"
#include "OmbrixUdpTestPeer.h"
#include "OmbrixXvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace ombrix::test;
namespace fs = std::filesystem;

namespace {

const std::string kSettingsKey = "Software\\Zuvid\\OmbrixStudent\\Settings";
// The main window's title: the product and edition in upper case.
const std::string kMainTitle = "OMBRIX STUDENT";

[[maybe_unused]] bool RunCommand(std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    explicit CXProbe(const std::string& display) : m_pDisplay(XOpenDisplay(display.c_str())) {}
    ~CXProbe()
    {
        if (m_pDisplay) {
            XCloseDisplay(m_pDisplay);
        }
    }
    CXProbe(const CXProbe&) = delete;
    CXProbe& operator=(const CXProbe&) = delete;

    bool Open() const { return m_pDisplay != nullptr; }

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
        m_spServer = CXvfb::Start({"-screen", "0", "1280x1024x24"});
        if (!m_spServer) {
            if (DisplayRequired()) {
                FAIL() << "Xvfb did not start";
            }
            GTEST_SKIP() << "no Xvfb";
        }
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

    CTempDir m_dir;
    std::unique_ptr<CXvfb> m_spServer;
    std::unique_ptr<CXProbe> m_spProbe;
};

TEST_F(TrayProgram, ASecondStartShowsTheFirstOnesWindowAndEnds)
{
    CChildProcess first;
    ASSERT_TRUE(first.Start({OMBRIX_STUDENT_PROGRAM}, Environment()));
    std::vector<Window> windows;
    ASSERT_TRUE(WaitFor([&] { return !(windows = m_spProbe->WindowsNamed(kMainTitle)).empty(); }))
        << "the main window, titled in upper case, was never made";
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_FALSE(m_spProbe->Shown(windows[0])) << "hidden until asked";

    CChildProcess second;
    ASSERT_TRUE(second.Start({OMBRIX_STUDENT_PROGRAM}, Environment()));
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(WaitFor([&] { return m_spProbe->Shown(windows[0]); })) << "the first one's window is shown";
    EXPECT_EQ(m_spProbe->WindowsNamed(kMainTitle).size(), 1u) << "the second made no window of its own";
    EXPECT_EQ(first.Wait(std::chrono::milliseconds(0)), CChildProcess::kNotEnded) << "the first one runs on";

    // A signal ends it as closing its window does.
    ASSERT_EQ(::kill(first.Pid(), SIGTERM), 0);
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_TRUE(m_spProbe->WindowsNamed(kMainTitle).empty());
}

}  // namespace
