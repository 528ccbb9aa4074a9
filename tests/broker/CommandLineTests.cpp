// What each program says to --help, --version and an argument it does not
// take, and that none of them does anything else then: every place a program
// writes to (run-time, log, settings, home and unit folders) is a folder of
// the test's own, which stays empty.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/OmbrixTempDir.h"

namespace {

namespace fs = std::filesystem;

// The code stays -1 when a pipe or the spawn fails, or when a signal ends the child. No test
// expects -1, so such a run can't pass for an answer.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs `args` with only `env` as its environment; both streams kept apart.
Outcome RunCaptured(std::vector<std::string> args, std::vector<std::string> env)
{
    int out[2];
    int err[2];
    Outcome outcome;
    // Close-on-exec keeps these four descriptors out of the child. The copies that dup2 makes on 1
    // and 2 don't carry the flag, so they are what the child writes to.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        return outcome;
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, and those of envp into `env`, so neither
    // vector may change before the spawn.
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& variable : env) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t child = -1;
    // There is no PATH search, so the first argument must be a path and `args` must not be empty.
    // Failure comes back as the return value, not in errno.
    const int error = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends had to be closed first: while one is open, read never reports the
    // end of the stream.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&outcome.out, &outcome.err};
    // Both pipes are drained together, since a child blocked on one full pipe would never finish
    // the other.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        // The 20 seconds limit one wait without output, not the whole run; each chunk starts them
        // anew.
        if (::poll(fds, 2, 20000) <= 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            char chunk[4096];
            // Any event counts, not just POLLIN: a closed pipe may report POLLHUP alone, and the
            // read that follows then returns 0.
            if (fds[i].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                texts[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, and the loop ends once both are -1.
                fds[i].fd = -1;
            }
        }
    }
    // Descriptors are still open here only if poll timed out or failed.
    for (const auto& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    int status = 0;
    if (error == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        outcome.code = WEXITSTATUS(status);
    }
    return outcome;
}

struct Program {
    const char* name;
    const char* path;
    // Compared as a prefix, so the rest of the text may change freely.
    const char* usage;  // how its usage text starts
    // A command line with an argument it does not take, and its exit code
    // for it.
    std::vector<std::string> refused;
    int refusal;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in failures instead of the
// raw bytes.
void PrintTo(const Program& p, std::ostream* os)
{
    *os << p.name;
}

class ProgramCommandLine : public ::testing::TestWithParam<Program> {
protected:
    Outcome RunWith(const std::vector<std::string>& arguments)
    {
        // The list starts empty, so the child sees nothing of the caller's environment but the
        // sanitizer options that are set.
        std::vector<std::string> env;
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                env.push_back(std::string(name) + "=" + value);
            }
        }
        const std::string at = m_places.Path().string();
        for (const std::string name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                       "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            // For example HOME becomes <folder>/HOME. None of these folders is created here, so
            // even a program that only makes one leaves a trace for TearDown.
            env.push_back(name + "=" + at + "/" + name);
        }
        for (const std::string name : {"OMBRIX_RUNTIME_DIR", "OMBRIX_LOG_DIR", "OMBRIX_MACHINE_HIVE",
                                       "OMBRIX_USER_HIVE", "OMBRIX_LOGIN_SESSIONS_DIR", "OMBRIX_SYSTEMD_UNIT_DIR"}) {
            env.push_back(name + "=" + at + "/" + name);
        }
        std::vector<std::string> args = {GetParam().path};
        args.insert(args.end(), arguments.begin(), arguments.end());
        return RunCaptured(args, env);
    }

    void TearDown() override
    {
        // The streamed part is evaluated only when the check fails, so the iterator then has a
        // first entry to dereference.
        EXPECT_TRUE(fs::is_empty(m_places.Path())) << "it did more than answer: " << fs::begin(
            fs::recursive_directory_iterator(m_places.Path()))->path();
    }

    ombrix::test::CTempDir m_places;
};

TEST_P(ProgramCommandLine, HelpIsItsUsageOnStandardOutput)
{
    const Outcome outcome = RunWith({"--help"});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    // rfind with position 0 can match only at the very start.
    EXPECT_EQ(outcome.out.rfind(GetParam().usage, 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, "");
}

TEST_P(ProgramCommandLine, VersionIsItsNameAndTheBuildsVersion)
{
    const Outcome outcome = RunWith({"--version"});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    const std::string name = GetParam().name;
    EXPECT_EQ(outcome.out.rfind(name + " ", 0), 0u) << outcome.out;
    // The first character after the space that is neither digit nor dot must be the final newline.
    // "ombrix-reg 1.2\n" has 15 characters: the search starts at 11 and stops at 14, the last
    // index. The size check refuses "ombrix-reg \n", whose 12 characters hold no version.
    EXPECT_TRUE(outcome.out.size() > name.size() + 2 && outcome.out.back() == '\n' &&
                outcome.out.find_first_not_of("0123456789.", name.size() + 1) == outcome.out.size() - 1)
        << outcome.out;
    EXPECT_EQ(outcome.err, "");
}

TEST_P(ProgramCommandLine, AnArgumentItDoesNotTakeGivesItsUsageOnStandardError)
{
    const Outcome outcome = RunWith(GetParam().refused);
    EXPECT_EQ(outcome.code, GetParam().refusal);
    EXPECT_EQ(outcome.err.find(GetParam().usage), 0u) << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramCommandLine,
    ::testing::Values(
        Program{"OmbrixStudentService", OMBRIX_SERVICE_PROGRAM, "usage: OmbrixStudentService", {"--frobnicate"}, 2},
        Program{"OmbrixSystemBrokerStudent",
                OMBRIX_BROKER_PROGRAM,
                "usage: OmbrixSystemBrokerStudent",
                {"--user", "65534", "--frobnicate"},
                2},
        // Its codes for a wrong command line are its own: 254 for a wrong
        // count of words.
        Program{"OmbrixServiceInstaller",
                OMBRIX_SERVICE_INSTALLER,
                "OmbrixServiceInstaller - available commands",
                {"--frobnicate"},
                254},
        Program{"ombrix-reg", OMBRIX_REG_TOOL, "usage: ombrix-reg", {"query", "machine", "Software", "--frobnicate"}, 2},
        Program{"ombrix-pipe", OMBRIX_PIPE_TOOL, "usage: ombrix-pipe", {"1", "--frobnicate"}, 2},
        Program{"OmbrixStudent", OMBRIX_STUDENT_PROGRAM, "usage: OmbrixStudent", {"--headless", "--frobnicate"}, 2}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so ombrix-reg
        // becomes ombrix_reg.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A broker that cannot serve its session says why and fails, rather than
// running on as if it served one.
TEST(BrokerStart, ForRootAsTheSessionsUserSaysWhyAndFails)
{
    // This folder isn't checked for being empty, as the broker may log its failure.
    ombrix::test::CTempDir logs;
    const Outcome outcome =
        RunCaptured({OMBRIX_BROKER_PROGRAM, "--user", "0"}, {"OMBRIX_LOG_DIR=" + logs.Path().string()});
    // Differs from the 2 this broker gives for an argument it does not take, so a refused command
    // line can't pass here.
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("OmbrixSystemBrokerStudent - "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("root"), std::string::npos) << outcome.err;
}

}  // namespace
