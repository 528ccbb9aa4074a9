#include "tests/support/fake_teacher/OmbrixFakeTeacher.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace ombrix::test {

std::string HexDump(const Bytes& bytes)
{
    std::string out;
    char cell[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, "%02X", bytes[i]);
        if (i != 0) {
            out += ' ';
        }
        out += cell;
    }
    return out.empty() ? "(none)" : out;
}

CFakeTeacher::CFakeTeacher(std::uint32_t nAddress, std::uint16_t nPort) : m_address(nAddress)
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd >= 0) {
        // A teacher that restarts takes its port again at once.
        const int on = 1;
        ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = nAddress;
        addr.sin_port = htons(nPort);
        socklen_t len = sizeof addr;
        if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listenFd, 4) != 0 ||
            ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(m_listenFd);
            m_listenFd = -1;
        } else {
            m_port = ntohs(addr.sin_port);
        }
    }
    m_thread = std::thread([this] { Run(); });
}

CFakeTeacher::~CFakeTeacher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_wakeFd >= 0) {
        std::uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    for (int fd : {m_connFd, m_listenFd, m_wakeFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

CFakeTeacher& CFakeTeacher::Expect(const Bytes& bytes, const std::string& what)
{
    return Add({StepKind::Expect, bytes, what});
}

CFakeTeacher& CFakeTeacher::Send(const Bytes& bytes, const std::string& what)
{
    return Add({StepKind::Send, bytes, what});
}

CFakeTeacher& CFakeTeacher::Close() { return Add({StepKind::Close, {}, "close"}); }

CFakeTeacher& CFakeTeacher::ExpectClosed() { return Add({StepKind::ExpectClosed, {}, "pupil closes"}); }

CFakeTeacher& CFakeTeacher::ReadFrame(const std::string& what)
{
    return Add({StepKind::ReadFrame, {}, what});
}

std::vector<Bytes> CFakeTeacher::Frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

CFakeTeacher& CFakeTeacher::Add(Step step)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps.push_back(std::move(step));
        ++m_added;
    }
    m_cv.notify_all();
    return *this;
}

bool CFakeTeacher::WaitDone(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::size_t target = m_added;
    m_cv.wait_for(lock, timeout, [&] { return m_failed || m_finished >= target; });
    if (!m_failed && m_finished < target && m_failure.empty()) {
        m_failure = "script not finished in time: " + std::to_string(m_finished) + " of " +
                    std::to_string(target) + " steps ran";
        if (!m_steps.empty()) {
            m_failure += ", waiting at '" + m_steps.front().what + "'";
        }
    }
    return !m_failed && m_finished >= target;
}

std::string CFakeTeacher::Failure() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

bool CFakeTeacher::Accepted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

void CFakeTeacher::Fail(const std::string& reason)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failed) {
            m_failed = true;
            m_failure = reason;
        }
    }
    m_cv.notify_all();
}

void CFakeTeacher::Run()
{
    for (;;) {
        Step step;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [&] { return m_stop || (!m_failed && !m_steps.empty()); });
            if (m_stop) {
                return;
            }
            step = m_steps.front();
        }
        const bool ok = RunStep(step);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!ok) {
                if (!m_failed) {
                    m_failed = true;
                    m_failure = m_stop ? "stopped during '" + step.what + "'" : m_failure;
                }
            } else {
                m_steps.pop_front();
                ++m_finished;
            }
        }
        m_cv.notify_all();
    }
}

bool CFakeTeacher::WaitFd(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                  std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fds[2] = {{fd, events, 0}, {m_wakeFd, POLLIN, 0}};
        const int n = ::poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 || (fds[1].revents & POLLIN) != 0) {
            return false;
        }
        if (n > 0 && fds[0].revents != 0) {
            return true;
        }
    }
}

bool CFakeTeacher::EnsureAccepted(const std::string& what)
{
    if (m_connFd >= 0) {
        return true;
    }
    if (m_connFd == kClosedForGood) {
        Fail("connection already closed before '" + what + "'");
        return false;
    }
    if (m_listenFd < 0) {
        Fail("no listening socket for '" + what + "'");
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStepTimeout;
    if (!WaitFd(m_listenFd, POLLIN, deadline)) {
        Fail("no pupil connected before '" + what + "'");
        return false;
    }
    m_connFd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_connFd < 0) {
        Fail("accept failed before '" + what + "'");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accepted = true;
    return true;
}

bool CFakeTeacher::RunStep(const Step& step)
{
    if (!EnsureAccepted(step.what)) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStepTimeout;
    switch (step.kind) {
    case StepKind::Send: {
        std::size_t done = 0;
        while (done < step.bytes.size()) {
            const ssize_t n = ::send(m_connFd, step.bytes.data() + done, step.bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                Fail("send failed at '" + step.what + "'");
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    case StepKind::Close:
        ::shutdown(m_connFd, SHUT_RDWR);
        ::close(m_connFd);
        m_connFd = kClosedForGood;
        return true;
    case StepKind::Expect: {
        Bytes got;
        if (!ReadExactly(step.bytes.size(), got, step.what, deadline, &step.bytes)) {
            return false;
        }
        if (got != step.bytes) {
            Fail("wrong bytes for '" + step.what + "':\n  want " + HexDump(step.bytes) + "\n  got  " +
                 HexDump(got));
            return false;
        }
        return true;
    }
    case StepKind::ReadFrame: {
        // The header's size field gives the rest; a frame larger than any
        // the pupil sends in these tests means the stream is out of step.
        constexpr std::size_t kHeader = 11;
        constexpr std::size_t kLargest = 64 * 1024 * 1024;
        Bytes frame;
        if (!ReadExactly(kHeader, frame, step.what, deadline)) {
            return false;
        }
        const std::size_t size = static_cast<std::size_t>(frame[4]) | (static_cast<std::size_t>(frame[5]) << 8) |
                                 (static_cast<std::size_t>(frame[6]) << 16) |
                                 (static_cast<std::size_t>(frame[7]) << 24);
        if (frame[0] != 'O' || frame[1] != 'M' || frame[2] != 'B' || frame[3] != 'M' || size < kHeader ||
            size > kLargest) {
            Fail("no frame header for '" + step.what + "': got " + HexDump(frame));
            return false;
        }
        Bytes body;
        if (!ReadExactly(size - kHeader, body, step.what, deadline)) {
            return false;
        }
        frame.insert(frame.end(), body.begin(), body.end());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(std::move(frame));
        return true;
    }
    case StepKind::ExpectClosed: {
        Bytes extra;
        for (;;) {
            if (!WaitFd(m_connFd, POLLIN, deadline)) {
                Fail("pupil did not close" + (extra.empty() ? std::string() : "; it sent " + HexDump(extra)));
                return false;
            }
            std::uint8_t chunk[4096];
            const ssize_t n = ::recv(m_connFd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            extra.insert(extra.end(), chunk, chunk + n);
        }
        if (!extra.empty()) {
            Fail("pupil sent bytes before closing: " + HexDump(extra));
            return false;
        }
        return true;
    }
    }
    return false;
}

bool CFakeTeacher::ReadExactly(std::size_t n, Bytes& got, const std::string& what,
                               std::chrono::steady_clock::time_point deadline, const Bytes* pWanted)
{
    const std::string wanted = pWanted != nullptr ? "want " + HexDump(*pWanted) + ", " : std::string();
    got.clear();
    got.reserve(n);
    while (got.size() < n) {
        if (!WaitFd(m_connFd, POLLIN, deadline)) {
            Fail("timed out expecting '" + what + "': " + wanted + "got " + HexDump(got));
            return false;
        }
        std::uint8_t chunk[4096];
        const std::size_t want = std::min(sizeof chunk, n - got.size());
        const ssize_t r = ::recv(m_connFd, chunk, want, 0);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            Fail("pupil closed while expecting '" + what + "': " + wanted + "got " + HexDump(got));
            return false;
        }
        got.insert(got.end(), chunk, chunk + r);
    }
    return true;
}

namespace {

std::set<unsigned long> OwnSocketInodes()
{
    std::set<unsigned long> inodes;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return inodes;
    }
    while (dirent* entry = ::readdir(dir)) {
        char target[256];
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            continue;
        }
        target[n] = '\0';
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) == 1) {
            inodes.insert(inode);
        }
    }
    ::closedir(dir);
    return inodes;
}

}  // namespace

int CountOwnListeningTcpSockets()
{
    const auto own = OwnSocketInodes();
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // column titles
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state == "0A" && own.count(inode) != 0) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace ombrix::test
