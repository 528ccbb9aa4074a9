#pragma once
// Runs a step in a child process as another user, with that user's ids and
// no supplementary groups, as `setpriv --reuid --regid --clear-groups` would.
// The step runs in the forked test process itself, so it needs no path the
// other user could not reach (a build folder under /root, say). Only root can
// change user: tests call IsRoot() first and skip with a reason otherwise.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace ombrix::test {

constexpr uid_t kNobodyUser = 65534;
constexpr gid_t kNobodyGroup = 65534;
constexpr int kCouldNotChangeUser = 111;

inline bool IsRoot()
{
    return ::geteuid() == 0;
}

// Starts `body` in a child process that has become the user; the child's id,
// or -1. It returns once the child runs as the user (or has ended): what the
// caller does next sees the user's process, not a forked root one. The child
// ends when the body returns, with status 0, or at once with
// kCouldNotChangeUser.
inline pid_t ForkAsUser(uid_t user, gid_t group, const std::function<void()>& body)
{
    int changed[2];
    if (::pipe2(changed, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(changed[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0 || ::geteuid() != user) {
            ::_exit(kCouldNotChangeUser);
        }
        ::close(changed[1]);
        body();
        ::_exit(0);
    }
    ::close(changed[1]);
    if (child > 0) {
        char end = 0;
        while (::read(changed[0], &end, 1) < 0 && errno == EINTR) {
        }
    }
    ::close(changed[0]);
    return child;
}

// The child's exit status, or -1 when it did not end normally.
inline int WaitForChild(pid_t child)
{
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// What the step answered, or nothing when the child could not become the
// user or did not end normally.
inline std::optional<std::string> RunAsUser(uid_t user, gid_t group, const std::function<std::string()>& step)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const pid_t child = ForkAsUser(user, group, [&] {
        ::close(out[0]);
        const std::string answer = step();
        for (std::size_t written = 0; written < answer.size();) {
            const ssize_t n = ::write(out[1], answer.data() + written, answer.size() - written);
            if (n <= 0) {
                ::_exit(112);
            }
            written += static_cast<std::size_t>(n);
        }
    });
    ::close(out[1]);
    std::string answer;
    char chunk[256];
    ssize_t n;
    while ((n = ::read(out[0], chunk, sizeof chunk)) > 0) {
        answer.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (WaitForChild(child) != 0) {
        return std::nullopt;
    }
    return answer;
}

}  // namespace ombrix::test
