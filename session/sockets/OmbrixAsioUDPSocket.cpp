/*
 * Runs an IPv4 datagram socket on Boost.Asio and passes its results to an events handler. Connect
 * and Listen both open the socket, but only Listen binds it and starts the receive loop, in which
 * OnReceive delivers a datagram and then starts the next receive. Asynchronous sends finish in
 * OnSent, while SendToNow returns its result directly. Close only marks the state and posts
 * OnClose, so the actual shutdown takes its turn on m_strand with the receive and send
 * completions. State, socket and timer changes are made under m_mutex, which is recursive because
 * the methods call one another while holding it.
 */
#include "session/sockets/COmbrixAsioUDPSocket.h"

#include <chrono>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>

#include "session/sockets/OmbrixAsioHelpers.h"
#include "platform/logging/OmbrixLog.h"
#include "session/sockets/OmbrixStorageBytes.h"

namespace ombrix::sockets {

using ombrix::messages::NetworkErrorCategory;
using ombrix::messages::IOmbrixStorage;

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

constexpr std::uint32_t kBroadcastAddress = 0xFFFFFFFF;

}  // namespace

COmbrixAsioUDPSocket::COmbrixAsioUDPSocket(asio::io_context& ioService)
    : m_vReceiveBuffer(kReceiveBufferSize),
      m_senderEndpoint(asio::ip::address_v4(), 0),
      m_receiveEndpoint(asio::ip::address_v4(), 0),
      m_socket(ioService),
      m_timer(ioService),
      m_strand(ioService)
{
}

COmbrixAsioUDPSocket::~COmbrixAsioUDPSocket() = default;

bool COmbrixAsioUDPSocket::IsOpen()
{
    // Both tests are needed: after Close the state is eClosing while the socket itself is still
    // open, and this must already answer false then. No lock is taken here.
    return m_eState.load() == SocketState::eOpen && m_socket.is_open();
}

// The address is ignored and no handshake takes place; only the port is kept, as the destination
// of later sends. No receive is started, so a socket opened this way only sends.
bool COmbrixAsioUDPSocket::Connect(std::uint32_t, std::uint16_t nPort)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Close finishes later on the strand, so a Connect made straight after it still finds
        // eClosing and is refused until OnClose has run.
        if (m_eState.load() != SocketState::eClosed) {
            OMBRIX_LOG(3, "COmbrixAsioUDPSocket::Connect - socket should be in Closed state.");
            return false;
        }
        m_nPort = nPort;
        return OpenSocket();
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixAsioUDPSocket::Listen(std::uint16_t nPort)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_eState.load() != SocketState::eClosed) {
            OMBRIX_LOG(3, "COmbrixAsioUDPSocket::Listen - socket should be in Closed state.");
            return false;
        }
        // One port serves both directions: after Listen(5000) the socket is bound to port 5000 on
        // all local interfaces, and SendTo also addresses port 5000 on the remote host.
        m_nPort = nPort;
        if (!OpenSocket()) {
            return false;
        }
        error_code error;
        m_socket.bind(Endpoint(asio::ip::address_v4::any(), nPort), error);
        if (error) {
            ReportError(NetworkErrorCategory::eBind, error, nullptr);
            // OpenSocket has already set eOpen, so the state must go back to eClosed or a later
            // Listen would be refused.
            closeSocket();
            return false;
        }
        StartReceive();
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixAsioUDPSocket::OpenSocket()
{
    try {
        error_code error;
        m_socket.open(asio::ip::udp::v4(), error);
        if (error) {
            ReportError(NetworkErrorCategory::eOpen, error, nullptr);
            return false;
        }
        // Address reuse only has an effect if it is set before Listen binds. Without the broadcast
        // option the system rejects datagrams to the broadcast address that Send uses. Both calls
        // throw on failure.
        m_socket.set_option(asio::socket_base::reuse_address(true));
        m_socket.set_option(asio::socket_base::broadcast(true));
        // SendToNow must not wait for room in the send buffer; the
        // asynchronous operations are not affected.
        m_socket.non_blocking(true);
        m_eState = SocketState::eOpen;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

// Under m_mutex.
void COmbrixAsioUDPSocket::StartReceive()
{
    // The captured pointer keeps the object alive until the handler has run, so the object must be
    // owned by a shared_ptr. The buffer and m_receiveEndpoint belong to the pending operation,
    // hence just one receive may be outstanding.
    auto self = shared_from_this();
    m_socket.async_receive_from(asio::buffer(m_vReceiveBuffer), m_receiveEndpoint,
                                asio::bind_executor(m_strand, [self](const error_code& error, std::size_t nBytes) {
                                    self->OnReceive(error, nBytes);
                                }));
}

void COmbrixAsioUDPSocket::OnReceive(const error_code& error, std::size_t nBytes)
{
    try {
        if (!error) {
            {
                std::lock_guard<std::recursive_mutex> lock(m_mutex);
                // The next receive overwrites m_receiveEndpoint at any moment, so the sender is
                // copied to a member that GetIPAddress can read under the lock.
                m_senderEndpoint = m_receiveEndpoint;
            }
            if (std::shared_ptr<IOmbrixSocketEvents> spHandler = GetEventsHandler()) {
                std::shared_ptr<COmbrixBaseSocket> spSelf = shared_from_this();
                // The lock is released before the callback, and the next receive starts only after
                // it returns, so the bytes stay put meanwhile. Only the first nBytes belong to
                // this datagram: after one of 100 bytes, one of 20 can leave old data from index
                // 20 on.
                spHandler->OnDataReceived(static_cast<std::uint32_t>(nBytes), m_vReceiveBuffer, spSelf);
            }
        } else if (error != asio::error::operation_aborted && error != asio::error::connection_reset &&
                   error != asio::error::connection_refused) {
            Endpoint sender;
            {
                std::lock_guard<std::recursive_mutex> lock(m_mutex);
                sender = m_receiveEndpoint;
            }
            ReportError(NetworkErrorCategory::eReceive, error, &sender);
        }
        // An aborted receive belongs to a socket that was closed: a Listen
        // since then has started its own receive, and a second one would
        // share its buffer.
        if (error == asio::error::operation_aborted) {
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Checked under the same lock that Close takes to set eClosing, so no receive is started
        // once closing has begun.
        if (IsOpen()) {
            StartReceive();
        }
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixAsioUDPSocket::Send(const std::shared_ptr<IOmbrixStorage>& spStorage)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return SendData(spStorage, kBroadcastAddress);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixAsioUDPSocket::SendTo(const std::shared_ptr<IOmbrixStorage>& spStorage, std::uint32_t nAddress)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return SendData(spStorage, nAddress);
    }
    OMBRIX_CATCH_ALL(return false;)
}

// Sends within the call and hands the outcome to the caller through the return value and strText,
// without involving the events handler. strText is emptied on success.
ErrorCode COmbrixAsioUDPSocket::SendToNow(const std::shared_ptr<IOmbrixStorage>& spStorage, std::uint32_t nAddress,
                                          std::string& strText)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!IsOpen()) {
            strText = "the socket is not open";
            return ErrorCode::eNotConnected;
        }
        const std::uint8_t* pData = nullptr;
        std::uint32_t nSize = 0;
        if (!ombrix::sockets::GetStorageBytes(spStorage, pData, nSize)) {
            strText = "the storage holds no bytes to send";
            return ErrorCode::eInvalidArgument;
        }
        error_code error;
        // As the socket is non-blocking, a full send buffer comes back as a would_block error
        // instead of stalling the caller while m_mutex is held.
        m_socket.send_to(asio::buffer(pData, nSize), Endpoint(ombrix::sockets::MakeAddressV4(nAddress), m_nPort.load()), 0,
                         error);
        if (!error) {
            strText.clear();
            return ErrorCode::eSuccess;
        }
        return ombrix::sockets::GetErrorCode(error, strText);
    }
    OMBRIX_CATCH_ALL(strText = "failed"; return ErrorCode::eUnknown;)
}

bool COmbrixAsioUDPSocket::SendData(const std::shared_ptr<IOmbrixStorage>& spStorage, std::uint32_t nAddress)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Reopens the socket when the state says open but the handle is not. In any other state a
        // closed handle fails at the next check.
        if (m_eState.load() == SocketState::eOpen && !m_socket.is_open() && !OpenSocket()) {
            return false;
        }
        if (!m_socket.is_open()) {
            return false;
        }
        const std::uint8_t* pData = nullptr;
        std::uint32_t nSize = 0;
        if (!ombrix::sockets::GetStorageBytes(spStorage, pData, nSize)) {
            OMBRIX_LOG(3, "COmbrixAsioUDPSocket::SendData - storage holds no bytes to send.");
            return false;
        }
        const Endpoint destination(ombrix::sockets::MakeAddressV4(nAddress), m_nPort.load());
        auto self = shared_from_this();
        // Asio does not copy the bytes, so the handler holds spStorage to keep pData valid until
        // completion. The destination is captured for the error report. Returning true means only
        // that the send was started; OnSent learns the result.
        m_socket.async_send_to(asio::buffer(pData, nSize), destination,
                               asio::bind_executor(m_strand, [self, spStorage, destination](const error_code& error,
                                                                                            std::size_t nBytes) {
                                   self->OnSent(error, nBytes, spStorage, destination);
                               }));
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixAsioUDPSocket::OnSent(const error_code& error, std::size_t nBytes,
                                  const std::shared_ptr<IOmbrixStorage>& spStorage, const Endpoint& destination)
{
    try {
        if (error) {
            ReportError(NetworkErrorCategory::eSend, error, &destination);
            return;
        }
        if (std::shared_ptr<IOmbrixSocketEvents> spHandler = GetEventsHandler()) {
            spHandler->OnSent(static_cast<std::uint32_t>(nBytes), spStorage);
        }
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixAsioUDPSocket::SetTimer(std::uint16_t nSeconds)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The period is stored before the timer is touched because cancelling cannot recall an
        // expiry already queued. With SetTimer(0), such an OnTimer still runs, but reads 0 and
        // does not re-arm.
        m_nTimeout = nSeconds;
        if (nSeconds == 0) {
            StopTimer();
        } else {
            ArmTimer(nSeconds);
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

// Under m_mutex. Re-arming cancels a pending wait, whose handler then sees
// the silent "aborted".
void COmbrixAsioUDPSocket::ArmTimer(std::uint32_t nSeconds)
{
    m_timer.expires_after(std::chrono::seconds(nSeconds));
    auto self = shared_from_this();
    m_timer.async_wait([self](const error_code& error) { self->OnTimer(error); });
}

void COmbrixAsioUDPSocket::OnTimer(const error_code& error)
{
    try {
        if (error) {
            if (error != asio::error::operation_aborted) {
                OMBRIX_LOG(3, "COmbrixAsioUDPSocket::OnTimer - failed with: " << error.message() << " [error code = "
                                                                              << error.value() << "].");
            }
            return;
        }
        if (std::shared_ptr<IOmbrixSocketEvents> spHandler = GetEventsHandler()) {
            spHandler->OnTimer();
        }
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The period is read after the callback, so a SetTimer made inside it takes effect at
        // once. The new wait also starts only now: with a period of 5 seconds and a callback
        // taking 2, events come about 7 seconds apart.
        const std::uint32_t nPeriod = m_nTimeout.load();
        if (IsOpen() && nPeriod != 0) {
            ArmTimer(nPeriod);
        }
    }
    OMBRIX_CATCH_ALL()
}

// The cancelled wait completes with operation_aborted, which OnTimer ignores. m_nTimeout is left
// as it is.
void COmbrixAsioUDPSocket::StopTimer()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_timer.cancel();
    } catch (const boost::system::system_error& failure) {
        OMBRIX_LOG(3, "COmbrixAsioUDPSocket::StopTimer - cancel timer failed with: "
                          << failure.code().message() << " [error code = " << failure.code().value() << "].");
    }
    OMBRIX_CATCH_ALL()
}

// Returns before the socket is closed, and also returns true when there was nothing to close.
// Setting eClosing at once makes IsOpen false, which stops new receives and SendToNow.
bool COmbrixAsioUDPSocket::Close()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_socket.is_open()) {
            m_eState = SocketState::eClosing;
            auto self = shared_from_this();
            asio::post(m_strand, [self]() { self->OnClose(); });
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixAsioUDPSocket::OnClose()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const SocketState eState = m_eState.load();
        // Two quick Close calls post two of these: the first leaves eClosed and the second ends
        // here. The check also spares a socket that was opened again in between.
        if (eState != SocketState::eClosing) {
            OMBRIX_LOG(3, "COmbrixAsioUDPSocket::OnClose - invalid socket state: " << static_cast<int>(eState));
            return;
        }
        if (m_nTimeout.load() != 0) {
            StopTimer();
        }
        closeSocket();
    }
    OMBRIX_CATCH_ALL()
}

// Called by OnClose and by Listen after a failed bind. Closing the socket makes a pending receive
// complete with operation_aborted, which ends the receive loop.
void COmbrixAsioUDPSocket::closeSocket()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_eState = SocketState::eClosed;
        error_code error;
        m_socket.shutdown(asio::socket_base::shutdown_both, error);
        // A datagram socket without a peer normally answers shutdown with not_connected, so that
        // result is not logged.
        if (error && error != asio::error::not_connected) {
            OMBRIX_LOG(3, "COmbrixAsioUDPSocket::closeSocket - socket shutdown failed with: "
                              << error.message() << " [error code = " << error.value() << "].");
        }
        m_socket.close(error);
        if (error) {
            OMBRIX_LOG(3, "COmbrixAsioUDPSocket::closeSocket - socket close failed with: "
                              << error.message() << " [error code = " << error.value() << "].");
        }
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixAsioUDPSocket::IsConnected()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return IsOpen();
    }
    OMBRIX_CATCH_ALL(return false;)
}

// For the remote side this gives the sender of the last datagram received, not a fixed peer. It
// returns 0 when the socket is not open or the local lookup fails.
std::uint32_t COmbrixAsioUDPSocket::GetIPAddress(bool bRemote)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!IsOpen()) {
            OMBRIX_LOG(2, "COmbrixAsioUDPSocket::GetIPAddress - socket is closed.");
            return 0;
        }
        if (bRemote) {
            return ombrix::sockets::GetIPAddress(m_senderEndpoint.address());
        }
        error_code error;
        const Endpoint local = m_socket.local_endpoint(error);
        if (error) {
            OMBRIX_LOG(3, "COmbrixAsioUDPSocket::GetIPAddress - failed to retrive socket endpoint.");
            return 0;
        }
        return ombrix::sockets::GetIPAddress(local.address());
    }
    OMBRIX_CATCH_ALL(return 0;)
}

// Builds a description from whatever addresses are known: with both it reads "UDP socket[local
// address L - remote address R]", with neither just "UDP socket". pRemote is null for open and
// bind errors, which have no remote side.
void COmbrixAsioUDPSocket::ReportError(NetworkErrorCategory eCategory, const error_code& error,
                                       const Endpoint* pRemote)
{
    try {
        std::string strText;
        const ErrorCode eCode = ombrix::sockets::GetErrorCode(error, strText);

        std::string strLocal;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            error_code localError;
            const Endpoint local = m_socket.local_endpoint(localError);
            // The lookup fails when the socket never opened; the local part is then left out and
            // the original error is still reported.
            if (!localError) {
                strLocal = "local address " + ombrix::sockets::GetEndpointString(local.address(), local.port());
            }
        }
        std::string strAddress = strLocal;
        if (pRemote != nullptr) {
            if (!strLocal.empty()) {
                strAddress += " - ";
            }
            strAddress += "remote address " + ombrix::sockets::GetEndpointString(pRemote->address(), pRemote->port());
        }
        std::string strDescription = "UDP socket";
        if (!strAddress.empty()) {
            strDescription += "[" + strAddress + "]";
        }
        HandleNetworkError(eCategory, strDescription, eCode, strText);
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::sockets
