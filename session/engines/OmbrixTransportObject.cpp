#include "session/engines/COmbrixTransportObject.h"

#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/engines/IOmbrixTransportEvents.h"
#include "session/sockets/OmbrixErrorCodes.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::engines {

using ombrix::sockets::ErrorCode;
using ombrix::sockets::COmbrixBaseSocket;

using namespace ombrix::messages;

namespace {

// What tells that the peer is no longer there, as opposed to a time-out
// report or a failure of one operation. A send time-out only says that a
// write is slow: the write goes on, and a peer that truly stopped reading is
// caught by the send-queue limit.
bool IsClosingError(NetworkErrorCategory eCategory, ErrorCode eCode)
{
    return eCategory == NetworkErrorCategory::eSend || ombrix::sockets::IsConnectionGone(eCode);
}

}  // namespace

COmbrixTransportObject::COmbrixTransportObject(const std::shared_ptr<IOmbrixTransportEvents>& spEvents,
                                               const std::shared_ptr<COmbrixBaseSocket>& spSocket)
    : m_wpEvents(spEvents), m_spSocket(spSocket)
{
}

COmbrixTransportObject::~COmbrixTransportObject() = default;

bool COmbrixTransportObject::SendData(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    try {
        if (!spMessage) {
            OMBRIX_LOG(3, "COmbrixTransportObject::SendData - invalid data.");
            return false;
        }
        std::shared_ptr<COmbrixBaseSocket> spSocket = GetSocket();
        if (!spSocket || !spSocket->IsConnected()) {
            OMBRIX_LOG(3, "COmbrixTransportObject::SendData - invalid socket.");
            return false;
        }
        auto spStorage = std::make_shared<COmbrixMemStorage>(COmbrixMemStorage::kSendGrowStep);
        if (!spMessage->Serialize(*spStorage)) {
            OMBRIX_LOG(3, "COmbrixTransportObject::SendData - failed to save message.");
            return false;
        }
        return QueueOnSocket(spSocket, spStorage);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTransportObject::SendSerialized(const std::shared_ptr<IOmbrixStorage>& spStorage)
{
    try {
        if (!spStorage) {
            OMBRIX_LOG(3, "COmbrixTransportObject::SendData - invalid data.");
            return false;
        }
        std::shared_ptr<COmbrixBaseSocket> spSocket = GetSocket();
        if (!spSocket || !spSocket->IsConnected()) {
            OMBRIX_LOG(3, "COmbrixTransportObject::SendData - invalid socket.");
            return false;
        }
        return QueueOnSocket(spSocket, spStorage);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTransportObject::QueueOnSocket(const std::shared_ptr<COmbrixBaseSocket>& spSocket,
                                           const std::shared_ptr<IOmbrixStorage>& spStorage)
{
    if (!spSocket->Send(spStorage)) {
        return false;
    }
    const std::uint64_t nQueued = spSocket->GetQueuedSendBytes();
    if (nQueued > m_nSendQueueLimit.load()) {
        OMBRIX_LOG(2, "COmbrixTransportObject::SendData - the peer does not read, closing the connection ["
                          << nQueued << " bytes unsent].");
        DropPeer(NetworkErrorCategory::eSend, ErrorCode::eNoBufferSpace, "the peer does not read");
        return false;
    }
    return true;
}

std::uint64_t COmbrixTransportObject::GetQueuedSendBytes() const
{
    std::shared_ptr<COmbrixBaseSocket> spSocket = GetSocket();
    return spSocket ? spSocket->GetQueuedSendBytes() : 0;
}

bool COmbrixTransportObject::CanTakeUpdate()
{
    if (IsPeerGone()) {
        return false;
    }
    const std::uint64_t nUnsent = GetQueuedSendBytes();
    if (nUnsent == 0) {
        m_nStalledSinceMs.store(kNotStalled);
        return true;
    }
    const std::int64_t nNow = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
    std::int64_t nSince = kNotStalled;
    if (m_nStalledSinceMs.compare_exchange_strong(nSince, nNow)) {
        return false;
    }
    if (nNow - nSince > m_nStallLimitMs.load()) {
        OMBRIX_LOG(2, "COmbrixTransportObject::CanTakeUpdate - the peer took no update for "
                          << (nNow - nSince) << " ms, closing the connection [" << nUnsent << " bytes unsent].");
        DropPeer(NetworkErrorCategory::eSend, ErrorCode::eNoBufferSpace, "the peer does not read");
    }
    return false;
}

void COmbrixTransportObject::Close()
{
    try {
        std::shared_ptr<COmbrixBaseSocket> spSocket;
        {
            std::lock_guard<std::mutex> lock(m_socketMutex);
            spSocket.swap(m_spSocket);
        }
        if (spSocket) {
            spSocket->Close();
        }
        m_nPeerMCSId.store(0);
    }
    OMBRIX_CATCH_ALL()
}

std::shared_ptr<COmbrixBaseSocket> COmbrixTransportObject::GetSocket() const
{
    std::lock_guard<std::mutex> lock(m_socketMutex);
    return m_spSocket;
}

void COmbrixTransportObject::OnConnected(bool& bKeepReceiving)
{
    try {
        if (std::shared_ptr<IOmbrixTransportEvents> spEvents = m_wpEvents.lock()) {
            spEvents->OnConnected(shared_from_this(), bKeepReceiving);
        }
    }
    OMBRIX_CATCH_ALL()
}

std::uint32_t COmbrixTransportObject::GetBytesNeeded(std::uint32_t nBytesReceived, std::vector<std::uint8_t>& vBuffer)
{
    try {
        if (m_bBrokenStream.load()) {
            return 0;
        }
        const std::uint32_t nHeld = static_cast<std::uint32_t>(std::min<std::size_t>(nBytesReceived, vBuffer.size()));
        if (nHeld >= COmbrixMessageBase::kHeaderSize) {
            const std::uint32_t nSize = COmbrixMessageFactory::GetMessageSize(vBuffer.data(), nHeld);
            if (nSize < COmbrixMessageBase::kHeaderSize || nSize > kMaxMessageSize || nSize < nHeld) {
                // The stream is out of step for good: end this read, and close
                // when its bytes are handed over, on this same thread.
                m_bBrokenStream.store(true);
                return 0;
            }
        }
        std::shared_ptr<IOmbrixTransportEvents> spEvents = m_wpEvents.lock();
        return spEvents ? spEvents->GetBytesNeeded(nHeld, vBuffer.data()) : 0;
    }
    OMBRIX_CATCH_ALL(return 0;)
}

bool COmbrixTransportObject::OnDataReceived(std::uint32_t nBytes, std::vector<std::uint8_t>& vBuffer,
                                            const std::shared_ptr<COmbrixBaseSocket>& /*spSocket*/)
{
    try {
        if (m_bBrokenStream.load()) {
            OMBRIX_LOG(3, "COmbrixTransportObject::OnDataReceived - invalid message header, closing the connection.");
            DropPeer(NetworkErrorCategory::eReceive, ErrorCode::eMessageSize, "invalid message header");
            return true;
        }
        if (std::shared_ptr<IOmbrixTransportEvents> spEvents = m_wpEvents.lock()) {
            const std::uint32_t nHeld = static_cast<std::uint32_t>(std::min<std::size_t>(nBytes, vBuffer.size()));
            spEvents->OnReceivedEvent(nHeld, vBuffer.data(), shared_from_this());
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTransportObject::OnSent(std::uint32_t /*nBytes*/, const std::shared_ptr<IOmbrixStorage>& spStorage)
{
    try {
        if (std::shared_ptr<IOmbrixTransportEvents> spEvents = m_wpEvents.lock()) {
            spEvents->OnDataSent(spStorage, shared_from_this());
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTransportObject::OnNetworkError(NetworkErrorCategory eCategory, ErrorCode eCode, std::string& strText)
{
    try {
        // What fails on a connection this side closed is only that close.
        if (!GetSocket()) {
            return true;
        }
        if (IsClosingError(eCategory, eCode)) {
            m_bPeerGone.store(true);
        }
        if (eCategory == NetworkErrorCategory::eReceiveTimedOut) {
            m_bReceiveTimedOut.store(true);
        }
        RaiseNetworkError(eCategory, eCode, strText);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixTransportObject::RaiseNetworkError(NetworkErrorCategory eCategory, ErrorCode eCode,
                                               const std::string& strText)
{
    // The engine names itself as the source when it passes the event on.
    auto spEvent =
        ombrix::sockets::MakeNetworkErrorEvent(NetworkErrorSource{}, eCategory, eCode, strText, m_nPeerMCSId.load());
    if (!spEvent) {
        return;
    }
    if (std::shared_ptr<IOmbrixTransportEvents> spEvents = m_wpEvents.lock()) {
        spEvents->OnNetworkError(spEvent);
    }
}

void COmbrixTransportObject::DropPeer(NetworkErrorCategory eCategory, ErrorCode eCode, const std::string& strText)
{
    m_bPeerGone.store(true);
    if (m_bDropped.exchange(true)) {
        return;
    }
    // The peer id goes with Close; the report still names the peer.
    RaiseNetworkError(eCategory, eCode, strText);
    Close();
}

}  // namespace ombrix::engines
