#include "tests/support/screen_peer/OmbrixScreenPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace ombrix::test::screen {

std::unique_ptr<CScreenPeerConnection> CScreenPeerConnection::Connect(std::uint16_t port, const char* localAddress,
                                                                      int nReceiveBuffer)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    if (nReceiveBuffer > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &nReceiveBuffer, sizeof nReceiveBuffer);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, localAddress, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<CScreenPeerConnection>(fd);
}

CScreenPeerConnection::CScreenPeerConnection(int fd) : m_fd(fd)
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { Run(); });
}

CScreenPeerConnection::~CScreenPeerConnection()
{
    Stop();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    ::close(m_wakeFd);
}

void CScreenPeerConnection::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CScreenPeerConnection::Run()
{
    std::vector<std::uint8_t> chunk(256 * 1024);
    for (;;) {
        bool bPaused = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop || m_bClosed) {
                return;
            }
            bPaused = m_bPaused;
        }
        pollfd entries[2] = {{m_wakeFd, POLLIN, 0}, {m_fd, static_cast<short>(bPaused ? 0 : POLLIN), 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (entries[0].revents & POLLIN) {
            std::uint64_t value = 0;
            [[maybe_unused]] ssize_t n = ::read(m_wakeFd, &value, sizeof value);
            continue;
        }
        if (bPaused || !(entries[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        const ssize_t got = ::recv(m_fd, chunk.data(), chunk.size(), 0);
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (got <= 0) {
                m_bClosed = true;
            } else {
                m_nBytes += static_cast<std::uint64_t>(got);
                m_stream.insert(m_stream.end(), chunk.begin(), chunk.begin() + got);
                std::vector<CWireFrame> frames;
                std::size_t consumed = 0;
                if (!SplitFrames(m_stream, frames, consumed) && m_fault.empty()) {
                    m_fault = "a header that frames no message after " + std::to_string(m_frames.size()) + " frames: " +
                              HexDump(Bytes(m_stream.begin() + static_cast<std::ptrdiff_t>(consumed),
                                            m_stream.begin() +
                                                static_cast<std::ptrdiff_t>(std::min(consumed + 11, m_stream.size()))));
                }
                m_stream.erase(m_stream.begin(), m_stream.begin() + static_cast<std::ptrdiff_t>(consumed));
                for (CWireFrame& f : frames) {
                    ++m_framesSeen[0];
                    ++m_framesSeen[f.nType];
                    if (m_bKeepFrames) {
                        f.arrival = now;
                        m_frames.push_back(std::move(f));
                    }
                }
            }
        }
        m_cv.notify_all();
    }
}

bool CScreenPeerConnection::Send(const Bytes& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<CWireFrame> CScreenPeerConnection::Frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

std::vector<CWireFrame> CScreenPeerConnection::Frames(std::size_t from, std::size_t end) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    end = std::min(end, m_frames.size());
    return from < end ? std::vector<CWireFrame>(m_frames.begin() + static_cast<std::ptrdiff_t>(from),
                                                m_frames.begin() + static_cast<std::ptrdiff_t>(end))
                      : std::vector<CWireFrame>();
}

bool CScreenPeerConnection::WaitFrames(std::size_t n, std::chrono::milliseconds deadline) const
{
    return WaitUntil([n](const std::vector<CWireFrame>& frames) { return frames.size() >= n; }, deadline);
}

bool CScreenPeerConnection::WaitType(std::uint16_t nType, std::size_t from, std::size_t& index,
                                     std::chrono::milliseconds deadline) const
{
    return WaitUntil(
        [&](const std::vector<CWireFrame>& frames) {
            for (std::size_t i = from; i < frames.size(); ++i) {
                if (frames[i].nType == nType) {
                    index = i;
                    return true;
                }
            }
            return false;
        },
        deadline);
}

bool CScreenPeerConnection::WaitClosed(std::chrono::milliseconds deadline) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, deadline, [&] { return m_bClosed; });
}

bool CScreenPeerConnection::IsClosed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bClosed;
}

std::string CScreenPeerConnection::Fault() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fault;
}

std::uint64_t CScreenPeerConnection::BytesReceived() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nBytes;
}

std::size_t CScreenPeerConnection::FramesSeen(std::uint16_t nType) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_framesSeen.find(nType);
    return it == m_framesSeen.end() ? 0 : it->second;
}

bool CScreenPeerConnection::WaitFramesSeen(std::size_t n, std::chrono::milliseconds deadline) const
{
    return WaitFramesSeen(0, n, deadline);
}

bool CScreenPeerConnection::WaitFramesSeen(std::uint16_t nType, std::size_t n,
                                           std::chrono::milliseconds deadline) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, deadline, [&] {
        const auto it = m_framesSeen.find(nType);
        return it != m_framesSeen.end() && it->second >= n;
    });
}

void CScreenPeerConnection::KeepFrames(bool bKeep)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bKeepFrames = bKeep;
}

void CScreenPeerConnection::PauseReading(bool bPaused)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bPaused = bPaused;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void CScreenPeerConnection::Abort()
{
    Stop();
    linger hard{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(m_fd);
    m_fd = -1;
}

CScreenPeerListener::CScreenPeerListener(std::uint32_t nAddress)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = nAddress;
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_fd, 8) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    m_port = ntohs(address.sin_port);
}

CScreenPeerListener::~CScreenPeerListener()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::unique_ptr<CScreenPeerConnection> CScreenPeerListener::Accept(std::chrono::milliseconds deadline)
{
    pollfd entry{m_fd, POLLIN, 0};
    if (m_fd < 0 || ::poll(&entry, 1, static_cast<int>(deadline.count())) != 1) {
        return nullptr;
    }
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<CScreenPeerConnection>(fd);
}

bool NextDemoFrame(const CScreenPeerConnection& conn, std::size_t& from, CDemoFrame& frame,
                   std::chrono::milliseconds deadline)
{
    std::size_t end = 0;
    if (!conn.WaitType(type::DemoFrameEnd, from, end, deadline)) {
        return false;
    }
    const std::vector<CWireFrame> frames = conn.Frames(from, end + 1);
    frame = CDemoFrame{};
    bool ok = frames.size() == end + 1 - from && IsDemoFrameEnd(frames.back());
    for (std::size_t i = 0; ok && i + 1 < frames.size(); ++i) {
        CDemoActivate activate;
        CDemoTile tile;
        if (frame.bCursor) {
            ok = false;
        } else if (Parse(frames[i], activate)) {
            ok = frame.tiles.empty();
            frame.activates.push_back(activate);
        } else if (Parse(frames[i], tile)) {
            frame.tiles.push_back(std::move(tile));
        } else {
            ok = Parse(frames[i], frame.cursor);
            frame.bCursor = ok;
        }
    }
    from = end + 1;
    return ok;
}

}  // namespace ombrix::test::screen
