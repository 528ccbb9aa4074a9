#include "session/mcs/OmbrixMCSConnection.h"

#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixBaseStorage.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::mcs {

using ombrix::sockets::COmbrixBaseSocket;
using ombrix::sockets::ErrorCode;

using namespace ombrix::messages;

COmbrixMCSConnection::COmbrixMCSConnection(const std::shared_ptr<IOmbrixMCSConnectionEvents>& eventsHandler,
                                           const std::shared_ptr<COmbrixBaseSocket>& socket,
                                           std::uint8_t topProvider)
    : m_wpEventsHandler(eventsHandler), m_spSocket(socket), m_bTopProvider(topProvider)
{
}

COmbrixMCSConnection::~COmbrixMCSConnection() = default;

std::shared_ptr<COmbrixBaseSocket> COmbrixMCSConnection::GetSocket() const
{
    std::lock_guard<std::mutex> lock(m_socketMutex);
    return m_spSocket;
}

void COmbrixMCSConnection::Close()
{
    std::shared_ptr<COmbrixBaseSocket> socket;
    {
        std::lock_guard<std::mutex> lock(m_socketMutex);
        socket.swap(m_spSocket);
    }
    if (socket) {
        socket->Close();
    }
    m_nDomainId.store(0);
    m_nNodeId.store(0);
    m_nUserId.store(0);
    m_nChannelId.store(0);
}

bool COmbrixMCSConnection::Send(const std::shared_ptr<COmbrixMessageBase>& message)
{
    try {
        auto socket = GetSocket();
        if (!socket || !socket->IsConnected()) {
            return false;
        }
        return COmbrixMCSUtils::SendPacket(socket, message);
    }
    OMBRIX_CATCH_ALL(return false;)
}

std::uint32_t COmbrixMCSConnection::GetIPAddress(bool remote)
{
    try {
        auto socket = GetSocket();
        if (!socket || !socket->IsConnected()) {
            return 0;
        }
        return socket->GetIPAddress(remote);
    }
    OMBRIX_CATCH_ALL(return 0;)
}

bool COmbrixMCSConnection::IsConnected()
{
    try {
        auto socket = GetSocket();
        return socket && socket->IsConnected();
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMCSConnection::OnConnected(bool& bKeepReceiving)
{
    try {
        if (auto handler = m_wpEventsHandler.lock()) {
            handler->OnConnected(shared_from_this());
        }
    }
    OMBRIX_CATCH_ALL()
}

std::uint32_t COmbrixMCSConnection::GetBytesNeeded(std::uint32_t nBytesReceived, std::vector<std::uint8_t>& vBuffer)
{
    try {
        if (m_bBrokenStream.load()) {
            return 0;
        }
        if (nBytesReceived >= COmbrixMessageBase::kHeaderSize) {
            const std::uint32_t size =
                COmbrixMessageFactory::GetMessageSize(vBuffer.data(), nBytesReceived);
            if (!COmbrixMCSUtils::IsFrameSizeValid(size, kMaxReadSize)) {
                // End the read here; the bytes are handed over and the stream
                // is closed then, on the same thread.
                m_bBrokenStream.store(true);
                return 0;
            }
        }
        return COmbrixMCSUtils::GetBytesNeeded(nBytesReceived, vBuffer);
    }
    OMBRIX_CATCH_ALL(return 0;)
}

bool COmbrixMCSConnection::OnDataReceived(std::uint32_t nBytes, std::vector<std::uint8_t>& vBuffer,
                                          const std::shared_ptr<COmbrixBaseSocket>& spSocket)
{
    try {
        if (m_bBrokenStream.load()) {
            CloseBrokenStream();
            return true;
        }
        auto handler = m_wpEventsHandler.lock();
        if (!handler) {
            return true;
        }
        std::shared_ptr<COmbrixMessageBase> message;
        if (!COmbrixMCSUtils::ReceivePacket(nBytes, vBuffer, message)) {
            OMBRIX_LOG(3, "COmbrixMCSConnection::OnDataReceived - failed to read message.");
            return true;
        }
        handler->OnReceiveEvent(shared_from_this(), message);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMCSConnection::CloseBrokenStream()
{
    // Only the first read after the bad header gets here: the socket is
    // closing from now on and reads no more.
    auto socket = GetSocket();
    if (!socket || !socket->IsConnected()) {
        return;
    }
    OMBRIX_LOG(3, "COmbrixMCSConnection::OnDataReceived - invalid message size in header, closing the connection.");
    socket->Close();
    RaiseNetworkError(NetworkErrorCategory::eReceive, ErrorCode::eMessageSize, "invalid message size in header");
}

bool COmbrixMCSConnection::OnSent(std::uint32_t nBytes, const std::shared_ptr<IOmbrixStorage>& spStorage)
{
    try {
        auto handler = m_wpEventsHandler.lock();
        if (!handler) {
            return true;
        }
        std::uint32_t type = 0;
        if (auto storage = std::dynamic_pointer_cast<COmbrixBaseStorage>(spStorage)) {
            type = COmbrixMessageFactory::GetMessageType(*storage);
        }
        handler->OnSent(shared_from_this(), type);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSConnection::OnNetworkError(NetworkErrorCategory eCategory, ErrorCode eCode, std::string& strText)
{
    try {
        const bool reported = RaiseNetworkError(eCategory, eCode, strText);
        if (eCategory == NetworkErrorCategory::eConnect) {
            ReleaseFailedConnect();
        }
        return reported;
    }
    OMBRIX_CATCH_ALL(return false;)
}

// A connect that failed leaves a socket that will never carry anything: it is
// closed, which frees its descriptor, and the owner lets the connection go,
// however often the session above connects again.
void COmbrixMCSConnection::ReleaseFailedConnect()
{
    Close();
    if (auto handler = m_wpEventsHandler.lock()) {
        handler->OnConnectFailed(shared_from_this());
    }
}

bool COmbrixMCSConnection::RaiseNetworkError(NetworkErrorCategory eCategory, ErrorCode eCode,
                                             const std::string& strText)
{
    auto event =
        ombrix::sockets::MakeNetworkErrorEvent(NetworkErrorSource::eMCSConnection, eCategory, eCode, strText, m_nUserId.load());
    if (!event) {
        return false;
    }
    if (auto handler = m_wpEventsHandler.lock()) {
        handler->OnIndication(event);
    }
    return true;
}

}  // namespace ombrix::mcs
