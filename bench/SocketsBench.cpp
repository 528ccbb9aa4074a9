// Loopback throughput of the TCP socket receiving framed messages (an 11-byte
// header carrying the total size, then the body), against a plain blocking
// POSIX reader doing the same header-then-body reads of the same stream in the
// same run. Each benchmark times batches of messages written by the benchmark
// thread into a connection on 127.0.0.1 and reports ratio_to_baseline (socket
// time / plain reader time). Every wait has a deadline, so a stuck batch ends
// the benchmark with an error instead of hanging.
//
// The sending side likewise: a burst of messages handed to Send by one thread,
// as a screen update is, against the same messages written by a plain blocking
// send each, in the same run; cpu_ratio_to_baseline is the process CPU time of
// the socket's batches over the baseline's (a drain thread reads both
// connections alike), and the context switches per message of either show the
// hand-offs between threads that a burst costs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "session/sockets/COmbrixAsioLayer.h"
#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixMemStorage.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "session/sockets/IOmbrixSocketEvents.h"

using namespace ombrix::sockets;

using ombrix::messages::IOmbrixStorage;
using ombrix::messages::NetworkErrorCategory;
using ombrix::messages::COmbrixMemStorage;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kHeaderSize = 11;
constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 as it lies in memory
constexpr auto kDeadline = std::chrono::seconds(10);
constexpr std::size_t kReadBufferSize = 2097152;

// "OMBM", total size little-endian, type, version, flags; then the body.
Bytes Batch(std::uint32_t nMessage, std::size_t nCount)
{
    Bytes message(nMessage);
    for (std::uint32_t i = 0; i < nMessage; ++i) {
        message[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
    std::memcpy(message.data(), "OMBM", 4);
    for (int i = 0; i < 4; ++i) {
        message[4 + i] = static_cast<std::uint8_t>(nMessage >> (8 * i));
    }
    message[8] = 1;
    message[9] = 0;
    message[10] = 0;
    Bytes batch;
    batch.reserve(message.size() * nCount);
    for (std::size_t i = 0; i < nCount; ++i) {
        batch.insert(batch.end(), message.begin(), message.end());
    }
    return batch;
}

std::uint32_t TotalSize(const std::uint8_t* pHeader)
{
    std::uint32_t nTotal = 0;
    for (int i = 0; i < 4; ++i) {
        nTotal |= static_cast<std::uint32_t>(pHeader[4 + i]) << (8 * i);
    }
    return nTotal;
}

// Counts delivered messages; the benchmark thread waits for a target count.
class CCounter {
public:
    void Add()
    {
        const std::uint64_t nNow = ++m_nCount;
        if (nNow >= m_nTarget.load()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cv.notify_all();
        }
    }

    bool WaitFor(std::uint64_t nTarget)
    {
        m_nTarget = nTarget;
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, kDeadline, [&] { return m_nCount.load() >= nTarget; });
    }

    std::uint64_t Count() const { return m_nCount.load(); }

private:
    std::atomic<std::uint64_t> m_nCount{0};
    std::atomic<std::uint64_t> m_nTarget{~std::uint64_t(0)};
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

class CFramingSink : public IOmbrixSocketEvents {
public:
    void OnConnected(bool& /*bKeepReceiving*/) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bConnected = true;
        m_cv.notify_all();
    }

    std::uint32_t GetBytesNeeded(std::uint32_t nReceived, std::vector<std::uint8_t>& vBuffer) override
    {
        if (nReceived < kHeaderSize) {
            return kHeaderSize - nReceived;
        }
        const std::uint32_t nTotal = TotalSize(vBuffer.data());
        return nTotal > nReceived ? nTotal - nReceived : 0;
    }

    bool OnDataReceived(std::uint32_t nBytes, std::vector<std::uint8_t>& vBuffer,
                        const std::shared_ptr<COmbrixBaseSocket>& /*spSocket*/) override
    {
        benchmark::DoNotOptimize(vBuffer[nBytes - 1]);
        m_counter.Add();
        return true;
    }

    bool OnSent(std::uint32_t, const std::shared_ptr<IOmbrixStorage>&) override { return true; }
    void OnTimer() override {}
    bool OnNetworkError(NetworkErrorCategory, ErrorCode, std::string&) override
    {
        m_bError = true;
        return true;
    }

    bool WaitConnected()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, kDeadline, [&] { return m_bConnected; });
    }

    CCounter m_counter;
    std::atomic<bool> m_bError{false};

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bConnected = false;
};

struct CFd {
    int fd = -1;
    CFd() = default;
    explicit CFd(int n) : fd(n) {}
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    ~CFd()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

int ListenLoopback(std::uint16_t& nPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = kLoopback;
    address.sin_port = 0;
    socklen_t nLength = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &nLength) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    nPort = ntohs(address.sin_port);
    return fd;
}

int ConnectLoopback(std::uint16_t nPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = kLoopback;
    address.sin_port = htons(nPort);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const Bytes& bytes)
{
    std::size_t nSent = 0;
    while (nSent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + nSent, bytes.size() - nSent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        nSent += static_cast<std::size_t>(n);
    }
    return true;
}

bool RecvExactly(int fd, std::uint8_t* pData, std::size_t nWanted)
{
    std::size_t nGot = 0;
    while (nGot < nWanted) {
        const ssize_t n = ::recv(fd, pData + nGot, nWanted - nGot, 0);
        if (n <= 0) {
            return false;
        }
        nGot += static_cast<std::size_t>(n);
    }
    return true;
}

// The baseline: a thread that reads the header, then the rest of the message
// by the header's size, into one buffer of the socket's size, until the peer
// closes.
class CPlainReader {
public:
    explicit CPlainReader(int fd) : m_fd(fd), m_thread([this] { Run(); }) {}
    ~CPlainReader() { m_thread.join(); }

    CCounter m_counter;

private:
    void Run()
    {
        Bytes buffer(kReadBufferSize);
        for (;;) {
            if (!RecvExactly(m_fd, buffer.data(), kHeaderSize)) {
                return;
            }
            const std::uint32_t nTotal = std::min<std::uint32_t>(TotalSize(buffer.data()), kReadBufferSize);
            if (nTotal > kHeaderSize && !RecvExactly(m_fd, buffer.data() + kHeaderSize, nTotal - kHeaderSize)) {
                return;
            }
            benchmark::DoNotOptimize(buffer[nTotal - 1]);
            m_counter.Add();
        }
    }

    int m_fd;
    std::thread m_thread;
};

// Messages per batch: about 4 MiB of frames, at most 4096 messages.
// The program's I/O layer, as a program makes one.
const std::shared_ptr<COmbrixSocketFactory>& Sockets()
{
    static const std::shared_ptr<COmbrixSocketFactory> s_spSockets =
        std::make_shared<COmbrixSocketFactory>(std::make_shared<COmbrixAsioLayer>());
    return s_spSockets;
}

std::size_t BatchCount(std::uint32_t nMessage)
{
    const std::size_t nCount = (4u << 20) / nMessage;
    return nCount < 1 ? 1 : (nCount > 4096 ? 4096 : nCount);
}

// The socket under test connected to a plain peer, and a second plain
// connection for the baseline, all over one loopback listener.
template <typename Sink>
struct CBenchConnections {
    CFd listener;
    std::shared_ptr<Sink> spSink = std::make_shared<Sink>();
    std::shared_ptr<COmbrixBaseSocket> spSocket;
    CFd socketPeer;
    CFd baselineEnd;
    CFd baselinePeer;

    // nTimeout: the socket's time-out in seconds (0: none). False after
    // telling the state why.
    bool Open(benchmark::State& state, COmbrixSocketFactory& sockets, std::uint32_t nTimeout = 0)
    {
        std::uint16_t nPort = 0;
        listener.fd = ListenLoopback(nPort);
        if (listener.fd < 0) {
            state.SkipWithError("cannot listen on 127.0.0.1");
            return false;
        }
        spSocket = sockets.CreateSocket(COmbrixSocketFactory::kTCPSocket);
        spSocket->SetEventsHandler(spSink);
        spSocket->SetTimeout(nTimeout);
        if (!spSocket->Connect(kLoopback, nPort)) {
            state.SkipWithError("connect failed");
            return false;
        }
        socketPeer.fd = ::accept(listener.fd, nullptr, nullptr);
        if (socketPeer.fd < 0 || !spSink->WaitConnected()) {
            spSocket->Close();
            state.SkipWithError("no connection for the socket");
            return false;
        }
        baselineEnd.fd = ConnectLoopback(nPort);
        baselinePeer.fd = ::accept(listener.fd, nullptr, nullptr);
        if (baselineEnd.fd < 0 || baselinePeer.fd < 0) {
            spSocket->Close();
            state.SkipWithError("no connection for the baseline");
            return false;
        }
        return true;
    }
};

// range(0): message size in bytes; range(1): the socket's time-out in seconds
// (0: none), which arms a receive timer for every read.
void BM_TCPSocketReceive(benchmark::State& state)
{
    const std::shared_ptr<COmbrixSocketFactory>& spSockets = Sockets();
    spSockets->StartNetworkLayer();
    const auto nMessage = static_cast<std::uint32_t>(state.range(0));
    const auto nTimeout = static_cast<std::uint32_t>(state.range(1));
    const std::size_t nCount = BatchCount(nMessage);
    const Bytes batch = Batch(nMessage, nCount);

    CBenchConnections<CFramingSink> connections;
    if (!connections.Open(state, *spSockets, nTimeout)) {
        return;
    }
    const std::shared_ptr<CFramingSink>& spSink = connections.spSink;
    std::shared_ptr<COmbrixBaseSocket>& spSocket = connections.spSocket;
    const CFd& socketPeer = connections.socketPeer;
    const CFd& baselineReadEnd = connections.baselineEnd;
    const CFd& baselinePeer = connections.baselinePeer;
    int nOne = 1;
    ::setsockopt(socketPeer.fd, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof(nOne));
    ::setsockopt(baselinePeer.fd, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof(nOne));

    Clock::duration socketTime{};
    Clock::duration baselineTime{};
    std::uint64_t nSocketTarget = 0;
    std::uint64_t nBaselineTarget = 0;
    bool bFailed = false;
    {
        CPlainReader baseline(baselineReadEnd.fd);
        for (auto _ : state) {
            // The two readers take turns on the same stream of bytes, so that
            // drifts of the machine hit both alike.
            nSocketTarget += nCount;
            auto start = Clock::now();
            if (!SendAll(socketPeer.fd, batch) || !spSink->m_counter.WaitFor(nSocketTarget)) {
                bFailed = true;
                break;
            }
            const Clock::duration socketBatch = Clock::now() - start;
            socketTime += socketBatch;

            nBaselineTarget += nCount;
            start = Clock::now();
            if (!SendAll(baselinePeer.fd, batch) || !baseline.m_counter.WaitFor(nBaselineTarget)) {
                bFailed = true;
                break;
            }
            baselineTime += Clock::now() - start;
            state.SetIterationTime(std::chrono::duration<double>(socketBatch).count());
        }
        ::shutdown(baselinePeer.fd, SHUT_RDWR);  // ends the baseline thread
    }
    spSocket->Close();
    spSocket.reset();
    if (bFailed || spSink->m_bError) {
        state.SkipWithError("a batch was not delivered within the deadline, or the socket reported an error");
        return;
    }

    const double nSocket = std::chrono::duration<double>(socketTime).count();
    const double nBaseline = std::chrono::duration<double>(baselineTime).count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nCount));
    state.counters["message_bytes"] = nMessage;
    state.counters["messages_per_batch"] = static_cast<double>(nCount);
    state.counters["baseline_us_per_batch"] = nBaseline * 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio_to_baseline"] = nBaseline > 0 ? nSocket / nBaseline : 0;
}

double ProcessCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Voluntary and involuntary, of every thread of the process.
std::uint64_t ContextSwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_nvcsw) + static_cast<std::uint64_t>(usage.ru_nivcsw);
}

// Reads and drops whatever arrives on a connection until the peer closes,
// counting the bytes.
class CDrain {
public:
    explicit CDrain(int fd) : m_fd(fd), m_thread([this] { Run(); }) {}
    ~CDrain() { m_thread.join(); }

    bool WaitFor(std::uint64_t nBytes)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, kDeadline, [&] { return m_nBytes >= nBytes; });
    }

private:
    void Run()
    {
        Bytes buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                return;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_nBytes += static_cast<std::uint64_t>(n);
            m_cv.notify_all();
        }
    }

    int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint64_t m_nBytes = 0;
    std::thread m_thread;
};

// Counts the storages written.
class CSentSink : public CFramingSink {
public:
    bool OnSent(std::uint32_t, const std::shared_ptr<IOmbrixStorage>&) override
    {
        m_sent.Add();
        return true;
    }

    CCounter m_sent;
};

// range(0): message size in bytes. Each batch is a burst of messages, about
// 256 KiB, at most 512 of them, queued one after the other.
void BM_TCPSocketSend(benchmark::State& state)
{
    const std::shared_ptr<COmbrixSocketFactory>& spSockets = Sockets();
    spSockets->StartNetworkLayer();
    const auto nMessage = static_cast<std::uint32_t>(state.range(0));
    const std::size_t nCount = std::max<std::size_t>(1, std::min<std::size_t>((256u << 10) / nMessage, 512));
    const Bytes message = Batch(nMessage, 1);

    CBenchConnections<CSentSink> connections;
    if (!connections.Open(state, *spSockets)) {
        return;
    }
    const std::shared_ptr<CSentSink>& spSink = connections.spSink;
    std::shared_ptr<COmbrixBaseSocket>& spSocket = connections.spSocket;
    const CFd& socketPeer = connections.socketPeer;
    const CFd& baselineWriteEnd = connections.baselineEnd;
    const CFd& baselinePeer = connections.baselinePeer;

    // The storages of a burst are made before it is timed, as an update's are.
    std::vector<std::shared_ptr<IOmbrixStorage>> storages;
    for (std::size_t i = 0; i < nCount; ++i) {
        auto spStorage = std::make_shared<COmbrixMemStorage>(nMessage);
        spStorage->WriteBuffer(message.data(), nMessage);
        storages.push_back(std::move(spStorage));
    }

    double socketCpu = 0;
    double baselineCpu = 0;
    Clock::duration baselineTime{};
    std::uint64_t nSocketSwitches = 0;
    std::uint64_t nBaselineSwitches = 0;
    std::uint64_t nSentTarget = 0;
    std::uint64_t nSocketBytes = 0;
    std::uint64_t nBaselineBytes = 0;
    bool bFailed = false;
    {
        CDrain socketDrain(socketPeer.fd);
        CDrain baselineDrain(baselinePeer.fd);
        for (auto _ : state) {
            // Both take turns, so that drifts of the machine hit both alike.
            nSentTarget += nCount;
            nSocketBytes += static_cast<std::uint64_t>(nCount) * nMessage;
            std::uint64_t nSwitches = ContextSwitches();
            double cpu = ProcessCpuSeconds();
            const auto start = Clock::now();
            for (const auto& spStorage : storages) {
                bFailed = !spSocket->Send(spStorage) || bFailed;
            }
            if (bFailed || !spSink->m_sent.WaitFor(nSentTarget) || !socketDrain.WaitFor(nSocketBytes)) {
                bFailed = true;
                break;
            }
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
            socketCpu += ProcessCpuSeconds() - cpu;
            nSocketSwitches += ContextSwitches() - nSwitches;

            nBaselineBytes += static_cast<std::uint64_t>(nCount) * nMessage;
            const auto baselineStart = Clock::now();
            nSwitches = ContextSwitches();
            cpu = ProcessCpuSeconds();
            for (std::size_t i = 0; i < nCount && !bFailed; ++i) {
                bFailed = !SendAll(baselineWriteEnd.fd, message);
            }
            if (bFailed || !baselineDrain.WaitFor(nBaselineBytes)) {
                bFailed = true;
                break;
            }
            baselineCpu += ProcessCpuSeconds() - cpu;
            nBaselineSwitches += ContextSwitches() - nSwitches;
            baselineTime += Clock::now() - baselineStart;
        }
        spSocket->Close();
        ::shutdown(socketPeer.fd, SHUT_RDWR);  // ends both drains
        ::shutdown(baselineWriteEnd.fd, SHUT_RDWR);
    }
    spSocket.reset();
    if (bFailed || spSink->m_bError) {
        state.SkipWithError("a burst was not written within the deadline, or the socket reported an error");
        return;
    }
    const double nMessages = static_cast<double>(state.iterations()) * static_cast<double>(nCount);
    state.SetItemsProcessed(static_cast<std::int64_t>(nMessages));
    state.counters["messages_per_batch"] = static_cast<double>(nCount);
    state.counters["baseline_us_per_batch"] =
        std::chrono::duration<double>(baselineTime).count() * 1e6 / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_message"] = socketCpu * 1e6 / nMessages;
    state.counters["baseline_cpu_us_per_message"] = baselineCpu * 1e6 / nMessages;
    state.counters["cpu_ratio_to_baseline"] = baselineCpu > 0 ? socketCpu / baselineCpu : 0;
    state.counters["switches_per_message"] = static_cast<double>(nSocketSwitches) / nMessages;
    state.counters["baseline_switches_per_message"] = static_cast<double>(nBaselineSwitches) / nMessages;
}

}  // namespace

// Small commands, a typical JPEG tile and a large one; without and with a
// time-out. Bounded by time: about half a second of socket time each.
BENCHMARK(BM_TCPSocketReceive)
    ->ArgsProduct({{50, 64 << 10, 1 << 20}, {0, 30}})
    ->UseManualTime()
    ->MinTime(0.5)
    ->Unit(benchmark::kMicrosecond);

// A cursor move, a typical JPEG tile, a large tile.
BENCHMARK(BM_TCPSocketSend)->Arg(15)->Arg(2 << 10)->Arg(64 << 10)->UseManualTime()->MinTime(0.5)->Unit(
    benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Sockets()->StopNetworkLayer();
    return 0;
}
