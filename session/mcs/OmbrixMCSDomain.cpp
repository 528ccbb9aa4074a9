#include "session/mcs/OmbrixMCSDomain.h"

#include <algorithm>

#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMemoryBuffer.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/OmbrixMCSMessages.h"
#include "platform/logging/OmbrixLog.h"
#include "session/mcs/OmbrixMCSConnection.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "session/mcs/OmbrixPacketParser.h"

namespace ombrix::mcs {

using namespace ombrix::messages;

namespace {

constexpr std::uint16_t kNoUser = MCSConnectionKey::kNoUserId;

}  // namespace

COmbrixMCSDomain::COmbrixMCSDomain(std::uint32_t domainId) : m_nDomainId(domainId) {}

bool COmbrixMCSDomain::OnListNodes(const ConnectionPtr& connection, const MessagePtr& pdu)
{
    try {
        if (!As<COmbrixMessageListNodes>(pdu)) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnListNodes - null message.");
            return false;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::OnUserIdRequest(const ConnectionPtr& connection, const MessagePtr& pdu)
{
    try {
        auto request = As<COmbrixMessageUserIdRequest>(pdu);
        if (!request) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnUserIdRequest - null message.");
            return false;
        }
        auto response = Make<COmbrixMessageUserIdResponse>(ombrix::msg::UserIdResponse);
        if (!response) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnUserIdRequest - can't create UserIdResponse message.");
            return false;
        }
        std::uint16_t userId = 0;
        if (!m_connectionManager.GetUserId(request->m_requestingNode, userId) || userId == 0) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnUserIdRequest - " << "cannot retrieve user id.");
            return false;
        }
        response->m_userId = userId;
        response->m_requestingNode = request->m_requestingNode;
        response->m_domain = request->m_domain;
        response->m_userHandle = request->m_userHandle;
        response->m_reason = 0;
        return connection && connection->Send(response);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::OnUserIdResponse(const ConnectionPtr& connection, const MessagePtr& pdu,
                                        MessagePtr& indication)
{
    try {
        auto response = As<COmbrixMessageUserIdResponse>(pdu);
        if (!response) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnUserIdResponse - null message.");
            return false;
        }
        connection->SetUserId(response->m_userId);
        indication = response;
        // The new user joins the channel numbered as its own id.
        return DoChannelJoinRequest(connection, connection->GetUserId());
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::OnChannelJoinRequest(const ConnectionPtr& connection, const MessagePtr& pdu)
{
    try {
        auto request = As<COmbrixMessageChannelJoinRequest>(pdu);
        if (!request) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnChannelJoinRequest - null message.");
            return false;
        }
        if (m_channelManager.IsPrivateChannel(request->m_nChannelId)) {
            m_channelManager.AdmitUser(request->m_nChannelId, request->m_nOwnerId, request->m_nUserId);
        } else {
            m_connectionManager.SetJoinedChannel(request->m_nNodeId, request->m_nChannelId);
        }
        auto response = Make<COmbrixMessageChannelJoinResponse>(ombrix::msg::ChannelJoinResponse);
        if (!response) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnChannelJoinRequest - can't create ChannelJoinResponse message.");
            return false;
        }
        response->m_nDomain = request->m_nDomain;
        response->m_nNodeId = request->m_nNodeId;
        response->m_nUserId = request->m_nUserId;
        response->m_nChannelId = request->m_nChannelId;
        response->m_nOwnerId = request->m_nOwnerId;
        response->m_nResult = 0;
        return connection && connection->Send(response);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::OnChannelJoinResponse(const ConnectionPtr& connection, const MessagePtr& pdu,
                                             MessagePtr& indication)
{
    try {
        auto response = As<COmbrixMessageChannelJoinResponse>(pdu);
        if (!response) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnChannelJoinResponse - null message.");
            return false;
        }
        // A connection keeps the first channel it joined.
        if (connection->GetChannelId() == 0) {
            connection->SetChannelId(response->m_nChannelId);
        }
        indication = response;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::OnChannelAdmit(const ConnectionPtr& connection, const MessagePtr& pdu, MessagePtr& indication)
{
    try {
        auto admit = As<COmbrixMessageChannelAdmit>(pdu);
        if (!admit) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnChannelAdmit - null message.");
            return false;
        }
        const std::vector<std::uint16_t>& users = admit->m_vecUserIds;
        if (!users.empty()) {
            m_channelManager.ChannelAdmit(admit->m_Channel_id, admit->m_owner_id, users);
        }
        indication = admit;
        const std::uint16_t ownUser = connection->GetUserId();
        if (std::find(users.begin(), users.end(), ownUser) != users.end()) {
            return DoChannelJoinRequest(connection, admit->m_Channel_id);
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::OnChannelExpel(const ConnectionPtr& connection, const MessagePtr& pdu)
{
    try {
        auto expel = As<COmbrixMessageChannelExpel>(pdu);
        if (!expel) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnChannelExpel - null message.");
            return false;
        }
        if (!expel->m_vecUserIds.empty()) {
            return m_channelManager.ChannelExpel(expel->m_Channel_id, expel->m_vecUserIds);
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::OnChannelSend(const ConnectionPtr& connection, const MessagePtr& pdu, MessagePtr& indication)
{
    try {
        auto send = As<COmbrixMessageChannelSend>(pdu);
        if (!send) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnChannelSend - null message.");
            return false;
        }
        const std::uint16_t joined = connection->GetChannelId();
        if (joined == 0) {
            return true;
        }
        const std::uint16_t channel = send->m_nChannelId;
        const bool ownChannel = channel == joined && static_cast<std::int16_t>(joined) > 1000;
        if (!ownChannel && !m_channelManager.CanSend(channel, connection->GetUserId())) {
            return true;
        }
        MessagePtr inner;
        if (!ombrix::mcs::ParseChannelSendPacket(inner, connection->GetIPAddress(true), send)) {
            return true;
        }
        auto event = Make<COmbrixEventMCSSendData>(ombrix::msg::EventMCSSendData);
        if (!event) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnChannelSend - can't create event.");
            return false;
        }
        event->m_nSendingNode = send->m_nSendingNode;
        event->m_nDomain = send->m_nDomain;
        event->m_nSenderId = send->m_nSenderId;
        event->m_nChannelId = send->m_nChannelId;
        event->m_nPriority = send->m_nPriority;
        event->m_nSegmentation = send->m_nSegmentation;
        event->m_spInnerMessage = inner;
        indication = event;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::OnDeleteListUsers(const ConnectionPtr& connection, const MessagePtr& pdu,
                                         MessagePtr& indication)
{
    try {
        auto list = As<COmbrixMessageDeleteListUsers>(pdu);
        if (!list) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnDeleteListUsers - null message.");
            return false;
        }
        auto event = Make<COmbrixEventStudentLeave>(ombrix::msg::EventStudentLeave);
        if (!event) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnDeleteListUsers - can't create event.");
            return false;
        }
        event->m_domain = list->m_domain;
        if (list->m_vecUserInfo.size() != 1) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnDeleteListUsers - can handle only one userId .");
            return false;
        }
        if (!list->GetUserInfo(0, event->m_userId, event->m_nodeId)) {
            return false;
        }
        indication = event;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::OnDomainDisconnect(const ConnectionPtr& connection, const MessagePtr& pdu,
                                          MessagePtr& indication)
{
    try {
        auto disconnect = As<COmbrixMessageDomainDisconnect>(pdu);
        if (!disconnect) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::OnDomainDisconnect - null message.");
            return false;
        }
        bool result = true;
        // The top side closes its caller; a bottom node closes only after its
        // own disconnect went out.
        if (connection->IsTopProvider()) {
            result = m_connectionManager.Close(MCSConnectionKey{disconnect->m_nCallingNode, kNoUser});
        }
        indication = disconnect;
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::OnForwardMessage(const ConnectionPtr& connection, const MessagePtr& message,
                                        MessagePtr& indication)
{
    try {
        indication = message;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::SendDataRequest(const MCSConnectionKey& key, std::int64_t sendingNode,
                                       std::uint16_t senderId, std::uint16_t channelId,
                                       const COmbrixMemoryBuffer& payload)
{
    try {
        auto send = Make<COmbrixMessageChannelSend>(ombrix::msg::ChannelSend);
        if (!send) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::SendDataRequest - can't create ChannelSend message.");
            return false;
        }
        send->m_nSendingNode = sendingNode;
        send->m_nDomain = m_nDomainId;
        send->m_nSenderId = senderId;
        send->m_nChannelId = channelId;
        send->m_nPriority = 0;
        send->m_nSegmentation = 0xC0;
        if (!send->SetData(payload.GetData(), payload.GetSize())) {
            return false;
        }
        return m_connectionManager.Send(key, send);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::DoListNodes(std::int64_t nodeId)
{
    try {
        auto list = Make<COmbrixMessageListNodes>(ombrix::msg::ListNodes);
        if (!list) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::DoListNodes - can't create ListNodes message.");
            return false;
        }
        list->m_domain = m_nDomainId;
        list->m_vecIds.push_back(nodeId);
        return m_connectionManager.Send(MCSConnectionKey{nodeId, kNoUser}, list);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::DoDeleteListUsers(std::uint16_t userId, std::int64_t nodeId)
{
    try {
        auto list = Make<COmbrixMessageDeleteListUsers>(ombrix::msg::DeleteListUsers);
        if (!list) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::DoDeleteListUsers - can't create DeleteListUsers message.");
            return false;
        }
        list->m_domain = m_nDomainId;
        COmbrixMessageDeleteListUsers::UserInfo info;
        info.nUserId = userId;
        info.nNodeId = nodeId;
        list->m_vecUserInfo.push_back(info);
        return m_connectionManager.Send(MCSConnectionKey{nodeId, kNoUser}, list);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::DoUserIdRequest(std::int64_t nodeId)
{
    try {
        auto request = Make<COmbrixMessageUserIdRequest>(ombrix::msg::UserIdRequest);
        if (!request) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::DoUserIdRequest - can't create UserIdRequest message.");
            return false;
        }
        request->m_domain = m_nDomainId;
        request->m_requestingNode = nodeId;
        return m_connectionManager.Send(MCSConnectionKey{nodeId, kNoUser}, request);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::DoChannelJoinRequest(const ConnectionPtr& connection, std::uint16_t channelId)
{
    try {
        auto request = Make<COmbrixMessageChannelJoinRequest>(ombrix::msg::ChannelJoinRequest);
        if (!request) {
            OMBRIX_LOG(3, "COmbrixMCSDomain::DoChannelJoinRequest - can't create ChannelJoinRequest message.");
            return false;
        }
        request->m_nDomain = m_nDomainId;
        request->m_nNodeId = connection->GetNodeId();
        request->m_nUserId = connection->GetUserId();
        request->m_nChannelId = channelId;
        return connection->Send(request);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::Send(const MCSConnectionKey& key, const MessagePtr& message)
{
    try {
        return m_connectionManager.Send(key, message);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::GetIPAddress(const MCSConnectionKey& key, std::uint32_t& address)
{
    try {
        return m_connectionManager.GetIPAddress(key, address);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::InitializeConnection(std::int64_t nodeId, const ConnectionPtr& connection, bool topProvider)
{
    try {
        return m_connectionManager.InitializeConnection(nodeId, connection, topProvider);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSDomain::CloseConnection(std::int64_t nodeId)
{
    try {
        return m_connectionManager.Close(MCSConnectionKey{nodeId, kNoUser});
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::mcs
