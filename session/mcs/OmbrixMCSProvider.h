#pragma once
// The node-level half of the MCS layer: the node's domains, the connections
// that belong to no domain yet, the way from a received PDU to its domain's
// handler, and the way up through the indication sink. The provider mutex
// guards only the domain map and the unassigned list and is never held while
// calling into a domain, a connection, the socket layer or the sink.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "session/sockets/COmbrixBaseListenerEngine.h"
#include "session/sockets/IOmbrixAcceptorEvents.h"
#include "session/mcs/OmbrixMCSConnection.h"
#include "session/mcs/OmbrixMCSConnectionManager.h"

namespace ombrix::sockets { class COmbrixBaseSocket; }
namespace ombrix::messages { class COmbrixMemoryBuffer; }
namespace ombrix::messages { class COmbrixMessageBase; }

namespace ombrix::mcs {

class COmbrixMCSDomain;

// The MCS layer's upward sink; called on I/O threads, it only queues.
class IOmbrixMCSIndicationEvents {
public:
    virtual ~IOmbrixMCSIndicationEvents() = default;
    virtual bool OnIndication(const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message) = 0;
};

class COmbrixMCSProvider : public ombrix::sockets::IOmbrixAcceptorEvents,
                           public IOmbrixMCSConnectionEvents,
                           public ombrix::sockets::COmbrixBaseListenerEngine,
                           public std::enable_shared_from_this<COmbrixMCSProvider> {
public:
    // Its connections' sockets and its listener come from the factory.
    COmbrixMCSProvider(std::shared_ptr<ombrix::sockets::COmbrixSocketFactory> spSocketFactory,
                       const std::shared_ptr<IOmbrixMCSIndicationEvents>& indicationSink);
    ~COmbrixMCSProvider() override;

    // For the session control.
    bool CreateDomain(std::uint32_t domainId);
    bool DeleteDomain(std::uint32_t domainId);
    bool AttachUser(std::uint32_t domainId, std::int64_t nodeId);
    bool DetachUser(std::uint32_t domainId, std::uint16_t userId);
    bool DetachUserIndication(std::uint32_t domainId, std::uint16_t userId, std::int64_t nodeId);
    bool SendDataRequest(std::uint32_t domainId, const MCSConnectionKey& key, std::int64_t sendingNode,
                         std::uint16_t senderId, std::uint16_t channelId,
                         const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message);
    bool SendDataRequest(std::uint32_t domainId, const MCSConnectionKey& key, std::int64_t sendingNode,
                         std::uint16_t senderId, std::uint16_t channelId, const ombrix::messages::COmbrixMemoryBuffer& payload);
    bool GetConnectionInfo(std::uint32_t domainId, const MCSConnectionKey& key, std::uint32_t& address);

    // For the node controller.
    bool StartAccepting(std::uint16_t port, std::uint32_t timeout);
    bool StopAccepting();
    bool CreateConnection(std::uint32_t domainId, std::int64_t nodeId,
                          const std::shared_ptr<COmbrixMCSConnection>& connection);
    bool CloseConnection(std::uint32_t domainId, std::int64_t nodeId);
    bool CreateNotAssignedConnection(const std::shared_ptr<ombrix::sockets::COmbrixBaseSocket>& socket,
                                     std::shared_ptr<COmbrixMCSConnection>& connection);
    bool RemoveNotAssignedConnection(const std::shared_ptr<COmbrixMCSConnection>& connection);
    bool DispatchIndicationEvent(const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message);
    bool SendNode(std::uint32_t domainId, std::int64_t nodeId);
    bool Disconnect(std::uint32_t domainId, std::uint16_t userId, const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message);

    // IOmbrixAcceptorEvents
    void OnAccept(const std::shared_ptr<ombrix::sockets::COmbrixBaseSocket>& socket) override;
    // IOmbrixMCSConnectionEvents
    void OnConnected(const std::shared_ptr<COmbrixMCSConnection>& connection) override;
    void OnReceiveEvent(const std::shared_ptr<COmbrixMCSConnection>& connection,
                        const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message) override;
    void OnSent(const std::shared_ptr<COmbrixMCSConnection>& connection, std::uint32_t messageType) override;
    void OnIndication(const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message) override;
    void OnConnectFailed(const std::shared_ptr<COmbrixMCSConnection>& connection) override;

protected:
    // A bottom node's connections lead up, where only the top node answers
    // DomainConnectRequest, UserIdRequest and ChannelJoinRequest: answering
    // them would register the connection again or change its channels. True,
    // with a level-2 line, when the message is such a request on such a
    // connection.
    bool IgnoresTopOnlyRequest(const std::shared_ptr<COmbrixMCSConnection>& connection,
                               const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message);

    bool FindDomain(std::uint32_t domainId, std::shared_ptr<COmbrixMCSDomain>& domain);
    // The domain a session control call names; empty, with the caller's
    // refusal line, when there is none.
    std::shared_ptr<COmbrixMCSDomain> DomainFor(std::uint32_t domainId, const char* caller);
    void AddNotAssignedConnection(const std::shared_ptr<COmbrixMCSConnection>& connection);

    std::weak_ptr<IOmbrixMCSIndicationEvents> m_wpIndicationSink;
    // Written once while the object is built, read only afterwards.
    std::uint8_t m_bTopProvider = 0;

private:
    std::mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<COmbrixMCSDomain>> m_mapDomains;
    std::list<std::shared_ptr<COmbrixMCSConnection>> m_lstNotAssignedConnections;
};

}  // namespace ombrix::mcs
