// The watcher's part in a sign-out: the pipe thread only posts it to the main
// thread, and a main thread that is gone refuses it; on the main thread it
// waits a number of passes for the old instance to end before ending it. Its
// timer starts the tray at the first tick that misses it. Both run on a
// scripted process list that records every look-up, kill and start in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/OmbrixTempDir.h"
#include "appmessages/OmbrixAppMessages.h"
#include "broker/COmbrixStudentWatcherWnd.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "platform/registry/OmbrixRegistry.h"
#include "platform/threads/OmbrixThreads.h"
#include "settings/CStudentRegSettings.h"

using ombrix::appmessages::WM_OPEN_WEB_ADDRESS;
using ombrix::appmessages::WM_SIGN_OUT_APP;
using ombrix::broker::COmbrixStudentWatcherWnd;
using ombrix::broker::IOmbrixUserProcesses;
using ombrix::broker::OmbrixBrokerSession;
using ombrix::settings::CStudentRegSettings;

namespace {

std::shared_ptr<COmbrixStudentWatcherWnd> NewWatcher()
{
    return std::make_shared<COmbrixStudentWatcherWnd>("/nonexistent", OmbrixBrokerSession{65534, {}}, nullptr);
}

TEST(WatcherSignOut, IsPostedToTheMainThreadWithTheProcessId)
{
    ombrix::ThreadMessage message;
    while (ombrix::PeekMessage(&message, true)) {
    }
    const auto watcher = NewWatcher();
    std::uint32_t answer = 0xFFFFFFFFu;
    std::thread pipe([&] { answer = watcher->OnSignOutApp(4321); });
    pipe.join();
    EXPECT_EQ(answer, ombrix::win32::kErrorSuccess);
    ASSERT_TRUE(ombrix::PeekMessage(&message, true));
    EXPECT_EQ(message.window, 0u);
    EXPECT_EQ(message.message, WM_SIGN_OUT_APP);
    EXPECT_EQ(message.wParam, 4321u);
    // Not one of its own: left to the loop.
    EXPECT_FALSE(watcher->HandleThreadMessage({0, ombrix::kWmTimer, 6, 0, nullptr}));
    EXPECT_FALSE(watcher->HandleThreadMessage({7, WM_SIGN_OUT_APP, 4321, 0, nullptr}));
}

TEST(WatcherSignOut, IsRefusedOnceTheMainThreadHasEnded)
{
    std::shared_ptr<COmbrixStudentWatcherWnd> watcher;
    ombrix::ThreadId id = 0;
    const ombrix::ThreadHandle main = ombrix::CreateOmbrixThread(
        [&] {
            watcher = NewWatcher();
            return 0u;
        },
        0, &id);
    ASSERT_NE(main, 0u);
    ASSERT_EQ(ombrix::WaitForOmbrixThread(main, ombrix::kInfinite), ombrix::WaitResult::Signaled);
    ombrix::CloseOmbrixThreadHandle(main);
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher->OnSignOutApp(4321), ombrix::win32::kErrorInvalidThreadId);
}

// ---- the tray application on a scripted process list ----

constexpr uid_t kSessionUser = 65534;  // a user every machine knows
constexpr pid_t kOldTray = 40;
constexpr pid_t kOtherTray = 41;
using Events = std::vector<std::string>;

// The old tray runs for `looks` look-ups, then ends by itself (replaced by
// `successor` when there is one); the watcher's starts add a tray of their own.
class CScriptedTray : public IOmbrixUserProcesses {
public:
    CScriptedTray(int looks, pid_t successor = 0) : m_looksLeft(looks), m_successor(successor)
    {
        m_running.insert(kOldTray);
    }

    std::vector<ombrix::platform::process::OmbrixProcessEntry> List() override
    {
        m_events.push_back("look");
        if (m_running.count(kOldTray) != 0 && m_looksLeft-- <= 0) {
            m_running.erase(kOldTray);
            if (m_successor != 0) {
                m_running.insert(m_successor);
            }
        }
        std::vector<ombrix::platform::process::OmbrixProcessEntry> list;
        for (const pid_t pid : m_running) {
            list.push_back({pid, 1, kSessionUser, "/opt/ombrix/OmbrixStudent"});
        }
        return list;
    }
    std::optional<ombrix::platform::login::LoginIdentity> LoginOf(pid_t) override
    {
        return ombrix::platform::login::LoginIdentity{kSessionUser, ombrix::platform::login::kUnknownLoginSession};
    }
    bool Kill(pid_t pid, uid_t user) override
    {
        m_events.push_back("kill " + std::to_string(pid));
        return user == kSessionUser && m_running.erase(pid) != 0;
    }
    std::optional<pid_t> Start(const ombrix::platform::process::OmbrixUserLaunch& launch, int&) override
    {
        m_events.push_back("start " + std::to_string(launch.user));
        m_launches.push_back(launch);
        m_running.insert(m_nextPid);
        return m_nextPid++;
    }

    // Ends without the watcher: the pupil closed it.
    void End(pid_t pid) { m_running.erase(pid); }

    Events m_events;
    std::vector<ombrix::platform::process::OmbrixUserLaunch> m_launches;

private:
    int m_looksLeft;
    pid_t m_successor;
    std::set<pid_t> m_running;
    pid_t m_nextPid = 50;
};

std::shared_ptr<COmbrixStudentWatcherWnd> WatcherOn(const std::shared_ptr<CScriptedTray>& tray,
                                                    std::vector<std::string> variables = {})
{
    auto watcher = std::make_shared<COmbrixStudentWatcherWnd>(
        "/opt/ombrix", OmbrixBrokerSession{kSessionUser, std::move(variables)}, nullptr);
    watcher->SetUserProcesses(tray);
    return watcher;
}

// An address the tray hands over is opened from the main thread as a program
// of the session's own: the desktop's opener, as the session's user with the
// session's variables, the address its one argument.
TEST(WatcherWebAddress, IsPostedToTheMainThreadAndOpenedAsTheSessionsOwnProgram)
{
    ombrix::ThreadMessage message;
    while (ombrix::PeekMessage(&message, true)) {
    }
    const auto tray = std::make_shared<CScriptedTray>(INT_MAX);
    const auto watcher = WatcherOn(tray, {"DISPLAY=:7"});
    const std::string address = "https://example.org/lesson?a=1&b=$(reboot)";
    std::uint32_t answer = 0xFFFFFFFFu;
    std::thread pipe([&] { answer = watcher->OnOpenWebAddress(address); });
    pipe.join();
    EXPECT_EQ(answer, ombrix::win32::kErrorSuccess);
    ASSERT_TRUE(ombrix::PeekMessage(&message, true));
    EXPECT_EQ(message.message, WM_OPEN_WEB_ADDRESS);
    EXPECT_TRUE(tray->m_launches.empty()) << "nothing starts on the pipe's thread";
    EXPECT_TRUE(watcher->HandleThreadMessage(message));
    ASSERT_EQ(tray->m_launches.size(), 1u);
    const auto& launch = tray->m_launches.front();
    EXPECT_EQ(launch.user, kSessionUser);
    EXPECT_TRUE(launch.program == "/usr/bin/xdg-open" || launch.program == "/bin/xdg-open") << launch.program;
    EXPECT_EQ(launch.arguments, std::vector<std::string>{address});
    EXPECT_NE(std::find(launch.environment.begin(), launch.environment.end(), "DISPLAY=:7"),
              launch.environment.end());
    EXPECT_EQ(tray->m_events, Events{"start " + std::to_string(kSessionUser)}) << "started whatever runs already";
}

Events Looks(int count)
{
    return Events(static_cast<std::size_t>(count), "look");
}

Events Then(Events first, const Events& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct SignOutCase {
    const char* name;
    int oldTrayLooks;  // look-ups that still find the old tray
    pid_t successor;
    Events expected;
};

void PrintTo(const SignOutCase& c, std::ostream* os)
{
    *os << c.name;
}

class WatcherSignOutPasses : public ::testing::TestWithParam<SignOutCase> {};

TEST_P(WatcherSignOutPasses, ReplaceTheTrayOnce)
{
    const SignOutCase& c = GetParam();
    const auto tray = std::make_shared<CScriptedTray>(c.oldTrayLooks, c.successor);
    WatcherOn(tray)->HandleSignOutApp(kOldTray);
    EXPECT_EQ(tray->m_events, c.expected);
}

const std::string kStart = "start " + std::to_string(kSessionUser);

INSTANTIATE_TEST_SUITE_P(
    Cases, WatcherSignOutPasses,
    ::testing::Values(
        // Started at the first pass that misses it (after its own look), the
        // old one never ended by force.
        SignOutCase{"ExitingTray", 2, 0, Then(Looks(3 + 1), {kStart})},
        // Every pass finds it; then it is ended (found once more) and replaced.
        SignOutCase{"TrayThatStays", INT_MAX, 0,
                    Then(Looks(COmbrixStudentWatcherWnd::kSignOutPasses + 1), {"kill 40", kStart})},
        SignOutCase{"AnotherInstanceCameMeanwhile", 1, kOtherTray, Looks(2)}),
    [](const auto& info) { return std::string(info.param.name); });

class WatcherTicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::platform::registry::SetHiveRoot(ombrix::platform::registry::Hive::eMachine,
                                                (m_hive.Path() / "machine").string());
    }
    void TearDown() override
    {
        ombrix::platform::registry::SetHiveRoot(ombrix::platform::registry::Hive::eMachine, "");
    }

    ombrix::test::CTempDir m_hive;
};

TEST_F(WatcherTicks, Mode3StartsTheTrayAtTheFirstTickThatMissesIt)
{
    ASSERT_TRUE(CStudentRegSettings(true).SetStartupMode(ombrix::settings::StartupMode::Always));
    const auto tray = std::make_shared<CScriptedTray>(INT_MAX);
    const auto watcher = WatcherOn(tray);
    watcher->RunApplication();
    tray->End(kOldTray);
    watcher->RunApplication();
    watcher->RunApplication();
    // Each tick looks twice: for the blocks, then to run it. Tick 1 finds
    // it, tick 2 misses it and starts it, tick 3 finds the new one.
    EXPECT_EQ(tray->m_events, Then(Looks(2 + 2), {kStart, "look", "look"}));
}

TEST_F(WatcherTicks, Mode2StartsItOnlyOnce)
{
    ASSERT_TRUE(CStudentRegSettings(true).SetStartupMode(ombrix::settings::StartupMode::Once));
    const auto tray = std::make_shared<CScriptedTray>(0);
    const auto watcher = WatcherOn(tray);
    watcher->RunApplication();
    ASSERT_EQ(tray->m_events, Then(Looks(2), {kStart}));
    tray->End(50);
    watcher->RunApplication();
    watcher->RunApplication();
    EXPECT_EQ(tray->m_events, Then(Looks(2), {kStart, "look", "look"}));
}

}  // namespace
