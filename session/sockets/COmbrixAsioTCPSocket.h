#pragma once
// The stream socket: a connect, a read loop steered by the sink's
// GetBytesNeeded, one write in flight from an ordered send queue, report-only
// time-outs and an asynchronous close.
//
// Locks: m_socketMutex (recursive) guards the native socket; m_sendQueueMutex
// only the queue. Socket mutex first when both are held. Sink calls from
// completion handlers are made with neither held.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "session/sockets/COmbrixAsioReadBuffer.h"
#include "session/sockets/COmbrixBaseSocket.h"

namespace ombrix::sockets {

class COmbrixAsioTCPSocket : public COmbrixBaseSocket, public std::enable_shared_from_this<COmbrixAsioTCPSocket> {
public:
    explicit COmbrixAsioTCPSocket(boost::asio::io_context& ioService);
    ~COmbrixAsioTCPSocket() override;

    bool Connect(std::uint32_t nAddress, std::uint16_t nPort) override;
    bool Close() override;
    bool IsConnected() override;
    bool Send(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage) override;
    bool SendSync(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage) override;
    std::uint32_t GetIPAddress(bool bRemote) override;
    std::uint64_t GetQueuedSendBytes() const override { return m_nQueuedSendBytes.load(); }

    // For a socket the listener has just accepted: connected before the
    // accept sink sees it, so that a Close the sink makes there counts; then
    // the first read, unless that Close came.
    void MarkAccepted();
    bool StartReceiving();

    // The listener accepts into it, and drops a connection it accepted after
    // it was stopped.
    boost::asio::ip::tcp::socket& GetAsioSocket() { return m_socket; }
    void CloseAccepted();

private:
    using Timer = boost::asio::steady_timer;

    struct SendQueueItem {
        std::shared_ptr<ombrix::messages::IOmbrixStorage> spStorage;
        std::uint32_t nTimeout;
    };

    void OnConnect(const boost::system::error_code& error);

    // Receive posts the read's start; ReceiveNext, for the read handler,
    // starts it on the spot.
    bool Receive();
    void ReceiveNext();
    // nClosedSeverity: the level of the line for a socket found closed.
    bool PrepareRead(std::uint64_t& nTimerRead, int nClosedSeverity);
    // nTimerRead: the number of the read that armed the receive timer; 0 when
    // none was armed.
    void StartRead(std::uint64_t nTimerRead);
    void ReadSome(std::size_t nWanted, std::size_t nTotal, std::uint64_t nTimerRead);
    void OnReadSome(const boost::system::error_code& error, std::size_t nBytes, std::size_t nTotal,
                    std::uint64_t nTimerRead);
    std::size_t OnReceiveCompletion(const boost::system::error_code& error, std::size_t nTotal);
    void OnReadDone(const boost::system::error_code& error, std::size_t nTotal, std::uint64_t nTimerRead);

    bool Write();
    void WriteSome(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage, const std::uint8_t* pData,
                   std::uint32_t nSize, std::uint32_t nWritten, std::uint64_t nTimedWrite);
    void OnWriteDone(const boost::system::error_code& error, std::size_t nBytes,
                     const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage, std::uint64_t nTimedWrite);

    void CloseSocket();

    void ReportError(ombrix::messages::NetworkErrorCategory eCategory, const boost::system::error_code& error);
    std::string GetDescription();
    // The time-out of the reads, or of the writes: a timer that serves all
    // of them, the count of those started, the number of the one being
    // timed (0: none) and its deadline, whether a wait is armed and the
    // number of the last arming. Guarded by m_socketMutex.
    struct CDeadline {
        explicit CDeadline(boost::asio::io_context& ioService) : timer(ioService) {}
        Timer timer;
        std::uint64_t nCount = 0;
        std::uint64_t nTimed = 0;
        std::chrono::steady_clock::time_point deadline{};
        bool bArmed = false;
        std::uint64_t nArming = 0;
    };
    // The number of the operation now timed, 0 when it is not.
    std::uint64_t StartDeadline(CDeadline COmbrixAsioTCPSocket::*pDeadline, std::uint32_t nSeconds);
    void ArmDeadline(CDeadline COmbrixAsioTCPSocket::*pDeadline);
    void OnDeadline(CDeadline COmbrixAsioTCPSocket::*pDeadline, const boost::system::error_code& error,
                    std::uint64_t nArming);
    void EndDeadline(CDeadline COmbrixAsioTCPSocket::*pDeadline, std::uint64_t nOperation);

    // Recursive by design: an error met under it (a failed synchronous send)
    // is reported at once to the owner's handler, which may close or send on
    // this socket from inside the report.
    std::recursive_mutex m_socketMutex;
    boost::asio::ip::tcp::socket m_socket;
    std::shared_ptr<COmbrixAsioReadBuffer> m_spReadBuffer;
    boost::asio::io_context::strand m_strand;
    std::deque<SendQueueItem> m_sendQueue;
    std::mutex m_sendQueueMutex;
    // A write is in flight or about to start, so a send only queues: guarded
    // by m_sendQueueMutex; cleared only when a write ends with the queue
    // empty, and never after a failed one.
    bool m_bWriting = false;
    CDeadline m_readDeadline;
    CDeadline m_writeDeadline;
    // Mirrors whether m_socket is open, so IsConnected needs no lock.
    std::atomic<bool> m_bSocketOpen{false};
    // Bytes handed to Send and not yet written: added by Send, taken off by
    // each completed piece of a write. What a write failure or a close
    // leaves in the queue stays counted.
    std::atomic<std::uint64_t> m_nQueuedSendBytes{0};
};

}  // namespace ombrix::sockets
