#pragma once
// A real window manager for tests of what one does to our windows: openbox on
// a test's own X server. It reports that it manages the screen by running a
// command once it is up, which writes into a FIFO the test waits on, so
// nothing is waited for by time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/OmbrixTempDir.h"
#include "tests/support/OmbrixXvfb.h"

extern char** environ;

namespace ombrix::test {

class COpenbox {
public:
    // Null when openbox is not installed or does not come up within the deadline.
    static std::unique_ptr<COpenbox> Start(const std::string& display)
    {
        std::unique_ptr<COpenbox> wm(new COpenbox());
        const std::string fifo = (wm->m_dir.Path() / "ready").string();
        if (wm->m_dir.Path().empty() || ::mkfifo(fifo.c_str(), 0600) != 0) {
            return nullptr;
        }
        // Opened before openbox starts: without a writer yet it is not readable.
        const int ready = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (ready < 0) {
            return nullptr;
        }
        std::vector<std::string> words = {"openbox", "--sm-disable", "--startup",
                                          "sh -c 'echo up > \"" + fifo + "\"'"};
        std::vector<char*> argv;
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> environment = {"DISPLAY=" + display,
                                                "HOME=" + wm->m_dir.Path().string(),
                                                "XDG_CONFIG_HOME=" + (wm->m_dir.Path() / "config").string(),
                                                "XDG_CACHE_HOME=" + (wm->m_dir.Path() / "cache").string()};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("HOME=", 0) != 0 &&
                entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_CACHE_HOME=", 0) != 0) {
                environment.push_back(entry);
            }
        }
        std::vector<char*> env;
        for (auto& entry : environment) {
            env.push_back(entry.data());
        }
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&wm->m_nPid, "openbox", &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            wm->m_nPid = 0;
            ::close(ready);
            return nullptr;
        }
        pollfd wait{ready, POLLIN, 0};
        const bool up = ::poll(&wait, 1, static_cast<int>(kStartDeadline.count())) == 1 && (wait.revents & POLLIN);
        ::close(ready);
        return up ? std::move(wm) : nullptr;
    }

    ~COpenbox()
    {
        if (m_nPid > 0) {
            ::kill(m_nPid, SIGTERM);
            ::waitpid(m_nPid, nullptr, 0);
        }
    }
    COpenbox(const COpenbox&) = delete;
    COpenbox& operator=(const COpenbox&) = delete;

private:
    static constexpr std::chrono::milliseconds kStartDeadline{20000};

    COpenbox() = default;

    CTempDir m_dir;
    pid_t m_nPid = 0;
};

}  // namespace ombrix::test

// `wm` (a std::unique_ptr<COpenbox> of the caller's) gets openbox on the
// display, or the test ends as one without its display does.
#define OMBRIX_START_OPENBOX(wm, display)                              \
    do {                                                               \
        wm = ::ombrix::test::COpenbox::Start(display);                 \
        if (!(wm)) {                                                   \
            OMBRIX_END_TEST_WITHOUT_DISPLAY("openbox did not start");  \
        }                                                              \
    } while (false)
