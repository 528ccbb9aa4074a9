#include "platform/process/OmbrixUserProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/logging/OmbrixLog.h"
#include "platform/process/OmbrixProcessList.h"
#include "platform/base/OmbrixUniqueFd.h"
#include "platform/process/OmbrixUserScope.h"

using ombrix::platform::base::CUniqueFd;

namespace ombrix::platform::process {

namespace {

constexpr char kDefaultPath[] = "PATH=/usr/local/bin:/usr/bin:/bin";
constexpr int kMostGroups = 4096;
constexpr int kLastSignal = 64;
// How long a program's start waits for systemd to put it in its scope.
constexpr std::chrono::milliseconds kScopeWait{5000};

std::vector<char*> PointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Tells the parent why the child failed, then ends the child.
[[noreturn]] void FailInChild(int report)
{
    const int error = errno;
    ssize_t ignored = ::write(report, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

// The descriptors the child uses, none of them one of the standard three
// (which it replaces): a report of why it failed, the end of a pipe that
// closes when it may go on, and /dev/null.
struct ChildDescriptors {
    int report;
    int go;
    int null;
};

// In the child between fork and execve: async-signal-safe calls only.
[[noreturn]] void BecomeUserAndRun(const OmbrixUserLaunch& launch, char* const* argv, char* const* envp,
                                   const char* folder, const ChildDescriptors& fds)
{
    // The parent may block signals (for a signalfd) and ignore some; the
    // program starts with neither.
    sigset_t none;
    sigemptyset(&none);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal <= kLastSignal; ++signal) {
        ::sigaction(signal, &defaults, nullptr);  // fails harmlessly for SIGKILL, SIGSTOP and gaps
    }
    // Nothing of the parent's standard streams (a root service's journal)
    // reaches the user's program.
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0 || ::setsid() < 0 ||
        ::setgroups(launch.groups.size(), launch.groups.data()) != 0 ||
        ::setresgid(launch.group, launch.group, launch.group) != 0 ||
        ::setresuid(launch.user, launch.user, launch.user) != 0 || (::chdir(folder) != 0 && ::chdir("/") != 0) ||
        ::dup2(fds.null, STDIN_FILENO) < 0 || ::dup2(fds.null, STDOUT_FILENO) < 0 ||
        ::dup2(fds.null, STDERR_FILENO) < 0) {
        FailInChild(fds.report);
    }
    // The parent closes its end once the process is where it belongs.
    char ignored;
    while (::read(fds.go, &ignored, 1) < 0 && errno == EINTR) {
    }
    // Every inherited descriptor beyond the standard three closes at execve;
    // the report pipe stays usable until then.
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        if (fds.report > 3 && ::syscall(SYS_close_range, 3u, static_cast<unsigned>(fds.report - 1), 0u) != 0) {
            FailInChild(fds.report);
        }
        if (::syscall(SYS_close_range, static_cast<unsigned>(fds.report + 1), ~0u, 0u) != 0) {
            FailInChild(fds.report);
        }
    }
    ::execve(launch.program.c_str(), argv, envp);
    FailInChild(fds.report);
}

// `fd`, moved above the standard three where it is one of them (a parent
// started with one closed), close-on-exec.
CUniqueFd AboveStandardStreams(int fd)
{
    CUniqueFd owned(fd);
    if (fd >= 0 && fd <= STDERR_FILENO) {
        owned.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    }
    return owned;
}

// A pipe's two ends, both above the standard three.
bool MakePipe(CUniqueFd& readEnd, CUniqueFd& writeEnd)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd = AboveStandardStreams(ends[0]);
    writeEnd = AboveStandardStreams(ends[1]);
    return readEnd.Valid() && writeEnd.Valid();
}

// Puts the forked child where a program of the user's belongs before it runs;
// where that cannot be done it runs where it is, which is logged.
void PlaceInUserScope(const OmbrixUserLaunch& launch, pid_t child)
{
    const std::string bus = SystemdManagerBus();
    if (bus.empty()) {
        return;
    }
    std::string why;
    if (MoveIntoUserScope(bus, child, launch.user, launch.program, kScopeWait, why) != 0) {
        OMBRIX_LOG(3, "StartAsUser - " << launch.program << " runs in the starter's own group: " << why);
    }
}

}  // namespace

std::optional<OmbrixUserLaunch> LaunchForUser(uid_t user, const std::string& program,
                                              const std::vector<std::string>& sessionVariables)
{
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    OmbrixUserLaunch launch;
    launch.program = program;
    launch.user = user;
    launch.group = entry.pw_gid;
    int count = kMostGroups;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        return std::nullopt;
    }
    groups.resize(static_cast<std::size_t>(count));
    launch.groups = std::move(groups);
    const std::string home = entry.pw_dir != nullptr ? entry.pw_dir : "/";
    launch.environment = {"HOME=" + home, std::string("USER=") + entry.pw_name, std::string("LOGNAME=") + entry.pw_name,
                          std::string("SHELL=") + (entry.pw_shell != nullptr ? entry.pw_shell : "/bin/sh"),
                          kDefaultPath};
    launch.environment.insert(launch.environment.end(), sessionVariables.begin(), sessionVariables.end());
    launch.folder = home;
    return launch;
}

std::optional<pid_t> StartAsUser(const OmbrixUserLaunch& launch, int& error)
{
    error = 0;
    if (launch.program.empty() || launch.program.front() != '/') {
        error = EINVAL;
        return std::nullopt;
    }
    // Everything the child needs is made before the fork: it may not allocate.
    std::vector<std::string> argvTexts;
    argvTexts.push_back(ProgramBaseName(launch.program));
    argvTexts.insert(argvTexts.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> envTexts = launch.environment;
    const std::vector<char*> argv = PointersTo(argvTexts);
    const std::vector<char*> envp = PointersTo(envTexts);
    const std::string folder = launch.folder.empty() ? "/" : launch.folder;

    CUniqueFd readEnd;
    CUniqueFd writeEnd;
    CUniqueFd goRead;
    CUniqueFd goWrite;
    if (!MakePipe(readEnd, writeEnd) || !MakePipe(goRead, goWrite)) {
        error = errno;
        return std::nullopt;
    }
    const CUniqueFd null = AboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null.Valid()) {
        error = errno;
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        error = errno;
        return std::nullopt;
    }
    if (child == 0) {
        ::close(goWrite.Get());  // its own copy: the wait ends only when the parent's closes
        BecomeUserAndRun(launch, argv.data(), envp.data(), folder.c_str(), {writeEnd.Get(), goRead.Get(), null.Get()});
    }
    writeEnd.Reset();
    goRead.Reset();
    PlaceInUserScope(launch, child);
    goWrite.Reset();
    // The pipe closes at a successful execve; an errno on it is a failure.
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(readEnd.Get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof childError)) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        error = childError != 0 ? childError : ECHILD;
        return std::nullopt;
    }
    return child;
}

std::optional<pid_t> FindProcessByName(const std::string& fileName, std::optional<uid_t> user)
{
    for (const auto& process : ListProcesses()) {
        if ((!user || process.user == *user) && IsProgramNamed(process.program, fileName)) {
            return process.pid;
        }
    }
    return std::nullopt;
}

bool KillProcessOfUser(pid_t pid, uid_t user)
{
    if (pid <= 0) {
        return false;
    }
    CUniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)));
    if (!handle.Valid()) {
        return false;
    }
    // The owner is read after the pidfd holds the process; if the signal 0
    // still reaches it afterwards, the id was not reused in between.
    const auto entry = ReadProcess(pid);
    if (!entry || entry->user != user || ::syscall(SYS_pidfd_send_signal, handle.Get(), 0, nullptr, 0u) != 0) {
        return false;
    }
    return ::syscall(SYS_pidfd_send_signal, handle.Get(), SIGKILL, nullptr, 0u) == 0;
}

int ReapEndedChildren()
{
    int reaped = 0;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        ++reaped;
    }
    return reaped;
}

}  // namespace ombrix::platform::process
