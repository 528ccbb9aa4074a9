#pragma once
// Helpers of the socket tests: a recording sink that frames
// messages as an 11-byte header then the body, a raw loopback peer, and waits
// with deadlines.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/OmbrixTestSockets.h"
#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixMemStorage.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "tests/support/OmbrixRecord.h"

namespace sockettest {

using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1, first octet lowest
constexpr auto kDeadline = 10s;

// A framed message: "OMBM", the total size (header included, little-endian),
// type 1, version 0, then the body filled with the fill byte.
inline std::vector<std::uint8_t> MakeMessage(std::uint32_t nTotal, std::uint8_t fill = 0xAB)
{
    std::vector<std::uint8_t> bytes(nTotal, fill);
    const char magic[4] = {'O', 'M', 'B', 'M'};
    std::memcpy(bytes.data(), magic, 4);
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<std::uint8_t>(nTotal >> (8 * i));
    }
    bytes[8] = 1;
    bytes[9] = 0;
    bytes[10] = 0;
    return bytes;
}

inline std::shared_ptr<ombrix::messages::IOmbrixStorage> MakeStorage(const std::vector<std::uint8_t>& bytes)
{
    auto spStorage = std::make_shared<ombrix::messages::COmbrixMemStorage>(4096);
    if (!bytes.empty() && !spStorage->WriteBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
        ADD_FAILURE() << "cannot fill a storage of " << bytes.size() << " bytes";
    }
    return spStorage;
}

struct ErrorReport {
    ombrix::messages::NetworkErrorCategory eCategory;
    ombrix::sockets::ErrorCode eCode;
    std::string strText;
};

// Records every callback; waits take a deadline. Behaviour hooks run inside
// the callbacks on the I/O thread.
class CRecordingSink : public ombrix::sockets::IOmbrixSocketEvents, public ombrix::test::CLockedRecords<CRecordingSink> {
public:
    static constexpr std::uint32_t kHeaderSize = 11;

    void OnConnected(bool& bKeepReceiving) override
    {
        bKeepReceiving = m_bKeepReceiving;
        Record([&] { ++m_nConnected; });
    }

    std::uint32_t GetBytesNeeded(std::uint32_t nReceived, std::vector<std::uint8_t>& vBuffer) override
    {
        Record([&] { m_vBytesNeededCalls.push_back(nReceived); });
        if (m_fixedBytesNeeded) {
            return m_fixedBytesNeeded(nReceived);
        }
        if (nReceived < kHeaderSize) {
            return kHeaderSize - nReceived;
        }
        std::uint32_t nTotal = 0;
        for (int i = 0; i < 4; ++i) {
            nTotal |= static_cast<std::uint32_t>(vBuffer[4 + i]) << (8 * i);
        }
        return nTotal > nReceived ? nTotal - nReceived : 0;
    }

    bool OnDataReceived(std::uint32_t nBytes, std::vector<std::uint8_t>& vBuffer,
                        const std::shared_ptr<ombrix::sockets::COmbrixBaseSocket>& spSocket) override
    {
        std::vector<std::uint8_t> message(vBuffer.begin(), vBuffer.begin() + nBytes);
        if (m_onData) {
            m_onData(spSocket);
        }
        Record([&] { m_vMessages.push_back(std::move(message)); });
        return true;
    }

    bool OnSent(std::uint32_t nBytes, const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage) override
    {
        if (m_onSent) {
            m_onSent(nBytes, spStorage);
        }
        Record([&] { m_vSent.push_back(nBytes); });
        return true;
    }

    void OnTimer() override
    {
        if (m_onTimer) {
            m_onTimer();
        }
        Record([&] { ++m_nTimer; });
    }

    bool OnNetworkError(ombrix::messages::NetworkErrorCategory eCategory, ombrix::sockets::ErrorCode eCode, std::string& strText) override
    {
        if (m_onError) {
            m_onError(eCategory, eCode);
        }
        Record([&] { m_vErrors.push_back(ErrorReport{eCategory, eCode, strText}); });
        return m_bErrorResult;
    }

    // Settings, made before the socket runs.
    bool m_bKeepReceiving = true;
    bool m_bErrorResult = true;
    std::function<std::uint32_t(std::uint32_t)> m_fixedBytesNeeded;
    std::function<void(const std::shared_ptr<ombrix::sockets::COmbrixBaseSocket>&)> m_onData;
    std::function<void(std::uint32_t, const std::shared_ptr<ombrix::messages::IOmbrixStorage>&)> m_onSent;
    std::function<void()> m_onTimer;
    std::function<void(ombrix::messages::NetworkErrorCategory, ombrix::sockets::ErrorCode)> m_onError;

    // Records, read under the sink's lock through WaitUntil or Snapshot.
    int m_nConnected = 0;
    int m_nTimer = 0;
    std::vector<std::uint32_t> m_vBytesNeededCalls;
    std::vector<std::vector<std::uint8_t>> m_vMessages;
    std::vector<std::uint32_t> m_vSent;
    std::vector<ErrorReport> m_vErrors;
};

// A plain blocking loopback socket on the other end, independent of the layer
// under test. Every wait is bounded by poll.
class CFd {
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() { Reset(); }
    CFd(CFd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    CFd& operator=(CFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    int Get() const { return m_fd; }
    void Reset()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd;
};

inline sockaddr_in LoopbackAddress(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

inline std::uint16_t LocalPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

inline std::uint16_t PeerPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A TCP listening socket on 127.0.0.1 and an ephemeral port.
inline CFd ListenLoopback()
{
    CFd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = LoopbackAddress(0);
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd.Get(), 16) != 0) {
        ADD_FAILURE() << "cannot listen on loopback";
    }
    return fd;
}

// A port that nothing listens on. Let go at once, a TCP port could be handed
// to any other socket on the machine (another test's connect or listener)
// before the code under test binds it, which then fails now and again under
// load. So a TCP port stays reserved until the process ends: bound with
// SO_REUSEADDR and never listening, which keeps the kernel from choosing it
// for anyone else, while a listener that sets SO_REUSEADDR too (as ours do)
// still binds it, and a connect to it is still refused. The reservation
// holds the port on every address, as our listeners bind it: one on
// 127.0.0.1 alone left the port free on 127.0.0.2 and the like, where another
// test's socket could take it, and the listener's bind failed. A UDP port is
// let go: datagrams sent to it would reach the reservation.
inline std::uint16_t FreePort(int type = SOCK_STREAM)
{
    CFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    sockaddr_in address = LoopbackAddress(0);
    if (type == SOCK_STREAM) {
        const int on = 1;
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    const std::uint16_t port = LocalPort(fd.Get());
    if (type == SOCK_STREAM) {
        static std::mutex mutex;
        static std::vector<CFd> reserved;
        std::lock_guard<std::mutex> lock(mutex);
        reserved.push_back(std::move(fd));
    }
    return port;
}

inline bool WaitReadable(int fd, std::chrono::milliseconds deadline = kDeadline)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(deadline.count())) == 1;
}

inline CFd AcceptPeer(int listenFd)
{
    if (!WaitReadable(listenFd)) {
        ADD_FAILURE() << "no connection came";
        return CFd();
    }
    return CFd(::accept(listenFd, nullptr, nullptr));
}

// A connect bounded by the deadline; an invalid descriptor when it fails.
inline CFd ConnectLoopback(std::uint16_t port, std::chrono::milliseconds deadline = kDeadline)
{
    CFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    sockaddr_in address = LoopbackAddress(port);
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EINPROGRESS) {
            return CFd();
        }
        pollfd entry{fd.Get(), POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof(error);
        if (::poll(&entry, 1, static_cast<int>(deadline.count())) != 1 ||
            ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return CFd();
        }
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

inline bool SendAll(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads exactly n bytes, or fewer when the deadline passes or the peer closes.
inline std::vector<std::uint8_t> ReceiveBytes(int fd, std::size_t n, std::chrono::milliseconds deadline = kDeadline)
{
    std::vector<std::uint8_t> bytes;
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::vector<std::uint8_t> chunk(65536);
    while (bytes.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable(fd, left)) {
            break;
        }
        const ssize_t got = ::recv(fd, chunk.data(), std::min(chunk.size(), n - bytes.size()), 0);
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    return bytes;
}

// True when the peer closed its end (a read gives 0 or a reset).
inline bool PeerClosed(int fd, std::chrono::milliseconds deadline = kDeadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::uint8_t byte[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable(fd, left)) {
            return false;
        }
        const ssize_t got = ::recv(fd, byte, sizeof(byte), 0);
        if (got <= 0) {
            return true;
        }
    }
}

// For conditions nothing signals (log lines, object lifetimes): checks every
// few milliseconds until the deadline.
template <typename Pred>
bool Eventually(Pred pred, std::chrono::milliseconds deadline = kDeadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(mutex);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        cv.wait_for(lock, 5ms);
    }
    return true;
}

// Waits until every pending operation of a released socket has let it go.
template <typename T>
bool WaitExpired(const std::weak_ptr<T>& wp, std::chrono::milliseconds deadline = kDeadline)
{
    return Eventually([&] { return wp.expired(); }, deadline);
}

// A wait that ends in a deadlock cannot be recovered from: fail and end the
// process at once rather than hang in the layer's stop at exit.
template <typename T>
inline void ReadyOrExit(std::future<T>& future)
{
    if (future.wait_for(kDeadline) != std::future_status::ready) {
        ADD_FAILURE() << "call did not return: deadlock";
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

// Runs f on its own thread and waits for it with a deadline.
template <typename F>
inline void ReturnsInTime(F f)
{
    auto task = std::make_shared<std::packaged_task<void()>>(f);
    std::future<void> done = task->get_future();
    std::thread runner([task] { (*task)(); });
    // A call that never returns ends the process here, runner and all.
    ReadyOrExit(done);
    runner.join();
}

// Stops the layer before the process ends, as every program must.
class CNetworkLayerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { ombrix::test::TestSockets()->StopNetworkLayer(); }
};

}  // namespace sockettest
