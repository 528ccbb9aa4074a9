#pragma once
// The discovery datagrams, types 1 to 6: announces, leaving notices and the
// two connect requests. m_nIPAddress is the datagram's source, set by the
// receiver; it never travels and is never dumped.
#include <cstdint>
#include <string>

#include "session/messages/COmbrixBodyMessage.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::messages {

// The dumps have always labelled the application type by the cast that once
// narrowed it to its byte.
inline constexpr char kAppTypeDumpLabel[] = "static_cast<ombrix::v_uint8_t>(m_eAppType)";

// The sending application, which ends every announce and connect request.
template <class Self, class V>
void VisitAppDescription(Self& self, V& v)
{
    v.Field("m_strAppVersion", self.m_strAppVersion);
    v.Field("m_nAppBuild", self.m_nAppBuild);
    v.Field(kAppTypeDumpLabel, self.m_eAppType, COmbrixMessageBase::kKeepWhenMissing);
    v.Field("m_nSessionId", self.m_nSessionId);
}

class COmbrixMessageTeacherAnnounce : public COmbrixBodyMessage<COmbrixMessageTeacherAnnounce> {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::TeacherAnnounce;
    static constexpr std::uint32_t kOpenEnrolment = 0x8000;

    COmbrixMessageTeacherAnnounce() : COmbrixBodyMessage(kTypeId, 1) {}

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

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Hex("m_nConnectionFlag", self.m_nConnectionFlag);
        v.Field("m_strMachineId", self.m_strMachineId);
        v.Field("m_strMachineName", self.m_strMachineName);
        v.Field("m_strClassroomId", self.m_strClassroomId);
        v.Field("m_strClassroomName", self.m_strClassroomName);
        ombrix::messages::VisitAppDescription(self, v);
    }
};

class COmbrixMessageStudentAnnounce : public COmbrixBodyMessage<COmbrixMessageStudentAnnounce> {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::StudentAnnounce;
    COmbrixMessageStudentAnnounce() : COmbrixBodyMessage(kTypeId, 1) {}

    std::string GetClassName() const override { return "COmbrixMessageStudentAnnounce"; }

    std::string m_strMachineId;
    ombrix::wstring m_strMachineName;
    std::string m_strAppVersion;
    std::uint32_t m_nAppBuild = 0;
    std::uint8_t m_eAppType = 0;
    std::uint32_t m_nSessionId = 0;
    std::uint32_t m_nIPAddress = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_strMachineId", self.m_strMachineId);
        v.Field("m_strMachineName", self.m_strMachineName);
        ombrix::messages::VisitAppDescription(self, v);
    }
};

class COmbrixMessageTeacherLeaving : public COmbrixBodyMessage<COmbrixMessageTeacherLeaving> {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::TeacherLeaving;
    COmbrixMessageTeacherLeaving() : COmbrixBodyMessage(kTypeId, 1) {}

    std::string GetClassName() const override { return "COmbrixMessageTeacherLeaving"; }

    std::string m_strMachineId;
    std::string m_strClassroomId;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_strMachineId", self.m_strMachineId);
        v.Field("m_strClassroomId", self.m_strClassroomId);
    }
};

class COmbrixMessageStudentLeaving : public COmbrixBodyMessage<COmbrixMessageStudentLeaving> {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::StudentLeaving;
    COmbrixMessageStudentLeaving() : COmbrixBodyMessage(kTypeId, 1) {}

    std::string GetClassName() const override { return "COmbrixMessageStudentLeaving"; }

    std::string m_strMachineId;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_strMachineId", self.m_strMachineId);
    }
};

class COmbrixMessageStudentConnectRequest : public COmbrixBodyMessage<COmbrixMessageStudentConnectRequest> {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::StudentConnectRequest;
    COmbrixMessageStudentConnectRequest() : COmbrixBodyMessage(kTypeId, 1) {}

    std::string GetClassName() const override { return "COmbrixMessageStudentConnectRequest"; }

    std::string m_strClassroomCode;
    std::string m_strMachineId;
    ombrix::wstring m_strMachineName;
    std::string m_strAppVersion;
    std::uint32_t m_nAppBuild = 0;
    std::uint8_t m_eAppType = 0;
    std::uint32_t m_nSessionId = 0;
    std::uint32_t m_nIPAddress = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_strClassroomCode", self.m_strClassroomCode);
        v.Field("m_strMachineId", self.m_strMachineId);
        v.Field("m_strMachineName", self.m_strMachineName);
        ombrix::messages::VisitAppDescription(self, v);
    }
};

class COmbrixMessageTeacherConnectRequest : public COmbrixBodyMessage<COmbrixMessageTeacherConnectRequest> {
public:
    static constexpr std::int32_t kTypeId = ombrix::msg::TeacherConnectRequest;
    COmbrixMessageTeacherConnectRequest() : COmbrixBodyMessage(kTypeId, 1) {}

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

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_strMachineId", self.m_strMachineId);
        v.Field("m_strMachineName", self.m_strMachineName);
        v.Field("m_strClassroomId", self.m_strClassroomId);
        v.Field("m_strClassroomName", self.m_strClassroomName);
        v.Field("m_strUserMachineId", self.m_strUserMachineId);
        v.Field("m_strUserMachineName", self.m_strUserMachineName);
        ombrix::messages::VisitAppDescription(self, v);
    }
};

}  // namespace ombrix::messages
