#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/process/OmbrixProcessList.h"
#include "tests/support/OmbrixTempDir.h"

using ombrix::platform::process::ListProcesses;
using ombrix::platform::process::ProgramBaseName;
using ombrix::platform::process::ReadProcess;
using ombrix::platform::process::RunsProgramFile;

namespace {

using namespace ombrix::platform;

std::string OwnProgram()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

bool Listed(pid_t pid)
{
    const auto all = ListProcesses();
    return std::any_of(all.begin(), all.end(), [&](const auto& entry) { return entry.pid == pid; });
}

TEST(ProcessList, NamesEachProcessByItsFullProgramPathAndRealUser)
{
    const auto self = ReadProcess(::getpid());
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->program, OwnProgram());
    EXPECT_EQ(self->user, ::getuid());
    EXPECT_EQ(self->parent, ::getppid());
    // The command name the kernel keeps is cut to 15 characters; this
    // program's name is longer and still matches whole.
    EXPECT_EQ(ProgramBaseName(self->program), "OmbrixProcessListTests");
    EXPECT_TRUE(Listed(::getpid()));
}

TEST(ProcessList, LeavesOutAZombieAndWhatIsGone)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    // Not reaped: the child stays a zombie until waited for.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(ReadProcess(child).has_value());
    EXPECT_FALSE(Listed(child));
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(ReadProcess(child).has_value());
    EXPECT_FALSE(ReadProcess(0).has_value());
    EXPECT_FALSE(ReadProcess(-1).has_value());
}

TEST(ProcessList, RunsProgramFileOnlyForTheVeryFile)
{
    ombrix::test::CTempDir dir;
    const std::string copy = (dir.Path() / "OmbrixProcessListTests").string();
    std::filesystem::copy_file(OwnProgram(), copy);
    const std::string link = (dir.Path() / "link").string();
    ASSERT_EQ(::symlink(OwnProgram().c_str(), link.c_str()), 0);
    const struct {
        const char* name;
        pid_t pid;
        std::string path;
        bool runs;
    } cases[] = {
        {"its own program", ::getpid(), OwnProgram(), true},
        {"a link to it", ::getpid(), link, true},
        {"a copy of it", ::getpid(), copy, false},
        {"another program", ::getpid(), "/bin/sh", false},
        {"a path that is not there", ::getpid(), (dir.Path() / "none").string(), false},
        {"no path", ::getpid(), "", false},
        {"no process", 0, OwnProgram(), false},
        {"the parent, another program", ::getppid(), OwnProgram(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunsProgramFile(c.pid, c.path), c.runs) << c.name;
    }
}

TEST(ProcessList, BaseNameIsThePartAfterTheLastSlash)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/OmbrixStudent", "OmbrixStudent"}, {"OmbrixStudent", "OmbrixStudent"}, {"/a b/c d", "c d"}, {"/", ""}};
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(ProgramBaseName(path), name) << path;
    }
}

}  // namespace
