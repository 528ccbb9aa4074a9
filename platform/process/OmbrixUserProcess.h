#pragma once
// Starting, finding and ending a session user's programs from a process that
// runs as root. A program is started by fork and execve: the child makes only
// async-signal-safe calls (it may be forked from a threaded process) to leave
// the parent's session, drop to the user's groups and ids, close every
// descriptor it inherited beyond the standard three, and run the program with
// the argument vector and environment it is given: no shell, so nothing in a
// path or an argument is interpreted, and nothing of the parent's environment
// is passed on. The parent itself never changes its ids.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::process {

struct OmbrixUserLaunch {
    std::string program;                 // full path
    std::vector<std::string> arguments;  // after the program's own name
    std::vector<std::string> environment;  // "NAME=value", the whole of it
    uid_t user = 0;
    gid_t group = 0;
    std::vector<gid_t> groups;  // supplementary groups
    std::string folder;         // the working folder; empty, or one the user cannot enter: "/"
};

// The user's ids, groups and home from the password and group databases, the
// program and its arguments, and an environment of HOME, USER, LOGNAME, SHELL
// and PATH followed by `sessionVariables`. Nothing for an unknown user.
std::optional<OmbrixUserLaunch> LaunchForUser(uid_t user, const std::string& program,
                                              const std::vector<std::string>& sessionVariables);

// The new process's id, or nothing with the reason (an errno) in `error`:
// from the child when it could not become the user or run the program (it is
// then reaped here), else from fork. The caller reaps a started process.
std::optional<pid_t> StartAsUser(const OmbrixUserLaunch& launch, int& error);

// The first running process of `user` (any user when nothing) whose program's
// file name is `fileName`, compared without regard to ASCII case.
std::optional<pid_t> FindProcessByName(const std::string& fileName, std::optional<uid_t> user);

// Ends the process with SIGKILL, but only when it belongs to `user`; the
// process is held by a pidfd from the owner check on, so a process id reused
// meanwhile is never hit. False when it is gone, is another user's, or the
// signal failed.
bool KillProcessOfUser(pid_t pid, uid_t user);

// Reaps every ended child without waiting; how many were reaped.
int ReapEndedChildren();

}  // namespace ombrix::platform::process
