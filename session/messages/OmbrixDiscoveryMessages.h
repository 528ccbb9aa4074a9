#pragma once
// The discovery datagrams, types 1 to 6: announces, leaving notices and the
// two connect requests. m_nIPAddress is the datagram's source, set by the
// receiver; it never travels and is never dumped.
#include <cstdint>
#include <string>

#include "COmbrixMessageBase.h"
#include "OmbrixText.h"

class COmbrixMessageTeacherAnnounce : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = 1;
    static constexpr std::uint32_t kOpenEnrolment = 0x8000;

    COmbrixMessageTeacherAnnounce() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageTeacherAnnounce"; }

    std::uint32_t m_nConnectionFlag = 0;
    std::string m_strMachineId;
    ombrix::wstring m_strMachineName;
    std::string m_strClassroomId;
    ombrix::wstring m_strClassroomName;
    std::string m_strAppVersion;
    std::uint32_t m_nAppBuild = 0;
    std::uint8_t m_eAppType = 0;
    std::uint32_t m_nSessionId = 0;
    std::uint32_t m_nIPAddress = 0;
    // The session control's name for the same field.
    std::uint32_t& m_nSenderIPAddress = m_nIPAddress;
};

class COmbrixMessageStudentAnnounce : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = 2;
    COmbrixMessageStudentAnnounce() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageStudentAnnounce"; }

    std::string m_strMachineId;
    ombrix::wstring m_strMachineName;
    std::string m_strAppVersion;
    std::uint32_t m_nAppBuild = 0;
    std::uint8_t m_eAppType = 0;
    std::uint32_t m_nSessionId = 0;
    std::uint32_t m_nIPAddress = 0;
};

class COmbrixMessageTeacherLeaving : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = 3;
    COmbrixMessageTeacherLeaving() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageTeacherLeaving"; }

    std::string m_strMachineId;
    std::string m_strClassroomId;
};

class COmbrixMessageStudentLeaving : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = 4;
    COmbrixMessageStudentLeaving() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageStudentLeaving"; }

    std::string m_strMachineId;
};

class COmbrixMessageStudentConnectRequest : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = 5;
    COmbrixMessageStudentConnectRequest() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageStudentConnectRequest"; }

    std::string m_strClassroomCode;
    std::string m_strMachineId;
    ombrix::wstring m_strMachineName;
    std::string m_strAppVersion;
    std::uint32_t m_nAppBuild = 0;
    std::uint8_t m_eAppType = 0;
    std::uint32_t m_nSessionId = 0;
    std::uint32_t m_nIPAddress = 0;
};

class COmbrixMessageTeacherConnectRequest : public COmbrixMessageBase {
public:
    static constexpr std::int32_t kTypeId = 6;
    COmbrixMessageTeacherConnectRequest() : COmbrixMessageBase(kTypeId, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override { return "COmbrixMessageTeacherConnectRequest"; }

    std::string m_strMachineId;
    ombrix::wstring m_strMachineName;
    std::string m_strClassroomId;
    ombrix::wstring m_strClassroomName;
    std::string m_strUserMachineId;
    ombrix::wstring m_strUserMachineName;
    std::string m_strAppVersion;
    std::uint32_t m_nAppBuild = 0;
    std::uint8_t m_eAppType = 0;
    std::uint32_t m_nSessionId = 0;
    std::uint32_t m_nIPAddress = 0;
    // The session control's name for the same field.
    std::uint32_t& m_nSenderIPAddress = m_nIPAddress;
};
