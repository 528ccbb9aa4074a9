#pragma once
// Displays for X11 tests. The test script starts one Xvfb for the whole run
// and exports DISPLAY (and OMBRIX_REQUIRE_DISPLAY=1, so that display tests
// fail there instead of skipping). Tests that change or kill their display
// start a private Xvfb: it picks a free display number itself and reports it
// once it accepts connections, so nothing is waited for by time. Tests of
// several monitors split its one screen in two with xrandr.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace ombrix::test {

// Set by the test script: every display test must run.
inline bool DisplayRequired()
{
    const char* required = std::getenv("OMBRIX_REQUIRE_DISPLAY");
    return required != nullptr && std::string(required) == "1";
}

inline std::string SharedDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr ? display : "";
}

class CXvfb {
public:
    // A server with these arguments after the display options; display is
    // ":N" to take a given number, empty to let the server pick one. Null when
    // Xvfb is not installed or does not come up within the deadline.
    static std::unique_ptr<CXvfb> Start(const std::vector<std::string>& arguments = {"-screen", "0", "1280x1024x24"},
                                        const std::string& display = "")
    {
        int ready[2];
        if (pipe(ready) != 0) {
            return nullptr;
        }
        fcntl(ready[0], F_SETFD, FD_CLOEXEC);
        std::vector<std::string> words = {"Xvfb"};
        if (!display.empty()) {
            words.push_back(display);
        }
        // -noreset: a server whose last client leaves would otherwise reset,
        // forgetting what was drawn and refusing connections meanwhile.
        words.insert(words.end(), {"-displayfd", std::to_string(ready[1]), "-noreset", "-nolisten", "tcp"});
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (spawned != 0) {
            close(ready[0]);
            return nullptr;
        }
        std::unique_ptr<CXvfb> server(new CXvfb(pid));
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (number.empty() || number.back() != '\n') {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wait{ready[0], POLLIN, 0};
            char c = 0;
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0 ||
                read(ready[0], &c, 1) != 1) {
                close(ready[0]);
                return nullptr;  // the destructor ends the server
            }
            number += c;
        }
        close(ready[0]);
        number.pop_back();
        server->m_strDisplay = ":" + number;
        return server;
    }

    // A server for a test that kills it and starts it again under the same
    // name: servers that pick their own number take the lowest free one, so
    // one started far above them is not taken by another test's meanwhile.
    // The number is drawn from the process id, so that the same test run
    // twice at once starts apart.
    static std::unique_ptr<CXvfb> StartAboveOthers(const std::vector<std::string>& arguments)
    {
        constexpr int kFirst = 2000;
        constexpr int kSpan = 20000;
        const int base = static_cast<int>(getpid() % kSpan);
        for (int k = 0; k < 16; ++k) {
            if (auto server = Start(arguments, ":" + std::to_string(kFirst + (base + k) % kSpan))) {
                return server;
            }
        }
        return nullptr;
    }

    ~CXvfb() { End(SIGTERM); }
    CXvfb(const CXvfb&) = delete;
    CXvfb& operator=(const CXvfb&) = delete;

    // One screen of width x height pixels (24 bits).
    static std::unique_ptr<CXvfb> StartScreen(int width, int height)
    {
        return Start({"-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24"});
    }

    const std::string& Display() const { return m_strDisplay; }
    // The server's process, for whoever measures what it costs.
    pid_t Pid() const { return m_nPid; }

    // Makes the screen (width x height pixels, as started) two monitors side
    // by side at 96 dpi: "L", the primary, on the left half and "R" on the
    // right. False when xrandr is missing or refuses.
    bool SplitIntoTwoMonitors(int width, int height) const
    {
        const int half = width / 2;
        // Millimetres at 96 dots an inch, rounded.
        const auto mm = [](int pixels) { return std::to_string((pixels * 254 + 480) / 960); };
        const std::string size =
            std::to_string(half) + "/" + mm(half) + "x" + std::to_string(height) + "/" + mm(height);
        return RunOnPath({"xrandr", "--display", m_strDisplay, "--setmonitor", "L", size + "+0+0", "screen"}) &&
               RunOnPath({"xrandr", "--display", m_strDisplay, "--setmonitor", "R",
                          size + "+" + std::to_string(half) + "+0", "none"});
    }

    // Ends the server at once, as a crash would; its socket and lock file,
    // which it had no chance to remove, are removed for it.
    void Kill()
    {
        if (End(SIGKILL) && m_strDisplay.size() > 1) {
            const std::string number = m_strDisplay.substr(1);
            unlink(("/tmp/.X11-unix/X" + number).c_str());
            unlink(("/tmp/.X" + number + "-lock").c_str());
        }
    }

private:
    // Runs a program found on PATH to its end; true when it exited with 0.
    static bool RunOnPath(std::vector<std::string> words)
    {
        std::vector<char*> argv;
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (argv.size() < 2 || posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            return false;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) {
            return false;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool End(int signal)
    {
        if (m_nPid <= 0) {
            return false;
        }
        kill(m_nPid, signal);
        waitpid(m_nPid, nullptr, 0);
        m_nPid = 0;
        return true;
    }

    explicit CXvfb(pid_t pid) : m_nPid(pid) {}

    pid_t m_nPid;
    std::string m_strDisplay;
};

}  // namespace ombrix::test

// For tests (gtest): ends the test, or the fixture's SetUp, where a private
// server is missing: skipped, or failed where the test script requires the
// display tests.
#define OMBRIX_END_TEST_WITHOUT_DISPLAY(why)     \
    do {                                         \
        if (::ombrix::test::DisplayRequired()) { \
            FAIL() << why;                       \
        }                                        \
        GTEST_SKIP() << why;                     \
    } while (false)

// `server` (a std::unique_ptr<CXvfb> of the caller's) gets a private server
// started with these arguments, or the test ends.
#define OMBRIX_START_XVFB(server, ...)                             \
    do {                                                           \
        server = ::ombrix::test::CXvfb::Start(__VA_ARGS__);        \
        if (!(server)) {                                           \
            OMBRIX_END_TEST_WITHOUT_DISPLAY("Xvfb did not start"); \
        }                                                          \
    } while (false)

// The same with one screen of width x height pixels split into two monitors
// (CXvfb::SplitIntoTwoMonitors).
#define OMBRIX_START_XVFB_TWO_MONITORS(server, width, height)                     \
    do {                                                                          \
        server = ::ombrix::test::CXvfb::StartScreen(width, height);               \
        if (!(server)) {                                                          \
            OMBRIX_END_TEST_WITHOUT_DISPLAY("Xvfb did not start");                \
        }                                                                         \
        if (!(server)->SplitIntoTwoMonitors(width, height)) {                     \
            OMBRIX_END_TEST_WITHOUT_DISPLAY("xrandr could not set the monitors"); \
        }                                                                         \
    } while (false)
