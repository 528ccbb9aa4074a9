// Which running program counts as the session's tray application: a process
// of the tray's file name, of the session's user, in the session's login.
// The look-up runs on a process table of the test's own; the platform's
// reading of a process's login runs on children started here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "broker/CRunProcess.h"
#include "broker/IOmbrixBrokerLayers.h"
#include "platform/login/OmbrixLoginIdentity.h"

using ombrix::broker::CRunProcess;
using ombrix::broker::IOmbrixUserProcesses;

namespace {

using ombrix::platform::login::kUnknownLoginSession;
using ombrix::platform::login::LoginIdentity;
using ombrix::platform::process::OmbrixProcessEntry;

constexpr uid_t kPupil = 1000;
constexpr uid_t kOtherPupil = 1001;
constexpr std::uint32_t kSession = 7;
constexpr std::uint32_t kOtherSession = 9;

// One process of the table and the login it names; nothing: unreadable.
struct FakeProcess {
    pid_t pid;
    uid_t user;
    const char* program;
    std::optional<LoginIdentity> login;
};

class CFakeProcesses : public IOmbrixUserProcesses {
public:
    explicit CFakeProcesses(std::vector<FakeProcess> processes) : m_processes(std::move(processes)) {}

    std::vector<OmbrixProcessEntry> List() override
    {
        std::vector<OmbrixProcessEntry> entries;
        for (const auto& p : m_processes) {
            entries.push_back({p.pid, 1, p.user, p.program});
        }
        return entries;
    }

    std::optional<LoginIdentity> LoginOf(pid_t pid) override
    {
        ++m_loginReads;
        for (const auto& p : m_processes) {
            if (p.pid == pid) {
                return p.login;
            }
        }
        return std::nullopt;
    }

    bool Kill(pid_t, uid_t) override { return false; }
    std::optional<pid_t> Start(const ombrix::platform::process::OmbrixUserLaunch&, int& error) override
    {
        error = EPERM;
        return std::nullopt;
    }

    int m_loginReads = 0;

private:
    std::vector<FakeProcess> m_processes;
};

struct FindCase {
    const char* name;
    std::uint32_t brokerSession;  // the session the broker serves (and tells its tray)
    std::vector<FakeProcess> processes;
    pid_t found;  // 0: none counts
};

void PrintTo(const FindCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrayLookUp : public ::testing::TestWithParam<FindCase> {};

TEST_P(TrayLookUp, CountsOnlyTheSessionsOwnTray)
{
    const FindCase& c = GetParam();
    auto table = std::make_shared<CFakeProcesses>(c.processes);
    CRunProcess process;
    process.SetSession({kPupil, c.brokerSession}, {});
    process.SetFileName("OmbrixStudent");
    process.SetUserProcesses(table);
    pid_t pid = 0;
    EXPECT_EQ(process.FindProcess(pid), c.found != 0);
    EXPECT_EQ(pid, c.found);
}

const LoginIdentity kInSession{kPupil, kSession};
const LoginIdentity kInOtherSession{kPupil, kOtherSession};
const LoginIdentity kOutsideAnyLogin{kPupil, kUnknownLoginSession};

INSTANTIATE_TEST_SUITE_P(
    Cases, TrayLookUp,
    ::testing::Values(
        FindCase{"SameSession", kSession, {{40, kPupil, "/opt/ombrix/OmbrixStudent", kInSession}}, 40},
        FindCase{"SameUserOtherSessionSkipped",
                 kSession,
                 {{40, kPupil, "/opt/ombrix/OmbrixStudent", kInOtherSession}},
                 0},
        FindCase{"OtherSessionSkippedForTheSessionsOwnFurtherOn",
                 kSession,
                 {{40, kPupil, "/opt/ombrix/OmbrixStudent", kInOtherSession},
                  {41, kPupil, "/opt/ombrix/OmbrixStudent", kInSession}},
                 41},
        // Its login names the session, but it runs as someone else.
        FindCase{"OtherUserSkipped",
                 kSession,
                 {{40, kOtherPupil, "/opt/ombrix/OmbrixStudent", LoginIdentity{kOtherPupil, kSession}},
                  {41, kOtherPupil, "/opt/ombrix/OmbrixStudent", kInSession}},
                 0},
        FindCase{"UnreadableSkipped",
                 kSession,
                 {{40, kPupil, "/opt/ombrix/OmbrixStudent", std::nullopt},
                  {41, kPupil, "/opt/ombrix/OmbrixStudent", kInSession}},
                 41},
        FindCase{"OutsideAnyLoginSkipped",
                 kSession,
                 {{40, kPupil, "/opt/ombrix/OmbrixStudent", kOutsideAnyLogin}},
                 0},
        FindCase{"AnyFolderAndCaseCount",
                 kSession,
                 {{40, kPupil, "/opt/ombrix/OmbrixStudentHelper", kInSession},
                  {41, kPupil, "/home/pupil/copy/ombrixstudent", kInSession}},
                 41},
        // The broker's own session unknown (no audit session): the user alone
        // decides, as before sessions could be told apart.
        FindCase{"UnknownSessionAnySessionOfTheUser",
                 kUnknownLoginSession,
                 {{40, kOtherPupil, "/opt/ombrix/OmbrixStudent", LoginIdentity{kOtherPupil, kSession}},
                  {41, kPupil, "/opt/ombrix/OmbrixStudent", std::nullopt}},
                 41}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrayLookUpReads, NoLoginOfAnotherUsersOrAnotherProgramsProcess)
{
    auto table = std::make_shared<CFakeProcesses>(
        std::vector<FakeProcess>{{40, kOtherPupil, "/opt/ombrix/OmbrixStudent", kInSession},
                                 {41, kPupil, "/usr/bin/bash", kInSession},
                                 {42, kPupil, "/opt/ombrix/OmbrixStudent", kInSession}});
    CRunProcess process;
    process.SetSession(kInSession, {});
    process.SetFileName("OmbrixStudent");
    process.SetUserProcesses(table);
    pid_t pid = 0;
    EXPECT_TRUE(process.FindProcess(pid));
    EXPECT_EQ(pid, 42);
    EXPECT_EQ(table->m_loginReads, 1);
}

// ---- the login a real process names for itself ----

class CChild {
public:
    explicit CChild(std::vector<std::string> env)
    {
        std::vector<std::string> args = {"/bin/sleep", "60"};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // The child's copy of the pipe closes when it starts running the
        // program; its new environment shows a moment later.
        int ran[2];
        if (::pipe2(ran, O_CLOEXEC) != 0) {
            return;
        }
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
            m_pid = -1;
        }
        ::close(ran[1]);
        char byte;
        while (::read(ran[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ran[0]);
        for (int wait = 0; m_pid > 0 && !env.empty() && wait < 5000 && !EnvironmentShows(); ++wait) {
            ::usleep(1000);
        }
    }
    ~CChild() { End(); }

    void End()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    pid_t Pid() const { return m_pid; }

private:
    bool EnvironmentShows() const
    {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/environ");
        char byte;
        return static_cast<bool>(in.get(byte));
    }

    pid_t m_pid = -1;
};

// What a process is, outside a told login: its audit login, else its real
// user with no session; children inherit this test's.
LoginIdentity AuditIdentityOfThisTest()
{
    const std::string told = "OMBRIX_LOGIN_IDENTITY";
    const char* saved = std::getenv(told.c_str());
    const std::string keep = saved != nullptr ? saved : "";
    ::unsetenv(told.c_str());
    const LoginIdentity identity = ombrix::platform::login::CurrentLoginIdentity();
    if (saved != nullptr) {
        ::setenv(told.c_str(), keep.c_str(), 1);
    }
    return identity;
}

struct ToldCase {
    const char* name;
    std::vector<std::string> env;
    bool told;  // whether the told login counts, over the audit one
};

void PrintTo(const ToldCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProcessLogin : public ::testing::TestWithParam<ToldCase> {};

TEST_P(ProcessLogin, IsWhatItWasToldOnlyWhenThatNamesItsOwnUser)
{
    const ToldCase& c = GetParam();
    std::vector<std::string> env;
    for (auto text : c.env) {
        const auto at = text.find("{uid}");
        if (at != std::string::npos) {
            text.replace(at, 5, std::to_string(::getuid()));
        }
        env.push_back(text);
    }
    CChild child(env);
    ASSERT_GT(child.Pid(), 0);
    const auto identity = ombrix::platform::login::LoginIdentityOfProcess(child.Pid());
    ASSERT_TRUE(identity.has_value());
    if (c.told) {
        EXPECT_EQ(*identity, (LoginIdentity{::getuid(), 77}));
    } else {
        EXPECT_EQ(*identity, AuditIdentityOfThisTest());
    }
    child.End();
    EXPECT_EQ(ombrix::platform::login::LoginIdentityOfProcess(child.Pid()), std::nullopt) << "a gone process";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessLogin,
    ::testing::Values(ToldCase{"Told", {"A=1", "OMBRIX_LOGIN_IDENTITY=u{uid}-s77", "B=2"}, true},
                      ToldCase{"FirstOfTwo", {"OMBRIX_LOGIN_IDENTITY=u{uid}-s77", "OMBRIX_LOGIN_IDENTITY=u{uid}-s5"}, true},
                      ToldCase{"AfterALongEntry",
                               {"BIG=" + std::string(100000, 'x'), "OMBRIX_LOGIN_IDENTITY=u{uid}-s77"},
                               true},
                      ToldCase{"NotTold", {"A=1"}, false},
                      ToldCase{"AnotherUsersLogin", {"OMBRIX_LOGIN_IDENTITY=u4242-s77"}, false},
                      ToldCase{"NotAnIdentity", {"OMBRIX_LOGIN_IDENTITY=u{uid}-s77x"}, false},
                      ToldCase{"Empty", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessLoginOf, NoProcessHasNone)
{
    EXPECT_EQ(ombrix::platform::login::LoginIdentityOfProcess(0), std::nullopt);
    EXPECT_EQ(ombrix::platform::login::LoginIdentityOfProcess(-1), std::nullopt);
}

}  // namespace
