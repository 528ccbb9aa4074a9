#pragma once
// The session messages: the engines' connection handshake (80), the student's
// description (90), command confirmations (91), control commands (93) and a
// demo receiver's connect request (94).
#include <cstdint>
#include <string>

#include "COmbrixMessageBase.h"
#include "OmbrixText.h"

class COmbrixMessageHandShake : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = 80;
    COmbrixMessageHandShake() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageHandShake"; }

    std::uint16_t m_nMCSId = 0;
};

class COmbrixMessageStudentData : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = 90;
    COmbrixMessageStudentData() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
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
};

class COmbrixMessageCommandConfirm : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = 91;
    COmbrixMessageCommandConfirm() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageCommandConfirm"; }

    std::uint32_t m_nCommandId = 0;
    // Copied from the ChannelSend that carried the message; never travel.
    std::int64_t m_nSendingNode = 0;
    std::uint16_t m_nSenderId = 0;
    std::uint16_t m_nChannelId = 0;
};

class COmbrixMessageControl : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = 93;
    COmbrixMessageControl() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageControl"; }

    std::uint32_t m_eControlCommand = 0;
};

class COmbrixMessageConnectRequest : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = 94;
    COmbrixMessageConnectRequest() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageConnectRequest"; }

    std::uint32_t m_nSourceId = 0;
    std::uint32_t m_nTargetId = 0;
};
