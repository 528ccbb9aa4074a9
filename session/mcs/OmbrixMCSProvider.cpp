#include "session/mcs/OmbrixMCSProvider.h"

#include <algorithm>

#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixMemoryBuffer.h"
#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMessageBase.h"
#include "platform/logging/OmbrixLog.h"
#include "session/mcs/OmbrixMCSDomain.h"
#include "session/messages/OmbrixMessageTypes.h"

namespace ombrix::mcs {

using ombrix::sockets::COmbrixSocketFactory;
using ombrix::sockets::COmbrixBaseListenerEngine;
using ombrix::sockets::COmbrixBaseSocket;

using ombrix::messages::COmbrixMessageBase;
using ombrix::messages::COmbrixMemStorage;
using ombrix::messages::COmbrixMemoryBuffer;

COmbrixMCSProvider::COmbrixMCSProvider(std::shared_ptr<COmbrixSocketFactory> spSocketFactory,
                                       const std::shared_ptr<IOmbrixMCSIndicationEvents>& indicationSink)
    : COmbrixBaseListenerEngine(std::move(spSocketFactory)), m_wpIndicationSink(indicationSink)
{
}

COmbrixMCSProvider::~COmbrixMCSProvider()
{
    // A connect still under way would complete into a socket without a sink;
    // close those sockets before letting them go.
    for (auto& connection : m_lstNotAssignedConnections) {
        if (connection) {
            connection->Close();
        }
    }
    m_lstNotAssignedConnections.clear();
    m_mapDomains.clear();
}

bool COmbrixMCSProvider::FindDomain(std::uint32_t domainId, std::shared_ptr<COmbrixMCSDomain>& domain)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapDomains.find(domainId);
    if (it == m_mapDomains.end()) {
        return false;
    }
    domain = it->second;
    return domain != nullptr;
}

std::shared_ptr<COmbrixMCSDomain> COmbrixMCSProvider::DomainFor(std::uint32_t domainId, const char* caller)
{
    std::shared_ptr<COmbrixMCSDomain> domain;
    if (!FindDomain(domainId, domain)) {
        OMBRIX_LOG(3, "COmbrixMCSProvider::" << caller << " - domain doesn't exist.");
    }
    return domain;
}

bool COmbrixMCSProvider::CreateDomain(std::uint32_t domainId)
{
    try {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_mapDomains.count(domainId) != 0) {
                OMBRIX_LOG(3, "COmbrixMCSProvider::CreateDomain - domain already exists.");
                return false;
            }
        }
        auto domain = std::make_shared<COmbrixMCSDomain>(domainId);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_mapDomains.emplace(domainId, domain).second) {
            // Another thread added the same id meanwhile.
            OMBRIX_LOG(3, "COmbrixMCSProvider::CreateDomain - domain already exists.");
            return false;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::DeleteDomain(std::uint32_t domainId)
{
    try {
        std::shared_ptr<COmbrixMCSDomain> removed;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_mapDomains.find(domainId);
            if (it == m_mapDomains.end()) {
                OMBRIX_LOG(3, "COmbrixMCSProvider::DeleteDomain - domain doesn't exist.");
                return false;
            }
            removed = it->second;
            m_mapDomains.erase(it);
        }
        // The last holder's release closes the domain's connections, outside
        // the provider mutex.
        removed.reset();
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::AttachUser(std::uint32_t domainId, std::int64_t nodeId)
{
    try {
        const std::shared_ptr<COmbrixMCSDomain> domain = DomainFor(domainId, "AttachUser");
        if (!domain) {
            return false;
        }
        if (m_bTopProvider) {
            OMBRIX_LOG(2, "COmbrixMCSProvider::AttachUser - should not call this for top domain.");
        }
        return domain->DoUserIdRequest(nodeId);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::DetachUser(std::uint32_t domainId, std::uint16_t userId)
{
    try {
        const std::shared_ptr<COmbrixMCSDomain> domain = DomainFor(domainId, "DetachUser");
        if (!domain) {
            return false;
        }
        if (!m_bTopProvider) {
            return true;
        }
        const bool deleted = domain->GetChannelManager().DeleteChannel(userId);
        if (!deleted) {
            OMBRIX_LOG(3, "COmbrixMCSProvider::DetachUser - cannot remove user id");
        }
        return deleted;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::DetachUserIndication(std::uint32_t domainId, std::uint16_t userId, std::int64_t nodeId)
{
    try {
        const std::shared_ptr<COmbrixMCSDomain> domain = DomainFor(domainId, "DetachUserIndication");
        if (!domain) {
            return false;
        }
        const bool sent = domain->DoDeleteListUsers(userId, nodeId);
        if (!sent) {
            OMBRIX_LOG(3, "COmbrixMCSProvider::DetachUserIndication - cannot send detach indication");
        }
        return sent;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::SendDataRequest(std::uint32_t domainId, const MCSConnectionKey& key,
                                         std::int64_t sendingNode, std::uint16_t senderId, std::uint16_t channelId,
                                         const std::shared_ptr<COmbrixMessageBase>& message)
{
    try {
        COmbrixMemStorage storage(4096);
        if (!message || !message->Serialize(storage)) {
            OMBRIX_LOG(3, "COmbrixMCSProvider::SendDataRequest - failed to save message.");
            return false;
        }
        std::uint32_t size = 0;
        storage.GetSize(size);
        COmbrixMemoryBuffer payload(size);
        if (size != 0 && !payload.Append(storage.GetAsMemoryBuffer(), size)) {
            OMBRIX_LOG(3, "COmbrixMCSProvider::SendDataRequest - failed to save message.");
            return false;
        }
        return SendDataRequest(domainId, key, sendingNode, senderId, channelId, payload);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::SendDataRequest(std::uint32_t domainId, const MCSConnectionKey& key,
                                         std::int64_t sendingNode, std::uint16_t senderId, std::uint16_t channelId,
                                         const COmbrixMemoryBuffer& payload)
{
    try {
        const std::shared_ptr<COmbrixMCSDomain> domain = DomainFor(domainId, "SendDataRequest");
        if (!domain) {
            return false;
        }
        return domain->SendDataRequest(key, sendingNode, senderId, channelId, payload);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::GetConnectionInfo(std::uint32_t domainId, const MCSConnectionKey& key,
                                           std::uint32_t& address)
{
    try {
        const std::shared_ptr<COmbrixMCSDomain> domain = DomainFor(domainId, "GetConnectionInfo");
        if (!domain) {
            return false;
        }
        return domain->GetIPAddress(key, address);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::StartAccepting(std::uint16_t port, std::uint32_t timeout)
{
    try {
        if (!m_bTopProvider) {
            return true;
        }
        return StartListening(shared_from_this(), port, timeout);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::StopAccepting()
{
    try {
        if (!m_bTopProvider) {
            return true;
        }
        return StopListening();
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::CreateConnection(std::uint32_t domainId, std::int64_t nodeId,
                                          const std::shared_ptr<COmbrixMCSConnection>& connection)
{
    try {
        const std::shared_ptr<COmbrixMCSDomain> domain = DomainFor(domainId, "CreateConnection");
        if (!domain) {
            return false;
        }
        connection->SetDomainId(domainId);
        return domain->InitializeConnection(nodeId, connection, m_bTopProvider != 0);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::CloseConnection(std::uint32_t domainId, std::int64_t nodeId)
{
    try {
        const std::shared_ptr<COmbrixMCSDomain> domain = DomainFor(domainId, "CloseConnection");
        if (!domain) {
            return false;
        }
        return domain->CloseConnection(nodeId);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::CreateNotAssignedConnection(const std::shared_ptr<COmbrixBaseSocket>& socket,
                                                     std::shared_ptr<COmbrixMCSConnection>& connection)
{
    try {
        std::shared_ptr<IOmbrixMCSConnectionEvents> self = shared_from_this();
        connection = std::make_shared<COmbrixMCSConnection>(self, socket, m_bTopProvider);
        if (socket) {
            socket->SetEventsHandler(connection);
        }
        AddNotAssignedConnection(connection);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMCSProvider::AddNotAssignedConnection(const std::shared_ptr<COmbrixMCSConnection>& connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lstNotAssignedConnections.push_back(connection);
}

bool COmbrixMCSProvider::RemoveNotAssignedConnection(const std::shared_ptr<COmbrixMCSConnection>& connection)
{
    try {
        std::shared_ptr<COmbrixMCSConnection> removed;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = std::find(m_lstNotAssignedConnections.begin(), m_lstNotAssignedConnections.end(), connection);
            if (it != m_lstNotAssignedConnections.end()) {
                removed = *it;
                m_lstNotAssignedConnections.erase(it);
            }
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return true;)
}

bool COmbrixMCSProvider::DispatchIndicationEvent(const std::shared_ptr<COmbrixMessageBase>& message)
{
    try {
        if (!message) {
            OMBRIX_LOG(2, "COmbrixMCSProvider::DispatchIndicationEvent - null message.");
            return false;
        }
        auto sink = m_wpIndicationSink.lock();
        if (!sink) {
            return false;
        }
        return sink->OnIndication(message);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::SendNode(std::uint32_t domainId, std::int64_t nodeId)
{
    try {
        const std::shared_ptr<COmbrixMCSDomain> domain = DomainFor(domainId, "SendNode");
        if (!domain) {
            return false;
        }
        return domain->DoListNodes(nodeId);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSProvider::Disconnect(std::uint32_t domainId, std::uint16_t userId,
                                    const std::shared_ptr<COmbrixMessageBase>& message)
{
    try {
        const std::shared_ptr<COmbrixMCSDomain> domain = DomainFor(domainId, "Disconnect");
        if (!domain) {
            return false;
        }
        return domain->Send(MCSConnectionKey{0, userId}, message);
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMCSProvider::OnAccept(const std::shared_ptr<COmbrixBaseSocket>& socket)
{
    try {
        std::shared_ptr<COmbrixMCSConnection> connection;
        if (!CreateNotAssignedConnection(socket, connection)) {
            OMBRIX_LOG(3, "COmbrixMCSProvider::OnAccept - can't create MCS connection.");
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixMCSProvider::OnConnected(const std::shared_ptr<COmbrixMCSConnection>& connection)
{
    try {
        RemoveNotAssignedConnection(connection);
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixMCSProvider::OnReceiveEvent(const std::shared_ptr<COmbrixMCSConnection>& connection,
                                        const std::shared_ptr<COmbrixMessageBase>& message)
{
    try {
        if (!connection || !message || IgnoresTopOnlyRequest(connection, message)) {
            return;
        }
        std::shared_ptr<COmbrixMCSDomain> domain;
        if (!FindDomain(connection->GetDomainId(), domain)) {
            OMBRIX_LOG(2, "COmbrixMCSProvider::OnReceiveEvent - domain doesn't exist.");
            return;
        }
        std::shared_ptr<COmbrixMessageBase> indication;
        bool handled = false;
        switch (static_cast<std::uint32_t>(message->m_nType)) {
        case ombrix::msg::ListNodes:
            handled = domain->OnListNodes(connection, message);
            break;
        case ombrix::msg::UserIdRequest:
            handled = domain->OnUserIdRequest(connection, message);
            break;
        case ombrix::msg::UserIdResponse:
            handled = domain->OnUserIdResponse(connection, message, indication);
            break;
        case ombrix::msg::ChannelJoinRequest:
            handled = domain->OnChannelJoinRequest(connection, message);
            break;
        case ombrix::msg::ChannelJoinResponse:
            handled = domain->OnChannelJoinResponse(connection, message, indication);
            break;
        case ombrix::msg::DeleteListUsers:
            handled = domain->OnDeleteListUsers(connection, message, indication);
            break;
        case ombrix::msg::DomainDisconnect:
            handled = domain->OnDomainDisconnect(connection, message, indication);
            break;
        case ombrix::msg::ChannelSend:
            handled = domain->OnChannelSend(connection, message, indication);
            break;
        case ombrix::msg::ChannelAdmit:
            handled = domain->OnChannelAdmit(connection, message, indication);
            break;
        case ombrix::msg::ChannelExpel:
            handled = domain->OnChannelExpel(connection, message);
            break;
        case ombrix::msg::DataContainer:
        case ombrix::msg::EventGlobal:
            handled = domain->OnForwardMessage(connection, message, indication);
            break;
        default:
            return;
        }
        if (handled && indication) {
            DispatchIndicationEvent(indication);
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixMCSProvider::OnSent(const std::shared_ptr<COmbrixMCSConnection>& connection, std::uint32_t messageType)
{
}

void COmbrixMCSProvider::OnIndication(const std::shared_ptr<COmbrixMessageBase>& message)
{
    try {
        DispatchIndicationEvent(message);
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixMCSProvider::OnConnectFailed(const std::shared_ptr<COmbrixMCSConnection>& connection)
{
    try {
        RemoveNotAssignedConnection(connection);
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixMCSProvider::IgnoresTopOnlyRequest(const std::shared_ptr<COmbrixMCSConnection>& connection,
                                               const std::shared_ptr<COmbrixMessageBase>& message)
{
    const char* name = nullptr;
    switch (static_cast<std::uint32_t>(message->m_nType)) {
    case ombrix::msg::DomainConnectRequest:
        name = "DomainConnectRequest";
        break;
    case ombrix::msg::UserIdRequest:
        name = "UserIdRequest";
        break;
    case ombrix::msg::ChannelJoinRequest:
        name = "ChannelJoinRequest";
        break;
    default:
        return false;
    }
    if (connection->IsTopProvider()) {
        return false;
    }
    OMBRIX_LOG(2, "COmbrixMCSProvider::OnReceiveEvent - "
                      << name << " ignored: a bottom node does not answer it on its upward connection.");
    return true;
}

}  // namespace ombrix::mcs
