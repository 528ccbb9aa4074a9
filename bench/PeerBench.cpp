// The screen path against a peer product, and the demo sender's pacing, with
// every figure reported beside its baseline from the same run:
//   peer/<scene>   one private 1920 x 1080 Xvfb is changed 200 times, 100 ms
//                  apart plus up to 50 ms (a period that drifts against any
//                  sender's cycle), and streamed over loopback by our sender
//                  to our receiver, which shows it with the demo display full
//                  screen on a second 1920 x 1080 Xvfb (two processes, real
//                  X11 capture and drawing), then by TigerVNC's scraping
//                  server (X0tigervnc, the binary x0vncserver starts) to its
//                  viewer (xtigervncviewer: Tight, quality 6, full colour, no
//                  automatic selection) in a window on a second Xvfb. Both
//                  viewers' screens are watched the same way (XDamage on the
//                  root, then the marker's pixel). Reported, each ours against
//                  TigerVNC's from the same run:
//                    latency_ratio, p95_ratio  median and 95th percentile time
//                        from a change (drawn and synced on the source) to the
//                        change on the viewer's X screen; targets <= 1, <= 1.5
//                    cpu_ratio       CPU per content frame of the sending plus
//                        the receiving process (from /proc); target <= 1
//                    receiver_ratio  the receiving process alone (ours with
//                        its drawing, vncviewer with its own); target <= 1 at
//                        the 1 % changes
//                    sum_ratio       sender, receiver and both X servers (the
//                        source's less what the painter's drawing costs it,
//                        measured alone in the same run); target <= 0.8
//                  and bytes per content frame on the connection (reported
//                  only: our tile format is the teacher's). Scenes: a 1 %
//                  change of a desktop, a 1 % change of a photo, a full
//                  change. Skipped with a message where TigerVNC's server or
//                  viewer is not installed (Debian: tigervnc-scraping-server,
//                  tigervnc-viewer).
//   viewers        the demo sender serving 1, 4 and 16 viewers (in a child
//                  process that only reads) a 1920 x 1080 screen with a 1 %
//                  change 10 times a second: the sender's CPU per content frame
//                  against one viewer's; growth_per_viewer target <= 0.10.
//   slow_viewer    the demo sender serving a viewer that reads at a quarter of
//                  the frame rate and one that reads at once, the screen changing
//                  whole 10 times a second for a minute: the live heap at the end
//                  against that after 5 s (target: flat, growth well under 1 MiB).
//
// The program also runs as its own helper processes: --ours-sender PORT,
// --ours-receiver PORT and --sink PORT VIEWERS READ_EVERY_MS.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display_features/CDemoDisplayFeature.h"
#include "session/sockets/COmbrixAsioLayer.h"
#include "session/engines/COmbrixDemoReceiverEngine.h"
#include "session/engines/COmbrixDemoSenderEngine.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "session/engines/IOmbrixGlobalEvents.h"
#include "session/messages/OmbrixImage.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "platform/window/OmbrixPresentation.h"
#include "platform/screen/OmbrixScreen.h"
#include "tests/support/screen_peer/OmbrixScreenWire.h"
#include "platform/screen/OmbrixSyntheticScreen.h"
#include "tests/support/OmbrixXvfb.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

using ombrix::engines::COmbrixDemoSenderEngine;
using ombrix::engines::IOmbrixGlobalEvents;
using ombrix::engines::COmbrixDemoReceiverEngine;
using ombrix::display_features::CDemoDisplayFeature;

using ombrix::sockets::COmbrixSocketFactory;
using ombrix::sockets::COmbrixAsioLayer;

using namespace ombrix::messages;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::uint32_t kDemoId = 42;
constexpr int kSquare = 144;  // 144 x 144 is 1 % of 1920 x 1080
constexpr int kMarker = 16;
constexpr auto kChangeInterval = std::chrono::milliseconds(100);

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------- pictures

using Picture = std::vector<std::uint8_t>;  // BGRX, kWidth x kHeight

void Put(std::uint8_t* p, int b, int g, int r)
{
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
    p[3] = 0;
}

// Wallpaper, a task bar and windows with lines of glyph-sized marks.
Picture Desktop(int shift)
{
    Picture picture(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Put(&picture[(std::size_t(y) * kWidth + x) * 4], 120 + y * 60 / kHeight, 80, 40 + x * 40 / kWidth);
        }
    }
    const int unit = kWidth / 64;
    const int windows[][4] = {{4 * unit + shift, 3 * unit, 30 * unit, 22 * unit},
                              {26 * unit, 8 * unit + shift, 32 * unit, 24 * unit},
                              {10 * unit, 18 * unit, 20 * unit, 12 * unit}};
    for (const auto& w : windows) {
        for (int y = w[1]; y < std::min(kHeight, w[1] + w[3]); ++y) {
            for (int x = w[0]; x < std::min(kWidth, w[0] + w[2]); ++x) {
                std::uint8_t* p = &picture[(std::size_t(y) * kWidth + x) * 4];
                const int row = y - w[1];
                const int col = x - w[0];
                if (row < unit) {
                    Put(p, 200, 120, 50);
                } else if ((row / 3) % 6 < 2 && col > unit / 2 && (col * 7 + row * 3 + shift) % 11 < 6) {
                    Put(p, 30, 30, 30);
                } else {
                    Put(p, 250, 250, 250);
                }
            }
        }
    }
    for (int y = kHeight - unit; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Put(&picture[(std::size_t(y) * kWidth + x) * 4], 40, 40, 40);
        }
    }
    return picture;
}

// Soft gradients and a disc, with grain.
Picture Photo(std::uint32_t seed)
{
    Picture picture(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 28) - 8;
            const int dx = x - kWidth / 3;
            const int dy = y - kHeight / 2;
            const int disc = dx * dx + dy * dy < kHeight * kHeight / 9 ? 60 : 0;
            auto clamp = [](int v) { return std::clamp(v, 0, 255); };
            Put(&picture[(std::size_t(y) * kWidth + x) * 4], clamp(x * 200 / kWidth + grain + disc),
                clamp(y * 180 / kHeight + grain + disc / 2), clamp((x + y) * 120 / (kWidth + kHeight) + 60 + grain));
        }
    }
    return picture;
}

// Saturated colours no picture holds over a 16 x 16 block: a step's marker
// tells its change from every other.
struct Rgb {
    int r, g, b;
};
const Rgb kPalette[] = {{255, 0, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0}, {255, 0, 0}, {0, 0, 255}};

bool Near(const std::uint8_t* bgrx, const Rgb& c)
{
    constexpr int kTolerance = 60;  // the tiles are JPEG
    return std::abs(bgrx[2] - c.r) < kTolerance && std::abs(bgrx[1] - c.g) < kTolerance &&
           std::abs(bgrx[0] - c.b) < kTolerance;
}

enum Scene : int { kDesktop1 = 0, kPhoto1 = 1, kFull = 2 };

// One change of the screen: the rectangle drawn (its pixels in `pixels`, rows
// of width * 4) and where its marker's centre lies, in which colour.
struct Change {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    int markerX = 0, markerY = 0;
    Rgb colour{};
};

class CScenes {
public:
    CScenes() : m_desktop(Desktop(0)), m_desktopSource(Desktop(7)), m_photo(Photo(12345)), m_photoSource(Photo(999)) {}

    const Picture& Background(Scene scene) const { return scene == kDesktop1 ? m_desktop : m_photo; }

    Change Make(Scene scene, int step) const
    {
        Change change;
        change.colour = kPalette[step % 6];
        if (scene == kFull) {
            // Two whole pictures in turn, each with its marker somewhere new.
            const Picture& picture = step % 2 ? m_photoSource : m_photo;
            change.width = kWidth;
            change.height = kHeight;
            change.pixels = picture;
            change.markerX = 40 + (step * 131) % (kWidth - 80);
            change.markerY = 40 + (step * 71) % (kHeight - 80);
        } else {
            // A square of other content of the same kind, somewhere new.
            const Picture& source = scene == kDesktop1 ? m_desktopSource : m_photoSource;
            change.x = (step * 97) % (kWidth - kSquare);
            change.y = (step * 61) % (kHeight - kSquare);
            const int sx = (step * 53) % (kWidth - kSquare);
            const int sy = (step * 37) % (kHeight - kSquare);
            change.width = kSquare;
            change.height = kSquare;
            change.pixels.resize(std::size_t(kSquare) * kSquare * 4);
            for (int row = 0; row < kSquare; ++row) {
                std::memcpy(&change.pixels[std::size_t(row) * kSquare * 4],
                            &source[(std::size_t(sy + row) * kWidth + sx) * 4], kSquare * 4);
            }
            change.markerX = change.x + kMarker;
            change.markerY = change.y + kMarker;
        }
        // The marker: a solid block around its centre.
        for (int dy = -kMarker / 2; dy < kMarker / 2; ++dy) {
            for (int dx = -kMarker / 2; dx < kMarker / 2; ++dx) {
                const int px = change.markerX + dx - change.x;
                const int py = change.markerY + dy - change.y;
                Put(&change.pixels[(std::size_t(py) * change.width + px) * 4], change.colour.b, change.colour.g,
                    change.colour.r);
            }
        }
        return change;
    }

private:
    Picture m_desktop, m_desktopSource, m_photo, m_photoSource;
};

// Draws on an X display with XPutImage, synced.
class CDrawer {
public:
    explicit CDrawer(const std::string& display) : m_pDisplay(XOpenDisplay(display.c_str())) {}
    ~CDrawer()
    {
        if (m_pDisplay) {
            XCloseDisplay(m_pDisplay);
        }
    }
    bool Ok() const { return m_pDisplay != nullptr; }
    void Draw(int x, int y, int width, int height, const std::uint8_t* pixels)
    {
        const int screen = DefaultScreen(m_pDisplay);
        XImage* image = XCreateImage(m_pDisplay, DefaultVisual(m_pDisplay, screen), 24, ZPixmap, 0,
                                     const_cast<char*>(reinterpret_cast<const char*>(pixels)),
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
        XPutImage(m_pDisplay, RootWindow(m_pDisplay, screen), DefaultGC(m_pDisplay, screen), image, 0, 0, x, y,
                  static_cast<unsigned>(width), static_cast<unsigned>(height));
        image->data = nullptr;  // not ours to free
        XDestroyImage(image);
        XSync(m_pDisplay, False);
    }
    void Draw(const Picture& picture) { Draw(0, 0, kWidth, kHeight, picture.data()); }
    void Draw(const Change& change) { Draw(change.x, change.y, change.width, change.height, change.pixels.data()); }

    // One pixel of the root window, BGRX.
    bool Read(int x, int y, std::uint8_t bgrx[4])
    {
        XImage* image = XGetImage(m_pDisplay, RootWindow(m_pDisplay, DefaultScreen(m_pDisplay)), x, y, 1, 1,
                                  AllPlanes, ZPixmap);
        if (!image) {
            return false;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        bgrx[0] = static_cast<std::uint8_t>(pixel & 0xFF);
        bgrx[1] = static_cast<std::uint8_t>((pixel >> 8) & 0xFF);
        bgrx[2] = static_cast<std::uint8_t>((pixel >> 16) & 0xFF);
        bgrx[3] = 0;
        return true;
    }

    // Where the top left corner of a solid block of colour shows on the root
    // window; false where it does not.
    bool Find(const Rgb& colour, int& x, int& y)
    {
        const int screen = DefaultScreen(m_pDisplay);
        const int width = DisplayWidth(m_pDisplay, screen);
        const int height = DisplayHeight(m_pDisplay, screen);
        XImage* image = XGetImage(m_pDisplay, RootWindow(m_pDisplay, screen), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) {
            return false;
        }
        bool found = false;
        for (int row = 0; row < height && !found; ++row) {
            for (int col = 0; col < width && !found; ++col) {
                const unsigned long pixel = XGetPixel(image, col, row);
                const std::uint8_t bgrx[4] = {static_cast<std::uint8_t>(pixel & 0xFF),
                                              static_cast<std::uint8_t>((pixel >> 8) & 0xFF),
                                              static_cast<std::uint8_t>((pixel >> 16) & 0xFF), 0};
                if (Near(bgrx, colour)) {
                    x = col;
                    y = row;
                    found = true;
                }
            }
        }
        XDestroyImage(image);
        return found;
    }

private:
    Display* m_pDisplay;
};

// ---------------------------------------------------------------- processes

std::string SelfPath()
{
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

bool Installed(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (access((dir + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// A child process; its standard input and output are pipes when asked for.
class CChild {
public:
    static std::unique_ptr<CChild> Spawn(const std::vector<std::string>& words,
                                         const std::map<std::string, std::string>& env, bool pipes)
    {
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if (pipes && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) {
            return nullptr;
        }
        std::vector<std::string> envWords;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (env.count(entry.substr(0, entry.find('='))) == 0) {
                envWords.push_back(entry);
            }
        }
        for (const auto& [key, value] : env) {
            envWords.push_back(key + "=" + value);
        }
        std::vector<std::string> argWords = words;
        std::vector<char*> argv;
        for (auto& w : argWords) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& w : envWords) {
            envp.push_back(w.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (pipes) {
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (pipes) {
            close(in[0]);
            close(out[1]);
        }
        if (spawned != 0) {
            if (pipes) {
                close(in[1]);
                close(out[0]);
            }
            return nullptr;
        }
        auto child = std::unique_ptr<CChild>(new CChild);
        child->m_pid = pid;
        child->m_in = in[1];
        child->m_out = out[0];
        return child;
    }
    ~CChild()
    {
        if (m_in >= 0) {
            close(m_in);  // a helper of ours ends at the end of its input
        }
        if (m_pid > 0) {
            for (int i = 0; i < 300 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i) {
                if (i == 100) {
                    kill(m_pid, SIGTERM);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (waitpid(m_pid, nullptr, WNOHANG) == 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
            }
        }
        if (m_out >= 0) {
            close(m_out);
        }
    }
    pid_t Pid() const { return m_pid; }
    int In() const { return m_in; }
    int Out() const { return m_out; }
    void Write(const std::string& line) const
    {
        if (m_in >= 0) {
            [[maybe_unused]] const ssize_t n = write(m_in, line.data(), line.size());
        }
    }

private:
    CChild() = default;
    pid_t m_pid = 0;
    int m_in = -1;
    int m_out = -1;
};

// The time a process's threads have run, from their scheduler statistics
// (to the nanosecond; /proc/PID/stat counts in ticks of 10 ms, too coarse for
// a few milliseconds a frame). Threads that ended are not counted: both
// products keep theirs for the whole run.
double CpuSeconds(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double seconds = 0;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            double ns = 0;
            if (stat >> ns) {
                seconds += ns * 1e-9;
            }
        }
        closedir(dir);
    }
    return seconds;
}

double ProcessCpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int ListenLoopback(std::uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

std::uint16_t FreeLoopbackPort()
{
    std::uint16_t port = 0;
    const int fd = ListenLoopback(port);
    ::close(fd);
    return port;
}

// From 127.0.0.<from> where from is not 0: the sender admits only a few
// peers from one address until they have named the demo.
int ConnectLoopback(std::uint16_t port, std::chrono::milliseconds patience = std::chrono::seconds(10), int from = 0)
{
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from != 0) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<std::uint32_t>(from));
            ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Passes one connection on to a server and counts the bytes the server sends.
class CRelay {
public:
    explicit CRelay(std::uint16_t target) : m_target(target)
    {
        m_listen = ListenLoopback(m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CRelay()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    std::uint16_t Port() const { return m_port; }
    std::uint64_t ServerBytes() const { return m_serverBytes.load(); }

private:
    void Run()
    {
        pollfd accept{m_listen, POLLIN, 0};
        while (!m_stop && poll(&accept, 1, 50) <= 0) {
        }
        if (m_stop) {
            return;
        }
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = ConnectLoopback(m_target);
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::vector<char> buffer(1 << 16);
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!m_stop && client >= 0 && server >= 0) {
            if (poll(fds, 2, 50) <= 0) {
                continue;
            }
            bool ended = false;
            for (int i = 0; i < 2; ++i) {
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
                if (n <= 0) {
                    ended = true;
                    break;
                }
                if (i == 1) {
                    m_serverBytes += static_cast<std::uint64_t>(n);
                }
                for (ssize_t sent = 0; sent < n;) {
                    const ssize_t w = ::write(fds[1 - i].fd, buffer.data() + sent, static_cast<std::size_t>(n - sent));
                    if (w <= 0) {
                        ended = true;
                        break;
                    }
                    sent += w;
                }
            }
            if (ended) {
                break;
            }
        }
        ::close(client);
        ::close(server);
    }

    const std::uint16_t m_target;
    std::uint16_t m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_serverBytes{0};
    std::thread m_thread;
};

// When each change was first seen on the viewer, by step.
class CSightings {
public:
    void Seen(int step, std::int64_t ns)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.emplace(step, ns);
        m_cv.notify_all();
    }
    bool Wait(int step, std::chrono::milliseconds patience)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, patience, [&] { return m_seen.count(step) != 0; });
    }
    std::map<int, std::int64_t> All()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<int, std::int64_t> m_seen;
};

struct Expectation {
    int step;
    int x, y;
    Rgb colour;
};

// ---------------------------------------------------------------- helpers run as processes

// Serves the demo of $DISPLAY until its input ends.
int RunOursSender(std::uint16_t port)
{
    const auto spSockets = std::make_shared<COmbrixSocketFactory>(std::make_shared<COmbrixAsioLayer>());
    auto sender = std::make_shared<COmbrixDemoSenderEngine>(spSockets, 1, port, kDemoId, nullptr);
    sender->SetTimeout(10);
    if (!sender->Start()) {
        return 1;
    }
    char c = 0;
    while (read(0, &c, 1) > 0) {
    }
    sender->Stop();
    return 0;
}

// Hands each frame and pointer move of the demo receiver to the demo display,
// as the pupil program's window does.
class CDemoForwarder : public IOmbrixGlobalEvents {
public:
    explicit CDemoForwarder(std::shared_ptr<CDemoDisplayFeature> feature) : m_spFeature(std::move(feature)) {}
    bool OnGlobalEvent(const std::shared_ptr<COmbrixMessageBase>& spMessage) override
    {
        if (auto spFrame = std::dynamic_pointer_cast<COmbrixEventUpdateFrame>(spMessage)) {
            m_spFeature->UpdateFrame(spFrame->TakeFrame());
        } else if (auto spCursor = std::dynamic_pointer_cast<COmbrixMessageDemoMoveCursor>(spMessage)) {
            m_spFeature->UpdateCursorPos(spCursor->m_nXPosition, spCursor->m_nYPosition);
        }
        return true;
    }

private:
    std::shared_ptr<CDemoDisplayFeature> m_spFeature;
};

// Receives the demo and shows it full screen on $DISPLAY with the demo
// display, until its input ends.
int RunOursReceiver(std::uint16_t port)
{
    const char* display = std::getenv("DISPLAY");
    const std::string name = display ? display : "";
    ombrix::platform::window::SetPresentationFactory(
        [name] { return ombrix::platform::window::CreateX11Presentation(name); });
    auto feature = std::make_shared<CDemoDisplayFeature>(true, 1);
    if (!feature->Begin()) {
        return 1;
    }
    const auto spSockets = std::make_shared<COmbrixSocketFactory>(std::make_shared<COmbrixAsioLayer>());
    auto receiver = std::make_shared<COmbrixDemoReceiverEngine>(spSockets, 2, 0x0100007F, port, kDemoId);
    // Handlers are held weakly.
    const auto forwarder = std::make_shared<CDemoForwarder>(feature);
    receiver->AddEventsHandler(forwarder);
    receiver->SetTimeout(10);
    if (!receiver->Start()) {
        return 1;
    }
    char c = 0;
    while (read(0, &c, 1) > 0) {
    }
    receiver->Stop();
    feature->CloseFeature();
    return 0;
}

// Viewers that only read: each names the demo, then reads everything there
// is every readEveryMs (0: at once) until the input ends.
int RunSink(std::uint16_t port, int viewers, int readEveryMs)
{
    std::vector<int> fds;
    for (int i = 0; i < viewers; ++i) {
        const int fd = ConnectLoopback(port, std::chrono::seconds(10), 10 + i);
        if (fd < 0) {
            return 1;
        }
        const ombrix::test::Bytes request = ombrix::test::screen::Build(ombrix::test::screen::CConnectRequest{static_cast<std::uint32_t>(100 + i), kDemoId});
        if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
            return 1;
        }
        fcntl(fd, F_SETFL, O_NONBLOCK);
        fds.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::thread input([&] {
        char c = 0;
        while (read(0, &c, 1) > 0) {
        }
        stop = true;
    });
    std::vector<char> buffer(1 << 16);
    std::vector<pollfd> polls;
    for (int fd : fds) {
        polls.push_back({fd, POLLIN, 0});
    }
    while (!stop) {
        if (readEveryMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(readEveryMs));
        } else if (poll(polls.data(), polls.size(), 50) <= 0) {
            continue;
        }
        for (int fd : fds) {
            while (read(fd, buffer.data(), buffer.size()) > 0) {
            }
        }
    }
    input.join();
    for (int fd : fds) {
        close(fd);
    }
    return 0;
}

// ---------------------------------------------------------------- the viewers' screens

// Tells when each expected marker shows on an X screen: the server reports
// every part drawn there (damage of the root window takes in every window
// on it), and the pixel of a waiting marker is read once a report covers it.
// Both products' viewers are watched this way, at the same point: when the
// change is on their X screen.
class CScreenWatch {
public:
    CScreenWatch(const std::string& display, CSightings& sightings)
        : m_sightings(sightings), m_pDisplay(XOpenDisplay(display.c_str()))
    {
        int error = 0;
        if (!m_pDisplay || !XDamageQueryExtension(m_pDisplay, &m_nDamageEvent, &error)) {
            return;
        }
        m_damage = XDamageCreate(m_pDisplay, DefaultRootWindow(m_pDisplay), XDamageReportRawRectangles);
        XSync(m_pDisplay, False);
        m_thread = std::thread([this] { Run(); });
    }
    ~CScreenWatch()
    {
        m_bStop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_pDisplay) {
            if (m_damage) {
                XDamageDestroy(m_pDisplay, m_damage);
            }
            XCloseDisplay(m_pDisplay);
        }
    }
    bool Ok() const { return m_thread.joinable(); }
    // Where the desktop's (0, 0) shows on the screen.
    void SetOffset(int x, int y)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_offsetX = x;
        m_offsetY = y;
    }
    void Expect(const Expectation& e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.push_back(e);
    }

private:
    void Run()
    {
        pollfd socket{ConnectionNumber(m_pDisplay), POLLIN, 0};
        while (!m_bStop) {
            if (XPending(m_pDisplay) == 0) {
                poll(&socket, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(m_pDisplay, &event);
            if (event.type != m_nDamageEvent + XDamageNotify) {
                continue;
            }
            const XRectangle area = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
            std::vector<Expectation> covered;
            int offsetX = 0;
            int offsetY = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                offsetX = m_offsetX;
                offsetY = m_offsetY;
                for (const Expectation& e : m_pending) {
                    const int x = e.x + offsetX;
                    const int y = e.y + offsetY;
                    if (x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height) {
                        covered.push_back(e);
                    }
                }
            }
            for (const Expectation& e : covered) {
                XImage* image = XGetImage(m_pDisplay, DefaultRootWindow(m_pDisplay), e.x + offsetX, e.y + offsetY, 1,
                                          1, AllPlanes, ZPixmap);
                if (!image) {
                    continue;
                }
                const unsigned long pixel = XGetPixel(image, 0, 0);
                XDestroyImage(image);
                const std::uint8_t bgrx[4] = {static_cast<std::uint8_t>(pixel & 0xFF),
                                              static_cast<std::uint8_t>((pixel >> 8) & 0xFF),
                                              static_cast<std::uint8_t>((pixel >> 16) & 0xFF), 0};
                if (!Near(bgrx, e.colour)) {
                    continue;
                }
                m_sightings.Seen(e.step, NowNs());
                std::lock_guard<std::mutex> lock(m_mutex);
                m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                               [&](const Expectation& p) { return p.step == e.step; }),
                                m_pending.end());
            }
        }
    }

    CSightings& m_sightings;
    Display* m_pDisplay;
    int m_nDamageEvent = 0;
    Damage m_damage = 0;
    std::atomic<bool> m_bStop{false};
    std::mutex m_mutex;
    std::vector<Expectation> m_pending;
    int m_offsetX = 0;
    int m_offsetY = 0;
    std::thread m_thread;
};

// ---------------------------------------------------------------- the peer run

// One product's run, per content frame where not said otherwise.
struct RunFigures {
    bool ok = false;
    std::string error;
    double senderCpu = 0;    // seconds: our sender, TigerVNC's server
    double receiverCpu = 0;  // our receiver with the demo display, TigerVNC's viewer
    double sourceXCpu = 0;   // the X server shown, the painter's own drawing not taken out
    double viewerXCpu = 0;   // the viewer's X server
    double bytesPerFrame = 0;
    double medianLatency = 0;  // seconds, change drawn to change on the viewer's X screen
    double p95Latency = 0;
    int seen = 0;
};

// The value below which the share of the values lies (nearest rank).
double Percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// Changes measured in each run, drawn 100 ms apart and up to kJitterMs more
// (the same draws in every run of a scene): a period that drifts against the
// sender's own cycle, so that no run measures one lucky phase.
constexpr int kSteps = 200;
constexpr int kJitterMs = 50;

std::chrono::microseconds NextGap(std::mt19937& random)
{
    return kChangeInterval + std::chrono::microseconds(random() % (kJitterMs * 1000));
}

// The scene's changes on source at the drifting period, each announced to
// expect before it is drawn; the figures over the changes after the warm-up.
// measured: sender, receiver, the source's X server, the viewer's X server.
RunFigures DriveChanges(Scene scene, const CScenes& scenes, CDrawer& source,
                        const std::function<void(const Expectation&)>& expect, CSightings& sightings,
                        const std::vector<pid_t>& measured, const CRelay& relay)
{
    RunFigures figures;
    // Warm-up: the background, then one change that must arrive.
    source.Draw(scenes.Background(scene));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::map<int, std::int64_t> drawn;
    auto drawStep = [&](int n) {
        const Change change = scenes.Make(scene, n);
        expect(Expectation{n, change.markerX, change.markerY, change.colour});
        source.Draw(change);
        drawn[n] = NowNs();
    };
    drawStep(0);
    if (!sightings.Wait(0, std::chrono::seconds(20))) {
        figures.error = "the viewer never showed the first change";
        return figures;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<double> cpuStart;
    for (pid_t pid : measured) {
        cpuStart.push_back(CpuSeconds(pid));
    }
    const std::uint64_t bytesStart = relay.ServerBytes();
    std::mt19937 random(1000u + static_cast<unsigned>(scene));
    auto next = Clock::now();
    for (int n = 1; n <= kSteps; ++n) {
        next += NextGap(random);
        drawStep(n);
        std::this_thread::sleep_until(next);
    }
    // The last change has its time to arrive.
    sightings.Wait(kSteps, std::chrono::seconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<double> cpu;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        cpu.push_back((CpuSeconds(measured[i]) - cpuStart[i]) / kSteps);
    }
    const std::uint64_t bytesEnd = relay.ServerBytes();
    std::vector<double> latencies;
    for (const auto& [n, ns] : sightings.All()) {
        if (n >= 1 && drawn.count(n)) {
            latencies.push_back(static_cast<double>(ns - drawn[n]) * 1e-9);
        }
    }
    figures.ok = true;
    figures.senderCpu = cpu[0];
    figures.receiverCpu = cpu[1];
    figures.sourceXCpu = cpu[2];
    figures.viewerXCpu = cpu[3];
    figures.bytesPerFrame = static_cast<double>(bytesEnd - bytesStart) / kSteps;
    figures.medianLatency = Percentile(latencies, 0.5);
    figures.p95Latency = Percentile(latencies, 0.95);
    figures.seen = static_cast<int>(latencies.size());
    return figures;
}

// What the source's X server spends on the painter's own drawing, per
// change: taken out of both products' X server figures.
double PainterCpuPerChange(Scene scene, const CScenes& scenes, CDrawer& source, pid_t sourceX)
{
    constexpr int kChanges = 50;
    source.Draw(scenes.Background(scene));
    const double start = CpuSeconds(sourceX);
    for (int n = 1; n <= kChanges; ++n) {
        source.Draw(scenes.Make(scene, n));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return (CpuSeconds(sourceX) - start) / kChanges;
}

// A product's server and viewer, started for one run; the viewer shows on
// its own X server. Ended viewer first.
struct CProducts {
    std::unique_ptr<CChild> server;
    std::unique_ptr<CRelay> relay;
    std::unique_ptr<CChild> viewer;
    std::string error;
};

// Runs the scene through one product: its viewer's X server of screen
// (WIDTHxHEIGHT), the product started on it by start, the place where the
// desktop shows on it found, every change watched for there.
RunFigures RunProduct(Scene scene, const CScenes& scenes, CDrawer& source, pid_t sourceX, const std::string& screen,
                      const std::function<CProducts(const std::string& viewerDisplay)>& start)
{
    RunFigures figures;
    const auto viewerScreen = ombrix::test::CXvfb::Start({"-screen", "0", screen + "x24"});
    if (!viewerScreen) {
        figures.error = "the viewer's Xvfb does not start";
        return figures;
    }
    CProducts products = start(viewerScreen->Display());
    if (!products.error.empty()) {
        figures.error = products.error;
        return figures;
    }
    CDrawer viewerScreenReader(viewerScreen->Display());
    if (!viewerScreenReader.Ok()) {
        figures.error = "cannot read the viewer's screen";
        return figures;
    }
    // Where the viewer shows the desktop: a block drawn at a known place is
    // looked for.
    int offsetX = 0;
    int offsetY = 0;
    {
        Picture calibration(std::size_t(kWidth) * kHeight * 4, 0);
        const Rgb cyan{0, 255, 255};
        for (int y = 150; y < 182; ++y) {
            for (int x = 200; x < 232; ++x) {
                Put(&calibration[(std::size_t(y) * kWidth + x) * 4], cyan.b, cyan.g, cyan.r);
            }
        }
        source.Draw(calibration);
        int foundX = 0;
        int foundY = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!viewerScreenReader.Find(cyan, foundX, foundY)) {
            if (Clock::now() > deadline) {
                figures.error = "the viewer never showed the desktop";
                return figures;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        offsetX = foundX - 200;
        offsetY = foundY - 150;
    }
    CSightings sightings;
    CScreenWatch watch(viewerScreen->Display(), sightings);
    if (!watch.Ok()) {
        figures.error = "cannot watch the viewer's screen (XDamage)";
        return figures;
    }
    watch.SetOffset(offsetX, offsetY);
    figures = DriveChanges(
        scene, scenes, source, [&](const Expectation& e) { watch.Expect(e); }, sightings,
        {products.server->Pid(), products.viewer->Pid(), sourceX, viewerScreen->Pid()}, *products.relay);
    products.viewer.reset();
    products.relay.reset();
    products.server.reset();
    return figures;
}

// Our sender on the source, our receiver with the demo display full screen on
// a viewer's X server of the desktop's size, as a pupil's monitor.
RunFigures RunOurs(Scene scene, const CScenes& scenes, const std::string& display, CDrawer& source, pid_t sourceX)
{
    const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    return RunProduct(scene, scenes, source, sourceX, screen, [&](const std::string& viewerDisplay) {
        CProducts products;
        const std::uint16_t port = FreeLoopbackPort();
        products.server = CChild::Spawn({SelfPath(), "--ours-sender", std::to_string(port)}, {{"DISPLAY", display}},
                                        true);
        if (!products.server) {
            products.error = "cannot start our sender";
            return products;
        }
        // The listener comes up on the sender's worker: wait for it.
        const int probe = ConnectLoopback(port);
        if (probe < 0) {
            products.error = "our sender does not listen";
            return products;
        }
        ::close(probe);
        products.relay = std::make_unique<CRelay>(port);
        products.viewer = CChild::Spawn({SelfPath(), "--ours-receiver", std::to_string(products.relay->Port())},
                                        {{"DISPLAY", viewerDisplay}, {"OMBRIX_SCREEN", "none"}}, true);
        if (!products.viewer) {
            products.error = "cannot start our receiver";
        }
        return products;
    });
}

// TigerVNC's scraping server on the source, its viewer in a window on a
// screen larger than the desktop (a window as large as its screen is shrunk
// by the viewer, lest it ask for full screen), fixed to the settings a
// classroom would use: Tight, JPEG quality 6, full colour, no automatic
// selection that could change them during a run.
RunFigures RunTiger(Scene scene, const CScenes& scenes, const std::string& display, CDrawer& source, pid_t sourceX)
{
    return RunProduct(scene, scenes, source, sourceX, "2048x1280", [&](const std::string& viewerDisplay) {
        CProducts products;
        const std::uint16_t port = FreeLoopbackPort();
        products.server = CChild::Spawn({"X0tigervnc", "-display", display, "-rfbport", std::to_string(port),
                                         "-SecurityTypes", "None", "-localhost", "-AlwaysShared"},
                                        {}, false);
        if (!products.server) {
            products.error = "cannot start x0vncserver";
            return products;
        }
        const int probe = ConnectLoopback(port);
        if (probe < 0) {
            products.error = "x0vncserver does not listen";
            return products;
        }
        ::close(probe);
        products.relay = std::make_unique<CRelay>(port);
        products.viewer = CChild::Spawn(
            {"xtigervncviewer", "-SecurityTypes", "None", "-RemoteResize=0", "-AutoSelect=0",
             "-PreferredEncoding=Tight", "-QualityLevel=6", "-FullColor=1", "-geometry",
             std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+0+0",
             "127.0.0.1::" + std::to_string(products.relay->Port())},
            {{"DISPLAY", viewerDisplay}}, false);
        if (!products.viewer) {
            products.error = "cannot start vncviewer";
        }
        return products;
    });
}

const char* SceneName(Scene scene)
{
    return scene == kDesktop1 ? "1 % desktop change" : scene == kPhoto1 ? "1 % photo change" : "full change";
}

double Ratio(double ours, double theirs)
{
    return theirs > 0 ? ours / theirs : 0;
}

void BM_Peer(benchmark::State& state)
{
    const Scene scene = static_cast<Scene>(state.range(0));
    if (!Installed("X0tigervnc") || !Installed("xtigervncviewer")) {
        state.SkipWithError("TigerVNC is not installed (Debian: tigervnc-scraping-server, tigervnc-viewer)");
        return;
    }
    const auto sourceScreen = ombrix::test::CXvfb::Start(
        {"-screen", "0", std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24"});
    if (!sourceScreen) {
        state.SkipWithError("Xvfb does not start");
        return;
    }
    CDrawer source(sourceScreen->Display());
    if (!source.Ok()) {
        state.SkipWithError("cannot draw on the Xvfb");
        return;
    }
    static const CScenes scenes;
    RunFigures ours;
    RunFigures tiger;
    double painter = 0;
    for (auto _ : state) {
        ours = RunOurs(scene, scenes, sourceScreen->Display(), source, sourceScreen->Pid());
        tiger = RunTiger(scene, scenes, sourceScreen->Display(), source, sourceScreen->Pid());
        painter = PainterCpuPerChange(scene, scenes, source, sourceScreen->Pid());
    }
    if (!ours.ok || !tiger.ok) {
        state.SkipWithError((ours.ok ? "TigerVNC: " + tiger.error : "ours: " + ours.error).c_str());
        return;
    }
    // The X servers' share of the screen path: the painter's drawing is
    // neither product's.
    const double oursX = std::max(0.0, ours.sourceXCpu - painter) + ours.viewerXCpu;
    const double tigerX = std::max(0.0, tiger.sourceXCpu - painter) + tiger.viewerXCpu;
    state.SetLabel(std::string(SceneName(scene)) +
                   "; targets latency_ratio <= 1, p95_ratio <= 1.5, sum_ratio <= 0.8, cpu_ratio <= 1" +
                   (scene == kFull ? "" : ", receiver_ratio <= 1"));
    // Change drawn to change on the viewer's X screen.
    state.counters["ours_ms"] = ours.medianLatency * 1e3;
    state.counters["tiger_ms"] = tiger.medianLatency * 1e3;
    state.counters["latency_ratio"] = Ratio(ours.medianLatency, tiger.medianLatency);
    state.counters["ours_p95_ms"] = ours.p95Latency * 1e3;
    state.counters["tiger_p95_ms"] = tiger.p95Latency * 1e3;
    state.counters["p95_ratio"] = Ratio(ours.p95Latency, tiger.p95Latency);
    // CPU per content frame: the sending and the receiving process (ours draws
    // with the demo display, as vncviewer draws into its window), then both
    // with both X servers.
    state.counters["ours_cpu_ms"] = (ours.senderCpu + ours.receiverCpu) * 1e3;
    state.counters["tiger_cpu_ms"] = (tiger.senderCpu + tiger.receiverCpu) * 1e3;
    state.counters["cpu_ratio"] = Ratio(ours.senderCpu + ours.receiverCpu, tiger.senderCpu + tiger.receiverCpu);
    state.counters["ours_server_ms"] = ours.senderCpu * 1e3;
    state.counters["tiger_server_ms"] = tiger.senderCpu * 1e3;
    state.counters["ours_receiver_ms"] = ours.receiverCpu * 1e3;
    state.counters["tiger_viewer_ms"] = tiger.receiverCpu * 1e3;
    state.counters["receiver_ratio"] = Ratio(ours.receiverCpu, tiger.receiverCpu);
    state.counters["ours_x_ms"] = oursX * 1e3;
    state.counters["tiger_x_ms"] = tigerX * 1e3;
    state.counters["sum_ratio"] =
        Ratio(ours.senderCpu + ours.receiverCpu + oursX, tiger.senderCpu + tiger.receiverCpu + tigerX);
    state.counters["ours_kb"] = ours.bytesPerFrame / 1024;
    state.counters["tiger_kb"] = tiger.bytesPerFrame / 1024;
    state.counters["ours_seen"] = ours.seen;
    state.counters["tiger_seen"] = tiger.seen;
}

// ---------------------------------------------------------------- the demo sender alone

// A synthetic 1920 x 1080 screen the process's capture reads, and its changes.
class CSyntheticSource {
public:
    CSyntheticSource()
        : m_screen(std::make_shared<ombrix::platform::screen::COmbrixSyntheticScreen>(kWidth, kHeight)),
          m_desktop(Desktop(0)),
          m_photos{Photo(1), Photo(2)}
    {
        ombrix::platform::screen::SetScreen(m_screen);
        Show(m_desktop);
    }
    void Show(const Picture& picture)
    {
        m_screen->Draw([&](std::uint8_t* data, std::uint32_t, std::uint32_t, std::uint64_t pitch) {
            for (int y = 0; y < kHeight; ++y) {
                std::memcpy(data + y * pitch, &picture[std::size_t(y) * kWidth * 4], kWidth * 4);
            }
        });
    }
    void ChangeOnePercent(int step)
    {
        m_screen->Draw([&](std::uint8_t* data, std::uint32_t, std::uint32_t, std::uint64_t pitch) {
            const int x0 = (step * 97) % (kWidth - kSquare);
            const int y0 = (step * 61) % (kHeight - kSquare);
            for (int y = y0; y < y0 + kSquare; ++y) {
                for (int x = x0; x < x0 + kSquare; ++x) {
                    data[y * pitch + x * 4 + 2] = static_cast<std::uint8_t>(step * 29);
                }
            }
        });
    }
    void ChangeAll(int step) { Show(m_photos[step % 2]); }

private:
    std::shared_ptr<ombrix::platform::screen::COmbrixSyntheticScreen> m_screen;
    Picture m_desktop;
    Picture m_photos[2];
};

// The demo sender of this process, started, and its port.
std::shared_ptr<COmbrixDemoSenderEngine> StartSender(const std::shared_ptr<COmbrixSocketFactory>& spSockets,
                                                     std::uint16_t& port)
{
    port = FreeLoopbackPort();
    auto sender = std::make_shared<COmbrixDemoSenderEngine>(spSockets, 1, port, kDemoId, nullptr);
    sender->SetTimeout(10);
    if (!sender->Start()) {
        return nullptr;
    }
    const int probe = ConnectLoopback(port);
    if (probe < 0) {
        return nullptr;
    }
    ::close(probe);
    return sender;
}

// The process's CPU per content frame while viewers read, the drawing of the
// changes left out.
double SenderCpuPerFrame(const std::shared_ptr<COmbrixSocketFactory>& spSockets, CSyntheticSource& source,
                         int viewers)
{
    std::uint16_t port = 0;
    auto sender = StartSender(spSockets, port);
    if (!sender) {
        return 0;
    }
    auto sink = CChild::Spawn({SelfPath(), "--sink", std::to_string(port), std::to_string(viewers), "0"}, {}, true);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    constexpr int kFrames = 50;
    double drawing = 0;
    const double start = ProcessCpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    auto next = Clock::now();
    for (int n = 1; n <= kFrames; ++n) {
        const double before = ProcessCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        source.ChangeOnePercent(n);
        drawing += ProcessCpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
        next += kChangeInterval;
        std::this_thread::sleep_until(next);
    }
    const double cpu = ProcessCpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start - drawing;
    sink.reset();
    sender->Stop();
    return cpu / kFrames;
}

void BM_Viewers(benchmark::State& state)
{
    const auto spSockets = std::make_shared<COmbrixSocketFactory>(std::make_shared<COmbrixAsioLayer>());
    CSyntheticSource source;
    std::map<int, double> perFrame;
    for (auto _ : state) {
        for (int viewers : {1, 4, 16}) {
            perFrame[viewers] = SenderCpuPerFrame(spSockets, source, viewers);
        }
    }
    if (perFrame[1] <= 0) {
        state.SkipWithError("the sender did not run");
        return;
    }
    state.SetLabel("1 % change, target growth_per_viewer <= 0.10");
    for (int viewers : {1, 4, 16}) {
        state.counters["cpu_ms_" + std::to_string(viewers)] = perFrame[viewers] * 1e3;
    }
    state.counters["ratio_4"] = perFrame[4] / perFrame[1];
    state.counters["ratio_16"] = perFrame[16] / perFrame[1];
    state.counters["growth_per_viewer"] =
        std::max((perFrame[4] / perFrame[1] - 1) / 3, (perFrame[16] / perFrame[1] - 1) / 15);
}

std::size_t LiveHeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_SlowViewer(benchmark::State& state)
{
    const auto spSockets = std::make_shared<COmbrixSocketFactory>(std::make_shared<COmbrixAsioLayer>());
    CSyntheticSource source;
    std::size_t early = 0;
    std::size_t late = 0;
    for (auto _ : state) {
        std::uint16_t port = 0;
        auto sender = StartSender(spSockets, port);
        if (!sender) {
            state.SkipWithError("the sender did not start");
            return;
        }
        auto fast = CChild::Spawn({SelfPath(), "--sink", std::to_string(port), "1", "0"}, {}, true);
        // Reads at a quarter of the frame rate.
        auto slow = CChild::Spawn({SelfPath(), "--sink", std::to_string(port), "1", "400"}, {}, true);
        auto next = Clock::now();
        const auto end = next + std::chrono::seconds(60);
        for (int n = 0; Clock::now() < end; ++n) {
            source.ChangeAll(n);
            if (n == 50) {
                early = LiveHeapBytes();
            }
            next += kChangeInterval;
            std::this_thread::sleep_until(next);
        }
        late = LiveHeapBytes();
        slow.reset();
        fast.reset();
        sender->Stop();
    }
    state.SetLabel("full change, a viewer at 1/4 rate, target: flat");
    state.counters["heap_mb_5s"] = static_cast<double>(early) / (1 << 20);
    state.counters["heap_mb_60s"] = static_cast<double>(late) / (1 << 20);
    state.counters["growth_mb"] = (static_cast<double>(late) - static_cast<double>(early)) / (1 << 20);
}

}  // namespace

BENCHMARK(BM_Peer)->ArgName("scene")->Arg(kDesktop1)->Arg(kPhoto1)->Arg(kFull)->Iterations(1)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Viewers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowViewer)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    if (argc >= 3 && std::string(argv[1]) == "--ours-sender") {
        return RunOursSender(static_cast<std::uint16_t>(std::stoi(argv[2])));
    }
    if (argc >= 3 && std::string(argv[1]) == "--ours-receiver") {
        return RunOursReceiver(static_cast<std::uint16_t>(std::stoi(argv[2])));
    }
    if (argc >= 5 && std::string(argv[1]) == "--sink") {
        return RunSink(static_cast<std::uint16_t>(std::stoi(argv[2])), std::stoi(argv[3]), std::stoi(argv[4]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
