#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/OmbrixProcessList.h"
#include "tests/support/OmbrixRunAs.h"
#include "tests/support/OmbrixSystemdManager.h"
#include "tests/support/OmbrixTempDir.h"
#include "tests/support/OmbrixTestLatch.h"
#include "platform/process/OmbrixUserProcess.h"

using ombrix::platform::process::FindProcessByName;
using ombrix::platform::process::KillProcessOfUser;
using ombrix::platform::process::LaunchForUser;
using ombrix::platform::process::OmbrixUserLaunch;
using ombrix::platform::process::ReapEndedChildren;
using ombrix::platform::process::StartAsUser;

namespace {

using namespace ombrix::platform;
using ombrix::test::kNobodyGroup;
using ombrix::test::kNobodyUser;
namespace fs = std::filesystem;

// Every character a shell would act on, in a folder name and an argument.
constexpr char kShellFolder[] = "a folder with spaces $(touch made-by-shell) `touch made-by-ticks`; & | 'q' \"dq\" *";
constexpr char kShellArgument[] = "$HOME; touch made-by-shell > x && echo `id` | cat 'q' \"dq\" *";
// Longer than the 15 characters the kernel keeps as the command name, and of
// this test process alone: other tests start the stand-in at the same time.
const std::string kProgramName = "OmbrixIdentityRecorder" + std::to_string(::getpid());

std::vector<std::string> ReadLines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Prefixed(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const auto& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(line.substr(prefix.size()));
        }
    }
    return found;
}

// The stand-in program copied under a folder whose name is full of shell
// characters, where user 65534 can run it and write its record.
class StartedAsTheSessionUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ombrix::test::IsRoot()) {
            GTEST_SKIP() << "starting a program as another user needs root";
        }
        m_folder = m_dir.Path() / kShellFolder;
        fs::create_directories(m_folder);
        fs::permissions(m_dir.Path(), fs::perms::all);
        fs::permissions(m_folder, fs::perms::all);
        m_program = m_folder / kProgramName;
        fs::copy_file(OMBRIX_IDENTITY_RECORDER, m_program);
        fs::permissions(m_program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
        m_record = m_folder / "record $(x) `y`.txt";
    }

    OmbrixUserLaunch Launch(std::vector<std::string> more = {})
    {
        auto launch = LaunchForUser(kNobodyUser, m_program.string(), {"DISPLAY=:7", "XAUTHORITY=/run/x 'a'"});
        EXPECT_TRUE(launch.has_value());
        launch->arguments = {m_record.string(), kShellArgument};
        launch->arguments.insert(launch->arguments.end(), more.begin(), more.end());
        launch->folder = m_folder.string();
        return *launch;
    }

    // Waits until the record is whole.
    std::vector<std::string> Record()
    {
        std::vector<std::string> lines;
        ombrix::test::WaitUntil([&] {
            lines = ReadLines(m_record);
            return !lines.empty() && lines.back() == "end";
        });
        return lines;
    }

    ombrix::test::CTempDir m_dir;
    fs::path m_folder;
    fs::path m_program;
    fs::path m_record;
};

TEST_F(StartedAsTheSessionUser, RunsWithTheUsersIdsAFreshEnvironmentAndNothingInterpreted)
{
    ::setenv("OMBRIX_BROKER_ONLY", "secret", 1);
    // What a broker holds: a blocked signal (for a signalfd), an ignored one
    // and a descriptor without close-on-exec.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &blocked, &before);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, &previous);
    const int leaked = ::open("/dev/null", O_RDONLY);

    int error = 0;
    const auto pid = StartAsUser(Launch(), error);

    ::close(leaked);
    ::sigaction(SIGHUP, &previous, nullptr);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::unsetenv("OMBRIX_BROKER_ONLY");
    ASSERT_TRUE(pid.has_value()) << error;
    int status = -1;
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
    EXPECT_EQ(status, 0);

    const auto lines = Record();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Prefixed(lines, "uid "), std::vector<std::string>{"65534 65534 65534"});
    EXPECT_EQ(Prefixed(lines, "gid "), std::vector<std::string>{"65534 65534 65534"});
    EXPECT_EQ(Prefixed(lines, "groups"), std::vector<std::string>{" 65534"});
    EXPECT_EQ(Prefixed(lines, "session leader "), std::vector<std::string>{"1"});
    EXPECT_EQ(Prefixed(lines, "SigBlk:"), std::vector<std::string>{"\t0000000000000000"});
    EXPECT_EQ(Prefixed(lines, "SigIgn:"), std::vector<std::string>{"\t0000000000000000"});
    EXPECT_EQ(Prefixed(lines, "streams "), std::vector<std::string>{"/dev/null /dev/null /dev/null"})
        << "the starter's own standard streams were passed on";
    EXPECT_EQ(Prefixed(lines, "inherited"), std::vector<std::string>{""});
    EXPECT_EQ(Prefixed(lines, "folder "), std::vector<std::string>{m_folder.string()});
    EXPECT_EQ(Prefixed(lines, "arg "),
              (std::vector<std::string>{kProgramName, m_record.string(), kShellArgument}));
    EXPECT_EQ(Prefixed(lines, "env "),
              (std::vector<std::string>{"HOME=/nonexistent", "USER=nobody", "LOGNAME=nobody",
                                        "SHELL=/usr/sbin/nologin", "PATH=/usr/local/bin:/usr/bin:/bin", "DISPLAY=:7",
                                        "XAUTHORITY=/run/x 'a'"}));
    for (const char* made : {"made-by-shell", "made-by-ticks", "x"}) {
        EXPECT_FALSE(fs::exists(m_folder / made)) << made;
        EXPECT_FALSE(fs::exists(m_dir.Path() / made)) << made;
    }
}

// A starter whose standard streams are closed: what it opens for the child
// lands on 0, 1 and 2, which the child replaces.
TEST_F(StartedAsTheSessionUser, AStarterWithoutStandardStreamsStillGivesTheProgramDevNull)
{
    const OmbrixUserLaunch launch = Launch();
    const pid_t starter = ::fork();
    if (starter == 0) {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        int error = 0;
        const auto pid = StartAsUser(launch, error);
        int status = -1;
        ::_exit(pid.has_value() && ::waitpid(*pid, &status, 0) == *pid && status == 0 ? 0 : 1);
    }
    ASSERT_GT(starter, 0);
    EXPECT_EQ(ombrix::test::WaitForChild(starter), 0);
    const auto lines = Record();
    EXPECT_EQ(Prefixed(lines, "streams "), std::vector<std::string>{"/dev/null /dev/null /dev/null"});
    EXPECT_EQ(Prefixed(lines, "inherited"), std::vector<std::string>{""});
}

TEST_F(StartedAsTheSessionUser, AProgramThatCannotRunIsAFailureWithItsReason)
{
    auto launch = Launch();
    launch.program = (m_folder / "missing").string();
    int error = 0;
    EXPECT_FALSE(StartAsUser(launch, error).has_value());
    EXPECT_EQ(error, ENOENT);
    launch.program = "relative/program";
    EXPECT_FALSE(StartAsUser(launch, error).has_value());
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(ReapEndedChildren(), 0) << "the failed child was reaped already";
}

TEST_F(StartedAsTheSessionUser, IsFoundByItsWholeFileNameAndKilledOnlyAsItsUsersProcess)
{
    int error = 0;
    const auto pid = StartAsUser(Launch({"wait"}), error);
    ASSERT_TRUE(pid.has_value()) << error;
    Record();
    EXPECT_EQ(FindProcessByName(kProgramName, kNobodyUser), pid);
    EXPECT_EQ(FindProcessByName("ombrixidentityRECORDER" + std::to_string(::getpid()), kNobodyUser), pid)
        << "case is ignored";
    EXPECT_EQ(FindProcessByName(kProgramName.substr(0, 15), kNobodyUser), std::nullopt)
        << "the kernel's shortened command name does not count";
    EXPECT_EQ(FindProcessByName(kProgramName, 0), std::nullopt) << "another user's";

    EXPECT_FALSE(KillProcessOfUser(*pid, 0)) << "not root's process";
    EXPECT_FALSE(KillProcessOfUser(::getpid(), kNobodyUser)) << "not the user's process";
    EXPECT_TRUE(KillProcessOfUser(*pid, kNobodyUser));
    int status = 0;
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(KillProcessOfUser(*pid, kNobodyUser)) << "gone";
    EXPECT_EQ(FindProcessByName(kProgramName, kNobodyUser), std::nullopt);
}

// ---- where systemd is the init: a scope in the user's slice ----

std::string OwnProgram()
{
    return fs::read_symlink("/proc/self/exe").string();
}

// What the manager was asked for, and how it answers; the program runs in
// every case, in its scope or, where systemd would not make one, where it was
// started.
struct ScopeCase {
    const char* name;
    const char* answer;  // how the stand-in answers; nullptr: no manager on the bus
};

void PrintTo(const ScopeCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartedInAUserScope : public StartedAsTheSessionUser, public ::testing::WithParamInterface<ScopeCase> {
protected:
    void SetUp() override
    {
        StartedAsTheSessionUser::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (const std::string missing = ombrix::test::CSystemdManager::Missing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        ASSERT_TRUE(m_manager.Start(OMBRIX_SYSTEMD_STAND_IN, GetParam().answer)) << "the stand-in manager did not start";
        ::setenv("OMBRIX_SYSTEMD_BUS", m_manager.Address().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("OMBRIX_SYSTEMD_BUS"); }

    ombrix::test::CSystemdManager m_manager;
};

TEST_P(StartedInAUserScope, IsMovedBeforeItRunsAndRunsWhateverSystemdSays)
{
    int error = 0;
    const auto pid = StartAsUser(Launch(), error);
    ASSERT_TRUE(pid.has_value()) << error;
    if (GetParam().answer != nullptr) {
        std::string call;
        ASSERT_TRUE(m_manager.NextCall(call));
        // Still the starter's copy when systemd is asked: the program has
        // not begun.
        EXPECT_EQ(call, "call ombrix-" + kProgramName + "-" + std::to_string(*pid) +
                            ".scope fail slice=user-65534.slice collect=inactive-or-failed pids=" +
                            std::to_string(*pid) + " exe=" + OwnProgram());
    }
    int status = -1;
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Prefixed(Record(), "uid "), std::vector<std::string>{"65534 65534 65534"});
}

INSTANTIATE_TEST_SUITE_P(Cases, StartedInAUserScope,
                         ::testing::Values(ScopeCase{"Done", "done"}, ScopeCase{"JobFailed", "failed"},
                                           ScopeCase{"Refused", "refuse"}, ScopeCase{"NoManager", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
