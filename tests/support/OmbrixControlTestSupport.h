#pragma once
// What the session-control tests share: discovery and session messages as
// the engine and the connector pass them up, and a repository whose
// classrooms can be made to look a given age.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/repository/CRepositoryTransient.h"
#include "session/repository/IOmbrixClassroomManager.h"
#include "session/factory/OmbrixCommonFactory.h"
#include "session/messages/OmbrixDiscoveryMessages.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "platform/base/OmbrixText.h"
#include "tests/support/OmbrixUdpTestPeer.h"

namespace ombrix::test {

using MessagePtr = std::shared_ptr<ombrix::messages::COmbrixMessageBase>;

// The test teacher's machine.
inline const std::string kTeacherMachineId = "TEACHER-1";
inline const ombrix::wstring kTeacherMachineName = u"Teacher PC";
inline const std::uint32_t kTeacherAddress = LoopbackAddress(2);

inline MessagePtr TeacherAnnounce(std::uint32_t nFlags, const std::string& strClassroomId,
                                  const ombrix::wstring& strClassroomName = u"Room",
                                  const std::string& strMachineId = kTeacherMachineId,
                                  std::uint32_t nAddress = kTeacherAddress)
{
    auto spAnnounce = ombrix::messages::Make<ombrix::messages::COmbrixMessageTeacherAnnounce>(ombrix::msg::TeacherAnnounce);
    spAnnounce->m_nConnectionFlag = nFlags;
    spAnnounce->m_strMachineId = strMachineId;
    spAnnounce->m_strMachineName = kTeacherMachineName;
    spAnnounce->m_strClassroomId = strClassroomId;
    spAnnounce->m_strClassroomName = strClassroomName;
    spAnnounce->m_strAppVersion = "9.9";
    spAnnounce->m_nAppBuild = 77;
    spAnnounce->m_eAppType = 2;
    spAnnounce->m_nSenderIPAddress = nAddress;
    return spAnnounce;
}

inline MessagePtr TeacherLeaving(const std::string& strClassroomId)
{
    auto spLeaving = ombrix::messages::Make<ombrix::messages::COmbrixMessageTeacherLeaving>(ombrix::msg::TeacherLeaving);
    spLeaving->m_strMachineId = kTeacherMachineId;
    spLeaving->m_strClassroomId = strClassroomId;
    return spLeaving;
}

inline MessagePtr TeacherConnectRequest(const std::string& strClassroomId, const std::string& strUserMachineId = "",
                                        const ombrix::wstring& strUserMachineName = u"",
                                        const std::string& strMachineId = kTeacherMachineId,
                                        std::uint32_t nAddress = kTeacherAddress)
{
    auto spRequest = ombrix::messages::Make<ombrix::messages::COmbrixMessageTeacherConnectRequest>(ombrix::msg::TeacherConnectRequest);
    spRequest->m_strMachineId = strMachineId;
    spRequest->m_strMachineName = kTeacherMachineName;
    spRequest->m_strClassroomId = strClassroomId;
    spRequest->m_strClassroomName = u"Requested room";
    spRequest->m_strUserMachineId = strUserMachineId;
    spRequest->m_strUserMachineName = strUserMachineName;
    spRequest->m_strAppVersion = "9.9";
    spRequest->m_nAppBuild = 77;
    spRequest->m_eAppType = 2;
    spRequest->m_nSenderIPAddress = nAddress;
    return spRequest;
}

inline MessagePtr NetworkError(ombrix::messages::NetworkErrorSource eSource)
{
    auto spError = ombrix::messages::Make<ombrix::messages::COmbrixEventNetworkError>(ombrix::msg::EventNetworkError);
    spError->m_eErrorSource = eSource;
    spError->m_eErrorCategory = ombrix::messages::NetworkErrorCategory::eReceive;
    return spError;
}

inline MessagePtr LocalEvent(std::uint32_t nType)
{
    auto spEvent = ombrix::messages::Make<ombrix::messages::COmbrixEventLocal>(ombrix::msg::EventLocal);
    spEvent->m_nType = nType;
    return spEvent;
}

inline MessagePtr ConnectionState(std::int32_t nState)
{
    auto spEvent = ombrix::messages::Make<ombrix::messages::COmbrixEventConnectionState>(ombrix::msg::EventConnectionState);
    spEvent->nState = static_cast<std::uint32_t>(nState);
    return spEvent;
}

inline MessagePtr StudentDismissed(std::uint32_t nReason)
{
    auto spEvent = ombrix::messages::Make<ombrix::messages::COmbrixEventStudentDismissed>(ombrix::msg::EventStudentDismissed);
    spEvent->nReason = nReason;
    return spEvent;
}

// An in-memory classroom whose age the test sets; a negative age means the
// real one.
class CAgedClassroom : public ombrix::repository::CRepositoryClassroomTransient {
public:
    explicit CAgedClassroom(std::shared_ptr<std::atomic<std::int64_t>> spAge) : m_spAge(std::move(spAge)) {}
    std::int64_t GetElapsedMilliseconds() override
    {
        const std::int64_t nAge = m_spAge->load();
        return nAge < 0 ? ombrix::repository::CRepositoryClassroomTransient::GetElapsedMilliseconds() : nAge;
    }

private:
    std::shared_ptr<std::atomic<std::int64_t>> m_spAge;
};

// The in-memory repository, making CAgedClassroom objects.
class CAgedRepository : public ombrix::repository::IOmbrixClassroomManager {
public:
    void SetAge(std::int64_t nAge) { m_spAge->store(nAge); }

    bool InitializeStorage(const ombrix::wstring& a, const ombrix::wstring& b, std::int32_t t) override
    {
        return m_spInner->InitializeStorage(a, b, t);
    }
    bool Reload() override { return m_spInner->Reload(); }
    bool CreateClassroom(std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& classroom) override
    {
        classroom = std::make_shared<CAgedClassroom>(m_spAge);
        return true;
    }
    bool CreateUser(std::shared_ptr<ombrix::repository::IOmbrixEntityUser>& user) override { return m_spInner->CreateUser(user); }
    bool AddClassroom(const std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& classroom) override
    {
        return m_spInner->AddClassroom(classroom);
    }
    bool UpdateClassroom(const std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& classroom) override
    {
        return m_spInner->UpdateClassroom(classroom);
    }
    bool RemoveClassroom(const std::string& id) override { return m_spInner->RemoveClassroom(id); }
    bool RemoveClassroom(const std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& classroom) override
    {
        return m_spInner->RemoveClassroom(classroom);
    }
    bool GetConnectedClassroom(std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& classroom) override
    {
        return m_spInner->GetConnectedClassroom(classroom);
    }
    bool GetClassroom(const std::string& id, std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& classroom) override
    {
        return m_spInner->GetClassroom(id, classroom);
    }
    bool GetClassrooms(std::int32_t filter, ombrix::repository::OmbrixClassroomList& classrooms) override
    {
        return m_spInner->GetClassrooms(filter, classrooms);
    }

private:
    std::shared_ptr<ombrix::repository::IOmbrixClassroomManager> m_spInner = ombrix::factory::CreateClassroomManager(ombrix::repository::eRepositoryTransient);
    std::shared_ptr<std::atomic<std::int64_t>> m_spAge = std::make_shared<std::atomic<std::int64_t>>(-1);
};

}  // namespace ombrix::test
