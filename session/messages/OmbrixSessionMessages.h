#pragma once
// The session messages: the engines' connection handshake (80), the student's
// description (90), command confirmations (91), control commands (93) and a
// demo receiver's connect request (94).
#include <cstdint>
#include <string>

#include "session/messages/COmbrixBodyMessage.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::messages {

class COmbrixMessageHandShake : public COmbrixBodyMessage<COmbrixMessageHandShake> {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::HandShake;
    COmbrixMessageHandShake() : COmbrixBodyMessage(kTypeId, 1) {}

    std::string GetClassName() const override { return "COmbrixMessageHandShake"; }

    std::uint16_t m_nMCSId = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nMCSId", self.m_nMCSId);
    }
};

class COmbrixMessageStudentData : public COmbrixBodyMessage<COmbrixMessageStudentData> {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::StudentData;
    COmbrixMessageStudentData() : COmbrixBodyMessage(kTypeId, 1) {}

    std::string GetClassName() const override { return "COmbrixMessageStudentData"; }

    ombrix::wstring m_strUsername;
    ombrix::wstring m_strNickname;
    ombrix::wstring m_strClassroomName;
    std::uint16_t m_nMCSId = 0;
    ombrix::wstring m_strMachineName;
    std::string m_strMachineId;
    ombrix::wstring m_strOSName;
    std::string m_strAppVersion;
    std::uint32_t m_nAppBuild = 0;
    std::uint32_t m_nAppType = 0;
    std::uint64_t m_nMACAddress = 0;
    // Set by the receiver from the connection; never travels.
    std::uint32_t m_nIPAddress = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_strUsername", self.m_strUsername);
        v.Field("m_strNickname", self.m_strNickname);
        v.Field("m_strClassroomName", self.m_strClassroomName);
        v.Field("m_nMCSId", self.m_nMCSId);
        v.Field("m_strMachineName", self.m_strMachineName);
        v.Field("m_strMachineId", self.m_strMachineId);
        v.Field("m_strOSName", self.m_strOSName);
        v.Field("m_strAppVersion", self.m_strAppVersion);
        v.Field("m_nAppBuild", self.m_nAppBuild);
        v.Field("m_nAppType", self.m_nAppType);
        v.Field("m_nMACAddress", self.m_nMACAddress);
        v.Local("m_nIPAddress", self.m_nIPAddress);
    }
};

class COmbrixMessageCommandConfirm : public COmbrixBodyMessage<COmbrixMessageCommandConfirm> {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::CommandConfirm;
    COmbrixMessageCommandConfirm() : COmbrixBodyMessage(kTypeId, 1) {}

    std::string GetClassName() const override { return "COmbrixMessageCommandConfirm"; }

    std::uint32_t m_nCommandId = 0;
    // Copied from the ChannelSend that carried the message; never travel.
    std::int64_t m_nSendingNode = 0;
    std::uint16_t m_nSenderId = 0;
    std::uint16_t m_nChannelId = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nCommandId", self.m_nCommandId);
        v.Local("m_nSendingNode", self.m_nSendingNode);
        v.Local("m_nSenderId", self.m_nSenderId);
        v.Local("m_nChannelId", self.m_nChannelId);
    }
};

class COmbrixMessageControl : public COmbrixBodyMessage<COmbrixMessageControl> {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::Control;
    COmbrixMessageControl() : COmbrixBodyMessage(kTypeId, 1) {}

    std::string GetClassName() const override { return "COmbrixMessageControl"; }

    std::uint32_t m_eControlCommand = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_eControlCommand", self.m_eControlCommand, kZeroWhenMissing);
    }
};

class COmbrixMessageConnectRequest : public COmbrixBodyMessage<COmbrixMessageConnectRequest> {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::ConnectRequest;
    COmbrixMessageConnectRequest() : COmbrixBodyMessage(kTypeId, 1) {}

    std::string GetClassName() const override { return "COmbrixMessageConnectRequest"; }

    std::uint32_t m_nSourceId = 0;
    std::uint32_t m_nTargetId = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nSourceId", self.m_nSourceId);
        v.Field("m_nTargetId", self.m_nTargetId);
    }
};

}  // namespace ombrix::messages
