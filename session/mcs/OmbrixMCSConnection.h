#pragma once
// One MCS connection to a peer: it owns the TCP socket, cuts the byte stream
// into whole messages by the header's total size, hands each to its owner and
// writes outgoing messages. It also carries the ids the MCS domain attaches
// to it; those are written by the layer's handlers and read on other I/O
// threads, so they are atomic.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "session/sockets/IOmbrixSocketEvents.h"

namespace ombrix::sockets { class COmbrixBaseSocket; }
namespace ombrix::messages { class COmbrixMessageBase; }

namespace ombrix::mcs {

class COmbrixMCSConnection;

// The connection's owner: the MCS provider, and the node controller above it.
class IOmbrixMCSConnectionEvents {
public:
    virtual ~IOmbrixMCSConnectionEvents() = default;
    virtual void OnConnected(const std::shared_ptr<COmbrixMCSConnection>& connection) = 0;
    virtual void OnReceiveEvent(const std::shared_ptr<COmbrixMCSConnection>& connection,
                                const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message) = 0;
    // The type id read back from the written bytes.
    virtual void OnSent(const std::shared_ptr<COmbrixMCSConnection>& connection, std::uint32_t messageType) = 0;
    // An event to pass upward: here, a network error.
    virtual void OnIndication(const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message) = 0;
    // The outgoing connect failed; it was reported through OnIndication and
    // the connection has closed and let go of its socket. Nothing more will
    // come on it.
    virtual void OnConnectFailed(const std::shared_ptr<COmbrixMCSConnection>& connection) = 0;
};

class COmbrixMCSConnection : public ombrix::sockets::IOmbrixSocketEvents, public std::enable_shared_from_this<COmbrixMCSConnection> {
public:
    // The creator makes the connection the socket's events sink.
    COmbrixMCSConnection(const std::shared_ptr<IOmbrixMCSConnectionEvents>& eventsHandler,
                         const std::shared_ptr<ombrix::sockets::COmbrixBaseSocket>& socket, std::uint8_t topProvider);
    ~COmbrixMCSConnection() override;

    // Closes and releases the socket and clears the ids.
    void Close();
    bool Send(const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message);
    std::uint32_t GetIPAddress(bool remote);
    bool IsConnected();

    std::uint8_t IsTopProvider() const { return m_bTopProvider; }
    std::uint32_t GetDomainId() const { return m_nDomainId.load(); }
    void SetDomainId(std::uint32_t domainId) { m_nDomainId.store(domainId); }
    std::int64_t GetNodeId() const { return m_nNodeId.load(); }
    void SetNodeId(std::int64_t nodeId) { m_nNodeId.store(nodeId); }
    std::uint16_t GetUserId() const { return m_nUserId.load(); }
    void SetUserId(std::uint16_t userId) { m_nUserId.store(userId); }
    std::uint16_t GetChannelId() const { return m_nChannelId.load(); }
    void SetChannelId(std::uint16_t channelId) { m_nChannelId.store(channelId); }

    // IOmbrixSocketEvents
    void OnConnected(bool& bKeepReceiving) override;
    std::uint32_t GetBytesNeeded(std::uint32_t nBytesReceived, std::vector<std::uint8_t>& vBuffer) override;
    bool OnDataReceived(std::uint32_t nBytes, std::vector<std::uint8_t>& vBuffer,
                        const std::shared_ptr<ombrix::sockets::COmbrixBaseSocket>& spSocket) override;
    bool OnSent(std::uint32_t nBytes, const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage) override;
    bool OnNetworkError(ombrix::messages::NetworkErrorCategory eCategory, ombrix::sockets::ErrorCode eCode, std::string& strText) override;

private:
    std::shared_ptr<ombrix::sockets::COmbrixBaseSocket> GetSocket() const;
    bool RaiseNetworkError(ombrix::messages::NetworkErrorCategory eCategory, ombrix::sockets::ErrorCode eCode, const std::string& strText);
    void ReleaseFailedConnect();
    // A header that cannot be framed leaves the stream out of step for good.
    void CloseBrokenStream();

    std::weak_ptr<IOmbrixMCSConnectionEvents> m_wpEventsHandler;
    // Only guards the pointer itself: Close may run on a worker thread while an
    // I/O thread sends; never held while calling into the socket.
    mutable std::mutex m_socketMutex;
    std::shared_ptr<ombrix::sockets::COmbrixBaseSocket> m_spSocket;
    const std::uint8_t m_bTopProvider;
    std::atomic<std::uint32_t> m_nDomainId{0};
    std::atomic<std::int64_t> m_nNodeId{0};
    std::atomic<std::uint16_t> m_nUserId{0};
    std::atomic<std::uint16_t> m_nChannelId{0};
    // Set by the framing rule, acted on when the socket hands over the bytes.
    std::atomic<bool> m_bBrokenStream{false};
};

// The stream framing rule and the two packet routines.
class COmbrixMCSUtils {
public:
    static std::uint32_t GetBytesNeeded(std::uint32_t nBytes, const std::vector<std::uint8_t>& vBuffer);
    static bool ReceivePacket(std::uint32_t nBytes, const std::vector<std::uint8_t>& vBuffer,
                              std::shared_ptr<ombrix::messages::COmbrixMessageBase>& spMessage);
    static bool SendPacket(std::shared_ptr<ombrix::sockets::COmbrixBaseSocket> spSocket, std::shared_ptr<ombrix::messages::COmbrixMessageBase> spMessage);
    // Whether a header announcing this total size can be framed by a socket
    // whose reads hold at most nBufferSize bytes.
    static bool IsFrameSizeValid(std::uint32_t nSize, std::size_t nBufferSize);
};

}  // namespace ombrix::mcs
