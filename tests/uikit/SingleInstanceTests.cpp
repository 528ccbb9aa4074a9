// One instance per user, with real processes: this test is the first
// instance, running its loop; a probe program is the later start. Run as
// root, a process of another user tries the activation socket too.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/support/OmbrixChildProcess.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/instance/OmbrixSingleInstance.h"
#include "tests/support/OmbrixTempDir.h"
#include "uikit/OmbrixWinApp.h"
#include "platform/window/OmbrixWindow.h"

using ombrix::platform::instance::CSingleInstance;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::COmbrixWinApp;
using namespace ombrix;

namespace {

const char* const kInstance = "OmbrixStudent-{6F1C}";
const char* const kMainClass = "OmbrixTestMainWindow";
constexpr uid_t kNobody = 65534;
// Bounds a wait for a child process that hangs; never what it is checked for.
constexpr std::chrono::seconds kChildDeadline{60};

class CFirstApp : public COmbrixWinApp {
public:
    bool CreateSettings() override { return true; }
    wstring GetApplicationId() override { return u"{6F1C}"; }
    std::uint32_t GetAppResourceId() override { return 144; }
    bool Find() { return FindPrevInstance(kInstance, kMainClass); }
};

// Wakes the loop now and then, so that it looks at what the test waits for.
class CTicker : public CWindow {
public:
    bool Start() { return CreateMessageOnly() && SetTimer(1, 20) != 0; }
};

// A private runtime folder for the lock and the socket.
class SingleInstance : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_FALSE(m_runtime.Path().empty());
        chmod(m_runtime.Path().c_str(), 0755);  // as a runtime folder: others may pass, not write
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_hadRuntime = old != nullptr;
        m_oldRuntime = old ? old : "";
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        static const bool registered = RegisterWindowClass(WindowClass{kMainClass});
        (void)registered;
        ASSERT_TRUE(m_ticker.Start());
    }
    void TearDown() override
    {
        if (m_hadRuntime) {
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // Runs the probe while this thread's loop serves the socket; its line.
    std::string RunProbe()
    {
        test::CChildProcess probe;
        if (!probe.Start({OMBRIX_INSTANCE_PROBE, kInstance, kMainClass})) {
            return "not started";
        }
        int status = test::CChildProcess::kNotEnded;
        RunModalLoop([&] {
            status = probe.Wait(std::chrono::milliseconds(0));
            return status != test::CChildProcess::kNotEnded;
        });
        std::string line;
        probe.ReadLine(line, std::chrono::milliseconds(1000));
        return line;
    }

    test::CTempDir m_runtime;
    bool m_hadRuntime = false;
    std::string m_oldRuntime;
    COffscreenPresentation* m_pScreen = nullptr;
    CTicker m_ticker;
};

}  // namespace

TEST_F(SingleInstance, ASecondStartBringsTheFirstsWindowForward)
{
    CFirstApp first;
    ASSERT_FALSE(first.Find()) << "the first start finds nobody";
    struct stat st{};
    const std::string folder = CSingleInstance::UserFolder();
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    CWindow main;
    ASSERT_TRUE(main.Create(kMainClass, u"Main", kWsPopup, Rect{10, 10, 200, 200}, nullptr));
    ASSERT_FALSE(main.IsWindowVisible());
    EXPECT_EQ(RunProbe(), "prev=1 line=0");
    EXPECT_TRUE(main.IsWindowVisible());
    EXPECT_EQ(m_pScreen->ActiveWindow(), main.GetSafeHwnd());

    // Without a window of that class yet: still TRUE, with the line.
    main.DestroyWindow();
    EXPECT_EQ(RunProbe(), "prev=1 line=1");
}

TEST_F(SingleInstance, TheLockOutlivesNothingButItsProcess)
{
    {
        CFirstApp first;
        ASSERT_FALSE(first.Find());
        std::unique_ptr<CSingleInstance> again;
        EXPECT_EQ(CSingleInstance::TryClaim(kInstance, again), CSingleInstance::Claim::Another);
    }
    // The first has gone: the next start is first again, whatever it left.
    CFirstApp next;
    EXPECT_FALSE(next.Find());
}

TEST_F(SingleInstance, NamesThatAreNotPlainAreRefused)
{
    std::unique_ptr<CSingleInstance> claimed;
    for (const char* name : {"", "../x", "a/b", ".hidden", "a b"}) {
        EXPECT_EQ(CSingleInstance::TryClaim(name, claimed), CSingleInstance::Claim::Failed) << name;
    }
    EXPECT_EQ(CSingleInstance::AskToActivate("x", "bad\nclass", std::chrono::milliseconds(10)),
              CSingleInstance::Activation::NoAnswer);
}

TEST_F(SingleInstance, AnotherUsersProcessCannotActivate)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    std::unique_ptr<CSingleInstance> claimed;
    ASSERT_EQ(CSingleInstance::TryClaim(kInstance, claimed), CSingleInstance::Claim::First);
    const std::string folder = CSingleInstance::UserFolder();
    const std::string socketPath = folder + "/" + kInstance + ".sock";
    int activations = 0;
    auto serve = [&] {
        claimed->ServeOne([&](const std::string&) {
            ++activations;
            return true;
        });
    };
    struct Case {
        const char* name;
        bool opened;  // the folder and socket opened to everyone, so that only the credentials check is left
    };
    for (const Case c : {Case{"as made", false}, Case{"opened to everyone", true}}) {
        const mode_t modes[2] = {static_cast<mode_t>(c.opened ? 0777 : 0700), static_cast<mode_t>(c.opened ? 0777 : 0600)};
        chmod(folder.c_str(), modes[0]);
        chmod(socketPath.c_str(), modes[1]);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Another user: connect, ask, and say whether an answer came (exit 0).
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                _exit(3);
            }
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                _exit(1);
            }
            // The refusal may close the connection before the request is
            // written: a broken pipe is a refusal too, not a death by SIGPIPE.
            const char request[] = "activate OmbrixTestMainWindow\n";
            (void)!send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
            char answer[16];
            _exit(read(fd, answer, sizeof answer) > 0 ? 0 : 2);
        }
        // Served until the child has ended.
        int status = 0;
        pid_t ended = 0;
        const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            serve();
            usleep(10000);
        }
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        ASSERT_EQ(ended, child) << c.name << ": the other user's process did not end";
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
        EXPECT_NE(WEXITSTATUS(status), 0) << c.name << ": no answer reaches another user";
        EXPECT_NE(WEXITSTATUS(status), 3) << c.name << ": the child could not change user";
        EXPECT_EQ(WEXITSTATUS(status), c.opened ? 2 : 1) << c.name;
    }
    EXPECT_EQ(activations, 0);
    chmod(folder.c_str(), 0700);
}

// Without a run-time folder the lock is never in /tmp, where another user
// could make the folder first: it is in the home, one folder for each machine
// a shared home serves.
TEST(SingleInstanceFolder, WithoutARunTimeFolderIsInTheHomeForThisMachine)
{
    test::CTempDir home;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string oldRuntime = runtime != nullptr ? runtime : "";
    const std::string oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    unsetenv("XDG_RUNTIME_DIR");
    setenv("HOME", home.Path().c_str(), 1);
    const std::string folder = CSingleInstance::UserFolder();
    std::unique_ptr<CSingleInstance> claimed;
    const CSingleInstance::Claim claim = CSingleInstance::TryClaim(kInstance, claimed);
    setenv("HOME", oldHome.c_str(), 1);
    if (runtime != nullptr) {
        setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    }
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(folder, home.Path().string() + "/.cache/ombrix-" + host);
    struct stat st{};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(claim, CSingleInstance::Claim::First);
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + kInstance + ".lock"));
}

TEST(SingleInstancePeers, OnlyTheSameUserIsHeard)
{
    EXPECT_TRUE(CSingleInstance::PeerAllowed(1000, 1000));
    EXPECT_FALSE(CSingleInstance::PeerAllowed(1001, 1000));
    EXPECT_FALSE(CSingleInstance::PeerAllowed(0, 1000)) << "not even root";
    EXPECT_FALSE(CSingleInstance::PeerAllowed(1000, 0));
}

// Where the run-time folder's path is too long for a socket's address (108
// bytes), a later start is still heard.
TEST_F(SingleInstance, ALaterStartIsHeardWhateverTheFolderDepth)
{
    std::string deep = m_runtime.Path().string();
    while (deep.size() < 160) {
        deep += "/a-folder-of-the-session";
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    CFirstApp first;
    ASSERT_FALSE(first.Find());
    CWindow main;
    ASSERT_TRUE(main.Create(kMainClass, u"main", kWsPopup, Rect{0, 0, 100, 100}, nullptr));
    EXPECT_EQ(RunProbe(), "prev=1 line=0");
    EXPECT_TRUE(main.IsWindowVisible());
}
