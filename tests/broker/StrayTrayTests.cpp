// The broker program tests while another program named OmbrixStudent runs as
// user 65534 on the machine, as the tray of another login would: run as they
// are run (in_pid_namespace.sh), they must not see it. The machine-wide lock
// of those tests is held meanwhile, so that no other run meets the stray.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/OmbrixChildProcess.h"
#include "tests/broker/OmbrixMachineTrayLock.h"
#include "tests/support/OmbrixRunAs.h"
#include "tests/support/OmbrixTempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(StrayTray, IsNotSeenByTheBrokerProgramTests)
{
    if (!ombrix::test::IsRoot()) {
        GTEST_SKIP() << "the stray and the broker program tests run programs as user 65534, which needs root";
    }
    ombrix::test::CMachineTrayLock lock;
    ASSERT_TRUE(lock.Acquire());
    ombrix::test::CTempDir dir;
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path stray = dir.Path() / "OmbrixStudent";
    fs::copy_file("/bin/sleep", stray);
    fs::permissions(stray, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const pid_t pid = ombrix::test::ForkAsUser(ombrix::test::kNobodyUser, ombrix::test::kNobodyGroup, [&] {
        const std::string program = stray.string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("120"), nullptr};
        char* envp[] = {nullptr};
        ::execve(argv[0], argv, envp);
    });
    ASSERT_GT(pid, 0);

    // The run is quiet while it waits for its broker's ticks: only its end
    // bounds the wait.
    ombrix::test::CChildProcess run;
    ASSERT_TRUE(run.Start({OMBRIX_PID_NAMESPACE_SCRIPT, OMBRIX_BROKER_PROGRAM_TESTS,
                           "--gtest_filter=BrokerProgram.TheStopEventEndsItAndTellsTheTrayToClose"},
                          {ombrix::test::CMachineTrayLock::kHeldByCaller}, true));
    run.CloseInput();
    std::string output;
    for (std::string line; run.ReadLine(line, std::chrono::seconds(90));) {
        output += line + "\n";
    }
    const int code = run.Wait(std::chrono::seconds(10));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(ombrix::test::WaitForChild(pid), -1) << "the stray did not run until killed";
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
