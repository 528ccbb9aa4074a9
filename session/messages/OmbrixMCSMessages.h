#pragma once
// The MCS protocol data units, types 10 to 16 and 18 to 22: the domain
// handshake, users, channels, leaving, and ChannelSend, which carries one
// whole inner message as its payload.
#include <cstdint>
#include <string>
#include <vector>

#include "session/messages/COmbrixBodyMessage.h"
#include "session/messages/COmbrixMemoryBuffer.h"
#include "session/messages/COmbrixMessageBase.h"
#include "session/messages/OmbrixMessageTypes.h"

namespace ombrix::messages {

// DomainConnectRequest (10) and DomainConnectResponse (11) share this body.
class COmbrixMessageDomainConnect : public COmbrixBodyMessage<COmbrixMessageDomainConnect> {
public:
    std::int64_t m_calling_node = 0;
    std::uint32_t m_calling_domain = 0;
    std::uint32_t m_called_domain = 0;
    std::int32_t m_up_connection = 0;
    // Domain parameters; this side sends them as 0.
    std::uint16_t m_maximum_channels = 0;
    std::uint16_t m_maximum_users = 0;
    std::uint16_t m_maximum_tokens = 0;
    std::uint16_t m_number_of_priorities = 0;
    std::uint32_t m_minimum_throughput = 0;
    std::uint16_t m_maximum_domain_height = 0;
    std::uint32_t m_maximum_pdu_size = 0;
    std::uint16_t m_protocol_version = 0;
    std::int32_t m_result = 0;
    std::uint8_t m_segmentation = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_calling_node", self.m_calling_node);
        v.Field("m_calling_domain", self.m_calling_domain);
        v.Field("m_called_domain", self.m_called_domain);
        v.Field("m_up_connection", self.m_up_connection);
        v.Field("m_maximum_channels", self.m_maximum_channels);
        v.Field("m_maximum_users", self.m_maximum_users);
        v.Field("m_maximum_tokens", self.m_maximum_tokens);
        v.Field("m_number_of_priorities", self.m_number_of_priorities);
        v.Field("m_minimum_throughput", self.m_minimum_throughput);
        v.Field("m_maximum_domain_height", self.m_maximum_domain_height);
        v.Field("m_maximum_pdu_size", self.m_maximum_pdu_size);
        v.Field("m_protocol_version", self.m_protocol_version);
        v.Field("m_result", self.m_result);
        v.Field("m_segmentation", self.m_segmentation);
    }

protected:
    explicit COmbrixMessageDomainConnect(std::int32_t type) : COmbrixBodyMessage(type, 1) {}
};

class COmbrixMessageDomainConnectRequest : public COmbrixMessageDomainConnect {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::DomainConnectRequest;
    COmbrixMessageDomainConnectRequest() : COmbrixMessageDomainConnect(kTypeId) {}
    std::string GetClassName() const override { return "COmbrixMessageDomainConnectRequest"; }
};

class COmbrixMessageDomainConnectResponse : public COmbrixMessageDomainConnect {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::DomainConnectResponse;
    COmbrixMessageDomainConnectResponse() : COmbrixMessageDomainConnect(kTypeId) {}
    std::string GetClassName() const override { return "COmbrixMessageDomainConnectResponse"; }
};

class COmbrixMessageListNodes : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::ListNodes;
    COmbrixMessageListNodes() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageListNodes"; }

    std::uint32_t m_domain = 0;
    std::vector<std::int64_t> m_vecIds;
};

// UserIdRequest (13) and UserIdResponse (14) share this body.
class COmbrixMessageUserId : public COmbrixBodyMessage<COmbrixMessageUserId> {
public:
    std::int64_t m_requestingNode = 0;
    std::uint32_t m_domain = 0;
    std::uint32_t m_userHandle = 0;
    std::uint16_t m_userId = 0;
    std::int32_t m_reason = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_requestingNode", self.m_requestingNode);
        v.Field("m_domain", self.m_domain);
        v.Field("m_userHandle", self.m_userHandle);
        v.Field("m_userId", self.m_userId);
        v.Field("m_reason", self.m_reason);
    }

protected:
    explicit COmbrixMessageUserId(std::int32_t type) : COmbrixBodyMessage(type, 1) {}
};

class COmbrixMessageUserIdRequest : public COmbrixMessageUserId {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::UserIdRequest;
    COmbrixMessageUserIdRequest() : COmbrixMessageUserId(kTypeId) {}
    std::string GetClassName() const override { return "COmbrixMessageUserIdRequest"; }
};

class COmbrixMessageUserIdResponse : public COmbrixMessageUserId {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::UserIdResponse;
    COmbrixMessageUserIdResponse() : COmbrixMessageUserId(kTypeId) {}
    std::string GetClassName() const override { return "COmbrixMessageUserIdResponse"; }
};

// ChannelJoinRequest (15) and ChannelJoinResponse (16) share this body.
class COmbrixMessageChannelJoin : public COmbrixBodyMessage<COmbrixMessageChannelJoin> {
public:
    std::uint32_t m_nDomain = 0;
    std::int64_t m_nNodeId = 0;
    std::uint16_t m_nUserId = 0;
    std::uint16_t m_nChannelId = 0;
    std::int32_t m_nResult = 0;
    std::uint16_t m_nOwnerId = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nDomain", self.m_nDomain);
        v.Field("m_nNodeId", self.m_nNodeId);
        v.Field("m_nUserId", self.m_nUserId);
        v.Field("m_nChannelId", self.m_nChannelId);
        v.Field("m_nResult", self.m_nResult);
        v.Field("m_nOwnerId", self.m_nOwnerId);
    }

protected:
    explicit COmbrixMessageChannelJoin(std::int32_t type) : COmbrixBodyMessage(type, 1) {}
};

class COmbrixMessageChannelJoinRequest : public COmbrixMessageChannelJoin {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::ChannelJoinRequest;
    COmbrixMessageChannelJoinRequest() : COmbrixMessageChannelJoin(kTypeId) {}
    std::string GetClassName() const override { return "COmbrixMessageChannelJoinRequest"; }
};

class COmbrixMessageChannelJoinResponse : public COmbrixMessageChannelJoin {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::ChannelJoinResponse;
    COmbrixMessageChannelJoinResponse() : COmbrixMessageChannelJoin(kTypeId) {}
    std::string GetClassName() const override { return "COmbrixMessageChannelJoinResponse"; }
};

class COmbrixMessageDeleteListUsers : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::DeleteListUsers;

    struct UserInfo {
        std::uint16_t nUserId = 0;
        std::int64_t nNodeId = 0;
    };

    COmbrixMessageDeleteListUsers() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageDeleteListUsers"; }

    bool GetUserInfo(std::size_t index, std::uint16_t& userId, std::int64_t& nodeId) const;

    std::uint32_t m_domain = 0;
    std::vector<UserInfo> m_vecUserInfo;
};

class COmbrixMessageDomainDisconnect : public COmbrixBodyMessage<COmbrixMessageDomainDisconnect> {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::DomainDisconnect;
    COmbrixMessageDomainDisconnect() : COmbrixBodyMessage(kTypeId, 1) {}

    std::string GetClassName() const override { return "COmbrixMessageDomainDisconnect"; }

    std::int64_t m_nCallingNode = 0;
    std::uint32_t m_nCallingDomain = 0;
    std::int32_t m_nReason = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nCallingNode", self.m_nCallingNode);
        v.Field("m_nCallingDomain", self.m_nCallingDomain);
        v.Field("m_nReason", self.m_nReason);
    }
};

class COmbrixMessageChannelSend : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::ChannelSend;
    COmbrixMessageChannelSend() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageChannelSend"; }

    // The payload: one complete serialised inner message.
    const COmbrixMemoryBuffer& GetData() const { return m_Data; }
    COmbrixMemoryBuffer& GetData() { return m_Data; }
    std::uint32_t GetDataSize() const { return m_Data.GetSize(); }
    // Replaces the payload by a copy of the bytes; no bytes empties it.
    bool SetData(const void* data, std::uint32_t length);

    std::int64_t m_nSendingNode = 0;
    std::uint32_t m_nDomain = 0;
    std::uint16_t m_nSenderId = 0;
    std::uint16_t m_nChannelId = 0;
    std::uint8_t m_nPriority = 0;
    std::uint8_t m_nSegmentation = 0;

private:
    COmbrixMemoryBuffer m_Data;
};

// ChannelAdmit (21) and ChannelExpel (22) share this body.
class COmbrixMessageChannelAdmitExpel : public COmbrixMessageBase {
public:
    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;

    std::uint32_t m_Domain = 0;
    std::uint16_t m_owner_id = 0;
    std::uint16_t m_Channel_id = 0;
    std::int32_t m_reason = 0;
    std::vector<std::uint16_t> m_vecUserIds;

protected:
    explicit COmbrixMessageChannelAdmitExpel(std::int32_t type) : COmbrixMessageBase(type, 1) {}
};

class COmbrixMessageChannelAdmit : public COmbrixMessageChannelAdmitExpel {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::ChannelAdmit;
    COmbrixMessageChannelAdmit() : COmbrixMessageChannelAdmitExpel(kTypeId) {}
    std::string GetClassName() const override { return "COmbrixMessageChannelAdmit"; }
};

class COmbrixMessageChannelExpel : public COmbrixMessageChannelAdmitExpel {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::ChannelExpel;
    COmbrixMessageChannelExpel() : COmbrixMessageChannelAdmitExpel(kTypeId) {}
    std::string GetClassName() const override { return "COmbrixMessageChannelExpel"; }
};

}  // namespace ombrix::messages
