#pragma once
// The socket every owner holds. The sink is weak so a socket never keeps its
// owner alive; it is locked afresh for each call.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "session/sockets/IOmbrixSocketEvents.h"
#include "session/sockets/OmbrixErrorCodes.h"
#include "session/messages/OmbrixNetworkErrors.h"
#include "session/sockets/OmbrixSocketState.h"

namespace ombrix::messages { class IOmbrixStorage; }

namespace ombrix::sockets {

class COmbrixBaseSocket {
public:
    COmbrixBaseSocket() = default;
    COmbrixBaseSocket(const COmbrixBaseSocket&) = delete;
    COmbrixBaseSocket& operator=(const COmbrixBaseSocket&) = delete;
    virtual ~COmbrixBaseSocket();

    // IPv4 addresses are in network byte order as they lie in memory.
    virtual bool Connect(std::uint32_t nAddress, std::uint16_t nPort);
    virtual bool Listen(std::uint16_t nPort);
    virtual bool Close();
    virtual bool IsConnected();
    virtual bool Send(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage);
    virtual bool SendSync(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage);
    virtual bool SendTo(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage, std::uint32_t nAddress);
    // One datagram handed to the system at once, never waiting: the result is
    // known before the call returns (eSuccess, or the failure with its text),
    // so a sender can tell which of several destinations failed. No OnSent or
    // OnNetworkError follows. Only datagram sockets support it.
    virtual ErrorCode SendToNow(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage, std::uint32_t nAddress,
                                std::string& strText);
    virtual bool SetTimer(std::uint16_t nSeconds);
    virtual std::uint32_t GetIPAddress(bool bRemote);
    // Bytes queued by Send and not yet written; 0 for a socket without a send
    // queue. An owner can tell a peer that reads too slowly by it.
    virtual std::uint64_t GetQueuedSendBytes() const;

    bool SetEventsHandler(const std::shared_ptr<IOmbrixSocketEvents>& spHandler);
    void SetTimeout(std::uint32_t nSeconds) { m_nTimeout.store(nSeconds); }
    std::uint32_t GetTimeout() const { return m_nTimeout.load(); }
    std::shared_ptr<IOmbrixSocketEvents> GetEventsHandler();
    SocketState GetState() const { return m_eState.load(); }

protected:
    // The one path by which a failure reaches the owner; changes no state.
    void HandleNetworkError(ombrix::messages::NetworkErrorCategory eCategory, const std::string& strDescription, ErrorCode eCode,
                            std::string strDetail);

    std::mutex m_handlerMutex;  // guards the weak reference itself
    std::weak_ptr<IOmbrixSocketEvents> m_wpEventsHandler;
    std::atomic<std::uint32_t> m_nTimeout{0};
    std::atomic<SocketState> m_eState{SocketState::eClosed};
};

}  // namespace ombrix::sockets
