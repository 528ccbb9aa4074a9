#pragma once
// One MCS domain: its id, the connections that belong to it and the channels
// opened in it. The handlers run on the I/O thread that read the PDU; the
// senders on their caller's thread. The domain has no lock of its own.
#include <cstdint>
#include <memory>

#include "session/mcs/OmbrixMCSChannelManager.h"
#include "session/mcs/OmbrixMCSConnectionManager.h"

namespace ombrix::messages { class COmbrixMessageBase; }
namespace ombrix::messages { class COmbrixMemoryBuffer; }

namespace ombrix::mcs {

class COmbrixMCSConnection;

class COmbrixMCSDomain {
public:
    using ConnectionPtr = std::shared_ptr<COmbrixMCSConnection>;
    using MessagePtr = std::shared_ptr<ombrix::messages::COmbrixMessageBase>;

    explicit COmbrixMCSDomain(std::uint32_t domainId);
    COmbrixMCSDomain(const COmbrixMCSDomain&) = delete;
    COmbrixMCSDomain& operator=(const COmbrixMCSDomain&) = delete;

    std::uint32_t GetDomainId() const { return m_nDomainId; }
    COmbrixMCSChannelManager& GetChannelManager() { return m_channelManager; }

    // Handlers: the indication is set where something goes up.
    bool OnListNodes(const ConnectionPtr& connection, const MessagePtr& pdu);
    bool OnUserIdRequest(const ConnectionPtr& connection, const MessagePtr& pdu);
    bool OnUserIdResponse(const ConnectionPtr& connection, const MessagePtr& pdu, MessagePtr& indication);
    bool OnChannelJoinRequest(const ConnectionPtr& connection, const MessagePtr& pdu);
    bool OnChannelJoinResponse(const ConnectionPtr& connection, const MessagePtr& pdu, MessagePtr& indication);
    bool OnDeleteListUsers(const ConnectionPtr& connection, const MessagePtr& pdu, MessagePtr& indication);
    bool OnDomainDisconnect(const ConnectionPtr& connection, const MessagePtr& pdu, MessagePtr& indication);
    bool OnChannelSend(const ConnectionPtr& connection, const MessagePtr& pdu, MessagePtr& indication);
    bool OnChannelAdmit(const ConnectionPtr& connection, const MessagePtr& pdu, MessagePtr& indication);
    bool OnChannelExpel(const ConnectionPtr& connection, const MessagePtr& pdu);
    bool OnForwardMessage(const ConnectionPtr& connection, const MessagePtr& message, MessagePtr& indication);

    // Senders and helpers.
    bool SendDataRequest(const MCSConnectionKey& key, std::int64_t sendingNode, std::uint16_t senderId,
                         std::uint16_t channelId, const ombrix::messages::COmbrixMemoryBuffer& payload);
    bool DoListNodes(std::int64_t nodeId);
    bool DoDeleteListUsers(std::uint16_t userId, std::int64_t nodeId);
    bool DoUserIdRequest(std::int64_t nodeId);
    bool DoChannelJoinRequest(const ConnectionPtr& connection, std::uint16_t channelId);
    bool Send(const MCSConnectionKey& key, const MessagePtr& message);
    bool GetIPAddress(const MCSConnectionKey& key, std::uint32_t& address);
    bool InitializeConnection(std::int64_t nodeId, const ConnectionPtr& connection, bool topProvider);
    bool CloseConnection(std::int64_t nodeId);

private:
    const std::uint32_t m_nDomainId;
    COmbrixMCSConnectionManager m_connectionManager;
    COmbrixMCSChannelManager m_channelManager;
};

}  // namespace ombrix::mcs
