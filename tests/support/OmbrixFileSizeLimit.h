#pragma once
// Runs a step in a child process whose files may not grow past a limit, so a
// test can make a write fail the way a full disk does, whoever runs the test
// (permissions do not stop root; the file-size limit does).
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ombrix::test {

// Answers the step's result as seen from the parent: true only when the child
// ran it to the end and it answered true.
inline bool RunWithFileSizeLimit(rlim_t limit, const std::function<bool()>& step)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace ombrix::test
