#pragma once
// Helpers of the socket tests: a byte storage, a recording sink that frames
// messages as an 11-byte header then the body, a raw loopback peer, and waits
// with deadlines.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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

#include <boost/asio/post.hpp>

#include "COmbrixAsioLayer.h"
#include "COmbrixBaseSocket.h"
#include "COmbrixBaseStorage.h"
#include "COmbrixSocketFactory.h"

namespace sockettest {

using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1, first octet lowest
constexpr auto kDeadline = 10s;

// A storage that only holds bytes; the socket layer reads nothing else.
class CByteStorage : public COmbrixBaseStorage {
public:
    explicit CByteStorage(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    const std::uint8_t* GetAsMemoryBuffer() override { return m_bytes.data(); }
    bool GetSize(std::uint32_t& size) override
    {
        size = static_cast<std::uint32_t>(m_bytes.size());
        return true;
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

#define OMBRIX_TEST_REFUSE_SET(T, N) bool N(const std::string&, T) override { return false; }
#define OMBRIX_TEST_REFUSE_GET(T, N) bool N(const std::string&, T&) override { return false; }
    OMBRIX_TEST_REFUSE_SET(const ombrix::wstring&, SetWString)
    OMBRIX_TEST_REFUSE_SET(const std::string&, SetString)
    OMBRIX_TEST_REFUSE_SET(double, SetDouble)
    OMBRIX_TEST_REFUSE_SET(float, SetFloat)
    OMBRIX_TEST_REFUSE_SET(std::uint64_t, SetUInt64)
    OMBRIX_TEST_REFUSE_SET(std::int64_t, SetInt64)
    OMBRIX_TEST_REFUSE_SET(std::uint32_t, SetUInt32)
    OMBRIX_TEST_REFUSE_SET(std::int32_t, SetInt32)
    OMBRIX_TEST_REFUSE_SET(std::uint16_t, SetUInt16)
    OMBRIX_TEST_REFUSE_SET(std::int16_t, SetInt16)
    OMBRIX_TEST_REFUSE_SET(std::uint8_t, SetUInt8)
    OMBRIX_TEST_REFUSE_SET(std::int8_t, SetInt8)
    OMBRIX_TEST_REFUSE_SET(bool, SetBool)
    bool HasKey(const std::string&) override { return false; }
    OMBRIX_TEST_REFUSE_GET(ombrix::wstring, GetWString)
    OMBRIX_TEST_REFUSE_GET(std::string, GetString)
    OMBRIX_TEST_REFUSE_GET(double, GetDouble)
    OMBRIX_TEST_REFUSE_GET(float, GetFloat)
    OMBRIX_TEST_REFUSE_GET(std::uint64_t, GetUInt64)
    OMBRIX_TEST_REFUSE_GET(std::int64_t, GetInt64)
    OMBRIX_TEST_REFUSE_GET(std::uint32_t, GetUInt32)
    OMBRIX_TEST_REFUSE_GET(std::int32_t, GetInt32)
    OMBRIX_TEST_REFUSE_GET(std::uint16_t, GetUInt16)
    OMBRIX_TEST_REFUSE_GET(std::int16_t, GetInt16)
    OMBRIX_TEST_REFUSE_GET(std::uint8_t, GetUInt8)
    OMBRIX_TEST_REFUSE_GET(std::int8_t, GetInt8)
    OMBRIX_TEST_REFUSE_GET(bool, GetBool)
#undef OMBRIX_TEST_REFUSE_SET
#undef OMBRIX_TEST_REFUSE_GET

    bool StoresData() override { return true; }
    bool WriteUInt8(std::uint8_t) override { return false; }
    bool WriteInt8(std::int8_t) override { return false; }
    bool WriteUInt16(std::uint16_t) override { return false; }
    bool WriteInt16(std::int16_t) override { return false; }
    bool WriteInt64(std::int64_t) override { return false; }
    bool WriteInt32(std::int32_t) override { return false; }
    bool WriteUInt32(std::uint32_t) override { return false; }
    bool WriteUInt64(std::uint64_t) override { return false; }
    bool WriteFloat(float) override { return false; }
    bool WriteDouble(double) override { return false; }
    bool WriteBuffer(const std::uint8_t*, std::uint32_t) override { return false; }
    bool WriteString(const std::string&) override { return false; }
    bool WriteWString(const ombrix::wstring&) override { return false; }
    bool WriteBool(bool) override { return false; }
    bool ReadUInt8(std::uint8_t&) override { return false; }
    bool ReadInt8(std::int8_t&) override { return false; }
    bool ReadUInt16(std::uint16_t&) override { return false; }
    bool ReadInt16(std::int16_t&) override { return false; }
    bool ReadInt64(std::int64_t&) override { return false; }
    bool ReadInt32(std::int32_t&) override { return false; }
    bool ReadUInt32(std::uint32_t&) override { return false; }
    bool ReadUInt64(std::uint64_t&) override { return false; }
    bool ReadFloat(float&) override { return false; }
    bool ReadDouble(double&) override { return false; }
    bool ReadBufferInPlace(const std::uint8_t**, std::uint32_t) override { return false; }
    bool ReadBuffer(std::uint8_t*, std::uint32_t) override { return false; }
    bool ReadString(std::string&) override { return false; }
    bool ReadWString(ombrix::wstring&) override { return false; }
    bool ReadBool(bool&) override { return false; }
    bool GetReadPosition(std::uint32_t&) override { return false; }
    bool SetReadPosition(std::uint32_t) override { return false; }
    bool SetSize(std::uint32_t) override { return false; }

private:
    std::vector<std::uint8_t> m_bytes;
};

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

inline std::shared_ptr<IOmbrixStorage> MakeStorage(std::vector<std::uint8_t> bytes)
{
    return std::make_shared<CByteStorage>(std::move(bytes));
}

struct ErrorReport {
    NetworkErrorCategory eCategory;
    ErrorCode eCode;
    std::string strText;
};

// Records every callback; waits take a deadline. Behaviour hooks run inside
// the callbacks on the I/O thread.
class CRecordingSink : public IOmbrixSocketEvents {
public:
    static constexpr std::uint32_t kHeaderSize = 11;

    void OnConnected(bool& bKeepReceiving) override
    {
        bKeepReceiving = m_bKeepReceiving;
        Update([&] { ++m_nConnected; });
    }

    std::uint32_t GetBytesNeeded(std::uint32_t nReceived, std::vector<std::uint8_t>& vBuffer) override
    {
        Update([&] { m_vBytesNeededCalls.push_back(nReceived); });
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
                        const std::shared_ptr<COmbrixBaseSocket>& spSocket) override
    {
        std::vector<std::uint8_t> message(vBuffer.begin(), vBuffer.begin() + nBytes);
        if (m_onData) {
            m_onData(spSocket);
        }
        Update([&] { m_vMessages.push_back(std::move(message)); });
        return true;
    }

    bool OnSent(std::uint32_t nBytes, const std::shared_ptr<IOmbrixStorage>& spStorage) override
    {
        if (m_onSent) {
            m_onSent(nBytes, spStorage);
        }
        Update([&] { m_vSent.push_back(nBytes); });
        return true;
    }

    void OnTimer() override
    {
        if (m_onTimer) {
            m_onTimer();
        }
        Update([&] { ++m_nTimer; });
    }

    bool OnNetworkError(NetworkErrorCategory eCategory, ErrorCode eCode, std::string& strText) override
    {
        if (m_onError) {
            m_onError(eCategory, eCode);
        }
        Update([&] { m_vErrors.push_back(ErrorReport{eCategory, eCode, strText}); });
        return m_bErrorResult;
    }

    template <typename Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds deadline = kDeadline)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [&] { return pred(*this); });
    }

    // Read under the sink's lock through WaitUntil or Snapshot.
    template <typename F>
    auto Snapshot(F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(*this);
    }

    // Settings, made before the socket runs.
    bool m_bKeepReceiving = true;
    bool m_bErrorResult = true;
    std::function<std::uint32_t(std::uint32_t)> m_fixedBytesNeeded;
    std::function<void(const std::shared_ptr<COmbrixBaseSocket>&)> m_onData;
    std::function<void(std::uint32_t, const std::shared_ptr<IOmbrixStorage>&)> m_onSent;
    std::function<void()> m_onTimer;
    std::function<void(NetworkErrorCategory, ErrorCode)> m_onError;

    // Records, guarded by m_mutex.
    int m_nConnected = 0;
    int m_nTimer = 0;
    std::vector<std::uint32_t> m_vBytesNeededCalls;
    std::vector<std::vector<std::uint8_t>> m_vMessages;
    std::vector<std::uint32_t> m_vSent;
    std::vector<ErrorReport> m_vErrors;

private:
    template <typename F>
    void Update(F f)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            f();
        }
        m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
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

// A port that nothing listens on: bound, read, released.
inline std::uint16_t FreePort(int type = SOCK_STREAM)
{
    CFd fd(::socket(AF_INET, type, 0));
    sockaddr_in address = LoopbackAddress(0);
    ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    return LocalPort(fd.Get());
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

inline CFd ConnectLoopback(std::uint16_t port)
{
    CFd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = LoopbackAddress(port);
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        return CFd();
    }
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

// Four handlers that can only finish together: all four I/O threads run.
inline bool FourHandlersRunAtOnce()
{
    struct Meeting {
        std::mutex mutex;
        std::condition_variable cv;
        int nArrived = 0;
        int nTogether = 0;
    };
    auto spMeeting = std::make_shared<Meeting>();
    for (int i = 0; i < 4; ++i) {
        boost::asio::post(COmbrixAsioLayer::GetInstance().GetIOService(), [spMeeting] {
            std::unique_lock<std::mutex> lock(spMeeting->mutex);
            ++spMeeting->nArrived;
            spMeeting->cv.notify_all();
            if (spMeeting->cv.wait_for(lock, kDeadline, [&] { return spMeeting->nArrived >= 4; })) {
                ++spMeeting->nTogether;
                spMeeting->cv.notify_all();
            }
        });
    }
    std::unique_lock<std::mutex> lock(spMeeting->mutex);
    return spMeeting->cv.wait_for(lock, kDeadline, [&] { return spMeeting->nTogether == 4; });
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
    std::thread([task] { (*task)(); }).detach();
    ReadyOrExit(done);
}

// Stops the layer before the process ends, as every program must.
class CNetworkLayerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { COmbrixSocketFactory::StopNetworkLayer(); }
};

}  // namespace sockettest
