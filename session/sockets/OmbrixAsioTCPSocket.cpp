#include "session/sockets/COmbrixAsioTCPSocket.h"

#include <algorithm>
#include <chrono>

#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/write.hpp>

#include "session/sockets/OmbrixAsioHelpers.h"
#include "platform/logging/OmbrixLog.h"
#include "session/sockets/OmbrixStorageBytes.h"

namespace ombrix::sockets {

using ombrix::messages::NetworkErrorCategory;
using ombrix::messages::IOmbrixStorage;

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

bool IsClosingOrClosed(SocketState eState)
{
    return eState == SocketState::eClosing || eState == SocketState::eClosed;
}

}  // namespace

COmbrixAsioTCPSocket::COmbrixAsioTCPSocket(asio::io_context& ioService)
    : m_socket(ioService),
      m_spReadBuffer(std::make_shared<COmbrixAsioReadBuffer>()),
      m_strand(ioService),
      m_readDeadline(ioService),
      m_writeDeadline(ioService)
{
}

COmbrixAsioTCPSocket::~COmbrixAsioTCPSocket() = default;

bool COmbrixAsioTCPSocket::Connect(std::uint32_t nAddress, std::uint16_t nPort)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
        m_eState = SocketState::eConnecting;
        if (m_socket.is_open()) {
            error_code error;
            m_socket.shutdown(asio::socket_base::shutdown_both, error);
            if (error && error != asio::error::not_connected) {
                OMBRIX_LOG(2, "COmbrixAsioTCPSocket::Connect - socket shutdown failed with: "
                                  << error.message() << " [error code = " << error.value() << "].");
            }
            m_socket.close(error);
            if (error && error != asio::error::not_connected) {
                OMBRIX_LOG(2, "COmbrixAsioTCPSocket::Connect - socket close failed with: "
                                  << error.message() << " [error code = " << error.value() << "].");
            }
            m_bSocketOpen = false;
        }
        error_code error;
        m_socket.open(asio::ip::tcp::v4(), error);
        if (error) {
            OMBRIX_LOG(3, "COmbrixAsioTCPSocket::Connect - socket open failed with: "
                              << error.message() << " [error code = " << error.value() << "].");
            return false;
        }
        m_bSocketOpen = true;
        m_socket.set_option(asio::socket_base::keep_alive(true));

        const asio::ip::tcp::endpoint endpoint(ombrix::sockets::MakeAddressV4(nAddress), nPort);
        auto self = shared_from_this();
        m_socket.async_connect(endpoint, [self](const error_code& connectError) { self->OnConnect(connectError); });
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixAsioTCPSocket::OnConnect(const error_code& error)
{
    try {
        if (error) {
            ReportError(NetworkErrorCategory::eConnect, error);
            return;
        }
        // A Close that came in while connecting wins.
        SocketState eExpected = SocketState::eConnecting;
        if (!m_eState.compare_exchange_strong(eExpected, SocketState::eConnected)) {
            return;
        }
        bool bKeepReceiving = true;
        if (std::shared_ptr<IOmbrixSocketEvents> spHandler = GetEventsHandler()) {
            spHandler->OnConnected(bKeepReceiving);
        }
        if (bKeepReceiving) {
            Receive();
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixAsioTCPSocket::MarkAccepted()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
        m_bSocketOpen = m_socket.is_open();
        m_eState = SocketState::eConnected;
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixAsioTCPSocket::StartReceiving()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
        if (IsClosingOrClosed(m_eState.load())) {
            return true;  // its user closed it in OnAccept: nothing to read
        }
        return Receive();
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixAsioTCPSocket::CloseAccepted()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
        // Not connected before the peer can see the close: whoever learns of
        // the close from the peer's side must find the socket closed too.
        m_bSocketOpen = false;
        m_eState = SocketState::eClosed;
        error_code error;
        m_socket.close(error);
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixAsioTCPSocket::IsConnected()
{
    return m_bSocketOpen.load() && m_eState.load() == SocketState::eConnected;
}

// The reads follow one another, and so do the writes: one timer serves all
// of either, and it is not moved for each: an operation only sets its
// deadline, and the timer, when it expires before the current operation's
// deadline, waits on to it. An operation that ends only forgets its number;
// the wait then ends quietly at its time. A time-out only reports: the
// operation goes on, untimed. Under the socket mutex, because a reconnect
// can start a read while the previous connection's read is still ending on
// another thread.
std::uint64_t COmbrixAsioTCPSocket::StartDeadline(CDeadline COmbrixAsioTCPSocket::*pDeadline, std::uint32_t nSeconds)
{
    CDeadline& deadline = this->*pDeadline;
    const std::uint64_t nOperation = ++deadline.nCount;
    if (nSeconds == 0) {
        deadline.nTimed = 0;
        return 0;
    }
    deadline.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    deadline.nTimed = nOperation;
    // A wait armed for later than this deadline (a shorter time-out was
    // set since) is moved up.
    if (!deadline.bArmed || deadline.timer.expiry() > deadline.deadline) {
        ArmDeadline(pDeadline);
    }
    return nOperation;
}

void COmbrixAsioTCPSocket::ArmDeadline(CDeadline COmbrixAsioTCPSocket::*pDeadline)
{
    CDeadline& deadline = this->*pDeadline;
    const std::uint64_t nArming = ++deadline.nArming;
    deadline.bArmed = true;
    deadline.timer.expires_at(deadline.deadline);
    // Weak: a wait left armed must not keep a closed socket alive.
    std::weak_ptr<COmbrixAsioTCPSocket> wpSelf = weak_from_this();
    deadline.timer.async_wait([wpSelf, pDeadline, nArming](const error_code& error) {
        if (std::shared_ptr<COmbrixAsioTCPSocket> self = wpSelf.lock()) {
            self->OnDeadline(pDeadline, error, nArming);
        }
    });
}

void COmbrixAsioTCPSocket::OnDeadline(CDeadline COmbrixAsioTCPSocket::*pDeadline, const error_code& error,
                                      std::uint64_t nArming)
{
    try {
        const bool bRead = pDeadline == &COmbrixAsioTCPSocket::m_readDeadline;
        {
            std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
            CDeadline& deadline = this->*pDeadline;
            if (nArming != deadline.nArming) {
                return;  // moved up since: the newer wait times the operation
            }
            deadline.bArmed = false;
            if (error) {
                if (error != asio::error::operation_aborted) {
                    OMBRIX_LOG(3, (bRead ? "COmbrixAsioTCPSocket::OnReceiveTimedOut - called with error: "
                                         : "COmbrixAsioTCPSocket::OnSendTimedOut - called with: ")
                                      << error.message() << " [error code = " << error.value() << "].");
                }
                return;
            }
            if (deadline.nTimed == 0) {
                return;  // nothing is timed; the next operation arms the timer again
            }
            if (std::chrono::steady_clock::now() < deadline.deadline) {
                ArmDeadline(pDeadline);
                return;
            }
            deadline.nTimed = 0;
        }
        ReportError(bRead ? NetworkErrorCategory::eReceiveTimedOut : NetworkErrorCategory::eSendTimedOut,
                    error_code());
    }
    OMBRIX_CATCH_ALL()
}

// Only the operation that set the deadline ends its timing: a read of an
// earlier connection that ends late must not silence the current read's
// time-out.
void COmbrixAsioTCPSocket::EndDeadline(CDeadline COmbrixAsioTCPSocket::*pDeadline, std::uint64_t nOperation)
{
    if (nOperation == 0) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
    CDeadline& deadline = this->*pDeadline;
    if (nOperation == deadline.nTimed) {
        deadline.nTimed = 0;
    }
}

bool COmbrixAsioTCPSocket::PrepareRead(std::uint64_t& nTimerRead, int nClosedSeverity)
{
    std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
    if (!IsConnected()) {
        OMBRIX_LOG(nClosedSeverity, "COmbrixAsioTCPSocket::Receive - socket is closed.");
        return false;
    }
    nTimerRead = StartDeadline(&COmbrixAsioTCPSocket::m_readDeadline, m_nTimeout.load());
    return true;
}

bool COmbrixAsioTCPSocket::Receive()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
        std::uint64_t nTimerRead = 0;
        if (!PrepareRead(nTimerRead, 2)) {
            return false;
        }
        // The first GetBytesNeeded runs on an I/O thread, not inside the
        // caller's locks (the listener calls this under its own).
        auto self = shared_from_this();
        asio::post(m_socket.get_executor(), [self, nTimerRead]() { self->StartRead(nTimerRead); });
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

// The read handler holds no lock and the data callback has returned, so the
// next read can start on this thread without a task of its own: the order of
// sink calls stays that of the posted start.
void COmbrixAsioTCPSocket::ReceiveNext()
{
    try {
        std::uint64_t nTimerRead = 0;
        // Closed while the last read was being handled: the usual end of a
        // connection, not a refusal.
        if (PrepareRead(nTimerRead, 1)) {
            StartRead(nTimerRead);
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixAsioTCPSocket::StartRead(std::uint64_t nTimerRead)
{
    try {
        const std::size_t nWanted = OnReceiveCompletion(error_code(), 0);
        if (nWanted == 0) {
            OnReadDone(error_code(), 0, nTimerRead);
            return;
        }
        ReadSome(nWanted, 0, nTimerRead);
    }
    OMBRIX_CATCH_ALL()
}

// One receive of a read: at most what the sink still wants, never past the
// buffer's cap. Issued under the socket mutex so it never meets a close
// or a write start on another thread.
void COmbrixAsioTCPSocket::ReadSome(std::size_t nWanted, std::size_t nTotal, std::uint64_t nTimerRead)
{
    bool bStarted = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
        if (m_socket.is_open()) {
            // No read is pending here, so the buffer may grow.
            const std::size_t nRoom = m_spReadBuffer->MakeRoom(nTotal, nWanted);
            std::vector<std::uint8_t>& vBuffer = m_spReadBuffer->GetBuffer();
            auto self = shared_from_this();
            auto spBuffer = m_spReadBuffer;
            m_socket.async_read_some(
                asio::buffer(vBuffer.data() + nTotal, nRoom),
                ombrix::sockets::MakeContinuation([self, spBuffer, nTotal, nTimerRead](const error_code& error,
                                                                              std::size_t nBytes) {
                    self->OnReadSome(error, nBytes, nTotal, nTimerRead);
                }));
            bStarted = true;
        }
    }
    if (!bStarted) {
        OnReadSome(asio::error::operation_aborted, 0, nTotal, nTimerRead);
    }
}

void COmbrixAsioTCPSocket::OnReadSome(const error_code& error, std::size_t nBytes, std::size_t nTotal,
                                      std::uint64_t nTimerRead)
{
    try {
        nTotal += nBytes;
        if ((!error && nBytes == 0) || nTotal >= COmbrixAsioReadBuffer::kSize) {
            OnReadDone(error, nTotal, nTimerRead);
            return;
        }
        const std::size_t nWanted = OnReceiveCompletion(error, nTotal);
        if (nWanted == 0) {
            OnReadDone(error, nTotal, nTimerRead);
            return;
        }
        ReadSome(nWanted, nTotal, nTimerRead);
    }
    OMBRIX_CATCH_ALL()
}

std::size_t COmbrixAsioTCPSocket::OnReceiveCompletion(const error_code& error, std::size_t nTotal)
{
    try {
        if (IsClosingOrClosed(m_eState.load())) {
            return 0;
        }
        if (error) {
            ReportError(NetworkErrorCategory::eReceiveCompletion, error);
            return 0;
        }
        if (std::shared_ptr<IOmbrixSocketEvents> spHandler = GetEventsHandler()) {
            return spHandler->GetBytesNeeded(static_cast<std::uint32_t>(nTotal), m_spReadBuffer->GetBuffer());
        }
        return 0;
    }
    OMBRIX_CATCH_ALL(return 0;)
}

void COmbrixAsioTCPSocket::OnReadDone(const error_code& error, std::size_t nTotal, std::uint64_t nTimerRead)
{
    try {
        EndDeadline(&COmbrixAsioTCPSocket::m_readDeadline, nTimerRead);
        if (IsClosingOrClosed(m_eState.load())) {
            return;
        }
        if (error) {
            ReportError(NetworkErrorCategory::eReceive, error);
            return;
        }
        if (!IsConnected()) {
            ReportError(NetworkErrorCategory::eReceive, error_code());
            return;
        }
        if (nTotal == 0) {
            // The sink wants nothing (or is gone): starting the next read would
            // spin at full speed. Reading stops; closing is the owner's call.
            OMBRIX_LOG(2, "COmbrixAsioTCPSocket::OnReadDone - read ended with no data, reading stopped.");
            return;
        }
        if (std::shared_ptr<IOmbrixSocketEvents> spHandler = GetEventsHandler()) {
            std::shared_ptr<COmbrixBaseSocket> spSelf = shared_from_this();
            spHandler->OnDataReceived(static_cast<std::uint32_t>(nTotal), m_spReadBuffer->GetBuffer(), spSelf);
        }
        ReceiveNext();
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixAsioTCPSocket::Send(const std::shared_ptr<IOmbrixStorage>& spStorage)
{
    try {
        if (!IsConnected()) {
            OMBRIX_LOG(2, "COmbrixAsioTCPSocket::Send - socket is closed.");
            return false;
        }
        const std::uint8_t* pData = nullptr;
        std::uint32_t nSize = 0;
        if (!ombrix::sockets::GetStorageBytes(spStorage, pData, nSize)) {
            OMBRIX_LOG(3, "COmbrixAsioTCPSocket::Send - storage holds no bytes to send.");
            return false;
        }
        // Counted before the write can start, so that its completions never
        // take off what was not yet added.
        m_nQueuedSendBytes += nSize;
        bool bStart = false;
        {
            std::lock_guard<std::mutex> lock(m_sendQueueMutex);
            try {
                m_sendQueue.push_back(SendQueueItem{spStorage, m_nTimeout.load()});
            } catch (...) {
                m_nQueuedSendBytes -= nSize;
                throw;
            }
            // A write in flight takes up, when it ends, whatever was queued
            // meanwhile: only the first of a burst of sends starts one.
            bStart = !m_bWriting;
            m_bWriting = true;
        }
        if (bStart) {
            try {
                auto self = shared_from_this();
                asio::post(m_strand, [self]() { self->Write(); });
            } catch (...) {
                std::lock_guard<std::mutex> lock(m_sendQueueMutex);
                m_sendQueue.pop_back();
                m_bWriting = false;
                m_nQueuedSendBytes -= nSize;
                throw;
            }
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixAsioTCPSocket::Write()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
        if (!IsConnected()) {
            // A send that was queued when the socket closed: the usual end of
            // a connection that still had something to say, not a refusal.
            OMBRIX_LOG(1, "COmbrixAsioTCPSocket::Write - socket is closed.");
            return false;
        }
        SendQueueItem item;
        {
            std::lock_guard<std::mutex> queueLock(m_sendQueueMutex);
            if (m_sendQueue.empty()) {
                m_bWriting = false;
                return false;
            }
            item = m_sendQueue.front();
        }
        const std::uint8_t* pData = nullptr;
        std::uint32_t nSize = 0;
        if (!ombrix::sockets::GetStorageBytes(item.spStorage, pData, nSize)) {
            return false;
        }
        const std::uint64_t nTimedWrite = StartDeadline(&COmbrixAsioTCPSocket::m_writeDeadline, item.nTimeout);
        WriteSome(item.spStorage, pData, nSize, 0, nTimedWrite);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

// Writes the rest of a storage one piece at a time, each piece issued under
// the socket mutex; the storage's own bytes are sent, never copied.
void COmbrixAsioTCPSocket::WriteSome(const std::shared_ptr<IOmbrixStorage>& spStorage, const std::uint8_t* pData,
                                     std::uint32_t nSize, std::uint32_t nWritten, std::uint64_t nTimedWrite)
{
    bool bStarted = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
        if (m_socket.is_open()) {
            auto self = shared_from_this();
            m_socket.async_write_some(
                asio::buffer(pData + nWritten, nSize - nWritten),
                ombrix::sockets::MakeContinuation([self, spStorage, pData, nSize, nWritten, nTimedWrite](const error_code& error,
                                                                                                std::size_t nBytes) {
                    try {
                        self->m_nQueuedSendBytes -= nBytes;
                        const std::uint32_t nNow = nWritten + static_cast<std::uint32_t>(nBytes);
                        if (error || nNow >= nSize) {
                            self->OnWriteDone(error, nNow, spStorage, nTimedWrite);
                            return;
                        }
                        self->WriteSome(spStorage, pData, nSize, nNow, nTimedWrite);
                    }
                    OMBRIX_CATCH_ALL()
                }));
            bStarted = true;
        }
    }
    if (!bStarted) {
        OnWriteDone(asio::error::operation_aborted, nWritten, spStorage, nTimedWrite);
    }
}

void COmbrixAsioTCPSocket::OnWriteDone(const error_code& error, std::size_t nBytes,
                                       const std::shared_ptr<IOmbrixStorage>& spStorage, std::uint64_t nTimedWrite)
{
    try {
        EndDeadline(&COmbrixAsioTCPSocket::m_writeDeadline, nTimedWrite);
        if (error) {
            // The item stays at the front: no further write starts.
            ReportError(NetworkErrorCategory::eSend, error);
            return;
        }
        if (!IsConnected()) {
            ReportError(NetworkErrorCategory::eSend, error_code());
            return;
        }
        if (std::shared_ptr<IOmbrixSocketEvents> spHandler = GetEventsHandler()) {
            spHandler->OnSent(static_cast<std::uint32_t>(nBytes), spStorage);
        }
        {
            std::lock_guard<std::mutex> lock(m_sendQueueMutex);
            if (!m_sendQueue.empty()) {
                m_sendQueue.pop_front();
            }
        }
        // The next item, or, with the queue empty, the end of the writing.
        Write();
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixAsioTCPSocket::SendSync(const std::shared_ptr<IOmbrixStorage>& spStorage)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
        if (!IsConnected()) {
            OMBRIX_LOG(2, "COmbrixAsioTCPSocket::SendSync - socket is closed.");
            return false;
        }
        const std::uint8_t* pData = nullptr;
        std::uint32_t nSize = 0;
        if (!ombrix::sockets::GetStorageBytes(spStorage, pData, nSize)) {
            OMBRIX_LOG(3, "COmbrixAsioTCPSocket::SendSync - storage holds no bytes to send.");
            return false;
        }
        error_code error;
        asio::write(m_socket, asio::buffer(pData, nSize), error);
        if (!error) {
            return true;
        }
        if (error == asio::error::operation_aborted) {
            OMBRIX_LOG(2, "COmbrixAsioTCPSocket::SendSync - getting operation_aborted, socket operations were "
                          "cancelled/aborted.");
            return false;
        }
        OMBRIX_LOG(3, "COmbrixAsioTCPSocket::SendSync - failed with: " << error.message() << " [error code = "
                                                                       << error.value() << "].");
        ReportError(NetworkErrorCategory::eSend, error);
        return false;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixAsioTCPSocket::Close()
{
    try {
        SocketState eState = m_eState.load();
        do {
            if (IsClosingOrClosed(eState)) {
                return true;
            }
        } while (!m_eState.compare_exchange_weak(eState, SocketState::eClosing));
        auto self = shared_from_this();
        asio::post(m_strand, [self]() { self->CloseSocket(); });
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixAsioTCPSocket::CloseSocket()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
        if (!m_socket.is_open()) {
            m_bSocketOpen = false;
            m_eState = SocketState::eClosed;
            return;
        }
        error_code error;
        // Pending operations end as aborted, whatever a shutdown would have
        // made of them first.
        m_socket.cancel(error);
        m_socket.shutdown(asio::socket_base::shutdown_both, error);
        if (error && error != asio::error::not_connected) {
            OMBRIX_LOG(2, "COmbrixAsioTCPSocket::CloseSocket - socket shutdown failed with: "
                              << error.message() << " [error code = " << error.value() << "].");
        }
        m_socket.close(error);
        m_bSocketOpen = false;
        if (error) {
            ReportError(NetworkErrorCategory::eClose, error);
        }
        m_eState = SocketState::eClosed;
    }
    OMBRIX_CATCH_ALL()
}

std::uint32_t COmbrixAsioTCPSocket::GetIPAddress(bool bRemote)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
        if (!IsConnected()) {
            OMBRIX_LOG(2, "COmbrixAsioTCPSocket::GetIPAddress - socket is closed.");
            return 0;
        }
        error_code error;
        const asio::ip::tcp::endpoint endpoint =
            bRemote ? m_socket.remote_endpoint(error) : m_socket.local_endpoint(error);
        if (error) {
            if (bRemote) {
                OMBRIX_LOG(3, "COmbrixAsioTCPSocket::GetIPAddress - failed to retrive socket remote endpoint.");
            } else {
                OMBRIX_LOG(3, "COmbrixAsioTCPSocket::GetIPAddress - failed to retrive socket local endpoint.");
            }
            return 0;
        }
        return ombrix::sockets::GetIPAddress(endpoint.address());
    }
    OMBRIX_CATCH_ALL(return 0;)
}

void COmbrixAsioTCPSocket::ReportError(NetworkErrorCategory eCategory, const error_code& error)
{
    try {
        std::string strText;
        const ErrorCode eCode = ombrix::sockets::GetErrorCode(error, strText);
        HandleNetworkError(eCategory, GetDescription(), eCode, strText);
    }
    OMBRIX_CATCH_ALL()
}

std::string COmbrixAsioTCPSocket::GetDescription()
{
    std::string strLocal;
    std::string strRemote;
    {
        std::lock_guard<std::recursive_mutex> lock(m_socketMutex);
        error_code error;
        const asio::ip::tcp::endpoint local = m_socket.local_endpoint(error);
        if (!error) {
            strLocal = "local address " + ombrix::sockets::GetEndpointString(local.address(), local.port());
        }
        const asio::ip::tcp::endpoint remote = m_socket.remote_endpoint(error);
        if (!error) {
            strRemote = "remote address " + ombrix::sockets::GetEndpointString(remote.address(), remote.port());
        }
    }
    std::string strDescription = "TCP socket";
    if (!strLocal.empty() || !strRemote.empty()) {
        strDescription += " [" + strLocal + (!strLocal.empty() && !strRemote.empty() ? " - " : "") + strRemote + "]";
    }
    return strDescription;
}

}  // namespace ombrix::sockets
